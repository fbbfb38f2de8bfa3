// The HY family: one table over the kick and the wood (descriptors and
// defaults, a hit that sounds and ends, reproducible first hits, a character
// parameter), then what the hybrids do in particular: the kick's harmonic
// shaping, bend limit and click, the wood's second knock.

#include "machines/families/HybridMachines.h"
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

/** The longest hybrid hit: the kick's 1.2 s decay stops after 1.6 s; the
    wood's second knock comes at most 160 ms late. */
constexpr double kLongestHitSeconds = 1.7;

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
    peakHz,
    lengthSamples
};

struct HybridCase
{
    const char* id;
    std::vector<const char*> defaultTexts; ///< in parameter order
    int characterIndex;
    float characterLow, characterHigh;
    Measure measure;
    double minRatio; ///< measure at characterHigh over measure at characterLow
};

void PrintTo (const HybridCase& c, std::ostream* os)
{
    *os << c.id;
}

const HybridCase kHybridCases[] {
    { "hy_kick", { "43.1 Hz", "21.6 st", "231 ms", "30 %", "4.6 ms", "25 %", "20 %" }, 0, 0.0f, 1.0f, Measure::peakHz, 3.5 },
    { "hy_wood", { "623 Hz", "23.7 ms", "40 %", "25 %", "0 %", "26.5 ms" }, 1, 0.0f, 1.0f, Measure::lengthSamples, 20.0 },
};

class HybridVoice : public ::testing::TestWithParam<HybridCase>
{
};

TEST_P (HybridVoice, CarriesItsRowsDescriptorsAndDefaults)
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

TEST_P (HybridVoice, DefaultHitSoundsAtOnceScalesWithVelocityAndEnds)
{
    const auto full = hit (GetParam().id);
    const auto half = hit (GetParam().id, {}, 48000.0, 0.5f);

    ASSERT_LT ((double) full.size(), kLongestHitSeconds * 48000.0) << "the hit never ended";
    EXPECT_TRUE (test::allFinite (full));
    EXPECT_GT (test::peak (full), 0.2f);
    EXPECT_LT (test::peak (full), 2.0f);
    EXPECT_LT (test::firstOnset (full, 1.0e-3f), 4);

    ASSERT_EQ (half.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;

    // The block size does not change the sound.
    const auto single = hit (GetParam().id, {}, 48000.0, 1.0f, 1);
    EXPECT_EQ (test::lastAbove (single, 0.0f), test::lastAbove (full, 0.0f));
    for (size_t i = 0; i < std::min (single.size(), full.size()); ++i)
        ASSERT_NEAR (single[i], full[i], 1.0e-6f) << "sample " << i;
}

TEST_P (HybridVoice, FirstHitAfterPrepareRepeatsAndLaterHitsDrawNewNoise)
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

TEST_P (HybridVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam().id);
}

TEST_P (HybridVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam().id, kLongestHitSeconds);
}

TEST_P (HybridVoice, CharacterParameterMovesTheSound)
{
    const auto& c = GetParam();
    const auto measure = [&] (float value)
    {
        const auto out = hit (c.id, { { c.characterIndex, value } });
        return c.measure == Measure::peakHz ? test::spectrumPeakHz (out, 48000.0) : (double) out.size();
    };
    EXPECT_GT (measure (c.characterHigh), c.minRatio * measure (c.characterLow));
}

INSTANTIATE_TEST_SUITE_P (AllHybridMachines, HybridVoice, ::testing::ValuesIn (kHybridCases),
    [] (const testing::TestParamInfo<HybridCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
/** The kick at Pitch 1 (110 Hz) without bend, noise or click. */
const Params kPlainKick { { 0, 1.0f }, { 1, 0.0f }, { 3, 0.0f }, { 6, 0.0f } };

TEST (HybridKick, HarmAddsTheSecondToFourthHarmonicsAtTheSameLevel)
{
    // Decay 1.2 s, measured over the whole hit: a long, smooth decay that
    // leaves little leakage between harmonics.
    const auto withHarm = [] (float harm)
    {
        auto p = kPlainKick;
        p.insert (p.end(), { { 2, 1.0f }, { 5, harm } });
        return hit ("hy_kick", p);
    };
    const auto pure = withHarm (0.0f);
    const auto shaped = withHarm (1.0f);
    const auto ratio = [&] (const std::vector<float>& x, int n)
    { return test::magnitudeAt (x, 48000.0, 110.0 * n) / test::magnitudeAt (x, 48000.0, 110.0); };

    EXPECT_NEAR (test::spectrumPeakHz (pure, 48000.0), 110.0, 3.0);
    for (int n = 2; n <= 4; ++n)
    {
        EXPECT_LT (ratio (pure, n), 0.01) << "harmonic " << n;
        EXPECT_GT (ratio (shaped, n), 0.2) << "harmonic " << n;
    }

    // The norm 1 / sqrt(1.6525) keeps the shaped sine's power.
    EXPECT_NEAR (test::rms (shaped) / test::rms (pure), 1.0, 0.05);
}

/** Bend lasts a quarter of Decay but never more than 60 ms: with Decay at
    1.2 s and four octaves of bend the pitch has settled 100 ms in. */
TEST (HybridKick, BendTimeNeverExceedsSixtyMilliseconds)
{
    auto p = kPlainKick;
    p.insert (p.end(), { { 1, 1.0f }, { 2, 1.0f }, { 5, 0.0f } });
    const auto out = hit ("hy_kick", p);
    EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0, 20.0, 13, 4800), 110.0, 6.0);
    EXPECT_GT (test::spectrumPeakHz (out, 48000.0, 20.0, 9, 0), 300.0) << "it does bend";
}

