#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The standalone program's open MIDI inputs, for the MIDI-profile auto-link:
    the names of the inputs the audio device manager has enabled, in
    device-list order. Message thread. */
juce::StringArray enabledMidiInputNames (const juce::AudioDeviceManager& deviceManager);
