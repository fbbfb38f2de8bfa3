// The rattle voices (CO), and the behaviour that the struck and bowed voices of
// the CO, FR and EC families share, as one table over their six machines: the
// voice carries its row's descriptors and defaults, a hit sounds at once and
// ends by itself, velocity is limited and scales the hit, first hits after
// prepare repeat while later hits draw new noise, the block size does not
// matter, render adds, extreme settings stay finite and end, and one character
// parameter per machine moves what it should.

#include "machines/families/RattleMachines.h"
#include "machines/MachineCatalogue.h"
#include "machines/dsp/Decay.h"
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
using Params = std::vector<std::pair<int, float>>;

/** Longer than any hit of these machines: the bowl's 6 s decay rings out to
    the peak follower's stop after about 6.3 s at 48 kHz. */
constexpr double kLongestHitSeconds = 9.0;

using test::renderUntilSilent;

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
    bool linearVelocity; ///< velocity only scales the output
    bool silentHitRunsFullLength; ///< a velocity-0 hit lasts as long as a full one
    bool unpreparedSilent; ///< a voice that was never prepared makes no sound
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
    { "co_snare", 8, false, true, false, "Buzz adds the bright wires", 7, 0.0f, 1.0f, Measure::centroidHz, 4.0 },
    { "co_buzz", 8, false, true, false, "Pitch tunes the bar", 0, 0.1f, 0.9f, Measure::peakHz, 3.0 },
    { "fr_cuica", 8, false, false, false, "Bend raises the pitch over the stroke", 7, 0.5f, 1.0f, Measure::peakHz, 1.8 },
    { "fr_bowl", 8, false, false, false, "Decay lengthens the ring", 1, 0.1f, 0.9f, Measure::lengthSamples, 1.4 },
    { "ec_room", 7, true, true, true, "Pitch tunes the membrane", 0, 0.1f, 0.9f, Measure::peakHz, 2.5 },
    { "ec_rattle", 7, true, true, true, "Pitch brightens the impacts", 0, 0.1f, 0.9f, Measure::centroidHz, 3.0 },
};

class StruckVoice : public ::testing::TestWithParam<VoiceCase>
{
};

TEST_P (StruckVoice, CarriesItsRowDescriptorsAndStartsAtTheirDefaults)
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
        if (d.unit == ParamUnit::Percent)
        {
            EXPECT_EQ (paramValueText (d, 1.0f), "100 %") << d.id << ": amounts read in percent";
        }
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

TEST_P (StruckVoice, DefaultHitSoundsAtOnceAndEndsByItself)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto voice = test::makeVoice (GetParam().id);
        voice->prepare (rate, 256);
        EXPECT_FALSE (voice->isActive());
        voice->trigger (1.0f);
        EXPECT_TRUE (voice->isActive());

        const auto out = renderUntilSilent (*voice, (int) (kLongestHitSeconds * rate));
        EXPECT_FALSE (voice->isActive()) << "the hit never ended";
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (peak (out), 0.1f);
        EXPECT_LT (peak (out), 2.0f);
        const int onset = test::firstOnset (out, 1.0e-3f);
        EXPECT_GE (onset, 0);
        EXPECT_LT (onset, (int) (0.002 * rate)) << "a hit starts within 2 ms";

        // Once stopped the voice adds nothing, and a short or empty render is harmless.
        std::vector<float> after (64, 0.125f);
        voice->render (after.data(), 64);
        voice->render (after.data(), 0);
        for (float s : after)
            ASSERT_EQ (s, 0.125f);
    }
}

TEST_P (StruckVoice, VelocityIsLimitedAndScalesTheHit)
{
    const auto& c = GetParam();
    const auto full = hitAt (c.id, 48000.0, 1.0f);
    const auto half = hitAt (c.id, 48000.0, 0.5f);

    EXPECT_EQ (hitAt (c.id, 48000.0, 2.0f), full);
    EXPECT_LT (peak (half), peak (full));
    EXPECT_GT (peak (half), 0.1f * peak (full));
    if (c.linearVelocity)
    {
        ASSERT_EQ (half.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i)
            ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;
    }

    // A silent hit still ends by itself.
    const auto none = hitAt (c.id, 48000.0, 0.0f);
    EXPECT_EQ (peak (none), 0.0f);
    EXPECT_LT (none.size(), (size_t) (kLongestHitSeconds * 48000.0));
    if (c.silentHitRunsFullLength)
    {
        EXPECT_EQ (none.size(), full.size());
    }
    EXPECT_EQ (peak (hitAt (c.id, 48000.0, std::numeric_limits<float>::quiet_NaN())), 0.0f);
}

