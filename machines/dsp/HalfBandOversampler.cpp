// Each half-band filter of odd length N has non-zero taps only at the even
// indices below its centre (and their mirror images) and at the centre. The
// up filter of a stage doubles its input and reads it through the outer taps
// for the even outputs and through the centre tap for the odd ones; the down
// filter reads the even input samples through the outer taps and adds the odd
// ones, delayed, through the centre tap. The sums below add the tap products
// in increasing tap order and the centre last, as the reference does, so that
// both give the same floats.
#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace veldo
{

namespace
{
/** out[i] += (x[a + i] + x[b + i]) * c for i < n: one symmetric tap pair over a block. */
void addTapPair (float* __restrict out, const float* __restrict x, int a, int b, float c, int n) noexcept
{
    const float* __restrict xa = x + a;
    const float* __restrict xb = x + b;
    for (int i = 0; i < n; ++i)
        out[i] += (xa[i] + xb[i]) * c;
}

/** out[i] += (x[a[t] + i] + x[b[t] + i]) * c[t] for t = 0 .. taps - 1 in that
    order, four taps to a pass over the block: the sums are those of one pass
    per tap, with a quarter of the loads and stores of out. Eight lanes where
    the processor has AVX2 (the loader picks the clone once), four where it
    has not; the same operations either way, so the same floats (not under
    ThreadSanitizer, whose runtime is not up when the loader picks the clone). */
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void
addTapPairs (float* __restrict out, const float* __restrict x, const int* a, const int* b, const float* c, int taps, int n) noexcept
{
    int t = 0;
    for (; t + 4 <= taps; t += 4)
    {
        const float* __restrict a0 = x + a[t];
        const float* __restrict b0 = x + b[t];
        const float* __restrict a1 = x + a[t + 1];
        const float* __restrict b1 = x + b[t + 1];
        const float* __restrict a2 = x + a[t + 2];
        const float* __restrict b2 = x + b[t + 2];
        const float* __restrict a3 = x + a[t + 3];
        const float* __restrict b3 = x + b[t + 3];
        const float c0 = c[t], c1 = c[t + 1], c2 = c[t + 2], c3 = c[t + 3];
        for (int i = 0; i < n; ++i)
        {
            float v = out[i];
            v += (a0[i] + b0[i]) * c0;
            v += (a1[i] + b1[i]) * c1;
            v += (a2[i] + b2[i]) * c2;
            v += (a3[i] + b3[i]) * c3;
            out[i] = v;
        }
    }
    for (; t < taps; ++t)
        addTapPair (out, x, a[t], b[t], c[t], n);
}

/** Keeps the last length samples of a history of length + n in front. */
void keepHistory (std::vector<float>& history, int length, int n) noexcept
{
    std::copy (history.begin() + n, history.begin() + n + length, history.begin());
}
} // namespace

//==============================================================================
void HalfBandOversampler::Stage::design (float transitionUp, float stopbandDbUp, float transitionDown, float stopbandDbDown, int maxInput)
{
    using Design = juce::dsp::FilterDesign<float>;
    const auto upFir = Design::designFIRLowpassHalfBandEquirippleMethod (transitionUp, stopbandDbUp);
    const auto downFir = Design::designFIRLowpassHalfBandEquirippleMethod (transitionDown, stopbandDbDown);

    // The up filter's odd outputs read index N / 2 + 1, an even index, only
    // when N is 3 more than a multiple of 4; the designer's lengths are.
    upLength = (int) upFir->getFilterOrder() + 1;
    const float* u = upFir->getRawCoefficients();
    jassert (upLength % 4 == 3);
    upTaps.clear();
    for (int k = 0; k < upLength / 2; k += 2)
        upTaps.push_back (u[k]);
    upCentre = u[upLength / 2];
    upHistoryLength = (upLength - 1) / 2;
    // Even output i: tap k pairs the input (N - 1 - k) / 2 samples back with
    // the one k / 2 samples back.
    upFrom.clear();
    upTo.clear();
    for (int t = 0; t < (int) upTaps.size(); ++t)
    {
        upFrom.push_back (upHistoryLength - (upLength - 1 - 2 * t) / 2);
        upTo.push_back (upHistoryLength - t);
    }
    upHistory.assign ((size_t) (upHistoryLength + maxInput), 0.0f);
    upSums.assign ((size_t) maxInput, 0.0f);

    downLength = (int) downFir->getFilterOrder() + 1;
    const float* d = downFir->getRawCoefficients();
    jassert (downLength % 2 == 1);
    downTaps.clear();
    for (int k = 0; k < downLength / 2; k += 2)
        downTaps.push_back (d[k]);
    downCentre = d[downLength / 2];
    downEvenHistoryLength = (downLength - 1) / 2;
    downFrom.clear();
    downTo.clear();
    for (int t = 0; t < (int) downTaps.size(); ++t)
    {
        downFrom.push_back (downEvenHistoryLength - (downLength - 1 - 2 * t) / 2);
        downTo.push_back (downEvenHistoryLength - t);
    }
    downOddDelay = downLength / 4 + 1;
    downEven.assign ((size_t) (downEvenHistoryLength + maxInput), 0.0f);
    downOdd.assign ((size_t) (downOddDelay + maxInput), 0.0f);

    output.assign ((size_t) maxInput * 2, 0.0f);
}

void HalfBandOversampler::Stage::reset() noexcept
{
    std::fill (upHistory.begin(), upHistory.end(), 0.0f);
    std::fill (downEven.begin(), downEven.end(), 0.0f);
    std::fill (downOdd.begin(), downOdd.end(), 0.0f);
    std::fill (output.begin(), output.end(), 0.0f);
}

void HalfBandOversampler::Stage::up (const float* in, int n) noexcept
{
    const int h = upHistoryLength;
    float* x = upHistory.data();
    for (int i = 0; i < n; ++i)
        x[h + i] = 2.0f * in[i];

    // Even output i: tap k pairs the input (N - 1 - k) / 2 samples back with
    // the one k / 2 samples back. Odd output i: the centre tap on the input
    // (N - 2 - N / 2) / 2 samples back.
    float* sums = upSums.data();
    std::fill (sums, sums + n, 0.0f);
    addTapPairs (sums, x, upFrom.data(), upTo.data(), upTaps.data(), (int) upTaps.size(), n);
    const float* centre = x + h - (upLength - 2 - upLength / 2) / 2;
    float* out = output.data();
    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = sums[i];
        out[2 * i + 1] = centre[i] * upCentre;
    }

    keepHistory (upHistory, h, n);
}

