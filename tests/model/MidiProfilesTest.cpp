// The pure rules of MIDI profiles: which profile an input matches, which
// ports count as virtual, and where a deleted profile goes.

#include <gtest/gtest.h>

#include "model/MidiProfiles.h"
#include "support/TempHome.h"

using namespace veldo;

// A profile matches when its device text occurs in the input's name. The expected numbers are
// indices into the list, so the order of the entries matters.
TEST (MidiProfiles, TheLongestContainedDeviceWinsAndAUserProfileBeatsASuppliedOne)
{
    // The entry with an empty device text guards a corner: an empty text occurs in any name, yet
    // "Other" and "" must still give -1.
    juce::Array<MidiProfileEntry> list;
    for (const auto& entry : std::vector<MidiProfileEntry> {
             { "LPD8 (knobs CC 1-8)", "LPD8", true },
             { "Desk A", "Desk", false },
             { "Desk B", "Desk", false },
             { "Mine", "LPD8", false },
             { "Port 2", "LPD8 MIDI 2", false },
             { "Empty", "", false },
         })
        list.add (entry);
    const std::vector<std::pair<const char*, int>> cases {
        { "LPD8 MIDI 1", 3 }, // equally long: the user's replaces the supplied
        { "LPD8 MIDI 2", 4 }, // longest device text
        { "Desk 1", 1 }, // equally long user profiles: the first
        { "lpd8 midi 1", -1 }, // case counts
        { "Other", -1 },
        { "", -1 },
    };
    for (const auto& [device, expected] : cases)
        EXPECT_EQ (bestMidiProfileFor (list, device), expected) << device;

    // Among supplied profiles of equal length the first one wins as well.
    juce::Array<MidiProfileEntry> suppliedOnly;
    suppliedOnly.add ({ "A", "LPD8", true });
    suppliedOnly.add ({ "B", "LPD8", true });
    EXPECT_EQ (bestMidiProfileFor (suppliedOnly, "LPD8"), 0);
}

// One telling word is not enough when its case differs: "Network Session 1" counts as virtual,
// "network port" does not, and neither does "Bus" alone.
TEST (MidiProfiles, VirtualAndNetworkPortsAreRecognisedWithCase)
{
    for (const char* name : { "IAC Driver Bus 1", "loopMIDI Bus 2", "Network Session 1", "Reseau 3" })
        EXPECT_TRUE (isVirtualMidiPortName (name)) << name;
    for (const char* name : { "LPD8 MIDI 1", "iac driver", "Bus", "network port" })
        EXPECT_FALSE (isVirtualMidiPortName (name)) << name;
}

// Spaces around the name are dropped and path separators cannot lead out of the folder. A name
// with nothing usable in it gives an empty File, which a caller has to tell from a real
// destination.
TEST (MidiProfiles, ProfileFileNamesStayInsideTheirFolder)
{
    const juce::File folder ("/tmp/profiles");
    EXPECT_EQ (midiProfileFile (folder, "  My Desk ").getFileName(), "My Desk.xml");
    EXPECT_EQ (midiProfileFile (folder, "../../x").getParentDirectory(), folder);
    EXPECT_EQ (midiProfileFile (folder, "a/b\\c").getParentDirectory(), folder);
    EXPECT_EQ (midiProfileFile (folder, "..."), juce::File());
    // The clash test ignores case and outer spaces but compares the whole name, so "MPK218" alone
    // is free.
    EXPECT_TRUE (clashesWithSuppliedMidiProfile (" mpk218 (knobs cc 70-77)"));
    EXPECT_FALSE (clashesWithSuppliedMidiProfile ("MPK218"));
}

// GoogleTest wants one fixture class per suite, so the test that needs a temporary home has a
// suite of its own beside the plain MidiProfiles tests.
class MidiProfileBin : public veldo::test::TempHomeTest
{
};

TEST_F (MidiProfileBin, ADeletedProfileKeepsItsNameUnlessTakenThenGetsAStamp)
{
    const auto bin = home.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto profile = home.getChildFile ("Desk.xml");
    // juce::Time counts months from zero: 11 is December, hence 20261221 in the stamp.
    const juce::Time now (2026, 11, 21, 17, 5, 9);

    // This just works out a path. Desk.xml is never created in the home folder, and the answer
    // changes once the bin holds a file of that name.
    EXPECT_EQ (midiProfileTrashDestination (bin, profile, now), bin.getChildFile ("Desk.xml"));
    ASSERT_TRUE (bin.getChildFile ("Desk.xml").create());
    EXPECT_EQ (midiProfileTrashDestination (bin, profile, now), bin.getChildFile ("Desk - 20261221-170509.xml"));
}
