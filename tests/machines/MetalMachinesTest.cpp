// The MT family: one table over the two hats and the cymbal (descriptors and
// defaults, a hit that sounds and ends, reproducible first hits, a character
// parameter), then what the metal voices do in particular: the hats' 40 ms
// tick and Metal blend, the cymbal's stop time, upper cluster and ping.

#include "machines/families/MetalMachines.h"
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

/** The longest metal hit: the cymbal's 6 s decay stops after 8 s. */
constexpr double kLongestHitSeconds = 8.1;
constexpr int kLongestHit = (int) (kLongestHitSeconds * 48000.0);

using test::renderUntilSilent;

std::vector<float> hit (const char* id, const Params& params = {}, double rate = 48000.0, float velocity = 1.0f)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, 256);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    return renderUntilSilent (*voice, (int) (kLongestHitSeconds * rate));
}

/** What a character parameter moves. */
enum class Measure
{
    centroidHz,
    lengthSamples
};

struct MetalCase
{
    const char* id;
    std::vector<const char*> defaultTexts; ///< in parameter order
    bool drawsNoise; ///< later hits differ from the first
    int characterIndex;
    float characterLow, characterHigh;
    Measure measure;
    double minRatio; ///< measure at characterHigh over measure at characterLow
};

void PrintTo (const MetalCase& c, std::ostream* os)
{
    *os << c.id;
}

const MetalCase kMetalCases[] {
    { "mt_hat", { "704 Hz", "18 %", "57.1 ms", "80 %", "1901 Hz", "14159 Hz" }, true, 1, 0.0f, 1.0f, Measure::lengthSamples, 1.4 },
    { "mt_open", { "704 Hz", "85 %", "377 ms", "80 %", "1901 Hz", "14159 Hz" }, true, 2, 0.2f, 0.8f, Measure::lengthSamples, 3.0 },
    { "mt_cym", { "345 Hz", "924 ms", "35 %", "70 %", "50 %", "40 %", "464 Hz" }, false, 0, 0.0f, 1.0f, Measure::centroidHz, 1.3 },
};

class MetalVoice : public ::testing::TestWithParam<MetalCase>
{
};

TEST_P (MetalVoice, CarriesItsRowsDescriptorsAndDefaults)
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

TEST_P (MetalVoice, DefaultHitSoundsAtOnceScalesWithVelocityAndEnds)
{
    const auto full = hit (GetParam().id);
    const auto half = hit (GetParam().id, {}, 48000.0, 0.5f);

    ASSERT_LT ((int) full.size(), kLongestHit) << "the hit never ended";
    EXPECT_TRUE (test::allFinite (full));
    EXPECT_GT (test::peak (full), 0.1f);
    EXPECT_LT (test::peak (full), 2.0f);
    EXPECT_EQ (test::firstOnset (full, 1.0e-3f), 0) << "the cluster starts on the first sample";

    ASSERT_EQ (half.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;
}

TEST_P (MetalVoice, FirstHitAfterPrepareRepeats)
{
    const auto& c = GetParam();
    auto voice = test::makeVoice (c.id);
    const auto first = hit (c.id);

    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, kLongestHit), first);
    voice->trigger (1.0f);
    const auto second = renderUntilSilent (*voice, kLongestHit);
    if (c.drawsNoise)
        EXPECT_NE (second, first) << "the second hit draws new noise";
    else
        EXPECT_EQ (second, first) << "every cymbal hit restarts the same oscillators";

    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, kLongestHit), first) << "prepare restarts the seed sequence";
}

TEST_P (MetalVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam().id);
}

TEST_P (MetalVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam().id, kLongestHitSeconds);
}

TEST_P (MetalVoice, CharacterParameterMovesTheSound)
{
    const auto& c = GetParam();
    const auto measure = [&] (float value)
    {
        const auto out = hit (c.id, { { c.characterIndex, value } });
        return c.measure == Measure::centroidHz ? test::spectralCentroid (out, 48000.0) : (double) out.size();
    };
    EXPECT_GT (measure (c.characterHigh), c.minRatio * measure (c.characterLow));
}

