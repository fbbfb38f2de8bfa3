// The sample players, rendered offline from small synthesised samples. A ramp
// (sample i holds i / (L - 1)) makes the output read back the play head, so
// region, direction, rate and loop points show as plain numbers; a constant
// sample shows the envelope and the retriggers.

#include "machines/families/SamplePlayers.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace veldo
{
namespace
{

// Each test makes a player by its id, hands it a synthesised sample, sets normalised parameters,
// hits it and reads the result from the rendered buffer. Most go through makePlayer and play,
// which fix the order: sample first, then prepare, parameters, tempo and scale, and the hit last.
// With the decay at its top the envelope stays at full level, so the output is kGain times the
// sample at the play head. Index 3 has two names because the bank player has its slot where the
// others have their bit depth.
constexpr int kPitch = 0, kDecay = 1, kHold = 2, kBits = 3, kSlot = 3, kStart = 4, kEnd = 5, kRetrig = 6, kRetrigTime = 7;
constexpr float kInf = 1.0f; // the top of "decay" and "retrig"
constexpr float kGain = 0.9f; // the players' output gain at velocity 1

// A root note of -1 stands for a sample without one; the scale then treats it like a C.
std::shared_ptr<SampleData> makeSample (std::vector<float> samples, double rate = 48000.0, int rootNote = -1)
{
    auto data = std::make_shared<SampleData>();
    data->samples = std::move (samples);
    data->sampleRate = rate;
    data->rootNote = rootNote;
    return data;
}

// Needs a length of at least 2, since the divisor is length - 1. The first sample is exactly 0, so
// tests that look for non-zero output do not see it.
std::vector<float> ramp (int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) i / (float) (length - 1);
    return x;
}

std::vector<float> constant (int length, float value)
{
    return std::vector<float> ((size_t) length, value);
}

/** A player made through its catalogue row, as the engine makes it. */
std::unique_ptr<RmBase> makePlayer (const char* id, std::shared_ptr<SampleData> sample = {})
{
    auto voice = test::makeVoice (id);
    // The cast comes before ownership moves: if the id makes some other kind of voice, the first
    // pointer still owns it and deletes it on return.
    auto* player = dynamic_cast<RmBase*> (voice.get());
    if (player == nullptr)
        return {};
    // The result of release can be dropped because player already points to the same object; the
    // next line takes it over.
    voice.release();
    std::unique_ptr<RmBase> result (player);
    result->setTrackSample (std::move (sample));
    return result;
}

// Tests fill this by position, as in { params, 120.0, 0, 0, 48000.0, 2000 }, so the order of the
// fields must not change. The defaults are 120 BPM, scale off and one second at 48 kHz.
struct Hit
{
    std::vector<std::pair<int, float>> params;
    double tempo = 120.0;
    int scale = 0, key = 0;
    double rate = 48000.0;
    int numSamples = 48000;
};

/** Prepares, pushes the hit's parameters, tempo and scale, triggers and renders. */
std::vector<float> play (RmBase& voice, const Hit& hit)
{
    voice.prepare (hit.rate, 256);
    for (const auto& [index, value] : hit.params)
        voice.setParam (index, value);
    voice.setTempo (hit.tempo);
    voice.setScale (hit.scale, hit.key);
    // The hit follows all settings, so it starts with the region, step and hold times they give.
    voice.trigger (1.0f);
    // The full length is asked for even if the voice ends early; the end is then found as the last
    // non-zero sample.
    return test::renderVoice (voice, hit.numSamples);
}

/** Start indices of the runs of non-zero samples. */
std::vector<int> burstStarts (const std::vector<float>& x)
{
    // Bursts are told apart by exact zeros between them, so two that touch count as one. A sample
    // must begin with a non-zero value, or its burst would be reported late.
    std::vector<int> starts;
    bool inBurst = false;
    for (int i = 0; i < (int) x.size(); ++i)
    {
        const bool sounding = x[(size_t) i] != 0.0f;
        if (sounding && !inBurst)
            starts.push_back (i);
        inBurst = sounding;
    }
    return starts;
}

} // namespace

