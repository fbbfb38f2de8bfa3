#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace veldo
{

/** A reading of a counter running at ticksPerSecond, in units of
    1 / unitsPerSecond second, rounded to the nearest unit. Splits whole
    seconds from the rest so that large counts cannot overflow, as
    ticks x unitsPerSecond would within hours of uptime. */
constexpr std::int64_t scaleTicks (std::int64_t ticks, std::int64_t ticksPerSecond, std::int64_t unitsPerSecond) noexcept
{
    if (ticksPerSecond <= 0)
        return 0;

    const std::int64_t whole = ticks / ticksPerSecond;
    const std::int64_t rest = ticks % ticksPerSecond;
    return whole * unitsPerSecond + (rest * unitsPerSecond + ticksPerSecond / 2) / ticksPerSecond;
}

/** One block's view of the Link session: its tempo and its beat at the time
    the block is heard. */
struct LinkPosition
{
    bool valid = false;
    double tempo = 0.0; ///< BPM
    double beat = 0.0; ///< session beat for a quantum of LinkSession::quantum
};

//==============================================================================
/** The few operations of an Ableton Link session object that LinkSession
    uses. The program's one is made by LinkSession's default constructor over
    the Ableton Link library; tests hand LinkSession a fake. */
class LinkSessionBackend
{
public:
    virtual ~LinkSessionBackend() = default;

    /** Switches the session's network activity on or off (wakes Link's own
        worker). Message thread. */
    virtual void enable (bool on) = 0;
    /** Peers currently in the session. Any thread; lock-free. */
    virtual int numPeers() const = 0;
    /** The session clock, in microseconds. Any thread; real-time safe. */
    virtual std::int64_t clockMicros() const noexcept = 0;
    /** Reads the application-side session state (under the session's own
        lock), sets its tempo to bpm from atMicros on (the beat at that time
        stays) and commits it. Message thread. */
    virtual void setTempoAt (double bpm, std::int64_t atMicros) = 0;
    /** The application-side session tempo in BPM (under the session's own
        lock). Message thread. */
    virtual double tempo() const = 0;
    /** The audio-side session state's tempo and its beat at atMicros for the
        quantum. Audio thread only; no lock, no allocation. */
    virtual LinkPosition captureAudio (std::int64_t atMicros, double quantum) noexcept = 0;
};

//==============================================================================
/** The instrument's thin wrapper around one Ableton Link session: switches it
    on and off, reports its peers, pushes a local tempo into it and, once per
    audio block, captures its tempo and beat for the moment the block is heard.
    It never registers Link callbacks; it only polls.

    Threads: setEnabled, numPeers, setTempo and tempo on the message thread;
    capture on the audio thread; prepare in the processor's prepare step while
    no block runs. */
class LinkSession
{
public:
    /** The beat grid a linked start waits for, in beats. */
    static constexpr double quantum = 4.0;
    /** The tempo a new session starts with, in BPM. */
    static constexpr double initialTempo = 120.0;
    /** The tempo range of a Link session, in BPM. */
    static constexpr double minTempo = 20.0;
    static constexpr double maxTempo = 999.0;

    /** Creates the program's Ableton Link session at initialTempo, switched
        off. Message thread. */
    LinkSession();
    /** Wraps the given session object (tests hand in a fake), switched off. */
    explicit LinkSession (std::unique_ptr<LinkSessionBackend> sessionToUse);
    /** Deletes the session (which leaves it). */
    ~LinkSession();

    /** Stores the sample rate in Hz and the block size in samples when each is
        above 0 (and the rate finite); other values keep the previous ones. */
    void prepare (double newSampleRate, int newBlockSize);

    /** Switches the session on or off; nothing when it already is. Message
        thread, or the processor's prepare step (the flag is exchanged
        atomically, so only one caller reaches the session per change). */
    void setEnabled (bool on);
    /** Whether the session is switched on. Any thread. */
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Peers currently in the session. Message thread. */
    int numPeers() const;

    /** Pushes a local tempo into the session at the current clock time, held
        to minTempo..maxTempo; a tempo that is not a finite number is ignored.
        Takes the session's own lock. Message thread. */
    void setTempo (double bpm);
    /** The session tempo as the application side sees it now, in BPM (a tempo
        just pushed by setTempo included). Takes the session's own lock.
        Message thread. */
    double tempo() const;

    /** The session's tempo and its beat, for a quantum of 4 beats, at the time
        the block being computed starts being heard: one block (at the prepared
        block size and rate) after now. Valid unless the session object reports
        a tempo that is not a finite positive number or a beat that is not
        finite (Link's never does). Audio thread; no lock, no allocation. */
    LinkPosition capture() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    std::unique_ptr<LinkSessionBackend> session;
    std::atomic<bool> enabled { false };
    double sampleRate = 44100.0;
    int blockSize = 512;
};

//==============================================================================
// The processor's Link glue: the pure parts of its timer's tempo exchange and
// of the Link play head.

/** Timer ticks (25 ms each, 1.5 s) after Link is switched on during which this
    instance takes the tempo of peers that appear, before it gives the session
    its own tempo when none did. */
constexpr int linkGracePeriodTicks = 60;
/** Tempo differences up to this many BPM are not exchanged. */
constexpr double linkTempoTolerance = 0.005;
/** The tempo range "seq_bpm" takes from the session, in BPM. */
constexpr double linkAdoptMinTempo = 20.0;
constexpr double linkAdoptMaxTempo = 300.0;

/** One 25 ms timer tick of the tempo exchange between "seq_bpm" and a switched
    on Link session. graceTicks and lastSyncedBpm are the processor's
    linkGraceTicks and lastSyncedBpm; bpm is the current "seq_bpm" value.

    During the grace (graceTicks above 0 on entry) the count goes down; while
    it lasts and the session has no peers, lastSyncedBpm follows bpm. When it
    runs out alone, bpm goes to the session; when peers are there, the grace
    ends and the exchange below runs. Then: a local change of more than
    linkTempoTolerance since the last exchange goes to the session; otherwise
    a session tempo (clamped to 20..300) that differs from bpm by more than
    linkTempoTolerance is returned for "seq_bpm" to take.

    Returns that tempo, or 0 when "seq_bpm" keeps its value. When it returns a
    tempo, lastSyncedBpm already holds it; the caller sets the parameter and
    stores the parameter's new value in lastSyncedBpm. The session tempo is
    read from the session itself, so a tempo pushed in one tick is seen in the
    next even when no audio block ran between them. Message thread. */
double exchangeLinkTempo (LinkSession& session, int& graceTicks, double& lastSyncedBpm, double bpm);

/** The first multiple of LinkSession::quantum at or after beat, or beat itself
    when that multiple is less than 1e-9 beat away. */
inline double nextLinkStartBeat (double beat) noexcept
{
    const double multiple = std::ceil (beat / LinkSession::quantum) * LinkSession::quantum;
    return multiple - beat < 1.0e-9 ? beat : multiple;
}

/** Moves the Link play head to one block's capture. PlayHead is the processor's
    TeteLink (fields playing, ppqPosition, bpm, waitingForStart, started,
    startBeat).

    wasRunning says whether the previous block had a valid capture (the
    processor's linkRunning); on the first valid one the head forgets any
    earlier wait and start. With the sequencer's playing flag off the head
    stops at position 0. With it on, the head waits for the next multiple of 4
    beats and reports not playing, position 0, until the block that crosses
    it; from there it plays with ppq = beat - start beat (slightly negative in
    the crossing block, so the sequencer starts on the grid line's sample).
    The head's tempo is always the session's.

    Returns false, leaving the head untouched, when the capture is not valid:
    the host's play head stays in use. Audio thread; no allocation, no lock. */
template <typename PlayHead>
bool advanceLinkPlayHead (PlayHead& head, const LinkPosition& capture, bool wasRunning, bool sequencerPlaying, int numSamples, double sampleRate) noexcept
{
    if (!capture.valid)
        return false;

    if (!wasRunning)
    {
        head.waitingForStart = false;
        head.started = false;
    }

    if (!sequencerPlaying)
    {
        head.waitingForStart = false;
        head.started = false;
        head.playing = false;
        head.ppqPosition = 0.0;
    }
    else if (!head.started)
    {
        if (!head.waitingForStart)
        {
            head.startBeat = nextLinkStartBeat (capture.beat);
            head.waitingForStart = true;
        }

        const double blockBeats = capture.tempo / 60.0 * numSamples / std::max (sampleRate, 1.0);

        if (capture.beat + blockBeats > head.startBeat)
        {
            head.started = true;
            head.waitingForStart = false;
        }
        else
        {
            // Until the grid line the sequencer must not play from a stale
            // position left by an earlier run.
            head.playing = false;
            head.ppqPosition = 0.0;
        }
    }

    if (head.started)
    {
        head.playing = true;
        head.ppqPosition = capture.beat - head.startBeat;
    }

    head.bpm = capture.tempo;
    return true;
}

} // namespace veldo
