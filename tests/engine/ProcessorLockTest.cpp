// Knob bindings on the processor's pages, step locks (held step, live
// recording, knob gestures), clearing and random locks, and pattern
// overrides.

#include "ProcessorTestRig.h"

#include "machines/MachineCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace veldo::test
{
namespace
{
// Checks how knobs map to parameters and how their values become step locks or pattern overrides.
// Most tests prepare a rig, choose machines by their parameter count, edit the pattern bank
// directly, call the processor and read the locks back from the bank. The sequencer plays a copy
// of its own, so where publishing matters the test first renders blocks and runs the timer work,
// then inspects that copy. Pages, selected track, playing position and gesture snapshot are shared
// processor state, so the order of calls within a test matters.
bool hasRetrig (const MachineInfo& info)
{
    for (int k = 0; k < info.count; ++k)
        if (info.params[(size_t) k].id != nullptr && std::strcmp (info.params[(size_t) k].id, "retrig") == 0)
            return true;
    return false;
}

/** The first catalogue machine with count parameters and no retrig of its own. */
int machineWithParams (int count)
{
    // Input machines are passed over, as are those with a retrig parameter, because both would
    // change what the knobs after the machine's own parameters show.
    for (int i = 0; i < machineCount(); ++i)
        if (machineDef (i).info.count == count && !hasRetrig (machineDef (i).info) && !isInputMachine (i))
            return i;
    // The ASSERT macros need a function returning void, so the failure is recorded and index 0 is
    // returned to let the caller go on.
    ADD_FAILURE() << "no machine with " << count << " parameters";
    return 0;
}

// Finds the first catalogue machine that has a retrig parameter among its own. If there is none,
// the test is marked failed and index 0 is returned.
int machineWithOwnRetrig()
{
    for (int i = 0; i < machineCount(); ++i)
        if (hasRetrig (machineDef (i).info))
            return i;
    ADD_FAILURE() << "no machine with its own retrig";
    return 0;
}

const Step& stepOf (const VeldoAudioProcessor& p, int pattern, int track, int step)
{
    return p.patternBank[(size_t) pattern].tracks[(size_t) track].steps[(size_t) step];
}

// Gives write access to the bank itself. Changes made this way skip the processor's rules: the
// track does not grow, the step is not turned on and nothing is published.
Step& stepOf (VeldoAudioProcessor& p, int pattern, int track, int step)
{
    return p.patternBank[(size_t) pattern].tracks[(size_t) track].steps[(size_t) step];
}

// Returns -1 when the step has no such lock. Lock values lie between 0 and 1, so the two cases
// cannot be confused.
float lockOf (const VeldoAudioProcessor& p, int pattern, int track, int step, int lockId)
{
    const auto* lock = findStepLock (stepOf (p, pattern, track, step), lockId);
    return lock != nullptr ? lock->value : -1.0f;
}

// Reads the normalised value, 0 to 1, not the one in the parameter's own unit; -1 stands for an
// unknown id.
float paramValue (VeldoAudioProcessor& p, const juce::String& id)
{
    auto* param = p.parameterTree.getParameter (id);
    return param != nullptr ? param->getValue() : -1.0f;
}

// Takes a normalised value and sets it the way a user's edit would, with the host and the
// listeners told.
void setNormalised (VeldoAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameterTree.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (value);
}

/** Eight locks of other parameters than cutoff. */
void fillLocks (Step& step)
{
    // Eight is all a step can hold, so a ninth parameter is refused afterwards while ids 0 to 7
    // can still be replaced.
    for (int k = 0; k < 8; ++k)
        setStepLock (step, k, 0.5f);
}

struct LockRig : ProcessorRig
{
    LockRig() : ProcessorRig (48000.0, 256) { prepare(); }

    // Starts the transport and publishes the edited bank before the first block, so that this
    // block already plays the test's steps. Steps and locks therefore have to be set before the
    // call.
    void start()
    {
        param ("seq_on", 1.0f);
        processor->sequencer.setPlaying (true);
        processor->syncPatternToSequencer();
        render (blockSize);
        ASSERT_TRUE (processor->sequencer.isRunning());
    }

    /** Lets the sequencer take what was published, the timer retrying a
        publish that found the mailbox still full. */
    void settle()
    {
        // The first block empties the mailbox, the timer work then publishes what had to wait, and
        // the second block takes that over. With one block alone a waiting publish could still be
        // missing from the sequencer's copy.
        render (blockSize);
        processor->serviceMachinesNow();
        processor->runTimerTasks();
        render (blockSize);
    }
};
} // namespace

TEST (ProcessorLocks, BindingsFollowThePageShown)
{
    LockRig rig;
    auto& p = *rig.processor;
    const int five = machineWithParams (5);
    const int seven = machineWithParams (7);
    p.trackMachine[2].store (five);
    p.selectedTrack.store (2);

    EXPECT_EQ (p.masterFxPage.load(), -1) << "a new processor shows no master-effect page";
    // Five parameters fill knobs 0 to 4, so the two retrig parameters follow on knobs 5 and 6 with
    // lock ids 32 and 33, and knob 7 stays empty.
    EXPECT_EQ (p.getKnobBinding (5).lockId, 32);
    EXPECT_EQ (p.getKnobLabel (5), "RTRG");
    EXPECT_EQ (p.getKnobLabel (6), "RTIM");
    EXPECT_EQ (p.getKnobLabel (7), "");
    EXPECT_FALSE (p.isRetrigKnobShown());
    // Tracks count from 0 in calls and from 1 in parameter ids, so track 2 gives "s3_".
    EXPECT_EQ (p.knobParamId (0, 2), "s3_p1");
    EXPECT_EQ (p.knobParamIdForSelectedTrack (5), "s3_rtrg");
    EXPECT_EQ (p.knobParamId (7, 2), "");

    // Seven parameters put RTRG on the eighth knob, where the switch shows RTIM.
    p.trackMachine[2].store (seven);
    EXPECT_TRUE (p.isRetrigKnobShown());
    EXPECT_EQ (p.getKnobLabel (7), "RTRG");
    p.rtimShown.store (true);
    EXPECT_EQ (p.getKnobLabel (7), "RTIM");
    EXPECT_EQ (p.getKnobBinding (7).lockId, 33);
    EXPECT_EQ (p.knobParamIdForSelectedTrack (7), "s3_rtim");
    p.rtimShown.store (false);

    const int ownRetrig = machineWithOwnRetrig();
    // A machine with a retrig of its own gets no RTRG and RTIM added, so the knobs after its last
    // parameter have no binding.
    p.trackMachine[2].store (ownRetrig);
    for (int k = machineDef (ownRetrig).info.count; k < 8; ++k)
        EXPECT_FALSE (p.getKnobBinding (k).valid) << k;

    p.synthPage.store (1);
    EXPECT_EQ (p.getKnobLabel (4), "FLTF");
    EXPECT_EQ (p.knobParamId (4, 0), "s1_cutoff");
    p.synthPage.store (2);
    EXPECT_EQ (p.knobParamId (1, 15), "s16_fltp");
    p.synthPage.store (0);

    p.globalPageShown.store (true);
    EXPECT_EQ (p.getKnobLabel (0), "TRACK");
    EXPECT_EQ (p.knobParamId (0, 2), "s3_lfot");
    EXPECT_EQ (p.knobParamId (5, 2), "s3_lfos");
    // With this machine the switch would show on the machine page; the LFO page hides it.
    p.trackMachine[2].store (seven);
    EXPECT_FALSE (p.isRetrigKnobShown());

    // The master-effect pages win over the others.
    struct Master
    {
        int page, knob;
        const char* label;
        const char* id;
    };
    // Pages 0 to 3 have parameters behind their knobs, though knob 7 of page 2 has none. Page 4
    // stands for a page number with nothing behind it.
    const Master masters[] = {
        { 0, 0, "TIME", "mfx_del_time" },
        { 0, 6, "PONG", "mfx_del_pp" },
        { 1, 2, "DEC", "mfx_rev_dec" },
        { 2, 6, "PQ", "mfx_eq_pq" },
        { 2, 7, "", "" },
        { 3, 7, "MIX", "mfx_cmp_mix" },
        { 4, 0, "", "" },
    };
    for (const auto& m : masters)
    {
        SCOPED_TRACE (std::to_string (m.page) + "/" + std::to_string (m.knob));
        p.masterFxPage.store (m.page);
        const auto binding = p.getKnobBinding (m.knob);
        EXPECT_EQ (binding.label, juce::String (m.label));
        EXPECT_EQ (binding.literalId, juce::String (m.id));
        EXPECT_EQ (binding.valid, juce::String (m.id).isNotEmpty());
        // Master effects belong to no track, so their knobs have no lock id and the track passed
        // below, 9, does not show in the parameter id.
        EXPECT_EQ (binding.lockId, -1);
        EXPECT_EQ (p.knobParamId (m.knob, 9), juce::String (m.id));
        EXPECT_FALSE (p.isRetrigKnobShown());
    }
}

TEST (ProcessorLocks, HeldStepLockCodes)
{
    LockRig rig;
    auto& p = *rig.processor;
    const int cutoff = lockParamIndex (LockParam::cutoff);

    struct Case
    {
        const char* name;
        int track, key, lockId;
        int code;
    };
    // Code 3 means an argument out of range. Valid lock ids run from 0 to 33, RTIM being the last,
    // so 34 is the first one refused.
    const Case refused[] = {
        { "track -1", -1, 0, cutoff, 3 },
        { "track 16", 16, 0, cutoff, 3 },
        { "key -1", 0, -1, cutoff, 3 },
        { "key 16", 0, 16, cutoff, 3 },
        { "lock -1", 0, 0, -1, 3 },
        { "lock 34", 0, 0, 34, 3 },
    };
    const auto before = p.patternBank[0];
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (p.setStepLock (c.track, c.key, c.lockId, 0.5f), c.code);
    }
    // Comparing the bytes of the whole pattern also catches a refused call that turned a step on
    // or lengthened a track.
    EXPECT_EQ (std::memcmp (&before, &p.patternBank[0], sizeof (Pattern)), 0);

    // A full step stays as it was, off included.
    fillLocks (stepOf (p, 0, 1, 3));
    EXPECT_EQ (p.setStepLock (1, 3, cutoff, 0.5f), 2);
    EXPECT_EQ (stepOf (p, 0, 1, 3).on, 0);
    EXPECT_EQ (stepOf (p, 0, 1, 3).lockCount, 8);
    EXPECT_EQ (p.setStepLock (1, 3, 2, 0.25f), 0) << "replacing one of the eight is allowed";
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 3, 2), 0.25f);

    // The key addresses the shown page; the step turns on and the track grows.
    p.shownPage.store (2);
    // Page 2 with key 3 is step 2 * 16 + 3 = 35, so the track has to grow to 36 steps for it to
    // play. The value 1.5 is stored as 1.
    EXPECT_EQ (p.setStepLock (4, 3, cutoff, 1.5f), 0);
    EXPECT_EQ (stepOf (p, 0, 4, 35).on, 1);
    EXPECT_EQ (p.patternBank[0].tracks[4].length, 36u);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 4, 35, cutoff), 1.0f) << "clamped";

    rig.settle();
    auto copy = std::make_unique<Pattern>();
    // Reads the sequencer's own copy, not the bank edited above, which is why the rig had to
    // settle first.
    p.sequencer.copyCurrentPattern (copy.get());
    EXPECT_NE (findStepLock (copy->tracks[4].steps[35], cutoff), nullptr) << "published";
}

