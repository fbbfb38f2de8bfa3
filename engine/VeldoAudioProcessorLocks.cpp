// Data knob pages, parameter locks and pattern overrides.
//
// The page shown decides what each of the eight data knobs controls; the same
// binding decides which parameter a step lock or a pattern override
// addresses. A knob gesture keeps a copy of the pattern it began on, so locks
// move relative to where they stood at the start of the gesture (a lock that
// reached 0 or 1 comes back when the knob turns back). Message thread only.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Guards both the index into overrideValues and the shift into the 64-bit override mask, so
// kLockParamCount must not exceed 64.
bool isLockParam (int lockId) noexcept
{
    return lockId >= 0 && lockId < veldo::kLockParamCount;
}

/** 0..1; a value that is not a number reads as 0. */
float unitValue (float value) noexcept
{
    // Infinities go to the nearest end, 1 or 0. NaN fails the comparison with 0 and therefore
    // gives 0; 1.3 gives 1.
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : (value > 0.0f ? 1.0f : 0.0f);
}

/** The descriptors of catalogue machine index; none for a reserved or
    unknown index. */
veldo::MachineInfo machineInfoOf (int index)
{
    // The range is checked first, so the catalogue is asked only for an index it has; otherwise an
    // empty description is returned.
    if (index < 0 || index >= veldo::machineCount())
        return {};
    return veldo::machineDef (index).info;
}

// Labels of the master-effect pages: echo, room, EQ, dynamics.
constexpr const char* kMasterFxLabels[4][8] = {
    { "TIME", "MOD", "MFRQ", "FB", "HP", "LP", "PONG", "LEV" },
    { "DRY", "PRE", "DEC", "DAMP", "HP", "LP", "GATE", "LEV" },
    { "LFRQ", "LGAN", "HFRQ", "HGAN", "PFRQ", "PGAN", "PQ", nullptr },
    { "ATCK", "REL", "THRS", "RATIO", "KNEE", "HP", "GAIN", "MIX" },
};

veldo::KnobBinding masterFxKnobTarget (int page, int knob)
{
    veldo::KnobBinding binding;
    const char* id = veldo::masterFxParamId (page, knob);
    if (id == nullptr || page < 0 || page >= 4)
        return binding;
    // A literal id is a complete parameter id that belongs to no track. The knob code below treats
    // such a binding as one shared parameter without locks.
    binding.literalId = id;
    binding.label = kMasterFxLabels[page][knob] != nullptr ? kMasterFxLabels[page][knob] : "";
    binding.valid = true;
    return binding;
}

} // namespace

//==============================================================================
veldo::KnobBinding VeldoAudioProcessor::getKnobBinding (int knob) const
{
    // The pages have a fixed priority: a master-effect page hides the global page, and that hides
    // the page of the selected track. A negative masterFxPage means none is shown.
    if (const int page = masterFxPage.load(); page >= 0)
        return masterFxKnobTarget (page, knob);

    if (globalPageShown.load() && knob >= 0 && knob < 8)
        return veldo::lfoPageKnobTarget (knob);

    // Clamped because it indexes trackMachine next. The binding follows the machine of the
    // selected track.
    const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    auto binding = veldo::pageKnobTarget (synthPage.load(), knob, machineInfoOf (trackMachine[(size_t) track].load()));

    // A machine with seven parameters has RTRG on the eighth knob; the
    // RTRG/RTIM switch puts RTIM there instead.
    if (knob == 7 && binding.lockId == veldo::lockParamIndex (veldo::LockParam::rtrg) && rtimShown.load())
    {
        binding.label = "RTIM";
        binding.lockId = veldo::lockParamIndex (veldo::LockParam::rtim);
        binding.valid = true;
    }
    return binding;
}

bool VeldoAudioProcessor::isRetrigKnobShown() const
{
    if (masterFxPage.load() >= 0 || globalPageShown.load())
        return false;
    const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    // Asks the page directly instead of calling getKnobBinding, which puts RTIM on this knob while
    // the switch is on; the answer would then turn false just when the switch is in use.
    const auto binding = veldo::pageKnobTarget (synthPage.load(), 7, machineInfoOf (trackMachine[(size_t) track].load()));
    return binding.lockId == veldo::lockParamIndex (veldo::LockParam::rtrg);
}

juce::String VeldoAudioProcessor::getKnobLabel (int knob) const
{
    return getKnobBinding (knob).label;
}

