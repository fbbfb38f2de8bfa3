// The panel's buttons, pads and modes driven by presses at element centres:
// what each press leaves in the processor, in the pattern and on the status
// line.

#include "PanelTestSupport.h"

#include "ui/perso/TrackDef.h"

namespace veldo::test
{
namespace
{

using Mods = juce::ModifierKeys;

// Gives the value in the parameter's own units, converted from the 0 to 1 range the host sees. An
// unknown id yields -1, so a mistyped name fails the comparison instead of crashing.
float paramValue (VeldoAudioProcessor& p, const juce::String& id)
{
    auto* param = p.parameterTree.getParameter (id);
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : -1.0f;
}

// The parameter is a float used as a switch, hence the threshold of 0.5. The pointer is used
// unchecked, so the track must have a mute parameter.
bool muted (VeldoAudioProcessor& p, int track)
{
    return p.parameterTree.getRawParameterValue (veldo::trackParamIdMute (track))->load() > 0.5f;
}

// Presses go in either as mouse events at an element's centre or by name through pressPanelButton.
// The outcome is then read from the processor, the pattern and the status line. State carries over
// between the presses of a test, so many checks depend on the ones before them.
class PanelButtonsTest : public PanelTest
{
protected:
    // The base fixture comes first, and the processor is made before the editor that works on it.
    void SetUp() override
    {
        PanelTest::SetUp();
        makeProcessor();
        openEditor();
    }

    VeldoAudioProcessor& p() { return *processor; }
    SkinEditor& e() { return *editor; }

    void press (const juce::String& name, Mods mods = Mods::leftButtonModifier) { clickElement (e(), name, mods); }

    /** FUNCTION latched, then the button. */
    void pressWithFunction (const juce::String& name)
    {
        // The latch is set again for every press because many buttons drop it once they have used
        // it.
        e().functionLatched = true;
        press (name);
    }

    /** A press alone (no release), as while a button or key is held. */
    void pressDown (const juce::String& name, Mods mods = Mods::leftButtonModifier)
    {
        // Whatever is held stays held until the test sends its own mouseUp.
        e().mouseDown (mouseEventAt (e(), centreOf (e(), name), mods));
    }

