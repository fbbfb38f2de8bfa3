// The MT family: hats and a cymbal from six square oscillators at inharmonic
// ratios (the classic six-oscillator metal cluster). The squares are PolyBLEP
// band-limited; every hit restarts them from fixed phases, so the attack is the
// same each time. The hats blend the cluster with a band of noise a little
// above the cluster (Metal) and shape it with two envelopes: a fixed 40 ms tick
// and a Decay tail weighted by Gap. The cymbal splits the cluster in two: the
// lower three squares ring for Decay, the upper three for 0.45 of it, and a
// narrow band-pass at seven times the size frequency adds a short ping. All
// coefficients are computed in trigger; the sample loops have no mode branches.

#include "MetalMachines.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

//==============================================================================
MachineInfo makeMtHatInfo (float gapDefault, float decayDefault, float decayMin, float decayMax)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("size", "Size", "SIZE", 0.45f, ParamUnit::Hertz, 300.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("gap", "Gap", "GAP", gapDefault, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", decayDefault, ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    addParam (info, makeParam ("mtal", "Metal", "METAL", 0.8f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hpf", "HP", "HP", 0.55f, ParamUnit::Hertz, 200.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("lpf", "LP", "LP", 0.85f, ParamUnit::Hertz, 2000.0f, 20000.0f, Curve::exponential));
    return info;
}

MachineInfo mtHatInfo()
{
    return makeMtHatInfo (0.18f, 0.35f, 20.0f, 400.0f);
}

std::unique_ptr<Machine> createMtHat()
{
    return std::make_unique<MtHat>();
}

MachineInfo mtOpenInfo()
{
    return makeMtHatInfo (0.85f, 0.45f, 80.0f, 2500.0f);
}

std::unique_ptr<Machine> createMtOpen()
{
    return std::make_unique<MtOpen>();
}

