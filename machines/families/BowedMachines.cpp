// The FR family: a bow-body friction loop. Each sample the body's surface
// velocity (its output, one-pole smoothed at 2.5 x the pitch) is compared with
// the bow speed; the friction force of that relative velocity d,
//   f = 0.3 d / (|d| + 1) + 1.6 d / (d^2 + 1)^2,
// (a Coulomb part plus a stick peak near d = 0, the classic bowed-string
// shape) drives the resonator bank, scaled by the bow pressure envelope of the
// stroke and by a low-passed noise roughness.

#include "BowedMachines.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

constexpr float kStopLevel = 1.0e-4f;

bool isTiny (float x) noexcept
{
    return !(x < -1.0e-15f || x > 1.0e-15f);
}

/** Clears a mode whose two integrator states have both decayed below 1e-15.
    A ringing mode is never snapped as its states pass through zero in turn:
    inside the friction loop even such a tiny nudge would grow. */
void snapDecayedModes (ResonatorBank& bank) noexcept
{
    for (auto& mode : bank.modes)
        if (isTiny (mode.ic1) && isTiny (mode.ic2))
            mode.clear();
}

} // namespace

MachineInfo makeFrInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float strokeMin, float strokeMax, float strokeDefault, float pressDefault, float speedDefault, const ParamDesc& eighth)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", pitchDefault, ParamUnit::Hertz, pitchMin, pitchMax, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", decayDefault, ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    // The amounts read 0 to 100 %; the voice uses their normalised values.
    addParam (info, makeParam ("press", "Press", "PRESS", pressDefault, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("speed", "Speed", "SPEED", speedDefault, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("rough", "Rough", "ROUGH", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("strok", "Stroke", "STRK", strokeDefault, ParamUnit::Time, strokeMin, strokeMax, Curve::exponential));
    addParam (info, eighth);
    return info;
}

MachineInfo frCuicaInfo()
{
    return makeFrInfo (60.0f, 500.0f, 0.4f, 80.0f, 1200.0f, 0.35f, 60.0f, 900.0f, 0.4f, 0.7f, 0.45f,
        makeParam ("bend", "Bend", "BEND", 0.72f, ParamUnit::Semitones, -24.0f, 24.0f));
}

std::unique_ptr<Machine> createFrCuica()
{
    return std::make_unique<FrCuica>();
}

MachineInfo frBowlInfo()
{
    return makeFrInfo (150.0f, 1600.0f, 0.35f, 400.0f, 6000.0f, 0.3f, 200.0f, 3000.0f, 0.45f, 0.7f, 0.4f,
        makeParam ("tune", "Tune", "TUNE", 0.75f, ParamUnit::Percent, 0.0f, 100.0f));
}

std::unique_ptr<Machine> createFrBowl()
{
    return std::make_unique<FrBowl>();
}

FrCuica::FrCuica() noexcept
{
    bendsPitch = true;
    outputGain = 0.1899f;
    loadDefaults (frCuicaInfo());
}

FrBowl::FrBowl() noexcept
{
    outputGain = 0.4508f;
    loadDefaults (frBowlInfo());
}

//==============================================================================
FrBase::FrBase() noexcept
    : roughCoefficient (1.0f - std::exp (-9424.778f / 48000.0f))
{
}

void FrBase::loadDefaults (const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void FrBase::prepare (double sampleRate, int)
{
    rate = sampleRate;
    bank.prepare (sampleRate);
    roughCoefficient = (float) (1.0 - std::exp (-9424.778 / sampleRate)); // one pole at 1500 Hz
    roughState = 0.0f;
    roughScale = (float) std::sqrt (sampleRate / 192000.0);
    triggerCounter = 0;
    retuneInterval = std::max (1, (int) (sampleRate / 3000.0));
    reset();
}

void FrBase::reset()
{
    active = false;
    bodyOut = peak = surfaceVelocity = kick = 0.0f;
    retuneCountdown = 0;
    bank.clear();
    roughState = 0.0f;
}

void FrBase::retune (float strokePosition) noexcept
{
    retuneCountdown = retuneInterval;
    float f = pitch;
    if (bendSemitones != 0.0f)
        f *= std::exp2 (bendSemitones * strokePosition / 12.0f);
    bank.setup (f, config(), ratioBlend, decaySeconds, damping, 0.7f, false);
}

void FrBase::trigger (float newVelocity)
{
    const auto info = getInfo();
    ++triggerCounter;
    pitch = paramToValue (info.params[0], params[0]);
    decaySeconds = paramToValue (info.params[1], params[1]) * 0.001f;
    damping = params[5];
    const float strokeMs = paramToValue (info.params[6], params[6]);

    if (bendsPitch)
    {
        ratioBlend = 1.0f;
        bendSemitones = paramToValue (info.params[7], params[7]);
    }
    else
    {
        ratioBlend = params[7];
        bendSemitones = 0.0f;
    }

    velocity = clampUnit (newVelocity);

    // Every mode of the bank peaks at resonance with its gain x q =
    // rate x T x pi / (960 ln 1000), whatever its frequency; the bow force is
    // divided by that (and by 1.9) so that Press drives the body alike at any
    // decay and rate, and raised (r, 1..6) for a body that rings long against
    // the stroke.
    const float r = std::min (std::max ((decaySeconds / 6.9078f) / (strokeMs * 0.001f * 0.08f), 1.0f), 6.0f);
    bowGain = velocity * (r * params[2] * 60.0f) / (((float) rate * decaySeconds * 0.0032724927f / 6.9078f) * 1.9000001f);
    bowSpeed = (velocity * 0.65f + 0.35f) * (params[3] + 0.9f);

    seed = nonZeroSeed (triggerCounter * 41001u - 0x60e40000u);
    roughness = clampUnit (params[4]) * 0.9f * roughScale;

    // The pressure rises over the attack fraction of the stroke and falls
    // back to zero at its end; a stroke lasts at least 16 samples.
    const float n = std::max (strokeMs * 0.001f * (float) rate, 16.0f);
    strokeIncrement = 1.0f / n;
    strokePhase = 0.0f;
    attackFraction = std::min (std::max (8.0f / (strokeMs + 8.0f), 4.0f / n), 0.35f);

    bank.setup (pitch, config(), ratioBlend, decaySeconds, damping, 0.7f, true);
    retune (0.0f);

    surfaceCoefficient = (float) (1.0 - std::exp (-15.707964 * (double) pitch / rate)); // one pole at 2.5 x pitch
    bodyOut = peak = surfaceVelocity = 0.0f;
    retuneCountdown = 0; // a bending machine retunes on the first sample

    kick = velocity * 0.03f * pitch / ((float) rate * 0.0010416667f);
    active = true;
}

void FrBase::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool bends = bendSemitones != 0.0f;
    const bool rough = roughness > 0.0f;
    const float attack = attackFraction;
    const float release = 1.0f - attack;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        if (bends && --retuneCountdown < 1)
            retune (strokePhase);

        float s = 0.0f;
        if (strokePhase < 1.0f)
        {
            const float p = strokePhase;
            strokePhase += strokeIncrement;
            if (p < attack)
            {
                s = p / attack;
            }
            else
            {
                const float fall = 1.0f - (p - attack) / release;
                s = fall * fall;
            }
        }

        const float k = kick;
        kick = 0.0f;

        surfaceVelocity += (bodyOut - surfaceVelocity) * surfaceCoefficient;

        float g = 1.0f;
        if (rough)
        {
            roughState += (nextNoise (seed) - roughState) * roughCoefficient;
            g = std::max (roughness * roughState + 1.0f, 0.1f);
        }

        const float d = surfaceVelocity - bowSpeed;
        const float d2p1 = d * d + 1.0f;
        const float f = d * 0.3f / (std::abs (d) + 1.0f) + d * 1.6f / (d2p1 * d2p1);

        bodyOut = bank.process (-f * g * s * bowGain + k);
        const float out = bodyOut * outputGain;
        buffer[i] += out;

        const float magnitude = std::abs (out);
        peak = magnitude > peak ? magnitude : peak * 0.99995f;
        if (strokePhase >= 1.0f && peak < kStopLevel)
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

    snapDecayedModes (bank);
    if (isTiny (surfaceVelocity) && isTiny (bodyOut))
        surfaceVelocity = bodyOut = 0.0f;
}

} // namespace veldo
