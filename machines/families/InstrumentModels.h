#pragma once

#include "machines/Machine.h"
#include "machines/dsp/ResonatorBank.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The IN family: e-piano, handpan and plucked string models. */

namespace veldo
{

/** Descriptors of "in_tine". */
MachineInfo inTineInfo();
/** Creates one "in_tine" voice. */
std::unique_ptr<Machine> createInTine();

/** Descriptors of "in_pan". */
MachineInfo inPanInfo();
/** Creates one "in_pan" voice. */
std::unique_ptr<Machine> createInPan();

/** Descriptors of "in_cord". */
MachineInfo inCordInfo();
/** Creates one "in_cord" voice. */
std::unique_ptr<Machine> createInCord();

/** Mode ratios of a handpan note field: the fundamental, its octave and
    twelfth, and two inharmonic shell modes. */
inline constexpr float kHandpanModes[5] { 1.0f, 2.0f, 3.0f, 4.37f, 5.81f };

/** "in_tine" (IN-TINE): a tine e-piano. A decaying fundamental sine, a bell
    partial at 6.267 times it that decays eight times faster, a 4 ms hammer
    click of noise, a tanh pickup with an even-harmonic "bark" term, a DC
    filter and tremolo. Audio-thread slots allocate nothing. */
class InTine final : public Machine
{
public:
    InTine() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return inTineInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withBell>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 7> params {};
    double sampleRate = 192000.0;
    double fundamentalPhase = 0.0;
    double bellPhase = 0.0;
    float frequency = 200.0f;
    float fundamentalAmplitude = 0.0f, bellAmplitude = 0.0f, clickAmplitude = 0.0f;
    float fundamentalDecayFactor = 0.0f, bellDecayFactor = 0.0f, clickDecayFactor = 0.0f;
    float bark = 0.0f;
    float tremoloDepth = 0.0f;
    float tremoloIncrement = 0.0f; ///< cycles per sample
    float tremoloPhase = 0.0f;
    float dcState = 0.0f; ///< one-pole low-pass whose output is taken away
    float dcCoefficient = 0.0f; ///< of a 20 Hz corner at the rate
    bool active = false;
    uint32_t seed = 0x9e3779b9u;
};

/** "in_pan" (IN-PAN): a handpan. A noise strike, low-passed twice by its
    hardness, rings a five-mode resonator bank; a retrigger retunes the
    ringing bank without silencing it. Audio-thread slots allocate nothing. */
class InPan final : public Machine
{
public:
    InPan() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return inPanInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 6> params {};
    double sampleRate = 192000.0;
    ResonatorBank bank;
    float strikeLevel = 0.0f;
    float strikeDecayFactor = 0.0f;
    float lowState1 = 0.0f, lowState2 = 0.0f;
    float lowCoefficient = 0.0f;
    float outputPeak = 0.0f; ///< peak follower of the output, ends the hit
    bool active = false;
    uint32_t seed = 0x9e3779b9u;
};

/** "in_cord" (IN-CORD): a plucked string after Karplus and Strong. One
    period of low-passed noise, comb-filtered at the pick position, is fed
    into a delay loop with a one-pole damping filter and four first-order
    all-passes for stiffness (dispersion); the loop is tuned for the phase
    delay of both. A retrigger adds the new pluck into the ringing string.
    prepare sizes the buffers; audio-thread slots allocate nothing. */
class InCord final : public Machine
{
public:
    InCord() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return inCordInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 6> params {};
    std::vector<float> line; ///< the string's delay line, rate / 20 + 16 samples
    std::vector<float> excitation; ///< the pluck fed into the line, sample by sample
    std::vector<float> scratch; ///< the pluck's low-passed noise before the pick comb
    uint64_t excitationIndex = 0;
    uint64_t excitationLength = 0;
    std::array<float, 4> allPassX1 {}; ///< previous input of each all-pass stage
    std::array<float, 4> allPassY1 {}; ///< previous output of each all-pass stage
    double sampleRate = 192000.0;
    int writeIndex = 0;
    float delay = 100.0f; ///< samples, fractional
    float loopGain = 0.99f;
    float loopFilterState = 0.0f;
    float loopFilterCoefficient = 1.0f;
    float allPassCoefficient = 0.0f;
    float outputPeak = 0.0f;
    bool active = false;
    uint32_t seed = 0x9e3779b9u;
};

} // namespace veldo
