// Where the pattern is written: step keys (toggle on release, holds, Ctrl
// multi-holds, swipes, ACCENT and SLIDE, LIVE PLAY, pattern pick and chain),
// parameter locks by holding steps while turning knobs, knob drags, the BPM
// drag on the screen, double clicks and clearing locks under the pointer.

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "model/LockParam.h"
#include "model/Pattern.h"
#include "ui/perso/TrackDef.h"

#include <cmath>

namespace veldo::ui::perso
{

namespace
{

// Turns presses, drags and releases into pattern edits and parameter changes. A press records
// where the gesture starts (pressStepKey sets heldStep, pressKnob the start value), mouseDrag
// interprets the movement, and releaseStepsAndKnobs decides what an unused hold does. heldStep,
// multiHold with heldStepMask, holdEdited and stepSwiped tie these together: a hold that has set a
// lock or painted steps must not also toggle its step. Pattern writes go through processor calls
// such as editPattern and setStepLock, while patternBank is read directly to choose an edit.
constexpr int lockFrames = 40;

/** The lock the knob shows on a held step: only these pages look one up. */
bool pageShowsLock (int page, int lockId)
{
    switch (page)
    {
        // Page 0 covers locks 0 to 7, page 1 covers 8 to 10 and page 2 covers 11 and 12. For other
        // pairs knobDragStartValue gives the parameter even if the step holds a lock.
        case 0:
            return lockId >= 0 && lockId <= 7;
        case 1:
            return lockId == 8 || lockId == 9 || lockId == 10;
        case 2:
            return lockId == 11 || lockId == 12;
        default:
            return false;
    }
}

} // namespace

//==============================================================================
// Queries

int SkinEditor::countHeldSteps() const
{
    // 0 during a plain hold, since the mask counts for Ctrl holds alone. turnKnob relies on that
    // and then uses heldStep.
    return multiHold ? juce::countNumberOfBits ((juce::uint32) heldStepMask) : 0;
}

int SkinEditor::screenKnobAt (juce::Point<float> framePoint) const
{
    for (int k = 0; k < 8; ++k)
    {
        const auto& area = screenKnobAreas[(size_t) k];
        // An empty area must be skipped before growing: with the 3-unit margin it would become a 6
        // by 6 target. Where grown areas overlap, the lower knob number wins.
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            continue;
        const juce::Rectangle<float> grown (area.getX() - 3.0f, area.getY() - 3.0f, juce::jmax (0.0f, area.getWidth() + 6.0f),
            juce::jmax (0.0f, area.getHeight() + 6.0f));
        if (grown.contains (framePoint))
            return k;
    }
    return -1;
}

bool SkinEditor::isPressedKnob (int knob) const
{
    return knobDragIndex == knob || (pressedKnob != nullptr && juce::String (pressedKnob->name) == "data" + juce::String (knob + 1));
}

bool SkinEditor::lockParamAvailable (int lockParam) const
{
    if ((lockParam == 20 || lockParam == 21) && !processor.fxMode.load())
        return false;
    if (lockParam >= 22 && lockParam <= 24 && !processor.lfoMode.load())
        return false;
    return true;
}

// Normalised value from which a drag starts and which the screen shows. -1 means the knob has
// nothing to turn, and mouseDrag then ignores the movement. A held step's lock comes first;
// without a held step, Ctrl selects the pattern value; otherwise the parameter is read.
float SkinEditor::knobDragStartValue (int knob) const
{
    if (scalePageOpen)
    {
        const auto& track = selectedPatternTrack();
        // Inverse of the mapping in turnKnob: a length of 16 gives 15 / 63 = 0.238, which turns
        // back into 16, so both must change together. Speed codes above 3 are capped at 1.
        if (knob == 0)
            return (float) (veldo::clampedLength (track) - 1) / 63.0f;
        if (knob == 1)
            return juce::jmin (1.0f, (float) (int) track.speed / 3.0f);
        return -1.0f;
    }

    const auto id = processor.knobParamIdForSelectedTrack (knob);
    if (id.isEmpty())
        return -1.0f;

    const auto binding = processor.getKnobBinding (knob);
    const bool trackPage = processor.masterFxPage.load() < 0 && !processor.globalPageShown.load();
    if (const auto* step = stepRecord())
    {
        if (trackPage && binding.literalId.isEmpty() && pageShowsLock (processor.synthPage.load(), binding.lockId))
            for (int i = 0; i < juce::jmin<int> (step->lockCount, veldo::kMaxStepLocks); ++i)
                if (step->locks[(size_t) i].param == binding.lockId)
                    return step->locks[(size_t) i].value;
    }
    else if (ctrlHeld && heldStep < 0 && binding.literalId.isEmpty() && binding.lockId >= 0)
    {
        if (const float v = processor.getPatternTrackValue (selectedTrackIndex(), binding.lockId); v >= 0.0f)
            return v;
    }
    return parameterNormalised (id);
}

float SkinEditor::levelDragStartValue() const
{
    if (ctrlHeld && heldStep < 0)
        if (const float v = processor.getPatternTrackValue (selectedTrackIndex(), levelLockIndex); v >= 0.0f)
            return v;
    return parameterNormalised (veldo::trackParamIdLevel (selectedTrackIndex()));
}

//==============================================================================
// Step keys

void SkinEditor::pressStepKey (int key, const juce::MouseEvent& event)
{
    auto& p = processor;
    if (key < 0 || key > 15)
        return;
    const bool ctrl = event.mods.isCommandDown();
    const int track = selectedTrackIndex();

    // 1 and 2. Bank pick: the keys pick, or with Ctrl chain, patterns of the bank.
    if (p.bankPickOn.load())
    {
        const int bank = juce::jlimit (0, 7, p.bankIndex.load());
        if (ctrl)
        {
            showStatus (p.appendToChain (bank * 16 + key), 45);
            return;
        }
        const int pattern = juce::jlimit (0, 15, key) + bank * 16;
        p.selectPattern (pattern);
        // After selectPattern, a pendingPattern equal to the request means the switch is queued
        // for the pattern end; otherwise the message names the pattern that is now current.
        if (p.pendingPattern != pattern)
            showStatus ("PATTERN " + veldo::patternName (p.currentPatternIndex()), 45);
        else
            showStatus ("NEXT " + veldo::patternName (pattern) + " AT PATTERN END", 45);
        return;
    }

    // 3. LIVE PLAY: the sixteen keys play (or with FUNCTION select) the sixteen tracks.
    if (!p.gridEdit.load())
    {
        if (functionLatched)
        {
            p.selectedTrack.store (key);
            functionLatched = false;
            showStatus ("TRACK " + juce::String (veldo::trackDef (key).code), 45);
        }
        else
        {
            p.padPlayMask.fetch_or (1u << key);
        }
        return;
    }

    // 4. GRID EDIT.
    const int s = p.stepIndexOnPage (key);
    if (s >= veldo::kMaxPatternSteps)
        return;
    const auto stepText = "STEP " + juce::String (s + 1);

    if (functionLatched)
    {
        // Resets the step's attributes and locks but leaves its on flag alone, so an active step
        // stays active. The return below starts no hold for this key.
        p.editPattern (-1, [track, s] (veldo::Pattern& pattern)
            {
            auto& step = pattern.tracks[(size_t) track].steps[(size_t) s];
            step.micro = 0;
            step.slide = step.mute = step.accent = 0;
            step.condition = veldo::TrigCondition::always;
            step.probability = 100;
            step.ratchet = 1;
            step.lockCount = 0; });
        showStatus (stepText + " CLEARED", 45);
        return;
    }

    if (ctrl)
    {
        if (!multiHold)
            heldStepMask = 0;
        const auto bit = (std::uint16_t) (1u << key);
        if ((heldStepMask & bit) != 0)
        {
            heldStepMask = (std::uint16_t) (heldStepMask & ~bit);
            if (heldStepMask == 0)
            {
                multiHold = false;
                heldStep = -1;
                showStatus ("STEP RELEASED", 45);
                return;
            }
            // heldStep must stay one of the masked keys because the status line and turnKnob use
            // it: with keys 2 and 5 held, removing 2 moves it to 5, the lowest left.
            if (heldStep == key)
                for (int k = 0; k < 16; ++k)
                    if ((heldStepMask & (1u << k)) != 0)
                    {
                        heldStep = k;
                        break;
                    }
            showStatus (juce::String (countHeldSteps()) + " STEPS HELD", 45);
            return;
        }
        heldStepMask = (std::uint16_t) (heldStepMask | bit);
        multiHold = true;
        if (heldStep < 0)
            heldStep = key;
        // Marks the hold as used, so releasing the mouse does not toggle the step; multiHold then
        // keeps heldStep alive past the release.
        holdEdited = true;
        const int count = countHeldSteps();
        showStatus (count == 1 ? stepText + " HELD -- TURN A KNOB, EXIT TO RELEASE" : juce::String (count) + " STEPS HELD -- TURN A KNOB", 45);
        return;
    }

    // A plain press: the hold starts; the release toggles unless the hold is used.
    heldStep = key;
    holdEdited = stepSwiped = false;
    auto& patternTrack = p.patternBank[(size_t) p.currentPatternIndex()].tracks[(size_t) track];
    // A swipe writes the opposite of this step's state, fixed here because paintStep later changes
    // the step itself.
    swipeValue = patternTrack.steps[(size_t) s].on == 0;
    // Pressing beyond the end extends the track: with a length of 16, step 20 (s = 19) makes it
    // 20. This happens at the press, whatever the release does.
    if (veldo::clampedLength (patternTrack) <= s)
        p.editPattern (-1, [track, s] (veldo::Pattern& pattern)
            { pattern.tracks[(size_t) track].length = (std::uint32_t) (s + 1); });

    if (accentMode)
    {
        showStatus (p.setStepAttribute (track, s, veldo::StepAttribute::accent, 0), 45);
    }
    else if (slideMode)
    {
        // Filled by the lambda and read right after, so editPattern has to run the lambda before
        // it returns. Slide mode also switches the step on.
        bool slideOn = false;
        p.editPattern (-1, [track, s, &slideOn] (veldo::Pattern& pattern)
            {
            auto& step = pattern.tracks[(size_t) track].steps[(size_t) s];
            step.on = 1;
            step.slide = step.slide != 0 ? 0 : 1;
            slideOn = step.slide != 0; });
        showStatus (stepText + (slideOn ? " SLIDE" : " JUMP"), 45);
    }
}

void SkinEditor::paintStep (int key)
{
    auto& p = processor;
    const int s = p.stepIndexOnPage (key);
    if (key < 0 || key > 15 || s >= veldo::kMaxPatternSteps)
        return;
    const int track = selectedTrackIndex();
    const auto& patternTrack = p.patternBank[(size_t) p.currentPatternIndex()].tracks[(size_t) track];
    // Growing and flipping are separate: a step past the end may already be on and need just the
    // longer length. With neither due, the return below spares an edit for repeated drag events
    // over one key.
    const bool grow = swipeValue && s >= veldo::clampedLength (patternTrack);
    const bool flip = (patternTrack.steps[(size_t) s].on != 0) != swipeValue;
    if (!grow && !flip)
        return;

    const bool value = swipeValue;
    p.editPattern (-1, [track, s, grow, flip, value] (veldo::Pattern& pattern)
        {
        auto& t = pattern.tracks[(size_t) track];
        if (grow)
            t.length = (std::uint32_t) (s + 1);
        if (flip)
        {
            // Painting a step off also drops its locks; painting it on leaves the lock list as it
            // is.
            t.steps[(size_t) s].on = value ? 1 : 0;
            if (!value)
                t.steps[(size_t) s].lockCount = 0;
        } });
    repaintStep (s);
}

// Ends the running gesture. The toggle decision reads heldStep, accentMode and stepSwiped, so
// their resets have to stay below it.
void SkinEditor::releaseStepsAndKnobs (const juce::MouseEvent&)
{
    auto& p = processor;
    allTracksGesture = false;
    tempoDrag = false;
    knobDragIndex = -1;
    p.knobGestureSnapshot.reset();
    p.knobGesturePattern = -1;

    const bool stepWasHeld = heldStep >= 0;
    if (stepWasHeld && !holdEdited && !stepSwiped && !accentMode && !slideMode)
    {
        const int track = selectedTrackIndex();
        const int s = p.stepIndexOnPage (heldStep);
        if (s < veldo::kMaxPatternSteps)
        {
            bool pitched = false;
            // With a note key down in key mode, the release writes that note as a pitch lock
            // instead of toggling; note 64 is reported as PITCH 4, counted from 60. If the lock is
            // refused, the ordinary toggle follows.
            if (p.keyMode.load() && keyModeKeysDown != 0 && keyModeLastNote >= 0)
            {
                pitched = p.setStepPitchLockFromNote (track, s, keyModeLastNote);
                if (pitched)
                    showStatus ("S" + juce::String (s + 1) + " PITCH " + juce::String (keyModeLastNote - 60), 45);
            }
            if (!pitched)
                p.toggleStepOnPage (track, heldStep, -1.0f);
            p.syncPatternToSequencer();
            repaintStep (s);
        }
    }

    if (stepWasHeld)
        accentMode = false;
    if (pressedKnob != nullptr)
        functionLatched = false;
    // A Ctrl hold outlives the mouse button, so a later knob turn can still write to the held
    // keys.
    if (!multiHold)
        heldStep = -1;
    stepSwiped = false;
    pressedKnob = nullptr;
}

//==============================================================================
// Knobs

juce::String SkinEditor::applyToAllTracks (int knob)
{
    // Builds the status text, with the number of tracks the move reaches; the values themselves
    // change in mouseDrag. A literal parameter is not held per track, so it gets no count.
    const auto binding = processor.getKnobBinding (knob);
    const auto label = processor.getKnobLabel (knob);
    juce::String text;
    if (binding.literalId.isNotEmpty())
    {
        text = "ALL: " + label + " IS GLOBAL";
    }
    else
    {
        text = "ALL: " + juce::String (processor.countKnobMoveTracks (knob, valuesBeforeGesture.data())) + "/16 TRACKS";
        if (processor.synthPage.load() == 0)
            text += " (SAME MACHINE)";
    }
    return text + "  " + label;
}

void SkinEditor::pressKnob (int knob, const SkinElement* element, const juce::MouseEvent& event)
{
    auto& p = processor;
    ctrlHeld = event.mods.isCommandDown();
    shiftHeld = event.mods.isShiftDown() || isShiftHeld();

    // Consuming FUNCTION here, ahead of the test below, keeps this press from becoming an
    // all-tracks gesture through the latch.
    if (knob == 7 && functionLatched && p.isRetrigKnobShown())
    {
        functionLatched = false;
        p.rtimShown.exchange (true);
    }

    if (knob >= 0)
    {
        const bool allMode = p.allTracksMode.load();
        // FUNCTION, Shift or the all-tracks mode widens the turn to the other tracks. The mode
        // gives way while a step is held, and Ctrl without a held step overrides all three because
        // it edits the pattern value.
        const bool all = (functionLatched || shiftHeld || (allMode && heldStep < 0)) && !(ctrlHeld && heldStep < 0);
        if (all)
        {
            allTracksGesture = true;
            if (!allMode)
                functionLatched = false;
            // The start values are needed first: applyToAllTracks reads them for its count, and
            // mouseDrag passes them on with one shared offset.
            p.readKnobValuesAllTracks (valuesBeforeGesture.data(), knob);
            p.snapshotPatternForKnobMove();
            showStatus (applyToAllTracks (knob), 45);
        }
    }

    if (element == nullptr)
        knobDragIndex = knob;
    else
        pressedKnob = element;
    dragStartY = dragLastY = event.y;

    if (knob >= 0)
        dragStartValue = knobDragStartValue (knob);
    else if (element != nullptr && juce::String (element->name) == "level")
        dragStartValue = levelDragStartValue();
    else
        dragStartValue = parameterNormalised ("master_gain");
}

void SkinEditor::turnKnob (int knob, float value, bool stepsHeld)
{
    auto& p = processor;
    value = juce::jlimit (0.0f, 1.0f, value);
    const int track = selectedTrackIndex();

    // The SCALE page: length and speed. A length change keeps whatever speed
    // the track has (3/4X and 3/2X too); only knob 2 chooses a speed.
    if (scalePageOpen)
    {
        const auto& patternTrack = selectedPatternTrack();
        // Maps 0 to 1 onto 1 to 64 steps: 0.238 * 63 = 15, plus 1 is 16. The second knob maps onto
        // speed codes 0 to 3 in the same way, without the offset.
        if (knob == 0)
            showStatus (p.setTrackLength (track, (int) std::nearbyint (value * 63.0f) + 1), 30);
        else if (knob == 1)
            showStatus (p.setTrackLengthAndSpeed (track, veldo::clampedLength (patternTrack), (int) std::nearbyint (value * 3.0f)), 30);
        return;
    }

    const auto binding = p.getKnobBinding (knob);
    auto* param = p.parameterTree.getParameter (p.knobParamIdForSelectedTrack (knob));
    const bool patternValue = ctrlHeld && heldStep < 0;

    // A literal parameter (a master effect, the LFO choice) is never locked.
    if (binding.literalId.isNotEmpty())
    {
        const juce::String what = p.masterFxPage.load() >= 0 ? "MASTER FX" : "LFO CHOICE";
        if (stepsHeld || p.recordArmed.load() || patternValue)
            showStatus (what + (patternValue ? ": NO PATTERN LOCK" : ": NO STEP LOCK"), lockFrames);
        setParameterWithGesture (param, value);
        return;
    }

    const int lock = binding.lockId;
    if (lock < 0 || lock >= veldo::kLockParamCount)
    {
        setParameterWithGesture (param, value);
        return;
    }

    // These notices do not stop the turn: the value is still written below, although the section
    // is off.
    if ((lock == 20 || lock == 21) && !p.fxMode.load())
        showStatus ("MASTER FX OFF -- PRESS GLOBAL", lockFrames);
    else if (lock >= 22 && lock <= 24 && !p.lfoMode.load())
        showStatus ("LFO OFF -- PRESS LFO", lockFrames);

    // The early return leaves the parameter itself untouched; the same holds for the step-lock
    // branch below.
    if (patternValue)
    {
        p.setPatternTrackValue (track, lock, value);
        return;
    }

    if (stepsHeld && heldStep >= 0)
    {
        bool full = false;
        if (countHeldSteps() > 1)
        {
            // setStepLock stands left of || so that it runs for each held key; with full first,
            // short-circuiting would skip the keys after the first full step.
            for (int key = 0; key < 16; ++key)
                if ((heldStepMask & (1u << key)) != 0)
                    full = p.setStepLock (track, key, lock, value) == 2 || full;
            holdEdited = true;
        }
        else
        {
            // Results 0 and 2 mark the hold as used, even though 2 means the step has no room
            // left; otherwise a turn that found the step full would end in a toggle at release.
            const int result = p.setStepLock (track, heldStep, lock, value);
            if (result == 0 || result == 2)
                holdEdited = true;
            full = result == 2;
        }
        if (full)
            showStatus ("8 LOCKS MAX", lockFrames);
        repaintStep (p.stepIndexOnPage (heldStep));
        return;
    }

    const int live = p.recordLiveLock (track, lock, value);
    if (live == 2)
        showStatus ("8 LOCKS MAX", lockFrames);
    else if (live == 4)
        showStatus ("NO TRIG ON THIS STEP", lockFrames);
    else if (live == 0)
        holdEdited = true;
    setParameterWithGesture (param, value);
}

void SkinEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (dragScreenPage (event))
        return;

