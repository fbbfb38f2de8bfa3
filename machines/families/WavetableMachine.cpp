#include "WavetableMachine.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo rmWaveInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.0f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("bendtime", "Bend Time", "BTIME", 0.3f, ParamUnit::Time, 2.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 5.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("wave", "Wave", "WAVE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    // Centred: the frame position moves either way as the envelope falls.
    addParam (info, makeParam ("sweep", "Sweep", "SWP", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createRmWave()
{
    return makeTemporarySilentMachine (rmWaveInfo());
}

} // namespace veldo
