#pragma once

#include "machines/Machine.h"

#include <memory>

/** The recorder of the SP family: a record button that hands out take requests. */

namespace veldo
{

/** Descriptors of "rm_rec". */
MachineInfo rmRecInfo();
/** Creates one "rm_rec" voice. */
std::unique_ptr<Machine> createRmRec();

} // namespace veldo