TEST (ProcessorLocks, LiveRecordingLocksThePlayingStep)
{
    LockRig rig;
    auto& p = *rig.processor;
    const int cutoff = lockParamIndex (LockParam::cutoff);
    // Step 5 is off and step 6 gets eight locks, one step for each of the two refusals below.
    for (int s = 0; s < 16; ++s)
        stepOf (p, 0, 0, s).on = s != 5 ? 1 : 0;
    fillLocks (stepOf (p, 0, 0, 6));

    EXPECT_EQ (p.recordLiveLock (0, cutoff, 0.5f), 1) << "not armed";
    p.recordArmed.store (true);
    EXPECT_EQ (p.recordLiveLock (0, cutoff, 0.5f), 1) << "not playing";

    rig.start();
    rig.render (20000);
    // The low byte of the published position is the step.
    const int playing = p.ledStep[0].load() % 256;
    ASSERT_GE (playing, 1);
    // The step reached depends on the tempo, so the expected code follows from it: 4 for the step
    // that is off, 2 for the full one, 0 for the others.
    const int expectedCode = playing == 5 ? 4 : (playing == 6 ? 2 : 0);
    EXPECT_EQ (p.recordLiveLock (0, cutoff, 0.7f), expectedCode);
    if (expectedCode == 0)
    {
        EXPECT_FLOAT_EQ (lockOf (p, 0, 0, playing, cutoff), 0.7f) << "the step the audio thread reported";
    }

    struct Case
    {
        const char* name;
        int track, lockId;
        int position; // packed step position the audio thread published
        int code;
    };
    // The part above the low byte is the pattern number plus 2: 2 * 256 + 3 = 515 is step 3 of
    // pattern 0. Step 20 lies beyond the 16 steps of the track, and -1 means that no position is
    // known.
    const Case cases[] = {
        { "step on", 0, cutoff, 2 * 256 + 3, 0 },
        { "step off", 0, cutoff, 2 * 256 + 5, 4 },
        { "step full", 0, cutoff, 2 * 256 + 6, 2 },
        { "beyond the length", 0, cutoff, 2 * 256 + 20, 1 },
        { "no position", 0, cutoff, -1, 1 },
        { "track -1", -1, cutoff, 2 * 256 + 3, 1 },
        { "track 16", 16, cutoff, 2 * 256 + 3, 1 },
        { "no lock", 0, -1, 2 * 256 + 3, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Tracks -1 and 16 have no entry in the array, so the position goes to the nearest valid
        // track while the call still gets the bad number.
        p.ledStep[(size_t) std::clamp (c.track, 0, 15)].store (c.position);
        EXPECT_EQ (p.recordLiveLock (c.track, c.lockId, 0.25f), c.code);
    }
    EXPECT_FLOAT_EQ (lockOf (p, 0, 0, 3, cutoff), 0.25f);
    EXPECT_EQ (stepOf (p, 0, 0, 5).on, 0) << "live recording never turns a step on";

    // The position names its pattern; -2 is the one about to play.
    p.patternChangeMode.store (1);
    p.selectPattern (3);
    ASSERT_EQ (p.pendingPattern, 3);
    stepOf (p, 3, 0, 0).on = 1;
    // Position 0 is step 0 with 0 - 2 = -2 as its pattern, so the lock must land in pending
    // pattern 3.
    p.ledStep[0].store (0);
    EXPECT_EQ (p.recordLiveLock (0, cutoff, 0.4f), 0);
    EXPECT_FLOAT_EQ (lockOf (p, 3, 0, 0, cutoff), 0.4f);
}

TEST (ProcessorLocks, KnobGestureShiftsLocksFromItsSnapshot)
{
    LockRig rig;
    auto& p = *rig.processor;
    const int machine = machineWithParams (5);
    for (int t : { 0, 1, 2 })
        p.trackMachine[(size_t) t].store (machine);
    // Track 3 has a different machine, so the first knob of track 0 must leave its parameter and
    // its locks alone.
    p.trackMachine[3].store (machineWithParams (7));
    for (int t = 0; t < 4; ++t)
        setNormalised (p, trackParamIdP (t, 0), 0.5f);

    stepOf (p, 0, 0, 3).on = 1;
    setStepLock (stepOf (p, 0, 0, 3), 0, 0.9f);
    setStepLock (stepOf (p, 0, 1, 7), 0, 0.2f);
    setStepLock (stepOf (p, 0, 3, 7), 0, 0.2f);
    stepOf (p, 0, 0, 4).on = 1; // no lock: stays without one

    float before[16];
    p.readKnobValuesAllTracks (before, 0);
    EXPECT_FLOAT_EQ (before[0], 0.5f);
    EXPECT_EQ (p.countKnobMoveTracks (0, before), 3) << "only tracks of the selected track's machine";
    // Taken before the first move, since the moves below calculate the locks from this copy.
    p.snapshotPatternForKnobMove();

    // The shift applies to the locks of the snapshot: 0.9 + 0.3 is cut to 1, and 0.2 + 0.3 gives
    // 0.5. Track 1's lock moves although its step is off.
    EXPECT_EQ (p.moveKnobOnSelectedTracks (0, before, 0.3f), 3);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 0, 3, 0), 1.0f);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 7, 0), 0.5f);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 3, 7, 0), 0.2f) << "another machine's knob means another parameter";
    EXPECT_EQ (findStepLock (stepOf (p, 0, 0, 4), 0), nullptr);
    EXPECT_NEAR (paramValue (p, trackParamIdP (1, 0)), 0.8f, 1.0e-6f);

    // Back by the same amount: the lock that hit 1 returns to 0.9.
    p.moveKnobOnSelectedTracks (0, before, 0.0f);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 0, 3, 0), 0.9f);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 7, 0), 0.2f);
    EXPECT_NEAR (paramValue (p, trackParamIdP (0, 0)), 0.5f, 1.0e-6f);

    // Off the machine page every track with the parameter takes part.
    p.synthPage.store (3);
    // The start values depend on the page shown, so they are read again after each change of page.
    p.readKnobValuesAllTracks (before, 2);
    EXPECT_EQ (p.countKnobMoveTracks (2, before), 16);
    p.synthPage.store (0);

    // A master-effect knob moves only its one parameter.
    p.masterFxPage.store (1);
    p.readKnobValuesAllTracks (before, 2);
    EXPECT_EQ (p.countKnobMoveTracks (2, before), 1);
    EXPECT_EQ (p.moveKnobOnSelectedTracks (2, before, 0.1f), 1);
    // The parameter may round to its own steps, hence the wide tolerance.
    EXPECT_NEAR (paramValue (p, "mfx_rev_dec"), before[0] + 0.1f, 0.01f) << "snapped to the parameter's steps";
}

