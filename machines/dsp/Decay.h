#pragma once

#include <cmath>

namespace veldo
{

/** The per-sample factor of an exponential decay that falls by 60 dB over
    timeMs milliseconds at sampleRate: exp(-ln(1000) / n) with
    n = timeMs x 0.001 x sampleRate samples (in float); 0 when n < 1, so that a
    decay shorter than one sample ends after its first sample. */
inline float decayFactor (float timeMs, double sampleRate) noexcept
{
    const float n = timeMs * 0.001f * (float) sampleRate;
    return n < 1.0f ? 0.0f : std::exp (-6.9078f / n);
}

/** The per-sample factor of an exponential fall to 1/e over seconds at
    sampleRate: exp(-1 / n) with n = seconds x sampleRate samples (in float);
    0 when n < 1. */
inline float timeConstantFactor (float seconds, double sampleRate) noexcept
{
    const float n = seconds * (float) sampleRate;
    return n < 1.0f ? 0.0f : std::exp (-1.0f / n);
}

} // namespace veldo
