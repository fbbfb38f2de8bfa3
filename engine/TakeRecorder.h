#pragma once

#include "machines/RecordRequest.h"
#include "machines/SampleData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace veldo
{

/** One of the processor's four take recorders: a mono buffer that the audio
    thread fills from a track's own output (or the main mix) and the audio
    input, for the recorder machine.

    Ownership moves with the state: while it is free (0) or recording (1) the
    audio thread owns the record; once it is finished (2) only the message
    thread touches it, and setting the state back to free hands it back. The
    buffer is sized off the audio thread (allocate) and never resized there. */
struct TakeRecorder
{
    static constexpr int free = 0;
    static constexpr int recording = 1;
    static constexpr int finished = 2;

    /** Length of the buffer in seconds at the rate it is sized for. */
    static constexpr double bufferSeconds = 24.5;

    std::atomic<int> state { free };
    std::vector<float> buffer; ///< bufferSeconds at the processor's rate once sized
    int track = -1; ///< the recorder machine's track, -1 when free
    int source = -1; ///< the recorded track, -1 for the main output
    int destination = 0; ///< the track that receives the take
    int decimation = 1; ///< 1..8: one sample is kept out of every decimation
    int phase = 0; ///< position within the decimation period
    float sourceGainLeft = 0.5f;
    float sourceGainRight = 0.5f;
    float inputGainLeft = 0.0f;
    float inputGainRight = 0.0f;
    int remaining = 0; ///< samples of the recording still to run, at the full rate
    int latencyCountdown = 0; ///< samples skipped before writing starts
    int writeIndex = 0; ///< next sample of buffer
    int startOffset = 0; ///< sample of the current block at which recording begins
    double rate = 48000.0; ///< sample rate of the finished take

    /** Sizes the buffer to ceil(bufferSeconds x sampleRate) zeros and frees the
        recorder. Allocates: never on the audio thread, and only while the
        audio thread cannot start a recording on it. */
    void allocate (double sampleRate);

    /** Starts (or restarts in place) a recording for track from request at
        startOffset of the current block: the source and destination given,
        decimation clamp(divisor, 1, 8), the request's gains, a length of
        round(sampleRate x seconds) samples limited to what the buffer can hold
        at that decimation, writing after latency samples. Audio thread. */
    void start (int forTrack, int toDestination, const RecordRequest& request, double sampleRate, int latency, int offset) noexcept;

    /** Records samples startOffset .. numSamples - 1 of the block:
        sourceRight x gain R + sourceLeft x gain L + inputLeft x input gain L +
        inputRight x input gain R, one sample out of every decimation, after
        the latency countdown; turns finished when the length has run out. The
        start offset is 0 again for the next block. Audio thread. */
    void recordBlock (const float* sourceLeft, const float* sourceRight, const float* inputLeft, const float* inputRight, int numSamples) noexcept;

    /** True when the recording, before this block's recordBlock, takes its
        last sample before sample `end` of the block: a take started at
        offset with latency writes nothing before offset + latency, so a
        recording that ends by then is left to complete rather than restarted
        (one hit per loop of the take's length then gives whole takes). */
    bool endsBefore (int end) const noexcept { return (long long) startOffset + latencyCountdown + remaining <= (long long) end; }
};

/** Writes a take as a mono 24-bit WAV file at the take's rate, without
    metadata: first into the hidden sibling "." + name + ".part", which is then
    moved onto file (replacing it), so that no half-written take ever shows
    under a take name. Creates the folder. False when the folder, the stream,
    the writer, the writing or the move fails. Message thread. */
bool writeTakeWav (const juce::File& file, const SampleData& data);

} // namespace veldo
