// The PM family: six small percussion models. They share the conventions of
// the physical and modal machines: parameters read once per hit, velocity
// limited to 0..1, 60 dB decay factors and 1/e time constants computed in
// trigger (never per sample), a stop as soon as the envelope falls below
// 1e-4, and noise reseeded at every hit from the trigger counter (counter x
// 7919 + a constant per machine, uint32 arithmetic) so that the first hit
// after prepare repeats.
//
// Amount parameters (Snap, Slap, Body, Stick) read in percent; the voices use
// their normalised position, which is the same 0..1 amount.

#include "PercussionModels.h"

#include "machines/dsp/Decay.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/Phase.h"
#include "machines/dsp/PolyBlepSquare.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

// With a 60 dB decay this level, 80 dB down, is reached after about 4/3 of the decay time, which
// is how long a voice really runs: 30 ms of Decay sounds for about 40 ms.
constexpr float kStopLevel = 1.0e-4f;

// Fills a voice's array with the descriptors' default positions, each still normalised. The array
// length sets the count, so the info function has to add at least as many parameters as the
// voice's params can hold.
template <size_t N>
void loadDefaults (std::array<float, N>& params, const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < N; ++i)
        params[i] = info.params[i].defaultValue;
}

// Reads parameter i in its own unit, such as Hertz or milliseconds. The index follows the order of
// the addParam calls, and nothing here checks its range.
template <size_t N>
float valueOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** The per-hit noise seed: counter x 7919 + constant, wrapping on 32 bits. */
uint32_t hitSeed (uint32_t counter, uint32_t constant) noexcept
{
    // With the constant 203062528 the first hit gets that number itself and the second 203070447.
    // A sum that wraps to 0 is replaced, so the generator never receives a zero seed from here.
    return nonZeroSeed (counter * 7919u + constant);
}

/** Samples in ms milliseconds, counted in double, at least one, truncated. */
int32_t atLeastOneSample (float ms, double rate) noexcept
{
    // At 48 kHz, 0.05 ms is 2.4 samples and gives 2. The lower bound of one keeps a burst from
    // vanishing at low rates and keeps the count usable as a divisor in the clave's click level.
    return (int32_t) std::max (1.0, (double) ms * 0.001 * rate);
}

/** White noise spreads the same power over a band that grows with the rate;
    the square root of the rate ratio keeps the level inside a fixed band the
    same at any rate (192 kHz, the oversampled rate, is the reference). */
float noiseRateGain (double rate) noexcept
{
    // At 48 kHz the ratio is a quarter and the gain 0.5; at 192 kHz it is 1.
    return (float) std::sqrt (rate / 192000.0);
}

} // namespace

//==============================================================================
MachineInfo pmBellInfo()
{
    // The position of each addParam call is the index that trigger uses, here 0 for Pitch to 5 for
    // Snap, so reordering the list changes what the voice reads.
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.55f, ParamUnit::Hertz, 100.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.42f, ParamUnit::Number, 1.01f, 2.5f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.6f, ParamUnit::Hertz, 300.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.45f, ParamUnit::Number, 1.0f, 24.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 30.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snap", "SNAP", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createPmBell()
{
    return std::make_unique<PmBell>();
}

PmBell::PmBell() noexcept
{
    loadDefaults (params, pmBellInfo());
}

void PmBell::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    // The filter needs the rate before trigger computes its coefficients. Clearing the voice
    // afterwards stops a hit whose increments and decay were worked out for the old rate.
    toneFilter.sampleRate = newSampleRate;
    clearVoice();
}

void PmBell::reset()
{
    clearVoice();
}

// Also puts the oscillator phases back to 0, so a bell that has died away or been reset starts
// from there, while one struck again in mid-ring does not pass through here and keeps its phases.
void PmBell::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    lowPhase = highPhase = 0.0f;
    toneFilter.clear();
}