TEST (SamplePlayers, CatalogueRowsMakeThePlayersWithTheirFlags)
{
    struct Case
    {
        const char* id;
        bool loop, bank;
        const char* fourthParam;
    };
    for (const Case& c : { Case { "rm_play", false, false, "bits" }, Case { "rm_loop", true, false, "bits" }, Case { "rm_bank", false, true, "slot" } })
    {
        SCOPED_TRACE (c.id);
        auto voice = makePlayer (c.id);
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->isLoop(), c.loop);
        EXPECT_EQ (voice->isBank(), c.bank);
        EXPECT_STREQ (voice->getInfo().params[3].id, c.fourthParam);
        // The loop player's decay reaches twice as far as that of the other two, 8 s against 4 s.
        EXPECT_EQ (voice->getInfo().params[1].maxValue, c.loop ? 8000.0f : 4000.0f);
    }
    // makePlayer proves only the common base class; these casts prove the concrete one. The
    // temporary voice lives until the end of the statement, long enough for the comparison with
    // null.
    EXPECT_NE (dynamic_cast<RmPlay*> (test::makeVoice ("rm_play").get()), nullptr);
    EXPECT_NE (dynamic_cast<RmLoop*> (test::makeVoice ("rm_loop").get()), nullptr);
    EXPECT_NE (dynamic_cast<RmBank*> (test::makeVoice ("rm_bank").get()), nullptr);
}

TEST (SamplePlayers, PlaysTheSampleForwardAndAddsIntoTheBuffer)
{
    auto voice = makePlayer ("rm_play", makeSample (ramp (1000)));
    voice->prepare (48000.0, 256);
    voice->setParam (kDecay, kInf);
    voice->trigger (1.0f);

    std::vector<float> buffer (1200, 0.25f);
    // Two blocks of 600 put a block border inside the sample and its end inside the second block,
    // so the head has to carry over between calls and stop in mid-block.
    voice->render (buffer.data(), 600);
    voice->render (buffer.data() + 600, 600);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (buffer[(size_t) i] - 0.25f, kGain * (float) i / 999.0f, 1.0e-6f) << i;
    for (int i = 1000; i < 1200; ++i)
        ASSERT_EQ (buffer[(size_t) i], 0.25f) << "the one-shot ends at the end of its sample";
    EXPECT_FALSE (voice->isActive());

    voice->trigger (0.5f);
    // The new hit starts again from the first sample, so output 500 is 0.5 * 0.9 * 500 / 999,
    // about 0.225.
    EXPECT_NEAR (test::renderVoice (*voice, 600)[500], 0.5f * kGain * 500.0f / 999.0f, 1.0e-6f) << "velocity scales the output";
    // Only 600 of the 1000 samples have been played, so it is the reset that silences the voice,
    // not the end of the sample.
    voice->reset();
    EXPECT_FALSE (voice->isActive());
    EXPECT_EQ (test::peak (test::renderVoice (*voice, 256)), 0.0f);
}

