// The panel's context menus: the control menu with its MIDI and KEY learn
// sections, the data-knob menu, the RELOAD menu, the key (tonic) menu, and the
// file chooser that loads a sample onto a track. Every menu is built afresh
// when it opens and shown asynchronously; its result runs only while the
// editor still exists (launchMenu, launchFileChooser).

#include "ui/perso/SkinEditor.h"

#include "ui/perso/MenuItems.h"

#include <algorithm>

namespace veldo::ui::perso
{

namespace
{

using menus::menuItem;
using menus::statusFrames45;
using menus::utf8;

// The target is one pixel in size, so the menu opens at the point itself and not beside a larger
// control.
juce::PopupMenu::Options atScreenPoint (juce::Point<int> screenPosition)
{
    return juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 });
}

juce::String keyDescription (int keyCode)
{
    return juce::KeyPress (keyCode).getTextDescription().toUpperCase();
}

// Knobs 0 to 7 give A to H. A number outside that range is clamped to the nearest letter.
juce::String knobLetter (int knob)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 7, knob)));
}

// The index is the number of semitones above C. The key menu adds the same index to its item ids,
// so the order must not change.
const char* const keyNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

} // namespace

//==============================================================================
// Learn sections

void SkinEditor::addMidiLearnItems (juce::PopupMenu& menu, VeldoAudioProcessor& owner, const juce::String& control, int firstId)
{
    // An empty label means that nothing is bound, which also greys out the Forget item. The three
    // items take consecutive ids from firstId, and handleMidiMenuResult answers 700 to 702, so
    // menus that use that handler need 700 as the first.
    const auto label = owner.midiLearnLabel (control);
    menu.addSectionHeader ("MIDI");
    menu.addItem (menuItem (firstId, "Learn MIDI", true, false));
    menu.addItem (menuItem (firstId + 1, label.isEmpty() ? juce::String ("Forget MIDI") : "Forget MIDI (" + label + ")", label.isNotEmpty(), false));
    menu.addItem (menuItem (firstId + 2, "MIDI learn mode (map one control after another)", true, owner.midiLearnMode));
}

// Adds nothing for an empty name, a top-bar command, a name the table lacks or an element that is
// not a button. Such menus therefore have no KEY heading either.
void SkinEditor::addKeyLearnItems (juce::PopupMenu& menu, const juce::String& control)
{
    if (control.isEmpty() || control.startsWith ("bar:"))
        return;
    const auto* element = findElement (control);
    if (element == nullptr || element->kind != SkinElement::Button)
        return;

    // 0 means that no key is bound to this control.
    const int key = processor.shortcutKeyFor (control);
    menu.addSectionHeader ("KEY");
    // 795 and 796 are the ids that handleKeyLearnResult recognises, so both places must change
    // together.
    menu.addItem (menuItem (795, "Learn key", true, false));
    menu.addItem (menuItem (796, key != 0 ? "Forget key (" + keyDescription (key) + ")" : juce::String ("Forget key"), key != 0, false));
}

// Runs the choice made in the MIDI section. Any other id returns before the repaint and changes
// nothing.
void SkinEditor::handleMidiMenuResult (int id, const juce::String& control)
{
    const auto caption = controlCaption (control);
    if (id == 700)
    {
        processor.startMidiLearn (control, caption);
        showStatus ("LEARN " + caption, statusFrames45);
    }
    else if (id == 701)
    {
        processor.forgetMidiBindings (control);
        showStatus (caption + " MIDI OFF", statusFrames45);
    }
    else if (id == 702)
    {
        processor.setMidiLearnMode (!processor.midiLearnMode);
        // The mode is read back after the switch, so the message names the new state.
        showStatus (processor.midiLearnMode ? "MIDI LEARN" : "LEARN OFF", statusFrames45);
    }
    else
    {
        return;
    }
    repaintAll();
}

