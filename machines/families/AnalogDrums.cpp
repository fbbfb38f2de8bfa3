// The AN family: six one-oscillator-and-envelope voices after classic analog
// drum circuits. Each reads its parameters once in trigger, where every
// exponential, power and filter coefficient is computed; the sample loops use
// only additions, multiplications, the oscillators' sines and the noise step.
// Envelopes are per-sample exponential factors (60 dB over a decay time, or a
// 1/e time constant for sweeps and clicks) and a hit ends once its envelopes
// fall below 1e-4. Noise is reseeded at every trigger from a trigger counter
// that prepare resets, so the n-th hit after prepare always sounds the same.

#include "AnalogDrums.h"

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

// Turns the tom's feedback amount from radians into cycles, the unit in which the phases here are
// counted.
constexpr float kTwoPi = 2.0f * 3.14159265f;
// This is -80 dB, while the decay times are set for -60 dB, so a hit lasts 4/3 of its decay time:
// a 300 ms decay ends after about 400 ms.
constexpr float kStopLevel = 1.0e-4f;

// Fills the parameters with their unit-range defaults so that a voice can be triggered before any
// setParam. N comes from the voice's own array, so the descriptor list must hold at least N
// entries in the same order.
template <size_t N>
void loadDefaults (std::array<float, N>& params, const MachineInfo& info) noexcept
{
    for (size_t i = 0; i < N; ++i)
        params[i] = info.params[i].defaultValue;
}

/** The unit value of parameter i through its descriptor. */
template <size_t N>
float valueOf (const MachineInfo& info, const std::array<float, N>& params, int i) noexcept
{
    // The index is the position of the matching addParam call in the voice's info function, so
    // reordering those calls changes what trigger reads.
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** Triangle over a 0..1 phase: rises from 0, peaks at 1 at 0.25, -1 at 0.75. */
float triangle (float p) noexcept
{
    // The segments meet at 1, at -1 and, across the wrap, at 0. Zero crossings and peaks fall
    // where a sine has them, which lets the kick blend the two shapes without cancellation.
    if (p < 0.25f)
        return 4.0f * p;
    if (p < 0.75f)
        return 2.0f - 4.0f * p;
    return 4.0f * p - 4.0f;
}

/** Hold samples for a time in milliseconds, counted in double and truncated. */
int holdSamples (float ms, double sampleRate) noexcept
{
    // For example 200 ms at 48 kHz gives 9600 samples, and a time shorter than one sample gives 0,
    // which means no hold.
    return (int) ((double) ms * 0.001 * sampleRate);
}

float semitonesToRatio (float semitones) noexcept
{
    // Equal temperament: 12 semitones give 2, 48 give 16, and 0 gives exactly 1, so a bend of 0
    // leaves the pitch still.
    return std::pow (2.0f, semitones / 12.0f);
}

} // namespace

