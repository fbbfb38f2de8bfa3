#pragma once

#include "engine/VeldoAudioProcessor.h"

/** What the panel editor implements so that the processor can hand it learned
    MIDI controls: the editor presses the named control or turns the data knob
    exactly as a click or a drag would. The editor stores its implementation in
    the processor's midiExecutor in its constructor and clears it in its
    destructor. The processor calls both operations only on the message thread,
    from its 25 ms timer, and expects no result. */
struct VeldoAudioProcessor::ExecuteurMidi
{
    virtual ~ExecuteurMidi() = default;

    /** One learned MIDI event for the panel control named control (a layout
        element name, or "bar:" and a top-bar command id): kind 0 note on
        (value = velocity 1..127), 1 note off (value 0), 2 controller (value
        0..127). A note on or a controller value of 64 or more presses the
        control, a note off or a lower value releases it. */
    virtual void executeControl (const juce::String& control, int kind, int value) = 0;

    /** Data knob 0..7 moved to value 0..1 (the latest controller value / 127). */
    virtual void executeKnob (int knob, float value) = 0;
};
