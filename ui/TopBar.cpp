/*
 * Runs a bar of command buttons around the preset and pattern captions. The constructor ties the
 * buttons to actions that change the processor and then report through showStatus. A timer polls
 * the processor, so changes made elsewhere, such as by the host, still reach the lamps, captions
 * and enabled states through refresh. Keys and learn menus find the same buttons by id in the
 * getBarCommands table. The callbacks are optional, but the owner has to pass key presses to
 * handleKey and key releases to releaseHeldKey, or a key counts as held and will not fire again.
 */
#include "ui/TopBar.h"

#include "model/Pattern.h"
#include "model/PresetLibrary.h"
#include "standalone/StandaloneHooks.h"
#include "ui/perso/Palette.h"

namespace veldo::ui
{

namespace
{

constexpr int statusLifeMs = 3000;
constexpr int heldLookMs = 170;
constexpr int slowIntervalMs = 125; // 8 Hz
constexpr int fastIntervalMs = 33; // 30 Hz, while a pattern waits

const juce::Identifier heldProperty ("tenu");
const juce::Identifier modeProperty ("mode");

// Labels let clicks through to the bar behind them, so in the standalone program the window can
// also be dragged by its title.
void styleLabel (juce::Label& label, const juce::String& text, float height, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (LookVeldo::bold (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setInterceptsMouseClicks (false, false);
}

} // namespace

juce::String TopBar::buildId() { return "a135ccc"; }

//==============================================================================
TopBar::TopBar (VeldoAudioProcessor& p)
    : processor (p),
      browser (p, browserSeams())
{
    // 1. Seams and where the bar runs.
    isKeyDown = [] (int keyCode)
    { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    // Menus opened by the bar or its browser go through this function, so replacing it redirects
    // them all. The result arrives later, after the call has returned.
    showMenu = [] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
    { menu.showMenuAsync (options, std::move (result)); };
    // A window hook is what tells the standalone program from a plug-in. It is read once here, so
    // the hook must be set before the bar is built.
    standalone = (bool) standaloneHooks().closeWindow;

    // 2. Title and window controls.
    styleLabel (titleLabel, "VELDO", 19.0f, paletteText);
    addAndMakeVisible (titleLabel);
    if (standalone)
    {
        windowControls.ink = paletteText;
        windowControls.accent = paletteAccent;
        addAndMakeVisible (windowControls);
    }

    // 3. Headings: dark letters on a light box.
    for (auto* heading : { &presetHeading, &patternHeading })
    {
        styleLabel (*heading, heading == &presetHeading ? "PRESET" : "PATTERN", 14.0f, paletteBackground);
        heading->setJustificationType (juce::Justification::centred);
        heading->setColour (juce::Label::backgroundColourId, paletteText);
        addAndMakeVisible (*heading);
    }

    // 4. Captions on black; the preset caption takes its own clicks, which
    // the bar also sees as its mouse listener.
    for (auto* caption : { &presetCaption, &patternCaption })
    {
        styleLabel (*caption, {}, 14.5f, caption == &presetCaption ? paletteText : paletteAccent);
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000u));
        caption->setMinimumHorizontalScale (0.6f);
        addAndMakeVisible (*caption);
    }
    // Undoes the click-through set by styleLabel, since mouseUp needs to know that this caption
    // was hit. Its child components stay out of the mouse's reach.
    presetCaption.setInterceptsMouseClicks (true, false);
    // No click opens the text editor; a click opens the preset menu instead.
    presetCaption.setEditable (false, false);
    presetCaption.addMouseListener (this, false);
    presetCaption.onEditorShow = [this]
    {
        if (auto* editor = presetCaption.getCurrentTextEditor())
            browser.captionEditorShown (*editor);
    };
    // Runs when the text changes with notification. Code that merely updates the caption has to
    // use dontSendNotification, or it would rename the preset.
    presetCaption.onTextChange = [this]
    { browser.renameCurrentPreset (presetCaption.getText()); };
    browser.attachCaptions (&presetCaption, &patternCaption);

    // 5. The bar's look, inherited by every child without one.
    barLook = std::make_unique<LookBarre>();
    setLookAndFeel (barLook.get());
    setOpaque (true);
    // Set here because browserSeams already ran in the initialiser list, before this look existed.
    browser.seams.menuLook = barLook.get();

    // 6. The commands.
    auto& pr = processor;
    addBarButton (saveBtn, [this]
        { save(); });
    addBarButton (saveAsBtn, [this]
        { doSaveAs(); });
    addBarButton (reload, [this]
        { reloadPreset(); });
    // Capturing pr by reference reaches the processor itself, not a local of the constructor, so
    // the action stays valid for as long as the processor lives.
    addBarButton (undoBtn, [this, &pr]
        {
            pr.undo();
            showStatus ("UNDONE"); });
    addBarButton (redoBtn, [this, &pr]
        {
            pr.redo();
            showStatus ("REDONE"); });
    addBarButton (presetPrev, [this]
        { stepPreset (-1); });
    addBarButton (presetNext, [this]
        { stepPreset (1); });
    addBarButton (patPrev, [this]
        { stepPattern (-1); });
    addBarButton (patNext, [this]
        { stepPattern (1); });
    addBarButton (seq, [this, &pr]
        {
            // Mode 1 is SEQ and 0 is JUMP. The message below is chosen from the mode before the
            // click, which is why 1 announces JUMP.
            const int mode = pr.patternChangeMode.load();
            pr.setPatternChangeMode (mode != 1 ? 1 : 0);
            refreshToggleButtons();
            currentPresetLabel();
            showStatus (mode == 1 ? "PATTERN CHANGE: JUMP -- THE NEXT ONE PLAYS AT ONCE"
                                  : "PATTERN CHANGE: SEQ -- THE NEXT ONE WAITS FOR THE END OF THE PATTERN"); });
    addBarButton (song, [this, &pr]
        {
            const bool on = !pr.currentSong.on;
            pr.setSongMode (on);
            refreshToggleButtons();
            showStatus (on ? "SONG MODE -- PLAY RUNS THE SONG, EDIT IT IN PROJECT > SONG" : "PATTERN MODE"); });
    addBarButton (project, [this]
        {
            if (onProject)
                onProject(); });
    addBarButton (link, [this, &pr]
        {
            // Switching on can fail, so the lamp is refreshed from the processor's own state and
            // the message follows the returned result.
            const bool was = pr.patternLinkEnabled.load();
            const bool ok = pr.setPatternLinkEnabled (!was);
            refreshToggleButtons();
            if (was)
                showStatus ("LINK OFF");
            else if (ok)
                showStatus ("LINK ON -- " + juce::String (pr.countPatternLinkPeers()) + " OTHER INSTANCE(S) LINKED; CHANGING PATTERN HERE CHANGES IT THERE");
            else
                showStatus ("LINK: COULD NOT OPEN THE LOCAL PORT"); });
    addBarButton (all, [this, &pr]
        {
            const bool on = !pr.allTracksMode.load();
            pr.allTracksMode.exchange (on);
            refreshToggleButtons();
            showStatus (on ? "ALL TRACKS ON -- AN ENCODER NOW SETS THE SAME CONTROL ON EVERY TRACK" : "ALL TRACKS OFF"); });
    addBarButton (dark, [this]
        {
            if (onTheme)
                onTheme(); });
    dark.setLookAndFeel (&optionLook);
    addBarButton (fx, [this]
        {
            if (onMasterFx)
                onMasterFx(); });
    // The click does nothing, because FILL follows the button being down or up; see onStateChange
    // below.
    addBarButton (fill, [] {});
    addBarButton (limit, [this, &pr]
        {
            auto* parameter = pr.parameterTree.getParameter ("master_lim");
            if (parameter == nullptr)
                return;
            const bool wasOn = parameter->getValue() > 0.5f;
            // Goes through the host, so the change can be automated and the host's display
            // follows. The lamp is not set here: showStatus leads to refresh, which reads the
            // parameter back.
            parameter->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
            showStatus (wasOn ? "LIMITER OFF -- THE BUS CAN CLIP" : "LIMITER ON -- CEILING -0.5 dBFS"); });
    addBarButton (rnd, [this, &pr]
        {
            const bool was = pr.clearInsteadOfRandom.load();
            pr.clearInsteadOfRandom.exchange (!was);
            refreshRndPageCaptions();
            if (onRepaint)
                onRepaint();
            showStatus (was ? "MODE RANDOM -- SOUND / FX / STEPS ROLL" : "MODE CLEAR -- SOUND / FX / STEPS ERASE"); });
    addBarButton (page, [this, &pr]
        {
            const bool was = pr.wholeTrackView.load();
            pr.wholeTrackView.exchange (!was);
            refreshRndPageCaptions();
            showStatus (was ? "STEPS: THE DISPLAYED PAGE" : "STEPS: THE WHOLE TRACK"); });
    // Both operations are handed over, and runViewCommand picks one at the moment of the click,
    // according to the RND/CLR mode.
    addBarButton (steps, [this]
        { runViewCommand ("STEPS", steps, &VeldoAudioProcessor::randomiseTrackSteps, &VeldoAudioProcessor::clearTrackSteps); });
    addBarButton (params, [this]
        { runViewCommand ("PARAMS", params, &VeldoAudioProcessor::randomiseTrackFx, &VeldoAudioProcessor::resetTrackFx); });
    addBarButton (synth, [this]
        { runViewCommand ("SYNTH", synth, &VeldoAudioProcessor::randomiseTrackSound, &VeldoAudioProcessor::resetTrackSound); });
    onSaveAs = [this]
    { browser.doSaveAs(); };

    // FILL is momentary: held while its button is down.
    fill.onStateChange = [this]
    {
        // State changes also arrive when the pointer merely enters or leaves, so nothing happens
        // unless the fill really has to switch.
        const bool down = fill.isDown();
        if (down == processor.sequencer.isFillOn())
            return;
        processor.sequencer.setFill (down);
        setHeld (fill, down);
        if (down)
            showStatus ("FILL");
    };

    // 7. The status label: kept up to date, never shown (see resized).
    statusLabel.setColour (juce::Label::textColourId, textAt (0.45f));
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setMinimumHorizontalScale (0.75f);
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    // 8. Keys always reach the editor.
    for (auto* child : getChildren())
    {
        // This loop must come after every child has been added. A button that took the focus on a
        // click would take the keyboard away from the editor.
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }
    // Outside the standalone program this is not a child, so the loop above does not reach it.
    windowControls.setWantsKeyboardFocus (false);

    // 9. The learn menu on every command.
    for (const auto& row : getBarCommands())
    {
        auto* button = row.button;
        // The prefix marks commands of the bar among all learnable controls; handleKey uses it to
        // choose between bar and panel. Name and label are captured by value because the table is
        // a temporary that ends with the loop.
        const auto name = "bar:" + row.id;
        const auto label = row.label;
        button->rightClickHandler = [this, button, name, label] (const juce::MouseEvent& e)
        { return learnMenuHandler (e, *button, name, label); };
    }

    // 10. Old messages are not shown.
    seenLearnCount = processor.learnStatusCount;
    seenReadoutCount = processor.knobReadout.counter;
    syncPresetList();
    refresh();

    // 11. Mode switches wear a lamp.
    for (auto* button : { &rnd, &page, &seq, &song, &link, &all, &fx, &limit, &dark })
        button->getProperties().set (modeProperty, true);

    // 12.
    startTimer (slowIntervalMs);
}

// Called while the members are still being initialised, before showMenu and onSaveAs are set. That
// works because the functions capture only the bar and look up its callbacks when they run, so a
// callback replaced later takes effect here too.
PresetBrowser::Seams TopBar::browserSeams()
{
    // Menus go through the bar's own seam; dialogs and choosers are JUCE's.
    PresetBrowser::Seams seams;
    seams.showStatus = [this] (const juce::String& text)
    { showStatus (text); };
    seams.onSaveAs = [this]
    {
        if (onSaveAs)
            onSaveAs();
    };
    seams.showMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
    {
        if (showMenu)
            showMenu (std::move (menu), std::move (options), std::move (result));
    };
    seams.owner = this;
    return seams;
}

TopBar::~TopBar()
{
    // The timer stops first so that no refresh runs on a bar being torn down. The looks are
    // detached because components keep only a plain pointer to them.
    stopTimer();
    dark.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    presetCaption.removeMouseListener (this);
}

// Setting a property does not redraw the button, hence the repaint. The held look is separate from
// the button's real down state, so keys can show it too.
void TopBar::setHeld (juce::Button& button, bool held)
{
    button.getProperties().set (heldProperty, held);
    button.repaint();
}

void TopBar::addBarButton (BoutonBarre& button, std::function<void()> action)
{
    button.onClick = std::move (action);
    addAndMakeVisible (button);
}

//==============================================================================
// The command table

std::vector<TopBar::BarCommand> TopBar::getBarCommands()
{
    // The ids serve as keys for shortcuts and MIDI bindings, with the prefix bar: in front.
    // Changing one would cut off the shortcuts already saved under it. A new button needs a row
    // here to get a learn menu and to be reachable by key.
    return {
        { &presetPrev, "presetPrev", "PRESET <" },
        { &presetNext, "presetNext", "PRESET >" },
        { &saveBtn, "save", "SAVE" },
        { &saveAsBtn, "saveAs", "SAVE AS" },
        { &patPrev, "patPrev", "PATTERN <" },
        { &patNext, "patNext", "PATTERN >" },
        { &seq, "seq", "JUMP/SEQ" },
        { &song, "song", "SONG" },
        { &link, "link", "LINK" },
        { &fill, "fill", "FILL" },
        { &all, "all", "ALL" },
        { &fx, "fx", "FX" },
        { &reload, "reload", "RELOAD" },
        { &rnd, "rnd", "RND/CLR" },
        { &page, "page", "PAGE/TRACK" },
        { &steps, "steps", "STEPS" },
        { &params, "params", "PARAMS" },
        { &synth, "synth", "SYNTH" },
        { &undoBtn, "undo", "UNDO" },
        { &redoBtn, "redo", "REDO" },
        { &project, "project", "PROJECT" },
        { &dark, "dark", "DARK" },
        { &limit, "limit", "LIMIT" },
    };
}

BoutonBarre* TopBar::findBarButton (const juce::String& id)
{
    // Accepts both forms, so bar:undo and undo find the same button. Names of panel controls give
    // nullptr.
    const auto key = id.startsWith ("bar:") ? id.substring (4) : id;
    for (const auto& row : getBarCommands())
        if (row.id == key)
            return row.button;
    return nullptr;
}

void TopBar::runViewCommand (const juce::String& name, BoutonMaj& button, void (VeldoAudioProcessor::*random) (int), void (VeldoAudioProcessor::*clear) (int))
{
    // Shift at the click or the function latch widens the command to all tracks. The latch is not
    // asked when shift already decided.
    bool allTracks = button.shiftAtClick;
    if (!allTracks)
        allTracks = takeFunctionLatch && takeFunctionLatch();

    const bool clearing = processor.clearInsteadOfRandom.load();
    const auto operation = clearing ? clear : random;
    const int track = processor.selectedTrack.load();
    if (allTracks)
        for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
            (processor.*operation) (t);
    else
        (processor.*operation) (track);

    auto shown = name;
    // The message names what was touched: with the second page shown, clearing the steps of the
    // first track reads CLEAR PAGE 2, TRACK 1.
    if (name == "STEPS" && !processor.wholeTrackView.load())
        shown = "PAGE " + juce::String (processor.shownPage.load() + 1);
    showStatus ((clearing ? "CLEAR " : "RND ") + shown + (allTracks ? ", ALL TRACKS" : ", TRACK " + juce::String (track + 1)));
}

void TopBar::stepPattern (int delta)
{
    // Settles a pattern still waiting after a stop, so the step starts from the right place.
    processor.applyPendingPatternIfStopped();
    // Counting from the waiting pattern lets quick presses add up: with 5 playing and 6 waiting,
    // another step forward asks for 7.
    const int base = processor.pendingPattern >= 0 ? processor.pendingPattern : processor.currentPattern;
    // The remainder of a negative number is negative in C++, so the count is added before the
    // second remainder. From pattern 0, a step of -1 gives the last pattern.
    const int target = ((base + delta) % veldo::kPatternCount + veldo::kPatternCount) % veldo::kPatternCount;
    processor.selectPattern (target);
    currentPresetLabel();
    // The pattern is still waiting if the change was queued; otherwise it took effect at once.
    if (processor.pendingPattern == target)
        showStatus ("NEXT " + veldo::patternName (target) + " -- AT THE END OF THE PATTERN");
    else
        showStatus ("PATTERN " + veldo::patternName (target));
}

//==============================================================================
// Refresh and status

void TopBar::refreshRndPageCaptions()
{
    const bool clearing = processor.clearInsteadOfRandom.load();
    rnd.setButtonText (clearing ? "CLEAR" : "RANDOM");
    rnd.setToggleState (clearing, juce::dontSendNotification);
    const bool whole = processor.wholeTrackView.load();
    page.setButtonText (whole ? "TRACK" : "PAGE");
    page.setToggleState (whole, juce::dontSendNotification);
}

void TopBar::refreshToggleButtons()
{
    const bool sequential = processor.patternChangeMode.load() == 1;
    seq.setButtonText (sequential ? "SEQ" : "JUMP");
    seq.setToggleState (sequential, juce::dontSendNotification);
    // While the song runs the pattern changes, this switch is greyed out, and presser refuses its
    // shortcut as well.
    seq.setEnabled (!processor.currentSong.on);
    song.setToggleState (processor.currentSong.on, juce::dontSendNotification);
    link.setToggleState (processor.patternLinkEnabled.load(), juce::dontSendNotification);
    all.setToggleState (processor.allTracksMode.load(), juce::dontSendNotification);
    fx.setToggleState (isMasterFxOpen && isMasterFxOpen(), juce::dontSendNotification);
}

void TopBar::refresh()
{
    refreshRndPageCaptions();
    refreshToggleButtons();

    // Compared before restarting, because startTimer begins the interval anew: frequent calls to
    // refresh would otherwise keep putting off the next tick.
    const int interval = processor.pendingPattern >= 0 ? fastIntervalMs : slowIntervalMs;
    if (getTimerInterval() != interval)
        startTimer (interval);

    if (const auto* limiter = processor.parameterTree.getParameter ("master_lim"))
        limit.setToggleState (limiter->getValue() > 0.5f, juce::dontSendNotification);

    syncPresetList();
    // The position is an index into the history: with three entries and position 2, there is
    // something to undo and nothing to redo. With a single entry both are off.
    undoBtn.setEnabled (processor.history.getPosition() > 0);
    redoBtn.setEnabled (processor.history.getPosition() + 1 < processor.history.size());
    currentPresetLabel();

    if (statusMsLeft > 0)
    {
        // Each refresh takes off one timer interval, including the one setStatus makes itself. At
        // 125 ms a message of 3000 lasts 24 refreshes.
        statusMsLeft -= getTimerInterval();
        if (statusMsLeft < 1)
            statusText.clear();
    }

    if (statusText.isNotEmpty())
    {
        // A live message hides the preset title; the title comes back at the refresh that clears
        // the message.
        statusLabel.setText (statusText, juce::dontSendNotification);
        return;
    }

    const auto& file = processor.currentPresetFile;
    auto title = file.getFullPathName().isEmpty() ? juce::String ("UNTITLED") : PresetBrowser::displayName (file);
    if (processor.presetModified)
        title << " *";
    title << "    v" << JucePlugin_VersionString;
    statusLabel.setText (title, juce::dontSendNotification);
    statusLabel.setTooltip (buildId());
}

// Keeps the message on the bar only. showStatus does the same and also passes it to the owner
// through onStatus.
void TopBar::setStatus (const juce::String& text)
{
    statusText = text;
    statusMsLeft = statusLifeMs;
    refresh();
}

void TopBar::showStatus (const juce::String& text)
{
    setStatus (text);
    if (onStatus)
        onStatus (text);
}

void TopBar::timerCallback()
{
    // The editor shows the learn results and knob readouts on its own line:
    // the bar only keeps them.
    if (processor.learnStatusCount != seenLearnCount)
    {
        seenLearnCount = processor.learnStatusCount;
        setStatus (processor.learnStatus);
    }
    if (processor.knobReadout.counter != seenReadoutCount)
    {
        seenReadoutCount = processor.knobReadout.counter;
        setStatus (processor.knobReadout.text);
    }
    refresh();
}

//==============================================================================
// Mouse and painting

void TopBar::mouseDown (const juce::MouseEvent& e)
{
    // In a plug-in the window belongs to the host, so the bar must not move it.
    if (!standalone)
        return;
    // The event may come from the preset caption, which the bar listens to, so it is converted to
    // the window's coordinates. A bar that is its own top level has no window to drag.
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
        dragger.startDraggingComponent (window, e.getEventRelativeTo (window));
}

void TopBar::mouseDrag (const juce::MouseEvent& e)
{
    if (!standalone)
        return;
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
        dragger.dragComponent (window, e.getEventRelativeTo (window), nullptr);
}

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    // Opens the menu for a plain click on the caption only. A drag there may have been moving the
    // window, and a click while the name is being edited belongs to the editor.
    if (e.eventComponent == &presetCaption && !e.mods.isRightButtonDown() && !e.mouseWasDraggedSinceMouseDown()
        && !presetCaption.isBeingEdited())
        ouvrirMenuPreset();
}

void TopBar::paint (juce::Graphics& g)
{
    // The bar is declared opaque, so it must cover its whole area itself.
    g.fillAll (paletteBackground);
    g.setColour (withAlphaByte (juce::Colours::white, 0.06f));
    g.fillRect (0, 0, getWidth(), 1);
    g.setColour (paletteSurface);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    g.setColour (textAt (0.14f));
    for (const int x : separators)
        g.fillRect (x, 9, 1, getHeight() - 18);
}

void TopBar::resized()
{
    // The positions are collected afresh at each layout and then drawn by paint; without this, old
    // lines would remain after a resize.
    separators.clear();
    auto area = getLocalBounds().reduced (6, 4);
    // Takes the next n pixels from the left of what remains, so the order of the calls below is
    // the order on screen. When the room runs out, the later controls shrink to nothing.
    const auto left = [&area] (juce::Component& c, int n)
    { c.setBounds (area.removeFromLeft (n)); };
    const auto gap = [&area] (int n)
    { area.removeFromLeft (n); };
    const auto separator = [&] (int before, int after)
    {
        gap (before);
        // With enough room the first line falls at x = 440, since the inset, the title and the
        // preset group with its gaps add up to 434, and 6 more come before it.
        separators.push_back (area.getX());
        gap (after);
    };

    if (standalone)
    {
        windowControls.setBounds (area.removeFromRight (120));
        area.removeFromRight (6);
    }

    left (titleLabel, 70);
    gap (6);

    // The button appears only if onTheme was set before this layout ran. It and the window
    // controls are taken from the right first, so they keep their place in a narrow bar.
    dark.setVisible ((bool) onTheme);
    if (dark.isVisible())
    {
        dark.setBounds (area.removeFromRight (66));
        area.removeFromRight (8);
    }

    left (presetHeading, 64);
    gap (3);
    left (presetPrev, 24);
    gap (3);
    left (presetCaption, 100);
    gap (3);
    left (presetNext, 24);
    gap (7);
    left (saveBtn, 53);
    gap (3);
    left (saveAsBtn, 68);
    separator (6, 7);

    left (patternHeading, 73);
    gap (3);
    left (patPrev, 24);
    gap (3);
    left (patternCaption, 48);
    gap (3);
    left (patNext, 24);
    gap (7);

    // The panel has these controls and its own screen.
    for (juce::Component* hidden : { (juce::Component*) &song, (juce::Component*) &reload, (juce::Component*) &steps, (juce::Component*) &params,
             (juce::Component*) &synth, (juce::Component*) &statusLabel })
        hidden->setVisible (false);
    all.setVisible (true);
    fx.setVisible (true);
    fill.setVisible (!panelHasFill);

    left (seq, 59);
    gap (3);
    left (link, 57);
    gap (3);
    if (!panelHasFill)
    {
        left (fill, 48);
        gap (3);
    }
    else
    {
        // Kept off the bar but still working: pressFill does not ask whether the button is
        // visible.
        fill.setBounds (-100, -100, 40, 20);
    }
    left (all, 48);
    gap (3);
    left (fx, 42);

    separator (6, 7);
    left (rnd, 79);
    gap (3);
    left (page, 66);

    separator (6, 7);
    left (undoBtn, 55);
    gap (3);
    left (redoBtn, 55);

    separator (6, 7);
    left (project, 73);
    gap (3);
    // With FILL shown, this ends at x = 1338, so a bar needs 1344 pixels. DARK adds 74 and the
    // window controls 126.
    left (limit, 64);
}

//==============================================================================
// Command input

void TopBar::pressButton (BoutonBarre& button)
{
    // A click by key has no real press to show, so the held look is set for 170 ms. The button may
    // be gone by then, which the safe pointer checks.
    button.clickNow();
    setHeld (button, true);
    juce::Component::SafePointer<BoutonBarre> safe (&button);
    juce::Timer::callAfterDelay (heldLookMs, [safe]
        {
            if (safe != nullptr)
                setHeld (*safe, false); });
}

bool TopBar::presser (const juce::String& id)
{
    auto* button = findBarButton (id);
    // Clicking through code would ignore the enabled and visible states, so they are tested here.
    if (button == nullptr || !button->isEnabled() || !button->isVisible())
        return false;
    pressButton (*button);
    return true;
}

bool TopBar::pressFill (const juce::String& id, bool down)
{
    // Returns false for every other command, and handleKey then goes on to presser. FILL is apart
    // because it needs both the press and the release.
    if (findBarButton (id) != &fill)
        return false;
    processor.sequencer.setFill (down);
    setHeld (fill, down);
    if (down)
        showStatus ("FILL");
    return true;
}

bool TopBar::handleKey (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCtrlDown();

    // The order of the tests matters: a key being learned comes first, then learned shortcuts,
    // then the arrows and the Ctrl commands. A learned arrow key therefore no longer steps
    // presets.
    if (processor.pendingKeyCommand.isNotEmpty())
    {
        if (code == juce::KeyPress::escapeKey)
        {
            processor.pendingKeyCommand.clear();
            showStatus ("KEY LEARN CANCELLED");
            return true;
        }
        // Ctrl combinations are not learned and pass on to the fixed commands below, so saving
        // works even while a key is awaited.
        if (!ctrl)
        {
            showStatus (processor.learnKeyForPendingCommand (code));
            return true;
        }
    }
    else if (!ctrl)
    {
        const auto name = processor.shortcutCommandFor (code);
        if (name.isNotEmpty())
        {
            // A key already held is auto-repeating: it pressed its command once.
            if (heldKeys.insert (code).second)
            {
                if (name.startsWith ("bar:"))
                {
                    if (!pressFill (name, true))
                        presser (name);
                }
                else if (pressPanelControl)
                {
                    pressPanelControl (name, true);
                }
            }
            return true;
        }
    }

    if (!mods.isShiftDown() && !mods.isAltDown())
    {
        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        {
            // Left and right step through presets but load only the kit; up and down load only the
            // patterns. Ctrl is not excluded here, so Ctrl with an arrow does the same.
            stepPresetWithScope (veldo::kPresetLoadKit, code == juce::KeyPress::leftKey ? -1 : 1);
            return true;
        }
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        {
            stepPresetWithScope (veldo::kPresetLoadPatterns, code == juce::KeyPress::upKey ? -1 : 1);
            return true;
        }
    }

    if (!ctrl)
        return false;

    // Lower case makes the tests independent of whether the key code holds S or s.
    const auto character = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code);
    if (character == 's')
    {
        save();
        return true;
    }
    if (character == 'z')
    {
        if (mods.isShiftDown())
        {
            processor.redo();
            showStatus ("REDONE");
        }
        else
        {
            processor.undo();
            showStatus ("UNDONE");
        }
        return true;
    }
    return false;
}

