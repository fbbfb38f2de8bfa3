// The panel editor's life: what it builds and registers, the state its 30 Hz
// timer polls, the status line's lifetimes in frames, dropped samples, and
// callbacks that outlive the editor.

#include "PanelTestSupport.h"

#include "engine/ParameterLayout.h"
#include "engine/SampleFileFixtures.h"

namespace
{

using namespace veldo::test;
using veldo::ui::perso::SkinEditor;

// Reads a track's mute from the parameter tree, the value the host sees. Switches are stored as
// floats there, so anything above 0.5 counts as on. The track counts from 0.
bool muted (VeldoAudioProcessor& p, int track)
{
    return p.parameterTree.getRawParameterValue (veldo::trackParamIdMute (track))->load() > 0.5f;
}

} // namespace

TEST_F (PanelTest, RegistersAsTheMidiExecutorAndLeavesCleanly)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // The cast turns the editor into its executor base before comparing, as the address of a base
    // can differ from that of the whole object.
    EXPECT_EQ (p.midiExecutor, static_cast<VeldoAudioProcessor::ExecuteurMidi*> (&e));
    EXPECT_FALSE (e.darkSkin); // a bare processor opens light
    EXPECT_TRUE (e.lightSkinImage.isValid());
    EXPECT_TRUE (e.darkSkinImage.isValid());
    EXPECT_TRUE (e.getWantsKeyboardFocus());
    EXPECT_EQ (refreshIntervalAtOpening, 33); // 30 Hz from construction
    EXPECT_EQ (&e.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&e.look));

    // The MUTE mode is published on every tick and withdrawn at the end.
    e.muteModeOn = true;
    // The editor owns the mode and the tick copies it into the processor's atomic, so the flag
    // shows there only after a tick.
    tick();
    EXPECT_TRUE (p.muteMode.load());
    // From here on e refers to a destroyed editor and only p may be used. Closing has to withdraw
    // both the mode and the executor pointer, since the processor lives on.
    closeEditor();
    EXPECT_FALSE (p.muteMode.load());
    EXPECT_EQ (p.midiExecutor, nullptr);
}

TEST_F (PanelTest, BothDeliverablesOpenTheDarkSkinAndTheirEditorIsThePanel)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        makeProcessor (type);
        // The editor is made the way a host makes it, through the processor, and not by the
        // fixture's openEditor. This is what shows that the processor's own editor is the panel.
        std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
        auto* panel = dynamic_cast<SkinEditor*> (created.get());
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->darkSkin);
        // JUCE expects the processor to be told before its editor is destroyed. Both steps come
        // before the next pass replaces the processor.
        processor->editorBeingDeleted (created.get());
        created.reset();
        EXPECT_EQ (processor->midiExecutor, nullptr);
    }
}

TEST_F (PanelTest, MessagesOlderThanTheEditorAreNotShown)
{
    auto& p = makeProcessor();
    // These are all set before the editor exists. New messages are recognised by their counters,
    // so the editor has to take over the present counts when it is built; otherwise it would greet
    // the user with old texts.
    p.learnStatus = "KICK = NOTE 36";
    p.learnStatusCount = 3;
    p.postKnobReadout ("CUTOFF 64", "CUT 64");
    p.reloadCount = 2;

    openEditor();
    // Several ticks, because the messages are found by polling and a late pick-up would count as a
    // failure too.
    tick (3);
    EXPECT_EQ (editor->statusFrames, 0);
    EXPECT_TRUE (editor->statusText.isEmpty());
}

TEST_F (PanelTest, ShowsLearnReadoutAndReloadMessagesForTheirFrames)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    struct Case
    {
        juce::String learned, shown;
    };
    // Long learn messages are shortened for the narrow line: the equals sign goes, CC and its
    // number are joined, and NOTE becomes N.
    for (const auto& c : { Case { "KICK = CC 7", "KICK CC7" }, Case { "PLAY = NOTE 40", "PLAY N40" }, Case { "STEP1 = NOTE 36", "STEP1 N36" } })
    {
        p.learnStatus = c.learned;
        // The counter tells the editor that there is news. It is raised after the text is set, so
        // the poll finds both.
        ++p.learnStatusCount;
        tick();
        EXPECT_EQ (e.statusText, c.shown);
        // Still the full 45 after the tick, about a second and a half at 33 ms. These messages are
        // taken up after the countdown of the same tick, unlike the MIDI mutes further down, which
        // show 44.
        EXPECT_EQ (e.statusFrames, 45);
    }

    // A readout lives 20 frames and a newer one replaces it at once.
    p.postKnobReadout ("CUTOFF 64", "CUT 64");
    tick();
    EXPECT_EQ (e.statusText, "CUT 64");
    EXPECT_EQ (e.statusFrames, 20);
    // Five ticks leave 15 of the 20 frames, so finding 20 again below shows that the new readout
    // brought its own full lifetime.
    tick (5);
    // With an empty short text the long one is used instead.
    p.postKnobReadout ("RESONANCE 12", "");
    tick();
    EXPECT_EQ (e.statusText, "RESONANCE 1"); // cut to 11 characters by the processor
    EXPECT_EQ (e.statusFrames, 20);

    ++p.reloadCount;
    tick();
    EXPECT_EQ (e.statusText, "KIT RELOADED");
    EXPECT_EQ (e.statusFrames, 45);
}

