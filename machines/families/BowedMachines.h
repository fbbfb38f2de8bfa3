#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/ResonatorBank.h"

#include <array>
#include <cstdint>
#include <memory>

/** The FR family: bowed (friction) voices. */

namespace veldo
{

/** The descriptor table both bowed machines share: Pitch, Decay, Press, Speed,
    Rough, Damp, Stroke and a machine-specific eighth parameter. Pitch (Hz),
    Decay and Stroke (ms) take each machine's range and default, Press and
    Speed its defaults; Rough and Damp are the same for both. The amounts
    Press to Damp read 0 to 100 %. */
MachineInfo makeFrInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float strokeMin, float strokeMax, float strokeDefault, float pressDefault, float speedDefault, const ParamDesc& eighth);

/** Descriptors of "fr_cuica". */
MachineInfo frCuicaInfo();
/** Creates one "fr_cuica" voice. */
std::unique_ptr<Machine> createFrCuica();

/** Descriptors of "fr_bowl". */
MachineInfo frBowlInfo();
/** Creates one "fr_bowl" voice. */
std::unique_ptr<Machine> createFrBowl();

/** The bowed voice: a bow moving at a set speed rubs a five-mode body. The
    body's surface velocity feeds a nonlinear friction curve, so that the body
    alternately sticks and slides for the length of one stroke, then rings out.
    The subclasses give the body's mode ratios and whether the pitch bends. */
class FrBase : public Machine
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

    /** The body's five mode ratios (kMembraneModes or kPlateModes). */
    virtual const float* config() const = 0;

protected:
    FrBase() noexcept;

    /** Sets every parameter to its descriptor's default; called by the subclass. */
    void loadDefaults (const MachineInfo& info) noexcept;

    /** Retunes the ringing body (states kept) to the pitch bent by the stroke
        position 0..1, and restarts the retune countdown. */
    void retune (float strokePosition) noexcept;

    bool bendsPitch = false;
    float outputGain = 1.0f;
    std::array<float, 8> params {};

    ResonatorBank bank;

    uint32_t seed = kDefaultNoiseSeed; ///< noise of the bow's roughness
    float bowSpeed = 2.0f;
    float roughness = 0.0f;
    float roughState = 0.0f; ///< roughness noise, low-passed at 1500 Hz
    float roughCoefficient = 0.0f;
    float roughScale = 1.0f;
    float strokePhase = 1.0f; ///< 0..1 over the stroke; 1 once it has ended
    float strokeIncrement = 1.0f;
    float attackFraction = 0.1f; ///< part of the stroke over which the pressure rises

    double rate = 48000.0;
    float pitch = 200.0f;
    float decaySeconds = 0.5f;
    float damping = 0.4f;
    float ratioBlend = 1.0f;
    float bendSemitones = 0.0f;
    float bowGain = 0.0f;
    float velocity = 0.0f;
    float bodyOut = 0.0f;
    float peak = 0.0f; ///< output peak follower that ends the voice
    float surfaceVelocity = 0.0f;
    float surfaceCoefficient = 1.0f;
    float kick = 0.0f; ///< one-sample push into the body on the first sample
    int retuneInterval = 64;
    int retuneCountdown = 0;
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** "fr_cuica" (FR-CU): a rubbed membrane whose pitch moves by Bend semitones
    over the stroke. */
class FrCuica final : public FrBase
{
public:
    FrCuica() noexcept;
    MachineInfo getInfo() const override { return frCuicaInfo(); }
    const float* config() const override { return kMembraneModes; }
};

/** "fr_bowl" (FR-BW): a rubbed plate whose tuning Tune blends from the
    harmonic series (0) to the plate's modes (1). */
class FrBowl final : public FrBase
{
public:
    FrBowl() noexcept;
    MachineInfo getInfo() const override { return frBowlInfo(); }
    const float* config() const override { return kPlateModes; }
};

} // namespace veldo
