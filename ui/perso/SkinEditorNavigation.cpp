// Page navigation: how the screen's pages open and close, and what ENTER,
// the arrows, presses, drags and wheel turns on the screen do while a page
// is open (MACHINE with ROUTING and MASTER FX, TEMPO, master FX, SONG with
// its cursor and row menu).

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "model/Song.h"
#include "ui/perso/TrackDef.h"

#include <algorithm>
#include <cmath>

namespace veldo::ui::perso
{

namespace
{

// Each page handler tests this first and returns false for other buttons, so those presses go back
// to the caller. The LFO page uses the answer as its whole handler: the five buttons are swallowed
// there and do nothing.
bool isNavigationButton (const juce::String& button)
{
    return button == "enterBtn" || button == "upBtn" || button == "downBtn" || button == "leftBtn" || button == "rightBtn";
}

/** Adds delta to a wheel accumulator (restarted when the direction turns)
    and turns every whole unit into a press, up for positive units. */
template <typename Press>
void accumulateWheel (float& accumulator, float delta, Press&& press)
{
    if (delta == 0.0f)
        return;
    // Dropping the old remainder makes a turn back count at once: with 0.6 stored and a delta of
    // -0.5 the sum restarts at -0.5 instead of falling to 0.1.
    if ((accumulator > 0.0f && delta < 0.0f) || (accumulator < 0.0f && delta > 0.0f))
        accumulator = 0.0f;
    accumulator += delta;
    // One call can give several presses, and what is left stays below one unit for the next event:
    // 0.7 plus 1.5 makes 2.2, so two presses and about 0.2 kept.
    while (accumulator >= 1.0f)
    {
        press (1);
        accumulator -= 1.0f;
    }
    while (accumulator <= -1.0f)
    {
        press (-1);
        accumulator += 1.0f;
    }
}

/** Sets a parameter in its own units, telling the host. False when the tree lacks it. */
bool setParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* param = tree.getParameter (id);
    if (param == nullptr)
        return false;
    // setValueNotifyingHost takes a normalised value, so the parameter's own range must convert
    // the value first.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    return true;
}

} // namespace

//==============================================================================
// The MACHINE page's list

std::vector<int> SkinEditor::machineListForPage() const
{
    const int track = processor.selectedTrack.load();
    // A track outside the panel's sixteen has no list: nothing is drawn or moved.
    if (track < 0 || track >= VeldoAudioProcessor::trackCount)
        return {};

    // The track's suited machines come first. The additions below follow them, so a search from
    // the front finds a suited machine in this part even when the full list repeats it.
    auto list = veldo::machinesForTrack (track);
    if (functionLatched)
    {
        // -1 is a gap between the two parts, not a machine. Code that takes an entry from this
        // list must test for a negative value before using it as an index.
        list.push_back (-1);
        for (int m = 0; m < veldo::machineCount(); ++m)
            list.push_back (m);
    }
    else if (machineIsOffRole())
    {
        // The loaded machine gets a row of its own here, so syncMachineCursor can find it. With
        // three suited machines the list is three indices, -1, then the loaded one at position 4.
        list.push_back (-1);
        list.push_back (processor.trackMachine[(size_t) track].load());
    }
    return list;
}

// True when the loaded machine is not among those suited to the track. An out-of-range track or
// machine index gives false, so machineListForPage adds no row for it.
bool SkinEditor::machineIsOffRole() const
{
    const int track = processor.selectedTrack.load();
    if (track < 0 || track >= VeldoAudioProcessor::trackCount)
        return false;
    const int current = processor.trackMachine[(size_t) track].load();
    if (current < 0 || current >= veldo::machineCount())
        return false;
    const auto suited = veldo::machinesForTrack (track);
    return std::find (suited.begin(), suited.end(), current) == suited.end();
}

