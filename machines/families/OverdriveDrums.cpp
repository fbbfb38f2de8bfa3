// The DX family: three sine drums and the overdrive stage they share. They
// follow the conventions of the physical and modal machines: parameters read
// once per hit, velocity limited to 0..1, 60 dB decay factors and 1/e time
// constants computed in trigger, a stop as soon as the envelopes fall below
// 1e-4, and noise reseeded at every hit from the trigger counter (counter x
// 7919 + a constant, uint32 arithmetic). The overdrive is chosen once per
// block: with Dist at 0 the loop runs without it and the sine passes
// untouched.
//
// The amount parameters (Dist, Hard, Click, Balance) read in percent; the
// voices use them as 0..1 amounts.

#include "OverdriveDrums.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastMath4.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/FastTanh.h"
#include "machines/dsp/Phase.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

// 1e-4 is 80 dB below full level, while a decay factor takes 60 dB per decay time, so an envelope
// needs about 4/3 of its time to get here: with a Decay of 600 ms the voice stops after about 800
// ms.
constexpr float kStopLevel = 1.0e-4f;

// Copies the descriptors' defaults into a voice's parameter array. N comes from the array, so the
// info function must describe at least that many parameters. The copied values are normalised
// positions, not Hertz or milliseconds; valueOf does the conversion.
template <size_t N>
void loadDefaults (std::array<float, N>& params, const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < N; ++i)
        params[i] = info.params[i].defaultValue;
}

// Turns the stored position of parameter i into its own unit. The index is the place of the
// addParam call in the voice's info function and is not range-checked here.
template <size_t N>
float valueOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** A 0..1 amount from a parameter that reads in percent. */
template <size_t N>
float amountOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    // A reading of 45 percent becomes 0.45. The clamp matters because dxOverdrive uses 1 - hard as
    // a weight, which must not turn negative through rounding.
    return clampUnit (valueOf (info, params, i) * 0.01f);
}

/** The overdrive settings of a hit from its Dist and Hard amounts. */
void setDrive (float dist, float hardness, float& drive, float& hard, float& makeup) noexcept
{
    drive = dist;
    hard = hardness;
    // The level is taken back by far less than the boost: drive 1 boosts 23-fold but gives a
    // makeup of 1 / 1.45, about 0.69. For drive in 0..1 the divisor is at least 1, so it cannot
    // reach zero.
    makeup = 1.0f / (drive * 0.45f + 1.0f);
}

/** The pitch drop of kick and tom: from Pitch + Bend semitones down to Pitch,
    the distance falling to 1/e over Bend Time. */
void setPitchDrop (float pitch, float bendSemitones, float bendMs, double rate, float& baseFrequency, float& startFrequency, float& bendFactor) noexcept
{
    baseFrequency = pitch;
    // Twelve semitones double the frequency: a pitch of 60 Hz with a bend of 12 starts at 120 Hz.
    // A bend of 0 makes start and base equal, and the pitch then stays put whatever the bend time.
    startFrequency = baseFrequency * std::pow (2.0f, bendSemitones / 12.0f);
    // timeConstantFactor takes seconds, whereas decayFactor takes milliseconds, hence the scaling
    // here and not at the decays.
    bendFactor = timeConstantFactor (bendMs * 0.001f, rate);
}

} // namespace

float dxOverdrive (float x, float drive, float hard, float makeup) noexcept
{
    // With drive 0.45 the boost is 10.9, so a sample of 0.05 becomes 0.545: the hard clip passes
    // it unchanged while the tanh already bends it to about 0.50. At drive 0 the boost is 1 but
    // the tanh would still shape the sample, which is why the voices skip the call instead of
    // passing 0.
    const float y = (drive * 22.0f + 1.0f) * x;
    return ((1.0f - hard) * fastTanh (y) + hard * std::clamp (y, -1.0f, 1.0f)) * makeup;
}

namespace
{
/** x[i] = dxOverdrive (x[i], drive, hard, makeup) for n values, four lanes at
    a time with the same operations (the same floats). */
void dxOverdriveBlock (float* x, int n, float drive, float hard, float makeup) noexcept
{
    // The index outlives the four-lane loop so that the scalar loop below continues where it
    // ended. For n = 10, samples 0 to 7 go through the lanes and 8 and 9 one by one; without
    // Float4 support the scalar loop starts at 0 and does all the work.
    int i = 0;
#if VELDO_HAS_FLOAT4
    // These two terms repeat the formula in dxOverdrive. A change to the boost or the blend has to
    // be made in both places, or samples in the lanes and samples in the remainder would be shaped
    // differently within one block.
    const float pre = drive * 22.0f + 1.0f;
    const float soft = 1.0f - hard;
    for (; i + 4 <= n; i += 4)
    {
        const Float4 y = pre * load4 (x + i);
        // A clamp to +-1 decided lane by lane, testing the lower bound first as std::clamp does.
        const Float4 clipped = y < -1.0f ? splat4 (-1.0f) : (1.0f < y ? splat4 (1.0f) : y);
        store4 (x + i, (soft * fastTanh4 (y) + hard * clipped) * makeup);
    }
#endif
    for (; i < n; ++i)
        x[i] = dxOverdrive (x[i], drive, hard, makeup);
}
} // namespace