TEST_F (PanelTest, AStatusLivesExactlyItsFramesAndItsExpiryRepaintsThePanel)
{
    auto& e = openEditor();
    tick (2); // past the first repaints
    e.showStatus ("PATTERN A02", 45);

    // 44 ticks must leave something on the line, and the 45th clears it.
    for (int frame = 1; frame < 45; ++frame)
    {
        tick();
        ASSERT_GT (e.statusFrames, 0) << frame;
    }
    // Cleared just before the last tick, so the repaint found below can only come from the expiry.
    fake.repaints.clear();
    tick();
    EXPECT_EQ (e.statusFrames, 0);
    EXPECT_TRUE (fake.repainted (e.getGeometry().panelBounds()));

    // A newer message replaces the one showing, with its own lifetime.
    e.showStatus ("ONE", 45);
    // ONE still has 35 frames left here. TWO replaces it although its own 30 are fewer: the newest
    // message wins, not the longest.
    tick (10);
    e.showStatus ("TWO", 30);
    EXPECT_EQ (e.statusText, "TWO");
    EXPECT_EQ (e.statusFrames, 30);
}

TEST_F (PanelTest, MutesRequestedByMidiAreToggledAndTheHighestIsNamed)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    // Tracks 1 and 3 in one tick: both toggle, the message names track 3.
    p.muteByMidi.store ((1u << 0) | (1u << 2) | (1u << 20));
    tick();
    EXPECT_TRUE (muted (p, 0));
    EXPECT_TRUE (muted (p, 2));
    // The whole mask is taken in one go. Bit 20 belongs to no track: it is dropped with the rest
    // and does not count as the highest one, so the message names HT, bit 2.
    EXPECT_EQ (p.muteByMidi.load(), 0u);
    EXPECT_EQ (e.statusText, "HT MUTED");
    EXPECT_EQ (e.statusFrames, 44); // shown first thing in the tick, counted down later in it

    // A request means toggle, not mute, so the same bit sent again switches the track back on.
    p.muteByMidi.store (1u << 2);
    tick();
    EXPECT_FALSE (muted (p, 2));
    EXPECT_EQ (e.statusText, "HT ON");
}

TEST_F (PanelTest, PreparedMutesWaitForShiftToBeReleased)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // Bits 4 and 9 stand for the tracks chosen while Shift was down. They are applied together, so
    // that several mutes switch at one moment.
    e.preparedMutes = (1u << 4) | (1u << 9);
    fake.shift = true;
    tick (3);
    EXPECT_FALSE (muted (p, 4));
    EXPECT_NE (e.preparedMutes, 0);

    // The release is noticed by polling Shift in the tick. The mask has to be emptied with it, or
    // the next tick would toggle the same tracks back.
    fake.shift = false;
    tick();
    EXPECT_TRUE (muted (p, 4));
    EXPECT_TRUE (muted (p, 9));
    EXPECT_EQ (e.preparedMutes, 0);
    EXPECT_EQ (e.statusText, "MUTES: 2 TRACKS SWITCHED");
}

