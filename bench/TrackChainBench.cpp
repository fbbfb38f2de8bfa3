// The two hot units of the track chain against the plain forms they replace:
// the 4x oversampler (up and down for one 256-sample block) against
// juce::dsp::Oversampling with the same design, and the drive curve over one
// oversampled block against tanh through the maths library's exponential.
#include "machines/dsp/DriveCurve.h"
#include "machines/dsp/HalfBandOversampler.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace veldo;

constexpr int kBlock = 256;

// Sum of two sines, so peaks stay within 0.9 and every call with the same length gives the same
// samples; each contender is thus timed on equal input.
std::vector<float> testSignal (int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = 0.8f * std::sin (0.013f * (float) i) + 0.1f * std::sin (0.41f * (float) i);
    return x;
}

void OversamplerBlock (benchmark::State& state)
{
    HalfBandOversampler oversampler;
    oversampler.prepare (kBlock);
    const auto input = testSignal (kBlock);
    std::vector<float> output (kBlock);
    for (auto _ : state)
    {
        // processDown takes no oversampled pointer: it works from what processUp left inside the
        // object, so the two must run as a pair, in this order.
        float* up = oversampler.processUp (input.data(), kBlock);
        benchmark::DoNotOptimize (up);
        oversampler.processDown (output.data(), kBlock);
        benchmark::DoNotOptimize (output.data());
    }
}

void JuceOversamplingBaseline (benchmark::State& state)
{
    // One channel and two doubling stages, 2 x 2 = 4x. The two flags turn off the maximum-quality
    // filters and the whole-sample latency.
    juce::dsp::Oversampling<float> oversampler (1, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, false);
    oversampler.initProcessing (kBlock);
    const auto input = testSignal (kBlock);
    std::vector<float> output (kBlock);
    for (auto _ : state)
    {
        const float* in = input.data();
        // AudioBlock wants an array of channel pointers; with one channel, the address of the
        // local pointer serves as that array.
        auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (&in, 1, kBlock));
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        float* out = output.data();
        juce::dsp::AudioBlock<float> outBlock (&out, 1, kBlock);
        oversampler.processSamplesDown (outBlock);
        benchmark::DoNotOptimize (output.data());
    }
}

void DriveCurveBlock (benchmark::State& state)
{
    const auto input = testSignal (kBlock * 4);
    std::vector<float> x (input.size());
    for (auto _ : state)
    {
        // The curve overwrites its input, so each pass starts from a fresh copy; otherwise it
        // would shape already shaped samples. The baseline times the same copy.
        std::copy (input.begin(), input.end(), x.begin());
        applyDriveCurve (x.data(), (int) x.size(), 1.4125376f, 1.0f);
        benchmark::DoNotOptimize (x.data());
    }
}

void LibmTanhBaseline (benchmark::State& state)
{
    const auto input = testSignal (kBlock * 4);
    std::vector<float> x (input.size());
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), x.begin());
        for (float& v : x)
        {
            // tanh(u) = (e - 1) / (e + 1) with e = exp(2u). The clamp keeps e finite, at most
            // exp(18); an infinite e would give NaN. Here u stays below about 1.28, so the limits
            // are not reached.
            const float e = std::exp (2.0f * std::clamp (1.4125376f * v, -9.0f, 9.0f));
            v += (e - 1.0f) / (e + 1.0f) - v;
        }
        benchmark::DoNotOptimize (x.data());
    }
}
} // namespace

BENCHMARK (OversamplerBlock);
BENCHMARK (JuceOversamplingBaseline);
BENCHMARK (DriveCurveBlock);
BENCHMARK (LibmTanhBaseline);
