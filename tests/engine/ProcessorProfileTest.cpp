// MIDI profiles: the supplied ones, the user's files in "MidiProfiles", and
// the auto-link of open MIDI inputs (an injected device list).

#include <gtest/gtest.h>

#include "ProcessorTestRig.h"

#include "model/MidiProfiles.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

using namespace veldo;
using namespace veldo::test;

namespace
{

// These are lookup keys as well as labels: loadMidiProfile() matches them with case, so they must
// equal the supplied names letter for letter.
constexpr const char* lpd8 = "LPD8 (knobs CC 1-8)";
constexpr const char* mpk = "MPK218 (knobs CC 70-77)";

std::unique_ptr<VeldoAudioProcessor> makeProcessor()
{
    auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    p->setServiceThreadEnabled (false);
    return p;
}

// Looked up on each call, not cached, because each test gets a user folder of its own.
juce::File profilesFolder() { return userFolder().getChildFile ("MidiProfiles"); }

// Writes a profile with a device text and, from firstCc up, eight knob CCs: 20 gives cc0 = 20 to
// cc7 = 27. The default leaves the CC attributes out, which on loading unbinds the knobs.
// ASSERT_TRUE returns from the function it stands in, so this must return void.
void writeProfile (const juce::String& fileName, const juce::String& device, int firstCc = -1)
{
    juce::XmlElement xml ("MIDIPROFIL");
    if (firstCc >= 0)
        for (int k = 0; k < 8; ++k)
            xml.setAttribute ("cc" + juce::String (k), firstCc + k);
    xml.setAttribute ("appareil", device);
    ASSERT_TRUE (writeXmlFile (profilesFolder().getChildFile (fileName), xml));
}

std::vector<int> knobCcs (const VeldoAudioProcessor& p)
{
    std::vector<int> out;
    for (const auto& cc : p.knobCc)
        out.push_back (cc.load());
    return out;
}

/** Sets the process-wide list of open inputs for the length of a test. */
struct OpenInputs
{
    explicit OpenInputs (const juce::StringArray& names) { set (names); }
    // The list outlives the test, so names left behind would be linked by the next processor whose
    // timer runs.
    ~OpenInputs() { set ({}); }
    static void set (const juce::StringArray& names)
    {
        const juce::ScopedLock sl (VeldoAudioProcessor::openMidiInputNamesLock());
        VeldoAudioProcessor::openMidiInputNames() = names;
    }
};

} // namespace

class ProcessorProfile : public TempHomeTest
{
protected:
    // JUCE's message system must exist before a processor is made and outlast it; as a fixture
    // member it does, since the processors are locals of the test bodies.
    juce::ScopedJuceInitialiser_GUI juceInit;
};

TEST_F (ProcessorProfile, TheListHoldsTheSuppliedProfilesThenTheUserFilesInNaturalOrder)
{
    writeProfile ("Pad 10.xml", "nanoPAD 10");
    writeProfile ("Pad 2.xml", "nanoPAD 2");
    // Neither the upper-case extension nor the unreadable XML keeps this file off the list; it
    // appears with an empty device text. The .txt file below is left out.
    ASSERT_TRUE (writeUtf8FileWhole (profilesFolder().getChildFile ("Broken.XML"), "<nope"));
    ASSERT_TRUE (writeUtf8FileWhole (profilesFolder().getChildFile ("notes.txt"), "x"));

    auto p = makeProcessor();
    const auto list = p->listMidiProfiles();
    ASSERT_EQ (list.size(), 5);
    const std::vector<std::tuple<const char*, const char*, bool>> expected {
        { lpd8, "LPD8", true }, { mpk, "MPK218", true }, { "Broken", "", false }, { "Pad 2", "nanoPAD 2", false }, { "Pad 10", "nanoPAD 10", false }
    };
    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].name, std::get<0> (expected[(size_t) i])) << i;
        EXPECT_EQ (list[i].device, std::get<1> (expected[(size_t) i])) << i;
        EXPECT_EQ (list[i].supplied, std::get<2> (expected[(size_t) i])) << i;
    }
}

