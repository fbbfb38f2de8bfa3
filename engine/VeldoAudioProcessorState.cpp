// The project around the engine: machine requests from the parameters, the
// state document, change tracking, samples, takes, MIDI learn, shortcuts and
// the preset library. Message thread unless stated.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::getStateInformation (juce::MemoryBlock&) { }
void VeldoAudioProcessor::setStateInformation (const void*, int) { }

void VeldoAudioProcessor::parameterChanged (const juce::String&, float) { }
void VeldoAudioProcessor::refreshTrackMachines() { }

void VeldoAudioProcessor::writeMappingState() { }
uint64_t VeldoAudioProcessor::computeStateHash() const { return 0; }
void VeldoAudioProcessor::pushHistorySnapshot() { }

void VeldoAudioProcessor::provideSamplesToMachine (int, veldo::MachinePair&)
{
    // Service thread (or the timer in its place): the track's sample, the bank
    // samples and the wave tables are handed over under the sample lock.
    const std::lock_guard<std::mutex> lock (sampleLock);
}

void VeldoAudioProcessor::resetMachineParamsToDefaults (int) { }
void VeldoAudioProcessor::collectFinishedTakes() { }
void VeldoAudioProcessor::loadShortcuts() { }
void VeldoAudioProcessor::installFactoryPresets() { }
bool VeldoAudioProcessor::loadPresetFile (const juce::File&, int) { return false; }
bool VeldoAudioProcessor::reloadCurrentPreset() { return false; }
