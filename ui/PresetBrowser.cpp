/*
 * Runs the preset list, its menu and its dialogs, and turns user actions into processor calls and
 * status texts. syncPresetList rereads the folder when its time has changed, and actions that may
 * leave that time unmoved clear presetListValid first. Preset indexes are positions in the folder
 * list, while the menu and scoped stepping put favourites first, so the code converts between the
 * two orders. Callbacks that run later hold a weak reference and do nothing once the browser is
 * gone. The seams, when set, take the place of the stock menu, dialog and chooser calls.
 */
#include "ui/PresetBrowser.h"

#include "model/Pattern.h"
#include "model/PresetLibrary.h"
#include "ui/LigneEtoile.h"
#include "ui/LookFenetre.h"
#include "ui/perso/LookVeldo.h"
#include "ui/perso/Palette.h"

#include <filesystem>

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#endif

namespace veldo::ui
{

namespace
{
constexpr const char* wholeSuffix = "  -- SOUNDS + PATTERNS, THE WHOLE STATE";
constexpr const char* partSuffix = "  -- THE REST IS UNTOUCHED";
constexpr const char* wrappedMark = "  (WRAPPED)";

/** The status of a save or rename that gave no file, by its result code. */
juce::String nameResultText (int result)
{
    // Code 0 and unknown codes give an empty text, so saveUnderName answers 0 with its own SAVE
    // FAILED.
    switch (result)
    {
        case 1:
            return "NAME IS EMPTY";
        case 2:
            return "NAME ALREADY USED";
        case 3:
            return "WRITE FAILED";
        default:
            return {};
    }
}

/** The shared program look for menus when the bar lends none. */
LookVeldo& fallbackMenuLook()
{
    // Built only if a menu is made without a lent look, and then kept, since a menu does not own
    // its look.
    static LookVeldo look;
    return look;
}
} // namespace

//==============================================================================
FavouriteCache::Key FavouriteCache::keyOf (const juce::File& file)
{
    // Nanoseconds where the file system keeps them: JUCE's own modification
    // time has whole seconds on Linux, too coarse for a file rewritten twice
    // in a second.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    Key key;
    // The error_code overloads report a missing file through error instead of throwing.
    const auto time = std::filesystem::last_write_time (path, error);
    if (!error)
        key.modified = (std::int64_t) time.time_since_epoch().count();
    const auto size = std::filesystem::file_size (path, error);
    // A size of -1 marks a file that couldn't be measured; flagsFor doesn't rely on a cached flag
    // under such a key.
    key.size = error ? -1 : (std::int64_t) size;
    return key;
}

// Returns one flag per file, in the list's order, so callers index it with the same i as the list.
// A flag is read from its file again only when the file's key has changed or has no size; the
// folder stamp just decides when old entries are dropped.
std::vector<bool> FavouriteCache::flagsFor (const juce::Array<juce::File>& list, std::int64_t folderStamp)
{
    if (folderStamp != stamp)
    {
        // Drop the files that left the folder.
        std::map<juce::String, Entry> kept;
        for (const auto& file : list)
        {
            const auto found = entries.find (file.getFullPathName());
            if (found != entries.end())
                kept.insert (*found);
        }
        entries.swap (kept);
        stamp = folderStamp;
    }

    std::vector<bool> flags;
    flags.reserve ((size_t) list.size());
    for (const auto& file : list)
    {
        const auto key = keyOf (file);
        auto& entry = entries[file.getFullPathName()];
        // Two failed keys can compare equal, so the size test forces a fresh read.
        if (!(entry.key == key) || key.size < 0)
        {
            entry.key = key;
            // With no reader set, a file counts as not a favourite.
            entry.favourite = readFlag ? readFlag (file) : false;
        }
        flags.push_back (entry.favourite);
    }
    return flags;
}

void FavouriteCache::remember (const juce::File& file, bool favourite)
{
    // The key is taken after the caller has changed the file, so the next flagsFor finds a match
    // and needn't read it.
    entries[file.getFullPathName()] = { keyOf (file), favourite };
}

void FavouriteCache::clear()
{
    entries.clear();
    // Folder stamps are milliseconds or 0, so -1 makes the next list look changed.
    stamp = -1;
}

//==============================================================================
PresetBrowser::PresetBrowser (VeldoAudioProcessor& p, Seams s)
    : processor (p),
      seams (std::move (s))
{
}

PresetBrowser::~PresetBrowser()
{
    // A dialog left open would outlive what its buttons act on: it goes
    // with the browser, answered as cancelled.
    if (auto* dialog = openDialog.getComponent())
    {
        // Hidden at once, then ended with 0; showDialog's callback acts only on 1, so nothing is
        // confirmed. A window that was never made modal has no modal state to end, hence the test.
        dialog->setVisible (false);
        if (dialog->isCurrentlyModal (false))
            dialog->exitModalState (0);
    }
}

void PresetBrowser::attachCaptions (juce::Label* preset, juce::Label* pattern)
{
    presetCaption = preset;
    patternCaption = pattern;
}

void PresetBrowser::status (const juce::String& text)
{
    if (seams.showStatus)
        seams.showStatus (text);
}

//==============================================================================
std::int64_t PresetBrowser::folderStamp (const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    // Milliseconds of the folder's own time: JUCE rounds it to whole seconds
    // here, so a preset saved in the second the list was read would stay
    // unlisted.
    struct stat info;
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    // Seconds and nanoseconds become one count: 5 s and 250000000 ns give 5250.
    return (std::int64_t) info.st_mtim.tv_sec * 1000 + (std::int64_t) info.st_mtim.tv_nsec / 1000000;
#else
    return folder.exists() ? folder.getLastModificationTime().toMilliseconds() : 0;
#endif
}

void PresetBrowser::syncPresetList()
{
    // The stamp is taken before the folder is read: a file that arrives in between moves the
    // folder's time, and the next call reads again.
    const auto stamp = folderStamp (VeldoAudioProcessor::userFolder());
    if (presetListValid && stamp == presetListStamp)
        return;

    presetListValid = true;
    presetListStamp = stamp;
    presetList = VeldoAudioProcessor::presetFiles();
}

std::vector<bool> PresetBrowser::favouriteFlags()
{
    return favouriteCache.flagsFor (presetList, presetListStamp);
}

juce::Array<juce::File> PresetBrowser::displayOrder()
{
    // Two passes keep the folder order inside each group: with A, B, C and only C a favourite, the
    // order is C, A, B.
    const auto flags = favouriteFlags();
    juce::Array<juce::File> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < presetList.size(); ++i)
            if (flags[(size_t) i] == (pass == 0))
                order.add (presetList.getReference (i));
    return order;
}

