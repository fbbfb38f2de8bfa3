// The screen's full-screen pages as drawn for set states: their texts (with
// colours), the click zones they record, the main page's zones switched off
// under them, and pictures of each page.

#include "PanelTestSupport.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "ui/perso/TrackDef.h"

#include <algorithm>

using veldo::test::PanelTest;
using veldo::ui::perso::SkinEditor;

namespace
{

/** The page's inner rectangle on the "display" element. */
const juce::Rectangle<float> inner { 275.0f, 133.0f, 419.0f, 216.0f };

} // namespace

// Tests set the page flags and cursors straight on the editor, paint once, then read the texts and
// click zones that this paint recorded. A changed state needs another paintScreen before it is
// checked, since the queries below only look at what was last recorded.
class PagesTest : public PanelTest
{
protected:
    /** The screen painted once, in frame units. */
    void paintScreen()
    {
        // The pixels are thrown away; drawDisplay is run for the texts and zones it records. The
        // context gets no transform, so the drawing goes in unscaled.
        juce::Image image (juce::Image::ARGB, 1688, 932, true);
        juce::Graphics g (image);
        editor->drawDisplay (g);
    }

    // The match is on the whole text, leading spaces included, and the first hit wins. The result
    // points into pageTexts, so don't keep it across a paint. It is null for a text that was not
    // drawn, and tests that read the colour directly rely on the text being there.
    const SkinEditor::PageText* find (const juce::String& text) const
    {
        for (const auto& t : editor->pageTexts)
            if (t.text == text)
                return &t;
        return nullptr;
    }

    bool shows (const juce::String& text) const { return find (text) != nullptr; }

    // The ids come in recording order, so comparing the vectors also checks the order and number
    // of zones.
    std::vector<int> machineZoneIds() const
    {
        std::vector<int> ids;
        for (const auto& z : editor->machinePageZones)
            ids.push_back (z.id);
        return ids;
    }

    // The picture is taken of the whole editor, not of the display alone.
    void snapshot (const juce::String& name) { veldo::test::writeSnapshot (veldo::test::snapshotOf (*editor), name); }
};

TEST_F (PagesTest, MachineListWindowFollowsTheCursor)
{
    auto& e = openEditor();
    e.machinePageOpen = true;
    e.functionLatched = true; // the long list: suited machines, a separator, all machines
    const auto list = e.machineListForPage();
    const int n = (int) list.size();
    // The window checks need a list well above six entries: with n = 20 the last window starts at
    // entry 14, and n - 6 can never go below zero.
    ASSERT_GE (n, 20);
    // The entry -1 is the separator. It stands right behind the suited machines, so its index
    // equals their count.
    EXPECT_EQ (list[veldo::machinesForTrack (0).size()], -1);
    EXPECT_EQ (list.back(), veldo::machineCount() - 1);

    // On the last entry: the six last rows, the cursor on the bottom one.
    e.machineCursor = n - 1;
    paintScreen();
    // Zone 0 comes first, then one zone per visible row with the id 100 + list index, not the
    // screen row or machine number. With n = 20 that gives 0 and 114 to 119.
    std::vector<int> expected { 0 };
    for (int i = n - 6; i < n; ++i)
        expected.push_back (100 + i);
    EXPECT_EQ (machineZoneIds(), expected);
    // The inner rectangle ends at 133 + 216 = 349, so the bottom row has to end 12.32 units
    // higher, at 336.68.
    EXPECT_NEAR (e.machinePageZones.back().y + e.machinePageZones.back().h, 349.0f - 10.08f - 2.24f, 0.01f);
    const auto* cursorText = find (veldo::machineDef (list.back()).code);
    ASSERT_NE (cursorText, nullptr);
    // The cursor row is drawn inverted, so its text takes the background colour.
    EXPECT_EQ (cursorText->colour, SkinEditor::displayBackground);
    // The title counts machines, not list entries: neither the separator nor the suited machines
    // listed a second time add to it.
    EXPECT_TRUE (shows ("ALL " + juce::String (veldo::machineCount())));

    // On entry 2: entries 0 to 5; a negative cursor stands on entry 0.
    for (int cursor : { 2, -4 })
    {
        e.machineCursor = cursor;
        paintScreen();
        EXPECT_EQ (machineZoneIds(), (std::vector<int> { 0, 100, 101, 102, 103, 104, 105 })) << cursor;
    }
    // The loop's last paint had the cursor at -4, so the inverted text on entry 0 shows that a
    // negative cursor is clamped for drawing.
    EXPECT_EQ (find (veldo::machineDef (list[0]).code)->colour, SkinEditor::displayBackground);
    snapshot ("page-machine-all.png");
}

