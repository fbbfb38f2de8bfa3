// The UT family: three plain sources. They share the analog family's
// conventions: velocity clamped to 0..1, 60 dB decay factors and 1/e time
// constants computed in trigger, a stop once the envelope falls below 1e-4,
// and noise reseeded from a trigger counter that prepare resets.

#include "UtilityMachines.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/Phase.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

// Limit for the raw envelope, before velocity, so soft and loud hits last equally long. At 60 dB
// per decay time the 80 dB fall to 1e-4 takes 4/3 of that time: a 300 ms decay stops after about
// 400 ms.
constexpr float kStopLevel = 1.0e-4f;

// The info must hold at least N descriptors in array order, because params[i] and info.params[i]
// are matched by index alone.
template <size_t N>
void loadDefaults (std::array<float, N>& params, const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < N; ++i)
        params[i] = info.params[i].defaultValue;
}

// The render loops read no parameter; trigger converts them all through here, so a setParam during
// a note is first heard at the next trigger.
template <size_t N>
float valueOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** Samples in a time in milliseconds, counted in double and truncated. */
int samplesIn (float ms, double sampleRate) noexcept
{
    return (int) ((double) ms * 0.001 * sampleRate);
}

} // namespace

//==============================================================================
MachineInfo utSineInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The order of the addParam calls fixes the indices: trigger reads pitch as 0, bend as 1, bend
    // time as 2, decay as 3 and hold as 4. Moving a line here means changing trigger too.
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.0f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("bendtime", "Bend Time", "BTIME", 0.3f, ParamUnit::Time, 2.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 5.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 200.0f));
    return info;
}

std::unique_ptr<Machine> createUtSine()
{
    return std::make_unique<UtSine>();
}

UtSine::UtSine() noexcept
{
    loadDefaults (params, utSineInfo());
}

void UtSine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    clearVoice();
}

void UtSine::reset()
{
    clearVoice();
}

// Shared by prepare, reset and the natural end in render. It leaves the parameters, coefficients
// and velocity alone, since trigger rewrites the coefficients and the velocity before the next
// sound.
void UtSine::clearVoice() noexcept
{
    active = false;
    phase = amplitude = bendLevel = 0.0f;
    holdCounter = 0;
}

void UtSine::trigger (float newVelocity)
{
    const auto info = utSineInfo();
    baseFrequency = valueOf (info, params, 0);
    // Twelve semitones double the frequency: a 100 Hz Pitch with a Bend of 12 starts at 200 Hz.
    startFrequency = baseFrequency * std::pow (2.0f, valueOf (info, params, 1) / 12.0f);
    // The two helpers take different units: this one is given seconds, hence the 0.001, while
    // decayFactor below is given milliseconds.
    bendCoefficient = timeConstantFactor (valueOf (info, params, 2) * 0.001f, sampleRate);
    decayCoefficient = decayFactor (valueOf (info, params, 3), sampleRate);
    holdCounter = samplesIn (valueOf (info, params, 4), sampleRate);
    velocity = clampUnit (newVelocity);
    phase = 0.0f;
    amplitude = bendLevel = 1.0f;
    active = true;
}

// Adds to the buffer instead of overwriting it, so voices can share one. State is worked on in
// locals and written back at the end only if the note goes on.
void UtSine::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float rate = (float) sampleRate;
    // The sweep is linear in Hz, not in semitones: from 200 Hz down to 100 Hz, a bend level of 0.5
    // gives 150 Hz.
    const float sweep = startFrequency - baseFrequency;
    const float gain = velocity * 0.55f;
    float ph = phase, amp = amplitude, bend = bendLevel;
    int hold = holdCounter;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // The frequency is taken before bend is stepped, so the first sample runs at the full
        // start frequency.
        const float f = baseFrequency + sweep * bend;
        bend *= bendCoefficient;
        advancePhase (ph, f / rate);

        // The decay waits until the hold has run out: with a hold of 3, samples 0 to 2 play at
        // full level and sample 3 is the first one scaled down.
        if (hold > 0)
            --hold;
        else
            amp *= decayCoefficient;

        buffer[i] += fastSin2Pi (ph) * gain * amp;

        if (hold == 0 && amp < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    // Returning here skips the write-back below, which would put the finished note's values back
    // over the cleared state.
    if (ended)
    {
        clearVoice();
        return;
    }

    // The bend has no stop test and keeps shrinking for as long as the note lasts, so it is
    // snapped between blocks. The amplitude needs no such step, as the voice ends at 1e-4.
    snapToZero (bend);
    phase = ph;
    amplitude = amp;
    bendLevel = bend;
    holdCounter = hold;
}

