/*
 * Turns a page number and knob position into a binding that says which parameter the knob edits.
 * Fixed pages and the LFO page are read from constant tables through fromFixed, while page 0 and
 * unknown pages are worked out from the machine's descriptors. Both routes return a default,
 * invalid binding when the knob has nothing to control. Table rows carry raw lock indices, so they
 * depend on the stored order of LockParam.
 */
#include "KnobBinding.h"

#include "LockParam.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veldo
{

namespace
{
struct FixedKnob
{
    const char* label;
    int lockId;
    const char* suffix; // a track parameter without lock, or null
};

// TFX, FX2 and ROUT, knobs 1..8.
constexpr std::array<std::array<FixedKnob, 8>, 3> kFixedPages { {
    { { { "TREM", 14, nullptr }, { "TFRQ", 15, nullptr }, { "EQF", 16, nullptr }, { "EQG", 17, nullptr }, { "FLTF", 9, nullptr }, { "FLTW", 25, nullptr }, { "FLTQ", 10, nullptr }, { "SRR", 18, nullptr } } },
    { { { "FTYP", 13, nullptr }, { "SLOP", -1, "fltp" }, { "BIT", 26, nullptr }, { "TRNS", 27, nullptr }, { "EATK", 28, nullptr }, { "EHLD", 29, nullptr }, { "EDEC", 30, nullptr }, { "EDEP", 31, nullptr } } },
    { { { "DIST", 8, nullptr }, { "VOL", 19, nullptr }, { "PAN", 12, nullptr }, { "DEL", 20, nullptr }, { "REV", 21, nullptr }, { "LFOS", 22, nullptr }, { "LFOD", 23, nullptr }, { "LFOM", 24, nullptr } } },
} };

// The last three rows reuse lock indices 22 to 24, so they edit the same parameters as LFOS, LFOD
// and LFOM on the ROUT page.
constexpr std::array<FixedKnob, 8> kLfoPage { {
    { "TRACK", -1, "lfot" },
    { "PARAM", -1, "lfop" },
    { "WAV1", -1, "lfo1" },
    { "WAV2", -1, "lfo2" },
    { "MODE", -1, "lfou" },
    { "SPEED", 22, nullptr },
    { "DEPTH", 23, nullptr },
    { "WMIX", 24, nullptr },
} };

KnobBinding fromFixed (const FixedKnob& knob)
{
    KnobBinding binding;
    binding.label = knob.label;
    binding.lockId = knob.lockId;
    binding.valid = true;
    if (knob.suffix != nullptr)
        binding.suffix = knob.suffix;
    return binding;
}

KnobBinding lockBinding (const char* label, int lockId)
{
    KnobBinding binding;
    binding.label = label;
    binding.lockId = lockId;
    binding.valid = true;
    return binding;
}

// Looks at parameter ids, not labels; the clamp keeps the scan within eight entries whatever count
// holds.
bool hasOwnRetrig (const MachineInfo& info) noexcept
{
    const int count = std::clamp ((int) info.count, 0, 8);
    for (int i = 0; i < count; ++i)
        if (info.params[(size_t) i].id != nullptr && std::strcmp (info.params[(size_t) i].id, "retrig") == 0)
            return true;
    return false;
}
} // namespace

const char* pageFamilyName (int page) noexcept
{
    switch (page)
    {
        case 1:
            return "TFX";
        case 2:
            return "FX2";
        case 3:
            return "ROUT";
        default:
            return "SYNT";
    }
}

KnobBinding pageKnobTarget (int page, int knob, const MachineInfo& info)
{
    if (knob < 0 || knob >= 8)
        return {};

    // Page 2, knob 1 reads kFixedPages[1][1]: SLOP, with lock index -1 and suffix "fltp".
    if (page >= 1 && page <= 3)
        return fromFixed (kFixedPages[(size_t) (page - 1)][(size_t) knob]);

    const int count = std::clamp ((int) info.count, 0, 8);
    if (knob < count)
    {
        const auto& desc = info.params[(size_t) knob];
        const char* label = desc.label != nullptr && desc.label[0] != 0 ? desc.label : desc.name;
        // The knob number doubles as the lock index because p1 to p8 are LockParam 0 to 7.
        auto binding = lockBinding (label != nullptr ? label : "", knob);
        return binding;
    }

    if (hasOwnRetrig (info))
        return {};
    // With five machine parameters, knob 5 gets RTRG, knob 6 RTIM and knob 7 nothing; with eight,
    // neither fits.
    if (knob == count)
        return lockBinding ("RTRG", lockParamIndex (LockParam::rtrg));
    if (knob == count + 1)
        return lockBinding ("RTIM", lockParamIndex (LockParam::rtim));
    return {};
}

KnobBinding lfoPageKnobTarget (int knob)
{
    if (knob < 0 || knob >= 8)
        return {};
    return fromFixed (kLfoPage[(size_t) knob]);
}

} // namespace veldo
