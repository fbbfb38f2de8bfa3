// The SONG page of the project manager: the song as a grid of rows (ROW,
// PAT, TARGET, REP, OF, LN, BPM and the 16 mute boxes), edited by clicks, the
// wheel and the - / + buttons, with the song's buttons below it.

#include "ui/ProjectManager.h"

#include "engine/VeldoAudioProcessor.h"
#include "model/Pattern.h"
#include "ui/perso/TrackDef.h"

namespace veldo::ui
{

namespace
{
// The heading line and each song row share this height, which is why songVisibleRows takes one
// line off its count and songCellRect starts the rows one line down.
constexpr int rowHeight = 22;
constexpr int rowColumnWidth = 56;
/** Heading and width of each screen column after ROW (MUTE takes the rest). */
constexpr std::array<const char*, 7> columnHeadings { "PAT", "TARGET", "REP", "OF", "LN", "BPM", "" };
// Indexed by place on screen, like the headings, not by field number: TARGET stands before REP,
// yet songCellText has the repeats as field 1 and the target as field 2. songScreenColumns maps
// one to the other and must not have more than seven entries. A width of 0 means all that is left
// of the page; the fixed columns take 454 pixels after the 56 of ROW.
constexpr std::array<int, 7> columnWidths { 96, 90, 70, 64, 64, 70, 0 };

// Pads but does not cut: 7 gives 07, while 123 stays 123.
juce::String twoDigits (int value) { return juce::String (value).paddedLeft ('0', 2); }

// What a row does when the song reaches it. It is not stored in the row but worked out by kindOf,
// because it depends on where the row stands as well as on what it holds.
enum class RowKind
{
    end,
    loop,
    halt,
    jump,
    pattern
};

// A marker in the pattern field makes the row an end or a jump, and the direction of the jump does
// the rest. With jumpTarget 4, the row is a LOOP at index 6, a HALT at index 4 and a JUMP at index
// 2. Targets and indices both count from 0.
RowKind kindOf (const veldo::SongRow& row, int index)
{
    if (row.pattern == veldo::SongRow::endMarker)
        return RowKind::end;
    if (row.pattern == veldo::SongRow::jumpRow)
        return row.jumpTarget < index ? RowKind::loop : row.jumpTarget == index ? RowKind::halt
                                                                                : RowKind::jump;
    return RowKind::pattern;
}
} // namespace

//==============================================================================
// Geometry

int ProjectManager::songVisibleRows() const
{
    // One line goes to the headings: a page 500 high holds 22 lines, so 21 rows. The result is at
    // least 1 even on a tiny or empty page area, which keeps the scroll arithmetic in
    // clampSongSelection valid.
    return juce::jmax (pageArea.getHeight() / rowHeight - 1, 1);
}

// Returns an empty rectangle for a row that is scrolled out of view or past the end of the song,
// and for an unknown column. Callers rely on this, since an empty rectangle contains no point. The
// walk over the widths must match the one for the headings in paintSongPage, or the headings would
// drift away from their cells.
juce::Rectangle<int> ProjectManager::songCellRect (int row, int column) const
{
    const int count = processor.currentSong.rowCount;
    if (row < songFirstRow || row >= songFirstRow + songVisibleRows() || row >= count || row < 0)
        return {};

    const int y = pageArea.getY() + rowHeight + (row - songFirstRow) * rowHeight;
    int x = pageArea.getX() + juce::jmin (pageArea.getWidth(), rowColumnWidth);
    for (size_t i = 0; i < songScreenColumns.size(); ++i)
    {
        // On a narrow page the columns on the right shrink, down to zero width, and do not run
        // over the edge.
        const int remaining = juce::jmax (0, pageArea.getRight() - x);
        const int width = columnWidths[i] < 1 ? remaining : juce::jmin (remaining, columnWidths[i]);
        if (songScreenColumns[i] == column)
            return { x, y, width, rowHeight };
        x += width;
    }
    return {};
}

// Splits the MUTE cell, field 6, into sixteen equal parts and insets each by 2 pixels at the sides
// and 3 at top and bottom. In a cell 320 wide each part is 20, so the box of track 3 starts 62
// pixels in and is 16 by 16. Painting and clicking both use this, so what is drawn is what can be
// hit.
juce::Rectangle<int> ProjectManager::muteBoxRect (int row, int track) const
{
    if (track < 0 || track > 15)
        return {};
    const auto cell = songCellRect (row, 6);
    if (cell.isEmpty())
        return {};
    const float sixteenth = (float) cell.getWidth() / 16.0f;
    return juce::Rectangle<float> ((float) cell.getX() + (float) track * sixteenth + 2.0f, (float) cell.getY() + 3.0f,
        juce::jmax (sixteenth - 4.0f, 0.0f), juce::jmax ((float) cell.getHeight() - 6.0f, 0.0f))
        .toNearestInt();
}

// Brings the selection back inside the song, then scrolls just far enough to show it. An empty
// song counts as one row, so the selection becomes 0 and never -1.
void ProjectManager::clampSongSelection()
{
    const int count = juce::jmax (processor.currentSong.rowCount, 1);
    songSelRow = juce::jlimit (0, count - 1, songSelRow);
    const int shown = songVisibleRows();
    // The first shown row must lie between lo, where the selection is the bottom row, and hi,
    // where it is the top row or the song's end meets the page's end. With 40 rows, 20 shown and
    // row 25 selected, the range is 6 to 20: a first row of 3 becomes 6, and 30 becomes 20.
    const int lo = juce::jmax (songSelRow - shown + 1, 0);
    const int hi = juce::jmax (juce::jmin (count - shown, songSelRow), 0);
    songFirstRow = songFirstRow < lo ? lo : juce::jmin (hi, songFirstRow);
}

// Looks only at geometry, so it also finds cells whose field does not apply to the row. When it
// returns false, row and column are left as they were.
bool ProjectManager::songCellAt (juce::Point<int> position, int& row, int& column) const
{
    const int end = juce::jmin (processor.currentSong.rowCount, songFirstRow + songVisibleRows());
    for (int r = songFirstRow; r < end; ++r)
        for (const int c : songScreenColumns)
            if (songCellRect (r, c).contains (position))
            {
                row = r;
                column = c;
                return true;
            }
    return false;
}

//==============================================================================
// Painting

juce::String ProjectManager::songCellText (int row, int column) const
{
    if (row < 0 || row >= processor.currentSong.rowCount)
        return {};
    const auto& songRow = processor.currentSong.rows[row];
    // A field that means nothing for this kind of row shows as blank, not as a stray stored value.
    if (!processor.songFieldApplies (songRow, row, column))
        return {};

    const auto kind = kindOf (songRow, row);
    switch (column)
    {
        case 0:
            switch (kind)
            {
                case RowKind::end:
                    return "END";
                case RowKind::loop:
                    return "LOOP";
                case RowKind::jump:
                    return "JUMP";
                case RowKind::halt:
                    return "HALT";
                case RowKind::pattern:
                    break;
            }
            return veldo::patternName (songRow.pattern);
        case 1:
            // Zero repeats reads as INF on a loop only; on other rows it shows as x00.
            return kind == RowKind::loop && songRow.repeats == 0 ? juce::String ("INF") : "x" + twoDigits (songRow.repeats);
        case 2:
            // Targets are stored from 0 but shown from 1, to match the ROW numbers: a target of 4
            // reads >05.
            return ">" + twoDigits (songRow.jumpTarget + 1);
        case 3:
            return twoDigits (songRow.stepOffset);
        case 4:
            return songRow.length == 0 ? juce::String ("--") : twoDigits (songRow.length);
        case 5:
            return songRow.bpm == 0 ? juce::String ("---") : juce::String (songRow.bpm);
        default:
            return {};
    }
}

void ProjectManager::paintSongPage (juce::Graphics& g)
{
    // Must come before anything is drawn: the song may have lost rows since the last paint, and
    // the loops below start from songFirstRow.
    clampSongSelection();
    const auto page = pageArea;
    auto& song = processor.currentSong;

    // Headings.
    g.setFont (font (16.0f));
    g.setColour (dimColour);
    g.drawText ("ROW", page.getX() + 6, page.getY(), juce::jmax (juce::jmin (page.getWidth(), rowColumnWidth) - 12, 0), rowHeight, juce::Justification::centredLeft, true);
    {
        int x = page.getX() + juce::jmin (page.getWidth(), rowColumnWidth);
        for (size_t i = 0; i < songScreenColumns.size(); ++i)
        {
            const int remaining = juce::jmax (0, page.getRight() - x);
            const int width = columnWidths[i] < 1 ? remaining : juce::jmin (remaining, columnWidths[i]);
            const bool selected = songScreenColumns[i] == songSelColumn;
            if (songScreenColumns[i] == 6)
            {
                g.setFont (font (12.0f));
                g.setColour (selected ? inkColour : dimColour);
                const float sixteenth = (float) width / 16.0f;
                for (int t = 0; t < 16; ++t)
                    g.drawText (veldo::trackDef (t).code, juce::Rectangle<float> ((float) x + (float) t * sixteenth, (float) page.getY(), sixteenth, (float) rowHeight),
                        juce::Justification::centred, false);
                g.setFont (font (16.0f));
            }
            else
            {
                g.setColour (selected ? inkColour : dimColour);
                g.drawText (columnHeadings[i], x + 6, page.getY(), juce::jmax (width - 12, 0), rowHeight, juce::Justification::centredLeft, true);
            }
            x += width;
        }
    }

    // Rows.
    const int end = juce::jmin (song.rowCount, songFirstRow + songVisibleRows());
    for (int r = songFirstRow; r < end; ++r)
    {
        const int y = page.getY() + rowHeight + (r - songFirstRow) * rowHeight;
        // Set again for each row, because a selected cell in the row before may have left the
        // paper colour active.
        g.setColour (inkColour);
        if (r == songSelRow)
            g.drawRect (page.getX(), y, page.getWidth(), rowHeight, 1);

        // The marker shows only in one half of the blink, so something has to keep repainting the
        // page while the song plays.
        const bool marker = processor.songPlaying && r == processor.songCursor.row && processor.isBlinkPhaseOn();
        g.setFont (font (16.0f));
        g.drawText ((marker ? ">" : " ") + twoDigits (r + 1), page.getX() + 6, y, 44, rowHeight, juce::Justification::centredLeft, true);

        for (const int c : songScreenColumns)
        {
            if (!processor.songFieldApplies (song.rows[r], r, c))
                continue;
            const auto cell = songCellRect (r, c);
            const bool selected = r == songSelRow && c == songSelColumn;
            if (c == 6)
            {
                g.setColour (inkColour);
                // A frame, where other cells are filled: a fill would hide which boxes are on.
                if (selected)
                    g.drawRect (cell, 2);
                for (int t = 0; t < 16; ++t)
                {
                    const auto box = muteBoxRect (r, t);
                    // Bit t stands for track t, and a set bit draws a full box: a mask of 5 fills
                    // the first and third boxes.
                    if ((song.rows[r].muteMask & (1u << t)) != 0)
                        g.fillRect (box);
                    else
                        g.drawRect (box, 1);
                }
                continue;
            }
            if (selected)
            {
                g.setColour (inkColour);
                // One pixel short on each side, so the outline of the selected row stays visible
                // around the fill.
                g.fillRect (cell.getX() + 1, cell.getY() + 1, juce::jmax (cell.getWidth() - 2, 0), juce::jmax (cell.getHeight() - 2, 0));
                g.setColour (paperColour);
            }
            else
            {
                g.setColour (inkColour);
            }
            g.drawText (songCellText (r, c), cell.getX() + 6, cell.getY(), juce::jmax (cell.getWidth() - 12, 0), cell.getHeight(), juce::Justification::centredLeft, true);
        }
    }

    // Help line.
    if (end > songFirstRow)
    {
        const auto last = songCellRect (end - 1, 0);
        // The 30 is the gap of 8 plus the text height of 22. The line is left out when the rows
        // reach too far down.
        if (last.getBottom() + 30 <= page.getBottom())
        {
            g.setColour (dimColour);
            g.setFont (font (14.0f));
            g.drawText ("click a cell, then the wheel or - / + ; PAT runs END, LOOP, then the patterns ; a MUTE box mutes that track on the row",
                page.getX() + 6, last.getBottom() + 8, juce::jmax (page.getWidth() - 12, 0), 22, juce::Justification::centredLeft, true);
        }
    }
}

//==============================================================================
// Clicks, the wheel, the buttons

bool ProjectManager::editSongCell (juce::Point<int> position)
{
    // A click always selects the cell; in the MUTE column it also toggles the box under the
    // pointer. A click between two boxes therefore selects without muting, and still returns true
    // because the page has used it.
    int row = 0, column = 0;
    if (!songCellAt (position, row, column))
        return false;
    songSelRow = row;
    songSelColumn = column;
    clampSongSelection();
    repaint();

    if (column == 6)
        for (int t = 0; t < 16; ++t)
            if (muteBoxRect (row, t).contains (position))
            {
                setStatus (processor.toggleSongRowTrackMute (row, t));
                break;
            }
    return true;
}

void ProjectManager::songWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    int row = 0, column = 0;
    if (!songCellAt (event.getPosition(), row, column))
        return;
    if (row != songSelRow || column != songSelColumn)
    {
        // Wheel travel left over from another cell must not count towards this one.
        songWheelAccumulator = 0.0f;
        songSelRow = row;
        songSelColumn = column;
        clampSongSelection();
        repaint();
    }

