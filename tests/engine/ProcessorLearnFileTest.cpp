// The MIDI learn tables and "MidiLearn.xml": when the file is written, what
// is read back and how a crafted file is clamped.

#include <gtest/gtest.h>

#include "ProcessorTestRig.h"

#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

using namespace veldo;
using namespace veldo::test;

namespace
{

// Exercises the processor's MIDI learn tables and the XML file that keeps them. Bindings come in
// through a simulated learn, through direct stores into the tables or from a hand-made file; a
// save writes them out, and a processor built later reads them back during its construction. The
// note and CC tables hold indices into that processor's own list of control names, with -1 for
// unbound, so checks look the name up instead of expecting a fixed number. The service thread is
// off, so the tests call timer work and saves themselves.
std::unique_ptr<VeldoAudioProcessor> makeProcessor()
{
    auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    p->setServiceThreadEnabled (false);
    return p;
}

/** Binds a note to a control as a committed learn does. */
void learnNote (VeldoAudioProcessor& p, const char* control, int note)
{
    p.startMidiLearn (control, {});
    // The capture packs the control index above the low byte and the note in it: index 3 with note
    // 40 gives 3 * 256 + 40 = 808. The exchange takes the target and leaves -1 behind, so
    // startMidiLearn has to come first; without a target the sum would be negative.
    p.learnCapture.store (p.learnTarget.exchange (-1) * 256 + note);
    p.commitMidiLearn();
}

} // namespace

class ProcessorLearnFile : public TempHomeTest
{
protected:
    // As a fixture member this exists before the test body builds a processor and goes after the
    // body's processors are destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
};

TEST_F (ProcessorLearnFile, NoFileForTheDefaultsTheFirstLearnWritesItAndItIsReadBack)
{
    const auto file = VeldoAudioProcessor::midiLearnFile();
    EXPECT_EQ (file.getFileName(), "MidiLearn.xml");
    EXPECT_EQ (file.getParentDirectory(), userFolder());
    {
        auto p = makeProcessor();
        // The timer's work and a state save by the host both run here, and neither may create the
        // file while the settings are still the defaults.
        p->runTimerTasks();
        juce::MemoryBlock state;
        p->getStateInformation (state);
        EXPECT_FALSE (file.exists()) << "a first start with default settings writes nothing";

        learnNote (*p, "step1", 40);
        ASSERT_TRUE (file.existsAsFile()) << "the first learn creates it";
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.contains ("\r\n"));
        // With the CRLF pairs removed, a remaining line feed would be one written without its
        // carriage return.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

        p->setKnobCc (3, 200); // clamped to 127
        p->setKnobCc (9, 5); // no such knob
        p->padBase.store (100);
        p->reloadKey = 80;
        p->trackKeys[2] = 90;
        p->voiceEngine.setTrackNote (5, 70);
        // controlIndex adds a name it has not met to the list, so "master" has an index to store
        // although it was never learned.
        p->ccCommand[11].store (p->controlIndex ("master"));
        p->setPickup (false);
        // The values above were partly stored straight into fields, so this explicit save is what
        // puts them in the file before the scope ends and the processor goes.
        p->writeMappingState();
    }

    auto q = makeProcessor();
    EXPECT_EQ (q->noteCommand[40].load(), q->controlNames.indexOf ("step1"));
    EXPECT_EQ (q->ccCommand[11].load(), q->controlNames.indexOf ("master"));
    // Without this check the comparison for note 40 could pass for the wrong reason: a missing
    // name gives -1, and so does an unbound note.
    EXPECT_GE (q->controlNames.indexOf ("step1"), 0);
    EXPECT_EQ (q->knobCc[3].load(), 127);
    EXPECT_EQ (q->padBase.load(), 100);
    EXPECT_EQ (q->reloadKey, 80);
    EXPECT_EQ (q->trackKeys[2], 90);
    EXPECT_EQ (q->voiceEngine.getTrackNote (5), 70);
    EXPECT_FALSE (q->pickupEnabled);
    EXPECT_EQ (q->midiLearnLabel ("step1"), "NOTE 40");
}

