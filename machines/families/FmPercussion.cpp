// The FM family: one two-operator voice, six configurations. The modulator is
// a sine with self-feedback (its previous output added to its own phase); it
// moves the carrier's phase by index x level periods, so the index reads in
// whole periods of deviation and its envelope makes the attack bright and the
// tail pure. Both operators follow one exponential pitch sweep whose time
// constant is a fifth of the decay. Sines are the polynomial fastSin2Pi; all
// coefficients are computed in trigger, the sample loop is chosen once per
// block for the configuration's noise and filter type.

#include "FmPercussion.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastMath4.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/Phase.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

//==============================================================================
// Fields in order: pitchMin, pitchMax, ratioMin, ratioMax, indexMax,
// indexDecayMin, indexDecayMax, decayMin, decayMax, bendMax, cutoffMin,
// cutoffMax, noise, highPass, defaults (pitch, ratio, index, idxdec, fb, bend,
// decay, cutoff).

FmConfig FmKickCfg::config() noexcept
{
    return { 26.0f, 110.0f, 0.5f, 2.0f, 1.5f, 3.0f, 60.0f, 60.0f, 1200.0f, 36.0f, 200.0f, 12000.0f, 0.0f, false, { 0.57f, 0.7f, 0.66f, 0.67f, 0.44f, 0.14f, 0.47f, 0.41f } };
}

FmConfig FmSnareCfg::config() noexcept
{
    return { 120.0f, 400.0f, 3.5f, 7.3f, 1.5f, 5.0f, 120.0f, 40.0f, 600.0f, 24.0f, 300.0f, 16000.0f, 0.35f, false, { 0.16f, 0.16f, 0.86f, 0.9f, 0.39f, 0.61f, 0.77f, 0.67f } };
}

FmConfig FmHatCfg::config() noexcept
{
    return { 200.0f, 1200.0f, 5.0f, 11.7f, 2.5f, 2.0f, 60.0f, 6.0f, 1000.0f, 12.0f, 1000.0f, 16000.0f, 0.15f, true, { 0.5f, 0.6f, 0.55f, 0.2f, 0.6f, 0.1f, 0.3f, 0.3f } };
}

FmConfig FmTomCfg::config() noexcept
{
    return { 60.0f, 300.0f, 1.25f, 2.0f, 0.8f, 5.0f, 200.0f, 60.0f, 900.0f, 24.0f, 200.0f, 10000.0f, 0.0f, false, { 0.4f, 0.5f, 0.4f, 0.4f, 0.1f, 0.3f, 0.45f, 0.6f } };
}

FmConfig FmCymCfg::config() noexcept
{
    return { 200.0f, 900.0f, 4.0f, 13.0f, 2.5f, 20.0f, 800.0f, 200.0f, 4000.0f, 12.0f, 800.0f, 18000.0f, 0.0f, true, { 0.45f, 0.55f, 0.6f, 0.5f, 0.7f, 0.05f, 0.5f, 0.65f } };
}

FmConfig FmPercCfg::config() noexcept
{
    return { 50.0f, 2000.0f, 0.5f, 13.0f, 2.0f, 2.0f, 400.0f, 20.0f, 2000.0f, 48.0f, 100.0f, 18000.0f, 0.0f, false, { 0.45f, 0.4f, 0.5f, 0.35f, 0.3f, 0.2f, 0.35f, 0.7f } };
}

