// The song in the processor: its commands and texts, playback under the own
// transport (the timer follows the sequencer's passes and queues each next
// play), playback under a host's position, the overrides a republish of the
// playing pattern carries, and the "song" element of the state document.

#include "ProcessorTestRig.h"

#include "FakePlayHead.h"

#include "support/SongRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace veldo::test
{
namespace
{

// Without header and line breaks the text can be compared with a literal.
juce::String xmlOf (const juce::ValueTree& tree)
{
    return tree.toXmlString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

// Compares all rows the table can hold, not just those in use, so values left behind the end count
// as a difference. Song mode is not part of the comparison and is checked separately.
bool sameRows (const SongTable& a, const SongTable& b)
{
    if (a.rowCount != b.rowCount)
        return false;
    for (int r = 0; r < SongTable::maxRows; ++r)
    {
        const auto &x = a.rows[r], &y = b.rows[r];
        if (x.pattern != y.pattern || x.repeats != y.repeats || x.jumpTarget != y.jumpTarget || x.stepOffset != y.stepOffset
            || x.length != y.length || x.bpm != y.bpm || x.muteMask != y.muteMask)
            return false;
    }
    return true;
}

void setTrackLengths (Pattern& pattern, int length)
{
    for (auto& track : pattern.tracks)
        track.length = (uint32_t) length;
}

/** A processor whose patterns 0..2 are four steps long, at 300 BPM: one play
    of a pattern lasts 9600 samples. */
struct SongRig : public ProcessorRig
{
    // At 300 BPM a quarter lasts 0.2 s and a step 0.05 s, which is 2400 samples, so four steps
    // make 9600. With blocks of 512 a play takes about 19 ticks, leaving the timer many chances to
    // queue the next one.
    SongRig() : ProcessorRig (48000.0, 512)
    {
        for (int p = 0; p < 3; ++p)
            setTrackLengths (processor->patternBank[(size_t) p], 4);
        param ("seq_bpm", 300.0f);
        prepare();
    }

    /** One block, then one timer tick. */
    void tick()
    {
        // The block comes first, so that the timer sees how far the sequencer has got and can
        // queue what follows.
        render (blockSize);
        processor->runTimerTasks();
    }

    VeldoAudioProcessor& p() { return *processor; }
};

TEST (ProcessorSong, StartAndStopTexts)
{
    SongRig rig;
    auto& p = rig.p();

    EXPECT_EQ (p.startSongAtCursor(), "SONG IS EMPTY");
    EXPECT_EQ (p.playSongFromRow (0), "SONG IS EMPTY");
    EXPECT_FALSE (p.songPlaying);
    EXPECT_FALSE (p.sequencer.isPlaying());

    // The song does contain a pattern, but the jump on row 0 leads to row 0 itself, so the pattern
    // behind it is never reached.
    p.setSong (songOf ({ jump (0, 2), play (1) }));
    EXPECT_EQ (p.startSongAtCursor(), "SONG HAS NO PATTERN");
    EXPECT_FALSE (p.songPlaying);

    p.setSong (songOf ({ play (0), play (1), play (2) }));
    // A row past the end is held to the last pattern row: 7 becomes index 2, shown as 03. The
    // start also switches "seq_on" on.
    EXPECT_EQ (p.playSongFromRow (7), "SONG ROW 03");
    EXPECT_TRUE (p.currentSong.on);
    EXPECT_TRUE (p.songPlaying);
    EXPECT_TRUE (p.sequencer.isPlaying());
    EXPECT_GT (veldo::readRaw (p.parameterTree.getRawParameterValue ("seq_on"), 0.0f), 0.5f);

    // The first stop keeps the cursor on its row, the second rewinds it.
    p.stopSongPlayback();
    EXPECT_FALSE (p.songPlaying);
    EXPECT_FALSE (p.sequencer.isPlaying());
    EXPECT_EQ (p.songCursor.row, 2);
    p.stopSongPlayback();
    EXPECT_EQ (p.songCursor.row, 0);

    // A negative row is held to the first one.
    EXPECT_EQ (p.playSongFromRow (-3), "SONG ROW 01");

    // A cursor left past the end starts over from row 0.
    p.stopSongPlayback();
    p.songCursor.row = 3;
    EXPECT_EQ (p.startSongAtCursor(), "SONG ROW 01");
}

TEST (ProcessorSong, EditingCommandsTextsAndTheClipboard)
{
    SongRig rig;
    auto& p = rig.p();

    EXPECT_EQ (p.pasteSong(), "NO SONG COPIED");

    p.currentPattern = 17;
    EXPECT_EQ (p.insertSongRow (0), "ROW 01 INSERTED");
    EXPECT_EQ (p.currentSong.rows[0].pattern, 17) << "an end row gives a row of the current pattern";
    // The inserted row stands before the end row, which counts as a row too.
    EXPECT_EQ (p.currentSong.rowCount, 2);

    // The row has no tempo yet, so a change by 1 first takes over the 133 set here and does not
    // add to it.
    rig.param ("seq_bpm", 133.0f);
    p.adjustSongRowField (0, songColumnBpm, 1);
    EXPECT_EQ (p.currentSong.rows[0].bpm, 133) << "a row without tempo takes the current one";
    // Row 5 lies beyond the two rows in the table, and the end row at index 1 must come out
    // unchanged.
    p.adjustSongRowField (5, songColumnRepeats, 200);
    EXPECT_EQ (p.currentSong.rows[1].repeats, 1) << "the end row has no repeats";
    p.adjustSongRowField (0, songColumnRepeats, 200);
    // 1 plus 200 is held at 99, the largest number of repeats.
    EXPECT_EQ (p.currentSong.rows[0].repeats, 99);

    EXPECT_EQ (p.toggleSongRowTrackMute (0, 15), "TRACK 16 MUTED ON ROW 01");
    // Bit t belongs to track index t, so index 15 sets 0x8000.
    EXPECT_EQ (p.currentSong.rows[0].muteMask, 0x8000);
    // The end row plays nothing and so has nothing to mute, which gives an empty text.
    EXPECT_EQ (p.toggleSongRowTrackMute (1, 0), "");

    EXPECT_EQ (p.copySong(), "SONG COPIED (2 ROWS)");
    EXPECT_EQ (p.clearSong(), "SONG CLEARED");
    EXPECT_TRUE (isEmptySong (p.currentSong));
    EXPECT_EQ (p.pasteSong(), "SONG PASTED (2 ROWS)");
    EXPECT_EQ (p.currentSong.rows[0].bpm, 133);
    EXPECT_EQ (p.removeSongRow (0), "ROW 01 REMOVED");
    // After the removal only the end row is left, and a song keeps at least one row.
    EXPECT_EQ (p.removeSongRow (0), "LAST ROW STAYS");

    // Whatever reaches the song is held to its ranges; song mode stays.
    p.setSongMode (true);
    auto wild = songOf ({ play (400, 0) });
    wild.rows[0].bpm = 5000;
    wild.on = false;
    p.setSong (wild);
    // Pattern 400 becomes 127, 0 repeats become 1, and a tempo of 5000 becomes 300. The
    // switched-off mode in the given table is ignored, as song mode is on already.
    EXPECT_EQ (p.currentSong.rows[0].pattern, 127);
    EXPECT_EQ (p.currentSong.rows[0].repeats, 1);
    EXPECT_EQ (p.currentSong.rows[0].bpm, 300);
    EXPECT_TRUE (p.currentSong.on);
}

TEST (ProcessorSong, OwnTransportWalksTheSongAndStopsAtItsEnd)
{
    struct Case
    {
        const char* name;
        SongTable song;
        std::vector<int> patterns; // the sequencer's patterns, in the order heard
        // The change to -1 at the end counts as well. The offset row shows the difference to a
        // plain repeat: four plays need three switches between them and one to the end, while the
        // looping row needs only the last.
        uint32_t switches; // switches to queued patterns
        // Most songs rewind to row 0 at their end. The jump to itself leaves the cursor on the row
        // behind it, index 2.
        int cursorRowAfter;
    };

    auto offsetRow = play (0, 4);
    offsetRow.stepOffset = 1;

    const std::vector<Case> cases {
        { "repeats and rows", songOf ({ play (0, 2), play (1) }), { 0, 1, -1 }, 2, 0 },
        { "a repeated row loops in the sequencer", songOf ({ play (0, 4) }), { 0, -1 }, 1, 0 },
        { "a row with an offset is queued for every pass", songOf ({ offsetRow }), { 0, -1 }, 4, 0 },
        { "a loop", songOf ({ play (0), play (1), jump (0, 2) }), { 0, 1, 0, 1, -1 }, 4, 0 },
        { "a jump to itself stops the song after it", songOf ({ play (2), jump (1, 1), play (1) }), { 2, -1 }, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SongRig rig;
        auto& p = rig.p();
        p.setSong (c.song);
        p.setSongMode (true);
        // The count is taken before the start, so switches made while setting up are left out.
        const auto switchesBefore = p.sequencer.getSwitchCount();

        EXPECT_EQ (p.setPlaying (true), "SONG ROW 01") << c.name;

        std::vector<int> heard;
        // 600 blocks are 307200 samples, or 32 plays of 9600, while the longest case has four. The
        // limit only keeps a song that never ends from hanging the test.
        for (int block = 0; block < 600 && (p.songPlaying || block == 0); ++block)
        {
            rig.tick();
            const int index = p.sequencer.getCurrentIndex();
            // Only a change of pattern is noted, so repeats of one pattern appear once; the switch
            // count covers those.
            if (p.sequencer.isRunning() && (heard.empty() || heard.back() != index))
                heard.push_back (index);
        }

        EXPECT_EQ (heard, c.patterns) << c.name;
        EXPECT_EQ (p.sequencer.getSwitchCount() - switchesBefore, c.switches) << c.name;
        EXPECT_FALSE (p.songPlaying) << c.name;
        EXPECT_FALSE (p.sequencer.isPlaying()) << c.name << ": the song's end stops the own transport";
        EXPECT_EQ (p.songCursor.row, c.cursorRowAfter) << c.name;
        // The end of the song stops the transport but leaves the parameter on.
        EXPECT_GT (veldo::readRaw (p.parameterTree.getRawParameterValue ("seq_on"), 0.0f), 0.5f) << c.name;
    }
}

TEST (ProcessorSong, SongModeOffLetsThePlayingPatternRunOn)
{
    SongRig rig;
    auto& p = rig.p();
    p.setSong (songOf ({ play (0), play (1) }));
    p.setSongMode (true);
    p.setPlaying (true);
    for (int block = 0; block < 4; ++block)
        rig.tick();
    // Four ticks are 2048 samples, well inside the first play of 9600, and the next pattern is
    // already waiting. Without it the check after switching off would be empty.
    ASSERT_TRUE (p.sequencer.hasQueuedPattern());

    p.setSongMode (false);
    EXPECT_FALSE (p.songPlaying);
    EXPECT_FALSE (p.sequencer.hasQueuedPattern());

    // 60 more ticks are 30720 samples, enough for more than three plays, so a leftover queued
    // pattern would have come up by now.
    for (int block = 0; block < 60; ++block)
        rig.tick();
    EXPECT_TRUE (p.sequencer.isRunning());
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 0);
}

TEST (ProcessorSong, ARepublishOfThePlayingPatternKeepsItsRowOverrides)
{
    SongRig rig;
    auto& p = rig.p();

    // Every override differs from its default, so a lost field shows up in the checks below.
    auto first = play (0, 1);
    first.muteMask = 0x0005;
    first.length = 3;
    first.stepOffset = 2;
    first.bpm = 140;
    auto second = play (1, 1);
    second.muteMask = 0x0100;
    second.bpm = 90;
    p.setSong (songOf ({ first, second }));
    p.setSongMode (true);

    EXPECT_EQ (p.songOverridesForPublish (0).muteMask, 0) << "nothing plays yet";

    p.setPlaying (true);
    rig.tick();

    const auto kept = p.songOverridesForPublish (0);
    EXPECT_EQ (kept.muteMask, 0x0005);
    EXPECT_EQ (kept.length, 3);
    EXPECT_EQ (kept.stepOffset, 2);
    EXPECT_EQ (kept.bpm, 140);
    EXPECT_EQ (kept.endCode, 0);
    EXPECT_EQ (p.songOverridesForPublish (1).muteMask, 0) << "another pattern than the playing row's";

    // The edited copy of the playing pattern keeps playing the row as it was.
    p.sequencer.setPatternNow (makePatternCopy (p.patternBank[0]), 0, false, &kept);
    rig.tick();
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 0);
    // The tempo comes from the row handed over with the copy. Without those overrides the
    // sequencer would fall back to the 300 BPM of the parameter.
    EXPECT_DOUBLE_EQ (p.sequencer.getTempo(), 140.0);

    // Once the song has moved on, the next row's overrides count.
    for (int block = 0; block < 200 && p.songCursor.row == 0; ++block)
        rig.tick();
    // The loop's limit of 200 blocks is nearly 20 steps at 140 BPM, well over the row's three.
    ASSERT_EQ (p.songCursor.row, 1);
    EXPECT_EQ (p.songOverridesForPublish (1).muteMask, 0x0100);
    EXPECT_EQ (p.songOverridesForPublish (1).bpm, 90);
    EXPECT_EQ (p.songOverridesForPublish (0).muteMask, 0);

    p.stopSongPlayback();
    EXPECT_EQ (p.songOverridesForPublish (1).muteMask, 0) << "no song plays";
}

TEST (ProcessorSong, UnderAHostTheSongFollowsThePosition)
{
    SongRig rig;
    auto& p = rig.p();

    // A: 16 steps, B: 8 steps three times, C with a row length of 4 twice.
    setTrackLengths (p.patternBank[0], 16);
    setTrackLengths (p.patternBank[1], 8);
    auto cRow = play (2, 2);
    cRow.length = 4;
    p.setSong (songOf ({ play (0), play (1, 3), cRow }));
    p.setSongMode (true);
    // Time line: A 0..16, B 16..24..32..40, C 40..44..48, then the end.

    FakePlayHead host;
    p.setPlayHead (&host);
    rig.param ("seq_on", 1.0f);

    struct Case
    {
        // Four steps make a quarter note, so the position is divided by 4 for the host: step 20 is
        // quarter 5.
        double position; // steps
        int pattern;
        // Shows how a row is repeated. Row B loops in the sequencer, so its start stays at 16 even
        // at step 29. Row C has its own length and is started again for each play, so step 46
        // gives 44.
        double start; // where the sequencer's pattern began, -1 = not checked
        int cursorRow;
    };

    const std::vector<Case> cases {
        { 4.0, 0, 0.0, 0 },
        { 20.0, 1, 16.0, 1 },
        { 29.0, 1, 16.0, 1 }, // the sequencer loops the row by itself
        { 42.0, 2, 40.0, 2 }, // the middle of row 3 plays row 3's pattern from the row's start
        { 46.0, 2, 44.0, 2 },
        { 50.0, -1, -1.0, 2 }, // past the end
        { 6.0, 0, 0.0, 0 }, // and back
    };

    for (const auto& c : cases)
    {
        // The host holds its position: the sequencer reads it each block.
        host.set (true, c.position / 4.0, 120.0);
        // Two ticks are needed: the timer reacts to the new position after the first block, and
        // the second block plays what it has chosen.
        rig.tick();
        rig.tick();
        EXPECT_TRUE (p.songPlaying) << c.position;
        EXPECT_EQ (p.sequencer.getCurrentIndex(), c.pattern) << c.position;
        if (c.start >= 0.0)
        {
            EXPECT_NEAR (p.sequencer.getPublishedStart(), c.start, 1.0e-6) << c.position;
        }
        // Past the end no row is playing, so the cursor is left unchecked there.
        if (c.pattern >= 0)
        {
            EXPECT_EQ (p.songCursor.row, c.cursorRow) << c.position;
        }
    }

    // The host stops: so does the song.
    host.set (false, 4.0, 120.0);
    rig.tick();
    EXPECT_FALSE (p.songPlaying);
    // The play head is a local declared after the rig and is destroyed first, so the processor
    // must let go of its pointer here.
    p.setPlayHead (nullptr);
}

TEST (ProcessorSong, SongElementOfTheStateDocument)
{
    SongRig rig;
    auto& p = rig.p();

    juce::ValueTree patterns ("patterns");
    p.writeSongState (patterns);
    EXPECT_FALSE (patterns.getChildWithName ("song").isValid()) << "the default song is not written";

    p.setSongMode (true);
    // Switching song mode on is enough to make the song differ from the default, so even a song
    // with nothing but its end row is written.
    p.writeSongState (patterns);
    auto written = patterns.getChildWithName ("song");
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (xmlOf (written), "<song n=\"1\" on=\"1\"><r i=\"0\"/></song>");

    // Every field round-trips, only what differs from its default is written.
    auto rows = songOf ({ play (3, 2), jump (0, 0), play (9) });
    rows.rows[0].stepOffset = 5;
    rows.rows[0].length = 12;
    rows.rows[0].bpm = 140;
    rows.rows[0].muteMask = 0xF00F;
    // The fourth row stays at its defaults and is written with its index alone.
    rows.rowCount = 4;
    p.setSong (rows);
    p.writeSongState (patterns);
    EXPECT_EQ (patterns.getNumChildren(), 1) << "rewriting replaces the element";
    written = patterns.getChildWithName ("song");
    // The mute mask is written in decimal: 0xF00F is 61440 plus 15, or 61455.
    EXPECT_EQ (xmlOf (written.getChild (0)), "<r i=\"0\" p=\"3\" rep=\"2\" of=\"5\" ln=\"12\" bpm=\"140\" m=\"61455\"/>");
    // Pattern -1 together with 0 repeats marks a jump. Its target is 0, the default, so it is left
    // out.
    EXPECT_EQ (xmlOf (written.getChild (1)), "<r i=\"1\" p=\"-1\" rep=\"0\"/>");
    EXPECT_EQ (xmlOf (written.getChild (3)), "<r i=\"3\"/>");

    const auto before = p.currentSong;
    // Switched off first, so that the check below shows the mode coming from the document.
    p.setSongMode (false);
    p.readSongState (patterns);
    EXPECT_TRUE (sameRows (before, p.currentSong));
    EXPECT_TRUE (p.currentSong.on);

    // Reading is lenient: defaults for what is missing, clamps for the rest.
    struct Case
    {
        // The rows are wrapped in a song element without "n" or "on", which means one row and song
        // mode off. That is why a row with index 1 is skipped.
        const char* xml;
        SongRow expected;
    };

    auto withBpm = [] (SongRow row, int bpm)
    {
        row.bpm = (uint16_t) bpm;
        return row;
    };
    // The limits that the oversized values fall back to: target 400 to 98, offset 99 to 63, length
    // 99 to 64 and mask 70000 to 65535.
    auto fields = play (0);
    fields.jumpTarget = 98;
    fields.stepOffset = 63;
    fields.length = 64;
    fields.muteMask = 65535;

    // 0 repeats only make a jump together with pattern -1; with pattern 4 the row plays normally.
    // A tempo of 0 or below means none, while a positive one is held to 20..300, so 10 becomes 20.
    const std::vector<Case> cases {
        { "<r i=\"0\" p=\"-1\" rep=\"0\"/>", jump (0, 0) },
        { "<r i=\"0\" p=\"4\" rep=\"0\"/>", play (4) },
        { "<r i=\"0\" rep=\"0\"/>", SongRow {} },
        { "<r i=\"0\" p=\"-7\"/>", SongRow {} },
        { "<r i=\"0\" p=\"500\" rep=\"300\"/>", play (127, 99) },
        { "<r i=\"0\" p=\"1\" bpm=\"10\"/>", withBpm (play (1), 20) },
        { "<r i=\"0\" p=\"1\" bpm=\"0\"/>", play (1) },
        { "<r i=\"0\" p=\"1\" bpm=\"-40\"/>", play (1) },
        { "<r i=\"0\" p=\"1\" bpm=\"99999999999999999999\"/>", withBpm (play (1), 300) },
        { "<r i=\"0\" p=\"0\" t=\"400\" of=\"99\" ln=\"99\" m=\"70000\"/>", fields },
        { "<r i=\"0\" p=\"0\" m=\"-3\"/>", play (0) },
        { "<r i=\"1\" p=\"6\"/>", SongRow {} }, // beyond n: skipped
        { "<r p=\"6\"/>", SongRow {} }, // no index: skipped
    };

    for (const auto& c : cases)
    {
        juce::ValueTree document ("patterns");
        auto song = juce::ValueTree::fromXml ("<song>" + juce::String (c.xml) + "</song>");
        document.appendChild (song, nullptr);
        p.readSongState (document);

        const auto& row = p.currentSong.rows[0];
        EXPECT_EQ (row.pattern, c.expected.pattern) << c.xml;
        EXPECT_EQ (row.repeats, c.expected.repeats) << c.xml;
        EXPECT_EQ (row.jumpTarget, c.expected.jumpTarget) << c.xml;
        EXPECT_EQ (row.stepOffset, c.expected.stepOffset) << c.xml;
        EXPECT_EQ (row.length, c.expected.length) << c.xml;
        EXPECT_EQ (row.bpm, c.expected.bpm) << c.xml;
        EXPECT_EQ (row.muteMask, c.expected.muteMask) << c.xml;
        EXPECT_FALSE (p.currentSong.on) << c.xml;
    }

    juce::ValueTree counted ("patterns");
    counted.appendChild (juce::ValueTree::fromXml ("<song n=\"500\" on=\"7\"/>"), nullptr);
    p.readSongState (counted);
    // 500 rows are held to the 99 a song can have, and any "on" other than 0, here 7, counts as
    // on.
    EXPECT_EQ (p.currentSong.rowCount, 99);
    EXPECT_TRUE (p.currentSong.on);

    // No element: the default song, song mode off.
    p.readSongState (juce::ValueTree ("patterns"));
    EXPECT_TRUE (isEmptySong (p.currentSong));
    EXPECT_FALSE (p.currentSong.on);
}

} // namespace
} // namespace veldo::test
