// Pattern selection, the queue and the chain, driven through a processor
// block by block: what becomes current, what waits, and that a published edit
// is heard.

#include "ProcessorTestRig.h"

#include "engine/PatternLink.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace veldo::test
{
namespace
{
/** A prepared processor whose track 0 plays an impulse. */
struct SelectionRig : ProcessorRig
{
    SelectionRig() : ProcessorRig (48000.0, 512)
    {
        setMachine (0, "ut_imp");
        prepare();
        // As the editor does when it opens.
        processor->syncPatternToSequencer();
    }

    /** Starts the own transport and renders one block so that it runs. */
    void start()
    {
        param ("seq_on", 1.0f);
        // Drives the sequencer directly, not through the processor's setPlaying(), which also
        // deals with songs and linked instances. A test that calls start() goes on 512 samples
        // into the pattern.
        processor->sequencer.setPlaying (true);
        render (blockSize);
        ASSERT_TRUE (processor->sequencer.isRunning());
    }

    /** Every step of track 0 of a bank pattern on (bank only). */
    void fillTrack (int pattern)
    {
        for (auto& step : processor->patternBank[(size_t) pattern].tracks[0].steps)
            step.on = 1;
    }

    float peakOver (int samples)
    {
        // Rendering moves the transport on, so successive calls listen to successive stretches.
        // Steps are 6000 samples apart, so a window of 8192 samples holds at least one step start
        // wherever it begins.
        const auto out = render (samples);
        return std::max (peakOf (out[0]), peakOf (out[1]));
    }
};

// Two bars at 120 BPM: 16 steps of 6000 samples.
constexpr int kPatternSamples = 96000;
} // namespace

TEST (ProcessorPatternSelection, ModeTableDecidesWhatIsCurrentAndWhatWaits)
{
    struct Case
    {
        const char* name;
        int mode;
        bool running;
        // Made in order with no block between them, so a later choice meets the earlier one while
        // it still waits.
        std::vector<int> choices;
        int current;
        int pending;
    };
    // Only mode 1 with a running transport queues. In { 3, 0 } pattern 0 is still the playing one,
    // so choosing it withdraws 3. The bank has indices 0 to 127, so 200 ends at 127; { 4, -5 }
    // goes to 4 first, since a clamp to 0 would not show from pattern 0.
    const Case cases[] = {
        { "mode 0 stopped", 0, false, { 3 }, 3, -1 },
        { "mode 0 running", 0, true, { 3 }, 3, -1 },
        { "mode 1 stopped", 1, false, { 3 }, 3, -1 },
        { "mode 1 running queues", 1, true, { 3 }, 0, 3 },
        { "mode 1 same pattern again withdraws", 1, true, { 3, 0 }, 0, -1 },
        { "mode 1 another choice replaces", 1, true, { 3, 5 }, 0, 5 },
        { "mode 1 pending chosen again stays", 1, true, { 3, 3 }, 0, 3 },
        { "index above the bank clamps", 0, false, { 200 }, 127, -1 },
        { "negative index clamps", 0, false, { 4, -5 }, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SelectionRig rig;
        auto& p = *rig.processor;
        p.patternChangeMode.store (c.mode);
        if (c.running)
            rig.start();
        else
            rig.render (rig.blockSize);

        for (int choice : c.choices)
            p.selectPattern (choice);

        EXPECT_EQ (p.currentPattern, c.current);
        EXPECT_EQ (p.pendingPattern, c.pending);
        EXPECT_EQ (p.sequencer.hasQueuedPattern(), c.pending >= 0);

        // What is current is what the sequencer plays once the timer has
        // retried a publish that found the mailbox still full.
        rig.render (rig.blockSize);
        // The order matters: the block before has emptied the mailbox, this pass frees the recycle
        // slots, and only then can the timer's retry get through for the last block to take.
        p.serviceMachinesNow();
        p.runTimerTasks();
        rig.render (rig.blockSize);
        // A queued pattern has not taken over yet: only three blocks, 1536 samples, have gone by
        // of the 96000 in a pattern.
        EXPECT_EQ (p.sequencer.getCurrentIndex(), c.current);
    }
}

TEST (ProcessorPatternSelection, QueuedPatternTakesOverAtThePatternEnd)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    p.patternChangeMode.store (1);
    rig.start();

    p.selectPattern (2);
    // With the block from start() this ends at sample 48512, short of the pattern end at 96000, so
    // pattern 0 still plays.
    rig.render (kPatternSamples / 2);
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 0);
    EXPECT_EQ (p.resolvePatternIndex (-2), 2) << "-2 names the pattern about to play";

    rig.render (kPatternSamples);
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 2);
    // Rendering alone leaves the choice pending, and no timer runs here, so it is this lookup that
    // notices the switch and adopts it for the two checks below.
    EXPECT_EQ (p.resolvePatternIndex (-2), 2);
    EXPECT_EQ (p.currentPattern, 2) << "adopted once the sequencer switched";
    EXPECT_EQ (p.pendingPattern, -1);
}

