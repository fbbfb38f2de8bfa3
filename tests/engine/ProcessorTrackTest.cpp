// Track commands: transposing pitch locks and a track's pitch, scale, key and
// envelope texts, note names of sample tracks, and machine selection through
// the "machine" and "machine_ext" parameters.

#include "ProcessorTestRig.h"

using namespace veldo;
using namespace veldo::test;

namespace
{

constexpr int track = 2; // texts say TRACK 3

/** rm_play's pitch: -24..24 semitones over 0..1. */
constexpr float semitone = 1.0f / 48.0f;

// Reads a parameter in its own range, so scale 10 reads as 10.0 and not as a 0..1 fraction. The id
// must exist, since the returned pointer is used unchecked.
float raw (VeldoAudioProcessor& p, const juce::String& id)
{
    return p.parameterTree.getRawParameterValue (id)->load();
}

// Switches the step on and appends a p1 lock after those already there. It does not look for an
// earlier p1 lock or for a free slot, so the tests call it once per step.
void lockPitch (Step& step, float value)
{
    step.on = 1;
    step.locks[step.lockCount].param = (uint8_t) LockParam::p1;
    step.locks[step.lockCount].value = value;
    ++step.lockCount;
}

struct TrackRig : ProcessorRig
{
    // The machine is chosen before prepare(), so each test starts on a track whose p1 is a pitch.
    TrackRig()
    {
        processor->setTrackMachine (track, machineIndex ("rm_play"));
        prepare();
    }

    // Looks up the pattern that is current at the time of the call. A reference kept from it stays
    // with that pattern even if currentPattern changes later.
    PatternTrack& current() { return processor->patternBank[(size_t) processor->currentPattern].tracks[(size_t) track]; }
};

} // namespace

TEST (ProcessorTrack, ScaleKeyAndEnvelopeTextsAndLimits)
{
    TrackRig rig;
    auto& p = *rig.processor;
    const auto id = [] (const char* suffix)
    { return trackParamIdPrefix (track) + suffix; };

    EXPECT_EQ (p.setTrackScale (track, 0), "TRACK 3 SCALE: OFF");
    EXPECT_EQ (p.setTrackKey (track, 9), "TRACK 3 KEY: A");
    // The key set while the scale was off was stored all the same, and shows up once a scale is
    // on.
    EXPECT_EQ (p.setTrackScale (track, 7), "TRACK 3 SCALE: HARMONIC MINOR IN A");
    EXPECT_EQ (p.setTrackScale (track, 10), "TRACK 3 SCALE: BLUES IN A");
    EXPECT_EQ (p.setTrackKey (track, 1), "TRACK 3 KEY: C#");
    EXPECT_EQ (p.getTrackScale (track), 10);
    EXPECT_EQ (p.getTrackKey (track), 1);
    EXPECT_EQ (raw (p, id ("scale")), 10.0f);
    EXPECT_EQ (raw (p, id ("skey")), 1.0f);

    // At envp 0 the cutoff text adds the hint that the envelope is off. At -20 the width text
    // comes without it, so a negative depth counts as on.
    rig.trackParam (track, "envp", 0.0f);
    EXPECT_EQ (p.setTrackEnvelope (track, 1), "TRACK 3 ENVELOPE: CUTOFF  (EDEP 0 = OFF)");
    rig.trackParam (track, "envp", -20.0f);
    EXPECT_EQ (p.setTrackEnvelope (track, 2), "TRACK 3 ENVELOPE: WIDTH");
    EXPECT_EQ (p.setTrackEnvelope (track, 0), "TRACK 3 ENVELOPE: VOL");
    EXPECT_EQ (p.getTrackEnvelope (track), 0);

    // Refused requests answer with the empty text and change nothing.
    EXPECT_EQ (p.setTrackScale (track, 11), "");
    EXPECT_EQ (p.setTrackScale (track, -1), "");
    EXPECT_EQ (p.setTrackScale (16, 1), "");
    EXPECT_EQ (p.setTrackKey (track, 12), "");
    EXPECT_EQ (p.setTrackKey (-1, 0), "");
    EXPECT_EQ (p.setTrackEnvelope (track, 3), "");
    EXPECT_EQ (p.getTrackScale (track), 10);
    EXPECT_EQ (p.getTrackKey (track), 1);
    // Reading a track out of range gives 0, the same value as scale off.
    EXPECT_EQ (p.getTrackScale (16), 0);
}

