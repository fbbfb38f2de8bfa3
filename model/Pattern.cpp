/*
 * Creates and copies patterns, names their coded settings, and edits the parameter locks of a
 * step. Codes are range-checked before they index a name or rate table, since stored data may hold
 * values outside the enums. Lock editing keeps the used entries packed at the front of the array
 * with at most one per parameter, and lockCount marks where they end. Searching, adding and
 * removing all rely on that packing.
 */
#include "Pattern.h"

#include <algorithm>
#include <new>
#include <utility>

namespace veldo
{

void constructSteps (Step* first, int count) noexcept
{
    // The defaults are those of Step's member initialisers, so changing one there changes this as
    // well.
    for (int i = 0; i < count; ++i)
        first[i] = Step {};
}

void constructPatternTracks (PatternTrack* first, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto& track = first[i];
        // These values repeat PatternTrack's member initialisers, and the two sets have to be kept
        // equal.
        track.length = 16;
        track.speed = TrackSpeed::normal;
        track.direction = TrackDirection::forward;
        constructSteps (track.steps.data(), kMaxPatternSteps);
        track.overrideMask = 0;
        track.overrideValues.fill (0.0f);
    }
}

std::unique_ptr<Pattern> makeDefaultPattern()
{
    // nothrow: the caller treats exhausted memory as "no copy this time".
    std::unique_ptr<Pattern> pattern (new (std::nothrow) Pattern);
    if (pattern != nullptr)
        constructPatternTracks (pattern->tracks.data(), kPatternTrackCount);
    return pattern;
}

std::unique_ptr<Pattern> makePatternCopy (const Pattern& source)
{
    return std::unique_ptr<Pattern> (new (std::nothrow) Pattern (source));
}

juce::String patternName (int index)
{
    // Index 37 gives bank 2 and number 6, "C06". Past the end only the letter is clamped: 200
    // gives "H09".
    const int bank = std::clamp (index / 16, 0, 7);
    const int number = std::max (index % 16, 0) + 1;
    juce::String name;
    name << juce::String::charToString ((juce::juce_wchar) ('A' + bank))
         << (number < 10 ? "0" : "") << number;
    return name;
}

int clampedLength (const PatternTrack& track) noexcept
{
    // Clamped while still unsigned: a huge damaged length becomes 64, whereas converting to int
    // first could turn it negative and yield 1.
    return (int) std::clamp<uint32_t> (track.length, 1u, (uint32_t) kMaxPatternSteps);
}

double trackSpeedMultiplier (TrackSpeed speed) noexcept
{
    static constexpr double multipliers[kTrackSpeedCount] { 0.25, 0.5, 1.0, 2.0, 0.75, 1.5 };
    const auto code = (unsigned) speed;
    return code < (unsigned) kTrackSpeedCount ? multipliers[code] : 1.0;
}

const char* trackSpeedName (TrackSpeed speed) noexcept
{
    static constexpr const char* names[kTrackSpeedCount] { "1/4X", "1/2X", "1X", "2X", "3/4X", "3/2X" };
    const auto code = (unsigned) speed;
    return code < (unsigned) kTrackSpeedCount ? names[code] : "1X";
}

const char* trackDirectionName (TrackDirection direction) noexcept
{
    static constexpr const char* names[kTrackDirectionCount] { "FWD", "REV", "PING", "RND" };
    const auto code = (unsigned) direction;
    return names[code < (unsigned) kTrackDirectionCount ? code : 0];
}

const char* trigConditionName (TrigCondition condition) noexcept
{
    static constexpr const char* names[kTrigConditionCount] {
        "ALWAYS", "1:2", "2:2", "1:3", "2:3", "3:3", "1:4", "2:4",
        "3:4", "4:4", "FILL", "NOT FILL", "PRE", "NOT PRE", "1ST", "NOT 1ST"
    };
    const auto code = (unsigned) condition;
    return names[code < (unsigned) kTrigConditionCount ? code : 0];
}

// The lock helpers never trust lockCount beyond the 8 entries that exist: a
// record restored from damaged bytes must not make them read past the array.
int stepLockCount (const Step& step) noexcept
{
    return std::min ((int) step.lockCount, kMaxStepLocks);
}

const StepLock* findStepLock (const Step& step, int param) noexcept
{
    const int count = stepLockCount (step);
    for (int i = 0; i < count; ++i)
        if ((int) step.locks[(size_t) i].param == param)
            return &step.locks[(size_t) i];
    return nullptr;
}

StepLock* findStepLock (Step& step, int param) noexcept
{
    // std::as_const selects the const overload; without it this function would call itself
    // forever. Casting const away is allowed because the step came in as non-const.
    return const_cast<StepLock*> (findStepLock (std::as_const (step), param));
}

bool setStepLock (Step& step, int param, float value) noexcept
{
    // The range test also protects the narrowing to uint8_t below, where 256 would become
    // parameter 0.
    if (param < 0 || param >= kLockParamCount)
        return false;

    // Existing locks are handled before the capacity test, so a full step can still have its
    // values changed.
    if (auto* lock = findStepLock (step, param))
    {
        lock->value = value;
        return true;
    }

    const int count = stepLockCount (step);
    if (count >= kMaxStepLocks)
        return false;

    step.locks[(size_t) count] = StepLock { (uint8_t) param, value };
    step.lockCount = (uint8_t) (count + 1);
    return true;
}

bool removeStepLock (Step& step, int param) noexcept
{
    const int count = stepLockCount (step);
    for (int i = 0; i < count; ++i)
    {
        if ((int) step.locks[(size_t) i].param != param)
            continue;

        // Closes the gap: removing 9 from locks 3, 9, 12 moves 12 to entry 1, clears entry 2 and
        // leaves a count of 2.
        for (int j = i; j + 1 < count; ++j)
            step.locks[(size_t) j] = step.locks[(size_t) j + 1];
        step.locks[(size_t) count - 1] = StepLock {};
        step.lockCount = (uint8_t) (count - 1);
        return true;
    }
    return false;
}

} // namespace veldo
