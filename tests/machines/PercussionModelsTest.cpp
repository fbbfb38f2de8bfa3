// What sets the PM voices apart: the bell's two squares and free-running
// oscillators, the clave's click, the conga's slap and pitch bend, the
// shaker's attack and rate compensation, the rim's and clave's pitched body
// and the tom's hold plateau.

#include "machines/families/PercussionModels.h"
#include "machines/dsp/Decay.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"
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
using test::renderHit;
using test::RenderSpec;
using test::rms;

float valueAt (const MachineInfo& info, int index, float x)
{
    return paramToValue (info.params[(size_t) index], x);
}

/** Frequency from the upward zero crossings in [begin, end), interpolated
    between samples; 0 with fewer than two crossings. */
double crossingHz (const std::vector<float>& x, double rate, int begin, int end)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = std::max (begin, 1); i < end; ++i)
    {
        const float a = x[(size_t) i - 1], b = x[(size_t) i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) a / (double) (a - b);
            if (count++ == 0)
                first = t;
            last = t;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

TEST (PmBell, SnapOnePlaysTheTwoRawSquaresAtPitchAndRatioTimesPitch)
{
    // Pitch 100 Hz, Ratio 2.5, Decay 3 s, Snap 1.
    RenderSpec spec;
    spec.numSamples = 24000;
    spec.params = { { 0, 0.0f }, { 1, 1.0f }, { 4, 1.0f }, { 5, 1.0f } };
    const auto out = renderHit ("pm_bell", spec);

    const double low = magnitudeAt (out, 48000.0, 100.0);
    EXPECT_GT (low, 0.3);
    EXPECT_GT (magnitudeAt (out, 48000.0, 250.0), 0.8 * low) << "both squares have the same level";
    EXPECT_GT (magnitudeAt (out, 48000.0, 300.0), 0.2 * low) << "a square has odd harmonics";
    EXPECT_GT (magnitudeAt (out, 48000.0, 750.0), 0.2 * low);
    EXPECT_LT (magnitudeAt (out, 48000.0, 200.0), 0.03 * low) << "and no even ones";
    EXPECT_LT (magnitudeAt (out, 48000.0, 400.0), 0.03 * low);

    // The filter plays no part at Snap 1.
    spec.params.insert (spec.params.end(), { { 2, 0.0f }, { 3, 1.0f } });
    EXPECT_EQ (renderHit ("pm_bell", spec), out);
}

TEST (PmBell, SnapZeroIsTheBandPassAloneAndToneSelectsThePartial)
{
    // Pitch 100 Hz, Ratio 2.5: a narrow band at 300 Hz (Tone 0, Reso 24)
    // picks the low square's third harmonic out of the mix.
    RenderSpec spec;
    spec.params = { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 0.0f } };
    const auto out = renderHit ("pm_bell", spec);
    EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0), 300.0, 6.0);
    EXPECT_LT (magnitudeAt (out, 48000.0, 100.0), 0.1 * magnitudeAt (out, 48000.0, 300.0));
}

TEST (PmBell, ANewHitRingsOnFromTheOscillatorPhases)
{
    // Snap 1: the output's sign is the sign of the raw square mix.
    const int first = 1000, rest = 4000;
    const auto make = []
    {
        auto v = test::makeVoice ("pm_bell");
        v->prepare (48000.0, 256);
        v->setParam (4, 1.0f);
        v->setParam (5, 1.0f);
        v->trigger (1.0f);
        return v;
    };
    auto struckTwice = make();
    auto struckOnce = make();
    test::renderVoice (*struckTwice, first);
    struckTwice->trigger (1.0f);
    const auto again = test::renderVoice (*struckTwice, rest);
    const auto through = test::renderVoice (*struckOnce, first + rest);
    auto fresh = make();
    const auto restarted = test::renderVoice (*fresh, rest);

    const auto sign = [] (float v)
    { return (v > 0.0f) - (v < 0.0f); };
    int sameAsThrough = 0, sameAsRestarted = 0;
    for (int i = 0; i < rest; ++i)
    {
        sameAsThrough += sign (again[(size_t) i]) == sign (through[(size_t) (first + i)]);
        sameAsRestarted += sign (again[(size_t) i]) == sign (restarted[(size_t) i]);
    }
    EXPECT_EQ (sameAsThrough, rest);
    EXPECT_LT (sameAsRestarted, rest * 9 / 10) << "the phases were restarted";
    EXPECT_GT (test::peak (again, 0, 10), 1.0f) << "the envelope restarts at full level";
}

