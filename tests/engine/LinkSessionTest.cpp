// The Link session wrapper and the processor's Link glue over a fake session:
// no test here ever builds the real Ableton Link object, so nothing is sent
// on any network.

#include "engine/LinkSession.h"

#include "engine/VeldoAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace veldo;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/** What the fake session holds and what was asked of it; the test keeps it,
    the session wrapper owns the fake that points at it. */
struct FakeSessionState
{
    std::vector<bool> enableCalls;
    int peers = 0;
    std::int64_t now = 5000000;
    double tempo = LinkSession::initialTempo;
    std::vector<std::pair<double, std::int64_t>> tempoPushes;
    std::int64_t lastCaptureTime = -1;
    double lastCaptureQuantum = 0.0;
    bool broken = false; ///< captures report a tempo that is not a number

    /** The beat timeline: beat 0 at time 0, at the current tempo. */
    double beatAt (std::int64_t micros) const { return (double) micros * tempo / 60.0e6; }
};

class FakeLinkSession final : public LinkSessionBackend
{
public:
    explicit FakeLinkSession (FakeSessionState& s) : state (s) { }

    void enable (bool on) override { state.enableCalls.push_back (on); }
    int numPeers() const override { return state.peers; }
    std::int64_t clockMicros() const noexcept override { return state.now; }

    void setTempoAt (double bpm, std::int64_t atMicros) override
    {
        state.tempoPushes.emplace_back (bpm, atMicros);
        state.tempo = bpm;
    }

    double tempo() const override { return state.tempo; }

    LinkPosition captureAudio (std::int64_t atMicros, double quantum) noexcept override
    {
        state.lastCaptureTime = atMicros;
        state.lastCaptureQuantum = quantum;
        return { false, state.broken ? kNaN : state.tempo, state.beatAt (atMicros) };
    }

private:
    FakeSessionState& state;
};

struct FakeLinkTest : public ::testing::Test
{
    FakeSessionState fake;
    LinkSession session { std::make_unique<FakeLinkSession> (fake) };
};

/** The processor's two members the tempo exchange works on, with one tick. */
struct TempoExchange : public FakeLinkTest
{
    int graceTicks = 0;
    double lastSyncedBpm = 0.0;

    double tick (double bpm) { return exchangeLinkTempo (session, graceTicks, lastSyncedBpm, bpm); }

    void switchOn()
    {
        session.setEnabled (true);
        graceTicks = linkGracePeriodTicks;
    }
};

using LinkSessionTest = FakeLinkTest;
using LinkSessionTempo = TempoExchange;
} // namespace

TEST_F (LinkSessionTest, PrepareKeepsThePreviousRateAndBlockSizeForValuesOutOfRange)
{
    EXPECT_EQ (session.getSampleRate(), 44100.0);
    EXPECT_EQ (session.getBlockSize(), 512);

    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int expectedBlock;
    };

    const Case cases[] {
        { 0.0, 0, 44100.0, 512 },
        { -48000.0, -64, 44100.0, 512 },
        { kNaN, 0, 44100.0, 512 },
        { kInf, 0, 44100.0, 512 },
        { 48000.0, 0, 48000.0, 512 },
        { 0.0, 256, 48000.0, 256 },
        { 96000.0, 1024, 96000.0, 1024 },
    };

    for (const auto& c : cases)
    {
        session.prepare (c.rate, c.block);
        EXPECT_EQ (session.getSampleRate(), c.expectedRate) << c.rate << " Hz, " << c.block;
        EXPECT_EQ (session.getBlockSize(), c.expectedBlock) << c.rate << " Hz, " << c.block;
    }
}

TEST_F (LinkSessionTest, SwitchingOnOrOffTwiceReachesTheSessionOnce)
{
    EXPECT_FALSE (session.isEnabled());
    EXPECT_TRUE (fake.enableCalls.empty());

    session.setEnabled (true);
    session.setEnabled (true);
    EXPECT_TRUE (session.isEnabled());
    EXPECT_EQ (fake.enableCalls, std::vector<bool> { true });

    session.setEnabled (false);
    session.setEnabled (false);
    EXPECT_FALSE (session.isEnabled());
    EXPECT_EQ (fake.enableCalls, (std::vector<bool> { true, false }));

    fake.peers = 3;
    EXPECT_EQ (session.numPeers(), 3);
}