// Puts the cursor back on the machine the track has loaded, which discards a choice that was moved
// to but not confirmed with ENTER.
void SkinEditor::syncMachineCursor()
{
    const int track = processor.selectedTrack.load();
    const bool valid = track >= 0 && track < VeldoAudioProcessor::trackCount;
    const auto list = machineListForPage();
    machineChoice = valid ? processor.trackMachine[(size_t) track].load() : -1;
    const auto found = std::find (list.begin(), list.end(), machineChoice);
    // The sign test is needed because a machineChoice of -1 would otherwise match the gap in the
    // list. Anything not found puts the cursor on the first row.
    machineCursor = found != list.end() && machineChoice >= 0 ? (int) (found - list.begin()) : 0;
    // Choice and cursor must name the same row, because ENTER loads machineChoice, not the row
    // number. An empty list leaves the choice as read above.
    if (!list.empty())
        machineChoice = list[(size_t) juce::jmin (machineCursor, (int) list.size() - 1)];
    machineTrack = track;
}

// The list changes length with the function latch, so the same machine can sit at another
// position. This keeps the choice and looks up its new row; a choice that has left the list falls
// back to the loaded machine.
void SkinEditor::resyncMachineList()
{
    if (!machinePageOpen)
        return;
    const auto list = machineListForPage();
    const auto found = machineChoice >= 0 ? std::find (list.begin(), list.end(), machineChoice) : list.end();
    if (found != list.end())
        machineCursor = (int) (found - list.begin());
    else
        syncMachineCursor();
}

//==============================================================================
// Opening and closing

bool SkinEditor::pressPageButton (const juce::String& button, bool function)
{
    // A true result means the press is used up here; false lets the button's own action run, even
    // where pages were closed on the way.
    auto& p = processor;
    // The editor's flag and the processor's page number have to change together; -1 stands for no
    // master FX page shown.
    auto closeMasterFx = [this]
    {
        if (masterFxPageOpen)
        {
            masterFxPageOpen = false;
            processor.masterFxPage.exchange (-1);
        }
    };
    // Either side may be set without the other, so both are tested and both are cleared.
    auto closeLfoEdit = [this]
    {
        if (lfoPageOpen || processor.globalPageShown.load())
        {
            lfoPageOpen = false;
            processor.globalPageShown.exchange (false);
        }
    };

    if (button == "songBtn" && !function)
    {
        machinePageOpen = !machinePageOpen;
        songPageOpen = false;
        closeMasterFx();
        closeLfoEdit();
        if (machinePageOpen)
        {
            // Each opening starts on the list view with the cursor on the loaded machine, whatever
            // was browsed before.
            syncMachineCursor();
            machinePageView = 0;
        }
        repaintAll();
        return true;
    }
    if (button == "songBtn")
    {
        functionLatched = false;
        machinePageOpen = false;
        // With song mode off, the press turns it on and opens the page. With it on, the press only
        // toggles the page, so closing the page leaves song mode running.
        if (!p.currentSong.on)
        {
            p.setSongMode (true);
            songPageOpen = true;
            showStatus ("SONG MODE -- EDIT SONG", 45);
        }
        else
            songPageOpen = !songPageOpen;
        if (songPageOpen)
        {
            // navigateOpenPage gives no keys to a page while the project manager is visible, so it
            // has to close for the SONG page to be usable.
            closeProjectManager();
            // A move by zero changes no row by itself; it fits the stored cursor and scroll
            // position to the song as it is now.
            moveSongCursor (0);
        }
        repaintAll();
        return true;
    }
    if (button == "tempoBtn" && !function)
    {
        tempoPageOpen = !tempoPageOpen;
        machinePageOpen = false;
        closeMasterFx();
        closeLfoEdit();
        repaintAll();
        return true;
    }
    if (button == "pageBtn" && function)
    {
        functionLatched = false;
        lfoPageOpen = !lfoPageOpen;
        tempoPageOpen = false;
        machinePageOpen = false;
        closeMasterFx();
        p.globalPageShown.exchange (lfoPageOpen);
        // closeMasterFx writes -1 only when the editor's flag was set. This clears the processor's
        // page in the other case too.
        if (lfoPageOpen)
            p.masterFxPage.exchange (-1);
        showStatus (lfoPageOpen ? "LFO EDIT: TRACK " + juce::String (selectedTrackIndex() + 1) : juce::String ("LFO EDIT CLOSED"), 45);
        repaintAll();
        return true;
    }
    if (button == "barBtn" && function)
    {
        functionLatched = false;
        pressExit();
        scalePageOpen = true;
        repaintAll();
        return true;
    }
    // These close pages and leave the press to the button's own action.
    if (button == "sampleBtn" && !function)
    {
        // A machine picked but not entered is dropped before the page closes.
        if (machinePageOpen)
            syncMachineCursor();
        machinePageOpen = tempoPageOpen = songPageOpen = false;
        closeMasterFx();
        closeLfoEdit();
        return false;
    }
    // While song mode is on, GLOBAL leaves the SONG page open.
    if (button == "globalBtn" && !function && !p.currentSong.on)
        songPageOpen = false;
    return false;
}

