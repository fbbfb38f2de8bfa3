#pragma once

#include "machines/Machine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The NB family: insert machines that process the previous track's signal. */

namespace veldo
{

/** Descriptors of "nb_comb". */
MachineInfo nbCombInfo();
/** Creates one "nb_comb" voice. */
std::unique_ptr<Machine> createNbComb();

/** Descriptors of "nb_ring". */
MachineInfo nbRingInfo();
/** Creates one "nb_ring" voice. */
std::unique_ptr<Machine> createNbRing();

/** Descriptors of "nb_comp". */
MachineInfo nbCompInfo();
/** Creates one "nb_comp" voice. */
std::unique_ptr<Machine> createNbComp();

/** Descriptors of "nb_ladder". */
MachineInfo nbLadderInfo();
/** Creates one "nb_ladder" voice. */
std::unique_ptr<Machine> createNbLadder();

/** Descriptors of "nb_svf". */
MachineInfo nbSvfInfo();
/** Creates one "nb_svf" voice. */
std::unique_ptr<Machine> createNbSvf();

/** Descriptors of "nb_dist". */
MachineInfo nbDistInfo();
/** Creates one "nb_dist" voice. */
std::unique_ptr<Machine> createNbDist();

/** Descriptors of "nb_chorus". */
MachineInfo nbChorusInfo();
/** Creates one "nb_chorus" voice. */
std::unique_ptr<Machine> createNbChorus();

/** The base of the insert machines. They make no sound of their own: each
    render processes the input handed over by the last setInput (the previous
    track's block) and adds the result, dry part included, into the buffer.

    Input samples past the handed-over count, or without an input, read as 0.
    The machine stays active while input or output is above 1e-6 and for a
    reload time of silence after (250 ms for the comb, 80 ms for the chorus,
    50 ms for the others). A continuous parameter that changes while the
    machine sounds moves to its new value linearly over 20 ms (the render
    then reads the parameters every 16 samples); a stepped one, or any one
    while the machine is silent, takes its value at once.
    Audio thread only, except prepare. */
class NbBase : public Machine
{
public:
    bool needsInput() const override { return true; }

    /** Sets the parameter's target (limited to 0..1), ramped as above. */
    void setParam (int index, float value) override;

    /** Renders in pieces of 16 samples while a parameter ramps, in one piece
        otherwise (see renderBlock). */
    void render (float* buffer, int numSamples) final;

    /** Keeps the pointer and count for the next render (a negative count acts
        as 0); input above 1e-6 restarts the alive countdown. */
    void setInput (const float* newInput, int numSamples) override;

    bool isActive() const override { return aliveSamples > 0; }

    /** Most inserts ignore triggers. */
    void trigger (float) override { }

protected:
    /** Takes the descriptors' defaults as the parameter values. */
    explicit NbBase (const MachineInfo& info) noexcept;

    /** One piece of the render: reads params, the input handed over (already
        advanced to the piece) and adds its result into buffer. */
    virtual void renderBlock (float* buffer, int numSamples) = 0;

    /** Stores the rate and sets the alive reload to aliveSeconds of it; the
        countdown and the input are cleared, the parameters take their targets. */
    void prepareBase (double newSampleRate, double aliveSeconds) noexcept;

    /** Clears the countdown and forgets the input; the parameters take their targets. */
    void resetBase() noexcept;

    /** How many of the next numSamples input samples may be read. */
    int readableInput (int numSamples) const noexcept
    {
        return input != nullptr ? std::min (numSamples, inputCount) : 0;
    }

    std::array<float, 8> params {}; ///< the values the render reads (normalised, ramped)
    const float* input = nullptr;
    int inputCount = 0;
    int aliveSamples = 0;
    int aliveReload = 1;
    double sampleRate = 192000.0;

private:
    void snapParams() noexcept;

    std::array<float, 8> targets {};
    std::array<float, 8> steps {};
    std::array<bool, 8> stepped {};
    int paramCount = 0;
    int rampLeft = 0; ///< samples until every parameter sits on its target
    int rampLength = 3840; ///< 20 ms
};

/** An attack/decay envelope that restarts from where it stands. */
struct NbAdEnvelope
{
    float value = 0.0f;
    float peak = 1.0f;
    float attackStep = 1.0f;
    float decayFactor = 0.0f;
    bool attacking = false;

    /** Rises to velocity (0..1) over attackSeconds, then falls 60 dB per decaySeconds. */
    void start (float velocity, float attackSeconds, float decaySeconds, double rate) noexcept;

