// The screen's full-screen pages: TEMPO, SONG, MACHINE (with its ROUTING and
// MASTER FX views), MUTE and SCALE. They draw straight into the graphics in
// the display font, cut the screen into bands from the top, and record the
// click zones that the page navigation hit-tests.

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"
#include "model/Song.h"
#include "ui/perso/TrackDef.h"

#include <bitset>

namespace veldo::ui::perso
{

namespace
{

// Turns the size asked of invertedBar into the font height drawn. A routing label asked for at 12
// comes out at 13.44, the height the labels that aren't inverted are drawn at.
constexpr float lineScale = 1.12f;

// Keeps the position and raises a negative size to 0, so an outline taken from a band that is too
// small collapses instead of turning inside out: a song cell 3 high, less 4 for its cursor frame,
// gives 0 and not -1.
juce::Rectangle<float> nonNegative (juce::Rectangle<float> r)
{
    return { r.getX(), r.getY(), juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()) };
}

/** The page's rectangle cut into bands: from the top, or from the bottom for
    a footer; never more than what is left. */
struct Bands
{
    // A negative size starts as 0. From here on, left is the height still free below y; top moves
    // y and shrinks left, while bottom shrinks left alone.
    explicit Bands (juce::Rectangle<float> r) : x (r.getX()), y (r.getY()), w (juce::jmax (0.0f, r.getWidth())), left (juce::jmax (0.0f, r.getHeight())) { }

    // A request larger than the free height gets the remainder, and later requests get bands of
    // height 0. With 10 left, top (15.68) returns a band 10 high. The limit needs left to be at
    // least 0, which both cutters preserve.
    juce::Rectangle<float> top (float h)
    {
        h = juce::jlimit (0.0f, left, h);
        const juce::Rectangle<float> band (x, y, w, h);
        y += h;
        left -= h;
        return band;
    }

    // Cuts at the lower edge without moving y, so successive calls stack upwards. With y at 0 and
    // 100 left, bottom (13.44) returns a band starting at 86.56, and the next call ends there.
    juce::Rectangle<float> bottom (float h)
    {
        h = juce::jlimit (0.0f, left, h);
        left -= h;
        return { x, y + left, w, h };
    }

    // Looks without consuming. Take the header, gaps and footer first, or the returned area will
    // still include them; to cut it further, start a new Bands from it.
    juce::Rectangle<float> rest() const { return { x, y, w, left }; }

    float x, y, w, left;
};

/** Draws and remembers the page's texts. */
struct Pen
{
    // Both are references, so a pen is made inside one page's paint call and must not outlive it.
    SkinEditor& editor;
    juce::Graphics& g;

    void fill (juce::Rectangle<float> r, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect (nonNegative (r));
    }

    // Records the text with the clamped rectangle, height and colour it is drawn with, so
    // pageTexts matches the screen. It only appends; the pages never empty the list. The final
    // true lets a text that is too long end in an ellipsis.
    void text (const juce::String& text, juce::Rectangle<float> r, float height, juce::Colour colour, juce::Justification justification)
    {
        r = nonNegative (r);
        editor.pageTexts.push_back ({ text, r, height, colour });
        g.setColour (colour);
        g.setFont (SkinEditor::displayFont (height));
        g.drawText (text, r, justification, true);
    }

    void left (const juce::String& t, juce::Rectangle<float> r, float height, juce::Colour colour) { text (t, r, height, colour, juce::Justification::centredLeft); }
    void right (const juce::String& t, juce::Rectangle<float> r, float height, juce::Colour colour) { text (t, r, height, colour, juce::Justification::centredRight); }
    void centred (const juce::String& t, juce::Rectangle<float> r, float height, juce::Colour colour) { text (t, r, height, colour, juce::Justification::centred); }

    /** A filled bar with its text in the background colour, inset 3 on either side. */
    void invertedBar (const juce::String& t, juce::Rectangle<float> r, float requestedHeight)
    {
        fill (r, SkinEditor::displayInk);
        left (t, r.reduced (3.0f, 0.0f), requestedHeight * lineScale, SkinEditor::displayBackground);
    }