TEST_P (StruckVoice, FirstHitsAfterPrepareRepeatAndLaterHitsDrawNewNoise)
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
    EXPECT_NE (second, first) << "each hit has its own noise";

    a->prepare (48000.0, 256);
    a->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*a, maxSamples), first) << "prepare restarts the noise sequence";
    a->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*a, maxSamples), second);

    a->reset();
    a->trigger (0.8f);
    const auto afterReset = renderUntilSilent (*a, maxSamples);
    EXPECT_TRUE (allFinite (afterReset));
    EXPECT_GT (peak (afterReset), 0.0f);

    auto unprepared = test::makeVoice (c.id);
    unprepared->trigger (0.8f);
    const auto working = renderUntilSilent (*unprepared, maxSamples);
    EXPECT_FALSE (unprepared->isActive());
    EXPECT_TRUE (allFinite (working));
    if (c.unpreparedSilent)
    {
        EXPECT_TRUE (working.empty()) << "an unprepared room voice does nothing";
    }
    else
    {
        EXPECT_GT (peak (working), 0.0f) << "an unprepared voice plays at its working rate";
    }
}

TEST_P (StruckVoice, BlockSizeDoesNotChangeTheSound)
{
    const char* id = GetParam().id;
    const auto big = hitAt (id, 48000.0, 1.0f, {}, 1024);
    const auto single = hitAt (id, 48000.0, 1.0f, {}, 1);
    const auto odd = hitAt (id, 48000.0, 1.0f, {}, 77);

    // The voices stop on the same sample: one-sample blocks show which, the
    // others stop within their last block. States that have decayed below
    // 1e-15 are cleared once per block, so the sound ends there too.
    ASSERT_GT (test::lastAbove (big, 1.0e-12f), 0);
    EXPECT_EQ (test::lastAbove (single, 1.0e-12f), test::lastAbove (big, 1.0e-12f));
    EXPECT_EQ (test::lastAbove (odd, 1.0e-12f), test::lastAbove (big, 1.0e-12f));
    EXPECT_GT (single.size() + 1024, big.size());
    EXPECT_LE (single.size(), big.size());
    EXPECT_GT (single.size() + 77, odd.size());
    EXPECT_LE (single.size(), odd.size());
    for (size_t i = 0; i < single.size(); ++i)
    {
        ASSERT_NEAR (single[i], big[i], 1.0e-6f) << "sample " << i;
        if (i < odd.size())
        {
            ASSERT_NEAR (odd[i], big[i], 1.0e-6f) << "sample " << i;
        }
    }
}

TEST_P (StruckVoice, RenderAddsAndResetSilences)
{
    test::expectRenderAddsAndResetSilences (GetParam().id);
}

TEST_P (StruckVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam().id, kLongestHitSeconds, 8.0f, false);
}

TEST_P (StruckVoice, CharacterParameterMovesItsMeasure)
{
    const auto& c = GetParam();
    const double from = measure (c.what, hitAt (c.id, 48000.0, 1.0f, { { c.index, c.from } }));
    const double to = measure (c.what, hitAt (c.id, 48000.0, 1.0f, { { c.index, c.to } }));
    EXPECT_GT (to, from * c.factor) << c.character << ": " << from << " -> " << to;
}

