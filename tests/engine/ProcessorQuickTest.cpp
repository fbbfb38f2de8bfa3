// Quick track actions and RELOAD: the ranges of the random actions, clearing
// and resetting, their undo points, and a reload that keeps the playing and
// the queued pattern.

#include "ProcessorTestRig.h"

#include "support/TempHome.h"

using namespace veldo;
using namespace veldo::test;

namespace
{
// Runs the quick track actions and the preset reload on the rig's processor, and reads the outcome
// from the current pattern's tracks and from normalised parameter values. The step actions depend
// on the view state: track length, shown page and whole-track switch decide which steps they
// touch, so the tests set these before acting. Random results are checked by range and by what
// must stay put, and undo is checked against values taken just before the action. The reload test
// needs a saved preset, a running sequencer and a queued pattern, set up in that order.
class ProcessorQuickTest : public ProcessorRigTest
{
protected:
    float normalised (const juce::String& id) { return p().parameterTree.getParameter (id)->getValue(); }
    // Looks up the current pattern on each call and returns a reference into the live bank, so
    // writes through it are real edits and reads after an undo see the restored steps.
    PatternTrack& track (int t) { return p().patternBank[(size_t) p().currentPattern].tracks[(size_t) t]; }
};
} // namespace

TEST_F (ProcessorQuickTest, RandomStepsDrawOnlyTheShownStepsFirstOneOn)
{
    track (0).length = 12;
    track (0).steps[13].on = 1; // beyond the length: not shown
    p().shownPage.store (1); // a track of 12 steps has one page
    // The pair is first step and count. Page 1 would start at step 16, past a length of 12, so the
    // range falls back to page 0 and is cut to 12 steps.
    EXPECT_EQ (p().pageViewRange (0), std::make_pair (0, 12));

    // Repeated because one random draw could meet the limits by luck.
    for (int round = 0; round < 20; ++round)
    {
        p().randomiseTrackSteps (0);
        EXPECT_EQ (track (0).steps[0].on, 1);
        for (int s = 0; s < 12; ++s)
            if (track (0).steps[(size_t) s].on)
            {
                EXPECT_GE (track (0).steps[(size_t) s].velocity, 0.55f);
                EXPECT_LE (track (0).steps[(size_t) s].velocity, 1.0f);
            }
        EXPECT_EQ (track (0).steps[13].on, 1);
    }

    // One undo takes the last draw back whole.
    std::array<uint8_t, 16> before {};
    // Taken after the twentieth draw, so the undo below must remove the twenty-first alone and not
    // the earlier ones. All 16 steps are compared, including the four that aren't shown.
    for (int s = 0; s < 16; ++s)
        before[(size_t) s] = track (0).steps[(size_t) s].on;
    p().randomiseTrackSteps (0);
    p().undo();
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (track (0).steps[(size_t) s].on, before[(size_t) s]) << s;

    // Page view on a long track: only the shown page.
    track (1).length = 40;
    p().shownPage.store (2);
    // Page 2 starts at 2 * 16 = 32, and a length of 40 leaves 8 steps on it.
    EXPECT_EQ (p().pageViewRange (1), std::make_pair (32, 8));
    p().shownPage.store (3);
    // Page 3 would start at 48, past the end, so the last page that has steps is used instead.
    EXPECT_EQ (p().pageViewRange (1), std::make_pair (32, 8));
    p().wholeTrackView.store (true);
    // The whole-track view ignores the shown page, which is still 3 here.
    EXPECT_EQ (p().pageViewRange (1), std::make_pair (0, 40));
}

