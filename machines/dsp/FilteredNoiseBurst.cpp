#include "FilteredNoiseBurst.h"

#include "Decay.h"

#include <cmath>

namespace veldo
{

void FilteredNoiseBurst::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    level = 0.0f;
    lowState = 0.0f;

    // The pole 0.85 per sample at 192 kHz becomes 0.85^(192000 / rate) per
    // sample at another rate: the same decay per second, so the same corner.
    // 192 kHz itself takes the exact 0.15 that 1 - 0.85 would miss by an ulp.
    lowCoefficient = newSampleRate == 192000.0 ? 0.15f
                                               : 1.0f - std::pow (0.85f, (float) (192000.0 / newSampleRate));
}

void FilteredNoiseBurst::trigger (float lengthMs, uint32_t newSeed) noexcept
{
    decayFactor = timeConstantFactor (lengthMs * 0.001f, sampleRate);
    level = 1.0f;
    lowState = 0.0f;
    seed = nonZeroSeed (newSeed);
}

} // namespace veldo
