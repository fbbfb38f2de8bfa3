#pragma once

#include "engine/ParameterLayout.h"
#include "machines/MachinePair.h"
#include "machines/dsp/HalfBandOversampler.h"
#include "machines/dsp/TptSvf.h"
#include "model/Pattern.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace veldo
{

/** A parameter ramp that moves linearly to its target over a fixed number of
    ticks (20 ms at the rate it ticks at), landing exactly on the target. */
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int totalSteps = 0;

    /** Starts a ramp towards t when t differs from the current target; jumps
        at once when the ramp has no length. */
    void setTarget (float t) noexcept
    {
        if (t == target)
            return;
        target = t;
        if (totalSteps < 1)
        {
            snap();
            return;
        }
        countdown = totalSteps;
        step = (target - current) / (float) totalSteps;
    }

    float tick() noexcept
    {
        if (countdown > 0)
            current = --countdown == 0 ? target : current + step;
        return current;
    }

    void snap() noexcept
    {
        current = target;
        countdown = 0;
    }

    /** Sets current and target to v, with no ramp in progress. */
    void jumpTo (float v) noexcept
    {
        target = v;
        snap();
    }

    bool isMoving() const noexcept { return countdown > 0; }

    /** n ticks whose values are not needed: the same end state as calling tick n times. */
    void advance (int n) noexcept
    {
        for (; n > 0 && countdown > 0; --n)
            tick();
    }
};

/** A ramp that moves by a constant ratio per tick (for frequencies, so that a
    sweep sounds even); targets and values are positive. */
struct MultiplicativeRamp
{
    float current = 1.0f;
    float target = 1.0f;
    int countdown = 0;
    float step = 1.0f;
    int totalSteps = 0;

    /** Starts a ramp towards t unless t is within float tolerance of the current target. */
    void setTarget (float t) noexcept;

    float tick() noexcept
    {
        if (countdown > 0)
            current = --countdown == 0 ? target : current * step;
        return current;
    }

    void snap() noexcept
    {
        current = target;
        countdown = 0;
    }

    void jumpTo (float v) noexcept
    {
        target = v;
        snap();
    }

    bool isMoving() const noexcept { return countdown > 0; }

    /** n ticks whose values are not needed: the same end state as calling tick n times. */
    void advance (int n) noexcept
    {
        for (; n > 0 && countdown > 0; --n)
            tick();
    }
};

//==============================================================================
/** One track of the voice engine: the track's machine pair and its hand-over
    slots, how a hit picks a voice and applies locks, slides and modulation,
    retrigs, the LFO, and the fixed per-track chain that turns the machine's
    voices into the track's stereo output.

    Threads: construction, setParamRefs, prepare and reset run on the message
    thread while the audio is stopped; publishPair and freeRetired on the
    service side (the service thread, or the message thread in its place);
    everything else is audio thread only, except the observers marked "any
    thread". The pair slots are the only state both sides touch, and only by
    atomic exchange: the service side writes the pending slot and empties the
    retired slot, the audio side empties the pending slot and fills the retired
    slot. The audio side never frees a pair. */
class TrackVoice
{
public:
    /** Lockable track parameters: LockParams 8..33, indexed by LockParam - 8. */
    static constexpr int trackParamCount = 26;
    static constexpr int firstTrackParam = 8;
    static constexpr int maxAmplitudeSources = 16;

    TrackVoice();
    ~TrackVoice();

    TrackVoice (const TrackVoice&) = delete;
    TrackVoice& operator= (const TrackVoice&) = delete;

    //==============================================================================
    // Set-up, message thread, audio stopped.

    /** Installs the track's parameter references (including the processor's
        LFO switch, FX switch and solo mask). Any pointer may be null. */
    void setParamRefs (const TrackParamRefs& refs) noexcept { params = refs; }
    const TrackParamRefs& getParamRefs() const noexcept { return params; }

    void setTrackIndex (int index) noexcept { trackIndex = index; }
    int getTrackIndex() const noexcept { return trackIndex; }

    /** Sizes every buffer for blocks of up to blockSize host-rate samples (at
        least 256), prepares the 4x oversampler, prepares the voices of the
        current, fading and pending pairs at 4x rate and block size, computes
        the rate-dependent coefficients, measures the oversampling latency and
        resets. */
    void prepare (double sampleRate, int blockSize);

    /** Silences the track: resets the current voices, retires a fading pair,
        clears the chain's states, fades, tail, locks and slide, and jumps the
        ramps to the present parameter values. */
    void reset();

    /** Seeds the LFO's random generator from s (0 is replaced). */
    void seedLfoRandom (uint32_t s) noexcept;

