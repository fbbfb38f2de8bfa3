#pragma once

#include "machines/Machine.h"

#include <memory>

/** The PM family: percussion model voices. */

namespace veldo
{

/** Descriptors of "pm_bell". */
MachineInfo pmBellInfo();
/** Creates one "pm_bell" voice. */
std::unique_ptr<Machine> createPmBell();

/** Descriptors of "pm_clave". */
MachineInfo pmClaveInfo();
/** Creates one "pm_clave" voice. */
std::unique_ptr<Machine> createPmClave();

/** Descriptors of "pm_conga". */
MachineInfo pmCongaInfo();
/** Creates one "pm_conga" voice. */
std::unique_ptr<Machine> createPmConga();

/** Descriptors of "pm_shaker". */
MachineInfo pmShakerInfo();
/** Creates one "pm_shaker" voice. */
std::unique_ptr<Machine> createPmShaker();

/** Descriptors of "pm_rim". */
MachineInfo pmRimInfo();
/** Creates one "pm_rim" voice. */
std::unique_ptr<Machine> createPmRim();

/** Descriptors of "pm_tom". */
MachineInfo pmTomInfo();
/** Creates one "pm_tom" voice. */
std::unique_ptr<Machine> createPmTom();

} // namespace veldo
