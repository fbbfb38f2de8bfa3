#pragma once

#include <cstdint>
#include <cstring>

namespace veldo
{

/** e^r - 1 for |r| <= ln 2 / 2, through the polynomial of Cephes' expf
    (within an ulp of the exact exponential). V is float or a vector of
    floats (one polynomial for the scalar and the four-lane forms, so their
    floats agree; V {} + c is exactly c). */
template <typename V>
inline V expMinusOnePolynomial (V r) noexcept
{
    V p = V {} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    return p * (r * r) + r;
}

inline float expMinusOne (float r) noexcept { return expMinusOnePolynomial (r); }

/** 2^x for |x| <= 26 (the argument is limited to that), in single
    precision, without a library call: 2^k e^r with k the nearest integer to
    x and r = (x - k) ln 2, through the polynomial of Cephes' expf; within a
    few ulps of the exact value. */
inline float fastExp2 (float x) noexcept
{
    // Written so that a NaN takes the lower limit rather than reaching the
    // integer conversion.
    const float c = x > -26.0f ? (x < 26.0f ? x : 26.0f) : -26.0f;
    const float kf = (c + 12582912.0f) - 12582912.0f; // round to nearest
    const float r = (c - kf) * 0.693147180559945309f; // c - kf is exact
    const float p = expMinusOne (r) + 1.0f;
    const int32_t bits = ((int32_t) kf + 127) * 8388608;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

/** tanh x = (e^2x - 1) / (e^2x - 1 + 2), with x limited to +-9, where tanh
    rounds to +-1 in float. e^2x is 2^k e^r after a Cody-Waite reduction
    (|r| <= ln 2 / 2) with the polynomial of Cephes' expf (within an ulp of
    the exact exponential). Its result is within 2e-7 of tanh; a fraction of
    the cost of the library's tanhf. */
inline float fastTanh (float x) noexcept
{
    // Written so that a NaN takes the lower limit here (and stays NaN in a
    // caller's x + (tanh - x) m) rather than reaching the integer conversion.
    const float c = x > -9.0f ? (x < 9.0f ? x : 9.0f) : -9.0f;
    const float y = 2.0f * c;
    const float t = y * 1.44269504088896341f;
    const float kf = (t + 12582912.0f) - 12582912.0f; // round to nearest, |t| < 2^22
    const float r = (y - kf * 0.693359375f) - kf * -2.12194440e-4f;
    const float q = expMinusOne (r);
    const int32_t bits = ((int32_t) kf + 127) * 8388608; // 2^k, |k| <= 26
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    // e^2x - 1 without the cancellation of forming e^2x first, so that a
    // small x keeps its relative precision (a filter's tail decays to 0).
    const float em1 = scale * q + (scale - 1.0f);
    return em1 / (em1 + 2.0f);
}

} // namespace veldo
