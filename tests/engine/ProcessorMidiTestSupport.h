#pragma once

// What the MIDI tests share: a click on a track (its peak marks the sample it
// was triggered on) and an editor stand-in that records what the processor
// hands it.

#include "ProcessorTestRig.h"

#include "engine/ExecuteurMidi.h"

#include <vector>

namespace veldo::test
{

/** Track plays a single-sample click (ut_imp, shortest rise, no second stage). */
inline void useClick (ProcessorRig& rig, int track)
{
    rig.setMachine (track, "ut_imp");
    rig.trackParam (track, "p1", 0.0f);
    rig.trackParam (track, "p2", 1.0f);
    rig.trackParam (track, "p3", 0.0f);
    rig.trackParam (track, "p4", 0.0f);
}

/** Records every learned control and knob move, in order. */
struct RecordingExecutor : VeldoAudioProcessor::ExecuteurMidi
{
    struct Control
    {
        juce::String name;
        int kind;
        int value;
    };

    void executeControl (const juce::String& control, int kind, int value) override { controls.push_back ({ control, kind, value }); }
    void executeKnob (int knob, float value) override { knobs.emplace_back (knob, value); }

    std::vector<Control> controls;
    std::vector<std::pair<int, float>> knobs;
};

inline juce::MidiMessage cc (int number, int value)
{
    return juce::MidiMessage::controllerEvent (1, number, value);
}

} // namespace veldo::test
