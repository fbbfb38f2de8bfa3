// Incoming MIDI through processBlock: who takes a note or a controller, in
// order, and what reaches the timer and the editor.

#include "ProcessorMidiTestSupport.h"

#include "support/TempHome.h"

#include <functional>

using namespace veldo;
using namespace veldo::test;

namespace
{

// Offset of the single message play() sends, inside its render of 2048 samples.
constexpr int messageAt = 100;

/** Tracks 4 and 9 click (or track 9 plays another machine), on their
    default notes 40 and 45. */
struct MidiRig : ProcessorRig
{
    // Both tracks get a click first, then track 9 may be given another machine; the machines are
    // in place before prepare() runs. The executor is attached last.
    explicit MidiRig (const char* track9Machine = nullptr)
    {
        useClick (*this, 4);
        useClick (*this, 9);
        if (track9Machine != nullptr)
            setMachine (9, track9Machine);
        prepare();
        processor->midiExecutor = &executor;
    }
    // The executor is a member of this struct while the processor belongs to the base, and C++
    // destroys derived members first. Without this reset the processor would be left holding a
    // pointer to a dead executor during its own teardown.
    ~MidiRig() { processor->midiExecutor = nullptr; }

    /** Renders one message, then lets the timer hand the learned events over. */
    Rendered play (const juce::MidiMessage& message)
    {
        // Rendering only queues the presses of bound controls; the executor sees them after
        // drainLearnEvents(). A test that calls render() directly has to drain for itself before
        // it looks at executor.controls.
        auto out = render (2048, { { messageAt, message } });
        processor->drainLearnEvents();
        return out;
    }

    VeldoAudioProcessor& p() { return *processor; }

    RecordingExecutor executor;
};

// One row of the routing table. setUp changes a fresh processor before the message is played, and
// check runs after the learn events have been drained, so it can look at both the processor's
// state and what the executor recorded.
struct RoutingCase
{
    const char* name;
    std::function<void (VeldoAudioProcessor&)> setUp;
    juce::MidiMessage message;
    // Whether the message must be heard: true asks for a peak above 0.05 on the first output
    // channel, false for one below 0.001.
    bool plays;
    std::function<void (VeldoAudioProcessor&, const RecordingExecutor&)> check;
};

// Writes the binding straight into the table, without the learn path, so no learn state or caption
// changes. The note indexes the table unchecked and must be a valid MIDI note number.
void bind (VeldoAudioProcessor& p, int note, const char* control) { p.noteCommand[(size_t) note].store (p.controlIndex (control)); }

} // namespace

class ProcessorMidiRouting : public TempHomeTest
{
};

