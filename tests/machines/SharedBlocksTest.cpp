// The shared sound blocks: the noise generator, decay factors, the two noise
// bursts, the resonator bank, the polynomial sine and the band-limited square.

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/FastTanh.h"
#include "machines/dsp/FilteredNoiseBurst.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/NoiseBurst.h"
#include "machines/dsp/Phase.h"
#include "machines/dsp/PolyBlepSquare.h"
#include "machines/dsp/ResonatorBank.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veldo
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

//==============================================================================
TEST (Noise, IsXorshift32WithTwentyFourBitSamples)
{
    // The reference xorshift32 (13, 17, 5) sequence from seed 1.
    uint32_t seed = 1;
    // Each sample is the advanced state's top 24 bits scaled to [-1, 1). From seed 1 the first
    // state is 270369, and 270369 >> 8 is 1056, the numerator here.
    EXPECT_EQ (nextNoise (seed), 1056.0f / 8388608.0f - 1.0f);
    EXPECT_EQ (seed, 270369u);
    nextNoise (seed);
    EXPECT_EQ (seed, 67634689u);
    nextNoise (seed);
    EXPECT_EQ (seed, 2647435461u);

    // Zero is a fixed point of xorshift, so a generator seeded with 0 would repeat one value for
    // ever. Only 0 is replaced; other seeds pass through as they are.
    EXPECT_EQ (nonZeroSeed (0), 0x9e3779b9u);
    EXPECT_EQ (nonZeroSeed (5), 5u);

    seed = kDefaultNoiseSeed;
    double sum = 0.0, squares = 0.0;
    constexpr int n = 200000;
    for (int i = 0; i < n; ++i)
    {
        const float x = nextNoise (seed);
        ASSERT_GE (x, -1.0f);
        ASSERT_LT (x, 1.0f);
        // Undoing the scaling must give a whole number. Both x + 1 and the product are exact in
        // float, so the equality needs no tolerance.
        ASSERT_EQ (std::floor ((x + 1.0f) * 8388608.0f), (x + 1.0f) * 8388608.0f) << "24-bit steps";
        sum += x;
        squares += (double) x * x;
    }
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    // The mean square of a uniform spread over [-1, 1) is 1/3, so this catches an uneven spread
    // that the mean alone would miss.
    EXPECT_NEAR (squares / n, 1.0 / 3.0, 0.01) << "uniform over [-1, 1)";
}

TEST (Decay, FactorsFallBySixtyDecibelsOrToOneOverE)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        for (float ms : { 1.0f, 50.0f, 2000.0f })
        {
            const double samples = ms * 0.001 * rate;
            // Raising the per-sample factor to the number of samples gives the level left at the
            // end: 0.001, which is -60 dB. Note the units: decayFactor takes milliseconds, while
            // timeConstantFactor on the next line takes seconds and ends at 1/e.
            EXPECT_NEAR (std::pow ((double) decayFactor (ms, rate), samples), 0.001, 0.00002) << ms << " ms at " << rate;
            EXPECT_NEAR (std::pow ((double) timeConstantFactor (ms * 0.001f, rate), samples), std::exp (-1.0), 0.004) << ms << " ms at " << rate;
        }
    }
    // Shorter than one sample: the level is gone after the first sample.
    EXPECT_EQ (decayFactor (0.01f, 48000.0), 0.0f);
    // 0.00001 s is 0.48 samples at 48 kHz, under one sample just like the 0.01 ms above.
    EXPECT_EQ (timeConstantFactor (0.00001f, 48000.0), 0.0f);
}

