// The message-thread side of incoming MIDI and learned controls: what the
// audio road posted (the learn queue, the knob mailboxes, the pad and hit
// mailboxes) is applied here by the 25 ms timer. The routing itself is the
// audio road's (AudioRoadMidi.cpp).

#include "VeldoAudioProcessor.h"

#include "engine/ExecuteurMidi.h"
#include "machines/MachineCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

/** The kind of a learned event that comes from a controller. */
constexpr int kindController = 2;

} // namespace

//==============================================================================
void VeldoAudioProcessor::setMidiLearnMode (bool on)
{
    midiLearnMode = on;
    // Leaving learn mode drops the chosen target as well. Entering it leaves the target as it
    // stands.
    if (!on)
        learnTarget.store (-1);
}

int VeldoAudioProcessor::controlIndex (const juce::String& name)
{
    return veldo::controlNameIndex (controlNames, name, maxControlNames);
}

// Each entry is loaded on its own, so the result is not one atomic snapshot of both tables.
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

// This replaces both tables and the shortcuts but does not call writeMappingState, as
// commitMidiLearn does.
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

    // With an executor present it takes every learned event, and the fallback below must not run
    // too, or one turn would be applied twice.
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
    // Tracks count from 0 here but from 1 in the parameter names: track 0 is "s1_level".
    auto* param = parameterTree.getParameter (level ? "s" + juce::String (track + 1) + "_level" : juce::String ("master_gain"));
    if (param == nullptr)
        return;

    const float value = (float) event.value / 127.0f;
    // Entries 0 to 7 of knobPickups are the data knobs, so level and master use 8 and 9, the same
    // numbers as levelEntry and masterEntry in the pickup code.
    const int entry = level ? 8 : 9;
    if (pickupEnabled && !pickupAllows (entry, level ? "LEV" : "MST", value, param->getValue()))
        return;

    // The gesture calls bracket the change, so that the host sees it as one touch when it records
    // automation.
    param->beginChangeGesture();
    param->setValueNotifyingHost (value);
    param->endChangeGesture();

    // The value is read back from the parameter, which may have rounded what it was sent.
    if (pickupEnabled)
        knobPickups[(size_t) entry].target = param->getValue();
}

// Empties the queue on this thread and runs each event through dispatchLearnedCommand.
void VeldoAudioProcessor::drainLearnEvents()
{
    mailboxes.learnEvents.drain ([this] (const LearnEvent& event)
        { dispatchLearnedCommand (event); });
}

void VeldoAudioProcessor::commitMidiLearn()
{
    // Taking the capture with an exchange applies it once, and -1 means nothing was caught. It
    // packs target * 256 + code, where codes 0 to 127 are notes and 128 to 255 are controllers:
    // 903 is target 3 with code 135, which is CC 7.
    const int captured = learnCapture.exchange (-1);
    if (captured < 0)
        return;
    const int target = captured / 256;
    if (target >= controlNames.size())
        return;

    // One control keeps one binding.
    for (size_t i = 0; i < 128; ++i)
    {
        // The old bindings go before the new one is stored; in the other order this loop would
        // wipe the new binding too.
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
        // A note that now carries a command stops being the reload note, so it does not do two
        // things at once.
        if (reloadNote.load() == code)
            reloadNote.store (-1);
        result = "NOTE " + juce::String (code);
    }
    else
    {
        const int cc = code - 128;
        ccCommand[(size_t) cc].store (target);
        // In the same way, a data knob that used this controller loses it, since the controller
        // now belongs to the learned command.
        for (auto& knob : knobCc)
            if (knob.load() == cc)
                knob.store (-1);
        result = "CC " + juce::String (cc);
    }

    learnStatus = learnCaption + " = " + result;
    // The count rises even when the text is the same as last time, so a repeated learn can still
    // be told apart.
    ++learnStatusCount;
    writeMappingState();
}

