// The song: its rows and editing commands, the walk of the song cursor, and
// song playback under the own transport or a host's position. Message thread.
//
// Under the own transport the timer follows the sequencer's pass counter: at
// every finished play it moves the cursor on and queues the pattern of the
// play after, so that the sequencer switches at the pattern end by itself.
// Under a host transport (or Link) the position decides: every tick maps it to
// a play of the song and keeps the sequencer's current and queued patterns in
// line with it.

#include "VeldoAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

// The default startPosition of -1.0 serves the own transport, which counts passes.
// syncSongToPosition passes the row's start instead, because it later compares that value with
// getPublishedStart() to tell which row the sequencer is on.
veldo::SongRowOverrides overridesOf (const veldo::SongRow& row, double startPosition = -1.0)
{
    veldo::SongRowOverrides overrides;
    overrides.stepOffset = row.stepOffset;
    overrides.length = row.length;
    overrides.bpm = row.bpm;
    overrides.muteMask = row.muteMask;
    overrides.startPosition = startPosition;
    return overrides;
}

/** The end of the song: nothing plays, and the own transport stops there. */
veldo::SongRowOverrides endOverrides (uint8_t endCode, double startPosition = -1.0)
{
    veldo::SongRowOverrides overrides;
    overrides.endCode = endCode;
    overrides.startPosition = startPosition;
    return overrides;
}

// Only advanceSong tells the two ends apart, from the loopError of its look-ahead cursor. The
// position-driven path uses endCodeSongEnd for both of its ends.
constexpr uint8_t endCodeBadJump = 1;
constexpr uint8_t endCodeSongEnd = 2;
constexpr double positionTolerance = 0.000001;

/** An integer attribute of a document element; absent gives fallback. Text
    is read as an optional sign and leading digits (anything else reads 0),
    huge values saturate instead of wrapping. */
juce::int64 readInteger (const juce::ValueTree& element, const juce::Identifier& name, juce::int64 fallback)
{
    // The fallback stands for a missing property only. One that is present but unreadable gives 0,
    // so "on" set to "yes" reads as off.
    if (!element.hasProperty (name))
        return fallback;

    // The limit also keeps the arithmetic below exact: it fits a double without rounding, and
    // limit * 10 + 9 is still far inside an int64.
    constexpr juce::int64 limit = 1000000000000000; // far beyond every range read here
    const auto& value = element.getProperty (name);

    if (value.isDouble())
    {
        const double d = (double) value;
        // The clamp comes before the cast because converting an out-of-range double to an integer
        // is undefined. Infinities and NaN give 0.
        return std::isfinite (d) ? (juce::int64) std::clamp (d, (double) -limit, (double) limit) : 0;
    }
    if (value.isInt() || value.isInt64() || value.isBool())
        return std::clamp ((juce::int64) value, -limit, limit);

    // The pointer below refers to the storage of text, which therefore has to outlive the loop.
    // "-12x" reads as -12 and "x12" as 0.
    const auto text = value.toString().trim();
    auto* c = text.toRawUTF8();
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;

    juce::int64 magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        magnitude = std::min (magnitude * 10 + (*c - '0'), limit);

    return negative ? -magnitude : magnitude;
}

} // namespace

//==============================================================================
void VeldoAudioProcessor::setSong (const veldo::SongTable& song)
{
    // The on flag of the argument is ignored, so that the mode changes through setSongMode and
    // stays in step with songModeShared. Without this a paste would switch song mode on, since the
    // clipboard sets that flag for its own use.
    const bool on = currentSong.on;
    currentSong = veldo::clampedSong (song);
    currentSong.on = on;
}

// Switching on sets the flags and starts nothing. Switching off in mid-song leaves the transport
// running: the queued switch and the row overrides are withdrawn, and the bookkeeping returns to
// its idle values.
void VeldoAudioProcessor::setSongMode (bool on)
{
    currentSong.on = on;
    songModeShared.store (on);

    if (!on && songPlaying)
    {
        sequencer.cancelQueued();
        sequencer.requestClearOverride();
        songPlaying = false;
        songNextQueued = false;
        songFollowStart = -1.0;
    }
}

