// Step keys, parameter locks and knobs driven by presses, drags and releases
// at element centres: what lands in the current pattern and in the
// parameters.

#include "PanelTestSupport.h"

#include "model/Pattern.h"

namespace veldo::test
{
namespace
{

using Mods = juce::ModifierKeys;

// Opens an editor on a live processor and drives it through its own mouse handlers, so a test
// covers the hit test, the gesture and the stored result together. Expectations read the
// processor's pattern and parameters directly, or the editor's status text and hold state.
class StepKeysTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        makeProcessor();
        openEditor();
        // With grid edit on, a step key edits the pattern. With it off, the same press plays a pad
        // and leaves the step alone, as the live play test below relies on.
        processor->gridEdit.store (true);
    }

    VeldoAudioProcessor& p() { return *processor; }
    SkinEditor& e() { return *editor; }
    // The current pattern is looked up at each call and returned by reference, so a test can
    // prepare a step and later see what the editor wrote. Indices count from zero while key names
    // count from one: "step3" is step (2).
    veldo::PatternTrack& track (int t = 0) { return p().patternBank[(size_t) p().currentPatternIndex()].tracks[(size_t) t]; }
    veldo::Step& step (int s, int t = 0) { return track (t).steps[(size_t) s]; }

    // A press without its release leaves the key held, so a test can turn a knob in between. Pair
    // it with up(), which ends the hold.
    void down (const juce::String& name, Mods mods = Mods::leftButtonModifier) { e().mouseDown (mouseEventAt (e(), centreOf (e(), name), mods)); }
    void up (const juce::String& name) { e().mouseUp (mouseEventAt (e(), centreOf (e(), name))); }

    /** A drag of a knob element by dy pixels (negative is up). */
    void dragKnob (const juce::String& name, float dy, Mods mods = Mods::leftButtonModifier)
    {
        const auto from = centreOf (e(), name);
        drag (e(), from, from.translated (0.0f, dy), 6, mods);
    }

    // JUCE parameter values run from 0 to 1, so a drag distance can be compared as a fraction of
    // the knob's range.
    float normalised (const juce::String& id) { return p().parameterTree.getParameter (id)->getValue(); }

    /** The lock id data knob k edits on the page shown. */
    int lockOf (int knob) { return p().getKnobBinding (knob).lockId; }

    // Counts matches instead of stopping at the first, so a parameter locked twice on one step
    // shows up as 2. Entries at or past lockCount are not in use and are not read.
    static int lockCountFor (const veldo::Step& s, int lockId)
    {
        int n = 0;
        for (int i = 0; i < s.lockCount; ++i)
            n += s.locks[(size_t) i].param == lockId ? 1 : 0;
        return n;
    }
    // The -1 for a missing lock lies outside the 0 to 1 range, so it cannot pass for a stored
    // value.
    static float lockValue (const veldo::Step& s, int lockId)
    {
        for (int i = 0; i < s.lockCount; ++i)
            if (s.locks[(size_t) i].param == lockId)
                return s.locks[(size_t) i].value;
        return -1.0f;
    }
};

TEST_F (StepKeysTest, PressAndReleaseTogglesAStep)
{
    clickElement (e(), "step3");
    EXPECT_EQ (step (2).on, 1);
    // -1 means no step is held. A hold left over here would turn the next knob move into a lock.
    EXPECT_EQ (e().heldStep, -1);
    clickElement (e(), "step3");
    EXPECT_EQ (step (2).on, 0);

    // A key beyond the length grows the track at the press.
    track().length = 4;
    // Key 9 is index 8, so a track of 4 steps must grow to 9. The length is checked before the
    // release, which then does the toggling.
    down ("step9");
    EXPECT_EQ (track().length, 9u);
    up ("step9");
    EXPECT_EQ (step (8).on, 1);
}

