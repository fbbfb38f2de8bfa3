/*
 * Most tests here build a fresh engine, put a probe sound on track 0, set parameters by name,
 * render a few thousand samples and then measure power, RMS or the magnitude at one frequency.
 * Comparing two renders, or two frequencies of one render, keeps the bounds independent of the
 * overall gain. The last two tests bypass the engine and check the oversampler against the JUCE
 * class and the drive curve against std::tanh.
 */
#include "VoiceEngineTestRig.h"

#include "machines/dsp/DriveCurve.h"
#include "machines/dsp/HalfBandOversampler.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using namespace veldo;
using namespace veldo::test;

namespace
{
constexpr ProbeMachine::Options sine { ProbeKind::sine };

// The cast widens the first factor, so both the product and the running sum are in double;
// thousands of float additions would eat into the 1.0e-4 tolerance of the pan test.
double sumOfSquares (const std::vector<float>& x)
{
    double s = 0.0;
    for (const float v : x)
        s += (double) v * v;
    return s;
}
} // namespace

TEST (TrackChain, PanFollowsTheConstantPowerLaw)
{
    struct PanCase
    {
        float pan;
        // With the angle (pan + 1) * 45 degrees, the left power is its squared cosine: pan -0.5
        // gives 22.5 degrees and cos^2 = 0.8535534, and the centre gives 0.5.
        float leftShare; // of the power
    };
    // Zero means "not measured yet". The centre case comes first and becomes the total power that
    // the other positions are compared with.
    double reference = 0.0;
    for (const auto& c : { PanCase { 0.0f, 0.5f }, PanCase { -1.0f, 1.0f }, PanCase { 1.0f, 0.0f }, PanCase { -0.5f, 0.8535534f } })
    {
        EngineRig rig;
        rig.install (0, sine, 1000.0f, 0.1f);
        rig.set (0, "pan", c.pan);
        const auto r = rig.run (8192, 256, { { 0, 0 } });
        const double l = sumOfSquares (r.left), rr = sumOfSquares (r.right);
        if (reference == 0.0)
            reference = l + rr;
        EXPECT_NEAR ((l + rr) / reference, 1.0, 1.0e-4) << "pan " << c.pan << ": the power stays";
        EXPECT_NEAR (l / (l + rr), c.leftShare, 1.0e-4) << "pan " << c.pan;
        // The share check above would accept a faint leak of up to 1.0e-4, so hard left also
        // demands exact zeros.
        if (c.pan == -1.0f)
        {
            EXPECT_TRUE (std::all_of (r.right.begin(), r.right.end(), [] (float v)
                { return v == 0.0f; }))
                << "hard left: the right channel is exactly zero";
        }
    }
}

TEST (TrackChain, NewHitFadesThePreviousOneOverOneMillisecond)
{
    // Two hits 5 ms apart: the first (1 kHz) fades out in its own voice while
    // the second (3 kHz) starts in the other.
    EngineRig rig;
    ProbeMachine *first = nullptr, *second = nullptr;
    rig.install (0, sine, 1000.0f, 1.0f, &first, &second);
    const int latency = rig.engine.getLatencySamples();
    std::vector<float> left (4800), right (4800);
    // Renders the samples from..to into their own place in the two buffers, so that consecutive
    // calls form one continuous recording with a parameter change and a hit in between.
    auto renderRange = [&] (int from, int to)
    {
        RenderTargets targets;
        targets.pairs[0] = { left.data() + from, right.data() + from };
        rig.engine.renderBlock (targets, nullptr, nullptr, to - from);
    };
    rig.engine.triggerTrack (0, 1.0f, nullptr, 0, nullptr);
    renderRange (0, 240);
    // The pitch changes only after the first hit has sounded for 240 samples, which gives the two
    // hits different frequencies that can be measured apart.
    rig.set (0, "p1", probePitchFor (3000.0f));
    rig.engine.triggerTrack (0, 1.0f, nullptr, 0, nullptr);
    renderRange (240, 4800);

    ASSERT_NE (first->stamp, second->stamp) << "each hit went to its own voice";
    // The stamps give the order of the hits, so the test does not depend on which of the two
    // voices the engine uses first.
    const auto* older = first->stamp < second->stamp ? first : second;
    const auto* newer = older == first ? second : first;
    EXPECT_FALSE (older->isActive()) << "the faded voice was reset";
    EXPECT_TRUE (newer->isActive());
    // The second hit reaches the output one latency later. The windows start 80 samples after
    // that, past the 48 samples of the fade, and last 2400 samples: exactly 50 periods of 1 kHz
    // and 150 of 3 kHz, so neither tone smears into the other's reading.
    const int hit2 = 240 + latency;
    EXPECT_GT (magnitudeAt (left, 48000.0, 1000.0, 0, 240), 0.2);
    EXPECT_LT (magnitudeAt (left, 48000.0, 1000.0, hit2 + 80, hit2 + 2480), 0.005) << "the first sound is gone after the fade";
    EXPECT_GT (magnitudeAt (left, 48000.0, 3000.0, hit2 + 80, hit2 + 2480), 0.2);
}

