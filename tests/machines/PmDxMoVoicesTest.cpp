// Behaviour every voice of the PM, DX and MO families shares, one table over
// the eleven machines: the voice carries its row's descriptors and defaults,
// a hit sounds at once and ends by itself, velocity scales it, first hits
// after prepare repeat while later hits draw new noise, the block size does
// not matter, render adds, extreme settings stay finite and end, and one
// character parameter per machine moves what it should.

#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"
#include "support/VoiceChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace veldo
{
namespace
{

using test::allFinite;
using test::peak;

/** The longest hit of these machines: the plate's 6 s decay reaches the 1e-4
    stop level after 8 s. */
constexpr double kLongestHitSeconds = 8.5;

using test::renderUntilSilent;

using Params = std::vector<std::pair<int, float>>;

std::vector<float> hitAt (const char* id, double rate, float velocity, const Params& params = {}, int blockSize = 256)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, blockSize);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    return renderUntilSilent (*voice, (int) (kLongestHitSeconds * rate), blockSize);
}

enum class Measure
{
    centroidHz, ///< spectral centroid of the hit
    peakHz, ///< strongest frequency of the hit
    lengthSamples ///< samples until the voice stops
};

double measure (Measure m, const std::vector<float>& hit)
{
    switch (m)
    {
        case Measure::centroidHz:
            return test::spectralCentroid (hit, 48000.0);
        case Measure::peakHz:
            return test::spectrumPeakHz (hit, 48000.0);
        case Measure::lengthSamples:
            return (double) hit.size();
    }
    return 0.0;
}

struct VoiceCase
{
    const char* id;
    int paramCount;
    bool usesNoise; ///< later hits draw new noise
    // The character parameter: moving it from `from` to `to` multiplies the
    // measure by at least `factor`.
    const char* character;
    int index;
    float from, to;
    Measure what;
    double factor;
};

void PrintTo (const VoiceCase& c, std::ostream* os)
{
    *os << c.id;
}

const VoiceCase kCases[] {
    { "pm_bell", 6, false, "Tone brightens the bell", 2, 0.1f, 0.9f, Measure::centroidHz, 1.5 },
    { "pm_clave", 4, true, "Pitch tunes the clave", 0, 0.2f, 0.8f, Measure::peakHz, 2.0 },
    { "pm_conga", 6, true, "Slap adds noise", 4, 0.0f, 1.0f, Measure::centroidHz, 1.5 },
    { "pm_shaker", 5, true, "Body takes the shaker an octave down", 4, 1.0f, 0.0f, Measure::centroidHz, 1.3 },
    { "pm_rim", 5, true, "Decay lengthens the rim", 3, 0.1f, 0.9f, Measure::lengthSamples, 3.0 },
    { "pm_tom", 7, true, "Pitch tunes the tom", 0, 0.2f, 0.8f, Measure::peakHz, 2.0 },
    { "dx_kick", 7, true, "Dist adds harmonics", 4, 0.0f, 1.0f, Measure::centroidHz, 1.5 },
    { "dx_snare", 8, true, "Balance moves from sines to noise", 7, 0.0f, 1.0f, Measure::centroidHz, 2.0 },
    { "dx_tom", 6, false, "Dist adds harmonics", 4, 0.0f, 1.0f, Measure::centroidHz, 1.5 },
    { "mo_drum", 7, true, "Pitch tunes the skin", 0, 0.2f, 0.8f, Measure::peakHz, 2.0 },
    { "mo_plate", 6, true, "Decay lengthens the plate", 2, 0.1f, 0.9f, Measure::lengthSamples, 3.0 },
};

class PmDxMoVoice : public ::testing::TestWithParam<VoiceCase>
{
};

TEST_P (PmDxMoVoice, CarriesItsRowDescriptorsAndStartsAtTheirDefaults)
{
    const auto& c = GetParam();
    const auto voice = test::makeVoice (c.id);
    const auto info = voice->getInfo();
    const auto& row = machineDef (machineIndexForId (c.id)).info;

    ASSERT_EQ (info.count, c.paramCount);
    ASSERT_EQ (row.count, c.paramCount);
    Params defaults;
    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        const auto& r = row.params[(size_t) i];
        EXPECT_STREQ (d.id, r.id);
        EXPECT_EQ (paramValueText (d, d.defaultValue), paramValueText (r, r.defaultValue)) << d.id;
        EXPECT_EQ (paramValueText (d, 1.0f), paramValueText (r, 1.0f)) << d.id;
        defaults.emplace_back (i, d.defaultValue);
    }

    // A new voice holds the defaults: setting them changes nothing, and so do
    // the indices beyond its count that the engine also sends.
    for (int i = info.count; i < 8; ++i)
        defaults.emplace_back (i, 0.9f);
    defaults.emplace_back (-1, 0.9f);
    const auto fresh = hitAt (c.id, 48000.0, 1.0f);
    EXPECT_EQ (hitAt (c.id, 48000.0, 1.0f, defaults), fresh);

    // Moving any parameter away from its default changes the hit.
    for (int i = 0; i < info.count; ++i)
    {
        const float d = info.params[(size_t) i].defaultValue;
        EXPECT_NE (hitAt (c.id, 48000.0, 1.0f, { { i, d < 0.5f ? d + 0.4f : d - 0.4f } }), fresh) << info.params[(size_t) i].id;
    }
}

