#include "ModalMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo moDrumInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 40.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("tune", "Tune", "TUNE", 0.7f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 60.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.45f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.4f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("pos", "Pos", "POS", 0.55f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Hertz, 200.0f, 12000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createMoDrum()
{
    return makeTemporarySilentMachine (moDrumInfo());
}

MachineInfo moPlateInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 80.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("tune", "Tune", "TUNE", 0.8f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 200.0f, 6000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.3f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.6f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.65f, ParamUnit::Hertz, 400.0f, 16000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createMoPlate()
{
    return makeTemporarySilentMachine (moPlateInfo());
}

} // namespace veldo