//==============================================================================
MachineInfo dxKickInfo()
{
    // The order of the addParam calls fixes the indexes that trigger reads by number, from 0 for
    // Pitch to 6 for Click. Inserting or moving an entry means renumbering there and resizing
    // params.
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 30.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.4f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.35f, ParamUnit::Time, 2.0f, 200.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 40.0f, 1600.0f, Curve::exponential));
    addParam (info, makeParam ("dist", "Dist", "DIST", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createDxKick()
{
    return std::make_unique<DxKick>();
}

DxKick::DxKick() noexcept
{
    loadDefaults (params, dxKickInfo());
}

void DxKick::prepare (double newSampleRate, int)
{
    // The rate has to be known before the first trigger, which derives its per-sample factors from
    // it. A voice still sounding holds factors for the old rate, so it is silenced here.
    rate = newSampleRate;
    clickBurst.prepare (newSampleRate);
    triggerCounter = 0;
    clearVoice();
}

// Silences the voice but keeps the parameters and the trigger counter, so the next click takes the
// next noise seed; prepare is what starts the seeds over.
void DxKick::reset()
{
    clearVoice();
}

void DxKick::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bendEnvelope = 0.0f;
    phase = 0.0f;
    clickBurst.clear();
}

// Turns the parameters into per-sample factors and restarts the voice at full level. A hit on a
// sounding kick cuts the old tail off, since phase, bend and envelope are all set afresh.
void DxKick::trigger (float newVelocity)
{
    const auto info = dxKickInfo();
    setPitchDrop (valueOf (info, params, 0), valueOf (info, params, 1), valueOf (info, params, 2), rate, baseFrequency, startFrequency, bendFactor);
    bendEnvelope = 1.0f;
    phase = 0.0f;
    envelopeFactor = decayFactor (valueOf (info, params, 3), rate);

    setDrive (amountOf (info, params, 4), amountOf (info, params, 5), drive, hard, makeup);
    // Click is stored as its normalised position, which for a percent parameter is the same amount
    // that amountOf would give. When it is 0, a burst left over from an earlier hit may still run
    // in renderBlock but is multiplied by 0.
    click = params[6];

    // A kick without click leaves its noise sequence where it was.
    if (click > 0.0f)
    {
        clickBurst.trigger (2.5f, triggerCounter * 7919u + 221002479u);
        ++triggerCounter;
    }

    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void DxKick::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // Drive changes only in trigger, so one test per block is enough and the sample loop carries
    // no branch for it.
    const bool running = drive > 0.0f ? renderBlock<true> (buffer, numSamples)
                                      : renderBlock<false> (buffer, numSamples);
    // When renderBlock returns false it has not written its local state back, so the members are
    // stale until clearVoice resets them.
    if (!running)
        clearVoice();
}

template <bool driven>
bool DxKick::renderBlock (float* buffer, int numSamples) noexcept
{
    const float period = (float) (1.0 / rate);
    // The frequency is base plus sweep times the bend envelope. From 100 Hz down to 50 Hz the
    // sweep is 50: the first sample uses 100 Hz, and after one Bend Time the envelope is 0.37 and
    // the frequency about 68 Hz.
    const float sweep = startFrequency - baseFrequency;
    const float gain = velocity * 1.25f;
    float env = envelope, bend = bendEnvelope, ph = phase;
    auto burst = clickBurst;

    for (int i = 0; i < numSamples; ++i)
    {
        const float f = baseFrequency + sweep * bend;
        bend *= bendFactor;
        advancePhase (ph, f * period);

        float s = fastSin2Pi (ph);
        if constexpr (driven)
            s = dxOverdrive (s, drive, hard, makeup);

        // The click carries only its own burst envelope, not the body's.
        const float e = burst.next() * click;
        // Velocity and the body envelope act after the overdrive, so soft hits and fading tails
        // keep the same amount of distortion and only get quieter. The click joins after the stage
        // and stays undistorted.
        buffer[i] += (e * 0.5f + s * env) * gain;

        env *= envelopeFactor;
        // The body alone decides the end. Even the shortest Decay of 40 ms lasts about 53 ms down
        // to the stop level, well past the 2.5 ms click.
        if (env < kStopLevel)
            return false;
    }

    // A short Bend Time under a long Decay drives the bend towards the denormal range long before
    // the voice ends, so it is flushed once per block. The body envelope needs no such care, as
    // the loop ends at 1e-4.
    snapToZero (bend);
    burst.snapToZero();
    envelope = env;
    bendEnvelope = bend;
    phase = ph;
    clickBurst = burst;
    return true;
}

//==============================================================================
MachineInfo dxSnareInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.61f, ParamUnit::Hertz, 120.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("detune", "Detune", "DTUNE", 0.15f, ParamUnit::Number, 1.2f, 2.0f));
    addParam (info, makeParam ("body", "Body Decay", "BODY", 0.23f, ParamUnit::Time, 20.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("ndec", "Noise Decay", "NDEC", 0.76f, ParamUnit::Time, 20.0f, 700.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Noise Tone", "NTONE", 0.22f, ParamUnit::Hertz, 600.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("dist", "Dist", "DIST", 0.17f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.53f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bal", "Balance", "BAL", 0.81f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createDxSnare()
{
    return std::make_unique<DxSnare>();
}

DxSnare::DxSnare() noexcept
{
    loadDefaults (params, dxSnareInfo());
}

void DxSnare::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    noiseFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void DxSnare::reset()
{
    clearVoice();
}

void DxSnare::clearVoice() noexcept
{
    active = false;
    bodyEnvelope = noiseEnvelope = 0.0f;
    phaseA = phaseB = 0.0f;
    noiseFilter.clear();
}

void DxSnare::trigger (float newVelocity)
{
    const auto info = dxSnareInfo();
    const float pitch = valueOf (info, params, 0);
    // Without a pitch bend the increments hold for the whole hit, in cycles per sample: 240 Hz at
    // 48 kHz gives 0.005. The division is done in double and narrowed afterwards.
    incrementA = (float) ((double) pitch / rate);
    incrementB = (float) ((double) (valueOf (info, params, 1) * pitch) / rate);

    bodyFactor = decayFactor (valueOf (info, params, 2), rate);
    noiseFactor = decayFactor (valueOf (info, params, 3), rate);

    // The coefficients depend on the filter's sample rate, which prepare has to set first. The
    // clear that follows drops what the filter still holds from the previous hit.
    noiseFilter.setCoefficients (valueOf (info, params, 4), 1.2f);
    noiseFilter.clear();
    noiseGain = 0.6666667f;

    setDrive (amountOf (info, params, 5), amountOf (info, params, 6), drive, hard, makeup);
    balance = params[7];

    // The 32-bit sum may wrap round to 0, and nonZeroSeed keeps that value away from the noise
    // generator.
    seed = nonZeroSeed (triggerCounter * 7919u + 220580079u);
    ++triggerCounter;

    velocity = clampUnit (newVelocity);
    phaseA = phaseB = 0.0f;
    noiseEnvelope = 1.0f;
    bodyEnvelope = 1.0f;
    active = true;
}

void DxSnare::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool running = drive > 0.0f ? renderBlock<true> (buffer, numSamples)
                                      : renderBlock<false> (buffer, numSamples);
    if (!running)
        clearVoice();
}

template <bool driven>
bool DxSnare::renderBlock (float* buffer, int numSamples) noexcept
{
    const float gain = velocity * 1.33f;
    // The two sines add up to at most +-2, so the body share includes a half. A balance of 0.81
    // gives 0.095 for the sines and, with the noise gain of 2/3, 0.54 for the noise.
    const float bodyShare = 0.5f * (1.0f - balance);
    const float noiseShare = noiseGain * balance;
    float body = bodyEnvelope, noise = noiseEnvelope, a = phaseA, b = phaseB;
    auto s = seed;
    auto f = noiseFilter;

    // Chunk by chunk: the phases, the noise filter and the envelopes are
    // recursions and run sample by sample; the sines and the overdrive are
    // functions of those values alone and run four lanes at a time over the
    // chunk (the same floats as one by one).
    constexpr int chunk = 64;
    // toneA is reused at every stage: it holds the first phase, then its sine, then the mix of
    // body and noise, and finally the overdriven mix. The envelope levels are stored because they
    // are applied only after the sines are known.
    alignas (16) float toneA[chunk], toneB[chunk], noiseBand[chunk], bodyLevel[chunk], noiseLevel[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        bool ended = false;
        for (int i = 0; i < n; ++i)
        {
            advancePhase (a, incrementA);
            advancePhase (b, incrementB);
            toneA[i] = a;
            toneB[i] = b;
            // The noise runs on every sample of the hit, even at Balance 0.
            noiseBand[i] = f.processBandPass (nextNoise (s));
            bodyLevel[i] = body;
            noiseLevel[i] = noise;
            body *= bodyFactor;
            noise *= noiseFactor;
            // Both envelopes must have faded, so the longer of Body Decay and Noise Decay sets the
            // length of the hit.
            if (body < kStopLevel && noise < kStopLevel)
            {
                ended = true;
                // The chunk is cut just after the current sample, which still sounds: ending at i
                // = 10 leaves n = 11. The stages below then finish these samples before the voice
                // reports its end.
                n = i + 1;
                break;
            }
        }

        fastSin2PiBlock (toneA, n);
        fastSin2PiBlock (toneB, n);
        for (int i = 0; i < n; ++i)
        {
            const float tones = toneA[i] + toneB[i];
            // Here the envelopes act before the overdrive, unlike in kick and tom. The distortion
            // therefore eases as the hit fades, and sines and noise saturate together as one
            // signal.
            toneA[i] = tones * bodyShare * bodyLevel[i] + noiseBand[i] * noiseShare * noiseLevel[i];
        }
        if constexpr (driven)
            dxOverdriveBlock (toneA, n, drive, hard, makeup);
        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
            out[i] += gain * toneA[i];

        if (ended)
        {
            seed = s;
            return false;
        }
    }

    // The loop goes on until both envelopes are low, so the shorter one can shrink far below the
    // float range's normal values, as with a body of 20 ms under a noise of 700 ms. Both are
    // flushed for that reason.
    snapToZero (body);
    snapToZero (noise);
    f.snapToZero();
    bodyEnvelope = body;
    noiseEnvelope = noise;
    phaseA = a;
    phaseB = b;
    seed = s;
    noiseFilter = f;
    return true;
}

//==============================================================================
MachineInfo dxTomInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 50.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.3f, ParamUnit::Semitones, 0.0f, 24.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.3f, ParamUnit::Time, 2.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 50.0f, 1800.0f, Curve::exponential));
    addParam (info, makeParam ("dist", "Dist", "DIST", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.35f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createDxTom()
{
    return std::make_unique<DxTom>();
}

DxTom::DxTom() noexcept
{
    loadDefaults (params, dxTomInfo());
}

void DxTom::prepare (double newSampleRate, int)
{
    // The tom has no noise and so no trigger counter: hits with equal parameters, velocity and
    // rate come out the same.
    rate = newSampleRate;
    clearVoice();
}

void DxTom::reset()
{
    clearVoice();
}

void DxTom::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bendEnvelope = 0.0f;
    phase = 0.0f;
}

void DxTom::trigger (float newVelocity)
{
    const auto info = dxTomInfo();
    // Same drop as the kick's: with Pitch at 100 Hz and Bend at 12 the sweep starts at 200 Hz and
    // has come down to about 137 Hz after one Bend Time.
    setPitchDrop (valueOf (info, params, 0), valueOf (info, params, 1), valueOf (info, params, 2), rate, baseFrequency, startFrequency, bendFactor);
    bendEnvelope = 1.0f;
    phase = 0.0f;
    envelopeFactor = decayFactor (valueOf (info, params, 3), rate);
    setDrive (amountOf (info, params, 4), amountOf (info, params, 5), drive, hard, makeup);
    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void DxTom::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool running = drive > 0.0f ? renderBlock<true> (buffer, numSamples)
                                      : renderBlock<false> (buffer, numSamples);
    if (!running)
        clearVoice();
}

template <bool driven>
bool DxTom::renderBlock (float* buffer, int numSamples) noexcept
{
    const float period = (float) (1.0 / rate);
    const float sweep = startFrequency - baseFrequency;
    const float gain = velocity * 1.36f;
    float env = envelope, bend = bendEnvelope, ph = phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const float f = baseFrequency + sweep * bend;
        bend *= bendFactor;
        advancePhase (ph, f * period);

        float s = fastSin2Pi (ph);
        if constexpr (driven)
            s = dxOverdrive (s, drive, hard, makeup);
        // The envelope scales the overdriven sine rather than feeding it, so the waveform keeps
        // its distortion right down to the end of the tail.
        buffer[i] += gain * s * env;

        env *= envelopeFactor;
        // The sample that crosses the stop level has already been added. Returning here skips the
        // write-back below, and render then clears the voice.
        if (env < kStopLevel)
            return false;
    }

    snapToZero (bend);
    envelope = env;
    bendEnvelope = bend;
    phase = ph;
    return true;
}

} // namespace veldo
