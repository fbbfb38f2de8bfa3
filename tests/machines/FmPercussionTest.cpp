// The FM family's own sound: the index spreads sidebands at the ratio picked
// from the FM ratio table, index 0 leaves a plain sine, the bend sweeps, and
// the output filter is a high-pass only for the hat and the cymbal.

#include "machines/families/FmPercussion.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace veldo
{
namespace
{

using Params = std::vector<std::pair<int, float>>;

// Parameter indices.
constexpr int kPitch = 0, kRatio = 1, kIndex = 2, kIndexDecay = 3, kFeedback = 4, kBend = 5, kDecay = 6, kCutoff = 7;

std::vector<float> hit (const char* id, const Params& params, int numSamples)
{
    test::RenderSpec setup;
    setup.numSamples = numSamples;
    setup.params = params;
    return test::renderHit (id, setup);
}

/** The normalised "ratio" that picks the table ratio r within [lo, hi]. */
float ratioPosition (float lo, float hi, float r)
{
    for (int i = 0; i <= 1000; ++i)
        if (kFmRatios[(size_t) fmRatioIndex ((float) i / 1000.0f, lo, hi)] == r)
            return (float) i / 1000.0f;
    ADD_FAILURE() << r << " is not in the table between " << lo << " and " << hi;
    return 0.0f;
}

struct FmCase
{
    const char* id;
    FmConfig config;
    float ratioA; ///< its sideband 1 + ratioA is absent from ratioB's spectrum
    float ratioB;
};

void PrintTo (const FmCase& c, std::ostream* os)
{
    *os << c.id;
}

const FmCase kCases[] {
    { "fm_kick", FmKickCfg::config(), 0.75f, 2.0f },
    { "fm_snare", FmSnareCfg::config(), 3.5f, 4.0f },
    { "fm_hat", FmHatCfg::config(), 5.66f, 5.0f },
    { "fm_tom", FmTomCfg::config(), 1.25f, 2.0f },
    { "fm_cym", FmCymCfg::config(), 4.73f, 4.0f },
    { "fm_perc", FmPercCfg::config(), 1.41f, 2.0f },
};

/** A long, unswept, feedback-free hit at the highest pitch with the filter
    open (low-pass at its top, high-pass at its bottom) and the slowest index
    decay. */
Params steady (const FmCase& c, float index, float ratio)
{
    return { { kPitch, 1.0f }, { kRatio, ratioPosition (c.config.ratioMin, c.config.ratioMax, ratio) }, { kIndex, index }, { kIndexDecay, 1.0f }, { kFeedback, 0.0f }, { kBend, 0.0f }, { kDecay, 1.0f }, { kCutoff, c.config.highPass ? 0.0f : 1.0f } };
}

class FmVoice : public ::testing::TestWithParam<FmCase>
{
};

TEST_P (FmVoice, IndexSpreadsSidebandsAtTheTableRatio)
{
    const auto& c = GetParam();
    const double sideband = (1.0 + c.ratioA) * c.config.pitchMax;

    // Over the index decay, as the sidebands fade with it. The kick's 60 ms at
    // 110 Hz is the hardest case: there the carrier's own leakage is a fifth
    // of the sideband.
    const int window = (int) (c.config.indexDecayMax * 48.0f);
    const auto a = hit (c.id, steady (c, 1.0f, c.ratioA), window);
    const auto b = hit (c.id, steady (c, 1.0f, c.ratioB), window);
    const auto plain = hit (c.id, steady (c, 0.0f, c.ratioA), window);

    const double atA = test::magnitudeAt (a, 48000.0, sideband);
    EXPECT_GT (atA, 0.02) << "ratio " << c.ratioA << " puts a sideband at " << sideband << " Hz";
    EXPECT_LT (test::magnitudeAt (b, 48000.0, sideband), 0.25 * atA) << "ratio " << c.ratioB << " does not";
    EXPECT_LT (test::magnitudeAt (plain, 48000.0, sideband), 0.25 * atA) << "index 0 leaves the carrier a plain sine";
}

TEST_P (FmVoice, LowPassKeepsThePitchAndHighPassRemovesItAtTheTopCutoff)
{
    const auto& c = GetParam();
    auto params = steady (c, 0.0f, c.ratioA);
    params[(size_t) kPitch] = { kPitch, 0.0f };
    params[(size_t) kCutoff] = { kCutoff, 0.0f };
    const auto lowCutoff = hit (c.id, params, 16384);
    params[(size_t) kCutoff] = { kCutoff, 1.0f };
    const auto highCutoff = hit (c.id, params, 16384);

    const double pitch = c.config.pitchMin;
    const double atLow = test::magnitudeAt (lowCutoff, 48000.0, pitch);
    const double atHigh = test::magnitudeAt (highCutoff, 48000.0, pitch);
    if (c.config.highPass)
    {
        EXPECT_GT (atLow, 10.0 * atHigh);
    }
    else
    {
        EXPECT_GT (atHigh, 0.1);
        EXPECT_NEAR (atLow, atHigh, 0.5 * atHigh) << "the pitch lies below the lowest cutoff";
    }
}

INSTANTIATE_TEST_SUITE_P (FmMachines, FmVoice, ::testing::ValuesIn (kCases),
    [] (const testing::TestParamInfo<FmCase>& p)
    { return std::string (p.param.id); });

TEST (FmMachine, BendStartsTheStrikeAboveThePitch)
{
    // The noise-free four: noise would hide the carrier's centroid.
    for (const auto& c : kCases)
    {
        if (c.config.noise > 0.0f)
            continue;
        auto params = steady (c, 0.0f, c.ratioA);
        params[(size_t) kPitch] = { kPitch, 0.0f };
        const auto flat = hit (c.id, params, 4096);
        params[(size_t) kBend] = { kBend, 1.0f };
        const auto swept = hit (c.id, params, 4096);

        EXPECT_GT (test::spectralCentroid (swept, 48000.0, 10), 1.5 * test::spectralCentroid (flat, 48000.0, 10)) << c.id;
    }
}

TEST (FmMachine, GetInfoIsTheConfigurationsDescriptors)
{
    FmMachineT<FmTomCfg> tom;
    const auto info = tom.getInfo();
    const auto expected = makeFmInfo (FmTomCfg::config());
    ASSERT_EQ (info.count, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_STREQ (info.params[(size_t) i].id, expected.params[(size_t) i].id);
        EXPECT_EQ (info.params[(size_t) i].defaultValue, FmTomCfg::config().defaults[(size_t) i]);
        EXPECT_EQ (info.params[(size_t) i].maxValue, expected.params[(size_t) i].maxValue);
    }
}

} // namespace
} // namespace veldo
