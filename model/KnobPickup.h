#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  Knob pickup (soft takeover): a hardware knob sends absolute values, so it
    acts on a parameter only once it has come within a small window of the
    parameter's value, or passed over it since its previous value; from then on
    it keeps control until the parameter is moved elsewhere. */

/** Window around the parameter value inside which a knob catches it. */
constexpr float kPickupCatchWindow = 3.0f / 127.0f;
/** A caught knob lets go when the parameter moved away from the value it
    last synchronised by more than this. */
constexpr float kPickupReleaseThreshold = 0.02f;

/** The pickup state of one knob: 0..7 the data knobs A..H, 8 level, 9 master. */
struct KnobPickup
{
    bool caught = false; ///< the knob is in control of the parameter
    bool hasLast = false; ///< lastMidi holds a value
    float lastMidi = 0.0f; ///< previous knob value, 0..1
    float target = 0.0f; ///< the parameter value last synchronised, 0..1
    int boundCc = -2; ///< the data knob's CC when the state was last reset

    /** Back to the reset values, remembering cc as the knob's CC. */
    void reset (int cc = -2) noexcept { *this = KnobPickup { false, false, 0.0f, 0.0f, cc }; }
};

/** The short text the panel shows about a knob or a MIDI link. */
struct KnobReadout
{
    juce::String text;
    juce::String shortText; ///< at most 11 characters
    int counter = 0; ///< incremented on every new readout
};

/** The pickup test of one move: whether the knob at midiValue may set the
    parameter at paramValue (both 0..1), updating the state. Pure. */
bool pickupCatches (KnobPickup& state, float midiValue, float paramValue) noexcept;

} // namespace veldo
