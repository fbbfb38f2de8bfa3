// The clipboard and the bulk edits: copy, paste, clear, duplicate and lock
// clearing of every item kind, with their status texts.

#include "ProcessorTestRig.h"

#include <cstring>

using namespace veldo;
using namespace veldo::test;

namespace
{

using Kind = ClipKind;

/** A processor whose pattern A01 has steps with locks on the selected track. */
struct ClipboardRig
{
    ClipboardRig()
    {
        // Step and page commands work on the selected track. selected() has the same index 2
        // written into it, so the two must change together.
        processor.selectedTrack.store (2);
    }

    // The reference leads straight into the pattern bank. Writing through it changes the bank but
    // publishes nothing to the sequencer, unlike the processor's own commands.
    Pattern& current() { return processor.patternBank[(size_t) processor.currentPattern]; }
    PatternTrack& selected() { return current().tracks[2]; }

    /** Turns step on with velocity and as many distinct locks as given. */
    static void fill (Step& step, float velocity, int locks = 0)
    {
        step.on = 1;
        step.velocity = velocity;
        // Every lock gets another parameter index, so the count rises by one each time; three
        // locks hold 0.1, 0.2 and 0.3. Locks already on the step are not removed first, so an
        // exact count needs a step without any.
        for (int l = 0; l < locks; ++l)
            setStepLock (step, l, 0.1f * (float) (l + 1));
    }

    // Values are normalised to 0 to 1, not in the parameter's own unit. The id must name an
    // existing parameter, because the result of the lookup is used unchecked.
    float value (const juce::String& id) { return processor.parameterTree.getParameter (id)->getValue(); }
    void setValue (const juce::String& id, float v) { processor.setParameterNormalised (id, v); }

    // The reference below is initialised from this member, so the rig has to stay declared before
    // it.
    ProcessorRig rig;
    VeldoAudioProcessor& processor = *rig.processor;
};

bool sameSteps (const Step* a, const Step* b, int count)
{
    // Only the on state, the velocity and the number of locks are compared, not the lock values or
    // other step fields. Tests that need full equality compare the bytes instead.
    for (int s = 0; s < count; ++s)
        if (a[s].on != b[s].on || a[s].velocity != b[s].velocity || a[s].lockCount != b[s].lockCount)
            return false;
    return true;
}

} // namespace

