#pragma once

#include "engine/RenderTargets.h"
#include "machines/RecordRequest.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class VeldoAudioProcessor;

namespace veldo
{

/** The processor's audio road, audio thread only: the steps of a host block
    (input capture, render targets, the pads and keyboard notes, the
    sequencer's events and the incoming MIDI in sample order, the master
    effects, the master gain ramp and limiter, the take recorders), with the
    work buffers, the event cursor and the state they keep between blocks,
    and the routing of incoming MIDI (AudioRoadMidi.cpp). prepare and reset
    come from the host while no block runs. It reads the processor's engine,
    sequencer, parameters and bindings and writes only its mailboxes. */
class AudioRoad
{
public:
    static constexpr int trackCount = 16;

    explicit AudioRoad (VeldoAudioProcessor& owner) noexcept : p (owner) { }

    /** Sizes the work buffers for blocks of workLength samples and resets the
        gain ramp (at gainDb) and the limiter. Not while a block runs. */
    void prepare (double sampleRate, int workLength, float gainDb);
    /** Silences the limiter and ends the gain ramp at its target. */
    void reset() noexcept;

    /** One host block: in pieces of the work buffers' length when longer. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    /** After a trigger: offers every recorder track's voice the chance to hand
        over a take request; dropRequests discards them (pad previews). */
    void checkTakeRequests (int startOffset, bool dropRequests = false) noexcept;

private:
    /** One stretch of a host block no longer than the work buffers. */
    void renderPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int offset, bool lastPiece, const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition) noexcept;
    void captureInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void setUpRenderTargets (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void playKeyboardNotes() noexcept;
    void playPadPresses (uint32_t play, uint32_t preview) noexcept;
    void renderUpTo (int sample) noexcept;
    void fireEventsUpTo (int sample) noexcept;
    void startTakeRecording (int track, const RecordRequest& request, int startOffset) noexcept;
    void runMasterEffects (int numSamples) noexcept;
    void applyMasterGainAndLimiter (int numSamples) noexcept;
    void runTakeRecorders (int numSamples) noexcept;

    // MIDI routing (AudioRoadMidi.cpp)
    /** One incoming message at sample position of the piece: learn capture,
        bound controls, knobs, the RELOAD and track-note learns, pads, mutes,
        then the notes played at once. */
    void routeMidiMessage (const uint8_t* data, int numBytes, int position) noexcept;
    void postLearnEvent (uint16_t command, uint8_t kind, uint16_t value) noexcept;
    /** Leaves the pitch lock that plays the note (semitones from C4) on the
        track's "pitch" parameter for the next recorded hit. */
    void postPitchFromNote (int track, float semitones) noexcept;
    /** Records a live hit on track at its current step, with the pitch lock
        postPitchFromNote left when withPitch. */
    void postRecordedHit (int track, bool withPitch) noexcept;

    VeldoAudioProcessor& p;

    std::vector<float> sendA, sendB, spareRight, inputLeft, inputRight;
    std::array<std::vector<float>, trackCount> captureLeft, captureRight;
    uint32_t captureMask = 0;
    /** Tracks whose current machine is the recorder, this block. */
    uint32_t recorderTracks = 0;

    bool lastRunning = false;
    int lastStopCount = 0;

    float limiterEnvelope = 0.0f;
    float limiterRelease = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGainRamp { 1.0f };

    // One block's render state: targets, capture pairs, render position and
    // the next sequencer event.
    RenderTargets blockTargets;
    TrackOutputs blockCaptures {};
    int blockLength = 0;
    int renderPosition = 0;
    int eventIndex = 0;
    int eventCount = 0;
    bool mainIsMono = false;
};

} // namespace veldo
