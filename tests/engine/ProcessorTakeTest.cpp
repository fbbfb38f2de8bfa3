// The recorder machine's takes: started by a hit, recorded sample-aligned with
// what the instrument plays, decimated, and finished for the timer to collect.

#include "ProcessorTestRig.h"
#include "SampleFileFixtures.h"
#include "model/SampleLoading.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace veldo;
using namespace veldo::test;

namespace
{

constexpr int recorderTrack = 3;

/** Track 0 holds a sine; track 3 is the recorder, set for a take of 8 steps
    (1 s at 120 BPM) at half rate from source (0 = main mix, else track
    source - 1). The take buffers are sized as the timer sizes them. */
void setUpTake (ProcessorRig& rig, int source)
{
    rig.setMachine (0, "ut_sine");
    rig.trackParam (0, "p4", 1.0f);
    rig.trackParam (0, "p5", 1.0f);
    rig.setMachine (recorderTrack, "rm_rec");
    rig.trackParam (recorderTrack, "p1", 0.5f); // main at 0 dB
    rig.trackParam (recorderTrack, "p2", 0.5f); // centred
    rig.trackParam (recorderTrack, "p3", 0.0f); // no audio input
    rig.trackParam (recorderTrack, "p4", 0.5f);
    rig.trackParam (recorderTrack, "p5", (float) source / 16.0f);
    rig.trackParam (recorderTrack, "p6", 0.0f); // the next track receives it
    rig.trackParam (recorderTrack, "p7", 0.25f); // 8 steps
    rig.trackParam (recorderTrack, "p8", 6.0f / 7.0f); // divisor 2
    rig.prepare();

    for (auto& recorder : rig.processor->takeRecorders)
        recorder.allocate (rig.sampleRate);
    rig.processor->takeBuffersAllocated.store (true);
}

} // namespace

TEST (ProcessorTake, AOneSecondHalfRateTakeRecordsWhatPlaysFromTheHitOn)
{
    for (const int source : { 0, 1 }) // the main mix, then track 0's own output
    {
        SCOPED_TRACE (source);
        ProcessorRig rig;
        setUpTake (rig, source);
        auto& p = *rig.processor;
        const int latency = p.getLatencySamples();
        auto& take = p.takeRecorders[0];

        const int hit = 1000;
        const auto out = rig.render (60000, { { 10, noteOn (36, 127) }, { hit, noteOn (36 + recorderTrack, 100) } });
        ASSERT_GT (peakOf (out[0]), 0.1f);

        ASSERT_EQ (take.state.load(), TakeRecorder::finished);
        EXPECT_EQ (take.track, recorderTrack);
        EXPECT_EQ (take.source, source - 1);
        EXPECT_EQ (take.destination, recorderTrack + 1);
        EXPECT_EQ (take.decimation, 2);
        EXPECT_DOUBLE_EQ (take.rate, 24000.0);
        EXPECT_EQ (take.writeIndex, 24000);
        for (int r = 1; r < 4; ++r)
            EXPECT_EQ (p.takeRecorders[(size_t) r].state.load(), TakeRecorder::free);

        // Sample k of the take is output sample hit + latency + 2k, at the
        // default gains of 0.5 per channel (only track 0 plays).
        for (int k = 0; k < 24000; k += 97)
        {
            const int j = hit + latency + 2 * k;
            ASSERT_NEAR (take.buffer[(size_t) k], 0.5f * (out[0][(size_t) j] + out[1][(size_t) j]), 1.0e-5f) << k;
        }
        EXPECT_EQ (take.buffer[24000], 0.0f);
    }
}

TEST (ProcessorTake, ATakeEndsAfterItsLengthPlusTheLatency)
{
    ProcessorRig rig (48000.0, 100);
    setUpTake (rig, 0);
    auto& p = *rig.processor;
    const int end = 300 + 48000 + p.getLatencySamples();

    rig.render (end - 1, { { 300, noteOn (36 + recorderTrack, 100) } });
    EXPECT_EQ (p.takeRecorders[0].state.load(), TakeRecorder::recording);
    rig.render (1);
    EXPECT_EQ (p.takeRecorders[0].state.load(), TakeRecorder::finished);
}

