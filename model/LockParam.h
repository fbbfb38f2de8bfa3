#pragma once

#include <cstdint>

namespace veldo
{

/** The 34 per-track parameters that a step lock or a pattern override can set,
    by index. The index is stored data (step locks, override masks, state
    documents): never reorder. Each is named by the suffix of its parameter id
    ("s" + track number + "_" + suffix). */
enum class LockParam : uint8_t
{
    p1 = 0,
    p2,
    p3,
    p4,
    p5,
    p6,
    p7,
    p8,
    drive, // 8
    cutoff,
    res,
    level,
    pan,
    ftype,
    amd,
    amf,
    eqf, // 16
    eqg,
    srr,
    vol,
    del,
    rev,
    lfos,
    lfod,
    lfom, // 24
    fltw,
    bit,
    trns,
    enva,
    envh,
    envd,
    envp,
    rtrg, // 32
    rtim
};

/** Number of lockable parameters; valid indices are 0..kLockParamCount - 1. */
constexpr int kLockParamCount = 34;

/** The index of p as an int. */
constexpr int lockParamIndex (LockParam p) noexcept
{
    return (int) p;
}

/** The parameter-id suffix of lockable parameter index ("p1", "cutoff", "rtim"),
    or null outside 0..33. Pure, any thread. */
const char* lockParamSuffix (int index) noexcept;

} // namespace veldo