juce::String VeldoAudioProcessor::startSongAtCursor()
{
    if (veldo::isEmptySong (currentSong))
        return "SONG IS EMPTY";

    if (pendingPattern >= 0)
        commitPendingPattern();

    // nextSongPattern works on the cursor itself and may move it to another row; a negative result
    // means no pattern was found from there. The search is then repeated from row 0, so a cursor
    // left behind the last pattern row still starts the song.
    int pattern = veldo::nextSongPattern (songCursor, currentSong);
    if (pattern < 0)
    {
        veldo::resetSongCursor (songCursor);
        pattern = veldo::nextSongPattern (songCursor, currentSong);
        if (pattern < 0)
            return "SONG HAS NO PATTERN";
    }

    // The row is read after the search, because the cursor may no longer be where it was on entry.
    // The clamp keeps the array index valid.
    const int row = std::clamp (songCursor.row, 0, veldo::SongTable::maxRows - 1);
    const auto overrides = overridesOf (currentSong.rows[row]);
    // A queued switch left from before would cut the first play short.
    sequencer.cancelQueued();
    sequencer.setPatternNow (veldo::makePatternCopy (patternBank[(size_t) pattern]), pattern, true, &overrides);

    // The pass count at the start is the baseline: without it, advanceSong would take passes from
    // before the start for finished plays and skip that many. songSeenRunning is cleared so that a
    // tick arriving before the sequencer runs is not taken for a stop.
    songPassesSeen = sequencer.getPassCount();
    songPlaying = true;
    songSeenRunning = false;
    songFinished = false;
    songNextQueued = false;
    songFollowStart = -1.0;
    songPastEnd = false;

    if (auto* seqOn = parameterTree.getParameter ("seq_on"); seqOn != nullptr && veldo::readRaw (seqOnRaw, 0.0f) < 0.5f)
        seqOn->setValueNotifyingHost (seqOn->convertTo0to1 (1.0f));
    // The Link play head reports a transport too, but it only starts once the
    // own transport plays: under Link the flag is set as without a host.
    if (!sequencer.isHostTransport() || linkRunning.load())
        sequencer.setPlaying (true);

    return "SONG ROW " + veldo::songRowText (row + 1);
}

juce::String VeldoAudioProcessor::playSongFromRow (int row)
{
    if (veldo::isEmptySong (currentSong))
        return "SONG IS EMPTY";

    // Song mode stays on even when the start below fails with "SONG HAS NO PATTERN". The row
    // counts from 0 and is clamped to the rows in use.
    setSongMode (true);
    veldo::resetSongCursor (songCursor, std::clamp (row, 0, currentSong.rowCount - 1));
    return startSongAtCursor();
}

// Works in two stages. A stop during playback keeps the cursor's row but resets the cursor to its
// beginning, so stopping in row 5 makes the next start play row 5 from its first repeat. A stop
// while already idle sends the cursor to row 0.
void VeldoAudioProcessor::stopSongPlayback()
{
    if (songPlaying || sequencer.isPlaying())
    {
        transportStopCount.fetch_add (1);
        sequencer.setScheduledStart (0);
        sequencer.setPlaying (false);
        if (pendingPattern >= 0)
            commitPendingPattern();
        sequencer.cancelQueued();
        sequencer.requestClearOverride();
        songPlaying = false;
        songNextQueued = false;
        songFollowStart = -1.0;
        veldo::resetSongCursor (songCursor, songCursor.row);
    }
    else
    {
        veldo::resetSongCursor (songCursor);
    }
}

int VeldoAudioProcessor::countSongPatternPlays() const
{
    return veldo::countSongPatternPlays (currentSong);
}

bool VeldoAudioProcessor::songFieldApplies (const veldo::SongRow& row, int rowIndex, int column) const
{
    return veldo::songFieldApplies (row, rowIndex, column);
}

// The edit is made on a copy and goes through setSong only when adjustSongField returns true, so a
// refused edit leaves the current song untouched.
void VeldoAudioProcessor::adjustSongRowField (int row, int column, int delta)
{
    auto copy = currentSong;
    if (veldo::adjustSongField (copy, row, column, delta, (double) veldo::readRaw (seqBpmRaw, 120.0f)))
        setSong (copy);
}

juce::String VeldoAudioProcessor::insertSongRow (int row)
{
    auto copy = currentSong;
    const auto text = veldo::insertSongRow (copy, row, currentPattern);
    // The text comes back whether or not a row was added, so the changed row count is what shows
    // that the copy must be taken over. toggleSongRowTrackMute has no such count and goes by a
    // non-empty text.
    if (copy.rowCount != currentSong.rowCount)
        setSong (copy);
    return text;
}

juce::String VeldoAudioProcessor::removeSongRow (int row)
{
    auto copy = currentSong;
    const auto text = veldo::removeSongRow (copy, row);
    if (copy.rowCount != currentSong.rowCount)
        setSong (copy);
    return text;
}