//==============================================================================
MachineInfo anKickInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The order of these calls sets the indices that trigger uses, 0 for Pitch to 6 for Morph. A
    // new entry also needs a larger params array in the class.
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 28.0f, 110.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.5f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("bendtime", "Bend Time", "BTIME", 0.4f, ParamUnit::Time, 5.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.5f, ParamUnit::Time, 80.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 200.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("morph", "Morph", "MORPH", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createAnKick()
{
    return std::make_unique<AnKick>();
}

AnKick::AnKick() noexcept
{
    loadDefaults (params, anKickInfo());
}

// Stops a sounding hit, because its coefficients were computed for the old rate. The block size is
// ignored since nothing here is sized by it.
void AnKick::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The click's pitch is fixed, so its phase step depends on the rate alone: 4000 / 48000 is
    // about 0.083 cycles per sample.
    clickIncrement = (float) (4000.0 / sampleRate);
    clearVoice();
}

void AnKick::reset()
{
    clearVoice();
}

// Shared by prepare, reset and the end of a hit. It leaves parameters and coefficients alone but
// zeroes the click phase, so a hit from silence starts its click at 0 while a retrigger during a
// hit does not.
void AnKick::clearVoice() noexcept
{
    active = false;
    amplitude = bendLevel = clickLevel = 0.0f;
    phase = clickPhase = 0.0f;
    holdCounter = 0;
}

// Restarts the voice in place, even in the middle of a hit. Parameter changes made after this call
// wait for the next trigger, since render reads only the values derived here.
void AnKick::trigger (float newVelocity)
{
    const auto info = anKickInfo();
    velocity = clampUnit (newVelocity);
    baseFrequency = valueOf (info, params, 0);
    startFrequency = baseFrequency * semitonesToRatio (valueOf (info, params, 1));
    // timeConstantFactor is given seconds and decayFactor milliseconds, hence the 0.001 here and
    // none on the next line.
    bendCoefficient = timeConstantFactor (valueOf (info, params, 2) * 0.001f, sampleRate);
    decayCoefficient = decayFactor (valueOf (info, params, 3), sampleRate);
    clickCoefficient = timeConstantFactor (0.0015f, sampleRate);
    holdCounter = holdSamples (valueOf (info, params, 4), sampleRate);
    morph = params[6];
    amplitude = 1.0f;
    bendLevel = 1.0f;
    // The stored unit value is already the 0..1 gain; going through the descriptor would give
    // 0..100 percent.
    clickLevel = params[5];
    phase = 0.0f; // the click phase runs on
    active = true;
}

// Adds the voice to what the buffer already holds. State is copied into locals for the loop and
// written back only if the hit goes on, so a hit can span any number of blocks.
void AnKick::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float perSample = (float) (1.0 / sampleRate); // a product per sample rather than a division
    // The bend is exponential in hertz, not in semitones. From 100 Hz down to 50 Hz, f is 100 at
    // first and about 68 after one time constant (50 + 50 x 0.37).
    const float sweep = startFrequency - baseFrequency;
    float amp = amplitude, bend = bendLevel, click = clickLevel;
    float ph = phase, clickPh = clickPhase;
    int hold = holdCounter;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float f = baseFrequency + sweep * bend;
        bend *= bendCoefficient;
        advancePhase (ph, f * perSample);
        const float sine = fastSin2Pi (ph);
        // A crossfade at one shared phase: morph 0 gives the pure sine, 1 the pure triangle.
        const float osc = sine + (triangle (ph) - sine) * morph;

        // Counts down before any decay: with hold at 2, two samples play at full level and the
        // third is the first to be lowered. With hold at 0 the very first sample is already one
        // step down.
        if (hold < 1)
            amp *= decayCoefficient;
        else
            --hold;

        advancePhase (clickPh, clickIncrement);
        const float clickOut = fastSin2Pi (clickPh) * click;
        click *= clickCoefficient;

        buffer[i] += (amp * osc + clickOut) * velocity;

        // The click is left out of the test because it is long gone by then: the shortest decay,
        // 80 ms, ends near 107 ms, about 71 of the click's 1.5 ms time constants.
        if (hold == 0 && amp < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    // The rest of the buffer stays untouched after the break, and the locals are dropped because
    // the cleared state replaces them.
    if (ended)
    {
        clearVoice();
        return;
    }

    // Bend and click keep shrinking through a long hold or decay, so tiny remainders are cut here
    // before they become slow denormal floats. The amplitude needs no cut, as the hit ends at the
    // stop level.
    snapToZero (bend);
    snapToZero (click);
    amplitude = amp;
    bendLevel = bend;
    clickLevel = click;
    phase = ph;
    clickPhase = clickPh;
    holdCounter = hold;
}

//==============================================================================
MachineInfo anSnareInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 150.0f, 300.0f, Curve::exponential));
    // A frequency ratio, not hertz or cents: at 1.5 a 200 Hz body gets its second triangle at 300
    // Hz.
    addParam (info, makeParam ("detune", "Detune", "DTUNE", 0.3f, ParamUnit::Number, 1.5f, 1.8f));
    addParam (info, makeParam ("bodydecay", "Body Decay", "BODY", 0.45f, ParamUnit::Time, 30.0f, 600.0f, Curve::exponential));
    addParam (info, makeParam ("noisedecay", "Noise Decay", "NDEC", 0.5f, ParamUnit::Time, 30.0f, 800.0f, Curve::exponential));
    addParam (info, makeParam ("noisetone", "Noise Tone", "NTONE", 0.5f, ParamUnit::Hertz, 1000.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snap", "SNAP", 0.4f, ParamUnit::Semitones, 0.0f, 24.0f));
    addParam (info, makeParam ("balance", "Balance", "BAL", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createAnSnare()
{
    return std::make_unique<AnSnare>();
}

AnSnare::AnSnare() noexcept
{
    loadDefaults (params, anSnareInfo());
}

void AnSnare::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The filter keeps its own copy of the rate, which must be current before trigger calls
    // setCoefficients.
    noiseFilter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

// Silences the voice but leaves the trigger counter running, so the noise sequence goes on where
// it was; prepare is what rewinds it.
void AnSnare::reset()
{
    clearVoice();
}

void AnSnare::clearVoice() noexcept
{
    active = false;
    snapLevel = bodyLevel = noiseLevel = 0.0f;
    phase1 = phase2 = 0.0f;
    noiseFilter.clear();
}

void AnSnare::trigger (float newVelocity)
{
    const auto info = anSnareInfo();
    velocity = clampUnit (newVelocity);
    f1 = valueOf (info, params, 0);
    f2 = f1 * valueOf (info, params, 1);
    // Stored as the excess over 1 so that the pitch factor in render settles at exactly 1. A snap
    // of 12 semitones gives a depth of 1: the factor starts at 2 and is about 1.37 after one time
    // constant.
    snapDepth = semitonesToRatio (valueOf (info, params, 5)) - 1.0f;
    snapCoefficient = timeConstantFactor (0.015f, sampleRate);
    bodyCoefficient = decayFactor (valueOf (info, params, 2), sampleRate);
    noiseCoefficient = decayFactor (valueOf (info, params, 3), sampleRate);
    noiseFilter.setCoefficients (valueOf (info, params, 4), 1.5f);
    balance = params[6];
    // Unsigned arithmetic wraps by definition, so a large count is no problem. The first hit
    // passes 1592598256 on, the second 1592606175, and so neighbouring hits get different noise.
    seed = nonZeroSeed (triggerCounter * 7919u + 1592598256u);
    ++triggerCounter;
    snapLevel = bodyLevel = noiseLevel = 1.0f;
    // Restarting both triangles together gives the body the same attack on each hit. The filter
    // state is not cleared here, so a retrigger does not cut its ringing off.
    phase1 = phase2 = 0.0f;
    active = true;
}

void AnSnare::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float perSample = (float) (1.0 / sampleRate); // a product per sample rather than a division
    float snap = snapLevel, body = bodyLevel, noise = noiseLevel;
    float p1 = phase1, p2 = phase2;
    auto filter = noiseFilter;
    auto s = seed;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // The snap multiplies both pitches and falls back to 1 within ~15 ms.
        const float m = 1.0f + snap * snapDepth;
        snap *= snapCoefficient;
        advancePhase (p1, m * f1 * perSample);
        advancePhase (p2, m * f2 * perSample);

        // The two triangles can sum to 1.6 at most, which the 0.65 brings back to about full scale
        // (1.04).
        const float bodyOut = (triangle (p1) + 0.6f * triangle (p2)) * 0.65f * body;
        const float noiseOut = filter.processBandPass (nextNoise (s)) * 1.6f * noise;
        body *= bodyCoefficient;
        noise *= noiseCoefficient;

        // Balance 0 leaves the body alone and 1 the noise alone. Both parts are computed in either
        // case.
        buffer[i] += (noiseOut * balance + bodyOut * (1.0f - balance)) * velocity;

        // Both envelopes must run out, whatever the balance. With a 100 ms body and 300 ms noise
        // the voice stays active for about 400 ms, even if the noise is mixed to 0.
        if (body < kStopLevel && noise < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    // The noise state has to carry over between blocks, or the same stretch of noise would repeat
    // in each one.
    seed = s;
    if (ended)
    {
        clearVoice();
        return;
    }

    snapToZero (snap);
    filter.snapToZero();
    snapLevel = snap;
    bodyLevel = body;
    noiseLevel = noise;
    phase1 = p1;
    phase2 = p2;
    noiseFilter = filter;
}

//==============================================================================
MachineInfo anTomInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 60.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.35f, ParamUnit::Semitones, 0.0f, 24.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 100.0f, 1500.0f, Curve::exponential));
    addParam (info, makeParam ("feedback", "Feedback", "FDBK", 0.2f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createAnTom()
{
    return std::make_unique<AnTom>();
}

AnTom::AnTom() noexcept
{
    loadDefaults (params, anTomInfo());
}

void AnTom::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void AnTom::reset()
{
    clearVoice();
}

void AnTom::clearVoice() noexcept
{
    active = false;
    amplitude = bendLevel = noiseLevel = 0.0f;
    phase = previousSine = noiseLowState = 0.0f;
}

void AnTom::trigger (float newVelocity)
{
    const auto info = anTomInfo();
    velocity = clampUnit (newVelocity);
    baseFrequency = valueOf (info, params, 0);
    startFrequency = baseFrequency * semitonesToRatio (valueOf (info, params, 1));
    const float decayMs = valueOf (info, params, 2);
    // A 400 ms decay gives a 100 ms time constant, so by the end of those 400 ms under 2 percent
    // of the sweep is left.
    bendCoefficient = timeConstantFactor (decayMs * 0.25f * 0.001f, sampleRate); // the sweep takes a quarter of the decay
    decayCoefficient = decayFactor (decayMs, sampleRate);
    noiseCoefficient = timeConstantFactor (0.004f, sampleRate);
    // At most 1.6 radians, about a quarter of a cycle once render divides by two pi. The sine is
    // therefore asked for phases from roughly -0.25 to 1.25, outside the usual 0..1.
    feedback = params[3] * 1.6f;
    noiseLevel = params[4];
    amplitude = bendLevel = 1.0f;
    // Clearing the fed-back sine with the phase makes the tone start alike on each hit. The noise
    // filter's state is kept on a retrigger.
    phase = previousSine = 0.0f;
    seed = nonZeroSeed (triggerCounter * 104729u + 1889638682u);
    ++triggerCounter;
    active = true;
}

void AnTom::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const float perSample = (float) (1.0 / sampleRate); // a product per sample rather than a division
    const float sweep = startFrequency - baseFrequency;
    float amp = amplitude, bend = bendLevel, noise = noiseLevel;
    float ph = phase, prev = previousSine, low = noiseLowState;
    auto s = seed;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float f = baseFrequency + sweep * bend;
        bend *= bendCoefficient;
        advancePhase (ph, f * perSample);

        // Phase feedback of the previous output (in radians) bends the sine
        // towards a saw-like shape as Feedback rises.
        const float sine = fastSin2Pi (prev * feedback * (1.0f / kTwoPi) + ph);
        prev = sine;

        // Noise minus its one-pole low-pass: a high-passed stick noise.
        const float w = nextNoise (s) - low;
        // The low-pass closes 15 percent of the gap per sample: for a steady input of 1 from rest,
        // w goes 1, 0.85, 0.72 and on towards 0.
        low += w * 0.15f;

        // The stick noise has its own envelope and is not scaled by the tom's amplitude, so Decay
        // does not change it.
        buffer[i] += (w * 0.6f * noise + amp * sine) * velocity;
        amp *= decayCoefficient;
        noise *= noiseCoefficient;

        // Watching the tone alone is enough: the shortest decay, 100 ms, ends near 133 ms, some 33
        // time constants after the noise began to fade.
        if (amp < kStopLevel)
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

    snapToZero (bend);
    snapToZero (noise);
    amplitude = amp;
    bendLevel = bend;
    noiseLevel = noise;
    phase = ph;
    previousSine = prev;
    noiseLowState = low;
}

//==============================================================================
MachineInfo anHatInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 300.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.5f, ParamUnit::Percent, 50.0f, 150.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 20.0f, 900.0f, Curve::exponential));
    addParam (info, makeParam ("hpf", "HPF", "HPF", 0.5f, ParamUnit::Hertz, 4000.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("bpf", "BPF", "BPF", 0.5f, ParamUnit::Hertz, 4000.0f, 18000.0f, Curve::exponential));
    addParam (info, makeParam ("noisemix", "Noise Mix", "NMIX", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("sizzle", "Sizzle", "SIZZL", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createAnHat()
{
    return std::make_unique<AnHat>();
}

AnHat::AnHat() noexcept
{
    loadDefaults (params, anHatInfo());
}

void AnHat::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    bandPass.sampleRate = newSampleRate;
    highPass.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void AnHat::reset()
{
    clearVoice();
}

// Zeroes the phases too, so they run on only when a hit interrupts another; a hit that follows
// silence starts all six squares at 0.
void AnHat::clearVoice() noexcept
{
    active = false;
    amplitude = 0.0f;
    phases.fill (0.0f);
    bandPass.clear();
    highPass.clear();
}

void AnHat::trigger (float newVelocity)
{
    // The six ratios of the classic six-square metal bank; Spread raises them
    // to a power of 0.5 .. 1.5, squeezing or widening the cluster.
    static constexpr float ratios[6] { 1.0f, 1.34f, 1.68f, 2.05f, 2.32f, 2.85f };

    const auto info = anHatInfo();
    velocity = clampUnit (newVelocity);
    const float pitch = valueOf (info, params, 0);
    const float exponent = valueOf (info, params, 1) * 0.01f;
    const float rate = (float) sampleRate;
    // The first ratio is 1 and stays at Pitch for any spread. The last, 2.85, becomes about 1.69
    // at exponent 0.5 and 4.81 at 1.5.
    for (size_t k = 0; k < 6; ++k)
        increments[k] = pitch * std::pow (ratios[k], exponent) / rate;

    decayCoefficient = decayFactor (valueOf (info, params, 2), sampleRate);
    // Sizzle sets the band-pass resonance, from a Q of 0.7 at 0 to 8 at 1.
    bandPass.setCoefficients (valueOf (info, params, 4), params[6] * 7.3f + 0.7f);
    highPass.setCoefficients (valueOf (info, params, 3), 0.7f);
    noiseMix = params[5];
    amplitude = 1.0f;
    seed = nonZeroSeed (triggerCounter * 15485863u + 1264339880u);
    ++triggerCounter;
    active = true; // the phases run on from the previous hit
}

void AnHat::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    auto ph = phases;
    auto bp = bandPass;
    auto hp = highPass;
    auto s = seed;
    float amp = amplitude;
    bool ended = false;

    // Chunk by chunk: the envelope first (it sets where the hit ends), the six
    // phase recursions side by side, each square over the chunk four samples
    // at a time (the same floats as one by one), then the noise mix and the
    // band- and high-pass over the chunk (TptSvf::processBlock).
    constexpr int chunk = 64;
    // A row of 64 floats is 256 bytes, so aligning the array to 16 aligns each row as well, as
    // four-sample vector work wants.
    alignas (16) float squares[6][chunk], level[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            // The level is stored before it decays, so the sample on which the envelope crosses
            // the stop level is still played.
            level[i] = amp;
            amp *= decayCoefficient;
            if (amp < kStopLevel)
            {
                ended = true;
                // Shortening the chunk keeps the oscillators, the noise and the filters from
                // running past the end of the hit.
                n = i + 1;
                break;
            }
        }
        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < 6; ++k)
            {
                advancePhase (ph[k], increments[k]);
                // The rows hold phases at first; polyBlepSquareBlock then turns each row into its
                // square wave in place.
                squares[k][i] = ph[k];
            }
        for (size_t k = 0; k < 6; ++k)
            polyBlepSquareBlock (squares[k], n, increments[k], 1.0f);

        // Reuses the first square's row as output. This works because all six values at i are
        // summed before mix[i] is written, and later samples are still intact.
        float* mix = squares[0];
        for (int i = 0; i < n; ++i)
        {
            float metal = 0.0f;
            for (size_t k = 0; k < 6; ++k)
                metal += squares[k][i];
            // The average keeps the bank at the level of one square, so Noise Mix fades between
            // sources of similar size.
            metal /= 6.0f;
            mix[i] = metal + (nextNoise (s) - metal) * noiseMix;
        }
        bp.processBlock<TptSvf::bandPass> (mix, n);
        hp.processBlock<TptSvf::highPass> (mix, n);
        float* out = buffer + start;
        // The envelope comes after both filters, so their ringing fades with the hit rather than
        // outlasting it.
        for (int i = 0; i < n; ++i)
            out[i] += mix[i] * velocity * 2.2f * level[i];
    }

    seed = s;
    if (ended)
    {
        clearVoice();
        return;
    }

    bp.snapToZero();
    hp.snapToZero();
    phases = ph;
    bandPass = bp;
    highPass = hp;
    amplitude = amp;
}

//==============================================================================
MachineInfo anClapInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("bursts", "Bursts", "BURST", 0.5f, ParamUnit::Integer, 3.0f, 5.0f));
    addParam (info, makeParam ("spacing", "Spacing", "SPACE", 0.4f, ParamUnit::Time, 8.0f, 15.0f));
    addParam (info, makeParam ("tail", "Tail Decay", "TAIL", 0.5f, ParamUnit::Time, 20.0f, 1250.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Hertz, 800.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("q", "Q", "Q", 0.3f, ParamUnit::Number, 0.7f, 6.0f));
    return info;
}

std::unique_ptr<Machine> createAnClap()
{
    return std::make_unique<AnClap>();
}

AnClap::AnClap() noexcept
{
    loadDefaults (params, anClapInfo());
}

void AnClap::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    filter.sampleRate = newSampleRate;
    triggerCounter = 0;
    clearVoice();
}

