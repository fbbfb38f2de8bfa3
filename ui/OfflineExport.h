#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

class VeldoAudioProcessor;

namespace veldo::ui
{

/** What an export did: the file, its length and levels, and the error text
    when it failed (for a song that succeeded, the summary for the status). */
struct ExportResult
{
    bool written = false;
    juce::File file;
    double seconds = 0.0;
    float peak = 0.0f;
    int clippedSamples = 0;
    bool truncated = false;
    juce::String text;
};

/** The folder "Exports" of the user folder. */
juce::File exportsFolder();

/** The current pattern's length in seconds: the longest track in steps (at
    least 16) at its speed, one step a sixteenth note at "seq_bpm" (20..300). */
double patternLengthSeconds (const VeldoAudioProcessor& processor);

/** Renders the live processor's current pattern, or its song, into a 24-bit
    stereo WAV in outputFolder, with a private processor that gets a copy of
    the live state. The live processor is only read.

    The render goes block by block and writes each block to the file as it
    goes, so its memory stays the same whatever the length. renderSome runs a
    slice of it, so a caller can keep the message loop going between slices;
    the free functions below run it to the end. Message thread. */
class OfflineRender
{
public:
    enum class Kind
    {
        pattern,
        song
    };

    OfflineRender (Kind kind, VeldoAudioProcessor& live, const juce::File& outputFolder, double sampleRate, int blockSize, double tailCapSeconds);
    ~OfflineRender();

    /** Renders up to maxBlocks blocks; true once the render has finished (or
        failed). */
    bool renderSome (int maxBlocks);

    bool isFinished() const noexcept { return finished; }

    /** Seconds of audio rendered so far. */
    double secondsRendered() const noexcept;

    /** The outcome, complete once isFinished. */
    const ExportResult& getResult() const noexcept { return result; }

private:
    struct Private;
    bool start();
    void finish();
    bool renderBlock();

    Kind kind;
    double sampleRate;
    int blockSize;
    std::unique_ptr<Private> p;
    ExportResult result;
    bool finished = false;
};

ExportResult renderPatternOffline (VeldoAudioProcessor& live, const juce::File& outputFolder, double sampleRate, int blockSize, double tailCapSeconds);
ExportResult renderSongOffline (VeldoAudioProcessor& live, const juce::File& outputFolder, double sampleRate, int blockSize, double tailCapSeconds);

/** The status line of an export: "EXPORTED: ..." or "EXPORT: ..." /
    "EXPORT SONG: ..." with the failure. */
juce::String exportStatusText (const ExportResult& result, bool song);

/** Writes stereo audio as a 24-bit WAV to a stream, skipping the first
    samples (the render's latency), and measures what it writes. */
class WavStreamWriter
{
public:
    /** Takes the stream. An empty text means ready; otherwise the reason it
        cannot write ("format refuse"). */
    juce::String open (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int samplesToSkip);

    /** Writes the first n samples of both channels (after the skip). */
    bool write (const juce::AudioBuffer<float>& block, int n);

    /** Writes at least one frame, flushes and closes; false when any write,
        the flush or the close failed. */
    bool finish();

    juce::int64 framesWritten() const noexcept { return frames; }
    float peak() const noexcept { return peakValue; }
    int clippedSamples() const noexcept { return clipped; }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::OutputStream* output = nullptr; // owned by the writer
    int skipLeft = 0;
    juce::int64 frames = 0;
    float peakValue = 0.0f;
    int clipped = 0;
    bool failed = false;
};

} // namespace veldo::ui
