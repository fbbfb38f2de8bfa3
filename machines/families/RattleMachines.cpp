#include "RattleMachines.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo makeCoInfo (float pitchMin, float pitchMax, float decayMin, float decayMax, const std::array<float, 8>& defaults)
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", defaults[0], ParamUnit::Hertz, pitchMin, pitchMax, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", defaults[1], ParamUnit::Time, decayMin, decayMax, Curve::exponential));
    addParam (info, makeParam ("damp", "Damp", "DAMP", defaults[2], ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("hard", "Hard", "HARD", defaults[3], ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("tens", "Tens", "TENS", defaults[4], ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("sprd", "Spread", "SPRD", defaults[5], ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("brite", "Bright", "BRITE", defaults[6], ParamUnit::Hertz, 1500.0f, 12000.0f, Curve::exponential));
    addParam (info, makeParam ("buzz", "Buzz", "BUZZ", defaults[7], ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

MachineInfo coSnareInfo()
{
    return makeCoInfo (60.0f, 400.0f, 80.0f, 1500.0f, { 0.6f, 0.88f, 0.32f, 0.84f, 0.1f, 0.37f, 0.12f, 0.89f });
}

std::unique_ptr<Machine> createCoSnare()
{
    return makeTemporarySilentMachine (coSnareInfo());
}

MachineInfo coBuzzInfo()
{
    return makeCoInfo (200.0f, 1600.0f, 200.0f, 3000.0f, { 0.38f, 0.4f, 0.45f, 0.45f, 0.3f, 0.5f, 0.72f, 0.55f });
}

std::unique_ptr<Machine> createCoBuzz()
{
    return makeTemporarySilentMachine (coBuzzInfo());
}

} // namespace veldo
