#pragma once

#include "machines/Machine.h"
#include "machines/dsp/FilteredNoiseBurst.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The DX family: sine drums (kick, snare, tom) through one shared overdrive
    stage. Every voice reads its parameters once per hit in trigger, adds into
    the buffer in render and allocates nothing after construction. */

namespace veldo
{

/** Descriptors of "dx_kick". */
MachineInfo dxKickInfo();
/** Creates one "dx_kick" voice. */
std::unique_ptr<Machine> createDxKick();

/** Descriptors of "dx_snare". */
MachineInfo dxSnareInfo();
/** Creates one "dx_snare" voice. */
std::unique_ptr<Machine> createDxSnare();

/** Descriptors of "dx_tom". */
MachineInfo dxTomInfo();
/** Creates one "dx_tom" voice. */
std::unique_ptr<Machine> createDxTom();

/** The overdrive stage of the DX voices, for drive in (0, 1]: the sample is
    boosted (drive x 22 + 1)-fold, then hard (0..1) blends a tanh soft
    saturation with a hard clip at +-1 of the same boosted sample, and makeup
    (1 / (drive x 0.45 + 1), fixed per hit) brings the level back down.
    The voices bypass the stage entirely when drive is 0. Safe on any thread. */
float dxOverdrive (float x, float drive, float hard, float makeup) noexcept;

/** "dx_kick" (DX-BD): a sine dropping from Pitch + Bend to Pitch (1/e over
    Bend Time) under a 60 dB Decay, through the overdrive stage, plus a 2.5 ms
    high-passed noise click. */
class DxKick final : public Machine
{
public:
    DxKick() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return dxKickInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;
    template <bool driven>
    bool renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 7> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    float phase = 0.0f;
    float baseFrequency = 60.0f;
    float startFrequency = 60.0f;
    float bendEnvelope = 0.0f;
    float bendFactor = 0.0f;
    float click = 0.0f; ///< level of the noise click, 0..1
    float drive = 0.0f; ///< 0..1; 0 bypasses the overdrive
    float hard = 0.0f; ///< 0 soft saturation .. 1 hard clip
    float makeup = 1.0f;
    FilteredNoiseBurst clickBurst;
    uint32_t triggerCounter = 0;
};

/** "dx_snare" (DX-SD): two sines at Pitch and Detune x Pitch under the Body
    Decay, and band-passed noise (Noise Tone) under the Noise Decay, mixed by
    Balance and sent through the overdrive stage. */
class DxSnare final : public Machine
{
public:
    DxSnare() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return dxSnareInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;
    template <bool driven>
    bool renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 8> params {};
    double rate = 48000.0;
    bool active = false;
    float bodyEnvelope = 0.0f;
    float noiseEnvelope = 0.0f;
    float bodyFactor = 0.0f;
    float noiseFactor = 0.0f;
    float phaseA = 0.0f;
    float phaseB = 0.0f;
    float incrementA = 0.0f;
    float incrementB = 0.0f;
    float velocity = 1.0f;
    float noiseGain = 1.0f;
    float balance = 0.5f; ///< 0 sines only .. 1 noise only
    float drive = 0.0f;
    float hard = 0.0f;
    float makeup = 1.0f;
    uint32_t seed = kDefaultNoiseSeed;
    TptSvf noiseFilter;
    uint32_t triggerCounter = 0;
};

/** "dx_tom" (DX-XT): a sine dropping from Pitch + Bend to Pitch (1/e over Bend
    Time) under a 60 dB Decay, through the overdrive stage. */
class DxTom final : public Machine
{
public:
    DxTom() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return dxTomInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;
    template <bool driven>
    bool renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 6> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    float phase = 0.0f;
    float baseFrequency = 100.0f;
    float startFrequency = 100.0f;
    float bendEnvelope = 0.0f;
    float bendFactor = 0.0f;
    float drive = 0.0f;
    float hard = 0.0f;
    float makeup = 1.0f;
};

} // namespace veldo