    /** A title band of height min (H, h) filled with ink, title in the background colour. */
    juce::Rectangle<float> header (Bands& bands, const juce::String& title, float titleHeight)
    {
        // The band is 14.56 high and the font 11 whatever titleHeight is. That argument only sizes
        // the title's box, which rests on the band's lower edge: 13 centres the title slightly
        // lower than 14.56 does.
        const auto band = bands.top (14.56f);
        fill (band, SkinEditor::displayInk);
        centred (title, { band.getX(), band.getBottom() - titleHeight, band.getWidth(), titleHeight }, 11.0f, SkinEditor::displayBackground);
        return band;
    }
};

// Pads but never cuts: 7 becomes 07 and 123 stays 123.
juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

// Reads the parameter in its own units, not normalised to 0..1. An ID the tree doesn't hold yields
// the fallback, so the page still has something to draw.
float rawValue (const juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : fallback;
}

// Indexed by songColumnAtCursor, one name per kind of value. No row shows all seven: TARGET
// belongs to jump rows, while OFFSET, LENGTH, BPM and MUTE belong to pattern rows.
const char* const songColumnNames[] = { "PAT", "REP", "TARGET", "OFFSET", "LENGTH", "BPM", "MUTE" };
// Indexed by a cell's position in its row, not by the names above. The first share is the row
// number's and up to six values follow; the shares add up to 1, so a full row spans the page
// width.
constexpr float songCellFractions[] = { 0.13f, 0.17f, 0.14f, 0.14f, 0.14f, 0.14f, 0.14f };

} // namespace

//==============================================================================
void SkinEditor::drawTempoPage (juce::Graphics& g, juce::Rectangle<float> r)
{
    Pen pen { *this, g };
    Bands bands (r);
    pen.header (bands, "TEMPO", 13.0f);
    bands.top (6.72f);
    // One decimal is kept so that steps of 0.1 can be seen; a tempo of 120 reads 120.0.
    pen.centred (juce::String (rawValue (processor.parameterTree, "seq_bpm", 120.0f), 1), bands.top (33.6f), 29.12f, displayInk);
    bands.top (4.48f);
    pen.centred ("UP / DOWN  +-1        FUNCTION  +-0.1", bands.top (13.44f), 10.08f, displayDim);
    pen.centred ("LEFT / RIGHT  +-10      EXIT  closes", bands.top (13.44f), 10.08f, displayDim);
}

void SkinEditor::drawMutePage (juce::Graphics& g, juce::Rectangle<float> r)
{
    Pen pen { *this, g };
    Bands bands (r);
    pen.header (bands, "MUTE", 14.56f);
    bands.top (6.72f);
    // The footer must be cut before rest() is read, or the lower row of cells would run under it.
    // A page 100 high keeps 65.28 for the grid, so each of the two rows gets 32.64.
    const auto footer = bands.bottom (13.44f);
    const auto grid = bands.rest();

    const float cellW = grid.getWidth() / 8.0f, cellH = grid.getHeight() / 2.0f;
    // Tracks run along the upper row and then the lower: track index 9 lands in column 1 of row 1.
    // The grid has room for 16, so a larger trackCount would need more rows here.
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
    {
        const auto cell = nonNegative (juce::Rectangle<float> (grid.getX() + (float) (t % 8) * cellW, grid.getY() + (float) (t / 8) * cellH, cellW, cellH).reduced (2.0f));
        const juce::String code (veldo::trackDef (t).code);
        // A muted track is shown inverted, as a filled cell with its code in the background
        // colour.
        if (isTrackMuted (t))
        {
            pen.fill (cell, displayInk);
            pen.centred (code, cell, 13.44f, displayBackground);
        }
        else
            pen.centred (code, cell, 13.44f, displayInk);
    }
    pen.centred ("STEPS OR TRACKS: MUTE     EXIT: CLOSE", footer, 10.08f, displayDim);
}

