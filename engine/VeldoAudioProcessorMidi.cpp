// Incoming MIDI on the audio thread, and the message-thread side of learned
// controls. The channel is never looked at.
//
// The audio thread decides who takes a message and plays plain notes at
// once; everything that touches the panel or the project is posted (the
// learn queue, the knob mailboxes, the pad and hit mailboxes) and applied by
// the 25 ms timer on the message thread.

#include "VeldoAudioProcessor.h"

#include "engine/ExecuteurMidi.h"
#include "machines/MachineCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kindNoteOn = 0;
constexpr int kindNoteOff = 1;
constexpr int kindController = 2;

} // namespace

//==============================================================================
void VeldoAudioProcessor::routeMidiMessage (const uint8_t* data, int numBytes, int position) noexcept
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
    if ((noteOnMessage || controller) && learnTarget.load() >= 0)
    {
        const int target = learnTarget.exchange (-1);
        if (target >= 0)
        {
            learnCapture.store (target * 256 + (controller ? 128 : 0) + number);
            return;
        }
    }

    if (controller)
    {
        const int command = ccCommand[(size_t) number].load();
        const int knob = knobLearn.load();
        if (command >= 0 && knob < 0)
        {
            postLearnEvent ((uint16_t) command, kindController, (uint16_t) value);
            return;
        }
        if (knob >= 0 && knob < 8)
        {
            knobCc[(size_t) knob].store (number);
            knobLearn.store (-1);
            ccCommand[(size_t) number].store (-1);
            mappingDirty.store (true);
            return;
        }
        for (size_t k = 0; k < knobCc.size(); ++k)
            if (knobCc[k].load() == number)
                knobMailbox[k].store (value);
        return;
    }

    const int note = number;
    const int command = noteCommand[(size_t) note].load();

    if (noteOffMessage)
    {
        // Voices have no note off: only a bound control hears it.
        if (command >= 0)
            postLearnEvent ((uint16_t) command, kindNoteOff, 0);
        return;
    }

    const bool otherLearnPending = (reloadLearn.load() & 1) != 0 || trackNoteLearn.load() >= 0 || padBaseLearn.load();
    if (command >= 0 && !otherLearnPending)
    {
        postLearnEvent ((uint16_t) command, kindNoteOn, (uint16_t) value);
        return;
    }

    if ((reloadLearn.load() & 1) != 0)
    {
        reloadNote.store (note);
        reloadLearn.store (0);
        noteCommand[(size_t) note].store (-1);
        mappingDirty.store (true);
        return;
    }

    const int reload = reloadNote.load();
    if (reload >= 0 && note == reload)
    {
        reloadRequests.fetch_add (1);
        return;
    }

    if (trackNoteLearn.load() >= 0)
    {
        const int track = trackNoteLearn.exchange (-1);
        if (track >= 0)
        {
            voiceEngine.setTrackNote (track, note);
            noteCommand[(size_t) note].store (-1);
            mappingDirty.store (true);
            return;
        }
    }

    if (padBaseLearn.load())
    {
        padBase.store (std::clamp (note, 0, 112));
        padBaseLearn.store (false);
        mappingDirty.store (true);
        return;
    }

    const int base = padBase.load();
    if (padMode.load() && base >= 0 && note >= base && note < base + 16)
    {
        const int k = note - base;
        if (padSelectsPattern.load())
        {
            padPattern.store (k);
        }
        else
        {
            padVelocity[(size_t) k].store ((int) std::lround ((double) value / 127.0 * 1000.0));
            padStepMask.fetch_or (1u << k);
        }
        return;
    }

    if (muteMode.load())
    {
        // A note that no track answers to is swallowed all the same.
        uint32_t bits = 0;
        for (int t = 0; t < trackCount; ++t)
            if (voiceEngine.getTrackNote (t) == note)
                bits |= 1u << t;
        if (bits != 0)
            muteByMidi.fetch_or (bits);
        return;
    }

    const float velocity = (float) value / 127.0f;
    const bool recording = recordArmed.load (std::memory_order_relaxed) && sequencer.isRunning();

    if (keyMode.load())
    {
        const int track = std::clamp (selectedTrack.load (std::memory_order_relaxed), 0, trackCount - 1);
        voiceEngine.triggerTrackManual (track, velocity, (float) (note - 60), overridePattern());
        checkTakeRequests (position);
        if (recording)
        {
            postPitchFromNote (track, (float) (note - 60));
            postRecordedHit (track, true);
        }
        return;
    }

    voiceEngine.noteOn (note, velocity, overridePattern());
    checkTakeRequests (position);

    if (recording)
    {
        const int track = voiceEngine.trackForNote (note);
        if (track >= 0)
            postRecordedHit (track, false);
    }
}