    auto& p = processor;
    if (tempoDrag)
    {
        if (auto* param = p.parameterTree.getParameter ("seq_bpm"))
        {
            // Each event adds the distance since the last one, so dragLastY must be updated after
            // it. Ten units up add 0.045 of the range, or 0.007 with Ctrl.
            const float factor = ctrlHeld ? 0.0007142857f : 0.0045454544f;
            setParameterWithGesture (param, juce::jlimit (0.0f, 1.0f, param->getValue() + (float) (dragLastY - event.y) * factor));
        }
        dragLastY = event.y;
        return;
    }

    if (knobDragIndex >= 0 || pressedKnob != nullptr)
    {
        dragLastY = event.y;
        if (dragStartValue < 0.0f)
            return;
        // Measured from the press, so clamping at an end does not shift the origin. 180 units span
        // the full range: a start of 0.5 and 45 units up give 0.75.
        const float value = juce::jlimit (0.0f, 1.0f, dragStartValue + (float) (dragStartY - event.y) / 180.0f);
        const juce::String name = pressedKnob != nullptr ? juce::String (pressedKnob->name) : juce::String();
        const int knob = knobDragIndex >= 0 ? knobDragIndex : (name.startsWith ("data") ? name.getTrailingIntValue() - 1 : -1);
        const int track = selectedTrackIndex();

        if (knob >= 0)
        {
            // The offset is taken after clamping, so from a start of 0.9 even a long upward drag
            // passes at most 0.1.
            if (allTracksGesture)
                p.moveKnobOnSelectedTracks (knob, valuesBeforeGesture.data(), value - dragStartValue);
            else
                turnKnob (knob, value, heldStep >= 0);
        }
        else if (name == "level")
        {
            if (ctrlHeld && heldStep < 0)
                p.setPatternTrackValue (track, levelLockIndex, value);
            else
                setParameterWithGesture (p.parameterTree.getParameter (veldo::trackParamIdLevel (track)), value);
        }
        else if (name == "master")
        {
            setParameterWithGesture (p.parameterTree.getParameter ("master_gain"), value);
        }
        repaintAll();
        return;
    }

