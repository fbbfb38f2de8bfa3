#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace veldo::test
{

/** A host play head whose answer the test sets before each block. */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    /** The host reports this play state, and the position, tempo and host time
        that are given (empty ones are not reported). */
    void set (bool playing, juce::Optional<double> ppq, juce::Optional<double> bpm, juce::Optional<uint64_t> hostTimeNs = juce::nullopt)
    {
        PositionInfo p;
        p.setIsPlaying (playing);
        p.setPpqPosition (ppq);
        p.setBpm (bpm);
        p.setHostTimeNs (hostTimeNs);
        info = p;
    }

    /** The host has no position to give for this block. */
    void giveNothing() { info = juce::nullopt; }

private:
    juce::Optional<PositionInfo> info;
};

} // namespace veldo::test
