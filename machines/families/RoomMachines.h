#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/NoiseBurst.h"
#include "machines/dsp/ResonatorBank.h"
#include "machines/dsp/SnapToZero.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The EC family: room voices. */

namespace veldo
{

/** Descriptors of "ec_room". */
MachineInfo ecRoomInfo();
/** Creates one "ec_room" voice. */
std::unique_ptr<Machine> createEcRoom();

/** Descriptors of "ec_rattle". */
MachineInfo ecRattleInfo();
/** Creates one "ec_rattle" voice. */
std::unique_ptr<Machine> createEcRattle();

/** A small room: four parallel damped feedback combs into two series
    all-passes (a Schroeder reverb). The buffers are sized once in allocate
    for the largest room size; setParams limits every delay to its buffer, and
    the indices wrap once they reach the delay (index >= delay), so a delay
    shortened while the room rings never runs past a buffer.

    A plain member of its voice; allocate runs in prepare, everything else on
    the audio thread without allocating. */
struct EcReverb
{
    /** One feedback comb with a one-pole low-pass in its loop. */
    struct Comb
    {
        std::vector<float> buffer;
        int bufferLength = 0;
        int delay = 2; ///< in samples, 2 .. bufferLength - 1
        int writeIndex = 0;
        float feedback = 0.0f;
        float damping = 0.0f; ///< low-pass pole in the loop, 0..0.92
        float dampingState = 0.0f;
    };

    /** One all-pass stage with gain 0.6. */
    struct AllPass
    {
        std::vector<float> buffer;
        int bufferLength = 0;
        int delay = 2; ///< in samples, 2 .. bufferLength - 1
        int index = 0;
    };

    static constexpr int numCombs = 4;
    static constexpr int numAllPasses = 2;
    /** Comb lengths relative to the room size (mutually prime-ish). */
    static constexpr float combFactors[numCombs] { 1.0f, 1.183f, 1.397f, 1.617f };
    /** All-pass lengths relative to the room size. */
    static constexpr float allPassFactors[numAllPasses] { 0.213f, 0.081f };

    std::array<Comb, numCombs> combs {};
    std::array<AllPass, numAllPasses> allpasses {};
    double sampleRate = 48000.0;
    float maxSizeMs = 40.0f; ///< largest room size the buffers hold, in ms

    /** Stores the rate and sizes every buffer for rooms up to maxSizeMs, then
        clears. The only operation that allocates (prepare only). */
    void allocate (double newSampleRate, float newMaxSizeMs);

    /** True once allocate has sized the buffers. */
    bool isAllocated() const noexcept { return combs[0].bufferLength > 0; }

    /** Zero-fills every buffer and sets every index and damping state to 0. */
    void clear() noexcept;

    /** Sets the delays for a room of sizeMs (1 ms at least, maxSizeMs at most),
        the comb feedbacks for a 60 dB fall over tailMs, and the loop damping
        0..1. Buffers and indices stay, so a ringing room keeps its tail. */
    void setParams (float sizeMs, float tailMs, float damp) noexcept;

    /** One sample of the room for input x; returns the wet signal. The room
        must be allocated. */
    float process (float x) noexcept
    {
        float sum = 0.0f;
        for (auto& c : combs)
        {
            const float out = c.buffer[(size_t) c.writeIndex];
            c.dampingState = (c.dampingState - out) * c.damping + out;
            float v = c.dampingState * c.feedback + x;
            snapToZero (v); // the loop decays geometrically into denormals otherwise
            c.buffer[(size_t) c.writeIndex] = v;
            if (++c.writeIndex >= c.delay)
                c.writeIndex = 0;
            sum += out;
        }

        float y = sum * 0.25f;
        for (auto& a : allpasses)
        {
            const float b = a.buffer[(size_t) a.index];
            float w = b * 0.6f + y;
            snapToZero (w);
            a.buffer[(size_t) a.index] = w;
            if (++a.index >= a.delay)
                a.index = 0;
            y = b - w * 0.6f;
        }
        return y;
    }

    /** Sets comb damping states that have decayed below 1e-15 to 0; once per block. */
    void snapStates() noexcept
    {
        for (auto& c : combs)
            snapToZero (c.dampingState);
    }
};

/** "ec_room" (EC-RM): a five-mode membrane struck by a low-passed noise burst,
    mixed with a short four-comb room. A voice that has not been prepared has
    no room and stays silent. */
class EcRoom final : public Machine
{
public:
    EcRoom() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return samplesLeft > 0; }
    MachineInfo getInfo() const override { return ecRoomInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    std::array<float, 7> params {};
    ResonatorBank bank;
    EcReverb room;
    NoiseBurst burst;
    TptSvf filter; ///< low-pass on the burst
    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 0.0f;
    float roomMix = 0.5f;
    float outputPeak = 0.0f; ///< peak follower of the mix that ends the voice
    int samplesLeft = 0;
    int32_t triggerCounter = 0;
};

/** "ec_rattle" (EC-RT): a swarm of random small impacts on six two-pole
    resonators, mixed with a short room. Impacts come at Count per second on
    average, scaled by the decaying envelope; the voice lasts 1.8 times the
    decay time. A voice that has not been prepared stays silent. */
class EcRattle final : public Machine
{
public:
    EcRattle() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return samplesLeft > 0; }
    MachineInfo getInfo() const override { return ecRattleInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    /** A two-pole resonator y = a1 y1 + a2 y2, struck by setting y1. */
    struct Resonator
    {
        float a1 = 0.0f, a2 = 0.0f;
        float hitGain = 0.0f; ///< sin w: evens out the level across frequency
        float y1 = 0.0f, y2 = 0.0f;
    };

    void clearResonators() noexcept;

    std::array<float, 7> params {};
    std::array<Resonator, 6> resonators {};
    uint32_t seed = kDefaultNoiseSeed;
    float hitRate = 0.0f; ///< impacts per second at full envelope
    int nextIndex = 0;
    bool firstHitPending = false;
    double sampleRate = 48000.0;
    EcReverb room;
    double envelopeRate = 48000.0;
    float envelope = 0.0f;
    float envelopeFactor = 0.0f;
    float velocity = 0.0f;
    float roomMix = 0.3f;
    int samplesLeft = 0;
    uint32_t triggerCounter = 0;
};

} // namespace veldo