TEST (ProcessorClipboard, RefusedRequestsAnswerTheirTextAndChangeNothing)
{
    ClipboardRig r;
    // One step is switched on so that the bank is not blank; a command that cleared something
    // despite its refusal would then show in the final comparison.
    r.selected().steps[5].on = 1;
    // All five commands share one signature, which lets a table of member pointers drive them. The
    // kind is a plain number so that the table can also hold 9, which copying answers just as it
    // answers 0.
    const struct
    {
        juce::String (VeldoAudioProcessor::*command) (ClipKind, int);
        int kind;
        int index;
        const char* text;
    } cases[] = {
        { &VeldoAudioProcessor::copyToClipboard, 5, 64, "INVALID STEP" },
        { &VeldoAudioProcessor::copyToClipboard, 5, -1, "INVALID STEP" },
        { &VeldoAudioProcessor::copyToClipboard, 7, 4, "INVALID PAGE" },
        { &VeldoAudioProcessor::copyToClipboard, 1, 16, "INVALID TRACK" },
        { &VeldoAudioProcessor::copyToClipboard, 3, -1, "INVALID TRACK" },
        { &VeldoAudioProcessor::copyToClipboard, 4, 16, "INVALID TRACK" },
        { &VeldoAudioProcessor::copyToClipboard, 6, 16, "INVALID TRACK" },
        { &VeldoAudioProcessor::copyToClipboard, 0, 99, "NOTHING TO COPY" },
        { &VeldoAudioProcessor::copyToClipboard, 9, 0, "NOTHING TO COPY" },
        { &VeldoAudioProcessor::pasteFromClipboard, 1, 0, "CLIPBOARD EMPTY" },
        { &VeldoAudioProcessor::pasteFromClipboard, 2, 500, "CLIPBOARD EMPTY" },
        { &VeldoAudioProcessor::pasteFromClipboard, 5, 70, "INVALID STEP" },
        { &VeldoAudioProcessor::clearItem, 4, 0, "NOTHING TO CLEAR" },
        { &VeldoAudioProcessor::clearItem, 0, 0, "NOTHING TO CLEAR" },
        { &VeldoAudioProcessor::clearItem, 1, 16, "INVALID TRACK" },
        { &VeldoAudioProcessor::clearItem, 7, -1, "INVALID PAGE" },
        { &VeldoAudioProcessor::duplicateItem, 3, 0, "NOTHING TO DUPLICATE HERE" },
        { &VeldoAudioProcessor::duplicateItem, 6, 0, "NOTHING TO DUPLICATE HERE" },
        { &VeldoAudioProcessor::duplicateItem, 1, 16, "INVALID TRACK" },
        { &VeldoAudioProcessor::duplicateItem, 5, 64, "INVALID STEP" },
        { &VeldoAudioProcessor::duplicateItem, 7, 4, "INVALID PAGE" },
        { &VeldoAudioProcessor::duplicateItem, 1, 15, "TRACK 16 IS THE LAST -- NOTHING AFTER IT" },
        { &VeldoAudioProcessor::duplicateItem, 2, 127, "PATTERN H16 IS THE LAST -- NOTHING AFTER IT" },
        { &VeldoAudioProcessor::duplicateItem, 5, 63, "STEP 64 IS THE LAST -- NOTHING AFTER IT" },
        { &VeldoAudioProcessor::duplicateItem, 7, 3, "PAGE 4 IS THE LAST -- NOTHING AFTER IT" },
        { &VeldoAudioProcessor::clearLocks, 3, 0, "NO LOCKS THERE" },
        { &VeldoAudioProcessor::clearLocks, 1, 16, "INVALID TRACK" },
        { &VeldoAudioProcessor::clearLocks, 5, 64, "INVALID STEP" },
        { &VeldoAudioProcessor::clearLocks, 7, 4, "INVALID PAGE" },
        { &VeldoAudioProcessor::clearLocks, 5, 4, "NO LOCKS ON S5" },
    };

    // The copy covers the whole bank of 128 patterns with 16 tracks of 64 steps each, so it lives
    // on the heap rather than the stack.
    const auto before = std::make_unique<std::array<Pattern, kPatternCount>> (r.processor.patternBank);
    for (const auto& c : cases)
    {
        // The texts show the order of the checks: pasting to step index 70 is refused for the
        // index although the clipboard is empty too. Pattern index 500 is not refused as such. A
        // last item is a valid index with nothing behind it: 127 is 7 * 16 + 15, hence H16.
        EXPECT_EQ ((r.processor.*c.command) ((ClipKind) c.kind, c.index), c.text) << c.kind << " " << c.index;
        // The clipboard has to stay empty through the whole loop, as the rows that expect
        // "CLIPBOARD EMPTY" depend on the copies before them having failed.
        EXPECT_EQ (r.processor.clipboard.kind, Kind::nothing) << c.text;
    }
    EXPECT_EQ (std::memcmp (before.get(), &r.processor.patternBank, sizeof (*before)), 0);
}