INSTANTIATE_TEST_SUITE_P (AllMetalMachines, MetalVoice, ::testing::ValuesIn (kMetalCases),
    [] (const testing::TestParamInfo<MetalCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
/** The tick falls 60 dB in 40 ms; with Gap 0 the hit ends when it reaches
    1e-4, 4/3 x 40 ms = 2560 samples at 48 kHz, whatever Decay is. */
TEST (MetalHats, GapZeroIsTheTickAloneWhateverTheDecay)
{
    for (const char* id : { "mt_hat", "mt_open" })
        for (const float decay : { 0.0f, 1.0f })
        {
            const auto out = hit (id, { { 1, 0.0f }, { 2, decay } });
            SCOPED_TRACE (testing::Message() << id << ", Decay " << decay);
            EXPECT_NEAR ((double) test::lastAbove (out, 0.0f), 2559.0, 2.0);
        }
}

TEST (MetalHats, MetalBlendsTheSquaresWithNoise)
{
    const auto firstAndSecond = [] (float metal)
    {
        auto voice = test::makeVoice ("mt_hat");
        voice->prepare (48000.0, 256);
        voice->setParam (3, metal);
        voice->trigger (1.0f);
        auto first = renderUntilSilent (*voice, kLongestHit);
        voice->trigger (1.0f);
        auto second = renderUntilSilent (*voice, kLongestHit);
        return std::make_pair (first, second);
    };
    const auto largestDifference = [] (const std::pair<std::vector<float>, std::vector<float>>& hits)
    {
        float d = 0.0f;
        for (size_t i = 0; i < std::min (hits.first.size(), hits.second.size()); ++i)
            d = std::max (d, std::abs (hits.first[i] - hits.second[i]));
        return d;
    };

    // Metal 1 is the squares alone: every hit alike, whatever its seed.
    EXPECT_LT (largestDifference (firstAndSecond (1.0f)), 1.0e-5f);
    EXPECT_GT (largestDifference (firstAndSecond (0.8f)), 0.01f);
    EXPECT_GT (largestDifference (firstAndSecond (0.0f)), 0.05f);
}

/** With Decay at its minimum of 200 ms the main envelope reaches 1e-4 after
    4/3 x 200 ms = 12800 samples at 48 kHz. */
TEST (MetalCymbal, StopsWhenTheMainEnvelopeHasFallen80Decibels)
{
    const auto out = hit ("mt_cym", { { 1, 0.0f } });
    EXPECT_NEAR ((double) out.size(), 12800.0, 256.0);
    EXPECT_NEAR ((double) test::lastAbove (out, 0.0f), 12799.0, 3.0);
}

TEST (MetalCymbal, TopSetsTheUpperClusterAndPeakThePing)
{
    // Size 0.5: 424.3 Hz; Ttun 0.5 stretches the upper ratios by 1.075.
    const double size = 150.0 * std::sqrt (8.0);
    const Params plain { { 0, 0.5f }, { 2, 0.0f }, { 5, 0.0f } };
    const auto withTop = [&] (float top)
    {
        auto p = plain;
        p.emplace_back (3, top);
        return hit ("mt_cym", p);
    };
    const auto full = withTop (1.0f);
    const auto none = withTop (0.0f);
    const double upper = 3.06 * 1.075 * size; // the middle square of the upper cluster
    const double lower = size;
    EXPECT_GT (test::magnitudeAt (full, 48000.0, upper, 0, 24000), 10.0 * test::magnitudeAt (none, 48000.0, upper, 0, 24000));
    EXPECT_GT (test::magnitudeAt (none, 48000.0, lower, 0, 24000), 0.5 * test::magnitudeAt (full, 48000.0, lower, 0, 24000));

    // The ping is a resonance at seven times the size that falls 60 dB in
    // 30 ms: what Peak adds, measured as the difference of two hits.
    auto pinged = plain;
    pinged.back() = { 5, 1.0f };
    const auto ping = hit ("mt_cym", pinged);
    const auto noPing = hit ("mt_cym", plain);
    ASSERT_EQ (ping.size(), noPing.size());
    std::vector<float> added (ping.size());
    for (size_t i = 0; i < ping.size(); ++i)
        added[i] = ping[i] - noPing[i];
    // Its strongest partial lies within the band of q 9 (f2 / 9 wide); the
    // fifth harmonic of the second square, 3053 Hz, is the one it picks.
    EXPECT_NEAR (test::spectrumPeakHz (added, 48000.0, 20.0, 12), 7.0 * size, 7.0 * size / 18.0);
    EXPECT_GT (test::rms (added, 0, 480), 0.02f);
    EXPECT_LT (test::rms (added, 1440, 1920), 0.01f * test::rms (added, 0, 480));
}

} // namespace
} // namespace veldo