//==============================================================================
TEST (NoiseBurst, PlainBurstDecaysToOneOverEOverItsLength)
{
    NoiseBurst burst;
    burst.prepare (48000.0);
    burst.trigger (10.0f, 0); // a zero seed starts from the default seed
    EXPECT_EQ (burst.seed, kDefaultNoiseSeed);

    uint32_t reference = kDefaultNoiseSeed;
    EXPECT_EQ (burst.next(), nextNoise (reference));
    // Starts at 1 because the comparison above already took the first sample. In total 480 samples
    // are taken, which is 10 ms at 48 kHz, so the level should stand at 1/e.
    for (int i = 1; i < 480; ++i)
        burst.next();
    EXPECT_NEAR (burst.level, std::exp (-1.0f), 0.001f);

    // Shorter than one sample: exactly one sample of level-1 noise.
    burst.trigger (0.001f, 12345u);
    reference = 12345u;
    EXPECT_EQ (burst.next(), nextNoise (reference));
    EXPECT_EQ (burst.next(), 0.0f);
    // The reference advanced once, for the one audible sample. If silent calls drew noise too, the
    // seed would depend on how long the burst was left running.
    EXPECT_EQ (burst.seed, reference) << "a silent burst does not advance its noise";
}

TEST (FilteredNoiseBurst, LowPassCoefficientKeepsItsCornerAtAnyRate)
{
    struct Case
    {
        double rate;
        float coefficient;
    };
    // The coefficient is 0.15 at 192 kHz, so 0.85 of the old state survives each sample. A sample
    // at 48 kHz lasts four times as long, giving 1 - 0.85^4 = 0.47799375, and at 96 kHz 1 - 0.85^2
    // = 0.2775.
    for (const auto& c : { Case { 192000.0, 0.15f }, Case { 48000.0, 0.47799375f }, Case { 96000.0, 0.2775f } })
    {
        FilteredNoiseBurst burst;
        // Triggering before prepare gives the burst a level and a seed of its own, so the checks
        // below can tell what prepare resets from what it keeps.
        burst.trigger (5.0f, 77u);
        burst.prepare (c.rate);
        EXPECT_NEAR (burst.lowCoefficient, c.coefficient, 1.0e-6f) << c.rate;
        EXPECT_EQ (burst.level, 0.0f) << "prepare silences the burst";
        EXPECT_EQ (burst.seed, 77u) << "and keeps the seed";
    }
    FilteredNoiseBurst exact;
    exact.prepare (192000.0);
    EXPECT_EQ (exact.lowCoefficient, 0.15f);
}

TEST (FilteredNoiseBurst, IsHighPassedNoise)
{
    FilteredNoiseBurst burst;
    burst.prepare (48000.0);
    burst.trigger (100000.0f, 0); // practically steady over the window

    std::vector<float> out (32768);
    for (auto& s : out)
        s = burst.next();
    EXPECT_TRUE (test::allFinite (out));

    // A single frequency of a noise signal scatters widely, so eight lines are summed in each band
    // before the two are compared.
    double low = 0.0, high = 0.0;
    for (double hz : { 40.0, 60.0, 80.0, 100.0, 120.0, 140.0, 160.0, 180.0 })
        low += test::magnitudeAt (out, 48000.0, hz);
    for (double hz : { 12000.0, 13000.0, 14000.0, 15000.0, 16000.0, 17000.0, 18000.0, 19000.0 })
        high += test::magnitudeAt (out, 48000.0, hz);
    EXPECT_LT (low, high * 0.1) << "more than 20 dB less below 200 Hz than above 12 kHz";

    // One-sample burst with a zero seed: one sample of filtered noise, then silence.
    burst.trigger (0.001f, 0);
    uint32_t reference = kDefaultNoiseSeed;
    // The output equals the raw noise, so the low-pass adds nothing to the first sample, even
    // though this same object has just filtered 32768 samples. State left over from the earlier
    // burst would break the equality.
    EXPECT_EQ (burst.next(), nextNoise (reference));
    EXPECT_EQ (burst.next(), 0.0f);
}

//==============================================================================
/** The impulse response of a bank. */
std::vector<float> ringBank (ResonatorBank& bank, int numSamples)
{
    // The bank is neither cleared nor copied: ring left from earlier calls is mixed into the
    // result, and the caller's bank is left ringing afterwards.
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = bank.process (i == 0 ? 1.0f : 0.0f);
    return out;
}

struct TuningCase
{
    const char* what;
    const float* ratios;
    float blend;
    std::array<double, 5> expectedRatios;
};

