#pragma once

#include "machines/Machine.h"

#include <memory>

/** The GR family: grain shaker and tambourine voices. */

namespace veldo
{

/** Descriptors of "gr_shake". */
MachineInfo grShakeInfo();
/** Creates one "gr_shake" voice. */
std::unique_ptr<Machine> createGrShake();

/** Descriptors of "gr_tamb". */
MachineInfo grTambInfo();
/** Creates one "gr_tamb" voice. */
std::unique_ptr<Machine> createGrTamb();

} // namespace veldo