// A transpose by n adds n/48 to each played pitch. All moves are tested against 0..1 before the
// first is written, so a refusal leaves locks and override as they were.
TEST (ProcessorTrack, TransposingNotesMovesLocksAndTheOverrideOnlyWhenEveryMoveCanBeUndone)
{
    TrackRig rig;
    auto& p = *rig.processor;
    auto& t = rig.current();
    lockPitch (t.steps[0], 0.5f);
    lockPitch (t.steps[3], 0.5f + 4 * semitone);
    t.steps[5].locks[0] = { (uint8_t) LockParam::p1, 0.1f }; // off: stays
    t.steps[5].lockCount = 1;
    lockPitch (t.steps[20], 0.3f); // beyond the length: stays
    // Bit 0 of the mask puts overrideValues[0] in force in place of the track's own p1.
    t.overrideMask |= 1u; // the pattern's own pitch
    t.overrideValues[0] = 0.25f;

    juce::String message ("stale");
    EXPECT_TRUE (p.transposeNotes (track, 2, &message));
    EXPECT_EQ (message, "NOTES +2");
    EXPECT_NEAR (t.steps[0].locks[0].value, 0.5f + 2 * semitone, 1e-6f);
    EXPECT_NEAR (t.steps[3].locks[0].value, 0.5f + 6 * semitone, 1e-6f);
    EXPECT_EQ (t.steps[5].locks[0].value, 0.1f);
    EXPECT_EQ (t.steps[20].locks[0].value, 0.3f);
    EXPECT_EQ (t.overrideValues[0], 0.25f) << "every on-step is locked: the override is not played";

    // An on-step without a lock plays the track value: the override moves too.
    t.steps[7].on = 1;
    // The locks go from +2 to -10 semitones around their start. The override goes from 0.25 to
    // 0.25 - 12/48 = 0, exactly the bottom, which is still allowed.
    EXPECT_TRUE (p.transposeNotes (track, -12, &message));
    EXPECT_EQ (message, "NOTES -12");
    EXPECT_NEAR (t.steps[0].locks[0].value, 0.5f - 10 * semitone, 1e-6f);
    EXPECT_NEAR (t.overrideValues[0], 0.0f, 1e-6f);

    // The override sits at the bottom now: down again cannot be undone, and
    // then no lock moves either.
    const float lock0 = t.steps[0].locks[0].value, lock3 = t.steps[3].locks[0].value, pitch = t.overrideValues[0];
    EXPECT_FALSE (p.transposeNotes (track, -1, &message));
    EXPECT_EQ (message, "NOTES: LIMIT");
    EXPECT_EQ (t.steps[0].locks[0].value, lock0);
    EXPECT_EQ (t.steps[3].locks[0].value, lock3);
    EXPECT_EQ (t.overrideValues[0], pitch);

    // A lock at the top refuses +12.
    t.steps[7].on = 0;
    // With step 7 off the override is out of play and the locks alone decide. 0.9 + 12/48 = 1.15
    // is too high, so step 0 stays too, although its 0.29 had room.
    t.steps[3].locks[0].value = 0.9f;
    EXPECT_FALSE (p.transposeNotes (track, 12, &message));
    EXPECT_EQ (message, "NOTES: LIMIT");
    EXPECT_EQ (t.steps[3].locks[0].value, 0.9f);
    EXPECT_NEAR (t.steps[0].locks[0].value, 0.5f - 10 * semitone, 1e-6f);

    // Nothing to move, no pitch, or no request.
    t.steps[0].lockCount = 0;
    t.steps[3].lockCount = 0;
    // Steps 0 and 3 are still on but now play the track's parameter, which transposeNotes leaves
    // alone. The locks on steps 5 and 20 remain, yet are not played, so they do not count either.
    t.overrideMask = 0;
    EXPECT_FALSE (p.transposeNotes (track, 1, &message));
    EXPECT_EQ (message, "NOTES: NONE");
    p.setTrackMachine (track, machineIndex ("ut_noise"));
    EXPECT_EQ (p.findPitchParam (track), -1);
    EXPECT_FALSE (p.transposeNotes (track, 1, &message));
    EXPECT_EQ (message, "NOTES: NONE");
    // A request for 0 semitones empties the message, whereas a track with nothing to move answers
    // NONE.
    EXPECT_FALSE (p.transposeNotes (track, 0, &message));
    EXPECT_EQ (message, "");
    message = "stale";
    EXPECT_FALSE (p.transposeNotes (16, 1, &message));
    EXPECT_EQ (message, "");
    EXPECT_FALSE (p.transposeNotes (track, 1, nullptr));

    // An exponential pitch above 0 Hz counts as a pitch too.
    p.setTrackMachine (track, machineIndex ("an_kick"));
    EXPECT_EQ (p.findPitchParam (track), 0);
}

