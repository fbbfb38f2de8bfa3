// The IN instrument models: the plucked string's tuning and stiffness, the
// handpan's mode tuning, the e-piano's bell partial and bark, and retriggers
// that ring on in the string and the handpan. The behaviour they share with
// the other SY, IN and VA voices is in SynthVoicesTest.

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

float pitchAt (float hz)
{
    return std::log (hz / 20.0f) / std::log (100.0f);
}

/** x[begin .. begin + n) under a Hann window. */
std::vector<double> hannWindowed (const std::vector<float>& x, int begin, int n)
{
    std::vector<double> w ((size_t) n);
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = x[(size_t) (begin + i)] * (0.5 - 0.5 * std::cos (2.0 * kPi * i / (n - 1)));
    return w;
}

/** Goertzel magnitude of hz in a Hann-windowed stretch, 0..1 for a
    full-scale sine. */
double magnitude (const std::vector<double>& windowed, double rate, double hz)
{
    const double coeff = 2.0 * std::cos (2.0 * kPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : windowed)
    {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 4.0 * std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / (double) windowed.size();
}

double windowedMagnitude (const std::vector<float>& x, double rate, double hz, int begin, int n)
{
    return magnitude (hannWindowed (x, begin, n), rate, hz);
}

/** The frequency of the strongest line within +-4 % of nearHz, to 0.01 %:
    a scan in 0.1 % steps, then in 0.01 % steps around its best. */
double lineNear (const std::vector<double>& windowed, double rate, double nearHz)
{
    const auto scan = [&] (double from, double to, double step)
    {
        double bestHz = from, best = -1.0;
        for (double hz = from; hz <= to; hz += step)
        {
            const double m = magnitude (windowed, rate, hz);
            if (m > best)
            {
                best = m;
                bestHz = hz;
            }
        }
        return bestHz;
    };
    const double coarse = scan (nearHz * 0.96, nearHz * 1.04, nearHz * 0.001);
    return scan (coarse - nearHz * 0.001, coarse + nearHz * 0.001, nearHz * 0.0001);
}

//==============================================================================
struct CordTuning
{
    double rate;
    float pitch; ///< Hz
    float stiffness, damping; ///< normalised
    double tolerance; ///< of the frequency ratio
};

void PrintTo (const CordTuning& c, std::ostream* os)
{
    *os << c.pitch << " Hz at " << c.rate << " Hz, stiffness " << c.stiffness << ", damping " << c.damping;
}

class InCordTuning : public ::testing::TestWithParam<CordTuning>
{
};

TEST_P (InCordTuning, SoundsAtItsPitch)
{
    // The loop delay is shortened by the phase delays of the damping filter
    // and of the four all-passes (one sample each at stiffness 0), so the
    // string plays Pitch at any stiffness.
    const auto& c = GetParam();
    const Params params { { 0, pitchAt (c.pitch) }, { 1, 1.0f }, { 2, c.damping }, { 5, c.stiffness } };
    const int n = (int) (0.5 * c.rate);
    const auto out = test::renderHit ("in_cord", { c.rate, 256, n + (int) (0.05 * c.rate), 1.0f, params });
    const double measured = lineNear (hannWindowed (out, (int) (0.05 * c.rate), n), c.rate, c.pitch);
    EXPECT_NEAR (measured / c.pitch, 1.0, c.tolerance) << measured << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Cases, InCordTuning,
    ::testing::Values (
        CordTuning { 192000.0, 110.0f, 0.0f, 0.4f, 0.001 },
        CordTuning { 192000.0, 440.0f, 0.0f, 0.4f, 0.001 },
        CordTuning { 192000.0, 440.0f, 1.0f, 0.4f, 0.001 },
        CordTuning { 192000.0, 60.0f, 1.0f, 0.0f, 0.001 },
        CordTuning { 48000.0, 220.0f, 0.0f, 0.4f, 0.001 },
        CordTuning { 48000.0, 880.0f, 0.1f, 0.0f, 0.001 },
        // The damping filter's phase delay is taken at low frequencies,
        // (1 - c) / c; at full damping a high string runs a few cents sharp.
        CordTuning { 192000.0, 1500.0f, 0.5f, 1.0f, 0.006 }));

TEST (InCord, StiffnessStretchesTheUpperPartials)
{
    // The all-passes delay low frequencies more than high ones, so with
    // stiffness the upper partials run sharp of the harmonic series, as on a
    // stiff piano string; without it the string is harmonic.
    const double rate = 192000.0;
    const float f = 1000.0f;
    const int n = 65536, begin = 9600;
    for (float stiffness : { 0.0f, 1.0f })
    {
        const Params params { { 0, pitchAt (f) }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f }, { 5, stiffness } };
        const auto out = test::renderHit ("in_cord", { rate, 256, begin + n, 1.0f, params });
        const auto windowed = hannWindowed (out, begin, n);
        const double f1 = lineNear (windowed, rate, f);
        const double stretch = lineNear (windowed, rate, 6.0 * f1 * (stiffness > 0.0f ? 1.02 : 1.0)) / (6.0 * f1);
        if (stiffness > 0.0f)
        {
            EXPECT_GT (stretch, 1.002) << "sixth partial";
        }
        else
        {
            EXPECT_NEAR (stretch, 1.0, 0.001) << "sixth partial";
        }
    }
}

