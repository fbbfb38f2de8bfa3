// The VA drums: the kick's sweep and normalised drive, the snare's second
// sine, the hat's noise replacing its squares, the clap's bursts and tail,
// and the cowbell's two-stage envelope. The behaviour they share with the
// other SY, IN and VA voices (every hit identical included) is in
// SynthVoicesTest.

#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"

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

std::vector<float> hit (const char* id, const Params& params, int numSamples, int blockSize = 256)
{
    return test::renderHit (id, { 48000.0, blockSize, numSamples, 1.0f, params });
}

/** Hann-windowed Goertzel magnitude of hz over [begin, begin + n). */
double windowedMagnitude (const std::vector<float>& x, double hz, int begin, int n)
{
    const double coeff = 2.0 * std::cos (2.0 * kPi * hz / 48000.0);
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

/** Frequency from the sign changes over [begin, end), in Hz at 48 kHz. */
double crossingRate (const std::vector<float>& x, int begin, int end)
{
    int changes = 0;
    for (int i = begin + 1; i < end; ++i)
        if ((x[(size_t) i] >= 0.0f) != (x[(size_t) i - 1] >= 0.0f))
            ++changes;
    return changes * 0.5 * 48000.0 / (end - begin);
}

float dB (float x)
{
    return 20.0f * std::log10 (x);
}

//==============================================================================
TEST (VaKick, SweepStartsHighAndSettlesOnPitch)
{
    // Pitch 60 Hz (30..120 exponential), no click.
    const float pitch = std::log (2.0f) / std::log (4.0f);
    for (float sweep : { 0.0f, 1.0f })
    {
        const auto out = hit ("va_kick", { { 0, pitch }, { 1, 1.0f }, { 2, sweep }, { 4, 0.0f } }, 24000);
        const double early = crossingRate (out, 0, 960);
        const double late = crossingRate (out, 9600, 24000);
        EXPECT_NEAR (late, 60.0, 3.0) << "sweep " << sweep;
        if (sweep > 0.0f)
        {
            EXPECT_GT (early, 3.0 * late) << "36 semitones start three octaves up";
        }
        else
        {
            EXPECT_NEAR (early, 60.0, 30.0) << "a steady sine";
        }
    }
}

TEST (VaKick, DriveIsNormalisedToFullScale)
{
    // tanh(drive x sine) / tanh(drive): a sine's peak stays at 1 at any drive,
    // so the first peak is 0.8 (the output gain) times the amplitude
    // envelope at that moment, a quarter period of 30 Hz in.
    for (float drive : { 0.0f, 0.5f, 1.0f })
    {
        const auto out = hit ("va_kick", { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 4, 0.0f }, { 6, drive } }, 1600);
        const float envelope = std::pow (10.0f, -3.0f * (1.0f / 120.0f) / 3.0f); // 60 dB per 3 s, 8.3 ms in
        EXPECT_NEAR (test::peak (out), 0.8f * envelope, 0.01f) << "drive " << drive;
    }
}

//==============================================================================
TEST (VaSnare, StyleMovesTheSecondSineDown)
{
    // Without snares the body is two sines, the second 1.83 (Style 0) to 1.6
    // (Style 100 %) times the first.
    const float pitch = 0.5f; // sqrt(120 x 400) = 219 Hz
    const double f = std::sqrt (120.0 * 400.0);
    for (float style : { 0.0f, 1.0f })
    {
        const auto out = hit ("va_snare", { { 0, pitch }, { 1, 1.0f }, { 2, 0.0f }, { 5, style } }, 20000);
        const double expected = style > 0.0f ? 1.6 : 1.83, other = style > 0.0f ? 1.83 : 1.6;
        const double first = windowedMagnitude (out, f, 0, 16384);
        EXPECT_GT (windowedMagnitude (out, f * expected, 0, 16384), 0.3 * first) << "style " << style;
        EXPECT_LT (windowedMagnitude (out, f * other, 0, 16384), 0.02 * first) << "style " << style;
    }
}