//==============================================================================
juce::String PresetBrowser::presetNumber (int index)
{
    // Counts from 1 with at least two digits: index 0 gives 01, index 99 gives 100.
    return juce::String (index + 1).paddedLeft ('0', 2);
}

juce::String PresetBrowser::displayName (const juce::File& preset)
{
    return preset.getFileNameWithoutExtension();
}

juce::String PresetBrowser::presetCaptionText() const
{
    // Looks in the list as last read, without refreshing it; a preset missing from it shows as
    // none.
    const int index = veldo::indexOfFile (presetList, processor.currentPresetFile);
    if (index < 0)
        return "--  NONE";
    return presetNumber (index) + "  " + displayName (presetList.getReference (index)).toUpperCase();
}

juce::String PresetBrowser::patternCaptionText() const
{
    // While a pattern is waiting, its name shows in the blink's on phase and the current one's in
    // the off phase. patternCaptionColour uses the same test, so name and colour change together.
    if (processor.pendingPattern >= 0 && processor.isBlinkPhaseOn())
        return veldo::patternName (processor.pendingPattern);
    return veldo::patternName (processor.currentPattern);
}

juce::Colour PresetBrowser::patternCaptionColour() const
{
    return (processor.pendingPattern >= 0 && processor.isBlinkPhaseOn()) ? paletteText : paletteAccent;
}

void PresetBrowser::currentPresetLabel()
{
    // A label being edited is left alone, because setText would close its editor and drop what the
    // user is typing.
    if (presetCaption != nullptr && !presetCaption->isBeingEdited())
        presetCaption->setText (presetCaptionText(), juce::dontSendNotification);

    if (patternCaption != nullptr)
    {
        patternCaption->setText (patternCaptionText(), juce::dontSendNotification);
        patternCaption->setColour (juce::Label::textColourId, patternCaptionColour());
    }
}