TEST_F (ProcessorLearnFile, ReadingClampsEveryValueAndSkipsBrokenBindings)
{
    juce::XmlElement xml ("MIDILEARN");
    xml.setAttribute ("note0", 300);
    xml.setAttribute ("key0", -5);
    // Too large for a 64-bit integer. It has to end at the upper limit, 127, and not wrap round to
    // some other note.
    xml.setAttribute ("note1", "99999999999999999999999999");
    // For a knob's CC the lower limit is -1, meaning no CC, so -7 unbinds the knob instead of
    // giving it CC 0.
    xml.setAttribute ("cc3", -7);
    xml.setAttribute ("cc4", 500);
    // The base note stops at 112, which leaves 16 note numbers up to 127.
    xml.setAttribute ("padbase", 120);
    xml.setAttribute ("reloadnote", 200);
    xml.setAttribute ("reloadkey", 70000);
    xml.setAttribute ("profil", "LPD8 (knobs CC 1-8)");
    auto* a = xml.createNewChildElement ("m");
    a->setAttribute ("c", "step1");
    a->setAttribute ("note", 200);
    auto* b = xml.createNewChildElement ("m");
    // A binding without a control name is skipped whole: note 10 stays unbound and no empty name
    // enters the list.
    b->setAttribute ("c", "");
    b->setAttribute ("note", 10);
    auto* c = xml.createNewChildElement ("m");
    c->setAttribute ("c", "play");
    // In a binding the CC is clamped to 0, unlike the knob attributes above, where a negative
    // number means unbound.
    c->setAttribute ("cc", -3);
    ASSERT_TRUE (writeXmlFile (VeldoAudioProcessor::midiLearnFile(), xml));

    auto p = makeProcessor();
    EXPECT_EQ (p->voiceEngine.getTrackNote (0), 127);
    EXPECT_EQ (p->trackKeys[0], 0);
    EXPECT_EQ (p->voiceEngine.getTrackNote (1), 127);
    EXPECT_EQ (p->voiceEngine.getTrackNote (2), 38) << "absent attributes leave the current value";
    EXPECT_EQ (p->knobCc[3].load(), -1);
    EXPECT_EQ (p->knobCc[4].load(), 127);
    EXPECT_EQ (p->knobCc[0].load(), -1);
    EXPECT_EQ (p->padBase.load(), 112);
    EXPECT_EQ (p->reloadNote.load(), 127);
    EXPECT_EQ (p->reloadKey, 65535);
    EXPECT_EQ (p->midiProfileName, "LPD8 (knobs CC 1-8)");
    EXPECT_TRUE (p->pickupEnabled) << "pickup is on when the attribute is absent";
    EXPECT_EQ (p->noteCommand[127].load(), p->controlNames.indexOf ("step1"));
    EXPECT_EQ (p->noteCommand[10].load(), -1);
    EXPECT_EQ (p->ccCommand[0].load(), p->controlNames.indexOf ("play"));
    EXPECT_EQ (p->controlNames.size(), 2);
}

TEST_F (ProcessorLearnFile, AForeignOrUnreadableFileChangesNothingAndIsNotReplacedByDefaults)
{
    const auto file = VeldoAudioProcessor::midiLearnFile();
    // The first text is well-formed XML with a foreign root, and its cc0 would bind knob 0 to CC 5
    // if the root name were not checked. The second does not parse at all.
    for (const char* content : { "<OTHER cc0=\"5\"/>", "not xml at all <" })
    {
        SCOPED_TRACE (content);
        ASSERT_TRUE (writeUtf8FileWhole (file, content));
        auto p = makeProcessor();
        EXPECT_EQ (p->knobCc[0].load(), -1);
        // Initialising once more gives the processor another chance to write its defaults over the
        // file, which must keep its content.
        p->initMidiLearn();
        EXPECT_EQ (file.loadFileAsString(), content);
    }
}

