#include "OverdriveDrums.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo dxKickInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 30.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.4f, ParamUnit::Semitones, 0.0f, 48.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.35f, ParamUnit::Time, 2.0f, 200.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 40.0f, 1600.0f, Curve::exponential));
    addParam (info, makeParam ("dist", "Dist", "DIST", 0.45f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.3f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.45f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createDxKick()
{
    return makeTemporarySilentMachine (dxKickInfo());
}

MachineInfo dxSnareInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.61f, ParamUnit::Hertz, 120.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("detune", "Detune", "DTUNE", 0.15f, ParamUnit::Number, 1.2f, 2.0f));
    addParam (info, makeParam ("body", "Body Decay", "BODY", 0.23f, ParamUnit::Time, 20.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("ndec", "Noise Decay", "NDEC", 0.76f, ParamUnit::Time, 20.0f, 700.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Noise Tone", "NTONE", 0.22f, ParamUnit::Hertz, 600.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("dist", "Dist", "DIST", 0.17f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.53f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("bal", "Balance", "BAL", 0.81f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createDxSnare()
{
    return makeTemporarySilentMachine (dxSnareInfo());
}

MachineInfo dxTomInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 50.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.3f, ParamUnit::Semitones, 0.0f, 24.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.3f, ParamUnit::Time, 2.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 50.0f, 1800.0f, Curve::exponential));
    addParam (info, makeParam ("dist", "Dist", "DIST", 0.4f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.35f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createDxTom()
{
    return makeTemporarySilentMachine (dxTomInfo());
}

} // namespace veldo