TEST (ResonatorBank, ModesAreTunedFromHarmonicToTableRatios)
{
    const TuningCase cases[] {
        { "blend 0 is harmonic whatever the table", kBarModes, 0.0f, { 1.0, 2.0, 3.0, 4.0, 5.0 } },
        { "blend 1 is the membrane table", kMembraneModes, 1.0f, { 1.0, 1.594, 2.136, 2.296, 2.653 } },
        { "blend 1 is the bar table", kBarModes, 1.0f, { 1.0, 2.756, 5.404, 8.933, 13.345 } },
        { "blend 0.5 is half way", kPlateModes, 0.5f, { 1.0, 1.705, 2.366, 3.118, 3.823 } },
    };
    constexpr double rate = 48000.0, base = 300.0;

    for (const auto& c : cases)
    {
        ResonatorBank bank;
        bank.prepare (rate);
        // The arguments after the ratio table are the blend, the decay in seconds, the damping,
        // the gain of modes 1 and 3, and whether to clear the filter state.
        bank.setup ((float) base, c.ratios, c.blend, 1.0f, 0.0f, 1.0f, true);
        const auto out = ringBank (bank, 32768);

        for (int i = 0; i < 5; ++i)
        {
            const double hz = base * c.expectedRatios[(size_t) i];
            const double atMode = test::magnitudeAt (out, rate, hz);
            // Comparing with a point 4 % higher makes the check independent of the mode's absolute
            // gain. For the plate's second mode that is 511.5 Hz against about 532 Hz.
            const double beside = test::magnitudeAt (out, rate, hz * 1.04);
            EXPECT_GT (atMode, 8.0 * beside) << c.what << ", mode " << i << " at " << hz << " Hz";
        }
    }
}

TEST (ResonatorBank, UndampedModesAllFallSixtyDecibelsOverTheDecay)
{
    constexpr double rate = 48000.0;
    constexpr float decay = 0.5f;
    ResonatorBank bank;
    bank.prepare (rate);
    bank.setup (400.0f, kMembraneModes, 0.0f, decay, 0.0f, 1.0f, true);
    // The decay lasts 24000 samples; the extra 4096 leave room for the late window, which runs to
    // sample 26048.
    const auto out = ringBank (bank, (int) (rate * decay) + 4096);

    const int late = (int) (rate * decay);
    for (int i = 0; i < 5; ++i)
    {
        const double hz = 400.0 * (i + 1);
        const double start = test::magnitudeAt (out, rate, hz, 0, 2048);
        // Both windows have the same length and start exactly one decay apart, so the fall inside
        // each window cancels in the ratio and only the 60 dB between them remains.
        const double end = test::magnitudeAt (out, rate, hz, late, late + 2048);
        EXPECT_NEAR (20.0 * std::log10 (end / start), -60.0, 2.0) << "mode " << i;
    }
}

/** The impulse response of mode alone out of a bank set up as given. */
std::vector<float> ringMode (ResonatorBank bank, int mode, int numSamples)
{
    // The bank was passed by value, so muting the other modes here leaves the caller's gains and
    // filter state untouched for the next call.
    for (int i = 0; i < ResonatorBank::numModes; ++i)
        if (i != mode)
            bank.modeGain[(size_t) i] = 0.0f;
    return ringBank (bank, numSamples);
}