void SkinEditor::showMasterFxPage (int page)
{
    tempoPageOpen = songPageOpen = machinePageOpen = false;
    if (lfoPageOpen || processor.globalPageShown.load())
    {
        lfoPageOpen = false;
        processor.globalPageShown.exchange (false);
    }
    // Keeps the page within the four blocks, 0 to 3: -1 opens block 0 and 7 opens block 3.
    page = page < 0 ? 0 : juce::jmin (page, 3);
    // The cursor, the remembered page and the processor's page are set to one value, so the
    // MACHINE page's FX view and the next toggle start from the block shown here.
    masterFxCursor = masterFxLastPage = page;
    processor.masterFxPage.exchange (page);
    masterFxPageOpen = true;
    // The page opens even when the effects are switched off; only the message differs.
    showStatus (processor.fxMode.load() ? "MASTER FX: " + juce::String (veldo::masterFxBlockName (page)) : juce::String ("MASTER FX OFF -- PRESS GLOBAL"), 45);
    // The bar's FX button shows the page.
    topBar.refresh();
    repaintAll();
}

void SkinEditor::toggleMasterFxPage()
{
    if (!masterFxPageOpen)
    {
        showMasterFxPage (masterFxLastPage);
        return;
    }
    // One exchange both clears the shown page and returns it, so the next toggle can reopen it. A
    // negative result leaves the remembered page alone.
    if (const int shown = processor.masterFxPage.exchange (-1); shown >= 0)
        masterFxLastPage = shown;
    masterFxPageOpen = false;
    topBar.refresh();
    repaintAll();
}

//==============================================================================
// ENTER and the arrows

bool SkinEditor::navigateOpenPage (const juce::String& button)
{
    // The order of these tests decides who gets the key when more than one flag is set: the
    // project manager blocks them all, then SONG, MACHINE, master FX, LFO and TEMPO.
    if (projectManagerVisible)
        return false;
    if (songPageOpen)
        return handleSongKeys (button);
    if (machinePageOpen)
        return pressNavigationButton (button);
    if (masterFxPageOpen)
        return navigateMasterFxPage (button);
    if (lfoPageOpen)
        return isNavigationButton (button);
    if (tempoPageOpen)
        return navigateTempoPage (button);
    return false;
}