TEST_F (PanelTest, PadsFlashOnTriggersButNeverOnTheFirstTickOrWhenMuted)
{
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 256);
    // With the background thread off and its work done by hand, the machines are ready at a known
    // point and the trigger counts do not depend on timing.
    p.setServiceThreadEnabled (false);
    p.serviceMachinesNow();
    auto& e = openEditor();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Asks for pads by mask and runs one block, because the request is turned into triggers during
    // audio processing. Bits are added with fetch_or, so requests already waiting are kept.
    auto playPads = [&] (uint32_t mask)
    {
        p.padPlayMask.fetch_or (mask);
        buffer.clear();
        p.processBlock (buffer, midi);
    };

    // Triggers before the first tick are only counted.
    playPads (1u << 0);
    // The first tick takes the present trigger counts as its starting point. Otherwise opening the
    // panel in the middle of a song would flash the pads for notes long past.
    tick();
    EXPECT_EQ (e.padFlash[0], 0);

    p.toggleTrackMute (3);
    fake.repaints.clear();
    playPads ((1u << 1) | (1u << 3));
    // Makes sure that the engine really triggered the track; without that a missing flash would
    // say nothing about the panel.
    ASSERT_GT (p.voiceEngine.getTrack (1).getTriggerCount(), 0u);
    tick();
    EXPECT_EQ (e.padFlash[1], 2);
    // Slots are named from 1, so slot2 is the pad of track index 1 and slot4 that of the muted
    // index 3.
    const auto* pad2 = SkinEditor::findElement ("slot2");
    // Elements are stored in the panel's own coordinates. The geometry turns them into the
    // component's pixels before they are compared with the recorded repaints.
    const auto pad2Area = e.getGeometry().enclosingComponentArea (juce::Rectangle<float> ((float) pad2->x, (float) pad2->y, (float) pad2->w, (float) pad2->h));
    EXPECT_TRUE (fake.repainted (pad2Area));
    const auto* pad4 = SkinEditor::findElement ("slot4");
    const auto pad4Area = e.getGeometry().enclosingComponentArea (juce::Rectangle<float> ((float) pad4->x, (float) pad4->y, (float) pad4->w, (float) pad4->h));
    // The muted track was in the same mask, so this shows that it is the mute that keeps its pad
    // still.
    EXPECT_FALSE (fake.repainted (pad4Area));

    // The running flash ends two ticks later with one more repaint.
    tick();
    EXPECT_EQ (e.padFlash[1], 1);
    fake.repaints.clear();
    tick();
    EXPECT_EQ (e.padFlash[1], 0);
    EXPECT_TRUE (fake.repainted (pad2Area));
    p.releaseResources();
}

TEST (PanelPlayhead, StepOfTheSelectedTrack)
{
    struct Case
    {
        double factor, position;
        int length, step;
    };
    // The step is factor times position, rounded down and wrapped into the length: 35.5 gives 35
    // and 35 mod 16 = 3; -0.5 rounds down to -1 and wraps to 15. A length of 0 gives step 0
    // instead of a division by zero. Lengths are capped at 64, hence the last case: 200 mod 64 =
    // 8, where 99 would give 2.
    const Case cases[] = {
        { 1.0, 35.5, 16, 3 },
        { 1.0, -0.5, 16, 15 },
        { 2.0, 10.0, 16, 4 },
        { 0.5, 9.0, 8, 4 },
        { 1.0, 3.0, 0, 0 },
        { 1.5, 64.0, 64, 32 },
        { 1.0, 200.0, 99, 8 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SkinEditor::playheadStep (c.factor, c.position, c.length), c.step) << c.factor << " " << c.position << " " << c.length;
}

TEST_F (PanelTest, IdlePanelRepaintsAtMostEveryFourthTickOnAChangeAndOnceASecond)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    tick(); // the first tick draws everything (its remembered values start unseen)
    const auto panel = e.getGeometry().panelBounds();

    // Nothing changes: the panel is drawn again after 30 quiet ticks.
    fake.repaints.clear();
    // 29 ticks must pass without a full repaint and the 30th brings it, about one second at 33 ms.
    tick (29);
    EXPECT_FALSE (fake.repainted (panel));
    tick();
    EXPECT_TRUE (fake.repainted (panel));

    // A change of shown state waits for the fourth quiet tick.
    p.selectedTrack.store (5);
    fake.repaints.clear();
    // The count started again at the repaint just seen, so the change waits for three quiet ticks
    // and is drawn on the fourth.
    tick (3);
    EXPECT_FALSE (fake.repainted (panel));
    tick();
    EXPECT_TRUE (fake.repainted (panel));
    EXPECT_EQ (e.idleTicks, 0);
    // The signature remembered with the repaint equals a fresh poll, so the change counts as shown
    // and does not cause another repaint.
    EXPECT_EQ (e.shownSignature, e.pollProcessorState());
}

