// The wavetable machine: its tables (frames, mean and peak, band limits), the
// shared tables cache, and the voice rendered offline and measured (pitch,
// level, decay end, band-limited level per pitch and rate, frame position,
// click).

#include "machines/families/WavetableMachine.h"
#include "machines/dsp/FastSin2Pi.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace veldo
{
namespace
{

constexpr int kPitch = 0, kBend = 1, kBendTime = 2, kDecay = 3, kWave = 4, kSweep = 5, kClick = 6;
constexpr int n = RmWave::kFrameLength;
constexpr double kTwoPi = 6.283185307179586;

std::shared_ptr<SampleData> makeSample (std::vector<float> samples)
{
    auto data = std::make_shared<SampleData>();
    data->samples = std::move (samples);
    return data;
}

/** cycles periods of a sine over length samples, times amplitude, plus dc. */
std::vector<float> sine (int length, double cycles, float amplitude = 1.0f, float dc = 0.0f)
{
    std::vector<float> x ((size_t) length);
    for (int k = 0; k < length; ++k)
        x[(size_t) k] = dc + amplitude * (float) std::sin (kTwoPi * cycles * k / length);
    return x;
}

/** One cycle of a naive sawtooth: every harmonic, falling as 1 / h. */
std::vector<float> saw()
{
    std::vector<float> x ((size_t) n);
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = 2.0f * (float) k / (float) n - 1.0f;
    return x;
}

std::vector<float> append (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<float> frameOf (const RmWave::Tables& t, int level, int frame)
{
    const auto& l = t.levels[(size_t) level];
    return { l.begin() + (std::ptrdiff_t) frame * n, l.begin() + (std::ptrdiff_t) (frame + 1) * n };
}

/** Amplitude of harmonic h of a 2048-sample frame. */
double harmonic (const std::vector<float>& frame, int h)
{
    return test::magnitudeAt (frame, (double) n, (double) h);
}

double maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i]));
    return worst;
}

/** A voice made through its catalogue row, then handed sample (empty: the sine). */
std::unique_ptr<RmWave> makeWave (std::shared_ptr<SampleData> sample = {})
{
    auto voice = test::makeVoice ("rm_wave");
    auto* wave = dynamic_cast<RmWave*> (voice.get());
    if (wave == nullptr)
        return {};
    voice.release();
    std::unique_ptr<RmWave> result (wave);
    result->sharedTables (std::move (sample));
    return result;
}

/** The normalised "pitch" for a frequency, and the frequency it stands for. */
float pitchFor (double hz)
{
    return (float) (std::log (hz / 20.0) / std::log (100.0));
}

double pitchHz (float x)
{
    return paramToValue (rmWaveInfo().params[kPitch], x);
}

} // namespace

