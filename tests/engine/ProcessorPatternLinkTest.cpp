// Two processors in one test process, linked over loopback: they follow each
// other's pattern, tempo, play and stop through the timer; their port files
// come and go with the LINK switch; what a peer sends that is not a valid
// datagram from 127.0.0.1 changes nothing.

#include "ProcessorTestRig.h"

#include "engine/PatternLink.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace veldo::test
{
namespace
{

float seqBpm (VeldoAudioProcessor& p)
{
    return veldo::readRaw (p.parameterTree.getRawParameterValue ("seq_bpm"), 0.0f);
}

/** Runs the timers of the processors until done holds, for at most 3 s. */
bool pumpUntil (std::initializer_list<VeldoAudioProcessor*> processors, const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        for (auto* p : processors)
            p->runTimerTasks();
        if (done())
            return true;
        juce::Thread::sleep (2);
    }
    return false;
}

/** Lets datagrams in flight arrive and be taken, for a fixed 200 ms. */
void pumpFor (std::initializer_list<VeldoAudioProcessor*> processors)
{
    pumpUntil (processors, [start = juce::Time::getMillisecondCounter()]
        { return juce::Time::getMillisecondCounter() > start + 200; });
}

int portFileCount()
{
    return PatternLink::linkFolder().getNumberOfChildFiles (juce::File::findFiles, "*.port");
}

using ProcessorPatternLink = TempHomeTest;

TEST_F (ProcessorPatternLink, TwoInstancesFollowEachOther)
{
    ProcessorRig first, second;
    auto& a = *first.processor;
    auto& b = *second.processor;

    ASSERT_TRUE (a.setPatternLinkEnabled (true));
    ASSERT_TRUE (b.setPatternLinkEnabled (true));
    EXPECT_EQ (portFileCount(), 2);
    EXPECT_TRUE (a.patternLink->getPortFile().existsAsFile());
    EXPECT_EQ (a.countPatternLinkPeers(), 1);
    EXPECT_EQ (b.countPatternLinkPeers(), 1);

    // PLAY carries the pattern, the tempo and the shared start time.
    a.currentPattern = 5;
    first.param ("seq_bpm", 133.5f);
    a.setPlaying (true);
    const auto start = a.sequencer.getScheduledStart();
    ASSERT_GT (start, 0);

    const int sentByB = b.patternLink->getSentCount();
    ASSERT_TRUE (pumpUntil ({ &a, &b }, [&]
        { return b.sequencer.isPlaying() && b.currentPattern == 5 && std::abs (seqBpm (b) - 133.5f) < 0.001f; }));
    EXPECT_EQ (b.sequencer.getScheduledStart(), start) << "both start at the same instant";
    EXPECT_GT (veldo::readRaw (b.parameterTree.getRawParameterValue ("seq_on"), 0.0f), 0.5f);
    pumpFor ({ &a, &b });
    EXPECT_EQ (b.patternLink->getSentCount(), sentByB) << "what was received is not sent back";

    // A tempo change here, a pattern chosen there.
    first.param ("seq_bpm", 140.0f);
    ASSERT_TRUE (pumpUntil ({ &a, &b }, [&]
        { return std::abs (seqBpm (b) - 140.0f) < 0.001f; }));
    b.selectPattern (9);
    ASSERT_TRUE (pumpUntil ({ &a, &b }, [&]
        { return a.currentPattern == 9; }));

    // STOP from the other side.
    const int stops = a.transportStopCount.load();
    b.setPlaying (false);
    ASSERT_TRUE (pumpUntil ({ &a, &b }, [&]
        { return !a.sequencer.isPlaying(); }));
    EXPECT_GT (a.transportStopCount.load(), stops);

    // A song that cannot start is not announced.
    b.setSongMode (true);
    EXPECT_EQ (b.setPlaying (true), "SONG IS EMPTY");
    pumpFor ({ &a, &b });
    EXPECT_FALSE (a.sequencer.isPlaying());

    // An instance in song mode answers PLAY and STOP with its song.
    SongTable song;
    song.rows[0].pattern = 2;
    a.setSong (song);
    a.setSongMode (true);
    b.setSongMode (false);
    b.setPlaying (true);
    ASSERT_TRUE (pumpUntil ({ &a, &b }, [&]
        { return a.songPlaying; }));
    EXPECT_TRUE (a.sequencer.isPlaying());
    EXPECT_EQ (a.sequencer.getScheduledStart(), b.sequencer.getScheduledStart());
    b.setPlaying (false);
    ASSERT_TRUE (pumpUntil ({ &a, &b }, [&]
        { return !a.songPlaying && !a.sequencer.isPlaying(); }));

    // Switching the link off removes the port file.
    const auto portFile = b.patternLink->getPortFile();
    EXPECT_TRUE (b.setPatternLinkEnabled (false));
    EXPECT_EQ (b.patternLink, nullptr);
    EXPECT_FALSE (portFile.existsAsFile());
    EXPECT_EQ (a.countPatternLinkPeers(), 0);

    // So does destruction.
    const auto firstFile = a.patternLink->getPortFile();
    first.processor.reset();
    EXPECT_FALSE (firstFile.existsAsFile());
    EXPECT_EQ (portFileCount(), 0);
}

TEST_F (ProcessorPatternLink, WhatIsNotAValidDatagramFromLoopbackChangesNothing)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    ASSERT_TRUE (p.setPatternLinkEnabled (true));
    const int port = p.patternLink->getPort();
    const auto ownId = p.patternLink->getInstanceId();

    juce::DatagramSocket peer (false);
    ASSERT_TRUE (peer.bindToPort (0, "127.0.0.1"));
    const auto sendText = [port] (juce::DatagramSocket& socket, const juce::String& text)
    { socket.write ("127.0.0.1", port, text.toRawUTF8(), (int) text.getNumBytesAsUTF8()); };

    for (const auto* text : { "TALVEXLINK 2 PAT 3 abc", "TALVEXLINK 1 PAT 3", "garbage", "TALVEXLINK 1 BPM 0.00 abc",
             "TALVEXLINK 1 PAT -4 abc", "TALVEXLINK 1 BPM nan abc", "TALVEXLINK 1 PLAY x abc", "talvexlink 1 PLAY 0 abc" })
        sendText (peer, text);
    sendText (peer, "TALVEXLINK 1 PLAY 0 " + ownId);

    // A datagram from another address of the loopback range is no peer's.
    juce::DatagramSocket stranger (false);
    const bool strangerBound = stranger.bindToPort (0, "127.0.0.2");
    if (strangerBound)
    {
        sendText (stranger, "TALVEXLINK 1 PLAY 0 abc");
        sendText (stranger, "TALVEXLINK 1 PAT 7 abc");
    }

    sendText (peer, "TALVEXLINK 1 BPM 99.00 abc"); // the last one, and valid
    ASSERT_TRUE (pumpUntil ({ &p }, [&]
        { return std::abs (seqBpm (p) - 99.0f) < 0.001f; }));
    pumpFor ({ &p });
    EXPECT_EQ (p.currentPattern, 0);
    EXPECT_FALSE (p.sequencer.isPlaying());
    EXPECT_EQ (p.transportStopCount.load(), 0);
    if (!strangerBound)
        ADD_FAILURE() << "could not bind 127.0.0.2: the foreign-source case was not sent";

    // A pattern beyond the bank is held to its last pattern.
    sendText (peer, "TALVEXLINK 1 PAT 999 abc");
    EXPECT_TRUE (pumpUntil ({ &p }, [&]
        { return p.currentPattern == 127; }));
}

} // namespace
} // namespace veldo::test
