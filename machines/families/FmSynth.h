#pragma once

#include "machines/Machine.h"

#include <memory>

/** The SY family's FM synth voice. */

namespace veldo
{

/** Descriptors of "sy_fm". */
MachineInfo syFmInfo();
/** Creates one "sy_fm" voice. */
std::unique_ptr<Machine> createSyFm();

} // namespace veldo
