// The processor's side of the audio road (see AudioRoad.cpp): processBlock
// hands the block over; the observers of the sequencer's snapshots.

#include "VeldoAudioProcessor.h"

#include <algorithm>

//==============================================================================
void VeldoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audioRoad.processBlock (buffer, midi);
}

void VeldoAudioProcessor::checkTakeRequests (int startOffset, bool dropRequests) noexcept
{
    audioRoad.checkTakeRequests (startOffset, dropRequests);
}

const veldo::Pattern* VeldoAudioProcessor::overridePattern() const noexcept
{
    return extendedMode.load (std::memory_order_relaxed) ? &sequencer.playingPattern() : nullptr;
}

int VeldoAudioProcessor::trackStepPosition (int track) const noexcept
{
    int tag = 0;
    const int step = sequencer.trackStep (track, &tag);
    return step < 0 ? -1 : (tag + 2) * 256 + step;
}
