#include "StandaloneHooksMidiInputs.h"

#include "engine/VeldoAudioProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "standalone/StandalonePluginHolder.h"

juce::StringArray enabledMidiInputNames (const juce::AudioDeviceManager& deviceManager)
{
    juce::StringArray names;
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (deviceManager.isMidiInputDeviceEnabled (device.identifier))
            names.add (device.name);
    return names;
}

void publishOpenMidiInputNames()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return;

    auto names = enabledMidiInputNames (holder->deviceManager);
    const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
    if (VeldoAudioProcessor::openMidiInputNames() != names)
        VeldoAudioProcessor::openMidiInputNames().swapWith (names);
}
