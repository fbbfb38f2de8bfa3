#include "SynthVoices.h"

#include "machines/TemporarySilentMachine.h"

// Detune is in cents and shows as a plain number; the integer choices (chord,
// voices, waves, interval) move in whole steps across their ranges.

namespace veldo
{

MachineInfo syChordInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.45f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("chord", "Chord", "CHRD", 0.0f, ParamUnit::Integer, 1.0f, 11.0f, Curve::linear, 10));
    addParam (info, makeParam ("voices", "Voices", "VOIC", 1.0f, ParamUnit::Integer, 1.0f, 4.0f, Curve::linear, 3));
    addParam (info, makeParam ("inv", "Inversion", "INV", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    addParam (info, makeParam ("wave", "Wave", "WAVE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("detune", "Detune", "DETN", 0.2f, ParamUnit::Number, 0.0f, 50.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.05f, ParamUnit::Time, 0.1f, 500.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.55f, ParamUnit::Time, 5.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyChord()
{
    return makeTemporarySilentMachine (syChordInfo());
}

MachineInfo syChipInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.4f, ParamUnit::Hertz, 30.0f, 4000.0f, Curve::exponential));
    addParam (info, makeParam ("duty", "Duty", "DUTY", 0.5f, ParamUnit::Percent, 5.0f, 50.0f));
    addParam (info, makeParam ("arp", "Arp", "ARP", 0.0f, ParamUnit::Integer, 0.0f, 6.0f, Curve::linear, 6));
    addParam (info, makeParam ("rate", "Rate", "RATE", 0.6f, ParamUnit::Hertz, 5.0f, 60.0f, Curve::exponential));
    addParam (info, makeParam ("noise", "Noise", "NOISE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("sweep", "Sweep", "SWEEP", 0.5f, ParamUnit::Semitones, -24.0f, 24.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.45f, ParamUnit::Time, 5.0f, 4000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyChip()
{
    return makeTemporarySilentMachine (syChipInfo());
}

MachineInfo syMonoInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("saw", "Saw", "SAW", 1.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pulse", "Pulse", "PULS", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("pw", "Width", "PW", 1.0f, ParamUnit::Percent, 5.0f, 50.0f));
    addParam (info, makeParam ("sub", "Sub", "SUB", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("subm", "Sub Mode", "SUBM", 0.0f, ParamUnit::Integer, 0.0f, 2.0f, Curve::linear, 2));
    addParam (info, makeParam ("noise", "Noise", "NOISE", 0.0f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.6f, ParamUnit::Time, 5.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyMono()
{
    return makeTemporarySilentMachine (syMonoInfo());
}

MachineInfo syDuoInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    addParam (info, makeParam ("pitch", "Pitch", "PITCH", 0.35f, ParamUnit::Hertz, 20.0f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("wav1", "Wave 1", "WAV1", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    addParam (info, makeParam ("wav2", "Wave 2", "WAV2", 0.0f, ParamUnit::Integer, 0.0f, 3.0f, Curve::linear, 3));
    // Semitones -12..24 in 36 whole steps; the default, a third of the way up, is unison.
    addParam (info, makeParam ("intv", "Interval", "INTV", 0.3333333f, ParamUnit::Integer, -12.0f, 24.0f, Curve::linear, 36));
    addParam (info, makeParam ("detune", "Detune", "DETN", 0.2f, ParamUnit::Number, 0.0f, 50.0f));
    addParam (info, makeParam ("mix", "Mix", "MIX", 0.5f, ParamUnit::Percent, 0.0f, 100.0f));
    addParam (info, makeParam ("attk", "Attack", "ATTK", 0.0f, ParamUnit::Time, 0.1f, 2000.0f, Curve::exponential));
    addParam (info, makeParam ("dec", "Decay", "DEC", 0.6f, ParamUnit::Time, 5.0f, 8000.0f, Curve::exponential));
    return info;
}

std::unique_ptr<Machine> createSyDuo()
{
    return makeTemporarySilentMachine (syDuoInfo());
}

} // namespace veldo
