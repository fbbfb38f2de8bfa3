// The song's own rules: the clamps every stored song goes through, the walk
// of the song cursor over repeats, jumps and loops, the mapping of a time line
// position to a play, and the editing operations of the SONG screen.

#include "model/Song.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

namespace
{
/** Rows visited by one resolution of the cursor before it gives up. */
constexpr int maxRowsPerWalk = 396;
/** Plays counted before a song counts as endless. */
constexpr int maxCountedPlays = 4096;
/** Plays walked to find a position on the time line. */
constexpr int maxLocatedPlays = 100000;
/** Positions on the time line compare with this tolerance, in steps. */
constexpr double playTolerance = 0.000001;

bool hasOffsetOrLength (const SongRow& row) noexcept
{
    return row.stepOffset != 0 || row.length != 0;
}

// The clamp keeps a negative number from wrapping into a marker code: -1 cast to uint16_t would be
// 65535, a jump row.
SongRow patternRow (int pattern) noexcept
{
    SongRow row;
    row.pattern = (uint16_t) std::clamp (pattern, 0, kPatternCount - 1);
    return row;
}
} // namespace

SongTable clampedSong (const SongTable& song) noexcept
{
    SongTable result;
    result.on = song.on;
    result.rowCount = std::clamp (song.rowCount, 1, SongTable::maxRows);

    for (int r = 0; r < result.rowCount; ++r)
    {
        SongRow row = song.rows[r];

        // Read as signed, the two markers sit just below pattern 0, so one comparison catches each
        // side: 65533 reads as -3 and becomes an end marker, 200 becomes pattern 127.
        const int code = signedPatternCode (row);
        if (code < -2)
            row.pattern = SongRow::endMarker;
        else if (code >= kPatternCount)
            row.pattern = (uint16_t) (kPatternCount - 1);

        // A jump row may keep 0 because that means an endless loop; on a pattern row or end marker
        // 0 becomes 1.
        row.repeats = (uint8_t) std::clamp ((int) row.repeats, isJumpRow (row) ? 0 : 1, 99);
        // The limit is the table size, not rowCount, so a target may lie past the rows in use;
        // nextSongPattern ends the song when it lands there.
        row.jumpTarget = (uint8_t) std::min ((int) row.jumpTarget, SongTable::maxRows - 1);
        row.stepOffset = (uint8_t) std::min ((int) row.stepOffset, 63);
        row.length = (uint8_t) std::min ((int) row.length, 64);
        if (row.bpm != 0)
            row.bpm = (uint16_t) std::clamp ((int) row.bpm, 20, 300);

        result.rows[r] = row;
    }

    return result;
}

void resetSongCursor (SongCursor& cursor, int row) noexcept
{
    cursor = SongCursor {};
    cursor.row = row;
}

// Calling this again without moving the cursor returns the same pattern and leaves the plays left
// alone. To advance, call moveOnOnePlay first, then this again to resolve any jumps.
int nextSongPattern (SongCursor& cursor, const SongTable& song) noexcept
{
    // The bound stops jumps that circle without meeting a pattern, such as row 0 jumping to row 1
    // and row 1 jumping back forever.
    for (int visited = 0; visited < maxRowsPerWalk; ++visited)
    {
        // Both flags are sticky: a finished cursor stays finished until resetSongCursor clears it.
        if (cursor.ended || cursor.loopError)
            return -1;

        if (cursor.row < 0 || cursor.row >= song.rowCount)
        {
            cursor.ended = true;
            return -1;
        }

        const SongRow& row = song.rows[std::min (cursor.row, SongTable::maxRows - 1)];

        if (isPatternRow (row))
        {
            // Only a row not entered yet is counted, so a row with plays left does not start over.
            if (cursor.repeatsLeft < 0)
                cursor.repeatsLeft = std::max ((int) row.repeats, 1);
            return row.pattern;
        }

        if (!isJumpRow (row))
        {
            // The end marker, or a code that no stored song holds.
            cursor.ended = true;
            return -1;
        }

        const int target = row.jumpTarget;

        if (target == cursor.row)
        {
            cursor.loopError = true;
            return -1;
        }

        // A forward jump ignores the row's repeats and leaves the loop stack as it is.
        if (target > cursor.row)
        {
            cursor.row = target;
        }
        else if (row.repeats == 0)
        {
            cursor.row = target; // endless loop
        }
        else if (cursor.depth > 0 && cursor.jumpRow[cursor.depth - 1] == cursor.row)
        {
            // The top of the stack belongs to this jump, so its loop is running. With repeats 3
            // the first arrival stores 2 and jumps, the second counts down to 1 and jumps, the
            // third reaches 0, closes the loop and moves on: the rows above play three times in
            // all.
            if (--cursor.jumpCount[cursor.depth - 1] > 0)
            {
                cursor.row = target;
            }
            else
            {
                --cursor.depth;
                ++cursor.row;
            }
        }
        else if (cursor.depth >= SongCursor::maxDepth || row.repeats == 1)
        {
            // One pass has already been played on the way here, so repeats 1 needs no jump. A full
            // stack also falls through, which keeps the writes below inside the arrays.
            ++cursor.row;
        }
        else
        {
            cursor.jumpRow[cursor.depth] = cursor.row;
            cursor.jumpCount[cursor.depth] = row.repeats - 1;
            ++cursor.depth;
            cursor.row = target;
        }

        // The row has changed, so the next pattern row must count its plays afresh.
        cursor.repeatsLeft = -1;
    }

    cursor.ended = true;
    return -1;
}