TEST (WavetableTables, FramesComeFromTheSampleLength)
{
    // A reference of level 0 (which keeps every harmonic): one sine cycle.
    const auto cycle = sine (n, 1.0);
    struct Case
    {
        const char* what;
        std::shared_ptr<SampleData> sample;
        int frames;
        bool isSineCycle;
    };
    const Case cases[] = {
        { "no sample: the sine", nullptr, 1, true },
        { "one sample: the sine", makeSample ({ 0.7f }), 1, true },
        { "1000 samples are stretched to one cycle", makeSample (sine (1000, 1.0)), 1, true },
        { "3000 samples: only the first 2048", makeSample (append (cycle, std::vector<float> (952, 5.0f))), 1, true },
        { "two frames and a rest", makeSample (append (append (cycle, cycle), std::vector<float> (100, 5.0f))), 2, true },
        { "200000 samples: 64 frames", makeSample (sine (200000, 97.0)), 64, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tables = RmWave::makeTables (c.sample.get());
        ASSERT_NE (tables, nullptr);
        EXPECT_EQ (tables->frames, c.frames);
        for (const auto& level : tables->levels)
            EXPECT_EQ (level.size(), (size_t) c.frames * n);
        for (int f = 0; c.isSineCycle && f < c.frames; ++f)
            EXPECT_LT (maxDifference (frameOf (*tables, 0, f), cycle), 2.0e-4) << "frame " << f;
    }
}

TEST (WavetableTables, FramesLoseTheirMeanAndTheLoudestPeaksAtOne)
{
    // Frame 0: 0.5 sin + 0.3; frame 1: 0.25 sin(3x) - 0.1.
    const auto tables = RmWave::makeTables (makeSample (append (sine (n, 1.0, 0.5f, 0.3f), sine (n, 3.0, 0.25f, -0.1f))).get());
    ASSERT_EQ (tables->frames, 2);
    EXPECT_LT (maxDifference (frameOf (*tables, 0, 0), sine (n, 1.0)), 1.0e-4);
    EXPECT_LT (maxDifference (frameOf (*tables, 0, 1), sine (n, 3.0, 0.5f)), 1.0e-4);

    // A silent sample has no peak to scale by: every level stays silent.
    const auto silent = RmWave::makeTables (makeSample (std::vector<float> (3 * n, 0.0f)).get());
    ASSERT_EQ (silent->frames, 3);
    for (const auto& level : silent->levels)
        EXPECT_EQ (test::peak (level), 0.0f);
}

TEST (WavetableTables, LevelLKeepsHarmonicsUpTo1024ShiftedByL)
{
    const auto source = saw();
    const auto tables = RmWave::makeTables (makeSample (source).get());
    const auto full = frameOf (*tables, 0, 0);

    // Level 0 is the frame itself (a transform and its inverse).
    double mean = 0.0;
    for (float s : source)
        mean += s;
    mean /= n;
    double peakAfterMean = 0.0;
    for (float s : source)
        peakAfterMean = std::max (peakAfterMean, std::abs (s - mean));
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR (full[(size_t) k], (source[(size_t) k] - mean) / peakAfterMean, 1.0e-4) << k;

    for (int level = 1; level < RmWave::kLevelCount; ++level)
    {
        SCOPED_TRACE (level);
        const auto frame = frameOf (*tables, level, 0);
        const int top = 1024 >> level;
        EXPECT_NEAR (harmonic (frame, top), harmonic (full, top), 1.0e-3 * harmonic (full, top));
        EXPECT_NEAR (harmonic (frame, 1), harmonic (full, 1), 1.0e-3 * harmonic (full, 1));
        EXPECT_LT (harmonic (frame, top + 1), 1.0e-5);
        EXPECT_LT (harmonic (frame, std::min (2 * top + 3, 1023)), 1.0e-5);
    }
}

TEST (WavetableCache, VoicesOfOneSampleShareOneTableSet)
{
    auto fresh = makeWave();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getTables()->frames, 1);
    EXPECT_EQ (fresh->getSample(), nullptr);
    EXPECT_EQ (makeWave()->getTables(), fresh->getTables()) << "the default sine is shared";

    const auto sample = makeSample (sine (3 * n, 3.0));
    auto a = makeWave (sample);
    auto b = makeWave (sample);
    EXPECT_EQ (a->getTables(), b->getTables());
    EXPECT_EQ (a->getTables()->frames, 3);
    EXPECT_EQ (a->getSample(), sample);

    const auto twin = makeSample (sample->samples);
    EXPECT_NE (makeWave (twin)->getTables(), a->getTables()) << "another sample, even alike, has tables of its own";

    // Voices built on two threads at once still share one set.
    const auto shared = makeSample (sine (8 * n, 5.0));
    std::vector<std::shared_ptr<RmWave::Tables>> seen[2];
    auto build = [&shared] (std::vector<std::shared_ptr<RmWave::Tables>>& out)
    {
        for (int i = 0; i < 20; ++i)
            out.push_back (makeWave (shared)->getTables());
    };
    std::thread first (build, std::ref (seen[0]));
    std::thread second (build, std::ref (seen[1]));
    first.join();
    second.join();
    for (const auto& list : seen)
        for (const auto& t : list)
            EXPECT_EQ (t, seen[0].front());
}

TEST (WavetableCache, ANewSampleAtAFreedSamplesAddressGetsNewTables)
{
    // The aliasing constructor places two samples with separate lives at one
    // address, as the allocator may do after the first is freed.
    auto storage = std::make_shared<SampleData>();
    storage->samples = sine (n, 1.0);
    auto ownerA = std::make_shared<int> (0);
    std::shared_ptr<SampleData> a (ownerA, storage.get());

    auto voice = makeWave (a);
    const auto tablesOfA = voice->getTables(); // kept alive past the sample
    voice.reset();
    a.reset();
    ownerA.reset();

    storage->samples = sine (n, 3.0);
    auto ownerB = std::make_shared<int> (1);
    std::shared_ptr<SampleData> b (ownerB, storage.get());
    auto next = makeWave (b);
    EXPECT_NE (next->getTables(), tablesOfA);
    EXPECT_GT (harmonic (frameOf (*next->getTables(), 0, 0), 3), 0.9) << "built from the new sample";
}