//==============================================================================
void VeldoAudioProcessor::applyPendingKnobMidi()
{
    for (int k = 0; k < 8; ++k)
    {
        // A mailbox holds one value, so of several turns between two ticks just the last is
        // applied. The exchange leaves -1, which marks it as empty.
        const int v = knobMailbox[(size_t) k].exchange (-1);
        if (v < 0)
            continue;
        const float value = (float) v / 127.0f;

        // The executor handles the knob entirely; the pickup, lock recording and parameter write
        // below are the path without one.
        if (midiExecutor != nullptr)
        {
            midiExecutor->executeKnob (k, value);
            continue;
        }

        if (pickupEnabled)
        {
            auto& entry = knobPickups[(size_t) k];
            const int cc = knobCc[(size_t) k].load();
            // The stored position came from another controller, so it says nothing about where
            // this one stands.
            if (entry.boundCc != cc)
                entry.reset (cc);

            // No held step and no pattern value: the comparison is with the parameter itself,
            // because that is what gets written below.
            const float current = dataKnobTargetValue (k, -1, false);
            if (current < 0.0f)
            {
                // Nothing sits behind the knob on this track. Its position is noted but it stays
                // uncaught, so a parameter that appears there later does not inherit an earlier
                // catch.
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
        // In all-tracks mode the helper takes the value, and neither the live lock nor the single
        // parameter write below happens.
        if (allTracksMode.load())
        {
            setKnobValueOnSelectedTracks (k, value);
        }
        else if (auto* param = parameterTree.getParameter (knobParamId (k, track)))
        {
            const auto binding = getKnobBinding (k);
            // Bindings whose lock id is outside the range have no step lock to record, but their
            // parameter is still written.
            if (binding.lockId >= 0 && binding.lockId < veldo::kLockParamCount)
                recordLiveLock (track, binding.lockId, value);

            param->beginChangeGesture();
            param->setValueNotifyingHost (value);
            param->endChangeGesture();
        }

        // The stored target follows the knob's own write, so that the pickup state matches the
        // value just sent.
        if (pickupEnabled)
            knobPickups[(size_t) k].target = value;
    }
}

void VeldoAudioProcessor::applyRecordedHits()
{
    for (auto& hit : recordedHits)
        hit.store (-1);

    // Every hit queued since the last tick, in arrival order: a roll of
    // several hits on one track loses none. The hits of one tick are one
    // edit, whichever patterns they land in.
    bool wrote = false;
    const auto recordHit = [&] (const veldo::ProcessorMailboxes::RecordedHit& entry)
    {
        if (!isTrack (entry.track) || entry.position < 0)
            return;
        const auto ti = (size_t) entry.track;
        const int hit = entry.position;

        // A queued pattern that has started playing is adopted first, because currentPattern and
        // pendingPattern decide below where the hit lands.
        applyPendingPatternIfStopped();

        // Undoes the packing of trackStepPosition: 1285 is 5 * 256 + 5, so tag 3 and step 5. A tag
        // inside the bank names the pattern, -2 means the pending one if there is any, and
        // everything else falls back to the current pattern.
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
        // The pitch becomes a lock on this step alone, and just when the hit carried one.
        if (entry.pitchParam >= 0)
            veldo::setStepLock (step, entry.pitchParam, entry.pitchValue);
        wrote = true;
    };
    const auto record = [&] (std::array<veldo::Pattern, veldo::kPatternCount>&)
    {
        // The queue is drained inside the edit, so all its hits share that edit. The result tells
        // editAllPatterns whether a step was written.
        mailboxes.recordedHits.drain (recordHit);
        return wrote;
    };
    project.editAllPatterns (record);
}

void VeldoAudioProcessor::applyPendingPadInput()
{
    // The pattern choice is applied before the pad steps, so with an immediate switch steps from
    // the same tick land in the newly chosen pattern.
    const int pattern = padPattern.exchange (-1);
    if (pattern >= 0)
        selectPattern (pattern);

    // One bit per pad; the exchange empties the mask so that a press toggles its step once.
    const uint32_t mask = padStepMask.exchange (0);
    if (mask == 0)
        return;

    // A MIDI pad toggles its step on the shown page with the pad's velocity.
    const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    const auto toggle = [&] (veldo::Pattern& current)
    {
        for (int k = 0; k < 16; ++k)
        {
            if (((mask >> k) & 1u) == 0)
                continue;
            // Pages hold 16 steps: pad 3 on page 2 is step 35. The clamp keeps a high page inside
            // the step array.
            const int step = std::clamp (shownPage.load() * 16 + k, 0, veldo::kMaxPatternSteps - 1);
            const bool on = current.tracks[(size_t) track].steps[(size_t) step].on != 0;
            // Pad velocity is kept in thousandths, so 800 becomes 0.8.
            setStep (track, step, !on, (float) padVelocity[(size_t) k].load() * 0.001f);
        }
    };
    editPattern (-1, toggle);
}