TEST (ProcessorLocks, GestureSnapshotStaysWithItsPattern)
{
    LockRig rig;
    auto& p = *rig.processor;
    p.trackMachine[0].store (machineWithParams (5));
    setStepLock (stepOf (p, 0, 0, 2), 1, 0.4f);

    float before[16];
    p.readKnobValuesAllTracks (before, 1);
    p.snapshotPatternForKnobMove();

    // The panel switches pattern in the middle of the gesture.
    p.selectPattern (1);
    // The snapshot belongs to pattern 0 while pattern 1 is now selected, so the move may touch the
    // locks of neither.
    p.moveKnobOnSelectedTracks (1, before, 0.2f);
    EXPECT_EQ (stepOf (p, 1, 0, 2).lockCount, 0) << "no lock of pattern A01 lands in A02";
    EXPECT_FLOAT_EQ (lockOf (p, 0, 0, 2, 1), 0.4f);

    // A MIDI knob move keeps its own snapshot and leaves the panel's alone.
    p.selectPattern (0);
    // Puts the parameter back to its start, so that the MIDI move below is a shift of exactly 0.3.
    setNormalised (p, trackParamIdP (0, 1), before[0]);
    p.snapshotPatternForKnobMove();
    const auto* panelSnapshot = p.knobGestureSnapshot.get();
    // This call takes the value to reach, not an amount. The shift is worked out from the current
    // value, so the lock goes from 0.4 to 0.7.
    EXPECT_GE (p.setKnobValueOnSelectedTracks (1, before[0] + 0.3f), 1);
    EXPECT_NEAR (lockOf (p, 0, 0, 2, 1), 0.7f, 1.0e-6f);
    EXPECT_EQ (p.knobGestureSnapshot.get(), panelSnapshot);
    // Counted from the panel's snapshot, 0.4 + 0.1 gives 0.5; counted from the lock the MIDI move
    // left behind, it would be 0.8.
    p.moveKnobOnSelectedTracks (1, before, 0.1f);
    EXPECT_NEAR (lockOf (p, 0, 0, 2, 1), 0.5f, 1.0e-6f) << "the panel gesture still shifts from its own start";
    EXPECT_EQ (p.setKnobValueOnSelectedTracks (7, 0.5f), 0) << "nothing behind the knob";
}

