// The drive runs on every oversampled sample of every driven track, and a
// call into the maths library per sample cost more than the filter. The block
// version below repeats driveTanh's operations one for one on eight or four
// lanes (GCC and Clang vector extensions, which need no instruction set
// beyond the target's own), so its floats are those of the scalar version;
// the tail of a block that is not a multiple of four goes through the scalar
// version.
#include "DriveCurve.h"
#include "FastMath4.h"

namespace veldo
{

#if VELDO_HAS_FLOAT4

#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
// Eight lanes where the processor has AVX2 (the loader picks the clone once),
// four where it has not; the same operations either way, so the same floats.
// (Not under ThreadSanitizer: the loader runs the clone resolver before the
// sanitizer's runtime is up, and the instrumented resolver crashes.)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void
applyDriveCurve (float* x, int n, float gain, float mix) noexcept
{
    using Float8 = float __attribute__ ((vector_size (32)));
    using Int8 = int32_t __attribute__ ((vector_size (32)));
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // fastTanh4's operations on eight lanes, written out in place (no
        // eight-lane value crosses a call).
        Float8 v;
        std::memcpy (&v, x + i, sizeof (v));
        const Float8 g = gain * v;
        const Float8 low = Float8 {} - 9.0f, high = Float8 {} + 9.0f;
        const Float8 c = g > low ? (g < high ? g : high) : low;
        const Float8 y = 2.0f * c;
        const Float8 t = y * 1.44269504088896341f;
        const Float8 kf = (t + 12582912.0f) - 12582912.0f;
        const Float8 r = (y - kf * 0.693359375f) - kf * -2.12194440e-4f;
        Float8 p = Float8 {} + 1.9875691500e-4f;
        p = p * r + 1.3981999507e-3f;
        p = p * r + 8.3334519073e-3f;
        p = p * r + 4.1665795894e-2f;
        p = p * r + 1.6666665459e-1f;
        p = p * r + 5.0000001201e-1f;
        const Float8 q = p * (r * r) + r;
        const Int8 bits = (__builtin_convertvector(kf, Int8) + 127) * 8388608;
        Float8 scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        const Float8 em1 = scale * q + (scale - 1.0f);
        const Float8 curve = em1 / (em1 + 2.0f);
        v = v + (curve - v) * mix;
        std::memcpy (x + i, &v, sizeof (v));
    }
    for (; i + 4 <= n; i += 4)
    {
        const Float4 v = load4 (x + i);
        store4 (x + i, v + (fastTanh4 (gain * v) - v) * mix);
    }
    for (; i < n; ++i)
        x[i] += (driveTanh (gain * x[i]) - x[i]) * mix;
}
#else
void applyDriveCurve (float* x, int n, float gain, float mix) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] += (driveTanh (gain * x[i]) - x[i]) * mix;
}
#endif

} // namespace veldo