bool moveOnOnePlay (SongCursor& cursor) noexcept
{
    // With 3 plays left, two calls stay on the row and the third leaves it. A row not entered yet
    // (-1) is left at once, so nextSongPattern must have resolved the cursor before.
    if (cursor.repeatsLeft > 0 && --cursor.repeatsLeft >= 1)
        return true;

    ++cursor.row;
    cursor.repeatsLeft = -1;
    return false;
}

int countSongPatternPlays (const SongTable& song) noexcept
{
    if (isEmptySong (song))
        return 0;

    SongCursor cursor;
    int plays = 0;

    for (;;)
    {
        const int pattern = nextSongPattern (cursor, song);
        if (pattern < 0)
            return plays;

        // All plays of the row are added in one go, so the cursor then steps past the row directly
        // instead of play by play.
        plays += std::max ((int) song.rows[cursor.row].repeats, 1);
        // A song that does end can reach the limit too: a row of 99 repeats looped 99 times makes
        // 9801 plays and gives -1.
        if (plays >= maxCountedPlays)
            return -1;

        ++cursor.row;
        cursor.repeatsLeft = -1;
    }
}

bool songFieldApplies (const SongRow& row, int rowIndex, int column) noexcept
{
    if (column == songColumnKind)
        return true;

    // The range test relies on the enum order, with offset, length, tempo and mutes numbered 3 to
    // 6 without a gap.
    if (isPatternRow (row))
        return column == songColumnRepeats || (column >= songColumnStepOffset && column <= songColumnMutes);

    if (!isJumpRow (row))
        return false;

    if (row.jumpTarget >= rowIndex)
        return column == songColumnJumpTarget;

    return column == songColumnRepeats || column == songColumnJumpTarget;
}

double patternLengthInSteps (const Pattern& pattern, const SongRow& row) noexcept
{
    if (row.length > 0)
        return (double) row.length;

    double longest = 0.0;
    // A faster track ends sooner: 16 steps at a multiplier of 2 count as 8.
    for (const auto& track : pattern.tracks)
        longest = std::max (longest, clampedLength (track) / trackSpeedMultiplier (track.speed));
    return longest;
}

// On false, found and next are left untouched. A position below 0 falls into the first play.
bool locateSongPlay (const SongTable& song, const Pattern* bank, double position, SongPlay& found, SongPlay& next)
{
    if (bank == nullptr)
        return false;

    SongCursor cursor;
    int pattern = nextSongPattern (cursor, song);
    double playStart = 0.0;
    double entryStart = 0.0; // start of the first play of the row's current entry

    for (int plays = 0; plays < maxLocatedPlays && pattern >= 0; ++plays)
    {
        const SongRow& row = song.rows[cursor.row];
        const double length = patternLengthInSteps (bank[pattern], row);
        // A play without length would never move the time line forward.
        if (length <= 0.0)
            return false;

        const double end = playStart + length;
        // A row with 3 repeats of 16 steps entered at 32 has plays at 32, 48 and 64. Their
        // rowStart is 32 throughout, but equals each play's own start once the row has an offset
        // or length.
        const double rowStart = hasOffsetOrLength (row) ? playStart : entryStart;

        // The tolerance gives a position a hair before a boundary to the following play: with an
        // end of 16, position 15.9999999 belongs to the next one.
        if (end - playTolerance > position)
        {
            found = { pattern, cursor.row, playStart, length, rowStart };

            // The look ahead runs on a copy and follows the same repeats and jumps; if the song
            // ends there, next gets pattern -1 and length 0.
            SongCursor after = cursor;
            const bool continuesRow = moveOnOnePlay (after);
            const int nextPattern = nextSongPattern (after, song);

            next.pattern = nextPattern;
            next.row = after.row;
            next.start = end;
            next.length = nextPattern >= 0 ? patternLengthInSteps (bank[nextPattern], song.rows[after.row]) : 0.0;
            next.rowStart = nextPattern >= 0 && continuesRow && !hasOffsetOrLength (row) ? rowStart : end;
            return true;
        }

        const bool continuesRow = moveOnOnePlay (cursor);
        pattern = nextSongPattern (cursor, song);
        playStart = end;
        // Leaving the row starts a new entry, even when a jump leads straight back to the same
        // row.
        if (!continuesRow)
            entryStart = playStart;
    }

    return false;
}

juce::String songRowText (int row)
{
    return juce::String (row).paddedLeft ('0', 2);
}

