// The AN family's own sound: the kick's hold, sweep, click and morph, the
// snare's balance, the tom's feedback, the hat's and metal's running phases
// and the clap's burst train.

#include "machines/families/AnalogDrums.h"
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

std::vector<float> hit (const char* id, const Params& params, int numSamples = 48000, double rate = 48000.0)
{
    test::RenderSpec setup;
    setup.sampleRate = rate;
    setup.numSamples = numSamples;
    setup.params = params;
    return test::renderHit (id, setup);
}

int zeroCrossings (const std::vector<float>& x, int begin, int end)
{
    int n = 0;
    for (int i = begin + 1; i < end; ++i)
        if ((x[(size_t) i - 1] < 0.0f) != (x[(size_t) i] < 0.0f))
            ++n;
    return n;
}

//==============================================================================
// Kick indices: 0 pitch, 1 bend, 2 bendtime, 3 decay, 4 hold, 5 click, 6 morph.
// A plain 110 Hz sine (period 436 samples) with the default 400 ms decay:
const Params kPlainKick { { 0, 1.0f }, { 1, 0.0f }, { 5, 0.0f }, { 6, 0.0f } };

class AnKickHold : public ::testing::TestWithParam<float>
{
};

TEST_P (AnKickHold, KeepsFullLevelForTheHoldThenDecaysSixtyDecibelsOverDecay)
{
    auto params = kPlainKick;
    params.emplace_back (4, GetParam());
    const auto out = hit ("an_kick", params, 48000);
    const int hold = (int) (GetParam() * 200.0f * 48.0f);

    if (hold > 0)
    {
        EXPECT_GT (test::peak (out, hold - 480, hold), 0.995f) << "still at full level just before the hold ends";
    }

    // 100 ms into the decay the level is 10^(-3 x 100 / 400) = 0.178 (0.164 one period later).
    const float late = test::peak (out, hold + 4800, hold + 4800 + 437);
    EXPECT_GT (late, 0.16f);
    EXPECT_LT (late, 0.18f);

    // The hit ends where the level falls below 1e-4: 4/3 of the decay after the hold.
    EXPECT_NEAR (test::lastAbove (out, 0.0f), hold + 25600, 3);
}

INSTANTIATE_TEST_SUITE_P (HoldTimes, AnKickHold, ::testing::Values (0.0f, 0.5f, 1.0f));

TEST (AnKick, BendSweepsDownToThePitch)
{
    auto params = kPlainKick;
    params.emplace_back (3, 1.0f); // long decay
    const auto flat = hit ("an_kick", params, 32768);
    EXPECT_NEAR (test::spectrumPeakHz (flat, 48000.0), 110.0, 3.0);
    EXPECT_NEAR (zeroCrossings (flat, 0, 2400), 11, 1) << "5.5 periods of 110 Hz in 50 ms";

    params.emplace_back (1, 1.0f); // four octaves above, falling with a 17.8 ms time constant
    const auto swept = hit ("an_kick", params, 32768);
    EXPECT_GT (zeroCrossings (swept, 0, 2400), 55);
    EXPECT_NEAR (zeroCrossings (swept, 24000, 26400), 11, 1) << "back at the pitch";
}

TEST (AnKick, ClickIsAFourKilohertzBlipScaledByClick)
{
    std::vector<double> clickLevel;
    for (float click : { 0.0f, 0.5f, 1.0f })
    {
        const auto out = hit ("an_kick", { { 0, 0.0f }, { 1, 0.0f }, { 5, click } }, 480);
        clickLevel.push_back (test::magnitudeAt (out, 48000.0, 4000.0, 0, 240));
    }
    EXPECT_GT (clickLevel[2], 0.1);
    EXPECT_LT (clickLevel[0], 0.1 * clickLevel[2]) << "without click only the low sine's edge leaks to 4 kHz";
    EXPECT_NEAR (clickLevel[1], 0.5 * clickLevel[2], 0.05 * clickLevel[2]);
}

TEST (AnKick, MorphTurnsTheSineIntoATriangle)
{
    const auto harmonics = [] (float morph)
    {
        auto params = kPlainKick;
        params.emplace_back (4, 1.0f); // 200 ms at full level
        params.emplace_back (6, morph);
        const auto out = hit ("an_kick", params, 9600);
        return std::make_pair (test::magnitudeAt (out, 48000.0, 110.0), test::magnitudeAt (out, 48000.0, 330.0));
    };

    const auto sine = harmonics (0.0f);
    EXPECT_NEAR (sine.first, 1.0, 0.01);
    EXPECT_LT (sine.second, 0.01 * sine.first);

    // A triangle: fundamental 8 / pi^2, third harmonic a ninth of it.
    const auto tri = harmonics (1.0f);
    EXPECT_NEAR (tri.first, 8.0 / (juce::MathConstants<double>::pi * juce::MathConstants<double>::pi), 0.01);
    EXPECT_NEAR (tri.second / tri.first, 1.0 / 9.0, 0.01);
}

