/*
 * Filters the available MIDI inputs by identifier, so two enabled devices sharing a name give two
 * entries.
 */
#include "StandaloneHooksMidiInputs.h"

#include <juce_audio_utils/juce_audio_utils.h>

juce::StringArray enabledMidiInputNames (const juce::AudioDeviceManager& deviceManager)
{
    juce::StringArray names;
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (deviceManager.isMidiInputDeviceEnabled (device.identifier))
            names.add (device.name);
    return names;
}
