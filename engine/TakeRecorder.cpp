/*
 * Captures a track or the main mix together with the audio input into one preallocated mono
 * buffer, and writes takes to disk as WAV. allocate sizes the buffer, start fills in the settings
 * of one recording, and recordBlock then runs block by block until it sets the state to finished.
 * The atomic state is stored last, with release order, so a thread that reads it with acquire
 * order also sees the fields and samples written before it.
 */
#include "TakeRecorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace veldo
{

void TakeRecorder::allocate (double sampleRate)
{
    buffer.assign ((size_t) std::ceil (bufferSeconds * std::max (sampleRate, 1.0)), 0.0f);
    state.store (free, std::memory_order_release);
}

void TakeRecorder::start (int forTrack, int toDestination, const RecordRequest& request, double sampleRate, int latency, int offset) noexcept
{
    track = forTrack;
    source = request.source;
    destination = toDestination;
    decimation = std::clamp ((int) request.rateDivisor, 1, 8);
    phase = 0;
    sourceGainLeft = request.mainGainL;
    sourceGainRight = request.mainGainR;
    inputGainLeft = request.inputGainL;
    inputGainRight = request.inputGainR;

    // The buffer holds buffer.size() kept samples, that is decimation times as
    // many samples of the full rate.
    const double wanted = std::round (sampleRate * request.lengthSeconds);
    const double capacity = (double) buffer.size() * (double) decimation;
    // At 48 kHz the buffer has 1176000 samples, so decimation 2 gives room for 2352000 full-rate
    // samples; a 60 second request (2880000) is cut to that.
    remaining = (int) std::min (wanted, capacity);

    latencyCountdown = std::max (latency, 0);
    writeIndex = 0;
    startOffset = std::max (offset, 0);
    rate = sampleRate / (double) decimation;
    state.store (recording, std::memory_order_release);
}

void TakeRecorder::recordBlock (const float* sourceLeft, const float* sourceRight, const float* inputLeft, const float* inputRight, int numSamples) noexcept
{
    const int bufferLength = (int) buffer.size();
    float* const out = buffer.data();

    for (int j = startOffset; j < numSamples; ++j)
    {
        if (latencyCountdown > 0)
        {
            --latencyCountdown;
            continue;
        }

        // With decimation 3, samples 0, 3 and 6 after the latency are kept, while remaining counts
        // every sample at the full rate.
        if (phase == 0 && writeIndex < bufferLength)
            out[writeIndex++] = sourceRight[j] * sourceGainRight + sourceLeft[j] * sourceGainLeft
                + inputLeft[j] * inputGainLeft + inputRight[j] * inputGainRight;

        if (++phase >= decimation)
            phase = 0;

        if (--remaining <= 0)
        {
            state.store (finished, std::memory_order_release);
            break;
        }
    }

    startOffset = 0;
}

//==============================================================================
bool writeTakeWav (const juce::File& file, const SampleData& data)
{
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;

    // A partial file of an earlier failed write goes first.
    const auto part = file.getSiblingFile ("." + file.getFileName() + ".part");
    // FileOutputStream appends to an existing file, so leftover bytes would end up in front of the
    // new header.
    if (part.exists() && !part.deleteFile())
        return false;

    const int count = (int) std::min<size_t> (data.samples.size(), (size_t) std::numeric_limits<int>::max());
    juce::AudioBuffer<float> buffer (1, std::max (count, 1));
    buffer.clear();
    if (count > 0)
        buffer.copyFrom (0, 0, data.samples.data(), count);

    bool written = false;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (part, 16384);
        if (!stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), data.sampleRate, 1, 24, {}, 0));
        // createWriterFor takes over the stream only on success; on failure it is still ours and
        // is closed before its file is deleted.
        if (writer == nullptr)
        {
            stream.reset();
            part.deleteFile();
            return false;
        }
        stream.release(); // the writer owns it now

        written = writer->writeFromAudioSampleBuffer (buffer, 0, count);
        // Destroying the writer completes the header and closes the file.
    }

    if (!written)
    {
        part.deleteFile();
        return false;
    }
    return part.moveFileTo (file);
}

} // namespace veldo