juce::String VeldoAudioProcessor::bindingParamId (const veldo::KnobBinding& binding, int track)
{
    // The first filled field decides: a literal id ignores track, a suffix or a lock index is
    // joined to it. An unassigned knob gives an empty id, which normalisedParamValue reads as -1.
    if (binding.literalId.isNotEmpty())
        return binding.literalId;
    if (binding.suffix.isNotEmpty())
        return veldo::trackParamIdPrefix (track) + binding.suffix;
    if (binding.lockId >= 0)
        return veldo::trackParamId (track, binding.lockId);
    return {};
}

juce::String VeldoAudioProcessor::knobParamId (int knob, int track) const
{
    // The binding comes from the selected track's machine, whatever track is given; only the id is
    // made for track. On the machine page it therefore fits only tracks with the same machine,
    // which takesPartInKnobMove checks.
    return bindingParamId (getKnobBinding (knob), track);
}

juce::String VeldoAudioProcessor::knobParamIdForSelectedTrack (int knob) const
{
    return knobParamId (knob, selectedTrack.load());
}

float VeldoAudioProcessor::normalisedParamValue (const juce::String& id) const
{
    // -1 lies outside the 0..1 of real values and marks a missing parameter for the callers.
    if (id.isEmpty())
        return -1.0f;
    auto* param = parameterTree.getParameter (id);
    return param != nullptr ? param->getValue() : -1.0f;
}

//==============================================================================
void VeldoAudioProcessor::readKnobValuesAllTracks (float out[16], int knob) const
{
    // Fills the first trackCount entries. With a literal binding they all hold the same value, as
    // the id does not depend on the track.
    for (int t = 0; t < trackCount; ++t)
        out[t] = normalisedParamValue (knobParamId (knob, t));
}

bool VeldoAudioProcessor::takesPartInKnobMove (int knob, int track, const float values[16]) const
{
    // A negative start value means the track had no such parameter when the values were read.
    if (!isTrack (track) || values[track] < 0.0f)
        return false;

    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    // A shared parameter counts for the selected track alone, so it is moved and counted once.
    // Otherwise no set of selected tracks is consulted: the page and the machine decide which
    // tracks follow.
    if (getKnobBinding (knob).literalId.isNotEmpty())
        return track == selected;

    if (synthPage.load() != 0)
        return true;

    // On the machine page the same knob means another parameter on another
    // machine.
    return trackMachine[(size_t) track].load() == trackMachine[(size_t) selected].load();
}

int VeldoAudioProcessor::countKnobMoveTracks (int knob, const float values[16]) const
{
    int count = 0;
    for (int t = 0; t < trackCount; ++t)
        if (takesPartInKnobMove (knob, t, values))
            ++count;
    return count;
}

void VeldoAudioProcessor::snapshotPatternForKnobMove()
{
    // The index is kept with the copy because moveKnobWithSnapshot uses the copy only while that
    // pattern is still current. Call this when the gesture begins, before any lock moves.
    knobGesturePattern = currentPatternIndex();
    knobGestureSnapshot = veldo::makePatternCopy (patternBank[(size_t) knobGesturePattern]);
}

bool VeldoAudioProcessor::shiftLocksFromSnapshot (veldo::Pattern& pattern, const veldo::Pattern& snapshot, int track, int lockId, float delta)
{
    auto& target = pattern.tracks[(size_t) track];
    const auto& source = snapshot.tracks[(size_t) track];
    bool changed = false;

    // The snapshot decides which locks move, so one added during the gesture stays put. Every
    // value is worked out from its start: a lock at 0.9 with delta 0.3 stops at 1, and when delta
    // falls back to 0.05 it stands at 0.95. Steps beyond the track's length are moved as well.
    for (int s = 0; s < veldo::kMaxPatternSteps; ++s)
    {
        const auto* before = veldo::findStepLock (source.steps[(size_t) s], lockId);
        if (before == nullptr)
            continue;

        auto& step = target.steps[(size_t) s];
        const float value = unitValue (before->value + delta);
        const auto* now = veldo::findStepLock (step, lockId);
        // An equal value is not a change, so a knob held against its limit does not report an
        // edit.
        if (now != nullptr && now->value == value)
            continue;
        if (veldo::setStepLock (step, lockId, value))
            changed = true;
    }
    return changed;
}

