#pragma once

#include "machines/Machine.h"

#include <memory>

/** The IN family: e-piano, handpan and plucked string models. */

namespace veldo
{

/** Descriptors of "in_tine". */
MachineInfo inTineInfo();
/** Creates one "in_tine" voice. */
std::unique_ptr<Machine> createInTine();

/** Descriptors of "in_pan". */
MachineInfo inPanInfo();
/** Creates one "in_pan" voice. */
std::unique_ptr<Machine> createInPan();

/** Descriptors of "in_cord". */
MachineInfo inCordInfo();
/** Creates one "in_cord" voice. */
std::unique_ptr<Machine> createInCord();

} // namespace veldo
