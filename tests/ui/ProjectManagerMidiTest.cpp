// The MIDI page: the profile list with the supplied profiles first, loading,
// saving (name cleaned, MIDIPROFIL root), deleting into the trash with a
// dated name, the supplied profiles refused, PICKUP, and the devices line.

#include "ProjectManagerTestSupport.h"

#include "model/MidiProfiles.h"

#include <regex>

namespace
{
using namespace veldo::test;

// Drives the MIDI tab through the editor: a test clicks buttons or calls the manager directly,
// then reads the outcome from the status line, the profile list, the processor's fields and the
// files on disk. Set-up opens the manager and clicks its way to the tab, so the tests start with
// no profile selected. The open input names are static state shared by the whole process and
// guarded by a lock, so tear-down empties them before the base class takes the rest apart.
class MidiPageTest : public ProjectManagerTest
{
protected:
    void SetUp() override
    {
        ProjectManagerTest::SetUp();
        openManager();
        showManager();
        clickAt (manager().tabCaptionAreas[4].getCentre());
    }

    // Gives -1 for a name not in the list, which is also what a list box reports with no row
    // selected; check the list size before comparing the two.
    int rowOf (const juce::String& name) { return manager().profileNames.indexOf (name); }

    void TearDown() override
    {
        {
            // The inner block releases the lock before the base tear-down runs.
            const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
            VeldoAudioProcessor::openMidiInputNames().clear();
        }
        ProjectManagerTest::TearDown();
    }
};

TEST_F (MidiPageTest, ListsTheSuppliedProfilesFirstAndLoadsByDoubleClick)
{
    auto& m = manager();
    ASSERT_EQ (m.currentTab, ProjectManager::midiTab);
    EXPECT_TRUE (m.profileList.isVisible());
    EXPECT_TRUE (m.profileNameEditor.isVisible());
    EXPECT_FALSE (m.presetList.isVisible());
    ASSERT_EQ (m.profileNames.size(), 2);
    EXPECT_EQ (m.profileNames[0], veldo::suppliedMidiProfiles[0].name);
    EXPECT_TRUE (m.profileEntries[1].supplied);

    clickButton ("midiLoad");
    EXPECT_EQ (m.statusText, "NO PROFILE SELECTED");
    clickButton ("midiDelete");
    EXPECT_EQ (m.statusText, "NO PROFILE SELECTED");

    // Up and Down move the profile list on this tab.
    m.moveSelection (1);
    EXPECT_EQ (m.profileList.getSelectedRow(), 0);
    // A step past the end stops at the last row: from row 0, four down would be row 4, but with
    // two profiles the selection lands on 1.
    m.moveSelection (4);
    EXPECT_EQ (m.profileList.getSelectedRow(), 1);

    // Row 1 is still selected while row 0 is double-clicked, so the checks below show that the row
    // passed in is loaded, not the selected one.
    m.modeleMidi.listBoxItemDoubleClicked (0, mouseEventAt (m, {}));
    EXPECT_EQ (m.statusText, juce::String ("MIDI PROFILE: ") + veldo::suppliedMidiProfiles[0].name);
    EXPECT_EQ (processor->midiProfileName, veldo::suppliedMidiProfiles[0].name);

    clickButton ("midiDelete");
    EXPECT_EQ (m.statusText, "SUPPLIED PROFILES CANNOT BE DELETED");
    EXPECT_EQ (m.profileNames.size(), 2);
}

TEST_F (MidiPageTest, SavesUnderTheTrimmedNameAndDeletesIntoTheTrash)
{
    auto& m = manager();
    clickButton ("midiSave");
    EXPECT_EQ (m.statusText, "TYPE A NAME FOR THE PROFILE");

    // The false argument sets the text without a change notification.
    m.profileNameEditor.setText (veldo::suppliedMidiProfiles[1].name, false);
    EXPECT_FALSE (m.saveMidiProfile());
    EXPECT_EQ (m.statusText, "SAVE FAILED (NAME OF A SUPPLIED PROFILE?)");

    m.profileNameEditor.setText ("  My Pads  ", false);
    clickButton ("midiSave");
    EXPECT_EQ (m.statusText, "PROFILE SAVED: My Pads");
    ASSERT_EQ (m.profileNames.size(), 3);
    EXPECT_EQ (m.profileList.getSelectedRow(), rowOf ("My Pads"));
    const auto file = VeldoAudioProcessor::midiProfilesFolder().getChildFile ("My Pads.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MIDIPROFIL");
    EXPECT_TRUE (m.midiInfoLines()[0] == "CURRENT: My Pads");

    clickButton ("midiDelete");
    EXPECT_EQ (m.statusText, "IN THE TRASH: My Pads");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (m.profileNames.size(), 2);
    // The trash is a subfolder of the profile folder, yet the list is back at two rows, so trashed
    // files are not listed.
    const auto trash = VeldoAudioProcessor::midiProfilesFolder().getChildFile (".corbeille");
    EXPECT_TRUE (trash.getChildFile ("My Pads.xml").existsAsFile());

    // A second profile of that name goes beside it under a dated name.
    m.profileNameEditor.setText ("My Pads", false);
    ASSERT_TRUE (m.saveMidiProfile());
    ASSERT_TRUE (m.deleteMidiProfile());
    // The pattern needs the " - " after the name, so the undated My Pads.xml from the first
    // deletion is not counted and exactly one file remains.
    const auto dated = trash.findChildFiles (juce::File::findFiles, false, "My Pads - *.xml");
    ASSERT_EQ (dated.size(), 1);
    EXPECT_TRUE (std::regex_match (dated[0].getFileName().toStdString(), std::regex ("My Pads - \\d{8}-\\d{6}\\.xml"))) << dated[0].getFileName();
    EXPECT_EQ (m.midiInfoLines()[0], "CURRENT: (your own links)");
}

TEST_F (MidiPageTest, PickupAndTheInformationBlock)
{
    auto& m = manager();
    // The starting value is read, not assumed, and picks the expected texts: if it was on, one
    // click gives false and PICKUP: OFF.
    const bool was = processor->pickupEnabled;
    clickButton ("midiPickup");
    EXPECT_EQ (processor->pickupEnabled, !was);
    EXPECT_EQ (m.statusText, was ? "PICKUP OFF -- A KNOB JUMPS TO ITS POSITION" : "PICKUP ON -- A KNOB WAITS UNTIL IT REACHES THE VALUE");
    EXPECT_EQ (m.findButton ("midiPickup")->label, was ? "PICKUP: OFF" : "PICKUP: ON");

    // Holds only while the shared name list is empty, which is why tear-down clears it.
    EXPECT_EQ (m.midiInfoLines()[1], "DEVICES: none seen (Standalone only)");
    EXPECT_EQ (m.midiInfoLines()[2], "LAST: -");
    {
        const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
        VeldoAudioProcessor::openMidiInputNames() = juce::StringArray { "LPD8 MIDI 1", "Keystation" };
    }
    processor->midiLinkMessage = "MIDI: LPD8 MIDI 1 > LPD8 (knobs CC 1-8)";
    EXPECT_EQ (m.midiInfoLines()[1], "DEVICES: LPD8 MIDI 1, Keystation");
    EXPECT_EQ (m.midiInfoLines()[2], "LAST: MIDI: LPD8 MIDI 1 > LPD8 (knobs CC 1-8)");
    EXPECT_EQ (m.midiInfoLines().size(), 14);
    writeSnapshot (snapshotOf (*editor), "project-manager-midi.png");
}

} // namespace