TEST_F (PanelTest, TheSignatureSeesEveryShownValue)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // A value missing from the signature would leave the panel out of date until the repaint that
    // comes once a second. Changes are applied one after the other and not undone, so a stored
    // value must differ from what is there at that point; where the default is not assumed, the
    // present value is inverted.
    const std::vector<std::function<void()>> changes = {
        [&]
        { p.selectedTrack.store (3); },
        [&]
        { p.synthPage.store (2); },
        [&]
        { p.shownPage.store (1); },
        [&]
        { p.masterFxPage.store (2); },
        [&]
        { p.bankIndex.store (4); },
        [&]
        { p.bankPickOn.store (true); },
        [&]
        { p.pendingPattern = 7; },
        [&]
        { p.extendedMode.store (!p.extendedMode.load()); },
        [&]
        { p.currentSong.on = !p.currentSong.on; },
        [&]
        { p.clearInsteadOfRandom.store (true); },
        [&]
        { p.mappingDirty.store (!p.mappingDirty.load()); },
        [&]
        { p.fxMode.store (!p.fxMode.load()); },
        [&]
        { p.lfoMode.store (!p.lfoMode.load()); },
        [&]
        { p.padMode.store (!p.padMode.load()); },
        [&]
        { p.padSelectsPattern.store (!p.padSelectsPattern.load()); },
        [&]
        { p.reloadLearn.store (1); },
        [&]
        { p.knobLearn.store (3); },
        [&]
        { p.clipboard.kind = veldo::ClipKind::step; },
        [&]
        { p.padBase.store (48); },
        [&]
        { p.startMidiLearn ("play", {}); },
        [&]
        { p.lastKitFile = home.getChildFile ("kit_1.xml"); },
        [&]
        { p.trackMachine[9].store (p.trackMachine[9].load() + 1); },
        [&]
        { veldo::test::setParam (p, "seq_bpm", 121.37f); },
        [&]
        { e.ctrlHeld = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // Polled again for each entry, so a change is compared with the state just before it and
        // not with the initial one.
        const auto before = e.pollProcessorState();
        changes[i]();
        EXPECT_NE (e.pollProcessorState(), before) << "change " << i;
    }
}

TEST_F (PanelTest, ADroppedSampleLoadsOnTheSelectedTrack)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // Index 4 is the fifth track, which the message calls TRACK 5.
    p.selectedTrack.store (4);

    // One usable file among those dragged is enough, and the case of the extension does not
    // matter.
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/x/a.mp3", "/x/KICK.WAV" }));
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/x/a.Flac" }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ "/x/a.mp3", "/x/notes.txt" }));

    const auto wav = home.getChildFile ("KICK.WAV");
    writeTone (wav, 110.0);
    const auto mp3 = home.getChildFile ("song.mp3");
    mp3.replaceWithText ("not audio");

    // The unusable file comes first on purpose: the drop has to pass over it and take the first
    // one it can load. The target is the selected track, not the place of the drop.
    e.filesDropped ({ mp3.getFullPathName(), wav.getFullPathName() }, 10, 10);
    EXPECT_EQ (p.trackSampleFile (4), wav);
    EXPECT_TRUE (e.statusText.startsWith ("TRACK 5: KICK")) << e.statusText;
    // The editor shows the processor's own text without changing it, for a success as for a
    // failure.
    EXPECT_EQ (e.statusText, p.sampleStatus);
    EXPECT_EQ (e.statusFrames, 60);

    // An unreadable file: the processor's message, for as long.
    const auto broken = home.getChildFile ("broken.wav");
    broken.replaceWithText ("RIFF but no audio");
    // Empties the line, so the earlier success cannot stand in for the message expected next.
    e.showStatus ({}, 0);
    e.filesDropped ({ broken.getFullPathName() }, 0, 0);
    EXPECT_TRUE (e.statusText.contains ("BROKEN") || e.statusText.contains ("broken")) << e.statusText;
    EXPECT_EQ (e.statusText, p.sampleStatus);
    EXPECT_EQ (e.statusFrames, 60);

    // No file of the four kinds: nothing loads, nothing shows.
    e.showStatus ({}, 0);
    // The line was emptied again first, so a count of 0 shows that nothing was announced.
    e.filesDropped ({ mp3.getFullPathName() }, 0, 0);
    EXPECT_EQ (e.statusFrames, 0);
}

