#include "PercussionModels.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo pmBellInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.55f, ParamUnit::Hertz, 100.0f, 1200.0f, Curve::exponential));
    addParam (info, makeParam ("ratio", "Ratio", "RATIO", 0.42f, ParamUnit::Number, 1.01f, 2.5f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.6f, ParamUnit::Hertz, 300.0f, 9000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.45f, ParamUnit::Number, 1.0f, 24.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 30.0f, 3000.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snap", "SNAP", 0.25f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createPmBell()
{
    return makeTemporarySilentMachine (pmBellInfo());
}

MachineInfo pmClaveInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.55f, ParamUnit::Hertz, 300.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.5f, ParamUnit::Number, 6.0f, 48.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.3f, ParamUnit::Time, 5.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("click", "Click", "CLICK", 0.2f, ParamUnit::Time, 0.05f, 6.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmClave()
{
    return makeTemporarySilentMachine (pmClaveInfo());
}

MachineInfo pmCongaInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 60.0f, 700.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.3f, ParamUnit::Semitones, 0.0f, 18.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.3f, ParamUnit::Time, 2.0f, 250.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.4f, ParamUnit::Time, 40.0f, 2500.0f, Curve::exponential));
    addParam (info, makeParam ("slap", "Slap", "SLAP", 0.3f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.55f, ParamUnit::Hertz, 400.0f, 9000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmConga()
{
    return makeTemporarySilentMachine (pmCongaInfo());
}

MachineInfo pmShakerInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("tone", "Tone", "TONE", 0.6f, ParamUnit::Hertz, 800.0f, 15000.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.35f, ParamUnit::Number, 0.7f, 8.0f, Curve::exponential));
    addParam (info, makeParam ("attack", "Attack", "ATK", 0.35f, ParamUnit::Time, 1.0f, 120.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 30.0f, 700.0f, Curve::exponential));
    addParam (info, makeParam ("body", "Body", "BODY", 0.3f, ParamUnit::Percent, 0.0f, 1.0f));
    return info;
}

std::unique_ptr<Machine> createPmShaker()
{
    return makeTemporarySilentMachine (pmShakerInfo());
}

MachineInfo pmRimInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 200.0f, 1800.0f, Curve::exponential));
    addParam (info, makeParam ("snap", "Snap", "SNAP", 0.6f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("snapt", "Snap Time", "SNPT", 0.3f, ParamUnit::Time, 0.5f, 20.0f, Curve::exponential));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.35f, ParamUnit::Time, 8.0f, 300.0f, Curve::exponential));
    addParam (info, makeParam ("reso", "Reso", "RESO", 0.45f, ParamUnit::Number, 2.0f, 24.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmRim()
{
    return makeTemporarySilentMachine (pmRimInfo());
}

MachineInfo pmTomInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 50.0f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("bend", "Bend", "BEND", 0.35f, ParamUnit::Semitones, 0.0f, 24.0f));
    addParam (info, makeParam ("bendt", "Bend Time", "BNDT", 0.35f, ParamUnit::Time, 2.0f, 400.0f, Curve::exponential));
    addParam (info, makeParam ("hold", "Hold", "HOLD", 0.0f, ParamUnit::Time, 0.0f, 200.0f));
    addParam (info, makeParam ("decay", "Decay", "DECAY", 0.45f, ParamUnit::Time, 50.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("stick", "Stick", "STICK", 0.35f, ParamUnit::Percent, 0.0f, 1.0f));
    addParam (info, makeParam ("stickt", "Stick Time", "STKT", 0.25f, ParamUnit::Time, 0.5f, 40.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createPmTom()
{
    return makeTemporarySilentMachine (pmTomInfo());
}

} // namespace veldo