    // A swipe across the step keys paints the opposite of the held step's state.
    if (heldStep >= 0)
    {
        const auto* element = pressableElementAt (toFramePoint (event.position));
        if (element == nullptr || element->kind != SkinElement::StepKey)
            return;
        const int key = juce::String (element->name).getTrailingIntValue() - 1;
        // The swipe begins when the pointer reaches another key. The held key is painted then too,
        // because stepSwiped cancels its toggle at release.
        if (!stepSwiped)
        {
            if (key == heldStep)
                return;
            stepSwiped = true;
            paintStep (heldStep);
        }
        paintStep (key);
    }
}

void SkinEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto* element = hitElement (toFramePoint (event.position).x, toFramePoint (event.position).y);
    if (element == nullptr)
        return;
    const juce::String name (element->name);
    auto& p = processor;
    if (name.startsWith ("data"))
    {
        const int knob = name.getTrailingIntValue() - 1;
        // stepsHeld is false, so the reset to the default bypasses the step-lock branch of
        // turnKnob even while a step is held.
        if (auto* param = p.parameterTree.getParameter (p.knobParamIdForSelectedTrack (knob)))
            turnKnob (knob, param->getDefaultValue(), false);
    }
    else if (name == "level" || name == "master")
    {
        auto* param = p.parameterTree.getParameter (name == "level" ? veldo::trackParamIdLevel (selectedTrackIndex()) : juce::String ("master_gain"));
        if (param != nullptr)
            setParameterWithGesture (param, param->getDefaultValue());
    }
    else
    {
        return;
    }
    repaintAll();
}

