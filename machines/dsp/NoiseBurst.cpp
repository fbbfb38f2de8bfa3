#include "NoiseBurst.h"

#include "Decay.h"

namespace veldo
{

void NoiseBurst::trigger (float lengthMs, uint32_t newSeed) noexcept
{
    // A time constant, not a 60 dB decay: the length is where the level reaches 1/e.
    decayFactor = timeConstantFactor (lengthMs * 0.001f, sampleRate);
    level = 1.0f;
    seed = nonZeroSeed (newSeed);
}

} // namespace veldo