juce::String VeldoAudioProcessor::toggleSongRowTrackMute (int row, int track)
{
    auto copy = currentSong;
    const auto text = veldo::toggleSongRowMute (copy, row, track);
    if (text.isNotEmpty())
        setSong (copy);
    return text;
}

juce::String VeldoAudioProcessor::copySong()
{
    songClipboard = currentSong;
    // In the clipboard the on flag means "something has been copied": pasteSong tests it, and
    // setSong drops it again.
    songClipboard.on = true;
    return "SONG COPIED (" + juce::String (currentSong.rowCount) + " ROWS)";
}

juce::String VeldoAudioProcessor::clearSong()
{
    // The first stop ends playback, the second puts the cursor on row 0.
    stopSongPlayback();
    stopSongPlayback();
    setSong (veldo::SongTable {});
    return "SONG CLEARED";
}

juce::String VeldoAudioProcessor::pasteSong()
{
    if (!songClipboard.on)
        return "NO SONG COPIED";

    stopSongPlayback();
    stopSongPlayback();
    setSong (songClipboard);
    return "SONG PASTED (" + juce::String (currentSong.rowCount) + " ROWS)";
}

double VeldoAudioProcessor::patternLengthInSteps (int pattern, const veldo::SongRow& row) const
{
    return veldo::patternLengthInSteps (patternBank[(size_t) std::clamp (pattern, 0, veldo::kPatternCount - 1)], row);
}

bool VeldoAudioProcessor::locateSongPosition (double position, veldo::SongPlay& location, veldo::SongPlay& nextPlay) const
{
    return veldo::locateSongPlay (currentSong, patternBank.data(), position, location, nextPlay);
}

// Gives the row's overrides only for the pattern of the row under the cursor. If that row holds
// pattern 7 at 90 bpm, asking for 7 returns the 90 bpm and asking for 8 returns default overrides.
veldo::SongRowOverrides VeldoAudioProcessor::songOverridesForPublish (int pattern) const
{
    if (!currentSong.on || !songPlaying || songCursor.row < 0 || songCursor.row >= currentSong.rowCount)
        return {};

    const auto& row = currentSong.rows[songCursor.row];
    if (!veldo::isPatternRow (row) || (int) row.pattern != pattern)
        return {};

    return overridesOf (row);
}

//==============================================================================
void VeldoAudioProcessor::advanceSong()
{
    if (!currentSong.on)
        return;

    if (sequencer.isHostTransport())
    {
        syncSongToPosition();
        return;
    }

    const bool running = sequencer.isRunning();

    if (!songPlaying)
    {
        // songFinished is kept while the transport still runs and is cleared once it stands still.
        if (!running)
            songFinished = false;
        return;
    }

    // Every finished play moves the cursor on to the play the sequencer has
    // switched to.
    const uint32_t passes = sequencer.getPassCount();
    // A slow tick can find several finished plays: with 4 seen and 6 counted, the cursor moves on
    // twice. Stepping until the values are equal also survives the wrap of the unsigned counter.
    // Each step uses up the queued pattern, hence the cleared songNextQueued.
    while (songPassesSeen != passes)
    {
        ++songPassesSeen;
        veldo::moveOnOnePlay (songCursor);
        veldo::nextSongPattern (songCursor, currentSong);
        songNextQueued = false;
    }

    // The sequencer ran and now stands still, through a stop or the end of the song. The pass loop
    // above has to come first, so that the cursor already shows which of the two it was.
    if (!running && songSeenRunning)
    {
        songPlaying = false;
        sequencer.requestClearOverride();

        const bool ended = songCursor.ended;
        const bool badJump = songCursor.loopError;
        if ((ended || badJump) && patternLinkEnabled.load() && isPatternLinkOpen())
            patternLink->sendTransport (false, 0);

        // After the regular end the cursor returns to row 0. After a bad jump it goes to the row
        // behind it, from 4 to 5 for example, so that the next start does not meet the same jump
        // at once. After a plain stop it keeps its row.
        const int row = ended ? 0 : badJump ? songCursor.row + 1
                                            : songCursor.row;
        veldo::resetSongCursor (songCursor, row);
        return;
    }

    if (running)
        songSeenRunning = true;

    if (songCursor.ended || songCursor.loopError)
    {
        songFinished = true;
        return;
    }

    if (songNextQueued)
        return;

    // The look-ahead runs on a copy, because songCursor must go on describing the play that is
    // sounding until the pass counter moves.
    auto ahead = songCursor;
    veldo::moveOnOnePlay (ahead);
    const int next = veldo::nextSongPattern (ahead, currentSong);

    if (next < 0)
    {
        const auto overrides = endOverrides (ahead.loopError ? endCodeBadJump : endCodeSongEnd);
        sequencer.queuePattern (veldo::makeDefaultPattern(), -1, &overrides);
    }
    else
    {
        const auto& row = currentSong.rows[ahead.row];
        const auto& playing = currentSong.rows[std::clamp (songCursor.row, 0, veldo::SongTable::maxRows - 1)];
        // With these conditions met the sequencer simply loops the pattern it has, so nothing is
        // queued. A row with a step offset or a length of its own is queued again for each repeat,
        // as is the same row reached with repeatsLeft below 2.
        const bool sequencerRepeats = ahead.row == songCursor.row && songCursor.repeatsLeft >= 2 && playing.stepOffset == 0 && playing.length == 0;

        if (!sequencerRepeats)
        {
            const auto overrides = overridesOf (row);
            sequencer.queuePattern (veldo::makePatternCopy (patternBank[(size_t) next]), next, &overrides);
            if (patternLinkEnabled.load() && isPatternLinkOpen())
                patternLink->sendPattern (next);
        }
    }

    // Set in the repeating case too, so that the look-ahead is done once per play and not at every
    // tick.
    songNextQueued = true;
}

