// The room voices (EC) and their room, EcReverb: delays stay inside their
// buffers however the size changes while the room rings, sizes are limited,
// the tail falls 60 dB over its time, Room mixes dry source and room, a
// retrigger keeps the room's tail, and each machine's own rules (EcRoom's
// 8-second limit, EcRattle's length and first strike). What they share with
// the other struck voices is in the table of RattleMachinesTest.cpp.

#include "machines/families/RoomMachines.h"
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

using test::allFinite;
using test::peak;
using Params = std::vector<std::pair<int, float>>;

/** Renders an already triggered voice for numSamples, block by block. */
std::vector<float> renderFor (Machine& voice, int numSamples, int blockSize = 256)
{
    return test::renderVoice (voice, numSamples, blockSize);
}

using test::renderUntilSilent;

std::unique_ptr<Machine> preparedVoice (const char* id, double rate, const Params& params)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, 256);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    return voice;
}

void expectIndicesInsideTheirDelays (const EcReverb& room)
{
    for (const auto& c : room.combs)
    {
        ASSERT_GE (c.writeIndex, 0);
        ASSERT_LT (c.writeIndex, c.delay);
        ASSERT_LT (c.delay, c.bufferLength);
    }
    for (const auto& a : room.allpasses)
    {
        ASSERT_GE (a.index, 0);
        ASSERT_LT (a.index, a.delay);
        ASSERT_LT (a.delay, a.bufferLength);
    }
}

TEST (EcReverb, ADelayShortenedWhileTheRoomRingsNeverRunsPastItsBuffer)
{
    // Regression: an index wrapped only on reaching the delay exactly ran on
    // past the buffer once a retrigger had shortened the delay below it.
    EcReverb room;
    EXPECT_FALSE (room.isAllocated());
    room.allocate (192000.0, 40.0f);
    ASSERT_TRUE (room.isAllocated());

    room.setParams (40.0f, 3000.0f, 0.35f);
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i)
        room.process (nextNoise (seed));
    ASSERT_GT (room.combs[3].writeIndex, 2000) << "the indices have run past the short delays";

    room.setParams (0.5f, 3000.0f, 0.35f);
    float tail = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        const float y = room.process (0.0f);
        ASSERT_TRUE (std::isfinite (y));
        tail = std::max (tail, std::abs (y));
        ASSERT_NO_FATAL_FAILURE (expectIndicesInsideTheirDelays (room)) << "sample " << i;
    }
    EXPECT_GT (tail, 0.01f) << "the room keeps ringing through the change";

    room.setParams (40.0f, 3000.0f, 0.35f);
    for (int i = 0; i < 20000; ++i)
        room.process (0.0f);
    ASSERT_NO_FATAL_FAILURE (expectIndicesInsideTheirDelays (room));
}

TEST (EcReverb, RoomSizesAreLimitedAndEveryDelayIsAtLeastTwoSamples)
{
    auto delaysOf = [] (const EcReverb& room)
    {
        std::vector<int> d;
        for (const auto& c : room.combs)
            d.push_back (c.delay);
        for (const auto& a : room.allpasses)
            d.push_back (a.delay);
        return d;
    };

    EcReverb room;
    room.allocate (48000.0, 30.0f);
    room.setParams (1.0f, 500.0f, 0.0f);
    const std::vector<int> oneMs { 48, 57, 67, 78, 10, 4 }; // 48 samples times the six length factors
    EXPECT_EQ (delaysOf (room), oneMs);
    room.setParams (0.2f, 500.0f, 0.0f);
    EXPECT_EQ (delaysOf (room), oneMs) << "below 1 ms acts as 1 ms";

    room.setParams (30.0f, 500.0f, 0.0f);
    const auto largest = delaysOf (room);
    room.setParams (100.0f, 500.0f, 0.0f);
    EXPECT_EQ (delaysOf (room), largest) << "above the prepared size acts as that size";
    for (const auto& c : room.combs)
        EXPECT_LT (c.delay, c.bufferLength);

    EcReverb tiny;
    tiny.allocate (1000.0, 40.0f);
    tiny.setParams (1.0f, 500.0f, 0.0f);
    for (int d : delaysOf (tiny))
        EXPECT_EQ (d, 2) << "one millisecond at 1 kHz is shorter than two samples";
}

TEST (EcReverb, TheTailFallsSixtyDecibelsOverItsTime)
{
    const double rate = 48000.0;
    EcReverb room;
    room.allocate (rate, 40.0f);
    room.setParams (20.0f, 500.0f, 0.0f);
    std::vector<float> out ((size_t) rate);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = room.process (i == 0 ? 1.0f : 0.0f);

    const float early = test::rms (out, (int) (0.05 * rate), (int) (0.1 * rate));
    const float late = test::rms (out, (int) (0.55 * rate), (int) (0.6 * rate));
    EXPECT_NEAR (20.0 * std::log10 (late / early), -60.0, 6.0);
}

