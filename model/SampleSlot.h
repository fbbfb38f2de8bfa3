#pragma once

#include "machines/SampleData.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace veldo
{

/** One sample slot of the processor: the sample of a track, or one of the 48
    bank entries. The processor's sampleLock guards its slots; copy the record
    (or its pointer) under the lock and use the copy outside it. */
struct SampleSlot
{
    /** The decoded sample, shared with the clipboard and the voices; null when
        nothing is loaded. */
    std::shared_ptr<SampleData> data;
    /** The file the slot refers to. It stays set when loading failed, so that
        the slot shows as missing and the next save keeps the reference. */
    juce::File file;
};

} // namespace veldo
