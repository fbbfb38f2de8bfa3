// The PROJECT page of the project manager: presets chosen, loaded, saved and
// renamed; the patterns of the shown bank and the tracks of the kit; sounds
// auditioned, kept and saved on the selected track.

#include "ui/ProjectManager.h"

#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"
#include "ui/perso/TrackDef.h"

namespace veldo::ui
{

namespace
{
// Counts the lit steps within each track's length; lit steps beyond it are ignored, so step 20 of
// a 16-step track adds nothing. The length is clamped to 1..64 before it bounds the loop: a stored
// 0 still looks at the first step, and a stored 200 stops at 64. A result of 0 is what the page
// treats as an empty pattern.
int activeSteps (const veldo::Pattern& pattern)
{
    int count = 0;
    for (const auto& track : pattern.tracks)
    {
        const int length = (int) juce::jlimit<std::uint32_t> (1u, 64u, track.length);
        for (int s = 0; s < length; ++s)
            if (track.steps[(size_t) s].on)
                ++count;
    }
    return count;
}

// An id that matches no button is skipped without a message.
void setArea (ProjectManager& manager, const char* id, juce::Rectangle<int> area)
{
    if (auto* button = manager.findButton (id))
        button->area = area;
}

// Needs 27 pixels below the row's top, whatever height the row has: the text takes 22 and the 2
// pixel rule starts at 25. The layout starts the content under each heading at 30.
void sectionHeading (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& text, juce::Colour ink)
{
    g.setColour (ink);
    g.setFont (ProjectManager::font (16.0f));
    g.drawText (text, row.withHeight (22), juce::Justification::centredLeft, true);
    g.fillRect (row.getX(), row.getY() + 25, row.getWidth(), 2);
}

const char* sourceName (int source)
{
    return source == ProjectManager::sourcePresets ? "PRESETS" : source == ProjectManager::sourceFactory ? "FACTORY"
                                                                                                         : "MY SOUNDS";
}
} // namespace

//==============================================================================
// Layout

void ProjectManager::layoutProjectPage (juce::Rectangle<int> content)
{
    // Three columns with two gaps of 14. The third runs to the right edge and so takes the
    // rounding remainder: a width of 1001 gives C = 324, the third column starts at 676 and is 325
    // wide.
    const int W = content.getWidth();
    const int C = (W - 28) / 3;
    columnAreas[0] = content.withWidth (C);
    columnAreas[1] = content.withX (content.getX() + C + 14).withWidth (C);
    columnAreas[2] = content.withLeft (content.getX() + 2 * C + 28);

    // Column 1: header with UP and DOWN, the presets, the load buttons.
    {
        // Fixed rows are cut from the top and bottom first, and the list gets what remains. Cuts
        // from the right place the rightmost button first, so DOWN is cut before UP.
        auto col = columnAreas[0];
        auto header = col.removeFromTop (26);
        setArea (*this, "presDown", header.removeFromRight (64));
        header.removeFromRight (6);
        setArea (*this, "presUp", header.removeFromRight (44));
        col.removeFromTop (4);
        auto bottom = col.removeFromBottom (30);
        col.removeFromBottom (8);
        presetList.setBounds (col);
        const int w = (C - 12) / 3;
        setArea (*this, "loadAll", bottom.removeFromLeft (w));
        bottom.removeFromLeft (6);
        setArea (*this, "loadKit", bottom.removeFromLeft (w));
        bottom.removeFromLeft (6);
        setArea (*this, "loadPat", bottom);
    }

    // Column 2: the shown bank's 16 patterns, then the 16 tracks.
    {
        const auto col = columnAreas[1];
        const int top = col.getY() + 30;
        // Just the shown bank's 16 cells get an area here: bank 2 writes 32 to 47, with 32-39 on
        // the left and 40-47 on the right. Painting and clicks go by non-empty areas, so the cells
        // of the other banks must be empty for this to hold.
        const int bank = juce::jlimit (0, 7, processor.bankIndex.load());
        const int cellW = (C - 14) / 2;
        for (int k = 0; k < 8; ++k)
        {
            const int y = top + 28 * k;
            // Clipping to the column leaves an empty rectangle for a cell that falls wholly
            // outside it; the painter skips such cells and a click cannot hit them.
            patternCellAreas[(size_t) (bank * 16 + k)] = juce::Rectangle<int> (col.getX(), y, cellW, 25).getIntersection (col);
            patternCellAreas[(size_t) (bank * 16 + 8 + k)] = juce::Rectangle<int> (col.getX() + 14 + cellW, y, cellW, 25).getIntersection (col);
        }
        // The 274 covers eight pattern rows of 28 (224) and 50 for the two hint lines; the 30
        // after it holds the kit heading. Both are painted at offsets that rely on these numbers.
        const int trackTop = top + 274 + 30;
        // Eight track rows share the height left over, between 1 and 22 pixels each. A column 500
        // high leaves 166, so each row gets 20.
        const int rowH = juce::jlimit (1, 22, (col.getHeight() - 30 - 274 - 30) / 8);
        for (int t = 0; t < 16; ++t)
        {
            const int x = t < 8 ? col.getX() : col.getX() + C / 2;
            trackCellAreas[(size_t) t] = juce::Rectangle<int> (x, trackTop + rowH * (t % 8), C / 2 - 4, rowH).getIntersection (col);
        }
    }

    // Column 3: name, save rows, the summary, then the sounds.
    {
        auto col = columnAreas[2];
        const int w = col.getWidth();
        // The first 30 pixels hold the section heading and the next 22 the NAME label, which is
        // painted 22 above the editor.
        col.removeFromTop (30);
        col.removeFromTop (22);
        nameEditorArea = col.removeFromTop (30);
        nameEditor.setBounds (nameEditorArea);
        col.removeFromTop (10);
        auto row = col.removeFromTop (30);
        setArea (*this, "save", row.removeFromLeft ((w - 8) / 2));
        row.removeFromLeft (8);
        setArea (*this, "saveAs", row);
        col.removeFromTop (8);
        row = col.removeFromTop (30);
        setArea (*this, "rename", row.removeFromLeft ((w - 8) / 2));
        row.removeFromLeft (8);
        setArea (*this, "export", row);
        col.removeFromTop (10);

        // The bottom buttons are reserved before the summary and the sounds, so in a short window
        // it is the list that shrinks.
        auto bottom = col.removeFromBottom (30);
        col.removeFromBottom (8);
        const int third = (w - 16) / 3;
        setArea (*this, "saveSound", bottom.removeFromLeft (third));
        bottom.removeFromLeft (8);
        setArea (*this, "playSon", bottom.removeFromLeft (third));
        bottom.removeFromLeft (8);
        setArea (*this, "loadSound", bottom);

        // The summary takes 100 pixels and shows only if the list stays usable without it being
        // squeezed: at the limit of 254, 154 remain, of which the header, source row and gap use
        // 66 and the list 88. The painter reads this flag, so the choice is made in one place.
        infoPanelShown = col.getHeight() >= 254;
        if (infoPanelShown)
            col.removeFromTop (100);

        soundHeaderArea = col.removeFromTop (30);
        auto header = soundHeaderArea;
        setArea (*this, "patchDown", header.removeFromRight (64).withHeight (26));
        header.removeFromRight (6);
        setArea (*this, "patchUp", header.removeFromRight (44).withHeight (26));

        soundSourceRowArea = col.removeFromTop (30);
        auto sources = soundSourceRowArea;
        // Three gaps of 6 make the 18. The sort button has its slot for every source, though
        // projectButtonStyle returns false for it unless preset sounds are shown.
        const int quarter = (w - 18) / 4;
        setArea (*this, "srcMes", sources.removeFromLeft (quarter));
        sources.removeFromLeft (6);
        setArea (*this, "srcPres", sources.removeFromLeft (quarter));
        sources.removeFromLeft (6);
        setArea (*this, "srcUsine", sources.removeFromLeft (quarter));
        sources.removeFromLeft (6);
        setArea (*this, "srcTri", sources);
        col.removeFromTop (6);
        soundList.setBounds (col);
    }
}

//==============================================================================
// Painting

juce::String ProjectManager::patternCellText (int pattern) const
{
    // The first eight patterns are lettered and the rest numbered from 9: index 3 is D, index 8 is
    // 9, index 40 is 41. An index outside the bank is clamped to the nearest pattern.
    const int p = juce::jlimit (0, veldo::kPatternCount - 1, pattern);
    const juce::String name = p < 8 ? juce::String::charToString ((juce::juce_wchar) ('A' + p)) : juce::String (p + 1);
    const int hits = activeSteps (processor.patternBank[(size_t) p]);
    return name + "  " + (hits > 0 ? juce::String (hits) + " HITS" : juce::String ("--"));
}

juce::String ProjectManager::trackCellText (int track) const
{
    const int t = juce::jlimit (0, 15, track);
    // A negative machine number is shown as machine 0, since machineDef is looked up with it.
    const int machine = juce::jmax (0, processor.trackMachine[(size_t) t].load());
    auto text = juce::String (veldo::trackDef (t).code).paddedRight (' ', 3) + "  " + veldo::machineDef (machine).code;
    const auto sample = processor.trackSampleStatus (t);
    if (sample.isNotEmpty())
        text << "  " << sample.substring (0, 14);
    return text;
}

void ProjectManager::paintProjectPage (juce::Graphics& g)
{
    auto& p = processor;

    // The preset line.
    {
        auto line = presetLineArea;
        auto left = line.removeFromLeft (line.getWidth() * 2 / 3);
        juce::String text = "PRESET  ";
        // A default File means that no preset file is current; the star marks unsaved changes to
        // one that is.
        if (p.currentPresetFile == juce::File())
            text << "UNTITLED -- nothing loaded or saved yet";
        else
            text << p.currentPresetFile.getFileNameWithoutExtension() << (p.presetModified ? " *" : "");
        g.setColour (inkColour);
        g.setFont (font (16.0f));
        g.drawText (text, left, juce::Justification::centredLeft, true);

        const int n = presetFiles.size();
        juce::String arrows = "KIT - / PAT -";
        if (n > 0)
        {
            // Position 0 belongs to the kit arrows and 1 to the pattern arrows. Both are clamped
            // to the list, then shown counting from 1: with 5 files, a stored 7 shows as 5 and a
            // stored -1 as 1. An empty list has no valid range to clamp to, hence the test on n.
            const int k = juce::jlimit (0, n - 1, p.presetStepPositions[0].load()) + 1;
            const int q = juce::jlimit (0, n - 1, p.presetStepPositions[1].load()) + 1;
            arrows = "ARROWS  KIT " + juce::String (k) + " / PAT " + juce::String (q) + "  OF " + juce::String (n);
        }
        g.drawText (arrows, line, juce::Justification::centredRight, true);
    }

    // Headings.
    sectionHeading (g, columnAreas[0].withHeight (26), "1  CHOOSE  (" + juce::String (presetFiles.size()) + ")", inkColour);
    sectionHeading (g, columnAreas[1].withHeight (30), "2  CONTENT  -- PATTERNS A-H", inkColour);
    sectionHeading (g, columnAreas[2].withHeight (30), "3  SAVE", inkColour);
    sectionHeading (g, soundHeaderArea, "PATCHES  " + juce::String (sourceName (soundSource)) + "  (" + juce::String (shownSounds.size()) + ")", inkColour);

    // Pattern cells.
    g.setFont (font (16.0f));
    // Remembers the top of the first visible cell, whichever bank it belongs to, as the anchor for
    // the hints. It stays at -1 when no cell is visible, and the hints are then left out.
    int firstCellTop = -1;
    for (int i = 0; i < veldo::kPatternCount; ++i)
    {
        const auto cell = patternCellAreas[(size_t) i];
        if (cell.isEmpty())
            continue;
        if (firstCellTop < 0)
            firstCellTop = cell.getY();
        const auto text = patternCellText (i);
        // The playing pattern is solid. The pending one is solid only during the on phase of the
        // blink, so it flashes as the page is repainted.
        const bool filled = i == p.currentPattern || (i == p.pendingPattern && p.isBlinkPhaseOn());
        if (filled)
        {
            g.setColour (inkColour);
            g.fillRect (cell);
            g.setColour (paperColour);
        }
        else
        {
            // An outlined cell is dim when its pattern has no steps to play, matching the dashes
            // in its text.
            g.setColour (activeSteps (p.patternBank[(size_t) i]) > 0 ? inkColour : dimColour);
            g.drawRect (cell, 1);
        }
        g.drawText (text, cell.reduced (6, 0), juce::Justification::centredLeft, true);
    }

    // Hints under the cells.
    if (firstCellTop >= 0)
    {
        const auto col = columnAreas[1];
        g.setColour (dimColour);
        g.setFont (font (14.0f));
        // 226 lies just below the eight rows of 28; the second hint follows 22 lower.
        g.drawText (p.patternChangeMode.load() == 1 ? "click: plays at the end of the pattern (SEQ)" : "click: the sequencer plays it",
            col.getX(), firstCellTop + 226, col.getWidth(), 22, juce::Justification::centredLeft, true);
        g.drawText ("-- : empty, yours to fill", col.getX(), firstCellTop + 248, col.getWidth(), 22, juce::Justification::centredLeft, true);
    }

    // The kit.
    if (!trackCellAreas[0].isEmpty())
    {
        const auto first = trackCellAreas[0];
        const auto col = columnAreas[1];
        g.setColour (inkColour);
        g.setFont (font (16.0f));
        // The heading is placed upwards from the first track cell, in the 30 pixels
        // layoutProjectPage leaves above it.
        g.drawText ("KIT  -- 16 TRACKS", col.getX(), first.getY() - 30, col.getWidth(), 22, juce::Justification::centredLeft, true);
        g.fillRect (col.getX(), first.getY() - 5, col.getWidth(), 2);
    }
    g.setFont (font (14.0f));
    const int selected = p.selectedTrack.load();
    for (int t = 0; t < 16; ++t)
    {
        const auto cell = trackCellAreas[(size_t) t];
        if (cell.isEmpty())
            continue;
        if (t == selected)
        {
            g.setColour (inkColour);
            g.fillRect (cell);
            g.setColour (paperColour);
            g.drawText (trackCellText (t), cell.reduced (6, 0), juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (inkColour);
            g.drawText (trackCellText (t), cell, juce::Justification::centredLeft, true);
        }
    }

    // Column 3: the name label and the summary.
    g.setColour (dimColour);
    g.setFont (font (16.0f));
    g.drawText ("NAME", nameEditorArea.getX(), nameEditorArea.getY() - 22, 80, 22, juce::Justification::centredLeft, false);
    if (infoPanelShown)
    {
        const auto summary = summariseState();
        const int x = nameEditorArea.getX(), w = nameEditorArea.getWidth();
        // The 88 is the sum of the rows laid out under the name editor: 10 + 30 + 8 + 30 + 10.
        // Change those heights and this together, or the summary will overlap the buttons or the
        // sounds.
        int y = nameEditorArea.getBottom() + 88;
        juce::String file = "FILE  ";
        if (summary.presetFile == juce::File())
            file << "NEW DATED FILE";
        else
            file << summary.presetFile.getFileName() << (summary.modified ? "  * modified" : "");
        g.setColour (inkColour);
        g.drawText (file, x, y, w, 22, juce::Justification::centredLeft, true);
        y += 22 + 4;
        g.setColour (dimColour);
        g.setFont (font (14.0f));
        const juce::String lines[] = {
            "SAVE WRITES THE WHOLE STATE:",
            "kit " + juce::String (summary.tracks) + " tracks, " + juce::String (summary.patternsUsed) + " patterns used",
            juce::String ("MIDI map, LFO ") + (summary.lfoOn ? "ON" : "OFF") + ", MASTER FX " + (summary.masterFxOn ? "ON" : "OFF"),
        };
        for (const auto& line : lines)
        {
            g.drawText (line, x, y, w, 22, juce::Justification::centredLeft, true);
            y += 22;
        }
    }
}

// Returns false in one case: the sort button while another source than the presets is shown. The
// fill and the caption are written just for the buttons named here; others keep what the caller
// passed.
bool ProjectManager::projectButtonStyle (const PageButton& button, bool& filled, juce::String& caption) const
{
    if (button.id == "srcMes" || button.id == "srcPres" || button.id == "srcUsine")
    {
        const int source = button.id == "srcMes" ? sourceMySounds : button.id == "srcPres" ? sourcePresets
                                                                                           : sourceFactory;
        filled = source == soundSource;
    }
    else if (button.id == "srcTri")
    {
        if (soundSource != sourcePresets)
            return false;
        caption = soundsByMachine ? "BY MACHINE" : "BY PRESET";
    }
    else if (button.id == "saveSound")
    {
        // Mirrors the test at the top of savePatch: a selected entry that carries its sound in
        // memory is copied to the user's sounds, otherwise the track's own sound is saved. The two
        // tests must agree, or the caption would promise the wrong action.
        const auto* entry = selectedSound();
        caption = entry != nullptr && entry->sound != nullptr ? "TO MY SOUNDS" : "SAVE PATCH";
    }
    return true;
}

// Returns true when a cell took the click. Pattern cells are tried first, then tracks; a cell with
// an empty area contains no point.
bool ProjectManager::projectPageMouseDown (juce::Point<int> position)
{
    for (int i = 0; i < veldo::kPatternCount; ++i)
        if (patternCellAreas[(size_t) i].contains (position))
        {
            processor.selectPattern (i);
            repaint();
            return true;
        }
    for (int t = 0; t < 16; ++t)
        if (trackCellAreas[(size_t) t].contains (position))
        {
            selectTrack (t);
            return true;
        }
    return false;
}

//==============================================================================
// Lists and the name field

const veldo::SoundEntry* ProjectManager::selectedSound() const
{
    // The pointer leads into shownSounds and holds only until that array changes. Callers that
    // rebuild the list must copy what they need first. Null means no usable selection.
    const int row = soundList.getSelectedRow();
    return row >= 0 && row < shownSounds.size() ? &shownSounds.getReference (row) : nullptr;
}

juce::File ProjectManager::selectedPresetFile() const
{
    const int row = presetList.getSelectedRow();
    // An empty File stands for no selection; callers test for that or for a file that exists on
    // disk.
    return row >= 0 && row < presetFiles.size() ? presetFiles[row] : juce::File();
}

void ProjectManager::syncPresetList()
{
    // The modification times of the two folders tell whether a new read is needed, so a repeated
    // call with nothing changed ends early. The methods here that write files call forceFolderRead
    // before calling this one.
    const auto userTime = VeldoAudioProcessor::userFolder().getLastModificationTime();
    const auto soundsTime = VeldoAudioProcessor::soundsFolder().getLastModificationTime();
    if (folderTimesKnown && userTime == userFolderTime && soundsTime == soundsFolderTime)
        return;

    soundsFolderTime = soundsTime;
    // Must come before userFolderTime is overwritten. The sounds taken from presets are dropped
    // from the cache when the user folder changes; a change in the sounds folder alone leaves them
    // valid.
    if (userTime != userFolderTime)
        presetSoundsValid = false;
    userFolderTime = userTime;
    folderTimesKnown = true;

    // The selection is kept by file, not by row, because an added or deleted file shifts the rows
    // below it. It must be taken before presetFiles is replaced.
    const auto remembered = selectedPresetFile();
    presetFiles = VeldoAudioProcessor::presetFiles();
    presetList.updateContent();
    if (remembered != juce::File())
        if (const int row = presetFiles.indexOf (remembered); row >= 0)
            presetList.selectRow (row);
    presetList.repaint();

    // The audition backups of every instance stay out of the list.
    mySounds.clear();
    // Each backup title starts with the same constant, followed by an instance id, so testing the
    // prefix covers them all.
    for (const auto& entry : VeldoAudioProcessor::listMySounds())
        if (!entry.title.startsWith (veldo::kAuditionSoundName))
            mySounds.add (entry);
    rebuildSoundList();
}

void ProjectManager::syncNameEditor()
{
    // The field is rewritten only when the selected row has changed; otherwise a repeated call
    // would wipe what the user is typing. With no selection it becomes empty. The false keeps
    // setText from sending a change message.
    const int row = presetList.getSelectedRow();
    if (row == lastSeenPresetRow)
        return;
    lastSeenPresetRow = row;
    nameEditor.setText (row >= 0 && row < presetFiles.size() ? presetFiles[row].getFileNameWithoutExtension() : juce::String(), false);
}

ProjectManager::SaveSummary ProjectManager::summariseState() const
{
    SaveSummary summary;
    summary.presetFile = processor.currentPresetFile;
    summary.modified = processor.presetModified;
    // A pattern counts as used when it has at least one lit step within a track's length.
    for (const auto& pattern : processor.patternBank)
        if (activeSteps (pattern) > 0)
            ++summary.patternsUsed;
    summary.currentPattern = processor.currentPattern;
    summary.lfoOn = processor.lfoMode.load();
    summary.masterFxOn = processor.fxMode.load();
    return summary;
}

//==============================================================================
// Presets

bool ProjectManager::savePreset()
{
    // Read before saving, because savePreset may set the current file and the message needs to
    // know whether there was one.
    const bool wasNew = processor.currentPresetFile == juce::File();
    const auto file = processor.savePreset();
    if (!file.existsAsFile())
    {
        setStatus ("SAVE FAILED");
        return false;
    }
    // The list must be read again before the search, or a newly created file would have no row to
    // select.
    forceFolderRead();
    syncPresetList();
    if (const int row = presetFiles.indexOf (file); row >= 0)
        presetList.selectRow (row);
    setStatus ((wasNew ? "SAVED AS NEW FILE: " : "SAVED: ") + file.getFileNameWithoutExtension());
    return true;
}

bool ProjectManager::savePresetAs()
{
    const auto name = nameEditor.getText().trim();
    int result = -1;
    // A typed name is used as given after trimming; an empty field asks the processor for a new
    // file of its own naming. Only the first path can fill in result, which stays -1 otherwise.
    const auto file = name.isNotEmpty() ? processor.savePresetUnderName (name, &result) : processor.savePresetAsNewFile();
    if (file.existsAsFile())
    {
        forceFolderRead();
        syncPresetList();
        if (const int row = presetFiles.indexOf (file); row >= 0)
            presetList.selectRow (row);
        // Marks the new row as already seen, so the next syncNameEditor does not rewrite the
        // field. Rename does the same.
        lastSeenPresetRow = presetList.getSelectedRow();
        nameEditor.setText (file.getFileNameWithoutExtension(), false);
        setStatus ("SAVED AS NEW FILE: " + file.getFileNameWithoutExtension());
        return true;
    }
    // Without a typed name there is no result code to explain the failure, so the message is a
    // general one.
    if (name.isEmpty())
        setStatus ("SAVE FAILED");
    else
        setStatus (result == 1 ? "NAME IS EMPTY" : result == 2 ? "NAME ALREADY USED"
                : result == 3                                  ? "WRITE FAILED"
                                                               : "");
    return false;
}

bool ProjectManager::renamePreset()
{
    const auto file = selectedPresetFile();
    if (!file.existsAsFile())
    {
        setStatus ("NO FILE SELECTED");
        return false;
    }
    // Kept for the status text, and to put the field back if the rename fails.
    const auto old = file.getFileNameWithoutExtension();
    int result = -1;
    const auto renamed = processor.renamePresetFile (file, nameEditor.getText(), &result);
    if (renamed.existsAsFile())
    {
        forceFolderRead();
        syncPresetList();
        if (const int row = presetFiles.indexOf (renamed); row >= 0)
            presetList.selectRow (row);
        lastSeenPresetRow = presetList.getSelectedRow();
        const auto newName = renamed.getFileNameWithoutExtension();
        nameEditor.setText (newName, false);
        // Getting back the same name counts as success, with its own message.
        setStatus (newName == old ? "NAME UNCHANGED: " + old : "RENAMED: " + old + " -> " + newName);
        return true;
    }
    setStatus (result == 1 ? "NAME IS EMPTY" : result == 2 ? "NAME ALREADY USED"
            : result == 3                                  ? "WRITE FAILED"
                                                           : "");
    nameEditor.setText (old, false);
    return false;
}

bool ProjectManager::loadPresetScope (int scope)
{
    const auto file = selectedPresetFile();
    if (!file.existsAsFile())
    {
        setStatus ("CHOOSE A PRESET IN THE LIST FIRST");
        return false;
    }
    // The scope goes to the processor unchanged and decides which part is replaced: kit, patterns
    // or everything. Here it otherwise affects just the wording of the status.
    const bool ok = processor.loadPresetFile (file, scope);
    if (!ok)
    {
        setStatus ("UNREADABLE FILE: " + file.getFileName());
        return false;
    }
    const char* head = scope == veldo::kPresetLoadKit ? "LOADED KIT ONLY: " : scope == veldo::kPresetLoadPatterns ? "LOADED PATTERNS ONLY: "
                                                                                                                  : "LOADED ALL: ";
    setStatus (head + file.getFileNameWithoutExtension() + (scope == veldo::kPresetLoadWhole ? "" : "  -- THE REST IS UNTOUCHED"));
    return true;
}

//==============================================================================
// Sound sources

void ProjectManager::setSoundSource (int source)
{
    source = juce::jlimit (0, 2, source);
    if (source == soundSource)
        return;
    // The listening ends before the source changes, so the track gets its own sound back rather
    // than keeping a patch from a list no longer shown.
    if (auditionActive)
        endAudition();
    soundSource = source;
    rebuildSoundList();
    {
        // rebuildSoundList may have found a row with the same title and file; a new source starts
        // with nothing selected. The guard marks this as a selection change made by code and
        // returns to its former value at the end of the block.
        const juce::ScopedValueSetter<bool> guard (selectionGuard, true);
        soundList.deselectAllRows();
    }
    // presetSoundsStatus counts lists that rebuildSoundList fills, so the status has to come after
    // the rebuild.
    setStatus (source == sourceMySounds ? juce::String ("SOUNDS: MY SOUNDS") : source == sourcePresets ? presetSoundsStatus()
                                                                                                       : juce::String ("SOUNDS: FACTORY -- ONE PER MACHINE"));
}

void ProjectManager::toggleSoundSort()
{
    // The order applies to preset sounds alone; the other sources ignore the flag.
    if (soundSource != sourcePresets)
        return;
    soundsByMachine = !soundsByMachine;
    rebuildSoundList();
    setStatus (soundsByMachine ? "PRESETS SOUNDS: BY MACHINE" : "PRESETS SOUNDS: BY PRESET");
}

juce::String ProjectManager::presetSoundsStatus() const
{
    juce::String text = "SOUNDS: PRESETS -- " + juce::String (presetSounds.size()) + " SOUNDS";
    // Each warning from the last read is counted as one skipped preset.
    if (!presetSoundWarnings.isEmpty())
        text << ", " << presetSoundWarnings.size() << " PRESET(S) SKIPPED";
    return text;
}

void ProjectManager::rebuildSoundList()
{
    juce::String title;
    juce::File file;
    // The title and file are copied because the pointer leads into shownSounds, which is replaced
    // below. They serve to find the same sound again in the new list.
    if (const auto* entry = selectedSound())
    {
        title = entry->title;
        file = entry->file;
    }

    if (soundSource == sourcePresets)
    {
        // The presets are read only when the cache has been marked invalid. Sorting is done on the
        // shown copy, so presetSounds keeps its original order and switching back needs no new
        // read.
        if (!presetSoundsValid)
        {
            presetSoundWarnings.clear();
            presetSounds = processor.listPresetSounds (&presetSoundWarnings);
            presetSoundsValid = true;
        }
        shownSounds = presetSounds;
        if (soundsByMachine)
            VeldoAudioProcessor::sortSoundEntries (shownSounds);
    }
    else if (soundSource == sourceFactory)
    {
        // Read once and then kept; an empty result is asked for again at the next rebuild.
        if (factorySounds.isEmpty())
            factorySounds = processor.listFactorySounds();
        shownSounds = factorySounds;
    }
    else
    {
        shownSounds = mySounds;
    }

    // Raised until the method returns, so it covers both the deselection and the reselection.
    const juce::ScopedValueSetter<bool> guard (selectionGuard, true);
    soundList.updateContent();
    soundList.deselectAllRows();
    // The first row that matches in both title and file is selected again. If none does, the list
    // is left with no selection.
    if (title.isNotEmpty() || file != juce::File())
        for (int row = 0; row < shownSounds.size(); ++row)
            if (shownSounds.getReference (row).title == title && shownSounds.getReference (row).file == file)
            {
                soundList.selectRow (row);
                break;
            }
    soundList.repaint();
    repaint();
}

//==============================================================================
// Patches and audition

juce::String ProjectManager::auditionBackupName() const
{
    // The instance id keeps the backups of several running instances apart, and the shared prefix
    // lets syncPresetList filter them.
    return juce::String (veldo::kAuditionSoundName) + "_" + processor.instanceId;
}

// Puts a patch on the selected track to be heard, after saving the track's own sound to a backup
// file. From then on the audition stays open until loadPatch keeps the patch or endAudition
// restores the backup.
void ProjectManager::auditionPatch (int row)
{
    const juce::ScopedValueSetter<bool> guard (selectionGuard, true);
    const int rows = shownSounds.size();
    if (rows <= 0)
        return;
    // The row is clamped, so stepping past either end stays on the first or last patch: with 10
    // sounds, -1 becomes 0 and 12 becomes 9.
    soundList.selectRow (juce::jlimit (0, rows - 1, row));
    lastAuditionMs = millisecondCounter();

    const auto* selected = selectedSound();
    if (selected == nullptr)
        return;
    // A copy, so that the calls below do not depend on a pointer into shownSounds.
    const auto entry = *selected;
    if (entry.sound == nullptr && !entry.file.existsAsFile())
        return;

    const int t = juce::jlimit (0, 15, processor.selectedTrack.load());
    // There is one backup at a time, so the track heard before gets its sound back before another
    // track is used.
    if (auditionActive && auditionTrack != t)
        endAudition();

    // The backup is made for the first patch only. Listening to A and then B keeps the sound from
    // before A, and that is what endAudition brings back; a backup at each step would restore A
    // instead.
    if (!auditionActive)
    {
        const auto backup = processor.saveTrackSound (t, auditionBackupName());
        // Without a backup the track could not be restored, so nothing is loaded.
        if (!backup.existsAsFile())
        {
            setStatus ("THIS TRACK CANNOT LISTEN TO A PATCH");
            return;
        }
        auditionBackup = backup;
        auditionTrack = t;
        auditionActive = true;
    }

    bool ok = false;
    // A failed load shows the processor's message and plays nothing, but the audition stays open
    // with its backup.
    const auto message = processor.loadSoundEntry (entry, t, &ok);
    if (ok)
    {
        jouerApres (t);
        setStatus ("LISTEN: " + entry.title + "  --  LOAD PATCH KEEPS IT");
    }
    else
    {
        setStatus (message);
    }
}

void ProjectManager::jouerApres (int track)
{
    // The clamp keeps the shift below within the mask's low 16 bits. Track 3 sets the bit of value
    // 8, and fetch_or leaves the bits of other tracks as they were.
    const int t = juce::jlimit (0, 15, track);
    callAfterDelay (160, [this, t]
        { processor.padPreviewMask.fetch_or (1u << t); });
}

void ProjectManager::endAudition()
{
    // The backup has to be loaded before it is deleted. When no audition is open both tests fail
    // and the fields are simply reset.
    if (auditionBackup.existsAsFile() && auditionTrack >= 0)
        processor.loadSoundFile (auditionBackup, auditionTrack, nullptr);
    if (auditionBackup != juce::File())
        auditionBackup.deleteFile();
    auditionBackup = juce::File();
    auditionTrack = -1;
    auditionActive = false;
}

bool ProjectManager::loadPatch()
{
    const int track = juce::jlimit (0, 15, processor.selectedTrack.load());
    // The patch being heard is already on the track, so keeping it means deleting the backup and
    // closing the audition, with no second load. After this endAudition has nothing to restore.
    if (auditionActive)
    {
        auditionBackup.deleteFile();
        auditionBackup = juce::File();
        auditionActive = false;
        auditionTrack = -1;
        setStatus ("PATCH KEPT ON TRACK " + juce::String (track + 1));
        return true;
    }
    // With no audition open, the selected entry is loaded straight onto the track. It must carry a
    // sound in memory or point to a file that still exists.
    if (const auto* entry = selectedSound(); entry != nullptr && (entry->sound != nullptr || entry->file.existsAsFile()))
    {
        bool ok = false;
        setStatus (processor.loadSoundEntry (*entry, track, &ok));
        return ok;
    }
    setStatus ("CHOOSE A PATCH IN THE LIST FIRST");
    return false;
}

bool ProjectManager::savePatch()
{
    // A sound held in memory, as opposed to one known by its file, is added to the user's sounds
    // and the track is not touched. Any other selection, or none, falls through to saving the
    // selected track.
    if (const auto* entry = selectedSound(); entry != nullptr && entry->sound != nullptr)
    {
        const auto file = VeldoAudioProcessor::addSoundToMySounds (*entry);
        if (!file.existsAsFile())
        {
            setStatus ("SAVE PATCH FAILED");
            return false;
        }
        forceFolderRead();
        syncPresetList();
        setStatus ("ADDED TO MY SOUNDS: " + file.getFileNameWithoutExtension());
        return true;
    }

    const int t = juce::jlimit (0, 15, processor.selectedTrack.load());
    const auto file = processor.saveTrackSound (t, {});
    if (!file.existsAsFile())
    {
        setStatus ("SAVE PATCH FAILED");
        return false;
    }
    // The reread has to come before the search, so that shownSounds can include the new file. If
    // the shown source does not hold it, the loop ends without changing the selection.
    forceFolderRead();
    syncPresetList();
    for (int row = 0; row < shownSounds.size(); ++row)
        if (shownSounds.getReference (row).kind == 0 && shownSounds.getReference (row).file == file)
        {
            soundList.selectRow (row);
            break;
        }
    setStatus ("SAVED PATCH OF TRACK " + juce::String (t + 1) + ": " + file.getFileNameWithoutExtension());
    return true;
}

} // namespace veldo::ui
