#pragma once

#include <cstdint>
#include <type_traits>

namespace veldo
{

/** One row of the song: a pattern played a number of times (with optional
    step offset, length, tempo and track mutes), a jump to another row, or the
    end of the song. Copied as plain bytes. */
struct SongRow
{
    static constexpr uint16_t endMarker = 65534;
    static constexpr uint16_t jumpRow = 65535;

    uint16_t pattern = endMarker; ///< 0..127, endMarker or jumpRow
    uint8_t repeats = 1; ///< plays of a pattern row; total passes of a backward jump (0 = forever)
    uint8_t jumpTarget = 0; ///< row 0..98 (jump rows)
    uint8_t stepOffset = 0; ///< 0..63 (pattern rows)
    uint8_t length = 0; ///< 0..64 steps, 0 = the pattern's own length
    uint16_t bpm = 0; ///< 0 = keep the tempo, else 20..300
    uint16_t muteMask = 0; ///< bit t: track t silent while the row plays
};

/** The song: 99 rows, the count in use and song mode. Rows at rowCount and
    above are always empty rows. Copied as plain bytes. */
struct SongTable
{
    static constexpr int maxRows = 99;

    SongRow rows[maxRows] {};
    int rowCount = 1;
    bool on = false;
};

/** The song cursor: the row, its plays left and the loop stack. Both the
    SONG screen's cursor and the playback position. */
struct SongCursor
{
    static constexpr int maxDepth = 8;

    int row = 0;
    int repeatsLeft = -1; ///< -1: the row has not been entered yet
    int depth = 0; ///< 0..8
    bool loopError = false;
    bool ended = false;
    int jumpRow[maxDepth] {};
    int jumpCount[maxDepth] {};
};

static_assert (std::is_trivially_copyable_v<SongRow>);
static_assert (std::is_trivially_copyable_v<SongTable>);

/** The empty row: an end marker with repeats 1 and every other field 0. */
inline bool isEmptyRow (const SongRow& row) noexcept
{
    return row.pattern == SongRow::endMarker && row.repeats == 1 && row.jumpTarget == 0 && row.stepOffset == 0
        && row.length == 0 && row.bpm == 0 && row.muteMask == 0;
}

/** Nothing to play: at most one row, and that row empty. */
inline bool isEmptySong (const SongTable& song) noexcept
{
    return song.rowCount <= 1 && isEmptyRow (song.rows[0]);
}

} // namespace veldo
