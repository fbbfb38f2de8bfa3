#pragma once

#include "machines/Machine.h"
#include "machines/dsp/FilteredNoiseBurst.h"
#include "machines/dsp/ResonatorBank.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The MO family: a struck surface modelled as five resonant modes excited by
    a short high-passed hiss that a band-pass colours. The drum tunes its modes
    to a circular membrane, the plate to a plate. Every voice reads its
    parameters once per hit in trigger, adds into the buffer in render and
    allocates nothing after construction. */

namespace veldo
{

/** Descriptors of "mo_drum". */
MachineInfo moDrumInfo();
/** Creates one "mo_drum" voice. */
std::unique_ptr<Machine> createMoDrum();

/** Descriptors of "mo_plate". */
MachineInfo moPlateInfo();
/** Creates one "mo_plate" voice. */
std::unique_ptr<Machine> createMoPlate();

/** "mo_drum" (MO-DR): five membrane modes on Pitch, blended from a harmonic
    series by Tune, shortened upwards by Damp, the second and fourth weighted
    by the strike position Pos; struck by a burst that Hard shortens, coloured
    by Tone; under a 60 dB Decay. A trigger re-strikes a silent skin. */
class MoDrum final : public Machine
{
public:
    MoDrum() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return moDrumInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 7> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    ResonatorBank bank;
    FilteredNoiseBurst exciter;
    TptSvf toneFilter;
    uint32_t triggerCounter = 0;
};

/** "mo_plate" (MO-PL): the drum's model with plate mode ratios, every mode at
    full weight, a shorter burst and a brighter tone range. */
class MoPlate final : public Machine
{
public:
    MoPlate() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override { return moPlateInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    void clearVoice() noexcept;

    std::array<float, 6> params {};
    double rate = 48000.0;
    bool active = false;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 1.0f;
    ResonatorBank bank;
    FilteredNoiseBurst exciter;
    TptSvf toneFilter;
    uint32_t triggerCounter = 0;
};

} // namespace veldo
