#pragma once

#include "FastSin2Pi.h"
#include "FastTanh.h"

#include <cstdint>
#include <cstring>

namespace veldo
{

/** Four-lane forms of fastSin2Pi, fastTanh and fastExp2, for the loops that
    compute those functions over a block of values prepared beforehand. Each
    repeats the scalar function's operations one for one on four lanes (GCC
    and Clang vector extensions, which need no instruction set beyond the
    target's own), so that a lane gives the float the scalar form gives; the
    block helpers run the scalar form on a tail shorter than four. */
#if defined(__GNUC__)
#define VELDO_HAS_FLOAT4 1
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = int32_t __attribute__ ((vector_size (16)));

inline Float4 splat4 (float v) noexcept { return Float4 { v, v, v, v }; }

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline Float4 expMinusOne4 (Float4 r) noexcept { return expMinusOnePolynomial (r); }

/** 2^k for integral k in float lanes, |k| <= 126. */
inline Float4 powerOfTwo4 (Float4 kf) noexcept
{
    const Int4 bits = (__builtin_convertvector(kf, Int4) + 127) * 8388608;
    Float4 scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return scale;
}

/** fastSin2Pi on four lanes. */
inline Float4 fastSin2Pi4 (Float4 x) noexcept
{
    const Float4 nearest = (x + 12582912.0f) - 12582912.0f;
    Float4 f = x - nearest;
    Int4 magnitudeBits;
    std::memcpy (&magnitudeBits, &x, sizeof (x));
    magnitudeBits &= 0x7fffffff;
    Float4 magnitude;
    std::memcpy (&magnitude, &magnitudeBits, sizeof (x));
    f = magnitude < 4194304.0f ? f : x * 0.0f;
    const Float4 folded = f < 0.5f - f ? f : 0.5f - f;
    f = folded > -0.5f - f ? folded : -0.5f - f;

    const Float4 y = f * 6.2831855f;
    const Float4 z = y * y;
    const Float4 z2 = z * z;
    const Float4 low = 1.0f - z * 0.16666667f;
    const Float4 middle = 0.008333334f - z * 0.0001984127f;
    const Float4 high = 2.7557319e-6f - z * 2.5052108e-8f;
    return y * (low + z2 * (middle + z2 * high));
}

/** fastTanh on four lanes. */
inline Float4 fastTanh4 (Float4 x) noexcept
{
    const Float4 low = splat4 (-9.0f), high = splat4 (9.0f);
    const Float4 c = x > low ? (x < high ? x : high) : low;
    const Float4 y = 2.0f * c;
    const Float4 t = y * 1.44269504088896341f;
    const Float4 kf = (t + 12582912.0f) - 12582912.0f;
    const Float4 r = (y - kf * 0.693359375f) - kf * -2.12194440e-4f;
    const Float4 q = expMinusOne4 (r);
    const Float4 scale = powerOfTwo4 (kf);
    const Float4 em1 = scale * q + (scale - 1.0f);
    return em1 / (em1 + 2.0f);
}

/** fastExp2 on four lanes. */
inline Float4 fastExp2_4 (Float4 x) noexcept
{
    const Float4 low = splat4 (-26.0f), high = splat4 (26.0f);
    const Float4 c = x > low ? (x < high ? x : high) : low;
    const Float4 kf = (c + 12582912.0f) - 12582912.0f;
    const Float4 r = (c - kf) * 0.693147180559945309f;
    const Float4 p = expMinusOne4 (r) + 1.0f;
    return p * powerOfTwo4 (kf);
}
#else
#define VELDO_HAS_FLOAT4 0
#endif

/** x[i] = fastSin2Pi (x[i]) for n values. */
inline void fastSin2PiBlock (float* x, int n) noexcept
{
    int i = 0;
#if VELDO_HAS_FLOAT4
    for (; i + 4 <= n; i += 4)
        store4 (x + i, fastSin2Pi4 (load4 (x + i)));
#endif
    for (; i < n; ++i)
        x[i] = fastSin2Pi (x[i]);
}

/** x[i] = fastTanh (x[i]) for n values. */
inline void fastTanhBlock (float* x, int n) noexcept
{
    int i = 0;
#if VELDO_HAS_FLOAT4
    for (; i + 4 <= n; i += 4)
        store4 (x + i, fastTanh4 (load4 (x + i)));
#endif
    for (; i < n; ++i)
        x[i] = fastTanh (x[i]);
}

/** x[i] = fastExp2 (x[i]) for n values. */
inline void fastExp2Block (float* x, int n) noexcept
{
    int i = 0;
#if VELDO_HAS_FLOAT4
    for (; i + 4 <= n; i += 4)
        store4 (x + i, fastExp2_4 (load4 (x + i)));
#endif
    for (; i < n; ++i)
        x[i] = fastExp2 (x[i]);
}

} // namespace veldo
