// Keyboard shortcuts: key learn and its refusals, one control per key, and
// "Shortcuts.xml".

#include <gtest/gtest.h>

#include "ProcessorTestRig.h"

#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace veldo;
using namespace veldo::test;

namespace
{

// The service thread is switched off so that nothing runs beside the test. Construction already
// reads the shortcuts file, so a test has to write that file before calling this.
std::unique_ptr<VeldoAudioProcessor> makeProcessor()
{
    auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    p->setServiceThreadEnabled (false);
    return p;
}

// Sets up the pending control the way key learn expects it and then hands over the key. The
// returned text is either the new assignment or the refusal.
juce::String learnKey (VeldoAudioProcessor& p, const char* control, const char* caption, int key)
{
    p.pendingKeyCommand = control;
    p.pendingKeyCaption = caption;
    return p.learnKeyForPendingCommand (key);
}

} // namespace

// The temporary home keeps "Shortcuts.xml" away from the user's own folder, and each test begins
// without one.
class ProcessorShortcut : public TempHomeTest
{
protected:
    // As a member it outlives the processors, which are local to the test bodies, so JUCE is still
    // initialised when they are destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
};

TEST_F (ProcessorShortcut, KeyLearnRefusesTheInstrumentsOwnKeys)
{
    auto p = makeProcessor();
    const std::vector<std::pair<int, juce::String>> refused {
        { 'Q', "KEY Q IS ALREADY USED BY THE INSTRUMENT" }, // track 1
        { 'I', "KEY I IS ALREADY USED BY THE INSTRUMENT" }, // track 16
        { juce::KeyPress::spaceKey, "KEY SPACEBAR IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::escapeKey, "KEY ESCAPE IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::returnKey, "KEY RETURN IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::leftKey, "KEY CURSOR LEFT IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::downKey, "KEY CURSOR DOWN IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::backspaceKey, "KEY BACKSPACE IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::deleteKey, "KEY DELETE IS ALREADY USED BY THE INSTRUMENT" },
        { juce::KeyPress::tabKey, "KEY TAB IS ALREADY USED BY THE INSTRUMENT" },
    };
    for (const auto& [key, text] : refused)
    {
        EXPECT_EQ (learnKey (*p, "play", "PLAY", key), text);
        // A refusal ends the learning as well: both pending texts are cleared, so the next key
        // pressed is not caught.
        EXPECT_EQ (p->pendingKeyCommand, "");
        EXPECT_EQ (p->pendingKeyCaption, "");
    }
    EXPECT_TRUE (p->shortcuts.empty());
    // Nothing was assigned, so nothing was saved either.
    EXPECT_FALSE (VeldoAudioProcessor::shortcutsFile().exists());

    // No pending command: nothing happens.
    EXPECT_EQ (p->learnKeyForPendingCommand ('P'), "");
    EXPECT_TRUE (p->shortcuts.empty());

    // A track key moved elsewhere is free again.
    p->trackKeys[0] = 'W';
    // The check uses the current track keys, not a fixed list. Q was refused above only because
    // track 1 was using it.
    EXPECT_EQ (learnKey (*p, "play", "PLAY", 'Q'), "PLAY: KEY Q");
    EXPECT_EQ (p->shortcutKeyFor ("play"), 'Q');
}

TEST_F (ProcessorShortcut, AKeyBelongsToOneControlAndEveryChangeReachesTheFile)
{
    auto p = makeProcessor();
    EXPECT_EQ (learnKey (*p, "play", "PLAY", 'P'), "PLAY: KEY P");
    // Giving P to stop takes it away from play, whose key becomes 0, the value for no key.
    EXPECT_EQ (learnKey (*p, "stop", "STOP", 'P'), "STOP: KEY P");
    EXPECT_EQ (p->shortcutKeyFor ("play"), 0);
    EXPECT_EQ (p->shortcutCommandFor ('P'), "stop");

    p->setShortcut ("bar:701", juce::KeyPress::F1Key);
    p->setShortcut ("rec", juce::KeyPress::spaceKey); // a direct set does not refuse
    p->setShortcut ("", 'X');
    p->setShortcut ("tap", 0);
    // The three are stop, bar:701 and rec. The empty command and the key 0 were both ignored.
    EXPECT_EQ (p->shortcuts.size(), 3u);
    // 0 means no key, so looking it up must not return some control without a shortcut.
    EXPECT_EQ (p->shortcutCommandFor (0), "");
    EXPECT_EQ (p->shortcutCommandFor ('Z'), "");

    // No save is called here: the second processor can only know the shortcuts because each change
    // was written at once.
    auto q = makeProcessor();
    EXPECT_EQ (q->shortcuts, p->shortcuts);

    p->removeShortcutsWithKey ('P');
    EXPECT_EQ (p->shortcutKeyFor ("stop"), 0);
    p->clearShortcuts();
    // Clearing writes a file with an empty root instead of deleting it.
    const auto xml = juce::parseXML (VeldoAudioProcessor::shortcutsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SHORTCUTS"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST_F (ProcessorShortcut, ReadingTakesTheLaterEntryAndSkipsEmptyOnes)
{
    const auto file = VeldoAudioProcessor::shortcutsFile();
    EXPECT_EQ (file, userFolder().getChildFile ("Shortcuts.xml"));
    // Codes 80 and 79 both name play, and the later one wins. Entries with code 0, without a code
    // or without a command are skipped, as is the element that is not a KEY. The root's name does
    // not matter.
    ASSERT_TRUE (writeUtf8FileWhole (file, "<ANYROOT>"
                                           "<KEY commande=\"play\" code=\"80\"/>"
                                           "<KEY commande=\"play\" code=\"79\"/>"
                                           "<KEY commande=\"stop\" code=\"0\"/>"
                                           "<KEY commande=\"\" code=\"70\"/>"
                                           "<KEY commande=\"rec\"/>"
                                           "<KEY commande=\"tap\" code=\"999999999999999999999\"/>"
                                           "<OTHER commande=\"fill\" code=\"71\"/>"
                                           "</ANYROOT>"));
    auto p = makeProcessor();
    // The oversized code is held at the largest int instead of wrapping round.
    const std::map<juce::String, int> expected { { "play", 79 }, { "tap", std::numeric_limits<int>::max() } };
    EXPECT_EQ (p->shortcuts, expected);

    // An unreadable file leaves the map as it was.
    ASSERT_TRUE (writeUtf8FileWhole (file, "this is no XML"));
    p->loadShortcuts();
    EXPECT_EQ (p->shortcuts, expected);
}