// Returns true only for its own two ids, so a caller can pass it any result, including the 0 of a
// dismissed menu.
bool SkinEditor::handleKeyLearnResult (int id, const juce::String& control)
{
    if (id != 795 && id != 796)
        return false;

    const auto caption = controlCaption (control);
    if (id == 795)
    {
        // This only arms the learning. While the command is set, keyPressed runs no learned
        // shortcut, so a key already in use can be pressed without firing its old command.
        processor.pendingKeyCommand = control;
        processor.pendingKeyCaption = caption;
        showStatus ("KEY " + caption + "?", 120);
    }
    else
    {
        processor.shortcuts.erase (control);
        // The save follows the erase, so that what is written no longer holds this shortcut.
        processor.saveShortcuts();
        showStatus (caption + " KEY OFF", statusFrames45);
    }
    repaintAll();
    return true;
}

//==============================================================================
// The control menu

void SkinEditor::ouvrirMenuMidi (const juce::String& control, juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (controlCaption (control));
    if (control == "keyBtn")
        menu.addItem (menuItem (797, "Key (tonic)...", true, false));
    addMidiLearnItems (menu, processor, control);
    addKeyLearnItems (menu, control);

    // The menu answers after this method has returned, so the control's name is captured by value;
    // a reference would dangle by then.
    launchMenu (std::move (menu), atScreenPoint (screenPosition), [this, control] (int id)
        {
            if (id == 797)
                ouvrirMenuGamme (true);
            else if (id >= 700 && id <= 702)
                handleMidiMenuResult (id, control);
            else
                handleKeyLearnResult (id, control); });
}

//==============================================================================
// The data-knob menu

std::vector<SkinEditor::KnobMenuEntry> SkinEditor::addKnobMenuItems (int knob) const
{
    // Builds the entries as data, apart from the popup, so that ouvrirMenuPotard can both show
    // them and check the answer against them. An entry's id names its action for
    // handleKnobMenuResult and is independent of its place in the list.
    const auto label = processor.getKnobLabel (knob);
    const auto binding = processor.getKnobBinding (knob);
    const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
    const auto trackText = juce::String (track + 1);
    // -1 stands for no controller and also covers a knob number outside the array.
    const int cc = knob >= 0 && knob < 8 ? processor.knobCc[(size_t) knob].load() : -1;

    std::vector<KnobMenuEntry> entries;
    if (binding.lockId == 21)
        entries.push_back ({ "Open ROOM settings (master reverb)", 6, true, {} });
    if (binding.lockId == 20)
        entries.push_back ({ "Open ECHO settings (master delay)", 7, true, {} });
    entries.push_back ({ "Learn MIDI CC", 0, true, {} });

    juce::String clearStep ("Clear lock on this step");
    // heldStep is a position on the visible page. stepIndexOnPage turns it into the step's index,
    // and 1 is added because the user counts from 1.
    if (heldStep >= 0)
        clearStep << " (" << label << ", S" << (processor.stepIndexOnPage (heldStep) + 1) << ")";
    entries.push_back ({ clearStep, 1, heldStep >= 0, utf8 ("\xe2\x87\xa7\xe2\x8c\xab") });

    entries.push_back ({ "Clear locks of this knob (" + label + ", track " + trackText + ")", 2, true, {} });

    const int pattern = processor.currentPatternIndex();
    // Banks hold 16 patterns: index 17 gives bank B and number 2, shown as "B02".
    const auto patternText = juce::String::charToString ((juce::juce_wchar) ('A' + pattern / 16)) + juce::String (pattern % 16 + 1).paddedLeft ('0', 2);
    // Only a knob bound to a lock id, with no literal parameter id, can have a pattern lock. The
    // && below keeps a negative lock id from reaching the lookup, whose negative answer disables
    // the entry.
    const bool plainTrackParam = binding.literalId.isEmpty() && binding.lockId >= 0;
    entries.push_back ({ "Clear pattern lock (" + label + ", " + patternText + ", track " + trackText + ")", 5,
        plainTrackParam && processor.getPatternTrackValue (track, binding.lockId) >= 0.0f, {} });

    entries.push_back ({ cc >= 0 ? "Forget MIDI CC (CC " + juce::String (cc) + ")" : juce::String ("Forget MIDI CC"), 3, cc >= 0, {} });
    entries.push_back ({ "MIDI learn mode (map one control after another)", 4, true, {} });
    return entries;
}

