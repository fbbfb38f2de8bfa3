// The offline WAV export: what it writes and measures, how long a pattern or
// song renders, the status texts, and that the private instance it renders
// with reaches nothing outside itself.

#include "ui/OfflineExport.h"
#include "engine/ProcessorTestRig.h"
#include "model/Song.h"
#include "standalone/StandaloneHooks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace
{
using namespace veldo::test;
using veldo::ui::ExportResult;

// The zeros and the empty buffer are what a caller gets when the file cannot be opened as WAV, so
// a failed read shows up as a failed check on rate or frame count.
struct ReadBack
{
    double sampleRate = 0;
    int channels = 0;
    int bits = 0;
    juce::AudioBuffer<float> audio;
};

ReadBack readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The raw stream changes hands here: the reader owns it from now on, and the true has the
    // format delete it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ReadBack back;
    if (reader == nullptr)
        return back;
    back.sampleRate = reader->sampleRate;
    back.channels = (int) reader->numChannels;
    back.bits = (int) reader->bitsPerSample;
    back.audio.setSize (back.channels, (int) reader->lengthInSamples);
    reader->read (&back.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return back;
}

// Walks frame by frame with the channels inside, so the answer is the earliest frame on either
// side rather than the first one of channel 0. Gives -1 when nothing is louder than level; callers
// must check for it, because -1 would also pass a plain upper limit.
int firstSampleAbove (const juce::AudioBuffer<float>& audio, float level)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (std::abs (audio.getSample (c, i)) > level)
                return i;
    return -1;
}

/** Magnitude spectrum of the first 8192 samples of channel 0. */
std::vector<float> spectrum (const juce::AudioBuffer<float>& audio)
{
    // 2 to the power of 13 is 8192. The transform works in place and needs twice that many floats;
    // audio shorter than 8192 frames leaves zeros behind it.
    constexpr int order = 13, size = 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < std::min (size, audio.getNumSamples()); ++i)
        data[(size_t) i] = audio.getSample (0, i);
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    // Keeps the 4096 bins below half the sample rate, about 5.9 Hz apart at 48 kHz; the rest holds
    // nothing new for real input.
    data.resize (size / 2);
    return data;
}

juce::MemoryBlock stateOf (VeldoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

class OfflineExportTest : public TempHomeTest
{
protected:
    // The base set-up runs first, and TearDown goes the other way round: the live processor is
    // gone before the base cleans up.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        live = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        live->setServiceThreadEnabled (false);
        folder = veldo::ui::exportsFolder();
    }

    void TearDown() override
    {
        live = nullptr;
        TempHomeTest::TearDown();
    }

    // A reference into the live bank, so a test's edits are what the next export reads.
    veldo::Pattern& pattern() { return live->patternBank[(size_t) live->currentPatternIndex()]; }

    // Both helpers render at 48 kHz in blocks of 128; the expected frame count and the onset limit
    // below are worked out from these two figures.
    ExportResult exportPattern() { return veldo::ui::renderPatternOffline (*live, folder, 48000.0, 128, 30.0); }
    ExportResult exportSong() { return veldo::ui::renderSongOffline (*live, folder, 48000.0, 128, 1800.0); }

    // Declared before live, so JUCE is initialised first and shut down last.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VeldoAudioProcessor> live;
    juce::File folder;
};
} // namespace

TEST_F (OfflineExportTest, ASilentDefaultPatternIsTwoSecondsOfSilenceInOneNamedFile)
{
    // A snapshot of the serialised state, compared byte for byte after the export.
    const auto before = stateOf (*live);
    const auto result = exportPattern();
    ASSERT_TRUE (result.written) << result.text;
    EXPECT_EQ (stateOf (*live), before) << "the live state is only read";

    EXPECT_EQ (result.file.getParentDirectory(), VeldoAudioProcessor::userFolder().getChildFile ("Exports"));
    EXPECT_TRUE (std::regex_match (result.file.getFileName().toStdString(), std::regex (R"(sans_titre_\d{4}-\d\d-\d\d_\d{6}\.wav)")))
        << result.file.getFileName();
    // Exactly one file also means that no temporary file is left beside the export.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);

    // The render stops at the first block that reaches the pattern's end (the
    // silence has lasted long enough by then); the latency is cut off.
    auto probe = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    // A second processor, prepared with the export's rate and block size before it is asked for
    // its latency, gives the figure that the render had to cut.
    probe->setServiceThreadEnabled (false);
    probe->prepareToPlay (48000.0, 128);
    probe->serviceAndRefresh();
    const int latency = std::max (probe->getLatencySamples(), 0);
    // Two seconds are 96000 frames. The sum is rounded up to whole blocks, then the latency comes
    // off: latency 0 gives 750 blocks and 96000 frames, latency 64 gives 751 blocks, 96128 - 64 =
    // 96064.
    const int expectedFrames = (96000 + latency + 127) / 128 * 128 - latency;
    const auto back = readWav (result.file);
    EXPECT_EQ (back.sampleRate, 48000.0);
    EXPECT_EQ (back.channels, 2);
    EXPECT_EQ (back.bits, 24);
    EXPECT_EQ (back.audio.getNumSamples(), expectedFrames);
    EXPECT_FALSE (result.truncated);
    EXPECT_EQ (result.peak, 0.0f);
    // Silence has no finite level in dB, so the text shows the floor of -100.0.
    EXPECT_EQ (veldo::ui::exportStatusText (result, false),
        "EXPORTED: " + result.file.getFileName() + "  " + juce::String (expectedFrames / 48000.0, 2) + " s  peak -100.0 dB");
}

