// The state-variable filter: its parameter limits, its three responses
// against the analogue prototype, and state kept across coefficient changes.

#include "machines/dsp/TptSvf.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace veldo
{
namespace
{

// The rate goes in before setCoefficients, because the cutoff ceiling is taken from it: the same
// 100000 Hz request ends at 86400 Hz only when the rate is already 192000. Each call returns a
// fresh filter, so no test inherits state from another.
TptSvf filterAt (double rate, float cutoff, float q)
{
    TptSvf f;
    f.sampleRate = rate;
    f.setCoefficients (cutoff, q);
    return f;
}

// Pairs a request outside the range with the in-range request that must produce identical
// coefficients, so the test needs no copy of the coefficient formulas.
struct LimitCase
{
    const char* what;
    double rate;
    float cutoff, q;
    float actsAsCutoff, actsAsQ;
};

TEST (TptSvf, CutoffAndQAreLimitedToTheirUsableRange)
{
    // 30000 Hz lies past half of 48000, where the tangent used for prewarping turns negative; the
    // ceiling of 0.45 x 48000 = 21600 Hz stays below that point.
    const LimitCase cases[] {
        { "zero cutoff acts as 10 Hz", 48000.0, 0.0f, 1.0f, 10.0f, 1.0f },
        { "negative cutoff acts as 10 Hz", 48000.0, -300.0f, 1.0f, 10.0f, 1.0f },
        { "cutoff above 0.45 x rate acts as 0.45 x rate", 48000.0, 30000.0f, 2.0f, 21600.0f, 2.0f },
        { "the ceiling follows the rate", 192000.0, 100000.0f, 2.0f, 86400.0f, 2.0f },
        { "q below 0.5 acts as 0.5", 48000.0, 1000.0f, 0.1f, 1000.0f, 0.5f },
        { "negative q acts as 0.5", 48000.0, 1000.0f, -4.0f, 1000.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto a = filterAt (c.rate, c.cutoff, c.q);
        const auto b = filterAt (c.rate, c.actsAsCutoff, c.actsAsQ);
        // Exact equality is intended: once limited, both requests are the same floats and go
        // through the same arithmetic.
        EXPECT_EQ (a.k, b.k) << c.what;
        EXPECT_EQ (a.a1, b.a1) << c.what;
        EXPECT_EQ (a.a2, b.a2) << c.what;
        EXPECT_EQ (a.a3, b.a3) << c.what;
    }
    // k is the damping 1/q, which shows the limit directly: 0.1 is raised to 0.5 and gives 2,
    // while 0.707 is in range and gives 1.4144.
    EXPECT_EQ (filterAt (48000.0, 1000.0f, 0.1f).k, 2.0f);
    EXPECT_NEAR (filterAt (48000.0, 1000.0f, 0.707f).k, 1.4144f, 1.0e-4f);
}

TEST (TptSvf, ConstantInputSettlesToOneThroughTheLowPassOnly)
{
    for (float cutoff : { 10.0f, 1000.0f, 20000.0f })
    {
        // Modes other than bandPass and highPass, including the out-of-range -1 and 3, are
        // expected to settle at 1 as the low-pass does.
        for (int mode : { -1, 0, 1, 2, 3 })
        {
            auto f = filterAt (48000.0, cutoff, 0.707f);
            float y = 0.0f;
            // One second is enough even at 10 Hz: the transient shrinks by about e^-44, since its
            // decay rate is 0.707 x 2 pi x 10 per second.
            for (int i = 0; i < 48000; ++i)
                y = f.process (1.0f, mode);
            const float expected = (mode == TptSvf::bandPass || mode == TptSvf::highPass) ? 0.0f : 1.0f;
            EXPECT_NEAR (y, expected, 1.0e-4f) << "cutoff " << cutoff << ", mode " << mode;
        }
    }
}

/** |H| of the analogue prototype at the prewarped frequency, as the bilinear
    transform maps it: low 1/(s^2+ks+1), band s/(...), high s^2/(...). */
double prototypeGain (int mode, double hz, double cutoff, double q, double rate)
{
    // Both frequencies are warped, so w is 1 exactly at the cutoff. Higher up it departs from the
    // plain ratio: 8000 Hz against 1000 Hz at 48 kHz gives 0.577 / 0.0655 = 8.8, not 8.
    const double w = std::tan (juce::MathConstants<double>::pi * hz / rate) / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    const std::complex<double> s (0.0, w);
    const auto denominator = s * s + s / q + 1.0;
    const auto numerator = mode == TptSvf::bandPass ? s : mode == TptSvf::highPass ? s * s
                                                                                   : std::complex<double> (1.0);
    return std::abs (numerator / denominator);
}

TEST (TptSvf, ResponsesFollowTheAnaloguePrototype)
{
    constexpr double rate = 48000.0;
    constexpr float cutoff = 1000.0f, q = 2.0f;

    for (int mode : { TptSvf::lowPass, TptSvf::bandPass, TptSvf::highPass })
    {
        for (double hz : { 125.0, 500.0, 1000.0, 2000.0, 8000.0 })
        {
            auto f = filterAt (rate, cutoff, q);
            std::vector<float> out (24000);
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = f.process ((float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate), mode);

            // Measured once the resonance has settled.
            const double gain = test::magnitudeAt (out, rate, hz, 12000, 24000);
            // The absolute term gives room where the gain is tiny, as in the low-pass at 8000 Hz
            // with about 0.013, where 2 % alone would allow only 0.00026.
            EXPECT_NEAR (gain, prototypeGain (mode, hz, cutoff, q, rate), 0.02 * prototypeGain (mode, hz, cutoff, q, rate) + 1.0e-4)
                << "mode " << mode << " at " << hz << " Hz";
        }
    }

    // At the cutoff all three outputs have the gain q.
    EXPECT_NEAR (prototypeGain (TptSvf::bandPass, 1000.0, 1000.0, 2.0, rate), 2.0, 1.0e-9);
}

TEST (TptSvf, NewCoefficientsKeepTheStateAndClearKeepsTheCoefficients)
{
    auto f = filterAt (48000.0, 500.0f, 1.0f);
    float previous = 0.0f;
    for (int i = 0; i < 100; ++i)
        previous = f.processLowPass (1.0f);
    const float ic1 = f.ic1, ic2 = f.ic2;
    // With a zero state, the later checks that it is kept and then cleared would pass without
    // proving anything.
    ASSERT_NE (ic1, 0.0f);

    // A cutoff jump keeps the states, so the output moves on without a step to 0.
    f.setCoefficients (5000.0f, 1.0f);
    EXPECT_EQ (f.ic1, ic1);
    EXPECT_EQ (f.ic2, ic2);
    EXPECT_LT (std::abs (f.processLowPass (1.0f) - previous), 0.1f);

    f.setCoefficients (800.0f, 3.0f);
    const float a1 = f.a1, k = f.k;
    f.clear();
    EXPECT_EQ (f.ic1, 0.0f);
    EXPECT_EQ (f.ic2, 0.0f);
    EXPECT_EQ (f.a1, a1);
    EXPECT_EQ (f.k, k);
    // Silence in must give exact silence out, which a leftover state would break by ringing on.
    EXPECT_EQ (f.processBandPass (0.0f), 0.0f);
}

} // namespace
} // namespace veldo
