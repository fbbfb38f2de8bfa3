#pragma once

#include "machines/Machine.h"

#include <memory>

/** The HY family: hybrid kick and wood voices. */

namespace veldo
{

/** Descriptors of "hy_kick". */
MachineInfo hyKickInfo();
/** Creates one "hy_kick" voice. */
std::unique_ptr<Machine> createHyKick();

/** Descriptors of "hy_wood". */
MachineInfo hyWoodInfo();
/** Creates one "hy_wood" voice. */
std::unique_ptr<Machine> createHyWood();

} // namespace veldo
