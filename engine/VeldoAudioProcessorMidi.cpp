// Incoming MIDI on the audio thread, and the message-thread side of learned
// controls. The channel is never looked at.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"

#include <cstring>

void VeldoAudioProcessor::routeMidiMessage (const uint8_t* data, int numBytes, int position) noexcept
{
    // The learned controls, RELOAD, the pads and the panel's MUTE and KEY
    // modes take a note before the tracks do; they join here with MIDI learn.
    if (numBytes < 3 || (data[0] & 0xf0) != 0x90)
        return;

    // A note on with velocity 0 is a note off, and voices have no note off.
    const int velocity = data[2] & 0x7f;
    if (velocity == 0)
        return;

    const int note = data[1] & 0x7f;
    voiceEngine.noteOn (note, (float) velocity / 127.0f, overridePattern());
    checkTakeRequests (position);

    if (recordArmed.load (std::memory_order_relaxed) && sequencer.isRunning())
    {
        const int track = voiceEngine.trackForNote (note);
        if (track >= 0)
            recordedHits[(size_t) track].store (trackStepPosition (track));
    }
}

void VeldoAudioProcessor::postPitchFromNote (int track, float semitones) noexcept
{
    if (track < 0 || track >= trackCount)
        return;
    const auto t = (size_t) track;
    keyPitchParam[t].store (-1);

    // The played note becomes a lock of the machine's "pitch" parameter, which
    // the timer writes into the recorded step.
    const int machine = voiceEngine.getTrack (track).getMachineIndex();
    if (machine < 0 || machine >= veldo::machineCount())
        return;

    const auto& info = veldo::machineDef (machine).info;
    for (int k = 0; k < info.count && k < 8; ++k)
    {
        const auto& desc = info.params[(size_t) k];
        if (desc.id == nullptr || std::strcmp (desc.id, "pitch") != 0)
            continue;

        const float value = veldo::readRaw (machineParamRaw[t][(size_t) k], desc.defaultValue);
        keyPitchValue[t].store (veldo::transposeNormalised (desc, value, semitones));
        keyPitchParam[t].store (k);
        return;
    }
}

void VeldoAudioProcessor::applyPendingKnobMidi() { }
void VeldoAudioProcessor::applyRecordedHits() { }
void VeldoAudioProcessor::applyPendingPadInput() { }
void VeldoAudioProcessor::commitMidiLearn() { }
void VeldoAudioProcessor::drainLearnEvents() { }
void VeldoAudioProcessor::linkMidiDevicesToProfiles() { }
void VeldoAudioProcessor::loadMidiLearn() { }
