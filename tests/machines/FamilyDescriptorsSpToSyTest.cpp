// Descriptor tables of the families SP, NB, SY, IN and VA: parameter order,
// ids, what each default reads as, and the texts at the range positions the
// voices and the panel rely on (INF tops, downward ranges, stepped choices).

#include "machines/families/FmSynth.h"
#include "machines/families/InputMachines.h"
#include "machines/families/InstrumentModels.h"
#include "machines/families/RecorderMachine.h"
#include "machines/families/SamplePlayers.h"
#include "machines/families/SynthVoices.h"
#include "machines/families/VaDrums.h"
#include "machines/families/WavetableMachine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace veldo
{
namespace
{

/** One expected parameter: its id and the text of its default. A null text
    leaves the default unchecked (a default that sits exactly on a rounding
    half says nothing useful). */
struct ExpectedParam
{
    // Compared by content with the id at the same index. Ids must also be unique within a machine,
    // which the second test checks.
    const char* id;
    const char* defaultText;
};

/** The text of parameter index at the normalised position x. */
struct TextAt
{
    // Must be below the machine's parameter count, which the test asserts before it uses the
    // index.
    int index;
    // Normalised from 0 to 1. Stepped parameters take positions as fractions of their intervals,
    // so 1/47 is the second of 48 slots.
    float x;
    const char* text;
};

// One machine's row. params must cover every parameter in order, while texts picks out single
// positions, as many as the machine needs.
struct MachineCase
{
    const char* machineId;
    // Called by each test to get a fresh set of descriptors by value.
    MachineInfo (*info)();
    std::vector<ExpectedParam> params;
    // Also pins down parameters whose default text is left null: the comb's fdbk has no default
    // text but must read "-95 %" at 0 and "95 %" at 1.
    std::vector<TextAt> texts;
};

// About 0.99606, a position that must already read INF. The row for rm_play also tests 0.996, just
// below it, which must still read as a time, "3.89 s", so the two rows enclose the switch to INF
// tightly.
constexpr float kInfFloor = 253.0f / 254.0f;

// Both parameterised tests draw their cases from this one table, so a row added here is checked by
// both.
const std::vector<MachineCase>& machineCases()
{
    // Some positions show how a value is reached. Retrig has 17 intervals: 16/17 reads "16" and
    // 16.5/17 already reads "INF". Start in rm_play follows a cubic curve: 0.2 cubed is 0.008,
    // read as "0.8 %", while rm_loop's start is linear and reads "50 %" at 0.5. A position between
    // two steps goes to the nearest: the ladder's folw at 0.4 reads "0", and the mode of nb_dist,
    // 0 to 3, reads "2" at 0.5.
    static const std::vector<MachineCase> cases {
        { "rm_play", rmPlayInfo,
            { { "pitch", "0.0 st" }, { "decay", "385 ms" }, { "hold", "0" }, { "bits", "16" }, { "start", "0.0 %" }, { "end", "100 %" }, { "retrig", "0" }, { "rtime", "1/2 step" } },
            { { 1, kInfFloor, "INF" }, { 1, 0.996f, "3.89 s" }, { 1, 0.0f, "5.0 ms" }, { 2, 1.0f / 128.0f, "1/8 step" }, { 2, 1.0f, "16 steps" }, { 3, 1.0f, "2" }, { 4, 0.2f, "0.8 %" }, { 6, 16.0f / 17.0f, "16" }, { 6, 16.5f / 17.0f, "INF" }, { 6, 1.0f, "INF" }, { 7, 0.0f, "OFF" } } },
        { "rm_loop", rmLoopInfo,
            { { "pitch", "0.0 st" }, { "decay", "1.83 s" }, { "hold", "0" }, { "bits", "16" }, { "start", "0 %" }, { "end", "100 %" }, { "retrig", "0" }, { "rtime", "1/2 step" } },
            { { 1, 1.0f, "INF" }, { 2, 1.0f, "32 steps" }, { 4, 0.5f, "50 %" }, { 6, 1.0f, "INF" } } },
        { "rm_bank", rmBankInfo,
            { { "pitch", "0.0 st" }, { "decay", "385 ms" }, { "hold", "0" }, { "slot", "1" }, { "start", "0.0 %" }, { "end", "100 %" }, { "retrig", "0" }, { "rtime", "1/2 step" } },
            { { 3, 1.0f / 47.0f, "2" }, { 3, 1.0f, "48" } } },
        { "rm_rec", rmRecInfo,
            { { "mlev", "0.0 dB" }, { "mbal", "0 %" }, { "ilev", "OFF" }, { "ibal", "0 %" }, { "src", "MAIN" }, { "dest", "NEXT" }, { "len", "16 steps" }, { "rate", "FULL" } },
            { { 0, 1.0f, "+24.0 dB" }, { 1, 1.0f, "100 %" }, { 4, 1.0f / 16.0f, "BD" }, { 4, 1.0f, "P4" }, { 5, 1.0f / 16.0f, "BD" }, { 6, 1.0f, "32 steps" }, { 7, 0.0f, "1/8" }, { 7, 6.0f / 7.0f, "1/2" } } },
        { "rm_wave", rmWaveInfo,
            { { "pitch", "100 Hz" }, { "bend", "0.0 st" }, { "bendtime", "10.5 ms" }, { "decay", "101 ms" }, { "wave", "0 %" }, { "sweep", "0 %" }, { "click", "0 %" } },
            { { 1, 1.0f, "48.0 st" }, { 5, 0.0f, "-100 %" } } },
        { "nb_comb", nbCombInfo,
            { { "pitch", "200 Hz" }, { "fdbk", nullptr }, { "ffwd", "0 %" }, { "blnd", "100 %" }, { "damp", "30 %" }, { "glide", "1.0 ms" }, { "mix", "100 %" } },
            { { 1, 0.0f, "-95 %" }, { 1, 1.0f, "95 %" } } },
        { "nb_ring", nbRingInfo,
            { { "attk", "0.3 ms" }, { "hold", "0.0 ms" }, { "dec", "191 ms" }, { "depth", "100 %" }, { "pitch", "108 Hz" }, { "ring", "0 %" }, { "bend", "0.0 st" }, { "mix", "100 %" } },
            { { 4, 1.0f, "5000 Hz" } } },
        { "nb_comp", nbCompInfo,
            { { "thrs", "-24.00" }, { "ratio", "3.97" }, { "attk", "3.2 ms" }, { "rel", "109 ms" }, { "gain", "6.00" }, { "duck", "0.00" }, { "mix", "100 %" } },
            { { 0, 0.0f, "-60.00" }, { 5, 1.0f, "48.00" } } },
        { "nb_ladder", nbLadderInfo,
            { { "pitch", "216 Hz" }, { "reso", "40 %" }, { "env", "3.00" }, { "attk", "0.1 ms" }, { "dec", "55.2 ms" }, { "drive", "20 %" }, { "vca", "0 %" }, { "folw", "1" } },
            { { 7, 0.4f, "0" } } },
        { "nb_svf", nbSvfInfo,
            { { "pitch", "304 Hz" }, { "lpq", "30 %" }, { "hpf", "20.0 Hz" }, { "env", "3.00" }, { "attk", "0.1 ms" }, { "dec", "83.6 ms" }, { "vca", "0 %" }, { "folw", "1" } },
            { { 2, 1.0f, "5000 Hz" } } },
        { "nb_dist", nbDistInfo,
            { { "mode", "0" }, { "drive", "40 %" }, { "tone", "0 %" }, { "crush", "0 %" }, { "level", "0.00" }, { "mix", "100 %" } },
            { { 0, 0.5f, "2" }, { 0, 1.0f, "3" }, { 4, 0.0f, "-24.00" } } },
        { "nb_chorus", nbChorusInfo,
            { { "mode", "0" }, { "rate", "0.5 Hz" }, { "depth", "50 %" }, { "tone", "30 %" }, { "fdbk", "0 %" }, { "mix", "50 %" } },
            { { 0, 1.0f, "2" }, { 4, 1.0f, "90 %" } } },
        { "sy_chord", syChordInfo,
            { { "pitch", "159 Hz" }, { "chord", "1" }, { "voices", "4" }, { "inv", "0" }, { "wave", "0 %" }, { "detune", "10.00" }, { "attk", "0.2 ms" }, { "dec", "289 ms" } },
            { { 1, 1.0f, "11" }, { 2, 0.0f, "1" } } },
        { "sy_chip", syChipInfo,
            { { "pitch", "212 Hz" }, { "duty", nullptr }, { "arp", "0" }, { "rate", "22.2 Hz" }, { "noise", "0 %" }, { "sweep", "0.0 st" }, { "dec", "101 ms" } },
            { { 1, 0.0f, "5 %" }, { 2, 1.0f, "6" } } },
        { "sy_mono", syMonoInfo,
            { { "pitch", "100 Hz" }, { "saw", "100 %" }, { "pulse", "0 %" }, { "pw", "50 %" }, { "sub", "50 %" }, { "subm", "0" }, { "noise", "0 %" }, { "dec", "418 ms" } },
            { { 3, 0.0f, "5 %" } } },
        { "sy_duo", syDuoInfo,
            { { "pitch", "100 Hz" }, { "wav1", "0" }, { "wav2", "0" }, { "intv", "0" }, { "detune", "10.00" }, { "mix", "50 %" }, { "attk", "0.1 ms" }, { "dec", "418 ms" } },
            { { 3, 0.0f, "-12" }, { 3, 1.0f, "24" } } },
        { "sy_fm", syFmInfo,
            { { "pitch", "159 Hz" }, { "algo", "0" }, { "ratio", "1" }, { "brt", "40 %" }, { "mdec", "202 ms" }, { "fdbk", "0 %" }, { "attk", "0.1 ms" }, { "dec", "258 ms" } },
            { { 2, 1.0f, "8" }, { 7, 1.0f, "12.00 s" } } },
        { "in_tine", inTineInfo,
            { { "pitch", "200 Hz" }, { "hard", "40 %" }, { "dec", "794 ms" }, { "bell", "40 %" }, { "bark", "30 %" }, { "trem", "0 %" }, { "rate", "3.9 Hz" } },
            { { 2, 1.0f, "10.00 s" } } },
        { "in_pan", inPanInfo,
            { { "pitch", "200 Hz" }, { "dec", "948 ms" }, { "hard", "45 %" }, { "tune", "100 %" }, { "pos", "40 %" }, { "damp", "35 %" } },
            { { 1, 1.0f, "12.00 s" } } },
        { "in_cord", inCordInfo,
            { { "pitch", "200 Hz" }, { "dec", "953 ms" }, { "damp", "40 %" }, { "pos", nullptr }, { "hard", "55 %" }, { "stif", "10 %" } },
            { { 3, 0.0f, "5 %" }, { 3, 1.0f, "50 %" } } },
        { "va_kick", vaKickInfo,
            { { "pitch", "48.7 Hz" }, { "dec", "475 ms" }, { "sweep", "16.2 st" }, { "styl", "0 %" }, { "atk", "40 %" }, { "tone", "50 %" }, { "drive", "0 %" } },
            { { 0, 1.0f, "120 Hz" } } },
        { "va_snare", vaSnareInfo,
            { { "pitch", "183 Hz" }, { "dec", "142 ms" }, { "snap", "55 %" }, { "ndec", "133 ms" }, { "tone", "50 %" }, { "styl", "0 %" }, { "bend", "0.0 st" } },
            { { 6, 1.0f, "12.0 st" } } },
        { "va_hat", vaHatInfo,
            { { "pitch", "100 %" }, { "dec", "49.0 ms" }, { "tone", "50 %" }, { "noise", "10 %" } },
            { { 0, 0.0f, "50 %" }, { 0, 1.0f, "200 %" } } },
        { "va_clap", vaClapInfo,
            { { "dec", "231 ms" }, { "clps", "3" }, { "spac", "11.0 ms" }, { "tone", "45 %" }, { "verb", "60 %" } },
            { { 1, 0.0f, "1" }, { 1, 1.0f, "5" } } },
        { "va_bell", vaBellInfo,
            { { "pitch", "100 %" }, { "dec", "219 ms" }, { "tone", "50 %" }, { "dtun", "0 %" } },
            { { 3, 0.0f, "-100 %" } } },
    };
    return cases;
}

/** Names a case by its machine in test output instead of dumping its bytes. */
void PrintTo (const MachineCase& c, std::ostream* os)
{
    *os << c.machineId;
}

// Empty on purpose: gtest needs a fixture class that names the parameter type.
class FamilyDescriptorsSpToSy : public ::testing::TestWithParam<MachineCase>
{
};

// Checks the row in two passes, first id and default of each parameter, then the extra positions.
TEST_P (FamilyDescriptorsSpToSy, ParametersComeInOrderAndReadAsDesigned)
{
    const auto& c = GetParam();
    const auto info = c.info();

    // Has to stop the test on a mismatch, since the loop below indexes the row's vector up to
    // info.count.
    ASSERT_EQ (info.count, (int) c.params.size());

    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        const auto& expected = c.params[(size_t) i];
        SCOPED_TRACE (testing::Message() << "parameter " << i);

        // Also protects the second pass, which streams an id into its failure message: a null id
        // has ended the test by then.
        ASSERT_NE (d.id, nullptr);
        EXPECT_STREQ (d.id, expected.id);
        // Null marks a default that is not compared. Its id is still checked above.
        if (expected.defaultText != nullptr)
        {
            EXPECT_EQ (paramValueText (d, d.defaultValue), juce::String (expected.defaultText));
        }
    }

    // Runs for as many positions as the row lists, and not at all if there are none.
    for (const auto& t : c.texts)
    {
        // Keeps a mistyped row from reading a cleared descriptor behind the last parameter, whose
        // id is null.
        ASSERT_LT (t.index, info.count);
        EXPECT_EQ (paramValueText (info.params[(size_t) t.index], t.x), juce::String (t.text))
            << info.params[(size_t) t.index].id << " at " << t.x;
    }
}

// Needs only the machine's descriptors, not the expected texts, so these rules hold independently
// of the table's values.
TEST_P (FamilyDescriptorsSpToSy, DescriptorsAreWellFormedAndTheRestCleared)
{
    const auto info = GetParam().info();
    // Collects the ids of one machine. Each test case starts with an empty set, so different
    // machines may share ids such as "pitch".
    std::set<std::string> ids;

    for (int i = 0; i < info.count; ++i)
    {
        const auto& d = info.params[(size_t) i];
        SCOPED_TRACE (testing::Message() << "parameter " << i);

        // Comes before the insert, because a std::string must not be built from a null pointer.
        ASSERT_NE (d.id, nullptr);
        // insert reports false in second when the id is already in the set, which marks the later
        // of two equal ids.
        EXPECT_TRUE (ids.insert (d.id).second) << "duplicate id " << d.id;
        EXPECT_NE (d.name, nullptr);
        ASSERT_NE (d.label, nullptr);
        // An empty label fails as well as one of more than five characters.
        EXPECT_GE (std::strlen (d.label), 1u);
        EXPECT_LE (std::strlen (d.label), 5u) << d.label;
        // Rejects lowercase letters only, so digits and signs pass. The cast is needed because
        // islower is undefined for negative char values.
        for (const char* p = d.label; *p != 0; ++p)
            EXPECT_FALSE (std::islower ((unsigned char) *p)) << d.label;
        EXPECT_GE (d.defaultValue, 0.0f);
        EXPECT_LE (d.defaultValue, 1.0f);
        // The two curve flags exclude each other. Both may be off, which leaves a linear range.
        EXPECT_FALSE (d.exponential && d.cubic);
        if (d.exponential)
        {
            // Tests both ends without asking which is larger, so a range that runs downward is
            // allowed as long as it stays above zero.
            EXPECT_TRUE (d.minValue > 0.0f && d.maxValue > 0.0f) << "an exponential curve needs a positive range";
        }
        EXPECT_FALSE (d.hidden);
    }

    // Covers the descriptors behind the last parameter up to the fixed eight. For a machine that
    // uses all eight there is nothing to check.
    for (int i = info.count; i < 8; ++i)
    {
        const auto& d = info.params[(size_t) i];
        SCOPED_TRACE (testing::Message() << "descriptor " << i);
        EXPECT_EQ (d.id, nullptr);
        EXPECT_EQ (d.unit, ParamUnit::Number);
        EXPECT_EQ (d.minValue, 0.0f);
        EXPECT_EQ (d.maxValue, 1.0f);
        // No curve, INF or step setting may remain in an unused descriptor, even if its id is
        // null.
        EXPECT_FALSE (d.exponential || d.cubic || d.infAtTop);
        EXPECT_EQ (d.steps, 0);
    }
}

// Creates one instance of both tests for each row and names it after the machine, so a single
// machine can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P (AllMachines, FamilyDescriptorsSpToSy, ::testing::ValuesIn (machineCases()),
    [] (const testing::TestParamInfo<MachineCase>& p)
    { return std::string (p.param.machineId); });

} // namespace
} // namespace veldo