bool adjustSongField (SongTable& song, int rowIndex, int column, int delta, double currentBpm) noexcept
{
    if (delta == 0)
        return false;

    const int r = std::clamp (rowIndex, 0, std::max (song.rowCount - 1, 0));
    SongRow& row = song.rows[r];

    if (column != songColumnKind && !songFieldApplies (row, r, column))
        return false;

    switch (column)
    {
        case songColumnKind:
        {
            // Shifting by 2 puts the kinds on one scale from 0: end marker 0, jump row 1, pattern
            // 0 at 2. A delta of 1 on a jump row gives 2, so pattern 0.
            const int v = std::clamp (signedPatternCode (row) + 2 + delta, 0, kPatternCount + 1);
            row.pattern = v == 0 ? SongRow::endMarker : v == 1 ? SongRow::jumpRow
                                                               : (uint16_t) (v - 2);
            return true;
        }
        case songColumnRepeats:
        {
            const bool backwardJump = isJumpRow (row) && row.jumpTarget < r;
            row.repeats = (uint8_t) std::clamp ((int) row.repeats + delta, backwardJump ? 0 : 1, 99);
            return true;
        }
        case songColumnJumpTarget:
            row.jumpTarget = (uint8_t) std::clamp ((int) row.jumpTarget + delta, 0, std::max (song.rowCount - 1, 0));
            return true;
        case songColumnStepOffset:
            row.stepOffset = (uint8_t) std::clamp ((int) row.stepOffset + delta, 0, 63);
            return true;
        case songColumnLength:
            row.length = (uint8_t) std::clamp ((int) row.length + delta, 0, 64);
            return true;
        case songColumnBpm:
            if (row.bpm != 0)
            {
                // Going below 20 switches the tempo off, so 20 with a delta of -1 becomes 0 rather
                // than staying at 20.
                const int v = (int) row.bpm + delta;
                row.bpm = (uint16_t) (v < 20 ? 0 : std::min (v, 300));
            }
            else if (delta > 0)
            {
                // The value is limited while still a double, because converting one outside the
                // int range is undefined. The size of delta plays no part when switching on.
                const double bpm = std::isfinite (currentBpm) ? std::round (currentBpm) : 120.0;
                row.bpm = (uint16_t) std::clamp ((int) std::clamp (bpm, 20.0, 300.0), 20, 300);
            }
            return true;
        default:
            return false; // mutes are toggled per track
    }
}

juce::String insertSongRow (SongTable& song, int row, int currentPattern)
{
    if (song.rowCount >= SongTable::maxRows)
        return "SONG FULL (99 ROWS)";

    const int pos = std::clamp (row, 0, std::max (song.rowCount - 1, 0));
    // The new row duplicates the one at pos, or is a pattern row if that is an end marker. It is
    // copied before the shift overwrites that place.
    const SongRow added = isEndMarker (song.rows[pos]) ? patternRow (currentPattern) : song.rows[pos];

    for (int r = song.rowCount; r > pos; --r)
        song.rows[r] = song.rows[r - 1];
    song.rows[pos] = added;
    ++song.rowCount;

    // Jumps keep pointing at the same content: after inserting at 2, target 5 becomes 6 and 2
    // becomes 3, while 1 stays. The inserted row keeps its target as copied.
    for (int r = 0; r < song.rowCount; ++r)
        if (r != pos && isJumpRow (song.rows[r]) && song.rows[r].jumpTarget >= pos)
            song.rows[r].jumpTarget = (uint8_t) std::min ((int) song.rows[r].jumpTarget + 1, song.rowCount - 1);

    return "ROW " + songRowText (pos + 1) + " INSERTED";
}

juce::String removeSongRow (SongTable& song, int row)
{
    if (song.rowCount < 2)
        return "LAST ROW STAYS";

    const int pos = std::clamp (row, 0, song.rowCount - 1);

    for (int r = pos; r < song.rowCount - 1; ++r)
        song.rows[r] = song.rows[r + 1];
    // The freed last row is emptied while rowCount still reaches it, keeping rows past the count
    // empty.
    song.rows[song.rowCount - 1] = SongRow {};
    --song.rowCount;

    for (int r = 0; r < song.rowCount; ++r)
    {
        auto& jump = song.rows[r];
        if (!isJumpRow (jump))
            continue;
        // After removing row 2, target 5 becomes 4. A jump to the removed row keeps its number and
        // so lands on the row that moved up, or on the new last row through the limit below.
        if (jump.jumpTarget > pos)
            --jump.jumpTarget;
        jump.jumpTarget = (uint8_t) std::min ((int) jump.jumpTarget, song.rowCount - 1);
    }

    return "ROW " + songRowText (pos + 1) + " REMOVED";
}

juce::String toggleSongRowMute (SongTable& song, int row, int track)
{
    const int pos = std::clamp (row, 0, std::max (song.rowCount - 1, 0));
    auto& target = song.rows[pos];

    if (!isPatternRow (target) || track < 0 || track >= kPatternTrackCount)
        return {};

    target.muteMask = (uint16_t) (target.muteMask ^ (1u << track));
    // The bit is read back after the flip, so the text tells the new state.
    const bool muted = ((target.muteMask >> track) & 1) != 0;
    return "TRACK " + juce::String (track + 1) + (muted ? " MUTED ON ROW " : " PLAYS ON ROW ") + songRowText (pos + 1);
}

} // namespace veldo
