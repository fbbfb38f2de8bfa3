#pragma once

#include "machines/Machine.h"

#include <memory>

/** The MO family: modal skin and plate voices. */

namespace veldo
{

/** Descriptors of "mo_drum". */
MachineInfo moDrumInfo();
/** Creates one "mo_drum" voice. */
std::unique_ptr<Machine> createMoDrum();

/** Descriptors of "mo_plate". */
MachineInfo moPlateInfo();
/** Creates one "mo_plate" voice. */
std::unique_ptr<Machine> createMoPlate();

} // namespace veldo
