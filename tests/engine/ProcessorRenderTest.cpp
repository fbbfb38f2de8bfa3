// The audio road: sample-accurate notes and steps, pads and computer-keyboard
// notes, the output buses, the master gain and the limiter.

#include "ProcessorTestRig.h"

using namespace veldo;
using namespace veldo::test;

namespace
{

/** Track 0 plays a single-sample click (ut_imp with the shortest rise and no
    second stage), whose peak marks the sample it was triggered on. */
void useClick (ProcessorRig& rig, int track = 0)
{
    rig.setMachine (track, "ut_imp");
    rig.trackParam (track, "p1", 0.0f);
    rig.trackParam (track, "p2", 1.0f);
    rig.trackParam (track, "p3", 0.0f);
    rig.trackParam (track, "p4", 0.0f);
}

/** A held sine on track (ut_sine at its longest decay and hold). */
void useHeldSine (ProcessorRig& rig, int track = 0)
{
    rig.setMachine (track, "ut_sine");
    rig.trackParam (track, "p4", 1.0f);
    rig.trackParam (track, "p5", 1.0f);
}

int clickPeak (const Rendered& out, int begin = 0, int end = -1) { return peakIndex (out[0], begin, end); }

} // namespace

TEST (ProcessorRender, NoteOnLandsOnItsSamplePlusTheReportedLatency)
{
    // The same click from a note at sample 0 and at sample 300 of a block, and
    // in a block split differently: it always sounds exactly 300 later.
    int reference = -1;
    for (const int block : { 512, 256, 100 })
    {
        for (const int at : { 0, 300 })
        {
            ProcessorRig rig (48000.0, block);
            useClick (rig);
            rig.prepare();
            const int latency = rig.processor->getLatencySamples();
            ASSERT_GT (latency, 0); // the 4x oversampling of the track chain

            const auto out = rig.render (2048, { { at, noteOn (36, 127) } });
            ASSERT_GT (peakOf (out[0]), 0.1f);
            const int peak = clickPeak (out);
            if (reference < 0)
            {
                reference = peak;
                // The click's own peak is at most a sample after its start.
                EXPECT_GE (peak, latency);
                EXPECT_LE (peak, latency + 2);
            }
            EXPECT_EQ (peak, reference + at) << "block " << block;
            EXPECT_LT (peakOf (out[0], 0, at + latency - 8), 1.0e-3f) << "nothing before the note";
        }
    }
}

TEST (ProcessorRender, VelocityZeroAndOtherMessagesPlayNothing)
{
    ProcessorRig rig;
    useClick (rig);
    rig.prepare();

    const std::vector<std::pair<int, juce::MidiMessage>> silent {
        { 10, noteOn (36, 0) }, // a note off in disguise
        { 20, juce::MidiMessage::noteOff (1, 36) },
        { 30, juce::MidiMessage::controllerEvent (1, 7, 127) },
        { 40, juce::MidiMessage::pitchWheel (1, 9000) },
        { 50, juce::MidiMessage::programChange (1, 3) },
        { 60, noteOn (35, 127) }, // no track's note
        { 70, juce::MidiMessage::createSysExMessage ("\x7d\x10\x24\x7f", 4) },
    };
    const auto out = rig.render (2048, silent);
    EXPECT_EQ (peakOf (out[0]), 0.0f);
    EXPECT_EQ (peakOf (out[1]), 0.0f);

    // Any channel plays, and each track answers to its own note (36 + track).
    useClick (rig, 5);
    rig.processor->serviceMachinesNow();
    const auto played = rig.render (4096, { { 100, juce::MidiMessage::noteOn (16, 36, (juce::uint8) 90) }, { 2000, noteOn (41, 127) } });
    const int latency = rig.processor->getLatencySamples();
    EXPECT_NEAR (clickPeak (played, 0, 1000), 100 + latency, 2);
    EXPECT_NEAR (clickPeak (played, 1000), 2000 + latency, 2);
    EXPECT_NEAR (peakOf (played[0], 0, 1000) / peakOf (played[0], 1000), 90.0f / 127.0f, 0.02f);
}

