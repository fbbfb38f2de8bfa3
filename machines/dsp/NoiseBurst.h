#pragma once

#include "Noise.h"
#include "SnapToZero.h"

#include <cstdint>

namespace veldo
{

/** A plain noise-burst exciter: white noise under an exponential envelope that
    starts at 1 and falls to 1/e over the burst length.

    A value record embedded in its machine; allocates nothing and runs on the
    machine's thread. The owner stores its rate into sampleRate in its own
    prepare (see prepare). */
struct NoiseBurst
{
    double sampleRate = 48000.0; ///< rate in Hz the burst length is counted at
    uint32_t seed = kDefaultNoiseSeed; ///< noise generator state, never 0
    float level = 0.0f; ///< envelope; the burst is silent while it is not above 0
    float decayFactor = 0.0f; ///< per-sample envelope factor

    /** Stores the rate; level, factor and seed stay. */
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Starts a burst whose level falls to 1/e after lengthMs milliseconds
        (factor 0, a single sample, when that is shorter than one sample), with
        the given seed (0 replaced by kDefaultNoiseSeed). */
    void trigger (float lengthMs, uint32_t newSeed) noexcept;

    /** The next sample: noise times the level, after which the level decays.
        0 once the level is not above 0; the seed then no longer advances. */
    float next() noexcept
    {
        if (!(level > 0.0f))
            return 0.0f;
        const float out = nextNoise (seed) * level;
        level *= decayFactor;
        return out;
    }

    /** Silences the burst at once. */
    void clear() noexcept { level = 0.0f; }

    /** Ends a burst whose level has decayed below 1e-15, so that an owner that
        keeps drawing samples never computes with denormals. */
    void snapToZero() noexcept
    {
        veldo::snapToZero (level);
    }
};

} // namespace veldo
