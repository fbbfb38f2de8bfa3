// The VA family: five drum voices after analog drum circuits. Bodies are
// polynomial sines (fastSin2Pi) under exponential envelopes, metal is a
// cluster of polyBLEP squares, and noise is shaped by TptSvf band- and
// high-passes. Envelopes are per-sample factors of a 60 dB fall over a decay
// time (or a 1/e time constant for sweeps and clicks); a hit ends once its
// envelopes are below 1e-5. Every coefficient is computed in trigger, and
// every trigger restarts phases, envelopes, filter states and the noise seed
// from fixed values, so equal hits are identical.

#include "VaDrums.h"

#include "machines/dsp/FastMath4.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/FastTanh.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/PolyBlepSquare.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

constexpr double kTwoPi = 6.283185307179586;
// This is 100 dB down, so an envelope that starts at 1 and falls 60 dB per decay time gets here
// after 5/3 of that time: a 300 ms decay lasts about 500 ms.
constexpr float kStopLevel = 1.0e-5f;

// Matches values to descriptors by index, so the info needs at least N entries in the order of the
// array.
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
    return paramToValue (info.params[(size_t) i], params[(size_t) i]);
}

/** D(T): the per-sample factor of a 60 dB fall over ms milliseconds, for at
    least one sample. */
float fallFactor (double ms, double sampleRate) noexcept
{
    // -6.9078 is the natural log of 0.001, which is 60 dB. For 100 ms at 48 kHz that is spread
    // over 4800 samples, a factor of about 0.99856. The minimum of one sample keeps the divisor
    // from reaching 0.
    return (float) std::exp (-6.9078 / std::max (1.0, ms * 0.001 * sampleRate));
}

// One subtraction is enough only while the increment stays below 1 cycle per sample. The kick and
// snare use this double version, the hat and cowbell the float one.
void wrapPhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

void wrapPhase (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

} // namespace