TEST (ProcessorTake, AHitOnEachLoopOfTheTakesLengthGivesWholeTakes)
{
    // A take of 8 steps (1 s) and a hit every 8 steps: the next hit comes a
    // latency before the take ends, and must not cut it short.
    ProcessorRig rig (48000.0, 100);
    setUpTake (rig, 0);
    auto& p = *rig.processor;
    const int latency = p.getLatencySamples();
    ASSERT_GT (latency, 0);

    rig.render (48300 + latency + 100, { { 300, noteOn (36 + recorderTrack, 100) }, { 48300, noteOn (36 + recorderTrack, 100) } });
    EXPECT_EQ (p.takeRecorders[0].state.load(), TakeRecorder::finished);
    EXPECT_EQ (p.takeRecorders[0].writeIndex, 24000) << "the whole first take";
    EXPECT_EQ (p.takeRecorders[1].state.load(), TakeRecorder::recording) << "the second take runs beside it";

    rig.render (48000);
    EXPECT_EQ (p.takeRecorders[1].state.load(), TakeRecorder::finished);
    EXPECT_EQ (p.takeRecorders[1].writeIndex, 24000);
}

TEST (ProcessorTake, RequestsRestartInPlaceAreDroppedWhenBusyOrPreviewedOrBeforeBuffers)
{
    ProcessorRig rig;
    setUpTake (rig, 0);
    auto& p = *rig.processor;
    const auto recording = [&p]
    {
        int n = 0;
        for (const auto& r : p.takeRecorders)
            n += r.state.load() == TakeRecorder::recording ? 1 : 0;
        return n;
    };

    // A preview press plays the recorder but starts no take.
    p.padPreviewMask.fetch_or (1u << recorderTrack);
    rig.render (256);
    EXPECT_EQ (recording(), 0);

    // A pad press starts one; a second hit of the same track restarts it in place.
    p.padPlayMask.fetch_or (1u << recorderTrack);
    rig.render (512);
    ASSERT_EQ (recording(), 1);
    const int written = p.takeRecorders[0].writeIndex;
    EXPECT_GT (written, 0);
    rig.render (256, { { 0, noteOn (36 + recorderTrack, 100) } });
    EXPECT_EQ (recording(), 1);
    EXPECT_LT (p.takeRecorders[0].writeIndex, written);

    // With all four busy a request is dropped.
    for (int r = 1; r < 4; ++r)
        p.takeRecorders[(size_t) r].state.store (TakeRecorder::finished);
    p.takeRecorders[0].state.store (TakeRecorder::finished);
    rig.render (256, { { 0, noteOn (36 + recorderTrack, 100) } });
    for (const auto& r : p.takeRecorders)
        EXPECT_EQ (r.state.load(), TakeRecorder::finished);

    // Before the buffers exist nothing starts.
    ProcessorRig early;
    early.setMachine (recorderTrack, "rm_rec");
    early.prepare();
    early.render (2048, { { 0, noteOn (36 + recorderTrack, 100) } });
    for (const auto& r : early.processor->takeRecorders)
        EXPECT_EQ (r.state.load(), TakeRecorder::free);
}

//==============================================================================
// Collected takes: files, the destination track, the list and stepping.

namespace
{

class ProcessorTakeFiles : public ProcessorRigTest
{
protected:
    /** Sizes the take buffers the way the timer does once a recorder track exists. */
    void allocateBuffers()
    {
        rig->setMachine (0, "rm_rec");
        rig->prepare();
        p().runTimerTasks();
        ASSERT_TRUE (p().takeBuffersAllocated.load());
    }

    /** Hands the timer a finished take of frames samples for track destination. */
    void finishTake (int destination, int frames, double rate = 24000.0)
    {
        auto& recorder = p().takeRecorders[0];
        ASSERT_EQ (recorder.state.load(), TakeRecorder::free);
        ASSERT_LE ((size_t) frames, recorder.buffer.size());
        for (int i = 0; i < frames; ++i)
            recorder.buffer[(size_t) i] = 0.5f * (float) std::sin (i * 0.05);
        recorder.destination = destination;
        recorder.rate = rate;
        recorder.writeIndex = frames;
        recorder.state.store (TakeRecorder::finished);
        p().runTimerTasks();
        EXPECT_EQ (recorder.state.load(), TakeRecorder::free);
    }
};

} // namespace

