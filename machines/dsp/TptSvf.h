#pragma once

#include "SnapToZero.h"

namespace veldo
{

/** The instrument's resonant filter: a topology-preserving state-variable
    filter (two trapezoidal integrators, Zavalishin's TPT form) with low-pass,
    band-pass and high-pass outputs.

    A small value record that its owner embeds and runs on the owner's thread;
    it allocates nothing and takes no lock. The owner sets sampleRate (in its
    own prepare) to the rate at which it runs the filter, then calls
    setCoefficients whenever cutoff or q change; changing the coefficients
    leaves the integrator states alone, so a sweeping cutoff does not click.

    The band-pass output is not normalised: at the cutoff all three outputs have
    a gain of q. */
struct TptSvf
{
    static constexpr int lowPass = 0;
    static constexpr int bandPass = 1;
    static constexpr int highPass = 2;

    double sampleRate = 48000.0; ///< the rate the filter runs at, in Hz
    float k = 1.0f; ///< damping, 1 / q
    float a1 = 0.0f; ///< 1 / (1 + g (g + k)), with g = tan(pi cutoff / rate)
    float a2 = 0.0f; ///< g a1
    float a3 = 0.0f; ///< g a2
    float ic1 = 0.0f; ///< first integrator state (band)
    float ic2 = 0.0f; ///< second integrator state (low)

    /** Computes k, a1, a2 and a3 from sampleRate. The cutoff in Hz is limited
        to at most 0.45 x sampleRate, then to at least 10 Hz; q is taken as at
        least 0.5. The integrator states are left as they are. */
    void setCoefficients (float cutoff, float q) noexcept;

    /** One sample through the filter: mode bandPass (1) returns the band-pass
        output, highPass (2) the high-pass output, any other mode the low-pass. */
    float process (float x, int mode) noexcept
    {
        switch (mode)
        {
            case bandPass:
                return processBandPass (x);
            case highPass:
                return processHighPass (x);
            default:
                return processLowPass (x);
        }
    }

    /** process (x, lowPass), for loops that fix their mode outside the loop. */
    float processLowPass (float x) noexcept
    {
        float band, low;
        tick (x, band, low);
        return low;
    }

    /** process (x, bandPass). */
    float processBandPass (float x) noexcept
    {
        float band, low;
        tick (x, band, low);
        return band;
    }

    /** process (x, highPass). */
    float processHighPass (float x) noexcept
    {
        float band, low;
        tick (x, band, low);
        return x - k * band - low;
    }

    /** n samples of processLowPass, processBandPass or processHighPass (Mode
        lowPass, bandPass or highPass) in place in x, with the coefficients
        fixed over the run. Four samples at a time through the recursion
        unrolled over four samples (the outputs and the next states as
        linear forms of the states and the four inputs), so that the chain
        from one step's states to the next spans four samples rather than
        one: the same filter, its floats within a few roundings of the
        sample-by-sample ones. A tail shorter than four goes sample by sample. */
    template <int Mode>
    void processBlock (float* x, int n) noexcept;

    /** Clears the two integrator states; the coefficients stay. */
    void clear() noexcept
    {
        ic1 = 0.0f;
        ic2 = 0.0f;
    }

    /** Sets integrator states that have decayed below 1e-15 to 0, so that a
        filter left ringing into silence never computes with denormals. Owners
        call it once per block. */
    void snapToZero() noexcept
    {
        veldo::snapToZero (ic1);
        veldo::snapToZero (ic2);
    }

private:
    void tick (float x, float& band, float& low) noexcept
    {
        const float d = x - ic2;
        band = a1 * ic1 + a2 * d;
        low = ic2 + a2 * ic1 + a3 * d;
        // The new states 2 band - ic1 and 2 low - ic2, formed from the old
        // states rather than through band and low: the same values with a
        // shorter chain from one sample's states to the next (the filter
        // runs on every oversampled sample, bound by that chain).
        const float next1 = (2.0f * a1 - 1.0f) * ic1 + (2.0f * a2) * d;
        ic2 = (ic2 + (2.0f * a2) * ic1) + (2.0f * a3) * d;
        ic1 = next1;
    }
};

} // namespace veldo