MachineInfo vaKickInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The position of each addParam call is the index trigger passes to valueOf, for example 3 for
    // Style and 5 for Tone. Reordering these lines without trigger would swap controls.
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 30.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.55f, ParamUnit::Time, 50.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("sweep", "Sweep", "SWEP", 0.45f, ParamUnit::Semitones, 0.0f, 36.0f));
    addParam (info, makeParam ("styl", "Style", "STYL", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("atk", "Attack", "ATK", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("drive", "Drive", "DRIV", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaKick()
{
    return std::make_unique<VaKick>();
}

MachineInfo vaSnareInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 120.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.35f, ParamUnit::Time, 40.0f, 1500.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snappy", "SNAP", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("ndec", "Noise Decay", "NDEC", 0.4f, ParamUnit::Time, 40.0f, 800.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("styl", "Style", "STYL", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.0f, ParamUnit::Semitones, 0.0f, 12.0f));
    return info;
}

std::unique_ptr<Machine> createVaSnare()
{
    return std::make_unique<VaSnare>();
}

// The hat and the cowbell tune by a scale of their fixed oscillator set, in
// percent of the nominal tuning; exponential so that the middle is 100 %.

MachineInfo vaHatInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PTCH", 0.5f, ParamUnit::Percent, 50.0f, 200.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.3f, ParamUnit::Time, 10.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("noise", "Noise", "NOIS", 0.1f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaHat()
{
    return std::make_unique<VaHat>();
}

MachineInfo vaClapInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 50.0f, 1500.0f, Curve::exponential));
    // The default 0.5 is the middle of 1 to 5, so 3 claps. Trigger still rounds and clamps the
    // value before using it as a count.
    addParam (info, makeParam ("clps", "Claps", "CLPS", 0.5f, ParamUnit::Integer, 1.0f, 5.0f, Curve::linear, 4));
    addParam (info, makeParam ("spac", "Space", "SPAC", 0.3f, ParamUnit::Time, 5.0f, 25.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("verb", "Reverb", "VERB", 0.6f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaClap()
{
    return std::make_unique<VaClap>();
}

MachineInfo vaBellInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PTCH", 0.5f, ParamUnit::Percent, 50.0f, 200.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.4f, ParamUnit::Time, 50.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    // The range is symmetric, so the default 0.5 means 0 % and leaves the upper square at its
    // nominal ratio to the lower one.
    addParam (info, makeParam ("dtun", "Detune", "DTUN", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaBell()
{
    return std::make_unique<VaBell>();
}

//==============================================================================
VaKick::VaKick() noexcept
{
    loadDefaults (params, vaKickInfo());
}

void VaKick::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    clearVoice();
}

void VaKick::reset()
{
    clearVoice();
}

// Clears what a hit changes while it runs. Coefficients, velocity and seed stay, because trigger
// sets them all before the voice becomes active again.
void VaKick::clearVoice() noexcept
{
    active = false;
    phase = 0.0;
    amplitudeEnvelope = sweepEnvelope = clickEnvelope = 0.0f;
    clickFilterState = 0.0f;
}

void VaKick::trigger (float newVelocity)
{
    const auto info = vaKickInfo();
    const double s = valueOf (info, params, 3) / 100.0f;
    const double t = valueOf (info, params, 5) / 100.0f;

    frequency = valueOf (info, params, 0);
    sweep = valueOf (info, params, 2);
    // This envelope alone decides when the kick ends; render tests neither the sweep nor the
    // click.
    amplitudeDecayFactor = fallFactor (valueOf (info, params, 1), sampleRate);

    // Style shortens the sweep from a 40 ms to a 6 ms time constant and
    // strengthens the click; Tone opens the click's low-pass from 800 Hz to
    // 9.6 kHz.
    sweepDecayFactor = (float) std::exp (-1.0 / (std::pow (0.15, s) * 0.04 * sampleRate));
    // The click always fades with a 1.5 ms time constant, 72 samples at 48 kHz, so Style and
    // Attack change its level but not its length.
    clickDecayFactor = (float) std::exp (-1.0 / (sampleRate * 0.0015));
    // Style scales the click from a quarter to its full amount: with Attack at 40 % the result is
    // 0.1 at Style 0 and 0.4 at Style 100.
    clickAmount = valueOf (info, params, 4) / 100.0f * (float) (s * 0.75 + 0.25);
    // Coefficient of a one-pole low-pass. Tone at 50 % gives 800 * sqrt(12), about 2.77 kHz, and
    // so about 0.30 at 48 kHz. The exponential form keeps it between 0 and 1 at any positive rate.
    clickFilterCoefficient = (float) (1.0 - std::exp (-kTwoPi * 800.0 * std::pow (12.0, t) / sampleRate));
    // Ranges from 1 to 7, so the body passes through the tanh curve even with Drive at 0, and the
    // divisor on the next line cannot be 0.
    drive = 1.0f + valueOf (info, params, 6) / 100.0f * 6.0f;
    // Brings the peak of a full-scale sine back to 1 after the curve: at a drive of 1 tanh gives
    // 0.762, so the factor is 1.313. More drive thus fattens the wave without raising its peak.
    driveNorm = 1.0f / std::tanh (drive);

    velocity = clampUnit (newVelocity);
    phase = 0.0;
    amplitudeEnvelope = sweepEnvelope = clickEnvelope = 1.0f;
    clickFilterState = 0.0f;
    seed = 45232u;
    active = true;
}

void VaKick::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // Chunk by chunk: the envelopes, the phase and the click's noise filter
    // are recursions and run sample by sample; the sweep's exponential, the
    // sine and the drive curve are functions of those values alone and run
    // four lanes at a time over the chunk (the same floats as one by one).
    const double perSample = 1.0 / sampleRate; // a product per sample rather than a division
    double ph = phase;
    float amp = amplitudeEnvelope, sw = sweepEnvelope, click = clickEnvelope, clickState = clickFilterState;
    uint32_t s0 = seed;
    bool ended = false;

    // A fixed chunk lets the work arrays live on the stack, so render allocates nothing whatever
    // the block size. The last chunk of a block may be shorter.
    constexpr int chunk = 64;
    // The pitch array is reused in place: it holds octaves, then frequency ratios, then phases,
    // then the sine, and finally the driven sine. Each pass below depends on the one before it.
    alignas (16) float pitch[chunk], level[chunk], clicks[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            // Semitones become octaves for the base-2 exponential: a Sweep of 24 at a sweep
            // envelope of 0.5 gives 1, which doubles the frequency.
            pitch[i] = sw * sweep / 12.0f;
            level[i] = amp;
            clicks[i] = click;
            amp *= amplitudeDecayFactor;
            click *= clickDecayFactor;
            sw *= sweepDecayFactor;
            // Shortening n to i + 1 keeps the sample that crossed the limit and makes the later
            // passes skip the rest of the chunk, whose array entries were never filled.
            if (amp < kStopLevel)
            {
                ended = true;
                n = i + 1;
                break;
            }
        }

        fastExp2Block (pitch, n);
        for (int i = 0; i < n; ++i)
        {
            const float f = frequency * pitch[i];
            // The phase moves before it is read, so the first sample is already one increment into
            // the sine.
            wrapPhase (ph, f * perSample);
            pitch[i] = (float) ph;
            // The noise is scaled by the click envelope before the low-pass, not after it, so the
            // filter also rounds off the sudden start of the click.
            clickState += (nextNoise (s0) * clicks[i] - clickState) * clickFilterCoefficient;
            clicks[i] = clickState;
        }

        fastSin2PiBlock (pitch, n);
        // Drive is applied to the full-level sine and the envelope only afterwards. The distortion
        // therefore keeps its shape while the kick fades instead of cleaning up with the level.
        for (int i = 0; i < n; ++i)
            pitch[i] *= drive;
        fastTanhBlock (pitch, n);
        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
        {
            const float body = pitch[i] * driveNorm * level[i];
            out[i] += (clicks[i] * clickAmount * 2.5f + body) * velocity * 0.8f;
        }
    }

    // The cleared state must survive, so the write-back below is skipped. Nothing was written to
    // the buffer past the final sample.
    if (ended)
    {
        clearVoice();
        return;
    }
    // The sweep, the click and its filter die away long before a slow body does and have no stop
    // test, so they are snapped between blocks. The amplitude cannot get that small, as the hit
    // ends at 1e-5.
    snapToZero (sw);
    snapToZero (click);
    snapToZero (clickState);
    phase = ph;
    amplitudeEnvelope = amp;
    sweepEnvelope = sw;
    clickEnvelope = click;
    clickFilterState = clickState;
    seed = s0;
}

//==============================================================================
VaSnare::VaSnare() noexcept
{
    loadDefaults (params, vaSnareInfo());
}

void VaSnare::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The filter keeps its own copy of the rate, which has to be current before trigger calls
    // setCoefficients.
    filter.sampleRate = newSampleRate;
    clearVoice();
}

void VaSnare::reset()
{
    clearVoice();
}

void VaSnare::clearVoice() noexcept
{
    active = false;
    phase1 = phase2 = 0.0;
    bodyEnvelope = noiseEnvelope = bendEnvelope = 0.0f;
    filter.clear();
}

void VaSnare::trigger (float newVelocity)
{
    const auto info = vaSnareInfo();
    const float s = valueOf (info, params, 5) / 100.0f;
    const float t = valueOf (info, params, 4) / 100.0f;

    // Style pulls the second sine from 1.83 down to 1.6 times the first and
    // brings it forward.
    frequency = valueOf (info, params, 0);
    // At Style 50 % the second sine runs at 1.715 times the first, with a level of 0.7 from the
    // next line.
    ratio = 1.83f - s * 0.23f;
    secondSineLevel = s * 0.3f + 0.55f;

    bodyDecayFactor = fallFactor (valueOf (info, params, 1), sampleRate);
    noiseDecayFactor = fallFactor (valueOf (info, params, 3), sampleRate);
    // The bend always falls with a 20 ms time constant, whatever the body decay, so Bend sets how
    // far the pitch drops but not how fast.
    bendDecayFactor = (float) std::exp (-1.0 / (sampleRate * 0.02));
    bend = valueOf (info, params, 6);
    snap = valueOf (info, params, 2) / 100.0f;

    // Tone moves the noise high-pass over three octaves, from 1 kHz to 8 kHz, with about 2.83 kHz
    // in the middle.
    filter.setCoefficients (1000.0f * std::pow (8.0f, t), 0.707f);
    filter.clear();

    phase1 = 0.0;
    // A quarter cycle puts the second sine near its peak on the first sample, so the body starts
    // with a step instead of rising from 0.
    phase2 = 0.25;
    velocity = clampUnit (newVelocity);
    bodyEnvelope = noiseEnvelope = bendEnvelope = 1.0f;
    seed = 23130u;
    active = true;
}

void VaSnare::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const double perSample = 1.0 / sampleRate; // a product per sample rather than a division
    double p1 = phase1, p2 = phase2;
    float body = bodyEnvelope, noiseEnv = noiseEnvelope, bendEnv = bendEnvelope;
    auto hp = filter;
    uint32_t s0 = seed;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        // The bend is turned from semitones into octaves: 12 semitones at an envelope of 1 start
        // both sines an octave high. The second sine is derived from f, so the ratio between them
        // holds during the bend.
        const double f = frequency * fastExp2 (bendEnv * bend / 12.0f);
        wrapPhase (p1, f * perSample);
        wrapPhase (p2, f * ratio * perSample);

        const float h = hp.processHighPass (nextNoise (s0));
        // Snappy scales the noise but not its envelope. At 0 the noise is silent, yet its envelope
        // still counts in the stop test below.
        const float noisePart = noiseEnv * h * snap * 1.8f;
        const float bodyPart = (fastSin2Pi ((float) p2) * secondSineLevel + fastSin2Pi ((float) p1)) * body * 0.55f;

        body *= bodyDecayFactor;
        noiseEnv *= noiseDecayFactor;
        bendEnv *= bendDecayFactor;

        buffer[i] += (noisePart + bodyPart) * velocity * 0.75f;
        // Both envelopes must be below the limit, so the longer decay sets the length: 300 ms for
        // the body and 600 ms for the noise end after about 1 s.
        if (body < kStopLevel && noiseEnv < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    if (ended)
    {
        clearVoice();
        return;
    }
    // One envelope can shrink far below the limit while the other still sounds, so both are
    // snapped, along with the bend, which is not tested at all.
    snapToZero (body);
    snapToZero (noiseEnv);
    snapToZero (bendEnv);
    hp.snapToZero();
    phase1 = p1;
    phase2 = p2;
    bodyEnvelope = body;
    noiseEnvelope = noiseEnv;
    bendEnvelope = bendEnv;
    filter = hp;
    seed = s0;
}

//==============================================================================
namespace
{

/** The six square frequencies of the hat at 100 % tuning, in Hz: the
    inharmonic cluster of the classic six-oscillator metal circuit. */
constexpr float kHatSquares[6] { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };

} // namespace

VaHat::VaHat() noexcept
{
    loadDefaults (params, vaHatInfo());
}

void VaHat::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // All three filters need the rate before trigger sets their coefficients.
    bandPassA.sampleRate = bandPassB.sampleRate = highPassC.sampleRate = newSampleRate;
    clearVoice();
}

void VaHat::reset()
{
    clearVoice();
}

void VaHat::clearVoice() noexcept
{
    active = false;
    envelope = 0.0f;
    phase.fill (0.0f);
    bandPassA.clear();
    bandPassB.clear();
    highPassC.clear();
}

void VaHat::trigger (float newVelocity)
{
    const auto info = vaHatInfo();
    const float k = valueOf (info, params, 0) / 100.0f;
    const float t = valueOf (info, params, 2) / 100.0f;

    for (size_t j = 0; j < 6; ++j)
    {
        // The cap keeps each square below half the sample rate and its increment well within the
        // single subtraction of wrapPhase. At 48 kHz the highest one, 800 Hz at 200 % tuning, is
        // at 0.033 and far from the cap.
        increment[j] = std::min ((float) (k * kHatSquares[j] / sampleRate), 0.45f);
        // Start phases of 0, 0.13 and so on up to 0.65 keep the six squares from switching
        // together at the start, and make the attack the same on each hit.
        phase[j] = 0.13f * (float) j;
    }

    // Tone moves all three filters together over 0.625..1.6 times their
    // centre; the level compensation keeps the loudness about even.
    const float x = std::pow (1.6f, t * 2.0f - 1.0f);
    bandPassA.setCoefficients (3440.0f * x, 2.5f);
    bandPassB.setCoefficients (7100.0f * x, 2.5f);
    highPassC.setCoefficients (5000.0f * x, 0.707f);
    bandPassA.clear();
    bandPassB.clear();
    highPassC.clear();
    // Higher filter settings are turned down and lower ones up: x = 1.6 gives about 0.79, x =
    // 0.625 about 1.26.
    levelCompensation = 1.0f / std::sqrt (x);

    noise = valueOf (info, params, 3) / 100.0f;
    decayFactor = fallFactor (valueOf (info, params, 1), sampleRate);
    velocity = clampUnit (newVelocity);
    envelope = 1.0f;
    seed = 19061u;
    active = true;
}

void VaHat::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // The phases and filters are copied for the loop and stored back only if the hit goes on.
    // State added to this voice later needs both steps.
    auto ph = phase;
    const auto inc = increment;
    auto a = bandPassA, b = bandPassB, c = highPassC;
    float env = envelope;
    uint32_t s0 = seed;
    // Dividing by 6 turns the sum of the squares into an average, and Noise crossfades it with the
    // noise: at 10 % each square gets 0.15 and the noise 0.06.
    const float squareShare = (1.0f - noise) / 6.0f;
    const float noiseShare = noise * 0.6f;
    const float outGain = velocity * 1.9f * levelCompensation;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        float m = 0.0f;
        for (size_t j = 0; j < 6; ++j)
        {
            // Phase and increment both go to polyBlepSquare, because the width of the smoothing
            // around each edge depends on how far the phase moves per sample.
            wrapPhase (ph[j], inc[j]);
            m += polyBlepSquare (ph[j], inc[j]);
        }
        const float u = squareShare * m + nextNoise (s0) * noiseShare;
        // The two band-passes work side by side on the same input and are summed; the high-pass
        // then takes the sum.
        const float y = a.processBandPass (u) + b.processBandPass (u);
        // The envelope comes after the filters, so their ringing fades with the hit and cannot
        // outlast it.
        buffer[i] += c.processHighPass (y) * env * outGain;

        env *= decayFactor;
        if (env < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    if (ended)
    {
        clearVoice();
        return;
    }
    a.snapToZero();
    b.snapToZero();
    c.snapToZero();
    phase = ph;
    bandPassA = a;
    bandPassB = b;
    highPassC = c;
    envelope = env;
    seed = s0;
}

//==============================================================================
VaClap::VaClap() noexcept
{
    loadDefaults (params, vaClapInfo());
}

void VaClap::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    filter.sampleRate = newSampleRate;
    clearVoice();
}