void PmBell::trigger (float newVelocity)
{
    const auto info = pmBellInfo();
    const float f = valueOf (info, params, 0);
    lowIncrement = (float) ((double) f / rate);
    // Ratio is at least 1.01, so the second oscillator lies above the first: a pitch of 440 Hz
    // with a ratio of 1.5 puts it at 660 Hz.
    highIncrement = (float) ((double) (valueOf (info, params, 1) * f) / rate);

    q = valueOf (info, params, 3);
    toneFilter.setCoefficients (valueOf (info, params, 2), q);
    toneFilter.clear();
    // Render scales the band-pass output by 1 / q to offset the level that a higher Reso adds: q =
    // 8 gives 0.125. Reso starts at 1, so the divisor is never zero.
    inverseQ = 1.0f / q;

    envelopeFactor = decayFactor (valueOf (info, params, 4), rate);
    snap = params[5];

    // The phases are left alone: a bell struck again rings on from where its
    // oscillators are, as a struck metal body would.
    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void PmBell::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float gain = velocity * 1.14f;
    // Snap crossfades from the filtered squares to the raw ones: at 0.25 the band counts three
    // quarters and the unfiltered mix one quarter.
    const float filtered = 1.0f - snap;
    float env = envelope, lp = lowPhase, hp = highPhase;
    auto filter = toneFilter;

    for (int i = 0; i < numSamples; ++i)
    {
        advancePhase (hp, highIncrement);
        // The square also needs its increment, since the polyBLEP correction rounds each edge over
        // a span that depends on how far the phase moves per sample.
        const float a = polyBlepSquare (hp, highIncrement);
        advancePhase (lp, lowIncrement);
        const float b = polyBlepSquare (lp, lowIncrement);

        const float m = (a + b) * 0.5f;
        const float band = filter.processBandPass (m) * inverseQ;
        buffer[i] += (band * filtered + snap * m) * gain * env;

        env *= envelopeFactor;
        // The final sample has been added by now. The local copies are dropped, since clearVoice
        // resets the members they would have been written to.
        if (env < kStopLevel)
        {
            clearVoice();
            return;
        }
    }

    // Only a voice that survives the block stores its state. The filter memory is flushed here
    // against denormals; the envelope is still at or above 1e-4 and needs no flush.
    filter.snapToZero();
    envelope = env;
    lowPhase = lp;
    highPhase = hp;
    toneFilter = filter;
}

//==============================================================================
MachineInfo pmClaveInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.55f, ParamUnit::Hertz, 300.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.5f, ParamUnit::Number, 6.0f, 48.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 5.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.2f, ParamUnit::Time, 0.05f, 6.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmClave()
{
    return std::make_unique<PmClave>();
}

PmClave::PmClave() noexcept
{
    loadDefaults (params, pmClaveInfo());
}

void PmClave::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    filter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void PmClave::reset()
{
    clearVoice();
}

void PmClave::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    // Without this a click cut short by a reset would leave its count behind; with it the
    // remaining burst is gone along with the filter's ringing.
    clickSamplesLeft = 0;
    filter.clear();
}