void AnClap::reset()
{
    clearVoice();
}

void AnClap::clearVoice() noexcept
{
    active = false;
    burstLevel = tailLevel = 0.0f;
    sampleCounter = 0;
    filter.clear();
}

// Sets up the timetable that render plays by counting samples. The output gain built here already
// contains the velocity and is 1 at 192 kHz and 0.5 at 48 kHz for a full-velocity hit.
void AnClap::trigger (float newVelocity)
{
    const auto info = anClapInfo();
    velocity = clampUnit (newVelocity);
    // Bursts are whole, so the value is rounded: the middle of the 3 to 5 range gives 4.
    burstCount = roundHalfAway (valueOf (info, params, 0));
    spacing = (int) ((double) valueOf (info, params, 1) * 0.001 * sampleRate);
    // The sample at which the last burst starts. Four bursts 480 samples apart (10 ms at 48 kHz)
    // start at 0, 480, 960 and 1440.
    burstSpan = (burstCount - 1) * spacing;
    burstCoefficient = timeConstantFactor (0.003f, sampleRate);
    tailCoefficient = decayFactor (valueOf (info, params, 2), sampleRate);
    filter.setCoefficients (valueOf (info, params, 3), valueOf (info, params, 4));

    // Noise power per hertz falls with the rate; the square root of the rate
    // ratio keeps the band-passed level the same at any rate.
    outputGain = (float) std::sqrt (sampleRate / 192000.0) * velocity;
    // Both envelopes start silent because render raises them to 1 when the counter reaches their
    // start, the first burst at count 0.
    burstLevel = tailLevel = 0.0f;
    sampleCounter = 0;
    // The counter is multiplied and subtracted in wrapping unsigned arithmetic, so the first hit
    // uses the plain constant and later ones move away from it.
    seed = nonZeroSeed (1608546738u - triggerCounter * 1640531535u);
    ++triggerCounter;
    active = true;
}

