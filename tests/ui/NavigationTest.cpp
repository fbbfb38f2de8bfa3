// Page navigation: opening and closing the pages, ENTER and the arrows on
// each page, presses on the pages' zones, the screen drag, the wheel, the
// SONG cursor and the song row menu.

#include "PanelTestSupport.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"

#include <algorithm>
#include <map>

using veldo::test::PanelTest;
using veldo::ui::perso::SkinEditor;

class NavigationTest : public PanelTest
{
protected:
    void paintScreen()
    {
        juce::Image image (juce::Image::ARGB, 1688, 932, true);
        juce::Graphics g (image);
        editor->drawDisplay (g);
    }

    float bpm() const { return processor->parameterTree.getRawParameterValue ("seq_bpm")->load(); }

    /** A press of the left button at a frame point (the SONG page's right button with popup). */
    juce::MouseEvent pressAt (juce::Point<float> framePoint, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return veldo::test::mouseEventAt (*editor, editor->toComponentPoint (framePoint), mods);
    }

    juce::MouseEvent dragTo (juce::Point<float> componentPoint, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return veldo::test::mouseEventAt (*editor, componentPoint, mods, 1, componentPoint, true);
    }

    juce::Point<float> displayCentre() { return veldo::test::centreOf (*editor, "display"); }

    /** A song of rows pattern rows. */
    void makeSong (int rows)
    {
        auto& song = processor->currentSong;
        song.rowCount = rows;
        for (int r = 0; r < veldo::SongTable::maxRows; ++r)
        {
            song.rows[r] = {};
            if (r < rows)
                song.rows[r].pattern = (uint16_t) r;
        }
    }
};

