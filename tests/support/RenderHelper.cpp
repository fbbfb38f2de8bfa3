/*
 * Builds machine voices from the catalogue, renders them offline into float vectors and measures
 * the result. A hit runs from makeVoice through renderHit to renderVoice, and the vector it
 * returns goes to the level, onset, spectrum or single-frequency functions. The voice carries the
 * only state between calls; the measuring functions depend on their arguments alone. Where a
 * function takes begin and end, the range excludes end, and a negative end means the end of the
 * vector.
 */
#include "support/RenderHelper.h"

#include "machines/MachineCatalogue.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace veldo::test
{

std::unique_ptr<Machine> makeVoice (int machineIndex)
{
    return machineDef (machineIndex).factory();
}

std::unique_ptr<Machine> makeVoice (const char* machineId)
{
    // The id must exist in the catalogue, since the index goes straight on to the lookup.
    const int index = machineIndexForId (machineId);
    jassert (index >= 0);
    return makeVoice (index);
}

// Continues from the voice's present state without preparing or triggering it. The block size must
// be positive or the loop would not advance.
std::vector<float> renderVoice (Machine& voice, int numSamples, int blockSize)
{
    std::vector<float> out ((size_t) std::max (0, numSamples), 0.0f);
    // The last block is shortened to fit: 1000 samples in blocks of 256 give 256, 256, 256 and
    // 232.
    for (int pos = 0; pos < numSamples; pos += blockSize)
        voice.render (out.data() + pos, std::min (blockSize, numSamples - pos));
    return out;
}

std::vector<float> renderHit (Machine& voice, const RenderSpec& spec)
{
    // The order matters: the voice is prepared for the sample rate first, then gets its
    // parameters, and is triggered last so that the hit starts with them.
    voice.prepare (spec.sampleRate, spec.blockSize);
    for (const auto& [index, value] : spec.params)
        voice.setParam (index, value);
    voice.trigger (spec.velocity);
    return renderVoice (voice, spec.numSamples, spec.blockSize);
}

std::vector<float> renderHit (int machineIndex, const RenderSpec& spec)
{
    // A new voice for each call, so nothing carries over from an earlier hit.
    auto voice = makeVoice (machineIndex);
    return renderHit (*voice, spec);
}

std::vector<float> renderHit (const char* machineId, const RenderSpec& spec)
{
    auto voice = makeVoice (machineId);
    return renderHit (*voice, spec);
}

// For 1000 samples, -1 and 5000 both give 1000, while 300 stays 300.
static int endOf (const std::vector<float>& x, int end)
{
    return end < 0 ? (int) x.size() : std::min (end, (int) x.size());
}

float peak (const std::vector<float>& x, int begin, int end)
{
    float p = 0.0f;
    for (int i = std::max (0, begin); i < endOf (x, end); ++i)
        p = std::max (p, std::abs (x[(size_t) i]));
    return p;
}

float rms (const std::vector<float>& x, int begin, int end)
{
    const int e = endOf (x, end);
    begin = std::max (0, begin);
    // An empty range would divide by zero below.
    if (e <= begin)
        return 0.0f;
    double sum = 0.0;
    for (int i = begin; i < e; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return (float) std::sqrt (sum / (e - begin));
}

int firstOnset (const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}

int lastAbove (const std::vector<float>& x, float threshold)
{
    // The test comes before the decrement, so the body sees size - 1 down to 0, and an empty
    // vector ends at once without wrapping the unsigned index.
    for (size_t i = x.size(); i-- > 0;)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}

// Order 10 gives n = 1024 samples and 512 bins. A signal that ends early is padded with zeros;
// begin must not be negative.
static std::vector<float> magnitudeSpectrum (const std::vector<float>& x, int order, int begin)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs room for twice the transform size.
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n && begin + i < (int) x.size(); ++i)
    {
        // A Hann window fades both ends to zero, which limits the leakage of a tone into distant
        // bins.
        const float window = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (n - 1));
        data[(size_t) i] = x[(size_t) (begin + i)] * window;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    data.resize ((size_t) (n / 2));
    return data;
}

double spectrumPeakHz (const std::vector<float>& x, double sampleRate, double minHz, int fftOrder, int begin)
{
    const auto mags = magnitudeSpectrum (x, fftOrder, begin);
    const double binHz = sampleRate / (double) (1 << fftOrder);
    size_t best = 0;
    // Starts below any magnitude, so even silence selects the first bin at or above minHz. If no
    // bin reaches minHz, the result is 0.
    float bestMag = -1.0f;
    for (size_t i = 1; i < mags.size(); ++i)
    {
        if ((double) i * binHz < minHz)
            continue;
        if (mags[i] > bestMag)
        {
            bestMag = mags[i];
            best = i;
        }
    }
    return (double) best * binHz;
}

// The mean frequency weighted by magnitude, without the DC bin: equal magnitudes at 100 and 300 Hz
// give 200. Silence gives 0.
double spectralCentroid (const std::vector<float>& x, double sampleRate, int fftOrder, int begin)
{
    const auto mags = magnitudeSpectrum (x, fftOrder, begin);
    const double binHz = sampleRate / (double) (1 << fftOrder);
    double num = 0.0, den = 0.0;
    for (size_t i = 1; i < mags.size(); ++i)
    {
        num += (double) i * binHz * mags[i];
        den += mags[i];
    }
    return den > 0.0 ? num / den : 0.0;
}

double magnitudeAt (const std::vector<float>& x, double sampleRate, double hz, int begin, int end)
{
    const int e = endOf (x, end);
    begin = std::max (0, begin);
    const int n = e - begin;
    if (n <= 0)
        return 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = begin; i < e; ++i)
    {
        // The Goertzel recurrence: it measures one frequency, which need not fall on an FFT bin.
        const double s0 = x[(size_t) i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // Rounding can push the power slightly below zero, hence the max. Dividing by n / 2 turns the
    // sum into an amplitude: a sine of amplitude 0.5 over whole cycles gives about 0.5.
    return 2.0 * std::sqrt (std::max (0.0, power)) / n;
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v)
        { return std::isfinite (v); });
}

// The voice must already be triggered, since an inactive one gives an empty vector. maxSamples
// bounds a voice that never falls silent.
std::vector<float> renderUntilSilent (Machine& voice, int maxSamples, int blockSize)
{
    std::vector<float> out;
    std::vector<float> block ((size_t) blockSize);
    while (voice.isActive() && (int) out.size() < maxSamples)
    {
        const int n = std::min (blockSize, maxSamples - (int) out.size());
        // The block is reused, so the previous samples are cleared before each render.
        std::fill (block.begin(), block.end(), 0.0f);
        voice.render (block.data(), n);
        out.insert (out.end(), block.begin(), block.begin() + n);
    }
    return out;
}

} // namespace veldo::test
