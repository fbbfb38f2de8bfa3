// One-gesture track actions of the panel and the top bar: mute, random sound,
// effects and steps, clearing the shown steps, back to the default sound or
// effects, a pitch lock from a played note, and the RELOAD triggers. Every
// action that changes the sound or the steps records an undo point before and
// after itself, so one undo reverts it whole. Message thread.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"

#include <algorithm>

namespace
{
// Turns an index outside the catalogue into -1, so callers need one test before machineDef is
// used.
int validMachine (int index) noexcept
{
    return index >= 0 && index < veldo::machineCount() ? index : -1;
}
} // namespace

// Returns the first step and the number of steps shown, not first and last. An invalid track gives
// a count of 0, so loops over the range do nothing.
std::pair<int, int> VeldoAudioProcessor::pageViewRange (int track) const
{
    if (!isTrack (track))
        return { 0, 0 };

    const int length = veldo::clampedLength (patternBank[(size_t) currentPattern].tracks[(size_t) track]);
    if (wholeTrackView.load())
        return { 0, length };

    const int shown = shownPage.load();
    // The length is rounded up to whole pages and the shown page held to the last one. For 20
    // steps there are 2 pages: a shown page of 3 becomes 1 and gives first 16, count 4. A negative
    // page counts as page 0.
    const int page = shown < 0 ? 0 : std::min ((length + 15) / 16 - 1, shown);
    return { page * 16, std::min (length - page * 16, 16) };
}

void VeldoAudioProcessor::toggleTrackMute (int track)
{
    if (!isTrack (track))
        return;

    auto* parameter = parameterTree.getParameter (veldo::trackParamIdMute (track));
    if (parameter == nullptr)
        return;

    // The parameter is normalised, so anything above 0.5 counts as on and is flipped to exactly 0
    // or 1.
    const float next = parameter->getValue() > 0.5f ? 0.0f : 1.0f;
    // The host needs the begin and end around the change to record it as one automation gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (next);
    parameter->endChangeGesture();
}

// Turns the step on and locks its pitch to the played note. It returns false, with no change, if
// the track, step or machine is invalid or the machine has no "pitch" parameter.
bool VeldoAudioProcessor::setStepPitchLockFromNote (int track, int step, int note)
{
    if (!isTrack (track) || step < 0 || step >= veldo::kMaxPatternSteps)
        return false;

    const int machine = validMachine (trackMachine[(size_t) track].load());
    if (machine < 0)
        return false;

    const auto& info = veldo::machineDef (machine).info;
    int k = -1;
    // Looks through at most eight parameters, the number a track has, and stops at the first
    // match.
    for (int i = 0; i < std::min ((int) info.count, 8) && k < 0; ++i)
        if (info.params[(size_t) i].id != nullptr && juce::String (info.params[(size_t) i].id) == "pitch")
            k = i;
    if (k < 0)
        return false;

    const auto& desc = info.params[(size_t) k];
    const auto* raw = parameterTree.getRawParameterValue (veldo::trackParamIdP (track, k));
    const float value = raw != nullptr ? raw->load() : desc.defaultValue;
    // Note 60 leaves the pitch as it is and 67 shifts it by +7. The shift starts from the track's
    // present value, not from a lock already on the step, so repeated notes do not add up.
    const float locked = veldo::transposeNormalised (desc, value, (float) (note - 60));

    const auto lock = [&] (veldo::Pattern& pattern)
    {
        auto& target = pattern.tracks[(size_t) track].steps[(size_t) step];
        target.on = 1;
        veldo::setStepLock (target, k, locked);
    };
    editPattern (-1, lock);
    return true;
}

bool VeldoAudioProcessor::takesRandomSound (int track) const
{
    if (!isTrack (track))
        return false;
    // The insert effects have settings that make a sound of their own.
    const int machine = trackMachine[(size_t) track].load();
    // No valid machine still answers true here; randomiseTrackSound rejects that case by its own
    // test.
    if (machine < 0 || machine >= veldo::machineCount())
        return true;
    // Machines that process an input are excluded, except those of the NB family.
    return !veldo::isInputMachine (machine) || veldo::machineDef (machine).family == veldo::MachineFamily::NB;
}

// All refusals come before the first snapshot, so a call that does nothing leaves no undo point.
void VeldoAudioProcessor::randomiseTrackSound (int track)
{
    if (!isTrack (track))
        return;

    const int machine = validMachine (trackMachine[(size_t) track].load());
    if (machine < 0)
        return;

    if (!takesRandomSound (track))
        return;

    const auto& def = veldo::machineDef (machine);

    // The first snapshot secures edits not yet pushed; the one after the loop closes this action
    // as a step of its own.
    pushHistorySnapshot();
    for (int k = 0; k < std::min ((int) def.info.count, 8); ++k)
        setParameterNormalised (veldo::trackParamIdP (track, k), random.nextFloat());
    pushHistorySnapshot();
}

