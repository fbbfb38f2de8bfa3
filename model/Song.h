#pragma once

#include "model/Pattern.h"

#include <juce_core/juce_core.h>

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

/** Column numbers of the song editor. */
enum SongColumn
{
    songColumnKind = 0, ///< kind and pattern
    songColumnRepeats = 1,
    songColumnJumpTarget = 2,
    songColumnStepOffset = 3,
    songColumnLength = 4,
    songColumnBpm = 5,
    songColumnMutes = 6
};

inline bool isEndMarker (const SongRow& row) noexcept { return row.pattern == SongRow::endMarker; }
inline bool isJumpRow (const SongRow& row) noexcept { return row.pattern == SongRow::jumpRow; }
inline bool isPatternRow (const SongRow& row) noexcept { return row.pattern < kPatternCount; }

/** The row's pattern code read as a signed value: the end marker is -2, a
    jump row -1. */
inline int signedPatternCode (const SongRow& row) noexcept { return (int) (int16_t) row.pattern; }

/** The song with every field held to its range: the row count to 1..99,
    pattern codes below -2 to the end marker and above 127 to 127, repeats to
    1..99 (0..99 on jump rows), jump targets to 98, offsets to 63, lengths to
    64, a set tempo to 20..300; rows past the count become empty rows. The on
    flag is copied as it is. */
SongTable clampedSong (const SongTable& song) noexcept;

/** The cursor on row with its plays not counted yet and no loop open. */
void resetSongCursor (SongCursor& cursor, int row = 0) noexcept;

/** Resolves the cursor to the pattern it plays: walks jump rows (opening,
    repeating and closing loops) from its row until a pattern row, and returns
    that pattern, the cursor on its row. -1 at the end of the song (ended set),
    at a jump to the row itself (loopError set), or after 396 rows without a
    pattern (ended set). A pattern row entered gets its plays counted down
    from its repeats. */
int nextSongPattern (SongCursor& cursor, const SongTable& song) noexcept;

/** Moves the cursor on by one play of its row: another play of the row while
    plays are left, else the next row. Returns true when it stays on its row. */
bool moveOnOnePlay (SongCursor& cursor) noexcept;

/** Pattern plays from row 0 to the end following repeats and jumps; 0 for an
    empty song, -1 when the walk reaches 4096 plays (the song loops forever). */
int countSongPatternPlays (const SongTable& song) noexcept;

/** Whether a column other than the kind means something for the row: an end
    marker has none, a forward jump (or one to itself) only its target, a
    backward jump its repeats and target, a pattern row its repeats, offset,
    length, tempo and mutes. Column 0 always applies. */
bool songFieldApplies (const SongRow& row, int rowIndex, int column) noexcept;

/** Length of one play of a row in steps: its length when set, else the
    longest track of the pattern (clamp(length, 1, 64) / speed factor). */
double patternLengthInSteps (const Pattern& pattern, const SongRow& row) noexcept;

/** One play of the song on the time line (steps). */
struct SongPlay
{
    int pattern = -1; ///< -1: the song ends here
    int row = 0;
    double start = 0.0;
    double length = 0.0;
    /** The start of the row's first play of this entry when the row has
        neither offset nor length (the sequencer then loops it by itself),
        else the play's own start. */
    double rowStart = 0.0;
};

/** Finds the play that holds position (steps, 0 = the song's start) by
    walking the song from row 0 play by play, for at most 100000 plays.
    bank holds the 128 patterns. False when a play has no length or the song
    ends before position. */
bool locateSongPlay (const SongTable& song, const Pattern* bank, double position, SongPlay& found, SongPlay& next);

/** Row number for texts: 1-based with two digits ("05"). */
juce::String songRowText (int row);

/** The editing operations on a song, each on the caller's copy (which the
    caller then stores with its clamps). They return the status text; an
    empty text means nothing changed. */

/** Moves one field of a row by delta (see the SONG screen): column 0 scrolls
    end marker, jump row, patterns 1 to 128; a tempo that is off is switched
    on at currentBpm (rounded, 20..300) by a positive delta. False when nothing
    applies. */
bool adjustSongField (SongTable& song, int row, int column, int delta, double currentBpm) noexcept;
juce::String insertSongRow (SongTable& song, int row, int currentPattern);
juce::String removeSongRow (SongTable& song, int row);
juce::String toggleSongRowMute (SongTable& song, int row, int track);

} // namespace veldo