TEST_F (PanelTest, CallbacksPendingWhenTheEditorGoesDoNothing)
{
    auto& e = openEditor();
    // The counters live in the test and outlive the editor, so the callbacks may still write to
    // them after it is gone.
    int menuResults = 0, files = 0, asyncRuns = 0;

    juce::PopupMenu menu;
    menu.addItem (1, "ONE");
    e.launchMenu (menu, juce::PopupMenu::Options(), [&] (int)
        { ++menuResults; });
    e.launchFileChooser ({ "SAMPLE", home, "*.wav" }, [&] (const juce::File&)
        { ++files; });
    // This goes into the message queue and is not run at once. No messages are pumped before the
    // editor closes, so the call is still waiting at that moment.
    e.callAsync ([&]
        { ++asyncRuns; });
    e.showStatus ("PENDING", 45);
    ASSERT_EQ (fake.menus.size(), 1u);
    ASSERT_EQ (fake.fileRequests.size(), 1u);
    EXPECT_EQ (fake.fileRequests[0].request.title, "SAMPLE");

    // While the editor lives the results arrive.
    fake.menus[0].result (1);
    EXPECT_EQ (menuResults, 1);

    closeEditor();
    // The same callback counted a moment ago and must now do nothing: it has to find out that its
    // editor is gone before it touches it.
    fake.menus[0].result (1);
    fake.fileRequests[0].result (home.getChildFile ("a.wav"));
    // Lets the queued call come up, as its counter would stay at 0 without this whether or not it
    // is guarded.
    pumpMessages();
    EXPECT_EQ (menuResults, 1);
    EXPECT_EQ (files, 0);
    EXPECT_EQ (asyncRuns, 0);
}

TEST_F (PanelTest, SeamsAnswerForTheSystem)
{
    auto& e = openEditor();
    // Keyboard, pointer and clock are answered by the fake, so the input tests do not depend on
    // the machine they run on.
    fake.shift = true;
    fake.keysDown.insert (juce::KeyPress::spaceKey);
    fake.pointer = { 12.0f, 34.0f };
    fake.milliseconds = 4242;
    EXPECT_TRUE (e.isShiftHeld());
    EXPECT_TRUE (e.isKeyDown (juce::KeyPress::spaceKey));
    EXPECT_FALSE (e.isKeyDown ('A'));
    EXPECT_EQ (e.pointerPosition(), juce::Point<float> (12.0f, 34.0f));
    EXPECT_EQ (e.millisecondCounter(), 4242u);

    // Without a Shift source the real-time modifier keys answer.
    e.system.shiftSource = nullptr;
    // Compared with JUCE's own answer and not with a fixed value, since here the real keyboard
    // decides.
    EXPECT_EQ (e.isShiftHeld(), juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown());
}

TEST_F (PanelTest, TheStandaloneWindowTurnsBlackAndAHostWindowKeepsItsColour)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        makeProcessor (type);
        // Dark green is neither black nor a likely default, so both results can be told apart:
        // painted black, or left alone.
        juce::DocumentWindow window ("VELDO", juce::Colours::darkgreen, 0);
        auto& e = openEditor();
        // Placing the editor in the window is the moment it can find out what holds it. The window
        // does not own it, so it is taken out again before closeEditor destroys it.
        window.setContentNonOwned (&e, true);
        const auto expected = type == juce::AudioProcessor::wrapperType_Standalone ? juce::Colours::black : juce::Colours::darkgreen;
        EXPECT_EQ (window.getBackgroundColour(), expected);
        window.clearContentComponent();
        closeEditor();
    }
}

TEST_F (PanelTest, KnowsWhenATextFieldHasTheKeys)
{
    auto& e = openEditor();
    // Keyboard focus goes only to components that are showing, so the editor has to be on the
    // desktop for this test.
    e.addToDesktop (0);
    e.setVisible (true);

    juce::TextEditor field;
    juce::Label name;
    name.setEditable (true);
    e.addAndMakeVisible (field);
    e.addAndMakeVisible (name);
    field.setBounds (10, 10, 120, 22);
    name.setBounds (10, 40, 120, 22);

    e.grabKeyboardFocus();
    EXPECT_FALSE (e.textFieldHasFocus());
    field.grabKeyboardFocus();
    EXPECT_TRUE (e.textFieldHasFocus());
    // A label being edited opens a text editor of its own as a child and the focus goes there, so
    // this case is separate from the plain field.
    name.showEditor();
    EXPECT_TRUE (name.isBeingEdited());
    EXPECT_TRUE (e.textFieldHasFocus());
    name.hideEditor (true);
    e.grabKeyboardFocus();
    EXPECT_FALSE (e.textFieldHasFocus());

    // Both fields live on the test's stack and the editor outlives them, so they are taken out
    // before they go.
    e.removeChildComponent (&field);
    e.removeChildComponent (&name);
    e.removeFromDesktop();
}