int VeldoAudioProcessor::moveKnobWithSnapshot (int knob, const float before[16], float delta, const veldo::Pattern* snapshot, int snapshotPattern)
{
    const auto binding = getKnobBinding (knob);
    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);

    // A shared parameter has no locks, so this branch ends after setting the one value.
    if (binding.literalId.isNotEmpty())
    {
        auto* param = parameterTree.getParameter (binding.literalId);
        if (param == nullptr)
            return 0;
        param->setValueNotifyingHost (unitValue (before[selected] + delta));
        return 1;
    }

    // delta counts from the start values in before, not from the present ones, so repeated calls
    // in one gesture do not add up. Tracks keep their distance: 0.2 and 0.5 with delta 0.1 become
    // 0.3 and 0.6, until one reaches a limit.
    int moved = 0;
    for (int t = 0; t < trackCount; ++t)
    {
        if (!takesPartInKnobMove (knob, t, before))
            continue;
        if (auto* param = parameterTree.getParameter (knobParamId (knob, t)))
        {
            param->setValueNotifyingHost (unitValue (before[t] + delta));
            ++moved;
        }
    }

    // Bindings made from a suffix without a lock index end here, with only the parameters moved.
    if (!isLockParam (binding.lockId))
        return moved;

    // While recording, the new value is written to the step each track is playing, and the locks
    // already in the pattern are not shifted. Tracks where recordLiveLock refuses still count as
    // moved, since their parameter was.
    const bool recording = recordArmed.load() && sequencer.isRunning();
    if (recording)
    {
        for (int t = 0; t < trackCount; ++t)
            if (takesPartInKnobMove (knob, t, before))
                recordLiveLock (t, binding.lockId, unitValue (before[t] + delta));
        return moved;
    }

    // A snapshot of another pattern (the current one changed during the
    // gesture) must not write its locks into this one.
    if (snapshot == nullptr || snapshotPattern != currentPatternIndex())
        return moved;

    const auto shift = [&] (veldo::Pattern& pattern)
    {
        bool changed = false;
        // The shift stands before "|| changed" on purpose: the other way round, the first changed
        // track would short-circuit the calls for the rest.
        for (int t = 0; t < trackCount; ++t)
            if (takesPartInKnobMove (knob, t, before))
                changed = shiftLocksFromSnapshot (pattern, *snapshot, t, binding.lockId, delta) || changed;
        return changed;
    };
    // The return value counts parameters, so a change of locks alone does not add to it.
    editPattern (snapshotPattern, shift);
    return moved;
}

int VeldoAudioProcessor::moveKnobOnSelectedTracks (int knob, const float before[16], float delta)
{
    // Relies on snapshotPatternForKnobMove at the start of the gesture. Without a snapshot the
    // parameters move and the locks stay.
    return moveKnobWithSnapshot (knob, before, delta, knobGestureSnapshot.get(), knobGesturePattern);
}

int VeldoAudioProcessor::setKnobValueOnSelectedTracks (int knob, float value)
{
    float values[16];
    readKnobValuesAllTracks (values, knob);
    // The given value is meant for the selected track, and the others move by the same difference:
    // with the selected track at 0.4 and another at 0.6, a value of 0.5 takes the other to 0.7. If
    // the selected track has no parameter here, there is no difference to apply.
    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    if (values[selected] < 0.0f)
        return 0;

    // The MIDI path keeps its own snapshot, so a mouse gesture running at the
    // same time keeps its own.
    const int pattern = currentPatternIndex();
    // A fresh copy for each call, so unlike in a mouse gesture, a lock that was cut off at 1
    // starts the next call from 1.
    const auto snapshot = veldo::makePatternCopy (patternBank[(size_t) pattern]);
    return moveKnobWithSnapshot (knob, values, value - values[selected], snapshot.get(), pattern);
}

//==============================================================================
int VeldoAudioProcessor::setStepLock (int track, int key, int lockId, float value)
{
    // Results: 3 for an argument out of range, 2 when the edit did not go through, 0 for success.
    if (!isTrack (track) || key < 0 || key > 15 || !isLockParam (lockId))
        return 3;

    const int s = stepIndexOnPage (key);
    const auto lock = [&] (veldo::Pattern& pattern)
    {
        auto& patternTrack = pattern.tracks[(size_t) track];
        auto& step = patternTrack.steps[(size_t) s];
        // A refused lock leaves before the step is switched on or the track lengthened, so the
        // pattern stays as it was.
        if (!veldo::setStepLock (step, lockId, unitValue (value)))
            return false;

        step.on = 1;
        // A lock beyond the end would not be heard, so the track grows to include its step: step
        // index 20 in a track of 16 makes the length 21.
        if (s >= veldo::clampedLength (patternTrack))
            patternTrack.length = (uint32_t) (s + 1);
        return true;
    };
    return editPattern (-1, lock) ? 0 : 2;
}