void VeldoAudioProcessor::randomiseTrackFx (int track)
{
    if (!isTrack (track))
        return;

    pushHistorySnapshot();
    // Each draw is kept in a variable because it is multiplied by itself below; two separate draws
    // would give another spread. A draw of 0.5 becomes 0.25, so half of the results lie below a
    // quarter.
    const float a = random.nextFloat();
    const float c = random.nextFloat();
    // Squares keep drive and resonance mostly low.
    setParameterNormalised (veldo::trackParamIdDrive (track), a * a);
    setParameterNormalised (veldo::trackParamIdCutoff (track), random.nextFloat());
    setParameterNormalised (veldo::trackParamIdRes (track), c * c);
    pushHistorySnapshot();
}

void VeldoAudioProcessor::randomiseTrackSteps (int track)
{
    if (!isTrack (track))
        return;

    pushHistorySnapshot();
    // One density is drawn per call, so some results are sparse throughout and others busy, rather
    // than all averaging out.
    const float density = random.nextFloat();
    const auto [first, count] = pageViewRange (track);
    // The range is copied into the lambda by init captures, since structured bindings cannot be
    // captured directly in every language version.
    const auto randomise = [&, first = first, count = count] (veldo::Pattern& pattern)
    {
        auto& steps = pattern.tracks[(size_t) track].steps;
        for (int s = first; s < first + count; ++s)
        {
            auto& step = steps[(size_t) s];
            // The chance of a step is density * 0.5 + 0.25, between a quarter and three quarters;
            // a density of 0.5 gives one half. The first step of the range is on in every case.
            const bool on = s == first || density * 0.5f + 0.25f > random.nextFloat();
            step.on = on ? 1 : 0;
            // Velocity falls between 0.55 and 1. Steps that end up off keep their old velocity,
            // and locks are not touched on any step.
            if (on)
                step.velocity = random.nextFloat() * 0.45f + 0.55f;
        }
    };
    editPattern (currentPattern, randomise);
    pushHistorySnapshot();
}

void VeldoAudioProcessor::clearTrackSteps (int track)
{
    if (!isTrack (track))
        return;

    pushHistorySnapshot();
    auto [first, count] = pageViewRange (track);
    // The whole-track view clears up to the maximum, past the pattern's length, so lengthening the
    // track later does not bring old steps back. A page view clears only the steps shown.
    if (wholeTrackView.load())
    {
        first = 0;
        count = veldo::kMaxPatternSteps;
    }
    const auto clear = [track, first = first, count = count] (veldo::Pattern& pattern)
    { veldo::constructSteps (pattern.tracks[(size_t) track].steps.data() + first, count); };
    editPattern (currentPattern, clear);
    pushHistorySnapshot();
}

void VeldoAudioProcessor::resetTrackFx (int track)
{
    if (!isTrack (track))
        return;

    pushHistorySnapshot();
    // Defaults come from the parameters themselves; an id without a parameter is skipped.
    for (const auto& id : { veldo::trackParamIdDrive (track), veldo::trackParamIdCutoff (track), veldo::trackParamIdRes (track) })
        if (auto* parameter = parameterTree.getParameter (id))
            setParameterNormalised (id, parameter->getDefaultValue());
    pushHistorySnapshot();
}

void VeldoAudioProcessor::resetTrackSound (int track)
{
    if (!isTrack (track))
        return;

    const int machine = validMachine (trackMachine[(size_t) track].load());
    if (machine < 0)
        return;

    pushHistorySnapshot();
    const auto& info = veldo::machineDef (machine).info;
    // The defaults come from the machine's own description, because the same eight track
    // parameters serve whichever machine is loaded. They are limited to 0..1, the range of a
    // normalised value.
    for (int k = 0; k < std::min ((int) info.count, 8); ++k)
        setParameterNormalised (veldo::trackParamIdP (track, k), juce::jlimit (0.0f, 1.0f, info.params[(size_t) k].defaultValue));
    pushHistorySnapshot();
}

//==============================================================================
void VeldoAudioProcessor::clearReloadTriggers()
{
    // -1 stands for no note and 0 for no key. An armed learn is cancelled too, or the next input
    // could set a trigger again.
    reloadNote.store (-1);
    reloadKey = 0;
    reloadLearn.store (0);
    writeMappingState();
}

void VeldoAudioProcessor::setReloadKey (int keyCode)
{
    // Setting a key also ends a pending learn, as its purpose is now met.
    reloadKey = keyCode;
    reloadLearn.store (0);
    writeMappingState();
}

void VeldoAudioProcessor::setReloadScope (int scope)
{
    // A scope outside the known range is held to the nearest end, so only valid values reach the
    // mapping state.
    reloadScope = juce::jlimit (veldo::kPresetLoadWhole, veldo::kPresetLoadPatterns, scope);
    writeMappingState();
}
