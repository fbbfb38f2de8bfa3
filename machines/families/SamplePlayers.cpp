#include "SamplePlayers.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo makeSamplerInfo (bool loop, bool bank)
{
    MachineInfo info;
    clearMachineInfo (info);

    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Semitones, -24.0f, 24.0f));
    // The top of the decay means no decay at all: the level holds at 1.
    addParam (info, makeParam ("decay", "Decay", "DECAY", loop ? 0.8f : 0.65f, ParamUnit::Time, 5.0f, loop ? 8000.0f : 4000.0f, Curve::exponential, 0, true));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::StepCount, 0.0f, loop ? 32.0f : 16.0f, Curve::linear, 128));

    // The bank player picks its sample instead of reducing bits. The bit range
    // runs downward so that the default 0 is 16 bits, which is no reduction.
    if (bank)
        addParam (info, makeParam ("slot", "Slot", "SLOT", 0.0f, ParamUnit::Integer, 1.0f, 48.0f, Curve::linear, 47));
    else
        addParam (info, makeParam ("bits", "Bit Reduction", "BITS", 0.0f, ParamUnit::Integer, 16.0f, 2.0f));

    // The one-shot players bend their region cubically for fine control near the
    // sample's start; the looping player moves in 128 equal steps.
    const auto regionCurve = loop ? Curve::linear : Curve::cubic;
    const int32_t regionSteps = loop ? 128 : 0;
    addParam (info, makeParam ("start", "Start", "STRT", 0.0f, ParamUnit::Percent, 0.0f, 100.0f, regionCurve, regionSteps));
    addParam (info, makeParam ("end", "End", "END", 1.0f, ParamUnit::Percent, 0.0f, 100.0f, regionCurve, regionSteps));

    // Step 17 of the retrigger count is INF: retrigger for ever.
    addParam (info, makeParam ("retrig", "Retrigs", "RTRG", 0.0f, ParamUnit::Integer, 0.0f, 17.0f, Curve::linear, 17, true));
    // A step-length table pick; the range plays no part. 0.3125 picks 1/2 step.
    addParam (info, makeParam ("rtime", "Retrig Time", "RTIM", 0.3125f, ParamUnit::StepLength, 0.0f, 1.0f));

    return info;
}

MachineInfo rmPlayInfo()
{
    return makeSamplerInfo (false, false);
}

std::unique_ptr<Machine> createRmPlay()
{
    return makeTemporarySilentMachine (rmPlayInfo());
}

MachineInfo rmLoopInfo()
{
    return makeSamplerInfo (true, false);
}

std::unique_ptr<Machine> createRmLoop()
{
    return makeTemporarySilentMachine (rmLoopInfo());
}

MachineInfo rmBankInfo()
{
    return makeSamplerInfo (false, true);
}

std::unique_ptr<Machine> createRmBank()
{
    return makeTemporarySilentMachine (rmBankInfo());
}

} // namespace veldo
