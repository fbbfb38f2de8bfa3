#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The AN family: analog-style drum voices built from sine and triangle
    oscillators, band-limited squares, white noise and the state-variable
    filter. Every voice works in single precision, reads its parameters once
    per hit and allocates nothing after construction. */

namespace veldo
{

/** Descriptors of "an_kick". */
MachineInfo anKickInfo();
/** Creates one "an_kick" voice. */
std::unique_ptr<Machine> createAnKick();

/** Descriptors of "an_snare". */
MachineInfo anSnareInfo();
/** Creates one "an_snare" voice. */
std::unique_ptr<Machine> createAnSnare();

/** Descriptors of "an_tom". */
MachineInfo anTomInfo();
/** Creates one "an_tom" voice. */
std::unique_ptr<Machine> createAnTom();

/** Descriptors of "an_hat". */
MachineInfo anHatInfo();
/** Creates one "an_hat" voice. */
std::unique_ptr<Machine> createAnHat();

/** Descriptors of "an_clap". */
MachineInfo anClapInfo();
/** Creates one "an_clap" voice. */
std::unique_ptr<Machine> createAnClap();

/** Descriptors of "an_metal". */
MachineInfo anMetalInfo();
/** Creates one "an_metal" voice. */
std::unique_ptr<Machine> createAnMetal();

/** "an_kick" (AN-BD): a sine morphing into a triangle, swept down from
    Pitch + Bend to Pitch, held for Hold, then decaying; a 4 kHz sine click on
    top. Audio-thread slots allocate nothing. */
class AnKick final : public Machine
{
public:
    AnKick() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return anKickInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    float baseFrequency = 0.0f, startFrequency = 0.0f;
    float bendCoefficient = 0.0f, decayCoefficient = 0.0f, clickCoefficient = 0.0f;
    float amplitude = 0.0f, bendLevel = 0.0f, clickLevel = 0.0f;
    float phase = 0.0f, clickPhase = 0.0f;
    float clickIncrement = 4000.0f / 48000.0f; ///< at the working rate until prepare
    int holdCounter = 0;
    float morph = 0.0f;
};

/** "an_snare" (AN-SD): two detuned triangles with a pitch snap for the body
    and band-passed noise for the snares, mixed by Balance. */
class AnSnare final : public Machine
{
public:
    AnSnare() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return anSnareInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    float f1 = 0.0f, f2 = 0.0f;
    float snapDepth = 0.0f, snapCoefficient = 0.0f, bodyCoefficient = 0.0f, noiseCoefficient = 0.0f;
    float snapLevel = 0.0f, bodyLevel = 0.0f, noiseLevel = 0.0f;
    float phase1 = 0.0f, phase2 = 0.0f;
    float balance = 0.0f;
    TptSvf noiseFilter;
    uint32_t seed = kDefaultNoiseSeed;
    uint32_t triggerCounter = 0;
};

/** "an_tom" (AN-XT): a sine with self-feedback and a pitch sweep over a
    quarter of its decay, plus a short high-passed noise for the stick. */
class AnTom final : public Machine
{
public:
    AnTom() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return anTomInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 5> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    float baseFrequency = 0.0f, startFrequency = 0.0f, feedback = 0.0f;
    float bendCoefficient = 0.0f, decayCoefficient = 0.0f, noiseCoefficient = 0.0f;
    float amplitude = 0.0f, bendLevel = 0.0f, noiseLevel = 0.0f;
    float phase = 0.0f, previousSine = 0.0f, noiseLowState = 0.0f;
    uint32_t seed = kDefaultNoiseSeed;
    uint32_t triggerCounter = 0;
};

/** "an_hat" (AN-CH): six band-limited squares at inharmonic ratios mixed with
    noise, through a band-pass and a high-pass. The oscillator phases run on
    from one hit to the next while the voice sounds. */
class AnHat final : public Machine
{
public:
    AnHat() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return anHatInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    std::array<float, 6> increments {};
    std::array<float, 6> phases {};
    float noiseMix = 0.0f, decayCoefficient = 0.0f, amplitude = 0.0f;
    TptSvf bandPass, highPass;
    uint32_t seed = kDefaultNoiseSeed;
    uint32_t triggerCounter = 0;
};

/** "an_clap" (AN-CP): a train of three to five noise bursts and a noise tail
    that starts with the last burst, all through one band-pass. */
class AnClap final : public Machine
{
public:
    AnClap() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return anClapInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 5> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    int burstCount = 0, spacing = 0, burstSpan = 0, sampleCounter = 0;
    float burstCoefficient = 0.0f, tailCoefficient = 0.0f;
    float burstLevel = 0.0f, tailLevel = 0.0f, outputGain = 0.0f;
    TptSvf filter;
    uint32_t seed = kDefaultNoiseSeed;
    uint32_t triggerCounter = 0;
};

/** "an_metal" (AN-CY): two band-limited squares a Ratio apart through a
    resonant band-pass between them. The phases run on from one hit to the
    next while the voice sounds. */
class AnMetal final : public Machine
{
public:
    AnMetal() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return anMetalInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 4> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    float increment1 = 0.0f, increment2 = 0.0f, phase1 = 0.0f, phase2 = 0.0f;
    float decayCoefficient = 0.0f, amplitude = 0.0f;
    TptSvf filter;
};

} // namespace veldo
