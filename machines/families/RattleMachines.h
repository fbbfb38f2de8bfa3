#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/NoiseBurst.h"
#include "machines/dsp/ResonatorBank.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The CO family: rattle (snare wire and buzz) voices. */

namespace veldo
{

/** The descriptor table both rattle machines share: Pitch, Decay, Damp, Hard,
    Tens, Spread, Bright and Buzz. Pitch (Hz) and Decay (ms) take each
    machine's range; defaults holds the eight normalised defaults in index
    order. The amounts Damp to Spread and Buzz read 0 to 100 %. */
MachineInfo makeCoInfo (float pitchMin, float pitchMax, float decayMin, float decayMax, const std::array<float, 8>& defaults);

/** Descriptors of "co_snare". */
MachineInfo coSnareInfo();
/** Creates one "co_snare" voice. */
std::unique_ptr<Machine> createCoSnare();

/** Descriptors of "co_buzz". */
MachineInfo coBuzzInfo();
/** Creates one "co_buzz" voice. */
std::unique_ptr<Machine> createCoBuzz();

/** Six wires lying on a vibrating body. A wire lifts while the body's motion
    exceeds its threshold and slaps back when the motion falls below it; the
    slap is stronger the further the wire was lifted. The slaps drive a short
    band-pass ring (the wires' own sound).

    A value record of its voice; audio thread only, allocates nothing. */
struct SnareWires
{
    static constexpr int numWires = 6;

    double sampleRate = 48000.0; ///< rate the wire filter runs at, in Hz
    TptSvf filter; ///< band-pass ring of the slaps
    uint32_t seed = kDefaultNoiseSeed; ///< noise for the slap strengths, never 0
    std::array<float, numWires> threshold {}; ///< lift thresholds relative to the strike level
    std::array<float, numWires> peak {}; ///< highest body motion while lifted
    std::array<bool, numWires> contact {}; ///< true while the wire is lifted
    float outGain = 1.0f; ///< rate / filter frequency: evens out the band-pass level

    /** One sample of the wires for body motion x, with thresholds scaled by
        level (the strike level); 0 and no change when level is not above 0. */
    float process (float x, float level) noexcept;

    /** Puts every wire back on the body. */
    void land() noexcept
    {
        peak.fill (0.0f);
        contact.fill (false);
    }
};

/** The rattle voice: a five-mode body struck by a short low-passed noise burst,
    with snare wires whose thresholds follow how hard the body was struck.
    The subclasses give the body's mode ratios and their gains. */
class CoBase : public Machine
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

    /** The body's five mode ratios (kMembraneModes or kBarModes). */
    virtual const float* config() const = 0;

protected:
    CoBase() noexcept = default;

    /** Sets every parameter to its descriptor's default; called by the subclass. */
    void loadDefaults (const MachineInfo& info) noexcept;

    int peakStart = 1; ///< sample count at which the strike level starts afresh (5 ms)
    int peakEnd = 2; ///< last sample count that can raise the strike level (45 ms)
    int sampleCount = 0; ///< samples since the hit

    float bodyGainBase = 1.0f; ///< body gain at 192 kHz
    float bodyGain = 1.0f; ///< body gain at the prepared rate
    bool scaleWithRate = false; ///< the body gain follows sqrt(rate / 192000)
    float wireGain = 1.0f; ///< level of the wires against the body
    float outputGain = 1.0f; ///< level of the whole voice

    std::array<float, 8> params {};

    ResonatorBank bank;
    NoiseBurst exciter;
    TptSvf exciterFilter;
    SnareWires wires;

    double rate = 48000.0;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 0.0f;
    float buzz = 0.0f;
    float heldLevel = 0.0f; ///< strike level: the body's peak between 5 and 45 ms
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** "co_snare" (CO-SD): a membrane body with snare wires. */
class CoSnare final : public CoBase
{
public:
    CoSnare() noexcept;
    MachineInfo getInfo() const override { return coSnareInfo(); }
    const float* config() const override { return kMembraneModes; }
};

/** "co_buzz" (CO-BZ): a bar body with buzzing wires; its body gain follows the
    rate so that it sounds alike at any rate. */
class CoBuzz final : public CoBase
{
public:
    CoBuzz() noexcept;
    MachineInfo getInfo() const override { return coBuzzInfo(); }
    const float* config() const override { return kBarModes; }
};

} // namespace veldo