    /** Host rate and block size of the last prepare (48000 and 0 before). */
    double getSampleRate() const noexcept { return baseRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Always true: the drive, AM, EQ and filter stages run at 4x the host rate,
        and the voices are prepared at that rate. */
    bool isOversampled() const noexcept { return oversampled; }

    /** Delay of the oversampling in host-rate samples, measured in prepare. */
    int getLatencySamples() const noexcept { return latency; }

    //==============================================================================
    // Machine hand-over.

    /** Construction only: the pair becomes current, voice 0 plays. */
    void adoptPair (std::unique_ptr<MachinePair> pair) noexcept;

    /** True when nothing is pending, nothing retired and no pair fades; a new
        pair is only built then. Any thread. */
    bool canAcceptPair() const noexcept;

    /** Service side: puts a built and prepared pair into the pending slot; a
        pair still pending there is freed. */
    void publishPair (std::unique_ptr<MachinePair> pair) noexcept;

    /** Audio thread, at the start of a block: adopts a pending pair. The old
        pair fades out when it still sounds, otherwise goes straight to the
        retired slot. */
    void swapPendingPair() noexcept;

    /** Service side: frees the pair waiting in the retired slot, if any. */
    void freeRetired() noexcept;

    /** Catalogue index of the current pair. Any thread. */
    int getMachineIndex() const noexcept { return machineIndex.load (std::memory_order_acquire); }

    /** Service-side observers of the slots, any thread. */
    bool hasPendingPair() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }
    bool hasRetiredPair() const noexcept { return retired.load (std::memory_order_acquire) != nullptr; }
    bool hasFadingPair() const noexcept { return fadingPairFlag.load (std::memory_order_acquire); }

    //==============================================================================
    // Triggering, audio thread only.

    /** Tempo in BPM passed to the machine at each hit. */
    void setTempo (double bpm) noexcept { tempo = bpm; }

    /** Semitones by which the next hits are transposed (keyboard modes); 0 normally. */
    void setPitchOffset (float semitones) noexcept { pitchOffset = semitones; }

    /** A hit: picks the voice, pushes the machine parameters (step lock,
        pattern override or the track's value), sets up the track locks and
        the slide, and triggers the machine. step and overrides may be null;
        overrides is the pattern track whose override mask and values apply. */
    void trigger (float velocity, const Step* step, int slideSamples, const PatternTrack* overrides) noexcept;

    /** Cancels retrigs and fades out both sounding voices (choke group). */
    void choke() noexcept;

    /** Transport stop: cancels retrigs and fades out the voices that would
        otherwise sound until stopped. */
    void fadeSustainingVoices() noexcept;

    /** The follow rule on this track: an input machine that follows its
        source's triggers is triggered again with the source's velocity. */
    void followSourceTrigger (float velocity) noexcept;

    /** Offers out to the current voice, through which the recorder machine
        hands over a take request once; false when it has none. */
    bool takeRecording (RecordRequest& out) noexcept;

    /** True when the current pair is an input machine (its voice 0 takes the
        previous track's signal). */
    bool playsInputMachine() const noexcept;

    //==============================================================================
    // Retrigs, audio thread only, driven by the engine's block segmentation.

    /** At the start of an engine block: turns a hit's armed retrig into a count
        and an interval, with samplesPerSixteenth at the present tempo. */
    void setupRetrig (double samplesPerSixteenth) noexcept;

    int getRetrigsLeft() const noexcept { return retrigsLeft; }
    int getRetrigCountdown() const noexcept { return retrigCountdown; }

    /** After a segment of segmentLength samples: counts down, and when the
        countdown runs out fires a retrig and reloads it. */
    void advanceRetrig (int segmentLength) noexcept;

    /** Repeats the last hit with the pushed parameters (locks, envelope and LFO
        untouched). Skipped for an input machine. */
    void fireRetrig() noexcept;

    //==============================================================================
    // LFO and received modulation, audio thread only.

    /** Once per engine segment: reads destination and target, takes the block
        value, and recomputes rate, depth, mix, shapes and mode while needed. */
    void updateLfoSettings() noexcept;

    /** Resets the modulation this track receives: factors 1, no amplitude sources. */
    void clearModulation() noexcept;

    /** Writes numSamples LFO values (1 - depth .. 1) into buffer; a silent
        track leaves it as it is unless force is set. */
    void fillLfo (float* buffer, int numSamples, bool force) noexcept;

    /** Track the LFO acts on: 0..15, or -1 for all tracks. */
    int getLfoTargetTrack() const noexcept { return lfoTargetTrack; }
    /** Machine parameter 0..7 the LFO acts on at hits, or -1. */
    int getLfoMachineDestination() const noexcept { return lfoMachineDestination; }
    /** Track parameter (LockParam - 8) the LFO acts on, or -1. */
    int getLfoTrackDestination() const noexcept { return lfoTrackDestination; }
    /** The LFO's present output when its depth is above 0, else 1. */
    float getLfoBlockValue() const noexcept { return lfoBlockValue; }

