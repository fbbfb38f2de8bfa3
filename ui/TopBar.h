#pragma once

#include "engine/VeldoAudioProcessor.h"
#include "ui/BarButtons.h"
#include "ui/PresetBrowser.h"
#include "ui/WindowControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace veldo::ui
{

/** The strip across the top of the editor, 44 pixels high: the title, the
    preset and pattern captions, 23 bar commands, and in the standalone
    program the window controls and window dragging.

    Every command is also reached by the control name "bar:" + its id
    (learned MIDI controls, learned keys, the shortcut list). The panel editor
    owns the bar and fills its callbacks; an empty callback makes its command
    do nothing. The bar keeps a status text for 3000 ms but does not show it:
    each message is handed to onStatus, which the editor puts on its own
    status line. The standalone window is reached only through the standalone
    hooks. Message thread only. */
class TopBar : public juce::Component, private juce::Timer
{
public:
    explicit TopBar (VeldoAudioProcessor& processor);
    ~TopBar() override;

    //==============================================================================
    // Filled by the owner

    std::function<void()> onProject;
    std::function<void()> onTheme;
    /** True once when the panel's FUNCTION latch is on; clears it. */
    std::function<bool()> takeFunctionLatch;
    std::function<void()> onRepaint;
    std::function<void()> onMasterFx;
    std::function<bool()> isMasterFxOpen;
    /** True hides the bar's FILL button (the panel has its own). */
    bool panelHasFill = false;
    /** SAVE calls it when no preset is loaded (set to the browser's doSaveAs). */
    std::function<void()> onSaveAs;
    /** Presses (down true) or releases a panel control by its element name. */
    std::function<void (const juce::String& name, bool down)> pressPanelControl;
    /** Whether a key is down now (juce::KeyPress::isKeyCurrentlyDown). */
    std::function<bool (int keyCode)> isKeyDown;
    /** Receives every status message of the bar. */
    std::function<void (const juce::String& text)> onStatus;
    /** Shows a menu asynchronously and calls back with its result (0 =
        dismissed); set to PopupMenu::showMenuAsync. */
    std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;

    int seenLearnCount = -1;
    int seenReadoutCount = -1;

    //==============================================================================
    struct BarCommand
    {
        BoutonBarre* button = nullptr;
        juce::String id;
        juce::String label;
    };
    /** The 23 commands in table order. */
    std::vector<BarCommand> getBarCommands();
    /** The command's button by id ("bar:" + id also), ids compared exactly;
        nullptr when none. */
    BoutonBarre* findBarButton (const juce::String& id);

    /** Presses the command as a click without modifiers would, with the held
        look for 170 ms; false for an unknown, disabled or hidden command. */
    bool presser (const juce::String& id);
    /** Holds (down) or releases FILL when id names it; false otherwise. */
    bool pressFill (const juce::String& id, bool down);
    /** Learned shortcut keys, key learn, the arrows, Ctrl+S, Ctrl+Z and
        Ctrl+Shift+Z; true when the key was used. */
    bool handleKey (const juce::KeyPress& key);
    /** Ends the holds of learned keys that are up now. */
    void releaseHeldKey();
    /** The right-click handler of every command button: the learn menu on a
        right press, the MIDI learn of the command on any press while MIDI
        learn mode is on. */
    bool learnMenuHandler (const juce::MouseEvent& e, BoutonBarre& button, const juce::String& controlName, const juce::String& label);
    /** The learn menu's result for a control. */
    void applyLearnChoice (int result, const juce::String& controlName, const juce::String& label);

    /** Captions, toggles, enablement and the status line brought up to date;
        counts the status down by the timer's interval. */
    void refresh();
    /** Sets the status text for 3000 ms, refreshes, and hands it on. */
    void showStatus (const juce::String& text);
    /** PATTERN < (-1) and PATTERN > (+1), wrapping between H16 and A01. */
    void stepPattern (int delta);

    //==============================================================================
    // Presets: the browser's, reached through the bar.

    using PresetMenuEntry = veldo::ui::PresetMenuEntry;

    void syncPresetList() { browser.syncPresetList(); }
    void currentPresetLabel() { browser.currentPresetLabel(); }
    void ouvrirMenuPreset() { browser.ouvrirMenuPreset(); }
    std::vector<PresetMenuEntry> buildPresetMenuEntries() { return browser.buildPresetMenuEntries(); }
    void stepPreset (int delta) { browser.stepPreset (delta); }
    void stepPresetWithScope (veldo::PresetLoadScope scope, int delta) { browser.stepPresetWithScope (scope, delta); }
    bool loadPresetAt (int index) { return browser.loadPresetAt (index); }
    void reloadPreset() { browser.reloadPreset(); }
    void save() { browser.save(); }
    void doSaveAs() { browser.doSaveAs(); }
    bool saveUnderName (const juce::String& name) { return browser.saveUnderName (name); }
    bool renameCurrentPreset (const juce::String& newName) { return browser.renameCurrentPreset (newName); }
    void newPreset() { browser.newPreset(); }
    bool toggleFavouriteAt (int index) { return browser.toggleFavouriteAt (index); }
    void demanderSuppression (int index) { browser.demanderSuppression (index); }
    bool deletePresetAt (int index) { return browser.deletePresetAt (index); }
    void demanderRangement() { browser.demanderRangement(); }
    int tidyUpPresets() { return browser.tidyUpPresets(); }
    void demanderImport() { browser.demanderImport(); }
    void importPresets (const juce::Array<juce::File>& files) { browser.importPresets (files); }

    /** The 8 Hz refresh (30 Hz while a pattern waits). */
    void timerCallback() override;
    /** The refresh interval in milliseconds, 0 while stopped. */
    int getRefreshInterval() const noexcept { return getTimerInterval(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The build identifier. */
    static juce::String buildId();

    //==============================================================================
    VeldoAudioProcessor& processor;

    juce::Label titleLabel;
    bool standalone = false;
    talvex::ControlesFenetre windowControls;
    juce::ComponentDragger dragger;
    juce::Label presetHeading, patternHeading, presetCaption, patternCaption;
    /** Writes the two captions: declared after them, so it goes first. */
    PresetBrowser browser;
    // The browser's list and chooser, under the bar's names.
    juce::Array<juce::File>& presetList = browser.presetList;
    std::int64_t& presetListStamp = browser.presetListStamp;
    bool& presetListValid = browser.presetListValid;
    std::unique_ptr<juce::FileChooser>& importChooser = browser.importChooser;

    BoutonBarre presetPrev { "<" }, presetNext { ">" }, saveBtn { "SAVE" }, saveAsBtn { "SAVE AS" }, patPrev { "<" }, patNext { ">" },
        seq { "JUMP" }, song { "SONG" }, link { "LINK" }, fill { "FILL" }, all { "ALL" }, fx { "FX" }, reload { "RELOAD" },
        rnd { "RANDOM" }, page { "PAGE" };
    BoutonMaj steps { "STEPS" }, params { "PARAMS" }, synth { "SYNTH" };
    BoutonBarre undoBtn { "UNDO" }, redoBtn { "REDO" }, project { "PROJECT" }, dark { "DARK" };
    LookOption optionLook;
    BoutonBarre limit { "LIMIT" };

    juce::Label statusLabel;
    std::unique_ptr<LookBarre> barLook;
    /** x of the separator lines, rebuilt by each layout pass. */
    std::vector<int> separators;

    juce::String statusText;
    int statusMsLeft = 0;
    /** Key codes of the learned shortcut keys held down: a key stays here
        from its first press to its release, so its auto-repeat presses
        nothing and the release of each held key is seen. */
    std::set<int> heldKeys;

private:
    static void setHeld (juce::Button& button, bool held);
    void addBarButton (BoutonBarre& button, std::function<void()> action);
    /** Sets the status without handing it on (messages the editor shows itself). */
    void setStatus (const juce::String& text);
    void refreshRndPageCaptions();
    void refreshToggleButtons();
    void runViewCommand (const juce::String& name, BoutonMaj& button, void (VeldoAudioProcessor::*random) (int), void (VeldoAudioProcessor::*clear) (int));
    /** The button's click now, with the held look for 170 ms. */
    void pressButton (BoutonBarre& button);
    /** The browser's status line, SAVE AS and dialog owner: this bar. */
    PresetBrowser::Seams browserSeams();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

} // namespace veldo::ui
