#pragma once

#include "machines/Machine.h"
#include "machines/RecordRequest.h"

#include <array>
#include <memory>

/** The recorder of the SP family: a record button that hands out take requests. */

namespace veldo
{

/** Descriptors of "rm_rec". */
MachineInfo rmRecInfo();
/** Creates one "rm_rec" voice. */
std::unique_ptr<Machine> createRmRec();

/** "rm_rec" (SP-REC): makes no sound. Each hit turns the eight parameters into
    one take request (source, destination, gains, length at the current tempo,
    rate divisor), which the processor collects once through takeRecording.
    Never active, so the voice engine never renders it or waits for it. */
class RmRec final : public Machine
{
public:
    RmRec() noexcept;

    /** Drops a pending request. */
    void prepare (double newSampleRate, int maxBlockSize) override;
    /** Drops a pending request. */
    void reset() override;
    /** Builds the request from the current parameters and makes it pending,
        replacing one not yet taken; the velocity plays no part. */
    void trigger (float newVelocity) override;
    void render (float*, int) override { }
    bool isActive() const override { return false; }
    MachineInfo getInfo() const override { return rmRecInfo(); }
    void setParam (int index, float value) override { storeParam (params.data(), (int) params.size(), index, value); }

    /** Stores the tempo that converts the length in steps when bpm > 0. */
    void setTempo (double bpm) override;
    /** When a request is pending: copies it into out, clears it and returns
        true. Otherwise returns false and leaves out untouched. Audio thread. */
    bool takeRecording (RecordRequest& out) override;

private:
    std::array<float, 8> params {};
    double tempo = 120.0;
    RecordRequest request;
    bool pending = false;
};

} // namespace veldo