TEST_F (ProcessorTakeFiles, ATakeFromProcessBlockLandsAsAMono24BitWavThatItsTrackPlays)
{
    rig->setMachine (0, "ut_sine");
    rig->trackParam (0, "p4", 1.0f);
    rig->trackParam (0, "p5", 1.0f);
    rig->setMachine (recorderTrack, "rm_rec");
    rig->trackParam (recorderTrack, "p5", 0.0f); // the main mix
    rig->trackParam (recorderTrack, "p6", 0.0f); // the next track receives it
    rig->trackParam (recorderTrack, "p7", 0.25f); // 8 steps: 1 s
    rig->trackParam (recorderTrack, "p8", 6.0f / 7.0f); // divisor 2
    rig->prepare();

    // No recording starts before the timer has sized the buffers.
    EXPECT_FALSE (p().takeBuffersAllocated.load());
    p().runTimerTasks();
    ASSERT_TRUE (p().takeBuffersAllocated.load());
    for (const auto& recorder : p().takeRecorders)
        EXPECT_EQ (recorder.buffer.size(), (size_t) std::ceil (48000.0 * 24.5));

    rig->render (60000, { { 10, noteOn (36, 127) }, { 1000, noteOn (36 + recorderTrack, 100) } });
    ASSERT_EQ (p().takeRecorders[0].state.load(), TakeRecorder::finished);
    const auto recorded = std::vector<float> (p().takeRecorders[0].buffer.begin(), p().takeRecorders[0].buffer.begin() + 24000);
    p().runTimerTasks();

    constexpr int destination = recorderTrack + 1;
    EXPECT_EQ (p().sampleStatus, "TAKE -> TRACK 5  1.00 s");
    const auto file = p().takesFolder().getChildFile ("TAKE-05-1.wav");
    EXPECT_EQ (p().takesFolder().getParentDirectory(), VeldoAudioProcessor::samplesFolder().getChildFile ("Takes"));
    EXPECT_EQ (p().takesFolder().getFileName(), p().instanceId);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (p().takesFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no partial file is left behind";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 24000.0);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_TRUE (reader->metadataValues.getAllKeys().isEmpty());

    // The destination track has the take as its sample and a player for it.
    EXPECT_EQ (p().trackSampleFile (destination), file);
    const auto data = p().trackSampleData (destination);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->name, "TAKE-05-1");
    EXPECT_EQ (data->samples, recorded);
    EXPECT_EQ (data->fileSize, file.getSize());
    EXPECT_EQ (p().trackMachine[destination].load(), machineIndex ("rm_play"));

    rig->setMachine (0, "ut_noise"); // silence the source
    setSamplerParams (*rig, destination);
    p().serviceMachinesNow();
    rig->render (96000);
    const int start = 256 + p().getLatencySamples();
    const auto out = rig->render (start + 16384, { { 256, noteOn (36 + destination, 127) } });
    ASSERT_LT (peakOf (out[0], 0, 256), 1.0e-4f);
    const auto played = std::vector<float> (out[0].begin() + start, out[0].end());
    ASSERT_GT (peakOf (played), 0.05f);
    EXPECT_NEAR (spectrumPeakHz (played, 48000.0, 20.0, 14), spectrumPeakHz (recorded, 24000.0, 20.0, 14), 10.0);
}