int VeldoAudioProcessor::recordLiveLock (int track, int lockId, float value)
{
    // Result 1 means there was no place to record: not armed, not running, a bad argument, no
    // playing step, or a step beyond the track's length.
    if (!recordArmed.load() || !sequencer.isRunning() || !isTrack (track) || !isLockParam (lockId))
        return 1;

    const int position = ledStep[(size_t) track].load();
    if (position < 0)
        return 1;

    // One number carries pattern and step as (pattern + 2) * 256 + step, so 773 is pattern 1, step
    // 5. The offset of 2 lets the values -2 and -1 be packed without a negative position;
    // resolvePatternIndex turns the unpacked value into an index.
    const int pattern = resolvePatternIndex (position / 256 - 2);
    const int s = position % 256;
    int result = 0;
    const auto lock = [&] (veldo::Pattern& edited)
    {
        auto& patternTrack = edited.tracks[(size_t) track];
        auto& step = patternTrack.steps[(size_t) s];
        // Unlike setStepLock, live recording neither switches a step on nor lengthens the track: a
        // step that is off gives 4, a lock that cannot be set gives 2.
        if (s >= veldo::clampedLength (patternTrack))
            result = 1;
        else if (step.on == 0)
            result = 4;
        else if (!veldo::setStepLock (step, lockId, unitValue (value)))
            result = 2;
        return result == 0;
    };
    editPattern (pattern, lock);
    return result;
}

juce::String VeldoAudioProcessor::clearParamLocks (int track, int knob, int step)
{
    if (!isTrack (track))
        return "INVALID TRACK";

    // A lock needs a lock index and nothing else in the binding; shared and suffix parameters are
    // refused with the knob's label.
    const auto binding = getKnobBinding (knob);
    if (binding.literalId.isNotEmpty() || binding.suffix.isNotEmpty() || binding.lockId < 0)
        return binding.label + " TAKES NO LOCK";

    // -1 stands for the whole track; any other step outside 0..63 is refused.
    if (step < -1 || step >= veldo::kMaxPatternSteps)
        return "INVALID STEP";

    // This push records earlier edits that the timer has not yet taken, and the one after the edit
    // records the clearing, so an undo takes back the clearing alone.
    pushHistorySnapshot();

    const bool wholeTrack = step < 0;
    int removed = 0;
    const auto clear = [&] (veldo::Pattern& pattern)
    {
        auto& patternTrack = pattern.tracks[(size_t) track];
        if (wholeTrack)
        {
            // Only steps that held the lock are counted, and the count appears in the message.
            for (auto& s : patternTrack.steps)
                if (veldo::removeStepLock (s, binding.lockId))
                    ++removed;
        }
        else if (veldo::removeStepLock (patternTrack.steps[(size_t) step], binding.lockId))
        {
            removed = 1;
        }
        // With nothing removed the edit reports no change, which leads to the "NO ... LOCK ON"
        // message below.
        return removed > 0;
    };

    // Shown counting from 1: track index 2 reads "T3", step index 4 reads "S5".
    const juce::String where = wholeTrack ? "T" + juce::String (track + 1) : "S" + juce::String (step + 1);
    if (!editPattern (-1, clear))
        return "NO " + binding.label + " LOCK ON " + where;

    pushHistorySnapshot();

    juce::String text = "CLR LK " + binding.label + " " + where;
    if (wholeTrack)
        text << "  (" << removed << " STEPS)";
    return text;
}

