#pragma once

#include "Noise.h"
#include "SnapToZero.h"

#include <cstdint>

namespace veldo
{

/** A high-passed noise-burst exciter: white noise minus its one-pole low-passed
    copy (a hiss without body), under an exponential envelope that starts at 1
    and falls to 1/e over the burst length.

    The low-pass pole is 0.85 at 192 kHz and keeps the same corner frequency
    (about 4.97 kHz) at any other rate. A value record embedded in its machine;
    allocates nothing and runs on the machine's thread. */
struct FilteredNoiseBurst
{
    double sampleRate = 48000.0; ///< rate in Hz the burst length is counted at
    float level = 0.0f; ///< envelope; the burst is silent while it is not above 0
    float decayFactor = 0.0f; ///< per-sample envelope factor
    float lowState = 0.0f; ///< the one-pole low-pass of the noise
    float lowCoefficient = 0.15f; ///< one-pole coefficient, 1 - pole
    uint32_t seed = kDefaultNoiseSeed; ///< noise generator state, never 0

    /** Stores the rate, silences the burst and sets the low-pass coefficient for
        the rate: 0.15 at exactly 192000 Hz, otherwise 1 - 0.85^(192000 / rate).
        The decay factor and the seed stay. */
    void prepare (double newSampleRate) noexcept;

    /** Starts a burst whose level falls to 1/e after lengthMs milliseconds
        (factor 0, a single sample, when that is shorter than one sample), with
        the low-pass cleared and the given seed (0 replaced by kDefaultNoiseSeed). */
    void trigger (float lengthMs, uint32_t newSeed) noexcept;

    /** The next sample: (noise - low-pass) times the level, after which the
        low-pass follows the noise and the level decays. 0 once the level is
        not above 0; nothing advances then. */
    float next() noexcept
    {
        if (!(level > 0.0f))
            return 0.0f;
        const float w = nextNoise (seed);
        const float d = w - lowState;
        const float out = d * level;
        lowState += d * lowCoefficient;
        level *= decayFactor;
        return out;
    }

    /** Silences the burst at once and clears the low-pass. */
    void clear() noexcept
    {
        level = 0.0f;
        lowState = 0.0f;
    }

    /** Ends a burst whose level has decayed below 1e-15, so that an owner that
        keeps drawing samples never computes with denormals. */
    void snapToZero() noexcept
    {
        veldo::snapToZero (level);
    }
};

} // namespace veldo