TEST_F (LinkSessionTest, PushedTempoIsHeldToTheSessionRangeAtTheCurrentClockTime)
{
    const std::pair<double, double> cases[] {
        { 1000.0, 999.0 },
        { 10.0, 20.0 },
        { 133.5, 133.5 },
        { 20.0, 20.0 },
        { 999.0, 999.0 },
        { -kInf, 20.0 }, // not finite: never pushed
    };

    for (const auto& [pushed, expected] : cases)
    {
        fake.tempoPushes.clear();
        fake.now += 25000;
        session.setTempo (pushed);

        if (!std::isfinite (pushed))
        {
            EXPECT_TRUE (fake.tempoPushes.empty()) << pushed;
            continue;
        }

        ASSERT_EQ (fake.tempoPushes.size(), 1u) << pushed;
        EXPECT_EQ (fake.tempoPushes[0].first, expected) << pushed;
        EXPECT_EQ (fake.tempoPushes[0].second, fake.now) << pushed;
        EXPECT_EQ (session.tempo(), expected) << pushed;
    }

    fake.tempoPushes.clear();
    session.setTempo (kNaN);
    EXPECT_TRUE (fake.tempoPushes.empty());
}

TEST_F (LinkSessionTest, CaptureLooksOneBlockAheadOnTheSessionClock)
{
    struct Case
    {
        double rate;
        int block;
        std::int64_t aheadMicros;
    };

    const Case cases[] {
        { 44100.0, 512, 11609 }, // the defaults; truncated to whole microseconds
        { 48000.0, 480, 10000 },
        { 96000.0, 64, 666 },
    };

    fake.tempo = 128.0;

    for (const auto& c : cases)
    {
        session.prepare (c.rate, c.block);
        const auto position = session.capture();

        EXPECT_EQ (fake.lastCaptureTime, fake.now + c.aheadMicros) << c.rate << " Hz, " << c.block;
        EXPECT_EQ (fake.lastCaptureQuantum, 4.0);
        EXPECT_TRUE (position.valid);
        EXPECT_EQ (position.tempo, 128.0);
        EXPECT_DOUBLE_EQ (position.beat, fake.beatAt (fake.now + c.aheadMicros));
    }

    // A session object reporting nonsense leaves the host's play head in use.
    fake.broken = true;
    EXPECT_FALSE (session.capture().valid);
}

TEST (LinkSessionClock, CounterTicksScaleToTimeUnitsWithoutOverflow)
{
    // Thirty days of a 10 MHz counter in nanoseconds: ticks x 1e9 would not
    // fit in 64 bits.
    constexpr std::int64_t rate = 10000000;
    constexpr std::int64_t days30 = 30LL * 86400;
    EXPECT_EQ (scaleTicks (days30 * rate, rate, 1000000000), days30 * 1000000000);
    EXPECT_EQ (scaleTicks (days30 * rate + 15, rate, 1000000), days30 * 1000000 + 2); // 1.5 us rounds up
    EXPECT_EQ (scaleTicks (1, 3, 1000), 333);
    EXPECT_EQ (scaleTicks (2, 3, 1000), 667);
    EXPECT_EQ (scaleTicks (123456, 1000000, 1000000), 123456);
    EXPECT_EQ (scaleTicks (5, 0, 1000), 0);
}

TEST_F (LinkSessionTempo, AloneTheInstanceKeepsItsTempoAndGivesItToTheSessionWhenTheGraceRunsOut)
{
    switchOn();

    // The local tempo may move during the grace; the session hears nothing.
    for (int n = 1; n < linkGracePeriodTicks; ++n)
    {
        const double bpm = n < 30 ? 110.0 : 125.0;
        EXPECT_EQ (tick (bpm), 0.0) << n;
        EXPECT_EQ (lastSyncedBpm, bpm) << n;
        EXPECT_EQ (graceTicks, linkGracePeriodTicks - n);
    }

    EXPECT_TRUE (fake.tempoPushes.empty());

    // Tick 60 (1.5 s): the session takes this instance's tempo.
    EXPECT_EQ (tick (125.0), 0.0);
    ASSERT_EQ (fake.tempoPushes.size(), 1u);
    EXPECT_EQ (fake.tempoPushes[0].first, 125.0);
    EXPECT_EQ (graceTicks, 0);
    EXPECT_EQ (lastSyncedBpm, 125.0);

    // Settled: nothing moves either way.
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ (tick (125.0), 0.0);
    EXPECT_EQ (fake.tempoPushes.size(), 1u);
}

