#pragma once

#include "machines/Machine.h"

#include <memory>

/** The DX family: overdrive drum voices. */

namespace veldo
{

/** Descriptors of "dx_kick". */
MachineInfo dxKickInfo();
/** Creates one "dx_kick" voice. */
std::unique_ptr<Machine> createDxKick();

/** Descriptors of "dx_snare". */
MachineInfo dxSnareInfo();
/** Creates one "dx_snare" voice. */
std::unique_ptr<Machine> createDxSnare();

/** Descriptors of "dx_tom". */
MachineInfo dxTomInfo();
/** Creates one "dx_tom" voice. */
std::unique_ptr<Machine> createDxTom();

} // namespace veldo