MachineInfo makeFmInfo (const FmConfig& c) noexcept
{
    const auto& d = c.defaults;
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", d[0], ParamUnit::Hertz, c.pitchMin, c.pitchMax, Curve::exponential));
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", d[1], ParamUnit::FmRatio, c.ratioMin, c.ratioMax));
    addParam (info, makeParam ("index", "Index", "INDEX", d[2], ParamUnit::Number, 0.0f, c.indexMax));
    addParam (info, makeParam ("idxdec", "Idx Dec", "IDEC", d[3], ParamUnit::Time, c.indexDecayMin, c.indexDecayMax, Curve::exponential));
    addParam (info, makeParam ("fb", "Feedback", "FDBK", d[4], ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bend", "Bend", "BEND", d[5], ParamUnit::Semitones, 0.0f, c.bendMax));
    addParam (info, makeParam ("decay", "Decay", "DECAY", d[6], ParamUnit::Time, c.decayMin, c.decayMax, Curve::exponential));
    addParam (info, makeParam ("cutoff", "Cutoff", "CUTOF", d[7], ParamUnit::Hertz, c.cutoffMin, c.cutoffMax, Curve::exponential));
    return info;
}

MachineInfo fmKickInfo() { return makeFmInfo (FmKickCfg::config()); }
MachineInfo fmSnareInfo() { return makeFmInfo (FmSnareCfg::config()); }
MachineInfo fmHatInfo() { return makeFmInfo (FmHatCfg::config()); }
MachineInfo fmTomInfo() { return makeFmInfo (FmTomCfg::config()); }
MachineInfo fmCymInfo() { return makeFmInfo (FmCymCfg::config()); }
MachineInfo fmPercInfo() { return makeFmInfo (FmPercCfg::config()); }

std::unique_ptr<Machine> createFmKick() { return std::make_unique<FmMachineT<FmKickCfg>>(); }
std::unique_ptr<Machine> createFmSnare() { return std::make_unique<FmMachineT<FmSnareCfg>>(); }
std::unique_ptr<Machine> createFmHat() { return std::make_unique<FmMachineT<FmHatCfg>>(); }
std::unique_ptr<Machine> createFmTom() { return std::make_unique<FmMachineT<FmTomCfg>>(); }
std::unique_ptr<Machine> createFmCym() { return std::make_unique<FmMachineT<FmCymCfg>>(); }
std::unique_ptr<Machine> createFmPerc() { return std::make_unique<FmMachineT<FmPercCfg>>(); }

//==============================================================================
FmMachine::FmMachine (const FmConfig& configuration) noexcept
    : config (configuration),
      params (configuration.defaults)
{
}

void FmMachine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    filter.sampleRate = newSampleRate;
    triggerCounter = 0;
    reset();
}

void FmMachine::reset()
{
    active = false;
    amplitude = indexLevel = pitchLevel = 0.0f;
    carrierPhase = modulatorPhase = previousModulator = 0.0f;
    filter.clear();
}

void FmMachine::trigger (float newVelocity)
{
    const auto info = makeFmInfo (config);
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    baseFrequency = value (0);
    startFrequency = baseFrequency * std::pow (2.0f, value (5) / 12.0f);
    ratio = kFmRatios[(size_t) fmRatioIndex (params[1], config.ratioMin, config.ratioMax)];
    modulationIndex = value (2);
    feedback = params[4] * 0.5f;

    const float decayMs = value (6);
    pitchCoefficient = timeConstantFactor (decayMs * 0.2f * 0.001f, sampleRate); // the sweep's time constant is a fifth of the decay
    amplitudeCoefficient = decayFactor (decayMs, sampleRate);
    indexCoefficient = decayFactor (value (3), sampleRate);

    filter.setCoefficients (value (7), 1.4f);

    seed = nonZeroSeed (2029570680u - triggerCounter * 2048144777u);
    ++triggerCounter;

    velocity = clampUnit (newVelocity);
    amplitude = indexLevel = pitchLevel = 1.0f;
    carrierPhase = modulatorPhase = previousModulator = 0.0f;
    active = true;
}

void FmMachine::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool withNoise = config.noise > 0.0f;
    if (withNoise && config.highPass)
        renderBlock<true, true> (buffer, numSamples);
    else if (withNoise)
        renderBlock<true, false> (buffer, numSamples);
    else if (config.highPass)
        renderBlock<false, true> (buffer, numSamples);
    else
        renderBlock<false, false> (buffer, numSamples);
}

template <bool withNoise, bool highPassOut>
void FmMachine::renderBlock (float* buffer, int numSamples) noexcept
{
    const float perSample = (float) (1.0 / sampleRate); // a product per sample rather than a division
    const float sweep = startFrequency - baseFrequency;
    const float noise = config.noise;
    float amp = amplitude, idx = indexLevel, pitch = pitchLevel;
    float carrier = carrierPhase, modulator = modulatorPhase, prevMod = previousModulator;
    auto f = filter;
    auto s = seed;
    bool ended = false;

    // Chunk by chunk: the sweep, the phases, the envelopes, the noise and the
    // filter are recursions and run sample by sample, and so does the
    // modulator while it feeds back into itself; the carrier's sine (and the
    // modulator's without feedback) are functions of those values alone and
    // run four lanes at a time over the chunk (the same floats as one by one).
    const bool feedsBack = feedback != 0.0f;
    constexpr int chunk = 64;
    alignas (16) float carrierArgument[chunk], modulatorValue[chunk], level[chunk], noiseValue[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            const float freq = baseFrequency + sweep * pitch;
            pitch *= pitchCoefficient;

            // At high pitch, bend and ratio the modulator can run faster than one
            // period per sample; advancePhase then drops whole periods.
            advancePhase (modulator, freq * ratio * perSample);
            advancePhase (carrier, freq * perSample);
            carrierArgument[i] = carrier;
            modulatorValue[i] = modulator;
            if (feedsBack)
            {
                const float m = fastSin2Pi (modulator + prevMod * feedback);
                prevMod = m;
                modulatorValue[i] = m;
            }
            if constexpr (withNoise)
                noiseValue[i] = nextNoise (s);
            level[i] = amp;
            amp *= amplitudeCoefficient;
            if (amp < 1.0e-4f)
            {
                ended = true;
                n = i + 1;
                break;
            }
        }

        if (!feedsBack)
        {
            // modulator + prevMod * 0 is the modulator's phase itself.
            fastSin2PiBlock (modulatorValue, n);
            prevMod = modulatorValue[n - 1];
        }
        for (int i = 0; i < n; ++i)
        {
            carrierArgument[i] = carrierArgument[i] + idx * modulationIndex * modulatorValue[i];
            idx *= indexCoefficient;
        }
        fastSin2PiBlock (carrierArgument, n);

        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
        {
            float c = carrierArgument[i];
            if constexpr (withNoise)
                c += (noiseValue[i] - c) * noise;

            float y;
            if constexpr (highPassOut)
                y = f.processHighPass (c);
            else
                y = f.processLowPass (c);
            out[i] += y * velocity * level[i];
        }
    }

    seed = s;
    if (ended)
    {
        reset();
        return;
    }

    snapToZero (idx);
    f.snapToZero();
    amplitude = amp;
    indexLevel = idx;
    pitchLevel = pitch;
    carrierPhase = carrier;
    modulatorPhase = modulator;
    previousModulator = prevMod;
    filter = f;
}

} // namespace veldo
