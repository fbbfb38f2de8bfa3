/*
 * Exercises the pattern record from fresh construction through copying to editing the parameter
 * locks of a step. Tracks and steps are treated as raw bytes in several places, so the tests
 * compare memory as well as fields. The lock helpers share one packed list per step: the first
 * lockCount entries are in use, in the order they were added, and there is room for eight. Values
 * out of range, as a damaged file may hold, must lead to a fallback and not to a read outside the
 * record.
 */
#include "model/Pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace veldo;

namespace
{
// Looks at the override values and lock entries even though the mask and lockCount are zero, so
// stale data behind an empty count is noticed too.
void expectDefaultTrack (const PatternTrack& track)
{
    EXPECT_EQ (track.length, 16u);
    EXPECT_EQ (track.speed, TrackSpeed::normal);
    EXPECT_EQ (track.direction, TrackDirection::forward);
    EXPECT_EQ (track.overrideMask, 0u);
    for (float v : track.overrideValues)
        EXPECT_EQ (v, 0.0f);

    for (const auto& step : track.steps)
    {
        EXPECT_EQ (step.on, 0);
        EXPECT_FLOAT_EQ (step.velocity, 0.8f);
        EXPECT_EQ (step.micro, 0);
        EXPECT_EQ (step.probability, 100);
        // The three flags are ORed together, so one of them being set is enough to fail.
        EXPECT_EQ (step.slide | step.mute | step.accent, 0);
        EXPECT_EQ (step.ratchet, 1);
        EXPECT_EQ (step.condition, TrigCondition::always);
        EXPECT_EQ (step.lockCount, 0);
        for (const auto& lock : step.locks)
        {
            EXPECT_EQ (lock.param, 0);
            EXPECT_EQ (lock.value, 0.0f);
        }
    }
}

// Lists the locked parameters in stored order. It goes by stepLockCount and not by the raw field,
// so a count above eight cannot take the loop past the entries.
std::vector<int> lockParams (const Step& step)
{
    std::vector<int> params;
    for (int i = 0; i < stepLockCount (step); ++i)
        params.push_back (step.locks[(size_t) i].param);
    return params;
}
} // namespace

TEST (PatternModel, DefaultPatternsHaveSixteenStepForwardTracksOfEmptySteps)
{
    const auto fresh = makeDefaultPattern();
    ASSERT_NE (fresh, nullptr);
    for (const auto& track : fresh->tracks)
        expectDefaultTrack (track);

    // Constructing in place must reset every field, not only those a new
    // allocation happens to hold: start from a record full of garbage.
    auto scribbled = std::make_unique<Pattern>();
    // The cast to void* keeps compilers from warning about a raw write over a class type.
    std::memset (static_cast<void*> (scribbled.get()), 0xa5, sizeof (Pattern));
    constructPatternTracks (scribbled->tracks.data(), kPatternTrackCount);
    for (const auto& track : scribbled->tracks)
        expectDefaultTrack (track);

    Step loose[3];
    std::memset (static_cast<void*> (loose), 0x5a, sizeof (loose));
    constructSteps (loose, 3);
    const Step defaults;
    // memcmp also covers any padding between param and value, which a comparison field by field
    // would miss.
    for (const auto& step : loose)
        EXPECT_EQ (std::memcmp (&step.locks, &defaults.locks, sizeof (step.locks)), 0);
    EXPECT_EQ (loose[2].ratchet, 1);
    EXPECT_EQ (loose[2].probability, 100);
}

TEST (PatternModel, PatternCopyIsAByteCopy)
{
    auto source = makeDefaultPattern();
    ASSERT_NE (source, nullptr);
    // The edits touch the last step of a track other than the first, so a copy that stops early or
    // takes just the first track would fail.
    auto& track = source->tracks[11];
    track.length = 37;
    track.speed = TrackSpeed::threeHalves;
    track.direction = TrackDirection::random;
    track.steps[63].on = 1;
    track.steps[63].micro = -23;
    track.steps[63].condition = TrigCondition::notFirst;
    ASSERT_TRUE (setStepLock (track.steps[63], LockParam::rtim, 0.25f));
    // The mask has one bit per lock parameter. Bit 33 needs the 64-bit literal, as shifting a
    // 32-bit one that far is undefined.
    track.overrideMask = 1ull << 33;
    track.overrideValues[33] = 0.75f;

    const auto copy = makePatternCopy (*source);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy.get(), source.get());
    EXPECT_EQ (copy->tracks[11].steps[63].locks[0].value, 0.25f);
    EXPECT_EQ (std::memcmp (&copy->tracks, &source->tracks, sizeof (Pattern::tracks)), 0);
}