TEST (WavetableMachine, PitchVelocityAndDecayEnd)
{
    struct Case
    {
        double hz;
        float velocity;
    };
    for (const Case& c : { Case { 440.0, 1.0f }, Case { 110.0, 0.5f }, Case { 1500.0, 1.0f } })
    {
        SCOPED_TRACE (c.hz);
        auto voice = makeWave();
        const float x = pitchFor (c.hz);
        const auto out = test::renderHit (*voice, { 48000.0, 256, 16384, c.velocity, { { kPitch, x }, { kDecay, 1.0f } } });
        EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0), pitchHz (x), 3.0);
        EXPECT_NEAR (test::peak (out, 0, 2000), 0.55f * c.velocity, 0.01f);
    }

    // The level falls 60 dB over the decay time; the voice ends below 1e-4.
    auto voice = makeWave();
    const auto out = test::renderHit (*voice, { 48000.0, 256, 20000, 1.0f, {} });
    const double decaySamples = paramToValue (rmWaveInfo().params[kDecay], 0.45f) * 48.0;
    EXPECT_NEAR (test::lastAbove (out, 0.0f), decaySamples * std::log (1.0e4) / 6.9078, 3.0);
    EXPECT_FALSE (voice->isActive());
}

TEST (WavetableMachine, BendSweepsDownToThePitch)
{
    auto voice = makeWave();
    const float x = pitchFor (300.0);
    const auto out = test::renderHit (*voice, { 48000.0, 256, 120000, 1.0f, { { kPitch, x }, { kBend, 0.25f }, { kBendTime, 1.0f }, { kDecay, 1.0f } } });
    // 12 semitones above, falling to 1/e in 500 ms.
    EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0, 20.0, 11), 2.0 * pitchHz (x), 30.0);
    EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0, 20.0, 12, 110000 - 4096), pitchHz (x), 15.0);
}

TEST (WavetableMachine, PlaysTheWidestBandBelowTheLimitOfItsRate)
{
    // A sawtooth holds every harmonic, so the highest one heard is the top of
    // the level played: the smallest L with f x (1024 >> L) < 0.45 x rate.
    const auto sample = makeSample (saw());
    struct Case
    {
        double rate, hz;
        int top;
    };
    for (const Case& c : { Case { 48000.0, 110.0, 128 }, Case { 48000.0, 1000.0, 16 }, Case { 192000.0, 1000.0, 64 }, Case { 48000.0, 20.0, 1024 }, Case { 48000.0, 2000.0, 8 }, Case { 48000.0, 1400.0, 8 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.hz << " Hz");
        auto voice = makeWave (sample);
        const float x = pitchFor (c.hz);
        const double f = pitchHz (x);
        const int length = (int) (c.rate / 2);
        const auto out = test::renderHit (*voice, { c.rate, 256, length, 1.0f, { { kPitch, x }, { kDecay, 1.0f } } });

        const auto at = [&] (int h)
        { return test::magnitudeAt (out, c.rate, h * f); };
        if (c.top < 1024)
        {
            // A saw's harmonics fall as 1 / h: the top one keeps its share.
            EXPECT_NEAR (at (c.top) * c.top, at (c.top / 2) * (c.top / 2), 0.2 * at (c.top / 2) * (c.top / 2));
            EXPECT_LT (at (c.top + 1), 0.05 * at (c.top));
        }
        else
        {
            EXPECT_GT (at (1000), 0.5 * at (500) / 2.0) << "the whole frame below 0.45 x rate";
        }
        EXPECT_TRUE (test::allFinite (out));
    }
}

TEST (WavetableMachine, WaveAndSweepMoveThroughTheFrames)
{
    // Frame 0 is the fundamental, frame 1 its third harmonic.
    const auto sample = makeSample (append (sine (n, 1.0), sine (n, 3.0)));
    const float x = pitchFor (200.0);
    const double f = pitchHz (x);
    const float decayX = 0.8f; // about 1 s
    struct Case
    {
        const char* what;
        float wave, sweep;
        double earlyThird; // share of the third harmonic over the first 10 ms
        double lateThird; // the same once the level has fallen to 0.1
    };
    const Case cases[] = {
        { "frame 0", 0.0f, 0.5f, 0.0, 0.0 },
        { "frame 1", 1.0f, 0.5f, 1.0, 1.0 },
        { "between", 0.5f, 0.5f, 0.5, 0.5 },
        { "sweep up with the fall", 0.0f, 1.0f, 0.0, 0.9 },
        { "sweep down with the fall", 1.0f, 0.0f, 1.0, 0.1 },
    };
    const double decaySamples = paramToValue (rmWaveInfo().params[kDecay], decayX) * 48.0;
    const int late = (int) (decaySamples / 3.0); // the level is 0.1 a third of the way in
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = makeWave (sample);
        const auto out = test::renderHit (*voice, { 48000.0, 256, late + 480, 1.0f, { { kPitch, x }, { kDecay, decayX }, { kWave, c.wave }, { kSweep, c.sweep } } });
        // Two periods of the fundamental: both harmonics fall on exact bins.
        const auto share = [&] (int begin)
        {
            const double first = test::magnitudeAt (out, 48000.0, f, begin, begin + 480);
            const double third = test::magnitudeAt (out, 48000.0, 3.0 * f, begin, begin + 480);
            return third / (first + third);
        };
        EXPECT_NEAR (share (0), c.earlyThird, 0.05);
        EXPECT_NEAR (share (late), c.lateThird, 0.05);
    }

    // With one frame there is nowhere to move.
    auto a = makeWave(), b = makeWave();
    const auto plain = test::renderHit (*a, { 48000.0, 256, 4800, 1.0f, {} });
    const auto moved = test::renderHit (*b, { 48000.0, 256, 4800, 1.0f, { { kWave, 1.0f }, { kSweep, 1.0f } } });
    EXPECT_EQ (plain, moved);
}