// Handles the MACHINE page by its view: 0 is the machine list, 1 the routing lines, 2 the master
// FX blocks. Screen presses, drags and the wheel also come through here, so they follow the same
// limits as the keys.
bool SkinEditor::pressNavigationButton (const juce::String& button)
{
    if (!isNavigationButton (button))
        return false;
    auto& p = processor;
    const bool sideways = button == "leftBtn" || button == "rightBtn";

    if (functionLatched && sideways)
    {
        functionLatched = false;
        // Adding 15 is one step back in a ring of sixteen: LEFT on track 0 gives 15, and RIGHT on
        // track 15 gives 16 % 16 = 0.
        const int track = (selectedTrackIndex() + (button == "leftBtn" ? 15 : 1)) % VeldoAudioProcessor::trackCount;
        p.selectedTrack.exchange (track);
        // The list and cursor still belong to the previous track until this runs.
        syncMachineCursor();
        showStatus ("TRACK " + juce::String (track + 1), 30);
    }
    else if (sideways)
    {
        // The views stop at both ends here, while a press on the zone with id 0 in pressScreenPage
        // goes round.
        machinePageView = button == "leftBtn" ? juce::jmax (machinePageView - 1, 0) : juce::jmin (machinePageView + 1, 2);
    }
    else if (button == "enterBtn")
    {
        if (machinePageView == 2)
        {
            const int page = juce::jlimit (-1, 3, masterFxCursor);
            p.masterFxPage.exchange (page);
            masterFxLastPage = masterFxCursor;
            // Control passes from the MACHINE page to the master FX page. navigateOpenPage tests
            // the MACHINE flag first, so leaving it set would keep the keys here.
            machinePageOpen = false;
            masterFxPageOpen = true;
            lfoPageOpen = false;
            p.globalPageShown.exchange (false);
            showStatus ("MASTER FX: " + juce::String (veldo::masterFxBlockName (page)), 45);
        }
        else if (machinePageView == 1)
        {
            // Swaps between the two lines, 0 and 1.
            routingLine = 1 - routingLine;
        }
        else if (!machineListForPage().empty() && machineChoice >= 0 && machineChoice < veldo::machineCount())
        {
            // Only here does the track's machine change; moving through the list changes just the
            // cursor and machineChoice.
            p.setTrackMachine (selectedTrackIndex(), machineChoice);
            showStatus (veldo::machineDef (machineChoice).code, 45);
        }
    }
    else
    {
        const int delta = button == "upBtn" ? -1 : 1;
        if (machinePageView == 2)
        {
            // The remainder keeps its sign in C++, so 4 is added before the second one: UP from
            // block 0 gives -1, then 3.
            masterFxCursor = ((masterFxCursor + delta) % 4 + 4) % 4;
        }
        else if (machinePageView == 1)
        {
            const int track = selectedTrackIndex();
            const auto id = routingLine == 0 ? veldo::trackParamIdChoke (track) : veldo::trackParamIdOut (track);
            // The raw value is in the parameter's own units, so the step is added directly. Choke
            // stays within 0 to 4 and the output within 0 to 8; at a limit a further step writes
            // the same value again.
            if (const auto* raw = p.parameterTree.getRawParameterValue (id))
                setParameterValue (p.parameterTree, id, (float) juce::jlimit (0, routingLine == 0 ? 4 : 8, (int) raw->load() + delta));
        }
        else
        {
            const auto list = machineListForPage();
            const int n = (int) list.size();
            if (n > 0)
            {
                auto clampCursor = [n] (int c)
                { return c < 0 ? 0 : juce::jmin (c, n - 1); };
                int next = clampCursor (machineCursor + delta);
                // A second step in the same direction jumps the gap: in {3, 5, -1, 9}, DOWN from
                // row 1 lands on row 2, sees -1 and goes on to row 3.
                if (list[(size_t) next] < 0)
                    next = clampCursor (next + delta);
                machineCursor = next;
                // When the gap is the first row, the clamp can leave the cursor on it.
                // machineChoice then keeps the last real machine.
                if (list[(size_t) next] >= 0)
                    machineChoice = list[(size_t) next];
            }
        }
    }
    repaintAll();
    return true;
}

// ENTER closes the page; the arrows change the tempo by 1 up or down and by 10 sideways. Drags and
// the wheel use the same route with UP and DOWN.
bool SkinEditor::navigateTempoPage (const juce::String& button)
{
    if (!isNavigationButton (button))
        return false;
    if (button == "enterBtn")
    {
        tempoPageOpen = false;
        repaintAll();
        return true;
    }

    double step = 0.0;
    if (button == "upBtn" || button == "downBtn")
    {
        step = button == "upBtn" ? 1.0 : -1.0;
        if (functionLatched)
        {
            // FUNCTION makes one fine step, for example 120 to 120.1, and is then released, so the
            // next step is a whole unit again.
            step *= 0.1;
            functionLatched = false;
        }
    }
    else
        step = button == "rightBtn" ? 10.0 : -10.0;

    // The result is clamped to 20 to 300: 295 with RIGHT becomes 300, not 305.
    if (const auto* raw = processor.parameterTree.getRawParameterValue ("seq_bpm"))
        setParameterValue (processor.parameterTree, "seq_bpm", (float) juce::jlimit (20.0, 300.0, (double) raw->load() + step));
    repaintAll();
    return true;
}

