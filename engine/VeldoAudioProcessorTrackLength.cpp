/*
 * Sets a track's step count in the current pattern, clamped so that 0 becomes 1, then publishes it
 * and answers with status text.
 */
#include "engine/VeldoAudioProcessor.h"

#include <algorithm>

juce::String VeldoAudioProcessor::setTrackLength (int track, int length)
{
    if (!isTrack (track))
        return {};

    // Runs before the index is read, so an applied change decides which pattern is edited.
    applyPendingPatternIfStopped();
    auto& patternTrack = patternBank[(size_t) currentPatternIndex()].tracks[(size_t) track];
    patternTrack.length = (uint32_t) std::clamp (length, 1, veldo::kMaxPatternSteps);
    publishAndRecordPatterns();

    return "TRACK " + juce::String (track + 1) + ": " + juce::String ((int) patternTrack.length) + " STEPS, SPEED "
        + veldo::trackSpeedName (patternTrack.speed);
}
