// Step, page and track commands: their exact status texts, what they change
// in the current pattern, and that each publishing command hands the edited
// pattern to the sequencer.

#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace veldo::test
{
namespace
{
using Command = std::function<juce::String (VeldoAudioProcessor&)>;
using Check = std::function<void (const VeldoAudioProcessor&, const Pattern&)>;

// One row of a command table. Rows are brace lists filled in member order, so a new member goes
// last with a default value, or the existing rows stop matching their fields.
struct CommandCase
{
    const char* name;
    std::function<void (VeldoAudioProcessor&)> setUp; // may be empty
    Command command;
    const char* text;
    Check check; // may be empty
    // False for refused commands, which return an empty text, and also for commands that only move
    // the view, such as the one answering "PAGE 2/3".
    bool publishes = true;
};

/** One prepared processor for a whole table: each case starts from a default
    pattern 0, track 0 and page 0, published and taken by a block. */
struct CommandRig : ProcessorRig
{
    CommandRig() : ProcessorRig (48000.0, 256) { prepare(); }

    // Puts back pattern slot 0, the selected track and the shown page, and no other member
    // directly. A row that changed something else, such as the current pattern, would pass that
    // state on to the rows after it.
    void resetCase()
    {
        auto& p = *processor;
        p.patternBank[0] = Pattern {};
        p.selectedTrack.store (0);
        p.shownPage.store (0);
        // The order matters: the publish offers the default pattern, the block lets the sequencer
        // take it, and the machines are serviced last. Without the block, the row's own publish
        // could find the mailbox still full.
        p.syncPatternToSequencer();
        render (blockSize);
        p.serviceMachinesNow();
    }

    /** The sequencer holds exactly the bank's pattern 0, once the timer has
        retried a publish that found the mailbox still full. */
    bool sequencerHasBankPattern()
    {
        // The first block empties the mailbox, the timer task repeats a publish that was turned
        // away, and the second block takes that repeat. Rows reach this state when they publish
        // twice with no block between, as twice() does and as set-ups calling setPageCount() do.
        render (blockSize);
        processor->serviceMachinesNow();
        processor->runTimerTasks();
        render (blockSize);
        auto copy = std::make_unique<Pattern>();
        processor->sequencer.copyCurrentPattern (copy.get());
        // Raw bytes are compared, so a difference in any field counts, including fields the row's
        // own check does not read.
        return std::memcmp (copy.get(), &processor->patternBank[0], sizeof (Pattern)) == 0;
    }

    // Runs the rows in order on the one processor. A failed expectation does not end the loop, and
    // the trace label tells which row it came from.
    void run (const std::vector<CommandCase>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            resetCase();
            auto& p = *processor;
            if (c.setUp)
                c.setUp (p);
            // Copied after the set-up, so that edits made by the set-up are not mistaken for
            // changes made by the command.
            const auto before = p.patternBank[0];

            EXPECT_EQ (c.command (p), juce::String (c.text));

            // Both conditions are needed. An unknown attribute kind returns an empty text but
            // still edits and publishes, while a page selection publishes nothing but returns a
            // text; neither counts as a refusal.
            if (juce::String (c.text).isEmpty() && !c.publishes)
            {
                EXPECT_EQ (std::memcmp (&before, &p.patternBank[0], sizeof (Pattern)), 0) << "refused without change";
            }
            if (c.check)
                c.check (p, p.patternBank[0]);
            // Comes after the row's check because the comparison renders blocks and runs timer
            // tasks, and the check should see the state the command itself left.
            if (c.publishes)
            {
                EXPECT_TRUE (sequencerHasBankPattern()) << "the edit reaches the sequencer";
            }
        }
    }
};

// Indexes without a range check, so callers must pass a track from 0 to 15 and a step from 0 to
// 63.
const Step& stepOf (const Pattern& pattern, int track, int step)
{
    return pattern.tracks[(size_t) track].steps[(size_t) step];
}

// Writes straight into the bank: no publish, and no growth of the track length. Steps can
// therefore be on beyond the length, as when steps 40 to 44 are set on a track of 16, which the
// "kept, not played" rows rely on.
void turnOn (VeldoAudioProcessor& p, int track, std::initializer_list<int> steps)
{
    for (int s : steps)
        p.patternBank[0].tracks[(size_t) track].steps[(size_t) s].on = 1;
}

// Takes the kind as a plain int so that a row can also pass a number the command does not know,
// such as 9. The arguments are captured by value because the command runs long after this call has
// returned.
Command attribute (int track, int step, int kind, int value)
{
    return [=] (VeldoAudioProcessor& p)
    { return p.setStepAttribute (track, step, (StepAttribute) kind, value); };
}

// For attributes that flip on each call. The first call turns accent or mute on and its text is
// dropped; the second turns it off again, and that text is the one compared.
Command twice (Command command)
{
    return [command] (VeldoAudioProcessor& p)
    {
        command (p);
        return command (p);
    };
}
} // namespace