TEST (ProcessorRender, ThePatternPlaysItsStepsOnTheirSamples)
{
    ProcessorRig rig;
    useClick (rig, 2);
    rig.prepare();

    Pattern pattern;
    pattern.tracks[2].steps[0].on = 1;
    pattern.tracks[2].steps[0].velocity = 1.0f;
    pattern.tracks[2].steps[5].on = 1;
    pattern.tracks[2].steps[5].velocity = 0.5f;
    rig.param ("seq_bpm", 120.0f);
    rig.playPattern (pattern);

    // At 120 BPM a step (a sixteenth) is 6000 samples at 48 kHz.
    const auto out = rig.render (48000);
    const int latency = rig.processor->getLatencySamples();
    EXPECT_NEAR (clickPeak (out, 0, 3000), latency, 2);
    EXPECT_NEAR (clickPeak (out, 27000, 33000), 30000 + latency, 2);
    EXPECT_NEAR (peakOf (out[0], 27000, 33000) / peakOf (out[0], 0, 3000), 0.5f, 0.02f);
    EXPECT_LT (peakOf (out[0], 3000, 27000), 1.0e-3f);
    // The light shows pattern 0's step near position 8 (47872 samples in).
    const int led = rig.processor->ledStep[2].load();
    EXPECT_EQ (led / 256, 0 + 2);
    EXPECT_NEAR (led % 256, 8, 1);
}

TEST (ProcessorRender, BlocksLongerThanPreparedRenderUpToTheWorkBufferAndInPiecesBeyond)
{
    ProcessorRig rig (48000.0, 64);
    useClick (rig);
    useClick (rig, 1);
    rig.prepare();
    const int latency = rig.processor->getLatencySamples();

    // 8192 samples in one block of a processor prepared for 64.
    const auto out = rig.render (8192, { { 300, noteOn (36, 127) }, { 7000, noteOn (37, 127) } }, 8192);
    EXPECT_NEAR (clickPeak (out, 0, 4000), 300 + latency, 2);
    EXPECT_NEAR (clickPeak (out, 4000), 7000 + latency, 2);
    EXPECT_GT (peakOf (out[0], 6900), 0.1f);

    // One longer than the work buffers renders in pieces, and the next block plays.
    const auto tooLong = rig.render (8193, { { 10, noteOn (36, 127) } }, 8193);
    EXPECT_NEAR (clickPeak (tooLong), 10 + latency, 2);
    const auto next = rig.render (1024, { { 10, noteOn (36, 127) } });
    EXPECT_NEAR (clickPeak (next), 10 + latency, 2);

    // Prepared for 16384, a block of 16384 renders.
    rig.processor->prepareToPlay (48000.0, 16384);
    const auto big = rig.render (16384, { { 16000, noteOn (36, 127) } }, 16384);
    EXPECT_NEAR (clickPeak (big), 16000 + latency, 2);
}

TEST (ProcessorRender, PadsAndKeyboardNotesPlayAtTheBlockStart)
{
    ProcessorRig rig;
    useClick (rig, 4);
    useHeldSine (rig, 9);
    rig.prepare();
    auto& p = *rig.processor;
    const int latency = p.getLatencySamples();

    // Two presses of one pad in one block trigger it once.
    p.padPlayMask.fetch_or (1u << 4);
    p.padPlayMask.fetch_or (1u << 4);
    const auto pads = rig.render (1024);
    EXPECT_NEAR (clickPeak (pads), latency, 2);
    EXPECT_LT (peakOf (pads[0], latency + 40), 1.0e-3f);
    EXPECT_EQ (p.padPlayMask.load(), 0u);

    // A preview plays too but records nothing, even while recording.
    p.recordArmed.store (true);
    p.padPreviewMask.fetch_or (1u << 4);
    const auto preview = rig.render (1024);
    EXPECT_NEAR (clickPeak (preview), latency, 2);
    EXPECT_EQ (p.recordedHits[4].load(), -1);
    p.recordArmed.store (false);

    // A computer-keyboard note plays the selected track, transposed by
    // note - 60: an octave up doubles the sine's frequency.
    const auto sineAt = [&] (int note)
    {
        p.reset();
        p.selectedTrack.store (9);
        const uint32_t w = p.keyboardRingWrite.load();
        p.keyboardRing[w % VeldoAudioProcessor::keyboardRingSize].store ((uint32_t) note << 8 | 127u);
        p.keyboardRingWrite.store (w + 1);
        const auto out = rig.render (8192);
        EXPECT_EQ (p.keyboardRingRead.load(), w + 1);
        return spectrumPeakHz (out[0], 48000.0, 20.0, 12, 2048);
    };
    const double base = sineAt (60);
    EXPECT_GT (base, 30.0);
    EXPECT_NEAR (sineAt (72) / base, 2.0, 0.05);
}

