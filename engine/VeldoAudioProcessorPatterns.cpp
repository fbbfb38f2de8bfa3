// Pattern selection and the pattern chain: which pattern the
// sequencer plays, and when copies of the bank are handed to it. Message
// thread only.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::applyPendingPatternIfStopped() { }
void VeldoAudioProcessor::pushCurrentPatternToSequencer() { }
void VeldoAudioProcessor::queuePattern (int) { }
void VeldoAudioProcessor::advanceChain() { }
void VeldoAudioProcessor::syncPatternToSequencer() { }
void VeldoAudioProcessor::selectPattern (int) { }
int VeldoAudioProcessor::resolvePatternIndex (int) { return currentPattern; }
void VeldoAudioProcessor::setPatternChangeMode (int) { }
void VeldoAudioProcessor::commitPendingPattern() { }
juce::String VeldoAudioProcessor::appendToChain (int) { return {}; }