void VeldoAudioProcessor::postLearnEvent (uint16_t command, uint8_t kind, uint16_t value) noexcept
{
    LearnEvent event;
    event.command = command;
    event.kind = kind;
    event.value = value;
    mailboxes.learnEvents.push (event); // full: the new event is dropped
}

void VeldoAudioProcessor::postRecordedHit (int track, bool withPitch) noexcept
{
    if (!isTrack (track))
        return;
    const auto t = (size_t) track;
    const int position = trackStepPosition (track);
    recordedHits[t].store (position);

    veldo::ProcessorMailboxes::RecordedHit hit;
    hit.track = (int16_t) track;
    hit.position = position;
    hit.pitchParam = (int16_t) (withPitch ? keyPitchParam[t].load() : -1);
    hit.pitchValue = keyPitchValue[t].load();
    mailboxes.recordedHits.push (hit); // full: the new hit is dropped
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

//==============================================================================
void VeldoAudioProcessor::setMidiLearnMode (bool on)
{
    midiLearnMode = on;
    if (!on)
        learnTarget.store (-1);
}

int VeldoAudioProcessor::controlIndex (const juce::String& name)
{
    return veldo::controlNameIndex (controlNames, name, maxControlNames);
}

VeldoAudioProcessor::MidiMap VeldoAudioProcessor::getMidiMap() const
{
    MidiMap map;
    for (size_t i = 0; i < 128; ++i)
    {
        map.noteCommand[i] = noteCommand[i].load();
        map.ccCommand[i] = ccCommand[i].load();
    }
    map.shortcuts = shortcuts;
    return map;
}

void VeldoAudioProcessor::setMidiMap (const MidiMap& map)
{
    for (size_t i = 0; i < 128; ++i)
    {
        noteCommand[i].store (map.noteCommand[i]);
        ccCommand[i].store (map.ccCommand[i]);
    }
    shortcuts = map.shortcuts;
}

//==============================================================================
void VeldoAudioProcessor::dispatchLearnedCommand (const LearnEvent& event)
{
    if (event.command >= controlNames.size())
        return;
    const auto& name = controlNames[(int) event.command];

    if (midiExecutor != nullptr)
    {
        midiExecutor->executeControl (name, event.kind, event.value);
        return;
    }

    // Without an editor only the level and master knobs can act.
    if (event.kind != kindController || (name != "level" && name != "master"))
        return;

    const bool level = name == "level";
    const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    auto* param = parameterTree.getParameter (level ? "s" + juce::String (track + 1) + "_level" : juce::String ("master_gain"));
    if (param == nullptr)
        return;

    const float value = (float) event.value / 127.0f;
    const int entry = level ? 8 : 9;
    if (pickupEnabled && !pickupAllows (entry, level ? "LEV" : "MST", value, param->getValue()))
        return;

    param->beginChangeGesture();
    param->setValueNotifyingHost (value);
    param->endChangeGesture();

    if (pickupEnabled)
        knobPickups[(size_t) entry].target = param->getValue();
}

void VeldoAudioProcessor::drainLearnEvents()
{
    mailboxes.learnEvents.drain ([this] (const LearnEvent& event)
        { dispatchLearnedCommand (event); });
}

void VeldoAudioProcessor::commitMidiLearn()
{
    const int captured = learnCapture.exchange (-1);
    if (captured < 0)
        return;
    const int target = captured / 256;
    if (target >= controlNames.size())
        return;

    // One control keeps one binding.
    for (size_t i = 0; i < 128; ++i)
    {
        if (noteCommand[i].load() == target)
            noteCommand[i].store (-1);
        if (ccCommand[i].load() == target)
            ccCommand[i].store (-1);
    }

    const int code = captured % 256;
    juce::String result;
    if (code < 128)
    {
        noteCommand[(size_t) code].store (target);
        if (reloadNote.load() == code)
            reloadNote.store (-1);
        result = "NOTE " + juce::String (code);
    }
    else
    {
        const int cc = code - 128;
        ccCommand[(size_t) cc].store (target);
        for (auto& knob : knobCc)
            if (knob.load() == cc)
                knob.store (-1);
        result = "CC " + juce::String (cc);
    }

    learnStatus = learnCaption + " = " + result;
    ++learnStatusCount;
    writeMappingState();
}

//==============================================================================
void VeldoAudioProcessor::applyPendingKnobMidi()
{
    for (int k = 0; k < 8; ++k)
    {
        const int v = knobMailbox[(size_t) k].exchange (-1);
        if (v < 0)
            continue;
        const float value = (float) v / 127.0f;

        if (midiExecutor != nullptr)
        {
            midiExecutor->executeKnob (k, value);
            continue;
        }

        if (pickupEnabled)
        {
            auto& entry = knobPickups[(size_t) k];
            const int cc = knobCc[(size_t) k].load();
            if (entry.boundCc != cc)
                entry.reset (cc);

            const float current = dataKnobTargetValue (k, -1, false);
            if (current < 0.0f)
            {
                entry.lastMidi = value;
                entry.hasLast = true;
                entry.caught = false;
            }
            else if (!pickupAllows (k, juce::String::charToString ((juce::juce_wchar) ('A' + k)), value, current))
            {
                continue;
            }
        }

        const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
        if (allTracksMode.load())
        {
            setKnobValueOnSelectedTracks (k, value);
        }
        else if (auto* param = parameterTree.getParameter (knobParamId (k, track)))
        {
            const auto binding = getKnobBinding (k);
            if (binding.lockId >= 0 && binding.lockId < veldo::kLockParamCount)
                recordLiveLock (track, binding.lockId, value);

            param->beginChangeGesture();
            param->setValueNotifyingHost (value);
            param->endChangeGesture();
        }

        if (pickupEnabled)
            knobPickups[(size_t) k].target = value;
    }
}

void VeldoAudioProcessor::applyRecordedHits()
{
    bool wrote = false;
    for (auto& hit : recordedHits)
        hit.store (-1);

    // Every hit queued since the last tick, in arrival order: a roll of
    // several hits on one track loses none.
    mailboxes.recordedHits.drain ([&] (const veldo::ProcessorMailboxes::RecordedHit& entry)
        {
        if (!isTrack (entry.track) || entry.position < 0)
            return;
        const auto ti = (size_t) entry.track;
        const int hit = entry.position;

        applyPendingPatternIfStopped();

        const int tag = hit / 256 - 2;
        int pattern = currentPattern;
        if (tag >= 0 && tag < veldo::kPatternCount)
            pattern = tag;
        else if (tag == -2 && pendingPattern >= 0)
            pattern = pendingPattern;
        pattern = std::clamp (pattern, 0, veldo::kPatternCount - 1);

        auto& track = patternBank[(size_t) pattern].tracks[ti];
        const int stepIndex = hit % 256;
        if (stepIndex >= veldo::clampedLength (track))
        {
            keyPitchParam[ti].store (-1);
            return; // beyond the track's length: dropped
        }

        auto& step = track.steps[(size_t) stepIndex];
        step.on = 1;
        keyPitchParam[ti].store (-1);
        if (entry.pitchParam >= 0)
            veldo::setStepLock (step, entry.pitchParam, entry.pitchValue);
        wrote = true; });

    if (!wrote)
        return;

    publishAndRecordPatterns();
}

void VeldoAudioProcessor::applyPendingPadInput()
{
    const int pattern = padPattern.exchange (-1);
    if (pattern >= 0)
        selectPattern (pattern);

    const uint32_t mask = padStepMask.exchange (0);
    if (mask == 0)
        return;

    // A MIDI pad toggles its step on the shown page with the pad's velocity.
    const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    for (int k = 0; k < 16; ++k)
    {
        if (((mask >> k) & 1u) == 0)
            continue;
        const int step = std::clamp (shownPage.load() * 16 + k, 0, veldo::kMaxPatternSteps - 1);
        const auto& current = patternBank[(size_t) std::clamp (currentPattern, 0, veldo::kPatternCount - 1)];
        const bool on = current.tracks[(size_t) track].steps[(size_t) step].on != 0;
        setStep (track, step, !on, (float) padVelocity[(size_t) k].load() * 0.001f);
    }

    publishAndRecordPatterns();
}
