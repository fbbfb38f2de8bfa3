/*
 * Copies the live processor's state into a private processor, runs that block by block and streams
 * the result to a WAV file. start sets everything up, then renderSome calls renderBlock until it
 * returns false, and finish closes the file and fills in the result. The Private struct carries
 * positions, limits and the count of quiet samples from block to block. A pattern has a fixed
 * maximum length, while a song runs until its playback stops or reaches a cap; both then render a
 * tail that ends early on silence.
 */
#include "OfflineExport.h"

#include "engine/VeldoAudioProcessor.h"
#include "model/Song.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace veldo::ui
{

namespace
{
constexpr float silenceThreshold = 1.5849e-5f; // about -96 dBFS
constexpr float clipLevel = 0.9999f;

// Rounds up, so a part of a sample counts as a whole one: 0.05 s at 22050 Hz is 1102.5 and gives
// 1103.
juce::int64 samplesFor (double seconds, double sampleRate) { return (juce::int64) std::ceil (seconds * sampleRate); }

float blockPeak (const juce::AudioBuffer<float>& block, int n)
{
    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        peak = std::max (peak, block.getMagnitude (c, 0, n));
    return peak;
}

void setParameterNotifyingHost (VeldoAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.parameterTree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::String exportFileName (const VeldoAudioProcessor& live, const juce::String& suffix)
{
    const auto stem = live.currentPresetFile == juce::File() ? juce::String ("sans_titre") : live.currentPresetFile.getFileNameWithoutExtension();
    return stem + suffix + "_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H%M%S") + ".wav";
}
} // namespace

juce::File exportsFolder() { return VeldoAudioProcessor::userFolder().getChildFile ("Exports"); }

double patternLengthSeconds (const VeldoAudioProcessor& processor)
{
    const auto& pattern = processor.patternBank[(size_t) processor.currentPatternIndex()];
    // Each track's length is divided by its speed, so 32 steps at speed 0.5 count as 64. The
    // longest track wins, and 16 is the floor.
    double steps = 16.0;
    for (const auto& track : pattern.tracks)
    {
        const double length = (double) std::clamp<uint32_t> (track.length, 1, 64);
        steps = std::max (steps, length / trackSpeedMultiplier (track.speed));
    }

    double bpm = 120.0;
    if (auto* raw = processor.parameterTree.getRawParameterValue ("seq_bpm"))
        bpm = raw->load();
    // The finite test comes before the clamp because a NaN would pass through it. For 64 steps at
    // 120 BPM the result is 64 times 60 / 120 times 0.25, which is 8 seconds.
    bpm = std::clamp (std::isfinite (bpm) ? bpm : 120.0, 20.0, 300.0);
    return steps * 60.0 / bpm * 0.25;
}

//==============================================================================
juce::String WavStreamWriter::open (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int samplesToSkip)
{
    // Keeps a plain pointer for finish, which needs the stream's status after the writer has taken
    // ownership.
    output = stream.get();
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        output = nullptr;
        return "format refuse";
    }
    // Released only after the writer exists; on a refusal the unique_ptr still owns the stream and
    // deletes it.
    stream.release(); // the writer owns it now
    skipLeft = std::max (samplesToSkip, 0);
    return {};
}

bool WavStreamWriter::write (const juce::AudioBuffer<float>& block, int n)
{
    if (writer == nullptr || failed)
        return false;

    // The skip may span blocks: with 700 samples to skip and blocks of 512, the first block is
    // dropped whole and the second loses 188, keeping 324.
    const int skip = std::min (skipLeft, n);
    skipLeft -= skip;
    const int count = n - skip;
    if (count <= 0)
        return true;

    const float* channels[2] = { block.getReadPointer (0, skip), block.getReadPointer (1, skip) };
    for (const auto* data : channels)
        for (int i = 0; i < count; ++i)
        {
            // Measured per channel, so a frame that clips on both sides adds two.
            const float v = std::abs (data[i]);
            peakValue = std::max (peakValue, v);
            if (v >= clipLevel)
                ++clipped;
        }

    // A failure sticks: later calls return at once and finish reports it, which is why renderBlock
    // can ignore the return value.
    if (!writer->writeFromFloatArrays (channels, 2, count))
        failed = true;
    frames += count;
    return !failed;
}

bool WavStreamWriter::finish()
{
    if (writer == nullptr)
        return false;

    if (frames == 0 && !failed)
    {
        // Never an empty file: one frame of silence.
        const float zero[1] {};
        const float* channels[2] = { zero, zero };
        failed = !writer->writeFromFloatArrays (channels, 2, 1);
        frames = 1;
    }

    // A full disk shows only when the buffered data meets the file: check the
    // header rewrite and the stream's own status before the close.
    bool ok = !failed && writer->flush();
    if (auto* file = dynamic_cast<juce::FileOutputStream*> (output))
        ok = ok && file->getStatus().wasOk();
    writer = nullptr;
    output = nullptr;
    return ok;
}

//==============================================================================
struct OfflineRender::Private
{
    VeldoAudioProcessor& live;
    juce::File folder;
    // In seconds: the longest tail for a pattern, but the longest playing time for a song.
    double tailCap;

