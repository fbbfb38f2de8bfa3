#pragma once

#include "machines/Machine.h"

#include <memory>

/** The WG family: waveguide stick and tube voices. */

namespace veldo
{

/** The descriptor table both waveguides share: Pitch, Decay, Damp, Pos, Hard,
    Stiff and Tone. Pitch (Hz) and Decay (ms) take each machine's range and
    default, Stiff its default. The Pitch minimum also sizes the delay loop. */
MachineInfo makeWgInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float stiffDefault);

/** Descriptors of "wg_stick". */
MachineInfo wgStickInfo();
/** Creates one "wg_stick" voice. */
std::unique_ptr<Machine> createWgStick();

/** Descriptors of "wg_tube". */
MachineInfo wgTubeInfo();
/** Creates one "wg_tube" voice. */
std::unique_ptr<Machine> createWgTube();

} // namespace veldo
