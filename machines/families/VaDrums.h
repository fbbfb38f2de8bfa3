#pragma once

#include "machines/Machine.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The VA family: virtual-analog drum voices built like classic analog drum
    circuits: sine bodies with pitch envelopes, clusters of band-limited
    squares through band-passes, and filtered noise. Every trigger restarts
    oscillators, envelopes, filters and noise from fixed values, so hits of
    the same settings and velocity are identical. */

namespace veldo
{

/** Descriptors of "va_kick". */
MachineInfo vaKickInfo();
/** Creates one "va_kick" voice. */
std::unique_ptr<Machine> createVaKick();

/** Descriptors of "va_snare". */
MachineInfo vaSnareInfo();
/** Creates one "va_snare" voice. */
std::unique_ptr<Machine> createVaSnare();

/** Descriptors of "va_hat". */
MachineInfo vaHatInfo();
/** Creates one "va_hat" voice. */
std::unique_ptr<Machine> createVaHat();

/** Descriptors of "va_clap". */
MachineInfo vaClapInfo();
/** Creates one "va_clap" voice. */
std::unique_ptr<Machine> createVaClap();

/** Descriptors of "va_bell". */
MachineInfo vaBellInfo();
/** Creates one "va_bell" voice. */
std::unique_ptr<Machine> createVaBell();

/** "va_kick" (VA-BD): a sine swept down by Sweep semitones, through a
    normalised tanh drive, plus a low-passed noise click. Audio-thread slots
    allocate nothing. */
class VaKick final : public Machine
{
public:
    VaKick() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return vaKickInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
    double sampleRate = 192000.0;
    double phase = 0.0;
    float frequency = 0.0f;
    float sweep = 0.0f; ///< semitones above frequency at the start
    float amplitudeDecayFactor = 0.0f, sweepDecayFactor = 0.0f, clickDecayFactor = 0.0f;
    float clickAmount = 0.0f;
    float clickFilterCoefficient = 0.0f;
    float drive = 1.0f;
    float driveNorm = 1.0f; ///< 1 / tanh(drive): a full-scale sine stays at full scale
    float velocity = 0.0f;
    float amplitudeEnvelope = 0.0f, sweepEnvelope = 0.0f, clickEnvelope = 0.0f;
    float clickFilterState = 0.0f;
    bool active = false;
    uint32_t seed = 0x9e3779b9u;
};

/** "va_snare" (VA-SD): two sines at a ratio with a pitch bend, plus
    high-passed noise for the snares. Audio-thread slots allocate nothing. */
class VaSnare final : public Machine
{
public:
    VaSnare() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return vaSnareInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
    double sampleRate = 192000.0;
    double phase1 = 0.0, phase2 = 0.0;
    float frequency = 0.0f;
    float ratio = 1.83f; ///< second sine over the first
    float bodyDecayFactor = 0.0f, noiseDecayFactor = 0.0f, bendDecayFactor = 0.0f;
    float bend = 0.0f; ///< semitones above frequency at the start
    float snap = 0.0f;
    float secondSineLevel = 0.0f;
    float velocity = 0.0f;
    float bodyEnvelope = 0.0f, noiseEnvelope = 0.0f, bendEnvelope = 0.0f;
    bool active = false;
    TptSvf filter;
    uint32_t seed = 0x9e3779b9u;
};

/** "va_hat" (VA-HH): six detuned squares and noise through two band-passes
    and a high-pass. Audio-thread slots allocate nothing. */
class VaHat final : public Machine
{
public:
    VaHat() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return vaHatInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 4> params {};
    std::array<float, 6> phase {};
    std::array<float, 6> increment {};
    double sampleRate = 192000.0;
    float envelope = 0.0f;
    float decayFactor = 0.0f;
    float noise = 0.0f; ///< share of noise in the source, 0..1
    float velocity = 0.0f;
    float levelCompensation = 1.0f;
    bool active = false;
    TptSvf bandPassA, bandPassB, highPassC;
    uint32_t seed = 0x9e3779b9u;
};

/** "va_clap" (VA-CP): one to five noise bursts at a spacing, then a decaying
    tail, all through one band-pass. Audio-thread slots allocate nothing. */
class VaClap final : public Machine
{
public:
    VaClap() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return vaClapInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 5> params {};
    double sampleRate = 192000.0;
    int sampleCounter = 0;
    int clapCount = 1;
    int spacing = 0; ///< samples between claps
    int burstLength = 1; ///< samples of each clap's falling ramp
    float tailDecayFactor = 0.0f;
    float reverbLevel = 0.0f;
    float tailEnvelope = 0.0f;
    float velocity = 0.0f;
    bool active = false;
    TptSvf filter;
    uint32_t seed = 0x9e3779b9u;
};

/** "va_bell" (VA-CB): a cowbell. Two squares through a band-pass under a
    short and a long decay added. Audio-thread slots allocate nothing. */
class VaBell final : public Machine
{
public:
    VaBell() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return vaBellInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 4> params {};
    float phase1 = 0.0f, phase2 = 0.0f;
    float increment1 = 0.0f, increment2 = 0.0f;
    double sampleRate = 192000.0;
    float envelopeA = 0.0f, envelopeB = 0.0f; ///< the short and the long part
    float decayFactorA = 0.0f, decayFactorB = 0.0f;
    float velocity = 0.0f;
    bool active = false;
    TptSvf filter;
};

} // namespace veldo
