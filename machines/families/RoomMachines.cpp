#include "RoomMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo ecRoomInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 40.0f, 600.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 20.0f, 900.0f, Curve::exponential));
    addParam (info, makeParam ("size", "Size", "SIZE", 0.45f, ParamUnit::Time, 2.0f, 40.0f, Curve::exponential));
    addParam (info, makeParam ("tail", "Tail", "TAIL", 0.45f, ParamUnit::Time, 60.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.35f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("room", "Room", "ROOM", 0.5f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.45f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createEcRoom()
{
    return makeTemporarySilentMachine (ecRoomInfo());
}

MachineInfo ecRattleInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 200.0f, 6000.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 40.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("count", "Count", "COUNT", 0.92f, ParamUnit::Hertz, 100.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("type", "Type", "TYPE", 0.6f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("size", "Size", "SIZE", 0.35f, ParamUnit::Time, 2.0f, 30.0f, Curve::exponential));
    addParam (info, makeParam ("room", "Room", "ROOM", 0.3f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("spread", "Spread", "SPRD", 0.5f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createEcRattle()
{
    return makeTemporarySilentMachine (ecRattleInfo());
}

} // namespace veldo
