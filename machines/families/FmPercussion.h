#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The FM family: six percussion voices that share one two-operator FM voice
    and differ only in a constant configuration. */

namespace veldo
{

/** The constant configuration of one FM percussion machine: its parameter
    ranges, its noise amount, its filter type and its defaults. */
struct FmConfig
{
    float pitchMin = 60.0f, pitchMax = 60.0f; ///< range of "pitch" in Hz
    float ratioMin = 1.0f, ratioMax = 1.0f; ///< the FM ratio table entries between them are used
    float indexMax = 0.0f; ///< top of "index" (bottom 0), in periods of phase deviation
    float indexDecayMin = 1.0f, indexDecayMax = 1.0f; ///< range of "idxdec" in ms
    float decayMin = 1.0f, decayMax = 1.0f; ///< range of "decay" in ms
    float bendMax = 0.0f; ///< top of "bend" in semitones (bottom 0)
    float cutoffMin = 1000.0f, cutoffMax = 1000.0f; ///< range of "cutoff" in Hz
    float noise = 0.0f; ///< share of white noise that replaces the carrier, 0..1
    bool highPass = false; ///< the output filter is a high-pass, otherwise a low-pass
    std::array<float, 8> defaults {}; ///< normalised defaults in parameter order
};

/** The eight descriptors of an FM machine built from its configuration:
    Pitch, Ratio, Index, Idx Dec, Feedback, Bend, Decay and Cutoff. Allocates
    nothing. */
MachineInfo makeFmInfo (const FmConfig& config) noexcept;

/** The shared FM percussion voice: a sine carrier phase-modulated by a sine
    modulator with self-feedback, both swept down from Pitch + Bend to Pitch;
    a decaying modulation index; optional noise; a low-pass or high-pass.
    Audio-thread slots allocate nothing. */
class FmMachine : public Machine
{
public:
    /** Copies the configuration and takes its defaults as the parameters. */
    explicit FmMachine (const FmConfig& configuration) noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return makeFmInfo (config); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withNoise, bool highPassOut>
    void renderBlock (float* buffer, int numSamples) noexcept;

    FmConfig config;
    std::array<float, 8> params {};
    double sampleRate = 48000.0;
    bool active = false;
    float velocity = 0.0f;
    float ratio = 1.0f, modulationIndex = 0.0f, feedback = 0.0f;
    float baseFrequency = 60.0f, startFrequency = 60.0f;
    float pitchCoefficient = 0.0f, indexCoefficient = 0.0f, amplitudeCoefficient = 0.0f;
    float amplitude = 0.0f, indexLevel = 0.0f, pitchLevel = 0.0f;
    float carrierPhase = 0.0f, modulatorPhase = 0.0f, previousModulator = 0.0f;
    TptSvf filter;
    uint32_t seed = kDefaultNoiseSeed;
    uint32_t triggerCounter = 0;
};

/** One FM machine: the shared voice with the configuration Cfg::config(). */
template <typename Cfg>
class FmMachineT final : public FmMachine
{
public:
    FmMachineT() noexcept
        : FmMachine (Cfg::config())
    {
    }
};

/** "fm_kick" (FM-BD). */
struct FmKickCfg
{
    static FmConfig config() noexcept;
};
/** "fm_snare" (FM-SD). */
struct FmSnareCfg
{
    static FmConfig config() noexcept;
};
/** "fm_hat" (FM-HH). */
struct FmHatCfg
{
    static FmConfig config() noexcept;
};
/** "fm_tom" (FM-XT). */
struct FmTomCfg
{
    static FmConfig config() noexcept;
};
/** "fm_cym" (FM-CY). */
struct FmCymCfg
{
    static FmConfig config() noexcept;
};
/** "fm_perc" (FM-PC). */
struct FmPercCfg
{
    static FmConfig config() noexcept;
};

/** Descriptors of "fm_kick". */
MachineInfo fmKickInfo();
/** Creates one "fm_kick" voice. */
std::unique_ptr<Machine> createFmKick();

/** Descriptors of "fm_snare". */
MachineInfo fmSnareInfo();
/** Creates one "fm_snare" voice. */
std::unique_ptr<Machine> createFmSnare();

/** Descriptors of "fm_hat". */
MachineInfo fmHatInfo();
/** Creates one "fm_hat" voice. */
std::unique_ptr<Machine> createFmHat();

/** Descriptors of "fm_tom". */
MachineInfo fmTomInfo();
/** Creates one "fm_tom" voice. */
std::unique_ptr<Machine> createFmTom();

/** Descriptors of "fm_cym". */
MachineInfo fmCymInfo();
/** Creates one "fm_cym" voice. */
std::unique_ptr<Machine> createFmCym();

/** Descriptors of "fm_perc". */
MachineInfo fmPercInfo();
/** Creates one "fm_perc" voice. */
std::unique_ptr<Machine> createFmPerc();

} // namespace veldo