TEST_F (StepKeysTest, HoldingAStepWhileTurningAKnobLocksItAndDoesNotToggleBack)
{
    const int lock = lockOf (0);
    ASSERT_GE (lock, 0);
    const auto id = p().knobParamIdForSelectedTrack (0);
    const float before = normalised (id);

    down ("step2");
    EXPECT_EQ (e().heldStep, 1);
    // The knob is turned by a direct call because the mouse is already busy holding the step key.
    e().turnKnob (0, 0.7f, true);
    EXPECT_EQ (step (1).on, 1) << "the lock turns the step on";
    EXPECT_NEAR (lockValue (step (1), lock), 0.7f, 1.0e-4f);
    EXPECT_FLOAT_EQ (normalised (id), before) << "the parameter stays";
    // While a step is held, a drag starts from its lock, so the next move continues from 0.7 and
    // does not jump to the parameter's own value.
    EXPECT_NEAR (e().knobDragStartValue (0), 0.7f, 1.0e-4f) << "the knob shows the lock";
    up ("step2");
    EXPECT_EQ (step (1).on, 1) << "not toggled back";
    EXPECT_EQ (e().heldStep, -1);

    // A second lock of the same parameter replaces the value.
    down ("step2");
    e().turnKnob (0, 0.2f, true);
    up ("step2");
    EXPECT_EQ (lockCountFor (step (1), lock), 1);
    EXPECT_NEAR (lockValue (step (1), lock), 0.2f, 1.0e-4f);
}

TEST_F (StepKeysTest, ANinthLockIsRefusedAndStoresNothing)
{
    const int lock = lockOf (0);
    ASSERT_EQ (lock, 0);
    // Ids 1 to 8 fill the eight places and leave out id 0, the knob's own. Were it among them, the
    // turn would replace a value and never need a ninth place.
    for (int other = 1; other <= 8; ++other)
        ASSERT_EQ (p().setStepLock (0, 3, other, 0.5f), 0) << other;
    ASSERT_EQ (step (3).lockCount, 8);

    down ("step4");
    e().turnKnob (0, 0.9f, true);
    EXPECT_EQ (e().statusText, "8 LOCKS MAX");
    EXPECT_EQ (e().statusFrames, 40);
    EXPECT_EQ (step (3).lockCount, 8);
    EXPECT_EQ (lockCountFor (step (3), lock), 0);
    up ("step4");
    EXPECT_EQ (step (3).on, 1) << "the refused turn still used the hold";
}

TEST_F (StepKeysTest, ASwipePaintsTheOppositeStateAndTheReleaseTogglesNothing)
{
    // Step index 4 starts on to tell painting from toggling: the swipe begins on an off step and
    // so paints on, which leaves this one on, where a toggle would turn it off.
    step (4).on = 1;
    drag (e(), centreOf (e(), "step3"), centreOf (e(), "step6"), 12);
    for (int s = 2; s <= 5; ++s)
        EXPECT_EQ (step (s).on, 1) << s;
    EXPECT_EQ (step (6).on, 0);

    // Swiping from an on step clears, locks and all.
    ASSERT_EQ (p().setStepLock (0, 3, 9, 0.4f), 0);
    // Index 2 is now on, so this swipe paints off. It ends at index 4, which is why index 5 keeps
    // its state.
    drag (e(), centreOf (e(), "step3"), centreOf (e(), "step5"), 12);
    for (int s = 2; s <= 4; ++s)
        EXPECT_EQ (step (s).on, 0) << s;
    EXPECT_EQ (step (3).lockCount, 0);
    EXPECT_EQ (step (5).on, 1);
}

TEST_F (StepKeysTest, StepKeysFollowTheShownPage)
{
    // On page 1 the first key stands for index 1 * 16 + 0 = 16, shown to the user as step 17. The
    // length of 32 below puts that step inside the track.
    p().shownPage.store (1);
    track().length = 32;
    down ("step1", Mods (Mods::leftButtonModifier | Mods::commandModifier));
    EXPECT_EQ (e().statusText, "STEP 17 HELD -- TURN A KNOB, EXIT TO RELEASE");
    up ("step1");
    // The Ctrl hold outlives the release of the key, so it has to be ended here before the next
    // click is tried on its own.
    e().pressExit();

    // With the function latched, a click resets the step's settings instead of toggling it:
    // probability returns to 100 and accent to 0.
    e().functionLatched = true;
    step (16).on = 1;
    step (16).probability = 30;
    step (16).accent = 1;
    clickElement (e(), "step1");
    EXPECT_EQ (e().statusText, "STEP 17 CLEARED");
    EXPECT_EQ (step (16).on, 1) << "clearing keeps the trig";
    EXPECT_EQ (step (16).probability, 100);
    EXPECT_EQ (step (16).accent, 0);
}

