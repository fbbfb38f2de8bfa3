// The insert machines (NB), driven the way the voice engine drives them: each
// block setInput with the previous track's signal, then render while the
// machine is active. One table over the seven machines covers what they
// share: they describe themselves as inserts, make no sound of their own,
// never read past the handed-over count or a missing input, add into the
// buffer, end exactly a reload time after the signal, do not depend on the
// block size, stay finite at extreme settings, and one character parameter
// each moves its measure. Then each machine's own rules: the compressor's
// duck, the ring modulator's envelope, the filters' follow switch and VCA,
// the comb's bound, the chorus's equal-power mix, the distortion's modes.

#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

constexpr double kRate = 48000.0;

std::vector<float> sine (double hz, float amplitude, int numSamples, double rate = kRate)
{
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.141592653589793 * hz * i / rate);
    return x;
}

std::vector<float> noise (float amplitude, int numSamples)
{
    std::vector<float> x ((size_t) numSamples);
    uint32_t seed = 0x1234567u;
    for (auto& v : x)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        v = amplitude * ((float) (seed >> 8) * 0x1.0p-23f - 1.0f);
    }
    return x;
}

std::unique_ptr<Machine> preparedInsert (const char* id, const Params& params = {}, double rate = kRate, int blockSize = 256)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, blockSize);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    return voice;
}

/** Plays input through the insert as the engine does: per block setInput
    with the block, then render while the machine is active. Runs on for
    extraSamples of silence after the input. */
std::vector<float> playThrough (Machine& voice, const std::vector<float>& input, int extraSamples = 0, int blockSize = 256)
{
    const int total = (int) input.size() + extraSamples;
    std::vector<float> padded (input);
    padded.resize ((size_t) total, 0.0f);
    std::vector<float> out ((size_t) total, 0.0f);
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min (blockSize, total - pos);
        voice.setInput (padded.data() + pos, n);
        if (voice.isActive())
            voice.render (out.data() + pos, n);
    }
    return out;
}

enum class Input
{
    noise, ///< white noise at half scale
    sine200, ///< a 200 Hz sine at half scale
    sine220, ///< a 220 Hz sine at half scale
    sine1k ///< a 1 kHz sine at half scale
};

std::vector<float> makeInput (Input kind, int numSamples)
{
    switch (kind)
    {
        case Input::noise:
            return noise (0.5f, numSamples);
        case Input::sine200:
            return sine (200.0, 0.5f, numSamples);
        case Input::sine220:
            return sine (220.0, 0.5f, numSamples);
        case Input::sine1k:
            return sine (1000.0, 0.5f, numSamples);
    }
    return {};
}

enum class Measure
{
    centroidHz,
    peakHz,
    rmsLevel,
    magnitudeAtHz ///< Goertzel magnitude at `hz`
};

struct InsertCase
{
    const char* id;
    int paramCount;
    double reloadSeconds; ///< silence after which the machine falls inactive
    bool followsByDefault;
    bool startsOnTrigger; ///< trigger alone makes it active (its envelope runs)
    bool tailOutlastsOutput; ///< the countdown also waits for an inaudible internal tail
    // The character parameter: moving it from `from` to `to` multiplies the
    // measure by `factor` or more (factor > 1), or by `factor` or less (< 1).
    const char* character;
    int index;
    float from, to;
    Input input;
    bool triggered;
    Measure what;
    double hz;
    double factor;
    Params base; ///< fixed settings of the measurement
};

void PrintTo (const InsertCase& c, std::ostream* os)
{
    *os << c.id;
}

