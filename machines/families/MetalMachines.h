#pragma once

#include "machines/Machine.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/PolyBlepSquare.h"
#include "machines/dsp/TptSvf.h"

#include <array>
#include <cstdint>
#include <memory>

/** The MT family: metal hat and cymbal voices built from six band-limited
    square oscillators at inharmonic ratios. */

namespace veldo
{

/** The descriptor table the closed and the open hat share: Size, Gap, Decay,
    Metal, HP and LP. The hats differ only in the Gap default and in the Decay
    default and range (milliseconds). Gap and Metal read 0 to 100 %; the voices
    use their normalised values. */
MachineInfo makeMtHatInfo (float gapDefault, float decayDefault, float decayMin, float decayMax);

/** The metallic cluster of the MT voices: six PolyBLEP squares, a lower three
    at 1, 1.439 and 1.879 times the frequency and an upper three at 2.726,
    3.06 and 3.916 times it (stretched by the spread), the upper cluster
    optionally ring-modulated by the lower. A value record embedded in its
    machine; allocates nothing and runs on the machine's thread. */
struct MetalOscillators
{
    static constexpr int numOscillators = 6;

    double sampleRate = 48000.0; ///< the rate the oscillators run at, in Hz
    std::array<float, numOscillators> phase {}; ///< 0..1
    std::array<float, numOscillators> increment {}; ///< cycles per sample, at most 0.45
    std::array<float, numOscillators> amplitude {};
    float lowNorm = 0.0f; ///< output scale of the lower cluster
    float highNorm = 0.0f; ///< output scale of the upper cluster
    float ringAmount = 0.0f; ///< 0..1, how far the lower cluster modulates the upper
    float ringNorm = 1.0f; ///< output scale that keeps the ring modulation's level

    /** Puts the six phases back to 0, 0.13, 0.26, 0.39, 0.52 and 0.65, so that
        every hit starts with the same attack. */
    void setStartPhases() noexcept;

    /** Tunes the cluster to frequency (Hz). spread 0..1 stretches the upper
        ratios by 0.7 to 1.45; upper 0..1 is the upper cluster's amplitude;
        ring 0..1 its ring modulation by the lower cluster. Phases stay. */
    void setup (float frequency, float spread, float upper, float ring) noexcept;

    /** Advances all six oscillators one sample and returns the normalised sum
        of the lower cluster in low and of the (ring-modulated) upper in high.
        withRing must be ringAmount > 0; the owner picks it once per block. */
    template <bool withRing>
    void process (float& low, float& high) noexcept;

    /** The longest run processBlock takes. */
    static constexpr int maxBlock = 64;

    /** n samples of process, 0 < n <= maxBlock, into low[0..n) and
        high[0..n): the same floats, with each square computed four samples
        at a time. */
    template <bool withRing>
    void processBlock (float* low, float* high, int n) noexcept;
};

template <bool withRing>
inline void MetalOscillators::process (float& low, float& high) noexcept
{
    // Square i after advancing its phase by one increment (wrapped once: the
    // increment is below 0.45).
    const auto square = [this] (int i) noexcept
    {
        auto& p = phase[(size_t) i];
        const float dt = increment[(size_t) i];
        p += dt;
        if (p >= 1.0f)
            p -= 1.0f;
        return polyBlepSquare (p, dt) * amplitude[(size_t) i];
    };
    const float lowSum = square (0) + square (1) + square (2);
    const float highSum = square (3) + square (4) + square (5);

    low = lowSum * lowNorm;
    high = highSum * highNorm;
    if constexpr (withRing)
        high = (ringAmount * low + 1.0f) * high * ringNorm;
}

template <bool withRing>
inline void MetalOscillators::processBlock (float* low, float* high, int n) noexcept
{
    // The six phase recursions side by side (each is a chain of additions),
    // then each square over the run.
    alignas (16) float squares[numOscillators][maxBlock];
    auto p = phase;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < numOscillators; ++k)
        {
            float& q = p[(size_t) k];
            q += increment[(size_t) k];
            if (q >= 1.0f)
                q -= 1.0f;
            squares[k][i] = q;
        }
    phase = p;
    for (int k = 0; k < numOscillators; ++k)
        polyBlepSquareBlock (squares[k], n, increment[(size_t) k], amplitude[(size_t) k]);
    for (int i = 0; i < n; ++i)
    {
        const float lowSum = squares[0][i] + squares[1][i] + squares[2][i];
        const float highSum = squares[3][i] + squares[4][i] + squares[5][i];
        const float l = lowSum * lowNorm;
        float h = highSum * highNorm;
        if constexpr (withRing)
            h = (ringAmount * l + 1.0f) * h * ringNorm;
        low[i] = l;
        high[i] = h;
    }
}

