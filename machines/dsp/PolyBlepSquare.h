#pragma once

#include "FastMath4.h"

namespace veldo
{

/** One sample of a band-limited square wave (+1 over the first half period,
    -1 over the second) at phase t (0..1) with a phase increment of dt cycles
    per sample, 0 < dt < 0.5.

    PolyBLEP: the naive square plus a two-sample polynomial correction at each
    of its two edges (the rising one at t = 0, the falling one at t = 0.5),
    which removes most of the aliasing of the hard steps.
    Allocates nothing; safe on any thread. */
inline float polyBlepSquare (float t, float dt) noexcept
{
    // The residual of a unit step at phase 0: the difference between the
    // band-limited and the naive step over the sample either side of it.
    const auto blep = [dt] (float p) noexcept
    {
        if (p < dt)
        {
            const float x = p / dt;
            return 2.0f * x - x * x - 1.0f;
        }
        if (p > 1.0f - dt)
        {
            const float x = (p - 1.0f) / dt;
            return x * x + 2.0f * x + 1.0f;
        }
        return 0.0f;
    };

    float t2 = t + 0.5f;
    if (t2 >= 1.0f)
        t2 -= 1.0f;

    const float naive = t < 0.5f ? 1.0f : -1.0f;
    return naive + blep (t) - blep (t2);
}

#if VELDO_HAS_FLOAT4
/** polyBlepSquare on four phases of one increment: each lane divides the
    numerator of the branch it takes (p or p - 1) and selects that branch's
    polynomial, so its float is the scalar form's. */
inline Float4 polyBlepSquare4 (Float4 t, float dt) noexcept
{
    const float lastStretch = 1.0f - dt;
    const auto blep = [dt, lastStretch] (Float4 p) noexcept
    {
        const auto first = p < dt;
        const Float4 x = (first ? p : p - 1.0f) / dt;
        const Float4 rising = 2.0f * x - x * x - 1.0f;
        const Float4 falling = x * x + 2.0f * x + 1.0f;
        const Float4 zero = splat4 (0.0f);
        return first ? rising : (p > lastStretch ? falling : zero);
    };

    const Float4 shifted = t + 0.5f;
    const Float4 t2 = shifted >= 1.0f ? shifted - 1.0f : shifted;
    const Float4 naive = t < 0.5f ? splat4 (1.0f) : splat4 (-1.0f);
    return naive + blep (t) - blep (t2);
}
#endif

/** x[i] = polyBlepSquare (x[i], dt) * amplitude for n phases x[i]. */
inline void polyBlepSquareBlock (float* x, int n, float dt, float amplitude) noexcept
{
    int i = 0;
#if VELDO_HAS_FLOAT4
    for (; i + 4 <= n; i += 4)
        store4 (x + i, polyBlepSquare4 (load4 (x + i), dt) * amplitude);
#endif
    for (; i < n; ++i)
        x[i] = polyBlepSquare (x[i], dt) * amplitude;
}

} // namespace veldo