//==============================================================================
// Snare indices: 0 pitch, 1 detune, 2 bodydecay, 3 noisedecay, 4 noisetone, 5 snap, 6 balance.
TEST (AnSnare, BalanceZeroIsPureBodyAndOneIsPureNoise)
{
    const auto bodyA = hit ("an_snare", { { 6, 0.0f }, { 4, 0.0f } });
    const auto bodyB = hit ("an_snare", { { 6, 0.0f }, { 4, 1.0f } });
    EXPECT_EQ (bodyA, bodyB) << "the noise tone plays no part";
    EXPECT_GT (test::peak (bodyA), 0.3f);

    const auto noiseA = hit ("an_snare", { { 6, 1.0f }, { 0, 0.0f }, { 5, 0.0f } });
    const auto noiseB = hit ("an_snare", { { 6, 1.0f }, { 0, 1.0f }, { 5, 1.0f } });
    EXPECT_EQ (noiseA, noiseB) << "pitch and snap play no part";
    EXPECT_GT (test::peak (noiseA), 0.3f);
    EXPECT_NE (noiseA, bodyA);
}

TEST (AnSnare, BodyIsTwoTrianglesAtThePitchAndTheDetunedPitch)
{
    // 150 Hz and 1.8 x 150 = 270 Hz, the second at 0.6 of the first.
    const auto out = hit ("an_snare", { { 0, 0.0f }, { 1, 1.0f }, { 2, 1.0f }, { 5, 0.0f }, { 6, 0.0f } }, 16000);
    const double first = test::magnitudeAt (out, 48000.0, 150.0);
    EXPECT_GT (first, 0.05);
    EXPECT_NEAR (test::magnitudeAt (out, 48000.0, 270.0) / first, 0.6, 0.06);
    EXPECT_LT (test::magnitudeAt (out, 48000.0, 210.0), 0.1 * first);
}

TEST (AnSnare, SnapRaisesThePitchOfTheStrike)
{
    const Params body { { 6, 0.0f }, { 0, 0.0f }, { 2, 1.0f } };
    auto snapped = body;
    snapped.emplace_back (5, 1.0f); // two octaves, falling back within about 15 ms
    auto plain = body;
    plain.emplace_back (5, 0.0f);

    const auto a = hit ("an_snare", plain, 24000);
    const auto b = hit ("an_snare", snapped, 24000);
    EXPECT_GT (zeroCrossings (b, 0, 480), 2 * zeroCrossings (a, 0, 480));
    EXPECT_NEAR (zeroCrossings (b, 9600, 14400), zeroCrossings (a, 9600, 14400), 2);
}

//==============================================================================
// Tom indices: 0 pitch, 1 bend, 2 decay, 3 feedback, 4 tone.
TEST (AnTom, FeedbackAddsHarmonicsToThePlainSine)
{
    const auto secondHarmonic = [] (float feedback)
    {
        // 60 Hz over 16000 samples: whole periods, so only the decay leaks.
        const auto out = hit ("an_tom", { { 0, 0.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, feedback }, { 4, 0.0f } }, 16000);
        return test::magnitudeAt (out, 48000.0, 120.0) / test::magnitudeAt (out, 48000.0, 60.0);
    };
    EXPECT_LT (secondHarmonic (0.0f), 0.02);
    EXPECT_GT (secondHarmonic (0.5f), 0.2);
    EXPECT_GT (secondHarmonic (1.0f), secondHarmonic (0.5f));
}

TEST (AnTom, ToneAddsAShortStickNoise)
{
    const auto quiet = hit ("an_tom", { { 4, 0.0f } }, 4800);
    const auto noisy = hit ("an_tom", { { 4, 1.0f } }, 4800);
    std::vector<float> noise (quiet.size());
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = noisy[i] - quiet[i];

    // Falls to 1/e every 4 ms (192 samples): 10 time constants take it to 4.5e-5.
    EXPECT_GT (test::rms (noise, 0, 96), 0.15f);
    EXPECT_NEAR (test::rms (noise, 480, 576) / test::rms (noise, 0, 96), std::exp (-480.0f / 192.0f), 0.04f);
    EXPECT_LT (test::rms (noise, 1920, 2400), 1.0e-4f * test::rms (noise, 0, 96) + 1.0e-5f);
}

//==============================================================================
/** A noise-free hat (noise mix 0) and the metal: their squares run on. */
struct RunningPhaseCase
{
    const char* id;
    Params params;
};