const InsertCase kCases[] {
    { "nb_comb", 7, 0.25, false, false, true, "Pitch tunes the comb's resonance off a 200 Hz sine", 0, 0.5f, 0.6f, Input::sine200, false, Measure::magnitudeAtHz, 200.0, 0.5, {} },
    { "nb_ring", 8, 0.05, false, true, false, "Ring moves the sine to its sidebands", 5, 0.0f, 1.0f, Input::sine1k, true, Measure::magnitudeAtHz, 1000.0, 0.1, {} },
    { "nb_comp", 7, 0.05, false, false, false, "Ratio presses a loud signal down", 1, 0.0f, 1.0f, Input::sine1k, false, Measure::rmsLevel, 0.0, 0.35, {} },
    { "nb_ladder", 8, 0.05, true, false, false, "Cutoff opens the ladder", 0, 0.3f, 0.7f, Input::noise, false, Measure::centroidHz, 0.0, 2.0, {} },
    { "nb_svf", 8, 0.05, true, false, false, "Low Pass opens the filter", 0, 0.3f, 0.7f, Input::noise, false, Measure::centroidHz, 0.0, 2.0, {} },
    { "nb_dist", 6, 0.05, false, false, false, "Drive adds harmonics", 1, 0.0f, 1.0f, Input::sine220, false, Measure::centroidHz, 0.0, 2.0, {} },
    { "nb_chorus", 6, 0.08, false, false, false, "Depth spreads the pitch of a sine", 2, 0.0f, 1.0f, Input::sine1k, false, Measure::magnitudeAtHz, 1000.0, 0.3, { { 1, 1.0f }, { 5, 1.0f } } }, // Rate 8 Hz, Mix 100 %
};

class InsertMachine : public ::testing::TestWithParam<InsertCase>
{
};

TEST_P (InsertMachine, DescribesItselfAsAnInsertOfItsRow)
{
    const auto& c = GetParam();
    const auto voice = test::makeVoice (c.id);
    const auto& row = machineDef (machineIndexForId (c.id));
    const auto info = voice->getInfo();

    EXPECT_TRUE (row.isInput);
    EXPECT_TRUE (voice->needsInput());
    EXPECT_EQ (voice->followsSourceTrigger(), c.followsByDefault);
    EXPECT_FALSE (voice->isSustaining());
    EXPECT_EQ (voice->playPosition(), -1.0f);
    ASSERT_EQ (info.count, c.paramCount);
    ASSERT_EQ (row.info.count, c.paramCount);
    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        EXPECT_STREQ (d.id, row.info.params[(size_t) i].id);
        EXPECT_EQ (paramValueText (d, d.defaultValue), paramValueText (row.info.params[(size_t) i], d.defaultValue)) << d.id;
    }
}

TEST_P (InsertMachine, MakesNoSoundOfItsOwn)
{
    const auto& c = GetParam();
    const std::vector<float> zeros (512, 0.0f);
    const auto loud = makeInput (Input::noise, 512);

    for (bool prepared : { false, true })
    {
        SCOPED_TRACE (prepared ? "prepared" : "never prepared");
        auto voice = test::makeVoice (c.id);
        if (prepared)
            voice->prepare (kRate, 512);

        // No input, a null input, a silent input or a negative count: nothing runs.
        std::vector<float> buffer (512, 0.5f);
        voice->render (buffer.data(), 512);
        voice->setInput (nullptr, 512);
        EXPECT_FALSE (voice->isActive());
        voice->render (buffer.data(), 512);
        voice->setInput (zeros.data(), 512);
        EXPECT_FALSE (voice->isActive());
        voice->setInput (loud.data(), -4);
        EXPECT_FALSE (voice->isActive());
        voice->render (buffer.data(), 512);
        for (float s : buffer)
            ASSERT_EQ (s, 0.5f);

        // A trigger without input starts at most an envelope, which sounds nothing.
        voice->trigger (1.0f);
        EXPECT_EQ (voice->isActive(), c.startsOnTrigger);
        voice->setInput (nullptr, 512);
        voice->render (buffer.data(), 512);
        for (float s : buffer)
            ASSERT_EQ (s, 0.5f);
    }
}

