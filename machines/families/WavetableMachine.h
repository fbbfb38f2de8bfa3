#pragma once

#include "machines/Machine.h"

#include <memory>

/** The wavetable player of the SP family. */

namespace veldo
{

/** Descriptors of "rm_wave". */
MachineInfo rmWaveInfo();
/** Creates one "rm_wave" voice. */
std::unique_ptr<Machine> createRmWave();

} // namespace veldo
