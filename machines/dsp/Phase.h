#pragma once

#include <cmath>

namespace veldo
{

/** Advances a phase that runs over 0..1 by increment (cycles per sample) and
    takes it back into 0..1 once it has reached 1.

    For an increment below one cycle this is the single subtraction of 1; an
    oscillator swept above the sample rate (an FM modulator at a high ratio)
    loses whole cycles instead, so that its phase never grows and loses
    precision. */
inline void advancePhase (float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= std::floor (phase);
}

} // namespace veldo