//==============================================================================
class RingingRetrigger : public ::testing::TestWithParam<const char*>
{
};

TEST_P (RingingRetrigger, NewHitIsAddedIntoTheRingingBody)
{
    // The string and the handpan are linear: a retrigger while ringing keeps
    // the old vibration and adds the new pluck or strike to it, so the output
    // is the old hit ringing on plus a fresh hit.
    const char* id = GetParam();
    const int first = 12000, second = 24000;
    auto voice = test::makeVoice (id);
    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    auto head = test::renderVoice (*voice, first);
    voice->trigger (0.7f);
    const auto retriggered = test::renderVoice (*voice, second);

    auto alone = test::makeVoice (id);
    alone->prepare (48000.0, 256);
    alone->trigger (1.0f);
    const auto ringOn = test::renderVoice (*alone, first + second);
    const auto fresh = test::renderHit (id, { 48000.0, 256, second, 0.7f, {} });

    const float scale = test::peak (retriggered);
    ASSERT_GT (scale, 0.01f);
    ASSERT_GT (test::rms (ringOn, first), 0.1f * test::rms (fresh)) << "the first hit must still ring";
    for (int i = 0; i < second; ++i)
        ASSERT_NEAR (retriggered[(size_t) i], ringOn[(size_t) (first + i)] + fresh[(size_t) i], 1.0e-3f * scale) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Voices, RingingRetrigger, ::testing::Values ("in_cord", "in_pan"),
    [] (const testing::TestParamInfo<const char*>& p)
    { return std::string (p.param); });

TEST (InCord, ReadPositionRoundingOntoTheLineEndWraps)
{
    // Regression: a read position just below 0 plus the line length can round
    // up to the length itself in float, one sample past the line. Find a
    // Pitch whose loop delay (stiffness and damping 0: the line delay is
    // rate / f - 4) lies a hair above a whole number, where that happens on
    // the 2416-sample line of 48 kHz (rate / 20 + 16).
    const double rate = 48000.0, twoPi = 6.283185307179586;
    const auto pitch = machineDef (machineIndexForId ("in_cord")).info.params[0];
    float x = 0.3f;
    for (; x < 1.0f; x = std::nextafter (x, 2.0f))
    {
        const double f = paramToValue (pitch, x), w = twoPi * f / rate;
        const double p = std::atan2 (-std::sin (w), std::cos (w)) / -w;
        const float delay = (float) (rate / f - 4.0 * p);
        const float frac = delay - std::floor (delay);
        if (frac > 0.0f && frac < 1.0e-4f && (2416.0f - frac) == 2416.0f)
            break;
    }
    ASSERT_LT (x, 1.0f);

    const auto out = test::renderHit ("in_cord", { rate, 256, 4800, 1.0f, { { 0, x }, { 2, 0.0f }, { 5, 0.0f } } });
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_LT (test::peak (out), 2.0f);
}