TEST_F (ProcessorProfile, LoadingASuppliedProfileSetsTheKnobsClearsCcBindingsAndKeepsTheNotes)
{
    auto p = makeProcessor();
    p->noteCommand[40].store (p->controlIndex ("step1"));
    p->ccCommand[20].store (p->controlIndex ("level"));
    p->voiceEngine.setTrackNote (3, 60);
    p->knobLearn.store (1);
    p->learnTarget.store (0);
    p->knobPickups[2].caught = true;

    p->savedStateHash = p->computeStateHash(); // as a save of the project would
    for (int i = 0; i < 20; ++i)
        p->timerCallback();
    ASSERT_FALSE (p->presetModified);
    const int undoPoints = p->history.size();

    ASSERT_TRUE (p->loadMidiProfile (lpd8));
    EXPECT_EQ (knobCcs (*p), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));

    // Not an edit of the project: still not modified, and no undo point.
    for (int i = 0; i < 20; ++i)
        p->timerCallback();
    EXPECT_FALSE (p->presetModified);
    EXPECT_EQ (p->history.size(), undoPoints);

    EXPECT_EQ (p->ccCommand[20].load(), -1);
    EXPECT_EQ (p->noteCommand[40].load(), p->controlNames.indexOf ("step1"));
    EXPECT_EQ (p->voiceEngine.getTrackNote (3), 60);
    // Learning armed before the load is dropped, and so is the caught state of the knobs: under a
    // new CC a knob has to catch its parameter again.
    EXPECT_EQ (p->knobLearn.load(), -1);
    EXPECT_EQ (p->learnTarget.load(), -1);
    EXPECT_FALSE (p->knobPickups[2].caught);
    EXPECT_EQ (p->midiProfileName, lpd8);
    EXPECT_TRUE (VeldoAudioProcessor::midiLearnFile().loadFileAsString().contains (lpd8)) << "the learn file follows";

    EXPECT_FALSE (p->loadMidiProfile ("lpd8 (knobs cc 1-8)")) << "supplied names match with case";
    EXPECT_FALSE (p->loadMidiProfile ("Nothing"));
    EXPECT_EQ (p->midiProfileName, lpd8);
}

TEST_F (ProcessorProfile, AProfileFileSetsWhatItHoldsAndAKnobCcWinsOverAControl)
{
    juce::XmlElement xml ("MIDIPROFIL");
    // Only knob 0 has a CC, and the control "level" asks for the same 30. Note 200 and pad base
    // 120 lie above what is accepted and end up as 127 and 112.
    xml.setAttribute ("cc0", 30);
    xml.setAttribute ("note2", 200);
    xml.setAttribute ("padbase", 120);
    xml.setAttribute ("reloadnote", 50);
    auto* a = xml.createNewChildElement ("m");
    a->setAttribute ("c", "play");
    a->setAttribute ("note", 45);
    auto* b = xml.createNewChildElement ("m");
    b->setAttribute ("c", "level");
    b->setAttribute ("cc", 30);
    auto* c = xml.createNewChildElement ("m");
    c->setAttribute ("c", "master");
    c->setAttribute ("cc", 31);
    ASSERT_TRUE (writeXmlFile (profilesFolder().getChildFile ("Mine.xml"), xml));

    auto p = makeProcessor();
    // Both are bound beforehand to show that they go: the file has a note binding, which replaces
    // the old notes, and no cc5, which unbinds knob 5.
    p->noteCommand[40].store (p->controlIndex ("step1"));
    p->knobCc[5].store (9);
    ASSERT_TRUE (p->loadMidiProfile ("Mine"));

    EXPECT_EQ (knobCcs (*p), (std::vector<int> { 30, -1, -1, -1, -1, -1, -1, -1 }));
    EXPECT_EQ (p->noteCommand[40].load(), -1) << "a profile with note bindings replaces them";
    EXPECT_EQ (p->noteCommand[45].load(), p->controlNames.indexOf ("play"));
    EXPECT_EQ (p->ccCommand[30].load(), -1);
    EXPECT_EQ (p->ccCommand[31].load(), p->controlNames.indexOf ("master"));
    EXPECT_EQ (p->voiceEngine.getTrackNote (2), 127);
    EXPECT_EQ (p->padBase.load(), 112);
    EXPECT_EQ (p->reloadNote.load(), 50);

    // A file without knob CCs unbinds all eight knobs.
    writeProfile ("Bare.xml", "X");
    // Knobs and notes differ here: missing CCs unbind the knobs, whereas missing note bindings
    // leave the ones already set.
    ASSERT_TRUE (p->loadMidiProfile ("Bare"));
    EXPECT_EQ (knobCcs (*p), std::vector<int> (8, -1));
    EXPECT_EQ (p->noteCommand[45].load(), p->controlNames.indexOf ("play")) << "no note bindings: the notes stay";
}