TEST_P (InsertMachine, ReadsNoInputPastItsCountAndNoneWithoutOne)
{
    // Input past the handed-over count reads as 0; so does a null input. The
    // short input is a buffer of exactly its count, so any read past it is
    // out of bounds (caught by the sanitiser build).
    const auto& c = GetParam();
    const auto source = makeInput (Input::sine220, 512);
    const std::vector<float> shortInput (source.begin(), source.begin() + 100);
    std::vector<float> padded (shortInput);
    padded.resize (512, 0.0f);

    auto reference = preparedInsert (c.id);
    auto limited = preparedInsert (c.id);
    reference->trigger (1.0f);
    limited->trigger (1.0f);
    std::vector<float> expected (1024, 0.0f), actual (1024, 0.0f);

    reference->setInput (padded.data(), 512);
    reference->render (expected.data(), 512);
    limited->setInput (shortInput.data(), (int) shortInput.size());
    limited->render (actual.data(), 512);

    const std::vector<float> zeros (512, 0.0f);
    reference->setInput (zeros.data(), 512);
    if (reference->isActive())
        reference->render (expected.data() + 512, 512);
    limited->setInput (nullptr, 512);
    if (limited->isActive())
        limited->render (actual.data() + 512, 512);

    EXPECT_GT (peak (expected, 0, 100), 1.0e-3f);
    EXPECT_EQ (actual, expected);
}

TEST_P (InsertMachine, RenderAddsTheProcessedSignalWithItsDryPart)
{
    const auto& c = GetParam();
    const auto input = makeInput (Input::sine220, 512);
    auto clean = preparedInsert (c.id);
    auto added = preparedInsert (c.id);
    clean->trigger (1.0f);
    added->trigger (1.0f);

    std::vector<float> a (512, 0.0f), b (512, 0.25f);
    clean->setInput (input.data(), 512);
    clean->render (a.data(), 512);
    added->setInput (input.data(), 512);
    added->render (b.data(), 512);
    EXPECT_GT (peak (a), 0.01f);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ (b[i], 0.25f + a[i]) << "sample " << i;

    // Reset silences it and forgets the input.
    added->reset();
    EXPECT_FALSE (added->isActive());
    std::vector<float> after (512, 0.0f);
    added->render (after.data(), 512);
    EXPECT_EQ (peak (after), 0.0f);
}

TEST_P (InsertMachine, FallsInactiveAReloadTimeAfterTheSignalEnds)
{
    // Sample by sample: the machine stays active until |input| + |output| has
    // been at or below 1e-6 for the reload time, then reports inactive.
    const auto& c = GetParam();
    for (double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto voice = preparedInsert (c.id, {}, rate, 1);
        // A cosine, so that the very first sample already wakes the machine.
        const int inputLength = (int) (0.05 * rate);
        std::vector<float> input ((size_t) inputLength);
        for (int t = 0; t < inputLength; ++t)
            input[(size_t) t] = 0.5f * (float) std::cos (2.0 * 3.141592653589793 * 220.0 * t / rate);
        const int reload = (int) (rate * c.reloadSeconds);
        std::vector<float> x, y;
        int inactiveAfter = -1;
        for (int t = 0; t < (int) (3.0 * rate); ++t)
        {
            float in = t < (int) input.size() ? input[(size_t) t] : 0.0f;
            float out = 0.0f;
            voice->setInput (&in, 1);
            ASSERT_TRUE (voice->isActive()) << "sample " << t;
            voice->render (&out, 1);
            x.push_back (in);
            y.push_back (out);
            if (!voice->isActive())
            {
                inactiveAfter = t;
                break;
            }
        }
        ASSERT_GE (inactiveAfter, 0) << "never fell inactive";

        int lastHeard = -1;
        for (int t = 0; t < (int) y.size(); ++t)
            if (std::abs (x[(size_t) t]) + std::abs (y[(size_t) t]) > 1.0e-6f)
                lastHeard = t;
        ASSERT_GE (lastHeard, (int) input.size() - 2);
        if (c.tailOutlastsOutput)
        {
            // The comb also waits for what it writes into its line, which
            // falls below 1e-6 a few passes of its loop after its output.
            EXPECT_GE (inactiveAfter, lastHeard + reload);
            EXPECT_LE (inactiveAfter, lastHeard + reload + (int) (0.03 * rate));
        }
        else
        {
            EXPECT_EQ (inactiveAfter, lastHeard + reload);
        }
    }
}

