#include "VaDrums.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo vaKickInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 30.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.55f, ParamUnit::Time, 50.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("sweep", "Sweep", "SWEP", 0.45f, ParamUnit::Semitones, 0.0f, 36.0f));
    addParam (info, makeParam ("styl", "Style", "STYL", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("atk", "Attack", "ATK", 0.4f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("drive", "Drive", "DRIV", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaKick()
{
    return makeTemporarySilentMachine (vaKickInfo());
}

MachineInfo vaSnareInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 120.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.35f, ParamUnit::Time, 40.0f, 1500.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snappy", "SNAP", 0.55f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("ndec", "Noise Decay", "NDEC", 0.4f, ParamUnit::Time, 40.0f, 800.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("styl", "Style", "STYL", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.0f, ParamUnit::Semitones, 0.0f, 12.0f));
    return info;
}

std::unique_ptr<Machine> createVaSnare()
{
    return makeTemporarySilentMachine (vaSnareInfo());
}

// The hat and the cowbell tune by a scale of their fixed oscillator set, in
// percent of the nominal tuning; exponential so that the middle is 100 %.

MachineInfo vaHatInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PTCH", 0.5f, ParamUnit::Percent, 50.0f, 200.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.3f, ParamUnit::Time, 10.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("noise", "Noise", "NOIS", 0.1f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaHat()
{
    return makeTemporarySilentMachine (vaHatInfo());
}

MachineInfo vaClapInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 50.0f, 1500.0f, Curve::exponential));
    addParam (info, makeParam ("clps", "Claps", "CLPS", 0.5f, ParamUnit::Integer, 1.0f, 5.0f, Curve::linear, 4));
    addParam (info, makeParam ("spac", "Space", "SPAC", 0.3f, ParamUnit::Time, 5.0f, 25.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.45f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("verb", "Reverb", "VERB", 0.6f, ParamUnit::Percent, 0.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaClap()
{
    return makeTemporarySilentMachine (vaClapInfo());
}

MachineInfo vaBellInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PTCH", 0.5f, ParamUnit::Percent, 50.0f, 200.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.4f, ParamUnit::Time, 50.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dtun", "Detune", "DTUN", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    return info;
}

std::unique_ptr<Machine> createVaBell()
{
    return makeTemporarySilentMachine (vaBellInfo());
}

} // namespace veldo
