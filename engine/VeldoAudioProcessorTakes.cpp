// Recorded takes: collecting a finished take, writing it as a sound file and
// giving it to its destination track. Message thread.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::collectFinishedTakes() { }
