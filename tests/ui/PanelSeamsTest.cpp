// The panel's input as one: real clicks, keys, wheel turns and learned MIDI
// controls going from the dispatcher and the keyboard to the pages, the
// menus and the steps, with snapshots of the panel with its pages open.

#include "PanelTestSupport.h"

#include "machines/MachineCatalogue.h"
#include "ui/perso/TrackDef.h"

#include <algorithm>

using namespace veldo::test;

namespace
{

const juce::ModifierKeys rightClick (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier);

} // namespace

class PanelSeamsTest : public PanelTest
{
protected:
    /** Paints the panel once, so that the screen writes the areas and zones
        that presses look up; returns the picture. */
    juce::Image paintPanel() { return snapshotOf (*editor); }

    juce::Point<float> componentPoint (juce::Point<float> framePoint) { return editor->toComponentPoint (framePoint); }
};

TEST_F (PanelSeamsTest, FunctionAndSongOpenTheSongPageWhoseCellsMoveTheCursor)
{
    auto& p = makeProcessor();
    auto& song = p.currentSong;
    song.rowCount = 4;
    for (int r = 0; r < veldo::SongTable::maxRows; ++r)
    {
        song.rows[r] = {};
        if (r < 4)
            song.rows[r].pattern = (uint16_t) r;
    }
    auto& e = openEditor();

    clickElement (e, "functionBtn");
    ASSERT_TRUE (e.functionLatched);
    clickElement (e, "songBtn");
    EXPECT_TRUE (e.songPageOpen);
    EXPECT_FALSE (e.functionLatched);
    EXPECT_TRUE (p.currentSong.on);
    EXPECT_EQ (e.statusText, "SONG MODE -- EDIT SONG");

    paintPanel();
    const auto cell = e.songCellBounds (2, 0);
    ASSERT_FALSE (cell.isEmpty());
    EXPECT_EQ (e.songCursorRow, 0);
    click (e, componentPoint (cell.getCentre()));
    EXPECT_EQ (e.songCursorRow, 2);
    EXPECT_EQ (e.songCursorColumn, 0);

    // DOWN on the panel moves the cursor through the page; EXIT closes it.
    clickElement (e, "downBtn");
    EXPECT_EQ (e.songCursorRow, 3);
    writeSnapshot (paintPanel(), "seams-song-page.png");
    clickElement (e, "exitBtn");
    EXPECT_FALSE (e.songPageOpen);
}

TEST_F (PanelSeamsTest, PageButtonsOpenTheirPagesAndExitClosesEveryOneOfThem)
{
    auto& e = openEditor();

    clickElement (e, "songBtn");
    ASSERT_TRUE (e.machinePageOpen);
    writeSnapshot (paintPanel(), "seams-machine-page.png");
    // A click on the page's title zone steps its view.
    ASSERT_FALSE (e.machinePageZones.empty());
    const auto title = std::find_if (e.machinePageZones.begin(), e.machinePageZones.end(), [] (const auto& z)
        { return z.id == 0; });
    ASSERT_NE (title, e.machinePageZones.end());
    click (e, componentPoint ({ title->x + 0.5f * title->w, title->y + 0.5f * title->h }));
    EXPECT_EQ (e.machinePageView, 1);

    clickElement (e, "tempoBtn");
    EXPECT_TRUE (e.tempoPageOpen);
    EXPECT_FALSE (e.machinePageOpen);
    writeSnapshot (paintPanel(), "seams-tempo-page.png");

    clickElement (e, "functionBtn");
    clickElement (e, "pageBtn");
    EXPECT_TRUE (e.lfoPageOpen);
    EXPECT_FALSE (e.tempoPageOpen);
    EXPECT_TRUE (processor->globalPageShown.load());
    writeSnapshot (paintPanel(), "seams-lfo-page.png");

    clickElement (e, "exitBtn");
    EXPECT_FALSE (e.lfoPageOpen || e.tempoPageOpen || e.machinePageOpen || e.songPageOpen || e.masterFxPageOpen);
    EXPECT_FALSE (processor->globalPageShown.load());

    // FUNCTION + TEMPO is still a tap, not the page.
    clickElement (e, "functionBtn");
    clickElement (e, "tempoBtn");
    EXPECT_FALSE (e.tempoPageOpen);
    EXPECT_EQ (e.statusText, "TAP...");
}

