#include "FmSynth.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo syFmInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("algo", "Algorithm", "ALGO", 0.0f, ParamUnit::Integer, 0.0f, 2.0f, Curve::linear, 2));
    // An index 0..8 into the voice's own ratio list (0.5 to 14), shown as the
    // index; the default 1/8 picks ratio 1.
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.125f, ParamUnit::Integer, 0.0f, 8.0f, Curve::linear, 8));
    addParam (info, makeParam ("brt", "Bright", "BRT", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("mdec", "Mod Decay", "MDEC", 0.45f, ParamUnit::Time, 10.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("fdbk", "Feedback", "FDBK", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("attk", "Attack", "ATK", 0.0f, ParamUnit::Time, 0.1f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.4f, ParamUnit::Time, 20.0f, 12000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyFm()
{
    return makeTemporarySilentMachine (syFmInfo());
}

} // namespace veldo
