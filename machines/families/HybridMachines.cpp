#include "HybridMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo hyKickInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 26.0f, 110.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.45f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 60.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("nois", "Noise", "NOIS", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("ndecay", "N Decay", "NDEC", 0.35f, ParamUnit::Time, 1.0f, 80.0f, Curve::exponential));
    addParam (info, makeParam ("harm", "Harm", "HARM", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.2f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createHyKick()
{
    return makeTemporarySilentMachine (hyKickInfo());
}

MachineInfo hyWoodInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 200.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 8.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("harm", "Harm", "HARM", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("nois", "Noise", "NOIS", 0.25f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dual", "Dual", "DUAL", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dtime", "D Time", "DTIME", 0.4f, ParamUnit::Time, 8.0f, 160.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createHyWood()
{
    return makeTemporarySilentMachine (hyWoodInfo());
}

} // namespace veldo
