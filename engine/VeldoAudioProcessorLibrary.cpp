// The preset library seen from the processor: saving and loading presets,
// the current preset, RELOAD and the factory content. Message thread.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::installFactoryPresets() { }
bool VeldoAudioProcessor::reloadCurrentPreset() { return false; }