void VaClap::reset()
{
    clearVoice();
}

void VaClap::clearVoice() noexcept
{
    active = false;
    sampleCounter = 0;
    tailEnvelope = 0.0f;
    filter.clear();
}

void VaClap::trigger (float newVelocity)
{
    const auto info = vaClapInfo();
    // The clamp guarantees at least one clap, which keeps tailStart in render from going negative;
    // the counter would then never meet it and the tail would not start.
    clapCount = std::clamp (roundHalfAway (valueOf (info, params, 1)), 1, 5);
    // Spacing is at least 5 ms and a burst lasts 4 ms, so claps do not overlap: at 48 kHz that is
    // 240 samples or more against 192.
    spacing = (int) (valueOf (info, params, 2) * 0.001 * sampleRate);
    burstLength = (int) (sampleRate * 0.004);

    tailDecayFactor = fallFactor (valueOf (info, params, 0), sampleRate);
    reverbLevel = valueOf (info, params, 4) / 100.0f;

    // Tone sweeps the band-pass from 700 Hz to 2520 Hz, with about 1.33 kHz at 50 %.
    filter.setCoefficients (700.0f * std::pow (3.6f, valueOf (info, params, 3) / 100.0f), 1.6f);
    filter.clear();

    velocity = clampUnit (newVelocity);
    sampleCounter = 0;
    // The tail stays at 0 until the counter reaches the last clap in render, where it is set to
    // the reverb level.
    tailEnvelope = 0.0f;
    seed = 49577u;
    active = true;
}