TEST_F (ProcessorQuickTest, ClearingResetsTheShownStepsOrTheWholeTrack)
{
    for (int s = 0; s < 64; ++s)
    {
        track (2).steps[(size_t) s].on = 1;
        track (2).steps[(size_t) s].velocity = 0.3f;
        setStepLock (track (2).steps[(size_t) s], 0, 0.5f);
    }

    p().shownPage.store (0);
    p().clearTrackSteps (2);
    EXPECT_EQ (track (2).steps[15].on, 0);
    EXPECT_EQ (track (2).steps[15].lockCount, 0);
    // A cleared step gets a velocity of 0.8 back, not zero, so it is ready to sound when switched
    // on again.
    EXPECT_FLOAT_EQ (track (2).steps[15].velocity, 0.8f);
    EXPECT_EQ (track (2).steps[16].on, 1) << "a step beyond the length is not shown";

    p().wholeTrackView.store (true);
    // In the whole-track view clearing runs through all 64 stored steps, so step 16, spared above,
    // goes too.
    p().clearTrackSteps (2);
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ (track (2).steps[(size_t) s].on, 0) << s;

    // Out-of-range tracks do nothing.
    for (const int t : { -1, 16 })
    {
        p().clearTrackSteps (t);
        p().randomiseTrackSteps (t);
        p().randomiseTrackFx (t);
        p().toggleTrackMute (t);
    }
}

TEST_F (ProcessorQuickTest, RandomEffectsStayInRangeAndOneUndoRevertsThemTogether)
{
    const auto drive = trackParamIdDrive (4), cutoff = trackParamIdCutoff (4), res = trackParamIdRes (4);
    // Puts the three effects on known values first, so that the undo has a fixed point to return
    // to.
    p().resetTrackFx (4);
    const float d0 = normalised (drive), c0 = normalised (cutoff), r0 = normalised (res);
    EXPECT_FLOAT_EQ (d0, p().parameterTree.getParameter (drive)->getDefaultValue());

    p().randomiseTrackFx (4);
    for (const auto& id : { drive, cutoff, res })
    {
        EXPECT_GE (normalised (id), 0.0f);
        EXPECT_LT (normalised (id), 1.0f);
    }
    // One changed value is enough, since a random draw may land on an old value by chance.
    EXPECT_TRUE (normalised (drive) != d0 || normalised (cutoff) != c0 || normalised (res) != r0);

    // A single undo has to bring back all three parameters, so the action may set only one undo
    // point for them.
    p().undo();
    EXPECT_FLOAT_EQ (normalised (drive), d0);
    EXPECT_FLOAT_EQ (normalised (cutoff), c0);
    EXPECT_FLOAT_EQ (normalised (res), r0);
}

TEST_F (ProcessorQuickTest, RandomSoundSparesInputMachinesButNotInsertEffects)
{
    struct Case
    {
        const char* machine;
        bool randomised;
    };
    for (const Case c : { Case { "an_kick", true }, Case { "nb_comb", true }, Case { "rm_rec", false } })
    {
        SCOPED_TRACE (c.machine);
        p().setTrackMachine (5, machineIndex (c.machine));
        p().resetTrackSound (5);
        const auto& info = machineDef (machineIndex (c.machine)).info;
        for (int k = 0; k < info.count; ++k)
            EXPECT_FLOAT_EQ (normalised (trackParamIdP (5, k)), juce::jlimit (0.0f, 1.0f, info.params[(size_t) k].defaultValue));

        p().randomiseTrackSound (5);
        bool changed = false;
        for (int k = 0; k < info.count; ++k)
        {
            const float v = normalised (trackParamIdP (5, k));
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
            // The tolerance keeps float rounding from counting as a change. One parameter that
            // moved is enough for true, while false means each one stayed at its default.
            changed = changed || std::abs (v - juce::jlimit (0.0f, 1.0f, info.params[(size_t) k].defaultValue)) > 1e-4f;
        }
        EXPECT_EQ (changed, c.randomised);
    }
}