TEST_P (InsertMachine, BlockSizeDoesNotChangeTheSound)
{
    // Parameters are read per block and filter cutoffs move every eighth
    // sample, so blocks of any multiple of 8 play alike.
    const auto& c = GetParam();
    const auto input = makeInput (Input::noise, 24000);
    auto small = preparedInsert (c.id, {}, kRate, 64);
    auto big = preparedInsert (c.id, {}, kRate, 1024);
    small->trigger (0.8f);
    big->trigger (0.8f);
    const auto a = playThrough (*small, input, 24000, 64);
    const auto b = playThrough (*big, input, 24000, 1024);
    ASSERT_GT (peak (a), 0.01f);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-6f) << "sample " << i;
}

TEST_P (InsertMachine, ExtremeSettingsStayFiniteAndBounded)
{
    struct Setting
    {
        const char* what;
        double rate;
        float (*value) (int index);
    };
    const Setting settings[] {
        { "all at 0", 48000.0, [] (int)
            { return 0.0f; } },
        { "all at 1", 48000.0, [] (int)
            { return 1.0f; } },
        { "even at 1, odd at 0", 48000.0, [] (int i)
            { return i % 2 == 0 ? 1.0f : 0.0f; } },
        { "even at 0, odd at 1", 192000.0, [] (int i)
            { return i % 2 == 0 ? 0.0f : 1.0f; } },
        { "all at 1, four times oversampled", 192000.0, [] (int)
            { return 1.0f; } },
    };
    const auto input = noise (1.0f, 24000);

    for (const auto& s : settings)
    {
        Params params;
        for (int i = 0; i < 8; ++i)
            params.emplace_back (i, s.value (i));
        auto voice = preparedInsert (GetParam().id, params, s.rate);
        voice->trigger (1.0f);
        const auto out = playThrough (*voice, input, (int) (0.5 * s.rate));
        EXPECT_TRUE (allFinite (out)) << s.what;
        // Makeup gain of 24 dB lifts the compressor up to 16 times.
        EXPECT_LT (peak (out), 20.0f) << s.what;
    }
}

TEST_P (InsertMachine, CharacterParameterMovesItsMeasure)
{
    const auto& c = GetParam();
    const auto input = makeInput (c.input, 48000);
    auto measureWith = [&c, &input] (float x)
    {
        auto params = c.base;
        params.emplace_back (c.index, x);
        auto voice = preparedInsert (c.id, params);
        if (c.triggered)
            voice->trigger (1.0f);
        const auto out = playThrough (*voice, input);
        const int begin = 4800; // past the attack, the glide and the compressor's settling
        switch (c.what)
        {
            case Measure::centroidHz:
                return test::spectralCentroid (out, kRate, 14, begin);
            case Measure::peakHz:
                return test::spectrumPeakHz (out, kRate, 20.0, 15, begin);
            case Measure::rmsLevel:
                return (double) test::rms (out, begin);
            case Measure::magnitudeAtHz:
                return test::magnitudeAt (out, kRate, c.hz, begin);
        }
        return 0.0;
    };
    const double from = measureWith (c.from);
    const double to = measureWith (c.to);
    if (c.factor > 1.0)
    {
        EXPECT_GT (to, from * c.factor) << c.character << ": " << from << " -> " << to;
    }
    else
    {
        EXPECT_LT (to, from * c.factor) << c.character << ": " << from << " -> " << to;
    }
}

