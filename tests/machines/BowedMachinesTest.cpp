// The bowed voices (FR): the stroke drives the body for its length, the
// cuica's pitch follows the stroke by Bend, the bowl's Tune moves its body
// toward the harmonic series, Press and Rough act as the friction model says,
// and a hit sounds alike at the device rate and four times oversampled. What
// they share with the other struck voices is in the table of
// RattleMachinesTest.cpp.

#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace veldo
{
namespace
{

using test::peak;
using Params = std::vector<std::pair<int, float>>;

constexpr int kPitch = 0, kDecay = 1, kPress = 2, kSpeed = 3, kRough = 4, kStroke = 6, kEighth = 7;

std::vector<float> hitAt (const char* id, double rate, float velocity, const Params& params = {}, double maxSeconds = 9.0)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, 256);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    std::vector<float> out;
    std::vector<float> block (256);
    while (voice->isActive() && (double) out.size() < maxSeconds * rate)
    {
        std::fill (block.begin(), block.end(), 0.0f);
        voice->render (block.data(), (int) block.size());
        out.insert (out.end(), block.begin(), block.end());
    }
    return out;
}

/** The stroke length in samples for Stroke x, at least 16. */
double strokeSamples (const char* id, float x, double rate)
{
    const auto voice = test::makeVoice (id);
    return std::max (16.0, (double) paramToValue (voice->getInfo().params[kStroke], x) * 0.001 * rate);
}

TEST (BowedMachines, ASilentStrokeEndsWithTheStroke)
{
    // Without a bow force and a kick the voice stays silent and stops on the
    // sample the stroke ends, however short the stroke: never under 16 samples.
    struct Case
    {
        const char* id;
        double rate;
        float stroke;
    };
    const Case cases[] {
        { "fr_bowl", 48000.0, 0.45f },
        { "fr_cuica", 192000.0, 0.0f },
        { "fr_cuica", 200.0, 0.0f }, // 60 ms is 12 samples here
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " at " << c.rate << " Hz");
        auto voice = test::makeVoice (c.id);
        voice->prepare (c.rate, 1);
        voice->setParam (kStroke, c.stroke);
        voice->trigger (0.0f);
        int rendered = 0;
        float sample = 0.0f;
        while (voice->isActive() && rendered < 1000000)
        {
            voice->render (&sample, 1);
            ++rendered;
        }
        EXPECT_EQ (sample, 0.0f);
        const double expected = strokeSamples (c.id, c.stroke, c.rate);
        // The stroke position is summed in float, a few samples per ten thousand off.
        EXPECT_NEAR (rendered, expected, 1.0 + expected * 1.0e-3);
    }
}

TEST (BowedMachines, TheBowDrivesTheBodyForTheWholeStroke)
{
    // A long stroke (3 s) on a short-ringing bowl (400 ms) still sounds at 1.2
    // s, with the bow's pressure at a third of its peak; a short stroke has
    // rung out by then.
    const double rate = 192000.0;
    const int late = (int) (1.1 * rate), lateEnd = (int) (1.3 * rate);
    const auto longStroke = hitAt ("fr_bowl", rate, 1.0f, { { kDecay, 0.0f }, { kStroke, 1.0f } });
    const auto shortStroke = hitAt ("fr_bowl", rate, 1.0f, { { kDecay, 0.0f }, { kStroke, 0.0f } });

    EXPECT_GT ((double) longStroke.size(), strokeSamples ("fr_bowl", 1.0f, rate));
    EXPECT_GT (test::rms (longStroke, late, lateEnd), 0.3f * test::rms (longStroke, 0, late));
    EXPECT_LT (test::rms (shortStroke, late, lateEnd), 1.0e-6f);
}

TEST (BowedMachines, CuicaPitchFollowsTheStrokeByBend)
{
    // Stroke 900 ms; the body sits Bend x position semitones from Pitch. The
    // early window covers the first 10 % of the stroke, the late one 80 to 89 %.
    const double rate = 192000.0;
    const int late = (int) (0.72 * rate);
    const auto voice = test::makeVoice ("fr_cuica");
    const float pitch = paramToValue (voice->getInfo().params[kPitch], 0.4f);

    struct Case
    {
        float bend; ///< normalised: 0.25 is -12 st, 0.5 is 0, 0.75 is +12
        double lateRatio; ///< expected late pitch over Pitch
    };
    for (const Case c : { Case { 0.5f, 1.0 }, Case { 0.75f, std::exp2 (0.845) }, Case { 0.25f, std::exp2 (-0.845) } })
    {
        SCOPED_TRACE (testing::Message() << "Bend " << c.bend);
        const auto out = hitAt ("fr_cuica", rate, 1.0f, { { kPitch, 0.4f }, { kStroke, 1.0f }, { kEighth, c.bend } });
        EXPECT_NEAR (test::spectrumPeakHz (out, rate, 30.0, 14, 0), pitch, 0.12 * pitch);
        EXPECT_NEAR (test::spectrumPeakHz (out, rate, 30.0, 14, late), pitch * c.lateRatio, 0.12 * pitch * c.lateRatio);
    }
}