TEST_F (ProcessorQuickTest, MuteTogglesAndPitchLocksNeedAPitchParameter)
{
    const auto mute = trackParamIdMute (6);
    p().toggleTrackMute (6);
    EXPECT_EQ (normalised (mute), 1.0f);
    p().toggleTrackMute (6);
    EXPECT_EQ (normalised (mute), 0.0f);

    // "ut_noise" has no pitch; "ut_sine" has one.
    p().setTrackMachine (6, machineIndex ("ut_noise"));
    EXPECT_FALSE (p().setStepPitchLockFromNote (6, 4, 72));
    // A refused note must not switch the step on either.
    EXPECT_EQ (track (6).steps[4].on, 0);

    p().setTrackMachine (6, machineIndex ("ut_sine"));
    const auto& info = machineDef (machineIndex ("ut_sine")).info;
    int k = -1;
    // Stops at the first match, because the condition also needs k to be negative.
    for (int i = 0; i < info.count && k < 0; ++i)
        if (juce::String (info.params[(size_t) i].id) == "pitch")
            k = i;
    // Must stop the test here: k is used as a parameter index below.
    ASSERT_GE (k, 0);
    EXPECT_TRUE (p().setStepPitchLockFromNote (6, 4, 60));
    ASSERT_EQ (track (6).steps[4].on, 1);
    ASSERT_NE (findStepLock (track (6).steps[4], k), nullptr);
    // Note 60 transposes by nothing, so the lock holds the track's own pitch value.
    EXPECT_NEAR (findStepLock (track (6).steps[4], k)->value, normalised (trackParamIdP (6, k)), 1e-4f);
    // Steps run from 0 to 63, so 64 is the first one refused.
    EXPECT_FALSE (p().setStepPitchLockFromNote (6, 64, 60));
}

TEST_F (ProcessorQuickTest, ReloadTriggersAreStoredAndCleared)
{
    p().setReloadKey (82);
    p().setReloadScope (2);
    p().reloadNote.store (50);
    EXPECT_EQ (p().reloadKey, 82);
    EXPECT_EQ (p().reloadScope, 2);
    p().setReloadScope (7);
    // An invalid scope is ignored and the earlier 2 stays, rather than being clamped.
    EXPECT_EQ (p().reloadScope, 2);
    p().clearReloadTriggers();
    // The two triggers have different empty values: -1 for the note, since 0 is a valid MIDI note,
    // and 0 for the key.
    EXPECT_EQ (p().reloadNote.load(), -1);
    EXPECT_EQ (p().reloadKey, 0);
}

TEST_F (ProcessorQuickTest, ReloadKeepsThePlayingAndTheQueuedPattern)
{
    EXPECT_FALSE (p().reloadCurrentPreset()) << "no current preset";

    int result = -1;
    // Switched on before saving, so the preset file holds this step and the reload can bring it
    // back.
    p().patternBank[3].tracks[0].steps[0].on = 1;
    const auto kit = p().savePresetUnderName ("Reload Kit", &result);
    ASSERT_EQ (result, 0);

    // Play pattern A02, queue A04.
    rig->prepare();
    // Selected while stopped, so pattern 1 becomes current at once. The same call made later,
    // during playback in change mode 1, only queues its pattern.
    p().selectPattern (1);
    p().setPatternChangeMode (1);
    rig->param ("seq_on", 1.0f);
    p().sequencer.setPlaying (true);
    rig->render (512);
    // No block is rendered after this, so the queued pattern can't take over before the checks.
    p().selectPattern (3);
    ASSERT_EQ (p().currentPattern, 1);
    ASSERT_EQ (p().pendingPattern, 3);

    p().patternBank[3].tracks[0].steps[0].on = 0; // an edit the reload undoes
    p().setReloadScope (kPresetLoadPatterns);
    const int reloads = p().reloadCount;
    ASSERT_TRUE (p().reloadCurrentPreset());
    EXPECT_EQ (p().reloadCount, reloads + 1);
    EXPECT_EQ (p().currentPattern, 1);
    EXPECT_EQ (p().pendingPattern, 3);
    EXPECT_EQ (p().patternBank[3].tracks[0].steps[0].on, 1);
    // Back at -1 once the reload is done, so no kept pattern lingers for a later load.
    EXPECT_EQ (p().keptPatternOnReload, -1);
    EXPECT_EQ (p().currentPresetFile, kit);

    // A preset that no longer loads changes nothing.
    ASSERT_TRUE (kit.replaceWithText ("not xml"));
    EXPECT_FALSE (p().reloadCurrentPreset());
    EXPECT_EQ (p().reloadCount, reloads + 1);
}