void PmClave::trigger (float newVelocity)
{
    const auto info = pmClaveInfo();
    const float q = valueOf (info, params, 1);
    filter.setCoefficients (valueOf (info, params, 0), q);
    filter.clear();
    inverseQ = 1.0f / q;

    // The click is counted in samples at this rate, its level from the count it
    // would have at 192 kHz: 1 / sqrt(count) gives every click length the same
    // energy, and the fixed reference keeps that energy the same at any rate
    // (together with the rate gain below).
    const float clickMs = valueOf (info, params, 3);
    clickSamplesLeft = atLeastOneSample (clickMs, rate);
    // For a click of 1 ms at 48 kHz the burst runs for 48 samples, but the level comes from the
    // 192 it would have at the reference rate, about 0.072.
    clickLevel = 1.0f / std::sqrt ((float) atLeastOneSample (clickMs, 192000.0));

    envelopeFactor = decayFactor (valueOf (info, params, 2), rate);

    seed = hitSeed (triggerCounter, 203062528u);
    ++triggerCounter;

    // Velocity is folded into the gain at the hit, so render needs no separate factor: at 48 kHz a
    // velocity of 0.8 gives 0.4.
    gain = noiseRateGain (rate) * clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void PmClave::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float level = gain * 269.0f;
    float env = envelope;
    int32_t click = clickSamplesLeft;
    auto s = seed;
    auto f = filter;

    for (int i = 0; i < numSamples; ++i)
    {
        float x = 0.0f;
        // Once the click is used up the filter is fed zeros and rings on by itself; that ringing
        // is the clave's tone. The filter must therefore run on every sample, while the noise
        // generator advances only during the click.
        if (click > 0)
        {
            --click;
            x = nextNoise (s) * clickLevel;
        }

        const float band = f.processBandPass (x);
        buffer[i] += band * (level * env) * inverseQ;

        env *= envelopeFactor;
        if (env < kStopLevel)
        {
            seed = s;
            clearVoice();
            return;
        }
    }

    // The click count is stored with the rest because a click of up to 6 ms can be longer than a
    // block and then continues in the next one.
    f.snapToZero();
    envelope = env;
    clickSamplesLeft = click;
    seed = s;
    filter = f;
}

//==============================================================================
MachineInfo pmCongaInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 60.0f, 700.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.3f, ParamUnit::Semitones, 0.0f, 18.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.3f, ParamUnit::Time, 2.0f, 250.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 40.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("slap", "Slap", "SLAP", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.55f, ParamUnit::Hertz, 400.0f, 9000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmConga()
{
    return std::make_unique<PmConga>();
}

PmConga::PmConga() noexcept
{
    loadDefaults (params, pmCongaInfo());
}

void PmConga::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    noiseFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void PmConga::reset()
{
    clearVoice();
}

void PmConga::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bendEnvelope = 0.0f;
    phase = 0.0f;
    noiseSamplesLeft = 0;
    noiseFilter.clear();
}

void PmConga::trigger (float newVelocity)
{
    const auto info = pmCongaInfo();
    increment = (float) ((double) valueOf (info, params, 0) / rate);
    // The depth is the extra share of the frequency: 12 semitones give 1, so the hit starts at
    // twice the pitch, and 0 semitones give 0, which leaves the pitch constant.
    bendDepth = std::pow (2.0f, valueOf (info, params, 1) / 12.0f) - 1.0f;

    // The bend is a 60 dB fall over Bend Time, so the pitch lands on Pitch
    // within the bend time; the slap noise lasts exactly as long.
    const float bendMs = valueOf (info, params, 2);
    bendFactor = decayFactor (bendMs, rate);
    bendEnvelope = 1.0f;
    envelopeFactor = decayFactor (valueOf (info, params, 3), rate);
    slap = params[4];

    noiseFilter.setCoefficients (valueOf (info, params, 5), 2.0f);
    noiseFilter.clear();
    noiseGain = 0.5f;
    // Bend Time serves twice, as pitch fall and as length of the slap noise, so lengthening the
    // bend also lengthens the slap.
    noiseSamplesLeft = atLeastOneSample (bendMs, rate);

    seed = hitSeed (triggerCounter, 202017024u);
    ++triggerCounter;

    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    phase = 0.0f;
    active = true;
}

