#pragma once

#include "engine/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace veldo
{

/** The 31 master-effect values, one field per parameter in the order of the
    parameter tree, each in its parameter's own units (32nds of a bar, %, Hz,
    s, ms, dB). The initial values are the readers' fallbacks. Plain record;
    any thread. */
struct MasterFxParams
{
    // ECHO
    float delTime = 4.0f; ///< "mfx_del_time", 32nds of a 4/4 bar
    float delMod = 0.0f; ///< "mfx_del_mod", %
    float delMfrq = 1.0f; ///< "mfx_del_mfrq", Hz
    float delFb = 38.0f; ///< "mfx_del_fb", %
    float delHp = 20.0f; ///< "mfx_del_hp", Hz (20 is off)
    float delLp = 20000.0f; ///< "mfx_del_lp", Hz (20000 is off)
    bool delPp = false; ///< "mfx_del_pp": ping-pong, on at a raw value of 0.5 or more
    float delLev = 70.0f; ///< "mfx_del_lev", %
    // REV
    float revDvol = 0.0f; ///< "mfx_rev_dvol", % of the echo fed into the room
    float revPre = 0.0f; ///< "mfx_rev_pre", ms
    float revDec = 1.6f; ///< "mfx_rev_dec", s
    float revDamp = 28.0f; ///< "mfx_rev_damp", %
    float revHp = 20.0f; ///< "mfx_rev_hp", Hz (20 is off)
    float revLp = 20000.0f; ///< "mfx_rev_lp", Hz (20000 is off)
    float revGate = 0.0f; ///< "mfx_rev_gate", ms (0 is off)
    float revLev = 55.0f; ///< "mfx_rev_lev", %
    // EQ
    float eqLf = 100.0f; ///< "mfx_eq_lf", Hz
    float eqLg = 0.0f; ///< "mfx_eq_lg", dB
    float eqHf = 8000.0f; ///< "mfx_eq_hf", Hz
    float eqHg = 0.0f; ///< "mfx_eq_hg", dB
    float eqPf = 1000.0f; ///< "mfx_eq_pf", Hz
    float eqPg = 0.0f; ///< "mfx_eq_pg", dB
    float eqPq = 1.0f; ///< "mfx_eq_pq"
    // DYN
    float cmpAtk = 10.0f; ///< "mfx_cmp_atk", ms
    float cmpRel = 100.0f; ///< "mfx_cmp_rel", ms
    float cmpThr = 0.0f; ///< "mfx_cmp_thr", dB
    float cmpRatio = 1.0f; ///< "mfx_cmp_ratio", n:1
    float cmpKnee = 0.0f; ///< "mfx_cmp_knee", dB
    float cmpHp = 20.0f; ///< "mfx_cmp_hp", side-chain high-pass, Hz (20 is off)
    float cmpOut = 0.0f; ///< "mfx_cmp_out", makeup gain, dB
    float cmpMix = 100.0f; ///< "mfx_cmp_mix", % of the compressed signal
};

/** The parameter tree's raw values of the 31 master-effect parameters, in the
    order of MasterFxParams (the block table of masterFxParamId). */
using MasterFxRawValues = std::array<TrackParamRefs::Raw, kMasterFxParamCount>;

/** Looks the 31 master-effect ids up in tree; an id the tree lacks gives a
    null entry. The pointers live as long as the tree. Message thread. */
MasterFxRawValues masterFxRawValues (const juce::AudioProcessorValueTreeState& tree);

/** Fills params from raw: a null pointer or a value that is not finite gives
    the field's fallback (the MasterFxParams initial value); the ping-pong
    field is on when its value is at least 0.5. Lock-free; audio thread. */
void readMasterFxValues (const MasterFxRawValues& raw, MasterFxParams& params) noexcept;

/** The echo delay in samples for an echo time of delTime 32nds of a 4/4 bar:
    delTime rounded and clamped to 1..64 (not finite counts as 0), a tempo of
    at least 20 BPM, the result clamped to 1 .. 4 x sampleRate. */
int echoDelaySamples (float delTime, double bpm, double sampleRate) noexcept;

//==============================================================================
/** One-pole low- or high-pass of the master effects (the impulse-invariant
    RC filter: state += (x - state) x coefficient). Value record. */
struct OnePoleFilter
{
    double sampleRate = 48000.0;
    float coefficient = 0.0f; ///< 1 - exp(-2 pi cutoff / rate)
    float state = 0.0f;
    bool active = false; ///< false: the filter passes its input
    bool highPass = false; ///< output x - state instead of state
};

/** Sets f up for cutoff (Hz): inactive when cutoff equals bypassValue,
    otherwise active with the cutoff limited to 5 .. 0.45 x rate. The state
    is kept. */
void computeOnePoleFilter (OnePoleFilter& f, float cutoff, bool highPass, float bypassValue) noexcept;

/** One EQ band (Audio EQ Cookbook biquad, direct form I). Value record; the
    cached values keep computeEqBiquad from redoing unchanged coefficients. */
struct EqBiquad
{
    static constexpr int lowShelf = 0;
    static constexpr int highShelf = 1;
    static constexpr int peak = 2;

    double sampleRate = 48000.0;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    int32_t cachedKind = peak;
    float cachedFrequency = -1.0f;
    float cachedGain = -1000.0f;
    float cachedQ = -1.0f;
    bool active = false; ///< false: the band passes its input

    /** Forgets the cached values, so that the next computeEqBiquad designs the
        band afresh (after a change of sampleRate). */
    void invalidate() noexcept
    {
        cachedKind = peak;
        cachedFrequency = -1.0f;
        cachedGain = -1000.0f;
        cachedQ = -1.0f;
    }
};

/** Designs b as kind (EqBiquad::lowShelf, highShelf or peak) at frequency
    (Hz, limited to 10 .. 0.45 x rate), gainDb and q (peak only, at least 0.1;
    shelves have slope 1). Does nothing when all four equal the cached ones;
    a gain of exactly 0 makes the band inactive. The state is kept. */
void computeEqBiquad (EqBiquad& b, int kind, float frequency, float gainDb, float q) noexcept;

//==============================================================================
/** The master-bus effects: a tempo-synced stereo echo fed by the tracks' echo
    send, a small stereo room reverb (four damped combs and two all-passes per
    channel) fed by the reverb send and optionally by the echo, then a
    three-band EQ and a compressor on the main stereo pair.

    Threads: construction and prepare on the message thread, while no audio
    runs; reset, setEchoDelay, setParams and process on the audio thread (or
    the offline renderer's thread), which never allocates here. Per block the
    owner calls setParams, then setEchoDelay, then process. */
class MasterFx
{
public:
    MasterFx() = default;

    /** Sizes the buffers for sampleRate (Hz), sets every filter's rate, sets
        the room up for the default decay and damping, then resets. Allocates;
        not on the audio thread. */
    void prepare (double sampleRate);

    /** Silences every delay line, comb and filter, the modulation phase, the
        gate and the compressor envelope; the level ramps jump to their targets
        at the next setParams. Audio thread. */
    void reset() noexcept;

    /** Takes the block's parameter values (snapped to their steps; values
        that are not finite count as 0) and derives the filters, room
        feedbacks, compressor and level targets from them. Levels ramp to
        their new values over 20 ms. Audio thread. */
    void setParams (const MasterFxParams& p) noexcept;

    /** The echo delay in samples, from echoDelaySamples. A new delay does not
        jump: the taps cross-fade from the old delay to the new one over 30 ms
        (a change during a fade starts the next fade when it ends); the first
        delay after reset applies at once. Audio thread. */
    void setEchoDelay (int samples) noexcept { echoDelay = samples; }

    /** Adds the echo of echoSend and the room of roomSend into left and right,
        then runs the EQ and the compressor on left and right in place.
        All four buffers hold numSamples samples. Audio thread. */
    void process (const float* echoSend, const float* roomSend, float* left, float* right, int numSamples) noexcept;

    /** The room reverb's delay lengths in samples at a rate, for channel
        (0 left, 1 right). */
    static int combLength (int comb, int channel, double sampleRate) noexcept;
    static int allPassLength (int allPass, int channel, double sampleRate) noexcept;

private:
    struct Comb
    {
        std::vector<float> buffer;
        int32_t writeIndex = 0;
        int32_t length = 1;
        float feedback = 0.0f;
        float damping = 0.0f;
        float dampState = 0.0f;
    };

    struct AllPass
    {
        std::vector<float> buffer;
        int32_t writeIndex = 0;
        int32_t length = 1;
    };

    /** A level that moves linearly to its target over 20 ms. */
    using Ramp = juce::LinearSmoothedValue<float>;

    template <bool modulated, bool preDelayed, bool gated>
    void processEffects (const float* echoSend, const float* roomSend, float* left, float* right, int numSamples) noexcept;
    void processEq (float* samples, std::array<EqBiquad*, 3> bands, int numSamples) noexcept;
    template <bool sideChainFiltered>
    void processCompressor (float* left, float* right, int numSamples) noexcept;
    void setRoom (float decay, float damping) noexcept;

    double sampleRate = 48000.0;
    int32_t echoDelay = 12000; ///< the delay asked for
    int32_t echoTapDelay = 12000; ///< the delay the taps read at (faded to)
    int32_t echoFadeFrom = 12000; ///< the delay faded from while echoFadeLeft > 0
    int32_t echoFadeLeft = 0; ///< samples of the cross-fade still to run
    int32_t echoFadeLength = 1440; ///< 30 ms
    bool echoDelaySnaps = true; ///< the next process takes echoDelay without a fade
    MasterFxParams params;

    std::vector<float> echoLeft, echoRight;
    int32_t echoWrite = 0;
    std::vector<float> preDelayBuffer;
    int32_t preDelayWrite = 0;

    std::array<std::array<Comb, 4>, 2> combs;
    std::array<std::array<AllPass, 2>, 2> allPasses;

    OnePoleFilter echoHpLeft, echoHpRight, echoLpLeft, echoLpRight;
    OnePoleFilter roomHpLeft, roomHpRight, roomLpLeft, roomLpRight;
    OnePoleFilter sideChainHpLeft, sideChainHpRight; ///< filter each channel before it is rectified

    EqBiquad lowShelfLeft, lowShelfRight, highShelfLeft, highShelfRight, peakLeft, peakRight;

    bool modulationOn = false;
    float modPhase = 0.0f;
    float modPhaseIncrement = 0.0f;
    float modDepth = 0.0f; ///< samples
    bool preDelayOn = false;
    int32_t preDelaySamples = 1;
    bool gateOn = false;
    int32_t gateLength = 0; ///< samples
    int32_t gateCounter = 0;
    float gateEnvelope = 0.0f;
    float gateGain = 1.0f;
    float cachedRoomDecay = -1.0f;
    float cachedRoomDamping = -1.0f;
    bool compressorOn = false;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float compressorEnvelope = 0.0f;
    float compressorThreshold = 0.0f; ///< dB
    float compressorSlope = 0.0f; ///< 1 - 1 / ratio
    float compressorKnee = 0.0f; ///< dB

    Ramp feedback { 0.38f };
    Ramp echoLevel { 0.7f };
    Ramp roomLevel { 0.55f };
    Ramp echoToRoom { 0.0f };
    Ramp makeupGain { 1.0f };
    Ramp mix { 1.0f };
    bool rampsSnap = true; ///< the next setParams sets the levels without a ramp
};

} // namespace veldo
