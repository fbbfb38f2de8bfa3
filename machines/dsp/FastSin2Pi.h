#pragma once

#include <cmath>

namespace veldo
{

/** sin(2 pi x) for any x, in single precision, without a library call.

    The phase is folded to a quarter period (the fraction of x, the sign from
    its half, the second quarter mirrored onto the first) and the sine is the
    Taylor series to the eleventh power on that quarter: at most a few float
    ulps from the true value. Allocates nothing; safe on any thread. */
inline float fastSin2Pi (float x) noexcept
{
    constexpr float c3 = 0.16666667f; // 1/3!
    constexpr float c5 = 0.008333334f; // 1/5!
    constexpr float c7 = 0.0001984127f; // 1/7!
    constexpr float c9 = 2.7557319e-6f; // 1/9!
    constexpr float c11 = 2.5052108e-8f; // 1/11!

    float f = x - std::floor (x);
    float sign = 1.0f;
    if (f >= 0.5f)
    {
        sign = -1.0f;
        f -= 0.5f;
    }
    if (f > 0.25f)
        f = 0.5f - f;

    const float y = f * 6.2831855f;
    const float y2 = y * y;
    return sign * y * (1.0f - y2 * (c3 - y2 * (c5 - y2 * (c7 - y2 * (c9 - y2 * c11)))));
}

} // namespace veldo