// Unlike transposeNotes, this moves the track parameter, the overrides and the locks whether or
// not their step is played. Pattern 77, which is not current, stands for the rest of the bank.
TEST (ProcessorTrack, TransposingATrackAcrossAllPatternsMovesItsPitchEverywhere)
{
    TrackRig rig;
    auto& p = *rig.processor;
    rig.trackParam (track, "p1", 0.5f);
    auto& elsewhere = p.patternBank[77].tracks[(size_t) track];
    elsewhere.steps[40].locks[0] = { (uint8_t) LockParam::p1, 0.5f }; // off and beyond the length
    elsewhere.steps[40].lockCount = 1;
    // 0.99 + 3/48 = 1.0525 is cut to 1.0, so moving back by -3 would give 0.9375 and not 0.99.
    elsewhere.steps[41].locks[0] = { (uint8_t) LockParam::p1, 0.99f };
    elsewhere.steps[41].lockCount = 1;
    elsewhere.overrideMask = 1u;
    elsewhere.overrideValues[0] = 0.25f;

    EXPECT_EQ (p.transposeTrackAllPatterns (track, 3), "T3 PITCH +3 ALL PATT");
    EXPECT_NEAR (raw (p, trackParamIdP (track, 0)), 0.5f + 3 * semitone, 1e-4f);
    EXPECT_NEAR (elsewhere.steps[40].locks[0].value, 0.5f + 3 * semitone, 1e-6f);
    EXPECT_EQ (elsewhere.steps[41].locks[0].value, 1.0f) << "clamped at the top, no limit test";
    EXPECT_NEAR (elsewhere.overrideValues[0], 0.25f + 3 * semitone, 1e-6f);

    EXPECT_EQ (p.transposeTrackAllPatterns (track, -1), "T3 PITCH -1 ALL PATT");
    EXPECT_EQ (p.transposeTrackAllPatterns (track, 0), "");
    EXPECT_EQ (p.transposeTrackAllPatterns (16, 1), "");
    p.setTrackMachine (track, machineIndex ("ut_noise"));
    EXPECT_EQ (p.transposeTrackAllPatterns (track, 1), "NO PITCH ON THIS MACHINE");
}

