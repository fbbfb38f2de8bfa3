// Track commands of the track and step menus: transposing pitch locks and a
// track's pitch, the track's scale, key and envelope destination, its
// machine, the three mode switches of the mapping, and note names for sample
// tracks. Message thread; parameters are written as user gestures that the
// host sees.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"
#include "machines/ScaleQuantiser.h"
#include "model/NoteNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

/** The first descriptor of info whose id is exactly "pitch", -1 when none. */
int pitchDescriptorIndex (const veldo::MachineInfo& info) noexcept
{
    // The smaller of count and array size bounds the loop, so a count above the array's size
    // cannot read past its end. Descriptors without an id are passed over before strcmp sees them.
    for (int k = 0; k < std::min ((int) info.count, (int) info.params.size()); ++k)
        if (const char* id = info.params[(size_t) k].id; id != nullptr && std::strcmp (id, "pitch") == 0)
            return k;
    return -1;
}

/** new = the transposition of old; false when moving back does not return
    within 0.0001 (the value would pile up at an end of the range). */
bool transposeReversibly (const veldo::ParamDesc& desc, float old, int semitones, float& result) noexcept
{
    // result is written even when the answer is false, so the caller must work on something it can
    // throw away.
    result = veldo::transposeNormalised (desc, old, (float) semitones);
    return std::abs (veldo::transposeNormalised (desc, result, (float) -semitones) - old) < 0.0001f;
}

juce::String signedNumber (int n)
{
    // Negative numbers bring their own sign: 3 gives "+3", -3 gives "-3" and 0 stays "0".
    return (n > 0 ? "+" : "") + juce::String (n);
}

/** Sets a parameter to a plain value inside one gesture, notifying the host. */
void setPlainValue (juce::RangedAudioParameter* param, float value)
{
    if (param == nullptr)
        return;
    // The begin and end calls must stay paired around the write, so the host sees one complete
    // gesture. The write takes a normalised value, hence the conversion.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

} // namespace

//==============================================================================
int VeldoAudioProcessor::findPitchParam (int track) const
{
    if (!isTrack (track))
        return -1;
    const int machine = trackMachine[(size_t) track].load();
    if (machine < 0 || machine >= veldo::machineCount())
        return -1;

    const auto& info = veldo::machineDef (machine).info;
    const int k = pitchDescriptorIndex (info);
    if (k < 0)
        return -1;
    const auto& desc = info.params[(size_t) k];
    // A "pitch" parameter counts only when it can be moved by semitones: either it is measured in
    // them, or it is exponential with a positive minimum, where a semitone is a fixed ratio. The
    // conditional covers the whole "or" expression, so both cases give k.
    return desc.unit == veldo::ParamUnit::Semitones || (desc.exponential && desc.minValue > 0.0f) ? k : -1;
}

// Moves the notes of the current pattern on one track. A step with its own pitch lock has that
// lock moved; steps without one share the pattern's override, which is moved once if it exists.
// True means that an edit was made; message may be null and otherwise receives the status text,
// which is empty for a bad track or a move by 0.
bool VeldoAudioProcessor::transposeNotes (int track, int semitones, juce::String* message)
{
    const auto answer = [message] (const juce::String& text, bool result)
    {
        if (message != nullptr)
            *message = text;
        return result;
    };

    if (!isTrack (track) || semitones == 0)
        return answer ({}, false);

    const int k = findPitchParam (track);
    if (k < 0)
        return answer ("NOTES: NONE", false);
    const auto& desc = veldo::machineDef (trackMachine[(size_t) track].load()).info.params[(size_t) k];

    // Comes before the pattern index is read, so that a pending pattern, if it is applied now, is
    // the one edited.
    applyPendingPatternIfStopped();
    const auto& source = patternBank[(size_t) currentPatternIndex()].tracks[(size_t) track];
    // Steps past the track's length are not looked at: they keep their pitch and cannot cause a
    // "LIMIT" answer.
    const int length = veldo::clampedLength (source);

    // Worked on a copy: a move that cannot be undone leaves the track as it was.
    auto edited = source;
    bool transposed = false, playsTrackValue = false;
    for (int s = 0; s < length; ++s)
    {
        auto& step = edited.steps[(size_t) s];
        if (step.on == 0)
            continue;

        bool locked = false;
        for (int l = 0; l < std::min ((int) step.lockCount, veldo::kMaxStepLocks); ++l)
        {
            auto& lock = step.locks[(size_t) l];
            // The search does not stop at the first match, so a step holding two locks on this
            // parameter has both moved.
            if (lock.param != (uint8_t) k)
                continue;
            locked = true;
            // The old value is passed by value, so lock.value can be source and result at once.
            if (!transposeReversibly (desc, lock.value, semitones, lock.value))
                return answer ("NOTES: LIMIT", false);
            transposed = true;
        }
        // One sounding step without a pitch lock is enough to require moving the shared value. It
        // is only noted here, because moving it inside the loop would transpose it once per such
        // step.
        playsTrackValue = playsTrackValue || !locked;
    }

    // Without an override bit nothing is moved for the unlocked steps, and the track's parameter
    // is left alone. A track with only such steps therefore ends at "NOTES: NONE".
    if (playsTrackValue && ((edited.overrideMask >> k) & 1u) != 0)
    {
        auto& value = edited.overrideValues[(size_t) k];
        if (!transposeReversibly (desc, value, semitones, value))
            return answer ("NOTES: LIMIT", false);
        transposed = true;
    }

    if (!transposed)
        return answer ("NOTES: NONE", false);

    // The finished copy replaces the track in one assignment, so either all moved values arrive
    // or, after an early return, none.
    editPattern (-1, [&edited, track] (veldo::Pattern& pattern)
        { pattern.tracks[(size_t) track] = edited; });
    return answer ("NOTES " + signedNumber (semitones), true);
}