TEST_F (NavigationTest, PagesOpenAndCloseAsTheButtonsSay)
{
    auto& e = openEditor();
    auto& p = *processor;

    // MACHINE opens on its MACHINE view, the cursor on the track's machine;
    // the TEMPO page stays open under it, and TEMPO closes MACHINE.
    e.tempoPageOpen = true;
    e.machinePageView = 2;
    EXPECT_TRUE (e.pressPageButton ("songBtn", false));
    EXPECT_TRUE (e.machinePageOpen);
    EXPECT_TRUE (e.tempoPageOpen);
    EXPECT_EQ (e.machinePageView, 0);
    EXPECT_EQ (e.machineChoice, p.trackMachine[0].load());
    EXPECT_TRUE (e.pressPageButton ("tempoBtn", false));
    EXPECT_FALSE (e.tempoPageOpen);
    EXPECT_FALSE (e.machinePageOpen);

    // FUNCTION + songBtn: song mode and the SONG page, then the page toggles.
    e.functionLatched = true;
    e.machinePageOpen = true;
    e.projectManagerVisible = true;
    EXPECT_TRUE (e.pressPageButton ("songBtn", true));
    EXPECT_TRUE (p.currentSong.on);
    EXPECT_TRUE (e.songPageOpen);
    EXPECT_FALSE (e.machinePageOpen);
    EXPECT_FALSE (e.functionLatched);
    EXPECT_FALSE (e.projectManagerVisible);
    EXPECT_EQ (e.statusText, "SONG MODE -- EDIT SONG");
    e.pressPageButton ("songBtn", true);
    EXPECT_FALSE (e.songPageOpen);
    e.pressPageButton ("songBtn", true);
    EXPECT_TRUE (e.songPageOpen);
    // Song mode going off closes the SONG page.
    p.setSongMode (false);
    EXPECT_FALSE (e.pressPageButton ("globalBtn", false));
    EXPECT_FALSE (e.songPageOpen);

    // LFO EDIT: toggled by FUNCTION + pageBtn, the processor's flag with it.
    e.tempoPageOpen = true;
    e.showMasterFxPage (2);
    e.tempoPageOpen = true;
    EXPECT_TRUE (e.pressPageButton ("pageBtn", true));
    EXPECT_TRUE (e.lfoPageOpen);
    EXPECT_TRUE (p.globalPageShown.load());
    EXPECT_FALSE (e.masterFxPageOpen);
    EXPECT_EQ (p.masterFxPage.load(), -1);
    EXPECT_FALSE (e.tempoPageOpen);
    EXPECT_EQ (e.statusText, "LFO EDIT: TRACK 1");
    e.pressPageButton ("pageBtn", true);
    EXPECT_FALSE (p.globalPageShown.load());
    EXPECT_EQ (e.statusText, "LFO EDIT CLOSED");
    EXPECT_FALSE (e.pressPageButton ("pageBtn", false)); // the knob page is not a page of the screen

    // The master-FX page: pages clamped, others closed, its text.
    struct FxCase
    {
        int asked, shown;
        bool fxOn;
        const char* status;
    };
    for (const auto& c : { FxCase { -3, 0, true, "MASTER FX: ECHO" }, FxCase { 7, 3, true, "MASTER FX: DYN" }, FxCase { 1, 1, false, "MASTER FX OFF -- PRESS GLOBAL" } })
    {
        p.fxMode.store (c.fxOn);
        e.machinePageOpen = e.tempoPageOpen = e.songPageOpen = e.lfoPageOpen = true;
        e.showMasterFxPage (c.asked);
        EXPECT_TRUE (e.masterFxPageOpen);
        EXPECT_FALSE (e.machinePageOpen || e.tempoPageOpen || e.songPageOpen || e.lfoPageOpen);
        EXPECT_EQ (p.masterFxPage.load(), c.shown);
        EXPECT_EQ (e.masterFxCursor, c.shown);
        EXPECT_EQ (e.statusText, c.status);
    }
    // The FX command closes it and reopens it on the same block.
    e.toggleMasterFxPage();
    EXPECT_FALSE (e.masterFxPageOpen);
    EXPECT_EQ (p.masterFxPage.load(), -1);
    e.toggleMasterFxPage();
    EXPECT_EQ (p.masterFxPage.load(), 1);

    // FUNCTION + barBtn: EXIT, then the SCALE page; SAMPLE closes all but SCALE.
    e.functionLatched = true;
    EXPECT_TRUE (e.pressPageButton ("barBtn", true));
    EXPECT_TRUE (e.scalePageOpen);
    EXPECT_FALSE (e.masterFxPageOpen);
    EXPECT_TRUE (e.statusText.startsWith ("STEPS "));
    e.machinePageOpen = e.tempoPageOpen = true;
    EXPECT_FALSE (e.pressPageButton ("sampleBtn", false));
    EXPECT_FALSE (e.machinePageOpen || e.tempoPageOpen);
    EXPECT_TRUE (e.scalePageOpen);
}

TEST_F (NavigationTest, TempoPageStepsAndLimits)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.tempoPageOpen = true;
    veldo::test::setParam (p, "seq_bpm", 120.0f);

    struct Case
    {
        const char* button;
        bool function;
        float after;
    };
    for (const auto& c : { Case { "upBtn", false, 121.0f }, Case { "rightBtn", false, 131.0f }, Case { "downBtn", true, 130.9f }, Case { "leftBtn", false, 120.9f },
             Case { "upBtn", true, 121.0f } })
    {
        e.functionLatched = c.function;
        EXPECT_TRUE (e.navigateOpenPage (c.button));
        EXPECT_NEAR (bpm(), c.after, 0.011f) << c.button;
        EXPECT_FALSE (e.functionLatched);
    }

    veldo::test::setParam (p, "seq_bpm", 295.0f);
    e.navigateTempoPage ("rightBtn");
    EXPECT_NEAR (bpm(), 300.0f, 0.011f);
    veldo::test::setParam (p, "seq_bpm", 25.0f);
    e.navigateTempoPage ("leftBtn");
    EXPECT_NEAR (bpm(), 20.0f, 0.011f);

    // The overlay takes no navigation; ENTER closes the page.
    e.projectManagerVisible = true;
    EXPECT_FALSE (e.navigateOpenPage ("upBtn"));
    EXPECT_NEAR (bpm(), 20.0f, 0.011f);
    e.projectManagerVisible = false;
    EXPECT_TRUE (e.navigateOpenPage ("enterBtn"));
    EXPECT_FALSE (e.tempoPageOpen);
}

