#include "KnobPickup.h"

#include <cmath>

namespace veldo
{

bool pickupCatches (KnobPickup& state, float midiValue, float paramValue) noexcept
{
    if (state.caught && std::abs (paramValue - state.target) > kPickupReleaseThreshold)
        state.caught = false;

    if (state.caught)
    {
        state.lastMidi = midiValue;
        state.hasLast = true;
        return true;
    }

    // Close enough, or the knob moved from one side of the value to the other
    // (or onto it) since its previous position.
    const float d = midiValue - paramValue;
    const bool crossed = state.hasLast && (state.lastMidi - paramValue) * d <= 0.0f;
    const bool allowed = std::abs (d) <= kPickupCatchWindow || crossed;

    if (allowed)
        state.caught = true;
    state.lastMidi = midiValue;
    state.hasLast = true;
    return allowed;
}

} // namespace veldo
