#pragma once

#include "ParamDesc.h"
#include "RecordRequest.h"

#include <memory>

namespace veldo
{

/** The sound source of one track: a monophonic voice that is triggered with a
    velocity and adds its output into a mono buffer.

    Every machine is created only through the factory of its catalogue row.
    prepare() runs off the audio thread (service or message thread) and is the
    only operation that may allocate; every other operation runs on the audio
    thread and allocates nothing, takes no lock and does not throw. The order of
    the virtual operations below is part of the contract. */
class Machine
{
public:
    virtual ~Machine() = default;

    /** Stores the rate, computes rate-dependent coefficients, sizes buffers and
        leaves the voice silent and inactive. */
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;

    /** Silences the voice at once and clears its state; parameters and rate stay. */
    virtual void reset() = 0;

    /** Starts a hit with a velocity 0..1, reading the current params. */
    virtual void trigger (float velocity) = 0;

    /** ADDS the next numSamples output samples into buffer; never overwrites. */
    virtual void render (float* buffer, int numSamples) = 0;

    /** True while the voice sounds or has a hit under way. */
    virtual bool isActive() const = 0;

    /** The machine's descriptors, equal to its catalogue row's; allocates nothing. */
    virtual MachineInfo getInfo() const = 0;

    /** Stores a normalised value (limited to 0..1, NaN stores 0) at index 0..N-1;
        any other index is ignored. */
    virtual void setParam (int index, float value) = 0;

    virtual void setTempo (double bpm) { (void) bpm; }
    virtual void setScale (int scale, int key)
    {
        (void) scale;
        (void) key;
    }
    virtual bool needsInput() const { return false; }
    virtual void setInput (const float* input, int numSamples)
    {
        (void) input;
        (void) numSamples;
    }
    virtual bool followsSourceTrigger() const { return false; }
    virtual bool isSustaining() const { return false; }

    /** Play head as a fraction 0..1 of a sample, or -1 for no position. */
    virtual float playPosition() const { return -1.0f; }

    /** Copies a pending take request into out and clears it; false when none. */
    virtual bool takeRecording (RecordRequest& out)
    {
        (void) out;
        return false;
    }
};

using MachineFactory = std::unique_ptr<Machine> (*)();

/** The shared setParam body: stores value into params[index] when
    0 <= index < count, limited to 1 above and to 0 unless above 0. */
inline void storeParam (float* params, int count, int index, float value) noexcept
{
    if (index < 0 || index >= count)
        return;
    params[index] = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}

} // namespace veldo
