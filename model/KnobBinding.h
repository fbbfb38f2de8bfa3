#pragma once

#include "machines/ParamDesc.h"

#include <juce_core/juce_core.h>

namespace veldo
{

/** What one data knob (0..7) controls on the page shown: a lockable track
    parameter (lockId), a track parameter that takes no lock (suffix), or a
    complete parameter id (literalId, the master-effect pages). */
struct KnobBinding
{
    juce::String label; ///< short label; empty when the knob controls nothing
    int lockId = -1; ///< LockParam index 0..33 the knob edits, -1 when it cannot be locked
    bool valid = false; ///< the knob controls something
    juce::String literalId; ///< a whole parameter id, or empty
    juce::String suffix; ///< a track parameter suffix without lock ("s" + track + "_" + suffix), or empty
};

/** The track knob pages selected by synthPage. */
enum class KnobPage
{
    synt = 0, ///< the machine's parameters, then RTRG and RTIM
    tfx = 1,
    fx2 = 2,
    rout = 3
};

/** "SYNT", "TFX", "FX2", "ROUT"; any other page reads "SYNT". Pure. */
const char* pageFamilyName (int page) noexcept;

/** The binding of knob (0..7) on track page page for a machine with the given
    descriptors. SYNT: the machine's parameters first, then RTRG and RTIM
    unless the machine has its own "retrig" parameter; TFX, FX2 and ROUT are
    fixed tables (any other page reads as SYNT). A knob outside 0..7 binds
    nothing. Pure. */
KnobBinding pageKnobTarget (int page, int knob, const MachineInfo& info);

/** The binding of knob (0..7) on the LFO page; nothing outside 0..7. Pure. */
KnobBinding lfoPageKnobTarget (int knob);

} // namespace veldo
