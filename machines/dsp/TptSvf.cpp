#include "TptSvf.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

void TptSvf::setCoefficients (float cutoff, float q) noexcept
{
    // The ceiling first, then the floor: a rate so low that 0.45 x rate is
    // below 10 Hz still gets a 10 Hz filter rather than an unstable one.
    float f = std::min (cutoff, (float) (0.45 * sampleRate));
    f = std::max (f, 10.0f);

    // Bilinear transform with the cutoff prewarped, so that the analogue
    // prototype's corner lands exactly on f.
    const float g = (float) std::tan (3.14159265358979323846 * (double) f / sampleRate);
    k = 1.0f / std::max (q, 0.5f);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

} // namespace veldo