TEST (ProcessorCommands, StepAttributeTextsAndEffects)
{
    // Editing an attribute also turns the step on. Step 4 lies inside the default 16 steps, so the
    // length must stay at 16.
    const auto onAndSixteen = [] (const VeldoAudioProcessor&, const Pattern& pattern)
    {
        EXPECT_EQ (stepOf (pattern, 0, 4).on, 1);
        EXPECT_EQ (pattern.tracks[0].length, 16u);
    };

    CommandRig rig;
    // Texts count steps from 1, so index 4 reads as STEP 5. Out-of-range values are handled in two
    // ways: probability 150 is clamped to 100 and micro 40 to +23, but a ratchet of 5 is not moved
    // to a neighbour; the stored 6 stays and is reported.
    rig.run ({
        { "probability", {}, attribute (0, 4, 0, 75), "STEP 5 75 %", [&] (auto& p, auto& pattern)
            {
                onAndSixteen (p, pattern);
                EXPECT_EQ (stepOf (pattern, 0, 4).probability, 75);
            } },
        { "probability clamped", {}, attribute (0, 4, 0, 150), "STEP 5 100 %", {} },
        { "condition", {}, attribute (0, 4, 1, 1), "STEP 5 1:2", [] (auto&, auto& pattern)
            { EXPECT_EQ (stepOf (pattern, 0, 4).condition, TrigCondition::oneOfTwo); } },
        { "condition 0", {}, attribute (0, 4, 1, 0), "STEP 5 ALWAYS", {} },
        { "condition clamped", {}, attribute (0, 4, 1, 99), "STEP 5 NOT 1ST", {} },
        { "ratchet", {}, attribute (0, 4, 2, 3), "STEP 5 RATCHET X3", [] (auto&, auto& pattern)
            { EXPECT_EQ (stepOf (pattern, 0, 4).ratchet, 3); } },
        { "ratchet 5 keeps the old count", [] (auto& p)
            { p.patternBank[0].tracks[0].steps[4].ratchet = 6; },
            attribute (0, 4, 2, 5), "STEP 5 RATCHET X6", {} },
        { "accent on", {}, attribute (0, 4, 3, 0), "STEP 5 ACCENT", onAndSixteen },
        { "accent off", {}, twice (attribute (0, 4, 3, 0)), "STEP 5 NO ACCENT", {} },
        { "mute on", {}, attribute (0, 4, 4, 0), "STEP 5 MUTED", [] (auto&, auto& pattern)
            { EXPECT_EQ (stepOf (pattern, 0, 4).mute, 1); } },
        { "mute off", {}, twice (attribute (0, 4, 4, 0)), "STEP 5 PLAYS", {} },
        { "micro late", {}, attribute (0, 4, 5, 3), "S5 MICRO +3/24", [] (auto&, auto& pattern)
            { EXPECT_EQ (stepOf (pattern, 0, 4).micro, 3); } },
        { "micro zero", {}, attribute (0, 4, 5, 0), "S5 MICRO 0/24", {} },
        { "micro early", {}, attribute (0, 4, 5, -4), "S5 MICRO -4/24", {} },
        { "micro clamped", {}, attribute (0, 4, 5, 40), "S5 MICRO +23/24", {} },
        { "unknown kind still turns the step on", {}, attribute (0, 20, 9, 1), "", [] (auto&, auto& pattern)
            {
                // Step 20 lies past the default length of 16, so turning it on stretches the track
                // to 20 + 1 = 21 steps. This happens before the kind matters, which is why an
                // unknown kind edits the pattern too.
                EXPECT_EQ (stepOf (pattern, 0, 20).on, 1);
                EXPECT_EQ (pattern.tracks[0].length, 21u);
            } },
        { "step 64", {}, attribute (0, 64, 0, 50), "", {}, false },
        { "negative step", {}, attribute (0, -1, 0, 50), "", {}, false },
        { "track 16", {}, attribute (16, 0, 0, 50), "", {}, false },
        { "negative track", {}, attribute (-1, 0, 0, 50), "", {}, false },
    });
}