TEST (ProcessorLocks, KnobMovesWhileRecordingBecomeLiveLocks)
{
    LockRig rig;
    auto& p = *rig.processor;
    p.trackMachine[0].store (machineWithParams (5));
    // A live lock is refused on a step that is off, so all 16 are on.
    for (int s = 0; s < 16; ++s)
        stepOf (p, 0, 0, s).on = 1;
    setStepLock (stepOf (p, 0, 0, 9), 0, 0.1f);
    p.recordArmed.store (true);
    rig.start();

    float before[16];
    p.readKnobValuesAllTracks (before, 0);
    p.snapshotPatternForKnobMove();
    // Stored after the last rendered block, so the audio callback does not replace it: 2 * 256 + 4
    // is step 4 of pattern 0.
    p.ledStep[0].store (2 * 256 + 4);
    p.moveKnobOnSelectedTracks (0, before, 0.25f);

    // The lock takes the knob's new value, cut to 1, and not a shift of some earlier lock.
    EXPECT_NEAR (lockOf (p, 0, 0, 4, 0), std::min (before[0] + 0.25f, 1.0f), 1.0e-6f);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 0, 9, 0), 0.1f) << "recording does not shift the other locks";
}

TEST (ProcessorLocks, ClearParamLocksTexts)
{
    LockRig rig;
    auto& p = *rig.processor;
    p.trackMachine[0].store (machineWithParams (5));
    const int cutoff = lockParamIndex (LockParam::cutoff);

    struct Case
    {
        const char* name;
        int synthPage, masterPage;
        bool lfoPage;
        int track, knob, step;
        const char* text;
    };
    // The cases build on one another. "one step" removes the lock on step 3, which leaves steps 10
    // and 63 for "whole track" to count as 2. Step -1 means the whole track, -2 and 64 are
    // refused, and the texts count steps and tracks from 1. The empty knob has no label, so its
    // text begins with a space.
    const Case cases[] = {
        { "track 16", 1, -1, false, 16, 4, 3, "INVALID TRACK" },
        { "track -1", 1, -1, false, -1, 4, 3, "INVALID TRACK" },
        { "slope", 2, -1, false, 0, 1, 3, "SLOP TAKES NO LOCK" },
        { "lfo track", 0, -1, true, 0, 0, 3, "TRACK TAKES NO LOCK" },
        { "master knob", 0, 0, false, 0, 0, 3, "TIME TAKES NO LOCK" },
        { "empty knob", 0, -1, false, 0, 7, 3, " TAKES NO LOCK" },
        { "step 64", 1, -1, false, 0, 4, 64, "INVALID STEP" },
        { "step -2", 1, -1, false, 0, 4, -2, "INVALID STEP" },
        { "one step", 1, -1, false, 0, 4, 3, "CLR LK FLTF S4" },
        { "that step again", 1, -1, false, 0, 4, 3, "NO FLTF LOCK ON S4" },
        { "whole track", 1, -1, false, 0, 4, -1, "CLR LK FLTF T1  (2 STEPS)" },
        { "whole track again", 1, -1, false, 0, 4, -1, "NO FLTF LOCK ON T1" },
        { "whole track of one step", 1, -1, false, 1, 4, -1, "CLR LK FLTF T2  (1 STEPS)" },
    };

    for (int s : { 3, 10, 63 })
        setStepLock (stepOf (p, 0, 0, s), cutoff, 0.3f);
    // Shares step 10 with a cutoff lock, to show that clearing one parameter leaves the step's
    // other lock.
    setStepLock (stepOf (p, 0, 0, 10), LockParam::pan, 0.6f);
    setStepLock (stepOf (p, 0, 1, 0), cutoff, 0.3f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.synthPage.store (c.synthPage);
        p.masterFxPage.store (c.masterPage);
        p.globalPageShown.store (c.lfoPage);
        EXPECT_EQ (p.clearParamLocks (c.track, c.knob, c.step), juce::String (c.text));
    }
    EXPECT_FLOAT_EQ (lockOf (p, 0, 0, 10, lockParamIndex (LockParam::pan)), 0.6f) << "other locks stay";
}