// Moves the track's pitch parameter and, in each pattern, its override and pitch locks. Unlike
// transposeNotes(), this includes steps that are off or past the length, and it takes a "pitch"
// parameter of any unit. Because of the clamping, moving up and then down again need not restore
// the old values.
juce::String VeldoAudioProcessor::transposeTrackAllPatterns (int track, int semitones)
{
    if (!isTrack (track) || semitones == 0)
        return {};
    const int machine = trackMachine[(size_t) track].load();
    if (machine < 0 || machine >= veldo::machineCount())
        return {};

    const auto& info = veldo::machineDef (machine).info;
    const int k = pitchDescriptorIndex (info);
    if (k < 0)
        return "NO PITCH ON THIS MACHINE";
    const auto& desc = info.params[(size_t) k];

    // A missing parameter is skipped, and the patterns are still transposed.
    if (auto* param = parameterTree.getParameter (veldo::trackParamIdP (track, k)))
    {
        param->beginChangeGesture();
        // getValue() is already normalised, which is what transposeNormalised() takes and gives
        // back, so no conversion is needed here.
        param->setValueNotifyingHost (veldo::transposeNormalised (desc, param->getValue(), (float) semitones));
        param->endChangeGesture();
    }

    // No reversibility test here: values that leave the range are clamped.
    const auto transpose = [&] (std::array<veldo::Pattern, veldo::kPatternCount>& patterns)
    {
        for (auto& pattern : patterns)
        {
            auto& t = pattern.tracks[(size_t) track];
            // Only an override whose bit is set is moved; the value in an unused slot stays as it
            // is.
            if (((t.overrideMask >> k) & 1u) != 0)
                t.overrideValues[(size_t) k] = veldo::transposeNormalised (desc, t.overrideValues[(size_t) k], (float) semitones);

            for (auto& step : t.steps)
                for (int l = 0; l < std::min ((int) step.lockCount, veldo::kMaxStepLocks); ++l)
                    if (auto& lock = step.locks[(size_t) l]; lock.param == (uint8_t) k)
                        lock.value = veldo::transposeNormalised (desc, lock.value, (float) semitones);
        }
    };
    project.editAllPatterns (transpose);
    return "T" + juce::String (track + 1) + " PITCH " + signedNumber (semitones) + " ALL PATT";
}

//==============================================================================
namespace
{
// Reads a stepped parameter as a whole number, so a stored 2.9999 counts as 3. A parameter that
// does not exist reads as 0.
int roundedRaw (const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? veldo::roundHalfAway ((double) raw->load()) : 0;
}
} // namespace

juce::String VeldoAudioProcessor::setTrackScale (int track, int scale)
{
    // Values outside 0 to 10 are refused with an empty text, not clamped.
    if (!isTrack (track) || scale < 0 || scale > 10)
        return {};

    setPlainValue (parameterTree.getParameter (veldo::trackParamIdScale (track)), (float) scale);
    auto text = "TRACK " + juce::String (track + 1) + " SCALE: " + juce::String (veldo::scaleName (scale)).toUpperCase();
    // Scale 0 is announced without a key; noteNameForPitch() likewise gives no name for it.
    if (scale >= 1)
        text << " IN " << veldo::noteName (getTrackKey (track));
    return text;
}

int VeldoAudioProcessor::getTrackScale (int track) const
{
    return isTrack (track) ? roundedRaw (parameterTree, veldo::trackParamIdScale (track)) : 0;
}

juce::String VeldoAudioProcessor::setTrackKey (int track, int key)
{
    if (!isTrack (track) || key < 0 || key > 11)
        return {};

    setPlainValue (parameterTree.getParameter (veldo::trackParamIdSkey (track)), (float) key);
    return "TRACK " + juce::String (track + 1) + " KEY: " + veldo::noteName (key);
}

int VeldoAudioProcessor::getTrackKey (int track) const
{
    return isTrack (track) ? roundedRaw (parameterTree, veldo::trackParamIdSkey (track)) : 0;
}