TEST (SamplePlayers, StepFollowsSampleRatePitchAndScale)
{
    // A 1000-sample ramp played at a step of s source samples per output
    // sample lasts floor(999 / s) + 1 samples.
    const float plusOne = 25.0f / 48.0f; // +1 semitone
    struct Case
    {
        const char* what;
        double sampleRate;
        float pitch;
        int scale, key, rootNote;
        int length;
    };
    // The step is the sample rate over 48000 times 2^(semitones / 12). One semitone up gives
    // 1.0595, and floor(999 / 1.0595) + 1 = 943. With a scale on, the root note plus the pitch
    // must be a note of the scale: C plus 1 is C sharp, which C major pulls back down to C (1000
    // samples), while B plus 1 is C and stays. D major contains C sharp, so there the semitone is
    // kept.
    const Case cases[] = {
        { "unit step", 48000.0, 0.5f, 0, 0, -1, 1000 },
        { "half-rate sample", 24000.0, 0.5f, 0, 0, -1, 1999 },
        { "octave up", 48000.0, 0.75f, 0, 0, -1, 500 },
        { "octave down of a double-rate sample", 96000.0, 0.25f, 0, 0, -1, 1000 },
        { "+1 semitone, scale off", 48000.0, plusOne, 0, 0, -1, 943 },
        { "+1 in C major from root C", 48000.0, plusOne, 2, 0, 60, 1000 },
        { "+1 in C major from root B", 48000.0, plusOne, 2, 0, 59, 943 },
        { "+1 in C major without a root (C3)", 48000.0, plusOne, 2, 0, -1, 1000 },
        { "+1 in D major from root C", 48000.0, plusOne, 2, 2, 60, 943 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = makePlayer ("rm_play", makeSample (ramp (1000), c.sampleRate, c.rootNote));
        Hit hit;
        hit.params = { { kDecay, kInf }, { kPitch, c.pitch } };
        hit.scale = c.scale;
        hit.key = c.key;
        // Longer than the slowest row, 1999 samples, so the end of the sample always falls inside
        // the buffer.
        hit.numSamples = 4000;
        const auto out = play (*voice, hit);
        EXPECT_EQ (test::lastAbove (out, 0.0f) + 1, c.length);
    }
}

TEST (SamplePlayers, RegionSetsStartEndAndDirection)
{
    // The one-shot players cube their region positions: 0.5 stands for 1/8.
    auto voice = makePlayer ("rm_play", makeSample (ramp (1000)));
    auto out = play (*voice, { { { kDecay, kInf }, { kStart, 0.5f }, { kEnd, 0.8f } } });
    // The region runs from 124.875 to 0.512 * 999 = 511.488, so about 386 unit steps fit. The
    // start lies between two samples, and the first output must match the ramp's value there,
    // which takes interpolation.
    const double lo = 0.125 * 999.0, hi = (double) (0.8f * 0.8f * 0.8f) * 999.0;
    EXPECT_NEAR (out[0], kGain * lo / 999.0, 1.0e-5);
    EXPECT_NEAR (test::lastAbove (out, 0.0f), std::floor (hi - lo), 1.0);

    // Start above end plays backward, from the last sample to the first.
    out = play (*voice, { { { kDecay, kInf }, { kStart, 1.0f }, { kEnd, 0.0f } } });
    EXPECT_NEAR (out[0], kGain, 1.0e-6f);
    for (int i = 1; i < 1000; ++i)
        ASSERT_LT (out[(size_t) i], out[(size_t) i - 1]) << i;
    // The last output of the backward pass is the ramp's first sample, whose value is 0.
    EXPECT_NEAR (out[999], 0.0f, 1.0e-6f);
    EXPECT_EQ (test::peak (out, 1000), 0.0f);
    EXPECT_FALSE (voice->isActive());
}

TEST (SamplePlayers, LoopRepeatsItsRegionInEitherDirection)
{
    struct Case
    {
        const char* what;
        float start, end;
        float firstValue;
    };
    // The loop's region moves in 128 linear steps: 0.5 is the middle.
    for (const Case& c : { Case { "forward", 0.0f, 0.5f, 0.0f }, Case { "backward", 0.5f, 0.0f, 0.5f } })
    {
        SCOPED_TRACE (c.what);
        auto voice = makePlayer ("rm_loop", makeSample (ramp (1000)));
        // The forward region ends at 499.5, so the head reads 0 to 499 and then starts over;
        // backward it reads 499.5 down to 0.5.
        const auto out = play (*voice, { { { kDecay, kInf }, { kStart, c.start }, { kEnd, c.end } } });
        EXPECT_NEAR (out[0], kGain * c.firstValue, 1.0e-6f);
        // Exact equality requires the head to return to the region's start itself. Carrying the
        // overshoot across the loop point would shift each pass by half a sample.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (out[(size_t) i + 500], out[(size_t) i]) << "period of 500 samples at " << i;
        // The peak of a pass is close to 0.9 * 0.5 = 0.45, so a value above 0.4 near the end of
        // the second shows that the level has not fallen.
        EXPECT_GT (test::peak (out, 47000), 0.4f);
        EXPECT_TRUE (voice->isActive());
        EXPECT_TRUE (voice->isSustaining()) << "a loop without decay never ends";
    }

    // A decaying loop still loops but ends by itself.
    auto voice = makePlayer ("rm_loop", makeSample (ramp (1000)));
    // The decay keeps its default here. 2000 samples are four passes of the region, so a voice
    // still active has looped.
    play (*voice, { { { kEnd, 0.5f } }, 120.0, 0, 0, 48000.0, 2000 });
    EXPECT_TRUE (voice->isActive());
    EXPECT_FALSE (voice->isSustaining());
}

TEST (SamplePlayers, LoopOfAtMostOneSampleEndsLikeAOneShot)
{
    // A 129-sample ramp: one step of the loop's region is one sample.
    struct Case
    {
        float end;
        bool loops;
    };
    // Start 0.5 is position 64. End 65/128 leaves a region one sample long, which plays once;
    // 66/128 makes it two samples long, which is enough to loop.
    for (const Case& c : { Case { 65.0f / 128.0f, false }, Case { 66.0f / 128.0f, true } })
    {
        auto voice = makePlayer ("rm_loop", makeSample (ramp (129)));
        const auto out = play (*voice, { { { kDecay, kInf }, { kStart, 0.5f }, { kEnd, c.end } }, 120.0, 0, 0, 48000.0, 1000 });
        EXPECT_EQ (voice->isActive(), c.loops) << c.end;
        if (!c.loops)
        {
            EXPECT_EQ (test::lastAbove (out, 0.0f), 1) << "positions 64 and 65, then the end";
        }
    }
}

TEST (SamplePlayers, HoldThenDecayFollowTempoAndDecayTime)
{
    const float decayX = 0.5f;
    // Asking the parameter table for the time keeps the test independent of the decay's range and
    // curve.
    const double decayMs = paramToValue (rmPlayInfo().params[kDecay], decayX);
    // There are 48 samples in a millisecond at 48 kHz.
    const int decaySamples = (int) std::lround (decayMs * 48.0);

    struct Case
    {
        const char* what;
        std::vector<double> tempi; // setTempo calls, in order
        float hold;
        int holdSamples;
    };
    // Hold moves in 128 positions of an eighth of a step, so 8/128 is one step: 0.125 s or 6000
    // samples at 120 BPM, and twice that at 60. The refused tempos must leave 60 BPM in force.
    const Case cases[] = {
        { "no hold", { 120.0 }, 0.0f, 0 },
        { "one step at 120 BPM", { 120.0 }, 8.0f / 128.0f, 6000 },
        { "half a step at 120 BPM", { 120.0 }, 4.0f / 128.0f, 3000 },
        { "one step at 60 BPM; 0 and -120 are ignored", { 60.0, 0.0, -120.0 }, 8.0f / 128.0f, 12000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The sample is twice as long as the render, so the voice can only end through its
        // envelope.
        auto voice = makePlayer ("rm_play", makeSample (constant (96000, 1.0f)));
        voice->prepare (48000.0, 256);
        voice->setParam (kDecay, decayX);
        voice->setParam (kHold, c.hold);
        for (double bpm : c.tempi)
            voice->setTempo (bpm);
        voice->trigger (1.0f);
        const auto out = test::renderVoice (*voice, 48000);

        if (c.holdSamples > 0)
        {
            EXPECT_EQ (out[(size_t) c.holdSamples - 1], kGain) << "full level through the hold";
            // The decay already acts on the first sample after the hold, which pins the hold's
            // length to the sample.
            EXPECT_LT (out[(size_t) c.holdSamples], kGain);
        }
        // 60 dB (the factor exp(-6.9 / n)) over the decay time, then the end
        // at 1e-4: 9.21 / 6.9 decay times after the hold.
        EXPECT_NEAR (out[(size_t) (c.holdSamples + decaySamples)] / kGain, std::exp (-6.9), 2.0e-5);
        EXPECT_NEAR (test::lastAbove (out, 0.0f), c.holdSamples + decaySamples * std::log (1.0e4) / 6.9, 3.0);
        EXPECT_FALSE (voice->isActive());
    }
}

TEST (SamplePlayers, RetriggersCountAndSpacing)
{
    // A 1000-sample constant sample: each hit is one burst of 1000 samples. A
    // retrigger falls when its counter reaches the interval, on the sample
    // before each multiple of it.
    struct Case
    {
        const char* what;
        float retrig, retrigTime;
        double tempo;
        std::vector<int> starts;
        bool sustaining;
    };
    const float halfStep = 0.3125f, oneStep = 0.5f; // the step-length table picks
    // The retrigger parameter has 18 positions: 3/17 adds three hits to the first, and 17/17
    // repeats without end. Half a step at 120 BPM is 3000 samples, one step at 60 BPM is 12000. In
    // the last row the sixteenth retrigger falls on 47999, the final sample of the buffer. With
    // the time OFF the count has no effect.
    const Case cases[] = {
        { "none", 0.0f, halfStep, 120.0, { 0 }, false },
        { "three at 1/2 step", 3.0f / 17.0f, halfStep, 120.0, { 0, 2999, 5999, 8999 }, false },
        { "two at 1 step at 60 BPM", 2.0f / 17.0f, oneStep, 60.0, { 0, 11999, 23999 }, false },
        { "three with the time OFF", 3.0f / 17.0f, 0.0f, 120.0, { 0 }, false },
        { "for ever at 1/2 step", kInf, halfStep, 120.0, { 0, 2999, 5999, 8999, 11999, 14999, 17999, 20999, 23999, 26999, 29999, 32999, 35999, 38999, 41999, 44999, 47999 }, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = makePlayer ("rm_play", makeSample (constant (1000, 1.0f)));
        const auto out = play (*voice, { { { kDecay, kInf }, { kRetrig, c.retrig }, { kRetrigTime, c.retrigTime } }, c.tempo });
        EXPECT_EQ (burstStarts (out), c.starts);
        EXPECT_EQ (voice->isSustaining(), c.sustaining);
        // The finite rows are over well within the second, the latest burst ending near sample
        // 25000, so a voice still active must be one that repeats for ever.
        EXPECT_EQ (voice->isActive(), c.sustaining);
    }
}

TEST (SamplePlayers, BitReductionQuantisesToPowersOfTwo)
{
    struct Case
    {
        float bits; // normalised: 16 at 0 down to 2 at 1
        float levels; // 0: not quantised
    };
    // The position takes 14 bits off over its range: 4/7 leaves 16 - 8 = 8 bits. A depth of b bits
    // gives 2^(b - 1) levels between 0 and 1, so 8 bits give 128 and 2 bits give 2.
    for (const Case& c : { Case { 0.0f, 0.0f }, Case { 4.0f / 7.0f, 128.0f }, Case { 1.0f, 2.0f } })
    {
        SCOPED_TRACE (c.bits);
        auto voice = makePlayer ("rm_play", makeSample (ramp (1000)));
        const auto out = play (*voice, { { { kDecay, kInf }, { kBits, c.bits } }, 120.0, 0, 0, 48000.0, 1000 });
        double worst = 0.0;
        for (float s : out)
        {
            // Dividing by the gain restores the sample's own scale; times the number of levels, a
            // quantised value is then a whole number. The unreduced row is measured against 128
            // levels as well, where the ramp's points fall between whole numbers and some lie
            // almost 0.5 away.
            const double q = (double) (s / kGain) * (c.levels > 0.0f ? c.levels : 128.0f);
            worst = std::max (worst, std::abs (q - std::round (q)));
        }
        if (c.levels > 0.0f)
        {
            EXPECT_LT (worst, 1.0e-3);
        }
        else
        {
            EXPECT_GT (worst, 0.4) << "16 bits is no reduction";
        }
    }
}

TEST (SamplePlayers, BankPlayerPicksItsSampleBySlot)
{
    // Bank sample n holds the constant n / 100; slot 6 is empty.
    BankSamples bank;
    for (int n : { 1, 11, 48 })
        bank[(size_t) n - 1] = makeSample (constant (1000, (float) n / 100.0f));

    struct Case
    {
        float slot;
        float value; // 0: the empty slot's blip
    };
    // Slot position x picks sample 47x + 1: 0 is 1, 10/47 is 11, 1 is 48, and 5/47 is the empty 6.
    for (const Case& c : { Case { 0.0f, 0.01f }, Case { 1.0f, 0.48f }, Case { 10.0f / 47.0f, 0.11f }, Case { 5.0f / 47.0f, 0.0f } })
    {
        SCOPED_TRACE (c.slot);
        // The bank player gets a track sample too, with a value no bank sample has, so playing it
        // by mistake would show.
        auto voice = makePlayer ("rm_bank", makeSample (constant (1000, 0.77f)));
        voice->setBankSamples (bank);
        const auto out = play (*voice, { { { kDecay, kInf }, { kSlot, c.slot } }, 120.0, 0, 0, 48000.0, 6000 });
        if (c.value > 0.0f)
        {
            EXPECT_NEAR (out[10], kGain * c.value, 1.0e-6f);
            EXPECT_EQ (test::lastAbove (out, 0.0f), 999);
        }
        else
        {
            // An empty slot sounds the blip and does not fall back to the track's sample.
            EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0, 20.0, 12), 440.0, 12.0);
        }
    }

    // The one-shot player keeps to the track's sample whatever the bank holds.
    auto voice = makePlayer ("rm_play", makeSample (constant (1000, 0.77f)));
    voice->setBankSamples (bank);
    EXPECT_NEAR (play (*voice, { { { kDecay, kInf } } })[10], kGain * 0.77f, 1.0e-6f);
}

TEST (SamplePlayers, WithoutASampleAHitIsAShortSineBlip)
{
    struct Case
    {
        const char* what;
        // A null pointer and a sample with no data must both lead to the blip.
        std::shared_ptr<SampleData> sample;
        float pitch;
        double hz;
    };
    const Case cases[] = {
        { "no sample", {}, 0.5f, 440.0 },
        { "an empty sample", makeSample ({}), 0.5f, 440.0 },
        { "no sample an octave up", {}, 0.75f, 880.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = makePlayer ("rm_play", c.sample);
        const auto out = play (*voice, { { { kPitch, c.pitch } }, 120.0, 0, 0, 48000.0, 8000 });
        EXPECT_NEAR (test::spectrumPeakHz (out, 48000.0, 20.0, 12), c.hz, 12.0);
        // The first peak, a quarter period in, has already lost some level.
        EXPECT_NEAR (test::peak (out, 0, 200), 0.5 * std::exp (-6.9 * (12000.0 / c.hz) / 3840.0), 0.01);
        // 80 ms, falling about 60 dB over its length.
        const int last = test::lastAbove (out, 0.0f);
        EXPECT_LE (last, 3839);
        EXPECT_GE (last, 3800);
        EXPECT_LT (test::peak (out, 3740, 3840) / test::peak (out, 0, 200), 0.003f);
        EXPECT_FALSE (voice->isActive());
        EXPECT_EQ (voice->playPosition(), -1.0f);
    }
}

TEST (SamplePlayers, PlayPositionIsTheHeadAsAFractionOfTheSample)
{
    auto voice = makePlayer ("rm_play", makeSample (ramp (1000)));
    EXPECT_EQ (voice->playPosition(), -1.0f);
    play (*voice, { { { kDecay, kInf } }, 120.0, 0, 0, 48000.0, 500 });
    // The position is that of the next sample to be read, so 500 rendered samples leave the head
    // at 500.
    EXPECT_NEAR (voice->playPosition(), 500.0f / 999.0f, 1.0e-6f);

    play (*voice, { { { kDecay, kInf }, { kStart, 1.0f }, { kEnd, 0.0f } }, 120.0, 0, 0, 48000.0, 250 });
    // Playing backward from 999, the head stands at 999 - 250 = 749.
    EXPECT_NEAR (voice->playPosition(), 749.0f / 999.0f, 1.0e-6f);
    test::renderVoice (*voice, 1000);
    EXPECT_EQ (voice->playPosition(), -1.0f) << "an ended voice has no position";

    // Waiting for a retrigger past either end, the head still reads within 0..1.
    play (*voice, { { { kDecay, kInf }, { kRetrig, 1.0f / 17.0f }, { kStart, 0.0f }, { kEnd, 1.0f } }, 120.0, 0, 0, 48000.0, 1500 });
    EXPECT_EQ (voice->playPosition(), 1.0f);
    play (*voice, { { { kDecay, kInf }, { kRetrig, 1.0f / 17.0f }, { kStart, 1.0f }, { kEnd, 0.0f } }, 120.0, 0, 0, 48000.0, 1500 });
    EXPECT_EQ (voice->playPosition(), 0.0f);

    auto single = makePlayer ("rm_play", makeSample ({ 0.5f }));
    single->prepare (48000.0, 256);
    single->setParam (kDecay, kInf);
    // The lowest pitch is two octaves down. The position is asked for before anything is rendered,
    // while the voice is active; a length of 1 would make the divisor length - 1 zero.
    single->setParam (kPitch, 0.0f);
    single->trigger (1.0f);
    EXPECT_TRUE (single->isActive());
    EXPECT_EQ (single->playPosition(), -1.0f) << "a one-sample sample has no position";
}

TEST (SamplePlayers, NeverReadsOutsideItsSample)
{
    // Each case must render finite samples, end or not as stated, and never
    // touch memory outside the sample (the sanitiser build checks the reads).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        const char* id;
        std::shared_ptr<SampleData> sample;
        std::vector<std::pair<int, float>> params;
        double voiceRate;
        double tempo;
        // Whether the voice must have fallen silent after 48000 samples.
        bool ends;
    };
    // At 1e30 Hz a single step leaps far past either end of the region, so the bounds have to be
    // checked before the next read. At 1e-6 BPM one step lasts 15 million seconds, or 2.88e12
    // samples at 192 kHz, beyond a 32-bit int; that voice goes on waiting for its retrigger and is
    // the one row that does not end.
    const Case cases[] = {
        { "one sample", "rm_play", makeSample ({ 0.5f }), {}, 48000.0, 120.0, true },
        { "one sample, looped", "rm_loop", makeSample ({ 0.5f }), { { kDecay, kInf } }, 48000.0, 120.0, true },
        { "start equals end", "rm_play", makeSample (ramp (100)), { { kStart, 0.3f }, { kEnd, 0.3f } }, 48000.0, 120.0, true },
        { "NaN parameters store 0", "rm_loop", makeSample (ramp (100)), { { 0, nan }, { 1, nan }, { 2, nan }, { 3, nan }, { 4, nan }, { 5, nan }, { 6, nan }, { 7, nan } }, 48000.0, 120.0, true },
        { "sample rate 0", "rm_play", makeSample (ramp (100), 0.0), {}, 48000.0, 120.0, true },
        { "sample rate NaN", "rm_play", makeSample (ramp (100), (double) nan), { { kDecay, kInf } }, 48000.0, 120.0, true },
        { "sample rate NaN, looped", "rm_loop", makeSample (ramp (100), (double) nan), { { kDecay, 0.0f } }, 48000.0, 120.0, true },
        { "negative sample rate", "rm_play", makeSample (ramp (100), -48000.0), { { kDecay, kInf } }, 48000.0, 120.0, true },
        { "huge rate ratio", "rm_play", makeSample (ramp (100), 1.0e30), { { kPitch, 1.0f } }, 48000.0, 120.0, true },
        { "huge rate ratio, looped backward", "rm_loop", makeSample (ramp (100), 1.0e30), { { kPitch, 1.0f }, { kStart, 1.0f }, { kEnd, 0.0f }, { kDecay, 0.0f } }, 48000.0, 120.0, true },
        { "voice prepared at 0 Hz", "rm_loop", makeSample (ramp (100)), { { kRetrig, kInf } }, 0.0, 120.0, true },
        { "voice prepared at 0 Hz, no sample", "rm_play", {}, {}, 0.0, 120.0, true },
        { "a tiny tempo makes step counts beyond int", "rm_play", makeSample (ramp (100)), { { kHold, 1.0f }, { kRetrig, kInf }, { kRetrigTime, 1.0f } }, 192000.0, 1.0e-6, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = makePlayer (c.id, c.sample);
        const auto out = play (*voice, { c.params, c.tempo, 0, 0, c.voiceRate, 48000 });
        EXPECT_TRUE (test::allFinite (out));
        EXPECT_EQ (voice->isActive(), !c.ends);
    }

    // Handing over a new sample silences a voice that played the old one.
    auto voice = makePlayer ("rm_play", makeSample (ramp (48000)));
    // The head stands near 30000 when a sample of 10 values replaces the old one, so going on from
    // there would read far outside it.
    play (*voice, { { { kDecay, kInf } }, 120.0, 0, 0, 48000.0, 30000 });
    ASSERT_TRUE (voice->isActive());
    voice->setTrackSample (makeSample (ramp (10)));
    EXPECT_FALSE (voice->isActive());
    EXPECT_EQ (test::peak (test::renderVoice (*voice, 256)), 0.0f);
}

} // namespace veldo