void PresetBrowser::captionEditorShown (juce::TextEditor& editor)
{
    if (processor.currentPresetFile.existsAsFile())
    {
        editor.setText (displayName (processor.currentPresetFile), false);
        editor.setJustification (juce::Justification::centred);
        editor.selectAll();
        return;
    }

    // The label is still setting its editor up: close it once it is done.
    juce::Component::SafePointer<juce::Label> caption (presetCaption);
    juce::MessageManager::callAsync ([caption]
        {
            if (caption != nullptr)
                caption->hideEditor (true); });
    status ("NO PRESET LOADED -- SAVE AS FIRST");
}

//==============================================================================
std::vector<PresetMenuEntry> PresetBrowser::buildPresetMenuEntries()
{
    syncPresetList();
    // The order here is the contract with applyMenuResult: entry n is shown under id n + 1, so the
    // entries must reach it unchanged.
    std::vector<PresetMenuEntry> entries;
    entries.push_back ({ "NEW PRESET", PresetMenuEntry::Kind::NewPreset, -1, false });
    entries.push_back ({ "RENAME...", PresetMenuEntry::Kind::Rename, -1, false });

    const auto flags = favouriteFlags();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < presetList.size(); ++i)
        {
            const bool favourite = flags[(size_t) i];
            if (favourite != (pass == 0))
                continue;
            // The number is the place in the folder, not in the menu: a favourite at index 4 still
            // shows 05. The prefix is two characters for a favourite and three for the others,
            // which buildPresetMenu counts on.
            const auto label = juce::String (favourite ? "* " : "   ") + presetNumber (i) + "  " + displayName (presetList.getReference (i)).toUpperCase();
            entries.push_back ({ label, PresetMenuEntry::Kind::PresetRow, i, favourite });
        }

    entries.push_back ({ "IMPORT PRESETS...", PresetMenuEntry::Kind::Import, -1, false });
    entries.push_back ({ "TIDY UP: NON-FAVOURITES TO THE TRASH...", PresetMenuEntry::Kind::Tidy, -1, false });
    return entries;
}

juce::PopupMenu PresetBrowser::buildPresetMenu (const std::vector<PresetMenuEntry>& entries)
{
    const int current = veldo::indexOfFile (presetList, processor.currentPresetFile);
    juce::WeakReference<PresetBrowser> weak (this);

    juce::PopupMenu menu;
    menu.setLookAndFeel (seams.menuLook != nullptr ? seams.menuLook : &fallbackMenuLook());

    bool favouriteRowSeen = false, separatedOthers = false;
    for (size_t n = 0; n < entries.size(); ++n)
    {
        const auto& entry = entries[n];
        // Ids start at 1 because JUCE returns 0 for a menu closed without a choice. Separators
        // take no id, so they don't shift the count.
        const int id = (int) n + 1;
        switch (entry.kind)
        {
            case PresetMenuEntry::Kind::NewPreset:
                menu.addItem (id, entry.label);
                break;
            case PresetMenuEntry::Kind::Rename:
                menu.addItem (id, entry.label, processor.currentPresetFile.existsAsFile());
                menu.addSeparator();
                break;
            case PresetMenuEntry::Kind::PresetRow:
            {
                // A separator goes before the first non-favourite, and only if a favourite came
                // before it; buildPresetMenuEntries has put the favourites first.
                if (entry.favourite)
                    favouriteRowSeen = true;
                else if (favouriteRowSeen && !separatedOthers)
                {
                    menu.addSeparator();
                    separatedOthers = true;
                }

                // Cuts off the star or blank prefix, since the row draws its own star. The lengths
                // 2 and 3 must follow the label built in buildPresetMenuEntries.
                const auto rowName = entry.label.substring (entry.favourite ? 2 : 3);
                auto row = std::make_unique<LigneEtoile> (rowName, entry.favourite, entry.presetIndex == current);
                const int index = entry.presetIndex;
                // The row's new state is ignored here: toggleFavouriteAt has the processor do the
                // toggle and takes the state from it.
                row->onStar = [weak, index] (bool)
                {
                    if (weak != nullptr)
                        weak->toggleFavouriteAt (index);
                };
                row->onRightClick = [weak, index]
                {
                    if (weak != nullptr)
                        weak->demanderSuppression (index);
                };
                menu.addCustomItem (id, std::move (row), nullptr, rowName);
                break;
            }
            case PresetMenuEntry::Kind::Import:
                menu.addItem (id, entry.label);
                break;
            case PresetMenuEntry::Kind::Tidy:
                menu.addSeparator();
                menu.addItem (id, entry.label);
                break;
        }
    }
    return menu;
}

