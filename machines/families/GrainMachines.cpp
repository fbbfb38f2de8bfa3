// The GR family: shakers from random grains (stochastic particle synthesis).
// Each grain is a single-sample impulse of random strength into one of a few
// tuned band-pass modes, picked at random; the spacing of the grains is the
// mean spacing varied by up to +-90 % (Jitter). The mode q gives each grain its
// ring time (Grain), and the bank's output is scaled by how much the grains
// overlap, so density changes texture rather than level. A hit envelope, which
// Rev cross-fades from a decay into a swell, shapes the whole and ends with a
// 1.5 ms tail. Coefficients are computed in trigger, and each hit's grains come
// from a seed that depends only on how many hits the voice has played since
// prepare.

#include "GrainMachines.h"

#include "machines/dsp/SnapToZero.h"

#include <cmath>

namespace veldo
{

//==============================================================================
MachineInfo grShakeInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("grains", "Grains", "GRAIN", 0.48f, ParamUnit::Hertz, 20.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 30.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("glen", "Grain", "GLEN", 0.27f, ParamUnit::Time, 0.4f, 25.0f, Curve::exponential));
    addParam (info, makeParam ("size", "Size", "SIZE", 0.7f, ParamUnit::Hertz, 700.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("jitter", "Jitter", "JITT", 0.8f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("rev", "Rev", "REV", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createGrShake()
{
    return std::make_unique<GrShake>();
}

MachineInfo grTambInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("grains", "Grains", "GRAIN", 0.28f, ParamUnit::Hertz, 50.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 40.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("glen", "Grain", "GLEN", 0.35f, ParamUnit::Time, 40.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 1200.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("rattl", "Rattle", "RATTL", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("jitter", "Jitter", "JITT", 0.85f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("rev", "Rev", "REV", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createGrTamb()
{
    return std::make_unique<GrTamb>();
}

//==============================================================================
void GrainBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& m : mode)
        m.sampleRate = newSampleRate;
    clearState();
}

void GrainBank::clearState() noexcept
{
    for (auto& m : mode)
        m.clear();
    timer = 0.0f;
}

void GrainBank::setup (float density, float grainMs, float frequency, float spread, float newJitter, int newCount) noexcept
{
    constexpr float pi = 3.14159265358979f;
    constexpr float offsets[maxModes] { -0.5f, -0.17f, 0.19f, 0.44f }; // octaves at full spread

    density = std::max (density, 1.0f);
    const float rate = (float) sampleRate;
    samplesPerGrain = rate / density;
    jitter = clampUnit (newJitter);
    count = std::min (std::max (newCount, 1), maxModes);

    const float ringSeconds = std::max (grainMs * 0.001f, 0.0001f);
    const float s = clampUnit (spread);
    for (int i = 0; i < maxModes; ++i)
    {
        if (i >= count)
        {
            modeGain[(size_t) i] = 0.0f;
            continue;
        }

        // A band-pass rings down as exp(-pi fc t / q): 60 dB over the grain
        // time T needs q = pi fc T / ln 1000.
        const float f = frequency * std::pow (2.0f, s * offsets[i]);
        const float fc = std::min (std::max (f, 20.0f), 0.45f * rate);
        const float q = std::min (std::max (fc * pi * ringSeconds / 6.9078f, 0.6f), 2000.0f);
        mode[(size_t) i].setCoefficients (fc, q);

        // The band-pass answers an impulse with about 2 pi fc / rate; the gain
        // rate / fc brings every mode to the same level.
        modeGain[(size_t) i] = rate / fc;
    }

    // Grains of T seconds at density per second overlap T x density deep on
    // average; their sum grows with its square root. 0.15915 is 1 / (2 pi).
    norm = 0.15915f / std::sqrt (std::max (ringSeconds * density, 0.12f));
}

void GrainBank::snapToZero() noexcept
{
    for (auto& m : mode)
        m.snapToZero();
}

void GrainEnvelope::setup (float decayMs, float newReverse, double sampleRate) noexcept
{
    const float n = std::max (decayMs * 0.001f * (float) sampleRate, 1.0f);
    decayFactor = std::exp (-6.9078f / n);
    riseFactor = decayFactor > 0.0f ? 1.0f / decayFactor : 1.0f;
    const float tailSamples = (float) (sampleRate * 0.0015);
    tailFactor = tailSamples < 1.0f ? 0.0f : std::exp (-6.9078f / tailSamples);
    decayEnvelope = 1.0f;
    riseEnvelope = 0.001f;
    tailEnvelope = 1.0f;
    samplesLeft = (int32_t) n;
    reverse = clampUnit (newReverse);
}

void GrainEnvelope::clear() noexcept
{
    samplesLeft = 0;
    decayEnvelope = riseEnvelope = tailEnvelope = 0.0f;
}

//==============================================================================
GrShake::GrShake() noexcept
{
    const auto info = grShakeInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

MachineInfo GrShake::getInfo() const
{
    return grShakeInfo();
}

void GrShake::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    bank.prepare (newSampleRate);
    triggerCounter = 0;
    reset();
}

void GrShake::reset()
{
    active = false;
    bank.clearState();
    envelope.clear();
    level = 0.0f;
}

void GrShake::trigger (float newVelocity)
{
    const auto info = grShakeInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    bank.seed = nonZeroSeed (triggerCounter * 31573u + 729714795u);
    ++triggerCounter;
    bank.clearState();
    bank.setup (value (0), value (2), value (3), params[4], params[5], 4);
    envelope.setup (value (1), params[6], rate);

    level = 1.0f;
    velocity = clampUnit (newVelocity);
    active = true;
}

void GrShake::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float gain = velocity * 0.5272f;
    auto grains = bank;
    auto env = envelope;
    float e = level;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        e = env.next();
        buffer[i] += gain * e * grains.next();
        if (env.samplesLeft < 1 && e < 1.0e-4f)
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
    grains.snapToZero();
    bank = grains;
    envelope = env;
    level = e;
}

//==============================================================================
GrTamb::GrTamb() noexcept
{
    const auto info = grTambInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

MachineInfo GrTamb::getInfo() const
{
    return grTambInfo();
}

void GrTamb::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    bank.prepare (newSampleRate);
    rattleBank.prepare (newSampleRate);
    triggerCounter = 0;
    reset();
}

void GrTamb::reset()
{
    active = false;
    bank.clearState();
    rattleBank.clearState();
    envelope.clear();
    level = 0.0f;
}

void GrTamb::trigger (float newVelocity)
{
    const auto info = grTambInfo();
    const auto value = [&] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    const float grains = value (0);
    const float pitch = value (3);

    bank.seed = nonZeroSeed (triggerCounter * 24229u + 1821307632u);
    ++triggerCounter;
    bank.clearState();
    bank.setup (grains, value (2), pitch, params[4], params[6], 4);

    // The jingles: two modes 1.65 times higher, three and a half times as
    // dense, each ringing 4 ms, at full jitter. Their seed follows from the
    // counter after the main bank's hit has counted.
    rattle = params[5];
    if (rattle > 0.0f)
    {
        rattleBank.seed = nonZeroSeed (triggerCounter * 39119u + 528734635u);
        rattleBank.clearState();
        rattleBank.setup (grains * 3.5f, 4.0f, pitch * 1.65f, 0.85f, 1.0f, 2);
    }

    envelope.setup (value (1), params[7], rate);

    level = 1.0f;
    velocity = clampUnit (newVelocity);
    active = true;
}

void GrTamb::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    if (rattle > 0.0f)
        renderBlock<true> (buffer, numSamples);
    else
        renderBlock<false> (buffer, numSamples);
}

template <bool withRattle>
void GrTamb::renderBlock (float* buffer, int numSamples) noexcept
{
    const float gain = velocity * 1.7844f;
    const float rattleGain = rattle * 0.7f;
    auto grains = bank;
    auto jingles = rattleBank;
    auto env = envelope;
    float e = level;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        e = env.next();
        float g = grains.next();
        if constexpr (withRattle)
            g += jingles.next() * rattleGain;
        buffer[i] += gain * e * g;
        if (env.samplesLeft < 1 && e < 1.0e-4f)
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
    grains.snapToZero();
    bank = grains;
    if constexpr (withRattle)
    {
        jingles.snapToZero();
        rattleBank = jingles;
    }
    envelope = env;
    level = e;
}

} // namespace veldo
