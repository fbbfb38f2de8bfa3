#pragma once

// The preset browser of the top bar: the preset list and its captions, the
// preset menu with its star rows, stepping through presets with the bar's
// buttons and the arrow keys, reload, save, save as, rename, new preset,
// favourites, the recycle bin, tidying up and importing packs. The bar owns
// one and forwards its preset members to it; what the browser needs of the
// bar (the status line, the caption labels, showing menus, dialogs and file
// choosers) comes through Seams, so tests drive it without a bar. Message
// thread only.

#include "engine/VeldoAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace veldo::ui
{

/** One entry of the preset menu, built afresh each time the menu opens. */
struct PresetMenuEntry
{
    enum class Kind
    {
        NewPreset,
        Rename,
        PresetRow,
        Import,
        Tidy
    };

    juce::String label;
    Kind kind = Kind::NewPreset;
    int presetIndex = -1; ///< index into the preset list for a PresetRow
    bool favourite = false;
};

/** The favourite flag of each preset, read from a file only when the file's
    modification time or size differs from the last reading; entries of files
    gone from the folder are dropped when the folder's time changes. */
class FavouriteCache
{
public:
    /** One flag per file of list, in list order. */
    std::vector<bool> flagsFor (const juce::Array<juce::File>& list, std::int64_t folderStamp);
    /** Records a flag the caller has just written into the file. */
    void remember (const juce::File& file, bool favourite);
    void clear();

    /** Reads one file's flag (the processor's reading by default). */
    std::function<bool (const juce::File&)> readFlag = [] (const juce::File& f)
    { return VeldoAudioProcessor::isFavouritePreset (f); };

private:
    struct Key
    {
        std::int64_t modified = 0;
        std::int64_t size = -1;
        bool operator== (const Key& other) const { return modified == other.modified && size == other.size; }
    };
    static Key keyOf (const juce::File& file);

    struct Entry
    {
        Key key;
        bool favourite = false;
    };
    std::map<juce::String, Entry> entries;
    std::int64_t stamp = -1;
};

class PresetBrowser
{
public:
    /** What the browser asks of the bar that owns it. Empty members fall back
        to the real thing (JUCE's menus, file choosers and modal dialogs). */
    struct Seams
    {
        /** The bar's status line (showStatus). */
        std::function<void (const juce::String&)> showStatus;
        /** SAVE without a loaded preset (the bar's onSaveAs); doSaveAs when empty. */
        std::function<void()> onSaveAs;
        /** Shows a menu asynchronously; result 0 means dismissed. */
        std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)> showMenu;
        /** Closes every open popup menu. */
        std::function<void()> dismissMenus;
        /** Enters a dialog's modal state asynchronously, owning it until it is
            dismissed; result is called with the button's result. */
        std::function<void (juce::AlertWindow*, std::function<void (int)>)> showDialog;
        /** Launches the chooser asynchronously; result gets the chosen files
            (none when cancelled). */
        std::function<void (juce::FileChooser&, int flags, std::function<void (const juce::Array<juce::File>&)>)> launchChooser;
        /** The component dialogs are associated with (the bar). */
        juce::Component* owner = nullptr;
        /** The menu's look (the bar's); the shared program look when null. */
        juce::LookAndFeel* menuLook = nullptr;
    };

    PresetBrowser (VeldoAudioProcessor& processor, Seams seams);
    ~PresetBrowser();

    /** The bar's two caption labels, which currentPresetLabel writes and the
        menu drops down from. */
    void attachCaptions (juce::Label* presetCaption, juce::Label* patternCaption);

    // The list
    /** Re-reads the preset list when it was invalidated or the folder's
        modification time changed. */
    void syncPresetList();
    /** The user folder's modification time in milliseconds, 0 when unknown. */
    static std::int64_t folderStamp (const juce::File& folder);
    /** The preset list's favourite flags, in list order (cached). */
    std::vector<bool> favouriteFlags();

    // Captions
    /** Refreshes both captions (the preset caption not while it is edited). */
    void currentPresetLabel();
    /** "07  DEEP KIT" for the loaded preset, "--  NONE" without one. */
    juce::String presetCaptionText() const;
    /** The pattern caption: the waiting pattern during the blink phase (in
        paletteText), otherwise the current one (in paletteAccent). */
    juce::String patternCaptionText() const;
    juce::Colour patternCaptionColour() const;
    /** The bar calls this from the preset caption's editor-show callback:
        fills the editor for RENAME..., or closes it when no preset is loaded. */
    void captionEditorShown (juce::TextEditor& editor);

    /** "07": a 1-based list position, at least two digits. */
    static juce::String presetNumber (int index);
    static juce::String displayName (const juce::File& preset);

    // The menu
    std::vector<PresetMenuEntry> buildPresetMenuEntries();
    /** The menu as it is shown (a fresh one each call). */
    juce::PopupMenu buildPresetMenu (const std::vector<PresetMenuEntry>& entries);
    void ouvrirMenuPreset();
    /** What a menu result does (0 or out of range: nothing). */
    void applyMenuResult (int result, const std::vector<PresetMenuEntry>& entries);

    // Loading and stepping
    void stepPreset (int delta);
    void stepPresetWithScope (veldo::PresetLoadScope scope, int delta);
    bool loadPresetAt (int index);
    void reloadPreset();

    // Saving and naming
    void save();
    void doSaveAs();
    bool saveUnderName (const juce::String& name);
    bool renameCurrentPreset (const juce::String& newName);
    void newPreset();

    // Favourites, the recycle bin, tidying and imports
    bool toggleFavouriteAt (int index);
    void demanderSuppression (int index);
    bool deletePresetAt (int index);
    /** Moves preset (a file of the list) to the trash; what the Delete preset
        dialog runs, for the file it showed. */
    bool deletePresetFile (const juce::File& preset);
    void demanderRangement();
    int tidyUpPresets();
    void demanderImport();
    void importPresets (const juce::Array<juce::File>& files);
    /** Where the import chooser opens: the home folder's "Downloads", or the
        home folder itself when there is none. */
    static juce::File importStartFolder();

    // Dialogs (built here, shown through Seams::showDialog)
    std::unique_ptr<juce::AlertWindow> makeSaveAsDialog() const;
    std::unique_ptr<juce::AlertWindow> makeDeleteDialog (const juce::File& preset) const;
    std::unique_ptr<juce::AlertWindow> makeTidyDialog (int count) const;
    static juce::String deleteMessage (const juce::File& preset);
    static juce::String tidyMessage (int count);

    VeldoAudioProcessor& processor;
    Seams seams;

    juce::Array<juce::File> presetList;
    std::int64_t presetListStamp = 0;
    bool presetListValid = false;
    std::unique_ptr<juce::FileChooser> importChooser;
    FavouriteCache favouriteCache;

    juce::Label* presetCaption = nullptr;
    juce::Label* patternCaption = nullptr;
    /** The dialog shown last while it exists (dismissed with the browser). */
    juce::Component::SafePointer<juce::AlertWindow> openDialog;

private:
    void status (const juce::String& text);
    /** Shows a dialog and runs onConfirm when it returns 1 while the browser lives. */
    void showDialog (std::unique_ptr<juce::AlertWindow> dialog, std::function<void (PresetBrowser&, juce::AlertWindow&)> onConfirm);
    /** The preset list in menu order: favourites first, each part in folder order. */
    juce::Array<juce::File> displayOrder();

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBrowser)
    JUCE_DECLARE_NON_COPYABLE (PresetBrowser)
};

} // namespace veldo::ui