    /** Advances one sample and returns the new value. */
    float next() noexcept
    {
        if (attacking)
        {
            value += peak * attackStep;
            if (value >= peak)
            {
                value = peak;
                attacking = false;
            }
        }
        else
        {
            value *= decayFactor;
        }
        return value;
    }

    /** Back to rest: value 0, never attacking, no decay. */
    void clear() noexcept { *this = NbAdEnvelope {}; }
};

/** "nb_comb" (NB-CB): a universal comb (feedback, feed-forward and blend) with
    a low-pass in its loop, a glide on its delay and a tanh on its output. */
class NbComb final : public NbBase
{
public:
    NbComb() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void renderBlock (float* buffer, int numSamples) override;
    MachineInfo getInfo() const override { return nbCombInfo(); }

private:
    float targetDelay() const noexcept;

    std::vector<float> line;
    int writeIndex = 0;
    float filterState = 0.0f;
    float delay = 100.0f; ///< current delay in samples
};

/** "nb_ring" (NB-RM): an attack/hold/decay VCA on the input with a ring
    modulator whose frequency the envelope can bend. Untriggered, at full
    Depth, it passes nothing. */
class NbRing final : public NbBase
{
public:
    NbRing() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void renderBlock (float* buffer, int numSamples) override;
    bool isActive() const override { return aliveSamples > 0 || stage != idle; }
    MachineInfo getInfo() const override { return nbRingInfo(); }

private:
    static constexpr int idle = 0, attack = 1, hold = 2, decay = 3;

    void clearVoice() noexcept;

    float envelope = 0.0f;
    float target = 1.0f; ///< level the attack rises to: the velocity
    double phase = 0.0; ///< ring oscillator phase 0..1
    int stage = idle;
    int holdLeft = 0;
};

/** "nb_comp" (NB-CP): a soft-knee compressor whose triggers duck the gain by
    Duck dB at once, recovering with the release time. */
class NbComp final : public NbBase
{
public:
    NbComp() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void renderBlock (float* buffer, int numSamples) override;
    MachineInfo getInfo() const override { return nbCompInfo(); }

private:
    float gainReduction = 0.0f; ///< in dB
    float duckEnvelope = 0.0f; ///< 0..1
};

/** "nb_ladder" (NB-LD): a four-stage saturating low-pass (a tanh ladder) whose
    cutoff an attack/decay envelope sweeps up by Env octaves. With Follow on it
    also answers every trigger of the track that feeds it. */
class NbLadder final : public NbBase
{
public:
    NbLadder() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void renderBlock (float* buffer, int numSamples) override;
    bool followsSourceTrigger() const override { return params[7] >= 0.5f; }
    MachineInfo getInfo() const override { return nbLadderInfo(); }

private:
    void clearVoice() noexcept;

    std::array<float, 4> stages {};
    NbAdEnvelope envelope;
};

/** "nb_svf" (NB-SV): a fixed Butterworth high-pass into a resonant saturating
    state-variable low-pass whose cutoff an attack/decay envelope sweeps up by
    Env octaves. With Follow on it also answers every trigger of the track that
    feeds it. */
class NbSvf final : public NbBase
{
public:
    NbSvf() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void renderBlock (float* buffer, int numSamples) override;
    bool followsSourceTrigger() const override { return params[7] >= 0.5f; }
    MachineInfo getInfo() const override { return nbSvfInfo(); }

private:
    void clearVoice() noexcept;

    float lowBand = 0.0f, lowLow = 0.0f; ///< low-pass integrator states
    float highBand = 0.0f, highLow = 0.0f; ///< high-pass integrator states
    NbAdEnvelope envelope;
};

/** "nb_dist" (NB-DS): one of four shapers (tanh, cubic soft clip, offset
    tube-like, triangle fold), a DC blocker, a bit crusher and a tone control. */
class NbDist final : public NbBase
{
public:
    NbDist() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void renderBlock (float* buffer, int numSamples) override;
    MachineInfo getInfo() const override { return nbDistInfo(); }

private:
    float toneState = 0.0f;
    float dcState = 0.0f;
};

/** "nb_chorus" (NB-CH): one, two or three taps on a delay line, swept by a
    triangle (and, with three taps, a faster sine), with a low-passed feedback
    and an equal-power mix. */
class NbChorus final : public NbBase
{
public:
    NbChorus() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void renderBlock (float* buffer, int numSamples) override;
    MachineInfo getInfo() const override { return nbChorusInfo(); }

private:
    void clearVoice() noexcept;

    std::vector<float> line;
    int writeIndex = 0;
    double mainPhase = 0.0;
    double secondPhase = 0.0;
    float toneState = 0.0f;
    float feedbackSample = 0.0f;
};

} // namespace veldo
