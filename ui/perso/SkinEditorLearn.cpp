// Learned MIDI controls on the panel: notes and controllers that the user has
// learned on a control press and release it exactly as a left click would,
// the "level" and "master" knobs follow their controllers after soft
// takeover, the "wheel" turns the tempo, the swing or the SONG cell under the
// cursor, and learned data-knob controllers turn the eight data knobs as a
// drag would. The processor hands them over on the message thread.

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"

#include <cstdlib>

namespace veldo::ui::perso
{

void SkinEditor::executeControl (const juce::String& control, int kind, int value)
{
    const bool isController = kind == 2;
    const bool press = kind == 0 || (isController && value >= 64);

    // 1. Top-bar commands: FILL is held while pressed, the others fire on the press.
    if (control.startsWith ("bar:"))
    {
        if (barPressFill && barPressFill (control, press))
            return;
        if (press && barPresser)
            barPresser (control);
        return;
    }

    // 2. The two big knobs, after soft takeover.
    if (control == "level" || control == "master")
    {
        if (isController)
        {
            const auto id = control == "level" ? veldo::trackParamIdLevel (juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load()))
                                               : juce::String ("master_gain");
            if (auto* param = processor.parameterTree.getParameter (id))
            {
                const int cc = juce::jlimit (0, 127, value);
                if (processor.levelMasterPickup (control, cc))
                {
                    setParameterWithGesture (param, (float) cc / 127.0f);
                    processor.syncLevelMasterPickup (control);
                }
            }
        }
        repaintAll();
        return;
    }

    // 3. The wheel is a relative controller: 1..63 up, 65..127 down, 64 and 0 still.
    if (control == "wheel")
    {
        if (isController && value != 64)
        {
            const int cc = juce::jlimit (0, 127, value);
            turnControlByMidi (cc < 64 ? cc : cc - 128);
        }
        repaintAll();
        return;
    }

    // 4. Every other control: a press counts once, and only a release that
    // follows a press reaches the panel. A name the table lacks does nothing.
    if (findElement (control) == nullptr)
        return;
    if (press)
    {
        if (midiHeldControls.contains (control))
            return;
        midiHeldControls.add (control);
        pressControlByName (control, true);
    }
    else
    {
        if (!midiHeldControls.contains (control))
            return;
        midiHeldControls.removeString (control);
        pressControlByName (control, false);
    }
}

void SkinEditor::executeKnob (int knob, float value)
{
    if (knob < 0 || knob >= 8)
        return;
    value = juce::jlimit (0.0f, 1.0f, value);

    const bool shift = isShiftHeld();
    const bool stepHeld = heldStep >= 0;
    const bool allTracks = !stepHeld && !ctrlHeld && (processor.allTracksMode.load() || functionLatched || shift);
    const bool patternValue = !stepHeld && ctrlHeld;

    if (!scalePageOpen)
    {
        if (!processor.dataKnobPickup (knob, value, heldStep, patternValue))
        {
            // The knob has not caught up yet; the held step counts as used so
            // that its release does not toggle it.
            if (stepHeld)
                holdEdited = true;
            repaintAll();
            return;
        }
    }
    else
    {
        processor.setPickupLast (knob, value);
    }

    if (allTracks)
    {
        processor.setKnobValueOnSelectedTracks (knob, value);
        processor.syncDataKnobPickup (knob, -1, false);
    }
    else
    {
        turnKnob (knob, value, stepHeld);
        if (!scalePageOpen)
            processor.syncDataKnobPickup (knob, heldStep, patternValue);
    }
    repaintAll();
}

void SkinEditor::pressControlByName (const juce::String& control, bool down)
{
    // Names come from learn and shortcut files: one the table lacks does
    // nothing. The row itself goes to the dispatcher, so that rows without a
    // place on the panel (ALT, LFO, BANK) act as well as those a click reaches.
    const auto* element = findElement (control);
    if (element == nullptr)
        return;

    const auto centre = elementCentre (*element);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, this, this, now, centre, now, 1, false);

    const bool wasSynthetic = syntheticPress;
    syntheticPress = true;
    if (pressedByName)
        pressedByName (*element, down);
    pressElement (*element, event, down);
    syntheticPress = wasSynthetic;
}

void SkinEditor::turnControlByMidi (int delta)
{
    if (delta == 0)
        return;

    if (songPageOpen)
    {
        for (int i = 0; i < std::abs (delta); ++i)
        {
            processor.adjustSongRowField (songCursorRow, songColumnAtCursor(), delta > 0 ? 1 : -1);
            moveSongCursor (0);
        }
        return;
    }

    const juce::String id (swingMode ? "seq_swing" : "seq_bpm");
    auto* param = processor.parameterTree.getParameter (id);
    if (param == nullptr)
        return;

    const auto& range = param->getNormalisableRange();
    const float step = swingMode ? 0.5f : 1.0f;
    const float current = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue()));
    const float target = juce::jlimit (range.start, range.end, current + (float) delta * step);
    setParameterWithGesture (param, range.convertTo0to1 (target));
}

void SkinEditor::toggleMidiLearnMode()
{
    processor.setMidiLearnMode (!processor.midiLearnMode);
    showStatus (processor.midiLearnMode ? "MIDI LEARN" : "LEARN OFF", 45);
    repaintAll();
}

} // namespace veldo::ui::perso
