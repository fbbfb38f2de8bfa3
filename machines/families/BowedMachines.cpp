#include "BowedMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo makeFrInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float strokeMin, float strokeMax, float strokeDefault, float pressDefault, float speedDefault, const ParamDesc& eighth)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", pitchDefault, ParamUnit::Hertz, pitchMin, pitchMax, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", decayDefault, ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    addParam (info, makeParam ("press", "Press", "PRESS", pressDefault, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("speed", "Speed", "SPEED", speedDefault, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("rough", "Rough", "ROUGH", 0.25f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.4f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("strok", "Stroke", "STRK", strokeDefault, ParamUnit::Time, strokeMin, strokeMax, Curve::exponential));
    addParam (info, eighth);
    return info;
}

MachineInfo frCuicaInfo()
{
    return makeFrInfo (60.0f, 500.0f, 0.4f, 80.0f, 1200.0f, 0.35f, 60.0f, 900.0f, 0.4f, 0.7f, 0.45f,
        makeParam ("bend", "Bend", "BEND", 0.72f, ParamUnit::Semitones, -24.0f, 24.0f));
}

std::unique_ptr<Machine> createFrCuica()
{
    return makeTemporarySilentMachine (frCuicaInfo());
}

MachineInfo frBowlInfo()
{
    return makeFrInfo (150.0f, 1600.0f, 0.35f, 400.0f, 6000.0f, 0.3f, 200.0f, 3000.0f, 0.45f, 0.7f, 0.4f,
        makeParam ("tune", "Tune", "TUNE", 0.75f, ParamUnit::Percent, 0.0f, 1.0f));
}

std::unique_ptr<Machine> createFrBowl()
{
    return makeTemporarySilentMachine (frBowlInfo());
}

} // namespace veldo
