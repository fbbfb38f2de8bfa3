#pragma once

#include "machines/Machine.h"

#include <memory>

/** The VA family: virtual-analog drum voices. */

namespace veldo
{

/** Descriptors of "va_kick". */
MachineInfo vaKickInfo();
/** Creates one "va_kick" voice. */
std::unique_ptr<Machine> createVaKick();

/** Descriptors of "va_snare". */
MachineInfo vaSnareInfo();
/** Creates one "va_snare" voice. */
std::unique_ptr<Machine> createVaSnare();

/** Descriptors of "va_hat". */
MachineInfo vaHatInfo();
/** Creates one "va_hat" voice. */
std::unique_ptr<Machine> createVaHat();

/** Descriptors of "va_clap". */
MachineInfo vaClapInfo();
/** Creates one "va_clap" voice. */
std::unique_ptr<Machine> createVaClap();

/** Descriptors of "va_bell". */
MachineInfo vaBellInfo();
/** Creates one "va_bell" voice. */
std::unique_ptr<Machine> createVaBell();

} // namespace veldo