TEST_F (LinkSessionTempo, PeersThatAppearDuringTheGraceImposeTheSessionTempo)
{
    switchOn();

    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (tick (120.0), 0.0);

    fake.peers = 1;
    fake.tempo = 128.0;
    EXPECT_EQ (tick (120.0), 128.0);
    EXPECT_EQ (graceTicks, 0);
    EXPECT_EQ (lastSyncedBpm, 128.0);
    EXPECT_TRUE (fake.tempoPushes.empty());

    // Once "seq_bpm" holds it, the two agree.
    EXPECT_EQ (tick (128.0), 0.0);
    EXPECT_TRUE (fake.tempoPushes.empty());
}

TEST_F (LinkSessionTempo, PeersPresentAtTheFirstTickGetThisTempoOnlyWhenItChangedSinceTheLastExchange)
{
    fake.peers = 2;
    fake.tempo = 128.0;

    // Never synced before (0): this instance's tempo goes to the session.
    switchOn();
    EXPECT_EQ (tick (120.0), 0.0);
    EXPECT_EQ (graceTicks, 0);
    ASSERT_EQ (fake.tempoPushes.size(), 1u);
    EXPECT_EQ (fake.tempoPushes[0].first, 120.0);

    // Switched on again with the tempo unchanged since: the session's wins.
    fake.tempoPushes.clear();
    fake.tempo = 140.0;
    session.setEnabled (false);
    switchOn();
    EXPECT_EQ (tick (120.0), 140.0);
    EXPECT_TRUE (fake.tempoPushes.empty());
}

TEST_F (LinkSessionTempo, LocalChangesWithinTheToleranceStayLocal)
{
    lastSyncedBpm = 120.0;

    const std::pair<double, bool> cases[] {
        { 120.004, false },
        { 119.996, false },
        { 120.01, true },
        { 130.0, true },
    };

    for (const auto& [bpm, sent] : cases)
    {
        lastSyncedBpm = 120.0;
        fake.tempo = 120.0;
        fake.tempoPushes.clear();

        EXPECT_EQ (tick (bpm), 0.0) << bpm;
        EXPECT_EQ (fake.tempoPushes.size(), sent ? 1u : 0u) << bpm;
        EXPECT_EQ (lastSyncedBpm, sent ? bpm : 120.0) << bpm;
    }
}

TEST_F (LinkSessionTempo, SessionTempoIsHeldToTheParameterRangeAndTakenOnce)
{
    // Guards against a session beyond 20..300 BPM being applied again at every tick.
    const std::pair<double, double> cases[] { { 400.0, 300.0 }, { 999.0, 300.0 }, { 10.0, 20.0 }, { 140.0, 140.0 } };

    for (const auto& [sessionTempo, applied] : cases)
    {
        fake.peers = 1;
        fake.tempo = sessionTempo;
        lastSyncedBpm = 120.0;

        EXPECT_EQ (tick (120.0), applied) << sessionTempo;
        EXPECT_EQ (lastSyncedBpm, applied);
        EXPECT_EQ (tick (applied), 0.0) << sessionTempo;
        EXPECT_EQ (tick (applied), 0.0) << sessionTempo;
        EXPECT_TRUE (fake.tempoPushes.empty());
    }
}

TEST_F (LinkSessionTempo, APushedTempoIsNotTakenBackAtTheNextTickWithoutAnAudioBlock)
{
    // Guards against a local change being undone by the session tempo of the
    // last audio block, captured before the change reached the session.
    fake.peers = 1;
    lastSyncedBpm = 120.0;

    EXPECT_EQ (tick (130.0), 0.0);
    ASSERT_EQ (fake.tempoPushes.size(), 1u);

    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (tick (130.0), 0.0);
    EXPECT_EQ (fake.lastCaptureTime, -1); // no block ran
    EXPECT_EQ (fake.tempoPushes.size(), 1u);

    // A peer's later change still comes through.
    fake.tempo = 90.0;
    EXPECT_EQ (tick (130.0), 90.0);
}

TEST (LinkSessionPlayHead, NextStartIsTheNextMultipleOfFourBeats)
{
    const std::pair<double, double> cases[] {
        { 6.5, 8.0 },
        { 8.0, 8.0 },
        { 4.2, 8.0 },
        { 0.0, 0.0 },
        { 0.3, 4.0 },
        { -1.5, 0.0 },
        { -4.5, -4.0 },
        { 7.9999999999995, 7.9999999999995 }, // under 1e-9 beat away: at once
        { 7.99999, 8.0 },
    };

    for (const auto& [beat, start] : cases)
        EXPECT_EQ (nextLinkStartBeat (beat), start) << beat;
}

