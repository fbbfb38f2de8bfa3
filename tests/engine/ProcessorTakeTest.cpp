// The recorder machine's takes: started by a hit, recorded sample-aligned with
// what the instrument plays, decimated, and finished for the timer to collect.

#include "ProcessorTestRig.h"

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
