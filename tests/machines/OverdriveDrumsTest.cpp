// What sets the DX voices apart: the overdrive stage and its exact bypass,
// the kick's click and pitch drop, and the snare's balance and its two
// envelopes.

#include "machines/families/OverdriveDrums.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace veldo
{
namespace
{

using test::magnitudeAt;
using test::peak;
using test::renderHit;
using test::RenderSpec;

// Reads the voice's own descriptor, so expected frequencies follow its range and curve rather than
// being written here as numbers in Hz.
float valueAt (const MachineInfo& info, int index, float x)
{
    return paramToValue (info.params[(size_t) index], x);
}

/** Frequency from the upward zero crossings in [begin, end), interpolated
    between samples; 0 with fewer than two crossings. */
double crossingHz (const std::vector<float>& x, double rate, int begin, int end)
{
    // The loop starts at sample 1 at the earliest because it looks back one sample; end must not
    // exceed the size of x.
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = std::max (begin, 1); i < end; ++i)
    {
        const float a = x[(size_t) i - 1], b = x[(size_t) i];
        // A sample of exactly zero ends a crossing but cannot start one, so a rise through -, 0, +
        // is counted once.
        if (a < 0.0f && b >= 0.0f)
        {
            // The condition makes a - b strictly negative, so the division is defined. With a =
            // -0.2 and b = 0.6 the fraction is 0.25, a quarter of the way from sample i - 1 to
            // sample i.
            const double t = (double) (i - 1) + (double) a / (double) (a - b);
            if (count++ == 0)
                first = t;
            last = t;
        }
    }
    // A count of n crossings spans n - 1 periods: 11 crossings over 2400 samples at 48 kHz give 10
    // * 48000 / 2400 = 200 Hz.
    return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

// Calls the stage directly, without a voice. Drive sets the boost, Hard crossfades from tanh to
// the clip, and the makeup gain is applied after both, so it scales the clip level too.
TEST (DxOverdrive, HardBlendsASoftCurveWithAHardClipOfTheBoostedSample)
{
    struct Case
    {
        float x, drive, hard, expected;
    };
    const float makeupFull = 1.0f / 1.45f;
    // Drive 1 boosts 23-fold, so 0.02 becomes 0.46 and stays under the clip; there the two curves
    // differ by just tanh's bend. In the last case drive 0.5 boosts 12-fold, taking 0.1 to 1.2,
    // and the makeup divisor is 0.5 * 0.45 + 1 = 1.225.
    const Case cases[] {
        { 0.5f, 1.0f, 1.0f, makeupFull }, // 23-fold, clipped at 1
        { -0.5f, 1.0f, 1.0f, -makeupFull },
        { 0.02f, 1.0f, 1.0f, 0.46f * makeupFull }, // below the clip: linear
        { 0.02f, 1.0f, 0.0f, std::tanh (0.46f) * makeupFull },
        { 0.02f, 1.0f, 0.5f, 0.5f * (std::tanh (0.46f) + 0.46f) * makeupFull },
        { 0.1f, 0.5f, 0.0f, std::tanh (1.2f) / 1.225f },
    };
    for (const auto& c : cases)
    {
        // The stage takes its makeup as an argument, so the caller has to derive it from the same
        // drive.
        const float makeup = 1.0f / (c.drive * 0.45f + 1.0f);
        EXPECT_NEAR (dxOverdrive (c.x, c.drive, c.hard, makeup), c.expected, 1.0e-6f) << c.x << " drive " << c.drive << " hard " << c.hard;
    }
}

// Compares whole renders for the bypass, then checks levels and harmonics. Equality is exact on
// purpose: a stage that ran at Dist 0 with nearly no effect would still fail.
TEST (DxVoices, DistZeroBypassesTheStageAndFullDistClipsAtTheMakeupLevel)
{
    // Steady sines (no bend, no click, long decay, sines only) so that the
    // first cycle shows the stage's curve and the spectrum its harmonics.
    struct Case
    {
        const char* id;
        // Parameter indices, not positions; the snare has both one place later than the kick and
        // tom.
        int dist, hard;
        float gain; ///< the voice's output gain at velocity 1
        std::vector<std::pair<int, float>> steady;
    };
    // The clip sits at 1 before makeup, so full Dist should peak at gain / 1.45: about 0.862 for
    // the kick, 0.938 for the tom and 0.917 for the snare.
    const Case cases[] {
        { "dx_kick", 4, 5, 1.25f, { { 0, 0.5f }, { 1, 0.0f }, { 3, 1.0f }, { 6, 0.0f } } },
        { "dx_tom", 4, 5, 1.36f, { { 0, 0.5f }, { 1, 0.0f }, { 3, 1.0f } } },
        { "dx_snare", 5, 6, 1.33f, { { 2, 1.0f }, { 7, 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Inside the lambda dist and hard are knob positions, while c.dist and c.hard are the
        // indices they are written to.
        const auto hit = [&c] (float dist, float hard)
        {
            RenderSpec spec;
            spec.numSamples = 9600;
            spec.params = c.steady;
            spec.params.insert (spec.params.end(), { { c.dist, dist }, { c.hard, hard } });
            return renderHit (c.id, spec);
        };

        const auto clean = hit (0.0f, 0.0f);
        EXPECT_EQ (hit (0.0f, 1.0f), clean) << "Hard plays no part while the stage is bypassed";
        const auto clipped = hit (1.0f, 1.0f);
        EXPECT_NEAR (peak (clipped), c.gain / 1.45f, 0.002f);
        // The tolerance above lets the peak fall slightly short of the clip level; this bound
        // allows almost nothing over it.
        EXPECT_LE (peak (clipped), c.gain / 1.45f + 1.0e-6f);
        // A small Dist must already change the output, which keeps the bypass from swallowing the
        // low end of the knob.
        EXPECT_NE (hit (0.02f, 0.0f), clean);

        // The snare sums two detuned sines, so it has no single frequency to measure and no plain
        // third harmonic. Building a std::string compares the text of the ids, not their
        // addresses.
        if (c.id != std::string ("dx_snare"))
        {
            // An untouched sine: its full amplitude (less the first quarter
            // period of decay) and no third harmonic beyond window leakage.
            const double f = crossingHz (clean, 48000.0, 0, 9600);
            EXPECT_NEAR (peak (clean, 0, 4800), c.gain, 0.03f * c.gain);
            EXPECT_LT (magnitudeAt (clean, 48000.0, 3.0 * f), 0.015 * magnitudeAt (clean, 48000.0, f));
            // A sine clipped this hard nears a square wave, whose third harmonic is a third of the
            // fundamental; 0.2 leaves room below that.
            EXPECT_GT (magnitudeAt (clipped, 48000.0, 3.0 * f), 0.2 * magnitudeAt (clipped, 48000.0, f));
        }
    }
}

// Measures the mean frequency in two windows: the first 40 ms, while the bend is still falling,
// and 0.7 to 0.9 s, when it must have settled. The render has to reach sample 43200, and the long
// decay keeps the late window loud enough to have crossings.
TEST (DxKickAndTom, PitchDropsOntoPitchAndBendZeroIsSteady)
{
    struct Case
    {
        const char* id;
        MachineInfo (*info)();
        float bend;
        std::vector<std::pair<int, float>> params; ///< bend time, long decay, no drive or click
        double earlyAtLeast; ///< early frequency over Pitch
    };
    // The early ratio is an average over 40 ms of a falling pitch, so the sweep starts higher than
    // 6 or 2.5 times Pitch. The 0.0 entries are not read, since Bend 0 takes the other branch.
    const Case cases[] {
        { "dx_kick", dxKickInfo, 1.0f, { { 2, 0.8f }, { 3, 1.0f }, { 4, 0.0f }, { 6, 0.0f } }, 6.0 },
        { "dx_kick", dxKickInfo, 0.0f, { { 2, 0.8f }, { 3, 1.0f }, { 4, 0.0f }, { 6, 0.0f } }, 0.0 },
        { "dx_tom", dxTomInfo, 1.0f, { { 2, 0.6f }, { 3, 1.0f }, { 4, 0.0f } }, 2.5 },
        { "dx_tom", dxTomInfo, 0.0f, { { 2, 0.6f }, { 3, 1.0f }, { 4, 0.0f } }, 0.0 },
    };
    for (const auto& c : cases)
    {
        RenderSpec spec;
        spec.params = c.params;
        spec.params.insert (spec.params.end(), { { 0, 0.8f }, { 1, c.bend } });
        const auto out = renderHit (c.id, spec);
        const double pitch = valueAt (c.info(), 0, 0.8f);
        const double early = crossingHz (out, 48000.0, 0, 1920);
        const double late = crossingHz (out, 48000.0, 33600, 43200);

        SCOPED_TRACE (testing::Message() << c.id << " bend " << c.bend);
        EXPECT_NEAR (late, pitch, pitch * 0.005);
        if (c.bend > 0.0f)
        {
            EXPECT_GT (early, c.earlyAtLeast * pitch);
        }
        else
        {
            // Fewer cycles fit in the early window, so it is allowed 1 % where the late one gets
            // 0.5 %.
            EXPECT_NEAR (early, pitch, pitch * 0.01);
        }
    }
}

// The order of hits matters, because a voice carries its noise position from one hit to the next.
// The first voice plays two plain hits before its clicked one, and the fresh voice clicks at once;
// equal results show that the plain hits used no noise.
TEST (DxKick, ClickIsAShortHissAndClickZeroLeavesTheNoiseSequence)
{
    const auto hit = [] (Machine& voice, float click)
    {
        voice.setParam (6, click);
        voice.trigger (1.0f);
        return test::renderVoice (voice, 24000);
    };
    auto voice = test::makeVoice ("dx_kick");
    voice->prepare (48000.0, 256);
    const auto plain = hit (*voice, 0.0f);
    EXPECT_EQ (hit (*voice, 0.0f), plain);
    const auto clicked = hit (*voice, 1.0f);

    auto fresh = test::makeVoice ("dx_kick");
    fresh->prepare (48000.0, 256);
    EXPECT_EQ (hit (*fresh, 1.0f), clicked) << "hits without click do not advance the noise";
    EXPECT_NE (hit (*fresh, 1.0f), clicked) << "hits with click do";

    // The click is the difference: a high-passed burst of a few milliseconds.
    std::vector<float> click (plain.size());
    // Subtraction isolates the click because the plain hits above repeat exactly, so the body
    // under both renders is the same.
    for (size_t i = 0; i < click.size(); ++i)
        click[i] = clicked[i] - plain[i];
    // The first 120 samples are 2.5 ms at 48 kHz.
    EXPECT_GT (test::rms (click, 0, 120), 0.05f);
    EXPECT_LT (peak (click, 1920), 1.0e-5f) << "gone after 40 ms";
    EXPECT_GT (test::spectralCentroid (click, 48000.0), 4000.0);
}

TEST (DxSnare, BalanceMixesSinesAndNoise)
{
    // Pitch 250 Hz, Detune 1.32, long body and noise decays, no drive.
    const auto hit = [] (Machine& voice, float balance)
    {
        voice.setParam (2, 1.0f);
        voice.setParam (3, 1.0f);
        voice.setParam (5, 0.0f);
        voice.setParam (7, balance);
        voice.trigger (1.0f);
        return test::renderVoice (voice, 16384);
    };
    // The partials are read from the default Pitch and Detune, which the hits leave alone: 250 Hz
    // and 250 * 1.32 = 330 Hz.
    const auto info = dxSnareInfo();
    const double f = valueAt (info, 0, info.params[0].defaultValue);
    const double g = f * valueAt (info, 1, info.params[1].defaultValue);

    auto voice = test::makeVoice ("dx_snare");
    voice->prepare (48000.0, 256);
    const auto sines = hit (*voice, 0.0f);
    EXPECT_EQ (hit (*voice, 0.0f), sines) << "Balance 0 plays no noise";
    EXPECT_GT (magnitudeAt (sines, 48000.0, f), 0.1);
    EXPECT_GT (magnitudeAt (sines, 48000.0, g), 0.1);
    // Halfway between the partials, at 290 Hz, there should be next to nothing; this shows two
    // separate sines rather than a broad band of energy.
    EXPECT_LT (magnitudeAt (sines, 48000.0, 0.5 * (f + g)), 0.01 * magnitudeAt (sines, 48000.0, f));

    const auto noise = hit (*voice, 1.0f);
    EXPECT_NE (hit (*voice, 1.0f), noise) << "Balance 1 plays new noise each hit";
    // The reference is the level from the Balance 0 render, as the noise itself has some energy at
    // f.
    EXPECT_LT (magnitudeAt (noise, 48000.0, f), 0.1 * magnitudeAt (sines, 48000.0, f)) << "and no sines";
    EXPECT_GT (test::rms (noise), 0.05f);
}

TEST (DxSnare, RingsUntilBothEnvelopesHaveFallen)
{
    // The silent part of the mix still holds the voice: Balance 0 with a short
    // body and a long noise decay, and Balance 1 with the reverse.
    struct Case
    {
        float balance, body, noise;
        double audibleSeconds, activeSeconds;
    };
    const Case cases[] {
        { 0.0f, 0.0f, 1.0f, 0.027, 0.933 },
        { 1.0f, 1.0f, 0.0f, 0.027, 0.667 },
    };
    for (const auto& c : cases)
    {
        auto voice = test::makeVoice ("dx_snare");
        voice->prepare (48000.0, 256);
        voice->setParam (2, c.body);
        voice->setParam (3, c.noise);
        voice->setParam (5, 0.0f);
        voice->setParam (7, c.balance);
        voice->trigger (1.0f);

        std::vector<float> out;
        std::vector<float> block (256);
        // The cap of 96000 samples, 2 s, ends the loop if the voice never goes idle; the isActive
        // check below then reports it.
        while (voice->isActive() && out.size() < 96000)
        {
            // Cleared before each pass so that a render which adds to its buffer cannot carry the
            // previous block into this one.
            std::fill (block.begin(), block.end(), 0.0f);
            voice->render (block.data(), 256);
            out.insert (out.end(), block.begin(), block.end());
        }

        SCOPED_TRACE (testing::Message() << "balance " << c.balance);
        EXPECT_FALSE (voice->isActive());
        // The length is a whole number of 256-sample blocks, 5.3 ms each, so the tolerance is just
        // over one block. For 0.933 s that is 175 blocks, or 44800 samples.
        EXPECT_NEAR ((double) out.size() / 48000.0, c.activeSeconds, 0.006) << "active to the block of the longer envelope's end";
        EXPECT_LT ((double) test::lastAbove (out, 1.0e-4f) / 48000.0, c.audibleSeconds);
    }
}

} // namespace
} // namespace veldo
