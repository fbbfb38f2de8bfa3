// Knob pickup: a MIDI knob acts only once it has caught the parameter, and
// lets go when the parameter is moved elsewhere.

#include "ProcessorMidiTestSupport.h"

#include "support/TempHome.h"

using namespace veldo;
using namespace veldo::test;

using ProcessorPickup = ProcessorRigTest;

TEST_F (ProcessorPickup, AKnobCatchesByComingCloseOrPassingOverAndLetsGoWhenTheValueMoves)
{
    struct Move
    {
        float knob, param;
        bool allowed;
    };
    // Data knob A, its parameter at 0.2 unless moved elsewhere.
    const std::vector<Move> moves {
        { 0.9f, 0.2f, false }, // far away
        { 0.5f, 0.2f, false }, // nearer, still on the same side
        { 0.1f, 0.2f, true }, // jumped over it
        { 0.3f, 0.2f, true }, // caught: every move counts
        { 0.6f, 0.21f, true }, // moved elsewhere by less than 0.02
        { 0.6f, 0.7f, false }, // moved elsewhere by more: must catch again
        { 0.69f, 0.7f, true }, // within 3/127
    };
    auto& state = p().knobPickups[0];
    for (size_t i = 0; i < moves.size(); ++i)
    {
        const auto& m = moves[i];
        EXPECT_EQ (p().pickupAllows (0, "A", m.knob, m.param), m.allowed) << i;
        if (m.allowed)
            state.target = m.param; // the caller applied it
    }
}

TEST_F (ProcessorPickup, ARefusedMoveShowsWhereTheKnobAndTheValueAre)
{
    const auto& readout = p().knobReadout;
    EXPECT_FALSE (p().pickupAllows (0, "A", 0.9f, 0.2f));
    EXPECT_EQ (readout.text, "A 114>25");
    EXPECT_EQ (readout.shortText, "A 114>25");
    EXPECT_EQ (readout.counter, 1);

    p().postKnobReadout ("MIDI: A VERY LONG DEVICE NAME", {});
    EXPECT_EQ (readout.shortText, "MIDI: A VER");

    // Pickup off: every move counts and nothing is shown.
    p().setPickup (false);
    EXPECT_TRUE (p().pickupAllows (0, "A", 0.9f, 0.2f));
    EXPECT_TRUE (p().dataKnobPickup (1, 1.0f, -1, false));
    EXPECT_EQ (readout.counter, 2);
    EXPECT_TRUE (VeldoAudioProcessor::midiLearnFile().loadFileAsString().contains ("pickup=\"0\""));
}

TEST_F (ProcessorPickup, DataKnobsCatchTheirParameterAndStartAgainOnANewCc)
{
    rig->setMachine (0, "ut_imp");
    p().serviceMachinesNow();
    p().selectedTrack.store (0);
    const auto id = p().knobParamId (0, 0);
    ASSERT_TRUE (id.isNotEmpty());
    auto* param = p().parameterTree.getParameter (id);
    param->setValueNotifyingHost (0.5f);

    p().knobCc[0].store (20);
    EXPECT_FALSE (p().dataKnobPickup (0, 0.9f, -1, false));
    EXPECT_TRUE (p().dataKnobPickup (0, 0.3f, -1, false)); // passed over 0.5
    EXPECT_EQ (p().knobPickups[0].boundCc, 20);

    // Another CC: the knob's state starts again.
    p().knobCc[0].store (21);
    EXPECT_FALSE (p().dataKnobPickup (0, 0.9f, -1, false));
    EXPECT_EQ (p().knobPickups[0].boundCc, 21);

    // A held step's lock is the value to catch.
    p().patternBank[(size_t) p().currentPattern].tracks[0].steps[2].on = 1;
    ASSERT_TRUE (setStepLock (p().patternBank[(size_t) p().currentPattern].tracks[0].steps[2], 0, 0.9f));
    EXPECT_FLOAT_EQ (p().dataKnobTargetValue (0, 2, false), 0.9f);
    EXPECT_FLOAT_EQ (p().dataKnobTargetValue (0, -1, false), 0.5f);

    // A knob with nothing behind it on the page is always accepted.
    // (ut_imp has four parameters, then RTRG and RTIM: knob 8 is empty.)
    ASSERT_TRUE (p().knobParamId (7, 0).isEmpty());
    EXPECT_LT (p().dataKnobTargetValue (7, -1, false), 0.0f);
    EXPECT_TRUE (p().dataKnobPickup (7, 0.0f, -1, false));
    EXPECT_TRUE (p().dataKnobPickup (7, 1.0f, -1, false));
}

TEST_F (ProcessorPickup, ALearnedLevelControllerWithoutAnEditorActsOnlyOnceCaught)
{
    rig->prepare();
    p().selectedTrack.store (3);
    p().ccCommand[7].store (p().controlIndex ("level"));
    auto* level = p().parameterTree.getParameter ("s4_level");
    ASSERT_NE (level, nullptr);
    level->setValueNotifyingHost (0.5f);
    const float start = level->getValue();

    const auto turn = [&] (int value)
    {
        rig->render (256, { { 0, cc (7, value) } });
        p().drainLearnEvents();
        return level->getValue();
    };
    EXPECT_EQ (turn (120), start);
    EXPECT_EQ (p().knobReadout.text, "LEV 120>64");
    EXPECT_EQ (turn (100), start);
    EXPECT_NEAR (turn (62), 62.0f / 127.0f, 1.0e-3f); // passed over the value
    EXPECT_NEAR (turn (10), 10.0f / 127.0f, 1.0e-3f);

    // Other controls do nothing without an editor.
    p().ccCommand[8].store (p().controlIndex ("step1"));
    rig->render (256, { { 0, cc (8, 127) } });
    p().drainLearnEvents();
    EXPECT_NEAR (level->getValue(), 10.0f / 127.0f, 1.0e-3f);
}