TEST (ProcessorClipboard, StepsBeyondTheFirstPageAreItemsOfTheSelectedTrack)
{
    ClipboardRig r;
    // Indices count from 0 and the status texts from 1, so index 4 is reported as step 5 and index
    // 39 as step 40.
    ClipboardRig::fill (r.selected().steps[4], 0.5f, 2);

    EXPECT_EQ (r.processor.copyToClipboard (Kind::step, 4), "STEP 5 COPIED");
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::step, 39), "STEP 40 PASTED");
    EXPECT_TRUE (sameSteps (&r.selected().steps[39], &r.selected().steps[4], 1));
    EXPECT_EQ (r.selected().length, 16u) << "a paste never lengthens the track";
    EXPECT_EQ (r.current().tracks[0].steps[39].on, 0) << "only the selected track";

    // A step that is off can be copied as well, with a note in the text. Pasting it overwrites the
    // target, which is how step 40 goes off again.
    EXPECT_EQ (r.processor.copyToClipboard (Kind::step, 20), "STEP 21 COPIED (OFF)");
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::step, 39), "STEP 40 PASTED");
    EXPECT_EQ (r.selected().steps[39].on, 0);
    EXPECT_EQ (r.processor.clearItem (Kind::step, 4), "STEP 5 CLEARED");
    // Step 21 was never written, so it serves as the model of an empty step.
    EXPECT_TRUE (sameSteps (&r.selected().steps[4], &r.selected().steps[20], 1));

    // A page is 16 steps, so index 17 is the second step of page 2. Pasted to page 4, which starts
    // at 48, it lands on index 49.
    ClipboardRig::fill (r.selected().steps[17], 0.3f);
    EXPECT_EQ (r.processor.copyToClipboard (Kind::page, 1), "PAGE 2 COPIED");
    // A paste of another kind is refused without losing the copy: the page paste that follows
    // still finds it.
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::track, 1), "NOTHING OF THAT KIND COPIED");
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::page, 3), "PAGE 4 PASTED");
    EXPECT_EQ (r.selected().steps[49].velocity, 0.3f);
    EXPECT_EQ (r.selected().length, 16u);
    EXPECT_EQ (r.processor.clearItem (Kind::page, 3), "PAGE 4 CLEARED");
    EXPECT_EQ (r.selected().steps[49].on, 0);
    EXPECT_EQ (r.selected().steps[17].on, 1) << "other pages stay";
}

TEST (ProcessorClipboard, TracksAndPatternsCopyWholeAndClearOnlyTheirSteps)
{
    ClipboardRig r;
    // A reference, not a copy, so the comparisons below read the track as it is in the bank at
    // that moment.
    auto& source = r.current().tracks[1];
    source.length = 24;
    source.speed = TrackSpeed::twice;
    source.overrideMask = 1u << 9;
    ClipboardRig::fill (source.steps[3], 0.6f, 3);

    EXPECT_EQ (r.processor.copyToClipboard (Kind::track, 1), "TRACK 2 COPIED");
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::track, 9), "TRACK 10 PASTED");
    // The byte comparison also covers what sameSteps leaves out: length, speed, override mask and
    // the lock values.
    EXPECT_EQ (std::memcmp (&r.current().tracks[9], &source, sizeof (source)), 0);
    EXPECT_TRUE (r.processor.sequencer.hasPatternWaiting()) << "the edit is published";

    EXPECT_EQ (r.processor.clearItem (Kind::track, 9), "TRACK 10 CLEARED");
    const auto& cleared = r.current().tracks[9];
    EXPECT_EQ (cleared.steps[3].on, 0);
    EXPECT_EQ (cleared.steps[3].lockCount, 0);
    EXPECT_EQ (cleared.length, 24u) << "length, speed and overrides stay";
    EXPECT_EQ (cleared.speed, TrackSpeed::twice);
    EXPECT_EQ (cleared.overrideMask, source.overrideMask);

    // Pattern commands address the bank by index and need not touch the current pattern. Index 5
    // is A06, and 40 is 2 * 16 + 8, hence C09.
    r.processor.patternBank[5].tracks[0].steps[0].on = 1;
    EXPECT_EQ (r.processor.copyToClipboard (Kind::pattern, 5), "PATTERN A06 COPIED");
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::pattern, 40), "PATTERN C09 PASTED");
    EXPECT_EQ (r.processor.patternBank[40].tracks[0].steps[0].on, 1);
    // An index outside the bank is not an error for patterns, unlike for tracks, steps and pages.
    EXPECT_EQ (r.processor.copyToClipboard (Kind::pattern, -7), "PATTERN A01 COPIED") << "any other index: the current pattern";
    EXPECT_EQ (r.processor.clearItem (Kind::pattern, 40), "PATTERN C09 CLEARED");
    EXPECT_EQ (r.processor.patternBank[40].tracks[0].steps[0].on, 0);
}