    // Small movements add up until they make a step of 0.12. A movement of 0.3 gives two steps and
    // keeps 0.06 for the next event, so smooth trackpads and notched wheels both work. The event
    // that selects a new cell can already change its value.
    songWheelAccumulator += (wheel.isReversed ? -1.0f : 1.0f) * wheel.deltaY;
    while (songWheelAccumulator >= 0.12f)
    {
        processor.adjustSongRowField (songSelRow, songSelColumn, 1);
        // Clamped within the loop, so that if a step changes the number of rows, the next one
        // still lands on a row of the song.
        clampSongSelection();
        repaint();
        songWheelAccumulator -= 0.12f;
    }
    while (songWheelAccumulator <= -0.12f)
    {
        processor.adjustSongRowField (songSelRow, songSelColumn, -1);
        clampSongSelection();
        repaint();
        songWheelAccumulator += 0.12f;
    }
}

void ProjectManager::layoutSongButtons (juce::Rectangle<int> bottomRow)
{
    static constexpr std::pair<const char*, int> row[] { { "songMode", 150 }, { "minus", 44 }, { "plus", 44 }, { "rowIns", 88 }, { "rowDel", 88 },
        { "playRow", 110 }, { "songStop", 88 }, { "songCopy", 88 }, { "songClear", 88 }, { "songPaste", 88 }, { "songExport", 130 } };
    auto area = bottomRow;
    for (const auto& [id, width] : row)
    {
        // An id without a button takes up no width but still leaves its gap of 8. Buttons that no
        // longer fit get whatever is left, down to nothing.
        if (auto* button = findButton (id))
            button->area = area.removeFromLeft (juce::jmin (area.getWidth(), width));
        area.removeFromLeft (juce::jmin (area.getWidth(), 8));
    }
}