INSTANTIATE_TEST_SUITE_P (CoFrEc, StruckVoice, ::testing::ValuesIn (kCases),
    [] (const testing::TestParamInfo<VoiceCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
/** The wires' part of a hit: the hit minus the same hit with Buzz 0. */
std::vector<float> wiresOf (const char* id, float velocity, Params params)
{
    auto full = hitAt (id, 192000.0, velocity, params);
    params.emplace_back (7, 0.0f);
    const auto body = hitAt (id, 192000.0, velocity, params);
    EXPECT_EQ (full.size(), body.size()) << "the wires do not change the voice's length";
    for (size_t i = 0; i < std::min (full.size(), body.size()); ++i)
        full[i] -= body[i];
    return full;
}

TEST (RattleMachines, VoiceLastsUntilItsEnvelopeFallsBelowTheStopLevel)
{
    // The envelope starts at 1 and falls by the 60 dB decay factor of Decay
    // per sample; the sample after which it is below 1e-4 is the last one.
    struct Case
    {
        const char* id;
        double rate;
        float decay;
    };
    const Case cases[] {
        { "co_snare", 48000.0, 0.0f },
        { "co_snare", 192000.0, 0.88f },
        { "co_buzz", 44100.0, 1.0f },
        { "co_buzz", 176400.0, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " at " << c.rate << " Hz, Decay " << c.decay);
        auto voice = test::makeVoice (c.id);
        const float decayMs = paramToValue (voice->getInfo().params[1], c.decay);
        const float factor = decayFactor (decayMs, c.rate);
        int expected = 0;
        for (float e = 1.0f; e >= 1.0e-4f; e *= factor)
            ++expected;
        // ln(1e4) / ln(1e3): the 60 dB decay time reaches -80 dB after 4/3 of it.
        EXPECT_NEAR (expected, decayMs * 0.001 * c.rate * 4.0 / 3.0, 2.0 + expected * 1.0e-3);

        voice->prepare (c.rate, 1);
        voice->setParam (1, c.decay);
        voice->trigger (1.0f);
        int rendered = 0;
        float sample = 0.0f;
        while (voice->isActive() && rendered < expected + 10)
        {
            sample = 0.0f;
            voice->render (&sample, 1);
            ++rendered;
        }
        EXPECT_EQ (rendered, expected);
        EXPECT_NE (sample, 0.0f) << "the last sample still sounds";
    }
}

TEST (RattleMachines, WiresAnswerTheStrikeLevelAndVelocityScalesTheMotion)
{
    for (const char* id : { "co_snare", "co_buzz" })
    {
        SCOPED_TRACE (id);

        // With Buzz 0 the body is alone and scales with velocity.
        const auto body = hitAt (id, 192000.0, 1.0f, { { 7, 0.0f } });
        const auto halfBody = hitAt (id, 192000.0, 0.5f, { { 7, 0.0f } });
        ASSERT_EQ (body.size(), halfBody.size());
        for (size_t i = 0; i < body.size(); ++i)
            ASSERT_NEAR (halfBody[i], 0.5f * body[i], 1.0e-6f) << "sample " << i;

        // The wires add a bright rattle on top of the body.
        const auto wires = wiresOf (id, 1.0f, {});
        EXPECT_GT (test::rms (wires), 0.3f * test::rms (body));
        EXPECT_GT (test::spectralCentroid (wires, 192000.0), 3.0 * test::spectralCentroid (body, 192000.0));

        // Tension raises every threshold: at full tension a full hit only just
        // lifts the wires, and a half-velocity hit, whose motion stays below
        // 0.78 of the strike level, never does.
        const auto tight = wiresOf (id, 1.0f, { { 4, 1.0f } });
        EXPECT_GT (peak (tight), 0.0f);
        EXPECT_LT (test::rms (tight), 0.2f * test::rms (wires));
        EXPECT_EQ (peak (wiresOf (id, 0.5f, { { 4, 1.0f } })), 0.0f) << "a softer hit rattles less";

        // Slack wires lift on almost any motion.
        EXPECT_GT (test::rms (wiresOf (id, 0.5f, { { 4, 0.0f } })), 0.5f * test::rms (wires));
    }
}

TEST (RattleMachines, BrightTunesTheWires)
{
    // The wires ring at Bright: 1500 Hz at 0, 12 kHz at 1.
    EXPECT_NEAR (test::spectrumPeakHz (wiresOf ("co_snare", 1.0f, { { 6, 0.0f } }), 192000.0, 500.0), 1500.0, 150.0);
    EXPECT_NEAR (test::spectrumPeakHz (wiresOf ("co_snare", 1.0f, { { 6, 1.0f } }), 192000.0, 500.0), 12000.0, 1200.0);
}

} // namespace
} // namespace veldo
