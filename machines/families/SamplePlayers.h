#pragma once

#include "machines/Machine.h"

#include <memory>

/** The sample players of the SP family. */

namespace veldo
{

/** Descriptors of the sample players (eight). loop selects the looping player's
    longer decay and hold and its linear 128-step region; bank replaces the bit
    reduction with the bank slot 1..48. */
MachineInfo makeSamplerInfo (bool loop, bool bank);

/** Descriptors of "rm_play". */
MachineInfo rmPlayInfo();
/** Creates one "rm_play" voice. */
std::unique_ptr<Machine> createRmPlay();

/** Descriptors of "rm_loop". */
MachineInfo rmLoopInfo();
/** Creates one "rm_loop" voice. */
std::unique_ptr<Machine> createRmLoop();

/** Descriptors of "rm_bank". */
MachineInfo rmBankInfo();
/** Creates one "rm_bank" voice. */
std::unique_ptr<Machine> createRmBank();

} // namespace veldo