    // The position is left at the default; it serves calls that already name the button.
    juce::MouseEvent leftClick() { return mouseEventAt (e(), {}, Mods::leftButtonModifier); }
};

TEST_F (PanelButtonsTest, TapTempoReadsTheClockAndWritesTheTempoInRange)
{
    // Starting from 100 makes sure that the 120 read later was written by the taps.
    setParam (p(), "seq_bpm", 100.0f);

    pressWithFunction ("tempoBtn");
    EXPECT_EQ (e().statusText, "TAP...");
    // Each tap uses up the latch, so every tap in this test has to latch FUNCTION again.
    EXPECT_FALSE (e().functionLatched);
    EXPECT_FALSE (e().tempoPageOpen);

    fake.milliseconds += 500;
    pressWithFunction ("tempoBtn");
    // 60000 ms / 500 ms = 120 BPM. One interval is enough for a tempo; the first tap alone had
    // none to measure.
    EXPECT_EQ (e().statusText, "TAP 120.0");
    EXPECT_NEAR (paramValue (p(), "seq_bpm"), 120.0f, 0.01f);

    // Four and more taps average the last three intervals.
    for (int i = 0; i < 3; ++i)
    {
        fake.milliseconds += 500;
        pressWithFunction ("tempoBtn");
        EXPECT_EQ (e().statusText, "TAP 120.0") << i;
    }

    // A pause above three seconds starts over.
    fake.milliseconds += 3001;
    // At 3001 ms the earlier taps are dropped, so this one counts as a first tap again and shows
    // no tempo.
    pressWithFunction ("tempoBtn");
    EXPECT_EQ (e().statusText, "TAP...");

    // 100 ms apart is 600 BPM: shown, never applied.
    fake.milliseconds += 100;
    pressWithFunction ("tempoBtn");
    EXPECT_EQ (e().statusText, "TAP 600.0");
    // The status line shows the raw result, 60000 / 100 = 600, while the parameter keeps the last
    // tempo that was in range.
    EXPECT_NEAR (paramValue (p(), "seq_bpm"), 120.0f, 0.01f);
}

TEST_F (PanelButtonsTest, TempoWithoutFunctionTogglesTheTempoPage)
{
    press ("tempoBtn");
    EXPECT_TRUE (e().tempoPageOpen);
    press ("tempoBtn");
    EXPECT_FALSE (e().tempoPageOpen);
}

TEST_F (PanelButtonsTest, ShiftClicksPrepareMutesThatFlipWhenShiftIsReleased)
{
    const auto shiftClick = Mods (Mods::leftButtonModifier | Mods::shiftModifier);
    // This is the key state the timer looks at, separate from the modifiers carried by the click.
    // Both have to be set, or the tick would take Shift as released.
    fake.shift = true;
    press ("slot1", shiftClick);
    press ("slot2", shiftClick);
    press ("mute1", shiftClick); // track 9
    EXPECT_EQ (e().statusText, "MUTES: 3 -- RELEASE SHIFT");
    // A second click on the same pad takes it out again, so the count falls from 3 to 2 and track
    // 2 is not switched on release.
    press ("slot2", shiftClick);
    EXPECT_EQ (e().statusText, "MUTES: 2 -- RELEASE SHIFT");
    EXPECT_FALSE (muted (p(), 0));

    // The timer applies them once Shift is up.
    tick();
    EXPECT_FALSE (muted (p(), 0)) << "still held";
    fake.shift = false;
    tick();
    EXPECT_EQ (e().statusText, "MUTES: 2 TRACKS SWITCHED");
    EXPECT_TRUE (muted (p(), 0));
    EXPECT_FALSE (muted (p(), 1));
    EXPECT_TRUE (muted (p(), 8));
    // The mask has to be empty after use, or the next tick would switch the same tracks back.
    EXPECT_EQ (e().preparedMutes, 0);

    fake.shift = true;
    press ("slot1", shiftClick);
    press ("slot1", shiftClick);
    // Two clicks on one pad cancel out, leaving nothing to apply.
    EXPECT_EQ (e().statusText, "MUTES: NONE PREPARED");
    press ("slot3", shiftClick);
    // Called directly, this applies the mask although fake.shift is still set; waiting for the
    // release is the timer's part. With one track the text uses the singular.
    e().applyPreparedMutes();
    EXPECT_EQ (e().statusText, "MUTES: 1 TRACK SWITCHED");
    EXPECT_TRUE (muted (p(), 2));
}

TEST_F (PanelButtonsTest, MuteModeMutesWithPadsAndStepKeys)
{
    pressWithFunction ("muteBtn");
    EXPECT_TRUE (e().muteModeOn);
    EXPECT_EQ (e().statusText, "MUTE: STEPS AND TRACKS MUTE -- EXIT CLOSES");

    // In mute mode step key 4 stands for track index 3, and pad mute4 for index 8 + 3 = 11.
    press ("step4");
    EXPECT_TRUE (muted (p(), 3));
    EXPECT_EQ (e().statusText, "MT MUTED");
    press ("mute4"); // track 12
    EXPECT_EQ (e().statusText, "CR MUTED");
    press ("mute4");
    EXPECT_EQ (e().statusText, "CR ON");
    // Track 0 is the selected one, so a normal press of step key 4 would have landed in its
    // steps[3].
    EXPECT_EQ (p().patternBank[(size_t) p().currentPattern].tracks[0].steps[3].on, 0) << "no step written";

    press ("exitBtn");
    EXPECT_FALSE (e().muteModeOn);
    EXPECT_EQ (e().statusText, "STEPS BD");
}

TEST_F (PanelButtonsTest, MidiMuteTogglesAreTakenEachTick)
{
    e().muteModeOn = true;
    tick();
    // The tick copies the editor's flag to the processor, where the MIDI side can read it.
    EXPECT_TRUE (p().muteMode.load());
    // One bit per track: bits 2 and 5 ask for tracks 3 and 6 to be toggled.
    p().muteByMidi.store ((1u << 2) | (1u << 5));
    tick();
    EXPECT_TRUE (muted (p(), 2));
    EXPECT_TRUE (muted (p(), 5));
    // Both tracks switch in one tick, but the status line has room for one text; the one left is
    // that of index 5.
    EXPECT_EQ (e().statusText, "CP MUTED");
    // The requests are cleared as they are taken, or each further tick would toggle the mutes
    // again.
    EXPECT_EQ (p().muteByMidi.load(), 0u);
}

TEST_F (PanelButtonsTest, BankButtonsPickBanksAndWrapWithinTheirGroup)
{
    // Without FUNCTION this button picks bank A instead of opening mute mode. Pressing it again
    // shows the same text but turns bank pick off.
    press ("muteBtn");
    EXPECT_EQ (e().statusText, "BANK A - PICK 1..16");
    EXPECT_EQ (e().statusFrames, 60);
    EXPECT_TRUE (p().bankPickOn.load());
    EXPECT_EQ (p().bankIndex.load(), 0);
    press ("muteBtn");
    EXPECT_EQ (e().statusText, "BANK A - PICK 1..16");
    EXPECT_FALSE (p().bankPickOn.load());

    e().pressPanelButton ("bankBtn", leftClick());
    EXPECT_EQ (e().statusText, "BANK E TO H -- THE CURRENT PATTERN DOES NOT CHANGE");
    press ("slideBtn");
    EXPECT_EQ (e().statusText, "BANK H - PICK 1..16");
    // slideBtn is the fourth bank button. In the group E to H that is 4 + 3 = 7; in A to D the
    // same button gives 3.
    EXPECT_EQ (p().bankIndex.load(), 7);

    // BAR moves to the next bank of the group while bank pick is on.
    press ("barBtn");
    // Bank 7 is the last of its group, so the next is 4 and not 0: the step wraps inside the
    // group. Below, 3 goes to 0 in the same way.
    EXPECT_EQ (p().bankIndex.load(), 4);
    EXPECT_TRUE (p().bankPickOn.load());
    e().pressPanelButton ("bankBtn", leftClick());
    EXPECT_EQ (e().statusText, "BANK A TO D -- THE CURRENT PATTERN DOES NOT CHANGE");
    press ("slideBtn");
    EXPECT_EQ (p().bankIndex.load(), 3);
    press ("barBtn");
    EXPECT_EQ (p().bankIndex.load(), 0);

    // The pattern buttons pick their bank directly, for 45 frames.
    press ("patF");
    EXPECT_EQ (e().statusText, "BANK F - PICK 1..16");
    EXPECT_EQ (e().statusFrames, 45);
    EXPECT_EQ (p().bankIndex.load(), 5);

    // With bank pick off BAR steps the shown page.
    press ("patF");
    EXPECT_FALSE (p().bankPickOn.load());
    // The same button has two jobs, and bankPickOn decides between them; here it moves shownPage
    // from 0 to 1 and leaves the bank alone.
    press ("barBtn");
    EXPECT_EQ (p().shownPage.load(), 1);
}

TEST_F (PanelButtonsTest, StepKeysPickAndChainPatternsOfThePickedBank)
{
    press ("patB");
    press ("step3");
    // Bank B has index 1 and step key 3 has index 2, so the pattern is 1 * 16 + 2 = 18.
    EXPECT_EQ (p().currentPattern, 18);
    EXPECT_EQ (e().statusText, "PATTERN B03");
    EXPECT_TRUE (p().bankPickOn.load()) << "bank pick stays on";

    // JUCE's commandModifier is Cmd on macOS and Ctrl elsewhere.
    press ("step5", Mods (Mods::leftButtonModifier | Mods::commandModifier));
    EXPECT_TRUE (e().statusText.startsWith ("CHAIN")) << e().statusText;
}

TEST_F (PanelButtonsTest, PadsModeCyclesThroughItsThreeStates)
{
    // Returns the status text as a copy, so each press and the text it leaves can be checked in
    // one line.
    const auto alt = [this]
    {
        e().pressPanelButton ("altBtn", leftClick());
        return e().statusText;
    };
    EXPECT_EQ (alt(), "NOTHING LEARNED (FUNCTION + ALT) -- THE 16 STEPS");
    EXPECT_TRUE (p().padMode.load());
    EXPECT_FALSE (p().padSelectsPattern.load());
    EXPECT_EQ (alt(), "NOTHING LEARNED (FUNCTION + ALT) -- THE 16 PATTERNS");
    EXPECT_TRUE (p().padSelectsPattern.load());
    EXPECT_EQ (alt(), "PADS IDLE: NOTES TRIGGER");
    // The third press ends the cycle with padMode off, so the next press starts again at the
    // steps.
    EXPECT_FALSE (p().padMode.load());

    p().padBase.store (36);
    // Sixteen notes counted from the base: 36 to 36 + 15 = 51.
    EXPECT_EQ (alt(), "NOTES 36 TO 51 -> THE 16 STEPS");

    // FUNCTION arms the pad-base learn and stays latched.
    e().functionLatched = true;
    p().learnTarget.store (5);
    alt();
    EXPECT_EQ (e().statusText, "PADS: HIT PAD 1, IT WILL SET ALL SIXTEEN");
    EXPECT_TRUE (p().padBaseLearn.load());
    // A knob learn was waiting on target 5. Arming the pad learn cancels it, so the two do not
    // wait at the same time.
    EXPECT_EQ (p().learnTarget.load(), -1);
    EXPECT_TRUE (e().functionLatched);
}

TEST_F (PanelButtonsTest, APadFirstSelectsItsTrackThenPlaysIt)
{
    // Cleared first so that any bit seen later comes from these presses.
    p().padPlayMask.store (0);
    // mute2 is index 8 + 1 = 9. Track 0 is selected at this point, so the press only selects and
    // no note is played.
    press ("mute2"); // track 10
    EXPECT_EQ (p().selectedTrack.load(), 9);
    EXPECT_EQ (p().padPlayMask.load(), 0u);
    press ("mute2");
    // The track is already selected now, so the press asks for a note by setting bit 9.
    EXPECT_EQ (p().padPlayMask.load(), 1u << 9);

    // FUNCTION mutes; a right click with FUNCTION learns the track's note.
    pressWithFunction ("slot3");
    EXPECT_TRUE (muted (p(), 2));
    EXPECT_EQ (e().statusText, "HT MUTED");
    e().functionLatched = true;
    press ("slot5", Mods::rightButtonModifier);
    EXPECT_EQ (p().trackNoteLearn.load(), 4);
    EXPECT_EQ (p().selectedTrack.load(), 4);
    EXPECT_EQ (e().statusText, "SLOT 5 : PLAY A NOTE");
    EXPECT_FALSE (e().functionLatched);
    // A right click with FUNCTION goes to the note learn and must not open a menu as well.
    EXPECT_TRUE (fake.menus.empty());
}

TEST_F (PanelButtonsTest, TransportButtonsAndTheirTexts)
{
    // Stopped: REC switches GRID EDIT and LIVE PLAY.
    p().gridEdit.store (false);
    press ("rec");
    EXPECT_EQ (e().statusText, "GRID EDIT");
    EXPECT_TRUE (p().gridEdit.load());
    press ("rec");
    EXPECT_EQ (e().statusText, "LIVE PLAY");

    // STOP in song mode names the row the song stands on.
    p().setSongMode (true);
    // Song rows are stored from zero, so row 3 reads ROW 04. The position and the playing flag are
    // set by hand, so the test needs no running transport.
    p().songCursor.row = 3;
    p().songPlaying = true;
    press ("stop");
    EXPECT_EQ (e().statusText, "SONG AT ROW 04");
    EXPECT_FALSE (p().songPlaying);
    p().setSongMode (false);
    press ("stop");
    EXPECT_EQ (e().statusText, "STOP");

    // FILL is held while the pointer is down.
    pressDown ("fillBtn");
    // Checked between press and release, because a complete click would already have ended the
    // fill.
    EXPECT_TRUE (p().sequencer.isFillOn());
    EXPECT_EQ (e().statusText, "FILL");
    e().mouseUp (mouseEventAt (e(), centreOf (e(), "fillBtn")));
    EXPECT_FALSE (p().sequencer.isFillOn());
}

TEST_F (PanelButtonsTest, FunctionWithTransportActsOnTheHeldStep)
{
    p().gridEdit.store (true);
    // With the second page shown, held key 4 means step 16 + 4 = 20. The length of 32 set below
    // puts that step inside the track.
    p().shownPage.store (1);
    auto& steps = p().patternBank[(size_t) p().currentPattern].tracks[0].steps;
    p().patternBank[(size_t) p().currentPattern].tracks[0].length = 32;
    steps[20].on = 1;
    steps[20].accent = 1;

    e().heldStep = 4;
    EXPECT_EQ (e().clipKindForTransportCopy(), veldo::ClipKind::step);
    EXPECT_EQ (e().clipIndexForTransportCopy(), 20);
    e().functionLatched = true;
    pressDown ("play");
    // FUNCTION with PLAY clears the held step, and the latch is used up by it.
    EXPECT_EQ (steps[20].on, 0) << e().statusText;
    EXPECT_FALSE (e().functionLatched);

    // Without a held step the kind depends on the mode: the track in grid edit, the pattern
    // outside it. The synth page set further down takes the place of the pattern.
    e().heldStep = -1;
    EXPECT_EQ (e().clipKindForTransportCopy(), veldo::ClipKind::track);
    p().gridEdit.store (false);
    EXPECT_EQ (e().clipKindForTransportCopy(), veldo::ClipKind::pattern);
    EXPECT_EQ (e().clipIndexForTransportCopy(), -1);
    p().synthPage.store (2);
    EXPECT_EQ (e().clipKindForTransportCopy(), veldo::ClipKind::synthPage);
}

TEST_F (PanelButtonsTest, ButtonsThatToggleDescribeTheStateAfterwards)
{
    // One row describes two presses of a button: the text after each, whether FUNCTION is latched
    // before them, and whether the latch outlives the press. The second press undoes the first, so
    // a row leaves the state as it found it for the next.
    struct Case
    {
        const char* button;
        bool function;
        const char* first;
        const char* second;
        bool keepsFunction;
    };
    const Case cases[] = {
        { "familyBtn", false, "LOCKS OFF: STEP LOCKS IGNORED", "LOCKS ON: STEP LOCKS ACTIVE", false },
        { "soloBtn", false, "SOLO TRACK 1", "SOLO OFF TRACK 1", false },
        { "keyBtn", true, "KEY MODE: PLAY TRACK 1 (C = ROOT)", "KEY MODE OFF", true },
        { "lfoBtn", true, "LFOS INACTIVE", "LFOS ACTIVE FOR THIS STATE", true },
        { "globalBtn", false, "SONG MODE -- FUNCTION+KIT: EDIT SONG", "PATTERN MODE", false },
        { "globalBtn", true, "MASTER FX INACTIVE", "MASTER FX ACTIVE", false },
        { "bankBtn", true, "BANK E TO H -- THE CURRENT PATTERN DOES NOT CHANGE", "BANK A TO D -- THE CURRENT PATTERN DOES NOT CHANGE", true },
    };
    for (const auto& c : cases)
    {
        for (const char* expected : { c.first, c.second })
        {
            // Set before each of the two presses, since a button that drops the latch would
            // otherwise get its second press without FUNCTION.
            e().functionLatched = c.function;
            e().pressPanelButton (c.button, leftClick());
            EXPECT_EQ (e().statusText, expected) << c.button;
            // The latch is expected only when it was set and the button keeps it, so rows without
            // FUNCTION expect false either way.
            EXPECT_EQ (e().functionLatched, c.function && c.keepsFunction) << c.button;
        }
    }

    // FUNCTION with SOLO clears every solo.
    p().soloMask.store (0x30u);
    pressWithFunction ("soloBtn");
    // The mask 0x30 held tracks 5 and 6, while track 1 is selected; both bits must go, not just
    // the selected track's.
    EXPECT_EQ (p().soloMask.load(), 0u);
    EXPECT_EQ (e().statusText, "SOLO OFF");

    // FUNCTION with KIT and no saved kit.
    pressWithFunction ("familyBtn");
    EXPECT_EQ (e().statusText, "NO SAVED KIT TO RELOAD");

    // FUNCTION with RELOAD arms the note and key learn.
    pressWithFunction ("reloadBtn");
    EXPECT_EQ (p().reloadLearn.load(), 3);
    EXPECT_EQ (e().statusText, "RELOAD: PLAY A NOTE OR PRESS A KEY");
    press ("reloadBtn");
    EXPECT_EQ (e().statusText, "NOTHING TO RELOAD -- NO PRESET LOADED OR SAVED YET");
}

TEST_F (PanelButtonsTest, StepModesExcludeEachOther)
{
    pressWithFunction ("slideBtn");
    EXPECT_TRUE (e().slideMode);
    pressWithFunction ("swingBtn");
    EXPECT_TRUE (e().swingMode);
    // Switching one mode on has to switch the previous one off, as a step key can only serve one
    // of them at a time.
    EXPECT_FALSE (e().slideMode);
    pressWithFunction ("accentBtn");
    EXPECT_TRUE (e().accentMode);
    EXPECT_FALSE (e().swingMode);
    press ("exitBtn");
    EXPECT_FALSE (e().accentMode || e().swingMode || e().slideMode);
    EXPECT_TRUE (p().gridEdit.load());
}

TEST_F (PanelButtonsTest, RandomButtonsActOnTheSelectedTrackOrOnAll)
{
    // Clearing gives a predictable result, so the test can check exactly what the random buttons
    // reach.
    p().clearInsteadOfRandom.store (true);
    auto& track = p().patternBank[(size_t) p().currentPattern].tracks[2];
    track.steps[5].on = 1;
    p().selectedTrack.store (2);
    press ("rndStepBtn");
    EXPECT_EQ (e().statusText, "CLEAR STEP");
    EXPECT_EQ (track.steps[5].on, 0);

    // A held step takes random locks instead.
    track.steps[5].on = 1;
    e().heldStep = 5;
    e().pressPanelButton ("rndFxBtn", leftClick());
    // The held step narrows the action to that step's locks, and the text counts the steps it
    // touched.
    EXPECT_EQ (e().statusText, "CLR LK FX 1 STEP");
    // The hold has to end here, or the next presses would go to the step's locks instead of the
    // track.
    e().heldStep = -1;

    p().clearInsteadOfRandom.store (false);
    pressWithFunction ("rndFxBtn");
    EXPECT_EQ (e().statusText, "RANDOM FX, ALL TRACKS");
    press ("rndSoundBtn");
    EXPECT_EQ (e().statusText, "RANDOM SOUND");
}

TEST_F (PanelButtonsTest, PageLedsAndThePageButtonChooseTheKnobPage)
{
    // LED bounds are in frame units while clicks need component coordinates, hence the conversion.
    const auto ledCentre = [this] (int led)
    { return e().toComponentPoint (SkinEditor::pageLedBounds (led).getCentre()); };
    click (e(), ledCentre (1));
    EXPECT_EQ (p().synthPage.load(), 1);
    EXPECT_EQ (e().statusText, "PAGE TFX");
    click (e(), ledCentre (1));
    // Pages 1 and 2 share the second LED, so clicking it again moves from TFX to FX2.
    EXPECT_EQ (p().synthPage.load(), 2);
    EXPECT_EQ (e().statusText, "PAGE FX2");
    click (e(), ledCentre (2));
    EXPECT_EQ (e().statusText, "PAGE ROUT");
    click (e(), ledCentre (0));
    EXPECT_EQ (p().synthPage.load(), 0);
    EXPECT_EQ (e().statusText, "PAGE SYNT");
    EXPECT_EQ (e().statusFrames, 30);

    press ("pageBtn");
    // The button steps on from the current page, here from 0 to 1, while FUNCTION opens the LFO
    // page instead.
    EXPECT_EQ (p().synthPage.load(), 1);
    pressWithFunction ("pageBtn");
    EXPECT_TRUE (e().lfoPageOpen);
    EXPECT_TRUE (p().globalPageShown.load());
    EXPECT_EQ (e().statusText, "LFO EDIT: TRACK 1");

    // The bar LEDs choose the step page.
    press ("exitBtn");
    click (e(), centreOf (e(), "barLed2"));
    EXPECT_EQ (p().shownPage.load(), 1);
}

TEST_F (PanelButtonsTest, ArrowsAndEnterWithoutAPage)
{
    p().gridEdit.store (true);
    press ("rightBtn");
    EXPECT_EQ (p().selectedTrack.load(), 1);
    press ("leftBtn");
    press ("leftBtn");
    // From track 1 the two presses go to 0 and then around to 15.
    EXPECT_EQ (p().selectedTrack.load(), 15);

    auto& track = p().patternBank[(size_t) p().currentPattern].tracks[15];
    track.length = 64;
    press ("upBtn");
    // 64 is the upper limit, so UP has no effect there, and DOWN then gives 63.
    EXPECT_EQ (track.length, 64u);
    press ("downBtn");
    EXPECT_EQ (track.length, 63u);

    p().padPlayMask.store (0);
    press ("enterBtn");
    // ENTER plays the selected track, which is still index 15.
    EXPECT_EQ (p().padPlayMask.load(), 1u << 15);

    // A held step: LEFT and RIGHT nudge its micro-timing, by 6 with FUNCTION.
    e().heldStep = 2;
    e().functionLatched = true;
    press ("rightBtn");
    EXPECT_EQ (track.steps[2].micro, 6);
    // The step was empty; nudging it also switches it on, so the timing offset has a step to act
    // on.
    EXPECT_EQ (track.steps[2].on, 1) << "the nudge used the hold";
    EXPECT_EQ (e().statusText, "S3 MICRO +6/24");
    e().heldStep = -1;
}

TEST_F (PanelButtonsTest, ClipboardUnderThePointerCopiesAndPastesAStep)
{
    p().gridEdit.store (true);
    auto& track = p().patternBank[(size_t) p().currentPattern].tracks[0];
    track.steps[1].on = 1;
    track.steps[1].probability = 40;
    // centreOf gives component coordinates, but the clipboard calls work in frame units.
    const auto at = [this] (const char* name)
    { return e().toFramePoint (centreOf (e(), name)); };

    EXPECT_TRUE (e().copyPasteUnderPointer ('c', at ("step2")));
    EXPECT_EQ (e().flashElement, "step2");
    EXPECT_EQ (e().flashColour, juce::Colour (0xfffd4633u));
    EXPECT_TRUE (e().copyPasteUnderPointer ('v', at ("step7")));
    // The step's settings travel with it: the probability of 40 from index 1 arrives at index 6.
    EXPECT_EQ (track.steps[6].probability, 40);
    EXPECT_EQ (e().flashColour, juce::Colour (0xff3fd06au));

    // data1 is a knob and holds nothing to copy, so the call returns false and the status line
    // lists the valid targets.
    EXPECT_FALSE (e().copyPasteUnderPointer ('c', at ("data1")));
    EXPECT_EQ (e().statusText, "POINT AT A STEP, A PAGE LED, A TRACK CELL OR A PATTERN KEY");

    // clipTargetAt writes its answer into these three and returns whether there is a target. For a
    // track cell the number is in t, 8 + 2 = 10 for mute3; for a page LED it is in index.
    veldo::ClipKind kind {};
    int index = 0, t = 0;
    ASSERT_TRUE (e().clipTargetAt (at ("mute3"), kind, index, t));
    EXPECT_EQ (kind, veldo::ClipKind::track);
    EXPECT_EQ (t, 10);
    ASSERT_TRUE (e().clipTargetAt (at ("barLed3"), kind, index, t));
    EXPECT_EQ (kind, veldo::ClipKind::page);
    EXPECT_EQ (index, 2);
    e().muteModeOn = true;
    // In mute mode the step keys mute tracks, so they no longer count as steps to copy.
    EXPECT_FALSE (e().clipTargetAt (at ("step2"), kind, index, t));
}

TEST_F (PanelButtonsTest, HoverAndPressHighlightFollowThePointer)
{
    e().mouseMove (mouseEventAt (e(), centreOf (e(), "play")));
    EXPECT_EQ (e().hoverElement, "play");
    e().mouseMove (mouseEventAt (e(), centreOf (e(), "level")));
    EXPECT_EQ (e().hoverElement, "") << "a knob is not pressable";
    e().mouseMove (mouseEventAt (e(), centreOf (e(), "stop")));
    e().mouseExit (mouseEventAt (e(), {}));
    EXPECT_EQ (e().hoverElement, "");

    pressDown ("soloBtn");
    EXPECT_EQ (e().pressedElement, "soloBtn");
    e().mouseUp (mouseEventAt (e(), centreOf (e(), "soloBtn")));
    EXPECT_EQ (e().pressedElement, "");
}

TEST_F (PanelButtonsTest, TheMachineWheelStepsThroughTheCategoryAndWraps)
{
    const int track = 0;
    const auto list = veldo::machinesForTrackCategory (veldo::trackCategoryOfTrack (track));
    // With a single machine the first and last entries would be the same and wrapping could not be
    // seen.
    ASSERT_GE (list.size(), 2u);
    // Starting on the last entry makes one step forward wrap to the first, and one step back
    // return to the last.
    p().setTrackMachine (track, list.back());
    p().serviceAndRefresh();
    e().selectMachineByWheel (1);
    // The change is read after this call, as after every machine change in this test.
    p().serviceAndRefresh();
    EXPECT_EQ (p().trackMachine[0].load(), list.front());
    EXPECT_TRUE (e().statusText.startsWith ("MACHINE: " + juce::String (veldo::machineDef (list.front()).code))) << e().statusText;
    e().selectMachineByWheel (-1);
    p().serviceAndRefresh();
    EXPECT_EQ (p().trackMachine[0].load(), list.back());
}

TEST_F (PanelButtonsTest, LearnModePressesNameTheControlByItsCaption)
{
    p().setMidiLearnMode (true);
    press ("keyBtn");
    EXPECT_EQ (e().statusText, "LEARN KEY");
    EXPECT_EQ (p().getMidiLearnTarget(), "keyBtn");
    // In learn mode the press only chooses the learn target; the button's own action must not run.
    EXPECT_FALSE (p().keyMode.load()) << "learning does not press";

    press ("data3");
    EXPECT_EQ (e().statusText, "C TURN CC");
    // Knobs are learned by index, so data3 is 2 and its caption is C.
    EXPECT_EQ (p().knobLearn.load(), 2);

    // A press of a learned control runs it.
    e().syntheticPress = true;
    // Learn mode is still on, yet the synthetic press runs the button, so a control can be
    // operated by MIDI while learning. The flag is reset straight after so that later presses
    // count as the user's again.
    press ("keyBtn");
    e().syntheticPress = false;
    EXPECT_TRUE (p().keyMode.load());
}

} // namespace
} // namespace veldo::test