juce::String VeldoAudioProcessor::setTrackEnvelope (int track, int target)
{
    // The range check also protects the names array below, which has entries for 0, 1 and 2 only.
    if (!isTrack (track) || target < 0 || target > 2)
        return {};

    setPlainValue (parameterTree.getParameter (veldo::trackParamIdEnvt (track)), (float) target);
    static const char* const names[] = { "VOL", "CUTOFF", "WIDTH" };
    auto text = "TRACK " + juce::String (track + 1) + " ENVELOPE: " + names[target];

    const auto* depth = parameterTree.getRawParameterValue (veldo::trackParamIdEnvp (track));
    // The target is set all the same; the text only adds that a depth of exactly 0 leaves the
    // envelope without effect.
    if (depth != nullptr && depth->load() == 0.0f)
        text << "  (EDEP 0 = OFF)";
    return text;
}

int VeldoAudioProcessor::getTrackEnvelope (int track) const
{
    return isTrack (track) ? roundedRaw (parameterTree, veldo::trackParamIdEnvt (track)) : 0;
}

//==============================================================================
bool VeldoAudioProcessor::showsNoteNames (int track) const
{
    if (!isTrack (track))
        return false;
    const int machine = trackMachine[(size_t) track].load();
    if (!veldo::isSamplePlayerMachine (machine))
        return false;
    // Two of the sample players are left out by id, so noteNameForPitch() returns an empty text
    // for them.
    const auto id = veldo::machineId (machine);
    return id != "rm_wave" && id != "rm_rec";
}

// Names the note that a normalised pitch value gives once it is quantised to the track's scale.
// The text is empty without a scale or on a machine that shows no note names.
juce::String VeldoAudioProcessor::noteNameForPitch (int track, float value) const
{
    if (!isTrack (track))
        return {};
    const int scale = getTrackScale (track);
    if (scale <= 0 || !showsNoteNames (track))
        return {};

    const auto sample = sampleForTrack (track);
    // A sample without a known root, marked by a negative rootNote, is treated like no sample:
    // note 48 is the root.
    const int root = sample != nullptr && sample->rootNote >= 0 ? sample->rootNote : 48;
    // The double remainder brings negative keys into 0 to 11 as well: -1 becomes 11, and 14
    // becomes 2.
    const int key = ((getTrackKey (track) % 12) + 12) % 12;

    // The value is converted through the machine's first parameter, so the name is right only for
    // a value belonging to that one.
    const auto& first = veldo::machineDef (trackMachine[(size_t) track].load()).info.params[0];
    const float semis = veldo::quantiseToScale (veldo::paramToValue (first, value), scale, key, root);
    // The quantised value is an offset from the root: 7 semitones over root 48 name note 55.
    return veldo::midiNoteName (veldo::roundHalfAway ((double) semis) + root);
}

//==============================================================================
void VeldoAudioProcessor::setTrackMachine (int track, int machine)
{
    if (!isTrack (track))
        return;
    auto* primary = parameterTree.getParameter (veldo::trackParamIdMachine (track));
    auto* extended = parameterTree.getParameter (veldo::trackParamIdMachineExt (track));
    if (primary == nullptr || extended == nullptr)
        return;

    // An index out of range is clamped to the nearest machine, whereas a bad track is ignored.
    machine = std::clamp (machine, 0, veldo::machineCount() - 1);
    const auto t = (size_t) track;
    const int requested = trackMachine[t].load();

    // The machine the two parameters select now (a reserved index there means
    // the parameters must be written even when the request is unchanged).
    const int ext = roundedRaw (parameterTree, veldo::trackParamIdMachineExt (track));
    // The extended parameter holds the index plus one, so that 0 can mean "the primary parameter
    // decides": 13 there selects machine 12.
    const int selected = ext != 0 ? ext - 1 : roundedRaw (parameterTree, veldo::trackParamIdMachine (track));
    if (machine == requested && !veldo::isReservedMachineIndex (selected))
        return;

    // A new machine starts from its own defaults, not from the eight values
    // the previous machine left in p1..p8.
    if (machine != requested)
    {
        // Both flags go up before the parameters are written, so that a reaction to those writes
        // already finds them set.
        rebuildPair[t].store (true);
        resetParamsOnRebuild[t].store (true);
    }

    if (machine < 12)
    {
        // The extended parameter wins while it is not 0, so it has to be cleared too. Doing that
        // last avoids a stray machine in between: going from 14 to 3, the pair still selects 14
        // after the first write and 3 after the second.
        primary->setValueNotifyingHost (primary->convertTo0to1 ((float) machine));
        extended->setValueNotifyingHost (extended->convertTo0to1 (0.0f));
    }
    else
    {
        // The primary parameter can keep its old value, because it is not consulted while this one
        // is above 0. Machine 12 is written as 13.
        extended->setValueNotifyingHost (extended->convertTo0to1 ((float) (machine + 1)));
    }
}

void VeldoAudioProcessor::setExtendedMode (bool on)
{
    // The mode is stored before writeMappingState() runs, so that the new value is in place when
    // the state is written. The two switches below keep the same order.
    extendedMode.store (on);
    writeMappingState();
}

void VeldoAudioProcessor::setLfoMode (bool on)
{
    lfoMode.store (on);
    writeMappingState();
}

void VeldoAudioProcessor::setFxMode (bool on)
{
    fxMode.store (on);
    writeMappingState();
}