void PmConga::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float gain = velocity * 1.34f;
    // Slap adds noise and takes back up to half of the tone: at 0.3 the tone keeps 0.85, at 1 it
    // keeps 0.5.
    const float toneShare = 1.0f - slap * 0.5f;
    float env = envelope, bend = bendEnvelope, ph = phase;
    int32_t noiseLeft = noiseSamplesLeft;
    auto s = seed;
    auto f = noiseFilter;

    for (int i = 0; i < numSamples; ++i)
    {
        // The bend multiplies the increment, so no frequency has to be converted per sample. With
        // a depth of 1 the factor goes from 2 at the first sample to about 1.001 after one Bend
        // Time.
        advancePhase (ph, (bend * bendDepth + 1.0f) * increment);
        const float tone = fastSin2Pi (ph);

        // The filter runs only while the slap lasts; afterwards it is silent.
        float n = 0.0f;
        if (noiseLeft > 0)
        {
            --noiseLeft;
            n = f.processBandPass (nextNoise (s)) * noiseGain;
        }

        // Tone and slap share one envelope, so a Decay shorter than the Bend Time also fades the
        // noise before its sample count runs out.
        buffer[i] += (toneShare * tone + slap * n) * gain * env;

        env *= envelopeFactor;
        bend *= bendFactor;
        if (env < kStopLevel)
        {
            seed = s;
            clearVoice();
            return;
        }
    }

    // The bend falls much faster than the envelope when Bend Time is short, 2 ms against a Decay
    // of up to 2500 ms, and would end up among the denormals without this flush.
    snapToZero (bend);
    f.snapToZero();
    envelope = env;
    bendEnvelope = bend;
    phase = ph;
    noiseSamplesLeft = noiseLeft;
    seed = s;
    noiseFilter = f;
}

//==============================================================================
MachineInfo pmShakerInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.6f, ParamUnit::Hertz, 800.0f, 15000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.35f, ParamUnit::Number, 0.7f, 8.0f, Curve::exponential));
    addParam (info, makeParam ("attack", "Attack", "ATK", 0.35f, ParamUnit::Time, 1.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 30.0f, 700.0f, Curve::exponential));
    addParam (info, makeParam ("body", "Body", "BODY", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createPmShaker()
{
    return std::make_unique<PmShaker>();
}

PmShaker::PmShaker() noexcept
{
    loadDefaults (params, pmShakerInfo());
}

void PmShaker::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    upperFilter.sampleRate = newSampleRate;
    lowerFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void PmShaker::reset()
{
    clearVoice();
}

void PmShaker::clearVoice() noexcept
{
    active = false;
    // The attack envelope rests at 1, not 0, because render uses its complement: 1 means the rise
    // has not begun and the output is silent.
    attackEnvelope = 1.0f;
    decayEnvelope = 0.0f;
    upperFilter.clear();
    lowerFilter.clear();
}

void PmShaker::trigger (float newVelocity)
{
    const auto info = pmShakerInfo();
    const float f = valueOf (info, params, 0);
    const float q = valueOf (info, params, 1);
    upperFilter.setCoefficients (f, q);
    // The second band sits an octave below the first with the same q. Body blends between the two.
    lowerFilter.setCoefficients (f * 0.5f, q);
    upperFilter.clear();
    lowerFilter.clear();
    inverseQ = 1.0f / q;

    // The attack envelope falls by ln 20 (26 dB) over Attack; the hit rises as
    // its complement, to 95 % at the end of the attack time.
    const float n = valueOf (info, params, 2) * 0.001f * (float) rate;
    // An attack of 10 ms at 48 kHz is 480 samples and gives a factor of about 0.9938, which leaves
    // 0.05 after those samples. Below one sample the factor is 0, so the rise is complete from the
    // second sample on and the division by a tiny n is avoided.
    attackFactor = n < 1.0f ? 0.0f : std::exp (-2.9957f / n);

    decayEnvelopeFactor = decayFactor (valueOf (info, params, 3), rate);
    attackEnvelope = 1.0f;
    decayEnvelope = 1.0f;
    body = params[4];

    seed = hitSeed (triggerCounter, 94700544u);
    ++triggerCounter;

    active = true;
    gain = noiseRateGain (rate) * clampUnit (newVelocity);
}

void PmShaker::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float level = gain * 4.37f;
    const float lowerShare = inverseQ * body;
    // The two shares add up to 1 / q, so Body moves the weight from the upper to the lower band
    // without changing their sum: at 0.3 the lower gets 0.3 and the upper 0.7 of it.
    const float upperShare = (1.0f - body) * inverseQ;
    float attack = attackEnvelope, decay = decayEnvelope;
    auto s = seed;
    auto upper = upperFilter;
    auto lower = lowerFilter;

    for (int i = 0; i < numSamples; ++i)
    {
        // One noise value feeds both filters, so the bands are two views of the same noise and the
        // generator advances once per sample.
        const float w = nextNoise (s);
        const float u = upper.processBandPass (w);
        const float l = lower.processBandPass (w);
        // Rise and decay run at the same time and are multiplied, so a slow attack under a short
        // decay never reaches full level. With Attack at 120 ms and Decay at 30 ms the voice ends
        // after about 40 ms, when the rise has come to only 63 %.
        buffer[i] += (l * lowerShare + upperShare * u) * ((1.0f - attack) * decay * level);

        attack *= attackFactor;
        decay *= decayEnvelopeFactor;
        // The test looks at the decay alone. The product with the attack is 0 on the first sample
        // and would end the hit before it was heard.
        if (decay < kStopLevel)
        {
            seed = s;
            clearVoice();
            return;
        }
    }

    // The attack keeps shrinking after the rise is over and is flushed here; at 0 it simply leaves
    // the decay in charge.
    snapToZero (attack);
    upper.snapToZero();
    lower.snapToZero();
    attackEnvelope = attack;
    decayEnvelope = decay;
    seed = s;
    upperFilter = upper;
    lowerFilter = lower;
}

//==============================================================================
MachineInfo pmRimInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 200.0f, 1800.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snap", "SNAP", 0.6f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("snapt", "Snap Time", "SNPT", 0.3f, ParamUnit::Time, 0.5f, 20.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 8.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.45f, ParamUnit::Number, 2.0f, 24.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmRim()
{
    return std::make_unique<PmRim>();
}

PmRim::PmRim() noexcept
{
    loadDefaults (params, pmRimInfo());
}

void PmRim::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    // The burst turns Snap Time into samples at this rate, so it has to be prepared before the
    // first hit, as does the filter for its coefficients.
    snapBurst.prepare (newSampleRate);
    bodyFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void PmRim::reset()
{
    clearVoice();
}

void PmRim::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bodyFilter.clear();
    snapBurst.clear();
}