// LEFT and RIGHT go round the four blocks; UP, DOWN and ENTER are taken without effect so that
// they do not reach another handler.
bool SkinEditor::navigateMasterFxPage (const juce::String& button)
{
    if (!isNavigationButton (button))
        return false;
    if (button == "leftBtn" || button == "rightBtn")
    {
        const int shown = processor.masterFxPage.load();
        // Adding 3 is one step back in a ring of four: LEFT from block 0 gives 3, and RIGHT from
        // block 3 gives 0.
        const int page = ((shown + (button == "rightBtn" ? 1 : 3)) % 4 + 4) % 4;
        processor.masterFxPage.exchange (page);
        masterFxCursor = masterFxLastPage = page;
        repaintAll();
    }
    return true;
}

//==============================================================================
// The SONG page

std::vector<int> SkinEditor::songColumnsForRow (int row) const
{
    // The row is brought into the table before it is used as an index.
    row = juce::jlimit (0, veldo::SongTable::maxRows - 1, row);
    const auto& record = processor.currentSong.rows[row];
    if (veldo::isEndMarker (record))
        return { 0 };
    // The values are field numbers in the order the cursor visits them. A jump to its own row or a
    // later one offers two fields; a jump back offers a third: row 5 with target 2 gives 0, 2, 1.
    if (veldo::isJumpRow (record))
        return record.jumpTarget >= row ? std::vector<int> { 0, 2 } : std::vector<int> { 0, 2, 1 };
    return { 0, 1, 3, 4, 5, 6 };
}

int SkinEditor::songColumnAtCursor() const
{
    const auto columns = songColumnsForRow (songCursorRow);
    // songCursorColumn is a position in the row's list, not a field number: on an ordinary row
    // position 2 means field 3. The limit covers a row whose list has become shorter.
    return columns[(size_t) juce::jlimit (0, (int) columns.size() - 1, songCursorColumn)];
}

void SkinEditor::moveSongCursor (int rowDelta)
{
    // An empty song counts as one row, so the upper limits below never fall under zero.
    const int rows = juce::jmax (processor.currentSong.rowCount, 1);
    songCursorRow = juce::jlimit (0, rows - 1, songCursorRow + rowDelta);
    // Six rows are visible, and the view scrolls just enough to hold the cursor. With the top at 3
    // and the cursor moved to 9, the top becomes 4 and rows 4 to 9 show.
    if (songCursorRow < songTopRow)
        songTopRow = songCursorRow;
    else if (songCursorRow >= songTopRow + 6)
        songTopRow = songCursorRow - 5;
    // Stops the view at the last full screen: eight rows allow a top row of at most 2. This
    // matters after rows were removed.
    songTopRow = juce::jlimit (0, juce::jmax (0, rows - 6), songTopRow);
    const int columns = (int) songColumnsForRow (songCursorRow).size();
    // Rows have one, two, three or six columns, so a move to another row may have to pull the
    // column in.
    songCursorColumn = juce::jlimit (0, columns - 1, songCursorColumn);
}

bool SkinEditor::handleSongKeys (const juce::String& button)
{
    if (!isNavigationButton (button))
        return false;
    auto& p = processor;
    if (button == "upBtn" || button == "downBtn")
    {
        if (functionLatched)
        {
            functionLatched = false;
            // With FUNCTION latched, DOWN inserts a row and UP removes one.
            insertOrRemoveSongRow (button == "downBtn");
        }
        else
            moveSongCursor (button == "upBtn" ? -1 : 1);
    }
    else if (button == "leftBtn" || button == "rightBtn")
    {
        const int columns = (int) songColumnsForRow (songCursorRow).size();
        songCursorColumn = juce::jlimit (0, columns - 1, songCursorColumn + (button == "leftBtn" ? -1 : 1));
    }
    else
    {
        // The start is taken before playback is asked for, and it is broadcast only if the song is
        // marked as playing afterwards.
        const auto start = p.schedulePatternLinkStart();
        showStatus (p.playSongFromRow (songCursorRow), 45);
        if (p.songPlaying)
            p.broadcastTransport (true, start);
    }
    repaintAll();
    return true;
}