//==============================================================================
TEST (VaHat, FullNoiseDropsTheSquares)
{
    // Pitch tunes only the squares: at Noise 100 % it changes nothing.
    const Params noisy { { 3, 1.0f } }, squares { { 3, 0.0f } };
    auto low = noisy, high = noisy;
    low.emplace_back (0, 0.0f);
    high.emplace_back (0, 1.0f);
    EXPECT_EQ (hit ("va_hat", low, 8000), hit ("va_hat", high, 8000));

    auto lowSquares = squares, highSquares = squares;
    lowSquares.emplace_back (0, 0.0f);
    highSquares.emplace_back (0, 1.0f);
    EXPECT_NE (hit ("va_hat", lowSquares, 8000), hit ("va_hat", highSquares, 8000));
}

//==============================================================================
struct ClapCase
{
    int claps; ///< 1..5
    float spaceMs; ///< 5..25
};

class VaClapBursts : public ::testing::TestWithParam<ClapCase>
{
};

TEST_P (VaClapBursts, BurstsAtTheSpacingThenEnds)
{
    // With Reverb 0 each clap is a 4 ms noise ramp at the start of its
    // spacing, silence follows, and the voice ends on the sample after the
    // last clap's spacing.
    const auto& c = GetParam();
    const int spacing = (int) (c.spaceMs * 0.001 * 48000.0), burst = 192;
    auto voice = test::makeVoice ("va_clap");
    voice->prepare (48000.0, 1);
    voice->setParam (1, (float) (c.claps - 1) / 4.0f);
    voice->setParam (2, (c.spaceMs - 5.0f) / 20.0f);
    voice->setParam (4, 0.0f);
    voice->trigger (1.0f);
    const auto out = test::renderVoice (*voice, c.claps * spacing + 1, 1);
    EXPECT_TRUE (voice->isActive());
    std::vector<float> last (1, 0.0f);
    voice->render (last.data(), 1);
    EXPECT_FALSE (voice->isActive()) << "ends on the first sample after the last spacing";
    EXPECT_EQ (last[0], 0.0f);

    for (int k = 0; k < c.claps; ++k)
    {
        EXPECT_GT (test::rms (out, k * spacing, k * spacing + burst), 0.02f) << "clap " << k + 1;
        EXPECT_EQ (test::peak (out, k * spacing + burst, (k + 1) * spacing), 0.0f) << "after clap " << k + 1;
    }
    EXPECT_EQ (test::peak (out, c.claps * spacing), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Counts, VaClapBursts,
    ::testing::Values (ClapCase { 1, 5.0f }, ClapCase { 3, 10.0f }, ClapCase { 5, 25.0f }));

TEST (VaClap, TailStartsWithTheLastClap)
{
    // The tail is the reverb level at the last clap and decays from there.
    for (int claps : { 1, 4 })
    {
        const float space = 5.0f + 20.0f * 0.3f; // the default Space, 11 ms
        const int spacing = (int) (space * 0.001 * 48000.0);
        const auto out = hit ("va_clap", { { 1, (float) (claps - 1) / 4.0f }, { 4, 1.0f } }, 48000);
        const int tailStart = (claps - 1) * spacing;
        if (claps > 1)
        {
            EXPECT_EQ (test::peak (out, tailStart - spacing + 192, tailStart), 0.0f) << "no tail before the last clap";
        }
        EXPECT_GT (test::rms (out, tailStart + 192, tailStart + spacing), 0.02f) << claps << " claps";
    }
}

//==============================================================================
TEST (VaBell, ShortPartFadesFirstThenTheLongPartRings)
{
    // Envelope A (0.6, 60 dB in 35 ms) and B (0.4, over Decay): the level
    // falls fast over the first tens of milliseconds, then at B's rate.
    const auto out = hit ("va_bell", { { 1, 0.4f } }, 24000); // Decay 219 ms
    const auto level = [&] (double ms)
    { return test::rms (out, (int) (ms * 48.0), (int) (ms * 48.0) + 96); };
    const float earlyFall = (dB (level (1.0)) - dB (level (10.0))) / 9.0f; // dB per ms
    const float lateFall = (dB (level (60.0)) - dB (level (160.0))) / 100.0f;
    EXPECT_NEAR (lateFall, 60.0f / 219.0f, 0.03f) << "the long part falls 60 dB over Decay";
    EXPECT_GT (earlyFall, 1.8f * lateFall) << "A and B together fall about 0.67 dB/ms over the first 10 ms";
}

} // namespace
} // namespace veldo
