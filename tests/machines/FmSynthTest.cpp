// sy_fm, the four-operator FM voice: pure sines without modulation, the
// ratio list placing the sidebands, the index envelope and feedback, and
// operators held below Nyquist at high pitch and ratio. The behaviour it
// shares with the other SY, IN and VA voices is in SynthVoicesTest.

#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace veldo
{
namespace
{

using Params = std::vector<std::pair<int, float>>;
constexpr double kPi = juce::MathConstants<double>::pi;

float pitchAt (float hz)
{
    return std::log (hz / 20.0f) / std::log (100.0f);
}

std::vector<float> fmHit (double rate, int numSamples, const Params& params)
{
    return test::renderHit ("sy_fm", { rate, 256, numSamples, 1.0f, params });
}

/** Hann-windowed Goertzel magnitude of hz over [begin, begin + n), 0..1 for
    a full-scale sine. */
double windowedMagnitude (const std::vector<float>& x, double rate, double hz, int begin, int n)
{
    const double w = 2.0 * kPi * hz / rate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * kPi * i / (n - 1));
        const double s0 = x[(size_t) (begin + i)] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 4.0 * std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / n;
}

/** The strongest spectral line between loHz and hiHz over 2^order samples
    from begin, as a sine amplitude (Hann window). */
double bandPeak (const std::vector<float>& x, double rate, double loHz, double hiHz, int begin, int order = 15)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[(size_t) (begin + i)] * (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / (n - 1)));
    fft.performFrequencyOnlyForwardTransform (data.data());
    double best = 0.0;
    for (int bin = (int) std::ceil (loHz * n / rate); bin <= (int) (hiHz * n / rate); ++bin)
        best = std::max (best, (double) data[(size_t) bin]);
    return best * 4.0 / n;
}

TEST (SyFm, BrightZeroPlaysTheCarriersAlone)
{
    // Without modulation algorithms 0 and 2 are one sine at Pitch; algorithm
    // 1 the average of two sines 0.405 % apart.
    const float f = 1000.0f;
    for (int algo = 0; algo < 3; ++algo)
    {
        const auto out = fmHit (48000.0, 60000, { { 0, pitchAt (f) }, { 1, algo * 0.5f }, { 3, 0.0f }, { 5, 1.0f }, { 7, 1.0f } });
        const int begin = 4800, n = 48000;
        const double fundamental = windowedMagnitude (out, 48000.0, f, begin, n);
        const double detuned = windowedMagnitude (out, 48000.0, f * 1.00405, begin, n);
        for (int h = 2; h <= 4; ++h)
            EXPECT_LT (windowedMagnitude (out, 48000.0, h * f, begin, n), 1.0e-4) << "algorithm " << algo << ", harmonic " << h;

        const double full = 0.7 * std::pow (10.0, -3.0 * 0.6 / 12.0); // the gain, 0.6 s into a fall of 60 dB per 12 s
        if (algo == 1)
        {
            EXPECT_NEAR (fundamental, 0.5 * full, 0.05 * full);
            EXPECT_NEAR (detuned, 0.5 * full, 0.05 * full);
        }
        else
        {
            EXPECT_NEAR (fundamental, full, 0.05 * full) << "algorithm " << algo;
            EXPECT_LT (detuned, 0.1 * full) << "algorithm " << algo;
        }
    }
}

class SyFmRatio : public ::testing::TestWithParam<int>
{
};

TEST_P (SyFmRatio, SidebandsSitAtTheListedRatio)
{
    // One chain of modulators at Pitch x ratio: the spectrum lies on the grid
    // |Pitch +- k x Pitch x ratio|, so Pitch (1 + ratio) sounds and
    // Pitch (1 + 1.25 ratio), off the grid for every listed ratio, does not.
    constexpr double ratios[] { 0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 9.0, 14.0 };
    const int index = GetParam();
    const double f = 200.0, r = ratios[index];
    const auto out = fmHit (48000.0, 40000, { { 0, pitchAt ((float) f) }, { 1, 0.0f }, { 2, index / 8.0f }, { 3, 0.2f }, { 4, 1.0f }, { 7, 1.0f } });
    const double sideband = windowedMagnitude (out, 48000.0, f * (1.0 + r), 2400, 32768);
    const double between = windowedMagnitude (out, 48000.0, f * (1.0 + 1.25 * r), 2400, 32768);
    EXPECT_GT (sideband, 0.05) << "ratio " << r;
    EXPECT_LT (between, 0.01 * sideband) << "ratio " << r;
}

