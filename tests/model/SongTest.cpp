// The song's rules without a processor: the walk over repeats, jumps and
// loops, the clamps, the field rules, the editing operations and the mapping
// of a time line position to a play.

#include "model/Song.h"

#include "support/SongRows.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace veldo
{
namespace
{

using test::jump;
using test::play;
using test::songOf;

// A default row is the end marker, and the walk stops there even when more rows follow.
SongRow endRow()
{
    return SongRow {};
}

/** The patterns the cursor plays, play by play, as playback walks them. */
std::vector<int> walk (const SongTable& song, int maxPlays = 40)
{
    std::vector<int> plays;
    SongCursor cursor;
    // A negative result means that no further pattern is found. moveOnOnePlay steps past each play
    // before the next search, and maxPlays stops the walk of a song that loops forever.
    for (int p = nextSongPattern (cursor, song); p >= 0 && (int) plays.size() < maxPlays; p = nextSongPattern (cursor, song))
    {
        plays.push_back (p);
        moveOnOnePlay (cursor);
    }
    return plays;
}

constexpr int A = 0, B = 1, C = 2;

TEST (SongWalk, PlaysRepeatsJumpsAndLoopsAndCountsThePlays)
{
    struct Case
    {
        const char* name;
        SongTable song;
        std::vector<int> plays; // the first 12 at most
        // Counts the plays of the whole song, not just the 12 that are compared, and is -1 for one
        // that never ends.
        int count;
    };

    // A jump is given as target and number of passes, and the passes include the first one. With
    // jump (0, 3) the rows A, A, B are heard three times, 9 plays; with 1 a jump back adds
    // nothing, and with 0 it never stops. In the nested case each outer pass plays A once and B
    // twice, so two passes make 6. A jump to its own row ends the walk there.
    const std::vector<Case> cases {
        { "loop of three passes", songOf ({ play (A, 2), play (B), jump (0, 3), endRow() }), { A, A, B, A, A, B, A, A, B }, 9 },
        { "endless loop", songOf ({ play (A), play (B), jump (0, 0) }), { A, B, A, B, A, B, A, B, A, B, A, B }, -1 },
        { "jump to itself first", songOf ({ jump (0, 2), play (A) }), {}, 0 },
        { "jump to itself later", songOf ({ play (A), jump (1, 1), play (B) }), { A }, 1 },
        { "forward jump skips rows", songOf ({ play (A), jump (3, 1), play (B), play (C) }), { A, C }, 2 },
        { "nested loops", songOf ({ play (A), play (B), jump (1, 2), jump (0, 2), endRow() }), { A, B, B, A, B, B }, 6 },
        { "repeats 1 is no loop", songOf ({ play (A), jump (0, 1), play (B) }), { A, B }, 2 },
        { "0 repeats play once", songOf ({ play (A, 0), play (B) }), { A, B }, 2 },
        { "rows end at the count", songOf ({ play (A), play (B) }), { A, B }, 2 },
        { "an end marker first", songOf ({ endRow(), play (A) }), {}, 0 },
        { "empty song", SongTable {}, {}, 0 },
    };

    for (const auto& c : cases)
    {
        // 12 is more than the longest finite case, which has 9 plays, and enough to show that the
        // endless one keeps going round.
        EXPECT_EQ (walk (c.song, 12), c.plays) << c.name;
        EXPECT_EQ (countSongPatternPlays (c.song), c.count) << c.name;
    }
}

TEST (SongWalk, AWalkThatFindsNoPatternSaysWhy)
{
    // Rows of jumps only, looping forever, end after 396 rows.
    auto jumpsOnly = songOf ({ jump (1, 1), jump (0, 0) });
    SongCursor cursor;
    EXPECT_EQ (nextSongPattern (cursor, jumpsOnly), -1);
    // -1 alone does not tell why the walk stopped. Jumps that never reach a pattern set ended,
    // while a jump to its own row sets loopError and leaves the cursor on that row.
    EXPECT_TRUE (cursor.ended);
    EXPECT_FALSE (cursor.loopError);

    auto selfJump = songOf ({ play (A), jump (1, 3) });
    cursor = {};
    // Starts directly on the jump, so the pattern in row 0 is not played first.
    cursor.row = 1;
    EXPECT_EQ (nextSongPattern (cursor, selfJump), -1);
    EXPECT_TRUE (cursor.loopError);
    EXPECT_EQ (cursor.row, 1);

    // Once ended, the cursor stays ended.
    cursor = {};
    cursor.ended = true;
    // Row 0 holds a pattern that a fresh cursor would play, so only the ended flag can give -1
    // here.
    EXPECT_EQ (nextSongPattern (cursor, selfJump), -1);
}

TEST (SongWalk, LoopsNestNoDeeperThanEight)
{
    // Row 0 plays, rows 1..9 each jump back to it twice: every jump reopens
    // the loops before it, so the stack would need nine levels at the last.
    SongTable song;
    // The count doubles as the write index: it starts at 0 and ends at 10, with rows 0 to 9
    // filled.
    song.rowCount = 0;
    song.rows[song.rowCount++] = play (A);
    for (int depth = 0; depth < 9; ++depth)
        song.rows[song.rowCount++] = jump (0, 2);

    // With every loop honoured the song would play 2^9 times; the loop that
    // does not fit is passed over, and the walk ends.
    const int plays = countSongPatternPlays (song);
    // Each loop that is honoured doubles the plays before it. Eight give 2^8 = 256 and nine would
    // give 512, so a count strictly between the two shows that some looping was lost, but not a
    // whole level.
    EXPECT_GT (plays, 1 << 8);
    EXPECT_LT (plays, 1 << 9);
}

TEST (SongClamps, StoredSongsHoldEveryFieldToItsRange)
{
    SongTable song;
    // More rows than the 99 a song can hold. The limit also makes 98 the highest jump target.
    song.rowCount = 150;
    SongRow wild;
    wild.pattern = 65533; // -3 as a signed value
    song.rows[0] = wild;
    // Every field of this row is out of range at once, some above and some below, so each has to
    // be held separately.
    song.rows[1] = play (300, 0);
    song.rows[1].stepOffset = 90;
    song.rows[1].length = 99;
    song.rows[1].bpm = 10;
    song.rows[1].jumpTarget = 120;
    // 0 repeats again, but on a jump, where 0 means an endless loop and has to survive. The
    // pattern row above goes up to 1.
    song.rows[2] = jump (0, 0);
    song.rows[2].bpm = 900;
    song.rows[3] = play (A, 200);
    song.on = true;

    const auto clamped = clampedSong (song);
    EXPECT_EQ (clamped.rowCount, 99);
    EXPECT_TRUE (clamped.on);
    // Read as unsigned, 65533 would be held to 127 like the 300 in the next row. As -3 it becomes
    // an end marker.
    EXPECT_TRUE (isEndMarker (clamped.rows[0]));
    EXPECT_EQ (clamped.rows[1].pattern, 127);
    EXPECT_EQ (clamped.rows[1].repeats, 1);
    EXPECT_EQ (clamped.rows[1].stepOffset, 63);
    EXPECT_EQ (clamped.rows[1].length, 64);
    EXPECT_EQ (clamped.rows[1].bpm, 20);
    EXPECT_EQ (clamped.rows[1].jumpTarget, 98);
    EXPECT_EQ (clamped.rows[2].repeats, 0) << "jump rows may loop forever";
    EXPECT_EQ (clamped.rows[2].bpm, 300);
    EXPECT_EQ (clamped.rows[3].repeats, 99);

    SongTable shorter = songOf ({ play (A), play (B) });
    // Row 1 still holds a pattern but now lies past the count, so clamping has to clear it.
    shorter.rowCount = 1;
    EXPECT_TRUE (isEmptyRow (clampedSong (shorter).rows[1])) << "rows past the count are empty rows";
    shorter.rowCount = 0;
    // A song keeps at least one row, so a count of 0 is raised to 1.
    EXPECT_EQ (clampedSong (shorter).rowCount, 1);
}

TEST (SongFields, EachRowKindHasItsColumns)
{
    struct Case
    {
        SongRow row;
        int rowIndex;
        // Indexed by column: pattern, repeats, jump target, step offset, length, tempo and mutes,
        // from 0 to 6.
        std::array<bool, 7> applies;
    };

    // With the row at index 3, only target 1 leads back and can loop, so only that jump has a
    // repeats column. Target 5 lies ahead, and target 3 is the row itself.
    const std::vector<Case> cases {
        { endRow(), 3, { true, false, false, false, false, false, false } },
        { jump (5, 2), 3, { true, false, true, false, false, false, false } },
        { jump (3, 2), 3, { true, false, true, false, false, false, false } },
        { jump (1, 2), 3, { true, true, true, false, false, false, false } },
        { play (A), 3, { true, true, false, true, true, true, true } },
    };

    for (const auto& c : cases)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ (songFieldApplies (c.row, c.rowIndex, column), c.applies[(size_t) column])
                << "pattern code " << c.row.pattern << " target " << (int) c.row.jumpTarget << " column " << column;
}

TEST (SongEditing, FieldsMoveWithinTheirRanges)
{
    // Column 0 runs from the end marker over a jump to the patterns, so one step up from the end
    // gives a jump and two give pattern 0. Tempo has an off state below 20: 21 - 2 = 19 turns it
    // off.
    struct Case
    {
        const char* name;
        SongRow row;
        int column, delta;
        // The tempo in use at the moment, which a row without its own takes over when column 5 is
        // raised. It is rounded and held to the range: 127.6 gives 128, and 400 gives 300.
        double bpm;
        SongRow expected;
        // The value returned, which does not always tell whether the row differs: lowering a tempo
        // that is already off gives true although the row stays as it was.
        bool changed;
    };

    const auto withBpm = [] (SongRow row, int bpm)
    {
        row.bpm = (uint16_t) bpm;
        return row;
    };
    const auto withOffsetLength = [] (SongRow row, int offset, int length)
    {
        row.stepOffset = (uint8_t) offset;
        row.length = (uint8_t) length;
        return row;
    };

    // The row under edit is row 2 of three rows.
    const std::vector<Case> cases {
        { "end marker up gives a jump", endRow(), 0, 1, 120.0, jump (0, 1), true },
        { "and then pattern 1", endRow(), 0, 2, 120.0, play (0), true },
        { "scrolling stops at pattern 128", play (120), 0, 50, 120.0, play (127), true },
        { "and at the end marker", play (1), 0, -9, 120.0, withOffsetLength (endRow(), 0, 0), true },
        { "pattern repeats stay at 1 or more", play (A, 2), 1, -5, 120.0, play (A, 1), true },
        { "backward jumps may loop forever", jump (0, 2), 1, -5, 120.0, jump (0, 0), true },
        { "repeats stop at 99", play (A, 98), 1, 5, 120.0, play (A, 99), true },
        { "jump target within the rows", jump (0, 2), 2, 10, 120.0, jump (2, 2), true },
        { "offset within 0..63", play (A), 3, 70, 120.0, withOffsetLength (play (A), 63, 0), true },
        { "length within 0..64", play (A), 4, 70, 120.0, withOffsetLength (play (A), 0, 64), true },
        { "no tempo takes the current one", play (A), 5, 1, 127.6, withBpm (play (A), 128), true },
        { "a current tempo beyond the range is held", play (A), 5, 1, 400.0, withBpm (play (A), 300), true },
        { "no tempo stays off going down", play (A), 5, -1, 127.0, play (A), true },
        { "tempo below 20 turns it off", withBpm (play (A), 21), 5, -2, 120.0, play (A), true },
        { "tempo stops at 300", withBpm (play (A), 299), 5, 5, 120.0, withBpm (play (A), 300), true },
        { "mutes are toggled per track", play (A), 6, 1, 120.0, play (A), false },
        { "a column the row lacks", endRow(), 3, 1, 120.0, endRow(), false },
        { "delta 0", play (A), 1, 0, 120.0, play (A), false },
    };

    for (const auto& c : cases)
    {
        // Every case starts from a fresh song. Its three rows make 2 the highest jump target,
        // which is where a target of 0 raised by 10 has to stop.
        auto song = songOf ({ play (B), play (C), c.row });
        EXPECT_EQ (adjustSongField (song, 2, c.column, c.delta, c.bpm), c.changed) << c.name;
        const auto& row = song.rows[2];
        EXPECT_EQ (row.pattern, c.expected.pattern) << c.name;
        EXPECT_EQ (row.repeats, c.expected.repeats) << c.name;
        EXPECT_EQ (row.jumpTarget, c.expected.jumpTarget) << c.name;
        EXPECT_EQ (row.stepOffset, c.expected.stepOffset) << c.name;
        EXPECT_EQ (row.length, c.expected.length) << c.name;
        EXPECT_EQ (row.bpm, c.expected.bpm) << c.name;
    }
}

TEST (SongEditing, InsertingAndRemovingRowsKeepsJumpsOnTheirRows)
{
    // A loop from row 3 back to row 1.
    auto song = songOf ({ play (A), play (B), play (C), jump (1, 2), endRow() });

    // Indexes count from 0 and messages from 1, so index 1 is reported as row 02. The jump itself
    // moves from row 3 to row 4. The 9 is the current pattern and is not used here, since the row
    // copied is no end marker.
    EXPECT_EQ (insertSongRow (song, 1, 9), "ROW 02 INSERTED");
    EXPECT_EQ (song.rowCount, 6);
    EXPECT_EQ (song.rows[1].pattern, B) << "the new row copies the row it is inserted at";
    EXPECT_EQ (song.rows[4].jumpTarget, 2) << "the jump follows its target down";

    // Index 40 is held to the last row, 5, which is the end marker. The new row takes its place
    // and pushes it down to 6.
    EXPECT_EQ (insertSongRow (song, 40, 9), "ROW 06 INSERTED");
    EXPECT_EQ (song.rows[5].pattern, 9) << "an end row gives a row of the current pattern";
    EXPECT_TRUE (isEndMarker (song.rows[6]));

    // The rows are now A, B, B, C, the jump, 9 and the end. Removing row 2, the target of the
    // jump, brings C to that index, so the target remains 2.
    EXPECT_EQ (removeSongRow (song, 2), "ROW 03 REMOVED");
    EXPECT_EQ (song.rows[3].jumpTarget, 2) << "a removed target gives the row that took its place";
    EXPECT_EQ (song.rowCount, 6);
    EXPECT_TRUE (isEmptyRow (song.rows[6]));

    // A negative index is held to row 0. Everything moves up by one, the jump to row 2 and its
    // target from 2 to 1.
    EXPECT_EQ (removeSongRow (song, -4), "ROW 01 REMOVED");
    EXPECT_EQ (song.rows[2].jumpTarget, 1);

    auto one = songOf ({ play (A) });
    EXPECT_EQ (removeSongRow (one, 0), "LAST ROW STAYS");
    EXPECT_EQ (one.rowCount, 1);

    SongTable full;
    full.rowCount = 99;
    EXPECT_EQ (insertSongRow (full, 0, 0), "SONG FULL (99 ROWS)");
    EXPECT_EQ (full.rowCount, 99);

    // A jump pointing at the last row stays within the rows after a removal.
    auto tail = songOf ({ play (A), jump (2, 1), play (B) });
    // Row 2 is both the target and the last row. Two rows are left, so a target of 2 would point
    // outside the song and is held to 1.
    removeSongRow (tail, 2);
    EXPECT_EQ (tail.rows[1].jumpTarget, 1);
}

TEST (SongEditing, TrackMutesToggleOnPatternRowsOnly)
{
    auto song = songOf ({ play (A), jump (0, 2) });

    // Tracks count from 0 in the call and from 1 in the text: index 4 is bit 4 of the mask and is
    // reported as track 5. The same call again clears the bit.
    EXPECT_EQ (toggleSongRowMute (song, 0, 4), "TRACK 5 MUTED ON ROW 01");
    EXPECT_EQ (song.rows[0].muteMask, 1u << 4);
    EXPECT_EQ (toggleSongRowMute (song, 0, 4), "TRACK 5 PLAYS ON ROW 01");
    EXPECT_EQ (song.rows[0].muteMask, 0u);
    // Track index 16 and a jump row are both refused with an empty text, and the mask of the jump
    // row stays 0.
    EXPECT_EQ (toggleSongRowMute (song, 0, 16), "");
    EXPECT_EQ (toggleSongRowMute (song, 1, 0), "");
    EXPECT_EQ (song.rows[1].muteMask, 0u);
}

TEST (SongTimeLine, PlayLengthFollowsTheRowOrTheLongestTrack)
{
    auto pattern = makeDefaultPattern();
    EXPECT_DOUBLE_EQ (patternLengthInSteps (*pattern, play (A)), 16.0);

    pattern->tracks[3].length = 12;
    pattern->tracks[3].speed = TrackSpeed::half; // 12 steps at half speed last 24
    pattern->tracks[5].length = 99; // held to 64, at 2X: 32
    pattern->tracks[5].speed = TrackSpeed::twice;
    // Lengths are compared after speed is applied: 16 for an untouched track, 12 / 0.5 = 24 and 64
    // / 2 = 32. Without the limit of 64 the last would be 49.5.
    EXPECT_DOUBLE_EQ (patternLengthInSteps (*pattern, play (A)), 32.0);

    auto row = play (A);
    // A length set on the row replaces that of the tracks, even when it is shorter.
    row.length = 7;
    EXPECT_DOUBLE_EQ (patternLengthInSteps (*pattern, row), 7.0);
}

TEST (SongTimeLine, APositionMapsToItsPlayAndTheOneAfter)
{
    // A: 16 steps, B: 8 steps; C plays with a row length of 4.
    std::vector<Pattern> bank ((size_t) kPatternCount);
    // Every track has to be shortened, because a single one left at 16 steps would keep the
    // pattern at 16.
    for (auto& track : bank[B].tracks)
        track.length = 8;

    auto cRow = play (C, 2);
    cRow.length = 4;
    const auto song = songOf ({ play (A), play (B, 3), cRow, endRow() });
    // Time line: A 0..16, B 16..24..32..40, C 40..44..48, end.

    struct Case
    {
        double position;
        // In order: pattern, row, start, length and row start. The three plays of B share the row
        // start 16, while each play of C has its own because its row sets a length. A pattern of
        // -1 with length 0 stands for the end of the song.
        SongPlay found, next;
    };

    const std::vector<Case> cases {
        { 0.0, { A, 0, 0, 16, 0 }, { B, 1, 16, 8, 16 } },
        { 15.9999995, { B, 1, 16, 8, 16 }, { B, 1, 24, 8, 16 } }, // within the tolerance of the end
        { 27.0, { B, 1, 24, 8, 16 }, { B, 1, 32, 8, 16 } },
        { 35.0, { B, 1, 32, 8, 16 }, { C, 2, 40, 4, 40 } },
        { 41.0, { C, 2, 40, 4, 40 }, { C, 2, 44, 4, 44 } }, // a set length queues every play
        { 46.0, { C, 2, 44, 4, 44 }, { -1, 3, 48, 0, 48 } },
    };

    for (const auto& c : cases)
    {
        SongPlay found, next;
        ASSERT_TRUE (locateSongPlay (song, bank.data(), c.position, found, next)) << c.position;
        EXPECT_EQ (found.pattern, c.found.pattern) << c.position;
        EXPECT_EQ (found.row, c.found.row) << c.position;
        EXPECT_DOUBLE_EQ (found.start, c.found.start) << c.position;
        EXPECT_DOUBLE_EQ (found.length, c.found.length) << c.position;
        EXPECT_DOUBLE_EQ (found.rowStart, c.found.rowStart) << c.position;
        EXPECT_EQ (next.pattern, c.next.pattern) << c.position;
        EXPECT_EQ (next.row, c.next.row) << c.position;
        EXPECT_DOUBLE_EQ (next.start, c.next.start) << c.position;
        EXPECT_DOUBLE_EQ (next.length, c.next.length) << c.position;
        EXPECT_DOUBLE_EQ (next.rowStart, c.next.rowStart) << c.position;
    }

    SongPlay found, next;
    // The song lasts 16 + 3 * 8 + 2 * 4 = 48 steps, and the end itself no longer belongs to a
    // play.
    EXPECT_FALSE (locateSongPlay (song, bank.data(), 48.0, found, next)) << "beyond the song";

    // A loop back to a row is a new entry of it: its row start is the loop's.
    const auto looped = songOf ({ play (A, 2), jump (0, 0) });
    // Every play lasts 16 steps, so 40 falls in the play from 32 to 48, the first of the second
    // pass. The play after it repeats the same entry of the row and keeps its row start of 32.
    ASSERT_TRUE (locateSongPlay (looped, bank.data(), 40.0, found, next));
    EXPECT_DOUBLE_EQ (found.start, 32.0);
    EXPECT_DOUBLE_EQ (found.rowStart, 32.0);
    EXPECT_DOUBLE_EQ (next.rowStart, 32.0);

    // An endless loop far beyond the search gives up instead of hanging.
    EXPECT_FALSE (locateSongPlay (looped, bank.data(), 1.0e9, found, next));
}

} // namespace
} // namespace veldo