    std::unique_ptr<VeldoAudioProcessor> processor;
    WavStreamWriter writer;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    int latency = 0;
    int songPlays = 0;

    juce::int64 pos = 0;
    // Length of the current unbroken run of quiet samples; a louder block sets it back to 0.
    juce::int64 quietRun = 0;
    juce::int64 longHold = 0, shortHold = 0;

    // Pattern.
    juce::int64 patternSamples = 0, outputLength = 0;
    bool tailRunning = false;

    // Song.
    juce::int64 songCap = 0, tailLimit = 0, songEnd = -1;
    bool endedBySilence = false;

    Private (VeldoAudioProcessor& l, const juce::File& f, double cap) : live (l), folder (f), tailCap (cap) { }
};

OfflineRender::OfflineRender (Kind k, VeldoAudioProcessor& live, const juce::File& outputFolder, double sr, int bs, double tailCapSeconds)
    : kind (k), sampleRate (sr), blockSize (std::max (bs, 1)), p (std::make_unique<Private> (live, outputFolder, tailCapSeconds))
{
    // When start fails, the object counts as finished at once with the reason in result.text, so
    // renderSome returns true without touching the processor that was dropped.
    if (!start())
    {
        p->processor = nullptr;
        finished = true;
    }
}

OfflineRender::~OfflineRender() = default;

double OfflineRender::secondsRendered() const noexcept { return p != nullptr ? (double) p->pos / sampleRate : 0.0; }

bool OfflineRender::start()
{
    auto& live = p->live;

    if (kind == Kind::song)
    {
        if (isEmptySong (live.currentSong))
        {
            result.text = "SONG IS EMPTY";
            return false;
        }
        // A negative count marks a song that never ends, so it is refused here before any
        // rendering.
        p->songPlays = live.countSongPatternPlays();
        if (p->songPlays < 0)
        {
            result.text = "SONG NEVER ENDS -- AN ENDLESS LOOP OR A JUMP BACK";
            return false;
        }
        if (p->songPlays == 0)
        {
            result.text = "SONG HAS NO PATTERN";
            return false;
        }
    }

    if (!p->folder.createDirectory())
    {
        result.text = "output folder unreachable";
        return false;
    }

    juce::MemoryBlock state;
    live.getStateInformation (state);
    if (state.isEmpty())
    {
        result.text = "empty state";
        return false;
    }

    // The private instance: no service thread, no take files, and nothing
    // that reaches outside it (pattern link, Ableton Link, MIDI auto-link,
    // learn and shortcut files, the standalone registry).
    p->processor = std::make_unique<VeldoAudioProcessor>();
    auto& proc = *p->processor;
    proc.setOfflineRender (true);
    proc.writesTakeFiles = false;
    proc.setServiceThreadEnabled (false);
    proc.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    // The switches above are set before the state goes in, so loading and preparing already run
    // with them.
    proc.setStateInformation (state.getData(), (int) state.getSize());
    proc.prepareToPlay (sampleRate, blockSize);
    proc.serviceAndRefresh();
    // The latency counts twice: the writer skips that many samples at the front, and a pattern's
    // render runs that much longer to make up for it.
    p->latency = std::max (proc.getLatencySamples(), 0);

    p->work.setSize (2, blockSize);
    p->longHold = samplesFor (0.5, sampleRate);
    p->shortHold = samplesFor (0.05, sampleRate);

    if (kind == Kind::pattern)
    {
        p->patternSamples = samplesFor (patternLengthSeconds (proc), sampleRate);
        // At 48000 Hz a 2 s pattern with no latency and a 4 s cap gives 96000 + 192000 = 288000
        // samples at most.
        p->outputLength = p->patternSamples + p->latency + samplesFor (std::max (p->tailCap, 0.1), sampleRate);
        setParameterNotifyingHost (proc, "seq_on", 1.0f);
        proc.sequencer.setPlaying (true);
    }
    else
    {
        proc.playSongFromRow (0);
        p->songCap = samplesFor (std::max (p->tailCap, 1.0), sampleRate);
        p->tailLimit = samplesFor (30.0, sampleRate);
    }

    result.file = p->folder.getChildFile (exportFileName (live, kind == Kind::song ? "_song" : ""));
    // FileOutputStream appends to a file that exists, so an old one has to go first.
    result.file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (result.file, 16384);
    if (!stream->openedOk())
    {
        result.text = "ecriture impossible";
        return false;
    }
    if (const auto refused = p->writer.open (std::move (stream), sampleRate, p->latency); refused.isNotEmpty())
    {
        result.text = refused;
        return false;
    }
    return true;
}

