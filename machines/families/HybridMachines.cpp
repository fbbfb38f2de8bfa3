// The HY family: an oscillator and a noise exciter in one voice. Both voices
// run a polynomial sine (fastSin2Pi) through a Chebyshev waveshaper that adds
// the second to fourth harmonics, under a 60 dB exponential envelope, and mix
// in a high-passed noise burst. The kick sweeps its pitch down exponentially
// (a bend that never lasts more than 60 ms) and adds a 4 kHz click of 1.5 ms;
// the wood can knock twice. Coefficients are computed in trigger; the sample
// loop is chosen once per block for the shaping, noise and click in use.

#include "HybridMachines.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

namespace
{
/** 1 / sqrt(harm^2 x 0.6525 + 1): 0.6525 is the power the three Chebyshev
    terms add at full weight (0.6^2 + 0.45^2 + 0.3^2 = 0.6525, each term a
    unit-amplitude harmonic), so the shaped sine keeps its level. */
float harmonicNorm (float harm) noexcept
{
    return 1.0f / std::sqrt (harm * harm * 0.6525f + 1.0f);
}

/** exp(-ln 1000 / (fs x 0.0015)): a 60 dB fall in 1.5 ms; 0 below one sample. */
float clickDecayFactor (double rate) noexcept
{
    const float n = (float) (rate * 0.0015);
    return n < 1.0f ? 0.0f : std::exp (-6.9078f / n);
}
} // namespace