TEST (BowedMachines, BowlTuneMovesTheBodyTowardTheHarmonicSeries)
{
    const double rate = 192000.0;
    const auto voice = test::makeVoice ("fr_bowl");
    const double pitch = paramToValue (voice->getInfo().params[kPitch], 0.35f);
    const auto harmonic = hitAt ("fr_bowl", rate, 1.0f, { { kEighth, 0.0f } });
    const auto plate = hitAt ("fr_bowl", rate, 1.0f, { { kEighth, 1.0f } });

    // Tune 0 puts the second mode on the octave, where the bow drives it
    // strongly; the plate's second mode sits at 1.41 times Pitch.
    EXPECT_NEAR (test::spectrumPeakHz (harmonic, rate), pitch, 0.05 * pitch);
    EXPECT_NEAR (test::spectrumPeakHz (plate, rate), pitch, 0.05 * pitch);
    EXPECT_GT (test::magnitudeAt (harmonic, rate, 2.0 * pitch), 10.0 * test::magnitudeAt (plate, rate, 2.0 * pitch));
}

TEST (BowedMachines, WithoutPressOnlyTheFirstSampleKickRingsTheBody)
{
    // Press 0: the bow exerts no force, so its speed and roughness change nothing.
    const double rate = 48000.0;
    const auto kickOnly = hitAt ("fr_cuica", rate, 1.0f, { { kPress, 0.0f } });
    EXPECT_EQ (hitAt ("fr_cuica", rate, 1.0f, { { kPress, 0.0f }, { kSpeed, 1.0f }, { kRough, 1.0f } }), kickOnly);
    EXPECT_EQ (hitAt ("fr_cuica", rate, 1.0f, { { kPress, 0.0f }, { kSpeed, 0.0f }, { kRough, 0.0f } }), kickOnly);

    EXPECT_EQ (test::firstOnset (kickOnly, 0.0f), 0) << "the kick sounds on the first sample";
    EXPECT_LT (peak (kickOnly), 0.05f * peak (hitAt ("fr_cuica", rate, 1.0f)));
}

TEST (BowedMachines, WithoutRoughnessEveryHitIsTheSame)
{
    // Rough 0 leaves the friction unmodulated: no noise is drawn, so a voice
    // repeats its hit exactly; with roughness each hit differs.
    for (const char* id : { "fr_cuica", "fr_bowl" })
    {
        SCOPED_TRACE (id);
        auto voice = test::makeVoice (id);
        voice->prepare (48000.0, 256);
        voice->setParam (kRough, 0.0f);
        auto hit = [&voice]
        {
            voice->trigger (1.0f);
            std::vector<float> out (48000, 0.0f);
            for (int pos = 0; pos < 48000; pos += 256)
                voice->render (out.data() + pos, std::min (256, 48000 - pos));
            return out;
        };
        const auto first = hit();
        EXPECT_EQ (hit(), first);
        voice->setParam (kRough, 1.0f);
        EXPECT_NE (hit(), first);
    }
}

TEST (BowedMachines, AHitSoundsAlikeAtTheDeviceRateAndOversampled)
{
    // The bow force, the kick and the roughness are rate compensated.
    for (const char* id : { "fr_cuica", "fr_bowl" })
    {
        SCOPED_TRACE (id);
        const auto base = hitAt (id, 48000.0, 1.0f);
        const auto over = hitAt (id, 192000.0, 1.0f);
        const float baseRms = test::rms (base, 0, (int) (0.15 * 48000.0));
        const float overRms = test::rms (over, 0, (int) (0.15 * 192000.0));
        EXPECT_NEAR (overRms / baseRms, 1.0f, 0.2f);
        EXPECT_NEAR (peak (over) / peak (base), 1.0f, 0.2f);
    }
}

} // namespace
} // namespace veldo