INSTANTIATE_TEST_SUITE_P (List, SyFmRatio, ::testing::Range (0, 9));

TEST (SyFm, IndexEnvelopeAndFeedbackShapeTheSpectrum)
{
    struct Control
    {
        const char* what;
        Params base;
        int index;
        float from, to;
        int windowBegin; ///< where the centroid is taken, in samples at 48 kHz
        double minRatio;
    };
    const Control controls[] {
        { "a long mod decay keeps the tail bright", { { 3, 0.8f }, { 7, 1.0f } }, 4, 0.0f, 1.0f, 24000, 1.5 },
        { "feedback turns operator 3 towards a saw", { { 1, 0.5f }, { 3, 0.5f }, { 4, 1.0f }, { 7, 1.0f } }, 5, 0.0f, 1.0f, 2400, 1.1 },
    };
    for (const auto& c : controls)
    {
        auto lo = c.base, hi = c.base;
        lo.emplace_back (c.index, c.from);
        hi.emplace_back (c.index, c.to);
        const double before = test::spectralCentroid (fmHit (48000.0, 48000, lo), 48000.0, 14, c.windowBegin);
        const double after = test::spectralCentroid (fmHit (48000.0, 48000, hi), 48000.0, 14, c.windowBegin);
        EXPECT_GT (after, c.minRatio * before) << c.what << ": " << before << " -> " << after;
    }
}

TEST (SyFm, HighRatiosStayOutOfTheAudioBandAtTheEngineRate)
{
    // The engine runs voices four times oversampled. At the top Pitch with
    // ratio 14 (28 kHz modulators) the sidebands lie at 2 kHz +- k x 28 kHz;
    // what folds back between the carrier and 19 kHz (the far sidebands of
    // the stacked modulators) stays more than 54 dB below the peak. At 48 kHz
    // the same hit folds sidebands in at about -25 dB.
    const double rate = 192000.0;
    for (int algo = 0; algo < 3; ++algo)
    {
        const auto out = fmHit (rate, 80000, { { 0, 1.0f }, { 1, algo * 0.5f }, { 2, 1.0f }, { 7, 1.0f } });
        const double overall = bandPeak (out, rate, 100.0, 90000.0, 4096);
        ASSERT_GT (overall, 0.05);
        EXPECT_LT (bandPeak (out, rate, 3000.0, 19000.0, 4096), 2.0e-3 * overall) << "algorithm " << algo;
    }
}

TEST (SyFm, OperatorsAboveNinetyPercentOfNyquistAreHeldThere)
{
    // At 48 kHz, Pitch 2 kHz and ratio 14 ask for 28 kHz modulators; held at
    // 0.45 x 48 kHz = 21.6 kHz the first lower sideband sits at 19.6 kHz. An
    // unheld 28 kHz modulator would be sampled as 20 kHz and put it at 18 kHz.
    const auto out = fmHit (48000.0, 40000, { { 0, 1.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 0.05f }, { 4, 1.0f }, { 7, 1.0f } });
    const double held = windowedMagnitude (out, 48000.0, 19600.0, 2400, 32768);
    EXPECT_GT (held, 0.03);
    EXPECT_LT (windowedMagnitude (out, 48000.0, 18000.0, 2400, 32768), 0.01 * held);
    EXPECT_LT (windowedMagnitude (out, 48000.0, 22000.0, 2400, 32768), 0.01 * held);
}

} // namespace
} // namespace veldo