TEST (InCord, UnpreparedVoiceStaysSilent)
{
    // The line is sized by prepare; until then a hit has nowhere to ring.
    auto voice = test::makeVoice ("in_cord");
    voice->trigger (1.0f);
    EXPECT_FALSE (voice->isActive());
    std::vector<float> out (256, 0.0f);
    voice->render (out.data(), 256);
    EXPECT_EQ (test::peak (out), 0.0f);
}

//==============================================================================
TEST (InPan, TuneBlendsHarmonicModesIntoHandpanModes)
{
    const float f = 200.0f;
    const double harmonic[] { 4.0, 5.0 }, handpan[] { 4.37, 5.81 };
    for (float tune : { 0.0f, 1.0f })
    {
        const Params params { { 0, pitchAt (f) }, { 1, 1.0f }, { 3, tune }, { 4, 1.0f }, { 5, 0.0f } };
        const auto out = test::renderHit ("in_pan", { 48000.0, 256, 40000, 1.0f, params });
        for (int mode = 0; mode < 2; ++mode)
        {
            const double atHarmonic = windowedMagnitude (out, 48000.0, f * harmonic[mode], 4800, 32768);
            const double atHandpan = windowedMagnitude (out, 48000.0, f * handpan[mode], 4800, 32768);
            if (tune > 0.0f)
            {
                EXPECT_GT (atHandpan, 20.0 * atHarmonic) << "mode " << mode + 3;
            }
            else
            {
                EXPECT_GT (atHarmonic, 20.0 * atHandpan) << "mode " << mode + 3;
            }
        }
    }
}

//==============================================================================
struct TinePartial
{
    const char* what;
    double rate;
    float pitch, bell, bark; ///< Hz, normalised, normalised
    double probeHz;
    bool sounds;
};

void PrintTo (const TinePartial& c, std::ostream* os)
{
    *os << c.what;
}

class InTinePartials : public ::testing::TestWithParam<TinePartial>
{
};

TEST_P (InTinePartials, PartialSoundsOnlyWhereItShould)
{
    const auto& c = GetParam();
    const Params params { { 0, pitchAt (c.pitch) }, { 2, 1.0f }, { 3, c.bell }, { 4, c.bark } };
    const int begin = (int) (0.03 * c.rate), n = 1 << 14;
    const auto out = test::renderHit ("in_tine", { c.rate, 256, begin + n, 1.0f, params });
    const double fundamental = windowedMagnitude (out, c.rate, c.pitch, begin, n);
    const double probe = windowedMagnitude (out, c.rate, c.probeHz, begin, n);
    ASSERT_GT (fundamental, 0.1);
    if (c.sounds)
    {
        EXPECT_GT (probe, 0.02 * fundamental);
    }
    else
    {
        EXPECT_LT (probe, 0.002 * fundamental);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, InTinePartials,
    ::testing::Values (
        TinePartial { "bell partial at 6.267 x pitch", 48000.0, 500.0f, 1.0f, 0.0f, 6.267 * 500.0, true },
        TinePartial { "no bell partial at Bell 0", 48000.0, 500.0f, 0.0f, 0.0f, 6.267 * 500.0, false },
        TinePartial { "bell partial just below 0.45 x rate", 24000.0, 1700.0f, 1.0f, 0.0f, 6.267 * 1700.0, true },
        TinePartial { "no folded bell partial above 0.45 x rate", 24000.0, 2000.0f, 1.0f, 0.0f, 24000.0 - 6.267 * 2000.0, false },
        TinePartial { "no even harmonics without bark", 48000.0, 300.0f, 0.0f, 0.0f, 600.0, false },
        TinePartial { "bark adds the second harmonic", 48000.0, 300.0f, 0.0f, 1.0f, 600.0, true }));

} // namespace
} // namespace veldo