TEST_F (NavigationTest, ScreenDragAndWheelOnTheTempoPage)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.tempoPageOpen = true;
    veldo::test::setParam (p, "seq_bpm", 120.0f);

    // 13 pixels up: two presses of UP; back to the start: two of DOWN.
    const auto start = displayCentre();
    ASSERT_TRUE (e.pressScreenPage (veldo::test::mouseEventAt (e, start, juce::ModifierKeys::leftButtonModifier)));
    for (float dy : { -5.0f, -11.0f, -13.0f })
        EXPECT_TRUE (e.dragScreenPage (dragTo (start.translated (0.0f, dy))));
    EXPECT_NEAR (bpm(), 122.0f, 0.011f);
    EXPECT_TRUE (e.dragScreenPage (dragTo (start)));
    EXPECT_NEAR (bpm(), 120.0f, 0.011f);
    e.endScreenDrag();
    EXPECT_FALSE (e.dragScreenPage (dragTo (start.translated (0.0f, -30.0f))));
    EXPECT_NEAR (bpm(), 120.0f, 0.011f);

    // A press off the screen is not the page's; a right click neither.
    EXPECT_FALSE (e.pressScreenPage (veldo::test::mouseEventAt (e, veldo::test::centreOf (e, "play"), juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE (e.pressScreenPage (veldo::test::mouseEventAt (e, start, juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier)));

    // Wheel notches of 0.1 count 0.5 each: the second makes one press, the third waits.
    veldo::test::wheel (e, start, 0.1f);
    EXPECT_NEAR (bpm(), 120.0f, 0.011f);
    veldo::test::wheel (e, start, 0.1f);
    EXPECT_NEAR (bpm(), 121.0f, 0.011f);
    veldo::test::wheel (e, start, 0.1f);
    EXPECT_NEAR (bpm(), 121.0f, 0.011f);
    EXPECT_FLOAT_EQ (e.screenWheelAccumulator, 0.5f);
    // Turning back restarts the count.
    veldo::test::wheel (e, start, -0.1f);
    EXPECT_FLOAT_EQ (e.screenWheelAccumulator, -0.5f);
    veldo::test::wheel (e, start, -0.3f);
    EXPECT_NEAR (bpm(), 119.0f, 0.011f);
}

TEST_F (NavigationTest, MachineViewCursorSkipsTheSeparatorAndEnterLoads)
{
    auto& e = openEditor();
    auto& p = *processor;
    const auto suited = veldo::machinesForTrack (0);
    ASSERT_GE (suited.size(), 2u);
    int stranger = 0;
    while (std::find (suited.begin(), suited.end(), stranger) != suited.end())
        ++stranger;
    p.setTrackMachine (0, stranger);
    e.pressPageButton ("songBtn", false);
    const int n = (int) e.machineListForPage().size();
    ASSERT_EQ (e.machineCursor, n - 1);

    // UP from the machine after the separator skips it; DOWN at the end stays.
    e.navigateOpenPage ("upBtn");
    EXPECT_EQ (e.machineCursor, n - 3);
    EXPECT_EQ (e.machineChoice, suited.back());
    EXPECT_EQ (p.trackMachine[0].load(), stranger); // only ENTER loads
    e.navigateOpenPage ("downBtn");
    e.navigateOpenPage ("downBtn");
    EXPECT_EQ (e.machineCursor, n - 1);
    EXPECT_EQ (e.machineChoice, stranger);

    // Back to a suited machine and load it.
    for (int i = 0; i < n; ++i)
        e.navigateOpenPage ("upBtn");
    EXPECT_EQ (e.machineCursor, 0);
    EXPECT_TRUE (e.navigateOpenPage ("enterBtn"));
    EXPECT_EQ (p.trackMachine[0].load(), suited[0]);
    EXPECT_EQ (e.statusText, veldo::machineDef (suited[0]).code);

    // FUNCTION grows the list by all machines; letting go keeps the cursor's machine.
    e.navigateOpenPage ("downBtn");
    const int chosen = e.machineChoice;
    e.functionLatched = true;
    e.resyncMachineList();
    EXPECT_GT ((int) e.machineListForPage().size(), veldo::machineCount());
    EXPECT_EQ (e.machineListForPage()[(size_t) e.machineCursor], chosen);
    e.functionLatched = false;
    e.resyncMachineList();
    EXPECT_EQ (e.machineCursor, 1);

    // FUNCTION with LEFT or RIGHT changes the track (wrapping) and syncs the cursor.
    e.functionLatched = true;
    e.navigateOpenPage ("leftBtn");
    EXPECT_EQ (p.selectedTrack.load(), 15);
    EXPECT_FALSE (e.functionLatched);
    EXPECT_EQ (e.machineChoice, p.trackMachine[15].load());
    EXPECT_EQ (e.statusText, "TRACK 16");
    e.functionLatched = true;
    e.navigateOpenPage ("rightBtn");
    EXPECT_EQ (p.selectedTrack.load(), 0);

    // LEFT and RIGHT walk the views within 0..2.
    for (const auto& [button, view] : { std::pair { "rightBtn", 1 }, std::pair { "rightBtn", 2 }, std::pair { "rightBtn", 2 }, std::pair { "leftBtn", 1 } })
    {
        e.navigateOpenPage (button);
        EXPECT_EQ (e.machinePageView, view);
    }
}

TEST_F (NavigationTest, RoutingAndMasterFxViews)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.pressPageButton ("songBtn", false);
    e.machinePageView = 1;
    auto raw = [&p] (const juce::String& id)
    { return (int) p.parameterTree.getRawParameterValue (id)->load(); };

    // Line 0 is the mute group, 0..4; ENTER moves to the output line, 0..8.
    for (int i = 0; i < 6; ++i)
        e.navigateOpenPage ("downBtn");
    EXPECT_EQ (raw (veldo::trackParamIdChoke (0)), 4);
    e.navigateOpenPage ("enterBtn");
    EXPECT_EQ (e.routingLine, 1);
    for (int i = 0; i < 10; ++i)
        e.navigateOpenPage ("downBtn");
    EXPECT_EQ (raw (veldo::trackParamIdOut (0)), 8);
    e.navigateOpenPage ("upBtn");
    EXPECT_EQ (raw (veldo::trackParamIdOut (0)), 7);

    // MASTER FX view: the cursor wraps both ways; ENTER opens the page on it.
    e.machinePageView = 2;
    e.navigateOpenPage ("upBtn");
    EXPECT_EQ (e.masterFxCursor, 3);
    e.navigateOpenPage ("downBtn");
    e.navigateOpenPage ("downBtn");
    EXPECT_EQ (e.masterFxCursor, 1);
    e.navigateOpenPage ("enterBtn");
    EXPECT_FALSE (e.machinePageOpen);
    EXPECT_TRUE (e.masterFxPageOpen);
    EXPECT_EQ (p.masterFxPage.load(), 1);
    EXPECT_EQ (e.masterFxLastPage, 1);
    EXPECT_EQ (e.statusText, "MASTER FX: REV");

    // The master-FX page: LEFT at ECHO wraps to DYN; UP does nothing.
    p.masterFxPage.store (0);
    e.navigateOpenPage ("leftBtn");
    EXPECT_EQ (p.masterFxPage.load(), 3);
    EXPECT_EQ (e.masterFxCursor, 3);
    e.navigateOpenPage ("rightBtn");
    EXPECT_EQ (p.masterFxPage.load(), 0);
    e.navigateOpenPage ("upBtn");
    EXPECT_EQ (p.masterFxPage.load(), 0);

    // A click on a block name of the master-FX column picks it.
    e.machinePageOpen = false;
    paintScreen();
    ASSERT_FALSE (e.masterFxTabAreas[2].isEmpty());
    EXPECT_TRUE (e.pressScreenPage (pressAt (e.masterFxTabAreas[2].getCentre())));
    EXPECT_EQ (p.masterFxPage.load(), 2);
    EXPECT_EQ (e.masterFxLastPage, 2);
}

TEST_F (NavigationTest, MachinePageZones)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.pressPageButton ("songBtn", false);
    paintScreen();
    auto zoneCentre = [&e] (int id)
    {
        for (const auto& z : e.machinePageZones)
            if (z.id == id)
                return juce::Point<float> (z.x + z.w / 2.0f, z.y + z.h / 2.0f);
        ADD_FAILURE() << "no zone " << id;
        return juce::Point<float>();
    };

    // A row off the cursor picks it; a second click loads it.
    const int before = p.trackMachine[0].load();
    const int target = e.machineCursor == 0 ? 1 : 0;
    const int machine = e.machineListForPage()[(size_t) target];
    EXPECT_TRUE (e.pressScreenPage (pressAt (zoneCentre (100 + target))));
    EXPECT_EQ (e.machineCursor, target);
    EXPECT_EQ (p.trackMachine[0].load(), before);
    paintScreen();
    EXPECT_TRUE (e.pressScreenPage (pressAt (zoneCentre (100 + target))));
    EXPECT_EQ (p.trackMachine[0].load(), machine);

    // The title cycles the views; a ROUTING line is chosen and starts a drag.
    EXPECT_TRUE (e.pressScreenPage (pressAt (zoneCentre (0))));
    EXPECT_EQ (e.machinePageView, 1);
    paintScreen();
    const auto line = e.toComponentPoint (zoneCentre (1001));
    EXPECT_TRUE (e.pressScreenPage (veldo::test::mouseEventAt (e, line, juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (e.routingLine, 1);
    // On ROUTING, DOWN counts up: 12 pixels down is output 2, 12 pixels up
    // from the start four presses of UP, held at the main output.
    EXPECT_TRUE (e.dragScreenPage (dragTo (line.translated (0.0f, 12.0f))));
    EXPECT_EQ ((int) p.parameterTree.getRawParameterValue (veldo::trackParamIdOut (0))->load(), 2);
    EXPECT_TRUE (e.dragScreenPage (dragTo (line.translated (0.0f, -12.0f))));
    EXPECT_EQ ((int) p.parameterTree.getRawParameterValue (veldo::trackParamIdOut (0))->load(), 0);
    e.endScreenDrag();

    // MASTER FX blocks: a click picks, a second one opens the page.
    e.machinePageView = 2;
    paintScreen();
    EXPECT_TRUE (e.pressScreenPage (pressAt (zoneCentre (2003))));
    EXPECT_EQ (e.masterFxCursor, 3);
    paintScreen();
    EXPECT_TRUE (e.pressScreenPage (pressAt (zoneCentre (2003))));
    EXPECT_TRUE (e.masterFxPageOpen);
    EXPECT_EQ (p.masterFxPage.load(), 3);

    // MIDI learn mode leaves the zones alone.
    e.pressPageButton ("songBtn", false);
    p.midiLearnMode = true;
    paintScreen();
    EXPECT_FALSE (e.pressScreenPage (pressAt (zoneCentre (0))));
}

TEST_F (NavigationTest, EmptyMachineListChangesNothing)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.pressPageButton ("songBtn", false);
    p.selectedTrack.store (16);
    e.syncMachineCursor();
    e.machineCursor = 3;
    e.machineChoice = 5;
    const auto machines = [&p]
    {
        std::vector<int> all;
        for (const auto& m : p.trackMachine)
            all.push_back (m.load());
        return all;
    }();
    for (const char* button : { "upBtn", "downBtn", "enterBtn" })
    {
        e.navigateOpenPage (button);
        EXPECT_EQ (e.machineCursor, 3) << button;
        EXPECT_EQ (e.machineChoice, 5) << button;
    }
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
        EXPECT_EQ (p.trackMachine[(size_t) t].load(), machines[(size_t) t]);
}

TEST_F (NavigationTest, SongCursorWindowAndKeys)
{
    auto& e = openEditor();
    auto& p = *processor;

    // One row: the cursor and the window stay at 0.
    e.songPageOpen = true;
    e.moveSongCursor (5);
    EXPECT_EQ (e.songCursorRow, 0);
    EXPECT_EQ (e.songTopRow, 0);

    makeSong (10);
    struct Case
    {
        int delta, row, top;
    };
    for (const auto& c : { Case { 7, 7, 2 }, Case { 5, 9, 4 }, Case { -2, 7, 4 }, Case { -5, 2, 2 }, Case { -9, 0, 0 } })
    {
        e.moveSongCursor (c.delta);
        EXPECT_EQ (e.songCursorRow, c.row) << c.delta;
        EXPECT_EQ (e.songTopRow, c.top) << c.delta;
    }

    // LEFT and RIGHT walk the row's columns; a shorter row clamps the column.
    for (int i = 0; i < 8; ++i)
        e.navigateOpenPage ("rightBtn");
    EXPECT_EQ (e.songCursorColumn, 5);
    EXPECT_EQ (e.songColumnAtCursor(), 6);
    p.currentSong.rows[1].pattern = veldo::SongRow::endMarker;
    e.navigateOpenPage ("downBtn");
    EXPECT_EQ (e.songCursorRow, 1);
    EXPECT_EQ (e.songCursorColumn, 0);

    // FUNCTION + DOWN inserts a row, FUNCTION + UP removes one.
    e.functionLatched = true;
    e.navigateOpenPage ("downBtn");
    EXPECT_EQ (p.currentSong.rowCount, 11);
    EXPECT_FALSE (e.functionLatched);
    EXPECT_EQ (e.statusFrames, 40);
    e.functionLatched = true;
    e.navigateOpenPage ("upBtn");
    EXPECT_EQ (p.currentSong.rowCount, 10);

    // A step key toggles the row's mute of its track in the mutes column only.
    e.songCursorRow = 3;
    e.songCursorColumn = 0;
    EXPECT_FALSE (e.pressSongStepKey (2));
    e.songCursorColumn = 5;
    EXPECT_TRUE (e.pressSongStepKey (2));
    EXPECT_EQ (p.currentSong.rows[3].muteMask, 0x0002);

    // FUNCTION with rec copies the song, with play clears it, with stop pastes it.
    e.functionLatched = true;
    EXPECT_TRUE (e.songClipboardCommand ("rec"));
    e.functionLatched = true;
    EXPECT_TRUE (e.songClipboardCommand ("play"));
    EXPECT_EQ (p.currentSong.rowCount, 1);
    EXPECT_EQ (e.songCursorRow, 0);
    e.functionLatched = true;
    EXPECT_TRUE (e.songClipboardCommand ("stop"));
    EXPECT_EQ (p.currentSong.rowCount, 10);
    EXPECT_FALSE (e.songClipboardCommand ("stop")); // FUNCTION is off again
}

TEST_F (NavigationTest, SongCellsClickDragAndWheel)
{
    auto& e = openEditor();
    auto& p = *processor;
    makeSong (4);
    e.songPageOpen = true;
    paintScreen();

    // A click on the repeats cell of row 3 puts the cursor there; dragging 9
    // pixels up adds 3 repeats, every 3 pixels back takes one off.
    const auto repeats = e.songCellBounds (2, 1);
    ASSERT_FALSE (repeats.isEmpty());
    const auto at = e.toComponentPoint (repeats.getCentre());
    ASSERT_TRUE (e.pressSongPage (veldo::test::mouseEventAt (e, at, juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (e.songCursorRow, 2);
    EXPECT_EQ (e.songCursorColumn, 1);
    EXPECT_TRUE (e.songValueDrag);
    EXPECT_TRUE (e.dragScreenPage (dragTo (at.translated (0.0f, -9.0f))));
    EXPECT_EQ (p.currentSong.rows[2].repeats, 4);
    EXPECT_TRUE (e.dragScreenPage (dragTo (at.translated (0.0f, -3.0f))));
    EXPECT_EQ (p.currentSong.rows[2].repeats, 2);
    e.endScreenDrag();
    // With Alt, 12 pixels make one step.
    ASSERT_TRUE (e.pressSongPage (veldo::test::mouseEventAt (e, at, juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (e.dragScreenPage (dragTo (at.translated (0.0f, -23.0f), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    EXPECT_EQ (p.currentSong.rows[2].repeats, 3);
    e.endScreenDrag();

    // The number cell moves the cursor without a value drag.
    paintScreen();
    EXPECT_TRUE (e.pressSongPage (pressAt (e.songCellBounds (0, -1).getCentre())));
    EXPECT_EQ (e.songCursorRow, 0);
    EXPECT_EQ (e.songCursorColumn, 1);
    EXPECT_FALSE (e.songValueDrag);
    EXPECT_FALSE (e.pressSongPage (pressAt ({ 10.0f, 10.0f })));

    // The wheel over a cell moves the cursor there and turns its value.
    paintScreen();
    const auto cell = e.toComponentPoint (e.songCellBounds (1, 1).getCentre());
    veldo::test::wheel (e, cell, 0.2f);
    EXPECT_EQ (e.songCursorRow, 1);
    EXPECT_EQ (p.currentSong.rows[1].repeats, 2);
    veldo::test::wheel (e, cell, 0.1f);
    EXPECT_EQ (p.currentSong.rows[1].repeats, 2);
    EXPECT_FLOAT_EQ (e.songWheelAccumulator, 0.5f);
    // Another cell starts the count again.
    veldo::test::wheel (e, e.toComponentPoint (e.songCellBounds (3, 1).getCentre()), 0.1f);
    EXPECT_EQ (e.songCursorRow, 3);
    EXPECT_FLOAT_EQ (e.songWheelAccumulator, 0.5f);
    EXPECT_EQ (p.currentSong.rows[3].repeats, 1);

    // A right click opens the row menu on that row.
    paintScreen();
    EXPECT_TRUE (e.pressSongPage (pressAt (e.songCellBounds (1, 0).getCentre(), juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier)));
    ASSERT_EQ (fake.menus.size(), 1u);
    EXPECT_NE (veldo::test::FakeSystem::menuItemId (fake.menus.back().menu, "Insert above"), 0);
    EXPECT_EQ (e.songCursorRow, 1);
}

TEST_F (NavigationTest, SongRowMenu)
{
    auto& e = openEditor();
    auto& p = *processor;
    e.songPageOpen = true;

    // One row: no Delete; the end row has no mutes.
    auto items = [] (const juce::PopupMenu& menu)
    {
        std::map<juce::String, bool> enabled;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            enabled[it.getItem().text] = it.getItem().isEnabled;
        return enabled;
    };
    auto single = items (e.openSongRowMenu (0));
    EXPECT_TRUE (single.count ("ROW 01"));
    EXPECT_TRUE (single["Insert above"]);
    EXPECT_FALSE (single["Delete"]);
    EXPECT_FALSE (single.count ("Mutes"));

    makeSong (6);
    p.currentSong.rows[4].muteMask = 0x0008;
    auto menu = e.openSongRowMenu (4);
    auto many = items (menu);
    EXPECT_TRUE (many.count ("ROW 05"));
    EXPECT_TRUE (many["Delete"]);
    EXPECT_TRUE (many.count ("Mutes"));
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == 613)
        {
            EXPECT_EQ (it.getItem().text, "4  MT");
            EXPECT_TRUE (it.getItem().isTicked);
        }

    // "Insert below" on row 4 (index 4) leaves the cursor on the row after it.
    e.showSongRowMenu (4);
    ASSERT_TRUE (fake.chooseMenuItem ("Insert below"));
    EXPECT_EQ (p.currentSong.rowCount, 7);
    EXPECT_EQ (e.songCursorRow, 5);
    e.showSongRowMenu (2);
    ASSERT_TRUE (fake.chooseMenuItem ("Insert above"));
    EXPECT_EQ (e.songCursorRow, 2);
    EXPECT_EQ (p.currentSong.rowCount, 8);
    e.showSongRowMenu (5);
    ASSERT_TRUE (fake.chooseMenuItem ("4  MT"));
    EXPECT_EQ (p.currentSong.rows[5].muteMask, 0x0000);
    e.showSongRowMenu (0);
    ASSERT_TRUE (fake.chooseMenuItem ("Delete"));
    EXPECT_EQ (p.currentSong.rowCount, 7);
    // Dismissing does nothing.
    e.showSongRowMenu (0);
    ASSERT_TRUE (fake.dismissMenu());
    EXPECT_EQ (p.currentSong.rowCount, 7);
}
