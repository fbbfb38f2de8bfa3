#pragma once

#include <cstdint>
#include <cstring>

namespace veldo
{

/** The soft clipper of the track drive: tanh x = (e^2x - 1) / (e^2x + 1), with
    x limited to +-9, where tanh rounds to +-1 in float. e^2x is 2^k e^r after
    a Cody-Waite reduction (|r| <= ln 2 / 2) with the polynomial of Cephes'
    expf (within an ulp of the exact exponential), written out so that the
    block version runs four samples at a time and gives, sample for sample,
    the floats this scalar version gives. Its result is within 2e-7 of tanh. */
inline float driveTanh (float x) noexcept
{
    // Written so that a NaN takes the lower limit here (and stays NaN in the
    // caller's x + (tanh - x) m) rather than reaching the integer conversion.
    const float c = x > -9.0f ? (x < 9.0f ? x : 9.0f) : -9.0f;
    const float y = 2.0f * c;
    const float t = y * 1.44269504088896341f;
    const float kf = (t + 12582912.0f) - 12582912.0f; // round to nearest, |t| < 2^22
    const float r = (y - kf * 0.693359375f) - kf * -2.12194440e-4f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * (r * r) + r + 1.0f;
    const int32_t bits = ((int32_t) kf + 127) * 8388608; // 2^k, |k| <= 26
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    const float e = p * scale;
    return (e - 1.0f) / (e + 1.0f);
}

/** The drive over a block: x += (tanh (gain x) - x) mix for n samples. */
void applyDriveCurve (float* x, int n, float gain, float mix) noexcept;

} // namespace veldo
