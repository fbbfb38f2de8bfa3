#include "InputMachines.h"

#include "machines/TemporarySilentMachine.h"

// The input machines process the previous track's signal. Several of their
// parameters are in dB or octaves but show as plain numbers (unit Number).

namespace veldo
{

MachineInfo nbCombInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.5f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("fdbk", "Feedback", "FDBK", 0.85f, ParamUnit::Percent, -95.0f, 95.0f));
    addParam (info, makeParam ("ffwd", "Feedfwd", "FFWD", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("blnd", "Blend", "BLND", 1.0f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("damp", "Damping", "DAMP", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("glide", "Glide", "GLIDE", 0.0f, ParamUnit::Time, 1.0f, 1000.0f, Curve::exponential));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbComb()
{
    return makeTemporarySilentMachine (nbCombInfo());
}

MachineInfo nbRingInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.1f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 2000.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.55f, ParamUnit::Time, 2.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("depth", "Depth", "DEPTH", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    // The ring frequency carries the id "pitch" so that track transposition moves it.
    addParam (info, makeParam ("pitch", "Ring Freq", "FREQ", 0.55f, ParamUnit::Hertz, 1.0f, 5000.0f, Curve::exponential));
    addParam (info, makeParam ("ring", "Ring", "RING", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.5f, ParamUnit::Semitones, -24.0f, 24.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbRing()
{
    return makeTemporarySilentMachine (nbRingInfo());
}

MachineInfo nbCompInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("thrs", "Threshold", "THRS", 0.6f, ParamUnit::Number, -60.0f, 0.0f));
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.46f, ParamUnit::Number, 1.0f, 20.0f, Curve::exponential));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.5f, ParamUnit::Time, 0.1f, 100.0f, Curve::exponential));
    addParam (info, makeParam ("rel", "Release", "REL", 0.45f, ParamUnit::Time, 10.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("gain", "Makeup", "GAIN", 0.25f, ParamUnit::Number, 0.0f, 24.0f));
    addParam (info, makeParam ("duck", "Duck", "DUCK", 0.0f, ParamUnit::Number, 0.0f, 48.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbComp()
{
    return makeTemporarySilentMachine (nbCompInfo());
}

MachineInfo nbLadderInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Cutoff", "FREQ", 0.35f, ParamUnit::Hertz, 20.0f, 18000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("env", "Env", "ENV", 0.5f, ParamUnit::Number, 0.0f, 6.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.0f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.4f, ParamUnit::Time, 2.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("drive", "Drive", "DRIV", 0.2f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("vca", "VCA", "VCA", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    // A switch: at 1 the filter envelope also follows the previous track's hits.
    addParam (info, makeParam ("folw", "Follow", "FOLW", 1.0f, ParamUnit::Integer, 0.0f, 1.0f, Curve::linear, 1));
    return info;
}

std::unique_ptr<Machine> createNbLadder()
{
    return makeTemporarySilentMachine (nbLadderInfo());
}

MachineInfo nbSvfInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Low Pass", "LPF", 0.4f, ParamUnit::Hertz, 20.0f, 18000.0f, Curve::exponential));
    addParam (info, makeParam ("lpq", "LP Reso", "LPQ", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("hpf", "High Pass", "HPF", 0.0f, ParamUnit::Hertz, 20.0f, 5000.0f, Curve::exponential));
    addParam (info, makeParam ("env", "Env", "ENV", 0.5f, ParamUnit::Number, 0.0f, 6.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.0f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 2.0f, 8000.0f, Curve::exponential));
    addParam (info, makeParam ("vca", "VCA", "VCA", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("folw", "Follow", "FOLW", 1.0f, ParamUnit::Integer, 0.0f, 1.0f, Curve::linear, 1));
    return info;
}

std::unique_ptr<Machine> createNbSvf()
{
    return makeTemporarySilentMachine (nbSvfInfo());
}

MachineInfo nbDistInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("mode", "Mode", "MODE", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    addParam (info, makeParam ("drive", "Drive", "DRIV", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("crush", "Crush", "CRSH", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("level", "Level", "LEVL", 0.8f, ParamUnit::Number, -24.0f, 6.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbDist()
{
    return makeTemporarySilentMachine (nbDistInfo());
}

MachineInfo nbChorusInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("mode", "Mode", "MODE", 0.0f, ParamUnit::Integer, 0.0f, 2.0f, Curve::linear, 2));
    addParam (info, makeParam ("rate", "Rate", "RATE", 0.45f, ParamUnit::Hertz, 0.05f, 8.0f, Curve::exponential));
    addParam (info, makeParam ("depth", "Depth", "DPTH", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.3f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("fdbk", "Feedback", "FDBK", 0.0f, ParamUnit::Percent, 0.0f, 90.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createNbChorus()
{
    return makeTemporarySilentMachine (nbChorusInfo());
}

} // namespace veldo