bool SkinEditor::songClipboardCommand (const juce::String& button)
{
    if (!songPageOpen || !functionLatched)
        return false;
    juce::String text;
    if (button == "rec")
        text = processor.copySong();
    else if (button == "play")
        text = processor.clearSong();
    else if (button == "stop")
        text = processor.pasteSong();
    else
        return false;
    // The latch is released only for a command that ran; other buttons return above and leave it
    // set for their own use.
    functionLatched = false;
    showStatus (text, 45);
    // Paste and clear can change the number of rows, so the cursor is fitted to the new song.
    moveSongCursor (0);
    repaintAll();
    return true;
}

bool SkinEditor::pressSongStepKey (int key)
{
    // Step keys work as mute switches only while the cursor is on the mutes field. Keys run from 1
    // to 16 and tracks from 0 to 15, hence the minus one below.
    if (!songPageOpen || songColumnAtCursor() != veldo::songColumnMutes || key < 1 || key > 16)
        return false;
    showStatus (processor.toggleSongRowTrackMute (songCursorRow, key - 1), 45);
    repaintAll();
    return true;
}

SkinEditor::SongCell SkinEditor::songCellAt (juce::Point<float> framePoint) const
{
    // The first zone that contains the point wins. Without a hit the default cell is returned,
    // which callers recognise by a negative row.
    for (const auto& z : songPageZones)
    {
        const juce::Rectangle<float> area ((float) z.x, (float) z.y, (float) z.w, (float) z.h);
        if (area.contains (framePoint))
            return { z.row, z.column, area };
    }
    return {};
}

// The reverse of songCellAt: finds the area of a given cell, or an empty rectangle when no zone
// holds it.
juce::Rectangle<float> SkinEditor::songCellBounds (int row, int column) const
{
    for (const auto& z : songPageZones)
        if (z.row == row && z.column == column)
            return { (float) z.x, (float) z.y, (float) z.w, (float) z.h };
    return {};
}

void SkinEditor::adjustSongCell (int delta)
{
    processor.adjustSongRowField (songCursorRow, songColumnAtCursor(), delta);
    // A changed value can turn the row into another kind with fewer columns, so the cursor is
    // fitted again after the edit.
    moveSongCursor (0);
    repaintAll();
}

void SkinEditor::insertOrRemoveSongRow (bool insert)
{
    showStatus (insert ? processor.insertSongRow (songCursorRow) : processor.removeSongRow (songCursorRow), 40);
    moveSongCursor (0);
    repaintAll();
}

// Builds the menu without showing it. The item ids are a contract with handleSongRowMenuResult:
// 600 and 601 insert, 603 deletes, and 610 plus the track index toggles a mute.
juce::PopupMenu SkinEditor::openSongRowMenu (int row)
{
    const auto& song = processor.currentSong;
    juce::PopupMenu menu;
    menu.addSectionHeader ("ROW " + juce::String (row + 1).paddedLeft ('0', 2));
    // Inserting is disabled when the table is full, and deleting when only one row is left.
    menu.addItem (600, "Insert above", song.rowCount < veldo::SongTable::maxRows);
    menu.addItem (601, "Insert below", song.rowCount < veldo::SongTable::maxRows);
    menu.addItem (603, "Delete", song.rowCount > 1);
    // The range test must come first, because the rest reads the row.
    if (row >= 0 && row < song.rowCount && processor.songFieldApplies (song.rows[row], row, veldo::songColumnMutes))
    {
        menu.addSeparator();
        juce::PopupMenu mutes;
        // A tick shows that the track's bit is set: a mask of 5 ticks tracks 1 and 3.
        for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
            mutes.addItem (610 + t, juce::String (t + 1) + "  " + veldo::trackDef (t).code, true, (song.rows[row].muteMask & (1u << t)) != 0);
        menu.addSubMenu ("Mutes", mutes);
    }
    return menu;
}

void SkinEditor::showSongRowMenu (int row)
{
    // The row is captured by value, so the result applies to the row the menu was opened for, even
    // if the cursor has moved since.
    launchMenu (openSongRowMenu (row), juce::PopupMenu::Options().withMousePosition(), [this, row] (int id)
        { handleSongRowMenuResult (id, row); });
}

