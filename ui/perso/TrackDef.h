#pragma once

// The 16 tracks as the panel names them, and the pad that plays each. Plain
// data without JUCE (the skin painter prints the codes).

#include <array>
#include <cstddef>

namespace veldo
{

struct TrackDef
{
    int track; ///< 0..15
    const char* code; ///< two letters, as in status texts
    int pad; ///< pad position 0..15 that plays the track
};

inline constexpr std::array<TrackDef, 16> trackDefs { {
    { 0, "BD", 0 },
    { 1, "SD", 1 },
    { 2, "HT", 2 },
    { 3, "MT", 3 },
    { 4, "LT", 4 },
    { 5, "CP", 5 },
    { 6, "RS", 6 },
    { 7, "CB", 7 },
    { 8, "CH", 8 },
    { 9, "OH", 9 },
    { 10, "RD", 10 },
    { 11, "CR", 11 },
    { 12, "P1", 12 },
    { 13, "P2", 13 },
    { 14, "P3", 14 },
    { 15, "P4", 15 },
} };

/** The row of track t; below 0 gives the first row, above 15 the last. */
constexpr const TrackDef& trackDef (int t) noexcept
{
    return trackDefs[(std::size_t) (t < 0 ? 0 : (t > 15 ? 15 : t))];
}

/** The track that pad position p plays, -1 when no track uses that pad. */
constexpr int trackForPad (int pad) noexcept
{
    for (const auto& row : trackDefs)
        if (row.pad == pad)
            return row.track;
    return -1;
}

} // namespace veldo
