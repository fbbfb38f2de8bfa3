// The UT family's own sound: the impulse's exact rectangles, the sine's pitch,
// sweep and hold, and the noise's rate-independent level.

#include "machines/families/UtilityMachines.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldo
{
namespace
{

using Params = std::vector<std::pair<int, float>>;

// Parameters are index and value pairs; those left out keep the machine's defaults, which several
// tests below rely on.
std::vector<float> hit (const char* id, const Params& params, int numSamples, double rate = 48000.0, float velocity = 1.0f)
{
    test::RenderSpec setup;
    setup.sampleRate = rate;
    setup.numSamples = numSamples;
    setup.velocity = velocity;
    setup.params = params;
    return test::renderHit (id, setup);
}

//==============================================================================
struct ImpulseCase
{
    // Doubles as the test name suffix, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* what;
    Params params; // 0 up, 1 uplevel, 2 down, 3 downlevel
    double rate;
    float velocity;
    // Lengths in samples at the case's own rate, not in milliseconds.
    int up, down;
    float upValue, downValue;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImpulseCase; failures then show the case name instead of raw bytes.
void PrintTo (const ImpulseCase& c, std::ostream* os)
{
    *os << c.what;
}

class UtImpShape : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P (UtImpShape, IsAPositiveThenANegativeRectangle)
{
    const auto& c = GetParam();
    const auto out = hit ("ut_imp", c.params, 2000, c.rate, c.velocity);

    // The longest case ends at 960 + 960 = 1920, so 2000 samples also cover silence after every
    // shape.
    for (int i = 0; i < 2000; ++i)
    {
        const float expected = i < c.up ? c.upValue : i < c.up + c.down ? c.downValue
                                                                        : 0.0f;
        // ASSERT stops at the first wrong sample, so one shifted edge does not flood the log.
        ASSERT_FLOAT_EQ (out[(size_t) i], expected) << "sample " << i;
    }
}

// Lengths round to the nearest sample: at 192 kHz 0.0796 ms is 15.3, hence 15, and the shortest up
// of 0.02 ms is 0.96 at 48 kHz, hence 1. Heights are 0.8 x level x velocity.
INSTANTIATE_TEST_SUITE_P (Shapes, UtImpShape,
    ::testing::Values (
        // 0.02 x 1000^0.2 = 0.0796 ms is 4 samples; 4 ms is 192 samples.
        ImpulseCase { "defaults", {}, 48000.0, 1.0f, 4, 192, 0.8f, -0.4f },
        ImpulseCase { "defaults_at_192k", {}, 192000.0, 1.0f, 15, 768, 0.8f, -0.4f },
        ImpulseCase { "half_velocity", {}, 48000.0, 0.5f, 4, 192, 0.4f, -0.2f },
        ImpulseCase { "shortest_up_is_one_sample", { { 0, 0.0f } }, 48000.0, 1.0f, 1, 192, 0.8f, -0.4f },
        ImpulseCase { "no_down", { { 2, 0.0f } }, 48000.0, 1.0f, 4, 0, 0.8f, 0.0f },
        ImpulseCase { "long_levels", { { 0, 1.0f }, { 1, 0.5f }, { 2, 1.0f }, { 3, 1.0f } }, 48000.0, 1.0f, 960, 960, 0.4f, -0.8f }),
    [] (const testing::TestParamInfo<ImpulseCase>& p)
    { return std::string (p.param.what); });

TEST (UtImp, EndsOnTheSampleAfterItsLastRectangle)
{
    auto voice = test::makeVoice ("ut_imp");
    voice->prepare (48000.0, 16);
    voice->setParam (2, 0.0f); // no negative part
    voice->trigger (1.0f);

    // The first block ends exactly with the positive part. The voice reports its end only when
    // asked for one more sample, so a separate one-sample block pins the moment.
    std::vector<float> out (4, 0.0f);
    voice->render (out.data(), 4);
    EXPECT_TRUE (voice->isActive()) << "the four positive samples are written";
    std::vector<float> next (1, 0.0f);
    voice->render (next.data(), 1);
    EXPECT_FALSE (voice->isActive());
    EXPECT_EQ (next[0], 0.0f);
}

//==============================================================================
// Sine indices: 0 pitch, 1 bend, 2 bendtime, 3 decay, 4 hold.
TEST (UtSine, PlaysItsPitchAtConstantFrequencyWithoutBend)
{
    const auto out = hit ("ut_sine", { { 3, 1.0f } }, 32768);
    // 100.24 Hz is 20 x 100^0.35, on the curve that gives 200 Hz at 0.5 and 2 kHz at 1. The
    // tolerance is about two bins of 48000 / 32768 = 1.46 Hz.
    EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0), 100.24, 3.0);
    EXPECT_NEAR (test::peak (out, 0, 480), 0.55f, 0.01f);
}

TEST (UtSine, BendSweepsDownFromAbove)
{
    const Params base { { 0, 0.5f }, { 3, 1.0f } }; // 200 Hz, 4 s decay
    auto bent = base;
    bent.emplace_back (1, 0.5f); // two octaves, 10.5 ms time constant

    const auto flat = hit ("ut_sine", base, 24000);
    const auto swept = hit ("ut_sine", bent, 24000);
    // The sweep starts two octaves up, at 800 Hz, which lifts the centroid of the opening.
    EXPECT_GT (test::spectralCentroid (swept, 48000.0, 9), 2.0 * test::spectralCentroid (flat, 48000.0, 9));
    // From sample 9600, 200 ms in, about 19 time constants have passed, so both sounds must hold
    // the same 200 Hz level.
    EXPECT_NEAR (test::magnitudeAt (swept, 48000.0, 200.0, 9600, 24000), test::magnitudeAt (flat, 48000.0, 200.0, 9600, 24000), 0.01);
}

TEST (UtSine, HoldKeepsFullLevelBeforeTheDecay)
{
    const Params held { { 0, 1.0f }, { 4, 1.0f } }; // 2 kHz, 200 ms hold, 72.5 ms decay
    const auto out = hit ("ut_sine", held, 24000);
    // The hold ends at sample 9600, so this window is its last 12.5 ms.
    EXPECT_NEAR (test::peak (out, 9000, 9600), 0.55f, 0.005f);
    // 72.5 ms is 3480 samples. The 120-sample window spans five periods of 2 kHz, so it contains
    // crests; 0.0011 is 60 dB down (0.001) plus a 10 % margin.
    EXPECT_LT (test::peak (out, 9600 + 3480, 9600 + 3600), 0.55f * 0.0011f) << "60 dB down 72.5 ms after the hold";

    const auto unheld = hit ("ut_sine", { { 0, 1.0f } }, 9600);
    EXPECT_LT (test::peak (unheld, 3480, 3600), 0.55f * 0.0011f) << "without hold it decays from the first sample";
}

//==============================================================================
// Noise indices: 0 decay, 1 hold, 2 tone.
TEST (UtNoise, LevelIsTheSameAtAnyRate)
{
    // Held at full level for 200 ms, low-passed at 1 kHz: 200 x 90^0.3577.
    const Params steady { { 0, 1.0f }, { 1, 1.0f }, { 2, 0.3577f } };
    // Both renders last 200 ms, so they stay inside the hold. Without compensation, noise of equal
    // sample level would spread over four times the bandwidth at 192 kHz, and the 1 kHz low-pass
    // would pass about half the rms.
    const auto at48 = hit ("ut_noise", steady, 9600, 48000.0);
    const auto at192 = hit ("ut_noise", steady, 38400, 192000.0);
    EXPECT_NEAR (test::rms (at192), test::rms (at48), 0.1f * test::rms (at48));
    // Compares the two 100 ms halves; 10 % leaves room for the random variation of noise.
    EXPECT_NEAR (test::rms (at48, 0, 4800), test::rms (at48, 4800, 9600), 0.1f * test::rms (at48)) << "steady through the hold";
}

} // namespace
} // namespace veldo