TEST (TrackChain, FilterTypesAndSlopesShapeTheSpectrum)
{
    struct FilterCase
    {
        const char* name;
        float ftype, cutoff, slope, width;
        double lowOverHigh; // 250 Hz over 4 kHz magnitude: above (>) or below (<) this
        bool above;
    };
    // Returns the magnitudes at 250 Hz and 4 kHz of one render. The window skips the first 4096
    // samples, where the onset would blur the reading, and its 12288 samples hold 64 and 1024
    // whole periods.
    auto measure = [] (float ftype, float cutoff, float slope, float width)
    {
        EngineRig rig;
        rig.install (0, { ProbeKind::twoSines }, 1000.0f, 1.0f);
        rig.set (0, "ftype", ftype);
        rig.set (0, "cutoff", cutoff);
        rig.set (0, "fltp", slope);
        rig.set (0, "fltw", width);
        const auto r = rig.run (16384, 256, { { 0, 0 } });
        return std::pair { magnitudeAt (r.left, 48000.0, 250.0, 4096, 16384), magnitudeAt (r.left, 48000.0, 4000.0, 4096, 16384) };
    };
    const auto open = measure (0, 20000, 0, 0);
    EXPECT_NEAR (open.first / open.second, 1.0, 0.05) << "the open low-pass leaves both";
    // 12 dB per octave, two octaves from the cutoff: about 1/16.
    for (const auto& c : { FilterCase { "LP 12 dB", 0, 1000, 0, 0, 10.0, true },
             FilterCase { "HP 12 dB", 2, 1000, 0, 0, 0.1, false },
             FilterCase { "BP at 4 kHz", 1, 4000, 0, 0, 0.1, false } })
    {
        // The low-pass should give a ratio near 16 against a bound of 10, the high-pass about 0.06
        // against 0.1, which leaves room for the filter's shape around the cutoff.
        const auto m = measure (c.ftype, c.cutoff, c.slope, c.width);
        if (c.above)
            EXPECT_GT (m.first / m.second, c.lowOverHigh) << c.name;
        else
            EXPECT_LT (m.first / m.second, c.lowOverHigh) << c.name;
    }
    const auto gentle = measure (0, 1000, 0, 0);
    // The steeper slope should take another 24 dB off over the two octaves, about a sixteenth, and
    // the bound asks for a tenth.
    const auto steep = measure (0, 1000, 1, 0);
    EXPECT_LT (steep.second, gentle.second * 0.1) << "24 dB attenuates 4 kHz far more than 12 dB";

    // Width at full on a low-pass adds a high-pass near the cutoff: 250 Hz goes.
    const auto narrow = measure (0, 1000, 0, 100);
    EXPECT_LT (narrow.first, gentle.first * 0.5);
}

