// Pattern selection, the pattern chain and the song: which pattern the
// sequencer plays, and when copies of the bank are handed to it. Message
// thread only.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::applyPendingPatternIfStopped() { }
void VeldoAudioProcessor::pushCurrentPatternToSequencer() { }
void VeldoAudioProcessor::queuePattern (int) { }
void VeldoAudioProcessor::advanceChain() { }
void VeldoAudioProcessor::advanceSong() { }