TEST_F (ProcessorProfile, SavingRefusesSuppliedNamesAndNeverWritesOutsideTheFolder)
{
    auto p = makeProcessor();
    // Saving compares names with blanks trimmed and case ignored, stricter than loading, so a user
    // file cannot take a supplied name in another spelling. The last three have nothing left once
    // cleaned.
    for (const char* name : { "  lpd8 (knobs cc 1-8) ", "MPK218 (KNOBS CC 70-77)", "", "  ", "..." })
        EXPECT_FALSE (p->saveMidiProfile (name, "X")) << name;
    EXPECT_FALSE (profilesFolder().exists());

    // Cleaned down to "evil". Taken as a path, the name would lead two levels up from the profiles
    // folder, to the place that must stay empty below.
    ASSERT_TRUE (p->saveMidiProfile ("../../evil", "X"));
    EXPECT_TRUE (profilesFolder().getChildFile ("evil.xml").existsAsFile());
    EXPECT_FALSE (userFolder().getParentDirectory().getChildFile ("evil.xml").exists());
    EXPECT_EQ (p->midiProfileName, "evil");
}

TEST_F (ProcessorProfile, ASavedProfileTakesTheFirstRealOpenInputAndLoadsBack)
{
    // The first two are not taken as devices, so an empty device argument picks the third entry;
    // the LPD8 after it shows that the first one left wins.
    const OpenInputs inputs ({ "IAC Driver Bus 1", "Network Session 1", "nanoKONTROL2 MIDI 1", "LPD8 MIDI 1" });
    {
        auto p = makeProcessor();
        p->knobCc[0].store (14);
        p->noteCommand[36].store (p->controlIndex ("play"));
        p->voiceEngine.setTrackNote (1, 48);
        p->trackKeys[0] = 77;
        ASSERT_TRUE (p->saveMidiProfile ("  My Kontrol ", ""));
        EXPECT_EQ (p->midiProfileName, "My Kontrol");
    }

    const auto xml = juce::parseXML (profilesFolder().getChildFile ("My Kontrol.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MIDIPROFIL"));
    EXPECT_EQ (xml->getStringAttribute ("appareil"), "nanoKONTROL2 MIDI 1");
    EXPECT_FALSE (xml->hasAttribute ("key0"));
    EXPECT_FALSE (xml->hasAttribute ("reloadkey"));
    EXPECT_FALSE (xml->hasAttribute ("profil"));
    EXPECT_EQ (xml->getAttributeName (0), "note0");

    // The learn file keeps bindings too; with it gone, the values checked below can only come from
    // the profile file.
    VeldoAudioProcessor::midiLearnFile().deleteFile();
    auto q = makeProcessor();
    ASSERT_TRUE (q->loadMidiProfile ("My Kontrol"));
    EXPECT_EQ (q->knobCc[0].load(), 14);
    EXPECT_EQ (q->noteCommand[36].load(), q->controlNames.indexOf ("play"));
    EXPECT_EQ (q->voiceEngine.getTrackNote (1), 48);
}