TEST (ProcessorCommands, StepsOnAndOff)
{
    CommandRig rig;
    auto& p = *rig.processor;
    rig.resetCase();
    // A reference into the bank works throughout the test because the commands edit the pattern in
    // place. It is taken after resetCase(), although that call also assigns into the same storage.
    auto& track = p.patternBank[0].tracks[0];

    p.setStep (0, 20, true, 0.6f);
    EXPECT_EQ (track.length, 21u);
    EXPECT_FLOAT_EQ (track.steps[20].velocity, 0.6f);
    // Zero is a real velocity request and is raised to 0.01, so a step that is on keeps an audible
    // level above nothing.
    p.setStep (0, 20, true, 0.0f);
    EXPECT_FLOAT_EQ (track.steps[20].velocity, 0.01f) << "velocity held above 0";
    p.setStep (0, 20, true, -1.0f);
    EXPECT_FLOAT_EQ (track.steps[20].velocity, 0.01f) << "a negative velocity keeps the stored one";

    // Off drops the locks and flags, keeps velocity, micro-timing and probability.
    auto& step = track.steps[5];
    // The values follow the member order of Step: on, velocity 0.3, micro 7, probability 40, three
    // flags, ratchet 4, the condition, the lock count and the locks. They are chosen so that both
    // the cleared and the kept fields can be told from their state after the call.
    step = { 1, 0.3f, 7, 40, 1, 1, 1, 4, TrigCondition::fill, 0, {} };
    // Added through the helper and not in the list above, so that the lock count and the lock
    // entry agree before the step is switched off.
    setStepLock (step, LockParam::cutoff, 0.2f);
    // The velocity argument of 1.0 has no effect when switching off; the stored 0.3 must survive.
    p.setStep (0, 5, false, 1.0f);
    EXPECT_EQ (step.on, 0);
    // One sum covers the three flags, as it is zero only when each of them has been cleared.
    EXPECT_EQ (step.slide + step.mute + step.accent, 0);
    EXPECT_EQ (step.ratchet, 1);
    EXPECT_EQ (step.condition, TrigCondition::always);
    EXPECT_EQ (step.lockCount, 0);
    EXPECT_FLOAT_EQ (step.velocity, 0.3f);
    EXPECT_EQ (step.micro, 7);
    EXPECT_EQ (step.probability, 40);

    // Out-of-range indices are clamped; the key addresses the shown page.
    p.setStep (99, 99, true, 0.5f);
    // Track 99 becomes 15 and step 99 becomes 63. This differs from setStepAttribute(), which
    // refuses such indices with an empty text.
    EXPECT_EQ (p.patternBank[0].tracks[15].steps[63].on, 1);
    p.shownPage.store (1);
    // Key 3 on page 1 addresses step 1 * 16 + 3 = 19. The second call on the same key turns that
    // step off again.
    p.toggleStepOnPage (2, 3, 0.5f);
    EXPECT_EQ (stepOf (p.patternBank[0], 2, 19).on, 1);
    p.toggleStepOnPage (2, 3, 0.5f);
    EXPECT_EQ (stepOf (p.patternBank[0], 2, 19).on, 0);

    // A damaged length edits as its clamp.
    p.patternBank[0].tracks[3].length = 1000;
    p.setStep (3, 10, true, 0.5f);
    // Growth is decided on the clamped length, which already covers step 10, so the stored 1000 is
    // left alone and not rewritten.
    EXPECT_EQ (p.patternBank[0].tracks[3].length, 1000u);
    p.patternBank[0].tracks[3].length = 0;
    p.setStep (3, 0, true, 0.5f);
    // A length of 0 counts as 1, so step 0 is already inside the track. The check reads the length
    // through clampedLength() and leaves open which raw value is stored.
    EXPECT_EQ (clampedLength (p.patternBank[0].tracks[3]), 1);
}

