// The press menus of the panel (a right click on a track pad, a step key, a
// page key or the page button): the commands of what was pressed, its clip
// section and its learn sections; and the machine chooser, by family and by
// track category, that the track menu and the screen's machine name open.

#include "ui/perso/SkinEditor.h"

#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"
#include "ui/perso/MenuItems.h"

#include <utility>

namespace veldo::ui::perso
{

namespace
{

using ClipKind = VeldoAudioProcessor::ClipKind;

using menus::menuItem;
using menus::statusFrames45;
using menus::utf8;

// Each command row carries an integer id, and the ranges of those ids tie the building methods
// here to the apply methods. A press builds its clip entries, then the menu around them, and hands
// both to launchMenu with a callback that passes the chosen id to handlePressMenuResult. That
// method picks the branch by id range, checks that the pressed kind and index fit, calls the
// processor and shows the text it got back. An id is a base plus a value, so a change to a base or
// a range must be made on both the building and the applying side. The machine chooser uses the
// same ids and the same handler, with the kind fixed to track.
const char* const directionNames[4] = { "FWD", "REV", "PING", "RND" };
// The position in this table is the scale value itself: row s gets id 740 + s, so "Dorian" at 4 is
// id 744 and is stored as scale 4. Reordering the names would relabel existing settings.
const char* const scaleNames[11] = { "Off", "Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Mixolydian", "Harmonic minor",
    "Minor pentatonic", "Major pentatonic", "Blues" };
const char* const keyNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const envelopeNames[3] = { "VOL", "CUTOFF", "WIDTH" };
// Indexed by the condition value of a step, as is id 610 + c. "FILL" at 10 is id 620. The
// separators in the step menu depend on this order too.
const char* const conditionNames[16] = { "none", "1:2", "2:2", "1:3", "2:3", "3:3", "1:4", "2:4", "3:4", "4:4", "FILL", "NOT FILL",
    "PRE", "NOT PRE", "1ST", "NOT 1ST" };

// The range test comes first, so machineDef is reached only with a valid index and any int may be
// passed in.
bool isVisibleMachine (int machine)
{
    return machine >= 0 && machine < veldo::machineCount() && veldo::machineDef (machine).hidden == 0;
}

// Does no range check: the caller must pass an index from 0 to machineCount() - 1.
juce::String machineCodeText (int machine)
{
    return juce::String (veldo::machineDef (machine).code);
}

juce::String machineWithKind (int machine)
{
    return machineCodeText (machine) + "   " + veldo::machineKindName (machine);
}

// Only positive values need a sign added: 3 gives "+3", 0 gives "0" and -3 keeps its own minus.
juce::String signedText (int value)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}

} // namespace

//==============================================================================
// Track settings and step choices

juce::String SkinEditor::applyTrackSettingsChoice (int id, VeldoAudioProcessor& owner, int track)
{
    // Turns an id from 700 to 792 back into a value by subtracting the base its row was built
    // with. Ids in the gaps between ranges, such as 704, match nothing and give an empty string,
    // which the handler takes as nothing done.
    if (id >= 790 && id <= 792)
        return owner.setTrackEnvelope (track, id - 790);
    if (id >= 786 && id <= 789)
    {
        // Ids 786 to 789 stand for unevenly spaced amounts, so the offset is an index here and not
        // the value: 788 - 786 = 2 gives +1.
        static constexpr int shifts[4] = { -12, -1, 1, 12 };
        return owner.transposeTrackAllPatterns (track, shifts[id - 786]);
    }
    if (id >= 780 && id <= 785)
        return owner.setTrackSpeed (track, id - 780);
    if (id >= 760 && id <= 771)
        return owner.setTrackKey (track, id - 760);
    if (id >= 740 && id <= 750)
        return owner.setTrackScale (track, id - 740);
    // The two rotate rows pass a signed distance, -1 for 730 and 1 for 731.
    if (id == 730 || id == 731)
        return owner.shiftTrack (track, id == 730 ? -1 : 1);
    if (id >= 700 && id <= 703)
        return owner.setTrackDirection (track, id - 700);
    // The base is 710 but the range starts at 711, because the offset is the hit count and starts
    // at 1: id 714 asks for 4 hits.
    if (id >= 711 && id <= 726)
        return owner.applyEuclid (track, id - 710);
    return {};
}

