#pragma once

#include <array>

namespace veldo
{

/** A left and a right channel pointer; a null left pointer means the pair is absent. */
struct StereoPair
{
    float* left = nullptr;
    float* right = nullptr;

    bool isPresent() const noexcept { return left != nullptr; }
};

/** The nine stereo outputs the voice engine renders into: index 0 the main
    output, 1..8 the auxiliary outputs 1..8 (the track "out" choices). An absent
    auxiliary pair makes its tracks play through the main output. */
struct RenderTargets
{
    static constexpr int pairCount = 9;

    std::array<StereoPair, pairCount> pairs {};
};

/** One optional stereo pair per track (for capturing a track's own output);
    absent pairs let their tracks render straight into their output. */
using TrackOutputs = std::array<StereoPair, 16>;

} // namespace veldo
