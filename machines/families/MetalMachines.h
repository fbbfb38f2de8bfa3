#pragma once

#include "machines/Machine.h"

#include <memory>

/** The MT family: metal hat and cymbal voices. */

namespace veldo
{

/** The descriptor table the closed and the open hat share: Size, Gap, Decay,
    Metal, HP and LP. The hats differ only in the Gap default and in the Decay
    default and range (milliseconds). */
MachineInfo makeMtHatInfo (float gapDefault, float decayDefault, float decayMin, float decayMax);

/** Descriptors of "mt_hat". */
MachineInfo mtHatInfo();
/** Creates one "mt_hat" voice. */
std::unique_ptr<Machine> createMtHat();

/** Descriptors of "mt_open". */
MachineInfo mtOpenInfo();
/** Creates one "mt_open" voice. */
std::unique_ptr<Machine> createMtOpen();

/** Descriptors of "mt_cym". */
MachineInfo mtCymInfo();
/** Creates one "mt_cym" voice. */
std::unique_ptr<Machine> createMtCym();

} // namespace veldo