    void multiplyMachineFactor (int k, float factor) noexcept;
    void multiplyTrackFactor (int d, float factor) noexcept;
    /** Registers a per-sample amplitude multiplier (another track's LFO buffer);
        more than 16 are dropped. */
    void addAmplitudeSource (const float* source) noexcept;

    //==============================================================================
    // Rendering, audio thread only.

    /** When set, the track's signal goes into buffer (the next track's input
        machine) instead of to the outputs and sends. */
    void setFeedBuffer (float* buffer) noexcept { feedBuffer = buffer; }
    /** The previous track's feed buffer when this track plays an input machine, else null. */
    void setInputSource (const float* source) noexcept { inputSource = source; }

    /** ADDS numSamples host-rate samples of the track into left and right and,
        when given, into the two sends. Longer runs than the prepared block
        size are rendered in pieces. left and right may be null (output dropped). */
    void render (float* left, float* right, float* delaySend, float* reverbSend, int numSamples) noexcept;

    /** True while the tail rings, a voice of the current pair sounds, or a fading pair exists. */
    bool isActive() const noexcept;

    /** The value of track parameter lockParam (8..33) as the voice sees it now:
        the step lock or the raw value, a non-finite value replaced by the last
        one, the slide applied, times the LFO factor (never for rtrg). */
    float trackParamValue (int lockParam, TrackParamRefs::Raw raw) noexcept;

    /** Choke group 0 (off) .. 4 of the track's "choke" value. */
    int getChokeGroup() const noexcept;
    /** Output pair 0 (main) .. 8 of the track's "out" value. */
    int getOutputIndex() const noexcept;

    //==============================================================================
    // Observers, any thread.

    /** Incremented at every hit and retrig (the panel flashes the track light). */
    uint32_t getTriggerCount() const noexcept { return triggerCounter.load (std::memory_order_relaxed); }
    /** Play head of the sounding sample player 0..1, or -1. */
    float getPlayPosition() const noexcept { return playPosition.load (std::memory_order_relaxed); }

private:
    void renderChunk (float* left, float* right, float* delaySend, float* reverbSend, int n, int offset) noexcept;
    void renderFadingPair (float* work, int numOversampled) noexcept;
    void renderCurrentPair (float* work, int numOversampled) noexcept;
    void runEnvelope (int n) noexcept;
    void processOversampled (float* x, int numOversampled, bool envOn, int envDest, float envDepth) noexcept;
    void applyAm (float* x, int numOversampled) noexcept;
    void runSweptFilter (float* x, int numOversampled, int type, bool slope24, bool envCutoff, bool envWidth, float envDepth) noexcept;
    void applyDrive (float* x, int numOversampled) noexcept;
    void processHostRate (float* x, float* left, float* right, float* delaySend, float* reverbSend, float* feed, int n, int offset, bool envVol, float envDepth) noexcept;
    void applyReducers (float* x, int n) noexcept;
    void updateTail (int n) noexcept;
    void setWidthCoefficients (float cutoff, float width, int type, bool slope24) noexcept;

    static bool pairIsActive (const MachinePair& pair) noexcept;
    static void resetPair (MachinePair& pair) noexcept;

    /** Host-rate samples of silence after which the up-sampler's FIR state
        registers hold only zeros (they are far shorter). */
    static constexpr int upsamplerFlushLength = 256;

    void chooseVoice() noexcept;
    void startVoiceFade (int v) noexcept;
    bool machineParamBase (int k, const Step* step, const PatternTrack* overrides, float& value) const noexcept;
    bool tryRetire (MachinePair* pair) noexcept;
    bool currentVoiceActive() const noexcept;
    void preparePair (MachinePair* pair) const;
    void measureLatency();
    void snapRampsToParameters() noexcept;

    // Position and counters.
    std::atomic<float> playPosition { -1.0f };
    std::atomic<uint32_t> triggerCounter { 0 };
    double tempo = 120.0; // audio thread only
    float pitchOffset = 0.0f; // audio thread only

    // Machine hand-over. current and fadingPair: audio thread only (the
    // message thread at construction and in prepare / reset).
    std::unique_ptr<MachinePair> current;
    std::atomic<MachinePair*> pending { nullptr };
    std::unique_ptr<MachinePair> fadingPair;
    std::atomic<MachinePair*> retired { nullptr };
    std::atomic<bool> fadingPairFlag { false };
    std::atomic<int> machineIndex { 0 };
    int currentVoice = 0;
    std::array<bool, 2> voiceFading {};

