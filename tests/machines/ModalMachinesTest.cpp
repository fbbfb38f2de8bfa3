// What sets the MO voices apart: where their five modes sit (harmonic at Tune
// 0, membrane or plate ratios at Tune 1), the drum's strike position that
// leaves only odd partials at Pos 0, Damp shortening the upper modes, Hard
// shortening the strike, and a trigger that re-strikes a silent surface.

#include "machines/families/ModalMachines.h"
#include "machines/dsp/ResonatorBank.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace veldo
{
namespace
{

using test::renderHit;
using test::RenderSpec;

constexpr double kRate = 48000.0;

/** Level of the partial at hz over [begin, end), through a Hann window so
    that a strong neighbour a few hertz-widths away does not leak into it. */
double partialLevel (const std::vector<float>& x, double hz, int begin, int end)
{
    std::vector<float> w (x.begin() + begin, x.begin() + end);
    const double n = (double) (w.size() - 1);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] *= (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979 * (double) i / n));
    return test::magnitudeAt (w, kRate, hz);
}

float pitchAt (MachineInfo (*info)(), float x)
{
    return paramToValue (info().params[0], x);
}

TEST (MoDrum, PosZeroLeavesOnlyTheOddPartialsOfAHarmonicSkin)
{
    // Tune 0 puts the modes at 1 to 5 times Pitch (200 Hz); Pos weights the
    // second and fourth; the plate keeps them at full weight always.
    struct Case
    {
        const char* id;
        MachineInfo (*info)();
        std::vector<std::pair<int, float>> params;
        bool evenPartials;
    };
    const Case cases[] {
        { "mo_drum", moDrumInfo, { { 0, 0.7f }, { 5, 0.0f } }, false },
        { "mo_drum", moDrumInfo, { { 0, 0.7f }, { 5, 1.0f } }, true },
        { "mo_plate", moPlateInfo, { { 0, 0.3f } }, true },
    };
    for (const auto& c : cases)
    {
        RenderSpec spec;
        spec.params = c.params;
        spec.params.insert (spec.params.end(), { { 1, 0.0f }, { 2, 0.8f }, { 3, 0.0f } });
        const auto out = renderHit (c.id, spec);
        const double f = pitchAt (c.info, c.params[0].second);

        SCOPED_TRACE (testing::Message() << c.id << " at " << f << " Hz, even partials " << c.evenPartials);
        double oddFloor = 1.0e9;
        for (int k : { 1, 3, 5 })
            oddFloor = std::min (oddFloor, partialLevel (out, k * f, 0, 24000));
        EXPECT_GT (oddFloor, 1.0e-5);
        for (int k : { 2, 4 })
        {
            const double even = partialLevel (out, k * f, 0, 24000);
            if (c.evenPartials)
            {
                EXPECT_GT (even, 0.1 * oddFloor) << k << " x Pitch";
            }
            else
            {
                EXPECT_LT (even, 0.01 * oddFloor) << k << " x Pitch";
            }
        }
    }
}

TEST (MoDrumAndPlate, TuneOneMovesTheModesOntoTheirSurfaceRatios)
{
    struct Case
    {
        const char* id;
        MachineInfo (*info)();
        const float* ratios;
        float pitch;
        std::vector<std::pair<int, float>> params;
    };
    const Case cases[] {
        { "mo_drum", moDrumInfo, kMembraneModes, 0.7f, { { 5, 1.0f } } },
        { "mo_plate", moPlateInfo, kPlateModes, 0.3f, {} },
    };
    for (const auto& c : cases)
    {
        RenderSpec spec;
        spec.params = c.params;
        spec.params.insert (spec.params.end(), { { 0, c.pitch }, { 1, 1.0f }, { 2, 0.8f }, { 3, 0.0f } });
        const auto out = renderHit (c.id, spec);
        const double f = pitchAt (c.info, c.pitch);

        SCOPED_TRACE (c.id);
        const double fundamental = partialLevel (out, f, 0, 24000);
        EXPECT_GT (fundamental, 1.0e-5);
        for (int i = 1; i < 5; ++i)
            EXPECT_GT (partialLevel (out, c.ratios[i] * f, 0, 24000), 0.1 * fundamental) << "mode " << i;
        for (int k : { 2, 3 })
            EXPECT_LT (partialLevel (out, k * f, 0, 24000), 0.02 * fundamental) << k << " x Pitch is no mode";
    }
}

TEST (MoDrumAndPlate, DampShortensTheUpperModes)
{
    // Harmonic modes; how far the first two partials fall from the first
    // 50 ms to 100..150 ms. With Damp 1 the second mode's decay time is 0.15
    // of the first's; with Damp 0 both fall alike.
    struct Case
    {
        const char* id;
        MachineInfo (*info)();
        float pitch, decay;
        std::vector<std::pair<int, float>> params;
    };
    const Case cases[] {
        { "mo_drum", moDrumInfo, 0.7f, 0.6f, { { 5, 1.0f } } },
        { "mo_plate", moPlateInfo, 0.3f, 0.2f, {} },
    };
    for (const auto& c : cases)
    {
        const double f = pitchAt (c.info, c.pitch);
        const auto fall = [&c, f] (float damp, int partial)
        {
            RenderSpec spec;
            spec.numSamples = 7200;
            spec.params = c.params;
            spec.params.insert (spec.params.end(), { { 0, c.pitch }, { 1, 0.0f }, { 2, c.decay }, { 3, damp } });
            const auto out = renderHit (c.id, spec);
            return partialLevel (out, partial * f, 4800, 7200) / partialLevel (out, partial * f, 0, 2400);
        };

        SCOPED_TRACE (c.id);
        EXPECT_NEAR (fall (0.0f, 2) / fall (0.0f, 1), 1.0, 0.5);
        EXPECT_LT (fall (1.0f, 2), 0.01 * fall (1.0f, 1));
    }
}

TEST (MoDrumAndPlate, HardShortensTheStrikeBurst)
{
    // A shorter burst of the same hiss puts less energy into the modes.
    for (const char* id : { "mo_drum", "mo_plate" })
    {
        RenderSpec spec;
        spec.params = { { 4, 0.0f } };
        const float soft = test::rms (renderHit (id, spec));
        spec.params = { { 4, 1.0f } };
        const float hard = test::rms (renderHit (id, spec));
        EXPECT_LT (hard, 0.5f * soft) << id;
        EXPECT_GT (hard, 0.0f) << id;
    }
}

TEST (MoDrumAndPlate, ATriggerReStrikesASilentSurface)
{
    // A hit cut off by a new one leaves nothing ringing: the second hit is the
    // one a voice plays after its first hit has died away.
    for (const char* id : { "mo_drum", "mo_plate" })
    {
        auto cut = test::makeVoice (id);
        cut->prepare (kRate, 256);
        cut->trigger (1.0f);
        test::renderVoice (*cut, 2000);
        cut->trigger (1.0f);
        const auto afterCut = test::renderVoice (*cut, 24000);

        auto rung = test::makeVoice (id);
        rung->prepare (kRate, 256);
        rung->trigger (1.0f);
        for (int i = 0; i < 2000 && rung->isActive(); ++i)
            test::renderVoice (*rung, 256);
        ASSERT_FALSE (rung->isActive());
        rung->trigger (1.0f);
        EXPECT_EQ (test::renderVoice (*rung, 24000), afterCut) << id;
        EXPECT_GT (test::peak (afterCut), 0.05f) << id;
    }
}

} // namespace
} // namespace veldo