void VeldoAudioProcessor::syncSongToPosition()
{
    if (!sequencer.isRunning())
    {
        songPlaying = false;
        songFollowStart = -1.0;
        return;
    }

    songPlaying = true;
    // A position before the start of the song counts as 0.
    const double position = std::max (sequencer.getPosition(), 0.0);

    veldo::SongPlay play, after;
    if (locateSongPosition (position, play, after))
    {
        songPastEnd = false;

        const int playingIndex = sequencer.getCurrentIndex();
        const double playingStart = sequencer.getPublishedStart();
        // The sequencer may already have switched to the queued play while the position read here
        // still falls in the old one. That counts as in line; otherwise the tick would throw it
        // back. The start is compared as well as the index, since two rows can hold the same
        // pattern.
        const bool onNextPlay = after.pattern >= 0 && playingIndex == after.pattern && std::abs (playingStart - after.rowStart) < positionTolerance;
        const bool onThisPlay = playingIndex == play.pattern && std::abs (playingStart - play.rowStart) < positionTolerance;

        // The sequencer is on neither play, as after a jump of the host position. The pattern is
        // set at once with the start of its row, and clearing songFollowStart makes the block
        // below queue a new follower.
        if (!onThisPlay && !onNextPlay)
        {
            sequencer.cancelQueued();
            const auto overrides = overridesOf (currentSong.rows[play.row], play.rowStart);
            sequencer.setPatternNow (veldo::makePatternCopy (patternBank[(size_t) play.pattern]), play.pattern, true, &overrides);
            songFollowStart = -1.0;
        }

        // songFollowStart holds the start of the play whose follower has been arranged, so this
        // happens once per play. While the sequencer is one play ahead it waits until the position
        // has caught up.
        if (std::abs (songFollowStart - play.start) >= positionTolerance && !onNextPlay)
        {
            if (after.pattern < 0)
            {
                const auto overrides = endOverrides (endCodeSongEnd, after.start);
                sequencer.queuePattern (veldo::makeDefaultPattern(), -1, &overrides);
            }
            else if (std::abs (after.rowStart - play.rowStart) < positionTolerance)
            {
                // The next play continues the row: the sequencer loops it.
                songFollowStart = play.start;
                veldo::resetSongCursor (songCursor, play.row);
                return;
            }
            else
            {
                const auto overrides = overridesOf (currentSong.rows[after.row], after.rowStart);
                sequencer.queuePattern (veldo::makePatternCopy (patternBank[(size_t) after.pattern]), after.pattern, &overrides);
            }
            songFollowStart = play.start;
        }

        // Keeping the cursor on the located row lets songOverridesForPublish find the right
        // overrides under a host as well.
        veldo::resetSongCursor (songCursor, play.row);
        return;
    }

    // Behind the end the empty pattern is set once, not at every tick. The flag falls when the
    // position returns into the song.
    if (!songPastEnd)
    {
        sequencer.cancelQueued();
        const auto overrides = endOverrides (endCodeSongEnd, position);
        sequencer.setPatternNow (veldo::makeDefaultPattern(), -1, true, &overrides);
        songPastEnd = true;
        songFollowStart = -1.0;
    }
}

