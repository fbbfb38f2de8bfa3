// The WG family: one table over the stick and the tube (descriptors and
// defaults, a hit that sounds and ends, reproducible first hits, a character
// parameter), then what the waveguides do in particular: an unprepared voice
// stays silent, the loop is tuned to Pitch over the whole range, loses 60 dB
// over Decay, Pos places the strike and Stiff disperses the partials.

#include "machines/families/WaveguideMachines.h"
#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"
#include "support/VoiceChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace veldo
{
namespace
{

using Params = std::vector<std::pair<int, float>>;

/** The longest waveguide hit in samples: the loop dies within 1.25 x the
    5 s Decay, then the peak follower releases from at most 1 down to 1e-4 by
    0.99995 per sample, which takes 184206 samples at any rate. */
int longestHit (double rate)
{
    return (int) (6.5 * rate) + 184206;
}

using test::renderUntilSilent;

std::vector<float> hit (const char* id, const Params& params = {}, double rate = 48000.0, float velocity = 1.0f)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, 256);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    return renderUntilSilent (*voice, longestHit (rate));
}

/** The normalised Pitch that gives hz on a machine's exponential descriptor. */
float pitchFor (const char* id, double hz)
{
    const auto d = test::makeVoice (id)->getInfo().params[0];
    return (float) (std::log (hz / d.minValue) / std::log ((double) d.maxValue / d.minValue));
}

/** Normalised correlation of n samples from begin with the same n samples lag later. */
double correlation (const std::vector<float>& x, int begin, int n, int lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int i = begin; i < begin + n; ++i)
    {
        const double a = x[(size_t) i], b = x[(size_t) (i + lag)];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xy / std::sqrt (xx * yy);
}

/** What a character parameter moves. */
enum class Measure
{
    centroidHz,
    lateRms ///< RMS from 0.3 to 0.5 s
};

struct WaveguideCase
{
    const char* id;
    std::vector<const char*> defaultTexts; ///< in parameter order
    double defaultPeriod; ///< samples at 48 kHz of the default pitch
    int characterIndex;
    float characterLow, characterHigh;
    Measure measure;
    double minRatio; ///< measure at characterHigh over measure at characterLow
};

void PrintTo (const WaveguideCase& c, std::ostream* os)
{
    *os << c.id;
}

const WaveguideCase kWaveguideCases[] {
    { "wg_stick", { "591 Hz", "75.8 ms", "45 %", "28 %", "55 %", "10 %", "2484 Hz" }, 48000.0 / 591.2, 6, 0.0f, 1.0f, Measure::centroidHz, 2.0 },
    { "wg_tube", { "109 Hz", "533 ms", "45 %", "28 %", "55 %", "0 %", "2484 Hz" }, 48000.0 / 109.4, 1, 0.0f, 1.0f, Measure::lateRms, 100.0 },
};

class WaveguideVoice : public ::testing::TestWithParam<WaveguideCase>
{
};

TEST_P (WaveguideVoice, CarriesItsRowsDescriptorsAndDefaults)
{
    const auto& c = GetParam();
    const auto info = test::makeVoice (c.id)->getInfo();
    const auto& row = machineDef (machineIndexForId (c.id)).info;

    ASSERT_EQ (info.count, (int) c.defaultTexts.size());
    ASSERT_EQ (row.count, info.count);
    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        EXPECT_STREQ (d.id, row.params[(size_t) i].id);
        EXPECT_EQ (d.minValue, row.params[(size_t) i].minValue);
        EXPECT_EQ (d.maxValue, row.params[(size_t) i].maxValue);
        EXPECT_EQ (paramValueText (d, d.defaultValue), juce::String (c.defaultTexts[(size_t) i])) << d.id;
    }
}

TEST_P (WaveguideVoice, DefaultHitSoundsAfterOnePeriodScalesWithVelocityAndEnds)
{
    const auto& c = GetParam();
    const auto full = hit (c.id);
    const auto half = hit (c.id, {}, 48000.0, 0.5f);

    ASSERT_LT ((int) full.size(), longestHit (48000.0)) << "the hit never ended";
    EXPECT_TRUE (test::allFinite (full));
    EXPECT_GT (test::peak (full), 0.2f);
    EXPECT_LT (test::peak (full), 2.0f);

    // The strike enters the loop and comes out one period later.
    const int onset = test::firstOnset (full, 1.0e-3f);
    EXPECT_GE (onset, (int) c.defaultPeriod - 2);
    EXPECT_LE (onset, (int) c.defaultPeriod + 48);

    ASSERT_EQ (half.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;
}

TEST_P (WaveguideVoice, FirstHitAfterPrepareRepeatsAndLaterHitsDrawNewNoise)
{
    const auto& c = GetParam();
    const int maxSamples = longestHit (48000.0);
    auto voice = test::makeVoice (c.id);
    const auto first = hit (c.id);

    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, maxSamples), first);
    voice->trigger (1.0f);
    const auto second = renderUntilSilent (*voice, maxSamples);
    EXPECT_NE (second, first);

    // A hit that interrupts a ringing one starts from a cleared loop and comb.
    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    std::vector<float> ringing (2000, 0.0f);
    voice->render (ringing.data(), 2000);
    ASSERT_TRUE (voice->isActive());
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, maxSamples), second);
}

TEST_P (WaveguideVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam().id, 2048);
}

/** Fault guarded: a voice used before prepare has empty buffers; it must not
    read them. */
TEST_P (WaveguideVoice, UnpreparedVoiceDoesNothing)
{
    auto voice = test::makeVoice (GetParam().id);
    voice->trigger (1.0f);
    EXPECT_FALSE (voice->isActive());
    std::vector<float> buffer (512, 0.125f);
    voice->render (buffer.data(), 512);
    for (float s : buffer)
        ASSERT_EQ (s, 0.125f);

    // Once prepared it plays its usual first hit.
    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, longestHit (48000.0)), hit (GetParam().id));
}

