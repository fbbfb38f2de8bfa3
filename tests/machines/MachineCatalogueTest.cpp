/*
 * Pins the machine catalogue: 66 rows at fixed indices, with the ids, codes, families, track lists
 * and parameter descriptors that hang on them. An index is the key shared by the accessors, so the
 * tests look up one row by several routes and expect the same answer. The expected numbers are
 * written out, so inserting or moving a row breaks them on purpose. Out-of-range arguments get as
 * much attention as valid ones, because the accessors differ in whether they clamp, name a
 * reserved slot or return an empty answer.
 */
#include "machines/MachineCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace veldo;

// Checks rules over the whole table first, then spot rows by value, so a consistent but reordered
// table still fails.
TEST (MachineCatalogue, RowsIdsCodesAndFamilies)
{
    ASSERT_EQ (machineCount(), 66);
    const auto& table = machineCatalogue();
    std::set<std::string> ids, codes;
    for (int i = 0; i < machineCount(); ++i)
    {
        const auto& def = table[(size_t) i];
        ids.insert (def.id);
        codes.insert (def.code);
        EXPECT_EQ (def.hidden, 0u);
        ASSERT_NE (def.factory, nullptr) << def.id;
        // The round trip from row to id and back also fails if two rows share an id, since one id
        // can return only one index.
        EXPECT_EQ (machineIndexForId (def.id), i);

        // Ids carry the family prefix (the sample players use "rm").
        const std::string id = def.id;
        // "an_kick" is cut at the underscore to "an", which in upper case must equal the family
        // code "AN". An id with no underscore stays whole and fails the comparison.
        const std::string prefix = id.substr (0, id.find ('_'));
        const std::string family = familyCode ((unsigned int) def.family);
        EXPECT_EQ (juce::String (prefix).toUpperCase(), def.family == MachineFamily::SP ? "RM" : juce::String (family)) << id;
        EXPECT_TRUE (juce::String (def.code).startsWith (family + "-")) << def.code;
    }
    // A set drops repeats, so a full 66 in both sets means that no id or code occurs twice.
    EXPECT_EQ (ids.size(), 66u);
    EXPECT_EQ (codes.size(), 66u);

    struct Row
    {
        int index;
        const char* id;
        const char* code;
        MachineFamily family;
    };
    // Index order is not family order: NB continues at 53 after SY rows, and sy_fm sits at 65
    // behind the VA rows. Code that treats a family as one run of indices would be wrong.
    const Row rows[] = {
        { 0, "an_kick", "AN-BD", MachineFamily::AN },
        { 5, "an_metal", "AN-CY", MachineFamily::AN },
        { 11, "fm_perc", "FM-PC", MachineFamily::FM },
        { 20, "pm_tom", "PM-XT", MachineFamily::PM },
        { 41, "rm_play", "SP-PLAY", MachineFamily::SP },
        { 43, "rm_rec", "SP-REC", MachineFamily::SP },
        { 45, "rm_wave", "SP-WAVE", MachineFamily::SP },
        { 50, "sy_chip", "SY-8B", MachineFamily::SY },
        { 53, "nb_ladder", "NB-LD", MachineFamily::NB },
        { 59, "in_cord", "IN-CORD", MachineFamily::IN },
        { 64, "va_bell", "VA-CB", MachineFamily::VA },
        { 65, "sy_fm", "SY-FM", MachineFamily::SY },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (machineId (r.index), r.id);
        EXPECT_EQ (machineCode (r.index), r.code);
        EXPECT_EQ (machineDef (r.index).family, r.family);
    }
}

TEST (MachineCatalogue, IndexAccessorsClampOrRefuseOutOfRange)
{
    // machineDef clamps to the first or last row, so a caller gets a valid row even for a bad
    // index. The accessors below refuse instead.
    EXPECT_STREQ (machineDef (-5).id, "an_kick");
    EXPECT_STREQ (machineDef (200).id, "sy_fm");

    // Indices 66 to 127 are reserved slots with generated names. The id carries the index itself,
    // while the code counts from one: index 66 gives "rsv_66" but "(libre 67)".
    EXPECT_EQ (machineId (66), "rsv_66");
    EXPECT_EQ (machineId (127), "rsv_127");
    EXPECT_EQ (machineId (128), "");
    EXPECT_EQ (machineId (-1), "");
    EXPECT_EQ (machineCode (66), "(libre 67)");
    EXPECT_EQ (machineCode (127), "(libre 128)");
    EXPECT_EQ (machineCode (128), "");
    EXPECT_EQ (machineCode (-1), "");

    EXPECT_FALSE (isReservedMachineIndex (65));
    EXPECT_TRUE (isReservedMachineIndex (66));
    EXPECT_TRUE (isReservedMachineIndex (127));
    EXPECT_FALSE (isReservedMachineIndex (128));
    EXPECT_FALSE (isReservedMachineIndex (-1));

    // Lookup is case-sensitive and covers real rows only, so a generated name such as "rsv_70"
    // does not lead back to its index.
    EXPECT_EQ (machineIndexForId (""), -1);
    EXPECT_EQ (machineIndexForId ("AN_KICK"), -1);
    EXPECT_EQ (machineIndexForId ("rsv_70"), -1);
    EXPECT_EQ (machineIndexForId ("sy_fm"), 65);
}