void AnClap::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    auto f = filter;
    auto s = seed;
    float burst = burstLevel, tail = tailLevel;
    int k = sampleCounter;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // Bursts start at 0, spacing, 2 x spacing ... and the tail with the last.
        if (k <= burstSpan)
        {
            // The test for a positive spacing avoids a remainder by zero at very low rates. The
            // span would then be 0 and the tail alone would sound.
            if (spacing > 0 && k % spacing == 0)
                burst = 1.0f;
            if (k == burstSpan)
                tail = 1.0f;
        }

        // Bursts do not add up, since each sets the level back to 1. On the last one the tail
        // joins in and the noise gain peaks at 1.7.
        const float x = nextNoise (s) * (tail * 0.7f + burst);
        // Here the envelope comes before the filter, unlike in the hat, so the band-pass rounds
        // off the burst edges and rings on between them.
        buffer[i] += f.processBandPass (x) * outputGain * 1.8f;
        ++k;
        burst *= burstCoefficient;
        tail *= tailCoefficient;

        // The tail is still 0 before the last burst, so low levels alone do not prove the end; the
        // counter must have passed the span first.
        if (k > burstSpan && burst < kStopLevel && tail < kStopLevel)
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

    snapToZero (burst);
    f.snapToZero();
    filter = f;
    burstLevel = burst;
    tailLevel = tail;
    // The count carries on into the next block, which keeps the burst spacing exact whatever the
    // block size.
    sampleCounter = k;
}