TEST (ProcessorCommands, PageAndLengthTexts)
{
    // Compares only as many tracks as the list has entries: four values check tracks 0 to 3, and a
    // vector of 16 checks the whole pattern.
    const auto lengths = [] (std::vector<uint32_t> expected)
    {
        return [expected] (const VeldoAudioProcessor&, const Pattern& pattern)
        {
            for (size_t t = 0; t < expected.size(); ++t)
                EXPECT_EQ (pattern.tracks[t].length, expected[t]) << "track " << t;
        };
    };
    const auto trackLength = [] (int track, uint32_t length)
    {
        return [=] (VeldoAudioProcessor& p)
        { p.patternBank[0].tracks[(size_t) track].length = length; };
    };

    CommandRig rig;
    // A page is 16 steps, and track -1 stands for all tracks in setPageCount(), while -2 and 16
    // are refused. Kept steps are counted against the new length, even when the track grows: going
    // from 16 to 32 steps still reports steps 40 to 44 as 5 kept, and step 5 is not counted
    // because it plays.
    rig.run ({
        { "two pages", {}, [] (auto& p)
            { return p.setPageCount (2, 2); },
            "TRACK 3: 2 PAGES (32 STEPS)", lengths ({ 16, 16, 32, 16 }) },
        { "steps kept", [] (auto& p)
            { turnOn (p, 2, { 40, 41, 42, 43, 44, 5 }); },
            [] (auto& p)
            { return p.setPageCount (2, 2); },
            "TRACK 3: 2 PAGES (32 STEPS) -- 5 STEPS KEPT, NOT PLAYED", [] (auto&, auto& pattern)
            { EXPECT_EQ (stepOf (pattern, 2, 44).on, 1) << "kept, not played"; } },
        { "one step kept", [] (auto& p)
            { turnOn (p, 0, { 63 }); },
            [] (auto& p)
            { return p.setPageCount (0, 3); },
            "TRACK 1: 3 PAGES (48 STEPS) -- 1 STEP KEPT, NOT PLAYED", {} },
        { "all tracks count every kept step", [] (auto& p)
            {
              // With a new length of 16 the count is 2 (steps 16 and 63) + 1 (step 20) + 2 (steps
              // 30 and 31) = 5. Step 0 stays inside the track and is left out.
              turnOn (p, 0, { 16, 63 });
              turnOn (p, 7, { 20 });
              turnOn (p, 15, { 30, 31, 0 }); },
            [] (auto& p)
            { return p.setPageCount (-1, 1); },
            "ALL TRACKS: 1 PAGE (16 STEPS) -- 5 STEPS KEPT, NOT PLAYED", {} },
        { "all tracks four pages", {}, [] (auto& p)
            { return p.setPageCount (-1, 4); },
            "ALL TRACKS: 4 PAGES (64 STEPS)", lengths (std::vector<uint32_t> (16, 64)) },
        { "five pages", {}, [] (auto& p)
            { return p.setPageCount (0, 5); },
            "", {}, false },
        { "no pages", {}, [] (auto& p)
            { return p.setPageCount (0, 0); },
            "", {}, false },
        { "track -2", {}, [] (auto& p)
            { return p.setPageCount (-2, 1); },
            "", {}, false },
        { "track 16", {}, [] (auto& p)
            { return p.setPageCount (16, 1); },
            "", {}, false },

        { "length and speed", {}, [] (auto& p)
            { return p.setTrackLengthAndSpeed (0, 12, 1); },
            "TRACK 1: 12 STEPS, SPEED 1/2X", [] (auto&, auto& pattern)
            {
              // This command clamps where setTrackSpeed() refuses. Speed 5 ends at 2X here,
              // although setTrackSpeed() accepts 5 as 3/2X, and length 100 becomes 64.
              EXPECT_EQ (pattern.tracks[0].length, 12u);
              EXPECT_EQ (pattern.tracks[0].speed, TrackSpeed::half); } },
        { "length and speed clamped high", {}, [] (auto& p)
            { return p.setTrackLengthAndSpeed (4, 100, 5); },
            "TRACK 5: 64 STEPS, SPEED 2X", {} },
        { "length and speed clamped low", {}, [] (auto& p)
            { return p.setTrackLengthAndSpeed (4, 0, -3); },
            "TRACK 5: 1 STEPS, SPEED 1/4X", {} },
        { "length on a bad track", {}, [] (auto& p)
            { return p.setTrackLengthAndSpeed (-1, 12, 1); },
            "", {}, false },

        { "page within the track", trackLength (0, 48), [] (auto& p)
            { return p.selectPage (1); },
            "PAGE 2/3", [] (auto& p, auto&)
            { EXPECT_EQ (p.shownPage.load(), 1); },
            false },
        { "first page", {}, [] (auto& p)
            { return p.selectPage (0); },
            "PAGE 1/1", {}, false },
        { "page 2 of a one-page track adds it", {}, [] (auto& p)
            { return p.selectPage (1); },
            "+PAGE 2/2", lengths (std::vector<uint32_t> (16, 32)) },
        { "page 4 of a one-page track adds three", trackLength (5, 40), [] (auto& p)
            { return p.selectPage (3); },
            "+PAGES 2-4", [] (auto& p, auto& pattern)
            {
              // The selected track 0 has one page, so asking for page index 3 adds pages 2 to 4.
              // The other tracks follow, whatever their length: track 5 goes from 40 to 64 steps
              // as well.
              EXPECT_EQ (p.shownPage.load(), 3);
              for (const auto& track : pattern.tracks)
                  EXPECT_EQ (track.length, 64u); } },
        { "page 5", {}, [] (auto& p)
            { return p.selectPage (4); },
            "", {}, false },
        { "negative page", {}, [] (auto& p)
            { return p.selectPage (-1); },
            "", {}, false },

        { "remove from four pages", [] (auto& p)
            { p.setPageCount (-1, 4); p.shownPage.store (3); },
            [] (auto& p)
            { return p.removeLastPage(); },
            "-PAGE 4 3/3", [] (auto& p, auto& pattern)
            {
              // The view stood on page index 3, which no longer exists at 48 steps, so it must
              // move back to index 2.
              EXPECT_EQ (pattern.tracks[9].length, 48u);
              EXPECT_EQ (p.shownPage.load(), 2); } },
        { "remove from two pages", [] (auto& p)
            { p.setPageCount (-1, 2); },
            [] (auto& p)
            { return p.removeLastPage(); },
            "-PAGE 2 1/1", lengths (std::vector<uint32_t> (16, 16)) },
        { "remove on a one-page track cuts the longer ones", [] (auto& p)
            {
              // Track 0 has one page, yet the command still cuts every longer track to 16 steps.
              // Shorter ones are not padded: track 4 keeps its 12 steps while track 3 falls from
              // 64 to 16.
              p.patternBank[0].tracks[3].length = 64;
              p.patternBank[0].tracks[4].length = 12; },
            [] (auto& p)
            { return p.removeLastPage(); },
            "-PAGE 2 1/1", lengths ({ 16, 16, 16, 16, 12 }) },
    });
}