TEST (MachineCatalogue, InputAndSamplePlayerSets)
{
    // The recorder, 43, belongs to the SP family but counts as an input machine and not as a
    // sample player, so neither set can be derived from the family alone.
    const std::set<int> inputs { 43, 46, 47, 48, 53, 54, 55, 56 };
    const std::set<int> players { 41, 42, 44, 45 };
    for (int i = -3; i < 140; ++i)
    {
        EXPECT_EQ (isInputMachine (i), inputs.count (i) == 1) << i;
        EXPECT_EQ (isSamplePlayerMachine (i), players.count (i) == 1) << i;
        // machineDef clamps, so beyond 0 to 65 this would only test an end row again.
        if (i >= 0 && i < 66)
        {
            EXPECT_EQ (machineDef (i).isInput, inputs.count (i) == 1);
        }
    }
}

TEST (MachineCatalogue, KindWords)
{
    EXPECT_STREQ (machineKindName (0), "analog");
    EXPECT_STREQ (machineKindName (5), "2 squares");
    EXPECT_STREQ (machineKindName (47), "env + ring");
    EXPECT_STREQ (machineKindName (54), "svf lp+hp");
    EXPECT_STREQ (machineKindName (65), "fm synth");
    EXPECT_STREQ (machineKindName (-4), "");
    EXPECT_STREQ (machineKindName (66), "");
    EXPECT_STREQ (machineKindName (99), "");
    for (int i = 0; i < 66; ++i)
    {
        // The kind words live in a table of their own, read by the same index. Comparing ids row
        // by row catches an entry added to one table and not to the other.
        EXPECT_STREQ (kMachineKinds[(size_t) i].id, machineDef (i).id);
        EXPECT_GT (std::strlen (machineKindName (i)), 0u);
    }
}

TEST (MachineCatalogue, ChoiceLists)
{
    const auto primary = primaryMachineChoiceNames();
    ASSERT_EQ (primary.size(), 12);
    EXPECT_EQ (primary[0], "AN-BD");
    EXPECT_EQ (primary[11], "FM-PC");

    const auto codes = allMachineCodes();
    ASSERT_EQ (codes.size(), 66);
    EXPECT_EQ (codes[65], "SY-FM");

    // The list holds "(auto)" and then the 128 slots, so a choice is the machine index plus one:
    // row 65 is choice 66, and reserved index 66 is choice 67, the number its name shows.
    const auto choices = machineChoiceNames();
    ASSERT_EQ (choices.size(), 129);
    EXPECT_EQ (choices[0], "(auto)");
    EXPECT_EQ (choices[1], "AN-BD");
    EXPECT_EQ (choices[66], "SY-FM");
    EXPECT_EQ (choices[67], "(libre 67)");
    EXPECT_EQ (choices[128], "(libre 128)");
}

TEST (MachineCatalogue, Families)
{
    EXPECT_EQ (familyCount(), 18);
    EXPECT_STREQ (familyCode (0), "AN");
    EXPECT_STREQ (familyCode (17), "VA");
    EXPECT_STREQ (familyCode (18), "?");
    // The parameter is unsigned, so -1 wraps to a huge value and takes the same "?" path as 18.
    // The clamped variant takes signed values and settles on the nearest end.
    EXPECT_STREQ (familyCode ((unsigned int) -1), "?");
    EXPECT_STREQ (familyCodeClamped (-1), "AN");
    EXPECT_STREQ (familyCodeClamped (40), "VA");

    for (int n = 0; n < 5; ++n)
        EXPECT_EQ (familyMachine (13, n), 41 + n);
    EXPECT_EQ (familyMachine (13, 5), -1);
    EXPECT_EQ (familyMachine (13, -1), -1);
    // Positions count members and not index distance: family 14 starts at 46, yet its position 3
    // is 53, because 49 to 52 belong elsewhere. familyPosition is the inverse, giving 3 for 53.
    EXPECT_EQ (familyMachine (14, 3), 53);
    EXPECT_EQ (familyMachine (15, 4), 65);
    EXPECT_EQ (familyMachine (-1, 0), -1);
    EXPECT_EQ (familyPosition (53), 3);
    EXPECT_EQ (familyPosition (65), 4);
    EXPECT_EQ (familyPosition (0), 0);
    EXPECT_EQ (familyPosition (-1), -1);
    EXPECT_EQ (familyPosition (66), -1);
    EXPECT_EQ (firstFamilyMachine (14), 46);
    EXPECT_EQ (firstFamilyMachine (18), -1);

    const int sizes[18] = { 6, 6, 3, 6, 3, 2, 3, 2, 2, 2, 2, 2, 2, 5, 7, 5, 3, 5 };
    int total = 0;
    for (int f = 0; f < 18; ++f)
    {
        EXPECT_EQ (familyMachineCount (f), sizes[f]) << f;
        // The sum shows that the families together account for all 66 rows.
        total += familyMachineCount (f);
    }
    EXPECT_EQ (total, 66);
    EXPECT_EQ (familyMachineCount (18), 0);
}