TEST (ProcessorClipboard, ASoundPasteSetsTheMachineFirstAndSharesTheSample)
{
    ClipboardRig r;
    const int player = machineIndex ("rm_play");
    // The rest of the test depends on this machine being in the extended range, so it stops here
    // if the table no longer has it there.
    ASSERT_GE (player, 12) << "an extended machine";
    r.processor.applyTrackMachine (0, player);
    EXPECT_EQ (r.processor.trackMachine[0].load(), player);
    // The extended parameter holds the machine index plus one, so index 12 would read 13. The
    // stored value is normalised and must be converted before the comparison.
    EXPECT_EQ (r.processor.parameterTree.getParameter (trackParamIdMachineExt (0))->convertFrom0to1 (r.value (trackParamIdMachineExt (0))), (float) player + 1.0f);

    // The two values separate the kinds: the machine knob travels with a plain sound copy, while
    // the cutoff needs a full one.
    r.setValue (trackParamIdP (0, 0), 0.125f);
    r.setValue (trackParamIdCutoff (0), 0.25f);
    // An empty sample is enough, because the test compares the pointer and not any audio. The file
    // is only a path that has to travel along.
    auto sample = std::make_shared<SampleData>();
    const auto file = juce::File ("/samples/kick.wav");
    r.processor.setTrackSample (0, file, sample);

    EXPECT_EQ (r.processor.copyToClipboard (Kind::sound, 0), "SP-PLAY COPIED");
    // The two sound kinds do not stand in for each other, and the refusal leaves the copy in place
    // for the next paste.
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::fullSound, 3), "NOTHING OF THAT KIND COPIED");
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::sound, 3), "SP-PLAY PASTED ON 4");
    EXPECT_EQ (r.processor.trackMachine[3].load(), player);
    EXPECT_EQ (r.value (trackParamIdP (3, 0)), 0.125f);
    EXPECT_NE (r.value (trackParamIdCutoff (3)), 0.25f) << "a sound copy leaves the settings";
    EXPECT_EQ (r.processor.trackSampleData (3), sample) << "one decoded sample, shared";
    EXPECT_EQ (r.processor.trackSampleFile (3), file);

    EXPECT_EQ (r.processor.copyToClipboard (Kind::fullSound, 0), "SP-PLAY COPIED");
    // The target starts on machine 1, below the extended range, so the paste has to switch it from
    // one range to the other.
    r.processor.applyTrackMachine (5, 1);
    EXPECT_EQ (r.processor.trackMachine[5].load(), 1);
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::fullSound, 5), "SP-PLAY PASTED ON 6");
    EXPECT_EQ (r.processor.trackMachine[5].load(), player);
    EXPECT_EQ (r.value (trackParamIdCutoff (5)), r.value (trackParamIdCutoff (0)));

    r.processor.applyTrackMachine (6, machineIndex ("an_kick"));
    r.setValue (trackParamIdP (6, 0), 0.9f);
    EXPECT_EQ (r.processor.clearItem (Kind::sound, 6), "AN-BD RESET");
    // A reset returns the knob to the default in the machine's own definition and leaves the
    // machine selected.
    EXPECT_FLOAT_EQ (r.value (trackParamIdP (6, 0)), machineDef (machineIndex ("an_kick")).info.params[0].defaultValue);
}