// Step counterpart of the track settings decoder, for ids 500 to 684. It works on one step, so the
// handler can call it once per held step; an empty result means that the id matched no range or
// that the processor returned no text.
juce::String SkinEditor::applyStepMenuChoice (int id, VeldoAudioProcessor& owner, int track, int step)
{
    using Attribute = veldo::StepAttribute;
    // The value is the percentage, so 100 % is id 600. The range ends at 609 because conditions
    // start at 610.
    if (id >= 500 && id <= 609)
        return owner.setStepAttribute (track, step, Attribute::probability, id - 500);
    if (id >= 610 && id <= 629)
        return owner.setStepAttribute (track, step, Attribute::condition, id - 610);
    if (id >= 630 && id <= 649)
        return owner.setStepAttribute (track, step, Attribute::ratchet, id - 630);
    // Accent and mute have one row each, so their ids hold no value and 0 is passed.
    if (id == 650)
        return owner.setStepAttribute (track, step, Attribute::accent, 0);
    if (id == 651)
        return owner.setStepAttribute (track, step, Attribute::mute, 0);
    // Centred on 672 so that negative offsets stay inside the range: -12 is id 660, 0 is 672 and
    // +12 is 684.
    if (id >= 660 && id <= 684)
        return owner.setStepAttribute (track, step, Attribute::micro, id - 672);
    return {};
}

//==============================================================================
// Menu sections

void SkinEditor::addTrackSettingsItems (juce::PopupMenu& menu, int track)
{
    // Clamped before use because track indexes the pattern's track array. Speed and length are
    // read from the current pattern, while direction, scale, key and envelope come from processor
    // getters.
    track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, track);
    const auto& patternTrack = processor.patternBank[(size_t) processor.currentPatternIndex()].tracks[(size_t) track];
    const int direction = processor.getTrackDirection (track);
    const int speed = (int) patternTrack.speed;
    const int length = veldo::clampedLength (patternTrack);
    // Guards the table lookup: a direction outside 0 to 3 is titled "FWD", and no row is then
    // ticked.
    const juce::String directionName = direction >= 0 && direction < 4 ? directionNames[direction] : "FWD";
    const juce::String speedName = veldo::trackSpeedName (patternTrack.speed);

    juce::PopupMenu pattern;
    {
        juce::PopupMenu directions;
        for (int d = 0; d < 4; ++d)
            directions.addItem (menuItem (700 + d, directionNames[d], true, d == direction));
        pattern.addSubMenu ("Direction  " + directionName, directions);

        juce::PopupMenu speeds;
        // This is display order, not code order. The id is made from the code, so the rows can be
        // rearranged without changing what they set.
        for (const int code : { 0, 1, 4, 2, 5, 3 })
            speeds.addItem (menuItem (780 + code, veldo::trackSpeedName ((veldo::TrackSpeed) code), true, code == speed));
        pattern.addSubMenu ("Speed  " + speedName, speeds);

        juce::PopupMenu euclid;
        // One row per possible hit count, never more than the steps in the pattern and at most 16,
        // which keeps the ids within 711 to 726. A length of 12 gives rows "1 / 12" to "12 / 12".
        for (int hits = 1; hits <= juce::jmin (length, 16); ++hits)
            euclid.addItem (menuItem (710 + hits, juce::String (hits) + " / " + juce::String (length), true, false));
        pattern.addSubMenu ("Euclid", euclid);

        pattern.addItem (menuItem (730, "Rotate <", true, false));
        pattern.addItem (menuItem (731, "Rotate >", true, false));

        juce::PopupMenu transpose;
        transpose.addItem (menuItem (786, "-12  (octave down)", true, false));
        transpose.addItem (menuItem (787, "-1", true, false));
        transpose.addItem (menuItem (788, "+1", true, false));
        transpose.addItem (menuItem (789, "+12  (octave up)", true, false));
        pattern.addSubMenu ("Transpose all patterns", transpose);
    }
    menu.addSubMenu ("Pattern  (" + speedName + ", " + directionName + ")", pattern);

    // Scale and key are offered just for tracks on which the processor shows note names.
    if (processor.showsNoteNames (track))
    {
        const int scale = processor.getTrackScale (track);
        juce::PopupMenu scales;
        for (int s = 0; s < 11; ++s)
            scales.addItem (menuItem (740 + s, scaleNames[s], true, s == scale));
        menu.addSubMenu ("Scale  " + juce::String (scale >= 0 && scale <= 10 ? scaleNames[scale] : "Off"), scales);

        // The remainder of a negative number is negative in C++, so 12 is added and the remainder
        // taken again: -1 becomes 11, "B". This keeps the index inside keyNames.
        const int key = ((processor.getTrackKey (track) % 12) + 12) % 12;
        juce::PopupMenu keys;
        for (int n = 0; n < 12; ++n)
            keys.addItem (menuItem (760 + n, keyNames[n], true, n == key));
        // The key submenu is greyed out while the scale is 0, "Off".
        menu.addSubMenu ("Key  " + juce::String (keyNames[key]), keys, scale >= 1);
    }

    // Clamping ensures a valid name for the title and exactly one ticked row.
    const int envelope = juce::jlimit (0, 2, processor.getTrackEnvelope (track));
    juce::PopupMenu envelopes;
    for (int e = 0; e < 3; ++e)
        envelopes.addItem (menuItem (790 + e, envelopeNames[e], true, e == envelope));
    menu.addSubMenu ("Envelope  " + juce::String (envelopeNames[envelope]), envelopes);
}