void VaClap::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // Each clap is a 4 ms falling ramp at the start of its spacing; the tail
    // starts with the last clap.
    const int claps = clapCount * spacing;
    // With 3 claps 10 ms apart at 48 kHz the spacing is 480: bursts start at samples 0, 480 and
    // 960, the tail starts at 960, and claps is 1440.
    const int tailStart = (clapCount - 1) * spacing;
    // A very low rate could truncate the spacing to 0, and the remainder below must not divide by
    // 0.
    const int period = std::max (spacing, 1);
    const float rampStep = 1.0f / (float) std::max (burstLength, 1);
    int c = sampleCounter;
    float tail = tailEnvelope;
    auto bp = filter;
    uint32_t s0 = seed;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        float burst = 0.0f;
        if (c < claps)
        {
            // The position inside the current spacing. It comes from the running counter, so a
            // burst cut by a block boundary carries on in the next block.
            const int j = c % period;
            if (j < burstLength)
                burst = 1.0f - (float) j * rampStep;
        }

        // The counter rises by one per sample and is kept between blocks, so it meets tailStart
        // exactly once per hit. The decay starts on the sample after.
        if (c == tailStart)
            tail = reverbLevel;
        else if (c > tailStart)
            tail *= tailDecayFactor;

        const float b = bp.processBandPass (nextNoise (s0));
        // Bursts and tail are just gains on one filtered noise stream, so the tail continues the
        // last clap without a change of colour.
        buffer[i] += (tail + burst) * b * velocity * 1.6f;

        // The tail is 0 before the last clap, so without the counter test the hit would end on its
        // first sample. With Reverb at 0 it ends at sample claps + 1.
        if (c > claps && tail < kStopLevel)
        {
            ended = true;
            break;
        }
        ++c;
    }

    if (ended)
    {
        clearVoice();
        return;
    }
    // A short or silent tail can already be tiny while the clap spacing is still running, since
    // the stop test waits for the counter.
    snapToZero (tail);
    bp.snapToZero();
    sampleCounter = c;
    tailEnvelope = tail;
    filter = bp;
    seed = s0;
}

