// Descriptor tables of the AN, FM and UT families: parameter order, ids and
// what each default reads as.

#include "machines/families/AnalogDrums.h"
#include "machines/families/FmPercussion.h"
#include "machines/families/UtilityMachines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace veldo
{
namespace
{

// One expected parameter. Its place in the list is its descriptor index, so swapping two entries
// fails the test even when both ids exist.
struct ExpectedParam
{
    const char* id;
    // The whole readout, with rounding and unit, as paramValueText returns it. Times show the
    // format: "62.7 ms" below a hundred, "400 ms" above it, and "2.00 s" from a second on.
    const char* defaultText;
};

// One row of the descriptor table. The unnamed namespace keeps this type apart from the same-named
// structs of the sibling tests, whose members differ.
struct MachineCase
{
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* machineId;
    // A plain function pointer: the descriptors are built when a test calls it, not when the table
    // is filled.
    MachineInfo (*info)();
    std::vector<ExpectedParam> params;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MachineCase. Without it a failing case is printed as raw bytes.
void PrintTo (const MachineCase& c, std::ostream* os)
{
    *os << c.machineId;
}

// The table is a local static, built on the first call, so it does not depend on the
// initialisation order of other globals.
const std::vector<MachineCase>& machineCases()
{
    static const std::vector<MachineCase> cases {
        { "an_kick", anKickInfo, { { "pitch", "45.2 Hz" }, { "bend", "24.0 st" }, { "bendtime", "17.8 ms" }, { "decay", "400 ms" }, { "hold", "0.0 ms" }, { "click", "25 %" }, { "morph", "0 %" } } },
        { "an_snare", anSnareInfo, { { "pitch", "198 Hz" }, { "detune", "1.59" }, { "bodydecay", "116 ms" }, { "noisedecay", "155 ms" }, { "noisetone", "2828 Hz" }, { "snap", "9.6 st" }, { "balance", "50 %" } } },
        { "an_tom", anTomInfo, { { "pitch", "128 Hz" }, { "bend", "8.4 st" }, { "decay", "338 ms" }, { "feedback", "20 %" }, { "tone", "30 %" } } },
        { "an_hat", anHatInfo, { { "pitch", "387 Hz" }, { "spread", "100 %" }, { "decay", "62.7 ms" }, { "hpf", "6000 Hz" }, { "bpf", "8485 Hz" }, { "noisemix", "30 %" }, { "sizzle", "30 %" } } },
        { "an_clap", anClapInfo, { { "bursts", "4" }, { "spacing", "10.8 ms" }, { "tail", "158 ms" }, { "tone", "1414 Hz" }, { "q", "2.29" } } },
        { "an_metal", anMetalInfo, { { "pitch", "522 Hz" }, { "ratio", "1.48" }, { "decay", "39.0 ms" }, { "q", "9.20" } } },
        { "fm_kick", fmKickInfo, { { "pitch", "59.2 Hz" }, { "ratio", "1.50" }, { "index", "0.99" }, { "idxdec", "22.3 ms" }, { "fb", "44 %" }, { "bend", "5.0 st" }, { "decay", "245 ms" }, { "cutoff", "1072 Hz" } } },
        { "fm_snare", fmSnareInfo, { { "pitch", "145 Hz" }, { "ratio", "4.00" }, { "index", "1.29" }, { "idxdec", "87.3 ms" }, { "fb", "39 %" }, { "bend", "14.6 st" }, { "decay", "322 ms" }, { "cutoff", "4307 Hz" } } },
        { "fm_hat", fmHatInfo, { { "pitch", "490 Hz" }, { "ratio", "8.00" }, { "index", "1.38" }, { "idxdec", "3.9 ms" }, { "fb", "60 %" }, { "bend", "1.2 st" }, { "decay", "27.8 ms" }, { "cutoff", "2297 Hz" } } },
        { "fm_tom", fmTomInfo, { { "pitch", "114 Hz" }, { "ratio", "1.50" }, { "index", "0.32" }, { "idxdec", "21.9 ms" }, { "fb", "10 %" }, { "bend", "7.2 st" }, { "decay", "203 ms" }, { "cutoff", "2091 Hz" } } },
        { "fm_cym", fmCymInfo, { { "pitch", "394 Hz" }, { "ratio", "7.30" }, { "index", "1.50" }, { "idxdec", "126 ms" }, { "fb", "70 %" }, { "bend", "0.6 st" }, { "decay", "894 ms" }, { "cutoff", "6054 Hz" } } },
        { "fm_perc", fmPercInfo, { { "pitch", "263 Hz" }, { "ratio", "2.76" }, { "index", "1.00" }, { "idxdec", "12.8 ms" }, { "fb", "30 %" }, { "bend", "9.6 st" }, { "decay", "100 ms" }, { "cutoff", "3790 Hz" } } },
        { "ut_sine", utSineInfo, { { "pitch", "100 Hz" }, { "bend", "0.0 st" }, { "bendtime", "10.5 ms" }, { "decay", "72.5 ms" }, { "hold", "0.0 ms" } } },
        { "ut_noise", utNoiseInfo, { { "decay", "25.9 ms" }, { "hold", "0.0 ms" }, { "tone", "4667 Hz" } } },
        { "ut_imp", utImpInfo, { { "up", "0.1 ms" }, { "uplevel", "100 %" }, { "down", "4.0 ms" }, { "downlevel", "50 %" } } },
    };
    return cases;
}

class FamilyDescriptorsAnToUt : public ::testing::TestWithParam<MachineCase>
{
};

// Runs once per table row. A mismatch in one machine leaves the tests of the others running.
TEST_P (FamilyDescriptorsAnToUt, ParametersComeInOrderAndDefaultsReadAsDesigned)
{
    const auto& c = GetParam();
    // A copy that must outlive the loop, because d refers into it.
    const auto info = c.info();

    // The count is asserted, not just expected: the loop runs to info.count and subscripts
    // c.params with the same index, so a longer descriptor list would read past the vector.
    ASSERT_EQ (info.count, (int) c.params.size());

    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        SCOPED_TRACE (testing::Message() << "parameter " << i);

        ASSERT_NE (d.id, nullptr);
        EXPECT_STREQ (d.id, c.params[(size_t) i].id);
        // Null checks on the label come before strlen, which must not be given a null pointer.
        ASSERT_NE (d.name, nullptr);
        ASSERT_NE (d.label, nullptr);
        EXPECT_LE (std::strlen (d.label), 5u) << d.label;
        // Holds for the clap's bursts too: they read as the whole numbers 3 to 5, yet the
        // descriptor itself declares no steps.
        EXPECT_EQ (d.steps, 0);
        EXPECT_FALSE (d.cubic || d.infAtTop || d.hidden);
        // Sends the normalised default through range, curve and unit, so a change to one of them
        // shows up here unless rounding hides it.
        EXPECT_EQ (paramValueText (d, d.defaultValue), juce::String (c.params[(size_t) i].defaultText));
    }
    // Does nothing for the FM machines, which use all eight descriptors.
    for (int i = info.count; i < 8; ++i)
        EXPECT_EQ (info.params[(size_t) i].id, nullptr) << "descriptor " << i;
}

INSTANTIATE_TEST_SUITE_P (AllMachines, FamilyDescriptorsAnToUt, ::testing::ValuesIn (machineCases()),
    [] (const testing::TestParamInfo<MachineCase>& p)
    { return std::string (p.param.machineId); });

// The text expected at one normalised position of one parameter. The field what is only printed on
// failure, so rows may share it, as the two perc ratio rows do.
struct RangeEndCase
{
    const char* what;
    MachineInfo (*info)();
    int index;
    float x;
    const char* text;
};

TEST (FamilyDescriptorsAnToUtRanges, RangeEndsReadInTheirUnits)
{
    const RangeEndCase cases[] {
        { "kick bend top", anKickInfo, 1, 1.0f, "48.0 st" },
        { "kick decay top", anKickInfo, 3, 1.0f, "2.00 s" },
        { "clap bursts floor", anClapInfo, 0, 0.0f, "3" },
        { "clap bursts top", anClapInfo, 0, 1.0f, "5" },
        { "hat spread floor", anHatInfo, 1, 0.0f, "50 %" },
        { "tom ratio table floor", fmTomInfo, 1, 0.0f, "1.25" },
        { "tom ratio table top", fmTomInfo, 1, 1.0f, "2.00" },
        { "perc ratio covers the whole table", fmPercInfo, 1, 0.0f, "0.50" },
        { "perc ratio covers the whole table", fmPercInfo, 1, 1.0f, "13.00" },
        { "cymbal decay top", fmCymInfo, 6, 1.0f, "4.00 s" },
        { "impulse up floor", utImpInfo, 0, 0.0f, "0.0 ms" },
        { "impulse up top", utImpInfo, 0, 1.0f, "20.0 ms" },
        { "noise tone top", utNoiseInfo, 2, 1.0f, "18000 Hz" },
    };

    // Each row uses EXPECT, so one wrong text does not hide the rows after it.
    for (const auto& c : cases)
    {
        const auto info = c.info();
        EXPECT_EQ (paramValueText (info.params[(size_t) c.index], c.x), juce::String (c.text)) << c.what;
    }
}

// Gives the builder values of its own and looks for them in the result, so a range fixed inside
// makeFmInfo would fail here.
TEST (FamilyDescriptorsAnToUtRanges, FmInfoFollowsItsConfiguration)
{
    FmConfig c;
    c.pitchMin = 30.0f;
    c.pitchMax = 90.0f;
    c.ratioMin = 1.0f;
    c.ratioMax = 4.0f;
    c.indexMax = 3.0f;
    c.highPass = true;
    // Eight different values, so a default that lands on the wrong parameter is noticed.
    c.defaults = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };

    const auto info = makeFmInfo (c);
    ASSERT_EQ (info.count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (info.params[(size_t) i].defaultValue, c.defaults[(size_t) i]);
    // Position 1 has to give the upper limit exactly: 90, with no rounding error from the curve.
    EXPECT_EQ (paramToValue (info.params[0], 1.0f), 90.0f);
    // The ratio is checked through its text, two decimals at both ends, while pitch and index are
    // checked as raw values.
    EXPECT_EQ (paramValueText (info.params[1], 0.0f), "1.00");
    EXPECT_EQ (paramValueText (info.params[1], 1.0f), "4.00");
    EXPECT_EQ (paramToValue (info.params[2], 1.0f), 3.0f);
}

} // namespace
} // namespace veldo