TEST_F (PagesTest, OffRoleMachineTitleSeparatorAndMark)
{
    auto& e = openEditor();
    auto& p = *processor;
    const auto suited = veldo::machinesForTrack (0);
    // Finds the lowest machine number that does not suit track 0. With suited numbers 0, 1 and 2
    // it would stop at 3.
    int stranger = 0;
    while (std::find (suited.begin(), suited.end(), stranger) != suited.end())
        ++stranger;
    p.setTrackMachine (0, stranger);
    ASSERT_EQ (p.trackMachine[0].load(), stranger);

    e.machinePageOpen = true;
    e.syncMachineCursor();
    const auto list = e.machineListForPage();
    // FUNCTION is not latched, so this is the short list: the suited machines, plus a separator
    // and the loaded machine because that one is not among them. With four suited machines there
    // are six entries: -1 at index 4, the loaded machine at 5, and the synced cursor on 5.
    ASSERT_EQ (list.size(), suited.size() + 2);
    EXPECT_EQ (list[suited.size()], -1);
    EXPECT_EQ (list.back(), stranger);
    EXPECT_EQ (e.machineCursor, (int) list.size() - 1);
    EXPECT_TRUE (e.machineIsOffRole());

    paintScreen();
    const juce::String code (veldo::machineDef (stranger).code);
    EXPECT_TRUE (shows ("PLAYS " + code));
    EXPECT_TRUE (shows ("- LOADED, OFF ROLE -"));
    EXPECT_TRUE (shows ("1 BD"));
    EXPECT_TRUE (shows ("UP/DOWN pick   FUNC+UP/DOWN family   LEFT/RIGHT page   ENTER load"));

    // Away from the cursor the track's own machine carries the dot.
    p.setTrackMachine (0, suited[1]);
    e.machineCursor = 0;
    paintScreen();
    // The mark is not ASCII, so its bytes go through CharPointer_UTF8; juce::String expects plain
    // char literals to be ASCII.
    EXPECT_TRUE (shows (juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8f ")) + veldo::machineDef (suited[1]).code));
    EXPECT_TRUE (shows ("MACHINE  " + juce::String ((int) suited.size())));

    // A status message takes the footer.
    e.showStatus ("AN-BD", 45);
    paintScreen();
    EXPECT_TRUE (shows ("AN-BD"));
    EXPECT_FALSE (shows ("UP/DOWN pick   FUNC+UP/DOWN family   LEFT/RIGHT page   ENTER load"));
}

TEST_F (PagesTest, EmptyMachineListDrawsNoRows)
{
    auto& e = openEditor();
    // Track indices run from 0 to 15, so 16 is the first one out of range.
    processor->selectedTrack.store (16); // no such track: no list
    e.machinePageOpen = true;
    EXPECT_TRUE (e.machineListForPage().empty());
    paintScreen();
    // Zone 0 does not depend on the list and is recorded even when there are no rows.
    EXPECT_EQ (machineZoneIds(), (std::vector<int> { 0 }));
    EXPECT_TRUE (shows ("MACHINE  0"));
}

TEST_F (PagesTest, RoutingAndMasterFxViews)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.machinePageOpen = true;
    e.machinePageView = 1;

    veldo::test::setParam (p, veldo::trackParamIdOut (0), 3.0f);
    paintScreen();
    EXPECT_TRUE (shows ("ROUTING"));
    EXPECT_TRUE (shows ("OFF"));
    // The parameter keeps its value 3 while that bus is disabled; the text names both the chosen
    // output and the one it falls back to.
    EXPECT_TRUE (shows ("OUT 3 > MAIN")); // only the main bus is enabled
    EXPECT_EQ (find ("MUTE GROUP")->colour, SkinEditor::displayBackground); // the line under the cursor
    EXPECT_EQ (find ("OUTPUT")->colour, SkinEditor::displayInk);
    // TRIG POS is drawn fainter than the other two names, and only two line zones, 1000 and 1001,
    // are recorded.
    EXPECT_EQ (find ("TRIG POS")->colour, SkinEditor::displayDim.withMultipliedAlpha (0.45f));
    EXPECT_EQ (machineZoneIds(), (std::vector<int> { 0, 1000, 1001 }));
    EXPECT_TRUE (shows ("UP/DOWN value   ENTER next line   LEFT/RIGHT page"));

    // The first argument false asks for an output bus. Index 3 matches the parameter value 3, and
    // value 0 is the main bus.
    ASSERT_TRUE (p.getBus (false, 3)->enable());
    veldo::test::setParam (p, veldo::trackParamIdChoke (0), 2.0f);
    paintScreen();
    EXPECT_TRUE (shows ("OUT 3"));
    EXPECT_TRUE (shows ("2"));
    veldo::test::setParam (p, veldo::trackParamIdOut (0), 0.0f);
    paintScreen();
    EXPECT_TRUE (shows ("MAIN"));
    snapshot ("page-routing.png");

    e.machinePageView = 2;
    // The cursor counts from zero, so 2 stands on EQ and the other three names keep the normal
    // ink.
    e.masterFxCursor = 2;
    paintScreen();
    EXPECT_TRUE (shows ("MASTER FX"));
    for (const char* name : { "ECHO", "REV", "DYN" })
        EXPECT_EQ (find (name)->colour, SkinEditor::displayInk) << name;
    EXPECT_EQ (find ("EQ")->colour, SkinEditor::displayBackground);
    EXPECT_EQ (machineZoneIds(), (std::vector<int> { 0, 2000, 2001, 2002, 2003 }));
}

TEST_F (PagesTest, SongRowsHeaderAndZones)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.songPageOpen = true;

    // A song of one end row.
    paintScreen();
    EXPECT_TRUE (shows ("SONG 01/01"));
    EXPECT_TRUE (shows (" 01"));
    EXPECT_TRUE (shows ("END"));
    EXPECT_TRUE (shows ("STOP"));
    EXPECT_TRUE (shows ("PAT"));
    // An assertion, because the next lines index both zones: column -1 at the left edge, then the
    // single cell of the end row.
    ASSERT_EQ (e.songPageZones.size(), 2u);
    EXPECT_EQ (e.songPageZones[0].column, -1);
    EXPECT_EQ (e.songPageZones[0].x, 275);
    EXPECT_EQ (e.songPageZones[1].column, 0);
    EXPECT_EQ (e.songPageZones[1].x + e.songPageZones[1].w, 275 + 419); // the last cell reaches the edge
    EXPECT_TRUE (shows ("CLICK cell  DRAG/WHEEL value  RIGHT-CLICK row  ENTER play  EXIT"));

    // A pattern row, a loop, a forward jump, a halt and the end.
    auto& song = p.currentSong;
    song.rowCount = 5;
    song.rows[0] = {};
    // Patterns are numbered through the banks in sixteens: 17 = 1 * 16 + 1, which reads B02.
    song.rows[0].pattern = 17;
    song.rows[0].repeats = 3;
    song.rows[0].stepOffset = 4;
    song.rows[0].length = 12;
    song.rows[0].bpm = 128;
    // Bits 0 and 2 are set, so two tracks are muted and the cell reads M2.
    song.rows[0].muteMask = 0x0005;
    song.rows[1] = {};
    // The target decides what a jump row is called. Row 1 to row 0 goes back and reads LOOP, row 2
    // to row 4 goes forward and reads JUMP, row 3 to itself reads HALT. Targets are stored from
    // zero and shown from one, so 0 becomes >01.
    song.rows[1].pattern = veldo::SongRow::jumpRow;
    song.rows[1].jumpTarget = 0;
    // Zero repeats on a loop mean no end and read INF.
    song.rows[1].repeats = 0;
    song.rows[2] = {};
    song.rows[2].pattern = veldo::SongRow::jumpRow;
    song.rows[2].jumpTarget = 4;
    song.rows[3] = {};
    song.rows[3].pattern = veldo::SongRow::jumpRow;
    song.rows[3].jumpTarget = 3;
    song.rows[4] = {};
    e.songCursorRow = 0;
    e.songCursorColumn = 4;
    paintScreen();
    for (const char* text : { "SONG 01/05", "BPM", "B02", "x03", "+04", "L12", "128", "M2", "LOOP", ">01", "INF", "JUMP", ">05", "HALT", ">04", " 05", "END" })
        EXPECT_TRUE (shows (text)) << text;
    EXPECT_EQ (find ("B02")->colour, SkinEditor::displayBackground); // the cursor row
    EXPECT_EQ (find ("LOOP")->colour, SkinEditor::displayInk);
    // Zones: 7 on the pattern row, 4 on the loop, 3 on each jump, 2 on the end.
    EXPECT_EQ (e.songPageZones.size(), 7u + 4u + 3u + 3u + 2u);
    EXPECT_EQ (e.songCellBounds (1, 2).getRight(), 275.0f + 419.0f);
    // These three columns and the zone with column -1 make up the loop's four zones. The order is
    // 0, 2, 1, not ascending.
    EXPECT_EQ (e.songColumnsForRow (1), (std::vector<int> { 0, 2, 1 }));

    // Empty settings of a pattern row.
    song.rows[0].length = 0;
    // Zero stands for "not set" in length, tempo and mute mask alike, and each is drawn as dashes.
    song.rows[0].bpm = 0;
    song.rows[0].muteMask = 0;
    // Row 0 still reads x03, so x02 can only come from the loop, which now has a finite count.
    song.rows[1].repeats = 2;
    paintScreen();
    for (const char* text : { "L--", "---", "--", "x02" })
        EXPECT_TRUE (shows (text)) << text;
    snapshot ("page-song.png");
}