//==============================================================================
MachineInfo utNoiseInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 2.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 200.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.7f, ParamUnit::Hertz, 200.0f, 18000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createUtNoise()
{
    return std::make_unique<UtNoise>();
}

UtNoise::UtNoise() noexcept
{
    loadDefaults (params, utNoiseInfo());
}

// Restarting the counter makes the same series of hits after a prepare produce the same noise. The
// filter needs the new rate before trigger computes its coefficients.
void UtNoise::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    filter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

// Silences the voice but keeps the trigger counter, so the noise seeds go on from where they were.
void UtNoise::reset()
{
    clearVoice();
}

void UtNoise::clearVoice() noexcept
{
    active = false;
    amplitude = 0.0f;
    holdCounter = 0;
    filter.clear();
}

void UtNoise::trigger (float newVelocity)
{
    const auto info = utNoiseInfo();
    decayCoefficient = decayFactor (valueOf (info, params, 0), sampleRate);
    holdCounter = samplesIn (valueOf (info, params, 1), sampleRate);
    filter.setCoefficients (valueOf (info, params, 2), 0.707f);
    filter.clear();
    // The counter gives successive hits different noise: the first after prepare passes 128024028,
    // the second 128031947. The unsigned arithmetic simply wraps on overflow.
    seed = nonZeroSeed (triggerCounter * 7919u + 128024028u);
    ++triggerCounter;

    // White noise spreads the same power over a band that grows with the
    // rate; the square root of the rate ratio keeps the level per hertz, and
    // so the low-passed level, the same at any rate.
    outputGain = (float) std::sqrt (sampleRate / 192000.0) * clampUnit (newVelocity);
    amplitude = 1.0f;
    active = true;
}

void UtNoise::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // Velocity and the rate compensation are already in outputGain: at 48 kHz and full velocity it
    // is 0.5, so gain is 0.35.
    const float gain = outputGain * 0.7f;
    float amp = amplitude;
    int hold = holdCounter;
    // The loop runs on a copy of the filter, which has to be stored back below or the next block
    // would resume from stale filter state.
    auto f = filter;
    auto s = seed;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        if (hold > 0)
            --hold;
        else
            amp *= decayCoefficient;

        buffer[i] += gain * f.processLowPass (nextNoise (s)) * amp;

        if (hold == 0 && amp < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    seed = s;
    if (ended)
    {
        clearVoice();
        return;
    }

    f.snapToZero();
    amplitude = amp;
    holdCounter = hold;
    filter = f;
}

//==============================================================================
MachineInfo utImpInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("up", "Up", "UP", 0.2f, ParamUnit::Time, 0.02f, 20.0f, Curve::exponential));
    addParam (info, makeParam ("uplevel", "Up Level", "ULEV", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("down", "Down", "DOWN", 0.2f, ParamUnit::Time, 0.0f, 20.0f));
    addParam (info, makeParam ("downlevel", "Down Level", "DLEV", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createUtImp()
{
    return std::make_unique<UtImp>();
}

UtImp::UtImp() noexcept
{
    loadDefaults (params, utImpInfo());
}

void UtImp::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void UtImp::reset()
{
    active = false;
    upCount = downCount = 0;
}

void UtImp::trigger (float newVelocity)
{
    const auto info = utImpInfo();

    // Nearest whole sample counts; the positive part lasts at least a sample.
    upCount = std::max (1, (int) ((double) valueOf (info, params, 0) * 0.001 * sampleRate + 0.5));
    // Unlike the positive part, this one may be 0 samples long, which leaves a one-sided pulse. A
    // Down of 4 ms at 48 kHz gives 192 samples.
    downCount = (int) ((double) valueOf (info, params, 2) * 0.001 * sampleRate + 0.5);
    upLevel = valueOf (info, params, 1) * 0.01f;
    downLevel = valueOf (info, params, 3) * 0.01f;
    velocity = clampUnit (newVelocity);
    active = true;
}

void UtImp::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float gain = velocity * 0.8f;
    int up = upCount, down = downCount;

    for (int i = 0; i < numSamples; ++i)
    {
        float v;
        if (up > 0)
        {
            v = upLevel;
            --up;
        }
        else if (down < 1)
        {
            // The end is noticed on the first sample after both parts. If a block stops exactly on
            // the last Down sample, the voice stays active until the next render, which adds
            // nothing and resets it.
            reset();
            return;
        }
        else
        {
            v = -downLevel;
            --down;
        }
        buffer[i] += gain * v;
    }

    upCount = up;
    downCount = down;
}

} // namespace veldo