void SkinEditor::drawScalePage (juce::Graphics& g, juce::Rectangle<float> r)
{
    Pen pen { *this, g };
    Bands bands (r);
    // The clamped index is also what selectedPatternTrack uses, so the code in the title and the
    // values below belong to the same track.
    const int track = selectedTrackIndex();
    pen.header (bands, "SCALE  " + juce::String (veldo::trackDef (track).code), 14.56f);
    bands.top (6.72f);
    const auto footer = bands.bottom (13.44f);
    const auto boxes = bands.rest();

    const auto& patternTrack = selectedPatternTrack();
    const juce::String titles[] = { "A  LENGTH", "B  SPEED" };
    const juce::String values[] = { juce::String (veldo::clampedLength (patternTrack)), veldo::trackSpeedName (patternTrack.speed) };
    const float half = boxes.getWidth() / 2.0f;
    // Each half then loses 4 on every side: an area 200 wide gives two boxes 92 wide with 8
    // between them.
    const juce::Rectangle<float> areas[] = { boxes.withWidth (half), boxes.withTrimmedLeft (half) };
    for (int i = 0; i < 2; ++i)
    {
        const auto box = nonNegative (areas[i].reduced (4.0f));
        g.setColour (displayInk);
        g.drawRect (box, 1.0f);
        Bands inside (box);
        pen.centred (titles[i], inside.top (15.68f), 10.08f, displayInk);
        pen.centred (values[i], inside.rest(), 13.44f, displayInk);
    }
    pen.centred ("A: LENGTH   B: SPEED   TRACKS: CHOOSE   EXIT: CLOSE", footer, 10.08f, displayDim);
}