void PresetBrowser::ouvrirMenuPreset()
{
    auto entries = buildPresetMenuEntries();
    auto menu = buildPresetMenu (entries);

    auto options = juce::PopupMenu::Options();
    if (presetCaption != nullptr)
        options = options.withTargetComponent (presetCaption).withMinimumWidth (presetCaption->getWidth());

    juce::WeakReference<PresetBrowser> weak (this);
    // The callback keeps its own copy of the entries, so the id is looked up in the rows that were
    // shown and not in a list built later.
    auto result = [weak, entries] (int chosen)
    {
        if (weak != nullptr)
            weak->applyMenuResult (chosen, entries);
    };

    if (seams.showMenu)
        seams.showMenu (std::move (menu), options, std::move (result));
    else
        menu.showMenuAsync (options, std::move (result));
}

void PresetBrowser::applyMenuResult (int result, const std::vector<PresetMenuEntry>& entries)
{
    // Drops 0, the closed menu, and ids past the end before the subtraction below.
    if (result <= 0 || result > (int) entries.size())
        return;

    const auto& entry = entries[(size_t) result - 1];
    switch (entry.kind)
    {
        case PresetMenuEntry::Kind::NewPreset:
            newPreset();
            break;
        case PresetMenuEntry::Kind::Rename:
            if (presetCaption != nullptr)
                presetCaption->showEditor();
            break;
        case PresetMenuEntry::Kind::Tidy:
            demanderRangement();
            break;
        case PresetMenuEntry::Kind::Import:
            demanderImport();
            break;
        case PresetMenuEntry::Kind::PresetRow:
            loadPresetAt (entry.presetIndex);
            break;
    }
}

//==============================================================================
void PresetBrowser::stepPreset (int delta)
{
    syncPresetList();
    const int n = presetList.size();
    if (n == 0)
    {
        status ("NO PRESETS");
        return;
    }

    const int c = veldo::indexOfFile (presetList, processor.currentPresetFile);
    int target = 0;
    bool wrapped = false;
    // With no loaded preset in the list, stepping forward starts at the first and stepping back at
    // the last.
    if (c < 0)
        target = delta > 0 ? 0 : n - 1;
    else
    {
        // The second modulo handles a negative remainder: from 0 with delta -1 and 5 presets, -1
        // becomes 4. A landing place on the wrong side of c means the step went round the end.
        target = ((c + delta) % n + n) % n;
        wrapped = (delta > 0 && target < c) || (delta < 0 && target > c);
    }

    const auto file = presetList[target];
    if (!processor.loadPresetFile (file, veldo::kPresetLoadWhole))
    {
        status ("LOAD FAILED");
        return;
    }

    currentPresetLabel();
    status ("PRESET " + displayName (file) + (wrapped ? wrappedMark : "") + wholeSuffix);
}

// Steps through the menu's order, while presetStepPositions is kept in folder order between calls.
// The positions are converted, stepped by the processor and converted back, so nothing may return
// between the two conversions.
void PresetBrowser::stepPresetWithScope (veldo::PresetLoadScope scope, int delta)
{
    syncPresetList();
    const int n = presetList.size();
    if (n == 0)
    {
        status ("NO PRESETS");
        return;
    }

    const auto shown = displayOrder();
    auto& positions = processor.presetStepPositions;

    // Folder positions to menu positions and back; anything else is 0.
    for (auto& position : positions)
    {
        const int p = position.load();
        // With folder A, B, C and menu C, A, B, position 1 (B) becomes 2. A step on, wrapping to
        // 0, lands on C, which the second loop stores as 2.
        const int shownIndex = (p >= 0 && p < n) ? veldo::indexOfFile (shown, presetList.getReference (p)) : -1;
        position.store (std::max (shownIndex, 0));
    }

    if (scope == veldo::kPresetLoadWhole)
    {
        // A whole-preset step starts from the loaded preset, so the positions move to it first; if
        // it isn't listed they stay as they were.
        const int current = veldo::indexOfFile (shown, processor.currentPresetFile);
        if (current >= 0)
            for (auto& position : positions)
                position.store (current);
    }

    bool wrapped = false;
    const bool loaded = processor.stepPresetInList (scope, delta, shown, &wrapped);

    for (auto& position : positions)
    {
        const int q = position.load();
        const int folderIndex = (q >= 0 && q < n) ? veldo::indexOfFile (presetList, shown.getReference (q)) : -1;
        position.store (std::max (folderIndex, 0));
    }

    // The failure is reported only now, so the positions are back in folder order either way.
    if (!loaded)
    {
        status ("LOAD FAILED");
        return;
    }

    currentPresetLabel();
    // Slot 1 belongs to pattern steps; kit and whole steps read slot 0.
    const int i = positions[scope == veldo::kPresetLoadPatterns ? 1 : 0].load();
    const juce::String kind = scope == veldo::kPresetLoadKit ? "KIT " : (scope == veldo::kPresetLoadPatterns ? "PATTERN " : "PRESET ");
    status (kind + displayName (presetList[i]) + (wrapped ? wrappedMark : "") + (scope == veldo::kPresetLoadWhole ? wholeSuffix : partSuffix));
}

