#include "StandaloneHooksMidiInputs.h"

#include "standalone/StandaloneHooks.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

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

    StandaloneHooks::setOpenMidiInputs (enabledMidiInputNames (holder->deviceManager));
}
