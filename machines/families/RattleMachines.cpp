// The CO family: a struck five-mode body (resonator bank) excited by a short
// low-passed noise burst, with six snare wires coupled to its motion. The
// strike level (the body's peak over the first 45 ms) scales the wires'
// thresholds, so the wires follow the body's decay relative to how hard it was
// struck, while velocity scales the motion that meets those thresholds.

#include "RattleMachines.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

constexpr float kStopLevel = 1.0e-4f;
constexpr float kPi = 3.14159265358979f;

} // namespace

MachineInfo makeCoInfo (float pitchMin, float pitchMax, float decayMin, float decayMax, const std::array<float, 8>& defaults)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", defaults[0], ParamUnit::Hertz, pitchMin, pitchMax, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", defaults[1], ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    // The amounts read 0 to 100 %; the voice uses their normalised values.
    addParam (info, makeParam ("damp", "Damp", "DAMP", defaults[2], ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", defaults[3], ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tens", "Tens", "TENS", defaults[4], ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("sprd", "Spread", "SPRD", defaults[5], ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("brite", "Bright", "BRITE", defaults[6], ParamUnit::Hertz, 1500.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("buzz", "Buzz", "BUZZ", defaults[7], ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

MachineInfo coSnareInfo()
{
    return makeCoInfo (60.0f, 400.0f, 80.0f, 1500.0f, { 0.6f, 0.88f, 0.32f, 0.84f, 0.1f, 0.37f, 0.12f, 0.89f });
}

std::unique_ptr<Machine> createCoSnare()
{
    return std::make_unique<CoSnare>();
}

MachineInfo coBuzzInfo()
{
    return makeCoInfo (200.0f, 1600.0f, 200.0f, 3000.0f, { 0.38f, 0.4f, 0.45f, 0.45f, 0.3f, 0.5f, 0.72f, 0.55f });
}

std::unique_ptr<Machine> createCoBuzz()
{
    return std::make_unique<CoBuzz>();
}

CoSnare::CoSnare() noexcept
{
    bodyGainBase = 17.314f;
    wireGain = 0.8408f;
    outputGain = 0.206f;
    loadDefaults (coSnareInfo());
}

CoBuzz::CoBuzz() noexcept
{
    bodyGainBase = 14.76f;
    scaleWithRate = true;
    wireGain = 0.4089f;
    outputGain = 0.2612f;
    loadDefaults (coBuzzInfo());
}

//==============================================================================
float SnareWires::process (float x, float level) noexcept
{
    if (!(level > 0.0f))
        return 0.0f;

    const float a = std::abs (x);
    float sum = 0.0f;
    for (int j = 0; j < numWires; ++j)
    {
        const float th = level * threshold[(size_t) j];
        if (a > th)
        {
            contact[(size_t) j] = true;
            peak[(size_t) j] = std::max (peak[(size_t) j], a);
        }
        else if (contact[(size_t) j])
        {
            // The wire lands: its slap grows with how far it was lifted above
            // its threshold, relative to the strike level, and saturates at a
            // lift of a third of that level; the noise varies each slap.
            contact[(size_t) j] = false;
            const float d = (peak[(size_t) j] - th) / level;
            peak[(size_t) j] = 0.0f;
            if (d > 0.0f)
                sum += (std::abs (nextNoise (seed)) * 0.35f + 0.65f) * std::min (3.0f * d, 1.0f);
        }
    }

    // 0.15915 = 1 / (2 pi): with outGain = rate / f it evens out the band-pass
    // level across the wires' frequency.
    return filter.processBandPass (sum) * outGain * 0.15915f * level;
}

//==============================================================================
void CoBase::loadDefaults (const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void CoBase::prepare (double sampleRate, int)
{
    rate = sampleRate;
    bank.prepare (sampleRate);
    exciter.prepare (sampleRate);
    exciter.clear();
    exciterFilter.sampleRate = sampleRate;
    exciterFilter.clear();
    wires.sampleRate = sampleRate;
    wires.filter.sampleRate = sampleRate;
    wires.filter.clear();
    wires.land();
    bodyGain = scaleWithRate ? bodyGainBase * (float) std::sqrt (sampleRate / 192000.0) : bodyGainBase;
    triggerCounter = 0;
    peakStart = (int) (sampleRate * 0.005);
    peakEnd = (int) (sampleRate * 0.045);
    reset();
}

void CoBase::reset()
{
    active = false;
    envelope = 0.0f;
    heldLevel = 0.0f;
    sampleCount = 0;
    bank.clear();
    exciter.clear();
    exciterFilter.clear();
    wires.filter.clear();
    wires.land();
}

void CoBase::trigger (float newVelocity)
{
    const auto info = getInfo();
    const float pitch = paramToValue (info.params[0], params[0]);
    const float decayMs = paramToValue (info.params[1], params[1]);
    const float bright = paramToValue (info.params[6], params[6]);

    bank.setup (pitch, config(), 1.0f, decayMs * 0.001f, params[2], 0.6f, true);

    // Hard shortens and brightens the strike.
    exciter.trigger ((1.0f - params[3]) * 3.5f + 0.25f, triggerCounter * 31607u + 12680037u);
    ++triggerCounter;
    exciterFilter.setCoefficients (params[3] * 6000.0f + 400.0f, 0.7f);
    exciterFilter.clear();

    wires.seed = nonZeroSeed (triggerCounter * 26417u + 1592590336u);

    // Tension sets the base threshold, Spread fans the six apart.
    const float t0 = params[4] * params[4] * 0.765f + 0.015f;
    const float s = clampUnit (params[5]);
    for (int j = 0; j < SnareWires::numWires; ++j)
        wires.threshold[(size_t) j] = (s * (float) j * 0.38f + 1.0f) * t0;

    // The wires ring for about 2 ms at Bright: q = pi f T / ln 1000.
    const float fw = std::min (std::max (bright, 200.0f), (float) (0.45 * wires.sampleRate));
    const float q = std::min (std::max (fw * kPi * 0.002f / 6.9078f, 0.6f), 2000.0f);
    wires.filter.setCoefficients (fw, q);
    wires.filter.clear();
    wires.outGain = (float) rate / fw;

    envelopeFactor = decayFactor (decayMs, rate);
    envelope = 1.0f;

    velocity = clampUnit (newVelocity);
    buzz = params[7];
    heldLevel = 0.0f;
    sampleCount = 0;
    active = true;
}

void CoBase::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float wireLevel = buzz * wireGain;
    float env = envelope, held = heldLevel;
    int count = sampleCount;
    bool ended = false;

    // Chunk by chunk: the exciter and its low-pass, the bank over the chunk
    // (ResonatorBank::processBlock), then the rest sample by sample. Past
    // the end of a hit the bank's output is left unused (the bank is cleared).
    constexpr int chunk = 64;
    alignas (16) float body[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
            body[i] = exciterFilter.processLowPass (exciter.next());
        bank.processBlock (body, body, n);
        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
        {
            const float b = body[i] * bodyGain * env;
            ++count;

            // The strike level is the body's peak between 5 and 45 ms after the
            // hit (a running peak before 5 ms), then held for the rest of the hit.
            if (count == peakStart)
                held = 0.0f;
            const float magnitude = std::abs (b);
            if (count <= peakEnd && magnitude > held)
                held = magnitude;

            const float x = b * velocity;
            const float w = wires.process (x, held);
            out[i] += (w * wireLevel + x) * outputGain;

            env *= envelopeFactor;
            if (env < kStopLevel)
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

    envelope = env;
    heldLevel = held;
    sampleCount = count;
    bank.snapToZero();
    exciter.snapToZero();
    exciterFilter.snapToZero();
    wires.filter.snapToZero();
}

} // namespace veldo
