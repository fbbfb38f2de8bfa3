// The processor's transport: PLAY and STOP, the start shared with linked
// instances, the host-driven rule, and the Ableton Link glue over a fake
// session (switch, tempo exchange through the timer, the Link play head that
// starts the sequencer on the next bar). No test here enables a real session.

#include "ProcessorTestRig.h"

#include "FakePlayHead.h"
#include "engine/LinkSession.h"
#include "standalone/StandaloneHooks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veldo::test
{
namespace
{

/** What the fake session holds; the test moves its clock. */
struct FakeSession
{
    int peers = 0;
    double nowMicros = 1000000.0;
    double tempo = 120.0;
    double beatAtZero = 0.0;
    std::vector<bool> enables;
    std::vector<double> pushes;

    double beatAt (double micros) const { return beatAtZero + micros * tempo / 60.0e6; }
};

class FakeBackend final : public LinkSessionBackend
{
public:
    explicit FakeBackend (FakeSession& s) : state (s) { }

    void enable (bool on) override { state.enables.push_back (on); }
    int numPeers() const override { return state.peers; }
    std::int64_t clockMicros() const noexcept override { return (std::int64_t) state.nowMicros; }

    void setTempoAt (double bpm, std::int64_t atMicros) override
    {
        // The beat at the time of the change stays.
        const double beat = state.beatAt ((double) atMicros);
        state.tempo = bpm;
        state.beatAtZero = beat - (double) atMicros * bpm / 60.0e6;
        state.pushes.push_back (bpm);
    }

    double tempo() const override { return state.tempo; }

    LinkPosition captureAudio (std::int64_t atMicros, double) noexcept override
    {
        return { true, state.tempo, state.beatAt ((double) atMicros) };
    }

private:
    FakeSession& state;
};

float seqBpm (VeldoAudioProcessor& p)
{
    return veldo::readRaw (p.parameterTree.getRawParameterValue ("seq_bpm"), 0.0f);
}

float seqOn (VeldoAudioProcessor& p)
{
    return veldo::readRaw (p.parameterTree.getRawParameterValue ("seq_on"), 0.0f);
}

/** A standalone processor over a fake Link session. */
struct LinkedRig : public ProcessorRig
{
    LinkedRig() : ProcessorRig (48000.0, 512, ServiceWork::inTest, juce::AudioProcessor::wrapperType_Standalone)
    {
        processor->useLinkSession (std::make_unique<LinkSession> (std::make_unique<FakeBackend> (session)));
        prepare();
    }

    FakeSession session;
};

TEST (ProcessorTransport, StopLeavesTheSequencerSwitchOnAndPlayStartsAtOnce)
{
    ProcessorRig rig;
    rig.prepare();
    auto& p = *rig.processor;

    EXPECT_EQ (p.setPlaying (true), "");
    EXPECT_GT (seqOn (p), 0.5f);
    rig.render (512);
    EXPECT_TRUE (p.sequencer.isRunning());

    const int stops = p.transportStopCount.load();
    EXPECT_EQ (p.setPlaying (false), "");
    EXPECT_EQ (p.transportStopCount.load(), stops + 1);
    EXPECT_GT (seqOn (p), 0.5f) << "STOP does not switch the sequencer off";
    rig.render (512);
    EXPECT_FALSE (p.sequencer.isRunning());

    p.setPlaying (true);
    rig.render (512);
    EXPECT_TRUE (p.sequencer.isRunning());

    // In song mode PLAY starts the song, or says why it cannot.
    p.setPlaying (false);
    p.setSongMode (true);
    EXPECT_EQ (p.setPlaying (true), "SONG IS EMPTY");
    EXPECT_FALSE (p.sequencer.isPlaying());
}

TEST (ProcessorTransport, OnlyAPluginHostDrivesTheTransport)
{
    const std::vector<std::pair<juce::AudioProcessor::WrapperType, bool>> cases {
        { juce::AudioProcessor::wrapperType_Standalone, false },
        { juce::AudioProcessor::wrapperType_Undefined, false },
        { juce::AudioProcessor::wrapperType_VST3, true },
    };

    for (const auto& [type, driven] : cases)
    {
        ProcessorRig rig (48000.0, 512, ServiceWork::inTest, type);
        EXPECT_EQ (rig.processor->isHostDriven(), driven) << (int) type;
    }
}

struct ProcessorLinkedStart : public TempHomeTest
{
};

TEST_F (ProcessorLinkedStart, PlayIsScheduledAheadOnlyWithAnOpenLinkAndNoHost)
{
    ProcessorRig rig;
    auto& p = *rig.processor;

    EXPECT_EQ (p.schedulePatternLinkStart(), 0) << "no link";
    ASSERT_TRUE (p.setPatternLinkEnabled (true));

    const auto before = VeldoAudioProcessor::nowNanoseconds();
    const auto start = p.schedulePatternLinkStart();
    const auto after = VeldoAudioProcessor::nowNanoseconds();
    EXPECT_GE (start, before + 80000000);
    EXPECT_LE (start, after + 80000000);
    EXPECT_EQ (p.sequencer.getScheduledStart(), start);

    ProcessorRig plugin (48000.0, 512, ServiceWork::inTest, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE (plugin.processor->setPatternLinkEnabled (true));
    plugin.processor->setPlaying (true);
    EXPECT_EQ (plugin.processor->schedulePatternLinkStart(), 0);
    EXPECT_EQ (plugin.processor->sequencer.getScheduledStart(), 0);
}

TEST_F (ProcessorLinkedStart, AStartWithoutHostTimeHappensAtOnce)
{
    // JUCE's ALSA and JACK devices give the block no host time: a linked
    // start then cannot wait for its instant and starts with the next block.
    // A device that gives one starts on the scheduled sample.
    ProcessorRig rig;
    rig.prepare();
    auto& p = *rig.processor;
    ASSERT_TRUE (p.setPatternLinkEnabled (true));

    p.setPlaying (true);
    ASSERT_GT (p.sequencer.getScheduledStart(), 0);
    rig.render (512);
    EXPECT_TRUE (p.sequencer.isRunning());
    EXPECT_EQ (p.sequencer.getScheduledStart(), 0);

    p.setPlaying (false);
    rig.render (512);
    FakePlayHead device;
    p.setPlayHead (&device);
    p.setPlaying (true);
    const auto start = (uint64_t) p.sequencer.getScheduledStart();

    device.set (false, juce::nullopt, juce::nullopt, start - 80000000);
    rig.render (512);
    EXPECT_FALSE (p.sequencer.isRunning()) << "80 ms early";
    EXPECT_EQ ((uint64_t) p.sequencer.getScheduledStart(), start);

    device.set (false, juce::nullopt, juce::nullopt, start - 5000000);
    rig.render (512);
    EXPECT_TRUE (p.sequencer.isRunning()) << "the start falls in this block";
    // 5 ms into the block at 120 BPM: (512 - 240) samples of 1/6000 step.
    EXPECT_NEAR (p.sequencer.getPosition(), (512.0 - 240.0) / 6000.0, 1.0e-6);
    p.setPlayHead (nullptr);
}

TEST (ProcessorAbletonLink, TheSwitchIsAStandaloneFeature)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Undefined })
    {
        ProcessorRig rig (48000.0, 512, ServiceWork::inTest, type);
        rig.processor->setAbletonLinkEnabled (true);
        EXPECT_FALSE (rig.processor->abletonLinkEnabled.load()) << (int) type;
        EXPECT_EQ (rig.processor->linkPeerCount(), 0);
    }

    LinkedRig rig;
    auto& p = *rig.processor;
    rig.session.peers = 3;

    // The standalone program's menu reaches the session through the registry.
    auto& hooks = standaloneHooks();
    ASSERT_TRUE (hooks.setLinkEnabled != nullptr);
    hooks.setLinkEnabled (true);
    EXPECT_TRUE (p.abletonLinkEnabled.load());
    EXPECT_TRUE (hooks.isLinkEnabled());
    EXPECT_EQ (hooks.getLinkPeerCount(), 3);
    EXPECT_EQ (rig.session.enables, std::vector<bool> { true });

    hooks.setLinkEnabled (false);
    EXPECT_FALSE (p.abletonLinkEnabled.load());
    EXPECT_EQ (rig.session.enables, (std::vector<bool> { true, false }));

    // A prepare switches an enabled session on again (no-op when it is).
    p.setAbletonLinkEnabled (true);
    rig.prepare();
    EXPECT_EQ (rig.session.enables, (std::vector<bool> { true, false, true }));
}