void SkinEditor::handleSongRowMenuResult (int id, int row)
{
    auto& p = processor;
    // A menu closed without a choice returns 0, which matches no branch and leaves before any
    // message or repaint.
    juce::String text;
    if (id == 600 || id == 601)
    {
        text = p.insertSongRow (row);
        songCursorRow = id == 600 ? row : row + 1;
    }
    else if (id == 603)
        text = p.removeSongRow (row);
    else if (id >= 610 && id < 610 + VeldoAudioProcessor::trackCount)
        text = p.toggleSongRowTrackMute (row, id - 610);
    else
        return;
    showStatus (text, 45);
    moveSongCursor (0);
    repaintAll();
}

//==============================================================================
// Presses, drags and the wheel on the screen

bool SkinEditor::pressScreenPage (const juce::MouseEvent& e)
{
    // Menu clicks and presses during MIDI learn are left to the caller.
    if (e.mods.isPopupMenu() || processor.midiLearnMode)
        return false;
    const auto frame = toFramePoint (e.position);
    const bool onScreen = isOnDisplay (frame);

    auto startScreenDrag = [this, &e]
    {
        // Only the start is noted here; dragScreenPage compares later positions with it and does
        // the work.
        displayDrag = true;
        displayDragStartY = e.position.y;
        displayDragSteps = 0;
    };

    if (tempoPageOpen && onScreen)
    {
        startScreenDrag();
        return true;
    }
    if (machinePageOpen)
    {
        // The id range tells what a zone is: 0 changes the view, 100 and up are list rows, 1000
        // and up routing lines, 2000 and up FX blocks. The higher ranges are tested first, so 2003
        // is block 3 and 103 is list row 3.
        for (const auto& zone : machinePageZones)
        {
            if (!juce::Rectangle<float> (zone.x, zone.y, zone.w, zone.h).contains (frame))
                continue;
            if (zone.id == 0)
                machinePageView = (machinePageView + 1) % 3;
            else if (zone.id >= 2000)
            {
                // The first press selects a block; a press on the selected one acts as ENTER.
                if (zone.id - 2000 == masterFxCursor)
                    return pressNavigationButton ("enterBtn");
                masterFxCursor = zone.id - 2000;
            }
            else if (zone.id >= 1000)
            {
                // The press selects the line, and a drag that follows changes that line's value.
                routingLine = zone.id - 1000;
                startScreenDrag();
            }
            else
            {
                const int i = zone.id - 100;
                if (i == machineCursor)
                    return pressNavigationButton ("enterBtn");
                const auto list = machineListForPage();
                // The list may have changed since the zones were set, so the row is checked again.
                // A press on the gap selects nothing but still counts as used.
                if (i >= 0 && i < (int) list.size() && list[(size_t) i] >= 0)
                {
                    machineCursor = i;
                    machineChoice = list[(size_t) i];
                }
            }
            repaintAll();
            return true;
        }
    }
    if (masterFxPageOpen)
    {
        for (int i = 0; i < 4; ++i)
            if (masterFxTabAreas[(size_t) i].contains (frame))
            {
                // Picking a tab updates the processor and both remembered positions, as the arrows
                // do.
                processor.masterFxPage.exchange (i);
                masterFxCursor = masterFxLastPage = i;
                repaintAll();
                return true;
            }
    }
    return false;
}

bool SkinEditor::pressSongPage (const juce::MouseEvent& e)
{
    if (!songPageOpen)
        return false;
    const auto cell = songCellAt (toFramePoint (e.position));
    if (cell.row < 0)
        return false;
    songCursorRow = cell.row;
    // A zone with a negative column stands for the row alone, so the column stays where it was.
    if (cell.column >= 0)
        songCursorColumn = cell.column;
    // Must run before the menu or a drag starts, since the drag edits whatever field the cursor is
    // on.
    moveSongCursor (0);
    if (e.mods.isPopupMenu())
        showSongRowMenu (cell.row);
    else
    {
        // Only a press on a cell with a column begins a value drag.
        songValueDrag = cell.column >= 0;
        songDragStartY = (int) e.position.y;
        songDragSteps = 0;
    }
    repaintAll();
    return true;
}