TEST (ProcessorCommands, AddedPagesRepeatThePageBefore)
{
    CommandRig rig;
    rig.resetCase();
    auto& p = *rig.processor;
    auto& track = p.patternBank[0].tracks[0];
    // Length 20 reaches into the second page, which ends at step 31. Growing to three pages
    // therefore copies only steps 16 to 31 onto 32 to 47, and steps 20 to 31 become playable with
    // what they already held.
    track.length = 20;
    track.steps[18].on = 1; // between the old length and its page end: kept as it is
    track.steps[40].on = 1; // overwritten by the copy of step 24
    auto& sixteen = p.patternBank[0].tracks[1];
    sixteen.steps[2].on = 1;
    // The lock shows that a page copy carries the whole step with its parameter locks, not just
    // the on flag.
    setStepLock (sixteen.steps[2], LockParam::pan, 0.25f);

    // The argument is a page index, so 2 asks for three pages. Track 1 starts with one page and
    // gains two in a single call: step 2 is copied to 18, and 18 then to 34.
    EXPECT_EQ (p.addPages (2), "+PAGE 3/3");
    EXPECT_EQ (track.length, 48u);
    EXPECT_EQ (track.steps[18].on, 1);
    EXPECT_EQ (track.steps[34].on, 1) << "step 34 repeats step 18";
    EXPECT_EQ (track.steps[40].on, 0);
    EXPECT_EQ (sixteen.length, 48u);
    for (int s : { 18, 34 })
    {
        // The assertion stops the test on a missing lock, since the next line reads through the
        // returned pointer.
        ASSERT_NE (findStepLock (sixteen.steps[(size_t) s], LockParam::pan), nullptr) << s;
        EXPECT_FLOAT_EQ (findStepLock (sixteen.steps[(size_t) s], LockParam::pan)->value, 0.25f);
    }

    EXPECT_EQ (p.addPages (3), "+PAGE 4/4");
    EXPECT_EQ (track.steps[50].on, 1) << "step 50 repeats step 34, which repeats 18";
    EXPECT_NE (findStepLock (sixteen.steps[50], LockParam::pan), nullptr);
    // With 64 steps reached, the call repeats the same text and leaves the length as it is.
    EXPECT_EQ (p.addPages (3), "+PAGE 4/4") << "nothing left to grow";
    EXPECT_EQ (track.length, 64u);
    // No block ran between the commands above, so the last edit may reach the sequencer only
    // through the timer's retry.
    EXPECT_TRUE (rig.sequencerHasBankPattern());
}