TEST (ProcessorAbletonLink, TempoFlowsThroughTheTimerBothWays)
{
    LinkedRig rig;
    auto& p = *rig.processor;
    rig.param ("seq_bpm", 123.0f);

    p.setAbletonLinkEnabled (true);
    for (int tick = 1; tick < linkGracePeriodTicks; ++tick)
        p.runTimerTasks();
    EXPECT_TRUE (rig.session.pushes.empty()) << "alone during the grace";
    p.runTimerTasks();
    ASSERT_EQ (rig.session.pushes.size(), 1u);
    EXPECT_NEAR (rig.session.pushes[0], 123.0, 0.005);

    // A session faster than the parameter can go is taken at its limit, once.
    rig.session.tempo = 400.0;
    p.runTimerTasks();
    EXPECT_NEAR (seqBpm (p), 300.0f, 0.01f);
    p.runTimerTasks();
    EXPECT_EQ (rig.session.pushes.size(), 1u);

    // A local change goes to the session.
    rig.param ("seq_bpm", 140.0f);
    p.runTimerTasks();
    ASSERT_EQ (rig.session.pushes.size(), 2u);
    EXPECT_NEAR (rig.session.pushes[1], 140.0, 0.005);

    // Switched on again among peers, the session's tempo wins.
    p.setAbletonLinkEnabled (false);
    rig.session.peers = 1;
    rig.session.tempo = 128.0;
    p.setAbletonLinkEnabled (true);
    p.runTimerTasks();
    EXPECT_NEAR (seqBpm (p), 128.0f, 0.01f);
}

