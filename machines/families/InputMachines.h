#pragma once

#include "machines/Machine.h"

#include <memory>

/** The NB family: insert machines that process the previous track's signal. */

namespace veldo
{

/** Descriptors of "nb_comb". */
MachineInfo nbCombInfo();
/** Creates one "nb_comb" voice. */
std::unique_ptr<Machine> createNbComb();

/** Descriptors of "nb_ring". */
MachineInfo nbRingInfo();
/** Creates one "nb_ring" voice. */
std::unique_ptr<Machine> createNbRing();

/** Descriptors of "nb_comp". */
MachineInfo nbCompInfo();
/** Creates one "nb_comp" voice. */
std::unique_ptr<Machine> createNbComp();

/** Descriptors of "nb_ladder". */
MachineInfo nbLadderInfo();
/** Creates one "nb_ladder" voice. */
std::unique_ptr<Machine> createNbLadder();

/** Descriptors of "nb_svf". */
MachineInfo nbSvfInfo();
/** Creates one "nb_svf" voice. */
std::unique_ptr<Machine> createNbSvf();

/** Descriptors of "nb_dist". */
MachineInfo nbDistInfo();
/** Creates one "nb_dist" voice. */
std::unique_ptr<Machine> createNbDist();

/** Descriptors of "nb_chorus". */
MachineInfo nbChorusInfo();
/** Creates one "nb_chorus" voice. */
std::unique_ptr<Machine> createNbChorus();

} // namespace veldo