TEST (ProcessorCommands, ShiftEuclidDirectionAndSpeed)
{
    // Checks both directions for each step below upTo: listed steps must be on and the others off.
    // An upTo beyond the track length also shows that steps outside the track were left alone.
    const auto steps = [] (int track, std::vector<int> on, int upTo)
    {
        return [=] (const VeldoAudioProcessor&, const Pattern& pattern)
        {
            for (int s = 0; s < upTo; ++s)
                EXPECT_EQ (stepOf (pattern, track, s).on != 0, std::find (on.begin(), on.end(), s) != on.end()) << "step " << s;
        };
    };
    // Steps 0 and 11 are the two ends of a 12-step track, so a shift either way makes one of them
    // wrap. Steps 12 and 40 lie outside and must not move, and the velocity of 0.4 marks step 0 so
    // it can be followed.
    const auto twelveSteps = [] (VeldoAudioProcessor& p)
    {
        p.patternBank[0].tracks[0].length = 12;
        turnOn (p, 0, { 0, 11, 12, 40 });
        p.patternBank[0].tracks[0].steps[0].velocity = 0.4f;
    };

    CommandRig rig;
    rig.run ({
        { "shift later", twelveSteps, [] (auto& p)
            { return p.shiftTrack (0, 1); },
            "TRACK 1: SHIFT >", [&] (auto& p, auto& pattern)
            {
              // Step 0 moves to 1, and step 11 wraps to 0. Only the sign of the amount counts: the
              // row below passes -3 but moves by one, from 0 to 11 and from 11 to 10.
              steps (0, { 0, 1, 12, 40 }, 64) (p, pattern);
              EXPECT_FLOAT_EQ (stepOf (pattern, 0, 1).velocity, 0.4f) << "whole records move"; } },
        { "shift earlier", twelveSteps, [] (auto& p)
            { return p.shiftTrack (0, -3); },
            "TRACK 1: SHIFT <", steps (0, { 10, 11, 12, 40 }, 64) },
        { "shift without direction", twelveSteps, [] (auto& p)
            { return p.shiftTrack (0, 0); },
            "", {}, false },
        { "shift a bad track", {}, [] (auto& p)
            { return p.shiftTrack (-1, 1); },
            "", {}, false },

        { "euclid 3 of 8", [] (auto& p)
            { p.patternBank[0].tracks[1].length = 8; },
            [] (auto& p)
            { return p.applyEuclid (1, 3); },
            "TRACK 2: EUCLID 3/8", steps (1, { 0, 3, 6 }, 8) },
        { "euclid 0 clears the length", [] (auto& p)
            {
              // Zero hits clear steps 1, 2 and 7 inside the length of 8, while step 9 beyond it
              // stays on.
              p.patternBank[0].tracks[1].length = 8;
              turnOn (p, 1, { 1, 2, 7, 9 }); },
            [] (auto& p)
            { return p.applyEuclid (1, 0); },
            "TRACK 2: EUCLID 0/8", steps (1, { 9 }, 16) },
        { "euclid clamps to the length", [] (auto& p)
            { p.patternBank[0].tracks[1].length = 5; },
            [] (auto& p)
            { return p.applyEuclid (1, 9); },
            "TRACK 2: EUCLID 5/5", steps (1, { 0, 1, 2, 3, 4 }, 16) },
        { "euclid keeps velocities", [] (auto& p)
            { p.patternBank[0].tracks[1].steps[4].velocity = 0.3f; },
            [] (auto& p)
            { return p.applyEuclid (1, 4); },
            "TRACK 2: EUCLID 4/16", [] (auto&, auto& pattern)
            { EXPECT_FLOAT_EQ (stepOf (pattern, 1, 4).velocity, 0.3f); } },
        { "euclid on a bad track", {}, [] (auto& p)
            { return p.applyEuclid (16, 2); },
            "", {}, false },

        { "direction", {}, [] (auto& p)
            { return p.setTrackDirection (6, 2); },
            "TRACK 7: PING", [] (auto& p, auto&)
            { EXPECT_EQ (p.getTrackDirection (6), 2); } },
        { "direction RND", {}, [] (auto& p)
            { return p.setTrackDirection (6, 3); },
            "TRACK 7: RND", {} },
        { "direction 4", {}, [] (auto& p)
            { return p.setTrackDirection (6, 4); },
            "", {}, false },
        { "direction on a bad track", {}, [] (auto& p)
            { return p.setTrackDirection (-1, 1); },
            "", {}, false },
        { "speed", {}, [] (auto& p)
            { return p.setTrackSpeed (0, 5); },
            "TRACK 1: 3/2X", [] (auto&, auto& pattern)
            { EXPECT_EQ (pattern.tracks[0].speed, TrackSpeed::threeHalves); } },
        { "speed 6", {}, [] (auto& p)
            { return p.setTrackSpeed (0, 6); },
            "", {}, false },
        { "speed -1", {}, [] (auto& p)
            { return p.setTrackSpeed (0, -1); },
            "", {}, false },
    });

    // The getter answers 0 for a track outside the range, so callers need no check of their own.
    EXPECT_EQ (rig.processor->getTrackDirection (16), 0);
    EXPECT_EQ (rig.processor->getTrackDirection (-1), 0);
}