TEST (ProcessorPatternSelection, SwitchingToImmediateModeAppliesTheQueuedChoice)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    p.patternChangeMode.store (1);
    rig.start();

    p.selectPattern (6);
    ASSERT_EQ (p.pendingPattern, 6);
    // Unlike a bare store to patternChangeMode, this also takes the choice out of the queue and
    // publishes it at once, so one block is enough and no pattern end has to be reached.
    p.setPatternChangeMode (0);

    EXPECT_EQ (p.patternChangeMode.load(), 0);
    EXPECT_EQ (p.currentPattern, 6);
    EXPECT_EQ (p.pendingPattern, -1);
    EXPECT_FALSE (p.sequencer.hasQueuedPattern());
    rig.render (rig.blockSize);
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 6);
}

TEST (ProcessorPatternSelection, CommitMakesATakenQueuedPatternCurrent)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    p.patternChangeMode.store (1);
    rig.start();

    // Withdrawn in time: the choice is dropped.
    p.selectPattern (4);
    p.commitPendingPattern();
    EXPECT_EQ (p.currentPattern, 0);
    EXPECT_EQ (p.pendingPattern, -1);

    // Taken already: the sequencer plays it, so it is current.
    p.selectPattern (4);
    // Runs to sample 97024, past the end at 96000. Neither rendering nor reading the sequencer's
    // index updates the processor, so for now the two disagree about the current pattern.
    rig.render (kPatternSamples + rig.blockSize);
    ASSERT_EQ (p.sequencer.getCurrentIndex(), 4);
    ASSERT_EQ (p.pendingPattern, 4) << "not adopted yet";
    p.commitPendingPattern();
    EXPECT_EQ (p.currentPattern, 4);
    EXPECT_EQ (p.pendingPattern, -1);
}

TEST (ProcessorPatternSelection, PublishedEditIsHeardInTheNextBlock)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    rig.start();
    ASSERT_LT (rig.peakOver (8192), 1.0e-4f) << "empty pattern is silent";

    // An edit of the bank alone is not heard ...
    rig.fillTrack (0);
    EXPECT_LT (rig.peakOver (8192), 1.0e-4f);

    // ... the publish makes the very next block play it.
    p.syncPatternToSequencer();
    EXPECT_GT (rig.peakOver (8192), 0.05f);
}

TEST (ProcessorPatternSelection, EditingThePendingPatternRequeuesItsContent)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    p.patternChangeMode.store (1);
    rig.start();

    p.selectPattern (2);
    rig.fillTrack (2);
    // With a choice waiting, the sync replaces the queued copy with the bank's present content.
    // Without it the switch would bring in the empty pattern queued by selectPattern().
    p.syncPatternToSequencer();
    EXPECT_EQ (p.pendingPattern, 2);

    rig.render (kPatternSamples);
    ASSERT_EQ (p.sequencer.getCurrentIndex(), 2);
    EXPECT_GT (rig.peakOver (8192), 0.05f) << "the queued copy carries the edit";
}