TEST_F (ProcessorMidiRouting, EachNoteAndControllerGoesToTheFirstTakerInOrder)
{
    // Most rows set up a rival for the message, such as a binding on note 40, which is also track
    // 4's own note. Silence then shows that an earlier taker swallowed the note before it reached
    // the track.
    const std::vector<RoutingCase> cases {
        { "a pending learn catches the note, even a bound one",
            [] (auto& p)
            { bind (p, 40, "play"); p.learnTarget.store (p.controlIndex ("step1")); },
            noteOn (40, 100), false,
            [] (auto& p, const auto& e)
            {
                // The capture packs control and source into one integer: control index times 256,
                // plus the note number. An index of 3 with note 40 would give 808. The note is
                // bound to "play" but the learn is for "step1", so the index also proves which of
                // them won.
                EXPECT_EQ (p.learnCapture.load(), p.controlNames.indexOf ("step1") * 256 + 40);
                // -1 means no learn is pending: one captured message ends the learn.
                EXPECT_EQ (p.learnTarget.load(), -1);
                EXPECT_TRUE (e.controls.empty());
            } },
        { "a bound note presses its control and does not play its track",
            [] (auto& p)
            { bind (p, 40, "step1"); },
            noteOn (40, 99), false,
            [] (auto&, const auto& e)
            {
                // ASSERT leaves only this lambda, which keeps the indexing below from reading an
                // empty list while the remaining rows still run.
                ASSERT_EQ (e.controls.size(), 1u);
                EXPECT_EQ (e.controls[0].name, "step1");
                // Kind 0 is a press, and the value is the raw MIDI velocity rather than a scaled
                // one.
                EXPECT_EQ (e.controls[0].kind, 0);
                EXPECT_EQ (e.controls[0].value, 99);
            } },
        { "velocity 0 is a note off: only the bound control hears it",
            [] (auto& p)
            { bind (p, 40, "step1"); },
            noteOn (40, 0), false,
            [] (auto&, const auto& e)
            {
                ASSERT_EQ (e.controls.size(), 1u);
                // Kind 1 is a release. It is still delivered to the bound control, so a held
                // control can be let go.
                EXPECT_EQ (e.controls[0].kind, 1);
                EXPECT_EQ (e.controls[0].value, 0);
            } },
        { "a pending reload learn takes a bound note and unbinds it",
            [] (auto& p)
            { bind (p, 40, "step1"); p.reloadLearn.store (1); },
            noteOn (40, 100), false,
            [] (auto& p, const auto& e)
            {
                EXPECT_EQ (p.reloadNote.load(), 40);
                // This flag rests at 0, unlike learnTarget and trackNoteLearn, which rest at -1.
                EXPECT_EQ (p.reloadLearn.load(), 0);
                // A note has one job at a time: becoming the reload note drops its control
                // binding, and the mapping is flagged as changed.
                EXPECT_EQ (p.noteCommand[40].load(), -1);
                EXPECT_TRUE (p.mappingDirty.load());
                EXPECT_TRUE (e.controls.empty());
            } },
        { "the reload note asks for a reload and plays nothing",
            [] (auto& p)
            { p.reloadNote.store (40); },
            noteOn (40, 100), false,
            [] (auto& p, const auto&)
            { EXPECT_EQ (p.reloadRequests.load(), 1); } },
        { "a pending track-note learn takes a bound note",
            [] (auto& p)
            { bind (p, 40, "step1"); p.trackNoteLearn.store (7); },
            noteOn (40, 100), false,
            [] (auto& p, const auto& e)
            {
                // trackNoteLearn holds the number of the waiting track. The note that teaches
                // track 7 stays silent, although 40 is track 4's default note as well.
                EXPECT_EQ (p.voiceEngine.getTrackNote (7), 40);
                EXPECT_EQ (p.trackNoteLearn.load(), -1);
                EXPECT_EQ (p.noteCommand[40].load(), -1);
                EXPECT_TRUE (p.mappingDirty.load());
                EXPECT_TRUE (e.controls.empty());
            } },
        { "a pending pad-base learn clamps the base so that 16 pads fit",
            [] (auto& p)
            { p.padBaseLearn.store (true); },
            noteOn (120, 100), false,
            [] (auto& p, const auto&)
            {
                // Sixteen pads from 112 end at 127, the highest MIDI note. A base of 120 would
                // need notes up to 135.
                EXPECT_EQ (p.padBase.load(), 112);
                EXPECT_FALSE (p.padBaseLearn.load());
                EXPECT_TRUE (p.mappingDirty.load());
            } },
        { "a MIDI pad marks its step with its velocity",
            [] (auto& p)
            { p.padMode.store (true); p.padBase.store (100); },
            noteOn (105, 127), false,
            [] (auto& p, const auto&)
            {
                // The pad number is the note minus the base: 105 - 100 = 5, so bit 5 is set.
                EXPECT_EQ (p.padStepMask.load(), 1u << 5);
                // Pad velocity is kept as an integer in thousandths, so 127 becomes 1000.
                EXPECT_EQ (p.padVelocity[5].load(), 1000);
            } },
        { "a MIDI pad selects its pattern",
            [] (auto& p)
            { p.padMode.store (true); p.padSelectsPattern.store (true); p.padBase.store (100); },
            noteOn (103, 127), false,
            [] (auto& p, const auto&)
            {
                // 103 - 100 = 3 picks pattern 3. The empty step mask below shows that selecting a
                // pattern replaces marking a step.
                EXPECT_EQ (p.padPattern.load(), 3);
                EXPECT_EQ (p.padStepMask.load(), 0u);
            } },
        { "a note above the 16 pads plays its track",
            [] (auto& p)
            { p.padMode.store (true); p.padBase.store (100); p.voiceEngine.setTrackNote (4, 116); },
            noteOn (116, 127), true,
            [] (auto& p, const auto&)
            { EXPECT_EQ (p.padStepMask.load(), 0u); } },
        { "MUTE mode marks every track of the note",
            [] (auto& p)
            { p.muteMode.store (true); p.voiceEngine.setTrackNote (9, 40); },
            noteOn (40, 100), false,
            [] (auto& p, const auto&)
            { EXPECT_EQ (p.muteByMidi.load(), (1u << 4) | (1u << 9)); } },
        { "MUTE mode swallows a note no track answers to",
            [] (auto& p)
            { p.muteMode.store (true); p.keyMode.store (true); },
            noteOn (60, 100), false,
            [] (auto& p, const auto&)
            { EXPECT_EQ (p.muteByMidi.load(), 0u); } },
        { "KEY mode plays the selected track whatever the note",
            [] (auto& p)
            { p.keyMode.store (true); p.selectedTrack.store (9); },
            noteOn (60, 100), true,
            [] (auto&, const auto& e)
            { EXPECT_TRUE (e.controls.empty()); } },
        { "system messages and pitch bend leave a pending learn waiting",
            [] (auto& p)
            { p.learnTarget.store (p.controlIndex ("step1")); },
            juce::MidiMessage::pitchWheel (1, 9000), false,
            [] (auto& p, const auto&)
            {
                // The target is still set and nothing was captured, so the learn goes on waiting
                // for a note or a controller.
                EXPECT_GE (p.learnTarget.load(), 0);
                EXPECT_EQ (p.learnCapture.load(), -1);
            } },
        { "system exclusive is ignored",
            [] (auto& p)
            { p.learnTarget.store (p.controlIndex ("step1")); },
            juce::MidiMessage::createSysExMessage ("\x90\x28\x7f", 3), false,
            [] (auto& p, const auto&)
            {
                // The data inside a system exclusive message must not be taken for a note, or it
                // would end the pending learn.
                EXPECT_GE (p.learnTarget.load(), 0);
                EXPECT_EQ (p.learnCapture.load(), -1);
            } },
        { "a pending learn catches a controller",
            [] (auto& p)
            { p.learnTarget.store (p.controlIndex ("level")); },
            cc (7, 64), false,
            [] (auto& p, const auto&)
            { EXPECT_EQ (p.learnCapture.load(), p.controlNames.indexOf ("level") * 256 + 128 + 7); } },
        { "a bound controller drives its control",
            [] (auto& p)
            { p.ccCommand[7].store (p.controlIndex ("level")); },
            cc (7, 33), false,
            [] (auto&, const auto& e)
            {
                // Kind 2 is a controller move, carrying the raw controller value.
                ASSERT_EQ (e.controls.size(), 1u);
                EXPECT_EQ (e.controls[0].name, "level");
                EXPECT_EQ (e.controls[0].kind, 2);
                EXPECT_EQ (e.controls[0].value, 33);
            } },
        { "a pending knob learn takes a bound controller and unbinds it",
            [] (auto& p)
            { p.ccCommand[7].store (p.controlIndex ("level")); p.knobLearn.store (2); },
            cc (7, 33), false,
            [] (auto& p, const auto& e)
            {
                // knobLearn holds the number of the waiting knob, here 2, and goes back to -1 once
                // that knob has its controller. The controller's former binding to "level" is
                // removed, so one turn cannot drive both.
                EXPECT_EQ (p.knobCc[2].load(), 7);
                EXPECT_EQ (p.knobLearn.load(), -1);
                EXPECT_EQ (p.ccCommand[7].load(), -1);
                EXPECT_TRUE (p.mappingDirty.load());
                EXPECT_TRUE (e.controls.empty());
            } },
        { "every data knob on the controller gets its latest value",
            [] (auto& p)
            { p.knobCc[1].store (20); p.knobCc[6].store (20); p.knobCc[3].store (21); },
            cc (20, 90), false,
            [] (auto& p, const auto&)
            {
                // One controller may feed several knobs, so the search must not stop at the first
                // match. Knob 3 listens to controller 21 and its mailbox keeps -1, the mark for
                // empty.
                EXPECT_EQ (p.knobMailbox[1].load(), 90);
                EXPECT_EQ (p.knobMailbox[6].load(), 90);
                EXPECT_EQ (p.knobMailbox[3].load(), -1);
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each row, since learn flags, bindings and sounding tails would otherwise
        // leak into the next one.
        MidiRig rig;
        c.setUp (rig.p());
        const auto out = rig.play (c.message);
        if (c.plays)
            EXPECT_GT (peakOf (out[0]), 0.05f);
        else
            EXPECT_LT (peakOf (out[0]), 1.0e-3f);
        c.check (rig.p(), rig.executor);
    }
}

TEST_F (ProcessorMidiRouting, ANoteSharedByTwoTracksPlaysBoth)
{
    // Builds its own rig per measurement, so the tail of one hit cannot add to the peak of the
    // other.
    const auto peakWith = [] (bool shared)
    {
        MidiRig rig;
        if (shared)
            rig.p().voiceEngine.setTrackNote (9, 40);
        return peakOf (rig.play (noteOn (40, 30))[0]);
    };
    const float one = peakWith (false);
    // Guards the division below: a silent single hit would make the ratio meaningless.
    ASSERT_GT (one, 0.01f);
    // Two equal clicks starting on the same sample add up to twice the peak. The 0.05 leaves room
    // for small differences.
    EXPECT_NEAR (peakWith (true) / one, 2.0f, 0.05f);
}

TEST_F (ProcessorMidiRouting, ALearnedNoteIsCommittedWithItsCaptionAndTheNextNotePlays)
{
    MidiRig rig;
    auto& p = rig.p();
    // Note 60 starts with two other uses, a binding to "step2" and the RELOAD note, and the learn
    // has to displace both.
    bind (p, 60, "step2");
    p.reloadNote.store (60);

    p.startMidiLearn ("step1", "STEP 1");
    EXPECT_LT (peakOf (rig.play (noteOn (60, 100))[0]), 1.0e-3f);
    // The render only captures the note; the binding and the caption are made here. The order is
    // therefore start, play, commit.
    p.commitMidiLearn();

    EXPECT_EQ (p.learnStatus, "STEP 1 = NOTE 60");
    // Counts commits: 1 here and 2 after the controller learn below.
    EXPECT_EQ (p.learnStatusCount, 1);
    EXPECT_EQ (p.noteCommand[60].load(), p.controlNames.indexOf ("step1"));
    EXPECT_EQ (p.reloadNote.load(), -1); // learning the RELOAD note clears it

    // The bound note now presses the control; an unbound one plays.
    rig.play (noteOn (60, 100));
    // The recorder has not been cleared since the rig was built, so a count of one also proves
    // that the note used for learning pressed nothing.
    ASSERT_EQ (rig.executor.controls.size(), 1u);
    EXPECT_EQ (rig.executor.controls[0].name, "step1");
    EXPECT_GT (peakOf (rig.play (noteOn (40, 100))[0]), 0.05f);

    // A controller learn moves the control's one binding, takes the CC from
    // a data knob, and the caption falls back to the upper-case name.
    p.knobCc[5].store (7);
    p.startMidiLearn ("step1", {});
    rig.play (cc (7, 64));
    p.commitMidiLearn();
    EXPECT_EQ (p.learnStatus, "STEP1 = CC 7");
    EXPECT_EQ (p.learnStatusCount, 2);
    // A control keeps a single source: binding "step1" to CC 7 frees note 60.
    EXPECT_EQ (p.noteCommand[60].load(), -1);
    EXPECT_EQ (p.ccCommand[7].load(), p.controlNames.indexOf ("step1"));
    EXPECT_EQ (p.knobCc[5].load(), -1);

    // Turning learn mode off cancels a pending target.
    p.setMidiLearnMode (true);
    p.startMidiLearn ("step3", {});
    p.setMidiLearnMode (false);
    EXPECT_EQ (p.getMidiLearnTarget(), "");
    // Had the target for "step3" survived, this note would have been captured and stayed silent.
    EXPECT_GT (peakOf (rig.play (noteOn (40, 100))[0]), 0.05f);
}

TEST_F (ProcessorMidiRouting, TheLearnQueueKeepsEventsInOrderAndDropsThemWhenFull)
{
    MidiRig rig;
    auto& p = rig.p();
    p.ccCommand[7].store (p.controlIndex ("wheel"));

    std::vector<std::pair<int, juce::MidiMessage>> burst;
    // One controller event per sample, 600 in all, with the value running as a sequence number
    // modulo 128: event 200 carries 72. A lost or swapped event shows up as a wrong value.
    for (int i = 0; i < 600; ++i)
        burst.push_back ({ i, cc (7, i % 128) });
    rig.render (1024, burst, 1024);
    // The first drain comes after the whole burst, so the queue has to hold what it can and refuse
    // the rest.
    p.drainLearnEvents();

    const auto& got = rig.executor.controls;
    EXPECT_GE (got.size(), 500u);
    EXPECT_LE (got.size(), (size_t) VeldoAudioProcessor::learnQueueSize);
    // The values must count up from 0 without a gap. That shows a full queue drops the newest
    // events and does not overwrite the oldest.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i].value, (int) (i % 128)) << i;

    // Drained, the queue takes new events again.
    rig.executor.controls.clear();
    rig.play (cc (7, 5));
    ASSERT_EQ (rig.executor.controls.size(), 1u);
    EXPECT_EQ (rig.executor.controls[0].value, 5);
}

TEST_F (ProcessorMidiRouting, DataKnobMailboxesReachTheEditorOncePerTickWithTheLatestValue)
{
    MidiRig rig;
    auto& p = rig.p();
    p.knobCc[2].store (21);
    // Both moves arrive before the editor's tick. The mailbox has room for one value, so 127
    // replaces 10.
    rig.render (512, { { 10, cc (21, 10) }, { 20, cc (21, 127) } });
    p.applyPendingKnobMidi();
    // The second call must find the mailbox emptied by the first, hence a single entry in the
    // list.
    p.applyPendingKnobMidi();

    ASSERT_EQ (rig.executor.knobs.size(), 1u);
    EXPECT_EQ (rig.executor.knobs[0].first, 2);
    // The executor gets the knob value scaled to 0..1: 127 / 127 = 1.
    EXPECT_FLOAT_EQ (rig.executor.knobs[0].second, 1.0f);
}

TEST_F (ProcessorMidiRouting, WithoutAnEditorADataKnobSetsTheParameterItShowsOnceCaught)
{
    MidiRig rig;
    auto& p = rig.p();
    // With no executor attached, applyPendingKnobMidi() writes to the parameter itself.
    p.midiExecutor = nullptr;
    p.selectedTrack.store (4);
    p.knobCc[0].store (22);
    const auto id = p.knobParamId (0, 4);
    ASSERT_TRUE (id.isNotEmpty());
    auto* param = p.parameterTree.getParameter (id);
    // The pickup steps below depend on this start value: 127 is far from 0, while 2 is close to
    // it.
    ASSERT_FLOAT_EQ (param->getValue(), 0.0f);

    // Rendering only fills the mailbox; the parameter can change when the pending value is
    // applied, so both steps belong to one turn.
    const auto turn = [&] (int value)
    {
        rig.render (256, { { 0, cc (22, value) } });
        p.applyPendingKnobMidi();
        return param->getValue();
    };
    EXPECT_FLOAT_EQ (turn (127), 0.0f); // far from the value: refused
    // The readout shows the refused knob position and then the value it has to meet, both on the
    // 0..127 scale.
    EXPECT_EQ (p.knobReadout.text, "A 127>0");
    EXPECT_FLOAT_EQ (turn (2), 2.0f / 127.0f); // within reach: caught
    // Once caught, the knob is followed even over a jump from 2 to 127.
    EXPECT_FLOAT_EQ (turn (127), 1.0f);

    // Moved elsewhere, the knob must catch the value again.
    param->setValueNotifyingHost (0.2f);
    // 120 / 127 is about 0.94, too far from 0.2, so the change made from outside has released the
    // knob.
    EXPECT_FLOAT_EQ (turn (120), 0.2f);
    p.setPickup (false);
    // With pickup off, the same position that was just refused is taken at once.
    EXPECT_FLOAT_EQ (turn (120), 120.0f / 127.0f);
}

TEST_F (ProcessorMidiRouting, RecordedKeyNotesAndPadsAreWrittenIntoThePattern)
{
    MidiRig rig ("ut_sine");
    auto& p = rig.p();
    // The track's own pitch is the starting point of the transposition checked below.
    rig.trackParam (9, "p1", 0.4f); // ut_sine's "pitch"

    // KEY mode while recording: the current step of the selected track goes
    // on with a lock of its pitch, an octave up for note 72.
    Pattern pattern;
    rig.playPattern (pattern);
    // A step lasts 6000 samples, so this stops at 18100, which is 100 samples into step 3 counted
    // from 0. The note at offset 10 of the next render still falls in that step.
    rig.render (6000 * 3 + 100); // a little past step 3 at 120 BPM
    p.recordArmed.store (true);
    p.keyMode.store (true);
    p.selectedTrack.store (9);
    rig.render (256, { { 10, noteOn (72, 100) } });
    // The render only notes the hit; this call writes it into the pattern bank.
    p.applyRecordedHits();

    const auto& step = p.patternBank[0].tracks[9].steps[3];
    EXPECT_EQ (step.on, 1);
    // Index 0 here and in findStepLock() must mean the same parameter, which the check of its id
    // confirms.
    const auto& pitch = machineDef (machineIndex ("ut_sine")).info.params[0];
    ASSERT_STREQ (pitch.id, "pitch");
    const auto* lock = findStepLock (step, 0);
    ASSERT_NE (lock, nullptr);
    // Note 72 lies 12 semitones above 60, the note that leaves the pitch unchanged.
    EXPECT_FLOAT_EQ (lock->value, transposeNormalised (pitch, 0.4f, 12.0f));

    // A MIDI pad toggles its step on the shown page with its velocity.
    p.recordArmed.store (false);
    p.keyMode.store (false);
    p.padMode.store (true);
    p.padBase.store (100);
    p.shownPage.store (1);
    p.selectedTrack.store (4);
    rig.render (256, { { 10, noteOn (102, 64) } });
    p.applyPendingPadInput();
    // Pages hold 16 steps: page 1 starts at step 16, and pad 102 - 100 = 2 makes it step 18.
    const auto& padStep = p.patternBank[(size_t) p.currentPattern].tracks[4].steps[18];
    EXPECT_EQ (padStep.on, 1);
    // 64 / 127 is about 0.5039, and passing through whole thousandths can shift it slightly, hence
    // the tolerance.
    EXPECT_NEAR (padStep.velocity, 64.0f / 127.0f, 0.001f);
    // The same pad again turns the step off, so a hit toggles the step and does not merely set it.
    rig.render (256, { { 10, noteOn (102, 64) } });
    p.applyPendingPadInput();
    EXPECT_EQ (p.patternBank[(size_t) p.currentPattern].tracks[4].steps[18].on, 0);
}
