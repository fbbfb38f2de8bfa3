// The IN family: three pitched instrument models. in_tine is additive (two
// decaying sines and a noise click) into a tanh pickup curve; in_pan is
// modal (a noise strike into ResonatorBank, the shared five-mode band-pass
// bank); in_cord is a Karplus-Strong string whose loop delay is tuned for the
// phase delay of its damping filter and its stiffness all-passes. Every
// coefficient, the pluck's excitation included, is computed in trigger;
// render runs additions, multiplications, the fast sine and tanh. Noise is
// reseeded from a fixed value at every trigger, and the ringing state is
// cleared once a hit has ended, so every hit of the same settings after the
// last one has ended is the same.

#include "InstrumentModels.h"

#include "machines/dsp/FastMath4.h"
#include "machines/dsp/FastSin2Pi.h"
#include "machines/dsp/FastTanh.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

constexpr double kTwoPi = 6.283185307179586;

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

/** The per-sample factor of a 60 dB fall over seconds, for at least one sample. */
float fallFactor (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-6.9078 / std::max (1.0, seconds * sampleRate));
}

/** 1 - exp(-2 pi f / rate): the coefficient of a one-pole low-pass at f Hz. */
float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-kTwoPi * hz / sampleRate));
}

} // namespace

MachineInfo inTineInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("hard", "Hammer", "HARD", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 100.0f, 10000.0f, Curve::exponential));
    addParam (info, makeParam ("bell", "Bell", "BELL", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bark", "Bark", "BARK", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("trem", "Tremolo", "TREM", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("rate", "Rate", "RATE", 0.55f, ParamUnit::Hertz, 1.0f, 12.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createInTine()
{
    return std::make_unique<InTine>();
}

MachineInfo inPanInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.38f, ParamUnit::Time, 200.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("hard", "Hardness", "HARD", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    // At 100 % the modes take the handpan ratios; at 0 they are harmonic.
    addParam (info, makeParam ("tune", "Tune", "TUNE", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pos", "Position", "POS", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("damp", "Damping", "DAMP", 0.35f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createInPan()
{
    return std::make_unique<InPan>();
}

MachineInfo inCordInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 100.0f, 15000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damping", "DAMP", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    // The pick point as a share of the period: 5 % near the bridge to the middle.
    addParam (info, makeParam ("pos", "Position", "POS", 0.3f, ParamUnit::Percent, 5.0f, 50.0f));
    addParam (info, makeParam ("hard", "Hardness", "HARD", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("stif", "Stiffness", "STIF", 0.1f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createInCord()
{
    return std::make_unique<InCord>();
}

//==============================================================================
InTine::InTine() noexcept
{
    loadDefaults (params, inTineInfo());
}

void InTine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    dcCoefficient = onePoleCoefficient (20.0, sampleRate);
    reset();
}

void InTine::reset()
{
    active = false;
    fundamentalAmplitude = bellAmplitude = clickAmplitude = 0.0f;
    fundamentalPhase = bellPhase = 0.0;
    tremoloPhase = 0.0f;
    dcState = 0.0f;
}

void InTine::trigger (float velocity)
{
    const auto info = inTineInfo();
    const float v = clampUnit (velocity);
    const float h = valueOf (info, params, 1) / 100.0f;
    const double decaySeconds = valueOf (info, params, 2) * 0.001;

    frequency = valueOf (info, params, 0);
    fundamentalDecayFactor = fallFactor (decaySeconds, sampleRate);
    bellDecayFactor = fallFactor (decaySeconds * 0.125, sampleRate);
    clickDecayFactor = fallFactor (0.004, sampleRate);

    // A harder, louder hammer brings out the bell partial and the click.
    fundamentalAmplitude = v;
    bellAmplitude = valueOf (info, params, 3) * v * 0.01f * ((v * 0.6f + 0.4f) * h * 0.75f + 0.25f) * 0.8f;
    clickAmplitude = v * h * 0.12f;

    bark = valueOf (info, params, 4) / 100.0f * (v * 0.5f + 0.5f);
    tremoloDepth = valueOf (info, params, 5) / 100.0f;
    tremoloIncrement = (float) (valueOf (info, params, 6) / sampleRate);

    seed = 28981u;
    fundamentalPhase = bellPhase = 0.0; // the tremolo and the DC filter run on
    active = true;
}

void InTine::render (float* buffer, int numSamples)
{
    if (!active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    // The bell partial is left out where it would fold over Nyquist.
    if (6.267 * frequency < 0.45 * sampleRate)
        renderBlock<true> (buffer, numSamples);
    else
        renderBlock<false> (buffer, numSamples);
}

template <bool withBell>
void InTine::renderBlock (float* buffer, int numSamples) noexcept
{
    constexpr float inverseTanhNorm = 1.0f / 0.88535165f; // 1 / tanh(1.4): the pickup curve reads 1 at an input of 1
    const double fundamentalIncrement = frequency / sampleRate;
    const double bellIncrement = 6.267 * frequency / sampleRate;
    double fp = fundamentalPhase, bp = bellPhase;
    float fa = fundamentalAmplitude, ba = bellAmplitude, ca = clickAmplitude;
    float dc = dcState, tp = tremoloPhase;
    uint32_t s0 = seed;
    bool ended = false;

    // Chunk by chunk: the phases, envelopes, noise and the DC filter are
    // recursions and run sample by sample; the sines and the pickup curve
    // are functions of those values alone and run four lanes at a time over
    // the chunk (the same floats as one by one).
    constexpr int chunk = 64;
    alignas (16) float fundamental[chunk], bell[chunk], tremolo[chunk], click[chunk], fundamentalLevel[chunk], bellLevel[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            fp += fundamentalIncrement;
            if (fp >= 1.0)
                fp -= 1.0;
            bp += bellIncrement;
            if (bp >= 1.0)
                bp -= 1.0;
            fundamental[i] = (float) fp;
            bell[i] = (float) bp;
            fundamentalLevel[i] = fa;
            bellLevel[i] = ba;
            click[i] = nextNoise (s0) * ca;
            fa *= fundamentalDecayFactor;
            ba *= bellDecayFactor;
            ca *= clickDecayFactor;
            tp += tremoloIncrement;
            if (tp >= 1.0f)
                tp -= 1.0f;
            tremolo[i] = tp;
            if (fa < 1.0e-5f && ba < 1.0e-5f && ca < 1.0e-5f)
            {
                ended = true;
                n = i + 1;
                break;
            }
        }

        fastSin2PiBlock (fundamental, n);
        if constexpr (withBell)
            fastSin2PiBlock (bell, n);
        fastSin2PiBlock (tremolo, n);
        for (int i = 0; i < n; ++i)
        {
            float s = fundamental[i] * fundamentalLevel[i] + click[i];
            if constexpr (withBell)
                s += bell[i] * bellLevel[i];
            // The pickup: tanh saturation, with a squared term for the even
            // harmonics of a tine swinging off the pickup's centre.
            fundamental[i] = (bark * 0.8f * s * s + s) * 1.4f;
        }
        fastTanhBlock (fundamental, n);

        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
        {
            const float y = fundamental[i] * inverseTanhNorm;
            dc += (y - dc) * dcCoefficient;
            const float gain = 1.0f - (tremolo[i] + 1.0f) * tremoloDepth * 0.5f;
            out[i] += gain * (y - dc) * 0.42f;
        }
    }

    fundamentalPhase = fp;
    bellPhase = bp;
    tremoloPhase = tp;
    seed = s0;
    if (ended)
    {
        // The hit is over: nothing of it is left for the next one.
        active = false;
        fundamentalAmplitude = bellAmplitude = clickAmplitude = 0.0f;
        dcState = 0.0f;
        return;
    }
    snapToZero (dc);
    fundamentalAmplitude = fa;
    bellAmplitude = ba;
    clickAmplitude = ca;
    dcState = dc;
}

//==============================================================================
InPan::InPan() noexcept
{
    loadDefaults (params, inPanInfo());
}

void InPan::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    bank.prepare (newSampleRate);
    clearVoice();
}

void InPan::reset()
{
    clearVoice();
}

void InPan::clearVoice() noexcept
{
    bank.clear();
    strikeLevel = 0.0f;
    lowState1 = lowState2 = 0.0f;
    outputPeak = 0.0f;
    active = false;
}

void InPan::trigger (float velocity)
{
    const auto info = inPanInfo();
    const float hard = valueOf (info, params, 2) / 100.0f;

    // Without clearing the states, so that a retrigger retunes the ringing
    // bank instead of silencing it.
    bank.setup (valueOf (info, params, 0), kHandpanModes, valueOf (info, params, 3) / 100.0f, valueOf (info, params, 1) / 1000.0f, valueOf (info, params, 5) / 100.0f, valueOf (info, params, 4) / 100.0f, false);

    // A soft strike lasts 6 ms and is dark (120 Hz); a hard one 0.4 ms and
    // bright (12 kHz).
    strikeLevel = clampUnit (velocity);
    strikeDecayFactor = (float) std::exp (-1.0 / std::max (1.0, std::pow (1.0 / 15.0, (double) hard) * 6.0 * 0.001 * sampleRate));
    lowCoefficient = onePoleCoefficient (120.0 * std::pow (100.0, (double) hard), sampleRate);
    seed = 39441u;
    outputPeak = 1.0f;
    active = true;
}

void InPan::render (float* buffer, int numSamples)
{
    if (!active)
        return;
    jassert (buffer != nullptr || numSamples < 1);

    float level = strikeLevel, low1 = lowState1, low2 = lowState2, pk = outputPeak;
    uint32_t s0 = seed;
    auto modes = bank;

    // Chunk by chunk: the strike and its low-passes, the bank over the chunk
    // (ResonatorBank::processBlock), then the output and its peak.
    constexpr int chunk = 64;
    alignas (16) float strike[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            float x = 0.0f;
            if (level > 1.0e-6f)
            {
                x = nextNoise (s0) * level;
                level *= strikeDecayFactor;
            }
            low1 += (x - low1) * lowCoefficient;
            low2 += (low1 - low2) * lowCoefficient;
            strike[i] = low2;
        }
        modes.processBlock (strike, strike, n);
        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
        {
            const float y = strike[i] * 6.0f;
            out[i] += y;
            pk = std::max (pk * 0.9995f, std::abs (y));
        }
    }

    seed = s0;
    if (pk < 1.0e-5f && level < 1.0e-6f)
    {
        clearVoice();
        return;
    }
    snapToZero (low1);
    snapToZero (low2);
    modes.snapToZero();
    bank = modes;
    strikeLevel = level;
    lowState1 = low1;
    lowState2 = low2;
    outputPeak = pk;
}

//==============================================================================
InCord::InCord() noexcept
{
    loadDefaults (params, inCordInfo());
}

void InCord::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Long enough for one period at 20 Hz with room for the interpolation.
    const auto length = (size_t) (sampleRate / 20.0) + 16;
    line.assign (length, 0.0f);
    excitation.assign (length, 0.0f);
    scratch.assign (length, 0.0f);
    clearVoice();
}

void InCord::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    clearVoice();
}

void InCord::clearVoice() noexcept
{
    writeIndex = 0;
    loopFilterState = 0.0f;
    outputPeak = 0.0f;
    excitationIndex = excitationLength = 0;
    allPassX1.fill (0.0f);
    allPassY1.fill (0.0f);
    active = false;
}

void InCord::trigger (float velocity)
{
    if (line.empty())
        return;

    const auto info = inCordInfo();
    const double f = valueOf (info, params, 0);
    const double decaySeconds = valueOf (info, params, 1) / 1000.0;
    const float damp = valueOf (info, params, 2) / 100.0f;
    const float hard = valueOf (info, params, 4) / 100.0f;
    const int length = (int) line.size();

    const float c = 1.0f - damp * 0.9f;
    const float a = -0.6f * valueOf (info, params, 5) / 100.0f;
    loopFilterCoefficient = c;
    allPassCoefficient = a;

    // Tuning: the loop's period is the line delay plus the phase delays at f
    // of the one-pole filter (about (1 - c) / c samples at low frequencies)
    // and of the four all-passes (a = 0 makes each a one-sample delay).
    const double w = kTwoPi * f / sampleRate;
    const double aa = (double) a * a;
    double p = std::atan2 (std::sin (w) * (aa - 1.0), std::cos (w) * (aa + 1.0) + 2.0 * a) / -w;
    if (!std::isfinite (4.0 * p))
        p = 0.0;
    const double wanted = sampleRate / f - (1.0 - c) / c - 4.0 * p;
    delay = (float) std::max (std::min (wanted, (double) (length - 4)), 2.0);

    // The loop falls 60 dB (a factor 1000) over the decay time.
    loopGain = (float) std::pow (10.0, -3.0 / std::max (1.0, decaySeconds * f));

    // One period of noise, low-passed by the hardness, less its mean; the
    // pick comb (the same noise delayed by the pick offset, taken away)
    // removes the harmonics that have a node at the pick position.
    const int n = std::min (length, (int) delay);
    const int pick = std::max ((int) (valueOf (info, params, 3) * (float) n * 0.01f), 1);
    const float smoothing = hard * 0.92f + 0.08f;
    seed = 49363u;
    float y = 0.0f, sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        y += (nextNoise (seed) - y) * smoothing;
        scratch[(size_t) i] = y;
        sum += y;
    }
    const float mean = sum / (float) std::max (n, 1);
    const float amplitude = (1.6f - hard * 0.8f) * clampUnit (velocity);
    for (int i = 0; i < n; ++i)
    {
        const float delayed = i >= pick ? scratch[(size_t) (i - pick)] - mean : 0.0f;
        excitation[(size_t) i] = (scratch[(size_t) i] - mean - delayed) * amplitude;
    }

    excitationLength = (uint64_t) n;
    excitationIndex = 0;
    outputPeak = 1.0f;
    active = true;
}

void InCord::render (float* buffer, int numSamples)
{
    if (!active || line.empty())
        return;
    jassert (buffer != nullptr || numSamples < 1);

    const int length = (int) line.size();
    const float c = loopFilterCoefficient, a = allPassCoefficient, g = loopGain, d = delay;
    float* const ring = line.data();
    const float* const pluck = excitation.data();
    int w = writeIndex;
    float state = loopFilterState, pk = outputPeak;
    auto x1 = allPassX1, y1 = allPassY1;
    uint64_t fed = excitationIndex;
    const uint64_t toFeed = excitationLength;

    for (int i = 0; i < numSamples; ++i)
    {
        // Linear interpolation at the fractional delay. When the position
        // rounds up onto the line's end it wraps to its start.
        float position = (float) w - d;
        if (position < 0.0f)
            position += (float) length;
        int i0 = (int) position;
        const float frac = position - (float) i0;
        if (i0 >= length)
            i0 -= length;
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        const float s = ring[i0] + (ring[i1] - ring[i0]) * frac;

        state += (s - state) * c;

        // Four first-order all-passes (a + z^-1) / (1 + a z^-1): stiffness.
        float x = state;
        for (size_t k = 0; k < 4; ++k)
        {
            const float yk = a * x + x1[k] - a * y1[k];
            x1[k] = x;
            y1[k] = yk;
            x = yk;
        }

        float v = x * g;
        if (fed < toFeed)
            v += pluck[fed++];

        ring[w] = v;
        if (++w >= length)
            w = 0;
        buffer[i] += v * 0.42f;
        pk = std::max (pk * 0.9995f, std::abs (v));
    }

    if (pk < 1.0e-5f && fed >= toFeed)
    {
        // The string has died away: start the next hit from a still string.
        std::fill (line.begin(), line.end(), 0.0f);
        clearVoice();
        return;
    }
    snapToZero (state);
    for (size_t k = 0; k < 4; ++k)
    {
        snapToZero (x1[k]);
        snapToZero (y1[k]);
    }
    writeIndex = w;
    loopFilterState = state;
    allPassX1 = x1;
    allPassY1 = y1;
    excitationIndex = fed;
    outputPeak = pk;
}

} // namespace veldo