void TopBar::releaseHeldKey()
{
    // JUCE reports that some key changed but not which one, so every held key is checked. Without
    // an isKeyDown function they all count as released.
    for (auto it = heldKeys.begin(); it != heldKeys.end();)
    {
        const int code = *it;
        if (isKeyDown && isKeyDown (code))
        {
            ++it;
            continue;
        }
        // erase returns the next element, so the loop moves on without an increment. The code was
        // copied beforehand because the element is gone now.
        it = heldKeys.erase (it);
        const auto name = processor.shortcutCommandFor (code);
        // For bar commands other than FILL this does nothing: their held look ends by the timer in
        // pressButton.
        if (name.startsWith ("bar:"))
            pressFill (name, false);
        else if (name.isNotEmpty() && pressPanelControl)
            pressPanelControl (name, false);
    }
}

//==============================================================================
// The learn menu

bool TopBar::learnMenuHandler (const juce::MouseEvent& e, BoutonBarre& button, const juce::String& controlName, const juce::String& label)
{
    // Returns true when the click was used for learning. That covers a right click, which opens
    // the menu, and any click in MIDI learn mode, which picks the control in place of running its
    // command.
    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("MIDI");
        menu.addItem (700, "Learn MIDI");
        const auto binding = processor.midiLearnLabel (controlName);
        // The item is greyed out when there is no binding to forget. The item numbers must match
        // the cases in applyLearnChoice.
        menu.addItem (701, binding.isNotEmpty() ? "Forget MIDI (" + binding + ")" : juce::String ("Forget MIDI"), binding.isNotEmpty());
        menu.addItem (702, "MIDI learn mode (map one control after another)", true, processor.midiLearnMode);
        menu.addSectionHeader ("KEY");
        menu.addItem (710, "Learn key");
        const int keyCode = processor.shortcutKeyFor (controlName);
        menu.addItem (711, keyCode != 0 ? "Forget key (" + juce::KeyPress (keyCode).getTextDescription().toUpperCase() + ")" : juce::String ("Forget key"), keyCode != 0);

        if (showMenu)
        {
            // The menu answers later, when the editor may already be closed, so the bar is reached
            // through a safe pointer.
            juce::Component::SafePointer<TopBar> safe (this);
            showMenu (std::move (menu), juce::PopupMenu::Options().withTargetComponent (&button), [safe, controlName, label] (int result)
                {
                    if (safe != nullptr)
                        safe->applyLearnChoice (result, controlName, label); });
        }
        return true;
    }

    if (processor.midiLearnMode)
    {
        processor.startMidiLearn (controlName, label);
        showStatus ("LEARN " + label + ": PLAY A NOTE OR MOVE A CC");
        return true;
    }
    return false;
}