TEST (ProcessorLocks, RandomLocks)
{
    LockRig rig;
    auto& p = *rig.processor;
    const int five = machineWithParams (5);
    p.trackMachine[0].store (five);
    p.trackMachine[1].store (machineIndex ("rm_rec"));
    for (int s : { 0, 2, 5 })
        stepOf (p, 0, 0, s).on = 1;
    stepOf (p, 0, 1, 0).on = 1;

    // A track out of range or an empty step mask gives an empty text, while a machine that takes
    // no random locks is named as the reason.
    EXPECT_EQ (p.randomiseLocks (16, 1, false, false), "");
    EXPECT_EQ (p.randomiseLocks (-1, 1, false, false), "");
    EXPECT_EQ (p.randomiseLocks (0, 0, false, false), "");
    EXPECT_EQ (p.randomiseLocks (1, 1, false, false), "NO RANDOM ON THIS MACHINE");

    // Masked steps that are on get one lock per machine parameter.
    EXPECT_EQ (p.randomiseLocks (0, 0b111, false, false), "RND LK SOUND 2 STEPS");
    for (int s : { 0, 2 })
    {
        EXPECT_EQ (stepOf (p, 0, 0, s).lockCount, 5);
        for (int k = 0; k < 5; ++k)
        {
            const float v = lockOf (p, 0, 0, s, k);
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
        }
    }
    EXPECT_EQ (stepOf (p, 0, 0, 1).lockCount, 0) << "a step that is off";
    EXPECT_EQ (stepOf (p, 0, 0, 5).lockCount, 0) << "a step outside the mask";

    // The effect set: drive and resonance squared, cutoff plain, in that draw order.
    p.random.setSeed (1234);
    juce::Random expected (1234);
    // A second generator with the same seed gives the same three numbers. The declarations are
    // evaluated from left to right, so r1 is the first draw and belongs to drive, r2 to resonance
    // and r3 to cutoff.
    const float r1 = expected.nextFloat(), r2 = expected.nextFloat(), r3 = expected.nextFloat();
    setStepLock (stepOf (p, 0, 1, 0), LockParam::pan, 0.6f);
    // The effect set works on this machine although its sound parameters were refused above.
    EXPECT_EQ (p.randomiseLocks (1, 1, true, false), "RND LK FX 1 STEP");
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 0, lockParamIndex (LockParam::drive)), r1 * r1);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 0, lockParamIndex (LockParam::res)), r2 * r2);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 0, lockParamIndex (LockParam::cutoff)), r3);

    // Clearing the effect set leaves the other locks.
    EXPECT_EQ (p.randomiseLocks (1, 1, true, true), "CLR LK FX 1 STEP");
    EXPECT_EQ (stepOf (p, 0, 1, 0).lockCount, 1);
    EXPECT_FLOAT_EQ (lockOf (p, 0, 1, 0, lockParamIndex (LockParam::pan)), 0.6f);
    // The mask 0b101 selects steps 0 and 2, the two that received locks earlier.
    EXPECT_EQ (p.randomiseLocks (0, 0b101, false, true), "CLR LK SOUND 2 STEPS");
    EXPECT_EQ (stepOf (p, 0, 0, 0).lockCount, 0);
}

