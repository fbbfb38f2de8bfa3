// The GR family: one table over the shaker and the tambourine (descriptors
// and defaults, a hit that sounds and ends, reproducible first hits, a
// character parameter), then what the grain voices do in particular: the grain
// clock, the reversed envelope and its tail, the mode spread and the jingles.

#include "machines/families/GrainMachines.h"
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

/** The longest grain hit: the tambourine's 2 s decay, then a 2 ms tail. */
constexpr double kLongestHitSeconds = 2.1;

using test::renderUntilSilent;

std::vector<float> hit (const char* id, const Params& params = {}, double rate = 48000.0, float velocity = 1.0f, int blockSize = 256)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, blockSize);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    return renderUntilSilent (*voice, (int) (kLongestHitSeconds * rate), blockSize);
}

/** What a character parameter moves. */
enum class Measure
{
    centroidHz,
    lengthSamples
};

struct GrainCase
{
    const char* id;
    std::vector<const char*> defaultTexts; ///< in parameter order
    int characterIndex;
    float characterLow, characterHigh;
    Measure measure;
    double minRatio; ///< measure at characterHigh over measure at characterLow
};

void PrintTo (const GrainCase& c, std::ostream* os)
{
    *os << c.id;
}

const GrainCase kGrainCases[] {
    { "gr_shake", { "203 Hz", "109 ms", "1.2 ms", "5116 Hz", "45 %", "80 %", "0 %" }, 3, 0.0f, 1.0f, Measure::centroidHz, 2.0 },
    { "gr_tamb", { "122 Hz", "129 ms", "89.5 ms", "3286 Hz", "55 %", "40 %", "85 %", "0 %" }, 1, 0.0f, 1.0f, Measure::lengthSamples, 10.0 },
};

class GrainVoice : public ::testing::TestWithParam<GrainCase>
{
};

TEST_P (GrainVoice, CarriesItsRowsDescriptorsAndDefaults)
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

TEST_P (GrainVoice, DefaultHitSoundsAtOnceScalesWithVelocityAndEnds)
{
    const auto full = hit (GetParam().id);
    const auto half = hit (GetParam().id, {}, 48000.0, 0.5f);

    ASSERT_LT ((double) full.size(), kLongestHitSeconds * 48000.0) << "the hit never ended";
    EXPECT_TRUE (test::allFinite (full));
    EXPECT_GT (test::peak (full), 0.2f);
    EXPECT_LT (test::peak (full), 2.0f);
    EXPECT_EQ (test::firstOnset (full, 1.0e-3f), 0) << "the first grain fires on the first sample";

    ASSERT_EQ (half.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;

    // The block size does not change the sound.
    const auto single = hit (GetParam().id, {}, 48000.0, 1.0f, 1);
    EXPECT_EQ (test::lastAbove (single, 0.0f), test::lastAbove (full, 0.0f));
    for (size_t i = 0; i < std::min (single.size(), full.size()); ++i)
        ASSERT_NEAR (single[i], full[i], 1.0e-6f) << "sample " << i;
}

TEST_P (GrainVoice, FirstHitAfterPrepareRepeatsAndLaterHitsDrawNewGrains)
{
    const auto& c = GetParam();
    const int maxSamples = (int) (kLongestHitSeconds * 48000.0);
    auto voice = test::makeVoice (c.id);
    const auto first = hit (c.id);

    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, maxSamples), first);
    voice->trigger (1.0f);
    const auto second = renderUntilSilent (*voice, maxSamples);
    EXPECT_NE (second, first);

    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, maxSamples), first) << "prepare restarts the seed sequence";
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, maxSamples), second);
}

TEST_P (GrainVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam().id);
}

TEST_P (GrainVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam().id, kLongestHitSeconds);
}

TEST_P (GrainVoice, CharacterParameterMovesTheSound)
{
    const auto& c = GetParam();
    const auto measure = [&] (float value)
    {
        const auto out = hit (c.id, { { c.characterIndex, value } });
        return c.measure == Measure::centroidHz ? test::spectralCentroid (out, 48000.0) : (double) out.size();
    };
    EXPECT_GT (measure (c.characterHigh), c.minRatio * measure (c.characterLow));
}