TEST_P (InsertMachine, AKnobMoveGlidesToItsValueOverTwentyMilliseconds)
{
    // The character parameter moves from `from` to `to` at a block boundary
    // while the machine sounds: the first samples after it still sound the
    // old value, the change is under way within 20 ms, and a tenth of a
    // second on the machine sounds as if set to `to` from the start.
    const auto& c = GetParam();
    constexpr int change = 9728;
    const auto input = makeInput (c.input, 48000);
    auto render = [&c, &input] (float before, float after)
    {
        auto params = c.base;
        params.emplace_back (c.index, before);
        auto voice = preparedInsert (c.id, params);
        if (c.triggered)
            voice->trigger (1.0f);
        std::vector<float> out (input.size(), 0.0f);
        for (int pos = 0; pos < (int) input.size(); pos += 256)
        {
            if (pos == change)
                voice->setParam (c.index, after);
            const int n = std::min (256, (int) input.size() - pos);
            voice->setInput (input.data() + pos, n);
            if (voice->isActive())
                voice->render (out.data() + pos, n);
        }
        return out;
    };
    const auto steadyFrom = render (c.from, c.from);
    const auto moved = render (c.from, c.to);
    const auto steadyTo = render (c.to, c.to);

    const auto apart = [&] (int begin, int end)
    {
        double largest = 0.0;
        for (int i = begin; i < end; ++i)
            largest = std::max (largest, (double) std::abs (moved[(size_t) i] - steadyFrom[(size_t) i]));
        return largest;
    };
    EXPECT_EQ (apart (0, change), 0.0);
    EXPECT_GT (apart (change, change + 960), 1.0e-4) << "under way within 20 ms";
    EXPECT_LT (apart (change, change + 16), 0.25 * apart (change + 960, change + 1920)) << "but not at once";

    const int begin = change + 4800;
    const double wanted = test::rms (steadyTo, begin), got = test::rms (moved, begin);
    EXPECT_NEAR (got / wanted, 1.0, 0.05) << c.character;
}

TEST (NbFilters, AKnobSweptBlockByBlockDoesNotStepTheFilter)
{
    // A 100 Hz sine through the filter while its cutoff sweeps up block by
    // block (256 samples): set per block, the cutoff would step and each
    // step would kink the output (the ladder's second difference then rises
    // to 7 times that of the steady tone, the filter's to nearly 3 times).
    // Ramped, it stays near that of the steady tone.
    for (const char* id : { "nb_ladder", "nb_svf" })
    {
        SCOPED_TRACE (id);
        const auto input = sine (100.0, 0.5f, 24000);
        auto voice = preparedInsert (id, { { 0, 0.2f } });
        std::vector<float> out (input.size(), 0.0f);
        for (int pos = 0, block = 0; pos < (int) input.size(); pos += 256, ++block)
        {
            if (pos >= 4864)
                voice->setParam (0, std::min (0.2f + 0.01f * (float) (block - 19), 0.6f));
            const int n = std::min (256, (int) input.size() - pos);
            voice->setInput (input.data() + pos, n);
            voice->render (out.data() + pos, n);
        }
        const auto kink = [&out] (int begin, int end)
        {
            double largest = 0.0;
            for (int i = begin + 1; i + 1 < end; ++i)
                largest = std::max (largest, (double) std::abs (out[(size_t) i + 1] - 2.0f * out[(size_t) i] + out[(size_t) i - 1]));
            return largest;
        };
        const double steady = kink (20000, 24000); // at the top of the sweep
        const double swept = kink (4864, 15000);
        EXPECT_LT (swept, 2.5 * steady);
    }
}

