/*
 * Translates a lock index into its parameter-id suffix through one constant table.
 */
#include "LockParam.h"

#include <array>
#include <cstddef>

namespace veldo
{

// Position is the LockParam value, so the order must follow the enum: entry 9 is "cutoff".
static constexpr std::array<const char*, kLockParamCount> kLockParamSuffixes {
    "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8",
    "drive", "cutoff", "res", "level", "pan", "ftype", "amd", "amf",
    "eqf", "eqg", "srr", "vol", "del", "rev", "lfos", "lfod",
    "lfom", "fltw", "bit", "trns", "enva", "envh", "envd", "envp",
    "rtrg", "rtim"
};

const char* lockParamSuffix (int index) noexcept
{
    return index >= 0 && index < kLockParamCount ? kLockParamSuffixes[(std::size_t) index] : nullptr;
}

} // namespace veldo