//==============================================================================
MachineInfo anMetalInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 300.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.35f, ParamUnit::Number, 1.2f, 2.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 10.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("q", "Q", "Q", 0.4f, ParamUnit::Number, 2.0f, 20.0f));
    return info;
}

std::unique_ptr<Machine> createAnMetal()
{
    return std::make_unique<AnMetal>();
}

AnMetal::AnMetal() noexcept
{
    loadDefaults (params, anMetalInfo());
}

// This voice has no noise and so no seed or trigger counter to rewind.
void AnMetal::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    filter.sampleRate = newSampleRate;
    clearVoice();
}

void AnMetal::reset()
{
    clearVoice();
}

void AnMetal::clearVoice() noexcept
{
    active = false;
    amplitude = 0.0f;
    phase1 = phase2 = 0.0f;
    filter.clear();
}

void AnMetal::trigger (float newVelocity)
{
    const auto info = anMetalInfo();
    velocity = clampUnit (newVelocity);
    const float pitch = valueOf (info, params, 0);
    const float ratio = valueOf (info, params, 1);
    const float rate = (float) sampleRate;
    increment1 = pitch / rate;
    increment2 = ratio * pitch / rate;
    // With Pitch at 600 Hz and a ratio of 1.44 the squares sit at 600 and 864 Hz and the filter at
    // 720 Hz, a factor of 1.2 from either.
    filter.setCoefficients (std::sqrt (ratio) * pitch, valueOf (info, params, 3)); // the geometric middle of the two squares
    decayCoefficient = decayFactor (valueOf (info, params, 2), sampleRate);
    amplitude = 1.0f;
    active = true; // the phases run on from the previous hit
}

void AnMetal::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    auto f = filter;
    float p1 = phase1, p2 = phase2, amp = amplitude;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        advancePhase (p1, increment1);
        advancePhase (p2, increment2);
        // Halving the sum keeps the pair at the level of one square before the resonant filter.
        const float x = (polyBlepSquare (p1, increment1) + polyBlepSquare (p2, increment2)) * 0.5f;
        // The filter runs on the steady squares and the envelope scales its output, so a high Q
        // cannot stretch the hit beyond Decay.
        buffer[i] += f.processBandPass (x) * velocity * 0.55f * amp;
        amp *= decayCoefficient;

        if (amp < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    // A finished hit also loses its phases through clearVoice; the write-back below serves hits
    // that continue into another block.
    if (ended)
    {
        clearVoice();
        return;
    }

    f.snapToZero();
    filter = f;
    phase1 = p1;
    phase2 = p2;
    amplitude = amp;
}

} // namespace veldo