TEST (ResonatorBank, DampingShortensTheHigherModesAndOddGainScalesModesOneAndThree)
{
    constexpr double rate = 48000.0;
    ResonatorBank bank;
    bank.prepare (rate);

    // With full damping mode 2 lasts 0.15^2 of the decay (11 ms), mode 0 all of it (0.5 s).
    bank.setup (400.0f, kMembraneModes, 0.0f, 0.5f, 1.0f, 1.0f, true);
    const auto mode0 = ringMode (bank, 0, 6000);
    const auto mode2 = ringMode (bank, 2, 6000);
    // The windows start 0.1 s apart, a fifth of the 0.5 s decay, so mode 0 falls by 12 dB, to
    // about 0.25. Mode 2 has gone through almost nine of its own decays by then, far below the
    // 1e-6 limit.
    EXPECT_NEAR (test::peak (mode0, 4800, 6000) / test::peak (mode0, 0, 1200), std::pow (10.0, -3.0 * 0.1 / 0.5), 0.02);
    EXPECT_LT (test::peak (mode2, 4800, 6000), 1.0e-6f * test::peak (mode2, 0, 1200));

    bank.setup (400.0f, kMembraneModes, 0.0f, 0.5f, 0.0f, 1.0f, true);
    const auto withOdd = ringBank (bank, 8192);
    bank.setup (400.0f, kMembraneModes, 0.0f, 0.5f, 0.0f, 0.0f, true);
    const auto withoutOdd = ringBank (bank, 8192);
    for (double hz : { 800.0, 1600.0 })
        EXPECT_LT (test::magnitudeAt (withoutOdd, rate, hz), 0.02 * test::magnitudeAt (withOdd, rate, hz)) << "odd gain 0 silences the mode at " << hz;
    // Modes 0, 2 and 4 must keep their level within 2 %, so the odd gain may not leak into them.
    for (double hz : { 400.0, 1200.0, 2000.0 })
        EXPECT_NEAR (test::magnitudeAt (withoutOdd, rate, hz), test::magnitudeAt (withOdd, rate, hz), 0.02 * test::magnitudeAt (withOdd, rate, hz));

    // Gains are rate / (960 f): 50 / f at 48 kHz.
    bank.setup (400.0f, kMembraneModes, 0.0f, 0.5f, 0.0f, 0.6f, true);
    EXPECT_FLOAT_EQ (bank.modeGain[0], 50.0f / 400.0f);
    EXPECT_FLOAT_EQ (bank.modeGain[1], 0.6f * 50.0f / 800.0f);
    EXPECT_FLOAT_EQ (bank.modeGain[3], 0.6f * 50.0f / 1600.0f);
}

TEST (ResonatorBank, ModeLevelsMatchAcrossRatesAndFrequencies)
{
    // The gain takes away the band-pass's growth with f / rate.
    std::vector<float> peaks;
    for (double rate : { 48000.0, 192000.0 })
    {
        for (float hz : { 200.0f, 2000.0f })
        {
            ResonatorBank bank;
            bank.prepare (rate);
            bank.setup (hz, kMembraneModes, 0.0f, 0.3f, 0.0f, 1.0f, true);
            // The gains in this table of cases run from 1.0 (200 Hz at 192 kHz) down to 0.025 (2
            // kHz at 48 kHz), yet the peaks must agree within 5 %. The 0.05 s rendered holds ten
            // periods even at 200 Hz.
            peaks.push_back (test::peak (ringMode (bank, 0, (int) (rate * 0.05))));
        }
    }
    for (float p : peaks)
        EXPECT_NEAR (p, peaks[0], 0.05f * peaks[0]);
}

TEST (ResonatorBank, QLimitsAndModesAboveTheCeiling)
{
    ResonatorBank bank;
    bank.prepare (48000.0);

    bank.setup (200.0f, kMembraneModes, 0.0f, 1.0e-6f, 0.0f, 1.0f, true);
    // k is 1 / q, and q grows with frequency times decay. At 200 Hz and 1e-6 s it would come out
    // near 0.0001, so the lower limit applies.
    EXPECT_FLOAT_EQ (bank.modes[0].k, 1.0f / 0.7f) << "a very short decay gives q 0.7";
    bank.setup (200.0f, kMembraneModes, 0.0f, 1000.0f, 0.0f, 1.0f, true);
    EXPECT_FLOAT_EQ (bank.modes[4].k, 1.0f / 2000.0f) << "a very long one q 2000";

    // 6 kHz x 5 = 30 kHz: tuned to 21.6 kHz, gain and q from 30 kHz.
    bank.setup (6000.0f, kMembraneModes, 0.0f, 0.01f, 0.0f, 1.0f, true);
    TptSvf reference;
    reference.sampleRate = 48000.0;
    // The unlimited q here is about 136, inside the limits, so this case tests the frequency
    // ceiling alone. Taking q from 21.6 kHz instead would give about 98 and fail the comparison.
    reference.setCoefficients (21600.0f, (float) (kPi * 30000.0 * 0.01 / 6.9078));
    EXPECT_FLOAT_EQ (bank.modes[4].a1, reference.a1);
    EXPECT_FLOAT_EQ (bank.modes[4].k, reference.k);
    EXPECT_FLOAT_EQ (bank.modeGain[4], 50.0f / 30000.0f);
    EXPECT_TRUE (test::allFinite (ringBank (bank, 4800)));
}

