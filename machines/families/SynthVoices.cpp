// The SY family's four subtractive voices. Oscillators are polyBLEP saws and
// pulses (two-sample polynomial corrections at each jump) with increments
// capped at 0.45 cycles per sample; every voice shares SyEnvelope, a linear
// attack and a 60 dB-per-decay-time exponential fall that ends the note below
// 1e-5. Parameters are converted in trigger only; render picks its loop once
// per block (noise on or off, sub on or off, the duo's two waves) so the
// sample loops hold no mode branches. Only sy_chip's pitch needs exp2 per
// sample, because its arpeggio and sweep move the pitch every sample.

#include "SynthVoices.h"

#include "machines/dsp/FastMath4.h"
#include "machines/dsp/Noise.h"
#include "machines/dsp/PolyBlep.h"
#include "machines/dsp/SnapToZero.h"

#include <algorithm>
#include <cmath>

namespace veldo
{
namespace
{

constexpr float kMaxIncrement = 0.45f; ///< cycles per sample, below Nyquist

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

/** An integer parameter: its value to the nearest integer (halves away from
    zero), limited to lo..hi. */
template <size_t N>
int integerOf (const MachineInfo& info, const std::array<float, N>& params, int i, int lo, int hi) noexcept
{
    return std::clamp (roundHalfAway (valueOf (info, params, i)), lo, hi);
}

float cappedIncrement (float frequency, double sampleRate) noexcept
{
    return std::min ((float) (frequency / sampleRate), kMaxIncrement);
}

void wrapPhase (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

/** Semitone offsets of the four chord notes, by Chord value - 1. */
constexpr int kChords[11][4] {
    { 0, 4, 7, 12 }, // major
    { 0, 3, 7, 12 }, // minor
    { 0, 2, 7, 12 }, // sus2
    { 0, 5, 7, 12 }, // sus4
    { 0, 4, 7, 10 }, // dominant seventh
    { 0, 3, 7, 10 }, // minor seventh
    { 0, 4, 7, 11 }, // major seventh
    { 0, 7, 12, 19 }, // fifths
    { 0, 12, 19, 24 }, // octaves and fifth
    { 0, 3, 6, 9 }, // diminished seventh
    { 0, 4, 8, 12 }, // augmented
};

/** Semitone offsets of the four arpeggio steps, by Arp value. */
constexpr int kArpeggios[7][4] {
    { 0, 0, 0, 0 },
    { 0, 12, 0, 12 },
    { 0, 4, 7, 12 },
    { 0, 3, 7, 12 },
    { 0, 7, 0, 7 },
    { 0, 4, 7, 11 },
    { 0, 12, 24, 12 },
};

} // namespace

//==============================================================================
void SyEnvelope::start (double sampleRate, float attackSeconds, float decaySeconds) noexcept
{
    attackStep = (float) (1.0 / std::max (1.0, sampleRate * attackSeconds));
    decayFactor = (float) std::exp (-6.9077554 / std::max (1.0, sampleRate * decaySeconds));
    attacking = true;
    active = true;
}

// Detune is in cents and shows as a plain number; the integer choices (chord,
// voices, waves, interval) move in whole steps across their ranges.

MachineInfo syChordInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("chord", "Chord", "CHRD", 0.0f, ParamUnit::Integer, 1.0f, 11.0f, Curve::linear, 10));
    addParam (info, makeParam ("voices", "Voices", "VOIC", 1.0f, ParamUnit::Integer, 1.0f, 4.0f, Curve::linear, 3));
    addParam (info, makeParam ("inv", "Inversion", "INV", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    addParam (info, makeParam ("wave", "Wave", "WAVE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("detune", "Detune", "DETN", 0.2f, ParamUnit::Number, 0.0f, 50.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.05f, ParamUnit::Time, 0.1f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.55f, ParamUnit::Time, 5.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyChord()
{
    return std::make_unique<SyChord>();
}

MachineInfo syChipInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 30.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("duty", "Duty", "DUTY", 0.5f, ParamUnit::Percent, 5.0f, 50.0f));
    addParam (info, makeParam ("arp", "Arp", "ARP", 0.0f, ParamUnit::Integer, 0.0f, 6.0f, Curve::linear, 6));
    addParam (info, makeParam ("rate", "Rate", "RATE", 0.6f, ParamUnit::Hertz, 5.0f, 60.0f, Curve::exponential));
    addParam (info, makeParam ("noise", "Noise", "NOISE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("sweep", "Sweep", "SWEEP", 0.5f, ParamUnit::Semitones, -24.0f, 24.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 5.0f, 4000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyChip()
{
    return std::make_unique<SyChip>();
}

MachineInfo syMonoInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("saw", "Saw", "SAW", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pulse", "Pulse", "PULS", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pw", "Width", "PW", 1.0f, ParamUnit::Percent, 5.0f, 50.0f));
    addParam (info, makeParam ("sub", "Sub", "SUB", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("subm", "Sub Mode", "SUBM", 0.0f, ParamUnit::Integer, 0.0f, 2.0f, Curve::linear, 2));
    addParam (info, makeParam ("noise", "Noise", "NOISE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.6f, ParamUnit::Time, 5.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyMono()
{
    return std::make_unique<SyMono>();
}

MachineInfo syDuoInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("wav1", "Wave 1", "WAV1", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    addParam (info, makeParam ("wav2", "Wave 2", "WAV2", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    // Semitones -12..24 in 36 whole steps; the default, a third of the way up, is unison.
    addParam (info, makeParam ("intv", "Interval", "INTV", 0.3333333f, ParamUnit::Integer, -12.0f, 24.0f, Curve::linear, 36));
    addParam (info, makeParam ("detune", "Detune", "DETN", 0.2f, ParamUnit::Number, 0.0f, 50.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.0f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.6f, ParamUnit::Time, 5.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyDuo()
{
    return std::make_unique<SyDuo>();
}

//==============================================================================
SyChord::SyChord() noexcept
{
    loadDefaults (params, syChordInfo());
}

void SyChord::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SyChord::reset()
{
    envelope.clear();
    phase.fill (0.0f);
}

void SyChord::trigger (float velocity)
{
    const auto info = syChordInfo();
    const int row = integerOf (info, params, 1, 1, 11) - 1;
    voiceCount = integerOf (info, params, 2, 1, 4);
    const int inversion = integerOf (info, params, 3, 0, 3);
    const float pitch = valueOf (info, params, 0);
    const float detuneCents = valueOf (info, params, 5);

    // Every note is tuned, whatever the voice count; the detune spreads the
    // four notes evenly over -Detune..+Detune cents, the inversion lifts the
    // lowest notes by an octave.
    for (int k = 0; k < 4; ++k)
    {
        const int semitones = kChords[row][k] + (k < inversion ? 12 : 0);
        const float spread = ((float) k - 1.5f) / 1.5f * detuneCents / 1200.0f;
        const float frequency = pitch * std::exp2 ((float) semitones / 12.0f + spread);
        increment[(size_t) k] = cappedIncrement (frequency, sampleRate);
        phase[(size_t) k] = (float) k * 0.25f;
    }

    waveBlend = valueOf (info, params, 4) / 100.0f;
    gain = clampUnit (velocity) * 0.55f / std::sqrt ((float) voiceCount);
    envelope.start (sampleRate, valueOf (info, params, 6) * 0.001f, valueOf (info, params, 7) * 0.001f);
}

void SyChord::render (float* buffer, int numSamples)
{
    if (!envelope.active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    auto env = envelope;
    auto ph = phase;
    const auto inc = increment;
    const int count = std::clamp (voiceCount, 0, (int) ph.size());
    const float blend = waveBlend;
    const float sawShare = 1.0f - blend;
    bool ended = false;

    // Chunk by chunk: the phases and the envelope run sample by sample, then
    // each note's saw and square over the chunk, four lanes at a time, with
    // the same floats as one sample at a time.
    constexpr int chunk = 64;
    alignas (16) float phases[4][chunk], sum[chunk], level[chunk];
    for (int start = 0; start < numSamples && !ended; start += chunk)
    {
        int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < count; ++k)
            {
                wrapPhase (ph[(size_t) k], inc[(size_t) k]);
                phases[k][i] = ph[(size_t) k];
            }
            env.step();
            level[i] = env.level;
            if (!env.active)
            {
                ended = true;
                n = i + 1;
                break;
            }
        }

        std::fill (sum, sum + n, 0.0f);
        for (int k = 0; k < count; ++k)
        {
            const float d = inc[(size_t) k];
            const float* p = phases[k];
            int i = 0;
#if VELDO_HAS_FLOAT4
            for (; i + 4 <= n; i += 4)
            {
                const Float4 q = load4 (p + i);
                const Float4 saw = polyBlepSaw4 (q, d);
                const Float4 square = polyBlepPulse4 (q, d, 0.5f);
                store4 (sum + i, load4 (sum + i) + (square * blend + saw * sawShare));
            }
#endif
            for (; i < n; ++i)
            {
                const float saw = polyBlepSaw (p[i], d);
                const float square = polyBlepPulse (p[i], d, 0.5f);
                sum[i] += square * blend + saw * sawShare;
            }
        }

        float* out = buffer + start;
        for (int i = 0; i < n; ++i)
            out[i] += sum[i] * gain * level[i];
    }

    envelope = env;
    phase = ph;
}

//==============================================================================
SyChip::SyChip() noexcept
{
    loadDefaults (params, syChipInfo());
}

void SyChip::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SyChip::reset()
{
    envelope.clear();
    oscillatorPhase = 0.0f; // the noise clock keeps its value until the next trigger
    noiseRegister = 32767;
}

void SyChip::trigger (float velocity)
{
    const auto info = syChipInfo();
    frequency = valueOf (info, params, 0);
    duty = valueOf (info, params, 1) / 100.0f;
    arpeggioPattern = integerOf (info, params, 2, 0, 6);
    arpeggioIncrement = (float) (valueOf (info, params, 3) / sampleRate);
    noiseMix = valueOf (info, params, 4) / 100.0f;
    sweep = valueOf (info, params, 5);
    arpeggioPosition = oscillatorPhase = noiseClock = 0.0f;
    gain = clampUnit (velocity) * 0.8f;
    noiseRegister = 32767;
    envelope.start (sampleRate, 0.0005f, valueOf (info, params, 6) * 0.001f);
}

void SyChip::render (float* buffer, int numSamples)
{
    if (!envelope.active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    if (noiseMix > 0.0f)
        renderBlock<true> (buffer, numSamples);
    else
        renderBlock<false> (buffer, numSamples);
}

template <bool withNoise>
void SyChip::renderBlock (float* buffer, int numSamples) noexcept
{
    const float rate = (float) sampleRate;
    const int* steps = kArpeggios[arpeggioPattern];
    auto env = envelope;
    float arp = arpeggioPosition, ph = oscillatorPhase, clock = noiseClock;
    uint16_t reg = noiseRegister;

    for (int i = 0; i < numSamples; ++i)
    {
        env.step();
        const float e = env.level;

        arp += arpeggioIncrement;
        if (arp >= 4.0f)
            arp -= 4.0f;
        const int note = steps[(int) arp];

        // The sweep is reached as the envelope falls from 1 to 0.
        const float f = frequency * std::exp2 (((float) note + (1.0f - e) * sweep) / 12.0f);
        const float inc = std::min (f / rate, kMaxIncrement);
        wrapPhase (ph, inc);
        float s = polyBlepPulse (ph, inc, duty);

        if constexpr (withNoise)
        {
            // A 15-bit maximal-length shift register (taps at bits 0 and 1),
            // clocked at eight times the tone's frequency.
            clock += f * 8.0f / rate;
            while (clock >= 1.0f)
            {
                clock -= 1.0f;
                const auto bit = (uint16_t) ((reg ^ (reg >> 1)) & 1u);
                reg = (uint16_t) ((reg >> 1) | (bit << 14));
            }
            s = (1.0f - noiseMix) * s + noiseMix * ((reg & 1u) != 0 ? 1.0f : -1.0f);
        }

        // The volume moves in 16 steps, as on a 4-bit volume register.
        buffer[i] += s * gain * std::floor (e * 15.0f + 0.5f) / 15.0f;
        if (!env.active)
            break;
    }

    envelope = env;
    arpeggioPosition = arp;
    oscillatorPhase = ph;
    noiseClock = clock;
    noiseRegister = reg;
}

//==============================================================================
SyMono::SyMono() noexcept
{
    loadDefaults (params, syMonoInfo());
}

void SyMono::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SyMono::reset()
{
    envelope.clear();
    oscillatorPhase = subPhase = 0.0f;
}

void SyMono::trigger (float velocity)
{
    const auto info = syMonoInfo();
    increment = cappedIncrement (valueOf (info, params, 0), sampleRate);
    sawLevel = valueOf (info, params, 1) / 100.0f;
    pulseLevel = valueOf (info, params, 2) / 100.0f;
    pulseWidth = valueOf (info, params, 3) / 100.0f;
    subLevel = valueOf (info, params, 4) / 100.0f;
    subMode = integerOf (info, params, 5, 0, 2);
    noiseLevel = valueOf (info, params, 6) / 100.0f;
    gain = clampUnit (velocity) * 0.62f / std::max (1.0f, sawLevel + pulseLevel + subLevel + noiseLevel);
    noiseSeed = 20903u;
    envelope.start (sampleRate, 0.0008f, valueOf (info, params, 7) * 0.001f);
}

void SyMono::render (float* buffer, int numSamples)
{
    if (!envelope.active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    const bool withSub = subLevel > 0.0f;
    const bool withNoise = noiseLevel > 0.0f;
    if (withSub && withNoise)
        renderBlock<true, true> (buffer, numSamples);
    else if (withSub)
        renderBlock<true, false> (buffer, numSamples);
    else if (withNoise)
        renderBlock<false, true> (buffer, numSamples);
    else
        renderBlock<false, false> (buffer, numSamples);
}

template <bool withSub, bool withNoise>
void SyMono::renderBlock (float* buffer, int numSamples) noexcept
{
    const float subIncrement = increment * (subMode == 0 ? 0.5f : 0.25f);
    const float subWidth = subMode == 2 ? 0.25f : 0.5f;
    auto env = envelope;
    float ph = oscillatorPhase, subPh = subPhase;
    uint32_t seed = noiseSeed;

    for (int i = 0; i < numSamples; ++i)
    {
        wrapPhase (ph, increment);
        wrapPhase (subPh, subIncrement);
        float s = polyBlepSaw (ph, increment) * sawLevel + polyBlepPulse (ph, increment, pulseWidth) * pulseLevel;
        if constexpr (withSub)
            s += polyBlepPulse (subPh, subIncrement, subWidth) * 2.0f * subLevel;
        if constexpr (withNoise)
            s += nextNoise (seed) * noiseLevel;
        env.step();
        buffer[i] += s * gain * env.level;
        if (!env.active)
            break;
    }

    envelope = env;
    oscillatorPhase = ph;
    subPhase = subPh;
    noiseSeed = seed;
}

//==============================================================================
namespace
{

/** One sample of a duo oscillator at its already advanced phase: 0 saw,
    1 square, 2 25 % pulse (both at full swing), 3 triangle. The triangle is
    the square integrated (8 x increment per sample makes a full swing of 2)
    with a slight leak that takes away the offset of its start. */
template <int wave>
float duoOscillator (float phase, float increment, float& integrator) noexcept
{
    if constexpr (wave == 0)
        return polyBlepSaw (phase, increment);
    else if constexpr (wave == 1)
        return polyBlepPulse (phase, increment, 0.5f) * 2.0f;
    else if constexpr (wave == 2)
        return polyBlepPulse (phase, increment, 0.25f) * 2.0f;
    else
    {
        integrator = (polyBlepPulse (phase, increment, 0.5f) * 8.0f * increment + integrator) * 0.99995f;
        return integrator;
    }
}

} // namespace

SyDuo::SyDuo() noexcept
{
    loadDefaults (params, syDuoInfo());
}

void SyDuo::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SyDuo::reset()
{
    envelope.clear();
    phase1 = 0.0f;
    phase2 = 0.25f;
}

void SyDuo::trigger (float velocity)
{
    const auto info = syDuoInfo();
    wave1 = integerOf (info, params, 1, 0, 3);
    wave2 = integerOf (info, params, 2, 0, 3);
    const int interval = integerOf (info, params, 3, -12, 24);
    const float pitch = valueOf (info, params, 0);
    increment1 = cappedIncrement (pitch, sampleRate);
    increment2 = cappedIncrement (std::exp2 (valueOf (info, params, 4) / 1200.0f + (float) interval / 12.0f) * pitch, sampleRate);
    mix = valueOf (info, params, 5) / 100.0f;
    integrator1 = integrator2 = 0.0f;
    gain = clampUnit (velocity) * 0.7f;
    envelope.start (sampleRate, valueOf (info, params, 6) * 0.001f, valueOf (info, params, 7) * 0.001f);
}

void SyDuo::render (float* buffer, int numSamples)
{
    if (!envelope.active || numSamples < 1)
        return;
    jassert (buffer != nullptr);

    switch (wave1)
    {
        case 1:
            renderWave2<1> (buffer, numSamples);
            break;
        case 2:
            renderWave2<2> (buffer, numSamples);
            break;
        case 3:
            renderWave2<3> (buffer, numSamples);
            break;
        default:
            renderWave2<0> (buffer, numSamples);
            break;
    }
}

template <int w1>
void SyDuo::renderWave2 (float* buffer, int numSamples) noexcept
{
    switch (wave2)
    {
        case 1:
            renderBlock<w1, 1> (buffer, numSamples);
            break;
        case 2:
            renderBlock<w1, 2> (buffer, numSamples);
            break;
        case 3:
            renderBlock<w1, 3> (buffer, numSamples);
            break;
        default:
            renderBlock<w1, 0> (buffer, numSamples);
            break;
    }
}

template <int w1, int w2>
void SyDuo::renderBlock (float* buffer, int numSamples) noexcept
{
    auto env = envelope;
    float p1 = phase1, p2 = phase2, int1 = integrator1, int2 = integrator2;

    for (int i = 0; i < numSamples; ++i)
    {
        wrapPhase (p1, increment1);
        wrapPhase (p2, increment2);
        const float o1 = duoOscillator<w1> (p1, increment1, int1);
        const float o2 = duoOscillator<w2> (p2, increment2, int2);
        env.step();
        buffer[i] += ((1.0f - mix) * o1 + mix * o2) * gain * env.level;
        if (!env.active)
            break;
    }

    snapToZero (int1);
    snapToZero (int2);
    envelope = env;
    phase1 = p1;
    phase2 = p2;
    integrator1 = int1;
    integrator2 = int2;
}

} // namespace veldo