TEST (MachineCatalogue, TrackListsAndCategories)
{
    // Vectors compare element by element, so the order of a track's list is fixed along with its
    // contents.
    EXPECT_EQ (machinesForTrack (0), (std::vector<int> { 60, 0, 6, 21, 29, 24, 17 }));
    EXPECT_EQ (machinesForTrack (6), (std::vector<int> { 16, 19, 31, 30, 14 }));
    EXPECT_TRUE (machinesForTrack (-1).empty());
    EXPECT_TRUE (machinesForTrack (16).empty());

    const auto p4 = machinesForTrack (15);
    // Track 15 offers three machines more than tracks 12 to 14.
    ASSERT_EQ (p4.size(), 30u);
    EXPECT_EQ (p4[0], 38);
    EXPECT_EQ (p4[9], 45);
    EXPECT_EQ (p4[10], 46);
    EXPECT_EQ (p4[29], 65);
    for (int t = 12; t < 15; ++t)
        EXPECT_EQ (machinesForTrack (t).size(), 27u) << t;

    for (int t = 0; t < 16; ++t)
        for (int index : machinesForTrack (t))
            EXPECT_NE (index, 43) << "the recorder is in no list";

    EXPECT_EQ (trackCategoryCount(), 11);
    EXPECT_STREQ (trackCategoryName (0), "KICK (BD)");
    EXPECT_STREQ (trackCategoryName (2), "TOM (HT MT LT)");
    EXPECT_STREQ (trackCategoryName (10), "PERC (P1-P4)");
    EXPECT_STREQ (trackCategoryName (11), "");
    EXPECT_STREQ (trackCategoryName (-1), "");
    EXPECT_EQ (trackCategoryOfTrack (3), 2);
    EXPECT_EQ (trackCategoryOfTrack (9), 7);
    EXPECT_EQ (trackCategoryOfTrack (13), 10);
    // A bad track falls back to category 10, percussion, whereas machinesForTrack answers a bad
    // track with an empty list.
    EXPECT_EQ (trackCategoryOfTrack (16), 10);
    EXPECT_EQ (trackCategoryOfTrack (-2), 10);

    EXPECT_EQ (machinesForTrackCategory (2), (std::vector<int> { 2, 9, 23, 20, 32, 37, 24, 39, 17 }));
    EXPECT_EQ (machinesForTrackCategory (0), machinesForTrack (0));
    EXPECT_TRUE (machinesForTrackCategory (11).empty());
    EXPECT_TRUE (machinesForTrackCategory (-1).empty());

    const auto perc = machinesForTrackCategory (10);
    // The category spans several tracks, and a machine must still be listed once.
    EXPECT_EQ (std::set<int> (perc.begin(), perc.end()).size(), perc.size());
}

// Compares each row's descriptors with those of a voice built by that row's factory, as the two
// are read separately and must agree.
TEST (MachineCatalogue, EveryRowHasDescriptorsItsVoicesReturn)
{
    for (int i = 0; i < machineCount(); ++i)
    {
        const auto& def = machineDef (i);
        EXPECT_GE (def.info.count, 3) << def.id;
        EXPECT_LE (def.info.count, 8) << def.id;
        auto voice = def.factory();
        ASSERT_NE (voice, nullptr);
        // Read before prepare, so the descriptors have to be complete on a newly built voice.
        const auto info = voice->getInfo();
        ASSERT_EQ (info.count, def.info.count) << def.id;
        for (int p = 0; p < 8; ++p)
        {
            const auto& a = info.params[(size_t) p];
            const auto& b = def.info.params[(size_t) p];
            // Wrapping in juce::String compares the text and not the pointers, and lets the null
            // ids of unused slots compare as empty strings.
            EXPECT_EQ (juce::String (a.id), juce::String (b.id)) << def.id << " " << p;
            EXPECT_EQ (a.defaultValue, b.defaultValue);
            EXPECT_EQ (a.unit, b.unit);
            if (p < def.info.count)
            {
                ASSERT_NE (b.id, nullptr) << def.id << " " << p;
                ASSERT_NE (b.name, nullptr);
                ASSERT_NE (b.label, nullptr);
                EXPECT_LE (std::strlen (b.label), 5u) << def.id << " " << b.label;
                EXPECT_GE (b.defaultValue, 0.0f);
                EXPECT_LE (b.defaultValue, 1.0f);
                if (b.exponential)
                {
                    // An exponential range works with the ratio of its ends, which has no usable
                    // value if either is zero.
                    EXPECT_TRUE (b.minValue > 0.0f && b.maxValue > 0.0f) << def.id << " " << b.id;
                }
            }
            else
            {
                // Slots from count up to 8 must have a null id.
                EXPECT_EQ (b.id, nullptr) << def.id << " " << p;
            }
        }
    }
}

TEST (MachineCatalogue, SafeFromStaticInitialisation)
{
    // A static initialiser elsewhere may read the catalogue before this file's
    // statics exist; building on first use makes that order irrelevant.
    static const juce::String firstCode = machineCode (0);
    EXPECT_EQ (firstCode, "AN-BD");
}
