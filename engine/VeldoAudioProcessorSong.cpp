// The song: its rows and editing commands, the walk of the song cursor, and
// song playback under the own transport or a host's position. Message thread.

#include "VeldoAudioProcessor.h"

void VeldoAudioProcessor::advanceSong() { }
void VeldoAudioProcessor::setSongMode (bool on) { currentSong.on = on; }
veldo::SongRowOverrides VeldoAudioProcessor::songOverridesForPublish (int) const { return {}; }
void VeldoAudioProcessor::writeSongState (juce::ValueTree) { }
void VeldoAudioProcessor::readSongState (juce::ValueTree) { }
