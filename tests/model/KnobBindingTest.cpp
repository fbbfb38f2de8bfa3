// The data knob pages: what each of the eight knobs binds on the machine page,
// the fixed track pages and the LFO page.

#include "model/KnobBinding.h"

#include <gtest/gtest.h>

#include <string>

namespace veldo
{
namespace
{
// Builds a machine with count parameters, where count must lie within 0 to 8 because there are
// eight labels. The third label is empty, so that parameter has just its name "Named" to show.
// With ownRetrig the count must be at least 1, since the last slot is overwritten.
MachineInfo machineWith (int count, bool ownRetrig = false)
{
    static const char* labels[] = { "TUNE", "DEC", "", "TONE", "SNAP", "BODY", "CLIK", "AIR" };
    MachineInfo info;
    for (int k = 0; k < count; ++k)
        info.params[(size_t) k] = makeParam ("x", "Named", labels[k], 0.5f, ParamUnit::Number, 0.0f, 1.0f);
    // With machineWith (3, true) this is slot 2, so RTRG has to come out with lock id 2, the
    // parameter's own index, and not with 32.
    if (ownRetrig)
        info.params[(size_t) (count - 1)] = makeParam ("retrig", "Retrigs", "RTRG", 0.0f, ParamUnit::Integer, 0.0f, 17.0f);
    info.count = count;
    return info;
}

// What one knob should bind. An entry that names a lock id leaves the suffix empty; an entry with
// a label but lock id -1 is still a valid binding and names its target through the suffix instead.
struct Expected
{
    const char* label; // null: the knob controls nothing
    int lockId;
    const char* suffix = "";
};

// Compares one binding with its table entry. For a null label the check ends early, so suffix and
// literalId are not looked at when the knob controls nothing.
void expectBinding (const KnobBinding& binding, const Expected& expected)
{
    if (expected.label == nullptr)
    {
        EXPECT_FALSE (binding.valid);
        EXPECT_TRUE (binding.label.isEmpty());
        EXPECT_EQ (binding.lockId, -1);
        return;
    }
    EXPECT_TRUE (binding.valid);
    EXPECT_EQ (binding.label, juce::String (expected.label));
    EXPECT_EQ (binding.lockId, expected.lockId);
    EXPECT_EQ (binding.suffix, juce::String (expected.suffix));
    EXPECT_TRUE (binding.literalId.isEmpty());
}
} // namespace

TEST (KnobBinding, MachinePageFollowsTheParameterCount)
{
    struct Case
    {
        const char* name;
        MachineInfo info;
        int knob;
        Expected expected;
    };
    // Knobs left over after the machine's parameters take RTRG, then RTIM. Five parameters fill
    // indices 0 to 4, so index 5 gives lock 32, index 6 gives 33 and index 7 nothing; seven
    // parameters leave room for RTRG alone. Names such as "RTRG on knob 6" count from 1, the knob
    // column from 0.
    const Case cases[] = {
        { "first parameter", machineWith (5), 0, { "TUNE", 0 } },
        { "a parameter without label shows its name", machineWith (5), 2, { "Named", 2 } },
        { "five parameters: RTRG on knob 6", machineWith (5), 5, { "RTRG", 32 } },
        { "five parameters: RTIM on knob 7", machineWith (5), 6, { "RTIM", 33 } },
        { "five parameters: nothing on knob 8", machineWith (5), 7, { nullptr, -1 } },
        { "seven parameters: RTRG on knob 8", machineWith (7), 7, { "RTRG", 32 } },
        { "eight parameters", machineWith (8), 7, { "AIR", 7 } },
        { "own retrig: its own parameter", machineWith (3, true), 2, { "RTRG", 2 } },
        { "own retrig: no RTRG knob", machineWith (3, true), 3, { nullptr, -1 } },
        { "own retrig: no RTIM knob", machineWith (3, true), 4, { nullptr, -1 } },
        { "no parameters", machineWith (0), 0, { "RTRG", 32 } },
        { "knob -1", machineWith (5), -1, { nullptr, -1 } },
        { "knob 8", machineWith (5), 8, { nullptr, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectBinding (pageKnobTarget (0, c.knob, c.info), c.expected);
    }

    // Any page but 1..3 is the machine page.
    expectBinding (pageKnobTarget (7, 0, machineWith (5)), { "TUNE", 0 });
    expectBinding (pageKnobTarget (-1, 5, machineWith (5)), { "RTRG", 32 });
}

TEST (KnobBinding, FixedTrackPagesAndTheLfoPage)
{
    // The lock ids follow no order along a page, so each knob is spelled out. SPEED, DEPTH and
    // WMIX on the LFO page share ids 22 to 24 with LFOS, LFOD and LFOM on the third track page.
    const Expected tfx[8] = { { "TREM", 14 }, { "TFRQ", 15 }, { "EQF", 16 }, { "EQG", 17 }, { "FLTF", 9 }, { "FLTW", 25 }, { "FLTQ", 10 }, { "SRR", 18 } };
    const Expected fx2[8] = { { "FTYP", 13 }, { "SLOP", -1, "fltp" }, { "BIT", 26 }, { "TRNS", 27 }, { "EATK", 28 }, { "EHLD", 29 }, { "EDEC", 30 }, { "EDEP", 31 } };
    const Expected rout[8] = { { "DIST", 8 }, { "VOL", 19 }, { "PAN", 12 }, { "DEL", 20 }, { "REV", 21 }, { "LFOS", 22 }, { "LFOD", 23 }, { "LFOM", 24 } };
    const Expected lfo[8] = { { "TRACK", -1, "lfot" }, { "PARAM", -1, "lfop" }, { "WAV1", -1, "lfo1" }, { "WAV2", -1, "lfo2" }, { "MODE", -1, "lfou" }, { "SPEED", 22 }, { "DEPTH", 23 }, { "WMIX", 24 } };
    // Page 0 is the machine page, so page 1 sits at index 0 here.
    const Expected* pages[3] = { tfx, fx2, rout };

    for (int page = 1; page <= 3; ++page)
        for (int knob = 0; knob < 8; ++knob)
        {
            SCOPED_TRACE (std::string (pageFamilyName (page)) + " knob " + std::to_string (knob + 1));
            // The machine does not matter on these pages.
            expectBinding (pageKnobTarget (page, knob, machineWith (2)), pages[page - 1][knob]);
        }

    for (int knob = 0; knob < 8; ++knob)
    {
        SCOPED_TRACE ("LFO knob " + std::to_string (knob + 1));
        expectBinding (lfoPageKnobTarget (knob), lfo[knob]);
    }
    // Index 8 is the first one past the eight knobs and must give an invalid binding on both kinds
    // of page.
    expectBinding (lfoPageKnobTarget (8), { nullptr, -1 });
    expectBinding (pageKnobTarget (2, 8, machineWith (2)), { nullptr, -1 });

    EXPECT_STREQ (pageFamilyName (0), "SYNT");
    EXPECT_STREQ (pageFamilyName (1), "TFX");
    EXPECT_STREQ (pageFamilyName (2), "FX2");
    EXPECT_STREQ (pageFamilyName (3), "ROUT");
    EXPECT_STREQ (pageFamilyName (4), "SYNT");
    EXPECT_STREQ (pageFamilyName (-1), "SYNT");
}

} // namespace veldo