bool PresetBrowser::loadPresetAt (int index)
{
    // The range test comes after the sync, because a shrunken list could leave the index past its
    // end.
    syncPresetList();
    if (index < 0 || index >= presetList.size())
    {
        status ("NO SUCH PRESET");
        return false;
    }

    const auto file = presetList[index];
    if (!processor.loadPresetFile (file, veldo::kPresetLoadWhole))
    {
        status ("LOAD FAILED");
        return false;
    }

    currentPresetLabel();
    status ("PRESET " + displayName (file) + wholeSuffix);
    return true;
}

void PresetBrowser::reloadPreset()
{
    const auto file = processor.currentPresetFile;
    if (!file.existsAsFile())
    {
        status ("NOTHING TO RELOAD -- NO PRESET LOADED OR SAVED YET");
        return;
    }

    // Scope 1 is the kit, 2 the patterns; other values are reported as both.
    const juce::String suffix = processor.reloadScope == 1 ? "  -- KIT ONLY" : (processor.reloadScope == 2 ? "  -- PATTERNS ONLY" : "  -- SOUNDS + PATTERNS");
    if (processor.reloadCurrentPreset())
        status ("RELOADED: " + displayName (file) + suffix + "  -- UNDO BRINGS BACK WHAT WAS DISCARDED");
    else
        status ("RELOAD FAILED");
}

//==============================================================================
void PresetBrowser::save()
{
    // Without a file on disk there is nothing to write over, so a name is asked for. This also
    // covers a loaded preset whose file has since been deleted.
    if (!processor.currentPresetFile.existsAsFile())
    {
        if (seams.onSaveAs)
            seams.onSaveAs();
        else
            doSaveAs();
        return;
    }

    const auto written = processor.savePreset();
    presetListValid = false; // the folder's time may not have moved
    if (written.existsAsFile())
        status ("SAVED: " + displayName (written));
    else
        status ("SAVE FAILED");
}