//==============================================================================
VaBell::VaBell() noexcept
{
    loadDefaults (params, vaBellInfo());
}

void VaBell::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    filter.sampleRate = newSampleRate;
    clearVoice();
}

void VaBell::reset()
{
    clearVoice();
}

void VaBell::clearVoice() noexcept
{
    active = false;
    envelopeA = envelopeB = 0.0f;
    phase1 = phase2 = 0.0f;
    filter.clear();
}

void VaBell::trigger (float newVelocity)
{
    const auto info = vaBellInfo();
    const float k = valueOf (info, params, 0) / 100.0f;
    const float detune = valueOf (info, params, 3) / 100.0f;
    const float t = valueOf (info, params, 2) / 100.0f;

    // The classic 540 / 800 Hz pair; Detune moves the upper square by up to
    // 20 %, Tone the band-pass an octave either way around 2.6 kHz.
    increment1 = std::min ((float) (k * 540.0f / sampleRate), 0.45f);
    // At 100 % pitch the upper square lies at 640 Hz for Detune -100, 800 Hz for 0 and 960 Hz for
    // 100. The cap keeps it below half the sample rate.
    increment2 = std::min ((float) ((detune * 0.2f + 1.0f) * k * 800.0f / sampleRate), 0.45f);
    // The centre is scaled by the pitch as well, so the filter follows the tuning and the tone
    // colour stays similar: 1.3 to 5.2 kHz at 100 % pitch, twice that at 200 %.
    filter.setCoefficients (k * 2600.0f * std::exp2 (t * 2.0f - 1.0f), 1.4f);
    filter.clear();

    // The first envelope is a fixed 35 ms strike and the second the ring set by Decay. Their sum
    // gives a fall that is steep at first and then slow.
    decayFactorA = fallFactor (35.0, sampleRate);
    decayFactorB = fallFactor (valueOf (info, params, 1), sampleRate);
    velocity = clampUnit (newVelocity);
    // The two starting levels add up to 1, so changing the balance between strike and ring should
    // keep that sum to leave the peak level alone.
    envelopeA = 0.6f;
    envelopeB = 0.4f;
    phase1 = 0.0f;
    // The offset keeps the two squares from switching on the same sample at the start of the hit.
    phase2 = 0.3f;
    active = true;
}