INSTANTIATE_TEST_SUITE_P (AllGrainMachines, GrainVoice, ::testing::ValuesIn (kGrainCases),
    [] (const testing::TestParamInfo<GrainCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
/** Without jitter the grains come every rate / Grains samples. Grains 0.1 is
    32.41 per second, 1480.88 samples apart: the fractional timer spaces them
    1480 or 1481 samples, on average exactly. Short grains (Grain 0) ring out
    long before the next. */
TEST (GrainShaker, WithoutJitterGrainsFollowTheirClock)
{
    const double density = paramToValue (grShakeInfo().params[0], 0.1f);
    const double spacing = 48000.0 / density;
    const auto out = hit ("gr_shake", { { 0, 0.1f }, { 1, 1.0f }, { 2, 0.0f }, { 5, 0.0f } });

    std::vector<int> grains;
    int quiet = 1000;
    for (int i = 0; i < (int) out.size(); ++i)
    {
        if (std::abs (out[(size_t) i]) > 1.0e-6f)
        {
            if (quiet >= 300)
                grains.push_back (i);
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }

    ASSERT_GE (grains.size(), 20u);
    EXPECT_EQ (grains.front(), 0);
    for (size_t k = 1; k < grains.size(); ++k)
    {
        const int gap = grains[k] - grains[k - 1];
        EXPECT_TRUE (gap == (int) std::floor (spacing) || gap == (int) std::ceil (spacing)) << "gap " << k << ": " << gap;
    }
    EXPECT_NEAR ((double) (grains.back() - grains.front()) / (double) (grains.size() - 1), spacing, 0.1);
}

/** Decay 0.5 is 189.7 ms, 9107 samples. Rev 0 ends there at 0.001 and the
    1.5 ms tail takes the last 20 dB in 24 samples; Rev 1 has swollen to 1 and
    the tail needs 80 dB, 96 samples. */
TEST (GrainShaker, RevSwellsOverTheDecayAndTheTailEndsIt)
{
    const int decaySamples = (int) (paramToValue (grShakeInfo().params[1], 0.5f) * 0.001f * 48000.0f);
    const auto forward = hit ("gr_shake", { { 1, 0.5f }, { 6, 0.0f } });
    const auto reversed = hit ("gr_shake", { { 1, 0.5f }, { 6, 1.0f } });

    EXPECT_NEAR ((double) test::lastAbove (forward, 0.0f), decaySamples + 24.0, 2.0);
    EXPECT_NEAR ((double) test::lastAbove (reversed, 0.0f), decaySamples + 96.0, 2.0);

    const int tenth = decaySamples / 10;
    EXPECT_GT (test::rms (forward, 0, tenth), 100.0f * test::rms (forward, decaySamples - tenth, decaySamples));
    EXPECT_GT (test::rms (reversed, decaySamples - tenth, decaySamples), 100.0f * test::rms (reversed, 0, tenth));
}

/** Long grains ring their modes clearly: with Spread 0 all four sit on Size,
    with Spread 1 they spread over -0.5 to +0.44 octaves and none is on it. */
TEST (GrainShaker, SpreadZeroPutsEveryModeOnSize)
{
    const double size = paramToValue (grShakeInfo().params[3], 0.5f);
    const auto peakHz = [&] (float spread)
    { return test::spectrumPeakHz (hit ("gr_shake", { { 1, 1.0f }, { 2, 1.0f }, { 3, 0.5f }, { 4, spread } }), 48000.0); };

    EXPECT_NEAR (peakHz (0.0f), size, 6.0);
    EXPECT_GT (std::abs (peakHz (1.0f) - size), 0.1 * size);
}

/** The jingles are a second bank whose grains only add: the main bank plays
    the same grains with or without them, and what Rattle adds lies between
    1.65 x Pitch x 2^(-0.425) and 1.65 x Pitch x 2^(-0.145). */
TEST (GrainTambourine, RattleAddsJinglesAbovePitch)
{
    const double pitch = paramToValue (grTambInfo().params[3], 0.5f);
    const auto without = hit ("gr_tamb", { { 5, 0.0f } });
    const auto with = hit ("gr_tamb", { { 5, 1.0f } });
    ASSERT_EQ (with.size(), without.size());

    std::vector<float> jingles (with.size());
    for (size_t i = 0; i < with.size(); ++i)
        jingles[i] = with[i] - without[i];
    EXPECT_GT (test::rms (jingles), 0.1f * test::rms (without));
    const double jinglePeak = test::spectrumPeakHz (jingles, 48000.0);
    EXPECT_GT (jinglePeak, 1.65 * pitch * std::pow (2.0, -0.425) * 0.95);
    EXPECT_LT (jinglePeak, 1.65 * pitch * std::pow (2.0, -0.145) * 1.05);
}

} // namespace
} // namespace veldo
