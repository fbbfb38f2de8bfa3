#include "TptSvf.h"

#include "FastMath4.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veldo
{

void TptSvf::setCoefficients (float cutoff, float q) noexcept
{
    // The ceiling first, then the floor: a rate so low that 0.45 x rate is
    // below 10 Hz still gets a 10 Hz filter rather than an unstable one.
    float f = std::min (cutoff, (float) (0.45 * sampleRate));
    f = std::max (f, 10.0f);

    // Bilinear transform with the cutoff prewarped, so that the analogue
    // prototype's corner lands exactly on f.
    const float g = (float) std::tan (3.14159265358979323846 * (double) f / sampleRate);
    k = 1.0f / std::max (q, 0.5f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

namespace
{
using Matrix = std::array<std::array<double, 2>, 2>;
using Vector = std::array<double, 2>;

Matrix multiply (const Matrix& a, const Matrix& b) noexcept
{
    Matrix r {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            r[(size_t) i][(size_t) j] = a[(size_t) i][0] * b[0][(size_t) j] + a[(size_t) i][1] * b[1][(size_t) j];
    return r;
}

Vector apply (const Matrix& a, const Vector& v) noexcept
{
    return { a[0][0] * v[0] + a[0][1] * v[1], a[1][0] * v[0] + a[1][1] * v[1] };
}
} // namespace

template <int Mode>
void TptSvf::processBlock (float* x, int n) noexcept
{
    int i = 0;
#if VELDO_HAS_FLOAT4
    if (n >= 4)
    {
        // One sample is s' = A s + B x and y = C s + D x on the states s =
        // (ic1, ic2), with A = I + M. Every coefficient below is formed in
        // double from the float coefficients, and written as a small
        // correction to what dominates it: the states move on by P s, with
        // P = A^4 - I, and a low-pass output (a high-pass's) is ic2 (-ic2)
        // plus the rest, so that a low cutoff, where A is near I, keeps its
        // precision.
        const double c1 = a1, c2 = a2, c3 = a3, damping = k;
        const Matrix m { { { 2.0 * (c1 - 1.0), -2.0 * c2 }, { 2.0 * c2, -2.0 * c3 } } };
        const Vector b { 2.0 * c2, 2.0 * c3 };
        double e = 0.0; // the output's share of ic2 taken out of C
        Vector cd {};
        double d = 0.0;
        if constexpr (Mode == bandPass)
        {
            cd = { c1, -c2 };
            d = c2;
        }
        else if constexpr (Mode == highPass)
        {
            e = -1.0;
            cd = { -damping * c1 - c2, damping * c2 + c3 };
            d = 1.0 - damping * c2 - c3;
        }
        else
        {
            e = 1.0;
            cd = { c2, -c3 };
            d = c3;
        }

        // powers[j] = A^j - I, responses[j] = A^j B.
        std::array<Matrix, 5> powers {};
        std::array<Vector, 4> responses {};
        responses[0] = b;
        for (int j = 1; j <= 4; ++j)
        {
            const Matrix& p = powers[(size_t) j - 1];
            const Matrix mp = multiply (m, p);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    powers[(size_t) j][(size_t) r][(size_t) c] = p[(size_t) r][(size_t) c] + mp[(size_t) r][(size_t) c] + m[(size_t) r][(size_t) c];
            if (j < 4)
            {
                const Vector v = apply (m, responses[(size_t) j - 1]);
                responses[(size_t) j] = { responses[(size_t) j - 1][0] + v[0], responses[(size_t) j - 1][1] + v[1] };
            }
        }

        // Lane j of the output: y_j = e ic2 + K1_j ic1 + K2_j ic2 + sum over m <= j of H_m,j x_m.
        Float4 k1 {}, k2 {}, h[4] {};
        for (int j = 0; j < 4; ++j)
        {
            // C A^j = C + C (A^j - I), less e in the ic2 column.
            const Matrix& p = powers[(size_t) j];
            k1[j] = (float) (e * p[1][0] + cd[0] * (1.0 + p[0][0]) + cd[1] * p[1][0]);
            k2[j] = (float) (e * p[1][1] + cd[0] * p[0][1] + cd[1] * (1.0 + p[1][1]));
            for (int mIndex = 0; mIndex < 4; ++mIndex)
            {
                double value = 0.0;
                if (mIndex < j)
                {
                    const Vector& g = responses[(size_t) (j - 1 - mIndex)];
                    value = e * g[1] + cd[0] * g[0] + cd[1] * g[1];
                }
                else if (mIndex == j)
                {
                    value = d;
                }
                h[mIndex][j] = (float) value;
            }
        }
        // The states after four samples: s + P s + sum over m of A^(3-m) B x_m, in lanes 0 and 1.
        const Matrix& p4 = powers[4];
        const Float4 q1 { (float) p4[0][0], (float) p4[1][0], 0.0f, 0.0f };
        const Float4 q2 { (float) p4[0][1], (float) p4[1][1], 0.0f, 0.0f };
        Float4 g[4] {};
        for (int mIndex = 0; mIndex < 4; ++mIndex)
        {
            const Vector& r = responses[(size_t) (3 - mIndex)];
            g[mIndex] = Float4 { (float) r[0], (float) r[1], 0.0f, 0.0f };
        }
        const float share = (float) e;

        float s1 = ic1, s2 = ic2;
        for (; i + 4 <= n; i += 4)
        {
            const Float4 x0 = splat4 (x[i]), x1 = splat4 (x[i + 1]), x2 = splat4 (x[i + 2]), x3 = splat4 (x[i + 3]);
            const Float4 v1 = splat4 (s1), v2 = splat4 (s2);
            const Float4 fromInputs = (h[0] * x0 + h[1] * x1) + (h[2] * x2 + h[3] * x3);
            Float4 y = fromInputs + (k1 * v1 + k2 * v2);
            if constexpr (Mode != bandPass)
                y = y + share * v2;
            store4 (x + i, y);
            const Float4 moved = ((g[0] * x0 + g[1] * x1) + (g[2] * x2 + g[3] * x3)) + (q1 * v1 + q2 * v2);
            s1 = s1 + moved[0];
            s2 = s2 + moved[1];
        }
        ic1 = s1;
        ic2 = s2;
    }
#endif
    for (; i < n; ++i)
    {
        if constexpr (Mode == bandPass)
            x[i] = processBandPass (x[i]);
        else if constexpr (Mode == highPass)
            x[i] = processHighPass (x[i]);
        else
            x[i] = processLowPass (x[i]);
    }
}

template void TptSvf::processBlock<TptSvf::lowPass> (float*, int) noexcept;
template void TptSvf::processBlock<TptSvf::bandPass> (float*, int) noexcept;
template void TptSvf::processBlock<TptSvf::highPass> (float*, int) noexcept;

} // namespace veldo