TEST (ProcessorClipboard, AKnobPagePastesOnlyWhereThatPageIsShown)
{
    ClipboardRig r;
    // The page comes from synthPage, and the index passed to the commands is the track. Page 0 is
    // refused here, 1 reports as TFX and 2 as FX2.
    r.processor.synthPage.store (0);
    // Something is put on the clipboard first, so that the refused copy has something it could
    // wrongly overwrite.
    r.processor.copyToClipboard (Kind::track, 0);
    EXPECT_EQ (r.processor.copyToClipboard (Kind::synthPage, 0), "USE MACHINE COPY FOR THE SYNTH PAGE");
    EXPECT_EQ (r.processor.clipboard.kind, Kind::track) << "the clipboard keeps what it held";
    EXPECT_EQ (r.processor.clearItem (Kind::synthPage, 0), "USE MACHINE CLEAR FOR THE SYNTH PAGE");

    r.processor.synthPage.store (1);
    r.setValue (trackParamIdAmd (0), 0.4f);
    r.setValue (trackParamIdSrr (0), 0.7f);
    EXPECT_EQ (r.processor.copyToClipboard (Kind::synthPage, 0), "TFX PAGE COPIED (8 KNOBS)");

    r.processor.synthPage.store (2);
    // The copy remembers its page. The mismatch must be found before any knob is written, which
    // the check below confirms for one of them.
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::synthPage, 4), "PAGE MISMATCH: COPIED TFX, SHOWING FX2");
    EXPECT_NE (r.value (trackParamIdAmd (4)), r.value (trackParamIdAmd (0)));

    r.processor.synthPage.store (1);
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::synthPage, 4), "TFX PAGE PASTED ON 5 (8 KNOBS)");
    EXPECT_EQ (r.value (trackParamIdAmd (4)), r.value (trackParamIdAmd (0)));
    EXPECT_EQ (r.value (trackParamIdSrr (4)), r.value (trackParamIdSrr (0)));

    EXPECT_EQ (r.processor.clearItem (Kind::synthPage, 4), "TFX PAGE RESET (8 KNOBS)");
    const auto* amd = r.processor.parameterTree.getParameter (trackParamIdAmd (4));
    EXPECT_EQ (amd->getValue(), amd->getDefaultValue());

    r.processor.synthPage.store (2);
    r.setValue (trackParamIdFltp (0), 1.0f);
    EXPECT_EQ (r.processor.copyToClipboard (Kind::synthPage, 0), "FX2 PAGE COPIED (8 KNOBS)") << "SLOP takes no lock but is copied";
    r.processor.pasteFromClipboard (Kind::synthPage, 4);
    EXPECT_EQ (r.value (trackParamIdFltp (4)), 1.0f);
}