// Reads the step's record from the current pattern and shows each value twice, in the submenu
// title and as a tick. A value that has no row, such as a probability of 80, still appears in the
// title but ticks nothing.
void SkinEditor::addStepMenuItems (juce::PopupMenu& menu, int track, int step)
{
    track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, track);
    step = juce::jlimit (0, veldo::kMaxPatternSteps - 1, step);
    const auto& record = processor.patternBank[(size_t) processor.currentPatternIndex()].tracks[(size_t) track].steps[(size_t) step];

    menu.addSectionHeader ("STEP " + juce::String (step + 1));

    juce::PopupMenu probability;
    for (const int value : { 100, 90, 75, 66, 50, 33, 25, 10 })
        probability.addItem (menuItem (500 + value, juce::String (value) + " %", true, value == record.probability));
    menu.addSubMenu ("Probability  " + juce::String (record.probability) + " %", probability);

    const int condition = (int) record.condition;
    juce::PopupMenu conditions;
    conditions.addItem (menuItem (610, "None", true, condition == 0));
    for (int c = 1; c < 16; ++c)
    {
        // Starts a new group before the ratios over 2, over 3 and over 4, before the fill and
        // previous conditions, and before "1ST".
        if (c == 1 || c == 3 || c == 6 || c == 10 || c == 14)
            conditions.addSeparator();
        conditions.addItem (menuItem (610 + c, conditionNames[c], true, c == condition));
    }
    // A stored value above 15 has no name in the table and is titled "ALWAYS" instead of reading
    // past the end.
    menu.addSubMenu ("Condition  " + juce::String (condition <= 15 ? conditionNames[condition] : "ALWAYS"), conditions);

    juce::PopupMenu ratchets;
    for (const int count : { 1, 2, 3, 4, 6, 8 })
        ratchets.addItem (menuItem (630 + count, "x" + juce::String (count), true, count == record.ratchet));
    menu.addSubMenu ("Ratchet  x" + juce::String (record.ratchet), ratchets);

    juce::PopupMenu micro;
    for (const int value : { -12, -6, -3, -1, 0, 1, 3, 6, 12 })
        micro.addItem (menuItem (672 + value, signedText (value) + "/24", true, value == record.micro));
    menu.addSubMenu ("Micro  " + signedText (record.micro) + "/24", micro);

    menu.addItem (menuItem (650, "Accent", true, record.accent != 0));
    menu.addItem (menuItem (651, "Mute step", true, record.mute != 0));
    menu.addSeparator();
}

