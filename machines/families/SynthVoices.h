#pragma once

#include "machines/Machine.h"

#include <memory>

/** The SY family: chord, chiptune, mono and duo synth voices. */

namespace veldo
{

/** Descriptors of "sy_chord". */
MachineInfo syChordInfo();
/** Creates one "sy_chord" voice. */
std::unique_ptr<Machine> createSyChord();

/** Descriptors of "sy_chip". */
MachineInfo syChipInfo();
/** Creates one "sy_chip" voice. */
std::unique_ptr<Machine> createSyChip();

/** Descriptors of "sy_mono". */
MachineInfo syMonoInfo();
/** Creates one "sy_mono" voice. */
std::unique_ptr<Machine> createSyMono();

/** Descriptors of "sy_duo". */
MachineInfo syDuoInfo();
/** Creates one "sy_duo" voice. */
std::unique_ptr<Machine> createSyDuo();

} // namespace veldo
