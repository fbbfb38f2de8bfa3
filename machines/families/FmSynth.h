#pragma once

#include "SynthVoices.h"

#include <array>
#include <memory>

/** The SY family's FM synth voice. */

namespace veldo
{

/** Descriptors of "sy_fm". */
MachineInfo syFmInfo();
/** Creates one "sy_fm" voice. */
std::unique_ptr<Machine> createSyFm();

/** The frequency ratios of the modulators that "sy_fm"'s Ratio (an index
    0..8) picks. */
inline constexpr float kSyFmRatios[9] { 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f, 9.0f, 14.0f };

/** "sy_fm" (SY-FM): four sine operators in one of three phase-modulation
    algorithms, a modulation index that decays towards a quarter of its
    start, self-feedback on operator 3 and the SY amplitude envelope.
    Audio-thread slots allocate nothing. */
class SyFm final : public Machine
{
public:
    SyFm() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return envelope.active; }
    MachineInfo getInfo() const override { return syFmInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <int algo>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 8> params {};
    std::array<double, 4> phase {}; ///< operators 0..3, in cycles 0..1
    std::array<double, 4> increment {}; ///< cycles per sample
    int algorithm = 0;
    float indexScale = 0.4f; ///< the modulation index at its start, in cycles
    float modulationDecayFactor = 0.0f;
    float modulationEnvelope = 0.0f;
    float feedbackAmount = 0.0f;
    float lastOperator3 = 0.0f;
    float gain = 0.0f;
    double sampleRate = 192000.0;
    SyEnvelope envelope;
};

} // namespace veldo
