#pragma once

#include "model/Pattern.h"

#include <cstdint>

namespace veldo
{

/** One trigger of a block, as the sequencer hands it to the voice engine: a
    plain record with no ownership. The step and override pointers address the
    sequencer's own pattern copy and stay valid until the end of the block in
    which the event was made. Audio thread only. */
struct SeqEvent
{
    int32_t sampleOffset = 0; ///< 0 .. numSamples - 1 within the block
    int32_t track = 0; ///< 0..15
    float velocity = 0.0f; ///< 0..1
    int32_t stepIndex = 0; ///< 0..63
    const Step* step = nullptr; ///< the step inside the pattern copy
    int32_t slideSamples = 0; ///< slide length in samples, 0 = no slide
    /** The step's pattern track, whose override mask and 34 override values
        (overrideMask, overrideValues) apply to the hit. */
    const PatternTrack* overrides = nullptr;
};

} // namespace veldo
