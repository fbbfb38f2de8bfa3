// Descriptor tables of the physical-model families PM, DX, MO, MT, HY, WG, GR,
// CO, FR and EC: parameter order, ids and what each default reads as.

#include "machines/families/BowedMachines.h"
#include "machines/families/GrainMachines.h"
#include "machines/families/HybridMachines.h"
#include "machines/families/MetalMachines.h"
#include "machines/families/ModalMachines.h"
#include "machines/families/OverdriveDrums.h"
#include "machines/families/PercussionModels.h"
#include "machines/families/RattleMachines.h"
#include "machines/families/RoomMachines.h"
#include "machines/families/WaveguideMachines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace veldo
{
namespace
{

/** One expected parameter: its id and the text of its default. A null text
    leaves the default unchecked: Percent amounts over 0..1 round to 0 % or 1 %
    and say nothing about the default. */
struct ExpectedParam
{
    // Compared as text with the descriptor's id at the same index, so renaming or moving a
    // parameter has to be repeated here.
    const char* id;
    // Covers number format and unit as well as the value: co_snare's decay reads "1.06 s" while
    // fr_bowl's, just under a second, reads "901 ms".
    const char* defaultText;
};

// One machine's row: the list order is the parameter order, and the list length is the expected
// parameter count.
struct MachineCase
{
    // Serves as the gtest name suffix and as the printed form of the case. It is not compared with
    // anything in the descriptors.
    const char* machineId;
    // Called anew by each test, so the two parameterised tests share no descriptor state.
    MachineInfo (*info)();
    std::vector<ExpectedParam> params;
};

// Has to sit beside MachineCase for gtest to find it. It keeps failure output down to the
// machine's id in place of a byte dump.
void PrintTo (const MachineCase& c, std::ostream* os)
{
    *os << c.machineId;
}

// Returns a reference to a table that lives until the program ends. A new machine of these
// families needs a row here to be covered by both parameterised tests below.
const std::vector<MachineCase>& machineCases()
{
    // The texts are rounded, so a default can move slightly unnoticed. The cuica's bend shows how
    // a row relates to its range: it runs from -24 to 24 semitones, so "10.6 st" means a
    // normalised default near 0.72, since -24 + 0.72 * 48 is about 10.6.
    static const std::vector<MachineCase> cases {
        { "pm_bell", pmBellInfo, { { "pitch", "392 Hz" }, { "ratio", "1.64" }, { "tone", "2309 Hz" }, { "reso", "4.18" }, { "decay", "238 ms" }, { "snap", "25 %" } } },
        { "pm_clave", pmClaveInfo, { { "pitch", "1247 Hz" }, { "reso", "16.97" }, { "decay", "18.6 ms" }, { "click", "0.1 ms" } } },
        { "pm_conga", pmCongaInfo, { { "pitch", "181 Hz" }, { "bend", "5.4 st" }, { "bendt", "8.5 ms" }, { "decay", "209 ms" }, { "slap", "30 %" }, { "tone", "2217 Hz" } } },
        { "pm_shaker", pmShakerInfo, { { "tone", "4644 Hz" }, { "reso", "1.64" }, { "attack", "5.3 ms" }, { "decay", "90.3 ms" }, { "body", "30 %" } } },
        { "pm_rim", pmRimInfo, { { "pitch", "538 Hz" }, { "snap", "60 %" }, { "snapt", "1.5 ms" }, { "decay", "28.4 ms" }, { "reso", "6.12" } } },
        { "pm_tom", pmTomInfo, { { "pitch", "126 Hz" }, { "bend", "8.4 st" }, { "bendt", "12.8 ms" }, { "hold", "0.0 ms" }, { "decay", "263 ms" }, { "stick", "35 %" }, { "stickt", "1.5 ms" } } },
        { "dx_kick", dxKickInfo, { { "pitch", "48.7 Hz" }, { "bend", "19.2 st" }, { "bendt", "10.0 ms" }, { "decay", "210 ms" }, { "dist", "45 %" }, { "hard", "30 %" }, { "click", "45 %" } } },
        { "dx_snare", dxSnareInfo, { { "pitch", "250 Hz" }, { "detune", "1.32" }, { "body", "41.9 ms" }, { "ndec", "298 ms" }, { "tone", "1089 Hz" }, { "dist", "17 %" }, { "hard", "53 %" }, { "bal", "81 %" } } },
        { "dx_tom", dxTomInfo, { { "pitch", "115 Hz" }, { "bend", "7.2 st" }, { "bendt", "9.0 ms" }, { "decay", "210 ms" }, { "dist", "40 %" }, { "hard", "35 %" } } },
        { "mo_drum", moDrumInfo, { { "pitch", "89.5 Hz" }, { "tune", "70 %" }, { "decay", "287 ms" }, { "damp", "45 %" }, { "hard", "40 %" }, { "pos", "55 %" }, { "tone", "1549 Hz" } } },
        { "mo_plate", moPlateInfo, { { "pitch", "236 Hz" }, { "tune", "80 %" }, { "decay", "780 ms" }, { "damp", "30 %" }, { "hard", "60 %" }, { "tone", "4399 Hz" } } },
        { "mt_hat", mtHatInfo, { { "size", "704 Hz" }, { "gap", "18 %" }, { "decay", "57.1 ms" }, { "mtal", "80 %" }, { "hpf", "1901 Hz" }, { "lpf", "14159 Hz" } } },
        { "mt_open", mtOpenInfo, { { "size", "704 Hz" }, { "gap", "85 %" }, { "decay", "377 ms" }, { "mtal", "80 %" }, { "hpf", "1901 Hz" }, { "lpf", "14159 Hz" } } },
        { "mt_cym", mtCymInfo, { { "size", "345 Hz" }, { "decay", "924 ms" }, { "rich", "35 %" }, { "top", "70 %" }, { "ttun", "50 %" }, { "peak", "40 %" }, { "hpf", "464 Hz" } } },
        { "hy_kick", hyKickInfo, { { "pitch", "43.1 Hz" }, { "bend", "21.6 st" }, { "decay", "231 ms" }, { "nois", "30 %" }, { "ndecay", "4.6 ms" }, { "harm", "25 %" }, { "click", "20 %" } } },
        { "hy_wood", hyWoodInfo, { { "pitch", "623 Hz" }, { "decay", "23.7 ms" }, { "harm", "40 %" }, { "nois", "25 %" }, { "dual", "0 %" }, { "dtime", "26.5 ms" } } },
        { "wg_stick", wgStickInfo, { { "pitch", "591 Hz" }, { "decay", "75.8 ms" }, { "damp", "45 %" }, { "pos", "28 %" }, { "hard", "55 %" }, { "stiff", "10 %" }, { "tone", "2484 Hz" } } },
        { "wg_tube", wgTubeInfo, { { "pitch", "109 Hz" }, { "decay", "533 ms" }, { "damp", "45 %" }, { "pos", "28 %" }, { "hard", "55 %" }, { "stiff", "0 %" }, { "tone", "2484 Hz" } } },
        { "gr_shake", grShakeInfo, { { "grains", "203 Hz" }, { "decay", "109 ms" }, { "glen", "1.2 ms" }, { "size", "5116 Hz" }, { "spread", "45 %" }, { "jitter", "80 %" }, { "rev", "0 %" } } },
        { "gr_tamb", grTambInfo, { { "grains", "122 Hz" }, { "decay", "129 ms" }, { "glen", "89.5 ms" }, { "pitch", "3286 Hz" }, { "spread", "55 %" }, { "rattl", "40 %" }, { "jitter", "85 %" }, { "rev", "0 %" } } },
        { "co_snare", coSnareInfo, { { "pitch", "187 Hz" }, { "decay", "1.06 s" }, { "damp", "32 %" }, { "hard", "84 %" }, { "tens", "10 %" }, { "sprd", "37 %" }, { "brite", "1925 Hz" }, { "buzz", "89 %" } } },
        { "co_buzz", coBuzzInfo, { { "pitch", "441 Hz" }, { "decay", "591 ms" }, { "damp", "45 %" }, { "hard", "45 %" }, { "tens", "30 %" }, { "sprd", "50 %" }, { "brite", "6704 Hz" }, { "buzz", "55 %" } } },
        { "fr_cuica", frCuicaInfo, { { "pitch", "140 Hz" }, { "decay", "206 ms" }, { "press", "70 %" }, { "speed", "45 %" }, { "rough", "25 %" }, { "damp", "40 %" }, { "strok", "177 ms" }, { "bend", "10.6 st" } } },
        { "fr_bowl", frBowlInfo, { { "pitch", "343 Hz" }, { "decay", "901 ms" }, { "press", "70 %" }, { "speed", "40 %" }, { "rough", "25 %" }, { "damp", "40 %" }, { "strok", "677 ms" }, { "tune", "75 %" } } },
        { "ec_room", ecRoomInfo, { { "pitch", "103 Hz" }, { "decay", "91.7 ms" }, { "size", "7.7 ms" }, { "tail", "349 ms" }, { "damp", "35 %" }, { "room", "50 %" }, { "hard", "45 %" } } },
        { "ec_rattle", ecRattleInfo, { { "pitch", "924 Hz" }, { "decay", "156 ms" }, { "count", "5634 Hz" }, { "type", "60 %" }, { "size", "5.2 ms" }, { "room", "30 %" }, { "spread", "50 %" } } },
    };
    return cases;
}

// Carries no state. It only binds the row type to the two tests below, each of which runs once per
// row.
class FamilyDescriptorsPmToEc : public ::testing::TestWithParam<MachineCase>
{
};

// Compares the live descriptors with the row, then checks rules that hold for every machine in the
// table, whatever its values.
TEST_P (FamilyDescriptorsPmToEc, ParametersComeInOrderAndDefaultsReadAsDesigned)
{
    const auto& c = GetParam();
    // info() returns by value, so this copy has to stay alive while d refers to its params.
    const auto info = c.info();

    // Stops the test on a mismatch, because the loop bound comes from info while the same index
    // goes into the row's vector.
    ASSERT_EQ (info.count, (int) c.params.size());

    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        // Adds the index to every failure in this pass of the loop, since most of the checks print
        // only the values they compare.
        SCOPED_TRACE (testing::Message() << "parameter " << i);

        // A null id ends the test here, as a used descriptor without an id would look like an
        // unused one.
        ASSERT_NE (d.id, nullptr);
        EXPECT_STREQ (d.id, c.params[(size_t) i].id);
        ASSERT_NE (d.name, nullptr);
        ASSERT_NE (d.label, nullptr);
        // Counts characters without the terminator, so five is still allowed. The null check above
        // has to come first.
        EXPECT_LE (std::strlen (d.label), 5u) << d.label;
        // Defaults are stored as normalised positions, not in the parameter's unit: a pitch
        // default of "140 Hz" is still a number from 0 to 1.
        EXPECT_GE (d.defaultValue, 0.0f);
        EXPECT_LE (d.defaultValue, 1.0f);
        // Only exponential curves are held to this. A linear range may start at zero or below, as
        // the cuica's bend does at -24.
        if (d.exponential)
        {
            EXPECT_GT (d.minValue, 0.0f) << "an exponential curve needs a positive range";
        }
        // Parameters of these families are continuous and have neither an INF position at the top
        // nor a hidden state.
        EXPECT_EQ (d.steps, 0);
        EXPECT_FALSE (d.infAtTop);
        EXPECT_FALSE (d.hidden);

        // A row with a null text skips only this comparison. The id and the rules above are still
        // checked.
        if (const auto* text = c.params[(size_t) i].defaultText)
        {
            EXPECT_EQ (paramValueText (d, d.defaultValue), juce::String (text));
        }
    }
}

// Kept apart from the test above so that leftovers behind the last parameter are reported even
// when a used descriptor fails.
TEST_P (FamilyDescriptorsPmToEc, UnusedDescriptorsStayCleared)
{
    const auto info = GetParam().info();

    // Starts at the first index past the count. A machine with eight parameters, such as fr_bowl,
    // passes without a single check.
    for (int i = info.count; i < 8; ++i)
    {
        const auto& d = info.params[(size_t) i];
        EXPECT_EQ (d.id, nullptr) << "descriptor " << i;
        // The cleared state is a plain number over 0 to 1 with a linear curve. A descriptor filled
        // in beyond the count would differ from it in id, unit, range or curve.
        EXPECT_EQ (d.unit, ParamUnit::Number);
        EXPECT_EQ (d.minValue, 0.0f);
        EXPECT_EQ (d.maxValue, 1.0f);
        EXPECT_FALSE (d.exponential || d.cubic);
    }
}

// The lambda turns the machine id into the test name, which gtest requires to be unique and free
// of spaces and dashes.
INSTANTIATE_TEST_SUITE_P (AllMachines, FamilyDescriptorsPmToEc, ::testing::ValuesIn (machineCases()),
    [] (const testing::TestParamInfo<MachineCase>& p)
    { return std::string (p.param.machineId); });

/** Range ends whose texts the voices and the panel depend on. */
struct RangeEndCase
{
    // Printed on failure only. Several rows share one wording because they check the same rule on
    // different machines.
    const char* what;
    MachineInfo (*info)();
    // Index into the descriptors, in the order of the table above: 7 is the bend in the cuica's
    // row.
    int index;
    // Normalised position, 0 for the bottom of the range and 1 for the top.
    float x;
    const char* text;
};

// Complements the defaults: a default can read right while an end of the range has moved.
TEST (FamilyDescriptorsPmToEcRanges, RangeEndsReadInTheirUnits)
{
    // Positions of 0.5 test the curve as well as the ends. The cuica's bend reads -24 at 0 and 0
    // at 0.5, which fits a straight line, and the tom's hold reads 100 ms halfway up.
    const RangeEndCase cases[] {
        { "hybrid amounts read 0 to 100", hyKickInfo, 3, 1.0f, "100 %" },
        { "hybrid amounts read 0 to 100", hyWoodInfo, 4, 0.5f, "50 %" },
        { "cuica bend runs downward too", frCuicaInfo, 7, 0.0f, "-24.0 st" },
        { "cuica bend centre", frCuicaInfo, 7, 0.5f, "0.0 st" },
        { "stick pitch floor sizes its loop", wgStickInfo, 0, 0.0f, "200 Hz" },
        { "tube pitch floor sizes its loop", wgTubeInfo, 0, 0.0f, "40.0 Hz" },
        { "closed hat decay range", mtHatInfo, 2, 0.0f, "20.0 ms" },
        { "closed hat decay range", mtHatInfo, 2, 1.0f, "400 ms" },
        { "open hat decay range", mtOpenInfo, 2, 1.0f, "2.50 s" },
        { "rattle snare decay range", coSnareInfo, 1, 1.0f, "1.50 s" },
        { "buzz pitch range", coBuzzInfo, 0, 1.0f, "1600 Hz" },
        { "bowl stroke range", frBowlInfo, 6, 1.0f, "3.00 s" },
        { "tom hold is linear from zero", pmTomInfo, 3, 0.5f, "100 ms" },
        { "percussion, overdrive and modal amounts read 0 to 100", dxSnareInfo, 7, 1.0f, "100 %" },
        { "percussion, overdrive and modal amounts read 0 to 100", pmBellInfo, 5, 0.5f, "50 %" },
        { "metal, waveguide and grain amounts read 0 to 100", mtCymInfo, 2, 1.0f, "100 %" },
        { "metal, waveguide and grain amounts read 0 to 100", wgTubeInfo, 3, 0.5f, "50 %" },
        { "metal, waveguide and grain amounts read 0 to 100", grTambInfo, 5, 0.0f, "0 %" },
        { "rattle impact count reads in Hz", ecRattleInfo, 2, 0.0f, "100 Hz" },
        { "room size ceiling", ecRoomInfo, 2, 1.0f, "40.0 ms" },
    };

    // The rows are independent, and each failure names its row through what.
    for (const auto& c : cases)
    {
        const auto info = c.info();
        EXPECT_EQ (paramValueText (info.params[(size_t) c.index], c.x), juce::String (c.text)) << c.what;
    }
}

} // namespace
} // namespace veldo