TEST_F (ProcessorTakeFiles, EachTrackCyclesThroughEightTakeFilesAndStepsThroughThem)
{
    allocateBuffers();
    constexpr int t = 2;
    EXPECT_EQ (p().stepTrackTake (t, 1), "TRACK 03: NO TAKES YET");

    // The first eight are dated a second apart in the past (file times may
    // count whole seconds); the ninth rewrites the first file now.
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (100);
    for (int take = 0; take < 9; ++take)
    {
        finishTake (t, 1200 + take);
        if (take < 8)
            ASSERT_TRUE (p().trackSampleFile (t).setLastModificationTime (past + juce::RelativeTime::seconds (take)));
    }
    EXPECT_EQ (p().takeCounter[t], 9);

    auto list = p().takeFilesForTrack (t);
    ASSERT_EQ (list.size(), 8);
    EXPECT_EQ (list.getLast().getFileName(), "TAKE-03-1.wav") << "the ninth take rewrote the first file";
    EXPECT_EQ (list.getFirst().getFileName(), "TAKE-03-2.wav");
    EXPECT_EQ (p().trackSampleFile (t), list.getLast());
    EXPECT_EQ (p().trackSampleData (t)->samples.size(), 1208u);
    EXPECT_EQ (p().sampleStatus, "TAKE -> TRACK 3  0.05 s");

    // Other files of the folder and other tracks' takes stay out; case is ignored.
    ASSERT_TRUE (p().takesFolder().getChildFile ("take-03-9.WAV").replaceWithText ("x"));
    ASSERT_TRUE (p().takesFolder().getChildFile ("TAKE-13-1.wav").replaceWithText ("x"));
    ASSERT_TRUE (p().takesFolder().getChildFile ("notes.txt").replaceWithText ("x"));
    EXPECT_EQ (p().takeFilesForTrack (t).size(), 9);
    p().takesFolder().getChildFile ("take-03-9.WAV").deleteFile();
    EXPECT_EQ (p().takeFilesForTrack (16).size(), 0);
    EXPECT_EQ (p().stepTrackTake (16, 1), "");

    EXPECT_EQ (p().stepTrackTake (t, 1), "TRACK 03: TAKE-03-1  8/8  (NEWEST)");
    EXPECT_EQ (p().stepTrackTake (t, -1), "TRACK 03: TAKE-03-8  7/8");
    EXPECT_EQ (p().trackSampleFile (t).getFileName(), "TAKE-03-8.wav");
    for (int i = 0; i < 6; ++i)
        p().stepTrackTake (t, -1);
    EXPECT_EQ (p().trackSampleFile (t).getFileName(), "TAKE-03-2.wav");
    p().sampleStatus = "untouched";
    EXPECT_EQ (p().stepTrackTake (t, -1), "TRACK 03: TAKE-03-2  1/8  (OLDEST)");
    EXPECT_EQ (p().sampleStatus, "untouched") << "nothing is loaded at the end";

    // From a sample that is not one of the track's takes: the newest.
    p().clearTrackSample (t);
    p().setTrackMachine (t, machineIndex ("an_kick"));
    EXPECT_EQ (p().stepTrackTake (t, -1), "TRACK 03: TAKE-03-1  8/8");
    EXPECT_EQ (p().trackMachine[t].load(), machineIndex ("rm_play"));

    // A take file that cannot be read back reports the loader's error.
    const auto oldest = list.getFirst();
    const auto time = oldest.getLastModificationTime();
    ASSERT_TRUE (oldest.replaceWithText ("damaged"));
    ASSERT_TRUE (oldest.setLastModificationTime (time));
    p().setTrackSample (t, list[1], p().trackSampleData (t));
    EXPECT_EQ (p().stepTrackTake (t, -1), "TRACK 03: UNREADABLE TAKE-03-2.wav (TRACK 3 PLAYS ITS FALLBACK)");
}

TEST_F (ProcessorTakeFiles, ATakeThatIsNotWrittenStaysOnItsTrackAsNotSaved)
{
    allocateBuffers();
    const struct
    {
        const char* why;
        bool writes;
        bool blockFolder;
    } cases[] = {
        { "writing switched off", false, false },
        { "folder cannot be made", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        p().writesTakeFiles = c.writes;
        const auto takes = VeldoAudioProcessor::samplesFolder().getChildFile ("Takes");
        if (c.blockFolder)
        {
            takes.deleteRecursively();
            ASSERT_TRUE (takes.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (takes.replaceWithText ("a file where the folder should be"));
        }

        finishTake (6, 12000);
        EXPECT_EQ (p().sampleStatus, "TAKE -> TRACK 7  0.50 s  NOT SAVED");
        EXPECT_EQ (p().trackSampleFile (6), juce::File());
        ASSERT_NE (p().trackSampleData (6), nullptr);
        EXPECT_EQ (p().trackSampleData (6)->name, "TAKE-07");
        EXPECT_EQ (p().trackSampleStatus (6), "TAKE-07");
        EXPECT_FALSE (p().takesFolder().exists());
        EXPECT_EQ (p().stepTrackTake (6, 1), "TRACK 07: NO TAKES YET");
    }
}

TEST_F (ProcessorTakeFiles, WritingReplacesTheTakeAndAnOldPartialFileThroughTheHiddenPartFile)
{
    SampleData data;
    data.samples = { 0.0f, 0.5f, -0.5f, 1.0f };
    data.sampleRate = 12000.0;
    const auto file = home.getChildFile ("Takes/x/TAKE-01-1.wav");
    const auto part = file.getSiblingFile (".TAKE-01-1.wav.part");
    ASSERT_TRUE (part.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (part.replaceWithText ("left by a failed write"));
    ASSERT_TRUE (file.replaceWithText ("an older take"));

    ASSERT_TRUE (writeTakeWav (file, data));
    EXPECT_FALSE (part.exists());
    juce::String error;
    const auto back = loadSampleData (file, error);
    ASSERT_NE (back, nullptr) << error;
    EXPECT_EQ (back->sampleRate, 12000.0);
    ASSERT_EQ (back->samples.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (back->samples[i], data.samples[i], 1e-6f) << i;

    // Where the folder cannot exist, nothing is written.
    ASSERT_TRUE (home.getChildFile ("blocked").replaceWithText ("file"));
    EXPECT_FALSE (writeTakeWav (home.getChildFile ("blocked/TAKE-01-1.wav"), data));
}
