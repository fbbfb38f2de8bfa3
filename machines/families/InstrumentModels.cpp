#include "InstrumentModels.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo inTineInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("hard", "Hammer", "HARD", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 100.0f, 10000.0f, Curve::exponential));
    addParam (info, makeParam ("bell", "Bell", "BELL", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bark", "Bark", "BARK", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("trem", "Tremolo", "TREM", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("rate", "Rate", "RATE", 0.55f, ParamUnit::Hertz, 1.0f, 12.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createInTine()
{
    return makeTemporarySilentMachine (inTineInfo());
}

MachineInfo inPanInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.38f, ParamUnit::Time, 200.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("hard", "Hardness", "HARD", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    // At 100 % the modes take the handpan ratios; at 0 they are harmonic.
    addParam (info, makeParam ("tune", "Tune", "TUNE", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pos", "Position", "POS", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("damp", "Damping", "DAMP", 0.35f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createInPan()
{
    return makeTemporarySilentMachine (inPanInfo());
}

MachineInfo inCordInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 100.0f, 15000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damping", "DAMP", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    // The pick point as a share of the period: 5 % near the bridge to the middle.
    addParam (info, makeParam ("pos", "Position", "POS", 0.3f, ParamUnit::Percent, 5.0f, 50.0f));
    addParam (info, makeParam ("hard", "Hardness", "HARD", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("stif", "Stiffness", "STIF", 0.1f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createInCord()
{
    return makeTemporarySilentMachine (inCordInfo());
}

} // namespace veldo
