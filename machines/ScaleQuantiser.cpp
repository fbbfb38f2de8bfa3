/*
 * Rounds a pitch offset to a whole semitone, then searches outwards for the nearest scale note.
 * Membership is tested on the absolute note relative to the key, but the result stays an offset
 * from the root. Both tables share the scale number as index, so their rows must keep the same
 * order.
 */
#include "ScaleQuantiser.h"

#include "ParamDesc.h"

namespace veldo
{

const std::array<std::array<int32_t, 13>, kScaleCount> kScales { {
    { -1 },
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1 },
    { 0, 2, 4, 5, 7, 9, 11, -1 },
    { 0, 2, 3, 5, 7, 8, 10, -1 },
    { 0, 2, 3, 5, 7, 9, 10, -1 },
    { 0, 1, 3, 5, 7, 8, 10, -1 },
    { 0, 2, 4, 5, 7, 9, 10, -1 },
    { 0, 2, 3, 5, 7, 8, 11, -1 },
    { 0, 3, 5, 7, 10, -1 },
    { 0, 2, 4, 7, 9, -1 },
    { 0, 3, 5, 6, 7, 10, -1 },
} };

const std::array<const char*, kScaleCount> kScaleNames { "Off", "Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Mixolydian", "Harmonic minor", "Minor pentatonic", "Major pentatonic", "Blues" };

static bool inScale (const std::array<int32_t, 13>& row, int degree) noexcept
{
    for (int32_t pc : row)
    {
        // The -1 ends the row; slots after it are zero-filled, not notes.
        if (pc < 0)
            return false;
        if (pc == degree)
            return true;
    }
    return false;
}

float quantiseToScale (float semitones, int scale, int key, int rootNote) noexcept
{
    if (scale < 1 || scale >= kScaleCount)
        return semitones;

    const auto& row = kScales[(size_t) scale];
    const int n = roundHalfAway ((double) semitones);
    const int m = n + rootNote;
    // Adding 12 lifts negative remainders into 0..11: x = -1 with key 0 gives 11.
    const auto degree = [key] (int x)
    { return ((x - key) % 12 + 12) % 12; };

    // Lower candidates first: at equal distance the note below wins.
    for (int d = 0; d <= 6; ++d)
    {
        // Scale 2, key 0, root 60, semitones 1: degree 1 fails, then degree 0 matches at d = 1,
        // returning 0 rather than 2.
        if (inScale (row, degree (m - d)))
            return (float) (n - d);
        if (inScale (row, degree (m + d)))
            return (float) (n + d);
    }
    return (float) n;
}

} // namespace veldo
