#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The UT family: plain sine, noise and impulse sources for tests, layering
    and sound design. */

namespace veldo
{

/** Descriptors of "ut_sine". */
MachineInfo utSineInfo();
/** Creates one "ut_sine" voice. */
std::unique_ptr<Machine> createUtSine();

/** Descriptors of "ut_noise". */
MachineInfo utNoiseInfo();
/** Creates one "ut_noise" voice. */
std::unique_ptr<Machine> createUtNoise();

/** Descriptors of "ut_imp". */
MachineInfo utImpInfo();
/** Creates one "ut_imp" voice. */
std::unique_ptr<Machine> createUtImp();

/** "ut_sine" (UT-SN): a sine swept down from Pitch + Bend to Pitch, held at
    full level for Hold, then decaying exponentially. */
class UtSine final : public Machine
{
public:
    UtSine() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return utSineInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 5> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float phase = 0.0f, amplitude = 0.0f, bendLevel = 0.0f;
    float startFrequency = 110.0f, baseFrequency = 110.0f;
    float bendCoefficient = 0.0f, decayCoefficient = 0.0f;
    float velocity = 1.0f;
    int holdCounter = 0;
};

/** "ut_noise" (UT-NS): low-passed white noise, held for Hold, then decaying.
    Its level is compensated for the rate, so it reads the same at any rate. */
class UtNoise final : public Machine
{
public:
    UtNoise() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return utNoiseInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 3> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float amplitude = 0.0f, decayCoefficient = 0.0f, outputGain = 1.0f;
    int holdCounter = 0;
    uint32_t seed = kDefaultNoiseSeed;
    TptSvf filter;
    uint32_t triggerCounter = 0;
};

/** "ut_imp" (UT-IM): a two-sided rectangular impulse, Up samples at +Up Level
    followed by Down samples at -Down Level. */
class UtImp final : public Machine
{
public:
    UtImp() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return utImpInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    std::array<float, 4> params {};
    double sampleRate = 48000.0;
    bool active = false;
    int upCount = 0, downCount = 0;
    float upLevel = 1.0f, downLevel = 0.5f;
    float velocity = 1.0f;
};

} // namespace veldo