class AnRunningPhases : public ::testing::TestWithParam<RunningPhaseCase>
{
};

TEST_P (AnRunningPhases, RetriggerKeepsThePhasesAndResetClearsThem)
{
    const auto& c = GetParam();
    const auto fresh = hit (c.id, c.params, 2000);

    auto voice = test::makeVoice (c.id);
    voice->prepare (48000.0, 256);
    for (const auto& [index, value] : c.params)
        voice->setParam (index, value);
    voice->trigger (1.0f);
    test::renderVoice (*voice, 333);

    voice->trigger (1.0f);
    EXPECT_NE (test::renderVoice (*voice, 2000), fresh) << "the retriggered squares go on from where they were";

    voice->reset();
    voice->trigger (1.0f);
    EXPECT_EQ (test::renderVoice (*voice, 2000), fresh) << "after reset they start from phase 0";
}

INSTANTIATE_TEST_SUITE_P (AnSquares, AnRunningPhases,
    ::testing::Values (RunningPhaseCase { "an_hat", { { 5, 0.0f } } }, RunningPhaseCase { "an_metal", {} }),
    [] (const testing::TestParamInfo<RunningPhaseCase>& p)
    { return std::string (p.param.id); });

TEST (AnMetal, BandPassBetweenTheSquaresKeepsTheirFundamentals)
{
    // 522 Hz and 1.48 x 522 = 773 Hz through a band-pass at sqrt(1.48) x 522 = 635 Hz:
    // both fundamentals pass, their third harmonics fall far below a bare
    // square's third.
    const auto out = hit ("an_metal", { { 2, 1.0f } }, 16384);
    const double low = test::magnitudeAt (out, 48000.0, 522.0);
    const double high = test::magnitudeAt (out, 48000.0, 1.48 * 522.0);
    EXPECT_GT (low, 0.05);
    EXPECT_GT (high, 0.05);
    EXPECT_LT (test::magnitudeAt (out, 48000.0, 3.0 * 522.0), 0.15 * low);
    EXPECT_LT (test::magnitudeAt (out, 48000.0, 3.0 * 1.48 * 522.0), 0.15 * high);
}

//==============================================================================
// Clap indices: 0 bursts, 1 spacing, 2 tail, 3 tone, 4 q.
class AnClapBursts : public ::testing::TestWithParam<int>
{
};

TEST_P (AnClapBursts, StartAtEverySpacingAndTheTailWithTheLast)
{
    const int bursts = GetParam();
    const auto out = hit ("an_clap", { { 0, (float) (bursts - 3) / 2.0f } }, 9600);

    // 10.8 ms at 48 kHz: 518 samples between bursts.
    const auto jump = [&out] (int k)
    { return test::rms (out, k, k + 64) / test::rms (out, k - 64, k); };

    for (int b = 1; b < bursts; ++b)
        EXPECT_GT (jump (b * 518), 4.0f) << "burst " << b + 1 << " of " << bursts;
    EXPECT_LT (jump (bursts * 518), 1.5f) << "no burst after the last";
    EXPECT_LT (jump (259), 1.5f) << "none between two bursts";

    // The tail keeps the clap sounding long after the last burst.
    EXPECT_GT (test::rms (out, 3600, 4600), 0.05f * test::rms (out, 0, 2600));
}

INSTANTIATE_TEST_SUITE_P (BurstCounts, AnClapBursts, ::testing::Values (3, 4, 5));

TEST (AnClap, TailStartsExactlyWithTheLastBurst)
{
    // Claps of n and n + 1 bursts agree until the n-th burst, where the shorter
    // one's tail starts: sample (n - 1) x 518.
    const auto firstDifference = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return (int) i;
        return -1;
    };
    const auto three = hit ("an_clap", { { 0, 0.0f } }, 4000);
    const auto four = hit ("an_clap", { { 0, 0.5f } }, 4000);
    const auto five = hit ("an_clap", { { 0, 1.0f } }, 4000);
    EXPECT_EQ (firstDifference (three, four), 2 * 518);
    EXPECT_EQ (firstDifference (four, five), 3 * 518);
}

TEST (AnClap, LevelIsTheSameAtAnyRate)
{
    const auto at48 = hit ("an_clap", {}, 12000, 48000.0);
    const auto at192 = hit ("an_clap", {}, 48000, 192000.0);
    // Within 2 dB (the band-pass's shape differs a little near 24 kHz); without
    // the rate compensation the 48 kHz clap would be 6 dB louder.
    EXPECT_NEAR (test::rms (at192), test::rms (at48), 0.2f * test::rms (at48));
}

} // namespace
} // namespace veldo
