#pragma once

#include <cstdint>

namespace veldo
{

/** The seed that replaces a seed of 0 wherever one is set: xorshift stays at 0
    for ever once its state is 0. */
static constexpr uint32_t kDefaultNoiseSeed = 0x9e3779b9u;

/** seed itself, or kDefaultNoiseSeed when seed is 0. */
constexpr uint32_t nonZeroSeed (uint32_t seed) noexcept
{
    return seed != 0 ? seed : kDefaultNoiseSeed;
}

/** One step of the machines' white-noise generator, then its sample.

    The step is xorshift32 with shifts 13, 17 and 5 on the 32-bit seed; the
    sample is the top 24 bits of the new seed scaled to [-1, 1): exactly
    (seed >> 8) x 2^-23 - 1, never 1. The seed must not be 0.
    Allocates nothing; safe on any thread that owns the seed. */
inline float nextNoise (uint32_t& seed) noexcept
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return (float) (seed >> 8) * 0x1.0p-23f - 1.0f; // every step is exact in float
}

} // namespace veldo