//==============================================================================
void SkinEditor::drawMachinePage (juce::Graphics& g, juce::Rectangle<float> r)
{
    Pen pen { *this, g };
    Bands bands (r);
    // Taken from the bands and not from r, because the bands have already raised a negative width
    // to 0.
    const float W = bands.w, x = bands.x;
    const int track = selectedTrackIndex();
    // Read once, so the header and the list's loaded mark agree within one paint even if the
    // machine changes meanwhile.
    const int current = processor.trackMachine[(size_t) track].load();

    // Header: the track on the left, the view's title on the right.
    const auto header = bands.top (15.68f);
    pen.invertedBar (juce::String (track + 1) + " " + veldo::trackDef (track).code, header.withWidth (0.42f * W), 13.0f);
    juce::String title;
    // The order sets the priority. The view comes first, so a latched FUNCTION changes the title
    // only in the machine list, and there it wins over the off-role notice.
    if (machinePageView == 1)
        title = "ROUTING";
    else if (machinePageView == 2)
        title = "MASTER FX";
    else if (functionLatched)
        title = "ALL " + juce::String (veldo::machineCount());
    else if (machineIsOffRole())
        title = "PLAYS " + juce::String (veldo::machineDef (current).code);
    else
        title = "MACHINE  " + juce::String ((int) veldo::machinesForTrack (processor.selectedTrack.load()).size());
    const juce::Rectangle<float> titleArea (x + 0.42f * W, header.getY(), 0.58f * W, header.getHeight());
    pen.right (title, titleArea, 13.44f, displayInk);
    // A zone's last number tells a click what it hit: 0 for the title, 100 up for list rows, 1000
    // up for routing lines and 2000 up for master FX blocks. A list index of 900 would run into
    // the routing range.
    machinePageZones.push_back ({ titleArea.getX(), titleArea.getY(), titleArea.getWidth(), titleArea.getHeight(), 0 });

    bands.top (3.36f);
    const auto footer = bands.bottom (10.08f);
    bands.bottom (2.24f);
    Bands body (bands.rest());

    if (machinePageView == 0)
    {
        const auto list = machineListForPage();
        const int n = (int) list.size();
        // An empty list draws no rows.
        if (n > 0)
        {
            // Always a sixth of the body, so six rows are visible. The small addend below keeps a
            // quotient that rounding leaves just under 6 from truncating to 5, and a body without
            // height counts as one row instead of dividing by zero.
            const float rh = body.left / 6.0f;
            const int v = rh > 0.0f ? juce::jmax (1, (int) (body.left / rh + 1.0e-3f)) : 1;
            // Clamped for this paint only; the member itself is left as it was.
            const int c = machineCursor < 0 ? 0 : juce::jmin (machineCursor, n - 1);
            // Keeps the cursor near the middle until the list reaches an end. With 20 entries and
            // 6 rows, cursor 10 starts at 7, cursor 1 at 0 and cursor 19 at 14, which shows the
            // last six.
            const int first = juce::jmax (0, juce::jmin (c - v / 2, juce::jmax (0, n - v)));
            const float rw = 0.42f * W;
            for (int i = first; i < juce::jmin (first + v, n); ++i)
            {
                const auto row = body.top (rh);
                const int m = list[(size_t) i];
                // Negative entries are separators. They use up a row but get no zone, and skipping
                // them here keeps a negative index away from machineDef.
                if (m < 0)
                {
                    pen.centred (functionLatched ? "- ALL MACHINES -" : "- LOADED, OFF ROLE -", row, 14.56f, displayDim);
                    continue;
                }
                // The zone carries the index in the whole list, not the row on screen, so it stays
                // right when the list is scrolled.
                machinePageZones.push_back ({ row.getX(), row.getY(), row.getWidth(), row.getHeight(), 100 + i });
                const juce::String code (veldo::machineDef (m).code);
                const juce::String kind (veldo::machineKindName (m));
                if (i == c)
                {
                    pen.fill (row, displayInk);
                    pen.left (code, { x + 3.0f, row.getY(), W - 6.0f, rh }, 22.4f, displayBackground);
                    pen.right (kind, { x + W - rw + 3.0f, row.getY(), rw - 6.0f, rh }, 14.56f, displayBackground);
                }
                else
                {
                    // Marks the loaded machine. The bytes are UTF-8, so they need CharPointer_UTF8
                    // instead of the plain character constructor. On the cursor row the inverted
                    // fill takes the place of this mark.
                    const juce::String mark = m == current ? juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8f ")) : juce::String ("  ");
                    pen.left (mark + code, { x, row.getY(), W - rw, rh }, 22.4f, displayInk);
                    pen.right (kind, { x + W - rw, row.getY(), rw, rh }, 14.56f, displayDim);
                }
            }
        }
    }
    else if (machinePageView == 1)
    {
        // Four lines always fit: a body 40 high gives lines of 10, and a tall one stops at 15.68
        // each.
        const float lh = juce::jmin (body.left * 0.25f, 15.68f);
        const float lw = 0.55f * W;
        // Each call cuts the next band, so the order of calls sets the order on screen, while k
        // sets the zone number and decides whether the cursor is on the line.
        auto line = [&] (int k, const juce::String& label, const juce::String& value)
        {
            const auto band = body.top (lh);
            machinePageZones.push_back ({ band.getX(), band.getY(), band.getWidth(), band.getHeight(), 1000 + k });
            const juce::Rectangle<float> labelArea (x, band.getY(), lw, band.getHeight());
            if (k == routingLine)
                pen.invertedBar (label, labelArea, 12.0f);
            else
                pen.left (label, labelArea, 13.44f, displayInk);
            pen.right (value, { x + lw, band.getY(), W - lw, band.getHeight() }, 14.56f, displayInk);
        };

        const auto& tree = processor.parameterTree;
        const int group = (int) rawValue (tree, veldo::trackParamIdChoke (track), 0.0f);
        line (0, "MUTE GROUP", group == 0 ? juce::String ("OFF") : juce::String (group));

        // Output 0 is the main bus, and n from 1 up is output bus n. The index is checked against
        // the bus count before getBus. A missing or disabled bus adds the suffix, so choice 3 can
        // read OUT 3 > MAIN.
        const int o = (int) rawValue (tree, veldo::trackParamIdOut (track), 0.0f);
        juce::String output ("MAIN");
        if (o != 0)
        {
            output = "OUT " + juce::String (o);
            const auto* bus = o > 0 && o < processor.getBusCount (false) ? processor.getBus (false, o) : nullptr;
            if (bus == nullptr || !bus->isEnabled())
                output += " > MAIN";
        }
        line (1, "OUTPUT", output);

        const auto greyed = displayDim.withMultipliedAlpha (0.45f);
        // Cut by hand instead of through line(), so this greyed line gets no zone and can't take
        // the cursor.
        const auto band = body.top (lh);
        pen.left ("TRIG POS", { x, band.getY(), lw, band.getHeight() }, 13.44f, greyed);
        pen.right ("shared note", { x + lw, band.getY(), W - lw, band.getHeight() }, 11.2f, greyed);
    }
    else
    {
        const float lh = juce::jmin (body.left * 0.25f, 15.68f);
        for (int i = 0; i < 4; ++i)
        {
            const auto band = body.top (lh);
            machinePageZones.push_back ({ band.getX(), band.getY(), band.getWidth(), band.getHeight(), 2000 + i });
            const juce::String name (veldo::masterFxBlockName (i));
            if (i == masterFxCursor)
            {
                pen.fill (band, displayInk);
                pen.left (name, band.reduced (3.0f, 0.0f), 14.56f, displayBackground);
            }
            else
                pen.left (name, band, 14.56f, displayInk);
        }
    }

    juce::String help;
    // A status message takes the place of the key help while its frame count is at least 1. The
    // master FX view shares the last text with the machine list.
    if (statusFrames >= 1)
        help = statusText;
    else if (machinePageView == 1)
        help = "UP/DOWN value   ENTER next line   LEFT/RIGHT page";
    else
        help = "UP/DOWN pick   FUNC+UP/DOWN family   LEFT/RIGHT page   ENTER load";
    pen.left (help, footer, 8.96f, displayDim);
}