juce::String VeldoAudioProcessor::randomiseLocks (int track, uint64_t stepMask, bool fx, bool clear)
{
    if (!isTrack (track) || stepMask == 0)
        return {};

    const int machine = trackMachine[(size_t) track].load();
    // Only the sound variant depends on the machine; the effect locks can be set on any track.
    if (!fx && !takesRandomSound (track))
        return "NO RANDOM ON THIS MACHINE";

    struct Lock
    {
        int param;
        float value;
    };
    // The values are drawn once, before the edit, so every chosen step receives the same set.
    // Eight places are enough because the count below is clamped to 8.
    std::array<Lock, 8> set {};
    int setSize = 0;
    if (fx)
    {
        // Drive and resonance are squared, which favours low values: a draw of 0.5 becomes 0.25.
        // The cutoff stays evenly spread.
        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        const float r3 = random.nextFloat();
        set[0] = { veldo::lockParamIndex (veldo::LockParam::drive), r1 * r1 };
        set[1] = { veldo::lockParamIndex (veldo::LockParam::res), r2 * r2 };
        set[2] = { veldo::lockParamIndex (veldo::LockParam::cutoff), r3 };
        setSize = 3;
    }
    else
    {
        // A machine's own parameters have the lock indices 0 to count - 1, so k serves as both
        // place and parameter.
        const int count = std::clamp ((int) machineInfoOf (machine).count, 0, 8);
        for (int k = 0; k < count; ++k)
            set[(size_t) k] = { k, random.nextFloat() };
        setSize = count;
    }

    pushHistorySnapshot();

    int steps = 0;
    const auto randomise = [&] (veldo::Pattern& pattern)
    {
        auto& patternTrack = pattern.tracks[(size_t) track];
        for (int s = 0; s < veldo::kMaxPatternSteps; ++s)
        {
            auto& step = patternTrack.steps[(size_t) s];
            // Bit s stands for step s, so a mask of 5 picks steps 0 and 2. Steps that are off are
            // skipped and not counted.
            if (((stepMask >> s) & 1u) == 0 || step.on == 0)
                continue;
            for (int i = 0; i < setSize; ++i)
            {
                // Clearing removes the same parameters that randomising would set; the drawn
                // values are then unused. Other locks on the step stay.
                if (clear)
                    veldo::removeStepLock (step, set[(size_t) i].param);
                else
                    veldo::setStepLock (step, set[(size_t) i].param, set[(size_t) i].value);
            }
            // Counts the steps visited, including those that had no lock to clear.
            ++steps;
        }
    };
    editPattern (-1, randomise);
    pushHistorySnapshot();

    return juce::String (clear ? "CLR LK " : "RND LK ") + (fx ? "FX " : "SOUND ") + juce::String (steps) + (steps > 1 ? " STEPS" : " STEP");
}

//==============================================================================
bool VeldoAudioProcessor::setPatternTrackValue (int track, int lockId, float value)
{
    if (!isTrack (track) || !isLockParam (lockId))
        return false;

    const auto set = [&] (veldo::Pattern& pattern)
    {
        auto& patternTrack = pattern.tracks[(size_t) track];
        // The mask bit tells that an override exists, since 0 is a valid value and cannot say so
        // itself. The 1 is 64 bits wide because shifting an int would be undefined for higher lock
        // indices.
        patternTrack.overrideValues[(size_t) lockId] = unitValue (value);
        patternTrack.overrideMask |= uint64_t { 1 } << lockId;
    };
    editPattern (-1, set);
    return true;
}

bool VeldoAudioProcessor::clearPatternTrackValue (int track, int lockId)
{
    if (!isTrack (track) || !isLockParam (lockId))
        return false;

    const auto clear = [lockId, track] (veldo::Pattern& pattern)
    {
        auto& patternTrack = pattern.tracks[(size_t) track];
        const uint64_t bit = uint64_t { 1 } << lockId;
        // Without an override nothing is written, and the false goes back to the caller through
        // editPattern.
        if ((patternTrack.overrideMask & bit) == 0)
            return false;

        patternTrack.overrideMask &= ~bit;
        // Zeroed along with the bit, so no old value stays behind in an entry that is no longer in
        // use.
        patternTrack.overrideValues[(size_t) lockId] = 0.0f;
        return true;
    };
    return editPattern (-1, clear);
}

float VeldoAudioProcessor::getPatternTrackValue (int track, int lockId) const
{
    if (!isTrack (track) || !isLockParam (lockId))
        return -1.0f;

    // Reads the current pattern directly. -1 means that it has no override here, which keeps apart
    // an override of 0 and none at all.
    const auto& patternTrack = patternBank[(size_t) currentPatternIndex()].tracks[(size_t) track];
    if ((patternTrack.overrideMask & (uint64_t { 1 } << lockId)) == 0)
        return -1.0f;
    return patternTrack.overrideValues[(size_t) lockId];
}