void PmRim::trigger (float newVelocity)
{
    const auto info = pmRimInfo();
    const float q = valueOf (info, params, 4);
    bodyFilter.setCoefficients (valueOf (info, params, 0), q);
    bodyFilter.clear();
    // Reso runs from 2 to 24, so q is never zero. The factor evens out the body's level as the
    // resonance rises.
    inverseQ = 1.0f / q;
    snap = params[1];

    // Each hit takes the next seed, even with Snap at 0, because the burst is also what excites
    // the body.
    snapBurst.trigger (valueOf (info, params, 2), triggerCounter * 7919u + 35286767u);
    ++triggerCounter;

    envelopeFactor = decayFactor (valueOf (info, params, 3), rate);
    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    active = true;
}

void PmRim::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float gain = velocity * 3.43f;
    const float snapLevel = snap * 0.6f;
    float env = envelope;
    auto burst = snapBurst;
    auto f = bodyFilter;

    for (int i = 0; i < numSamples; ++i)
    {
        // The burst is read once per sample and used twice, as input to the body filter and as the
        // direct snap. A second call to next would advance it twice and halve its length.
        const float e = burst.next();
        const float body = f.processBandPass (e) * inverseQ;
        // Only the body is under the Decay envelope; the direct snap fades by its own burst.
        buffer[i] += (body * env + e * snapLevel) * gain;

        env *= envelopeFactor;
        // The body envelope alone ends the voice, whatever is left of the burst: a Decay of 8 ms
        // stops after about 10.7 ms even with a Snap Time of 20 ms.
        if (env < kStopLevel)
        {
            clearVoice();
            return;
        }
    }

    burst.snapToZero();
    f.snapToZero();
    envelope = env;
    snapBurst = burst;
    bodyFilter = f;
}