// Works on the selected track, not on the page that was pressed. Page counts are derived from the
// track lengths, and most rows here are greyed out together by one flag.
void SkinEditor::addPageMenuItems (juce::PopupMenu& menu)
{
    const auto& pattern = processor.patternBank[(size_t) processor.currentPatternIndex()];
    const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
    // Rounds up to whole pages of 16 steps: 16 steps give 1 page and 17 give (17 + 15) / 16 = 2.
    const auto pagesOf = [] (const veldo::PatternTrack& t)
    { return (veldo::clampedLength (t) + 15) / 16; };
    const int pages = pagesOf (pattern.tracks[(size_t) track]);
    // Holds the page count shared by the tracks, or 0 as soon as one differs from the first. Since
    // k runs from 1 to 4, 0 leaves the "ALL TRACKS" rows unticked.
    int allPages = pagesOf (pattern.tracks[0]);
    for (const auto& t : pattern.tracks)
        if (pagesOf (t) != allPages)
            allPages = 0;
    // While the step keys pick patterns, the pages cannot change.
    const bool enabled = !processor.bankPickOn.load();

    menu.addItem (menuItem (442, "Scale setup...", enabled, false));

    juce::PopupMenu counts;
    for (int k = 1; k <= 4; ++k)
        counts.addItem (menuItem (400 + k, juce::String (k) + (k == 1 ? " page (" : " pages (") + juce::String (16 * k) + " steps)", enabled, k == pages));
    counts.addSeparator();
    counts.addSectionHeader ("ALL TRACKS");
    // The same counts with ids ten higher, 411 to 414, which is how the handler tells all tracks
    // from the selected one.
    for (int k = 1; k <= 4; ++k)
        counts.addItem (menuItem (410 + k, juce::String (k) + (k == 1 ? " page" : " pages"), enabled, k == allPages));
    menu.addSubMenu ("Pages: " + juce::String (pages), counts, enabled);

    // Offers just the pages after the last one, up to 4. With 2 pages the rows are 423 and 424,
    // which the handler turns into the zero-based pages 2 and 3.
    for (int p = pages + 1; p <= 4; ++p)
        menu.addItem (menuItem (420 + p, "Add page " + juce::String (p), enabled, false));
    if (pages > 1)
        menu.addItem (menuItem (430, "Remove last page", enabled, false));
    menu.addSeparator();
}

// Builds the clip rows as data rather than as menu items, so the same list can fill the menu and
// later decode the choice. The order matters: a row's id is its position in this list plus 1.
std::vector<SkinEditor::ClipMenuEntry> SkinEditor::addClipMenuItems (ClipKind kind, int index) const
{
    juce::String title;
    switch (kind)
    {
        case ClipKind::track:
            title = "TRACK " + juce::String (index + 1);
            break;
        case ClipKind::pattern:
            // The title resolves the index through patternIndexOrCurrent, while the entries below
            // keep the index as it was given.
            title = "PATTERN " + veldo::patternName (processor.patternIndexOrCurrent (index));
            break;
        case ClipKind::step:
            title = "STEP " + juce::String (index + 1);
            break;
        case ClipKind::page:
            title = "PAGE " + juce::String (index + 1);
            break;
        case ClipKind::nothing:
        case ClipKind::sound:
        case ClipKind::fullSound:
        case ClipKind::synthPage:
        default:
            title = "CLIP";
            break;
    }

    // "Paste" is enabled when the clipboard holds the same kind as what was pressed, so a copied
    // step cannot be pasted on a track from here.
    return {
        { title, true, kind, index, ClipAction::Header },
        { "Copy", true, kind, index, ClipAction::Copy },
        { "Paste", processor.clipboard.kind == kind, kind, index, ClipAction::Paste },
        { "Duplicate", true, kind, index, ClipAction::Duplicate },
        { "Clear", true, kind, index, ClipAction::Clear },
        { "Clear locks", true, kind, index, ClipAction::ClearLocks },
    };
}