TEST (ProcessorCommands, BlinkPhaseAlternatesEverySixteenth)
{
    CommandRig rig;
    auto& p = *rig.processor;
    EXPECT_TRUE (p.isBlinkPhaseOn()) << "stopped at 0";
    rig.param ("seq_on", 1.0f);
    p.sequencer.setPlaying (true);

    // 6000 samples per sixteenth at 120 BPM.
    for (const bool on : { true, false, true, false })
    {
        // At 48000 samples per second the checks fall at samples 3072, 9216, 15360 and 21504, well
        // inside sixteenths 0, 1, 2 and 3. Each pass advances 6144 samples, 144 more than a
        // sixteenth, which is harmless over four passes but adds up in a longer loop.
        rig.render (3072);
        EXPECT_EQ (p.isBlinkPhaseOn(), on) << p.sequencer.getPosition();
        rig.render (3072);
    }
}

TEST (ProcessorCommands, EditsAfterStoppingLandOnTheLastChoice)
{
    CommandRig rig;
    auto& p = *rig.processor;
    // In this mode a pattern chosen during playback waits as pending instead of taking over at
    // once, which the assertion below confirms before the test goes on.
    p.patternChangeMode.store (1);
    rig.param ("seq_on", 1.0f);
    p.sequencer.setPlaying (true);
    rig.render (rig.blockSize);

    p.selectPattern (5);
    ASSERT_EQ (p.pendingPattern, 5);
    // Stopping while the choice is still pending is the point of the test: the edit that follows
    // must go to pattern 5, not to pattern 0, which was playing.
    p.sequencer.setPlaying (false);
    rig.render (rig.blockSize);

    EXPECT_EQ (p.setTrackSpeed (0, 3), "TRACK 1: 2X");
    EXPECT_EQ (p.currentPattern, 5);
    EXPECT_EQ (p.patternBank[5].tracks[0].speed, TrackSpeed::twice);
    // Pattern 0 must keep its normal speed, which shows that the edit was not written to both
    // patterns.
    EXPECT_EQ (p.patternBank[0].tracks[0].speed, TrackSpeed::normal);
}

} // namespace veldo::test