TEST (WavetableMachine, ClickAddsAShortReproducibleHiss)
{
    const test::RenderSpec plainSpec { 48000.0, 256, 4800, 1.0f, { { kDecay, 1.0f } } };
    test::RenderSpec clickSpec = plainSpec;
    clickSpec.params.push_back ({ kClick, 1.0f });

    auto plainVoice = makeWave();
    const auto plain = test::renderHit (*plainVoice, plainSpec);
    auto voice = makeWave();
    const auto first = test::renderHit (*voice, clickSpec);

    std::vector<float> hiss (first.size());
    for (size_t i = 0; i < hiss.size(); ++i)
        hiss[i] = first[i] - plain[i];
    EXPECT_GT (test::peak (hiss, 0, 144), 0.05f) << "3 ms of noise at the start";
    EXPECT_LT (test::peak (hiss, 2400), 1.0e-4f) << "gone after 50 ms";
    EXPECT_GT (test::spectralCentroid (hiss, 48000.0, 11), 6000.0) << "high-passed";

    // Reproducible from prepare; a second hit has noise of its own.
    EXPECT_EQ (test::renderHit (*voice, clickSpec), first);
    voice->trigger (1.0f);
    EXPECT_NE (test::renderVoice (*voice, 4800), first);

    // Click 0 never starts the burst: the hit is the plain tone.
    auto again = makeWave();
    EXPECT_EQ (test::renderHit (*again, plainSpec), plain);
}

TEST (WavetableMachine, ASilentSampleSoundsSilenceForTheEnvelope)
{
    auto voice = makeWave (makeSample (std::vector<float> (n, 0.0f)));
    voice->prepare (48000.0, 256);
    voice->trigger (1.0f);
    EXPECT_EQ (test::peak (test::renderVoice (*voice, 2000)), 0.0f);
    EXPECT_TRUE (voice->isActive());
    test::renderVoice (*voice, 20000);
    EXPECT_FALSE (voice->isActive());
}

TEST (WavetableMachine, NeverReadsOutsideItsTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto frames64 = makeSample (sine (64 * n + 7, 64.0 * 3.0));
    struct Case
    {
        const char* what;
        double rate;
        std::vector<std::pair<int, float>> params;
        bool active; // still sounding after 20000 samples
    };
    const Case cases[] = {
        { "sweep far above a low rate", 8000.0, { { kPitch, 1.0f }, { kBend, 1.0f }, { kBendTime, 1.0f }, { kDecay, 1.0f } }, true },
        { "top pitch at 48 kHz", 48000.0, { { kPitch, 1.0f }, { kBend, 1.0f }, { kDecay, 1.0f }, { kWave, 1.0f } }, true },
        { "a rate of 0", 0.0, { { kDecay, 1.0f } }, false },
        { "a NaN rate", (double) nan, { { kDecay, 1.0f } }, false },
        { "NaN parameters store 0", 48000.0, { { 0, nan }, { 1, nan }, { 2, nan }, { 3, nan }, { 4, nan }, { 5, nan }, { 6, nan } }, false },
        { "every parameter at the top", 48000.0, { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f }, { 6, 1.0f } }, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = makeWave (frames64);
        const auto out = test::renderHit (*voice, { c.rate, 256, 20000, 1.0f, c.params });
        EXPECT_TRUE (test::allFinite (out));
        EXPECT_EQ (voice->isActive(), c.active);
    }

    // Tables swapped for a single frame while a hit reads the last of 64.
    auto voice = makeWave (frames64);
    test::renderHit (*voice, { 48000.0, 256, 1000, 1.0f, { { kWave, 1.0f }, { kDecay, 1.0f } } });
    voice->sharedTables ({});
    EXPECT_TRUE (test::allFinite (test::renderVoice (*voice, 1000)));
}

} // namespace veldo