//==============================================================================
constexpr int kRoomSize = 2, kRoomTail = 3, kRoomDamp = 4, kRoomMix = 5, kRoomHard = 6;
constexpr int kRattleDecay = 1, kRattleCount = 2, kRattleSize = 4, kRattleMix = 5;

TEST (RoomMachines, AVoiceThatWasNeverPreparedDoesNothing)
{
    for (const char* id : { "ec_room", "ec_rattle" })
    {
        auto voice = test::makeVoice (id);
        for (int i = 0; i < 8; ++i)
            voice->setParam (i, 1.0f);
        voice->trigger (1.0f);
        EXPECT_FALSE (voice->isActive()) << id;
        std::vector<float> buffer (512, 0.5f);
        voice->render (buffer.data(), (int) buffer.size());
        for (float s : buffer)
            ASSERT_EQ (s, 0.5f) << id;
    }
}

TEST (RoomMachines, RetriggeringASmallerRoomWhileTheLargeOneRingsStaysInside)
{
    struct Case
    {
        const char* id;
        int size, mix;
    };
    for (const Case c : { Case { "ec_room", kRoomSize, kRoomMix }, Case { "ec_rattle", kRattleSize, kRattleMix } })
    {
        SCOPED_TRACE (c.id);
        auto voice = preparedVoice (c.id, 192000.0, { { c.size, 1.0f }, { c.mix, 1.0f } });
        voice->trigger (1.0f);
        const auto ringing = renderFor (*voice, 40000);
        ASSERT_TRUE (voice->isActive());

        voice->setParam (c.size, 0.0f);
        voice->trigger (1.0f);
        const auto after = renderUntilSilent (*voice, 192000 * 9);
        EXPECT_FALSE (voice->isActive());
        EXPECT_TRUE (allFinite (after));
        EXPECT_LT (peak (after), 4.0f);
        EXPECT_GT (peak (after), 0.01f);
    }
}

TEST (RoomMachines, RoomMixesTheDrySourceWithTheRoom)
{
    // At Room 1 only the room sounds, so nothing comes before its shortest
    // comb echo; at 0 the source sounds at once; between, the two mix
    // linearly (the first 100 ms, before the voices' lengths part).
    const double rate = 192000.0;
    struct Case
    {
        const char* id;
        int size, mix;
        float sizeX;
    };
    for (const Case c : { Case { "ec_room", kRoomSize, kRoomMix, 0.45f }, Case { "ec_rattle", kRattleSize, kRattleMix, 0.35f } })
    {
        SCOPED_TRACE (c.id);
        auto hit = [&] (float mix)
        {
            auto voice = preparedVoice (c.id, rate, { { c.mix, mix } });
            voice->trigger (1.0f);
            return renderFor (*voice, (int) (0.1 * rate));
        };
        const auto dry = hit (0.0f), wet = hit (1.0f), half = hit (0.5f);
        const float sizeMs = paramToValue (test::makeVoice (c.id)->getInfo().params[(size_t) c.size], c.sizeX);

        EXPECT_EQ (test::firstOnset (dry, 0.0f), 0);
        EXPECT_EQ (test::firstOnset (wet, 0.0f), (int) std::lround (sizeMs * 0.001 * rate));
        for (size_t i = 0; i < half.size(); ++i)
            ASSERT_NEAR (half[i], 0.5f * (dry[i] + wet[i]), 1.0e-5f) << "sample " << i;
    }
}

TEST (RoomMachines, ARetriggerRestartsTheSourceAndKeepsTheRoomsTail)
{
    // The second hit of a voice still ringing against the second hit of a
    // voice that fell silent first: both draw the same noise (counter 2).
    const double rate = 48000.0;
    auto secondHit = [rate] (const char* id, int mixIndex, float mix, bool letItEnd)
    {
        auto voice = preparedVoice (id, rate, { { mixIndex, mix } });
        voice->trigger (1.0f);
        if (letItEnd)
            renderUntilSilent (*voice, (int) (9 * rate));
        else
            renderFor (*voice, (int) (0.1 * rate));
        voice->trigger (1.0f);
        return renderFor (*voice, (int) (0.2 * rate));
    };

    // EcRoom restarts its membrane from silence: without the room, the two agree.
    EXPECT_EQ (secondHit ("ec_room", kRoomMix, 0.0f, false), secondHit ("ec_room", kRoomMix, 0.0f, true));
    const auto ringingRoom = secondHit ("ec_room", kRoomMix, 1.0f, false);
    const auto quietRoom = secondHit ("ec_room", kRoomMix, 1.0f, true);
    EXPECT_GT (peak (ringingRoom, 0, 100), 0.01f) << "the first hit's tail goes on in the room";
    EXPECT_LT (peak (quietRoom, 0, 100), 1.0e-3f);

    // EcRattle's resonators ring on through a retrigger.
    const auto ringingRattle = secondHit ("ec_rattle", kRattleMix, 0.0f, false);
    const auto quietRattle = secondHit ("ec_rattle", kRattleMix, 0.0f, true);
    float difference = 0.0f;
    for (size_t i = 0; i < 100; ++i)
        difference = std::max (difference, std::abs (ringingRattle[i] - quietRattle[i]));
    EXPECT_GT (difference, 1.0e-3f);
}