// Carries out one action and returns the status text for the caller to show. An empty text means
// there is nothing to say.
juce::String SkinEditor::handleKnobMenuResult (int knob, int id)
{
    knob = juce::jlimit (0, 7, knob);
    const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
    switch (id)
    {
        case 0:
            // The earlier learn target is dropped before the knob is armed, so the two are not
            // left waiting together.
            processor.learnTarget.exchange (-1);
            processor.knobLearn.exchange (knob);
            return knobLetter (knob) + " : TURN A CC";
        case 1:
            // Tested again although the entry is disabled without a held step: the menu is
            // asynchronous, and the step may have been let go while it was open.
            if (heldStep < 0)
                return "HOLD A STEP FIRST";
            return processor.clearParamLocks (track, knob, processor.stepIndexOnPage (heldStep));
        case 2:
            // Step -1 clears this knob's locks on the whole track, where the case above names one
            // step.
            return processor.clearParamLocks (track, knob, -1);
        case 3:
            processor.setKnobCc (knob, -1);
            return knobLetter (knob) + " MIDI OFF";
        case 4:
            processor.setMidiLearnMode (!processor.midiLearnMode);
            return processor.midiLearnMode ? "MIDI LEARN" : "LEARN OFF";
        case 5:
            return processor.clearPatternTrackValue (track, processor.getKnobBinding (knob).lockId) ? "PATTERN LOCK CLEARED" : "NO PATTERN LOCK";
        case 6:
        case 7:
            // Action 6, ROOM, opens page 1 and action 7, ECHO, opens page 0, so the numbers run
            // the opposite way.
            showMasterFxPage (id == 6 ? 1 : 0);
            return {};
        default:
            return {};
    }
}

void SkinEditor::ouvrirMenuPotard (int knob)
{
    knob = juce::jlimit (0, 7, knob);
    auto entries = addKnobMenuItems (knob);

    juce::PopupMenu menu;
    menu.addSectionHeader ("KNOB " + knobLetter (knob) + "  " + processor.getKnobLabel (knob));
    // Ids are raised by 1 because a popup returns 0 when it is dismissed, while action 0 is a real
    // choice. The result handler takes the 1 off again.
    for (const auto& entry : entries)
        menu.addItem (menuItem (entry.id + 1, entry.text, entry.enabled, false, entry.keyText));

    // Options without a target open the menu at the mouse. The entries are copied into the
    // handler, since the local vector is gone when the answer comes.
    launchMenu (std::move (menu), juce::PopupMenu::Options(), [this, knob, entries] (int result)
        {
            // Only the entries this menu showed answer.
            const bool shown = std::any_of (entries.begin(), entries.end(), [result] (const KnobMenuEntry& e)
                { return e.id + 1 == result; });
            if (result < 1 || !shown)
                return;
            const auto text = handleKnobMenuResult (knob, result - 1);
            if (text.isNotEmpty())
                showStatus (text, statusFrames45);
            repaintAll(); });
}

//==============================================================================
// The RELOAD menu

std::vector<SkinEditor::ReloadMenuEntry> SkinEditor::addReloadMenuItems() const
{
    // A note of -1 and a key of 0 mean unassigned; 0 itself is a valid note, hence the test for
    // note >= 0 below. Note 36 and key R together read "NOTE 36 + KEY R".
    const int note = processor.reloadNote.load();
    const int key = processor.reloadKey;
    const int scope = processor.reloadScope;

    juce::String assignment;
    if (note >= 0)
        assignment << "NOTE " << note;
    if (key != 0)
        assignment << (note >= 0 ? " + " : "") << "KEY " << keyDescription (key);
    if (assignment.isEmpty())
        assignment = "NOT ASSIGNED";

    // An entry's position gives its menu id, index + 1, and headings with action -1 use up
    // positions too: "Learn MIDI note..." is id 2. Any scope other than 1 or 2 ticks "Sounds +
    // patterns".
    return {
        { "RELOAD -- " + assignment, true, -1, false },
        { "Learn MIDI note...", true, 0, false },
        { "Learn key...", true, 1, false },
        { "Clear assignment", note >= 0 || key != 0, 2, false },
        { "RELOADS", true, -1, false },
        { "Sounds + patterns", true, 3, scope != 1 && scope != 2 },
        { "Kit only", true, 4, scope == 1 },
        { "Patterns only", true, 5, scope == 2 },
    };
}