TEST (HybridKick, ClickIsAShortFourKilohertzBurst)
{
    auto p = kPlainKick;
    p.back() = { 6, 1.0f };
    const auto clicked = hit ("hy_kick", p);
    const auto plain = hit ("hy_kick", kPlainKick);
    ASSERT_EQ (clicked.size(), plain.size());
    std::vector<float> click (clicked.size());
    for (size_t i = 0; i < click.size(); ++i)
        click[i] = clicked[i] - plain[i];

    // At most 0.655 x 0.45, falling 60 dB in 1.5 ms (72 samples).
    EXPECT_GT (test::peak (click), 0.2f);
    EXPECT_LE (test::peak (click), 0.655f * 0.45f);
    const auto magnitude = [&] (double hz)
    { return test::magnitudeAt (click, 48000.0, hz, 0, 96); };
    for (const double hz : { 1000.0, 2000.0, 3000.0, 5000.0, 6000.0, 8000.0 })
        EXPECT_GT (magnitude (4000.0), magnitude (hz)) << hz << " Hz";
    EXPECT_GT (magnitude (4000.0), 2.0 * magnitude (1000.0));
    EXPECT_GT (magnitude (4000.0), 2.0 * magnitude (8000.0));
    EXPECT_LT (test::peak (click, 96), 1.0e-3f * 0.655f);
}

TEST (HybridKick, EveryHitAdvancesTheNoiseSeedEvenWithoutNoise)
{
    auto voice = test::makeVoice ("hy_kick");
    voice->prepare (48000.0, 256);
    voice->setParam (3, 0.0f);
    voice->trigger (1.0f);
    renderUntilSilent (*voice, 96000);
    voice->setParam (3, 1.0f);
    voice->trigger (1.0f);
    const auto afterSilentNoise = renderUntilSilent (*voice, 96000);

    auto reference = test::makeVoice ("hy_kick");
    reference->prepare (48000.0, 256);
    reference->setParam (3, 1.0f);
    reference->trigger (1.0f);
    const auto firstNoise = renderUntilSilent (*reference, 96000);
    reference->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*reference, 96000), afterSilentNoise);
    EXPECT_NE (firstNoise, afterSilentNoise);
}

//==============================================================================
/** Dual 0.5 with D Time 8 ms at 48 kHz: 384 samples to wait, so the second
    knock starts on the 384th sample of the hit, index 383. */
TEST (HybridWood, SecondKnockStartsOnItsExactSampleAtDualLevel)
{
    const Params clean { { 3, 0.0f }, { 5, 0.0f } };
    auto dual = clean;
    dual.emplace_back (4, 0.5f);
    const auto single = hit ("hy_wood", clean);
    const auto twice = hit ("hy_wood", dual);

    for (size_t i = 0; i < 383; ++i)
        ASSERT_EQ (twice[i], single[i]) << "sample " << i;
    EXPECT_NE (twice[383], single[383]);

    // The second knock restarts the phase and takes over the envelope: the
    // first knock again, at half level, until it falls below the stop level.
    const int end = test::lastAbove (twice, 0.0f);
    ASSERT_GT (end, 383 + test::lastAbove (single, 0.0f) / 2);
    for (int k = 0; 383 + k <= end; ++k)
        ASSERT_NEAR (twice[(size_t) (383 + k)], 0.5f * single[(size_t) k], 1.0e-7f) << "sample " << k << " of the second knock";
}

TEST (HybridWood, SecondKnockHasFreshNoise)
{
    const Params noisy { { 3, 1.0f }, { 4, 1.0f }, { 5, 0.0f }, { 1, 1.0f } };
    auto tonal = noisy;
    tonal.front() = { 3, 0.0f };
    const auto withNoise = hit ("hy_wood", noisy);
    const auto without = hit ("hy_wood", tonal);
    ASSERT_EQ (withNoise.size(), without.size());

    // The noise of each knock, as the difference of the two hits.
    float largest = 0.0f;
    for (size_t k = 0; k < 300; ++k)
    {
        const float firstNoise = withNoise[k] - without[k];
        const float secondNoise = withNoise[383 + k] - without[383 + k];
        largest = std::max (largest, std::abs (secondNoise - firstNoise));
    }
    EXPECT_GT (largest, 0.05f);
}

TEST (HybridWood, StaysActiveWhileTheSecondKnockIsPending)
{
    // The first knock (8 ms) dies after about 512 samples; the second comes
    // after 160 ms, 7680 samples.
    auto voice = test::makeVoice ("hy_wood");
    voice->prepare (48000.0, 256);
    for (const auto& [index, value] : Params { { 1, 0.0f }, { 4, 1.0f }, { 5, 1.0f } })
        voice->setParam (index, value);
    voice->trigger (1.0f);
    const auto out = renderUntilSilent (*voice, 48000);

    EXPECT_LT (test::lastAbove (std::vector<float> (out.begin(), out.begin() + 7679), 1.0e-4f), 600);
    EXPECT_EQ (test::firstOnset (std::vector<float> (out.begin() + 7000, out.end()), 1.0e-3f) + 7000, 7679);
    EXPECT_LT (out.size(), 7680u + 1024u);
    EXPECT_FALSE (voice->isActive());
}

} // namespace
} // namespace veldo