TEST_F (OfflineExportTest, AHitOnStepOneSoundsAtOnceAndAMachineParameterChangesTheSpectrum)
{
    pattern().tracks[0].steps[0].on = 1;
    pattern().tracks[0].steps[0].velocity = 1.0f;
    const auto first = exportPattern();
    ASSERT_TRUE (first.written) << first.text;
    const auto a = readWav (first.file);
    const int onset = firstSampleAbove (a.audio, 1.0e-3f);
    EXPECT_GE (onset, 0);
    // One block, about 2.7 ms. Latency left in the file would push the hit later.
    EXPECT_LT (onset, 128);
    EXPECT_GT (first.peak, 0.01f);
    EXPECT_TRUE (std::isfinite (first.peak));

    // The first sound is already in memory; deleting its file frees the name in case the second
    // export gets the same time stamp.
    first.file.deleteFile();
    setParam (*live, veldo::trackParamIdPrefix (0) + "p1", 0.9f);
    const auto second = exportPattern();
    ASSERT_TRUE (second.written) << second.text;
    const auto sa = spectrum (a.audio), sb = spectrum (readWav (second.file).audio);
    // Sums the change of each bin and sets it against the first sound's own total, so the limit
    // does not depend on how loud the hit is: a total of 100 needs a difference above 20.
    double difference = 0, total = 0;
    for (size_t i = 0; i < sa.size(); ++i)
    {
        difference += std::abs (sa[i] - sb[i]);
        total += sa[i];
    }
    EXPECT_GT (difference, 0.2 * total) << "another p1 gives another sound";
}

TEST_F (OfflineExportTest, ThePrivateInstanceReachesNothingOutsideItself)
{
    // A live project with the pattern link on and bindings of its own whose
    // "MidiLearn.xml" is gone: a private instance that behaved like a live one
    // would open a port file and write the learn file again.
    live->knobCc[0].store (20);
    live->patternLinkEnabled.store (true);
    live->writeMappingState();
    const auto learnFile = VeldoAudioProcessor::userFolder().getChildFile ("MidiLearn.xml");
    // Deleted after the mapping state is written, so a file found at the end must have been
    // written during the render.
    learnFile.deleteFile();

    // Only the address matters: it identifies the owner of the entries and is compared again after
    // the render.
    int ownerTag = 0;
    StandaloneHooks::LinkEntries entries;
    // The link reports itself available, so its absence cannot be the reason that no port file
    // appears.
    entries.isLinkAvailable = []
    { return true; };
    standaloneHooks().setLinkEntries (&ownerTag, std::move (entries));

    // Driven step by step instead of through renderPatternOffline, so that the home folder can be
    // searched while the render is still under way.
    veldo::ui::OfflineRender render (veldo::ui::OfflineRender::Kind::pattern, *live, folder, 48000.0, 128, 30.0);
    render.renderSome (8);
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.port").size(), 0) << "no pattern link opened";
    // renderSome returns true once the render is over; the result is read after that.
    while (!render.renderSome (256))
    {
    }
    EXPECT_TRUE (render.getResult().written) << render.getResult().text;
    EXPECT_FALSE (learnFile.exists()) << "no learn file written";
    EXPECT_EQ (standaloneHooks().linkEntriesOwner(), &ownerTag) << "the registry is untouched";
    EXPECT_TRUE (standaloneHooks().isLinkAvailable);
    // The registry is shared by the whole process. Without this reset, later tests would find
    // entries whose owner is a local of this one.
    standaloneHooks() = StandaloneHooks {};
}

