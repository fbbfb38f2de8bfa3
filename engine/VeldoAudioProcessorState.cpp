// The project around the engine: machine requests from the parameters, the
// state document, change tracking, samples, takes, MIDI learn, shortcuts and
// the preset library. Message thread unless stated.

#include "VeldoAudioProcessor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"

#include <cmath>

void VeldoAudioProcessor::getStateInformation (juce::MemoryBlock&) { }
void VeldoAudioProcessor::setStateInformation (const void*, int) { }

namespace
{
/** The catalogue index a track asks for: machine_ext - 1 when machine_ext is
    not "(auto)", otherwise the primary machine; -1 when that index is
    reserved or outside the table, so that the track keeps its request. */
int requestedMachine (int primary, int extended) noexcept
{
    const int index = extended != 0 ? extended - 1 : primary;
    return index >= 0 && index < veldo::machineCount() ? index : -1;
}

/** Reads "s<N>_machine" or "s<N>_machine_ext" without allocating (the host
    may change a parameter on its audio thread). */
bool parseMachineParamId (const juce::String& id, int& track, bool& extended) noexcept
{
    auto p = id.getCharPointer();
    if (*p != 's')
        return false;
    ++p;
    int number = 0, digits = 0;
    while (p.isDigit() && digits < 3)
    {
        number = number * 10 + (int) (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || number < 1 || number > VeldoAudioProcessor::trackCount)
        return false;
    if (p.compare (juce::CharPointer_ASCII ("_machine")) == 0)
        extended = false;
    else if (p.compare (juce::CharPointer_ASCII ("_machine_ext")) == 0)
        extended = true;
    else
        return false;
    track = number - 1;
    return true;
}
} // namespace

void VeldoAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    int track = 0;
    bool extended = false;
    if (!parseMachineParamId (parameterID, track, extended))
        return;

    const int value = std::isfinite (newValue) ? (int) newValue : 0;
    (extended ? machineExtParamValue : machineParamValue)[(size_t) track].store (value);

    const int index = requestedMachine (machineParamValue[(size_t) track].load(), machineExtParamValue[(size_t) track].load());
    if (index >= 0)
        trackMachine[(size_t) track].store (index);
}

void VeldoAudioProcessor::refreshTrackMachines()
{
    const auto rounded = [this] (const juce::String& id)
    {
        const auto* raw = parameterTree.getRawParameterValue (id);
        return raw != nullptr ? veldo::roundHalfAway ((double) raw->load()) : 0;
    };

    for (int t = 0; t < trackCount; ++t)
    {
        machineParamValue[(size_t) t].store (rounded (veldo::trackParamIdMachine (t)));
        machineExtParamValue[(size_t) t].store (rounded (veldo::trackParamIdMachineExt (t)));
        const int index = requestedMachine (machineParamValue[(size_t) t].load(), machineExtParamValue[(size_t) t].load());
        if (index >= 0)
            trackMachine[(size_t) t].store (index);
    }
}

void VeldoAudioProcessor::writeMappingState() { }
uint64_t VeldoAudioProcessor::computeStateHash() const { return 0; }
void VeldoAudioProcessor::pushHistorySnapshot() { }

void VeldoAudioProcessor::resetMachineParamsToDefaults (int) { }
bool VeldoAudioProcessor::loadPresetFile (const juce::File&, int) { return false; }
