#pragma once

#include "TptSvf.h"

#include <array>
#include <cstddef>

namespace veldo
{

/** Mode ratios of a struck circular membrane (the first five drum modes). */
inline constexpr float kMembraneModes[5] { 1.0f, 1.594f, 2.136f, 2.296f, 2.653f };
/** Mode ratios of a thin rectangular plate. */
inline constexpr float kPlateModes[5] { 1.0f, 1.41f, 1.732f, 2.236f, 2.646f };
/** Mode ratios of a free bar (xylophone-like, strongly inharmonic). */
inline constexpr float kBarModes[5] { 1.0f, 2.756f, 5.404f, 8.933f, 13.345f };

/** A bank of five tuned band-pass modes: the body of the modal percussion
    machines. Each mode is a TptSvf band-pass whose q gives it a 60 dB decay
    time; the bank's output is the gain-weighted sum of the five band outputs.

    A value record embedded in its machine; allocates nothing, takes no lock and
    runs on the machine's thread. setup computes tan and pow, so it belongs in
    trigger (or an occasional retune), process in the sample loop. */
struct ResonatorBank
{
    static constexpr int numModes = 5;

    double sampleRate = 48000.0; ///< the rate the bank runs at, in Hz
    std::array<TptSvf, numModes> modes {}; ///< mode filters, each with its own rate
    std::array<float, numModes> modeGain {}; ///< output weight of each mode

    /** Stores the rate into the bank and every mode, clears every mode's
        integrator states and the mode gains. Run by the owner's prepare. */
    void prepare (double newSampleRate) noexcept;

    /** Clears every mode's integrator states and the mode gains; the
        coefficients stay. Run by the owner's reset and at the end of a hit. */
    void clear() noexcept;

    /** Tunes the five modes.

        Mode i (0..4) sits at frequency x r, with r blended from the harmonic
        series (ratioBlend 0: 1, 2, 3, 4, 5) to ratios[i] (ratioBlend 1). Its
        60 dB decay time is decaySeconds x (1 - 0.85 damping)^i, which sets its
        q (limited to 0.7..2000). A mode above 0.45 x rate is tuned to 0.45 x
        rate but keeps the q and gain of its nominal frequency. The gain of
        mode i is rate / (960 f) of its nominal frequency f, times oddGain for
        modes 1 and 3, so that every mode answers an impulse at about the same
        level whatever its frequency and the rate.

        ratios points at five ratios (kMembraneModes, kPlateModes, kBarModes or
        the owner's own). With clearState false the integrator states stay, so
        a ringing bank can be retuned without a click. */
    void setup (float frequency, const float* ratios, float ratioBlend, float decaySeconds, float damping, float oddGain, bool clearState) noexcept;

    /** Feeds input to all five modes and returns the sum of modeGain[i] times
        the band-pass output of mode i, added in mode order. Every mode runs,
        whatever its gain. */
    float process (float input) noexcept
    {
        float sum = 0.0f;
        for (int i = 0; i < numModes; ++i)
            sum += modeGain[(std::size_t) i] * modes[(std::size_t) i].processBandPass (input);
        return sum;
    }

    /** output[i] = process (input[i]) for n samples: the same floats, with
        the first four modes run side by side on four lanes. input and output
        may be the same buffer. */
    void processBlock (const float* input, float* output, int n) noexcept;

    /** TptSvf::snapToZero on every mode; owners call it once per block. */
    void snapToZero() noexcept
    {
        for (auto& mode : modes)
            mode.snapToZero();
    }
};

} // namespace veldo
