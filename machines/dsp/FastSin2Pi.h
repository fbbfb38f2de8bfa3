#pragma once

#include <cmath>

namespace veldo
{

/** sin(2 pi x) for any x, in single precision, without a library call.

    The phase is folded to a quarter period without a branch: x less its
    nearest integer lies in [-1/2, 1/2], and min/max mirror the outer
    quarters onto the inner ones (sin 2 pi (1/2 - f) = sin 2 pi f). The sine
    is the Taylor series to the eleventh power on that quarter: at most a few
    float ulps from the true value. From 2^22 on, where a float holds no
    fraction, the result is 0 (NaN stays NaN). Allocates nothing; safe on any
    thread. */
inline float fastSin2Pi (float x) noexcept
{
    constexpr float c3 = 0.16666667f; // 1/3!
    constexpr float c5 = 0.008333334f; // 1/5!
    constexpr float c7 = 0.0001984127f; // 1/7!
    constexpr float c9 = 2.7557319e-6f; // 1/9!
    constexpr float c11 = 2.5052108e-8f; // 1/11!
    constexpr float roundingConstant = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer

    const float nearest = (x + roundingConstant) - roundingConstant;
    float f = x - nearest;
    f = std::abs (x) < 4194304.0f ? f : x * 0.0f;
    const float folded = f < 0.5f - f ? f : 0.5f - f;
    f = folded > -0.5f - f ? folded : -0.5f - f;

    // The series 1 - c3 z + c5 z^2 - c7 z^3 + c9 z^4 - c11 z^5 in z = y^2, in
    // pairs (Estrin's scheme): a shorter chain of dependent operations than
    // nesting it term by term, which matters where sines feed each other (FM).
    const float y = f * 6.2831855f;
    const float z = y * y;
    const float z2 = z * z;
    const float low = 1.0f - z * c3;
    const float middle = c5 - z * c7;
    const float high = c9 - z * c11;
    return y * (low + z2 * (middle + z2 * high));
}

} // namespace veldo
