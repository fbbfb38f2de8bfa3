// Knob pickup for the MIDI data knobs, the level knob and the master knob,
// and the knob readout the panel shows. Message thread.

#include "VeldoAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

// Places in knobPickups after the eight data knobs, which use 0 to 7.
constexpr int levelEntry = 8;
constexpr int masterEntry = 9;

// Knob 0 reads "A" and knob 7 reads "H".
juce::String knobLetter (int knob)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + knob));
}

} // namespace

// Every knob's state is reset whether pickup goes on or off, so no catch from before the switch
// survives it. The mutex is recursive, so a caller that already holds it can call this.
void VeldoAudioProcessor::setPickup (bool on)
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    pickupEnabled = on;
    for (auto& state : knobPickups)
        state.reset();
    saveMidiLearnIfChanged();
}

// Returns true when the move may be applied, which includes pickup being off and an index outside
// the table. A refused move posts both positions in MIDI steps: "LEV 30>64" means the knob is at
// 30 and the parameter at 64.
bool VeldoAudioProcessor::pickupAllows (int knob, const juce::String& label, float midiValue, float paramValue)
{
    if (!pickupEnabled || knob < 0 || knob >= (int) knobPickups.size())
        return true;

    const bool allowed = veldo::pickupCatches (knobPickups[(size_t) knob], midiValue, paramValue);
    if (!allowed)
        postKnobReadout (label + " " + juce::String (std::lround (midiValue * 127.0f)) + ">" + juce::String (std::lround (paramValue * 127.0f)), {});
    return allowed;
}

// Finds the normalised value a knob has to meet, or -1 when no parameter is behind it. A lock on
// the held step comes first, then the pattern's override if asked for, then the parameter.
float VeldoAudioProcessor::dataKnobTargetValue (int knob, int heldStep, bool patternValue)
{
    const int track = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    const auto id = knobParamId (knob, track);
    if (id.isEmpty())
        return -1.0f;
    auto* param = parameterTree.getParameter (id);
    if (param == nullptr)
        return -1.0f;
    const float value = param->getValue();

    const auto binding = getKnobBinding (knob);
    // These bindings have no lock id to look up in the pattern, so the parameter's value is the
    // answer.
    if (binding.literalId.isNotEmpty() || binding.suffix.isNotEmpty() || binding.lockId < 0)
        return value;

    const auto& patternTrack = patternBank[(size_t) std::clamp (currentPattern, 0, veldo::kPatternCount - 1)].tracks[(size_t) track];
    if (heldStep >= 0)
    {
        // Held step 4 on page 1 is step 20 of the pattern.
        const int step = std::clamp (shownPage.load() * 16 + heldStep, 0, veldo::kMaxPatternSteps - 1);
        const auto* lock = veldo::findStepLock (patternTrack.steps[(size_t) step], binding.lockId);
        // A held step without a lock answers with the parameter, and the pattern override is not
        // consulted.
        return lock != nullptr ? lock->value : value;
    }

    // The mask has one bit per lock id. The range check comes first because the id is both the
    // shift count and the array index.
    if (patternValue && binding.lockId < veldo::kLockParamCount && ((patternTrack.overrideMask >> binding.lockId) & 1u) != 0)
    {
        // A negative override counts as not set, and the parameter's value is used.
        const float overrideValue = patternTrack.overrideValues[(size_t) binding.lockId];
        if (overrideValue >= 0.0f)
            return overrideValue;
    }
    return value;
}

// Makes the same checks as applyPendingKnobMidi, but can also compare with a held step's lock or a
// pattern override.
bool VeldoAudioProcessor::dataKnobPickup (int knob, float midiValue, int heldStep, bool patternValue)
{
    if (!pickupEnabled || knob < 0 || knob >= 8)
        return true;

    auto& state = knobPickups[(size_t) knob];
    const int cc = knobCc[(size_t) knob].load();
    if (state.boundCc != cc)
        state.reset (cc);

    const float target = dataKnobTargetValue (knob, heldStep, patternValue);
    if (target < 0.0f)
    {
        // Nothing behind the knob on this page: always accepted.
        state.lastMidi = midiValue;
        state.caught = false;
        state.hasLast = true;
        return true;
    }
    return pickupAllows (knob, knobLetter (knob), midiValue, target);
}

// Moves just the stored target to the present value; the last knob position and the caught flag
// stay as they are.
void VeldoAudioProcessor::syncDataKnobPickup (int knob, int heldStep, bool patternValue)
{
    if (!pickupEnabled || knob < 0 || knob >= 8)
        return;
    const float target = dataKnobTargetValue (knob, heldStep, patternValue);
    if (target >= 0.0f)
        knobPickups[(size_t) knob].target = target;
}

namespace
{

// Yields an empty id for any control other than level and master, which the callers take as "no
// pickup here". Track 0 gives "s1_level".
juce::String levelMasterParamId (const juce::String& control, int selectedTrack)
{
    if (control == "level")
        return "s" + juce::String (std::clamp (selectedTrack, 0, 15) + 1) + "_level";
    if (control == "master")
        return "master_gain";
    return {};
}

} // namespace

// A control without a parameter is accepted. Otherwise the 0 to 127 controller value is scaled to
// 0 to 1 to compare with the normalised parameter.
bool VeldoAudioProcessor::levelMasterPickup (const juce::String& control, int cc)
{
    const auto id = levelMasterParamId (control, selectedTrack.load());
    if (!pickupEnabled || id.isEmpty())
        return true;
    auto* param = parameterTree.getParameter (id);
    if (param == nullptr)
        return true;
    const bool level = control == "level";
    return pickupAllows (level ? levelEntry : masterEntry, level ? "LEV" : "MST", (float) cc / 127.0f, param->getValue());
}

void VeldoAudioProcessor::syncLevelMasterPickup (const juce::String& control)
{
    const auto id = levelMasterParamId (control, selectedTrack.load());
    if (!pickupEnabled || id.isEmpty())
        return;
    if (auto* param = parameterTree.getParameter (id))
        knobPickups[(size_t) (control == "level" ? levelEntry : masterEntry)].target = param->getValue();
}

// Notes where the knob stands and marks it uncaught, so it has to catch its value again. Unlike
// the data knob methods, it accepts the level and master entries too.
void VeldoAudioProcessor::setPickupLast (int knob, float midiValue)
{
    if (knob < 0 || knob >= (int) knobPickups.size())
        return;
    auto& state = knobPickups[(size_t) knob];
    state.lastMidi = midiValue;
    state.caught = false;
    state.hasLast = true;
}

// The short form falls back to the full text and is cut to 11 characters. The counter rises even
// when the same text is posted again.
void VeldoAudioProcessor::postKnobReadout (const juce::String& text, const juce::String& shortText)
{
    knobReadout.text = text;
    knobReadout.shortText = (shortText.isNotEmpty() ? shortText : text).substring (0, 11);
    ++knobReadout.counter;
}