    // LFO (audio thread only).
    double lfoRate = 48000.0;
    float lfoPhase = 0.0f, lfoIncrement = 0.0f, lfoDepth = 0.0f, lfoMix = 0.0f;
    float lfoSmoothed = 0.0f, lfoSmoothing = 0.0f, lfoOutput = 1.0f;
    int lfoShapeA = 0, lfoShapeB = 2, lfoMode = 0;
    bool lfoRetriggerPending = false, lfoHoldPending = false;
    float lfoHeldValue = 1.0f;
    float lfoRandomValue = 0.0f;
    uint32_t lfoRandomState = 0x9e3779b9u;

    // Sends and fades.
    float delaySendLevel = 0.0f, reverbSendLevel = 0.0f;
    std::array<float, 2> voiceFadeGain {};
    float fadingPairGain = 0.0f;
    float fadeStep = 1.0f / 192.0f; // per oversampled sample, 1 ms to silence

    // Tail.
    bool tailActive = false;
    int tailCounter = 0;

    // Work buffers, sized in prepare.
    std::vector<float> scratchBuffer; // 4x
    std::vector<float> downBuffer;
    std::vector<float> silenceBuffer;
    std::vector<float> inputBuffer; // 4x

    // Envelope.
    int envState = 0; // 0 idle, 1 attack, 2 hold, 3 decay
    float envLevel = 0.0f;
    int envHoldCounter = 0;
    std::vector<float> envBuffer;

    // Input routing (set by the engine each segment).
    float* feedBuffer = nullptr;
    const float* inputSource = nullptr;
    uint32_t lockedMachineParams = 0; // input machines only

    // Oversampling.
    HalfBandOversampler oversampler;
    float* upsampledBuffer = nullptr; // the oversampler's 4x buffer
    int silentUpsampled = 0; // host samples of silence the up-sampler took since its last input
    const bool oversampled = true;
    int latency = 0;

    // Filters: main, width, second main, second width (24 dB).
    TptSvf mainStage, widthStage, mainStage2, widthStage2;

    // Chain state and ramps.
    LinearRamp widthRamp;
    double amRate = 192000.0;
    float amPhase = 0.0f;
    double eqRate = 192000.0;
    float eqB0 = 1.0f, eqB1 = 0.0f, eqB2 = 0.0f, eqA1 = 0.0f, eqA2 = 0.0f;
    float eqX1 = 0.0f, eqX2 = 0.0f, eqY1 = 0.0f, eqY2 = 0.0f;
    float eqCachedFreq = -1.0f, eqCachedGain = -1000.0f;
    bool eqBypassed = true;
    double reducerRate = 48000.0;
    float heldSample = 0.0f, reducerPhase = 1.0f;
    float dcCoefficient = 0.999f, dcLastInput = 0.0f, dcLastOutput = 0.0f;
    LinearRamp driveGainRamp, driveMixRamp, levelRamp, panRamp, resRamp, amDepthRamp, srrRamp, bitRamp, transientRamp;
    float transientFast = 0.0f, transientSlow = 0.0f;
    float transientFastAttack = 0.0f, transientSlowAttack = 0.0f, transientRelease = 0.0f;
    MultiplicativeRamp cutoffRamp, amFreqRamp;

    // Step locks and slides.
    uint32_t lockMask = 0; // bit n: track parameter 8 + n is locked
    std::array<float, trackParamCount> lockValues {}; // real units
    bool snapSmoothers = false;
    std::array<float, trackParamCount> lastValues {};
    std::array<float, trackParamCount> slideFrom {};
    bool haveLastValues = false;
    int slideRemaining = 0, slideTotal = 0;

    // Modulation received.
    std::array<float, trackParamCount> trackFactor {};
    std::array<const float*, maxAmplitudeSources> amplitudeSources {};
    int amplitudeSourceCount = 0;
    float lfoBlockValue = 1.0f;
    int lfoTargetTrack = 0;
    int lfoTrackDestination = -1;

    // Machine parameters last sent (bit k of pushedMask: value k was sent).
    std::array<float, 8> pushedValues {};
    uint32_t pushedMask = 0;

    // Retrig.
    float lastVelocity = 0.0f;
    bool retrigArmed = false, retrigEndless = false;
    int retrigsLeft = 0, retrigInterval = 0, retrigCountdown = 0;
    int lfoMachineDestination = -1;
    std::array<float, 8> machineFactor {};

    int trackIndex = 0;
    TrackParamRefs params {};

    double baseRate = 48000.0;
    int blockSize = 0;
};

} // namespace veldo