/** The common voice of the closed and the open hat: the square cluster blended
    with a band of noise, high- and low-passed, under a fixed 40 ms tick plus a
    Decay tail weighted by Gap. Every slot but getInfo; the subclasses add their
    descriptors and output gain. Audio-thread slots allocate nothing. */
class MtHatBase : public Machine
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
    MtHatBase (float voiceGain, const MachineInfo& info) noexcept;

private:
    float outputGain = 1.0f;
    std::array<float, 6> params {};
    MetalOscillators oscillators;
    TptSvf highPass;
    TptSvf lowPass;
    TptSvf noiseBand;
    uint32_t seed = kDefaultNoiseSeed;
    double rate = 48000.0;
    float shortEnvelope = 0.0f;
    float mainEnvelope = 0.0f;
    float shortFactor = 0.0f;
    float mainFactor = 0.0f;
    float gap = 0.0f;
    float metal = 1.0f;
    float envelopeNorm = 1.0f;
    float velocity = 0.0f;
    bool active = false;
    uint32_t triggerCounter = 0;
};

/** "mt_hat" (MT-CH): the closed hat, mostly tick. */
class MtHat final : public MtHatBase
{
public:
    MtHat() noexcept;
    MachineInfo getInfo() const override;
};

/** "mt_open" (MT-OH): the open hat, mostly tail. */
class MtOpen final : public MtHatBase
{
public:
    MtOpen() noexcept;
    MachineInfo getInfo() const override;
};

/** "mt_cym" (MT-CY): the cymbal. The lower cluster rings for Decay, the upper
    for 0.45 of it, with an optional resonant ping at seven times the Size
    frequency that dies in 30 ms. No noise: every hit is the same. */
class MtCym final : public Machine
{
public:
    MtCym() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float newVelocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return active; }
    MachineInfo getInfo() const override;
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withRing, bool withPeak>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 7> params {};
    MetalOscillators oscillators;
    TptSvf highPass;
    TptSvf peakBand;
    double rate = 48000.0;
    float mainEnvelope = 0.0f;
    float shortEnvelope = 0.0f;
    float peakEnvelope = 0.0f;
    float mainFactor = 0.0f;
    float shortFactor = 0.0f;
    float peakFactor = 0.0f;
    float peak = 0.0f;
    float velocity = 0.0f;
    float peakGain = 0.0f;
    bool active = false;
};

/** Descriptors of "mt_hat". */
MachineInfo mtHatInfo();
/** Creates one "mt_hat" voice. */
std::unique_ptr<Machine> createMtHat();

/** Descriptors of "mt_open". */
MachineInfo mtOpenInfo();
/** Creates one "mt_open" voice. */
std::unique_ptr<Machine> createMtOpen();

/** Descriptors of "mt_cym". Rich, Top, Ttun and Peak read 0 to 100 %; the
    voice uses their normalised values. */
MachineInfo mtCymInfo();
/** Creates one "mt_cym" voice. */
std::unique_ptr<Machine> createMtCym();

} // namespace veldo