TEST_F (StepKeysTest, CtrlHoldsSeveralStepsThatATurnLocksTogether)
{
    // In JUCE the command modifier is the Ctrl key on Windows and Linux, and the Cmd key on macOS.
    const auto ctrl = Mods (Mods::leftButtonModifier | Mods::commandModifier);
    clickElement (e(), "step1", ctrl);
    EXPECT_EQ (e().statusText, "STEP 1 HELD -- TURN A KNOB, EXIT TO RELEASE");
    clickElement (e(), "step5", ctrl);
    EXPECT_EQ (e().statusText, "2 STEPS HELD -- TURN A KNOB");
    EXPECT_EQ (e().countHeldSteps(), 2);
    EXPECT_EQ (step (0).on, 0) << "the releases toggle nothing";

    // One turn writes the same value into both held steps, indices 0 and 4.
    e().turnKnob (0, 0.3f, true);
    EXPECT_NEAR (lockValue (step (0), lockOf (0)), 0.3f, 1.0e-4f);
    EXPECT_NEAR (lockValue (step (4), lockOf (0)), 0.3f, 1.0e-4f);
    writeSnapshot (snapshotOf (e()), "step-keys-multi-hold.png");

    // A Ctrl click on a step already held takes it out of the hold. heldStep then names the one
    // that remains, index 4, and removing that one ends the multiple hold.
    clickElement (e(), "step1", ctrl);
    EXPECT_EQ (e().statusText, "1 STEPS HELD");
    EXPECT_EQ (e().heldStep, 4);
    clickElement (e(), "step5", ctrl);
    EXPECT_EQ (e().statusText, "STEP RELEASED");
    EXPECT_FALSE (e().multiHold);
    EXPECT_EQ (e().heldStep, -1);
}

TEST_F (StepKeysTest, AccentAndSlideModesEditTheStepAtThePress)
{
    e().accentMode = true;
    clickElement (e(), "step2");
    EXPECT_EQ (step (1).on, 1);
    EXPECT_EQ (step (1).accent, 1);
    EXPECT_TRUE (e().statusText.endsWith ("ACCENT")) << e().statusText;
    EXPECT_FALSE (e().accentMode) << "ACCENT lasts one step";

    e().slideMode = true;
    clickElement (e(), "step3");
    EXPECT_EQ (e().statusText, "STEP 3 SLIDE");
    // In slide mode a second click moves the step from SLIDE to JUMP. It does not switch the step
    // off, and the mode stays on for further steps.
    clickElement (e(), "step3");
    EXPECT_EQ (e().statusText, "STEP 3 JUMP");
    EXPECT_EQ (step (2).on, 1);
    EXPECT_TRUE (e().slideMode);
}

TEST_F (StepKeysTest, LivePlayKeysPlayOrSelectTracks)
{
    p().gridEdit.store (false);
    // The mask is emptied first so that the check sees this press alone: key 6 sets bit 5.
    p().padPlayMask.store (0);
    clickElement (e(), "step6");
    EXPECT_EQ (p().padPlayMask.load(), 1u << 5);
    EXPECT_EQ (step (5).on, 0);
    e().functionLatched = true;
    // The latched function makes the key select a track instead of playing it: key 11 is track
    // index 10.
    clickElement (e(), "step11");
    EXPECT_EQ (p().selectedTrack.load(), 10);
    EXPECT_EQ (e().statusText, "TRACK RD");
}

TEST_F (StepKeysTest, AKnobDragSweepsTheRangeIn180Pixels)
{
    const auto id = p().knobParamIdForSelectedTrack (0);
    p().parameterTree.getParameter (id)->setValueNotifyingHost (0.25f);
    // The value is read back because a parameter may snap to its own steps, and the drag is
    // measured from where it really starts.
    const float start = normalised (id);
    // 90 of 180 pixels is half the range, so 0.25 becomes about 0.75. The later drag of 400 pixels
    // down would go far below zero and stops at 0.
    dragKnob ("data1", -90.0f);
    EXPECT_NEAR (normalised (id), start + 0.5f, 0.01f);
    EXPECT_NEAR (start, 0.25f, 0.01f);
    EXPECT_EQ (e().pressedKnob, nullptr);

    dragKnob ("data1", 400.0f);
    EXPECT_NEAR (normalised (id), 0.0f, 1.0e-4f) << "clamped";
}