TEST_F (PanelTest, TransportPatternAndRecordingChangesRepaintAtOnce)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // Lets the first repaints pass, so that those found later come from the changes made here.
    tick (2);
    const auto panel = e.getGeometry().panelBounds();

    // Another pattern, and recording armed: the whole panel on the next tick.
    p.currentPattern = 5;
    fake.repaints.clear();
    tick();
    // These changes skip the wait of four quiet ticks that other shown state goes through.
    EXPECT_TRUE (fake.repainted (panel));
    EXPECT_EQ (e.patternSeen, 5);

    tick (2);
    p.recordArmed.store (true);
    // The tick moves the fake clock on by 33 ms, so it sees exactly 600: 600 / 300 = 2, an even
    // span, and the LED is lit.
    fake.milliseconds = 600 - 33; // the REC LED's blink is on during even 300 ms spans
    fake.repaints.clear();
    tick();
    EXPECT_EQ (e.transportSeen, 4);
    EXPECT_TRUE (e.recBlinkSeen);
    EXPECT_TRUE (fake.repainted (panel));

    // The blink turns off 300 ms later and only the LED is repainted.
    fake.milliseconds = 900 - 33;
    fake.repaints.clear();
    // Now the tick sees 900: 900 / 300 = 3, an odd span, and the LED goes dark.
    tick();
    EXPECT_FALSE (e.recBlinkSeen);
    const auto* led = SkinEditor::findElement ("recLed");
    EXPECT_TRUE (fake.repainted (e.getGeometry().enclosingComponentArea (juce::Rectangle<float> ((float) led->x, (float) led->y, (float) led->w, (float) led->h))));
    // Drawing the whole panel for a blink would cost a full repaint every 300 ms for as long as
    // recording is armed.
    EXPECT_FALSE (fake.repainted (panel));

    // A queued pattern blinks with the processor's blink phase.
    p.pendingPattern = 6;
    tick();
    EXPECT_EQ (e.blinkSeen, p.isBlinkPhaseOn());
}

TEST_F (PanelTest, TheScreenFollowsWhereASamplePlays)
{
    auto& p = makeProcessor();
    const auto wav = home.getChildFile ("loop.wav");
    // One second of sound, long enough to be still playing after the blocks run below.
    writeWav (wav, sineWave (48000, 220.0, 48000.0, 0.5f));
    ASSERT_TRUE (p.assignTrackSample (0, wav, true));
    p.prepareToPlay (48000.0, 256);
    p.setServiceThreadEnabled (false);
    // The service work is done by hand, as its thread is off, so the track is ready to play before
    // the editor looks at it.
    p.serviceMachinesNow();
    auto& e = openEditor();

    auto wave = e.samplerWaveInfo();
    ASSERT_TRUE (wave.valid);
    // A negative position means that the wave is known but not playing, and the meter then stays
    // at -1.
    EXPECT_LT (wave.playPosition, 0.0f);
    EXPECT_LE (wave.start, wave.end);
    tick();
    EXPECT_EQ (e.screenMeterSeen, -1);

    // Played: the meter moves into 50..126 and the screen is repainted.
    p.padPlayMask.fetch_or (1u);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // 20 blocks of 256 are 5120 samples, about 107 ms, so playback is well inside the sample when
    // the position is read.
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    wave = e.samplerWaveInfo();
    // The range checked below means something only if the voice is really playing, so the test
    // stops here otherwise.
    ASSERT_GE (wave.playPosition, 0.0f);
    fake.repaints.clear();
    tick();
    // Checked as a range, since the exact value depends on how far playback has come.
    EXPECT_GE (e.screenMeterSeen, 50);
    EXPECT_LE (e.screenMeterSeen, 126);
    const auto* display = SkinEditor::findElement ("display");
    EXPECT_TRUE (fake.repainted (e.getGeometry().enclosingComponentArea (juce::Rectangle<float> ((float) display->x, (float) display->y, (float) display->w, (float) display->h))));

    // Off the first knob page, or on a track that plays no sample: no wave.
    p.synthPage.store (1);
    EXPECT_FALSE (e.samplerWaveInfo().valid);
    // The first page is put back before the track changes, so the second refusal is due to the
    // track alone.
    p.synthPage.store (0);
    p.selectedTrack.store (1);
    EXPECT_FALSE (e.samplerWaveInfo().valid);
    p.releaseResources();
}
