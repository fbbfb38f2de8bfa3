#pragma once

#include "machines/Machine.h"

#include <memory>

/** The FR family: bowed (friction) voices. */

namespace veldo
{

/** The descriptor table both bowed machines share: Pitch, Decay, Press, Speed,
    Rough, Damp, Stroke and a machine-specific eighth parameter. Pitch (Hz),
    Decay and Stroke (ms) take each machine's range and default, Press and
    Speed its defaults; Rough and Damp are the same for both. */
MachineInfo makeFrInfo (float pitchMin, float pitchMax, float pitchDefault, float decayMin, float decayMax, float decayDefault, float strokeMin, float strokeMax, float strokeDefault, float pressDefault, float speedDefault, const ParamDesc& eighth);

/** Descriptors of "fr_cuica". */
MachineInfo frCuicaInfo();
/** Creates one "fr_cuica" voice. */
std::unique_ptr<Machine> createFrCuica();

/** Descriptors of "fr_bowl". */
MachineInfo frBowlInfo();
/** Creates one "fr_bowl" voice. */
std::unique_ptr<Machine> createFrBowl();

} // namespace veldo