TEST (ProcessorPatternSelection, EditsEndUpAudibleAfterTheRecycleSlotsRanOut)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    rig.start();

    // No service pass empties the recycle slots: publishes are refused once
    // fewer than 3 are free, and wait for the timer.
    bool refused = false;
    // Twelve rounds only bound the loop; it ends at the first refusal. Rendering lets the
    // sequencer take each copy and give back the one it replaces, which fills a recycle slot.
    for (int i = 0; i < 12 && !refused; ++i)
    {
        p.patternBank[0].tracks[1].steps[0].velocity = 0.5f + 0.01f * (float) i;
        p.syncPatternToSequencer();
        refused = p.patternPushRetry;
        rig.render (rig.blockSize);
    }
    ASSERT_TRUE (refused);

    rig.fillTrack (0);
    p.syncPatternToSequencer();
    EXPECT_TRUE (p.patternPushRetry);
    EXPECT_LT (rig.peakOver (8192), 1.0e-4f);

    // Freeing the slots alone would publish nothing; the timer then sends the bank as it is now,
    // so the last edit arrives without another sync.
    p.serviceMachinesNow();
    p.runTimerTasks();
    EXPECT_FALSE (p.patternPushRetry);
    EXPECT_GT (rig.peakOver (8192), 0.05f);
}

TEST (ProcessorPatternSelection, ChainTextsAndLimit)
{
    SelectionRig rig;
    auto& p = *rig.processor;

    EXPECT_EQ (p.appendToChain (2), "CHAIN A01 A03") << "an empty chain starts with the current pattern";
    // Sixteen patterns share a letter: 17 is 16 + 1, so B02, and 500 is held to 127, which is 7 *
    // 16 + 15, so H16.
    EXPECT_EQ (p.appendToChain (17), "CHAIN A01 A03 B02");
    EXPECT_EQ (p.appendToChain (500), "CHAIN A01 A03 B02 H16") << "clamped";

    while ((int) p.chain.size() < VeldoAudioProcessor::maxChainLength)
        EXPECT_TRUE (p.appendToChain (1).startsWith ("CHAIN A01"));
    EXPECT_EQ (p.chain.size(), 64u);
    EXPECT_EQ (p.appendToChain (1), "CHAIN FULL");
    EXPECT_EQ (p.chain.size(), 64u);

    p.selectPattern (5);
    EXPECT_TRUE (p.chain.empty()) << "a hand-picked pattern ends the chain";
    EXPECT_EQ (p.chainPosition, 0);
}

TEST (ProcessorPatternSelection, ChainSkipsRepeatsOfThePlayingPatternAndFollowsTheSwitch)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    rig.start();

    // A01 A01 B01: from A01 the chain queues B01 straight away.
    p.appendToChain (0);
    p.appendToChain (16);
    // The chain is 0, 0, 16. Entry 1 equals the playing pattern, so the position moves onto it
    // without queueing and entry 2 is queued.
    p.advanceChain();
    EXPECT_EQ (p.pendingPattern, 16);
    EXPECT_EQ (p.chainPosition, 1);

    rig.render (kPatternSamples);
    ASSERT_EQ (p.sequencer.getCurrentIndex(), 16);
    // Seeing the sequencer on 16, this makes it current, moves to entry 2 and wraps round to entry
    // 0 for the next choice.
    p.advanceChain();
    EXPECT_EQ (p.currentPattern, 16);
    EXPECT_EQ (p.chainPosition, 2) << "followed the switch";
    EXPECT_EQ (p.pendingPattern, 0) << "and queued the chain's first entry";

    // Song mode stops the chain walking.
    p.commitPendingPattern();
    p.currentSong.on = true;
    p.advanceChain();
    EXPECT_EQ (p.pendingPattern, -1);
}

