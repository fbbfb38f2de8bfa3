// Learned MIDI controls on the panel: presses and releases by name (counted
// once, rows without area included, unknown names ignored), the wheel as a
// relative controller, the level and master knobs and the data knobs after
// soft takeover, and the switch of MIDI learn mode.

#include "PanelTestSupport.h"

#include "engine/ParameterLayout.h"

#include <utility>

namespace
{

using namespace veldo::test;

/** What the panel's dispatcher was handed by name. */
struct Press
{
    juce::String name;
    bool down;
    bool synthetic;
    bool operator== (const Press& other) const { return name == other.name && down == other.down && synthetic == other.synthetic; }
};

std::ostream& operator<< (std::ostream& out, const Press& press)
{
    return out << press.name << (press.down ? " down" : " up") << (press.synthetic ? "" : " (not synthetic)");
}

std::vector<Press>& recordPresses (SkinEditor& editor)
{
    static std::vector<Press> presses;
    presses.clear();
    editor.pressedByName = [&editor] (const SkinElement& element, bool down)
    { presses.push_back ({ element.name, down, editor.syntheticPress }); };
    return presses;
}

float plainValue (VeldoAudioProcessor& p, const juce::String& id)
{
    return p.parameterTree.getRawParameterValue (id)->load();
}

void setPlainValue (VeldoAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameterTree.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float normalised (VeldoAudioProcessor& p, const juce::String& id)
{
    return p.parameterTree.getParameter (id)->getValue();
}

} // namespace

TEST_F (PanelTest, LearnedControlsPressOnceAndReleaseOnlyAfterAPress)
{
    openEditor();
    auto& presses = recordPresses (*editor);
    auto& e = *editor;

    struct Case
    {
        const char* control;
        std::vector<std::pair<int, int>> events; // kind, value
        std::vector<Press> expected;
    };
    const std::vector<Case> cases {
        // Notes: a repeated note-on is ignored, a note-off releases once.
        { "play", { { 0, 100 }, { 0, 90 }, { 1, 0 }, { 1, 0 } }, { { "play", true, true }, { "play", false, true } } },
        // A note-off with no note-on before it does nothing.
        { "stop", { { 1, 0 } }, {} },
        // Controllers: 64..127 press, 0..63 release; a stream above 63 presses once.
        { "rec", { { 2, 100 }, { 2, 127 }, { 2, 64 }, { 2, 30 }, { 2, 10 }, { 2, 64 }, { 2, 63 } },
            { { "rec", true, true }, { "rec", false, true }, { "rec", true, true }, { "rec", false, true } } },
        // Rows that exist only to be addressed act by name.
        { "altBtn", { { 0, 100 }, { 1, 0 } }, { { "altBtn", true, true }, { "altBtn", false, true } } },
        { "lfoBtn", { { 2, 127 } }, { { "lfoBtn", true, true } } },
        { "bankBtn", { { 0, 1 }, { 1, 0 } }, { { "bankBtn", true, true }, { "bankBtn", false, true } } },
        // A name the table lacks does nothing.
        { "nosuchBtn", { { 0, 100 }, { 1, 0 } }, {} },
        { "Play", { { 0, 100 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        presses.clear();
        for (const auto& [kind, value] : c.events)
            e.executeControl (c.control, kind, value);
        EXPECT_EQ (presses, c.expected);
        EXPECT_FALSE (e.syntheticPress);
    }
    EXPECT_EQ (e.midiHeldControls, juce::StringArray ({ "lfoBtn" }));

    // The rows handed over are the table's own, zero-size ones included.
    presses.clear();
    e.pressControlByName ("bankGroupLed", true);
    e.pressControlByName ("nosuch", true);
    ASSERT_EQ (presses.size(), 1u);
    EXPECT_EQ (SkinEditor::findElement ("bankGroupLed")->hasArea(), false);
    e.pressedByName = nullptr;
}

TEST_F (PanelTest, LearnedControlsArriveFromTheProcessor)
{
    auto& p = makeProcessor();
    openEditor();
    auto& presses = recordPresses (*editor);

    VeldoAudioProcessor::LearnEvent on, off;
    on.command = off.command = (uint16_t) p.controlIndex ("play");
    on.kind = 0;
    on.value = 100;
    off.kind = 1;
    p.dispatchLearnedCommand (on);
    p.dispatchLearnedCommand (off);
    EXPECT_EQ (presses, std::vector<Press> ({ { "play", true, true }, { "play", false, true } }));
    editor->pressedByName = nullptr;
}

TEST_F (PanelTest, TopBarControlsGoToTheTopBarAndNeverToThePanel)
{
    openEditor();
    auto& e = *editor;
    auto& presses = recordPresses (e);

    // Without the bar's hooks nothing happens.
    e.barPressFill = nullptr;
    e.barPresser = nullptr;
    e.executeControl ("bar:save", 0, 100);

    std::vector<std::pair<juce::String, bool>> fills;
    juce::StringArray fired;
    e.barPressFill = [&] (const juce::String& control, bool down)
    {
        fills.emplace_back (control, down);
        return control == "bar:fill";
    };
    e.barPresser = [&] (const juce::String& control)
    {
        fired.add (control);
        return true;
    };
    e.executeControl ("bar:fill", 0, 100);
    e.executeControl ("bar:fill", 1, 0);
    e.executeControl ("bar:save", 2, 127);
    e.executeControl ("bar:save", 2, 0);
    EXPECT_EQ (fills.size(), 4u);
    EXPECT_EQ (fills[0], std::make_pair (juce::String ("bar:fill"), true));
    EXPECT_EQ (fills[1], std::make_pair (juce::String ("bar:fill"), false));
    EXPECT_EQ (fired, juce::StringArray ({ "bar:save" }));
    EXPECT_TRUE (presses.empty());
    e.pressedByName = nullptr;
}

TEST_F (PanelTest, WheelControllerTurnsTheTempoTheSwingOrTheSongCell)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    struct Case
    {
        int value;
        float from, to;
    };
    const std::vector<Case> bpm {
        { 1, 120.0f, 121.0f },
        { 63, 120.0f, 183.0f },
        { 127, 120.0f, 119.0f },
        { 65, 120.0f, 57.0f },
        { 65, 60.0f, 20.0f }, // -63, held at the range's start
        { 1, 300.0f, 300.0f },
        { 64, 120.0f, 120.0f },
        { 0, 120.0f, 120.0f },
    };
    for (const auto& c : bpm)
    {
        SCOPED_TRACE (c.value);
        setPlainValue (p, "seq_bpm", c.from);
        e.executeControl ("wheel", 2, c.value);
        EXPECT_NEAR (plainValue (p, "seq_bpm"), c.to, 0.02f);
    }

    // A note on the wheel only repaints.
    setPlainValue (p, "seq_bpm", 120.0f);
    fake.repaints.clear();
    e.executeControl ("wheel", 0, 100);
    EXPECT_NEAR (plainValue (p, "seq_bpm"), 120.0f, 0.02f);
    EXPECT_FALSE (fake.repaints.empty());

    // SWING mode: half a percent per detent.
    e.swingMode = true;
    setPlainValue (p, "seq_swing", 55.0f);
    e.executeControl ("wheel", 2, 3);
    EXPECT_NEAR (plainValue (p, "seq_swing"), 56.5f, 0.06f);
    e.executeControl ("wheel", 2, 126);
    EXPECT_NEAR (plainValue (p, "seq_swing"), 55.5f, 0.06f);
    e.executeControl ("wheel", 2, 100);
    EXPECT_NEAR (plainValue (p, "seq_swing"), 50.0f, 0.06f);
    EXPECT_NEAR (plainValue (p, "seq_bpm"), 120.0f, 0.02f);
    e.swingMode = false;

    // The SONG page open: the cell under the cursor, one unit per detent.
    veldo::SongTable song {};
    song.rowCount = 1;
    song.rows[0].pattern = 5;
    p.setSong (song);
    e.songPageOpen = true;
    e.songCursorRow = 0;
    e.executeControl ("wheel", 2, 3);
    EXPECT_EQ (p.currentSong.rows[0].pattern, 8);
    e.executeControl ("wheel", 2, 126);
    EXPECT_EQ (p.currentSong.rows[0].pattern, 6);
    EXPECT_NEAR (plainValue (p, "seq_bpm"), 120.0f, 0.02f);
}

TEST_F (PanelTest, LevelAndMasterFollowTheirControllersAfterSoftTakeover)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    p.selectedTrack.store (3);
    const auto level = veldo::trackParamIdLevel (3);

    for (const auto& [control, id] : { std::make_pair (juce::String ("level"), level), std::make_pair (juce::String ("master"), juce::String ("master_gain")) })
    {
        SCOPED_TRACE (control);
        p.setParameterNormalised (id, 0.8f);
        p.syncLevelMasterPickup (control);
        const float before = normalised (p, id);

        // Far below the value: refused, nothing moves.
        e.executeControl (control, 2, 10);
        EXPECT_EQ (normalised (p, id), before);
        // Passing over the value catches it; from then on the knob follows.
        e.executeControl (control, 2, 120);
        EXPECT_NEAR (normalised (p, id), 120.0f / 127.0f, 1.0e-3f);
        e.executeControl (control, 2, 50);
        EXPECT_NEAR (normalised (p, id), 50.0f / 127.0f, 1.0e-3f);
        // A note does nothing but repaint.
        e.executeControl (control, 0, 127);
        EXPECT_NEAR (normalised (p, id), 50.0f / 127.0f, 1.0e-3f);
    }
    // The level is the selected track's.
    EXPECT_NEAR (normalised (p, veldo::trackParamIdLevel (0)), p.parameterTree.getParameter (veldo::trackParamIdLevel (0))->getDefaultValue(), 1.0e-4f);

    // Without takeover the controller acts at once.
    p.setPickup (false);
    e.executeControl ("level", 2, 0);
    EXPECT_NEAR (normalised (p, level), 0.0f, 1.0e-4f);
}

TEST_F (PanelTest, DataKnobControllersTurnAfterSoftTakeover)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    p.synthPage.store (1); // a track-effect page: every track takes part in an all-tracks move
    for (int t = 0; t < 16; ++t)
        p.setParameterNormalised (p.knobParamId (0, t), 0.3f);
    const auto selectedId = p.knobParamIdForSelectedTrack (0);
    ASSERT_TRUE (selectedId.isNotEmpty());

    // A held step and a refused value: no change, and the hold counts as used.
    e.heldStep = 4;
    e.executeKnob (0, 0.9f);
    EXPECT_NEAR (normalised (p, selectedId), 0.3f, 1.0e-4f);
    EXPECT_TRUE (e.holdEdited);
    e.heldStep = -1;
    e.holdEdited = false;

    // Shift held and no step: every track taking part moves.
    p.knobPickups[0].reset();
    fake.shift = true;
    e.executeKnob (0, 0.32f);
    for (int t = 0; t < 16; ++t)
        EXPECT_NEAR (normalised (p, p.knobParamId (0, t)), 0.32f, 0.01f) << t;
    fake.shift = false;

    // Otherwise only the selected track's knob turns.
    e.executeKnob (0, 0.34f);
    EXPECT_NEAR (normalised (p, selectedId), 0.34f, 0.01f);
    EXPECT_NEAR (normalised (p, p.knobParamId (0, 5)), 0.32f, 0.01f);

    // Knobs outside 0..7 are ignored.
    e.executeKnob (8, 1.0f);
    e.executeKnob (-1, 1.0f);
}

TEST_F (PanelTest, MidiLearnModeSwitchesWithItsStatus)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.toggleMidiLearnMode();
    EXPECT_TRUE (p.midiLearnMode);
    EXPECT_EQ (e.statusText, "MIDI LEARN");
    EXPECT_EQ (e.statusFrames, 45);
    e.toggleMidiLearnMode();
    EXPECT_FALSE (p.midiLearnMode);
    EXPECT_EQ (e.statusText, "LEARN OFF");
}
