#pragma once

#include "machines/Machine.h"
#include "machines/dsp/FilteredNoiseBurst.h"

#include <array>
#include <cstdint>
#include <memory>

/** The HY family: hybrid kick and wood voices, each an oscillator with
    harmonic shaping mixed with a noise exciter. */

namespace veldo
{

/** The hybrid voices' harmonic shaper: adds the Chebyshev polynomials of
    degrees 2, 3 and 4 of the sine s (weighted 0.6, 0.45 and 0.3, times harm
    0..1), which put the second, third and fourth harmonics on it, and scales
    the result by harmNorm (1 / sqrt(harm^2 x 0.6525 + 1)). The voices call it
    only while harm > 0. */
inline float hyHarmonics (float s, float harm, float harmNorm) noexcept
{
    const float q = s * s;
    const float t2 = 2.0f * q - 1.0f;
    const float t3 = (4.0f * q - 3.0f) * s;
    const float t4 = 8.0f * q * q - 8.0f * q + 1.0f;
    return ((t2 * 0.6f + t3 * 0.45f + t4 * 0.3f) * harm + s) * harmNorm;
}

/** "hy_kick" (HY-BD): a sine that bends down from Pitch + Bend to Pitch, with
    harmonic shaping, a high-passed noise layer and a 4 kHz click. The Percent
    parameters Noise, Harm and Click read 0 to 100 %; the voice uses their
    normalised values. Audio-thread slots allocate nothing. */
class HyKick final : public Machine
{
public:
    HyKick() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override;
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withHarm, bool withNoise, bool withClick>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 7> params {};
    float harm = 0.0f;
    float harmNorm = 1.0f;
    FilteredNoiseBurst noise;
    double rate = 48000.0;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float phase = 0.0f;
    float baseFrequency = 60.0f;
    float startFrequency = 60.0f;
    float bendEnvelope = 0.0f;
    float bendFactor = 0.0f;
    float noiseAmount = 0.0f;
    float clickAmount = 0.0f;
    float clickEnvelope = 0.0f;
    float clickFactor = 0.0f;
    float clickPhase = 0.0f;
    float velocity = 0.0f;
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** "hy_wood" (HY-WD): a short sine knock with harmonic shaping and a noise
    layer, and with Dual above 0 a second knock D Time later at Dual's level.
    The voice stays active until the second knock has died away too. The
    Percent parameters Harm, Noise and Dual read 0 to 100 %; the voice uses
    their normalised values. Audio-thread slots allocate nothing. */
class HyWood final : public Machine
{
public:
    HyWood() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override;
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withHarm, bool withNoise>
    void renderBlock (float* buffer, int numSamples) noexcept;
    void triggerKnockNoise() noexcept;

    std::array<float, 6> params {};
    float harm = 0.0f;
    float harmNorm = 1.0f;
    FilteredNoiseBurst noise;
    double rate = 48000.0;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float phase = 0.0f;
    float frequency = 800.0f;
    float noiseAmount = 0.0f;
    float dualAmount = 0.0f;
    float velocity = 0.0f;
    int32_t dualSamplesLeft = 0;
    bool secondHitDone = true;
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** Descriptors of "hy_kick". */
MachineInfo hyKickInfo();
/** Creates one "hy_kick" voice. */
std::unique_ptr<Machine> createHyKick();

/** Descriptors of "hy_wood". */
MachineInfo hyWoodInfo();
/** Creates one "hy_wood" voice. */
std::unique_ptr<Machine> createHyWood();

} // namespace veldo
