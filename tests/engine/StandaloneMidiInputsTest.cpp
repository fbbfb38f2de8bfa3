// The standalone program's open MIDI inputs, as the MIDI-profile auto-link
// reads them.

#include "engine/VeldoAudioProcessor.h"
#include "standalone/StandaloneHooks.h"
#include "standalone/StandaloneHooksMidiInputs.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The names live in static state of the processor class: a write through StandaloneHooks must be
// readable there without any processor instance.
TEST (StandaloneMidiInputs, OnlyEnabledInputsAreNamedAndTheProcessorReadsWhatTheShellPushed)
{
    // The device manager relies on JUCE's message system, so the initialiser is constructed first
    // and destroyed last.
    juce::ScopedJuceInitialiser_GUI init;
    juce::AudioDeviceManager manager;
    EXPECT_TRUE (enabledMidiInputNames (manager).isEmpty()) << "a new device manager has no input enabled";

    StandaloneHooks::setOpenMidiInputs (juce::StringArray { "LPD8" });
    {
        const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
        EXPECT_EQ (VeldoAudioProcessor::openMidiInputNames(), juce::StringArray { "LPD8" });
    }
    // Clears the process-wide list so that later tests do not see LPD8.
    StandaloneHooks::setOpenMidiInputs ({});
}