juce::String SkinEditor::handleReloadMenuResult (int id)
{
    // The list is built again to turn the id back into an action. This holds because its length
    // and order are fixed; only texts, ticks and enabled states depend on the assignment.
    const auto entries = addReloadMenuItems();
    if (id < 1 || id > (int) entries.size())
        return {};

    switch (entries[(size_t) id - 1].action)
    {
        case 0:
            processor.learnTarget.exchange (-1);
            // 1 waits for a note and 2 for a key. keyPressed tests the 2 and then takes the next
            // key pressed without the command modifier, with Escape cancelling.
            processor.reloadLearn.exchange (1);
            return "RELOAD: PLAY A NOTE";
        case 1:
            processor.learnTarget.exchange (-1);
            processor.reloadLearn.exchange (2);
            return "RELOAD: PRESS A KEY";
        case 2:
            processor.clearReloadTriggers();
            return "RELOAD: ASSIGNMENT CLEARED";
        case 3:
            processor.setReloadScope (0);
            return "RELOAD: SOUNDS + PATTERNS";
        case 4:
            processor.setReloadScope (1);
            return "RELOAD: KIT ONLY";
        case 5:
            processor.setReloadScope (2);
            return "RELOAD: PATTERNS ONLY";
        // Reached by the headings, whose action is -1.
        default:
            return {};
    }
}

void SkinEditor::ouvrirMenuReload (juce::Point<int> screenPosition)
{
    juce::PopupMenu menu;
    const auto entries = addReloadMenuItems();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Headings get no id, yet i still advances past them, which keeps the ids in step with
        // handleReloadMenuResult.
        if (entries[i].action < 0)
            menu.addSectionHeader (entries[i].text);
        else
            menu.addItem (menuItem ((int) i + 1, entries[i].text, entries[i].enabled, entries[i].ticked));
    }

    launchMenu (std::move (menu), atScreenPoint (screenPosition), [this] (int id)
        {
            const auto text = handleReloadMenuResult (id);
            if (text.isEmpty())
                return;
            showStatus (text, statusFrames45);
            repaintAll(); });
}

//==============================================================================
// The key (tonic) menu

void SkinEditor::ouvrirMenuGamme (bool)
{
    const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
    // Tracks that do not show note names get a status message in place of the menu.
    if (!processor.showsNoteNames (track))
    {
        showStatus ("SCALE: SP TRACKS", statusFrames45);
        repaintAll();
        return;
    }

    // The second modulo brings negative keys into 0 to 11, as % keeps the sign in C++: -1 gives
    // 11, which is B, and 13 gives 1, which is C#.
    const int current = ((processor.getTrackKey (track) % 12) + 12) % 12;
    juce::PopupMenu menu;
    for (int n = 0; n < 12; ++n)
        menu.addItem (menuItem (760 + n, keyNames[n], true, n == current));

    const auto pointer = localPointToGlobal (pointerPosition()).roundToInt();
    // The screen area must be set after the component, because withTargetComponent also sets the
    // target area, to the component's whole bounds.
    launchMenu (std::move (menu), juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ pointer.x, pointer.y, 1, 1 }),
        [this, track] (int id)
        {
            if (id < 1)
                return;
            // The track is the one captured at opening, so the key goes to the track whose tonic
            // was ticked even if the selection has changed since. The 760 to 771 ids are passed on
            // unchanged.
            const auto text = applyTrackSettingsChoice (id, processor, track);
            if (text.isNotEmpty())
                showStatus (text, statusFrames45);
            repaintAll(); });
}

//==============================================================================
// The sample file chooser

void SkinEditor::choisirSamplePiste (int track)
{
    track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, track);
    auto folder = VeldoAudioProcessor::samplesFolder();
    // Without a samples folder the chooser starts in the user's music folder.
    if (!folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    launchFileChooser ({ "Sample for track " + juce::String (track + 1), folder, "*.wav;*.aif;*.aiff;*.flac" }, [this, track] (const juce::File& file)
        {
            // A cancelled chooser answers an empty File.
            if (!file.existsAsFile())
                return;
            processor.assignTrackSample (track, file, true);
            // sampleStatus is read after the assignment, so the panel shows the message as it
            // stands once the call has returned.
            showStatus (processor.sampleStatus, 60);
            repaintAll(); });
}

} // namespace veldo::ui::perso