bool SkinEditor::dragScreenPage (const juce::MouseEvent& e)
{
    if (songValueDrag)
    {
        // Steps are counted from the start of the drag, three pixels each or twelve with Alt: 30
        // pixels up make 10 steps, or 2 with Alt.
        const int steps = (songDragStartY - (int) e.position.y) / (e.mods.isAltDown() ? 12 : 3);
        // Only the difference from the steps already made is applied, one unit at a time, because
        // each edit can change the row's columns and the field has to be looked up again.
        while (songDragSteps != steps)
        {
            const int unit = steps > songDragSteps ? 1 : -1;
            songDragSteps += unit;
            processor.adjustSongRowField (songCursorRow, songColumnAtCursor(), unit);
            moveSongCursor (0);
        }
        repaintAll();
        return true;
    }
    if (displayDrag)
    {
        // Rounding down keeps every step six pixels wide across the start point: 5 pixels up is
        // still step 0, and 1 pixel down is already step -1.
        const int target = (int) std::floor ((displayDragStartY - e.position.y) / 6.0f);
        while (displayDragSteps != target)
        {
            const int unit = target > displayDragSteps ? 1 : -1;
            displayDragSteps += unit;
            // Each step is sent as a key press, so the drag gets the keys' limits and the handling
            // of the list gap.
            const juce::String button (unit > 0 ? "upBtn" : "downBtn");
            if (machinePageOpen)
                pressNavigationButton (button);
            else
                navigateTempoPage (button);
        }
        return true;
    }
    return false;
}

void SkinEditor::endScreenDrag()
{
    // Clearing the flags is enough; the next press sets the start position and step count anew.
    displayDrag = false;
    songValueDrag = false;
}

void SkinEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto frame = toFramePoint (e.position);
    const bool onScreen = isOnDisplay (frame);
    // Undoes the system's reversed scrolling, so the sign follows the wheel itself.
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

    if ((machinePageOpen || tempoPageOpen) && onScreen)
    {
        // A delta of 0.2 makes one press; smaller movements add up across events.
        accumulateWheel (screenWheelAccumulator, delta * 5.0f, [this] (int unit)
            {
                const juce::String button (unit > 0 ? "upBtn" : "downBtn");
                if (machinePageOpen)
                    pressNavigationButton (button);
                else
                    navigateTempoPage (button); });
        return;
    }

    if (songPageOpen)
    {
        const auto cell = songCellAt (frame);
        if (cell.row >= 0)
        {
            // Has to be worked out before the cursor is overwritten with the cell under the
            // pointer.
            const bool moved = cell.row != songCursorRow || (cell.column >= 0 && cell.column != songCursorColumn);
            songCursorRow = cell.row;
            if (cell.column >= 0)
                songCursorColumn = cell.column;
            moveSongCursor (0);
            // A part turn made over one cell must not count towards a change in the next.
            if (moved)
                songWheelAccumulator = 0.0f;
            accumulateWheel (songWheelAccumulator, delta * 5.0f, [this] (int unit)
                {
                    processor.adjustSongRowField (songCursorRow, songColumnAtCursor(), unit);
                    moveSongCursor (0); });
            repaintAll();
            return;
        }
    }

    // The machine under the screen's breadcrumb, with no page over it.
    const bool anyPage = machinePageOpen || tempoPageOpen || masterFxPageOpen || lfoPageOpen || processor.globalPageShown.load();
    // The wheel picks a machine directly only when no page is open and mute mode is off.
    if (!anyPage && !songPageOpen && !muteModeOn && screenMachineArea.contains (frame))
    {
        machineWheelAccumulator += delta;
        // Small movements add up to 0.1, then one machine step follows and the sum restarts. A
        // large delta therefore still moves by a single machine; wheel down goes forward.
        if (std::abs (machineWheelAccumulator) >= 0.1f)
        {
            selectMachineByWheel (delta < 0.0f ? 1 : -1);
            machineWheelAccumulator = 0.0f;
        }
        return;
    }

    // Turns not used above go to the base class.
    juce::AudioProcessorEditor::mouseWheelMove (e, wheel);
}

} // namespace veldo::ui::perso