// Lists the visible machines of the SP family under a load command. The rows use the same 200 + i
// ids as the other machine lists, so a machine chosen here is applied in the same way.
juce::PopupMenu SkinEditor::addSampleMenuItems (int track)
{
    const int current = processor.trackMachine[(size_t) juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, track)].load();
    juce::PopupMenu menu;
    menu.addItem (menuItem (441, "Load sample...", true, false));
    menu.addSeparator();
    for (int i = 0; i < veldo::machineCount(); ++i)
        if (isVisibleMachine (i) && veldo::machineDef (i).family == veldo::MachineFamily::SP)
            menu.addItem (menuItem (200 + i, machineWithKind (i), true, i == current));
    return menu;
}

// A machine can appear in several submenus, by family, under "SAMPLE" and by category. Each
// appearance has the same id, 200 plus the catalogue index, so the handler needs no knowledge of
// the route taken.
juce::PopupMenu SkinEditor::addMachineMenuByFamily (int track)
{
    track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, track);
    const int current = processor.trackMachine[(size_t) track].load();
    juce::PopupMenu menu;

    juce::PopupMenu byFamily;
    for (int family = 0; family < veldo::kFamilyCount; ++family)
    {
        juce::PopupMenu machines;
        for (int i = 0; i < veldo::machineCount(); ++i)
            if (isVisibleMachine (i) && (int) veldo::machineDef (i).family == family)
                machines.addItem (menuItem (200 + i, machineCodeText (i), true, i == current));
        // A family whose machines are all hidden, or that has none, gets no submenu.
        if (machines.getNumItems() > 0)
            byFamily.addSubMenu (veldo::familyCodeClamped (family), machines);
    }
    menu.addSubMenu ("By family", byFamily);
    menu.addSubMenu ("SAMPLE", addSampleMenuItems (track));
    menu.addSeparator();

    const auto categoryMenu = [current] (int category)
    {
        juce::PopupMenu machines;
        for (const int i : veldo::machinesForTrackCategory (category))
            machines.addItem (menuItem (200 + i, machineWithKind (i), true, i == current));
        return machines;
    };
    // The track's own category is placed first with a mark, then skipped in the loop so that it is
    // not listed twice.
    const int own = veldo::trackCategoryOfTrack (track);
    menu.addSubMenu (utf8 ("\xe2\x98\x85 ") + veldo::trackCategoryName (own), categoryMenu (own));
    for (int category = 0; category < veldo::trackCategoryCount(); ++category)
        if (category != own)
            menu.addSubMenu (juce::String ("   ") + veldo::trackCategoryName (category), categoryMenu (category));
    return menu;
}

// Puts the commands for the pressed kind above the clip rows. Tracks, steps and pages have such a
// section; other kinds show clip rows alone. The clip list must be the one later given to
// handlePressMenuResult, since ids refer to positions in it.
juce::PopupMenu SkinEditor::addTrackMenuItems (ClipKind kind, int index, const std::vector<ClipMenuEntry>& clip)
{
    juce::PopupMenu menu;
    if (kind == ClipKind::track)
    {
        const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, index);
        const int machine = processor.trackMachine[(size_t) track].load();
        // The stored machine may be out of range, so it is checked before machineCodeText reads
        // the catalogue; otherwise the title shows "--".
        const auto machineText = machine >= 0 && machine < veldo::machineCount() ? machineCodeText (machine) : juce::String ("--");
        menu.addSubMenu ("Machine: " + machineText, addMachineMenuByFamily (track));
        menu.addSubMenu ("Sample", addSampleMenuItems (track));
        menu.addItem (menuItem (440, "Mute track " + juce::String (track + 1), true, isTrackMuted (track)));
        menu.addItem (menuItem (450, "Learn MIDI note", true, false));
        addTrackSettingsItems (menu, track);
        menu.addSeparator();
    }
    else if (kind == ClipKind::step)
    {
        // For a step, index is the step in the pattern and the track is the one selected when the
        // menu is built.
        addStepMenuItems (menu, processor.selectedTrack.load(), index);
    }
    else if (kind == ClipKind::page)
    {
        addPageMenuItems (menu);
    }

    const juce::String command = utf8 ("\xe2\x8c\x98");
    for (size_t i = 0; i < clip.size(); ++i)
    {
        const auto& entry = clip[i];
        if (entry.action == ClipAction::Header)
        {
            menu.addSectionHeader (entry.text);
            continue;
        }
        juce::String keyText;
        if (entry.action == ClipAction::Copy)
            keyText = command + "C";
        else if (entry.action == ClipAction::Paste)
            keyText = command + "V";
        else if (entry.action == ClipAction::Clear)
            keyText = command + "X";
        else if (entry.action == ClipAction::ClearLocks)
            keyText = utf8 ("\xe2\x87\xa7\xe2\x8c\xab");
        // The header holds position 0 and uses up an id without being selectable, so "Copy" at
        // position 1 has id 2 and the handler finds it again at clip[id - 1].
        menu.addItem (menuItem ((int) i + 1, entry.text, entry.enabled, false, keyText));
    }
    return menu;
}