void VaBell::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    float p1 = phase1, p2 = phase2, envA = envelopeA, envB = envelopeB;
    auto bp = filter;
    const float outGain = velocity * 0.55f;
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        wrapPhase (p1, increment1);
        wrapPhase (p2, increment2);
        // Halving the sum keeps the pair within the range of a single square, whatever their
        // phases.
        const float x = (polyBlepSquare (p1, increment1) + polyBlepSquare (p2, increment2)) * 0.5f;
        buffer[i] += bp.processBandPass (x) * (envA + envB) * outGain;

        envA *= decayFactorA;
        envB *= decayFactorB;
        // Decay is at least 50 ms, so the ring outlasts the 35 ms strike and sets the end.
        // Starting from 0.4 it takes about 1.53 decay times: roughly 307 ms for a Decay of 200 ms.
        if (envA + envB < kStopLevel)
        {
            ended = true;
            break;
        }
    }

    if (ended)
    {
        clearVoice();
        return;
    }
    // The strike envelope goes on shrinking far below the limit while the ring sounds, so it is
    // snapped. The ring needs no such step, because the hit ends when it reaches the limit.
    snapToZero (envA);
    bp.snapToZero();
    phase1 = p1;
    phase2 = p2;
    envelopeA = envA;
    envelopeB = envB;
    filter = bp;
}

} // namespace veldo