TEST (ProcessorClipboard, ClearingLocksCountsThemBetweenTwoUndoPoints)
{
    ClipboardRig r;
    // The history is emptied and given one point, so that the sizes below can be counted exactly
    // whatever the set-up recorded.
    r.processor.history.clear();
    r.processor.pushHistorySnapshot();
    ASSERT_EQ (r.processor.history.size(), 1);

    // These edits come after the snapshot and are in no history point yet. The point taken before
    // the clearing holds them, so that undo brings back the lock and not the empty step.
    ClipboardRig::fill (r.selected().steps[4], 0.5f, 1);
    ClipboardRig::fill (r.selected().steps[20], 0.5f, 3);
    r.selected().overrideMask = 1;
    ClipboardRig::fill (r.current().tracks[0].steps[0], 0.5f, 8);

    EXPECT_EQ (r.processor.clearLocks (Kind::step, 4), "CLR LK S5  (1 LOCK)");
    EXPECT_EQ (r.processor.history.size(), 3) << "one point before, one after";
    EXPECT_EQ (r.selected().steps[4].lockCount, 0);
    EXPECT_EQ (r.selected().steps[4].on, 1) << "the step stays on";

    r.processor.undo();
    EXPECT_EQ (r.selected().steps[4].lockCount, 1) << "undo brings the lock back";
    r.processor.redo();
    EXPECT_EQ (r.selected().steps[4].lockCount, 0);

    EXPECT_EQ (r.processor.clearLocks (Kind::page, 1), "CLR LK PAGE 2  (3 LOCKS)");
    // Steps 5 and 21 held the track's only locks and both are cleared by now, so the refusal is
    // right. For the same reason the pattern count below is 8, all from the first track.
    EXPECT_EQ (r.processor.clearLocks (Kind::track, 2), "NO LOCKS ON T3");
    EXPECT_EQ (r.selected().overrideMask, 1u) << "overrides are not locks";
    EXPECT_EQ (r.processor.clearLocks (Kind::pattern, 999), "CLR LK PAT A01  (8 LOCKS)");
    EXPECT_EQ (r.processor.clearLocks (Kind::track, 0), "NO LOCKS ON T1");

    const int points = r.processor.history.size();
    // This edit gives the point taken before the command something new to hold. A refusal adds
    // that one point only, where the successful clearing above added two.
    r.selected().steps[1].on = 1;
    EXPECT_EQ (r.processor.clearLocks (Kind::sound, 0), "NO LOCKS THERE");
    EXPECT_EQ (r.processor.history.size(), points + 1) << "the point before is taken even for a refusal";
}

TEST (ProcessorClipboard, DuplicateCopiesOntoTheNextItemAndKeepsTheUserClipboard)
{
    ClipboardRig r;
    ClipboardRig::fill (r.current().tracks[7].steps[0], 0.9f);
    // The user's copy is made before any duplicate, and the last checks of this test look for it
    // again.
    EXPECT_EQ (r.processor.copyToClipboard (Kind::track, 7), "TRACK 8 COPIED");

    ClipboardRig::fill (r.selected().steps[2], 0.4f, 2);
    EXPECT_EQ (r.processor.duplicateItem (Kind::step, 2), "STEP 3 DUPLICATED TO 4");
    EXPECT_TRUE (sameSteps (&r.selected().steps[3], &r.selected().steps[2], 1));

    // Together with steps 3 and 4 this gives the first page several filled steps, so the
    // comparison of all 16 covers more than one position.
    ClipboardRig::fill (r.selected().steps[5], 0.2f);
    EXPECT_EQ (r.processor.duplicateItem (Kind::page, 0), "PAGE 1 DUPLICATED TO 2");
    EXPECT_TRUE (sameSteps (&r.selected().steps[16], &r.selected().steps[0], 16));
    EXPECT_EQ (r.selected().length, 16u);

    EXPECT_EQ (r.processor.duplicateItem (Kind::track, 2), "TRACK 3 DUPLICATED TO 4");
    // All 64 steps are compared, so the part beyond the track's length of 16 must be duplicated
    // too.
    EXPECT_TRUE (sameSteps (r.current().tracks[3].steps.data(), r.selected().steps.data(), 64));

    r.processor.patternBank[2].tracks[0].steps[9].on = 1;
    EXPECT_EQ (r.processor.duplicateItem (Kind::pattern, 2), "PATTERN A03 DUPLICATED TO A04");
    EXPECT_EQ (r.processor.patternBank[3].tracks[0].steps[9].on, 1);

    // A duplicate that went through the user's clipboard would leave the kind of the last item
    // here, a pattern.
    EXPECT_EQ (r.processor.clipboard.kind, Kind::track);
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::track, 12), "TRACK 13 PASTED");
    EXPECT_EQ (r.current().tracks[12].steps[0].velocity, 0.9f) << "the first copy is pasted";
    EXPECT_EQ (r.processor.pasteFromClipboard (Kind::track, 13), "TRACK 14 PASTED") << "one copy pastes many times";
}
