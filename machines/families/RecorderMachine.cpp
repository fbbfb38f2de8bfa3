#include "RecorderMachine.h"

#include "machines/TemporarySilentMachine.h"

namespace veldo
{

MachineInfo rmRecInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The main signal is taken at 0 dB by default; the audio input starts OFF.
    addParam (info, makeParam ("mlev", "Main Level", "MAIN", 0.5f, ParamUnit::Decibel, -24.0f, 24.0f));
    addParam (info, makeParam ("mbal", "Main Balance", "MPAN", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("ilev", "Input Level", "IN", 0.0f, ParamUnit::Decibel, -24.0f, 24.0f));
    addParam (info, makeParam ("ibal", "Input Balance", "IPAN", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    // Slot 0 of the source is the main mix, slot 0 of the destination the next track.
    addParam (info, makeParam ("src", "Source", "SRC", 0.0f, ParamUnit::TrackOrMain, 0.0f, 16.0f, Curve::linear, 16));
    addParam (info, makeParam ("dest", "Destination", "DEST", 0.0f, ParamUnit::TrackOrNext, 0.0f, 16.0f, Curve::linear, 16));
    addParam (info, makeParam ("len", "Length", "LEN", 0.5f, ParamUnit::StepCount, 0.0f, 32.0f, Curve::linear, 128));
    // The divisor runs downward so that the top, the default, is the full rate.
    addParam (info, makeParam ("rate", "Rate", "RATE", 1.0f, ParamUnit::Division, 8.0f, 1.0f, Curve::linear, 7));
    return info;
}

std::unique_ptr<Machine> createRmRec()
{
    return makeTemporarySilentMachine (rmRecInfo());
}

} // namespace veldo