void ProjectManager::songButtonStyle (const PageButton& button, bool& filled, juce::String& caption) const
{
    // The other buttons keep the look and caption the caller passed in.
    if (button.id != "songMode")
        return;
    filled = processor.currentSong.on;
    caption = filled ? "SONG MODE ON" : "SONG MODE OFF";
}

void ProjectManager::songButtonPressed (const juce::String& id)
{
    auto& p = processor;
    if (id == "songMode")
    {
        p.setSongMode (!p.currentSong.on);
        setStatus (p.currentSong.on ? "SONG MODE -- PLAY RUNS THE SONG" : "PATTERN MODE");
    }
    else if (id == "minus" || id == "plus")
    {
        p.adjustSongRowField (songSelRow, songSelColumn, id == "plus" ? 1 : -1);
        clampSongSelection();
    }
    else if (id == "rowIns")
    {
        setStatus (p.insertSongRow (songSelRow));
        clampSongSelection();
    }
    else if (id == "rowDel")
    {
        setStatus (p.removeSongRow (songSelRow));
        clampSongSelection();
    }
    else if (id == "playRow")
    {
        // The start time is fixed before playback begins and sent only if the song really plays,
        // so a refused start does not set the linked instances running.
        const auto start = p.schedulePatternLinkStart();
        setStatus (p.playSongFromRow (songSelRow));
        if (p.songPlaying)
            p.broadcastTransport (true, start);
    }
    else if (id == "songStop")
    {
        p.stopSongPlayback();
        p.broadcastTransport (false, 0);
        setStatus ("SONG AT ROW " + twoDigits (p.songCursor.row + 1));
    }
    else if (id == "songCopy")
    {
        setStatus (p.copySong());
    }
    else if (id == "songClear")
    {
        setStatus (p.clearSong());
        clampSongSelection();
    }
    else if (id == "songPaste")
    {
        setStatus (p.pasteSong());
        clampSongSelection();
    }
    repaint();
}

} // namespace veldo::ui