TEST_F (OfflineExportTest, SongChecksAndATwoRowSong)
{
    struct Row
    {
        const char* what;
        std::function<void (veldo::SongTable&)> build;
        const char* text;
    };
    const Row refused[] = {
        { "one blank row", [] (veldo::SongTable&) {}, "EXPORT SONG: SONG IS EMPTY" },
        { "a jump back forever",
            [] (veldo::SongTable& song)
            {
                song.rows[0].pattern = 0;
                song.rows[1].pattern = veldo::SongRow::jumpRow;
                song.rows[1].jumpTarget = 0;
                // On a jump row, 0 repeats means the jump is taken without end, so rows 0 and 1
                // would play forever.
                song.rows[1].repeats = 0;
                song.rowCount = 2;
            },
            "EXPORT SONG: SONG NEVER ENDS -- AN ENDLESS LOOP OR A JUMP BACK" },
        { "no pattern row",
            [] (veldo::SongTable& song)
            {
                song.rows[0].pattern = veldo::SongRow::endMarker;
                // The changed repeats set this row apart from the blank table of the first case,
                // yet there is still no pattern to play.
                song.rows[0].repeats = 2;
            },
            "EXPORT SONG: SONG HAS NO PATTERN" },
    };
    for (const auto& row : refused)
    {
        // A fresh table for each case, so the rows of the jump case do not leak into the next.
        live->currentSong = veldo::SongTable {};
        row.build (live->currentSong);
        const auto result = exportSong();
        EXPECT_FALSE (result.written) << row.what;
        EXPECT_EQ (veldo::ui::exportStatusText (result, true), row.text) << row.what;
    }
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 0) << "nothing rendered";

    live->currentSong = veldo::SongTable {};
    live->currentSong.rows[0].pattern = 0;
    live->currentSong.rows[1].pattern = 1;
    live->currentSong.rowCount = 3; // the third row is the end
    const auto result = exportSong();
    ASSERT_TRUE (result.written) << result.text;
    EXPECT_TRUE (result.file.getFileName().startsWith ("sans_titre_song_")) << result.file.getFileName();
    EXPECT_TRUE (result.text.endsWith (" s, 2 passages")) << result.text;
    // 16 steps of 0.125 s make 2 s for each passage; the margin of 0.6 s leaves room for the tail.
    EXPECT_NEAR (result.seconds, 4.0, 0.6) << "two 16-step patterns at 120 BPM and a short tail";
    EXPECT_TRUE (veldo::ui::exportStatusText (result, true).startsWith ("EXPORTED: " + result.file.getFileName() + "  "));
}

TEST (OfflineExportPatternLength, LongestTrackAtItsSpeedAndAClampedTempo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    auto& pattern = processor->patternBank[(size_t) processor->currentPatternIndex()];

    // 16 steps at 120 BPM, 0.125 s each.
    EXPECT_DOUBLE_EQ (veldo::ui::patternLengthSeconds (*processor), 2.0);

    pattern.tracks[3].length = 64;
    pattern.tracks[3].speed = veldo::TrackSpeed::quarter;
    // At a quarter of the speed a step lasts 0.5 s, so 64 steps take 32 s and this track outlasts
    // the others.
    EXPECT_DOUBLE_EQ (veldo::ui::patternLengthSeconds (*processor), 32.0);

    pattern.tracks[3].speed = veldo::TrackSpeed::threeHalves;
    // About 5.33 s; dividing by 1.5 is not exact in binary, hence the tolerance.
    EXPECT_NEAR (veldo::ui::patternLengthSeconds (*processor), 64.0 / 1.5 * 0.125, 1e-9);

    pattern.tracks[3].length = 8; // shorter than the 16-step floor
    pattern.tracks[3].speed = veldo::TrackSpeed::twice;
    // The 8 fast steps alone would last 0.5 s.
    EXPECT_DOUBLE_EQ (veldo::ui::patternLengthSeconds (*processor), 2.0);

    setParam (*processor, "seq_bpm", 20.0f);
    // 16 steps are 4 beats, or 240 / BPM seconds: 12 s at 20 BPM and 0.8 s at 300.
    EXPECT_DOUBLE_EQ (veldo::ui::patternLengthSeconds (*processor), 12.0);
    setParam (*processor, "seq_bpm", 300.0f);
    EXPECT_DOUBLE_EQ (veldo::ui::patternLengthSeconds (*processor), 0.8);
}

namespace
{
/** A stream that takes a given number of bytes and then refuses. */
struct FillingStream : juce::OutputStream
{
    explicit FillingStream (size_t room) : left (room) { }
    void flush() override { }
    // Moving back returns no room, so bytes written again at an earlier position are charged a
    // second time.
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t n) override
    {
        // A refused write takes nothing: neither the room nor the position changes, and a smaller
        // write may still succeed.
        if (n > left)
            return false;
        left -= n;
        position += (juce::int64) n;
        return true;
    }
    size_t left;
    juce::int64 position = 0;
};