TEST (TrackChain, ReducersAddDistortionOnlyWhenSet)
{
    struct ReducerCase
    {
        const char* suffix;
        float value;
        bool distorts;
    };
    // Third plus fifth harmonic relative to the fundamental. Odd harmonics are what a symmetric
    // curve such as tanh adds to a sine, and dividing by the 1 kHz level cancels any gain the
    // reducer brings.
    auto harmonicShare = [] (const char* suffix, float value)
    {
        EngineRig rig;
        rig.install (0, sine, 1000.0f, 1.0f);
        rig.set (0, suffix, value);
        const auto r = rig.run (16384, 256, { { 0, 0 } });
        return (magnitudeAt (r.left, 48000.0, 3000.0, 4096, 16384) + magnitudeAt (r.left, 48000.0, 5000.0, 4096, 16384)) / magnitudeAt (r.left, 48000.0, 1000.0, 4096, 16384);
    };
    for (const auto& c : { ReducerCase { "bit", 0.0f, false }, ReducerCase { "bit", 100.0f, true }, ReducerCase { "srr", 0.0f, false }, ReducerCase { "srr", 90.0f, true }, ReducerCase { "drive", 24.0f, true } })
    {
        const double share = harmonicShare (c.suffix, c.value);
        if (c.distorts)
            EXPECT_GT (share, 0.05) << c.suffix << " " << c.value;
        else
            EXPECT_LT (share, 1.0e-3) << c.suffix << " " << c.value;
    }
}

TEST (TrackChain, EnvelopeShapesLevelCutoffAndWidth)
{
    // Destination 0 is the level, measured with the filter wide open so that only the volume
    // changes; destination 1 is the cutoff, which starts from 300 Hz. No hold and a short attack
    // let the decay begin almost at once.
    auto render = [] (float depth, float dest)
    {
        EngineRig rig;
        rig.install (0, { ProbeKind::twoSines }, 1000.0f, 1.0f);
        rig.set (0, "cutoff", dest == 0.0f ? 20000.0f : 300.0f);
        rig.set (0, "envp", depth);
        rig.set (0, "envt", dest);
        rig.set (0, "enva", 1.0f);
        rig.set (0, "envh", 0.0f);
        rig.set (0, "envd", 50.0f);
        return rig.run (9600, 256, { { 0, 0 } }).left;
    };
    // VOL: full depth follows the envelope down to -60 dB over 50 ms.
    const auto flat = render (0.0f, 0.0f);
    const auto shaped = render (100.0f, 0.0f);
    // The decay is already running during these first 5 ms, hence the wide tolerance. The next
    // window starts at sample 2600, after the 2400 samples of the 50 ms decay.
    EXPECT_NEAR (rms (shaped, 0, 240), rms (flat, 0, 240), 0.5f * rms (flat, 0, 240));
    EXPECT_LT (rms (shaped, 2600, 4800), 0.01f * rms (flat, 2600, 4800));

    // CUTOFF: the envelope opens a 300 Hz low-pass at the start of the hit only.
    const auto closed = render (0.0f, 1.0f);
    const auto opened = render (100.0f, 1.0f);
    EXPECT_GT (magnitudeAt (opened, 48000.0, 4000.0, 100, 600), 4.0 * magnitudeAt (closed, 48000.0, 4000.0, 100, 600));
    // From 125 ms on the envelope has long ended, so both renders must be back at the same closed
    // filter.
    EXPECT_NEAR (magnitudeAt (opened, 48000.0, 4000.0, 6000, 9600), magnitudeAt (closed, 48000.0, 4000.0, 6000, 9600), 0.002);
}