TEST_F (StepKeysTest, TheScreenKnobsAndTheBpmFigureDragToo)
{
    // The screen drawing records where it drew them; a test places them.
    const auto* display = SkinEditor::findElement ("display");
    ASSERT_NE (display, nullptr);
    // The area is in frame units, like the display's row, and is converted to component pixels
    // before the mouse events are made.
    const juce::Rectangle<float> knobArea ((float) display->x + 200.0f, (float) display->y + 40.0f, 30.0f, 30.0f);
    e().screenKnobAreas[2] = knobArea;
    EXPECT_EQ (e().screenKnobAt (knobArea.getTopLeft().translated (-2.0f, -2.0f)), 2) << "grown by 3 units";
    EXPECT_EQ (e().screenKnobAt (knobArea.getTopLeft().translated (-4.0f, 0.0f)), -1);

    const auto id = p().knobParamIdForSelectedTrack (2);
    p().parameterTree.getParameter (id)->setValueNotifyingHost (0.1f);
    const float start = normalised (id);
    const auto from = e().toComponentPoint (knobArea.getCentre());
    e().mouseDown (mouseEventAt (e(), from, Mods::leftButtonModifier));
    EXPECT_TRUE (e().isPressedKnob (2));
    // Four moves of 9 pixels make 36, and 36 / 180 = 0.2 of the range.
    for (int i = 1; i <= 4; ++i)
        e().mouseDrag (mouseEventAt (e(), from.translated (0.0f, -9.0f * (float) i), Mods::leftButtonModifier, 1, from, true));
    e().mouseUp (mouseEventAt (e(), from.translated (0.0f, -36.0f)));
    EXPECT_NEAR (normalised (id), start + 0.2f, 0.01f);
    EXPECT_FALSE (e().isPressedKnob (2));

    // 22 pixels up on the BPM figure add a tenth of the tempo's range.
    e().screenKnobAreas = {};
    // The tempo figure has a slower drag than the knobs: 22 pixels for a tenth means 220 for the
    // full range.
    e().screenTempoArea = { (float) display->x + 10.0f, (float) display->y + 10.0f, 60.0f, 30.0f };
    auto* bpm = p().parameterTree.getParameter ("seq_bpm");
    bpm->setValueNotifyingHost (0.5f);
    const auto tempoAt = e().toComponentPoint (e().screenTempoArea.getCentre());
    drag (e(), tempoAt, tempoAt.translated (0.0f, -22.0f), 2);
    EXPECT_NEAR (bpm->getValue(), 0.6f, 0.002f);
}

TEST_F (StepKeysTest, ACtrlDragOnLevelWritesOnlyThePatternsLevel)
{
    const auto id = veldo::trackParamIdLevel (0);
    const float before = normalised (id);
    dragKnob ("level", -36.0f, Mods (Mods::leftButtonModifier | Mods::commandModifier));
    EXPECT_FLOAT_EQ (normalised (id), before);
    // 36 pixels add 0.2 to the level the track had before, capped at 1 in case it starts high. The
    // parameter itself must not move until the plain drag below.
    EXPECT_NEAR (p().getPatternTrackValue (0, 11), juce::jmin (1.0f, before + 0.2f), 0.01f);

    dragKnob ("level", -36.0f);
    EXPECT_NEAR (normalised (id), juce::jmin (1.0f, before + 0.2f), 0.01f);
}

