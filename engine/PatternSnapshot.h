#pragma once

#include "model/Pattern.h"

#include <cstdint>

namespace veldo
{

/** What a song row changes about the pattern it plays; the processor hands it
    to the sequencer together with the pattern copy. All zero (and a start
    position of -1) means "play the pattern as it is". */
struct SongRowOverrides
{
    int32_t stepOffset = 0; ///< the pattern starts at this step of its own timeline
    int32_t length = 0; ///< pattern length in steps, 0 = automatic (the longest track)
    int32_t bpm = 0; ///< tempo while the row plays, 0 = keep the tempo
    uint16_t muteMask = 0; ///< bit t set: track t stays silent
    uint8_t endCode = 0; ///< 0 none, 1 bad jump, 2 song end; non-zero stops the own transport
    double startPosition = -1.0; ///< where the pattern starts, in steps; -1 = not given
};

/** The sequencer's private copy of one pattern. Built whole on the message
    thread, handed to the audio thread by atomic pointer exchange, and handed
    back through a recycle slot for freeing; nobody changes it in between. */
struct PatternSnapshot
{
    Pattern pattern; ///< 16 tracks, copied whole
    int32_t index = -1; ///< bank index of the pattern, -1 = none
    bool restart = true; ///< a newly chosen pattern (true) or an edited copy of the playing one (false)
    SongRowOverrides overrides;

    /** Steps by which a queued switch is brought forward so that early
        micro-timed first steps sound on time. Worked out by the message thread
        when the snapshot is queued, so it always belongs to this pattern. */
    double preRoll = 0.0;

    /** Publication number given by the message thread (0 = the empty snapshot
        the sequencer starts with); it lets the message thread find its own copy
        of whatever pattern the audio thread reports as current. */
    uint32_t serial = 0;
};

} // namespace veldo