TEST (LinkSessionPlayHead, PlayWaitsForTheBarAndStartsOnItsSample)
{
    constexpr double rate = 48000.0, tempo = 120.0;
    constexpr int block = 480;
    constexpr double blockBeats = tempo / 60.0 * block / rate; // 0.02

    struct Case
    {
        double firstBeat;
        double startBeat;
    };

    for (const Case c : { Case { 6.5, 8.0 }, Case { 8.0, 8.0 }, Case { 7.995, 8.0 }, Case { -1.0, 0.0 } })
    {
        SCOPED_TRACE (c.firstBeat);
        TeteLink head;
        bool running = false;
        double beat = c.firstBeat;
        int blocks = 0;

        while (true)
        {
            ASSERT_TRUE (advanceLinkPlayHead (head, { true, tempo, beat }, running, true, block, rate));
            running = true;
            EXPECT_EQ (head.bpm, tempo);
            EXPECT_EQ (head.startBeat, c.startBeat);

            if (head.started)
                break;

            EXPECT_TRUE (head.waitingForStart);
            EXPECT_FALSE (head.playing);
            EXPECT_EQ (head.ppqPosition, 0.0);
            beat += blockBeats;
            ASSERT_LT (++blocks, 200);
        }

        // The crossing block: the start lies within it, the position a little
        // before 0 so that the sequencer starts on the grid line's sample.
        EXPECT_TRUE (head.playing);
        EXPECT_FALSE (head.waitingForStart);
        EXPECT_LE (beat, c.startBeat + 1.0e-9);
        EXPECT_GT (beat + blockBeats, c.startBeat);
        EXPECT_DOUBLE_EQ (head.ppqPosition, beat - c.startBeat);

        beat += blockBeats;
        advanceLinkPlayHead (head, { true, tempo, beat }, running, true, block, rate);
        EXPECT_TRUE (head.playing);
        EXPECT_DOUBLE_EQ (head.ppqPosition, beat - c.startBeat);
    }
}

TEST (LinkSessionPlayHead, StopReturnsToZeroAndTheNextPlayWaitsForTheNextBar)
{
    TeteLink head;
    const auto run = [&head] (double beat, bool playing, bool wasRunning = true)
    { return advanceLinkPlayHead (head, { true, 120.0, beat }, wasRunning, playing, 512, 48000.0); };

    run (3.99, true, false);
    run (4.001, true);
    ASSERT_TRUE (head.playing);
    EXPECT_NEAR (head.ppqPosition, 0.001, 1.0e-12);

    run (9.3, false);
    EXPECT_FALSE (head.playing);
    EXPECT_FALSE (head.waitingForStart);
    EXPECT_FALSE (head.started);
    EXPECT_EQ (head.ppqPosition, 0.0);

    run (9.5, true);
    EXPECT_FALSE (head.playing);
    EXPECT_TRUE (head.waitingForStart);
    EXPECT_EQ (head.startBeat, 12.0);
}

TEST (LinkSessionPlayHead, LinkReturningWhileTheTransportRunsWaitsWithoutAStalePosition)
{
    // Guards against the head reporting its old position as playing while it
    // waits for the bar after Link was switched off and on again.
    TeteLink head;
    head.playing = true;
    head.started = true;
    head.ppqPosition = 12.0;
    head.startBeat = 4.0;

    ASSERT_TRUE (advanceLinkPlayHead (head, { true, 100.0, 21.0 }, false, true, 512, 48000.0));
    EXPECT_FALSE (head.playing);
    EXPECT_EQ (head.ppqPosition, 0.0);
    EXPECT_TRUE (head.waitingForStart);
    EXPECT_EQ (head.startBeat, 24.0);
    EXPECT_EQ (head.bpm, 100.0);
}

TEST (LinkSessionPlayHead, AnInvalidCaptureLeavesTheHeadAsItWas)
{
    TeteLink head;
    head.playing = true;
    head.ppqPosition = 3.5;
    head.bpm = 97.0;
    head.started = true;

    EXPECT_FALSE (advanceLinkPlayHead (head, { false, 140.0, 9.0 }, true, true, 512, 48000.0));
    EXPECT_TRUE (head.playing);
    EXPECT_EQ (head.ppqPosition, 3.5);
    EXPECT_EQ (head.bpm, 97.0);
    EXPECT_TRUE (head.started);
}