// The right channel is the left one negated, so peak and clipping must go by absolute value, and a
// clipped frame counts twice.
juce::AudioBuffer<float> blockOf (std::initializer_list<float> values)
{
    juce::AudioBuffer<float> block (2, (int) values.size());
    int i = 0;
    for (float v : values)
    {
        block.setSample (0, i, v);
        block.setSample (1, i, -v);
        ++i;
    }
    return block;
}
} // namespace

TEST (WavStreamWriter, MeasuresWhatItWritesAndReportsAFailedWriteOrFlush)
{
    {
        veldo::ui::WavStreamWriter writer;
        ASSERT_EQ (writer.open (std::make_unique<FillingStream> (1 << 20), 48000.0, 2), "");
        // Five frames less the two skipped leave 0.9999, 0.99989 and 0.5. If the skipped ones were
        // measured, the peak would be 1.0 and the clipped count 6.
        EXPECT_TRUE (writer.write (blockOf ({ 1.0f, 1.0f, 0.9999f, 0.99989f, 0.5f }), 5));
        EXPECT_TRUE (writer.finish());
        EXPECT_EQ (writer.framesWritten(), 3) << "the first two samples are the latency";
        EXPECT_EQ (writer.clippedSamples(), 2) << "0.9999 counts, 0.99989 does not, in both channels";
        EXPECT_FLOAT_EQ (writer.peak(), 0.9999f);
    }
    {
        veldo::ui::WavStreamWriter writer;
        // An empty text means that opening succeeded, even with no room at all; the failure can
        // only show afterwards.
        ASSERT_EQ (writer.open (std::make_unique<FillingStream> (0), 48000.0, 0), "");
        EXPECT_TRUE (writer.finish() == false || writer.framesWritten() == 0)
            << "nothing could be written, not even the header";
    }
    {
        veldo::ui::WavStreamWriter writer;
        ASSERT_EQ (writer.open (std::make_unique<FillingStream> (200), 48000.0, 0), "");
        juce::AudioBuffer<float> block (2, 128);
        block.clear();
        // The return value is left aside, since the refusal may come here or later; finish has to
        // report it either way. 128 stereo frames of 24 bits are 768 bytes, far past the 200.
        writer.write (block, 128);
        EXPECT_FALSE (writer.finish()) << "a write past the room fails";
    }
    {
        // A full disk: the buffered data fails only when it is flushed.
        const juce::File full ("/dev/full");
        // The device exists on Linux; on a system without it this case is passed over.
        if (full.exists())
        {
            veldo::ui::WavStreamWriter writer;
            ASSERT_EQ (writer.open (std::make_unique<juce::FileOutputStream> (full, 16384), 48000.0, 0), "");
            juce::AudioBuffer<float> block (2, 100);
            block.clear();
            // 100 stereo frames of 24 bits are 600 bytes, which fit in the stream's buffer of
            // 16384 together with the header, so nothing has reached the device yet.
            EXPECT_TRUE (writer.write (block, 100)) << "buffered";
            EXPECT_FALSE (writer.finish()) << "the flush meets the full disk";
        }
    }
}

TEST (OfflineExportStatus, TextsOfEachOutcome)
{
    ExportResult done;
    done.written = true;
    done.file = juce::File ("/x/kit_2026-12-27_101010.wav");
    done.seconds = 2.0;
    done.peak = 0.5f;
    // 20 * log10 (0.5) is -6.02, shown with one decimal. The file need not exist, since only its
    // name is used.
    EXPECT_EQ (veldo::ui::exportStatusText (done, false), "EXPORTED: kit_2026-12-27_101010.wav  2.00 s  peak -6.0 dB");

    done.clippedSamples = 12;
    done.truncated = true;
    EXPECT_EQ (veldo::ui::exportStatusText (done, false),
        "EXPORTED: kit_2026-12-27_101010.wav  2.00 s  peak -6.0 dB  CLIPPED (12 samples)  TRUNCATED (tail hit the cap)");

    // This text takes the place of the seconds and brings its own TRUNCATED, so the flag, still
    // set, adds no second note.
    done.text = "12.34 s, 3 passages -- TRUNCATED";
    EXPECT_EQ (veldo::ui::exportStatusText (done, true),
        "EXPORTED: kit_2026-12-27_101010.wav  12.34 s, 3 passages -- TRUNCATED  peak -6.0 dB  CLIPPED (12 samples)");

    ExportResult failed;
    // A default result counts as failed, and without a reason the text falls back to FAILED.
    EXPECT_EQ (veldo::ui::exportStatusText (failed, false), "EXPORT: FAILED");
    failed.text = "write failed";
    EXPECT_EQ (veldo::ui::exportStatusText (failed, true), "EXPORT SONG: write failed");
    failed.text = "ecriture impossible";
    EXPECT_EQ (veldo::ui::exportStatusText (failed, false), "EXPORT: ecriture impossible");
}