TEST_F (StepKeysTest, TheScalePageKeepsTheTrackSpeedWhenTheLengthChanges)
{
    e().functionLatched = true;
    // With the function latched this button opens the scale page, where the first knob sets the
    // track's length and the second its speed.
    clickElement (e(), "barBtn");
    ASSERT_TRUE (e().scalePageOpen);

    track().speed = veldo::TrackSpeed::threeHalves;
    track().length = 16;
    // 400 pixels up is more than the full range from any start, so the length ends at its maximum
    // of 64.
    dragKnob ("data1", -400.0f);
    EXPECT_EQ (track().length, 64u);
    EXPECT_EQ (track().speed, veldo::TrackSpeed::threeHalves);
    EXPECT_EQ (e().statusText, "TRACK 1: 64 STEPS, SPEED 3/2X");
    EXPECT_EQ (e().statusFrames, 30);

    // Lengths run from 1 to 64, so half way is 0.5 * 63 = 31.5. Rounding a half to the even number
    // gives 32, and adding 1 gives 33.
    e().turnKnob (0, 0.5f, false);
    EXPECT_EQ (track().length, 33u) << "31.5 goes to the even 32";
    EXPECT_EQ (track().speed, veldo::TrackSpeed::threeHalves);

    // Only the speed knob chooses a speed: 1.5 goes to the even 2 (1X).
    e().turnKnob (1, 0.5f, false);
    EXPECT_EQ (track().speed, veldo::TrackSpeed::normal);
    EXPECT_EQ (track().length, 33u);
    // Speed is now choice 2 on a scale from 0 to 3, hence 2/3. The third knob has no use on this
    // page and reports -1.
    EXPECT_FLOAT_EQ (e().knobDragStartValue (1), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (e().knobDragStartValue (2), -1.0f);
}

TEST_F (StepKeysTest, FunctionDragMovesEveryTrackTakingPart)
{
    const auto id = p().knobParamIdForSelectedTrack (0);
    e().functionLatched = true;
    // The press uses up the latch and starts a gesture for all tracks. The release must end it and
    // drop the snapshot, or later drags would still see this one's state.
    down ("data1");
    EXPECT_TRUE (e().allTracksGesture);
    EXPECT_FALSE (e().functionLatched);
    EXPECT_TRUE (e().statusText.startsWith ("ALL: ")) << e().statusText;
    EXPECT_TRUE (e().statusText.contains ("/16 TRACKS (SAME MACHINE)  " + p().getKnobLabel (0))) << e().statusText;
    up ("data1");
    EXPECT_FALSE (e().allTracksGesture);
    EXPECT_EQ (p().knobGestureSnapshot, nullptr);
    juce::ignoreUnused (id);
}

TEST_F (StepKeysTest, LiteralAndSwitchedOffParametersSayWhy)
{
    p().masterFxPage.store (0);
    // A binding with a literal id names a parameter outside the step locks, so a turn with a step
    // held is refused and stores nothing.
    ASSERT_TRUE (p().getKnobBinding (0).literalId.isNotEmpty());
    e().heldStep = 0;
    e().turnKnob (0, 0.4f, true);
    EXPECT_EQ (e().statusText, "MASTER FX: NO STEP LOCK");
    EXPECT_EQ (step (0).lockCount, 0);
    e().heldStep = -1;
    p().masterFxPage.store (-1);

    // Lock 20 depends on FX mode and lock 23 on LFO mode. Lock 9 depends on neither and stays
    // available with both off.
    EXPECT_TRUE (e().lockParamAvailable (20));
    p().setFxMode (false);
    EXPECT_FALSE (e().lockParamAvailable (20));
    p().setLfoMode (false);
    EXPECT_FALSE (e().lockParamAvailable (23));
    EXPECT_TRUE (e().lockParamAvailable (9));
}

TEST_F (StepKeysTest, DoubleClickResetsTheParameterNotTheLock)
{
    const auto id = p().knobParamIdForSelectedTrack (2);
    auto* param = p().parameterTree.getParameter (id);
    ASSERT_NE (param, nullptr);
    // The value is moved away from its default first, since otherwise the reset would have nothing
    // to change. The limit keeps the sum within the 0 to 1 range.
    param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, param->getDefaultValue() + 0.3f));
    e().mouseDoubleClick (mouseEventAt (e(), centreOf (e(), "data3"), Mods::leftButtonModifier, 2));
    EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1.0e-4f);
}

TEST_F (StepKeysTest, ClearingLocksUnderThePointer)
{
    // The call expects frame units, so the element's centre in component pixels is converted
    // first.
    const auto at = [this] (const char* name)
    { return e().toFramePoint (centreOf (e(), name)); };
    // A knob alone does not say which step to clear, so without a held step the call returns false
    // and tells the user how to do it.
    EXPECT_FALSE (e().clearLocksUnderPointer (at ("data1")));
    EXPECT_EQ (e().statusText, "HOLD A STEP, THEN SHIFT + DELETE ON THE KNOB");

    ASSERT_EQ (p().setStepLock (0, 6, lockOf (0), 0.5f), 0);
    e().heldStep = 6;
    EXPECT_TRUE (e().clearLocksUnderPointer (at ("data1")));
    EXPECT_EQ (lockCountFor (step (6), lockOf (0)), 0);
    e().heldStep = -1;

    // An element that carries no locks returns false as well, with a message that lists the places
    // to point at.
    EXPECT_FALSE (e().clearLocksUnderPointer (at ("play")));
    EXPECT_EQ (e().statusText, "POINT AT A STEP, A PAGE LED, A TRACK CELL, A PATTERN KEY OR A KNOB");
}

} // namespace
} // namespace veldo::test