//==============================================================================
void VeldoAudioProcessor::writeSongState (juce::ValueTree patterns)
{
    if (!patterns.isValid())
        return;

    // Runs backwards because removing a child shifts the indices of those after it.
    for (int i = patterns.getNumChildren(); --i >= 0;)
        if (patterns.getChild (i).hasType ("song"))
            patterns.removeChild (i, nullptr);

    // Nothing is written for an empty song with the mode off; readSongState turns the missing
    // element back into a default table.
    if (veldo::isEmptySong (currentSong) && !currentSong.on)
        return;

    juce::ValueTree song ("song");
    song.setProperty ("n", currentSong.rowCount, nullptr);
    if (currentSong.on)
        song.setProperty ("on", 1, nullptr);

    for (int r = 0; r < currentSong.rowCount; ++r)
    {
        const auto& row = currentSong.rows[r];
        juce::ValueTree element ("r");
        element.setProperty ("i", r, nullptr);
        // An end marker is written by leaving "p" out, a jump as -1 and a pattern as its index.
        // The other fields are left out at their defaults, which must match the fallbacks in
        // readSongState.
        if (!veldo::isEndMarker (row))
            element.setProperty ("p", veldo::isJumpRow (row) ? -1 : (int) row.pattern, nullptr);
        if (row.repeats != 1)
            element.setProperty ("rep", (int) row.repeats, nullptr);
        if (row.jumpTarget != 0)
            element.setProperty ("t", (int) row.jumpTarget, nullptr);
        if (row.stepOffset != 0)
            element.setProperty ("of", (int) row.stepOffset, nullptr);
        if (row.length != 0)
            element.setProperty ("ln", (int) row.length, nullptr);
        if (row.bpm != 0)
            element.setProperty ("bpm", (int) row.bpm, nullptr);
        if (row.muteMask != 0)
            element.setProperty ("m", (int) row.muteMask, nullptr);
        song.appendChild (element, nullptr);
    }

    patterns.appendChild (song, nullptr);
}

// Without a "song" element the default table replaces the current song, so nothing of the previous
// one remains.
void VeldoAudioProcessor::readSongState (juce::ValueTree patterns)
{
    veldo::SongTable song;
    const auto element = patterns.isValid() ? patterns.getChildWithName ("song") : juce::ValueTree();

    if (element.isValid())
    {
        song.rowCount = (int) std::clamp<juce::int64> (readInteger (element, "n", 1), 1, veldo::SongTable::maxRows);
        song.on = readInteger (element, "on", 0) != 0;

        for (const auto& child : element)
        {
            const auto index = readInteger (child, "i", -1);
            // Rows are placed by their "i", not by their order. A row outside the count is
            // skipped, and of two with the same index the later one wins, since it sets every
            // field.
            if (index < 0 || index >= song.rowCount)
                continue;

            auto& row = song.rows[index];

            const auto code = readInteger (child, "p", -2);
            // A missing "p" falls back to -2 and becomes an end marker. An index beyond the bank
            // becomes the last pattern.
            row.pattern = code <= -2 ? veldo::SongRow::endMarker : code == -1 ? veldo::SongRow::jumpRow
                                                                              : (uint16_t) std::min<juce::int64> (code, veldo::kPatternCount - 1);

            const auto repeats = std::min<juce::int64> (std::clamp<juce::int64> (readInteger (child, "rep", 1), 0, 255), 99);
            // A repeat count of 0 is kept for jump rows only; on other rows it becomes 1. A stored
            // 300 ends up as 99.
            row.repeats = (uint8_t) (repeats == 0 && !veldo::isJumpRow (row) ? 1 : repeats);

            row.jumpTarget = (uint8_t) std::clamp<juce::int64> (readInteger (child, "t", 0), 0, 98);
            row.stepOffset = (uint8_t) std::clamp<juce::int64> (readInteger (child, "of", 0), 0, 63);
            row.length = (uint8_t) std::clamp<juce::int64> (readInteger (child, "ln", 0), 0, 64);

            const auto bpm = std::clamp<juce::int64> (readInteger (child, "bpm", 0), 0, 65535);
            // 0 is the default, the value writeSongState leaves out, and must not be raised to the
            // minimum. Others are brought into 20 to 300: 5 becomes 20 and 400 becomes 300.
            row.bpm = (uint16_t) (bpm == 0 ? 0 : std::clamp<juce::int64> (bpm, 20, 300));

            row.muteMask = (uint16_t) std::clamp<juce::int64> (readInteger (child, "m", 0), 0, 65535);
        }
    }

    // Assigned directly because setSong would keep the old on flag. setSongMode then brings
    // songModeShared in line and, if the loaded song is off, ends song playback in progress.
    currentSong = song;
    setSongMode (song.on);
}
