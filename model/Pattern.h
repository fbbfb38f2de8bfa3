#pragma once

#include "LockParam.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace veldo
{

/** Patterns in the bank, tracks per pattern, steps per track, locks per step. */
constexpr int kPatternCount = 128;
constexpr int kPatternTrackCount = 16;
constexpr int kMaxPatternSteps = 64;
constexpr int kMaxStepLocks = 8;

/** A step's trig condition. The codes are stored data; a code of 16 or more
    reads as ALWAYS. */
enum class TrigCondition : uint8_t
{
    always = 0,
    oneOfTwo, // 1:2
    twoOfTwo, // 2:2
    oneOfThree, // 1:3
    twoOfThree, // 2:3
    threeOfThree, // 3:3
    oneOfFour, // 1:4
    twoOfFour, // 2:4
    threeOfFour, // 3:4
    fourOfFour, // 4:4
    fill,
    notFill,
    pre,
    notPre,
    first,
    notFirst
};

constexpr int kTrigConditionCount = 16;

/** A pattern track's rate multiplier. The codes are stored data (so the order is
    not the order of the rates); a code of 6 or more plays as 1X. */
enum class TrackSpeed : uint8_t
{
    quarter = 0, // 1/4X
    half, // 1/2X
    normal, // 1X
    twice, // 2X
    threeQuarters, // 3/4X
    threeHalves // 3/2X
};

constexpr int kTrackSpeedCount = 6;

/** A pattern track's play order. The codes are stored data; a code of 4 or more
    reads as FWD. */
enum class TrackDirection : uint8_t
{
    forward = 0,
    reverse,
    pingPong,
    random
};

constexpr int kTrackDirectionCount = 4;

/** The attribute that a step-attribute command sets; other codes change
    nothing but still turn the step on. */
enum class StepAttribute : int
{
    probability = 0, ///< value 0..100 percent
    condition = 1, ///< value a TrigCondition code 0..15
    ratchet = 2, ///< value 1, 2, 3, 4, 6 or 8
    accent = 3, ///< toggled, value ignored
    mute = 4, ///< toggled, value ignored
    micro = 5 ///< value -23..23 twenty-fourths of a step
};

/** One parameter lock: which parameter, and its normalised 0..1 value while the
    step plays. */
struct StepLock
{
    uint8_t param = 0; ///< a LockParam index 0..33
    float value = 0.0f;
};

/** One step of a pattern track. Flags are bytes (0 or 1) rather than bool so
    that a record copied from damaged bytes is still safe to read. */
struct Step
{
    uint8_t on = 0;
    float velocity = 0.8f; ///< 0..1
    int8_t micro = 0; ///< -23..23, in 1/24 of a step
    uint8_t probability = 100; ///< 0..100 percent
    uint8_t slide = 0;
    uint8_t mute = 0;
    uint8_t accent = 0;
    uint8_t ratchet = 1; ///< 1, 2, 3, 4, 6 or 8
    TrigCondition condition = TrigCondition::always;
    uint8_t lockCount = 0; ///< valid entries of locks, 0..8
    std::array<StepLock, kMaxStepLocks> locks {}; ///< in insertion order, one per LockParam at most
};

/** One track of a pattern: all 64 steps are stored whatever the length. */
struct PatternTrack
{
    uint32_t length = 16; ///< steps played, 1..64; readers clamp it (see clampedLength)
    TrackSpeed speed = TrackSpeed::normal;
    TrackDirection direction = TrackDirection::forward;
    std::array<Step, kMaxPatternSteps> steps {};
    uint64_t overrideMask = 0; ///< bit p set: this pattern overrides LockParam p for the track
    std::array<float, kLockParamCount> overrideValues {}; ///< normalised, meaningful where the mask bit is set
};

/** A pattern: 16 tracks in panel order, nothing else. One contiguous record
    without pointers, so publishing, clipboard and snapshots copy it as bytes. */
struct Pattern
{
    std::array<PatternTrack, kPatternTrackCount> tracks {};
};

static_assert (std::is_trivially_copyable_v<StepLock>);
static_assert (std::is_trivially_copyable_v<Step>);
static_assert (std::is_trivially_copyable_v<PatternTrack>);
static_assert (std::is_trivially_copyable_v<Pattern>);
static_assert (std::is_standard_layout_v<Pattern>);

/** A ratchet count a step can hold: 1, 2, 3, 4, 6 or 8. */
constexpr bool isRatchetCount (int value) noexcept
{
    return value == 1 || value == 2 || value == 3 || value == 4 || value == 6 || value == 8;
}

/** Puts count steps starting at first into their default state: off, velocity 0.8,
    micro 0, probability 100, no flags, ratchet 1, condition ALWAYS, no locks and
    lock entries zeroed. */
void constructSteps (Step* first, int count) noexcept;

/** Puts count tracks starting at first into their default state: length 16, 1X,
    forward, default steps, no overrides and override values 0. */
void constructPatternTracks (PatternTrack* first, int count) noexcept;

/** A heap pattern of 16 default tracks, or null when memory is exhausted.
    Message thread; the receiver owns it. */
std::unique_ptr<Pattern> makeDefaultPattern();

/** A heap byte copy of source, or null when memory is exhausted. Message thread;
    the receiver owns it. */
std::unique_ptr<Pattern> makePatternCopy (const Pattern& source);

/** The bank name of a pattern index: letter A..H (index / 16, clamped) and the
    two-digit number index mod 16 + 1 (a negative remainder gives 01): 0 is A01,
    127 is H16. Any index gives a name. Pure, any thread. */
juce::String patternName (int index);

/** The track's length clamped to 1..64, as players and editors use it. */
int clampedLength (const PatternTrack& track) noexcept;

/** Rate multiplier of a speed code (0.25, 0.5, 1, 2, 0.75, 1.5); codes of 6 or
    more give 1. */
double trackSpeedMultiplier (TrackSpeed speed) noexcept;

/** "1/4X", "1/2X", "1X", "2X", "3/4X", "3/2X"; codes of 6 or more read "1X". */
const char* trackSpeedName (TrackSpeed speed) noexcept;

/** "FWD", "REV", "PING", "RND"; codes of 4 or more read "FWD". */
const char* trackDirectionName (TrackDirection direction) noexcept;

/** "ALWAYS", "1:2" .. "4:4", "FILL", "NOT FILL", "PRE", "NOT PRE", "1ST", "NOT 1ST";
    codes of 16 or more read "ALWAYS". */
const char* trigConditionName (TrigCondition condition) noexcept;

/** The number of valid lock entries of step (its lockCount, at most 8). */
int stepLockCount (const Step& step) noexcept;

/** The step's lock entry for param, or null when the step does not lock it. */
StepLock* findStepLock (Step& step, int param) noexcept;
const StepLock* findStepLock (const Step& step, int param) noexcept;

/** Sets the step's lock of param to value: replaces the value of an existing
    entry, otherwise appends an entry while the step holds fewer than 8 locks.
    Returns false, changing nothing, when the step already holds 8 locks of other
    parameters or param is not a LockParam index 0..33. The value is stored as
    given (callers clamp it to 0..1). */
bool setStepLock (Step& step, int param, float value) noexcept;

/** Removes the step's lock of param; later entries move down one place and keep
    their order. Returns false when the step held no lock of param. */
bool removeStepLock (Step& step, int param) noexcept;

inline StepLock* findStepLock (Step& step, LockParam param) noexcept { return findStepLock (step, lockParamIndex (param)); }
inline const StepLock* findStepLock (const Step& step, LockParam param) noexcept { return findStepLock (step, lockParamIndex (param)); }
inline bool setStepLock (Step& step, LockParam param, float value) noexcept { return setStepLock (step, lockParamIndex (param), value); }
inline bool removeStepLock (Step& step, LockParam param) noexcept { return removeStepLock (step, lockParamIndex (param)); }

} // namespace veldo
