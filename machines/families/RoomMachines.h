#pragma once

#include "machines/Machine.h"

#include <memory>

/** The EC family: room voices. */

namespace veldo
{

/** Descriptors of "ec_room". */
MachineInfo ecRoomInfo();
/** Creates one "ec_room" voice. */
std::unique_ptr<Machine> createEcRoom();

/** Descriptors of "ec_rattle". */
MachineInfo ecRattleInfo();
/** Creates one "ec_rattle" voice. */
std::unique_ptr<Machine> createEcRattle();

} // namespace veldo
