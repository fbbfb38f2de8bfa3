#pragma once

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

} // namespace veldo