TEST (PmClave, ShortestClickIsTwoNoiseSamplesAtAThirdAt44k)
{
    // The first hit after prepare: seed 0 x 7919 + 203062528. The click of
    // 0.05 ms lasts 2 samples at 44.1 kHz (2.2) and has the level of a 9-sample
    // click at 192 kHz (9.6): 1 / sqrt(9).
    constexpr double rate = 44100.0;
    const auto info = pmClaveInfo();
    RenderSpec spec;
    spec.sampleRate = rate;
    spec.numSamples = 3000;
    spec.params = { { 3, 0.0f } };
    const auto out = renderHit ("pm_clave", spec);

    const float q = valueAt (info, 1, info.params[1].defaultValue);
    TptSvf filter;
    filter.sampleRate = rate;
    filter.setCoefficients (valueAt (info, 0, info.params[0].defaultValue), q);
    const float factor = decayFactor (valueAt (info, 2, info.params[2].defaultValue), rate);
    const float gain = std::sqrt ((float) (rate / 192000.0)) * 269.0f / q;
    uint32_t seed = 203062528u;
    float envelope = 1.0f;

    for (int i = 0; i < spec.numSamples; ++i)
    {
        const float click = i < 2 ? nextNoise (seed) / 3.0f : 0.0f;
        const float expected = envelope > 0.0f ? filter.processBandPass (click) * gain * envelope : 0.0f;
        ASSERT_NEAR (out[(size_t) i], expected, 1.0e-5f) << "sample " << i;
        envelope *= factor;
        if (envelope < 1.0e-4f)
            envelope = 0.0f;
    }
    EXPECT_GT (test::lastAbove (out, 0.0f), 500);
}

TEST (PmClaveAndRim, TheBodyRingsAtPitch)
{
    struct Case
    {
        const char* id;
        MachineInfo (*info)();
        float pitch;
        std::vector<std::pair<int, float>> params;
    };
    const Case cases[] {
        { "pm_clave", pmClaveInfo, 0.3f, { { 1, 1.0f }, { 2, 1.0f } } },
        { "pm_clave", pmClaveInfo, 0.8f, { { 1, 1.0f }, { 2, 1.0f } } },
        { "pm_rim", pmRimInfo, 0.2f, { { 1, 0.0f }, { 3, 1.0f }, { 4, 1.0f } } },
        { "pm_rim", pmRimInfo, 0.7f, { { 1, 0.0f }, { 3, 1.0f }, { 4, 1.0f } } },
    };
    for (const auto& c : cases)
    {
        RenderSpec spec;
        spec.params = c.params;
        spec.params.emplace_back (0, c.pitch);
        const double hz = valueAt (c.info(), 0, c.pitch);
        EXPECT_NEAR (test::spectrumPeakHz (renderHit (c.id, spec), 48000.0), hz, hz * 0.02) << c.id << " at " << hz << " Hz";
    }
}

TEST (PmConga, SlapNoiseLastsExactlyTheBendTime)
{
    // With Slap 1 the tone plays at half level and the noise on top; with
    // Slap 0 the same tone at full level. Half the second leaves the noise.
    struct Case
    {
        float bendTime;
        double rate;
    };
    const auto info = pmCongaInfo();
    for (const auto& c : { Case { 0.0f, 48000.0 }, Case { 0.3f, 48000.0 }, Case { 1.0f, 44100.0 }, Case { 0.6f, 192000.0 } })
    {
        RenderSpec spec;
        spec.sampleRate = c.rate;
        spec.numSamples = (int) (0.3 * c.rate);
        spec.params = { { 2, c.bendTime }, { 3, 1.0f }, { 4, 1.0f } };
        const auto slapped = renderHit ("pm_conga", spec);
        spec.params.back().second = 0.0f;
        const auto plain = renderHit ("pm_conga", spec);

        std::vector<float> noise (slapped.size());
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = slapped[i] - 0.5f * plain[i];
        const int expected = (int) std::max (1.0, (double) valueAt (info, 2, c.bendTime) * 0.001 * c.rate);
        EXPECT_EQ (test::lastAbove (noise, 0.0f), expected - 1) << "bend time " << c.bendTime << " at " << c.rate;
        EXPECT_GT (rms (noise, 0, expected), 0.01f);
    }
}

