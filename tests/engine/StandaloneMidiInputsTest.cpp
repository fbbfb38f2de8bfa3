// The standalone program's open MIDI inputs, as the MIDI-profile auto-link
// reads them.

#include "engine/VeldoAudioProcessor.h"
#include "standalone/StandaloneHooksMidiInputs.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

TEST (StandaloneMidiInputs, OnlyEnabledInputsAreNamedAndNothingIsPublishedWithoutAStandaloneWindow)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::AudioDeviceManager manager;
    EXPECT_TRUE (enabledMidiInputNames (manager).isEmpty()) << "a new device manager has no input enabled";

    {
        const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
        VeldoAudioProcessor::openMidiInputNames() = juce::StringArray { "LPD8" };
    }
    publishOpenMidiInputNames(); // no standalone window in this process
    const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
    EXPECT_EQ (VeldoAudioProcessor::openMidiInputNames(), juce::StringArray { "LPD8" });
    VeldoAudioProcessor::openMidiInputNames().clear();
}
