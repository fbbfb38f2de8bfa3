#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

/** The GR family: shaker and tambourine voices built from random grains that
    ring tuned resonant modes. */

namespace veldo
{

/** A bank of up to four tuned band-pass modes struck by random grains: at
    random intervals around samplesPerGrain one mode, picked at random, gets a
    single-sample impulse of random strength 0.5..1. A value record embedded in
    its machine; allocates nothing and runs on the machine's thread. */
struct GrainBank
{
    static constexpr int maxModes = 4;

    double sampleRate = 48000.0; ///< the rate the bank runs at, in Hz
    std::array<TptSvf, maxModes> mode {}; ///< the resonant modes
    std::array<float, maxModes> modeGain {}; ///< output weight of each mode
    uint32_t seed = kDefaultNoiseSeed; ///< noise generator state, never 0
    float timer = 0.0f; ///< samples until the next grain, fractional
    float samplesPerGrain = 100.0f; ///< mean spacing of the grains, in samples
    float jitter = 0.0f; ///< 0..1, how far the spacing varies (up to +-90 %)
    float norm = 0.0f; ///< output scale that evens out the overlap of the grains
    int32_t count = maxModes; ///< modes in use, 1..4

    /** Stores the rate into the bank and every mode and clears the mode
        states and the timer. Run by the owner's prepare. */
    void prepare (double newSampleRate) noexcept;

    /** Clears the mode states and the timer (the next grain fires on the next
        sample); coefficients, gains and seed stay. */
    void clearState() noexcept;

    /** Sets density (grains per second), the ring time of a grain (grainMs),
        the centre frequency (Hz), the spread of the modes around it (0..1, up
        to one and a half octaves), the jitter (0..1) and the number of modes
        (1..4). The seed, the timer and the mode states stay. */
    void setup (float density, float grainMs, float frequency, float spread, float newJitter, int newCount) noexcept;

    /** One output sample: fires a grain when the timer has run out, then runs
        the modes in use. */
    float next() noexcept
    {
        std::array<float, maxModes> input {};
        if (timer <= 0.0f)
        {
            const float u1 = nextNoise (seed);
            const float u2 = nextNoise (seed);
            const float u3 = nextNoise (seed);
            const int m = std::min (std::max ((int) ((u2 * 0.5f + 0.5f) * (float) count), 0), count - 1);
            input[(size_t) m] = u1 * 0.25f + 0.75f;
            timer = std::max (timer + (u3 * jitter * 0.9f + 1.0f) * samplesPerGrain, 1.0f);
        }
        timer -= 1.0f;

        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += mode[(size_t) i].processBandPass (input[(size_t) i]) * modeGain[(size_t) i];
        return sum * norm;
    }

    /** TptSvf::snapToZero on every mode; owners call it once per block. */
    void snapToZero() noexcept;
};

/** The hit envelope of the grain voices: a 60 dB decay over the decay time,
    cross-faded by reverse (0..1) into a swell from 0.001 to 1 over the same
    time, after which a tail falls by 60 dB in 1.5 ms. */
struct GrainEnvelope
{
    int32_t samplesLeft = 0; ///< samples of the decay time still to run
    float decayEnvelope = 0.0f;
    float riseEnvelope = 0.0f;
    float tailEnvelope = 0.0f;
    float decayFactor = 0.0f;
    float riseFactor = 1.0f;
    float tailFactor = 0.0f;
    float reverse = 0.0f; ///< 0 a decaying hit, 1 a reversed one

    /** Starts an envelope of decayMs milliseconds at sampleRate. */
    void setup (float decayMs, float newReverse, double sampleRate) noexcept;

    /** Clears the four running values: samplesLeft and the three envelopes. */
    void clear() noexcept;

    /** This sample's value, then one step of the envelopes: the decay and the
        swell while the decay time runs, the tail afterwards. */
    float next() noexcept
    {
        const float value = ((1.0f - reverse) * decayEnvelope + reverse * riseEnvelope) * tailEnvelope;
        if (samplesLeft > 0)
        {
            --samplesLeft;
            decayEnvelope *= decayFactor;
            riseEnvelope = std::min (riseEnvelope * riseFactor, 1.0f);
        }
        else
        {
            tailEnvelope *= tailFactor;
        }
        return value;
    }
};

/** "gr_shake" (GR-SH): one grain bank of four modes around Size. Spread,
    Jitter and Rev read 0 to 100 %; the voice uses their normalised values.
    Audio-thread slots allocate nothing. */
class GrShake final : public Machine
{
public:
    GrShake() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override;
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    std::array<float, 7> params {};
    GrainBank bank;
    GrainEnvelope envelope;
    double rate = 48000.0;
    float velocity = 0.0f;
    float level = 0.0f; ///< the envelope's last value
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** "gr_tamb" (GR-TA): a grain bank of four modes around Pitch, plus with
    Rattle above 0 a second bank of two short jingle modes, 1.65 times higher
    and three and a half times as dense. Spread, Rattle, Jitter and Rev read 0
    to 100 %; the voice uses their normalised values. Audio-thread slots
    allocate nothing. */
class GrTamb final : public Machine
{
public:
    GrTamb() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override;
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withRattle>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 8> params {};
    GrainBank bank;
    GrainBank rattleBank;
    GrainEnvelope envelope;
    double rate = 48000.0;
    float velocity = 0.0f;
    float level = 0.0f; ///< the envelope's last value
    float rattle = 0.0f;
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** Descriptors of "gr_shake". */
MachineInfo grShakeInfo();
/** Creates one "gr_shake" voice. */
std::unique_ptr<Machine> createGrShake();

/** Descriptors of "gr_tamb". */
MachineInfo grTambInfo();
/** Creates one "gr_tamb" voice. */
std::unique_ptr<Machine> createGrTamb();

} // namespace veldo
