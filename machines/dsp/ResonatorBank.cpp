#include "ResonatorBank.h"

#include "FastMath4.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

void ResonatorBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& mode : modes)
        mode.sampleRate = newSampleRate;
    clear();
}

void ResonatorBank::clear() noexcept
{
    for (auto& mode : modes)
        mode.clear();
    modeGain.fill (0.0f);
}

void ResonatorBank::setup (float frequency, const float* ratios, float ratioBlend, float decaySeconds, float damping, float oddGain, bool clearState) noexcept
{
    constexpr float pi = 3.14159265358979f;
    const float rate = (float) sampleRate;

    for (int i = 0; i < numModes; ++i)
    {
        const float harmonic = (float) (i + 1);
        const float r = harmonic + (ratios[i] - harmonic) * ratioBlend;
        const float f = frequency * r;

        // A band-pass with damping k = 1/q rings down as exp(-pi f t / q), so
        // 60 dB (a factor ln 1000 = 6.9078) over T needs q = pi f T / 6.9078.
        const float decayTime = decaySeconds * std::pow (1.0f - 0.85f * damping, (float) i);
        const float q = std::min (std::max (pi * f * decayTime / 6.9078f, 0.7f), 2000.0f);

        // setCoefficients limits the frequency to 10 Hz .. 0.45 x rate itself.
        auto& mode = modes[(size_t) i];
        mode.setCoefficients (f, q);
        if (clearState)
            mode.clear();

        // A band-pass mode answers an impulse with an amplitude of about
        // 2 pi f / rate; the gain rate / (960 f) (50 / f at 48 kHz) takes that
        // away, so every mode rings at the same level whatever its frequency
        // and the rate. A mode at or below 0 Hz cannot ring and gets no gain.
        const float s = (i == 1 || i == 3) ? oddGain : 1.0f;
        modeGain[(size_t) i] = f > 0.0f ? s * 0.0010416667f * rate / f : 0.0f;
    }
}

void ResonatorBank::processBlock (const float* input, float* output, int n) noexcept
{
#if VELDO_HAS_FLOAT4
    // Modes 0 to 3 in the lanes of one TptSvf band-pass tick (the same
    // operations as TptSvf::tick), mode 4 on its own; the sum in mode order.
    Float4 a1 {}, a2 {}, feedback1 {}, twiceA2 {}, twiceA3 {}, ic1 {}, ic2 {}, gain {};
    for (int m = 0; m < 4; ++m)
    {
        const auto& mode = modes[(size_t) m];
        a1[m] = mode.a1;
        a2[m] = mode.a2;
        feedback1[m] = 2.0f * mode.a1 - 1.0f;
        twiceA2[m] = 2.0f * mode.a2;
        twiceA3[m] = 2.0f * mode.a3;
        ic1[m] = mode.ic1;
        ic2[m] = mode.ic2;
        gain[m] = modeGain[(size_t) m];
    }
    auto& last = modes[4];
    const float lastGain = modeGain[4];

    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        const Float4 d = x - ic2;
        const Float4 band = a1 * ic1 + a2 * d;
        const Float4 next1 = feedback1 * ic1 + twiceA2 * d;
        ic2 = (ic2 + twiceA2 * ic1) + twiceA3 * d;
        ic1 = next1;
        const Float4 weighted = gain * band;
        float sum = 0.0f;
        sum += weighted[0];
        sum += weighted[1];
        sum += weighted[2];
        sum += weighted[3];
        sum += lastGain * last.processBandPass (x);
        output[i] = sum;
    }

    for (int m = 0; m < 4; ++m)
    {
        modes[(size_t) m].ic1 = ic1[m];
        modes[(size_t) m].ic2 = ic2[m];
    }
#else
    for (int i = 0; i < n; ++i)
        output[i] = process (input[i]);
#endif
}

} // namespace veldo