TEST_F (ProcessorLearnFile, AFileHoldingTheCurrentTextIsNotRewritten)
{
    auto p = makeProcessor();
    learnNote (*p, "step1", 40);
    const auto file = VeldoAudioProcessor::midiLearnFile();
    ASSERT_TRUE (file.existsAsFile());
    // Two hours back, a rewrite shows in the time stamp whatever the resolution of the file
    // system.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
    // Read back instead of reusing the computed time, since the file system may round what it
    // stores.
    const auto old = file.getLastModificationTime();

    // The remembered text now differs from the current one, so it cannot stop the save; the
    // comparison with the file's content has to. The remembered text is brought up to date all the
    // same.
    p->lastMidiLearnText = "stale";
    p->saveMidiLearnIfChanged();
    EXPECT_EQ (file.getLastModificationTime(), old);
    EXPECT_EQ (p->lastMidiLearnText, file.loadFileAsString());
}

TEST_F (ProcessorLearnFile, BindingsOneControlOneBindingLabelsAndForgetting)
{
    auto p = makeProcessor();
    learnNote (*p, "step1", 40);
    // Note 40 passes to the later control, and step1 is left without a binding and with an empty
    // label.
    learnNote (*p, "step2", 40);
    EXPECT_EQ (p->noteCommand[40].load(), p->controlNames.indexOf ("step2"));
    EXPECT_EQ (p->midiLearnLabel ("step1"), "");

    const int step3 = p->controlIndex ("step3");
    // Direct stores can give one control several bindings. The label then names the lowest note,
    // 45 before 50, and prefers a note to a CC.
    p->noteCommand[50].store (step3);
    p->noteCommand[45].store (step3);
    p->ccCommand[9].store (step3);
    EXPECT_EQ (p->midiLearnLabel ("step3"), "NOTE 45");
    p->ccCommand[12].store (p->controlIndex ("play"));
    EXPECT_EQ (p->midiLearnLabel ("play"), "CC 12");

    p->forgetMidiBindings ("step3");
    EXPECT_EQ (p->midiLearnLabel ("step3"), "");
    EXPECT_EQ (p->noteCommand[50].load(), -1);
    EXPECT_EQ (p->ccCommand[9].load(), -1);
    // Forgetting looks the name up without adding it, unlike controlIndex.
    p->forgetMidiBindings ("unknown");
    EXPECT_EQ (p->controlNames.indexOf ("unknown"), -1);

    // Starting a control learn cancels the other learns.
    p->knobLearn.store (2);
    p->trackNoteLearn.store (3);
    p->reloadLearn.store (1);
    p->padBaseLearn.store (true);
    p->startMidiLearn ("play", "PLAY BUTTON");
    EXPECT_EQ (p->getMidiLearnTarget(), "play");
    EXPECT_EQ (p->learnCaption, "PLAY BUTTON");
    // The idle values differ: -1 where 0 is a valid knob or track, 0 for the reload learn and
    // false for the pad base.
    EXPECT_EQ (p->knobLearn.load(), -1);
    EXPECT_EQ (p->trackNoteLearn.load(), -1);
    EXPECT_EQ (p->reloadLearn.load(), 0);
    EXPECT_FALSE (p->padBaseLearn.load());
    p->cancelMidiLearn();
    EXPECT_EQ (p->getMidiLearnTarget(), "");
}