//==============================================================================
MachineInfo pmTomInfo()
{
    // Hold comes before Decay in this list, so Hold is index 3 and Decay index 4; trigger picks
    // them by these numbers and not in list order.
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 50.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.35f, ParamUnit::Semitones, 0.0f, 24.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.35f, ParamUnit::Time, 2.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 200.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 50.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("stick", "Stick", "STICK", 0.35f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("stickt", "Stick Time", "STKT", 0.25f, ParamUnit::Time, 0.5f, 40.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmTom()
{
    return std::make_unique<PmTom>();
}

PmTom::PmTom() noexcept
{
    loadDefaults (params, pmTomInfo());
}

void PmTom::prepare (double newSampleRate, int)
{
    rate = newSampleRate;
    stickBurst.prepare (newSampleRate);
    triggerCounter = 0;
    clearVoice();
}

void PmTom::reset()
{
    clearVoice();
}

void PmTom::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    bendEnvelope = 0.0f;
    phase = 0.0f;
    // A reset during the hold has to drop the remaining count too, so that no part of the hold
    // outlives the hit it belongs to.
    holdSamplesLeft = 0;
    stickBurst.clear();
}

void PmTom::trigger (float newVelocity)
{
    const auto info = pmTomInfo();
    baseFrequency = valueOf (info, params, 0);
    startFrequency = baseFrequency * std::pow (2.0f, valueOf (info, params, 1) / 12.0f);

    // The bend falls to 1/e over Bend Time (a time constant, unlike the decay).
    bendFactor = timeConstantFactor (valueOf (info, params, 2) * 0.001f, rate);
    envelopeFactor = decayFactor (valueOf (info, params, 4), rate);
    // Unlike the noise lengths of clave and conga this count may be 0, which starts the decay at
    // once. A hold of 10 ms at 48 kHz is about 480 samples.
    holdSamplesLeft = (int32_t) ((double) valueOf (info, params, 3) * 0.001 * rate);
    stick = params[5];

    stickBurst.trigger (valueOf (info, params, 6), triggerCounter * 7919u + 118116079u);
    ++triggerCounter;

    velocity = clampUnit (newVelocity);
    phase = 0.0f;
    bendEnvelope = 1.0f;
    envelope = 1.0f;
    active = true;
}

void PmTom::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float period = (float) (1.0 / rate);
    const float sweep = startFrequency - baseFrequency;
    const float gain = velocity * 0.97f;
    const float stickLevel = stick * 0.6f;
    float env = envelope, bend = bendEnvelope, ph = phase;
    int32_t hold = holdSamplesLeft;
    auto burst = stickBurst;

    for (int i = 0; i < numSamples; ++i)
    {
        // The bend runs from the first sample, also during the hold, so a long hold keeps the
        // level up while the pitch is already falling. The value is used before it is multiplied,
        // which makes the first step run at the full start frequency.
        const float f = baseFrequency + sweep * bend;
        bend *= bendFactor;
        advancePhase (ph, f * period);
        const float tone = fastSin2Pi (ph);
        const float e = burst.next();

        // The stick is mixed beside the tone and not under its envelope, so neither Hold nor Decay
        // changes how it fades.
        buffer[i] += (e * stickLevel + tone * env) * gain;

        // The hold keeps the envelope at full level; the decay starts after it.
        if (hold > 0)
            --hold;
        else
            env *= envelopeFactor;

        // The hit lasts for the hold plus about 4/3 of the decay: Hold at 100 ms and Decay at 300
        // ms end it after about 500 ms.
        if (hold == 0 && env < kStopLevel)
        {
            clearVoice();
            return;
        }
    }

    snapToZero (bend);
    burst.snapToZero();
    envelope = env;
    bendEnvelope = bend;
    phase = ph;
    // The remaining hold is carried over like the envelope, so a hold longer than one block goes
    // on counting in the next.
    holdSamplesLeft = hold;
    stickBurst = burst;
}

} // namespace veldo
