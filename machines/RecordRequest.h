#pragma once

#include <cstdint>

namespace veldo
{

/** A take request handed out by the recorder machine through Machine::takeRecording. */
struct RecordRequest
{
    int32_t source = -1; ///< -1: main mix; 0..15: that track's output
    int32_t destination = -1; ///< -1: the track after the recorder's; 0..15: that track
    float mainGainL = 0.5f;
    float mainGainR = 0.5f;
    float inputGainL = 0.0f;
    float inputGainR = 0.0f;
    double lengthSeconds = 0.0;
    int32_t rateDivisor = 1; ///< 1: full rate; n: one sample out of n
};

} // namespace veldo