TEST (PmCongaAndTom, BendDropsOntoPitchAndBendZeroIsSteady)
{
    struct Case
    {
        const char* id;
        MachineInfo (*info)();
        float bend;
        std::vector<std::pair<int, float>> params; ///< long decay, no noise, bend time
        double earlyAtLeast; ///< early frequency over Pitch
    };
    const Case cases[] {
        { "pm_conga", pmCongaInfo, 1.0f, { { 2, 1.0f }, { 3, 1.0f }, { 4, 0.0f } }, 2.0 },
        { "pm_conga", pmCongaInfo, 0.0f, { { 2, 1.0f }, { 3, 1.0f }, { 4, 0.0f } }, 0.0 },
        { "pm_tom", pmTomInfo, 1.0f, { { 2, 0.5f }, { 4, 1.0f }, { 5, 0.0f } }, 2.5 },
        { "pm_tom", pmTomInfo, 0.0f, { { 2, 0.5f }, { 4, 1.0f }, { 5, 0.0f } }, 0.0 },
    };
    for (const auto& c : cases)
    {
        RenderSpec spec;
        spec.params = c.params;
        spec.params.insert (spec.params.end(), { { 0, 0.5f }, { 1, c.bend } });
        const auto out = renderHit (c.id, spec);
        const double pitch = valueAt (c.info(), 0, 0.5f);
        const double early = crossingHz (out, 48000.0, 0, 960);
        const double late = crossingHz (out, 48000.0, 28800, 33600);

        SCOPED_TRACE (testing::Message() << c.id << " bend " << c.bend);
        EXPECT_NEAR (late, pitch, pitch * 0.005);
        if (c.bend > 0.0f)
        {
            EXPECT_GT (early, c.earlyAtLeast * pitch);
        }
        else
        {
            EXPECT_NEAR (early, pitch, pitch * 0.01);
        }
    }
}

TEST (PmShaker, RisesFromSilenceOverTheAttack)
{
    // The 2 ms window where the hit is loudest.
    const auto loudest = [] (const std::vector<float>& x)
    {
        int best = 0;
        float bestRms = -1.0f;
        for (int w = 0; w + 96 <= (int) x.size(); w += 96)
            if (const float r = rms (x, w, w + 96); r > bestRms)
            {
                bestRms = r;
                best = w;
            }
        return best;
    };

    RenderSpec spec;
    spec.numSamples = 9600;
    spec.params = { { 2, 0.0f } };
    const auto quick = renderHit ("pm_shaker", spec);
    spec.params = { { 2, 1.0f } };
    const auto slow = renderHit ("pm_shaker", spec);

    EXPECT_EQ (quick[0], 0.0f) << "the rise is 0 on the first sample";
    EXPECT_EQ (slow[0], 0.0f);
    EXPECT_LT (std::abs (slow[1]), std::abs (quick[1]));
    EXPECT_LE (loudest (quick), 96) << "a 1 ms attack peaks within the first few ms";
    EXPECT_GE (loudest (slow), 4 * 96) << "a 120 ms attack against a 90 ms decay peaks after about 11 ms";
}

TEST (PmShaker, ReadsTheSameAtAnyRate)
{
    // The noise level is compensated for the rate, so that the band-passed
    // noise has the same level at 48 kHz as at the oversampled 192 kHz.
    const auto level = [] (double rate)
    {
        RenderSpec spec;
        spec.sampleRate = rate;
        spec.numSamples = (int) (0.1 * rate);
        spec.params = { { 3, 0.6f } };
        return rms (renderHit ("pm_shaker", spec));
    };
    const float reference = level (192000.0);
    EXPECT_GT (reference, 0.02f);
    EXPECT_NEAR (level (48000.0) / reference, 1.0f, 0.2f);
    EXPECT_NEAR (level (44100.0) / reference, 1.0f, 0.2f);
}

TEST (PmTom, HoldKeepsFullLevelThenTheDecayStarts)
{
    // Pitch 126 Hz without bend or stick; Decay 50 ms.
    const auto info = pmTomInfo();
    RenderSpec spec;
    spec.numSamples = 24000;
    spec.params = { { 1, 0.0f }, { 3, 1.0f }, { 4, 0.0f }, { 5, 0.0f } };
    const auto held = renderHit ("pm_tom", spec);
    spec.params[1].second = 0.0f;
    const auto unheld = renderHit ("pm_tom", spec);

    // A sine of amplitude 0.97 from the first sample to the end of the hold.
    const float sineRms = 0.97f / std::sqrt (2.0f);
    EXPECT_NEAR (rms (held, 480, 2400), sineRms, 0.01f);
    EXPECT_NEAR (rms (held, 7200, 9120), sineRms, 0.01f);
    EXPECT_LT (rms (unheld, 7200, 9120), 0.001f * sineRms) << "without hold the decay starts at once";
    EXPECT_GT (rms (unheld, 0, 480), 0.5f * sineRms);

    // The voice stops when the decay after 200 ms falls below 1e-4.
    const int hold = (int) (0.2 * 48000.0);
    const float factor = decayFactor (valueAt (info, 4, 0.0f), 48000.0);
    const int decaySamples = (int) std::ceil (std::log (1.0e-4) / std::log ((double) factor));
    EXPECT_NEAR (test::lastAbove (held, 0.0f), hold + decaySamples, 2);
    EXPECT_NEAR (test::lastAbove (unheld, 0.0f), decaySamples, 2);
}

} // namespace
} // namespace veldo