TEST (PatternModel, NamesAndCodesWithTheirFallbacks)
{
    // The letter is index / 16 and the number index % 16 + 1. Past 127 the letter stays at H while
    // the number goes on: 200 % 16 = 8 gives H09. Negative indices all fall back to A01.
    const std::pair<int, const char*> names[] = {
        { 0, "A01" },
        { 9, "A10" },
        { 15, "A16" },
        { 16, "B01" },
        { 127, "H16" },
        { 128, "H01" },
        { 200, "H09" },
        { -1, "A01" },
        { -17, "A01" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ (patternName (index), name) << index;

    // The enumerators are not sorted by speed: 4 is 0.75 and comes after 2.0. Values 6 and 255
    // name no speed and act as 1X. The name table below runs parallel to this one and must keep
    // its length.
    const std::pair<int, double> speeds[] = { { 0, 0.25 }, { 1, 0.5 }, { 2, 1.0 }, { 3, 2.0 }, { 4, 0.75 }, { 5, 1.5 }, { 6, 1.0 }, { 255, 1.0 } };
    const char* const speedNames[] = { "1/4X", "1/2X", "1X", "2X", "3/4X", "3/2X", "1X", "1X" };
    for (size_t i = 0; i < std::size (speeds); ++i)
    {
        EXPECT_EQ (trackSpeedMultiplier ((TrackSpeed) speeds[i].first), speeds[i].second) << speeds[i].first;
        EXPECT_STREQ (trackSpeedName ((TrackSpeed) speeds[i].first), speedNames[i]) << speeds[i].first;
    }

    const char* const directions[] = { "FWD", "REV", "PING", "RND", "FWD" };
    for (int d = 0; d < 5; ++d)
        EXPECT_STREQ (trackDirectionName ((TrackDirection) d), directions[d]);

    // Sixteen conditions, then the value 16, which names none and falls back to ALWAYS.
    const char* const conditions[] = { "ALWAYS", "1:2", "2:2", "1:3", "2:3", "3:3", "1:4", "2:4", "3:4", "4:4", "FILL", "NOT FILL", "PRE", "NOT PRE", "1ST", "NOT 1ST", "ALWAYS" };
    for (int c = 0; c < 17; ++c)
        EXPECT_STREQ (trigConditionName ((TrigCondition) c), conditions[c]) << c;

    // A length from a damaged file plays and edits as its clamp.
    const std::pair<uint32_t, int> lengths[] = { { 0, 1 }, { 1, 1 }, { 64, 64 }, { 65, 64 }, { 0xffffffffu, 64 } };
    for (const auto& [stored, played] : lengths)
    {
        PatternTrack track;
        track.length = stored;
        EXPECT_EQ (clampedLength (track), played) << stored;
    }

    // Suffixes exist for 0 to 33, and the parameter ones count from 1, so index 0 is "p1". Outside
    // that range the result is null and must be checked before it is used as text.
    EXPECT_STREQ (lockParamSuffix (0), "p1");
    EXPECT_STREQ (lockParamSuffix (19), "vol");
    EXPECT_STREQ (lockParamSuffix (33), "rtim");
    EXPECT_EQ (lockParamSuffix (34), nullptr);
    EXPECT_EQ (lockParamSuffix (-1), nullptr);
}

TEST (PatternModel, StepLocksKeepInsertionOrderAndStopAtEight)
{
    Step step;
    EXPECT_EQ (findStepLock (step, LockParam::cutoff), nullptr);

    ASSERT_TRUE (setStepLock (step, LockParam::cutoff, 0.1f));
    ASSERT_TRUE (setStepLock (step, LockParam::p3, 0.2f));
    ASSERT_TRUE (setStepLock (step, LockParam::rtim, 0.3f));
    // The order is that of insertion, not of the ids: cutoff is 9, p3 is 2 and rtim is 33.
    EXPECT_EQ (lockParams (step), (std::vector<int> { 9, 2, 33 }));

    // Replacing keeps the entry where it was.
    ASSERT_TRUE (setStepLock (step, LockParam::p3, 0.9f));
    EXPECT_EQ (lockParams (step), (std::vector<int> { 9, 2, 33 }));
    EXPECT_EQ (findStepLock (step, 2)->value, 0.9f);

    // Values are stored as given; clamping is the caller's business.
    ASSERT_TRUE (setStepLock (step, LockParam::drive, 1.5f));
    EXPECT_EQ (findStepLock (std::as_const (step), LockParam::drive)->value, 1.5f);

    // Four locks are present already, so these four fill the step exactly.
    for (int p : { 20, 21, 22, 23 })
        ASSERT_TRUE (setStepLock (step, p, 0.5f));
    ASSERT_EQ (step.lockCount, kMaxStepLocks);

    const Step full = step;
    EXPECT_FALSE (setStepLock (step, LockParam::pan, 0.5f));
    // A refused lock must leave the whole step untouched, its count and its entries alike.
    EXPECT_EQ (std::memcmp (&step, &full, sizeof (Step)), 0);

    // A parameter already locked is still replaced when eight are present.
    EXPECT_TRUE (setStepLock (step, LockParam::rtim, 0.0f));
    EXPECT_EQ (findStepLock (step, 33)->value, 0.0f);
    EXPECT_EQ (step.lockCount, kMaxStepLocks);

    // No index outside the LockParam set is stored (it would be truncated to a byte).
    Step empty;
    EXPECT_FALSE (setStepLock (empty, 34, 0.5f));
    EXPECT_FALSE (setStepLock (empty, -1, 0.5f));
    // 256 + 9 cut to a byte would be 9, the cutoff, so the range check has to come before the
    // value is narrowed.
    EXPECT_FALSE (setStepLock (empty, 256 + 9, 0.5f));
    EXPECT_EQ (empty.lockCount, 0);
}

TEST (PatternModel, RemovingALockMovesTheLaterOnesDownInOrder)
{
    Step step;
    // Each value is derived from its parameter (30 gets 0.30), which shows below that a value
    // moves down together with its id.
    for (int p : { 12, 5, 30 })
        ASSERT_TRUE (setStepLock (step, p, (float) p / 100.0f));

    EXPECT_FALSE (removeStepLock (step, LockParam::cutoff));
    EXPECT_EQ (step.lockCount, 3);

    EXPECT_TRUE (removeStepLock (step, 12));
    EXPECT_EQ (lockParams (step), (std::vector<int> { 5, 30 }));
    EXPECT_FLOAT_EQ (findStepLock (step, 30)->value, 0.30f);
    EXPECT_EQ (findStepLock (step, 12), nullptr);

    EXPECT_TRUE (removeStepLock (step, 30));
    EXPECT_TRUE (removeStepLock (step, 5));
    EXPECT_EQ (step.lockCount, 0);
    EXPECT_FALSE (removeStepLock (step, 5));

    // After a removal there is room again for a ninth parameter.
    Step full;
    for (int p = 0; p < kMaxStepLocks; ++p)
        ASSERT_TRUE (setStepLock (full, p, 0.5f));
    // Removing entry 0 leaves seven, and the new lock goes to the end instead of into the old
    // first place.
    EXPECT_TRUE (removeStepLock (full, 0));
    EXPECT_TRUE (setStepLock (full, LockParam::rtrg, 0.5f));
    EXPECT_EQ (lockParams (full), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 32 }));
}

TEST (PatternModel, DamagedLockCountNeverReadsPastTheEightEntries)
{
    // Guards the lock helpers against a lock count above 8 from damaged bytes:
    // they must treat it as 8 rather than walk beyond the entries.
    Step step;
    for (int p = 0; p < kMaxStepLocks; ++p)
        ASSERT_TRUE (setStepLock (step, p, 0.5f));
    step.lockCount = 200;

    EXPECT_EQ (stepLockCount (step), kMaxStepLocks);
    // Parameters 0 to 7 fill the entries, so looking for 9 has to run through the whole list
    // before giving up.
    EXPECT_EQ (findStepLock (step, LockParam::cutoff), nullptr);
    EXPECT_FALSE (setStepLock (step, LockParam::cutoff, 0.5f));
    // Removing from a count read as 8 stores 7, which brings the damaged field back into range.
    EXPECT_TRUE (removeStepLock (step, 7));
    EXPECT_EQ (step.lockCount, 7);
}
