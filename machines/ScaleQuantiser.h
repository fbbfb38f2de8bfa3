#pragma once

#include <array>
#include <cstdint>

namespace veldo
{

/** Number of scale rows; scale 0 is Off. */
constexpr int kScaleCount = 11;

/** Pitch classes above the key of each scale, rising, ended by -1. */
extern const std::array<std::array<int32_t, 13>, kScaleCount> kScales;

/** The names of the scales by scale number ("Off", "Chromatic", ...). */
extern const std::array<const char*, kScaleCount> kScaleNames;

/** The allowed note nearest to semitones (an offset from a sample's root note,
    rootNote being that root's MIDI note), as a whole number of semitones;
    semitones unchanged when scale is not 1..10. Pure, any thread. */
float quantiseToScale (float semitones, int scale, int key, int rootNote) noexcept;

} // namespace veldo
