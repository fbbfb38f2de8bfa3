#include "MetalMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo makeMtHatInfo (float gapDefault, float decayDefault, float decayMin, float decayMax)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("size", "Size", "SIZE", 0.45f, ParamUnit::Hertz, 300.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("gap", "Gap", "GAP", gapDefault, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", decayDefault, ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    addParam (info, makeParam ("mtal", "Metal", "METAL", 0.8f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hpf", "HP", "HP", 0.55f, ParamUnit::Hertz, 200.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("lpf", "LP", "LP", 0.85f, ParamUnit::Hertz, 2000.0f, 20000.0f, Curve::exponential));
    return info;
}

MachineInfo mtHatInfo()
{
    return makeMtHatInfo (0.18f, 0.35f, 20.0f, 400.0f);
}

std::unique_ptr<Machine> createMtHat()
{
    return makeTemporarySilentMachine (mtHatInfo());
}

MachineInfo mtOpenInfo()
{
    return makeMtHatInfo (0.85f, 0.45f, 80.0f, 2500.0f);
}

std::unique_ptr<Machine> createMtOpen()
{
    return makeTemporarySilentMachine (mtOpenInfo());
}

MachineInfo mtCymInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("size", "Size", "SIZE", 0.4f, ParamUnit::Hertz, 150.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 200.0f, 6000.0f, Curve::exponential));
    addParam (info, makeParam ("rich", "Rich", "RICH", 0.35f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("top", "Top", "TOP", 0.7f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("ttun", "Ttun", "TTUNE", 0.5f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("peak", "Peak", "PEAK", 0.4f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hpf", "HP", "HP", 0.35f, ParamUnit::Hertz, 100.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createMtCym()
{
    return makeTemporarySilentMachine (mtCymInfo());
}

} // namespace veldo
