#pragma once

#include "FastTanh.h"

#include <cstdint>
#include <cstring>

namespace veldo
{

/** The soft clipper of the track drive: fastTanh, whose operations the block
    version below repeats one for one on four lanes, so that both give the
    same floats. */
inline float driveTanh (float x) noexcept
{
    return fastTanh (x);
}

/** The drive over a block: x += (tanh (gain x) - x) mix for n samples. */
void applyDriveCurve (float* x, int n, float gain, float mix) noexcept;

} // namespace veldo