//==============================================================================
// Opening and choices

void SkinEditor::ouvrirMenuPresse (ClipKind kind, int index, juce::Point<int> screenPosition)
{
    // The clip list is built first because the menu reads it, and is moved into the callback only
    // once the menu is complete.
    auto clip = addClipMenuItems (kind, index);
    auto menu = addTrackMenuItems (kind, index, clip);
    // Takes the name of the right-clicked control and empties the member in one step, so a later
    // menu cannot inherit the learn rows of this press.
    const auto control = std::exchange (rightClickControl, juce::String());
    if (control.isNotEmpty())
    {
        menu.addSeparator();
        addMidiLearnItems (menu, processor, control, pressMenuMidiLearnId);
        addKeyLearnItems (menu, control);
    }

    // The menu is anchored to a one-pixel area at the press. The callback keeps its own copies of
    // the control, kind and index, because the choice arrives after this method has returned.
    launchMenu (std::move (menu), juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        [this, control, kind, index, clip = std::move (clip)] (int id)
        {
            // The learn choices are tried before the press commands. The three MIDI learn ids are
            // moved to 700 to 702, the numbers handleMidiMenuResult is given; there they do not
            // mean a track direction. Whatever handleKeyLearnResult does not claim goes on to the
            // press handler.
            if (control.isNotEmpty() && id >= pressMenuMidiLearnId && id <= pressMenuMidiLearnId + 2)
                handleMidiMenuResult (700 + id - pressMenuMidiLearnId, control);
            else if (control.isEmpty() || !handleKeyLearnResult (id, control))
                handlePressMenuResult (id, kind, index, clip); });
}

// Opens the machine lists without the rest of the track menu. The track is clamped once, so the
// menu, the clip entries and the callback agree on it.
void SkinEditor::showMachineChooser (int track, juce::Point<int> screenPosition)
{
    track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, track);
    launchMenu (addMachineMenuByFamily (track), juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        [this, track, clip = addClipMenuItems (ClipKind::track, track)] (int id)
        {
            if (id > 0)
                handlePressMenuResult (id, ClipKind::track, track, clip); });
}

