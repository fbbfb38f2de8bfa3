#pragma once

#include "machines/Machine.h"
#include "machines/dsp/FilteredNoiseBurst.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The WG family: struck waveguide stick and tube voices. */

namespace veldo
{

/** The descriptor table both waveguides share: Pitch, Decay, Damp, Pos, Hard,
    Stiff and Tone. Pitch (Hz) and Decay (ms) take each machine's range and
    default, Stiff its default. The Pitch minimum also sizes the delay loop.
    Damp, Pos, Hard and Stiff read 0 to 100 %; the voices use their normalised
    values. */
MachineInfo makeWgInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float stiffDefault);

/** The recirculating delay loop of a waveguide voice: a fractional delay of
    one pitch period (linear interpolation), a one-pole loss low-pass, an
    optional chain of twelve first-order all-passes for stiffness, and a
    feedback gain. The buffer is sized by the owner's prepare; process must not
    run on an empty buffer. Allocates nothing outside the owner's prepare. */
struct WaveguideLoop
{
    static constexpr int numAllpasses = 12;

    double sampleRate = 48000.0; ///< the rate the loop runs at, in Hz
    std::vector<float> buffer; ///< the delay line, empty until prepare
    int32_t writeIndex = 0;
    float delay = 100.0f; ///< loop delay in samples, fractional, 2 .. buffer size - 3
    float feedback = 0.0f; ///< gain per pass, 0..0.9995
    float lossCoefficient = 1.0f; ///< one-pole coefficient of the loss filter; 1 is no loss
    float lossState = 0.0f;
    float dispersion = 0.0f; ///< 0..1; the all-pass chain runs only above 0
    float allpassCoefficient = 0.0f;
    std::array<float, numAllpasses> allpassInput {};
    std::array<float, numAllpasses> allpassOutput {};

    /** Zeros the buffer, the write index, the loss filter and the all-passes. */
    void clear() noexcept;

    /** One sample of the loop with input x; returns the loop's output.
        withDispersion must be dispersion > 0; the owner picks it per block. */
    template <bool withDispersion>
    float process (float x) noexcept;

    /** Sets the loss filter's and the all-passes' states to 0 once they have
        decayed below 1e-15. Run once per block. */
    void snapToZero() noexcept;
};

/** The common waveguide voice: band-passed high-passed noise, shaped by a
    strike-position comb, excites the loop; a peak follower ends the hit. Every
    slot but getInfo; the subclasses add their descriptors and output gain.
    A voice that has not been prepared has no buffers: trigger and render then
    do nothing. Audio-thread slots allocate nothing. */
class WgBase : public Machine
{
public:
    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

protected:
    /** Takes the subclass's output gain and its descriptors' defaults. */
    WgBase (float voiceGain, const MachineInfo& info) noexcept;

private:
    template <bool withDispersion>
    void renderBlock (float* buffer, int numSamples) noexcept;

    float outputGain = 1.0f;
    std::array<float, 7> params {};
    WaveguideLoop loop;
    FilteredNoiseBurst exciter;
    TptSvf exciterFilter;
    std::vector<float> positionBuffer; ///< the strike-position comb, empty until prepare
    int32_t positionWriteIndex = 0;
    int32_t positionDelay = 1;
    double rate = 48000.0;
    float peak = 0.0f;
    float gain = 0.0f;
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** "wg_stick" (WG-ST): a short, bright struck stick, 200 to 3000 Hz. */
class WgStick final : public WgBase
{
public:
    WgStick() noexcept;
    MachineInfo getInfo() const override;
};

/** "wg_tube" (WG-TU): a longer struck tube, 40 to 700 Hz. */
class WgTube final : public WgBase
{
public:
    WgTube() noexcept;
    MachineInfo getInfo() const override;
};

/** Descriptors of "wg_stick". */
MachineInfo wgStickInfo();
/** Creates one "wg_stick" voice. */
std::unique_ptr<Machine> createWgStick();

/** Descriptors of "wg_tube". */
MachineInfo wgTubeInfo();
/** Creates one "wg_tube" voice. */
std::unique_ptr<Machine> createWgTube();

} // namespace veldo