TEST_F (ProcessorProfile, DeletingMovesTheFileToTheBinAndKeepsEarlierCopies)
{
    auto p = makeProcessor();
    const auto bin = profilesFolder().getChildFile (".corbeille");

    ASSERT_TRUE (p->saveMidiProfile ("Desk", "X"));
    ASSERT_TRUE (p->deleteMidiProfile ("Desk"));
    EXPECT_EQ (p->midiProfileName, "");
    EXPECT_FALSE (profilesFolder().getChildFile ("Desk.xml").exists());
    EXPECT_TRUE (bin.getChildFile ("Desk.xml").existsAsFile());

    // Deletes the same name twice more in quick succession: the first copy keeps its plain name in
    // the bin, the next two get names starting with "Desk - ", and those must differ from each
    // other as well.
    ASSERT_TRUE (p->saveMidiProfile ("Desk", "X"));
    ASSERT_TRUE (p->deleteMidiProfile ("Desk"));
    ASSERT_TRUE (p->saveMidiProfile ("Desk", "X"));
    ASSERT_TRUE (p->deleteMidiProfile ("Desk"));
    const auto binned = bin.findChildFiles (juce::File::findFiles, false, "Desk*.xml");
    EXPECT_EQ (binned.size(), 3) << "no copy in the bin is replaced";
    int stamped = 0;
    for (const auto& f : binned)
        stamped += f.getFileName().startsWith ("Desk - ") ? 1 : 0;
    EXPECT_EQ (stamped, 2);

    EXPECT_FALSE (p->deleteMidiProfile ("Desk"));
    EXPECT_FALSE (p->deleteMidiProfile (lpd8));
    EXPECT_EQ (p->listMidiProfiles().size(), 2) << "the bin is not listed";
}

TEST_F (ProcessorProfile, AutoLinkLoadsTheBestProfileOnceAndKeepsTheUsersOwnLinks)
{
    auto p = makeProcessor();
    const auto& readout = p->knobReadout;

    // Own links and no profile: nothing is loaded, the readout says why.
    p->knobCc[0].store (40);
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 1" });
    EXPECT_EQ (p->knobCc[0].load(), 40);
    EXPECT_EQ (p->midiProfileName, "");
    EXPECT_EQ (readout.text, "MIDI: LPD8 MIDI 1 > YOUR OWN LINKS KEPT -- LOAD A PROFILE BY HAND");
    EXPECT_EQ (readout.shortText, "MIDI LINKS");
    EXPECT_EQ (readout.counter, 1);

    // Seen once: nothing more while it stays plugged in.
    p->midiProfileName = mpk;
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 1" });
    EXPECT_EQ (p->midiProfileName, mpk);
    EXPECT_EQ (readout.counter, 1);

    // Out and in again: linked again, now that another profile is loaded.
    p->linkMidiDevicesToProfiles ({});
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 1" });
    EXPECT_EQ (p->midiProfileName, lpd8);
    EXPECT_EQ (p->knobCc[0].load(), 1);
    EXPECT_EQ (readout.text, "MIDI: LPD8 MIDI 1 > LPD8 (knobs CC 1-8)");
    // The short text is "MIDI " and the profile name, cut to 11 characters.
    EXPECT_EQ (readout.shortText, "MIDI LPD8 (");
    EXPECT_EQ (readout.counter, 2);

    // A user profile for the same device text replaces the supplied one, and
    // a longer device text wins over both.
    writeProfile ("Same.xml", "LPD8", 20);
    writeProfile ("Port 2.xml", "LPD8 MIDI 2", 50);
    // LPD8 MIDI 1 is already known, so only the other two are new. "LPD8 MIDI 2" matches both LPD8
    // and the full text, and the longer one wins; "Other" matches nothing.
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 1", "LPD8 MIDI 2", "Other" });
    EXPECT_EQ (p->midiProfileName, "Port 2");
    EXPECT_EQ (p->knobCc[0].load(), 50);
    // Drops LPD8 MIDI 1 so that the next call finds it as the only new input. Port 2 does not
    // match it, which leaves the two profiles for LPD8, and the user's wins.
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 2" });
    p->linkMidiDevicesToProfiles ({ "LPD8 MIDI 2", "LPD8 MIDI 1" });
    EXPECT_EQ (p->midiProfileName, "Same");
    EXPECT_EQ (p->knobCc[0].load(), 20);
}

TEST_F (ProcessorProfile, TheTimerLinksTheInputsTheShellPublishes)
{
    auto p = makeProcessor();
    const OpenInputs inputs ({ "MPK218 Port A" });
    // The timer reads the shared list. "MPK218 Port A" contains the device text MPK218, and with
    // CCs 70 to 77 the last knob, index 7, gets 77.
    p->runTimerTasks();
    EXPECT_EQ (p->midiProfileName, mpk);
    EXPECT_EQ (p->knobCc[7].load(), 77);
}