void TopBar::applyLearnChoice (int result, const juce::String& controlName, const juce::String& label)
{
    switch (result)
    {
        case 700:
            processor.startMidiLearn (controlName, label);
            showStatus ("LEARN " + label + ": PLAY A NOTE OR MOVE A CC");
            break;
        case 701:
            processor.forgetMidiBindings (controlName);
            showStatus (label + ": MIDI FORGOTTEN");
            break;
        case 702:
        {
            const bool on = !processor.midiLearnMode;
            processor.setMidiLearnMode (on);
            showStatus (on ? "MIDI LEARN MODE: CLICK A CONTROL, THEN PLAY IT (ESC LEAVES)" : "MIDI LEARN MODE OFF");
            break;
        }
        case 710:
            // Only notes which command is waiting; the key itself comes in through handleKey,
            // which then finishes or cancels the learning.
            processor.pendingKeyCommand = controlName;
            processor.pendingKeyCaption = label;
            showStatus ("LEARN " + label + ": PRESS A KEY (ESC CANCELS)");
            break;
        case 711:
            processor.shortcuts.erase (controlName);
            // Written out at once, so the forgotten key does not return with the saved shortcuts.
            processor.saveShortcuts();
            showStatus (label + ": KEY FORGOTTEN");
            break;
        // A menu closed without a choice gives 0 and ends here.
        default:
            break;
    }
}

} // namespace veldo::ui