std::unique_ptr<juce::AlertWindow> PresetBrowser::makeSaveAsDialog() const
{
    // The button values matter: showDialog confirms on 1 and treats 0 as cancel. The field's id
    // "name" is the key doSaveAs reads it back with.
    auto dialog = std::make_unique<juce::AlertWindow> ("Save as", "Preset name:", juce::MessageBoxIconType::NoIcon, seams.owner);
    dialog->setLookAndFeel (&lookFenetre());
    const auto current = processor.currentPresetFile;
    dialog->addTextEditor ("name", current.existsAsFile() ? displayName (current) : juce::String(), {}, false);
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

void PresetBrowser::doSaveAs()
{
    showDialog (makeSaveAsDialog(), [] (PresetBrowser& browser, juce::AlertWindow& dialog)
        { browser.saveUnderName (dialog.getTextEditorContents ("name")); });
}

bool PresetBrowser::saveUnderName (const juce::String& name)
{
    int result = 0;
    // A blank name isn't refused: it goes to savePresetAsNewFile, which gets neither the name nor
    // the result code, so a failure there leaves result at 0.
    const auto written = name.trim().isEmpty() ? processor.savePresetAsNewFile() : processor.savePresetUnderName (name, &result);

    if (written.existsAsFile())
    {
        presetListValid = false; // the folder's time may not have moved
        syncPresetList();
        status ("SAVED: " + displayName (written));
        return true;
    }

    status (result == 0 ? juce::String ("SAVE FAILED") : nameResultText (result));
    return false;
}

bool PresetBrowser::renameCurrentPreset (const juce::String& newName)
{
    if (!processor.currentPresetFile.existsAsFile())
    {
        status ("NO PRESET LOADED -- SAVE AS FIRST");
        currentPresetLabel();
        return false;
    }

    int result = 0;
    const auto renamed = processor.renamePresetFile (processor.currentPresetFile, newName, &result);
    // An empty path means no rename took place, and result says why.
    if (renamed.getFullPathName().isNotEmpty())
    {
        presetListValid = false;
        syncPresetList();
        currentPresetLabel();
        status ("RENAMED: " + displayName (renamed).toUpperCase());
        return true;
    }

    status (nameResultText (result));
    // Puts the loaded preset's name back in place of the refused text.
    currentPresetLabel();
    return false;
}

void PresetBrowser::newPreset()
{
    status (processor.newPreset() ? "NEW PRESET -- SAVE ASKS FOR A NAME, UNDO BRINGS BACK WHAT WAS THERE" : "NEW PRESET FAILED");
    currentPresetLabel();
}

//==============================================================================
bool PresetBrowser::toggleFavouriteAt (int index)
{
    // A return of false stands both for an index out of range and for a preset that has just lost
    // its star.
    syncPresetList();
    if (index < 0 || index >= presetList.size())
        return false;

    const auto file = presetList[index];
    const bool favourite = processor.toggleFavouritePreset (file);
    favouriteCache.remember (file, favourite);
    const auto name = displayName (file).toUpperCase();
    status (favourite ? "FAVOURITE: " + name : "NOT A FAVOURITE ANY MORE: " + name);
    return favourite;
}

// Shows a dialog it takes ownership of and runs onConfirm only for button 1, with both the browser
// and the window still alive. The window is passed along because the callback may read its text
// field.
void PresetBrowser::showDialog (std::unique_ptr<juce::AlertWindow> dialog, std::function<void (PresetBrowser&, juce::AlertWindow&)> onConfirm)
{
    juce::WeakReference<PresetBrowser> weak (this);
    juce::Component::SafePointer<juce::AlertWindow> window (dialog.get());
    auto result = [weak, window, confirm = std::move (onConfirm)] (int chosen)
    {
        if (chosen == 1 && weak != nullptr && window != nullptr)
            confirm (*weak, *window);
    };

    auto* shown = dialog.release();
    openDialog = shown;
    if (seams.showDialog)
    {
        seams.showDialog (shown, std::move (result));
        return;
    }

    // The last argument makes JUCE delete the window after the callback has run, so the text field
    // can still be read there.
    shown->enterModalState (true, juce::ModalCallbackFunction::create (std::move (result)), true);
}

juce::String PresetBrowser::deleteMessage (const juce::File& preset)
{
    return "Delete \"" + displayName (preset) + "\" ?\n(moved to the Trash)";
}

std::unique_ptr<juce::AlertWindow> PresetBrowser::makeDeleteDialog (const juce::File& preset) const
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Delete preset", deleteMessage (preset), juce::MessageBoxIconType::NoIcon, seams.owner);
    dialog->setLookAndFeel (&lookFenetre());
    dialog->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

void PresetBrowser::demanderSuppression (int index)
{
    // The menu goes first, so that it isn't left open over the dialog.
    if (seams.dismissMenus)
        seams.dismissMenus();
    else
        juce::PopupMenu::dismissAllActiveMenus();

    syncPresetList();
    if (index < 0 || index >= presetList.size())
        return;

    // The dialog acts on the file it names, whatever the list holds by the
    // time the user answers.
    const auto preset = presetList[index];
    juce::WeakReference<PresetBrowser> weak (this);
    // Opens the dialog on a later message, because this call comes from the menu row's own mouse
    // handler, whose menu has just been told to close.
    juce::MessageManager::callAsync ([weak, preset]
        {
            if (weak == nullptr)
                return;
            weak->showDialog (weak->makeDeleteDialog (preset), [preset] (PresetBrowser& browser, juce::AlertWindow&)
                { browser.deletePresetFile (preset); }); });
}

bool PresetBrowser::deletePresetAt (int index)
{
    syncPresetList();
    if (index < 0 || index >= presetList.size())
    {
        status ("NO SUCH PRESET");
        return false;
    }
    return deletePresetFile (presetList[index]);
}

bool PresetBrowser::deletePresetFile (const juce::File& preset)
{
    syncPresetList();
    // Only a file in the preset list and still on disk goes to the Trash; either may have changed
    // while the dialog was open.
    if (veldo::indexOfFile (presetList, preset) < 0 || !preset.existsAsFile())
    {
        status ("NO SUCH PRESET");
        return false;
    }

    const bool moved = processor.movePresetToTrash (preset);
    presetListValid = false;
    syncPresetList();
    currentPresetLabel();

    const auto name = displayName (preset).toUpperCase();
    status (moved ? "MOVED TO THE TRASH: " + name : "COULD NOT MOVE " + name + " TO THE TRASH");
    return moved;
}

juce::String PresetBrowser::tidyMessage (int count)
{
    return "Move the " + juce::String (count) + " preset" + (count == 1 ? "" : "s") + " that are NOT favourites to the Trash?\n"
        + "The favourites stay. You can get the others back from the Trash.";
}

std::unique_ptr<juce::AlertWindow> PresetBrowser::makeTidyDialog (int count) const
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Tidy up", tidyMessage (count), juce::MessageBoxIconType::NoIcon, seams.owner);
    dialog->setLookAndFeel (&lookFenetre());
    dialog->addButton ("Move " + juce::String (count) + " to Trash", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

void PresetBrowser::demanderRangement()
{
    syncPresetList();
    // Counted when the dialog opens; tidyUpPresets works out the list again after the answer, so
    // it follows the stars as they are then.
    const int count = VeldoAudioProcessor::nonFavouritePresets (presetList).size();
    if (count == 0)
    {
        status ("NOTHING TO TIDY -- EVERY PRESET IS A FAVOURITE");
        return;
    }

    showDialog (makeTidyDialog (count), [] (PresetBrowser& browser, juce::AlertWindow&)
        { browser.tidyUpPresets(); });
}

int PresetBrowser::tidyUpPresets()
{
    syncPresetList();
    const int moved = processor.movePresetsToTrash (VeldoAudioProcessor::nonFavouritePresets (presetList));
    presetListValid = false;
    syncPresetList();
    currentPresetLabel();
    status (juce::String (moved) + " PRESET" + (moved == 1 ? "" : "S") + " MOVED TO THE TRASH -- THE FAVOURITES STAY");
    return moved;
}

//==============================================================================
juce::File PresetBrowser::importStartFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto downloads = home.getChildFile ("Downloads");
    // Falls back to the home folder when there is no Downloads folder.
    return downloads.isDirectory() ? downloads : home;
}

void PresetBrowser::demanderImport()
{
    // Drops an earlier chooser before the new one is made. The new one is a member because it must
    // live on while the asynchronous window is open.
    importChooser.reset();
    importChooser = std::make_unique<juce::FileChooser> ("Import presets (.zip or .xml)", importStartFolder(), "*.zip;*.xml", true, false);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems;

    juce::WeakReference<PresetBrowser> weak (this);
    auto result = [weak] (const juce::Array<juce::File>& files)
    {
        if (weak != nullptr)
            weak->importPresets (files);
    };

    if (seams.launchChooser)
        seams.launchChooser (*importChooser, flags, std::move (result));
    else
        importChooser->launchAsync (flags, [deliver = std::move (result)] (const juce::FileChooser& chooser)
            { deliver (chooser.getResults()); });
}

void PresetBrowser::importPresets (const juce::Array<juce::File>& files)
{
    // An empty list is what a cancelled chooser gives: no status, no reread.
    if (files.isEmpty())
        return;

    int copied = 0, skipped = 0;
    bool failed = false;
    for (const auto& file : files)
    {
        const auto imported = processor.importPresetPack (file);
        copied += imported.presetsCopied;
        skipped += imported.skipped;
        failed = failed || imported.error.isNotEmpty();
    }

    // One text covers the whole batch, in this order of priority: 3 copied and 2 skipped shows
    // IMPORTED 3, and ALREADY IN appears only when nothing was copied.
    if (copied > 0)
        status ("IMPORTED " + juce::String (copied));
    else if (skipped > 0)
        status ("ALREADY IN");
    else if (failed)
        status ("IMPORT FAILED");
    else
        status ("NOTHING NEW");

    presetListValid = false; // the folder's time may not have moved
    syncPresetList();
}

} // namespace veldo::ui