//==============================================================================
MachineInfo hyKickInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 26.0f, 110.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.45f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 60.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("nois", "Noise", "NOIS", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("ndecay", "N Decay", "NDEC", 0.35f, ParamUnit::Time, 1.0f, 80.0f, Curve::exponential));
    addParam (info, makeParam ("harm", "Harm", "HARM", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.2f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createHyKick()
{
    return std::make_unique<HyKick>();
}

MachineInfo hyWoodInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 200.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 8.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("harm", "Harm", "HARM", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("nois", "Noise", "NOIS", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dual", "Dual", "DUAL", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dtime", "D Time", "DTIME", 0.4f, ParamUnit::Time, 8.0f, 160.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createHyWood()
{
    return std::make_unique<HyWood>();
}

//==============================================================================
HyKick::HyKick() noexcept
{
    const auto info = hyKickInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

MachineInfo HyKick::getInfo() const
{
    return hyKickInfo();
}

void HyKick::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    noise.prepare (newSampleRate);
    triggerCounter = 0;
    reset();
}

void HyKick::reset()
{
    active = false;
    envelope = 0.0f;
    phase = 0.0f;
    bendEnvelope = 0.0f;
    clickEnvelope = 0.0f;
    noise.clear();
}

void HyKick::trigger (float newVelocity)
{
    const auto info = hyKickInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    const float decayMs = value (2);
    baseFrequency = value (0);
    startFrequency = baseFrequency * std::pow (2.0f, value (1) / 12.0f);
    bendFactor = decayFactor (std::min (decayMs * 0.25f, 60.0f), rate);
    bendEnvelope = 1.0f;
    phase = 0.0f;

    harm = clampUnit (params[5]);
    harmNorm = harmonicNorm (harm);

    envelopeFactor = decayFactor (decayMs, rate);
    envelope = 1.0f;
    noiseAmount = params[3];

    // The counter advances on every hit, heard noise or not, so that the k-th
    // hit after prepare always has the same noise.
    noise.trigger (value (4), triggerCounter * 65537u + 11641295u);
    ++triggerCounter;

    clickAmount = params[6];
    clickEnvelope = 1.0f;
    clickFactor = clickDecayFactor (rate);
    clickPhase = 0.0f;

    velocity = clampUnit (newVelocity);
    active = true;
}

void HyKick::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    using Block = void (HyKick::*) (float*, int) noexcept;
    static constexpr Block blocks[8] {
        &HyKick::renderBlock<false, false, false>,
        &HyKick::renderBlock<false, false, true>,
        &HyKick::renderBlock<false, true, false>,
        &HyKick::renderBlock<false, true, true>,
        &HyKick::renderBlock<true, false, false>,
        &HyKick::renderBlock<true, false, true>,
        &HyKick::renderBlock<true, true, false>,
        &HyKick::renderBlock<true, true, true>,
    };
    const int mode = (harm > 0.0f ? 4 : 0) + (noiseAmount > 0.0f ? 2 : 0) + (clickAmount > 0.0f ? 1 : 0);
    (this->*blocks[mode]) (buffer, numSamples);
}

template <bool withHarm, bool withNoise, bool withClick>
void HyKick::renderBlock (float* buffer, int numSamples) noexcept
{
    const float inverseRate = (float) (1.0 / rate);
    const float clickIncrement = (float) (4000.0 / rate);
    const float sweep = startFrequency - baseFrequency;
    const float gain = velocity * 0.655f;
    float env = envelope, bend = bendEnvelope, ph = phase;
    float clickEnv = clickEnvelope, clickPh = clickPhase;
    auto burst = noise;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        ph += (baseFrequency + sweep * bend) * inverseRate;
        if (ph >= 1.0f)
            ph -= 1.0f;
        float s = fastSin2Pi (ph);
        if constexpr (withHarm)
            s = hyHarmonics (s, harm, harmNorm);

        float x = env * s;
        if constexpr (withNoise)
            x += noiseAmount * burst.next() * 0.55f;
        if constexpr (withClick)
        {
            clickPh += clickIncrement;
            if (clickPh >= 1.0f)
                clickPh -= 1.0f;
            x += fastSin2Pi (clickPh) * clickAmount * clickEnv * 0.45f;
            clickEnv *= clickFactor;
        }
        buffer[i] += gain * x;

        env *= envelopeFactor;
        bend *= bendFactor;
        if (env < 1.0e-4f)
        {
            ended = true;
            break;
        }
    }

    if (ended)
    {
        reset();
        return;
    }

    // The bend, the click and the burst end long before the envelope.
    snapToZero (bend);
    snapToZero (clickEnv);
    burst.snapToZero();
    envelope = env;
    bendEnvelope = bend;
    phase = ph;
    clickEnvelope = clickEnv;
    clickPhase = clickPh;
    noise = burst;
}

//==============================================================================
HyWood::HyWood() noexcept
{
    const auto info = hyWoodInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

MachineInfo HyWood::getInfo() const
{
    return hyWoodInfo();
}

void HyWood::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    noise.prepare (newSampleRate);
    triggerCounter = 0;
    reset();
}

void HyWood::reset()
{
    active = false;
    envelope = 0.0f;
    phase = 0.0f;
    dualSamplesLeft = 0;
    secondHitDone = true;
    noise.clear();
}

void HyWood::triggerKnockNoise() noexcept
{
    noise.trigger (3.0f, triggerCounter * 40961u + 13713835u);
    ++triggerCounter;
}

void HyWood::trigger (float newVelocity)
{
    const auto info = hyWoodInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    frequency = value (0);
    phase = 0.0f;

    harm = clampUnit (params[2]);
    harmNorm = harmonicNorm (harm);

    envelopeFactor = decayFactor (value (1), rate);
    envelope = 1.0f;
    noiseAmount = params[3];

    triggerKnockNoise();

    dualAmount = params[4];
    if (dualAmount > 0.0f)
    {
        const double delaySamples = (double) value (5) * 0.001 * rate;
        dualSamplesLeft = (int32_t) std::max (1.0, std::round (delaySamples));
        secondHitDone = false;
    }
    else
    {
        dualSamplesLeft = 0;
        secondHitDone = true;
    }

    velocity = clampUnit (newVelocity);
    active = true;
}

void HyWood::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool withHarm = harm > 0.0f;
    const bool withNoise = noiseAmount > 0.0f;
    if (withHarm && withNoise)
        renderBlock<true, true> (buffer, numSamples);
    else if (withHarm)
        renderBlock<true, false> (buffer, numSamples);
    else if (withNoise)
        renderBlock<false, true> (buffer, numSamples);
    else
        renderBlock<false, false> (buffer, numSamples);
}

template <bool withHarm, bool withNoise>
void HyWood::renderBlock (float* buffer, int numSamples) noexcept
{
    const float increment = (float) (frequency / rate);
    const float gain = velocity * 0.576f;
    float env = envelope, ph = phase;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // The second knock is a counted event rather than a mode: it fires at
        // most once per hit, on its exact sample, whatever the block size.
        if (!secondHitDone && --dualSamplesLeft < 1)
        {
            env = dualAmount;
            ph = 0.0f;
            triggerKnockNoise();
            secondHitDone = true;
        }

        ph += increment;
        if (ph >= 1.0f)
            ph -= 1.0f;
        float s = fastSin2Pi (ph);
        if constexpr (withHarm)
            s = hyHarmonics (s, harm, harmNorm);

        // The noise follows the knock's envelope, so the second knock has its
        // own fresh noise at its own level.
        float x = env * s;
        if constexpr (withNoise)
            x += noiseAmount * noise.next() * 0.7f * env;
        buffer[i] += gain * x;

        env *= envelopeFactor;
        if (env < 1.0e-4f && secondHitDone)
        {
            ended = true;
            break;
        }
    }

    if (ended)
    {
        reset();
        return;
    }

    // While the second knock is pending the first one's envelope keeps falling.
    snapToZero (env);
    noise.snapToZero();
    envelope = env;
    phase = ph;
}

} // namespace veldo