TEST_P (PmDxMoVoice, DefaultHitSoundsAtOnceAndEndsByItself)
{
    auto voice = test::makeVoice (GetParam().id);
    voice->prepare (48000.0, 256);
    EXPECT_FALSE (voice->isActive());
    voice->trigger (1.0f);
    EXPECT_TRUE (voice->isActive());

    const auto out = renderUntilSilent (*voice, (int) (kLongestHitSeconds * 48000.0));
    EXPECT_FALSE (voice->isActive()) << "the hit never ended";
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peak (out), 0.1f);
    EXPECT_LT (peak (out), 2.0f);
    const int onset = test::firstOnset (out, 1.0e-3f);
    EXPECT_GE (onset, 0);
    EXPECT_LT (onset, 96) << "a hit starts within 2 ms";

    // Once stopped the voice adds nothing, and a short or empty render is harmless.
    std::vector<float> after (64, 0.125f);
    voice->render (after.data(), 64);
    voice->render (after.data(), 0);
    for (float s : after)
        ASSERT_EQ (s, 0.125f);
}

TEST_P (PmDxMoVoice, VelocityScalesTheHitAndIsLimitedToZeroToOne)
{
    const char* id = GetParam().id;
    const auto full = hitAt (id, 48000.0, 1.0f);
    const auto half = hitAt (id, 48000.0, 0.5f);

    ASSERT_EQ (half.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;
    EXPECT_EQ (hitAt (id, 48000.0, 2.0f), full);

    // A silent hit still runs its envelopes to the end.
    const auto none = hitAt (id, 48000.0, 0.0f);
    EXPECT_EQ (none.size(), full.size());
    EXPECT_EQ (peak (none), 0.0f);
    EXPECT_EQ (peak (hitAt (id, 48000.0, std::numeric_limits<float>::quiet_NaN())), 0.0f);
}

TEST_P (PmDxMoVoice, FirstHitsAfterPrepareRepeatAndLaterHitsDrawNewNoise)
{
    const auto& c = GetParam();
    constexpr int maxSamples = (int) (kLongestHitSeconds * 48000.0);

    auto a = test::makeVoice (c.id);
    auto b = test::makeVoice (c.id);
    a->prepare (48000.0, 256);
    b->prepare (48000.0, 256);
    a->trigger (0.8f);
    b->trigger (0.8f);
    const auto first = renderUntilSilent (*a, maxSamples);
    EXPECT_EQ (renderUntilSilent (*b, maxSamples), first) << "two voices play the same first hit";

    a->trigger (0.8f);
    const auto second = renderUntilSilent (*a, maxSamples);
    if (c.usesNoise)
    {
        EXPECT_NE (second, first) << "each hit has its own noise";
    }
    else
    {
        EXPECT_EQ (second, first) << "a voice without noise repeats every hit";
    }

    a->prepare (48000.0, 256);
    a->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*a, maxSamples), first) << "prepare restarts the noise sequence";
    a->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*a, maxSamples), second);

    // An unprepared voice plays at its working rate.
    auto unprepared = test::makeVoice (c.id);
    unprepared->trigger (0.8f);
    const auto working = renderUntilSilent (*unprepared, maxSamples);
    EXPECT_FALSE (unprepared->isActive());
    EXPECT_TRUE (allFinite (working));
    EXPECT_GT (peak (working), 0.05f);
}

TEST_P (PmDxMoVoice, BlockSizeDoesNotChangeTheSound)
{
    const char* id = GetParam().id;
    const auto big = hitAt (id, 48000.0, 1.0f, {}, 1024);
    const auto single = hitAt (id, 48000.0, 1.0f, {}, 1);
    const auto odd = hitAt (id, 48000.0, 1.0f, {}, 77);

    // The voices stop on the same sample; what follows in the last block is silence.
    ASSERT_GT (test::lastAbove (big, 0.0f), 0);
    EXPECT_EQ (test::lastAbove (single, 0.0f), test::lastAbove (big, 0.0f));
    EXPECT_EQ (test::lastAbove (odd, 0.0f), test::lastAbove (big, 0.0f));
    for (size_t i = 0; i < single.size(); ++i)
    {
        ASSERT_NEAR (single[i], big[i], 1.0e-6f) << "sample " << i;
        if (i < odd.size())
        {
            ASSERT_NEAR (odd[i], big[i], 1.0e-6f) << "sample " << i;
        }
    }
}

TEST_P (PmDxMoVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam().id);
}

TEST_P (PmDxMoVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam().id, kLongestHitSeconds, 8.0f, false);
}

TEST_P (PmDxMoVoice, CharacterParameterMovesItsMeasure)
{
    const auto& c = GetParam();
    const double from = measure (c.what, hitAt (c.id, 48000.0, 1.0f, { { c.index, c.from } }));
    const double to = measure (c.what, hitAt (c.id, 48000.0, 1.0f, { { c.index, c.to } }));
    EXPECT_GT (to, from * c.factor) << c.character << ": " << from << " -> " << to;
}

INSTANTIATE_TEST_SUITE_P (PmDxMo, PmDxMoVoice, ::testing::ValuesIn (kCases),
    [] (const testing::TestParamInfo<VoiceCase>& p)
    { return std::string (p.param.id); });

} // namespace
} // namespace veldo