bool OfflineRender::renderBlock()
{
    auto& proc = *p->processor;
    // A pattern's last block may be shorter; n stays above 0 because rendering stops once pos
    // reaches outputLength. The processor still renders a full block and only its first n samples
    // are used.
    const int n = kind == Kind::pattern ? (int) std::min<juce::int64> (blockSize, p->outputLength - p->pos) : blockSize;

    p->work.clear();
    p->midi.clear();
    proc.processBlock (p->work, p->midi);
    p->writer.write (p->work, n);
    p->pos += n;

    // Checked at block ends: the sequencer stops after the first block that reaches the pattern's
    // length plus the latency, and tailRunning makes this happen once.
    if (kind == Kind::pattern && !p->tailRunning && p->pos >= p->patternSamples + p->latency)
    {
        proc.transportStopCount.fetch_add (1);
        proc.sequencer.setScheduledStart (0);
        proc.sequencer.setPlaying (false);
        setParameterNotifyingHost (proc, "seq_on", 0.0f);
        p->tailRunning = true;
    }

    if (kind == Kind::song)
    {
        proc.runTimerTasks();
        if (p->songEnd < 0)
        {
            // songEnd is set once, either when playback has stopped by itself or when the cap is
            // reached; in the second case the result is marked truncated.
            if (!proc.songPlaying)
                p->songEnd = p->pos;
            else if (p->pos - p->latency >= p->songCap)
            {
                proc.stopSongPlayback();
                result.truncated = true;
                p->songEnd = p->pos;
            }
        }
    }

    if (blockPeak (p->work, n) <= silenceThreshold)
        p->quietRun += n;
    else
        p->quietRun = 0;

    const bool tail = kind == Kind::pattern ? p->tailRunning : p->songEnd >= 0;
    if (tail)
    {
        // Half a second of quiet ends the tail in any case; 50 ms is enough when no track is
        // active any more. The quiet run may have begun before the tail did.
        if (p->quietRun >= p->longHold || (p->quietRun >= p->shortHold && !proc.voiceEngine.anyTrackActive()))
        {
            p->endedBySilence = true;
            return false;
        }
        // A song's tail that doesn't go quiet is cut after 30 seconds.
        if (kind == Kind::song && p->pos - p->songEnd >= p->tailLimit)
            return false;
    }

    return kind == Kind::song || p->pos < p->outputLength;
}

bool OfflineRender::renderSome (int maxBlocks)
{
    if (finished)
        return true;

    for (int i = 0; i < maxBlocks; ++i)
        if (!renderBlock())
        {
            finish();
            return true;
        }
    return false;
}

void OfflineRender::finish()
{
    // A pattern is truncated when it filled outputLength without going quiet. A song may already
    // be marked by the cap, so that mark is kept.
    if (kind == Kind::pattern)
        result.truncated = !p->endedBySilence;
    else
        result.truncated = result.truncated || !p->endedBySilence;

    result.written = p->writer.finish();
    result.seconds = (double) p->writer.framesWritten() / sampleRate;
    result.peak = p->writer.peak();
    result.clippedSamples = p->writer.clippedSamples();

    if (!result.written)
        result.text = "write failed";
    else if (kind == Kind::song)
        result.text = juce::String (result.seconds, 2) + " s, " + juce::String (p->songPlays) + " passages" + (result.truncated ? " -- TRUNCATED" : "");

    // The processor is freed here but p stays, because secondsRendered still reads pos.
    p->processor = nullptr;
    finished = true;
}

//==============================================================================
namespace
{
ExportResult renderToEnd (OfflineRender::Kind kind, VeldoAudioProcessor& live, const juce::File& folder, double sr, int bs, double cap)
{
    OfflineRender render (kind, live, folder, sr, bs, cap);
    while (!render.renderSome (256))
    {
    }
    return render.getResult();
}
} // namespace

ExportResult renderPatternOffline (VeldoAudioProcessor& live, const juce::File& outputFolder, double sampleRate, int blockSize, double tailCapSeconds)
{
    return renderToEnd (OfflineRender::Kind::pattern, live, outputFolder, sampleRate, blockSize, tailCapSeconds);
}

ExportResult renderSongOffline (VeldoAudioProcessor& live, const juce::File& outputFolder, double sampleRate, int blockSize, double tailCapSeconds)
{
    return renderToEnd (OfflineRender::Kind::song, live, outputFolder, sampleRate, blockSize, tailCapSeconds);
}

juce::String exportStatusText (const ExportResult& result, bool song)
{
    if (!result.written)
        return juce::String (song ? "EXPORT SONG: " : "EXPORT: ") + (result.text.isNotEmpty() ? result.text : juce::String ("FAILED"));

    // A peak of 0.5 reads -6.0 dB; silence has no logarithm and is shown as the floor of -100.
    const double db = result.peak > 0.0f ? std::max (20.0 * std::log10 ((double) result.peak), -100.0) : -100.0;
    juce::String text = "EXPORTED: " + result.file.getFileName() + "  ";
    if (song)
        text << result.text << "  peak " << juce::String (db, 1) << " dB";
    else
        text << juce::String (result.seconds, 2) << " s  peak " << juce::String (db, 1) << " dB";
    if (result.clippedSamples > 0)
        text << "  CLIPPED (" << result.clippedSamples << " samples)";
    if (!song && result.truncated)
        text << "  TRUNCATED (tail hit the cap)";
    return text;
}

} // namespace veldo::ui
