// The SY synth voices, with the table of behaviour that every voice of the
// SY, IN and VA families shares (one row per machine): parameter count and
// catalogue descriptors, a default hit that sounds at once and ends by
// itself, reproducible first hits, velocity, render adding block by block,
// one character parameter that changes the measured sound, extreme settings.
// The SY voices' own checks follow: chord note sets, the chip's arpeggio and
// noise, the duo's wave shapes.

#include "machines/MachineCatalogue.h"
#include "machines/dsp/PolyBlep.h"
#include "support/RenderHelper.h"
#include "support/VoiceChecks.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace veldo
{
namespace
{

using test::allFinite;
using test::peak;

using Params = std::vector<std::pair<int, float>>;
constexpr double kPi = juce::MathConstants<double>::pi;

/** The longest hit of any of these voices at any setting lasts under 30 s
    (in_cord's 15 s decay to its 1e-5 stop, sy_fm's 3 s attack and 12 s
    decay). */
constexpr double kLongestHitSeconds = 30.0;

using test::renderUntilSilent;

/** A fresh voice, prepared, given params, triggered and rendered to its end. */
std::vector<float> hitUntilSilent (const char* id, double rate, float velocity, const Params& params = {}, int blockSize = 256)
{
    auto voice = test::makeVoice (id);
    voice->prepare (rate, blockSize);
    for (const auto& [index, value] : params)
        voice->setParam (index, value);
    voice->trigger (velocity);
    return renderUntilSilent (*voice, (int) (kLongestHitSeconds * rate), blockSize);
}

Params with (Params base, int index, float value)
{
    base.emplace_back (index, value);
    return base;
}

/** The normalised position of hz on an exponential 20..2000 Hz pitch. */
float pitchAt (float hz)
{
    return std::log (hz / 20.0f) / std::log (100.0f);
}

/** x[begin .. begin + n) under a Hann window. */
std::vector<double> hannWindowed (const std::vector<float>& x, int begin, int n)
{
    std::vector<double> w ((size_t) n);
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = x[(size_t) (begin + i)] * (0.5 - 0.5 * std::cos (2.0 * kPi * i / (n - 1)));
    return w;
}

/** Goertzel magnitude of hz in a Hann-windowed stretch: 0..1 for a
    full-scale sine, with sidelobes low enough to tell apart tones a
    semitone apart. */
double magnitude (const std::vector<double>& windowed, double rate, double hz)
{
    const double coeff = 2.0 * std::cos (2.0 * kPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : windowed)
    {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 4.0 * std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / (double) windowed.size();
}

double windowedMagnitude (const std::vector<float>& x, double rate, double hz, int begin, int n)
{
    return magnitude (hannWindowed (x, begin, n), rate, hz);
}

//==============================================================================
// The shared table.

enum class Measure
{
    centroid, ///< spectral centroid over the first 2^14 samples, Hz
    ringTime, ///< seconds until the last sample above 1e-3 of the peak
    peakHz ///< strongest spectral line above 20 Hz, from sample 2048 on
};

double measure (Measure m, const std::vector<float>& x, double rate)
{
    switch (m)
    {
        case Measure::centroid:
            return test::spectralCentroid (x, rate);
        case Measure::ringTime:
            return test::lastAbove (x, 1.0e-3f * peak (x)) / rate;
        case Measure::peakHz:
            return test::spectrumPeakHz (x, rate, 20.0, 15, 2048);
    }
    return 0.0;
}

/** One parameter whose change the ear would notice first, and the ratio of
    the measure after / before that a working voice gives. */
struct Character
{
    const char* what;
    Params base;
    int index;
    float from, to;
    Measure measure;
    double minRatio, maxRatio;
};

struct VoiceCase
{
    const char* id;
    int paramCount;
    bool linearInVelocity; ///< every sample scales with the velocity
    bool sameEveryHit; ///< restarts oscillators and noise at every trigger, nothing runs on between hits
    Character character;
};

const VoiceCase kVoiceCases[] {
    { "sy_chord", 8, true, true, { "inversion 3 lifts three notes an octave", {}, 3, 0.0f, 1.0f, Measure::centroid, 1.08, 1.3 } },
    { "sy_chip", 7, true, true, { "a 5 % duty is brighter than a square", {}, 1, 1.0f, 0.0f, Measure::centroid, 1.15, 2.0 } },
    { "sy_mono", 8, true, false, { "sub mode 1 is an octave below mode 0", { { 1, 0.0f } }, 5, 0.0f, 0.5f, Measure::peakHz, 0.49, 0.51 } },
    { "sy_duo", 8, true, false, { "interval +12 doubles oscillator 2", { { 5, 1.0f } }, 3, 1.0f / 3.0f, 24.0f / 36.0f, Measure::peakHz, 1.98, 2.02 } },
    { "sy_fm", 8, true, true, { "bright modulation raises the centroid", {}, 3, 0.0f, 1.0f, Measure::centroid, 2.0, 100.0 } },
    { "in_tine", 7, false, true, { "bark adds harmonics", {}, 4, 0.0f, 1.0f, Measure::centroid, 1.1, 10.0 } },
    { "in_pan", 6, true, true, { "a longer decay rings longer", {}, 1, 0.2f, 0.6f, Measure::ringTime, 2.0, 6.0 } },
    { "in_cord", 6, true, true, { "damping darkens the string", {}, 2, 0.0f, 1.0f, Measure::centroid, 0.05, 0.7 } },
    { "va_kick", 7, true, true, { "drive adds harmonics", { { 2, 0.0f } }, 6, 0.0f, 1.0f, Measure::centroid, 1.3, 20.0 } },
    { "va_snare", 7, true, true, { "snappy adds the noise", {}, 2, 0.0f, 1.0f, Measure::centroid, 10.0, 200.0 } },
    { "va_hat", 4, true, true, { "a longer decay rings longer", {}, 1, 0.2f, 0.6f, Measure::ringTime, 3.0, 12.0 } },
    { "va_clap", 5, true, true, { "tone opens the band-pass", {}, 3, 0.0f, 1.0f, Measure::centroid, 1.3, 3.0 } },
    { "va_bell", 4, true, true, { "pitch 200 % doubles every line", {}, 0, 0.5f, 1.0f, Measure::peakHz, 1.98, 2.02 } },
};

void PrintTo (const VoiceCase& c, std::ostream* os)
{
    *os << c.id;
}

class FamilyVoice : public ::testing::TestWithParam<VoiceCase>
{
};

TEST_P (FamilyVoice, CarriesItsCatalogueDescriptorsAndStartsAtTheirDefaults)
{
    const auto& c = GetParam();
    const int index = machineIndexForId (c.id);
    ASSERT_GE (index, 0);
    const auto& row = machineDef (index).info;
    auto voice = test::makeVoice (c.id);
    const auto info = voice->getInfo();

    ASSERT_EQ (info.count, c.paramCount);
    ASSERT_EQ (row.count, c.paramCount);
    for (int i = 0; i < info.count; ++i)
    {
        EXPECT_STREQ (info.params[(size_t) i].id, row.params[(size_t) i].id);
        EXPECT_EQ (info.params[(size_t) i].defaultValue, row.params[(size_t) i].defaultValue);
        EXPECT_EQ (paramValueText (info.params[(size_t) i], info.params[(size_t) i].defaultValue), paramValueText (row.params[(size_t) i], row.params[(size_t) i].defaultValue));
    }

    // A new voice holds the defaults: setting them again changes nothing, and
    // indices from the count up to 7 (which the engine also sends) are ignored.
    Params defaults;
    for (int i = 0; i < info.count; ++i)
        defaults.emplace_back (i, info.params[(size_t) i].defaultValue);
    for (int i = info.count; i < 8; ++i)
        defaults.emplace_back (i, 0.77f);
    EXPECT_EQ (hitUntilSilent (c.id, 48000.0, 1.0f, defaults), hitUntilSilent (c.id, 48000.0, 1.0f));
}

TEST_P (FamilyVoice, DefaultHitSoundsAtOnceAndEndsByItself)
{
    auto voice = test::makeVoice (GetParam().id);
    voice->prepare (48000.0, 256);
    EXPECT_FALSE (voice->isActive());
    voice->trigger (1.0f);
    EXPECT_TRUE (voice->isActive());

    const auto out = renderUntilSilent (*voice, (int) (kLongestHitSeconds * 48000.0));
    EXPECT_FALSE (voice->isActive()) << "the hit never ended";
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peak (out), 0.05f);
    EXPECT_LT (peak (out), 2.0f);
    const int onset = test::firstOnset (out, 1.0e-3f);
    EXPECT_GE (onset, 0);
    EXPECT_LT (onset, 96) << "a hit starts within 2 ms";
    EXPECT_LT (test::rms (out, (int) out.size() - 256), 1.0e-4f) << "a hit ends in silence, not cut off";

    std::vector<float> after (64, 0.125f);
    voice->render (after.data(), 64);
    voice->render (after.data(), 0);
    for (float s : after)
        ASSERT_EQ (s, 0.125f);
}

TEST_P (FamilyVoice, FirstHitAfterPrepareIsReproducible)
{
    const char* id = GetParam().id;
    const auto first = hitUntilSilent (id, 48000.0, 0.8f);

    auto voice = test::makeVoice (id);
    voice->prepare (48000.0, 256);
    voice->trigger (0.8f);
    voice->render (std::vector<float> (1000).data(), 1000); // a hit left ringing
    voice->prepare (48000.0, 256);
    voice->trigger (0.8f);
    EXPECT_EQ (renderUntilSilent (*voice, (int) (kLongestHitSeconds * 48000.0)), first);

    voice->reset();
    EXPECT_FALSE (voice->isActive());
    std::vector<float> quiet (256, 0.0f);
    voice->render (quiet.data(), 256);
    EXPECT_EQ (peak (quiet), 0.0f);
}

/** The voices whose hits are all alike: every VA and IN voice, and the SY
    voices that restart their oscillators (sy_mono and sy_duo run on). */
std::vector<VoiceCase> sameEveryHitCases()
{
    std::vector<VoiceCase> cases;
    for (const auto& c : kVoiceCases)
        if (c.sameEveryHit)
            cases.push_back (c);
    return cases;
}

class SameEveryHitVoice : public ::testing::TestWithParam<VoiceCase>
{
};

TEST_P (SameEveryHitVoice, PlaysEveryHitAlikeOnceTheLastHasEnded)
{
    const auto& c = GetParam();

    const Params settings[] { {}, { { 0, 0.8f }, { 1, 0.3f }, { 2, 0.7f }, { 3, 0.6f } } };
    for (const auto& params : settings)
    {
        auto voice = test::makeVoice (c.id);
        voice->prepare (48000.0, 256);
        for (const auto& [index, value] : params)
            voice->setParam (index, value);
        voice->trigger (1.0f);
        const auto first = renderUntilSilent (*voice, (int) (kLongestHitSeconds * 48000.0));
        for (int hit = 0; hit < 2; ++hit)
        {
            voice->trigger (1.0f);
            EXPECT_EQ (renderUntilSilent (*voice, (int) (kLongestHitSeconds * 48000.0)), first) << "hit " << hit + 2;
        }
    }
}

TEST_P (FamilyVoice, VelocityScalesTheHitAndIsLimitedToZeroToOne)
{
    const auto& c = GetParam();
    const auto full = hitUntilSilent (c.id, 48000.0, 1.0f);
    const auto half = hitUntilSilent (c.id, 48000.0, 0.5f);
    EXPECT_EQ (hitUntilSilent (c.id, 48000.0, 3.0f), full);
    EXPECT_EQ (peak (hitUntilSilent (c.id, 48000.0, 0.0f)), 0.0f);
    EXPECT_EQ (peak (hitUntilSilent (c.id, 48000.0, std::numeric_limits<float>::quiet_NaN())), 0.0f);

    if (c.linearInVelocity)
    {
        // Voices that end on their own output peak end a little earlier.
        const size_t n = std::min (full.size(), half.size());
        ASSERT_GT (n, full.size() / 2);
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR (half[i], 0.5f * full[i], 1.0e-6f) << "sample " << i;
    }
    else
    {
        EXPECT_LT (peak (half), peak (full));
        EXPECT_GT (peak (half), 0.25f * peak (full));
    }
}

TEST_P (FamilyVoice, RenderAddsAndBlockSizeDoesNotChangeTheSound)
{
    const char* id = GetParam().id;
    const auto big = hitUntilSilent (id, 48000.0, 1.0f, {}, 1024);
    const auto single = hitUntilSilent (id, 48000.0, 1.0f, {}, 1);
    const auto odd = hitUntilSilent (id, 48000.0, 1.0f, {}, 77);

    // Voices that end after a block end within a block of each other.
    for (const auto* other : { &single, &odd })
    {
        EXPECT_NEAR ((double) other->size(), (double) big.size(), 1024.0);
        const size_t n = std::min (other->size(), big.size());
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR ((*other)[i], big[i], 1.0e-6f) << "sample " << i;
    }

    auto voice = test::makeVoice (id);
    voice->prepare (48000.0, 512);
    voice->trigger (1.0f);
    std::vector<float> added (512, 0.25f);
    voice->render (added.data(), 512);
    for (size_t i = 0; i < added.size(); ++i)
        ASSERT_FLOAT_EQ (added[i], 0.25f + big[i]) << "sample " << i;
}

TEST_P (FamilyVoice, CharacterParameterChangesTheMeasuredSound)
{
    const auto& c = GetParam();
    const auto& ch = c.character;
    const auto before = hitUntilSilent (c.id, 48000.0, 1.0f, with (ch.base, ch.index, ch.from));
    const auto after = hitUntilSilent (c.id, 48000.0, 1.0f, with (ch.base, ch.index, ch.to));
    const double a = measure (ch.measure, before, 48000.0);
    const double b = measure (ch.measure, after, 48000.0);
    ASSERT_GT (a, 0.0) << ch.what;
    EXPECT_GE (b / a, ch.minRatio) << ch.what << ": " << a << " -> " << b;
    EXPECT_LE (b / a, ch.maxRatio) << ch.what << ": " << a << " -> " << b;
}

TEST_P (FamilyVoice, ExtremeSettingsStayFiniteAndEnd)
{
    test::expectExtremeSettingsStayFiniteAndEnd (GetParam().id, kLongestHitSeconds, 8.0f, false);
}

INSTANTIATE_TEST_SUITE_P (SyFmInVa, FamilyVoice, ::testing::ValuesIn (kVoiceCases),
    [] (const testing::TestParamInfo<VoiceCase>& p)
    { return std::string (p.param.id); });

INSTANTIATE_TEST_SUITE_P (SyFmInVa, SameEveryHitVoice, ::testing::ValuesIn (sameEveryHitCases()),
    [] (const testing::TestParamInfo<VoiceCase>& p)
    { return std::string (p.param.id); });

//==============================================================================
// The SY voices' own sound.

struct ChordCase
{
    int chord; ///< Chord value 1..11
    int voices; ///< 1..4
    int inversion; ///< 0..3
    std::set<int> notes; ///< semitones above Pitch sounding, within 0..18
};

void PrintTo (const ChordCase& c, std::ostream* os)
{
    *os << "chord " << c.chord << ", " << c.voices << " voices, inversion " << c.inversion;
}

class SyChordNotes : public ::testing::TestWithParam<ChordCase>
{
};

TEST_P (SyChordNotes, PlaysTheNotesOfItsTableRow)
{
    // Squares (odd harmonics only, the first 19 semitones up) at 220 Hz, no
    // detune: below 19 semitones only the notes' fundamentals sound.
    const auto& c = GetParam();
    const Params params { { 0, pitchAt (220.0f) }, { 1, (float) (c.chord - 1) / 10.0f }, { 2, (float) (c.voices - 1) / 3.0f }, { 3, (float) c.inversion / 3.0f }, { 4, 1.0f }, { 5, 0.0f }, { 7, 1.0f } };
    const auto out = test::renderHit ("sy_chord", { 48000.0, 256, 48000, 1.0f, params });

    // A square's fundamental is 4 / pi of its swing of 0.5, under a gain of
    // 0.55 / sqrt(voices); the 8 s decay has fallen about 3 dB in the window.
    const double expected = 0.5 * 4.0 / kPi * 0.55 / std::sqrt ((double) c.voices);
    const auto windowed = hannWindowed (out, 4800, 32768);
    for (int semitone = 0; semitone <= 18; ++semitone)
    {
        const double m = magnitude (windowed, 48000.0, 220.0 * std::exp2 (semitone / 12.0));
        if (c.notes.count (semitone) > 0)
        {
            EXPECT_GT (m, 0.5 * expected) << "note " << semitone << " missing";
        }
        else
        {
            EXPECT_LT (m, 0.02 * expected) << "note " << semitone << " should not sound";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, SyChordNotes,
    ::testing::Values (
        ChordCase { 1, 4, 0, { 0, 4, 7, 12 } }, // major
        ChordCase { 2, 4, 0, { 0, 3, 7, 12 } }, // minor
        ChordCase { 4, 3, 0, { 0, 5, 7 } }, // sus4 on three voices
        ChordCase { 5, 4, 1, { 4, 7, 10, 12 } }, // dominant seventh, first inversion
        ChordCase { 10, 4, 0, { 0, 3, 6, 9 } }, // diminished
        ChordCase { 11, 4, 0, { 0, 4, 8, 12 } }, // augmented (the top of the range)
        ChordCase { 9, 2, 0, { 0, 12 } }, // octaves on two voices
        ChordCase { 1, 1, 0, { 0 } }, // one voice plays only the root
        ChordCase { 1, 4, 3, { 12, 16 } } // inversion 3: 12, 16, 19, 12
        ));

TEST (SyChip, ArpeggioStepsThroughItsRowAtTheRate)
{
    // Arp 2 (0, 4, 7, 12 semitones) at 5 steps per second, a square (no even
    // harmonics to mistake for the octave step), no sweep.
    const float f = 220.0f;
    const Params params { { 0, std::log (f / 30.0f) / std::log (4000.0f / 30.0f) }, { 1, 1.0f }, { 2, 2.0f / 6.0f }, { 3, 0.0f }, { 5, 0.5f }, { 6, 1.0f } };
    const auto out = test::renderHit ("sy_chip", { 48000.0, 256, 48000, 1.0f, params });

    const int notes[] { 0, 4, 7, 12 };
    for (int step = 0; step < 4; ++step)
    {
        const int begin = step * 9600 + 1600; // inside the step's 200 ms
        const double here = windowedMagnitude (out, 48000.0, f * std::exp2 (notes[step] / 12.0), begin, 6400);
        for (int other : notes)
        {
            if (other == notes[step])
                continue;
            EXPECT_GT (here, 5.0 * windowedMagnitude (out, 48000.0, f * std::exp2 (other / 12.0), begin, 6400)) << "step " << step << " vs note " << other;
        }
    }
}

TEST (SyChip, FullNoiseIsTwoValuedInSixteenVolumeSteps)
{
    const Params params { { 4, 1.0f }, { 6, 0.7f } };
    const auto out = test::renderHit ("sy_chip", { 48000.0, 256, 24000, 1.0f, params });
    const float step = 0.8f / 15.0f;
    int changes = 0;
    std::set<int> levels;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float k = out[i] / step;
        ASSERT_NEAR (k, std::round (k), 1.0e-4f) << "sample " << i;
        levels.insert ((int) std::lround (std::abs (k)));
        if (i > 0 && out[i] * out[i - 1] < 0.0f)
            ++changes;
    }
    EXPECT_GT (changes, 100) << "the register must keep shifting";
    EXPECT_GT (levels.size(), 8u) << "the volume falls through its steps";
}

struct DuoWave
{
    int wave;
    double first; ///< fundamental amplitude of the wave at full swing
    double second, third; ///< harmonic 2 and 3 over the fundamental
};

void PrintTo (const DuoWave& c, std::ostream* os)
{
    *os << "wave " << c.wave;
}

class SyDuoWaves : public ::testing::TestWithParam<DuoWave>
{
};

TEST_P (SyDuoWaves, EachWaveHasItsHarmonicSeries)
{
    const auto& c = GetParam();
    const float f = 200.0f;
    const Params params { { 0, pitchAt (f) }, { 1, (float) c.wave / 3.0f }, { 5, 0.0f }, { 7, 1.0f } };
    const auto out = test::renderHit ("sy_duo", { 48000.0, 256, 96000, 1.0f, params });

    // After the triangle's starting offset has leaked away.
    const int begin = 48000, n = 32768;
    const double h1 = windowedMagnitude (out, 48000.0, f, begin, n);
    const double level = std::pow (10.0, -3.0 * (begin + n / 2) / 48000.0 / 8.0); // 60 dB per 8 s
    EXPECT_NEAR (h1 / (0.7 * level), c.first, 0.03 * c.first) << "every wave swings from -1 to 1";
    EXPECT_NEAR (windowedMagnitude (out, 48000.0, 2.0 * f, begin, n) / h1, c.second, 0.03);
    EXPECT_NEAR (windowedMagnitude (out, 48000.0, 3.0 * f, begin, n) / h1, c.third, 0.03);
}

INSTANTIATE_TEST_SUITE_P (Waves, SyDuoWaves,
    ::testing::Values (
        DuoWave { 0, 2.0 / kPi, 1.0 / 2.0, 1.0 / 3.0 }, // saw: 1/n
        DuoWave { 1, 4.0 / kPi, 0.0, 1.0 / 3.0 }, // square: odd 1/n
        DuoWave { 2, 4.0 / kPi * 0.70711, 0.70711, 1.0 / 3.0 }, // 25 % pulse: |sin(n pi / 4)| / n
        DuoWave { 3, 8.0 / (kPi * kPi), 0.0, 1.0 / 9.0 } // triangle: odd 1/n^2
        ));

TEST (PolyBlep, SawAndPulseKeepTheirAliasesLow)
{
    // A naive saw at 1.8 or 3.8 kHz folds its upper harmonics back at -20 to
    // -27 dB; the polyBLEP corrections push every alias below 10 kHz more
    // than 45 dB under the fundamental.
    const double rate = 48000.0;
    const int order = 15, n = 1 << order;
    for (double f : { 1830.0, 3770.0 })
    {
        for (int shape = 0; shape < 3; ++shape)
        {
            std::vector<float> x ((size_t) n);
            const float increment = (float) (f / rate);
            float phase = 0.0f;
            for (auto& s : x)
            {
                phase += increment;
                if (phase >= 1.0f)
                    phase -= 1.0f;
                s = shape == 0 ? polyBlepSaw (phase, increment) : polyBlepPulse (phase, increment, shape == 1 ? 0.5f : 0.3f);
            }
            // Hann-windowed spectrum; lines more than 30 Hz off every harmonic are aliases.
            juce::dsp::FFT fft (order);
            std::vector<float> spectrum ((size_t) (2 * n), 0.0f);
            for (int i = 0; i < n; ++i)
                spectrum[(size_t) i] = x[(size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / (n - 1)));
            fft.performFrequencyOnlyForwardTransform (spectrum.data());
            double fundamental = 0.0, worst = 0.0;
            for (int bin = 1; bin * rate / n < 10000.0; ++bin)
            {
                const double hz = bin * rate / n, k = hz / f;
                if (std::abs (hz - f) < 30.0)
                    fundamental = std::max (fundamental, (double) spectrum[(size_t) bin]);
                else if (std::abs (k - std::round (k)) * f > 30.0)
                    worst = std::max (worst, (double) spectrum[(size_t) bin]);
            }
            EXPECT_LT (worst, fundamental * 0.0056) << f << " Hz, shape " << shape; // -45 dB
        }
    }
}

TEST (PolyBlep, PulseHasZeroMeanAndItsWidth)
{
    // width - 1 over the first width of the period, width over the rest.
    const float increment = 0.01f;
    for (float width : { 0.05f, 0.25f, 0.5f })
    {
        double sum = 0.0;
        int low = 0;
        float phase = 0.0f;
        for (int i = 0; i < 10000; ++i)
        {
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            const float s = polyBlepPulse (phase, increment, width);
            sum += s;
            if (s < 0.0f)
                ++low;
            ASSERT_GE (s, width - 1.0f - 1.0e-5f);
            ASSERT_LE (s, width + 1.0e-5f);
        }
        EXPECT_NEAR (sum / 10000.0, 0.0, 1.0e-3) << "width " << width;
        EXPECT_NEAR (low / 10000.0, width, 0.011) << "width " << width;
    }
}

} // namespace
} // namespace veldo
