#include "WaveguideMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo makeWgInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float stiffDefault)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", pitchDefault, ParamUnit::Hertz, pitchMin, pitchMax, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", decayDefault, ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", 0.45f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("pos", "Pos", "POS", 0.28f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", 0.55f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("stiff", "Stiff", "STIFF", stiffDefault, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.55f, ParamUnit::Hertz, 300.0f, 14000.0f, Curve::exponential));
    return info;
}

MachineInfo wgStickInfo()
{
    return makeWgInfo (200.0f, 3000.0f, 0.4f, 20.0f, 900.0f, 0.35f, 0.1f);
}

std::unique_ptr<Machine> createWgStick()
{
    return makeTemporarySilentMachine (wgStickInfo());
}

MachineInfo wgTubeInfo()
{
    return makeWgInfo (40.0f, 700.0f, 0.35f, 120.0f, 5000.0f, 0.4f, 0.0f);
}

std::unique_ptr<Machine> createWgTube()
{
    return makeTemporarySilentMachine (wgTubeInfo());
}

} // namespace veldo