TEST_P (WaveguideVoice, ExtremeSettingsStayFiniteAndEnd)
{
    // 8 kHz puts the stick's top pitch below a period of two samples.
    for (const double rate : { 8000.0, 48000.0, 192000.0 })
        for (const float value : { 0.0f, 1.0f })
        {
            Params params;
            for (int i = 0; i < 8; ++i)
                params.emplace_back (i, value);
            const auto out = hit (GetParam().id, params, rate);
            SCOPED_TRACE (testing::Message() << "rate " << rate << ", all parameters at " << value);
            EXPECT_TRUE (test::allFinite (out));
            EXPECT_LT (test::peak (out), 4.0f);
            EXPECT_LT ((int) out.size(), longestHit (rate)) << "the hit never ended";
        }
}

TEST_P (WaveguideVoice, CharacterParameterMovesTheSound)
{
    const auto& c = GetParam();
    const auto measure = [&] (float value)
    {
        const auto out = hit (c.id, { { c.characterIndex, value } });
        return c.measure == Measure::centroidHz ? test::spectralCentroid (out, 48000.0) : (double) test::rms (out, 14400, 24000);
    };
    EXPECT_GT (measure (c.characterHigh), c.minRatio * measure (c.characterLow));
}

INSTANTIATE_TEST_SUITE_P (AllWaveguideMachines, WaveguideVoice, ::testing::ValuesIn (kWaveguideCases),
    [] (const testing::TestParamInfo<WaveguideCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
struct TuningCase
{
    const char* id;
    double rate;
    float pitch; ///< normalised
};

/** Damp 0 and Stiff 0 leave the loop a plain delay: its output repeats after
    one period, rate / Pitch samples, from the pitch floor (which sizes the
    buffer) to the top, at any rate. */
TEST (WaveguideLoop, RepeatsAfterOnePeriodOfPitch)
{
    const TuningCase cases[] {
        { "wg_stick", 44100.0, 0.0f },
        { "wg_stick", 48000.0, 0.5f },
        { "wg_stick", 44100.0, 1.0f },
        { "wg_stick", 192000.0, 0.0f },
        { "wg_tube", 44100.0, 0.0f },
        { "wg_tube", 192000.0, 0.0f },
        { "wg_tube", 48000.0, 0.5f },
        { "wg_tube", 44100.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto info = test::makeVoice (c.id)->getInfo();
        const double period = c.rate / paramToValue (info.params[0], c.pitch);
        const auto out = hit (c.id, { { 0, c.pitch }, { 2, 0.0f }, { 5, 0.0f } }, c.rate);
        SCOPED_TRACE (testing::Message() << c.id << " at " << c.rate << " Hz, period " << period);

        const int begin = (int) (c.rate * 0.01 + period);
        const int n = (int) (2.0 * period) + 200;
        int best = 0;
        double bestCorrelation = -2.0;
        for (int lag = (int) (0.6 * period); lag <= (int) (1.4 * period) + 1; ++lag)
        {
            const double r = correlation (out, begin, n, lag);
            if (r > bestCorrelation)
            {
                bestCorrelation = r;
                best = lag;
            }
        }
        EXPECT_NEAR ((double) best, period, 1.0);
        EXPECT_GT (bestCorrelation, 0.9);
    }
}

/** With Damp 0 and an integer period (the tube at 96 Hz: 500 samples) the
    loop loses exactly 60 dB over Decay. */
TEST (WaveguideLoop, LosesSixtyDecibelsOverDecay)
{
    const float decay = 0.5f;
    const double decayMs = paramToValue (wgTubeInfo().params[1], decay);
    const auto out = hit ("wg_tube", { { 0, pitchFor ("wg_tube", 96.0) }, { 1, decay }, { 2, 0.0f }, { 4, 1.0f } });

    const double dropDb = 20.0 * std::log10 (test::rms (out, 4800, 9600) / test::rms (out, 24000, 28800));
    EXPECT_NEAR (dropDb, 60.0 * 400.0 / decayMs, 1.5);
}

/** Pos 1 strikes the middle: the comb delay of half a period cancels every
    even partial. The stick at 800 Hz has a period of 60 samples. */
TEST (WaveguideLoop, PosOneCancelsTheEvenPartials)
{
    const auto partials = [] (float pos)
    {
        const auto out = hit ("wg_stick", { { 0, pitchFor ("wg_stick", 800.0) }, { 2, 0.0f }, { 3, pos }, { 5, 0.0f } });
        double even = 0.0, odd = 0.0;
        for (int k = 1; k <= 10; ++k)
            (k % 2 == 0 ? even : odd) += test::magnitudeAt (out, 48000.0, 800.0 * k);
        return std::make_pair (even, odd);
    };
    const auto middle = partials (1.0f);
    const auto end = partials (0.0f);
    EXPECT_LT (middle.first, 0.02 * middle.second);
    EXPECT_GT (end.first, 0.5 * end.second);
}

TEST (WaveguideLoop, StiffDispersesThePartialsOffThePeriod)
{
    const double period = 48000.0 / 800.0;
    const auto periodicity = [&] (float stiff)
    {
        const auto out = hit ("wg_stick", { { 0, pitchFor ("wg_stick", 800.0) }, { 2, 0.0f }, { 5, stiff } });
        return correlation (out, 600, 400, (int) period);
    };
    EXPECT_GT (periodicity (0.0f), 0.99);
    EXPECT_LT (periodicity (1.0f), 0.5);
}

} // namespace
} // namespace veldo
