#pragma once

#include "machines/Machine.h"

#include <array>
#include <memory>

/** The CO family: rattle (snare wire and buzz) voices. */

namespace veldo
{

/** The descriptor table both rattle machines share: Pitch, Decay, Damp, Hard,
    Tens, Spread, Bright and Buzz. Pitch (Hz) and Decay (ms) take each
    machine's range; defaults holds the eight normalised defaults in index order. */
MachineInfo makeCoInfo (float pitchMin, float pitchMax, float decayMin, float decayMax, const std::array<float, 8>& defaults);

/** Descriptors of "co_snare". */
MachineInfo coSnareInfo();
/** Creates one "co_snare" voice. */
std::unique_ptr<Machine> createCoSnare();

/** Descriptors of "co_buzz". */
MachineInfo coBuzzInfo();
/** Creates one "co_buzz" voice. */
std::unique_ptr<Machine> createCoBuzz();

} // namespace veldo
