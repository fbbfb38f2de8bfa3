#pragma once

#include "machines/Machine.h"
#include "machines/dsp/FilteredNoiseBurst.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The PM family: percussion model voices, each a direct model of one
    instrument (bell, clave, conga, shaker, rimshot, tom). Every voice reads its
    parameters once per hit in trigger, adds into the buffer in render and
    allocates nothing after construction. Noise voices reseed at every hit from
    a trigger counter that prepare resets, so the first hit after prepare is
    always the same. */

namespace veldo
{

/** Descriptors of "pm_bell". */
MachineInfo pmBellInfo();
/** Creates one "pm_bell" voice. */
std::unique_ptr<Machine> createPmBell();

/** Descriptors of "pm_clave". */
MachineInfo pmClaveInfo();
/** Creates one "pm_clave" voice. */
std::unique_ptr<Machine> createPmClave();

/** Descriptors of "pm_conga". */
MachineInfo pmCongaInfo();
/** Creates one "pm_conga" voice. */
std::unique_ptr<Machine> createPmConga();

/** Descriptors of "pm_shaker". */
MachineInfo pmShakerInfo();
/** Creates one "pm_shaker" voice. */
std::unique_ptr<Machine> createPmShaker();

/** Descriptors of "pm_rim". */
MachineInfo pmRimInfo();
/** Creates one "pm_rim" voice. */
std::unique_ptr<Machine> createPmRim();

/** Descriptors of "pm_tom". */
MachineInfo pmTomInfo();
/** Creates one "pm_tom" voice. */
std::unique_ptr<Machine> createPmTom();

/** "pm_bell" (PM-BL): two band-limited square waves at Pitch and Ratio x
    Pitch, mixed, through a resonant band-pass (Tone, Reso) with Snap of the raw
    mix on top, under a 60 dB Decay. The oscillators run on from hit to hit.
    Audio-thread slots allocate nothing. */
class PmBell final : public Machine
{
public:
    PmBell() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return pmBellInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 6> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    float lowIncrement = 0.0f; ///< cycles per sample of the Pitch square
    float highIncrement = 0.0f; ///< cycles per sample of the Ratio x Pitch square
    float q = 1.0f;
    float inverseQ = 1.0f; ///< brings the band-pass peak gain q back to 1
    float snap = 0.0f; ///< share of the unfiltered mix, 0..1
    float lowPhase = 0.0f;
    float highPhase = 0.0f;
    TptSvf toneFilter;
};

/** "pm_clave" (PM-CL): a click of white noise Click long ringing a narrow
    band-pass at Pitch (q Reso) under a 60 dB Decay; click level and output gain
    are compensated so that the clave reads the same at any rate. */
class PmClave final : public Machine
{
public:
    PmClave() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return pmClaveInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 4> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float gain = 1.0f; ///< rate compensation times velocity
    float inverseQ = 1.0f;
    float clickLevel = 1.0f;
    int32_t clickSamplesLeft = 0;
    uint32_t seed = kDefaultNoiseSeed;
    TptSvf filter;
    uint32_t triggerCounter = 0;
};

/** "pm_conga" (PM-CO): a sine at Pitch bent down from Pitch + Bend over Bend
    Time, plus a slap of band-passed noise (Tone) that lasts the bend time,
    under a 60 dB Decay. */
class PmConga final : public Machine
{
public:
    PmConga() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return pmCongaInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 6> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    float phase = 0.0f;
    float increment = 0.0f; ///< cycles per sample at Pitch
    float bendDepth = 0.0f; ///< 2^(Bend / 12) - 1: the start pitch over Pitch, less 1
    float bendEnvelope = 0.0f;
    float bendFactor = 0.0f;
    float slap = 0.0f;
    float noiseGain = 1.0f;
    int32_t noiseSamplesLeft = 0;
    uint32_t seed = kDefaultNoiseSeed;
    TptSvf noiseFilter;
    uint32_t triggerCounter = 0;
};

/** "pm_shaker" (PM-MA): white noise through two band-passes (Tone and an
    octave below, mixed by Body) under an attack-decay envelope: a rise of
    1 - exp over Attack times a 60 dB Decay. */
class PmShaker final : public Machine
{
public:
    PmShaker() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return pmShakerInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 5> params {};
    double rate = 48000.0;
    bool active = false;
    float attackEnvelope = 1.0f; ///< falls from 1; the rise of the hit is 1 - attackEnvelope
    float decayEnvelope = 0.0f;
    float attackFactor = 0.0f;
    float decayEnvelopeFactor = 0.0f;
    float gain = 1.0f; ///< rate compensation times velocity
    float inverseQ = 1.0f;
    float body = 0.0f; ///< share of the lower band, 0..1
    uint32_t seed = kDefaultNoiseSeed;
    TptSvf upperFilter;
    TptSvf lowerFilter;
    uint32_t triggerCounter = 0;
};

/** "pm_rim" (PM-RS): a high-passed noise snap (Snap Time) ringing a band-pass
    body at Pitch (q Reso) under a 60 dB Decay, with Snap of the raw snap on
    top. */
class PmRim final : public Machine
{
public:
    PmRim() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return pmRimInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 5> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    float inverseQ = 1.0f;
    float snap = 0.0f;
    FilteredNoiseBurst snapBurst;
    TptSvf bodyFilter;
    uint32_t triggerCounter = 0;
};

/** "pm_tom" (PM-XT): a sine bent down from Pitch + Bend to Pitch over Bend
    Time, held at full level for Hold, then decaying over Decay (60 dB), with a
    high-passed stick noise (Stick, Stick Time) on top. */
class PmTom final : public Machine
{
public:
    PmTom() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return pmTomInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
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
    float stick = 0.0f;
    int32_t holdSamplesLeft = 0;
    FilteredNoiseBurst stickBurst;
    uint32_t triggerCounter = 0;
};

} // namespace veldo
