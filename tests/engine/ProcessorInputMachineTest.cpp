// Insert machines at processor level: a track's machine chosen through its
// parameters, a kick on track 1 heard only through the insert on track 2,
// and the follow rule.
#include "ProcessorTestRig.h"

using namespace veldo;
using namespace veldo::test;

namespace
{
constexpr int kKickNote = 36; // track 1's default note

Rendered throughLadder (bool muteInsertTrack, bool follow, const char* source = "an_kick")
{
    ProcessorRig rig;
    rig.trackParam (0, "machine_ext", (float) (machineIndexForId (source) + 1));
    rig.trackParam (1, "machine_ext", (float) (machineIndexForId ("nb_ladder") + 1));
    EXPECT_EQ (rig.processor->trackMachine[1].load(), machineIndexForId ("nb_ladder"));
    rig.trackParam (1, "p1", 0.0f); // cutoff at its bottom
    rig.trackParam (1, "p3", 1.0f); // full envelope amount on the cutoff
    rig.trackParam (1, "p5", 0.6f); // a long envelope decay
    rig.trackParam (1, "p8", follow ? 1.0f : 0.0f);
    rig.trackParam (1, "mute", muteInsertTrack ? 1.0f : 0.0f);
    rig.prepare();
    rig.render (4096); // adopts the new pair; the mute ramp settles
    EXPECT_EQ (rig.processor->voiceEngine.getTrack (1).getMachineIndex(), machineIndexForId ("nb_ladder"));

    return rig.render (24000, { { 0, noteOn (kKickNote, 127) } });
}
} // namespace

TEST (ProcessorInputMachine, MachineParametersSelectTheTrackMachine)
{
    ProcessorRig rig;
    rig.trackParam (3, "machine", 5.0f);
    EXPECT_EQ (rig.processor->trackMachine[3].load(), 5);
    rig.trackParam (3, "machine_ext", 66.0f); // catalogue index 65
    EXPECT_EQ (rig.processor->trackMachine[3].load(), 65);
    rig.trackParam (3, "machine_ext", 100.0f); // a reserved index keeps the request
    EXPECT_EQ (rig.processor->trackMachine[3].load(), 65);
    rig.trackParam (3, "machine_ext", 0.0f); // "(auto)" falls back to the primary machine
    EXPECT_EQ (rig.processor->trackMachine[3].load(), 5);

    // Ids that only look alike change nothing.
    rig.processor->parameterChanged ("s17_machine", 3.0f);
    rig.processor->parameterChanged ("s4_machine_extra", 3.0f);
    rig.processor->parameterChanged ("s4_cutoff", 3.0f);
    EXPECT_EQ (rig.processor->trackMachine[3].load(), 5);
}

TEST (ProcessorInputMachine, KickOnTrackOneIsHeardOnlyThroughTheInsertOnTrackTwo)
{
    const auto heard = throughLadder (false, false);
    EXPECT_GT (peakOf (heard[0]), 0.01f);

    const auto insertMuted = throughLadder (true, false);
    EXPECT_EQ (peakOf (insertMuted[0]), 0.0f);
    EXPECT_EQ (peakOf (insertMuted[1]), 0.0f);
}

TEST (ProcessorInputMachine, FollowRuleRetriggersTheInsertWithItsSource)
{
    // A hit on the source track (noise) triggers the ladder's envelope, which
    // opens its cutoff: the noise comes through brighter than with Follow off.
    const auto following = throughLadder (false, true, "ut_noise");
    const auto notFollowing = throughLadder (false, false, "ut_noise");
    const double bright = spectralCentroid (following[0], 48000.0, 13);
    const double dark = spectralCentroid (notFollowing[0], 48000.0, 13);
    EXPECT_GT (bright, dark * 1.2) << bright << " Hz against " << dark << " Hz";
}