TEST_F (ProcessorLearnFile, AFileCannotFillTheControlListAndAFullListRefusesNewControls)
{
    // 300 distinct names in a learn file: the file takes its share of the
    // list, and learning a new control still works afterwards.
    juce::XmlElement xml ("MIDILEARN");
    for (int i = 0; i < 300; ++i)
    {
        auto* m = xml.createNewChildElement ("m");
        m->setAttribute ("c", "control" + juce::String (i));
        // 300 names share 128 CC numbers, so CC 0 comes up for control0, control128 and
        // control256. The limit tested is on names, not on bindings.
        m->setAttribute ("cc", i % 128);
    }
    xml.createNewChildElement ("m")->setAttribute ("c", juce::String ("bad\nname"));
    ASSERT_TRUE (writeXmlFile (VeldoAudioProcessor::midiLearnFile(), xml));

    auto p = makeProcessor();
    EXPECT_EQ (p->controlNames.size(), kMaxControlNamesFromFiles);
    // Names from the file keep its order, so control7 still has index 7 and is not added again.
    EXPECT_EQ (p->controlIndex ("control7"), 7);
    p->startMidiLearn ("play", {});
    EXPECT_EQ (p->getMidiLearnTarget(), "play");
    p->learnCapture.store (p->learnTarget.exchange (-1) * 256 + 60);
    p->commitMidiLearn();
    EXPECT_EQ (p->midiLearnLabel ("play"), "NOTE 60");
    EXPECT_EQ (p->controlIndex ("bad\nname"), -1);

    // The list itself still ends at 256 names.
    for (int i = 0; p->controlNames.size() < VeldoAudioProcessor::maxControlNames; ++i)
        ASSERT_GE (p->controlIndex ("learned" + juce::String (i)), 0);
    EXPECT_EQ (p->controlIndex ("another"), -1);
    p->startMidiLearn ("another", {});
    // With no index to be had for the name, no learn is armed.
    EXPECT_EQ (p->learnTarget.load(), -1);
}

TEST_F (ProcessorLearnFile, TheUsersFilesWinOverAProjectAndAProjectSeedsMissingOnes)
{
    // A project saved with its own bindings and shortcut.
    juce::MemoryBlock project;
    {
        auto p = makeProcessor();
        learnNote (*p, "step1", 40);
        p->knobCc[2].store (33);
        p->setShortcut ("play", 'P');
        p->getStateInformation (project);
    }
    const auto learnFile = VeldoAudioProcessor::midiLearnFile();
    const auto keysFile = VeldoAudioProcessor::shortcutsFile();

    // The user has other ones: they stay.
    {
        // The first processor wrote its own files; they go so that the user's processor starts
        // from the defaults.
        learnFile.deleteFile();
        keysFile.deleteFile();
        auto user = makeProcessor();
        learnNote (*user, "step9", 50);
        user->setShortcut ("stop", 'S');

        auto p = makeProcessor();
        p->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (p->noteCommand[50].load(), p->controlNames.indexOf ("step9"));
        EXPECT_EQ (p->noteCommand[40].load(), -1);
        // The user's file does not bind knob 2, yet the project's CC 33 is not merged in: an
        // existing file wins as a whole.
        EXPECT_EQ (p->knobCc[2].load(), -1);
        EXPECT_EQ (p->shortcutCommandFor ('S'), "stop");
        EXPECT_EQ (p->shortcutKeyFor ("play"), 0);
    }

    // On a machine without the files, the project's bindings become the user's.
    learnFile.deleteFile();
    keysFile.deleteFile();
    auto p = makeProcessor();
    p->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (p->noteCommand[40].load(), p->controlNames.indexOf ("step1"));
    EXPECT_EQ (p->knobCc[2].load(), 33);
    EXPECT_EQ (p->shortcutKeyFor ("play"), 'P');
    ASSERT_TRUE (learnFile.existsAsFile());
    ASSERT_TRUE (keysFile.existsAsFile());
    // This processor never sees the project, so the values can reach it only through the files
    // that loading the project wrote.
    auto fresh = makeProcessor();
    EXPECT_EQ (fresh->knobCc[2].load(), 33);
    EXPECT_EQ (fresh->shortcutKeyFor ("play"), 'P');
}
