// Incoming MIDI on the audio thread: who takes each message. The channel is
// never looked at.
//
// Plain notes are played at once; everything that touches the panel or the
// project is posted (the learn queue, the knob mailboxes, the pad and hit
// mailboxes) and applied by the processor's 25 ms timer on the message
// thread.

#include "engine/AudioRoad.h"

#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veldo
{
namespace
{

constexpr int kindNoteOn = 0;
constexpr int kindNoteOff = 1;
constexpr int kindController = 2;

} // namespace

void AudioRoad::routeMidiMessage (const uint8_t* data, int numBytes, int position) noexcept
{
    if (numBytes < 3)
        return;

    const int status = data[0] & 0xf0;
    const int number = data[1] & 0x7f;
    const int value = data[2] & 0x7f;

    const bool noteOnMessage = status == 0x90 && value > 0;
    const bool noteOffMessage = status == 0x80 || (status == 0x90 && value == 0);
    const bool controller = status == 0xb0;
    if (!noteOnMessage && !noteOffMessage && !controller)
        return; // pitch bend, pressure, program change, system messages

    // A pending MIDI learn catches the next note on or controller.
    if ((noteOnMessage || controller) && p.learnTarget.load() >= 0)
    {
        const int target = p.learnTarget.exchange (-1);
        if (target >= 0)
        {
            p.learnCapture.store (target * 256 + (controller ? 128 : 0) + number);
            return;
        }
    }

    if (controller)
    {
        const int command = p.ccCommand[(size_t) number].load();
        const int knob = p.knobLearn.load();
        if (command >= 0 && knob < 0)
        {
            postLearnEvent ((uint16_t) command, kindController, (uint16_t) value);
            return;
        }
        if (knob >= 0 && knob < 8)
        {
            p.knobCc[(size_t) knob].store (number);
            p.knobLearn.store (-1);
            p.ccCommand[(size_t) number].store (-1);
            p.mappingDirty.store (true);
            return;
        }
        for (size_t k = 0; k < p.knobCc.size(); ++k)
            if (p.knobCc[k].load() == number)
                p.knobMailbox[k].store (value);
        return;
    }

    const int note = number;
    const int command = p.noteCommand[(size_t) note].load();

    if (noteOffMessage)
    {
        // Voices have no note off: only a bound control hears it.
        if (command >= 0)
            postLearnEvent ((uint16_t) command, kindNoteOff, 0);
        return;
    }

    const bool otherLearnPending = (p.reloadLearn.load() & 1) != 0 || p.trackNoteLearn.load() >= 0 || p.padBaseLearn.load();
    if (command >= 0 && !otherLearnPending)
    {
        postLearnEvent ((uint16_t) command, kindNoteOn, (uint16_t) value);
        return;
    }

    if ((p.reloadLearn.load() & 1) != 0)
    {
        p.reloadNote.store (note);
        p.reloadLearn.store (0);
        p.noteCommand[(size_t) note].store (-1);
        p.mappingDirty.store (true);
        return;
    }

    const int reload = p.reloadNote.load();
    if (reload >= 0 && note == reload)
    {
        p.reloadRequests.fetch_add (1);
        return;
    }

    if (p.trackNoteLearn.load() >= 0)
    {
        const int track = p.trackNoteLearn.exchange (-1);
        if (track >= 0)
        {
            p.voiceEngine.setTrackNote (track, note);
            p.noteCommand[(size_t) note].store (-1);
            p.mappingDirty.store (true);
            return;
        }
    }

    if (p.padBaseLearn.load())
    {
        p.padBase.store (std::clamp (note, 0, 112));
        p.padBaseLearn.store (false);
        p.mappingDirty.store (true);
        return;
    }

    const int base = p.padBase.load();
    if (p.padMode.load() && base >= 0 && note >= base && note < base + 16)
    {
        const int k = note - base;
        if (p.padSelectsPattern.load())
        {
            p.padPattern.store (k);
        }
        else
        {
            p.padVelocity[(size_t) k].store ((int) std::lround ((double) value / 127.0 * 1000.0));
            p.padStepMask.fetch_or (1u << k);
        }
        return;
    }

    if (p.muteMode.load())
    {
        // A note that no track answers to is swallowed all the same.
        uint32_t bits = 0;
        for (int t = 0; t < trackCount; ++t)
            if (p.voiceEngine.getTrackNote (t) == note)
                bits |= 1u << t;
        if (bits != 0)
            p.muteByMidi.fetch_or (bits);
        return;
    }

    const float velocity = (float) value / 127.0f;
    const bool recording = p.recordArmed.load (std::memory_order_relaxed) && p.sequencer.isRunning();

    if (p.keyMode.load())
    {
        const int track = std::clamp (p.selectedTrack.load (std::memory_order_relaxed), 0, trackCount - 1);
        p.voiceEngine.triggerTrackManual (track, velocity, (float) (note - 60), p.overridePattern());
        checkTakeRequests (position);
        if (recording)
        {
            postPitchFromNote (track, (float) (note - 60));
            postRecordedHit (track, true);
        }
        return;
    }

    p.voiceEngine.noteOn (note, velocity, p.overridePattern());
    checkTakeRequests (position);

    if (recording)
    {
        const int track = p.voiceEngine.trackForNote (note);
        if (track >= 0)
            postRecordedHit (track, false);
    }
}

void AudioRoad::postLearnEvent (uint16_t command, uint8_t kind, uint16_t value) noexcept
{
    ProcessorMailboxes::LearnEvent event;
    event.command = command;
    event.kind = kind;
    event.value = value;
    p.mailboxes.learnEvents.push (event); // full: the new event is dropped
}

void AudioRoad::postRecordedHit (int track, bool withPitch) noexcept
{
    if (!p.isTrack (track))
        return;
    const auto t = (size_t) track;
    const int position = p.trackStepPosition (track);
    p.recordedHits[t].store (position);

    ProcessorMailboxes::RecordedHit hit;
    hit.track = (int16_t) track;
    hit.position = position;
    hit.pitchParam = (int16_t) (withPitch ? p.keyPitchParam[t].load() : -1);
    hit.pitchValue = p.keyPitchValue[t].load();
    p.mailboxes.recordedHits.push (hit); // full: the new hit is dropped
}

void AudioRoad::postPitchFromNote (int track, float semitones) noexcept
{
    if (track < 0 || track >= trackCount)
        return;
    const auto t = (size_t) track;
    p.keyPitchParam[t].store (-1);

    // The played note becomes a lock of the machine's "pitch" parameter, which
    // the timer writes into the recorded step.
    const int machine = p.voiceEngine.getTrack (track).getMachineIndex();
    if (machine < 0 || machine >= machineCount())
        return;

    const auto& info = machineDef (machine).info;
    for (int k = 0; k < info.count && k < 8; ++k)
    {
        const auto& desc = info.params[(size_t) k];
        if (desc.id == nullptr || std::strcmp (desc.id, "pitch") != 0)
            continue;

        const float value = readRaw (p.machineParamRaw[t][(size_t) k], desc.defaultValue);
        p.keyPitchValue[t].store (transposeNormalised (desc, value, semitones));
        p.keyPitchParam[t].store (k);
        return;
    }
}

} // namespace veldo