TEST (ProcessorRender, AuxiliaryOutputsTakeTheirTracksOnlyWhenEnabled)
{
    ProcessorRig rig;
    useClick (rig, 0);
    useClick (rig, 1);
    rig.trackParam (1, "out", 3.0f); // "Out 3"
    rig.prepare();

    const auto mainOnly = rig.render (2048, { { 0, noteOn (36, 127) }, { 1000, noteOn (37, 127) } });
    EXPECT_GT (peakOf (mainOnly[0], 0, 1000), 0.1f);
    EXPECT_GT (peakOf (mainOnly[0], 1000), 0.1f); // Out 3 is disabled: the main output plays it

    auto layout = rig.processor->getBusesLayout();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (rig.processor->setBusesLayout (layout));
    rig.processor->prepareToPlay (48000.0, 256);
    const int aux = rig.processor->getChannelIndexInProcessBlockBuffer (false, 3, 0);
    ASSERT_GE (aux, 2);

    const auto routed = rig.render (2048, { { 0, noteOn (36, 127) }, { 1000, noteOn (37, 127) } });
    EXPECT_GT (peakOf (routed[0], 0, 1000), 0.1f);
    EXPECT_LT (peakOf (routed[0], 1000), 1.0e-3f);
    EXPECT_LT (peakOf (routed[aux], 0, 1000), 1.0e-3f);
    EXPECT_GT (peakOf (routed[aux], 1000), 0.1f);
    EXPECT_GT (peakOf (routed[aux + 1], 1000), 0.1f);
}

TEST (ProcessorRender, MonoMainOutputStillRendersAndLimits)
{
    ProcessorRig rig;
    for (int t = 0; t < 16; ++t)
    {
        useHeldSine (rig, t);
        rig.trackParam (t, "level", 6.0f);
    }
    auto layout = rig.processor->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (rig.processor->setBusesLayout (layout));
    ASSERT_EQ (rig.processor->getTotalNumOutputChannels(), 1);
    rig.prepare();

    std::vector<std::pair<int, juce::MidiMessage>> all;
    for (int t = 0; t < 16; ++t)
        all.push_back ({ 0, noteOn (36 + t, 127) });
    const auto out = rig.render (4800, all);
    EXPECT_GT (peakOf (out[0]), 0.5f);
    EXPECT_LE (peakOf (out[0]), VeldoAudioProcessor::limiterCeiling + 1.0e-6f); // within rounding
}

