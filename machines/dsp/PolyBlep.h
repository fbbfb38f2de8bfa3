#pragma once

#include "FastMath4.h"

namespace veldo
{

/** The polyBLEP residual of a unit step at phase 0: the difference between a
    band-limited and a naive step over the sample either side of the step, for
    an oscillator at phase (0..1) moving by increment (0 < increment < 0.5)
    cycles per sample. Just after the step (phase < increment) it is
    2t - t^2 - 1 with t = phase / increment; just before it (phase >
    1 - increment) it is t^2 + 2t + 1 with t = (phase - 1) / increment;
    elsewhere 0. Subtracting it from a downward jump of 2 (a saw's reset)
    rounds the jump over two samples and removes most of its aliasing.
    Allocates nothing; safe on any thread. */
inline float polyBlepResidual (float phase, float increment) noexcept
{
    if (phase < increment)
    {
        const float t = phase / increment;
        return 2.0f * t - t * t - 1.0f;
    }
    if (phase > 1.0f - increment)
    {
        const float t = (phase - 1.0f) / increment;
        return t * t + 2.0f * t + 1.0f;
    }
    return 0.0f;
}

/** A band-limited saw in -1..1 at phase (0..1) with increment cycles per
    sample: the naive ramp 2 phase - 1 minus the polyBLEP residual at its
    reset. */
inline float polyBlepSaw (float phase, float increment) noexcept
{
    return (2.0f * phase - 1.0f) - polyBlepResidual (phase, increment);
}

/** A band-limited pulse of the given width (the share of the period, 0..1)
    at phase (0..1) with increment cycles per sample: half the difference of
    two saws a width apart. It reads width - 1 over the first width of the
    period and width over the rest, so its mean is 0 and it swings 1 from
    bottom to top (amplitude 0.5 at width 0.5). */
inline float polyBlepPulse (float phase, float increment, float width) noexcept
{
    float p2 = 1.0f - width + phase;
    if (p2 >= 1.0f)
        p2 -= 1.0f;
    return (polyBlepSaw (phase, increment) - polyBlepSaw (p2, increment)) * 0.5f;
}

#if VELDO_HAS_FLOAT4
/** polyBlepResidual on four phases of one increment: each lane divides the
    numerator of the branch it takes (phase or phase - 1) and selects that
    branch's polynomial, so its float is the scalar form's. */
inline Float4 polyBlepResidual4 (Float4 phase, float increment) noexcept
{
    const float lastStretch = 1.0f - increment;
    const auto first = phase < increment;
    const Float4 t = (first ? phase : phase - 1.0f) / increment;
    const Float4 rising = 2.0f * t - t * t - 1.0f;
    const Float4 falling = t * t + 2.0f * t + 1.0f;
    return first ? rising : (phase > lastStretch ? falling : splat4 (0.0f));
}

/** polyBlepSaw on four phases of one increment, the same floats. */
inline Float4 polyBlepSaw4 (Float4 phase, float increment) noexcept
{
    return (2.0f * phase - 1.0f) - polyBlepResidual4 (phase, increment);
}

/** polyBlepPulse on four phases of one increment, the same floats. */
inline Float4 polyBlepPulse4 (Float4 phase, float increment, float width) noexcept
{
    const Float4 shifted = (1.0f - width) + phase;
    const Float4 p2 = shifted >= 1.0f ? shifted - 1.0f : shifted;
    return (polyBlepSaw4 (phase, increment) - polyBlepSaw4 (p2, increment)) * 0.5f;
}
#endif

} // namespace veldo
