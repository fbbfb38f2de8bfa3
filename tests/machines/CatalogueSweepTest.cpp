// One sweep over every catalogue row: each factory's voice carries its row's
// descriptors, sounds at 48 and 192 kHz, clamps its parameters, adds into the
// buffer and ends by itself.
#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace veldo;

namespace
{
constexpr int kRecorder = 43;

struct SweepCase
{
    int machine;
    double rate;
};

std::string caseName (const ::testing::TestParamInfo<SweepCase>& info)
{
    return std::string (machineDef (info.param.machine).id) + "_" + std::to_string ((int) info.param.rate);
}

std::vector<SweepCase> allCases()
{
    std::vector<SweepCase> cases;
    for (int i = 0; i < machineCount(); ++i)
        for (double rate : { 48000.0, 192000.0 })
            cases.push_back ({ i, rate });
    return cases;
}

/** Renders a hit block by block; insert machines get a 220 Hz sine as their
    input for the first 100 ms. Stops once the voice is inactive. */
struct Sweep
{
    std::vector<float> out;
    bool endedInactive = false;
};

Sweep renderSweep (Machine& voice, double rate, int maxSeconds)
{
    constexpr int block = 256;
    const bool insert = voice.needsInput();
    const int feedSamples = (int) (rate * 0.1);
    const int maxSamples = (int) rate * maxSeconds;
    std::vector<float> input (block, 0.0f);
    Sweep result;
    result.out.reserve ((size_t) rate);

    voice.prepare (rate, block);
    voice.trigger (0.9f);
    for (int pos = 0; pos < maxSamples; pos += block)
    {
        if (insert)
        {
            for (int i = 0; i < block; ++i)
                input[(size_t) i] = pos + i < feedSamples ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (pos + i) / rate) : 0.0f;
            voice.setInput (input.data(), block);
        }
        std::vector<float> chunk (block, 0.0f);
        voice.render (chunk.data(), block);
        result.out.insert (result.out.end(), chunk.begin(), chunk.end());
        if (!voice.isActive() && pos > feedSamples)
        {
            result.endedInactive = true;
            break;
        }
    }
    return result;
}
} // namespace

class CatalogueSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (CatalogueSweep, VoiceMatchesRowSoundsClampsAddsAndEnds)
{
    const auto [machine, rate] = GetParam();
    const auto& def = machineDef (machine);
    auto voice = def.factory();
    ASSERT_NE (voice, nullptr);

    // Descriptors equal to the row's.
    const auto info = voice->getInfo();
    ASSERT_EQ (info.count, def.info.count);
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ (juce::String (info.params[(size_t) p].id), juce::String (def.info.params[(size_t) p].id));
        EXPECT_EQ (info.params[(size_t) p].defaultValue, def.info.params[(size_t) p].defaultValue);
        EXPECT_EQ (info.params[(size_t) p].minValue, def.info.params[(size_t) p].minValue);
        EXPECT_EQ (info.params[(size_t) p].maxValue, def.info.params[(size_t) p].maxValue);
    }
    EXPECT_EQ (voice->needsInput(), def.isInput && machine != kRecorder);

    // Out-of-range indices and values never disturb the defaults' sound.
    auto reference = def.factory();
    const auto expected = renderSweep (*reference, rate, 1).out;
    voice->setParam (-1, 0.9f);
    voice->setParam (def.info.count, 0.9f);
    voice->setParam (8, 0.9f);
    for (int p = 0; p < def.info.count; ++p)
        voice->setParam (p, def.info.params[(size_t) p].defaultValue);
    const auto clamped = renderSweep (*voice, rate, 1).out;
    ASSERT_EQ (clamped.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (clamped[i], expected[i]) << "sample " << i;

    // NaN, negatives and values above 1 are stored as 0 and 1.
    auto extreme = def.factory();
    auto limits = def.factory();
    for (int p = 0; p < def.info.count; ++p)
    {
        extreme->setParam (p, p % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 7.0f);
        limits->setParam (p, p % 2 == 0 ? 0.0f : 1.0f);
    }
    const auto a = renderSweep (*extreme, rate, 1).out;
    const auto b = renderSweep (*limits, rate, 1).out;
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
    EXPECT_TRUE (test::allFinite (a));

    // A default hit sounds (the recorder is a record button and never does)
    // and ends by itself.
    auto fresh = def.factory();
    const auto hit = renderSweep (*fresh, rate, 30);
    EXPECT_TRUE (test::allFinite (hit.out));
    if (machine == kRecorder)
    {
        EXPECT_EQ (test::peak (hit.out), 0.0f);
        EXPECT_FALSE (fresh->isActive());
    }
    else
    {
        EXPECT_GT (test::peak (hit.out), 1.0e-3f) << def.id;
        EXPECT_TRUE (hit.endedInactive) << def.id << " still active after 30 s";
    }

    // Rendering adds into what the buffer already holds.
    auto adder = def.factory();
    adder->prepare (rate, 256);
    adder->trigger (0.9f);
    auto alone = def.factory();
    alone->prepare (rate, 256);
    alone->trigger (0.9f);
    std::vector<float> input (256, 0.25f), withOffset (256, 0.5f), plain (256, 0.0f);
    if (adder->needsInput())
    {
        adder->setInput (input.data(), 256);
        alone->setInput (input.data(), 256);
    }
    adder->render (withOffset.data(), 256);
    alone->render (plain.data(), 256);
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_FLOAT_EQ (withOffset[i], plain[i] + 0.5f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (AllRows, CatalogueSweep, ::testing::ValuesIn (allCases()), caseName);