MachineInfo mtCymInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("size", "Size", "SIZE", 0.4f, ParamUnit::Hertz, 150.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 200.0f, 6000.0f, Curve::exponential));
    addParam (info, makeParam ("rich", "Rich", "RICH", 0.35f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("top", "Top", "TOP", 0.7f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("ttun", "Ttun", "TTUNE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("peak", "Peak", "PEAK", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hpf", "HP", "HP", 0.35f, ParamUnit::Hertz, 100.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createMtCym()
{
    return std::make_unique<MtCym>();
}

//==============================================================================
void MetalOscillators::setStartPhases() noexcept
{
    phase = { 0.0f, 0.13f, 0.26f, 0.39f, 0.52f, 0.65f };
}

void MetalOscillators::setup (float frequency, float spread, float upper, float ring) noexcept
{
    const float k = clampUnit (spread) * 0.75f + 0.7f;
    const float a = clampUnit (upper);
    const float ratios[numOscillators] { 1.0f, 1.439f, 1.879f, 2.726f * k, 3.06f * k, 3.916f * k };

    // Held below 0.45 cycles per sample, where the PolyBLEP square still has
    // two samples per half period to correct its edges.
    const float rateF = (float) sampleRate;
    for (int i = 0; i < numOscillators; ++i)
        increment[(size_t) i] = std::min (frequency * ratios[i] / rateF, 0.45f);

    amplitude = { 1.0f, 1.0f, 1.0f, a, a, a };

    // Both clusters share the norm of the whole sum of six squares, so that
    // the upper amount changes the colour rather than the level.
    lowNorm = highNorm = 1.0f / std::sqrt (3.0f * a * a + 3.0f);

    // A ring modulator (m x low + 1) x high adds side bands of power about
    // 0.4 m^2 of the carrier's here; the norm takes that back out.
    ringAmount = clampUnit (ring);
    ringNorm = 1.0f / std::sqrt (0.4f * ringAmount * ringAmount + 1.0f);
}

//==============================================================================
MtHatBase::MtHatBase (float voiceGain, const MachineInfo& info) noexcept
    : outputGain (voiceGain)
{
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void MtHatBase::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    oscillators.sampleRate = newSampleRate;
    oscillators.setStartPhases();
    for (auto* filter : { &highPass, &lowPass, &noiseBand })
    {
        filter->sampleRate = newSampleRate;
        filter->clear();
    }
    triggerCounter = 0;
    reset();
}

void MtHatBase::reset()
{
    active = false;
    shortEnvelope = mainEnvelope = 0.0f;
    oscillators.setStartPhases();
    highPass.clear();
    lowPass.clear();
    noiseBand.clear();
}

void MtHatBase::trigger (float newVelocity)
{
    const auto info = getInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    const float size = value (0);
    oscillators.setup (size, 0.5f, 0.85f, 0.0f);
    oscillators.setStartPhases();

    highPass.setCoefficients (value (4), 0.8f);
    lowPass.setCoefficients (value (5), 0.7f);
    noiseBand.setCoefficients (std::min (size * 4.0f, 16000.0f), 0.9f);
    highPass.clear();
    lowPass.clear();
    noiseBand.clear();

    seed = nonZeroSeed (triggerCounter * 104729u + 15930137u);
    ++triggerCounter;

    const float tickSamples = (float) rate * 0.04f;
    shortFactor = tickSamples < 1.0f ? 0.0f : std::exp (-6.9078f / tickSamples);
    mainFactor = decayFactor (value (2), rate);

    gap = params[1];
    metal = params[3];
    shortEnvelope = 1.0f;
    mainEnvelope = 1.0f;
    envelopeNorm = 1.0f / (gap + 1.0f);
    velocity = clampUnit (newVelocity);
    active = true;
}

void MtHatBase::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // The band of noise carries 2.6 times the squares' weight: a band-passed
    // white noise is that much quieter than the full-scale cluster.
    constexpr float noiseWeight = 2.6f;
    const float gain = velocity * outputGain * envelopeNorm;
    float shortEnv = shortEnvelope, mainEnv = mainEnvelope;
    auto osc = oscillators;
    auto hp = highPass, lp = lowPass, band = noiseBand;
    auto s = seed;
    bool ended = false;

    // Chunk by chunk: the envelopes first (they set where the hit ends), then
    // the squares, the noise band and the high- and low-pass over the chunk
    // (MetalOscillators::processBlock, TptSvf::processBlock).
    constexpr int chunk = MetalOscillators::maxBlock;
    alignas (16) float lows[chunk], highs[chunk], noise[chunk], level[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            level[i] = shortEnv + gap * mainEnv;
            shortEnv *= shortFactor;
            mainEnv *= mainFactor;
            if (shortEnv + gap * mainEnv < 1.0e-4f)
            {
                ended = true;
                n = i + 1;
                break;
            }
        }

        osc.processBlock<false> (lows, highs, n);
        for (int i = 0; i < n; ++i)
            noise[i] = nextNoise (s);
        band.processBlock<TptSvf::bandPass> (noise, n);
        for (int i = 0; i < n; ++i)
        {
            const float b = noiseWeight * noise[i];
            lows[i] = (lows[i] + highs[i] - b) * metal + b;
        }
        hp.processBlock<TptSvf::highPass> (lows, n);
        lp.processBlock<TptSvf::lowPass> (lows, n);
        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
            out[i] += gain * lows[i] * level[i];
    }

    seed = s;
    if (ended)
    {
        reset();
        return;
    }

    // With Gap 0 the tail runs on unheard until the tick ends the hit.
    snapToZero (mainEnv);
    hp.snapToZero();
    lp.snapToZero();
    band.snapToZero();
    shortEnvelope = shortEnv;
    mainEnvelope = mainEnv;
    oscillators = osc;
    highPass = hp;
    lowPass = lp;
    noiseBand = band;
}

MtHat::MtHat() noexcept
    : MtHatBase (0.553f, mtHatInfo())
{
}

MachineInfo MtHat::getInfo() const
{
    return mtHatInfo();
}

MtOpen::MtOpen() noexcept
    : MtHatBase (0.517f, mtOpenInfo())
{
}

MachineInfo MtOpen::getInfo() const
{
    return mtOpenInfo();
}

//==============================================================================
MtCym::MtCym() noexcept
{
    const auto info = mtCymInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

MachineInfo MtCym::getInfo() const
{
    return mtCymInfo();
}

void MtCym::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    oscillators.sampleRate = newSampleRate;
    oscillators.setStartPhases();
    for (auto* filter : { &highPass, &peakBand })
    {
        filter->sampleRate = newSampleRate;
        filter->clear();
    }
    reset();
}

void MtCym::reset()
{
    active = false;
    mainEnvelope = shortEnvelope = peakEnvelope = 0.0f;
    oscillators.setStartPhases();
    highPass.clear();
    peakBand.clear();
}

void MtCym::trigger (float newVelocity)
{
    const auto info = mtCymInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    const float size = value (0);
    oscillators.setup (size, params[4], params[3], params[2]);
    oscillators.setStartPhases();

    highPass.setCoefficients (value (6), 0.8f);
    highPass.clear();

    // The band-pass peaks at a gain of q = 9; fs x 0.03 / f2 brings the ping
    // to a level independent of its frequency and of the rate.
    const float f2 = std::min (size * 7.0f, 14000.0f);
    peakBand.setCoefficients (f2, 9.0f);
    peakBand.clear();
    peakGain = (float) rate * 0.03f / f2;

    const float decayMs = value (1);
    mainFactor = decayFactor (decayMs, rate);
    shortFactor = decayFactor (decayMs * 0.45f, rate);
    peakFactor = decayFactor (30.0f, rate);

    peak = params[5];
    mainEnvelope = shortEnvelope = peakEnvelope = 1.0f;
    velocity = clampUnit (newVelocity);
    active = true;
}

void MtCym::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool withRing = oscillators.ringAmount > 0.0f;
    const bool withPeak = peak > 0.0f;
    if (withRing && withPeak)
        renderBlock<true, true> (buffer, numSamples);
    else if (withRing)
        renderBlock<true, false> (buffer, numSamples);
    else if (withPeak)
        renderBlock<false, true> (buffer, numSamples);
    else
        renderBlock<false, false> (buffer, numSamples);
}

template <bool withRing, bool withPeak>
void MtCym::renderBlock (float* buffer, int numSamples) noexcept
{
    const float gain = velocity * 0.233f;
    const float pingGain = peak * peakGain;
    float mainEnv = mainEnvelope, shortEnv = shortEnvelope, peakEnv = peakEnvelope;
    auto osc = oscillators;
    auto hp = highPass, band = peakBand;
    bool ended = false;

    // The squares run a chunk ahead of the filters and envelopes; past the
    // end of a hit they are left unused.
    alignas (16) float lows[MetalOscillators::maxBlock], highs[MetalOscillators::maxBlock];
    for (int start = 0; start < numSamples && !ended; start += MetalOscillators::maxBlock)
    {
        const int count = std::min (MetalOscillators::maxBlock, numSamples - start);
        osc.processBlock<withRing> (lows, highs, count);
        float* out = buffer + start;
        for (int i = 0; i < count; ++i)
        {
            const float low = lows[i], high = highs[i];
            float x = high * shortEnv + low * mainEnv;
            if constexpr (withPeak)
                x += pingGain * band.processBandPass (low + high) * peakEnv;
            out[i] += gain * hp.processHighPass (x);

            mainEnv *= mainFactor;
            shortEnv *= shortFactor;
            peakEnv *= peakFactor;
            if (mainEnv < 1.0e-4f)
            {
                ended = true;
                break;
            }
        }
    }

    if (ended)
    {
        reset();
        return;
    }

    // The ping and the upper cluster die long before the main envelope.
    snapToZero (shortEnv);
    snapToZero (peakEnv);
    hp.snapToZero();
    band.snapToZero();
    mainEnvelope = mainEnv;
    shortEnvelope = shortEnv;
    peakEnvelope = peakEnv;
    oscillators = osc;
    highPass = hp;
    peakBand = band;
}

} // namespace veldo