TEST (ResonatorBank, RetuningKeepsTheRingUnlessTheStateIsCleared)
{
    ResonatorBank bank;
    bank.prepare (48000.0);
    bank.setup (300.0f, kMembraneModes, 1.0f, 1.0f, 0.2f, 0.7f, true);
    ringBank (bank, 1000);

    bank.setup (320.0f, kMembraneModes, 1.0f, 0.8f, 0.2f, 0.7f, false);
    EXPECT_GT (test::peak (ringBank (bank, 200)), 1.0e-3f) << "the retuned bank rings on";

    bank.setup (320.0f, kMembraneModes, 1.0f, 0.8f, 0.2f, 0.7f, true);
    std::vector<float> silent;
    // With zeros going in, any output could only come from the filter state, so the peak must be
    // exactly 0.
    for (int i = 0; i < 200; ++i)
        silent.push_back (bank.process (0.0f));
    EXPECT_EQ (test::peak (silent), 0.0f);

    ringBank (bank, 100);
    const float a1 = bank.modes[0].a1;
    bank.clear();
    // Clearing also zeroes the gains, so the bank stays mute until the next setup, although its
    // coefficients survive.
    EXPECT_EQ (bank.modeGain[0], 0.0f);
    EXPECT_EQ (bank.modes[0].ic1, 0.0f);
    EXPECT_EQ (bank.modes[0].a1, a1) << "clear keeps the tuning";

    bank.setup (320.0f, kMembraneModes, 1.0f, 0.8f, 0.2f, 0.7f, true);
    ringBank (bank, 100);
    // The bank is left ringing first so that prepare has state to remove. Afterwards the new rate
    // has reached the modes and the gains are 0, so a setup must follow before the bank can sound.
    bank.prepare (96000.0);
    EXPECT_EQ (bank.modes[3].sampleRate, 96000.0);
    EXPECT_EQ (bank.modes[3].ic2, 0.0f);
    EXPECT_EQ (bank.modeGain[3], 0.0f);
}

//==============================================================================
TEST (FastSin2Pi, MatchesTheSineAtAnyPhase)
{
    struct Point
    {
        float x, y;
    };
    for (const auto& p : { Point { 0.0f, 0.0f }, Point { 0.25f, 1.0f }, Point { 0.5f, 0.0f }, Point { 0.75f, -1.0f }, Point { 1.0f, 0.0f }, Point { -0.25f, -1.0f }, Point { 1000.25f, 1.0f } })
        EXPECT_NEAR (fastSin2Pi (p.x), p.y, 1.0e-6f) << p.x;

    float worst = 0.0f;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float x = (float) i / 10007.0f;
        // The reference takes the already rounded float x, so only the error of fastSin2Pi counts,
        // not that of the division. The sweep covers almost four periods on each side of 0.
        worst = std::max (worst, (float) std::abs (fastSin2Pi (x) - std::sin (2.0 * kPi * (double) x)));
    }
    EXPECT_LT (worst, 1.0e-6f);
}