// Applies one choice from either menu. Branches that run a command leave their message in text and
// fall through to the status line at the end; those that refuse, or that open something else,
// return early and show no status.
void SkinEditor::handlePressMenuResult (int id, ClipKind kind, int index, const std::vector<ClipMenuEntry>& clip)
{
    if (id < 1)
        return;

    // The index comes from the press and may be unclamped, so the track commands below test this
    // flag before using it.
    const bool isTrack = kind == ClipKind::track && VeldoAudioProcessor::isTrack (index);
    // Tested again here although the rows were greyed out, because bankPickOn can change while the
    // menu is open.
    const bool pagesFree = kind == ClipKind::page && !processor.bankPickOn.load();
    juce::String text;

    if (id == 442)
    {
        if (!pagesFree)
            return;
        pressExit();
        scalePageOpen = true;
        repaintAll();
        return;
    }
    if (id >= 401 && id <= 414)
    {
        // Ids 405 to 410 lie between the two groups and are refused by the range test: 405 gives
        // 405 - 410 = -5.
        const int pages = id <= 404 ? id - 400 : id - 410;
        if (!pagesFree || pages < 1 || pages > 4)
            return;
        // -1 in place of a track stands for all tracks.
        text = processor.setPageCount (id <= 404 ? processor.selectedTrack.load() : -1, pages);
    }
    else if ((id >= 421 && id <= 424) || id == 430)
    {
        if (!pagesFree)
            return;
        text = id == 430 ? processor.removeLastPage() : processor.selectPage (id - 421);
    }
    else if (id >= 700 && id <= 792)
    {
        if (!isTrack)
            return;
        text = applyTrackSettingsChoice (id, processor, index);
        // An id in a gap, or a command without a reply, ends here so that the current status is
        // not replaced by an empty one.
        if (text.isEmpty())
            return;
    }
    else if (id >= 500 && id <= 684)
    {
        if (kind != ClipKind::step || index < 0 || index >= veldo::kMaxPatternSteps)
            return;
        const int track = juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
        // A choice spreads to the held steps only if the pressed step is one of them. Bit n of
        // heldStepMask is step key n, and stepIndexOnPage turns the key into a step of the
        // pattern.
        bool inHold = false;
        if (multiHold)
            for (int key = 0; key < 16; ++key)
                if ((heldStepMask & (1u << key)) != 0 && processor.stepIndexOnPage (key) == index)
                    inHold = true;
        if (inHold)
        {
            // Every step of the multi-hold takes the choice.
            int changed = 0;
            for (int key = 0; key < 16; ++key)
            {
                // The id decodes to the same attribute and value for each held step. Steps past
                // the end of the pattern storage are skipped, and only calls that return a text
                // are counted.
                const int step = processor.stepIndexOnPage (key);
                if ((heldStepMask & (1u << key)) != 0 && step < veldo::kMaxPatternSteps
                    && applyStepMenuChoice (id, processor, track, step).isNotEmpty())
                    ++changed;
            }
            text = juce::String (changed) + " STEPS SET";
        }
        else
        {
            text = applyStepMenuChoice (id, processor, track, index);
            if (text.isEmpty())
                return;
        }
    }
    else if (id == 450)
    {
        if (!isTrack)
            return;
        processor.selectedTrack.exchange (juce::jmin (index, 15));
        // Cleared before trackNoteLearn is set, so the next note is not claimed by an earlier
        // learn target.
        processor.learnTarget.exchange (-1);
        processor.trackNoteLearn.exchange (index);
        text = "SLOT " + juce::String (index + 1) + " : PLAY A NOTE";
    }
    else if (id == 440)
    {
        if (!isTrack)
            return;
        processor.toggleTrackMute (index);
        // Read after the toggle, so the message gives the new state.
        text = "TRK " + juce::String (index + 1) + (isTrackMuted (index) ? " MUTE" : " ON");
    }
    else if (id == 441)
    {
        if (isTrack)
            choisirSamplePiste (index);
        return;
    }
    else if (id >= 1 && id <= 199)
    {
        // Ids up to 199 are reserved for clip rows, but only those within the list are valid. The
        // entry's own kind and index are used, not the parameters.
        if (id - 1 >= (int) clip.size())
            return;
        const auto& entry = clip[(size_t) id - 1];
        switch (entry.action)
        {
            case ClipAction::Copy:
                text = processor.copyToClipboard (entry.kind, entry.index);
                break;
            case ClipAction::Paste:
                text = processor.pasteFromClipboard (entry.kind, entry.index);
                break;
            case ClipAction::Duplicate:
                text = processor.duplicateItem (entry.kind, entry.index);
                break;
            case ClipAction::ClearLocks:
                text = processor.clearLocks (entry.kind, entry.index);
                break;
            case ClipAction::Clear:
                text = processor.clearItem (entry.kind, entry.index);
                break;
            case ClipAction::Header:
            default:
                return;
        }
    }
    else if (id >= 200 && id < 200 + veldo::machineCount())
    {
        if (!isTrack)
            return;
        processor.setTrackMachine (index, id - 200);
        text = "TRACK " + juce::String (index + 1) + ": " + machineCodeText (id - 200);
    }
    else
    {
        return;
    }

    showStatus (text, statusFrames45);
    repaintAll();
}

} // namespace veldo::ui::perso
