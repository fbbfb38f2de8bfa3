#include "GrainMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo grShakeInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("grains", "Grains", "GRAIN", 0.48f, ParamUnit::Hertz, 20.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 30.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("glen", "Grain", "GLEN", 0.27f, ParamUnit::Time, 0.4f, 25.0f, Curve::exponential));
    addParam (info, makeParam ("size", "Size", "SIZE", 0.7f, ParamUnit::Hertz, 700.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.45f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("jitter", "Jitter", "JITT", 0.8f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("rev", "Rev", "REV", 0.0f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createGrShake()
{
    return makeTemporarySilentMachine (grShakeInfo());
}

MachineInfo grTambInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("grains", "Grains", "GRAIN", 0.28f, ParamUnit::Hertz, 50.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 40.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("glen", "Grain", "GLEN", 0.35f, ParamUnit::Time, 40.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 1200.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.55f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("rattl", "Rattle", "RATTL", 0.4f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("jitter", "Jitter", "JITT", 0.85f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("rev", "Rev", "REV", 0.0f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createGrTamb()
{
    return makeTemporarySilentMachine (grTambInfo());
}

} // namespace veldo