//==============================================================================
// Clearing locks under the pointer

bool SkinEditor::clearLocksUnderPointer (juce::Point<float> framePoint)
{
    auto& p = processor;
    int knob = screenKnobAt (framePoint);
    if (knob < 0)
        if (const auto* e = hitElement (framePoint.x, framePoint.y); e != nullptr && juce::String (e->name).startsWith ("data"))
            knob = juce::String (e->name).getTrailingIntValue() - 1;
    if (knob >= 0)
    {
        // A knob's lock is cleared on one step, so a held step is needed to say which.
        if (heldStep < 0)
        {
            showStatus ("HOLD A STEP, THEN SHIFT + DELETE ON THE KNOB", 45);
            return false;
        }
        showStatus (p.clearParamLocks (selectedTrackIndex(), knob, p.stepIndexOnPage (heldStep)), 45);
        return true;
    }

    VeldoAudioProcessor::ClipKind kind {};
    int index = 0, track = -1;
    if (!clipTargetAt (framePoint, kind, index, track))
    {
        showStatus ("POINT AT A STEP, A PAGE LED, A TRACK CELL, A PATTERN KEY OR A KNOB", 45);
        return false;
    }
    // The track under the pointer becomes the selected one before clearLocks runs, which is passed
    // the kind and index but no track.
    if (track >= 0)
        p.selectedTrack.store (juce::jmin (track, 15));
    showStatus (p.clearLocks (kind, index), 45);
    return true;
}

} // namespace veldo::ui::perso