TEST (ProcessorAbletonLink, PlayStartsOnTheNextBarOfTheSession)
{
    LinkedRig rig;
    auto& p = *rig.processor;
    p.setAbletonLinkEnabled (true);

    const double blockMicros = 512.0 / 48000.0 * 1.0e6;
    const double blockBeats = 512.0 / 48000.0 * 2.0; // at 120 BPM
    // The capture looks one block ahead: the first block is heard at beat 6.5.
    rig.session.nowMicros = 6.5 / 2.0 * 1.0e6 - blockMicros;

    p.setPlaying (true);

    int firstRunning = -1;
    for (int block = 0; block < 200 && firstRunning < 0; ++block)
    {
        rig.render (512);
        if (p.sequencer.isRunning())
            firstRunning = block;
        else
            EXPECT_TRUE (p.sequencer.isHostTransport());
        rig.session.nowMicros += blockMicros;
    }

    // The first block that reaches beat 8.
    const int expected = (int) std::floor ((8.0 - 6.5) / blockBeats - 1.0) + 1;
    ASSERT_EQ (firstRunning, expected);
    const double beatAtEnd = 6.5 + (firstRunning + 1) * blockBeats;
    EXPECT_NEAR (p.sequencer.getPosition(), (beatAtEnd - 8.0) * 4.0, 1.0e-4) << "steps since the bar line";
    EXPECT_DOUBLE_EQ (p.sequencer.getTempo(), 120.0);
    EXPECT_TRUE (p.linkRunning.load());

    // STOP returns to 0; the next PLAY waits for the bar after.
    p.setPlaying (false);
    rig.render (512);
    EXPECT_FALSE (p.sequencer.isRunning());
    EXPECT_DOUBLE_EQ (p.sequencer.getPosition(), 0.0);
    p.setPlaying (true);
    rig.render (512);
    EXPECT_FALSE (p.sequencer.isRunning()) << "waits for beat 12";

    // Link off: the own transport plays at once.
    p.setAbletonLinkEnabled (false);
    rig.render (512);
    EXPECT_TRUE (p.sequencer.isRunning());
    EXPECT_FALSE (p.linkRunning.load());
}

TEST (ProcessorAbletonLink, ASongStartsOnTheNextBarToo)
{
    LinkedRig rig;
    auto& p = *rig.processor;
    p.setAbletonLinkEnabled (true);
    rig.render (512);
    ASSERT_TRUE (p.linkRunning.load());
    ASSERT_TRUE (p.sequencer.isHostTransport()) << "the Link play head gives the transport";

    SongTable song;
    song.rows[0].pattern = 3;
    p.setSong (song);
    p.setSongMode (true);
    EXPECT_EQ (p.setPlaying (true), "SONG ROW 01");
    EXPECT_TRUE (p.sequencer.isPlaying()) << "the Link play head waits for the own transport";

    bool ran = false;
    for (int block = 0; block < 200 && !ran; ++block)
    {
        rig.session.nowMicros += 512.0 / 48000.0 * 1.0e6;
        rig.render (512);
        p.runTimerTasks();
        ran = p.sequencer.isRunning();
    }
    EXPECT_TRUE (ran);
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 3);
    EXPECT_TRUE (p.songPlaying);
}

} // namespace
} // namespace veldo::test
