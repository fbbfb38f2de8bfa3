// Behaviour every voice of the AN, FM and UT families shares: a hit sounds at
// once and ends by itself, velocity scales it, hits are reproducible, render
// adds into the buffer, and no setting makes a voice blow up or ring for ever.

#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"
#include "support/VoiceChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace veldo
{
namespace
{

using test::allFinite;
using test::peak;

const char* const kMachineIds[] { "an_kick", "an_snare", "an_tom", "an_hat", "an_clap", "an_metal", "fm_kick", "fm_snare", "fm_hat", "fm_tom", "fm_cym", "fm_perc", "ut_sine", "ut_noise", "ut_imp" };

/** The longest hit any of these machines can play is under six seconds (a
    4 s decay falls to the 1e-4 stop level after 5.3 s, plus a 200 ms hold). */
constexpr double kLongestHitSeconds = 6.0;

using test::renderUntilSilent;

std::vector<float> hitAt (const char* id, double rate, float velocity, const std::vector<std::pair<int, float>>& params = {}, int blockSize = 256)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, blockSize);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    return renderUntilSilent (*voice, (int) (kLongestHitSeconds * rate), blockSize);
}

class AnFmUtVoice : public ::testing::TestWithParam<const char*>
{
};

TEST_P (AnFmUtVoice, DefaultHitSoundsAtOnceAndEndsByItself)
{
    auto voice = test::makeVoice (GetParam());
    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_TRUE (voice->isActive());

    const auto out = renderUntilSilent (*voice, (int) (kLongestHitSeconds * 48000.0));
    EXPECT_FALSE (voice->isActive()) << "the hit never ended";
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peak (out), 0.05f);
    EXPECT_LT (peak (out), 4.0f) << "a few voices overshoot full scale by design (fm_cym about 2), none by far";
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

TEST_P (AnFmUtVoice, VelocityScalesTheHitAndIsLimitedToZeroToOne)
{
    const auto full = hitAt (GetParam(), 48000.0, 1.0f);
    const auto half = hitAt (GetParam(), 48000.0, 0.5f);
    const auto over = hitAt (GetParam(), 48000.0, 2.0f);
    const auto none = hitAt (GetParam(), 48000.0, 0.0f);
    const auto nan = hitAt (GetParam(), 48000.0, std::numeric_limits<float>::quiet_NaN());

    ASSERT_EQ (half.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;
    EXPECT_EQ (over, full);

    // A silent hit still runs its envelopes to the end.
    EXPECT_EQ (none.size(), full.size());
    EXPECT_EQ (peak (none), 0.0f);
    EXPECT_EQ (peak (nan), 0.0f);
}

TEST_P (AnFmUtVoice, HitsAreReproducibleAfterPrepare)
{
    auto voice = test::makeVoice (GetParam());
    const auto first = hitAt (GetParam(), 48000.0, 0.8f);

    // An unprepared voice runs at its working rate of 48 kHz.
    voice->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*voice, 288000), first);

    voice->prepare (48000.0, 256);
    voice->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*voice, 288000), first);
    voice->trigger (0.8f);
    const auto second = renderUntilSilent (*voice, 288000);

    voice->prepare (48000.0, 256);
    voice->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*voice, 288000), first) << "prepare restarts the noise sequence";
    voice->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*voice, 288000), second);
}

TEST_P (AnFmUtVoice, SuccessiveHitsDifferOnlyThroughNoise)
{
    static const std::set<std::string> noisy { "an_snare", "an_tom", "an_hat", "an_clap", "fm_snare", "fm_hat", "ut_noise" };

    auto voice = test::makeVoice (GetParam());
    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    const auto first = renderUntilSilent (*voice, 288000);
    voice->trigger (1.0f);
    const auto second = renderUntilSilent (*voice, 288000);

    if (noisy.count (GetParam()) != 0)
        EXPECT_NE (second, first) << "each hit draws new noise";
    else
        EXPECT_EQ (second, first) << "a hit after the end starts from a cleared voice";
}

TEST_P (AnFmUtVoice, BlockSizeDoesNotChangeTheSound)
{
    const auto big = hitAt (GetParam(), 48000.0, 1.0f, {}, 1024);
    const auto single = hitAt (GetParam(), 48000.0, 1.0f, {}, 1);
    const auto odd = hitAt (GetParam(), 48000.0, 1.0f, {}, 77);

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

TEST_P (AnFmUtVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam());
}

TEST_P (AnFmUtVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam(), kLongestHitSeconds, 16.0f, false);
}

INSTANTIATE_TEST_SUITE_P (AnFmUt, AnFmUtVoice, ::testing::ValuesIn (kMachineIds),
    [] (const testing::TestParamInfo<const char*>& p)
    { return std::string (p.param); });

} // namespace
} // namespace veldo