TEST (ProcessorTrack, SampleTracksNameTheNotesTheirPitchPlays)
{
    TrackRig rig;
    auto& p = *rig.processor;
    EXPECT_EQ (p.noteNameForPitch (track, 0.5f), "") << "scale off";
    p.setTrackScale (track, 1);
    p.setTrackKey (track, 0);

    const struct
    {
        // The note is 48 + (value - 0.5) * 48: 1.0 gives 72, which is C5, and 13 semitones below
        // the root gives 35, which is B1.
        float value;
        const char* name;
    } cases[] = {
        { 0.5f, "C3" }, // no sample: the root is 48
        { 0.5f + 2 * semitone, "D3" },
        { 0.5f - 13 * semitone, "B1" },
        { 1.0f, "C5" },
        { 0.0f, "C1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.noteNameForPitch (track, c.value), c.name) << c.value;

    // Major in D: C#3 is allowed, C3 is not and snaps to a neighbour in the scale.
    p.setTrackScale (track, 2);
    p.setTrackKey (track, 2);
    EXPECT_EQ (p.noteNameForPitch (track, 0.5f + semitone), "C#3");
    // C lies between B and C#, both in D major; the test leaves open which of them is taken.
    EXPECT_NE (p.noteNameForPitch (track, 0.5f), "C3");

    const struct
    {
        const char* machine;
        bool names;
    } machines[] = { { "rm_play", true }, { "rm_loop", true }, { "rm_bank", true }, { "rm_wave", false }, { "rm_rec", false }, { "an_kick", false } };
    for (const auto& m : machines)
    {
        // The scale stays on from above, so an empty name here comes from the machine alone.
        p.setTrackMachine (track, machineIndex (m.machine));
        EXPECT_EQ (p.showsNoteNames (track), m.names) << m.machine;
        EXPECT_EQ (p.noteNameForPitch (track, 0.5f).isNotEmpty(), m.names) << m.machine;
    }
    EXPECT_FALSE (p.showsNoteNames (16));
}

// Low machine numbers go into "machine" with "machine_ext" at 0. Higher ones go into "machine_ext"
// as number + 1, leaving "machine" untouched, so a non-zero extension decides.
TEST (ProcessorTrack, MachineSelectionGoesThroughMachineAndMachineExt)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.prepare();
    const auto ids = [] (int t)
    { return std::make_pair (trackParamIdMachine (t), trackParamIdMachineExt (t)); };

    const struct
    {
        int machine;
        float primary; // -1: as it was
        float extended;
        int requested;
    } cases[] = {
        { 5, 5.0f, 0.0f, 5 },
        { 12, -1.0f, 13.0f, 12 }, // machine stays 5
        { 3, 3.0f, 0.0f, 3 },
        { 65, -1.0f, 66.0f, 65 },
        { 999, -1.0f, 66.0f, 65 }, // clamped to the last row
        { -4, 0.0f, 0.0f, 0 },
    };
    constexpr int t = 3;
    const auto [machineId, extId] = ids (t);
    // The rows build on each other: 12 leaves the 5 of the row before in "machine", and 999 ends
    // at 65, which is already requested, so no rebuild is flagged.
    for (const auto& c : cases)
    {
        const float primaryBefore = raw (p, machineId);
        // Cleared first, so that the flag read below can only come from this call.
        p.rebuildPair[t].store (false);
        const int requestedBefore = p.trackMachine[t].load();
        p.setTrackMachine (t, c.machine);
        EXPECT_EQ (raw (p, machineId), c.primary < 0 ? primaryBefore : c.primary) << c.machine;
        EXPECT_EQ (raw (p, extId), c.extended) << c.machine;
        EXPECT_EQ (p.trackMachine[t].load(), c.requested) << c.machine;
        EXPECT_EQ (p.rebuildPair[t].load(), c.requested != requestedBefore) << c.machine;
    }

    // The same machine again changes nothing; the pass builds what was asked.
    p.setTrackMachine (t, machineIndex ("rm_wave"));
    rig.render (256); // the pairs built at preparation are taken in
    // The pass builds the machine and the render after it takes it in, so the engine's index is
    // read last.
    p.serviceMachinesNow();
    rig.render (256);
    EXPECT_EQ (p.voiceEngine.getTrack (t).getMachineIndex(), machineIndex ("rm_wave"));
    p.setTrackMachine (t, machineIndex ("rm_wave"));
    EXPECT_FALSE (p.rebuildPair[t].load());

    // A track outside 0..15 is ignored.
    p.setTrackMachine (16, 4);
    p.setTrackMachine (-1, 4);
    // Had 16 or -1 been clamped to a valid track, track 15 or 0 would now hold machine 4.
    for (int other = 0; other < 16; ++other)
        if (other != t)
            EXPECT_EQ (p.trackMachine[(size_t) other].load(), 0) << other;
}

TEST (ProcessorTrack, ANewMachineStartsFromItsOwnDefaults)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.prepare();
    constexpr int t = 2;
    // 0.93 on all eight knobs makes any value left over from the old machine show up.
    for (int k = 0; k < 8; ++k)
        p.parameterTree.getParameter (trackParamIdP (t, k))->setValueNotifyingHost (0.93f);

    const int wanted = machineIndex ("dx_snare");
    p.setTrackMachine (t, wanted);
    p.serviceMachinesNow();

    const auto& info = machineDef (wanted).info;
    for (int k = 0; k < 8; ++k)
    {
        // Knobs beyond the machine's parameter count go to 0 and do not keep the old value.
        const float expected = k < (int) info.count ? info.params[(size_t) k].defaultValue : 0.0f;
        EXPECT_NEAR (p.parameterTree.getParameter (trackParamIdP (t, k))->getValue(), expected, 1.0e-6f) << "p" << k + 1;
    }

    // Asking for the machine the track already has keeps the user's values.
    p.parameterTree.getParameter (trackParamIdP (t, 0))->setValueNotifyingHost (0.25f);
    // The service pass runs again here, to show that neither the request nor the pass resets the
    // knob.
    p.setTrackMachine (t, wanted);
    p.serviceMachinesNow();
    EXPECT_FLOAT_EQ (p.parameterTree.getParameter (trackParamIdP (t, 0))->getValue(), 0.25f);
}