TEST (ProcessorPatternSelection, SelectionTellsTheLinkedInstances)
{
    struct Case
    {
        const char* name;
        bool linkOn;
        bool suppressed;
        bool songMode;
        int sent;
    };
    const Case cases[] = {
        { "link on", true, false, false, 1 },
        { "link switch off", false, false, false, 0 },
        { "selection from another instance", true, true, false, 0 },
        { "song mode", true, false, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SelectionRig rig;
        auto& p = *rig.processor;
        // Opened by hand rather than with setPatternLinkEnabled(), so the link is open in every
        // case and a count of 0 comes from the flags, not from a closed socket.
        p.patternLink = std::make_unique<PatternLink>();
        ASSERT_TRUE (p.patternLink->open());
        p.patternLinkEnabled.store (c.linkOn);
        p.suppressPatternLinkSend = c.suppressed;
        p.currentSong.on = c.songMode;

        p.selectPattern (9);
        EXPECT_EQ (p.patternLink->getSentCount(), c.sent);
        p.patternLink->close();
    }
}

TEST (ProcessorPatternSelection, EditingThePatternTheSongPlaysKeepsItsRowOverrides)
{
    // Track 0 hard left, muted by the song row; track 1 hard right.
    ProcessorRig rig (48000.0, 512);
    rig.setMachine (0, "ut_imp");
    rig.setMachine (1, "ut_imp");
    rig.prepare();
    // With each track on its own side, the peak of a channel tells whether that one track is
    // heard.
    rig.trackParam (0, "pan", -1.0f);
    rig.trackParam (1, "pan", 1.0f);
    auto& p = *rig.processor;
    for (int t : { 0, 1 })
        for (auto& step : p.patternBank[0].tracks[(size_t) t].steps)
            step.on = 1;

    auto& row = p.currentSong.rows[0];
    row.pattern = 0;
    row.repeats = 8;
    row.muteMask = 1;
    p.currentSong.rowCount = 1;
    p.setSongMode (true);
    ASSERT_TRUE (p.startSongAtCursor().startsWith ("SONG ROW"));

    const auto channelPeaks = [&rig]
    {
        const auto out = rig.render (12000);
        return std::make_pair (peakOf (out[0]), peakOf (out[1]));
    };
    auto [left, right] = channelPeaks();
    ASSERT_GT (right, 0.05f);
    ASSERT_LT (left, 1.0e-4f) << "the row mutes track 0";

    // An edit of the playing pattern republishes it with the row's overrides.
    EXPECT_EQ (p.setStepAttribute (1, 2, StepAttribute::accent, 0), "STEP 3 ACCENT");
    p.serviceMachinesNow();
    p.runTimerTasks();
    std::tie (left, right) = channelPeaks();
    EXPECT_GT (right, 0.05f);
    EXPECT_LT (left, 1.0e-4f) << "track 0 stays muted after the edit";
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 0);
}

TEST (ProcessorPatternSelection, EditingWhileTheSongPlaysAnotherPatternLeavesItPlaying)
{
    SelectionRig rig;
    auto& p = *rig.processor;
    rig.fillTrack (7);
    // Puts a copy of pattern 7 straight into the sequencer while currentPattern stays 0, as the
    // panel's pattern and the song's may differ.
    p.sequencer.setPatternNow (makePatternCopy (p.patternBank[7]), 7, true, nullptr);
    rig.start();
    ASSERT_EQ (p.sequencer.getCurrentIndex(), 7);

    // The song plays pattern 7 while the panel edits pattern 3.
    p.currentSong.on = true;
    p.songPlaying = true;
    p.selectPattern (3);
    EXPECT_EQ (p.currentPattern, 3);
    p.setStepAttribute (0, 0, StepAttribute::probability, 50);

    rig.render (rig.blockSize);
    EXPECT_EQ (p.sequencer.getCurrentIndex(), 7) << "the song's pattern keeps playing";
    // The test switches no step of pattern 3 on, so sound here means that pattern 7 is still
    // playing.
    EXPECT_GT (rig.peakOver (8192), 0.05f);
}

} // namespace veldo::test
