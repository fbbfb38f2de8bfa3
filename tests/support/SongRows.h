#pragma once

// Song rows and songs written the way a test reads them.

#include "model/Song.h"

#include <cstdint>
#include <initializer_list>

namespace veldo::test
{

/** A pattern row playing the pattern repeats times. */
inline SongRow play (int pattern, int repeats = 1)
{
    SongRow row;
    row.pattern = (uint16_t) pattern;
    row.repeats = (uint8_t) repeats;
    return row;
}

/** A jump row to target; for a backward jump, repeats passes in all (0 = forever). */
inline SongRow jump (int target, int repeats)
{
    SongRow row;
    row.pattern = SongRow::jumpRow;
    row.jumpTarget = (uint8_t) target;
    row.repeats = (uint8_t) repeats;
    return row;
}

/** A song of exactly these rows. */
inline SongTable songOf (std::initializer_list<SongRow> rows)
{
    SongTable song;
    song.rowCount = 0;
    for (const auto& row : rows)
        song.rows[song.rowCount++] = row;
    return song;
}

} // namespace veldo::test