TEST (RoomMachines, DampDarkensTheRoomAndHardBrightensTheStrike)
{
    const double rate = 192000.0;
    auto hit = [rate] (const Params& params)
    {
        auto voice = preparedVoice ("ec_room", rate, params);
        voice->trigger (1.0f);
        return renderUntilSilent (*voice, (int) (9 * rate));
    };
    const double open = test::spectralCentroid (hit ({ { kRoomMix, 1.0f }, { kRoomTail, 1.0f }, { kRoomDamp, 0.0f } }), rate);
    const double damped = test::spectralCentroid (hit ({ { kRoomMix, 1.0f }, { kRoomTail, 1.0f }, { kRoomDamp, 1.0f } }), rate);
    EXPECT_LT (damped, 0.9 * open);

    // Hard opens the strike's low-pass from 400 Hz to 4.8 kHz: at the top
    // pitch (membrane modes from 600 Hz to 1.6 kHz) the upper modes come through.
    const double soft = test::spectralCentroid (hit ({ { 0, 1.0f }, { kRoomMix, 0.0f }, { kRoomHard, 0.0f } }), rate);
    const double hard = test::spectralCentroid (hit ({ { 0, 1.0f }, { kRoomMix, 0.0f }, { kRoomHard, 1.0f } }), rate);
    EXPECT_GT (hard, 1.2 * soft);
}

TEST (RoomMachines, EcRoomNeverRingsLongerThanEightSeconds)
{
    // At 8 kHz the output peak follower (0.9999 per sample from 1) would need
    // over 11 s to fall below 1e-4; the 8-second limit ends the hit first.
    auto voice = preparedVoice ("ec_room", 8000.0, { { kRoomTail, 1.0f }, { kRoomMix, 1.0f } });
    voice->trigger (1.0f);
    EXPECT_EQ (renderUntilSilent (*voice, 200000, 1).size(), (size_t) 64000);
}

TEST (RoomMachines, EcRattleLastsOnePointEightTimesItsDecay)
{
    struct Case
    {
        double rate;
        float decay;
    };
    for (const Case c : { Case { 48000.0, 0.0f }, Case { 192000.0, 0.4f }, Case { 44100.0, 1.0f } })
    {
        auto voice = preparedVoice ("ec_rattle", c.rate, { { kRattleDecay, c.decay } });
        const float decayMs = paramToValue (voice->getInfo().params[kRattleDecay], c.decay);
        voice->trigger (1.0f);
        const auto out = renderUntilSilent (*voice, (int) (3.0 * c.rate), 1);
        EXPECT_EQ ((int) out.size(), 1 + (int) ((double) decayMs * 0.0018 * c.rate)) << c.rate << " Hz, Decay " << c.decay;
    }
}

TEST (RoomMachines, EcRattleStrikesAtTheStartOfEveryHitAndCountSetsTheDensity)
{
    const double rate = 192000.0;
    auto voice = preparedVoice ("ec_rattle", rate, { { kRattleCount, 0.0f } });
    for (int hit = 0; hit < 5; ++hit)
    {
        voice->trigger (1.0f);
        const auto out = renderUntilSilent (*voice, (int) rate);
        ASSERT_FALSE (out.empty());
        EXPECT_GT (std::abs (out[0]), 1.0e-3f) << "hit " << hit << " strikes on its first sample";
    }

    auto sparse = preparedVoice ("ec_rattle", rate, { { kRattleCount, 0.0f } });
    auto dense = preparedVoice ("ec_rattle", rate, { { kRattleCount, 1.0f } });
    sparse->trigger (1.0f);
    dense->trigger (1.0f);
    EXPECT_GT (test::rms (renderUntilSilent (*dense, (int) rate)), 3.0f * test::rms (renderUntilSilent (*sparse, (int) rate)));
}

} // namespace
} // namespace veldo