//==============================================================================
TEST (ProcessorRender, MasterGainSilencesAtItsFloorIsExactAtZeroAndRampsOver20Ms)
{
    // Two processors play the same held sine; one changes only its master gain.
    const auto makeRig = [] (float gainDb)
    {
        auto rig = std::make_unique<ProcessorRig>();
        useHeldSine (*rig);
        rig->param ("master_lim", 0.0f);
        rig->param ("master_gain", gainDb);
        rig->prepare();
        return rig;
    };
    auto reference = makeRig (0.0f);
    auto quiet = makeRig (-60.0f);
    auto lower = makeRig (-20.0f);

    const std::vector<std::pair<int, juce::MidiMessage>> note { { 0, noteOn (36, 127) } };
    const auto r = reference->render (4800, note);
    const auto q = quiet->render (4800, note);
    const auto l = lower->render (4800, note);
    ASSERT_GT (peakOf (r[0]), 0.1f);

    // -60 dB: every sample is exactly zero, from the first one on.
    EXPECT_EQ (peakOf (q[0]), 0.0f);
    EXPECT_EQ (peakOf (q[1]), 0.0f);

    // 0 dB passes the mix unchanged: a -20 dB processor gives exactly the
    // reference times 0.1, which holds only when the reference gain is 1.
    const float g = std::pow (10.0f, -20.0f * 0.05f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (l[c][(size_t) i], r[c][(size_t) i] * g) << c << " " << i;

    // Raised from -60 dB to 0 dB: a linear ramp over 960 samples (20 ms).
    quiet->param ("master_gain", 0.0f);
    const auto rr = reference->render (2048);
    const auto ramp = quiet->render (2048);
    int checked = 0;
    for (int i = 0; i < 960; ++i)
    {
        if (std::abs (rr[0][(size_t) i]) < 0.05f)
            continue;
        ++checked;
        ASSERT_NEAR (ramp[0][(size_t) i] / rr[0][(size_t) i], (float) (i + 1) / 960.0f, 1.0e-3f) << i;
    }
    EXPECT_GT (checked, 300);
    for (int i = 960; i < 2048; ++i)
        ASSERT_EQ (ramp[0][(size_t) i], rr[0][(size_t) i]) << i;
}

TEST (ProcessorRender, LimiterHoldsTheCeilingWithSixteenTracksAtFullLevel)
{
    const auto renderAll = [] (bool limiter)
    {
        ProcessorRig rig;
        const char* loud[] = { "ut_noise", "ut_sine", "an_kick", "fm_snare" };
        for (int t = 0; t < 16; ++t)
        {
            rig.setMachine (t, loud[t % 4]);
            rig.trackParam (t, "level", 6.0f);
            rig.trackParam (t, "del", 100.0f);
            rig.trackParam (t, "rev", 100.0f);
        }
        rig.param ("master_gain", 6.0f);
        rig.param ("master_lim", limiter ? 1.0f : 0.0f);
        rig.prepare();

        std::vector<std::pair<int, juce::MidiMessage>> hits;
        for (int at = 0; at < 24000; at += 3000)
            for (int t = 0; t < 16; ++t)
                hits.push_back ({ at + t, noteOn (36 + t, 127) });
        return rig.render (48000, hits);
    };

    const auto open = renderAll (false);
    ASSERT_GT (std::max (peakOf (open[0]), peakOf (open[1])), 2.0f); // far over full scale without it

    const auto limited = renderAll (true);
    EXPECT_LE (peakOf (limited[0]), VeldoAudioProcessor::limiterCeiling + 1.0e-6f);
    EXPECT_LE (peakOf (limited[1]), VeldoAudioProcessor::limiterCeiling + 1.0e-6f);
    EXPECT_GT (peakOf (limited[0]), 0.9f);
    EXPECT_TRUE (allFinite (limited[0]) && allFinite (limited[1]));
}

TEST (ProcessorRender, HitsWhileRecordingAreHandedToTheTimerWithTheirStepAndPitch)
{
    ProcessorRig rig;
    useClick (rig, 4);
    useHeldSine (rig, 9);
    rig.trackParam (9, "p1", 0.4f); // ut_sine's "pitch"
    rig.prepare();
    auto& p = *rig.processor;

    Pattern pattern;
    rig.playPattern (pattern);
    rig.render (6000 * 3 + 100); // a little past step 3 at 120 BPM

    // Not armed: nothing is handed over.
    p.padPlayMask.fetch_or (1u << 4);
    rig.render (256);
    EXPECT_EQ (p.recordedHits[4].load(), -1);

    p.recordArmed.store (true);
    p.padPlayMask.fetch_or (1u << 4);
    p.selectedTrack.store (9);
    const uint32_t w = p.keyboardRingWrite.load();
    p.keyboardRing[w % VeldoAudioProcessor::keyboardRingSize].store (72u << 8 | 100u);
    p.keyboardRingWrite.store (w + 1);
    rig.render (256, { { 30, noteOn (36 + 4, 100) } });

    for (int t : { 4, 9 })
    {
        const int hit = p.recordedHits[(size_t) t].exchange (-1);
        EXPECT_EQ (hit / 256 - 2, 0) << t; // pattern 0
        EXPECT_EQ (hit % 256, 3) << t; // step 3
    }

    // The keyboard note an octave above 60 locks the sine's pitch 12 semitones up.
    const auto& pitch = machineDef (machineIndex ("ut_sine")).info.params[0];
    ASSERT_STREQ (pitch.id, "pitch");
    EXPECT_EQ (p.keyPitchParam[9].load(), 0);
    EXPECT_FLOAT_EQ (p.keyPitchValue[9].load(), transposeNormalised (pitch, 0.4f, 12.0f));
    EXPECT_EQ (p.keyPitchParam[4].load(), -1); // pads and MIDI notes lock no pitch
}

TEST (ProcessorRender, TwoRecordedHitsOnATrackWithinOneTimerTickAreBothWritten)
{
    ProcessorRig rig;
    useClick (rig, 4);
    rig.prepare();
    auto& p = *rig.processor;

    Pattern pattern;
    rig.playPattern (pattern);
    p.recordArmed.store (true);

    // A roll: pad presses on steps 3, 5 and 6 with no timer tick between them.
    rig.render (6000 * 3 + 100);
    p.padPlayMask.fetch_or (1u << 4);
    rig.render (256);
    rig.render (6000 * 2 - 256);
    p.padPlayMask.fetch_or (1u << 4);
    rig.render (256, { { 100, noteOn (36 + 4, 100) } }); // a MIDI hit in the same step
    rig.render (6000 - 256);
    p.padPlayMask.fetch_or (1u << 4);
    rig.render (256);

    p.runTimerTasks();
    const auto& steps = p.patternBank[0].tracks[4].steps;
    EXPECT_EQ (steps[3].on, 1);
    EXPECT_EQ (steps[5].on, 1);
    EXPECT_EQ (steps[6].on, 1);
    int on = 0;
    for (const auto& step : steps)
        on += step.on != 0 ? 1 : 0;
    EXPECT_EQ (on, 3);
}

TEST (ProcessorRender, AHostBlockLongerThanTheWorkBuffersRendersInPieces)
{
    // Prepared for 256-sample blocks; the host then hands over one block
    // of three work buffers and a bit.
    ProcessorRig rig (48000.0, 256);
    useClick (rig);
    rig.prepare();
    const int latency = rig.processor->getLatencySamples();
    const int length = 3 * VeldoAudioProcessor::minimumWorkBufferLength + 300;
    const int at = 2 * VeldoAudioProcessor::minimumWorkBufferLength + 1000;

    // A note late in the block sounds where it was placed.
    auto out = rig.render (length, { { at, noteOn (36, 127) } }, length);
    ASSERT_GT (peakOf (out[0]), 0.1f);
    EXPECT_EQ (clickPeak (out), clickPeak (rig.render (2048, { { 0, noteOn (36, 127) } }, 2048)) + at);

    // The sequencer runs on through the pieces: a step every 6000 samples
    // at 120 BPM, each sounding once, in order.
    Pattern pattern;
    for (int s = 0; s < 16; ++s)
        pattern.tracks[0].steps[(size_t) s].on = 1;
    rig.processor->reset();
    rig.playPattern (pattern);
    out = rig.render (length, {}, length);
    int hits = 0;
    for (int start = 0; start + 6000 <= length; start += 6000)
    {
        const int peak = clickPeak (out, start, start + 6000);
        EXPECT_NEAR (peak, start + latency, 2) << "step at " << start;
        hits += peakOf (out[0], start, start + 6000) > 0.1f ? 1 : 0;
    }
    EXPECT_EQ (hits, length / 6000);
}