void HalfBandOversampler::Stage::down (float* out, int n) noexcept
{
    const int h = downEvenHistoryLength;
    const int delay = downOddDelay;
    float* even = downEven.data();
    float* odd = downOdd.data();
    const float* in = output.data();
    for (int i = 0; i < n; ++i)
    {
        even[h + i] = in[2 * i];
        odd[delay + i] = in[2 * i + 1];
    }

    std::fill (out, out + n, 0.0f);
    addTapPairs (out, even, downFrom.data(), downTo.data(), downTaps.data(), (int) downTaps.size(), n);
    const float c = downCentre;
    for (int i = 0; i < n; ++i)
        out[i] += odd[i] * c;

    keepHistory (downEven, h, n);
    keepHistory (downOdd, delay, n);
}

//==============================================================================
void HalfBandOversampler::prepare (int newMaxSamples)
{
    maxSamples = std::max (newMaxSamples, 1);
    for (int s = 0; s < 2; ++s)
    {
        const float scale = s == 0 ? 0.5f : 1.0f;
        stages[s].design (0.12f * scale, -70.0f + 8.0f * (float) s, 0.15f * scale, -60.0f + 8.0f * (float) s, maxSamples << s);
    }
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

float* HalfBandOversampler::processUp (const float* input, int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, maxSamples);
    if (n == 0)
        return getUpsampledBuffer();
    stages[0].up (input, n);
    stages[1].up (stages[0].output.data(), 2 * n);
    return stages[1].output.data();
}

void HalfBandOversampler::processDown (float* output, int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, maxSamples);
    if (n == 0)
        return;
    stages[1].down (stages[0].output.data(), 2 * n);
    stages[0].down (output, n);
}

} // namespace veldo