//==============================================================================
void SkinEditor::drawSongPage (juce::Graphics& g, juce::Rectangle<float> r)
{
    auto& p = processor;
    moveSongCursor (0);

    Pen pen { *this, g };
    Bands bands (r);
    const float W = bands.w, x = bands.x;
    const int rowCount = p.currentSong.rowCount;

    const auto header = bands.top (15.68f);
    const auto counter = header.withWidth (0.4f * W);
    pen.fill (counter, displayInk);
    pen.left ("SONG " + twoDigits (songCursorRow + 1) + "/" + twoDigits (rowCount), counter.reduced (3.0f, 0.0f), 14.56f, displayBackground);
    // The counter takes 0.4 of the width and the play state 0.27, leaving 0.33 for the column
    // name: on a width of 200 that is 80, 54 and 66.
    const float playW = 0.45f * 0.6f * W;
    pen.right (p.songPlaying ? "PLAY " + twoDigits (p.songCursor.row + 1) : juce::String ("STOP"), { x + W - playW, header.getY(), playW, header.getHeight() }, 13.44f, displayInk);
    pen.centred (songColumnNames[juce::jlimit (0, 6, songColumnAtCursor())], { counter.getRight(), header.getY(), W - 0.4f * W - playW, header.getHeight() }, 12.32f, displayInk);

    bands.top (3.36f);
    const auto footer = bands.bottom (10.08f);
    bands.bottom (2.24f);
    Bands body (bands.rest());
    const float rh = body.left / 6.0f;

    for (int k = 0; k < 6; ++k)
    {
        // An index into the song table, scrolled by songTopRow. Rows are displayed counting from
        // 1, hence the + 1 wherever one is printed.
        const int row = songTopRow + k;
        if (row >= rowCount)
            break;
        const auto band = body.top (rh);
        const auto& record = p.currentSong.rows[juce::jlimit (0, veldo::SongTable::maxRows - 1, row)];
        const bool onCursor = row == songCursorRow;
        if (onCursor)
            pen.fill (band, displayInk);
        const auto colour = onCursor ? displayBackground : displayInk;

        juce::StringArray cells;
        const bool playMark = p.songPlaying && row == p.songCursor.row && p.isBlinkPhaseOn();
        cells.add ((playMark ? ">" : " ") + twoDigits (row + 1));
        // Negative codes are commands: -2 ends the song and -1 jumps. Codes from 0 up name a
        // pattern.
        const int code = veldo::signedPatternCode (record);
        if (code == -2)
            cells.add ("END");
        else if (code == -1)
        {
            // The word follows from the direction: earlier is LOOP, later is JUMP, and a row aimed
            // at itself is HALT. On row index 4, target 1 reads LOOP >02. The repeat cell is added
            // for a loop alone, where 0 reads INF.
            const int target = record.jumpTarget;
            cells.add (target < row ? "LOOP" : (target > row ? "JUMP" : "HALT"));
            cells.add (">" + twoDigits (target + 1));
            if (target < row)
                cells.add (record.repeats == 0 ? juce::String ("INF") : "x" + twoDigits (record.repeats));
        }
        else
        {
            // Sixteen patterns make a bank: code 37 is bank 2, number 6, shown as C06. The limits
            // hold the letter within A to H.
            const int bank = juce::jlimit (0, 7, code / 16);
            const int number = juce::jlimit (0, 15, code % 16) + 1;
            cells.add (juce::String::charToString ((juce::juce_wchar) ('A' + bank)) + twoDigits (number));
            cells.add ("x" + twoDigits (record.repeats));
            cells.add ("+" + twoDigits (record.stepOffset));
            // For length, tempo and mutes, a stored 0 is shown as dashes instead of a number.
            cells.add (record.length == 0 ? juce::String ("L--") : "L" + twoDigits (record.length));
            cells.add (record.bpm == 0 ? juce::String ("---") : juce::String (record.bpm));
            // Shows how many tracks the mask covers, not which: a mask of binary 1011 reads M3.
            cells.add (record.muteMask == 0 ? juce::String ("--") : "M" + juce::String ((int) std::bitset<16> (record.muteMask).count()));
        }

        const auto columns = songColumnsForRow (row);
        // One more than the row's columns, because cell 0 is the row number. Cells past this limit
        // are drawn but can't be clicked.
        const int zonedCells = juce::jmin (cells.size(), (int) columns.size() + 1);
        // The cursor column is limited to what this row offers, then moved one right past the row
        // number. If a row has two columns, cursor column 5 falls on cell 2. The member keeps its
        // value, so a longer row can show it again.
        const int cursorCell = juce::jlimit (0, juce::jmax (0, (int) columns.size() - 1), songCursorColumn) + 1;
        float cellX = x;
        for (int c = 0; c < cells.size(); ++c)
        {
            const float cellW = W * songCellFractions[juce::jmin (c, 6)];
            const juce::Rectangle<float> cell (cellX, band.getY(), cellW, band.getHeight());
            pen.left (cells[c], cell, 14.0f, colour);
            if (c < zonedCells)
            {
                // Edges truncated, so that neighbouring cells meet; the last reaches the right edge.
                const float right = c == zonedCells - 1 ? x + W : cellX + cellW;
                const int top = (int) band.getY();
                // The column is c - 1, so a click on the row number arrives as -1. Top and bottom
                // are truncated like the sides, which makes neighbouring rows meet as well.
                songPageZones.push_back ({ row, c - 1, (int) cellX, top, (int) right - (int) cellX, (int) band.getBottom() - top });
            }
            if (onCursor && c == cursorCell)
            {
                g.setColour (displayBackground);
                // Drawn in the background colour because the cursor row is already filled with
                // ink.
                g.drawRect (nonNegative ({ cellX - 2.0f, band.getY() + 2.0f, cellW + 2.0f, band.getHeight() - 4.0f }), 1.5f);
            }
            cellX += cellW;
        }
    }

    pen.left (statusFrames >= 1 ? statusText : juce::String ("CLICK cell  DRAG/WHEEL value  RIGHT-CLICK row  ENTER play  EXIT"), footer, 8.96f, displayDim);
}

} // namespace veldo::ui::perso