TEST_F (PagesTest, SongWindowShowsSixRowsAroundTheCursor)
{
    auto& e = openEditor();
    auto& song = processor->currentSong;
    song.rowCount = 12;
    for (int r = 0; r < 12; ++r)
    {
        song.rows[r] = {};
        song.rows[r].pattern = (uint16_t) r;
    }
    e.songPageOpen = true;
    e.songCursorRow = 9;
    paintScreen();
    // With six rows in view and the cursor row 9 at the bottom, the top row is 9 - 5 = 4. Labels
    // count from one, so " 05" to " 10" are visible and " 04" is not.
    EXPECT_EQ (e.songTopRow, 4);
    EXPECT_TRUE (shows ("SONG 10/12"));
    EXPECT_TRUE (shows (" 05"));
    EXPECT_TRUE (shows (" 10"));
    EXPECT_FALSE (shows (" 04"));
    EXPECT_EQ (e.songPageZones.front().row, 4);
    EXPECT_EQ (e.songPageZones.back().row, 9);
}

TEST_F (PagesTest, TempoMuteAndScalePages)
{
    auto& e = openEditor();
    auto& p = *processor;

    veldo::test::setParam (p, "seq_bpm", 133.5f);
    e.tempoPageOpen = true;
    e.songPageOpen = true; // TEMPO shows first
    paintScreen();
    EXPECT_TRUE (shows ("TEMPO"));
    EXPECT_TRUE (shows ("133.5"));
    EXPECT_TRUE (shows ("UP / DOWN  +-1        FUNCTION  +-0.1"));
    EXPECT_TRUE (shows ("LEFT / RIGHT  +-10      EXIT  closes"));
    // A page that is open but covered must not leave zones behind, or clicks on TEMPO would reach
    // song cells.
    EXPECT_TRUE (e.songPageZones.empty());
    snapshot ("page-tempo.png");
    e.tempoPageOpen = e.songPageOpen = false;

    e.muteModeOn = true;
    p.toggleTrackMute (2);
    paintScreen();
    EXPECT_TRUE (shows ("MUTE"));
    // A muted track's cell is inverted like a cursor row; the unmuted neighbour keeps the normal
    // ink.
    EXPECT_EQ (find (veldo::trackDef (2).code)->colour, SkinEditor::displayBackground);
    EXPECT_EQ (find (veldo::trackDef (3).code)->colour, SkinEditor::displayInk);
    EXPECT_TRUE (shows ("STEPS OR TRACKS: MUTE     EXIT: CLOSE"));
    snapshot ("page-mute.png");
    e.muteModeOn = false;

    e.scalePageOpen = true;
    p.selectedTrack.store (1);
    // This refers to the live pattern, so each speed written in the loop shows at the next paint
    // without a setter.
    auto& track = p.patternBank[(size_t) p.currentPattern].tracks[1];
    track.length = 24;
    for (const auto& [speed, name] : { std::pair { veldo::TrackSpeed::threeHalves, "3/2X" }, std::pair { veldo::TrackSpeed::quarter, "1/4X" }, std::pair { veldo::TrackSpeed::threeQuarters, "3/4X" } })
    {
        track.speed = speed;
        paintScreen();
        EXPECT_TRUE (shows (name)) << name;
    }
    EXPECT_TRUE (shows ("SCALE  SD"));
    EXPECT_TRUE (shows ("24"));
    EXPECT_TRUE (shows ("A  LENGTH"));
    EXPECT_TRUE (shows ("A: LENGTH   B: SPEED   TRACKS: CHOOSE   EXIT: CLOSE"));
    snapshot ("page-scale.png");
}

TEST_F (PagesTest, MainPageZonesAreOffUnderAFullScreenPage)
{
    auto& e = openEditor();
    paintScreen();
    ASSERT_FALSE (e.screenTempoArea.isEmpty());
    ASSERT_FALSE (e.screenKnobAreas[0].isEmpty());
    // Taken while no page is open, this point stays fixed as the probe for all five pages.
    const auto tempoFigure = e.screenTempoArea.getCentre();

    // The SONG header and the MUTE grid lie where the tempo figure and the
    // knobs were: under those pages neither zone answers any more.
    for (auto* flag : { &e.songPageOpen, &e.muteModeOn, &e.tempoPageOpen, &e.machinePageOpen, &e.scalePageOpen })
    {
        *flag = true;
        paintScreen();
        // The tempo area is only asked about the old centre, while every knob area has to be
        // empty.
        EXPECT_FALSE (e.screenTempoArea.contains (tempoFigure));
        for (const auto& area : e.screenKnobAreas)
            EXPECT_TRUE (area.isEmpty());
        *flag = false;
        // Closing the page has to bring the tempo zone back, which also returns the editor to the
        // main page before the next flag is tried.
        paintScreen();
        EXPECT_TRUE (e.screenTempoArea.contains (tempoFigure));
    }
}
