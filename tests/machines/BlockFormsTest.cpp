// The block forms of the per-sample building blocks against the forms they
// replace in the render loops: the four-lane fast sine, tanh, exp2 and
// PolyBLEP square, the metal cluster's block and the resonator bank's block
// give the same floats; the state-variable filter's four-sample steps stay
// within a few roundings of its sample-by-sample recursion.

#include "machines/dsp/FastMath4.h"
#include "machines/dsp/PolyBlep.h"
#include "machines/dsp/PolyBlepSquare.h"
#include "machines/dsp/ResonatorBank.h"
#include "machines/dsp/TptSvf.h"
#include "machines/families/MetalMachines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace veldo
{
namespace
{

// memcpy is the defined way to read a float's bits as an integer; a cast pointer would break the
// aliasing rules.
uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}

/** Equal floats, or both NaN. */
bool sameFloat (float a, float b)
{
    // Comparing bits is stricter than ==: 0.0f and -0.0f count as different. NaNs are tested first
    // because two of them may carry different bits and still pass here.
    return (std::isnan (a) && std::isnan (b)) || bitsOf (a) == bitsOf (b);
}

// Special values first (signed zeros, tiny and huge numbers, infinities, NaN), then 20000
// pseudo-random ones spread over -range to range. The fixed seed gives the same list on every run,
// so a failing value can be reproduced.
std::vector<float> probeValues (float range)
{
    std::vector<float> v { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 0.25f, 0.5f, -0.5f, 1.0f, 4194303.5f, 4194304.0f, -4194304.0f, 1.0e9f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    uint32_t seed = 0x1234567u;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly: 0 to 16777215 times 2^-23 is 0 to just under 2, and
        // minus 1 gives [-1, 1). A shifted seed of 12582912 gives 1.5 - 1 = 0.5, so 1.5 for a
        // range of 3.
        v.push_back (range * ((float) (seed >> 8) * 0x1.0p-23f - 1.0f));
    }
    v.push_back (0.75f); // an odd count, so that the helpers' scalar tail runs too
    return v;
}

// Each row pairs a scalar function with its block form. The lambdas capture nothing, so they
// convert to the plain function pointers that the table holds.
TEST (BlockForms, FourLaneFunctionsGiveTheScalarFloats)
{
    struct Case
    {
        const char* name;
        float range;
        float (*scalar) (float);
        void (*block) (float*, int);
    };
    const Case cases[] {
        { "fastSin2Pi", 3.0f, [] (float x)
            { return fastSin2Pi (x); },
            &fastSin2PiBlock },
        { "fastTanh", 12.0f, [] (float x)
            { return fastTanh (x); },
            &fastTanhBlock },
        { "fastExp2", 30.0f, [] (float x)
            { return fastExp2 (x); },
            &fastExp2Block },
    };
    for (const auto& c : cases)
    {
        auto values = probeValues (c.range);
        // The block form overwrites its buffer, so it works on a copy and values keeps the
        // arguments for the scalar call.
        auto block = values;
        c.block (block.data(), (int) block.size());
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE (sameFloat (block[i], c.scalar (values[i]))) << c.name << " of " << values[i];
    }
}

TEST (BlockForms, PolyBlepSquareBlockGivesTheScalarFloats)
{
    for (float dt : { 0.0005f, 0.01f, 0.2f, 0.45f })
    {
        std::vector<float> phases;
        // A step of 0.37 dt puts at least two phases into any stretch of length dt, so the
        // corrected zones beside the square's edges are hit at every dt. For dt 0.45 the step is
        // 0.1665, which gives 7 phases.
        for (float p = 0.0f; p < 1.0f; p += dt * 0.37f)
            phases.push_back (p);
        // The exact borders: both edges (0 and 0.5), one dt to either side of them, and the
        // largest float below 1. With dt at most 0.45 they all stay inside [0, 1).
        for (float p : { 0.0f, dt, 1.0f - dt, 0.5f, 0.5f - dt, 0.5f + dt, 0.99999994f })
            phases.push_back (p);
        phases.push_back (0.3f);
        auto block = phases;
        // The buffer goes in as phases and comes back as samples already scaled by 0.7, hence the
        // same factor on the scalar side.
        polyBlepSquareBlock (block.data(), (int) block.size(), dt, 0.7f);
        for (size_t i = 0; i < phases.size(); ++i)
            ASSERT_TRUE (sameFloat (block[i], polyBlepSquare (phases[i], dt) * 0.7f)) << "dt " << dt << " phase " << phases[i];
    }
}

#if VELDO_HAS_FLOAT4
TEST (BlockForms, FourLaneSawAndPulseGiveTheScalarFloats)
{
    for (float dt : { 0.0005f, 0.01f, 0.2f, 0.45f })
    {
        std::vector<float> phases;
        for (float p = 0.0f; p < 1.0f; p += dt * 0.37f)
            phases.push_back (p);
        for (float p : { 0.0f, dt, 1.0f - dt, 0.5f, 0.5f - dt, 0.5f + dt, 0.99999994f, std::numeric_limits<float>::quiet_NaN() })
            phases.push_back (p);
        // load4 takes four floats at a time, so the list is padded to a multiple of four to keep
        // the last load inside the vector.
        while (phases.size() % 4 != 0)
            phases.push_back (0.3f);
        for (size_t i = 0; i < phases.size(); i += 4)
        {
            alignas (16) float saw[4], pulse[4];
            const Float4 q = load4 (phases.data() + i);
            store4 (saw, polyBlepSaw4 (q, dt));
            store4 (pulse, polyBlepPulse4 (q, dt, 0.5f));
            for (size_t j = 0; j < 4; ++j)
            {
                // Lane j of the result belongs to phase i + j; a swapped lane order would fail
                // here.
                const float p = phases[i + j];
                ASSERT_TRUE (sameFloat (saw[j], polyBlepSaw (p, dt))) << "dt " << dt << " phase " << p;
                ASSERT_TRUE (sameFloat (pulse[j], polyBlepPulse (p, dt, 0.5f))) << "dt " << dt << " phase " << p;
            }
        }
    }
}
#endif

TEST (BlockForms, MetalClusterBlockGivesTheSampleBySampleFloats)
{
    for (float ring : { 0.0f, 0.6f })
    {
        MetalOscillators one, block;
        one.sampleRate = block.sampleRate = 192000.0;
        one.setStartPhases();
        one.setup (5400.0f, 0.4f, 0.8f, ring);
        // Copied after setup, so both start from the same phases and settings and can differ only
        // in how they advance.
        block = one;
        std::vector<float> lows (MetalOscillators::maxBlock), highs (MetalOscillators::maxBlock);
        // Uneven runs on one object show whether the state is handed on correctly from call to
        // call. A run may not exceed maxBlock, the size of both buffers.
        for (int run : { 64, 1, 37, 64, 3 })
        {
            // The template flag has to match the ring amount given to setup, in the block and in
            // the single-sample form alike.
            if (ring > 0.0f)
                block.processBlock<true> (lows.data(), highs.data(), run);
            else
                block.processBlock<false> (lows.data(), highs.data(), run);
            for (int i = 0; i < run; ++i)
            {
                float low, high;
                if (ring > 0.0f)
                    one.process<true> (low, high);
                else
                    one.process<false> (low, high);
                ASSERT_TRUE (sameFloat (lows[(size_t) i], low) && sameFloat (highs[(size_t) i], high)) << "ring " << ring << " sample " << i;
            }
        }
        EXPECT_EQ (block.phase, one.phase);
    }
}

TEST (BlockForms, ResonatorBankBlockGivesTheSampleBySampleFloats)
{
    ResonatorBank one;
    one.prepare (192000.0);
    one.setup (180.0f, kMembraneModes, 0.7f, 0.8f, 0.3f, 0.6f, true);
    auto block = one;
    std::vector<float> input (300), output (300);
    uint32_t seed = 0x13579bdu;
    for (auto& v : input)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (seed >> 8) * 0x1.0p-23f - 1.0f;
    }
    // 173 + 127 = 300 samples in two calls, so the second must pick up the modes' state where the
    // first left it.
    block.processBlock (input.data(), output.data(), 173);
    block.processBlock (input.data() + 173, output.data() + 173, 127);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE (sameFloat (output[i], one.process (input[i]))) << "sample " << i;
    // Equal outputs could still hide a state that differs, which would surface only in later
    // samples, so each mode's two state values are compared as well.
    for (int m = 0; m < ResonatorBank::numModes; ++m)
    {
        EXPECT_EQ (block.modes[(size_t) m].ic1, one.modes[(size_t) m].ic1);
        EXPECT_EQ (block.modes[(size_t) m].ic2, one.modes[(size_t) m].ic2);
    }

    // In place, as the machines call it.
    auto inPlace = one;
    // Both copies are taken after 300 samples, so this part starts from a bank that is already
    // ringing. The reference reads the untouched input because the buffer is overwritten as it
    // goes.
    auto reference = one;
    std::vector<float> buffer = input;
    inPlace.processBlock (buffer.data(), buffer.data(), (int) buffer.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE (sameFloat (buffer[i], reference.process (input[i]))) << "in place, sample " << i;
}

TEST (BlockForms, FilterBlockStaysWithinRoundingOfTheRecursion)
{
    // A noise burst then silence, so that the ringing tail is compared too.
    std::vector<float> input (4099, 0.0f);
    uint32_t seed = 0x2468aceu;
    for (size_t i = 0; i < 2000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        input[i] = (float) (seed >> 8) * 0x1.0p-23f - 1.0f;
    }

    // 2 rates x 6 cutoffs x 4 q x 3 modes = 144 combinations, including cutoffs above half the
    // sample rate: 30000 Hz at 48 kHz and 100000 Hz at both rates.
    for (double rate : { 48000.0, 192000.0 })
        for (float cutoff : { 10.0f, 120.0f, 2500.0f, 9000.0f, 30000.0f, 100000.0f })
            for (float q : { 0.5f, 0.7071f, 1.5f, 12.0f })
                for (int mode : { TptSvf::lowPass, TptSvf::bandPass, TptSvf::highPass })
                {
                    TptSvf one;
                    one.sampleRate = rate;
                    one.setCoefficients (cutoff, q);
                    // A non-zero start state makes the comparison cover the decay of what the
                    // filter already holds. It must be set before the copy below.
                    one.ic1 = 0.3f;
                    one.ic2 = -0.2f;
                    TptSvf block = one;

                    std::vector<float> expected (input.size()), got = input;
                    for (size_t i = 0; i < input.size(); ++i)
                        expected[i] = one.process (input[i], mode);
                    // Runs of assorted lengths, as the track hands over blocks.
                    for (int start = 0, run = 1021; start < (int) got.size(); start += run, run = run == 1021 ? 1024 : 1021)
                    {
                        const int n = std::min (run, (int) got.size() - start);
                        if (mode == TptSvf::bandPass)
                            block.processBlock<TptSvf::bandPass> (got.data() + start, n);
                        else if (mode == TptSvf::highPass)
                            block.processBlock<TptSvf::highPass> (got.data() + start, n);
                        else
                            block.processBlock<TptSvf::lowPass> (got.data() + start, n);
                    }

                    // The limit scales with the loudest expected sample but does not drop below
                    // 1e-5: a peak of 5 allows 5e-5, a peak of 0.01 still allows 1e-5.
                    float peak = 0.0f, worst = 0.0f;
                    for (size_t i = 0; i < input.size(); ++i)
                    {
                        peak = std::max (peak, std::abs (expected[i]));
                        worst = std::max (worst, std::abs (got[i] - expected[i]));
                    }
                    // -100 dB below the output's peak: far below anything audible.
                    ASSERT_LE (worst, 1.0e-5f * std::max (peak, 1.0f))
                        << "rate " << rate << " cutoff " << cutoff << " q " << q << " mode " << mode;
                    // The final states get the same limit, since an error left there would carry
                    // into the next block.
                    EXPECT_NEAR (block.ic1, one.ic1, 1.0e-5f * std::max (peak, 1.0f));
                    EXPECT_NEAR (block.ic2, one.ic2, 1.0e-5f * std::max (peak, 1.0f));
                }
}

} // namespace
} // namespace veldo
