#pragma once

#include "machines/Machine.h"

#include <array>
#include <cstdint>
#include <memory>

/** The SY family: chord, chiptune, mono and duo synth voices. Pitched voices
    built from band-limited (polyBLEP) saws and pulses under one shared
    linear-attack, exponential-decay envelope; every parameter is converted in
    trigger, the sample loops only add, multiply and step the oscillators. */

namespace veldo
{

/** Descriptors of "sy_chord". */
MachineInfo syChordInfo();
/** Creates one "sy_chord" voice. */
std::unique_ptr<Machine> createSyChord();

/** Descriptors of "sy_chip". */
MachineInfo syChipInfo();
/** Creates one "sy_chip" voice. */
std::unique_ptr<Machine> createSyChip();

/** Descriptors of "sy_mono". */
MachineInfo syMonoInfo();
/** Creates one "sy_mono" voice. */
std::unique_ptr<Machine> createSyMono();

/** Descriptors of "sy_duo". */
MachineInfo syDuoInfo();
/** Creates one "sy_duo" voice. */
std::unique_ptr<Machine> createSyDuo();

/** The amplitude envelope of every SY voice (sy_fm included): a linear rise
    to 1, then an exponential fall that ends the voice below 1e-5 (100 dB).
    A trigger does not reset the level, so a retrigger rises from where it
    stands. A value record owned by its voice; runs on the audio thread. */
struct SyEnvelope
{
    float level = 0.0f; ///< 0..1
    float attackStep = 1.0f; ///< level added per sample while attacking
    float decayFactor = 0.0f; ///< per-sample factor once the attack is over
    bool attacking = false;
    bool active = false;

    /** Silent and inactive: level 0, attack step 1, decay factor 0. */
    void clear() noexcept
    {
        level = 0.0f;
        attackStep = 1.0f;
        decayFactor = 0.0f;
        attacking = false;
        active = false;
    }

    /** Starts a note: the level rises over attackSeconds (at least one
        sample) from where it stands, then falls 60 dB per decaySeconds. */
    void start (double sampleRate, float attackSeconds, float decaySeconds) noexcept;

    /** One sample, taken before the sample is scaled by level. Once the fall
        passes 1e-5 the level is 0 and active is false. */
    void step() noexcept
    {
        if (attacking)
        {
            level += attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                attacking = false;
            }
        }
        else
        {
            level *= decayFactor;
            if (level < 1.0e-5f)
            {
                level = 0.0f;
                active = false;
            }
        }
    }
};

/** "sy_chord" (SY-CD): up to four saw/square notes of a chord from a table,
    with inversion and a detune spread. Audio-thread slots allocate nothing. */
class SyChord final : public Machine
{
public:
    SyChord() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return envelope.active; }
    MachineInfo getInfo() const override { return syChordInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    std::array<float, 8> params {};
    std::array<float, 4> phase {}; ///< 0..1 per note
    std::array<float, 4> increment {}; ///< cycles per sample per note
    int voiceCount = 1;
    float waveBlend = 0.0f; ///< 0 saw .. 1 square
    float gain = 0.0f;
    double sampleRate = 192000.0;
    SyEnvelope envelope;
};

/** "sy_chip" (SY-8B): a pulse with a four-step arpeggio, a pitch sweep that
    follows the envelope, 15-bit shift-register noise and a volume in 16
    steps. Audio-thread slots allocate nothing. */
class SyChip final : public Machine
{
public:
    SyChip() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return envelope.active; }
    MachineInfo getInfo() const override { return syChipInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withNoise>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 7> params {};
    float frequency = 220.0f;
    float duty = 0.5f;
    float arpeggioIncrement = 0.0f; ///< arpeggio steps per sample
    float arpeggioPosition = 0.0f; ///< 0..4
    float noiseMix = 0.0f;
    float sweep = 0.0f; ///< semitones reached as the envelope falls to 0
    float gain = 0.0f;
    float oscillatorPhase = 0.0f;
    float noiseClock = 0.0f;
    int arpeggioPattern = 0;
    uint16_t noiseRegister = 32767;
    double sampleRate = 192000.0;
    SyEnvelope envelope;
};

/** "sy_mono" (SY-MO): saw, pulse, a square or 25 % pulse sub-oscillator one
    or two octaves down, and noise. The oscillators run on between hits.
    Audio-thread slots allocate nothing. */
class SyMono final : public Machine
{
public:
    SyMono() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return envelope.active; }
    MachineInfo getInfo() const override { return syMonoInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <bool withSub, bool withNoise>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 8> params {};
    float increment = 0.001f;
    float sawLevel = 1.0f;
    float pulseLevel = 0.0f;
    float pulseWidth = 0.5f;
    float subLevel = 0.5f;
    float noiseLevel = 0.0f;
    float gain = 0.0f;
    float oscillatorPhase = 0.0f;
    float subPhase = 0.0f;
    int subMode = 0; ///< 0 one octave down, 1 two octaves, 2 two octaves at 25 %
    double sampleRate = 192000.0;
    uint32_t noiseSeed = 0x9e3779b9u;
    SyEnvelope envelope;
};

/** "sy_duo" (SY-DU): two oscillators (saw, square, 25 % pulse or triangle)
    an interval apart, mixed. The oscillators run on between hits.
    Audio-thread slots allocate nothing. */
class SyDuo final : public Machine
{
public:
    SyDuo() noexcept;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    void trigger (float velocity) override;
    void render (float* buffer, int numSamples) override;
    bool isActive() const override { return envelope.active; }
    MachineInfo getInfo() const override { return syDuoInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

private:
    template <int w1>
    void renderWave2 (float* buffer, int numSamples) noexcept;
    template <int w1, int w2>
    void renderBlock (float* buffer, int numSamples) noexcept;

    std::array<float, 8> params {};
    float increment1 = 0.001f, increment2 = 0.001f;
    float phase1 = 0.0f, phase2 = 0.25f;
    float mix = 0.5f;
    float gain = 0.0f;
    float integrator1 = 0.0f, integrator2 = 0.0f; ///< the triangles' leaky integrators
    int wave1 = 0, wave2 = 0; ///< 0 saw, 1 square, 2 25 % pulse, 3 triangle
    double sampleRate = 192000.0;
    SyEnvelope envelope;
};

} // namespace veldo
