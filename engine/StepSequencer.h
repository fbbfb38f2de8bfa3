#pragma once

#include "engine/PatternSnapshot.h"
#include "engine/SeqEvent.h"
#include "model/Pattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace veldo
{

/** Turns the playing pattern into sample-accurate trigger events, block by
    block, on the audio thread.

    Positions are counted in sixteenth-note steps (a host position in quarter
    notes times 4) and compared with a tolerance of 0.0001 step. Each pattern
    track advances its own counter at its speed factor.

    Patterns arrive as PatternSnapshot copies through two one-slot mailboxes:
    "now" (play this content from the next block on) and "next" (switch to this
    pattern at the end of the playing one). Copies the audio thread no longer
    needs go into eight recycle slots that freeRecycled empties. The audio
    thread never allocates, frees or locks: it only exchanges pointers, and it
    takes a new copy only while a recycle slot is left for every copy it may
    have to hand back, so it never has to free one itself.

    Threads: the message thread publishes, queues, cancels and copies; the
    service thread (or the timer in its place) calls freeRecycled; the audio
    thread calls processBlock and the functions marked "audio thread". The
    transport controls and read-outs are atomics that any thread may use. */
class StepSequencer
{
public:
    /** Tolerance of every position comparison, in steps. */
    static constexpr double kTolerance = 0.0001;
    static constexpr int kRecycleSlotCount = 8;

    /** Tempo 120, sample rate 48000, current pattern = an empty snapshot (16
        default tracks, index -1). Message thread. */
    StepSequencer();

    /** Frees every snapshot still held. Message thread, audio stopped. */
    ~StepSequencer();

    //==============================================================================
    // Message thread

    /** Stores the rate and sizes the event list for blockSize samples (the
        densest case: a thirty-second note at 300 BPM on every track, with
        ratchets), then does what reset does. Audio stopped. Returns whether the
        sequencer ran in the last block before the call. */
    bool prepare (double sampleRate, int blockSize);

    /** Back to the start: drops the pattern of a finished switch, position 0,
        the current pattern anchored at 0, condition memory cleared, not
        running. Keeps the current pattern and the mailboxes. Audio stopped. */
    void reset();

    /** Hands over pattern content to play from the next block on. restart is
        true for a newly chosen pattern (it is aligned to the playing one, or to
        the overrides' start position) and false for an edited copy of the
        playing pattern. overrides may be null (all zero, start -1). A copy
        still waiting in the "now" mailbox is replaced and freed. Does nothing
        when pattern is null or memory is exhausted. */
    void setPatternNow (std::unique_ptr<Pattern> pattern, int index, bool restart, const SongRowOverrides* overrides);

    /** Queues a pattern to take over at the next pattern end, or at the
        overrides' start position when that is 0 or more. Returns whether an
        earlier queued pattern was still waiting (it is replaced and freed);
        false for a null pattern. */
    bool queuePattern (std::unique_ptr<Pattern> pattern, int index, const SongRowOverrides* overrides);

    /** Withdraws the queued pattern. Returns whether one was still waiting
        (false: the sequencer had already switched to it, or none was queued). */
    bool cancelQueued();

    /** Empty recycle slots, 0..8. Publish to "now" only while the mailbox is
        empty and at least 3 slots are free. Any thread. */
    int freeSlotCount() const noexcept;

    /** Copies the pattern waiting in the "now" mailbox, else the pattern that
        plays, else a default pattern, into out (nothing when out is null). It
        reads only the message thread's own copies of what it published, never
        a snapshot the audio thread may hand back. */
    void copyCurrentPattern (Pattern* out) const;

    /** A copy waits in the "now" mailbox. Any thread. */
    bool hasPatternWaiting() const noexcept { return nowMailbox.load (std::memory_order_acquire) != nullptr; }

    /** A pattern waits in the "next" mailbox. Any thread. */
    bool hasQueuedPattern() const noexcept { return nextMailbox.load (std::memory_order_acquire) != nullptr; }

    //==============================================================================
    // Service thread

    /** Empties the eight recycle slots and frees what they held. Service thread
        (or the message thread's timer while the service thread is stopped). */
    void freeRecycled();

    //==============================================================================
    // Audio thread

    /** One block: takes handed-over patterns, follows the host's or the own
        transport, switches patterns and fills the event list. playHead may be
        null (own transport). enabled is the sequencer switch, bpm the own tempo
        (clamped to 20..300), swing 50..75 percent (clamped). Returns the number
        of events; they are the first that many of events(), ordered by sample
        offset, then track. */
    int processBlock (juce::AudioPlayHead* playHead, int numSamples, bool enabled, double bpm, double swing);

    /** The same with the host position already read (none = no play head). */
    int processBlock (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition, int numSamples, bool enabled, double bpm, double swing);

    /** The events of the last block; eventCount() of them are valid. Their
        step and track pointers stay valid until the next processBlock. */
    const SeqEvent* events() const noexcept { return eventList.data(); }
    int eventCount() const noexcept { return numEvents; }

    /** The pattern copy that plays now (for pad hits that use its track
        overrides). Audio thread; valid until the next processBlock. */
    const Pattern& playingPattern() const noexcept { return current->pattern; }

    /** The step a track shows on the panel, at the end of the last block.
        -1 when track is outside 0..15. tag (may be null) receives the index of
        the pattern the step belongs to, or -2 with step 0 while a queued
        pattern is about to switch in. Audio thread only: it reads the
        snapshots, so the message thread reads what the audio road publishes
        from it instead. */
    int trackStep (int track, int* tag) const noexcept;

    /** Position of the next end of the playing pattern after position (at
        least one pattern length after its start); +infinity when it has no
        length. */
    double nextBarBoundary (double position) const noexcept;

    /** Hands the pattern of a finished switch back (recycle slot) and clears
        the pending-start flag. */
    void recycleCurrent() noexcept;

    //==============================================================================
    // Pure helpers, any thread

    /** Pattern length in steps: the overrides' length when above 0, else the
        longest track, clamp(length, 1, 64) / speed factor. */
    static double trackLength (const PatternSnapshot& snapshot) noexcept;

    /** How far, in steps, the last hits of a pattern can sound after its end:
        late micro-timing, half a step, and ratchet repeats, per track at its
        speed; the largest over the tracks with a step on, 0 when none. */
    static double patternOverhang (const PatternSnapshot& snapshot) noexcept;

    /** Step index 0..length-1 that counter n plays in a track of the given
        direction code: FWD (0, and unknown codes), REV (1), PING (2, no
        repeated ends), RND (3, a hash of n and the track). length below 1 is
        taken as 1. */
    static int directionIndex (int direction, int64_t n, int length, int track) noexcept;

    /** The probability draw of a track's absolute step counter, in [0, 1):
        the same on every run, and independent from one track to another. */
    static float stepRandom (uint32_t track, uint32_t counter) noexcept;

    //==============================================================================
    // Transport controls and read-outs (atomics, any thread)

    /** The own transport (PLAY/STOP). The sequencer clears it itself when it
        reaches a song end without host transport. */
    void setPlaying (bool shouldPlay) noexcept { playing.store (shouldPlay); }
    bool isPlaying() const noexcept { return playing.load(); }

    /** Start the own transport at this host-clock time (nanoseconds), 0 = no
        scheduled start. */
    void setScheduledStart (int64_t hostTimeNs) noexcept { scheduledStart.store (hostTimeNs); }
    int64_t getScheduledStart() const noexcept { return scheduledStart.load(); }

    /** Asks the audio thread to forget the song tempo override. */
    void requestClearOverride() noexcept { clearOverrideRequest.store (true); }

    /** The panel's fill control (FILL / NOT FILL conditions). */
    void setFill (bool on) noexcept { fill.store (on); }
    bool isFillOn() const noexcept { return fill.load(); }

    /** Effective tempo of the last block, BPM. */
    double getTempo() const noexcept { return tempo.load(); }
    /** Song tempo override in effect, BPM, 0 = none. */
    double getTempoOverride() const noexcept { return publishedTempoOverride.load(); }
    /** The sequencer played in the last block. */
    bool isRunning() const noexcept { return running.load(); }
    /** The host (or Link) supplied the position or play state in the last block. */
    bool isHostTransport() const noexcept { return hostTransport.load(); }
    /** Position at the end of the last block, in steps. */
    double getPosition() const noexcept { return position.load(); }
    /** Bank index of the playing pattern, -1 = none. */
    int getCurrentIndex() const noexcept { return currentIndex.load(); }
    /** A queued pattern has been taken but its start is still ahead. */
    bool isPendingStart() const noexcept { return pendingStart.load(); }
    /** Counts every switch to a queued pattern. */
    uint32_t getSwitchCount() const noexcept { return switchCounter.load(); }
    /** Counts every start of a pattern pass except the first after a restart. */
    uint32_t getPassCount() const noexcept { return passCounter.load(); }
    /** Where the playing pattern began, in steps. */
    double getPublishedStart() const noexcept { return publishedStart.load(); }
    /** Position of step 0 of the pattern heard now, in steps. */
    double getPublishedOrigin() const noexcept { return publishedOrigin.load(); }

private:
    void takeNowSnapshot() noexcept;
    void takeQueuedSnapshot (double blockStart, double blockEnd) noexcept;
    PatternSnapshot* peekQueued() noexcept;
    bool canTakeSnapshot() const noexcept;
    void recycle (PatternSnapshot* snapshot) noexcept;
    void makeCurrent (PatternSnapshot* snapshot) noexcept;
    void reanchor() noexcept;

    /** The stretch of one snapshot's timeline that a block covers. */
    struct BlockWindow
    {
        double origin; // position of step 0 of the snapshot's timeline
        double blockStart, blockEnd, stepsPerSample;
        double lowerBound, upperBound; // grid positions allowed to play
    };
    void generate (const PatternSnapshot& snapshot, const BlockWindow& window, int numSamples, double swing, bool fillOn) noexcept;
    void countPasses (double blockStart, double blockEnd) noexcept;
    void sortEvents() noexcept;

    // Message thread: the message thread's own copies of recently published
    // patterns, by serial, so that copyCurrentPattern never reads a snapshot.
    struct PublishedCopy
    {
        uint32_t serial = 0;
        std::unique_ptr<Pattern> pattern;
    };
    void keepPublishedCopy (uint32_t serial, std::unique_ptr<Pattern> pattern);
    PatternSnapshot* buildSnapshot (const Pattern& pattern, int index, bool restart, const SongRowOverrides* overrides);
    void retireQueued (PatternSnapshot* snapshot) noexcept;
    static double queuedPreRoll (const Pattern& pattern, const SongRowOverrides& overrides) noexcept;

    std::atomic<double> tempo { 120.0 }; // audio thread writes
    std::atomic<PatternSnapshot*> nowMailbox { nullptr }; // message thread fills, audio thread empties
    std::atomic<PatternSnapshot*> nextMailbox { nullptr }; // message thread fills, audio thread empties
    std::array<std::atomic<PatternSnapshot*>, kRecycleSlotCount> recycleSlots {}; // audio fills, service empties
    std::atomic<uint32_t> switchCounter { 0 }; // audio thread writes
    std::atomic<int> currentIndex { -1 }; // audio thread writes
    std::atomic<bool> pendingStart { false }; // audio thread writes

    // The "next" snapshot the audio thread is reading while it still sits in
    // the mailbox. The message thread does not free a snapshot it took out of
    // the mailbox while this names it (audio thread writes).
    std::atomic<PatternSnapshot*> queuedHazard { nullptr };

    // Audio thread only (message thread in the constructor, prepare and reset).
    PatternSnapshot* current = nullptr; // never null
    PatternSnapshot* previous = nullptr; // the pattern of a switch while its late notes play
    double currentOrigin = 0.0, previousOrigin = 0.0; // position of step 0 of each timeline
    double previousSwitch = 0.0, previousTailEnd = 0.0;
    double currentStart = 0.0, previousStart = 0.0; // where each pattern began
    bool firstPass = false; // became current by a switch; its first pass is not counted yet
    double songTempoOverride = 0.0;

    std::atomic<uint32_t> passCounter { 0 }; // audio thread writes
    std::atomic<bool> clearOverrideRequest { false }; // processor sets, audio thread clears
    std::atomic<double> publishedTempoOverride { 0.0 }; // audio thread writes
    std::atomic<bool> hostTransport { false }; // audio thread writes
    std::atomic<double> publishedStart { 0.0 }; // audio thread writes

    std::vector<SeqEvent> eventList; // sized in prepare; audio thread only
    int numEvents = 0; // audio thread only
    double sampleRate = 48000.0; // message thread writes in prepare
    std::atomic<double> position { 0.0 }; // end of the last block; audio thread writes
    std::atomic<double> publishedOrigin { 0.0 }; // audio thread writes
    std::atomic<bool> playing { false }; // the own transport; processor sets, audio thread may clear
    std::atomic<int64_t> scheduledStart { 0 }; // processor sets, audio thread clears
    int64_t blockHostTime = 0; // audio thread only
    std::atomic<bool> fill { false }; // panel writes
    std::array<bool, kPatternTrackCount> lastConditionResult {}; // audio thread only
    std::atomic<bool> running { false }; // audio thread writes

    // The snapshot serial the audio thread last made current (audio thread writes).
    std::atomic<uint32_t> currentSerial { 0 };

    // Message thread only.
    static constexpr int kPublishedCopyCount = 6;
    std::array<PublishedCopy, kPublishedCopyCount> publishedCopies;
    uint32_t lastSerial = 0;
    uint32_t lastNowSerial = 0, earlierNowSerial = 0;
    uint32_t lastNextSerial = 0, earlierNextSerial = 0;

    JUCE_DECLARE_NON_COPYABLE (StepSequencer)
};

} // namespace veldo