INSTANTIATE_TEST_SUITE_P (Nb, InsertMachine, ::testing::ValuesIn (kCases),
    [] (const testing::TestParamInfo<InsertCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
/** Level in dB of out against a steady sine input of amplitude a, over [begin, end). */
double gainDb (const std::vector<float>& out, float amplitude, int begin, int end)
{
    return 20.0 * std::log10 (test::rms (out, begin, end) / (amplitude / std::sqrt (2.0)));
}

TEST (NbComp, ATriggerDucksByDuckAtOnceAndReleasesOverTheReleaseTime)
{
    // A quiet sine well below the threshold, no makeup: the compressor passes
    // it at unity, so any gain change is the duck's.
    constexpr int kThreshold = 0, kMakeup = 4, kDuck = 5, kRelease = 3;
    const float amplitude = 0.01f; // -40 dBFS
    const auto input = sine (1000.0, amplitude, 48000);

    auto voice = preparedInsert ("nb_comp", { { kThreshold, 1.0f }, { kMakeup, 0.0f }, { kDuck, 1.0f } }, kRate, 48);
    const float releaseMs = paramToValue (voice->getInfo().params[kRelease], voice->getInfo().params[kRelease].defaultValue);
    const int release = (int) (releaseMs * 0.001 * kRate);

    auto before = playThrough (*voice, std::vector<float> (input.begin(), input.begin() + 4800), 0, 48);
    EXPECT_NEAR (gainDb (before, amplitude, 2400, 4800), 0.0, 0.1);

    voice->trigger (1.0f);
    const std::vector<float> rest (input.begin() + 4800, input.end());
    const auto after = playThrough (*voice, rest, 0, 48);
    // The duck envelope starts at 1 and falls to 1/e over the release time,
    // a step each sample before it is used: at the sine's peaks 12 samples
    // and a release time + 12 samples after the trigger.
    const double releaseSamples = releaseMs * 0.001 * kRate;
    for (int i : { 12, release + 12 })
    {
        const double duckedDb = 20.0 * std::log10 (std::abs (after[(size_t) i]) / std::abs (rest[(size_t) i]));
        EXPECT_NEAR (duckedDb, -48.0 * std::exp (-(i + 1) / releaseSamples), 0.05) << "sample " << i;
    }
    EXPECT_LT (20.0 * std::log10 (std::abs (after[12]) / std::abs (rest[12])), -47.5) << "48 dB down at once";

    // With Duck 0 a trigger changes nothing.
    auto plain = preparedInsert ("nb_comp", { { kThreshold, 1.0f }, { kMakeup, 0.0f }, { kDuck, 0.0f } }, kRate, 48);
    auto triggered = preparedInsert ("nb_comp", { { kThreshold, 1.0f }, { kMakeup, 0.0f }, { kDuck, 0.0f } }, kRate, 48);
    triggered->trigger (1.0f);
    EXPECT_EQ (playThrough (*triggered, input, 0, 48), playThrough (*plain, input, 0, 48));
}

TEST (NbComp, ALoudSignalIsCompressedByTheRatioAboveTheThreshold)
{
    // Defaults: threshold -24 dB, ratio 3.97, makeup +6 dB, 6 dB soft knee.
    // A sine peaking at 0 dBFS runs 24 dB over at its peaks; its reduction
    // tracks the waveform, so check the level falls between the knee's ends.
    const auto input = sine (1000.0, 1.0f, 48000);
    auto voice = preparedInsert ("nb_comp");
    const auto out = playThrough (*voice, input);
    const double level = gainDb (out, 1.0f, 24000, 48000);
    EXPECT_LT (level, 6.0 - 9.0);
    EXPECT_GT (level, 6.0 - 24.0 * (1.0 - 1.0 / 3.97) - 3.0);
}

TEST (NbRing, UntriggeredItPassesNothingAtFullDepth)
{
    constexpr int kDepth = 3;
    const auto input = sine (220.0, 0.5f, 9600);

    auto untriggered = preparedInsert ("nb_ring");
    const auto silent = playThrough (*untriggered, input);
    EXPECT_TRUE (untriggered->isActive()) << "the input keeps it running";
    EXPECT_EQ (peak (silent), 0.0f);

    auto triggered = preparedInsert ("nb_ring");
    triggered->trigger (1.0f);
    EXPECT_GT (peak (playThrough (*triggered, input)), 0.2f);

    // At Depth 0 the envelope plays no part: the input passes as it is.
    auto shallow = preparedInsert ("nb_ring", { { kDepth, 0.0f } });
    const auto dry = playThrough (*shallow, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (dry[i], input[i]) << "sample " << i;
}

TEST (NbRing, ItsEnvelopeKeepsItActiveThroughAttackHoldAndDecay)
{
    // Attack at its floor (0.1 ms), Hold 100 ms, Decay 100 ms: the envelope
    // rises, holds, then falls to 1e-5 (100 dB, 5/3 of the 60 dB time) and
    // goes idle; with no input the voice then ends.
    constexpr int kAttack = 0, kHold = 1, kDecay = 2;
    auto voice = preparedInsert ("nb_ring", { { kAttack, 0.0f }, { kHold, 0.05f } }, kRate, 1);
    const auto info = voice->getInfo();
    const float decayX = 0.4f;
    voice->setParam (kDecay, decayX);
    const double holdMs = paramToValue (info.params[kHold], 0.05f);
    const double decayMs = paramToValue (info.params[kDecay], decayX);

    voice->trigger (1.0f);
    int samples = 0;
    float out = 0.0f;
    while (voice->isActive() && samples < (int) (5 * kRate))
    {
        voice->setInput (nullptr, 1);
        voice->render (&out, 1);
        ++samples;
    }
    EXPECT_EQ (out, 0.0f);
    const double expectedMs = 0.1 + holdMs + decayMs * 5.0 / 3.0;
    EXPECT_NEAR (samples / kRate * 1000.0, expectedMs, 1.0);
}

TEST (NbRing, RingModulationMovesASineToItsSidebands)
{
    // Ring 100 %: a 1 kHz input times the Ring Freq sine gives 1 kHz +- F.
    // Hold 2 s keeps the envelope at 1 through the measurement.
    constexpr int kHold = 1, kFreq = 4, kRing = 5;
    auto voice = preparedInsert ("nb_ring", { { kHold, 1.0f }, { kRing, 1.0f } });
    const double f = paramToValue (voice->getInfo().params[kFreq], voice->getInfo().params[kFreq].defaultValue);
    voice->trigger (1.0f);
    const auto out = playThrough (*voice, sine (1000.0, 0.5f, 9600));
    EXPECT_NEAR (test::magnitudeAt (out, kRate, 1000.0 + f, 480, 9600), 0.25, 0.02);
    EXPECT_NEAR (test::magnitudeAt (out, kRate, 1000.0 - f, 480, 9600), 0.25, 0.02);
    EXPECT_LT (test::magnitudeAt (out, kRate, 1000.0, 480, 9600), 0.01) << "no carrier left";
}

TEST (NbFilters, FollowIsASwitchAtHalfWay)
{
    for (const char* id : { "nb_ladder", "nb_svf" })
    {
        auto voice = test::makeVoice (id);
        voice->setParam (7, 0.49f);
        EXPECT_FALSE (voice->followsSourceTrigger()) << id;
        voice->setParam (7, 0.5f);
        EXPECT_TRUE (voice->followsSourceTrigger()) << id;
    }
    for (const char* id : { "nb_comb", "nb_ring", "nb_comp", "nb_dist", "nb_chorus" })
    {
        auto voice = test::makeVoice (id);
        for (int i = 0; i < 8; ++i)
            voice->setParam (i, 1.0f);
        EXPECT_FALSE (voice->followsSourceTrigger()) << id;
    }
}

TEST (NbFilters, UntriggeredTheySitAtTheirBaseCutoffAndVcaLevel)
{
    // A 220 Hz sine, far below both filters' top cutoff, passes; the envelope
    // at rest gives the VCA its floor of 1 - VCA.
    constexpr int kCutoff = 0;
    struct Case
    {
        const char* id;
        int vca;
    };
    for (const Case c : { Case { "nb_ladder", 6 }, Case { "nb_svf", 6 } })
    {
        SCOPED_TRACE (c.id);
        const auto input = sine (220.0, 0.25f, 24000);
        auto open = preparedInsert (c.id, { { kCutoff, 1.0f } });
        auto halfVca = preparedInsert (c.id, { { kCutoff, 1.0f }, { c.vca, 0.5f } });
        const auto full = playThrough (*open, input);
        const auto half = playThrough (*halfVca, input);
        EXPECT_GT (test::rms (full, 4800), 0.1f);
        EXPECT_NEAR (test::rms (half, 4800) / test::rms (full, 4800), 0.5f, 0.01f);

        // A trigger opens the filter with its envelope: from the lowest
        // cutoff, Env's 3 octaves let more of the noise through.
        const auto hiss = noise (0.5f, 9600);
        auto closed = preparedInsert (c.id, { { kCutoff, 0.0f } });
        auto swept = preparedInsert (c.id, { { kCutoff, 0.0f } });
        swept->trigger (1.0f);
        EXPECT_GT (test::rms (playThrough (*swept, hiss), 0, 960), 2.0f * test::rms (playThrough (*closed, hiss), 0, 960));
    }
}

TEST (NbComb, FullFeedbackStaysBoundedByItsSaturation)
{
    constexpr int kFeedback = 1, kMix = 6;
    for (float fb : { 0.0f, 1.0f })
    {
        auto voice = preparedInsert ("nb_comb", { { kFeedback, fb }, { kMix, 1.0f } });
        const auto out = playThrough (*voice, noise (1.0f, 48000), 48000);
        EXPECT_TRUE (allFinite (out));
        EXPECT_LE (peak (out), 1.0f) << "tanh of the wet signal";
        EXPECT_GT (peak (out), 0.1f);
    }
}

TEST (NbChorus, MixCrossfadesAtEqualPower)
{
    // An impulse: the dry part sounds at once, the wet part only after the
    // shortest delay (12 ms - 6 ms swing at full depth, at least 6 ms).
    constexpr int kMix = 5;
    std::vector<float> impulse (4800, 0.0f);
    impulse[0] = 1.0f;

    for (float mix : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (mix);
        auto voice = preparedInsert ("nb_chorus", { { kMix, mix } });
        const auto out = playThrough (*voice, impulse);
        EXPECT_NEAR (out[0], std::cos (mix * 3.14159265f * 0.5f), 1.0e-6f);
        EXPECT_EQ (peak (out, 1, (int) (0.006 * kRate)), 0.0f);
        if (mix > 0.0f)
        {
            EXPECT_GT (peak (out, (int) (0.006 * kRate)), 0.01f);
        }
    }

    // At Mix 0 the chorus is a plain wire.
    auto dry = preparedInsert ("nb_chorus", { { kMix, 0.0f } });
    const auto input = sine (220.0, 0.5f, 4800);
    const auto out = playThrough (*dry, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], input[i]);
}

TEST (NbDist, ModesSnapToTheNearestShapeAndTheFoldIsScaled)
{
    // Drive 0, Tone 0, Level 0 dB: a quiet sine passes every shaper almost
    // linearly; the cubic shaper has slope 1.5 at the origin and the fold is
    // scaled by 0.7.
    static constexpr int kMode = 0, kDrive = 1, kLevel = 4;
    const auto input = sine (220.0, 0.01f, 24000);
    auto levelOf = [&input] (float mode)
    {
        auto voice = preparedInsert ("nb_dist", { { kMode, mode }, { kDrive, 0.0f }, { kLevel, 0.8f } });
        return test::rms (playThrough (*voice, input), 4800);
    };
    const float reference = test::rms (input, 4800);
    EXPECT_NEAR (levelOf (0.0f) / reference, 1.0f, 0.02f);
    EXPECT_NEAR (levelOf (1.0f / 3.0f) / reference, 1.5f, 0.03f);
    EXPECT_NEAR (levelOf (1.0f) / reference, 0.7f, 0.02f);
    EXPECT_EQ (levelOf (0.45f), levelOf (1.0f / 3.0f)) << "1.35 snaps to 1";
    EXPECT_EQ (levelOf (0.55f), levelOf (2.0f / 3.0f)) << "1.65 snaps to 2";
}

} // namespace
} // namespace veldo
