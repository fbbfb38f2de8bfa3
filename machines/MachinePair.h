#pragma once

#include "machines/Machine.h"

#include <array>
#include <cstdint>
#include <memory>

namespace veldo
{

/** The two voices of one machine that a track plays alternately, so that a new
    hit can start while the previous one fades, and the catalogue index they
    were made from.

    Built, configured and prepared off the audio thread, handed to the audio
    thread by atomic pointer exchange, and destroyed off the audio thread once
    the audio thread has handed it back (see TrackVoice). While the audio thread
    holds a pair, nothing else touches it. */
struct MachinePair
{
    /** Two independent instances of the same machine class. */
    std::array<std::unique_ptr<Machine>, 2> voices;

    /** Catalogue index of the voices, already clamped to 0 .. count - 1. */
    int32_t machineIndex = 0;
};

} // namespace veldo