TEST (FastTanhAndExp2, MatchTheLibraryWithinMinus120DbAndKeepTinyValues)
{
    double worstTanh = 0.0, worstTanhRelative = 0.0, worstExp2 = 0.0;
    // Multiplying instead of adding gives every decade from 1e-30 up the same number of points, so
    // the tiny values are tested as densely as the large ones.
    for (float x = 1.0e-30f; x < 40.0f; x *= 1.003f)
        for (const float v : { x, -x })
        {
            const double exact = std::tanh ((double) v);
            worstTanh = std::max (worstTanh, std::abs ((double) fastTanh (v) - exact));
            // Relative near 0 too: a filter's saturated tail must decay to 0
            // rather than sit on a rounding floor.
            if (std::abs (v) < 0.5f)
                worstTanhRelative = std::max (worstTanhRelative, std::abs ((double) fastTanh (v) / exact - 1.0));
        }
    // The results span 2^-26 to 2^26, so the error is measured relative to the exact value; an
    // absolute limit would say nothing about the small end.
    for (float x = -26.0f; x <= 26.0f; x += 0.00731f)
        worstExp2 = std::max (worstExp2, std::abs ((double) fastExp2 (x) / std::exp2 ((double) x) - 1.0));
    EXPECT_LT (worstTanh, 2.0e-7);
    EXPECT_LT (worstTanhRelative, 1.0e-6);
    EXPECT_LT (worstExp2, 1.0e-6);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (100.0f), 1.0f);
    EXPECT_EQ (fastTanh (-100.0f), -1.0f);
    EXPECT_EQ (fastExp2 (0.0f), 1.0f);
    EXPECT_EQ (fastExp2 (3.0f), 8.0f);
}

//==============================================================================
TEST (Phase, WrapsWholePeriodsEvenAboveOnePeriodPerSample)
{
    // These phases and steps are exact in binary, so the wrapped results can be compared without a
    // tolerance.
    float p = 0.75f;
    advancePhase (p, 0.5f);
    EXPECT_EQ (p, 0.25f) << "one period off, exactly";
    advancePhase (p, 0.5f);
    EXPECT_EQ (p, 0.75f);

    // A modulator swept far above the rate: 8.7 periods per sample.
    double exact = 0.0;
    p = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        advancePhase (p, 8.7f);
        // Adds the float value of 8.7 widened to double, so the reference follows the step really
        // used and not the decimal 8.7.
        exact += (double) 8.7f;
        ASSERT_GE (p, 0.0f);
        ASSERT_LT (p, 1.0f);
    }
    const double expected = exact - std::floor (exact);
    // The remainder measures distance around the circle: phases 0.999 and 0.001 count as 0.002
    // apart, not 0.998.
    EXPECT_NEAR (std::remainder ((double) p - expected, 1.0), 0.0, 1.0e-2) << "the phase stays precise";
}

//==============================================================================
TEST (PolyBlepSquare, IsTheSquareAwayFromItsEdgesWithLessAliasing)
{
    constexpr double rate = 48000.0, hz = 2950.0;
    const float dt = (float) (hz / rate);

    std::vector<float> blep (16384), naive (16384);
    float t = 0.0f;
    for (size_t i = 0; i < blep.size(); ++i)
    {
        t += dt;
        // One subtraction is enough because dt is about 0.061, well under a whole period.
        if (t >= 1.0f)
            t -= 1.0f;
        blep[i] = polyBlepSquare (t, dt);
        naive[i] = t < 0.5f ? 1.0f : -1.0f;
        // The correction reaches one step to each side of the edges at 0 and 0.5. Outside those
        // stretches, at phases of about 0.061 to 0.439 and 0.561 to 0.939, the output must equal
        // the plain square exactly.
        if ((t > dt && t < 0.5f - dt) || (t > 0.5f + dt && t < 1.0f - dt))
        {
            ASSERT_EQ (blep[i], naive[i]) << "phase " << t;
        }
    }

    // Fundamental 4/pi for both; the 13th harmonic (38350 Hz) folds to 9650 Hz.
    EXPECT_NEAR (test::magnitudeAt (blep, rate, hz), 4.0 / kPi, 0.05);
    EXPECT_NEAR (test::magnitudeAt (naive, rate, hz), 4.0 / kPi, 0.05);
    const double alias = 2.0 * rate - 13.0 * hz - rate;
    EXPECT_NEAR (alias, 9650.0, 1.0e-9);
    // The plain square's 13th harmonic has an amplitude of 4 / (13 pi), about 0.098, and folds
    // down whole; the corrected one must be at least 12 dB lower there.
    EXPECT_LT (test::magnitudeAt (blep, rate, alias), 0.25 * test::magnitudeAt (naive, rate, alias));
}

} // namespace
} // namespace veldo