TEST_F (PanelSeamsTest, ARightClickOnAKnobOpensItsMenuWhoseChoiceActs)
{
    auto& e = openEditor();
    click (e, centreOf (e, "data1"), rightClick);
    ASSERT_EQ (fake.menus.size(), 1u);

    const auto entries = e.addKnobMenuItems (0);
    const auto item = std::find_if (entries.begin(), entries.end(), [] (const auto& entry)
        { return entry.enabled && entry.id >= 0 && entry.text.isNotEmpty(); });
    ASSERT_NE (item, entries.end());
    EXPECT_EQ (FakeSystem::menuItemId (fake.menus.back().menu, item->text), item->id + 1);

    // The knob picture on the screen opens the same menu.
    paintPanel();
    ASSERT_FALSE (e.screenKnobAreas[0].isEmpty());
    click (e, componentPoint (e.screenKnobAreas[0].getCentre()), rightClick);
    ASSERT_EQ (fake.menus.size(), 2u);
    EXPECT_EQ (FakeSystem::menuItemId (fake.menus.back().menu, item->text), item->id + 1);
}

TEST_F (PanelSeamsTest, LearnedPressesOfRowsWithAndWithoutAreaAct)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    // ALT has no place on the panel: the learned note cycles the pads' mode.
    ASSERT_FALSE (p.padMode.load());
    e.executeControl ("altBtn", 0, 100);
    e.executeControl ("altBtn", 1, 0);
    EXPECT_TRUE (p.padMode.load());
    EXPECT_TRUE (e.statusText.contains ("THE 16 STEPS")) << e.statusText;

    e.executeControl ("play", 0, 100);
    e.executeControl ("play", 1, 0);
    EXPECT_TRUE (p.sequencer.isPlaying());
    e.executeControl ("stop", 2, 127);
    e.executeControl ("stop", 2, 0);
    EXPECT_FALSE (p.sequencer.isPlaying());

    // In MIDI learn mode a learned press still acts and learns nothing.
    p.setMidiLearnMode (true);
    e.executeControl ("play", 0, 100);
    e.executeControl ("play", 1, 0);
    EXPECT_TRUE (p.sequencer.isPlaying());
    EXPECT_FALSE (e.statusText.startsWith ("LEARN")) << e.statusText;
    EXPECT_FALSE (e.syntheticPress);
}

TEST_F (PanelSeamsTest, CtrlCOverAStepKeyCopiesTheStep)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    p.gridEdit.store (true);
    auto& track = p.patternBank[(size_t) p.currentPattern].tracks[0];
    track.steps[2].on = 1;
    track.steps[2].probability = 30;

    fake.pointer = centreOf (e, "step3");
    EXPECT_TRUE (pressKey (e, fake, juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 'c')));
    releaseKey (e, fake, juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 'c'));
    EXPECT_EQ (p.clipboard.kind, VeldoAudioProcessor::ClipKind::step);
    EXPECT_EQ (p.clipboard.step.probability, 30);
    EXPECT_EQ (e.flashElement, "step3");

    fake.pointer = centreOf (e, "step9");
    EXPECT_TRUE (pressKey (e, fake, juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 'v')));
    releaseKey (e, fake, juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 'v'));
    EXPECT_EQ (track.steps[8].probability, 30);
}

TEST_F (PanelSeamsTest, TheWheelOverTheScreensMachineNameStepsTheMachine)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    const int track = p.selectedTrack.load();
    const auto list = veldo::machinesForTrackCategory (veldo::trackCategoryOfTrack (track));
    ASSERT_GE (list.size(), 2u);
    p.setTrackMachine (track, list.front());
    p.serviceAndRefresh();

    paintPanel();
    ASSERT_FALSE (e.screenMachineArea.isEmpty());
    const auto name = componentPoint (e.screenMachineArea.getCentre());

    // Turns add up to a tenth of a detent before the machine steps.
    wheel (e, name, -0.05f);
    p.serviceAndRefresh();
    EXPECT_EQ (p.trackMachine[(size_t) track].load(), list.front());
    wheel (e, name, -0.06f);
    p.serviceAndRefresh();
    EXPECT_EQ (p.trackMachine[(size_t) track].load(), list[1]);
    EXPECT_TRUE (e.statusText.startsWith ("MACHINE: ")) << e.statusText;

    wheel (e, name, 0.5f);
    p.serviceAndRefresh();
    EXPECT_EQ (p.trackMachine[(size_t) track].load(), list.front());
}
