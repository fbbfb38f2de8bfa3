// MIDI learn tables and their file, and the keyboard shortcuts and theirs.
// Message thread.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::loadShortcuts() { }
void VeldoAudioProcessor::saveShortcuts() { }
void VeldoAudioProcessor::setShortcut (const juce::String&, int) { }
void VeldoAudioProcessor::initMidiLearn() { }
void VeldoAudioProcessor::saveMidiLearnIfChanged() { }
