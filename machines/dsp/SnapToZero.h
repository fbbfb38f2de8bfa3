#pragma once

namespace veldo
{

/** Sets x to 0 when its magnitude is below 1e-15 (or x is NaN): far below
    anything audible and far above the denormal range, so that decaying
    envelopes and filter states never slow the voice down with denormals.
    Owners call it on their recursive state once per block. */
inline void snapToZero (float& x) noexcept
{
    if (!(x < -1.0e-15f || x > 1.0e-15f))
        x = 0.0f;
}

} // namespace veldo