TEST (ProcessorLocks, PatternOverrides)
{
    LockRig rig;
    auto& p = *rig.processor;
    const int cutoff = lockParamIndex (LockParam::cutoff);

    struct Case
    {
        int track, lockId;
    };
    for (const auto& bad : { Case { -1, cutoff }, Case { 16, cutoff }, Case { 0, -1 }, Case { 0, 34 } })
    {
        EXPECT_FALSE (p.setPatternTrackValue (bad.track, bad.lockId, 0.5f));
        EXPECT_FALSE (p.clearPatternTrackValue (bad.track, bad.lockId));
        // Reading gives -1 both for bad arguments and for a valid parameter without an override,
        // so a stored 0 remains a value of its own.
        EXPECT_FLOAT_EQ (p.getPatternTrackValue (bad.track, bad.lockId), -1.0f);
    }
    EXPECT_FLOAT_EQ (p.getPatternTrackValue (2, cutoff), -1.0f) << "none set";
    EXPECT_FALSE (p.clearPatternTrackValue (2, cutoff));

    EXPECT_TRUE (p.setPatternTrackValue (2, cutoff, 1.5f));
    EXPECT_FLOAT_EQ (p.getPatternTrackValue (2, cutoff), 1.0f);
    EXPECT_TRUE (p.setPatternTrackValue (2, cutoff, 0.3f));
    EXPECT_FLOAT_EQ (p.getPatternTrackValue (2, cutoff), 0.3f);
    // The mask has one bit for each lock id. Setting the same override twice leaves a single bit,
    // and the 64-bit one keeps the shift valid for ids above 31.
    EXPECT_EQ (p.patternBank[0].tracks[2].overrideMask, uint64_t { 1 } << cutoff);

    rig.settle();
    auto copy = std::make_unique<Pattern>();
    p.sequencer.copyCurrentPattern (copy.get());
    EXPECT_FLOAT_EQ (copy->tracks[2].overrideValues[(size_t) cutoff], 0.3f) << "published";

    EXPECT_TRUE (p.clearPatternTrackValue (2, cutoff));
    EXPECT_EQ (p.patternBank[0].tracks[2].overrideMask, 0u);
    // Clearing also resets the stored value to 0, so no old number stays behind the cleared bit.
    EXPECT_FLOAT_EQ (p.patternBank[0].tracks[2].overrideValues[(size_t) cutoff], 0.0f);
    EXPECT_FLOAT_EQ (p.getPatternTrackValue (2, cutoff), -1.0f);
}

} // namespace veldo::test