TEST (TrackChain, OversamplerMatchesTheJuceDesignSampleForSample)
{
    // Random blocks of changing length, from one sample to the prepared
    // maximum, through both directions: the history each stage carries from
    // one block into the next must give what the reference's state lines give.
    constexpr int maxBlock = 256;
    // One channel and a factor of 2, which JUCE reads as a power of two: two half-band stages, 4x
    // in total.
    juce::dsp::Oversampling<float> reference (1, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, false);
    reference.initProcessing (maxBlock);
    HalfBandOversampler oversampler;
    oversampler.prepare (maxBlock);

    juce::Random random (17);
    std::vector<float> input (maxBlock), expected (maxBlock), actual (maxBlock);
    // Going from 256 samples straight to 1, and from 255 to 2, makes a stage work almost entirely
    // on history.
    for (const int n : { 256, 1, 7, 100, 3, 256, 64, 255, 2, 256 })
    {
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        const float* in = input.data();
        auto up = reference.processSamplesUp (juce::dsp::AudioBlock<const float> (&in, 1, (size_t) n));
        float* mine = oversampler.processUp (input.data(), n);
        // processDown takes no input pointer and reads this same buffer, so a caller edits the 4x
        // samples in place between the two calls.
        ASSERT_EQ (mine, oversampler.getUpsampledBuffer());
        for (int i = 0; i < 4 * n; ++i)
            ASSERT_NEAR (mine[i], up.getSample (0, i), 1.0e-6f) << "up, block of " << n << ", sample " << i;

        // The down-samplers take new 4x material, as after the chain.
        for (int i = 0; i < 4 * n; ++i)
        {
            const float v = random.nextFloat() * 2.0f - 1.0f;
            // The block returned by processSamplesUp refers to the reference's own buffer, so
            // writing to it sets what processSamplesDown will read. Both sides get the same value.
            up.setSample (0, i, v);
            mine[i] = v;
        }
        float* out = expected.data();
        juce::dsp::AudioBlock<float> outBlock (&out, 1, (size_t) n);
        reference.processSamplesDown (outBlock);
        oversampler.processDown (actual.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (actual[(size_t) i], expected[(size_t) i], 1.0e-6f) << "down, block of " << n << ", sample " << i;
    }
}

TEST (TrackChain, DriveCurveIsTanhAndItsBlockFormGivesTheSameFloats)
{
    // A sweep over the whole range the drive reaches (and past its +-9
    // limit), with block lengths that leave every tail length of the
    // four-at-a-time loop.
    std::vector<float> input;
    // Multiplying instead of adding gives small values the same relative density as large ones.
    // The pairs plus the final zero make the length odd, so the full sweep also ends in a tail.
    for (float x = 1.0e-7f; x < 40.0f; x *= 1.001f)
    {
        input.push_back (x);
        input.push_back (-x);
    }
    input.push_back (0.0f);

    double worst = 0.0;
    for (const float x : input)
        worst = std::max (worst, std::abs ((double) driveTanh (x) - std::tanh ((double) x)));
    // Around 1.0 this is about three steps of a float.
    EXPECT_LT (worst, 2.0e-7);
    EXPECT_EQ (driveTanh (100.0f), 1.0f);
    EXPECT_EQ (driveTanh (-100.0f), -1.0f);
    // A clamp built on comparisons can turn a NaN into the limit. Index 1 lies in the group of
    // four, index 4 in the tail.
    float withNaN[5] = { 0.5f, std::nanf (""), 0.5f, 0.5f, std::nanf ("") };
    applyDriveCurve (withNaN, 5, 2.0f, 1.0f);
    EXPECT_TRUE (std::isnan (withNaN[1]) && std::isnan (withNaN[4])) << "a NaN stays a NaN, in the four-sample loop and in the tail";
    // 13 samples split into 8 + 4 + 1, so indices 1, 9 and 12 put one NaN in each loop. Index 0
    // shows that it does not spread to its neighbours.
    float withNaNs[13] = { 0.5f, std::nanf (""), 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, std::nanf (""), 0.5f, 0.5f, std::nanf ("") };
    applyDriveCurve (withNaNs, 13, 2.0f, 1.0f);
    EXPECT_TRUE (std::isnan (withNaNs[1]) && std::isnan (withNaNs[9]) && std::isnan (withNaNs[12]) && !std::isnan (withNaNs[0]))
        << "and in the eight-sample loop";

    struct DriveCase
    {
        int length;
        float gain, mix;
    };
    // Modulo four, the lengths 1, 7 and 1030 leave tails of 1, 3 and 2 samples.
    for (const auto& c : { DriveCase { (int) input.size(), 1.0f, 1.0f }, DriveCase { 1, 1.4125376f, 1.0f }, DriveCase { 7, 3.0f, 0.5f }, DriveCase { 1030, 15.848932f, 0.25f } })
    {
        std::vector<float> block (input.begin(), input.begin() + c.length);
        applyDriveCurve (block.data(), c.length, c.gain, c.mix);
        for (int i = 0; i < c.length; ++i)
        {
            const float v = input[(size_t) i];
            // The comparison is exact, so the expression must keep this order of operations: even
            // at mix 1, v + (t - v) can round differently from t.
            ASSERT_EQ (block[(size_t) i], v + (driveTanh (c.gain * v) - v) * c.mix) << "length " << c.length << ", sample " << i;
        }
    }
}
