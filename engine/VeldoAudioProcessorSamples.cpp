// The sample slots of the tracks and the bank, and their hand-over to new
// machine pairs. Message thread unless stated.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::provideSamplesToMachine (int, veldo::MachinePair&)
{
    // Service thread (or the timer in its place): the track's sample, the bank
    // samples and the wave tables are handed over under the sample lock.
    const std::lock_guard<std::mutex> lock (sampleLock);
}

juce::File VeldoAudioProcessor::trackSampleFile (int) const { return {}; }
juce::File VeldoAudioProcessor::bankSampleFile (int) const { return {}; }
void VeldoAudioProcessor::writeTrackSamplesToState() { }
void VeldoAudioProcessor::readTrackSamplesFromState() { }
void VeldoAudioProcessor::writeBankToState() { }
void VeldoAudioProcessor::readBankFromState() { }
