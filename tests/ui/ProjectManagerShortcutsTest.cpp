// The SHORTCUTS page: the panel's command list, the plate's keys and codes,
// the key menu, binding and unbinding keys (written to Shortcuts.xml), the
// keys the instrument keeps, DEFAULTS and the line of other keys.

#include "ProjectManagerTestSupport.h"

namespace
{
using namespace veldo::test;

// Starts its tests on the SHORTCUTS page with the overlay open and popup menus caught by the fake,
// so a test can look into a menu and answer it when it likes.
class ShortcutsPageTest : public ProjectManagerTest
{
protected:
    void SetUp() override
    {
        ProjectManagerTest::SetUp();
        auto& m = openManager();
        // Stands in for the real popup: the menu and its result callback are stored in fake.menus
        // and nothing appears on screen. It is installed before the overlay opens, so no click can
        // reach the real one.
        m.system.showMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options, std::function<void (int)> result)
        { fake.menus.push_back ({ std::move (menu), std::move (result) }); };
        showManager();
        clickAt (m.tabCaptionAreas[3].getCentre());
    }

    // Finds a plate key by its caption. The function returns a reference and so cannot use ASSERT;
    // a missing caption is recorded as a failure and an empty static key is returned, which lets
    // the test run on without a null pointer.
    const ProjectManager::ToucheClavier& key (const juce::String& caption)
    {
        const auto* found = manager().plateKey (caption);
        EXPECT_NE (found, nullptr) << caption;
        static ProjectManager::ToucheClavier none;
        return found != nullptr ? *found : none;
    }

    juce::File shortcutsFile() const { return VeldoAudioProcessor::userFolder().getChildFile ("Shortcuts.xml"); }
};

TEST_F (ShortcutsPageTest, ThePanelGivesFiftyFiveCommandsInSections)
{
    const auto list = ProjectManager::panelCommands();
    ASSERT_EQ (list.size(), 55u);
    juce::StringArray sections;
    for (const auto& command : list)
        sections.addIfNotAlreadyThere (command.section);
    // addIfNotAlreadyThere keeps the order of first appearance, so this one string checks the
    // names of the sections and their order.
    EXPECT_EQ (sections.joinIntoString ("|"), "Kit & song|Navigation|Transport|Random|Modes|Patterns & pages|Steps");
    EXPECT_EQ (list.front().id, "familyBtn");
    EXPECT_EQ (list.front().label, "FAMILY");
    int steps = 0;
    for (const auto& command : list)
    {
        if (command.id == "patA")
        {
            EXPECT_EQ (command.label, "PATA");
        }
        if (command.id == "step16")
        {
            EXPECT_EQ (command.label, "STEP 16");
        }
        steps += command.section == "Steps" ? 1 : 0;
    }
    EXPECT_EQ (steps, 16);

    // Without a list from the editor the page uses the panel's.
    auto& m = manager();
    m.commandSource = nullptr;
    m.commands.clear();
    // The snapshot is taken for its side effect: drawing the page fills the empty list from the
    // panel's commands.
    snapshotOf (*editor);
    EXPECT_EQ (m.commands.size(), 55u);
    // Proof that the label comes from the list: built from the id it would read RNDFXBTN.
    EXPECT_EQ (m.commandLabel ("rndFxBtn"), "RNDFX");
}

TEST_F (ShortcutsPageTest, ThePlateCarriesTheKeysCodes)
{
    auto& m = manager();
    EXPECT_EQ (m.findButton ("dispo")->label, "AZERTY");
    // On AZERTY the digit row gives its unshifted signs, so the key carries the code of the
    // ampersand, 38. Letters carry the code of the capital, 65 for A.
    EXPECT_EQ (key ("&").keyCode, 38);
    EXPECT_EQ (key ("A").keyCode, 65);
    // Written as UTF-8 bytes so that the test does not depend on the encoding of the source file;
    // the key code is the character's Unicode number, 233.
    const juce::String eAcute (juce::CharPointer_UTF8 ("\xc3\xa9"));
    EXPECT_EQ (key (eAcute).keyCode, 233);
    // A code of -1 marks a key that cannot be bound, and fixed goes with it.
    EXPECT_EQ (key ("SHIFT").keyCode, -1);
    EXPECT_TRUE (key ("SHIFT").fixed);
    // RETURN covers two rows on AZERTY and needs a second rectangle. On QWERTY it is a single bar,
    // so that rectangle has to become empty again.
    EXPECT_FALSE (key ("RETURN").secondArea.isEmpty());
    EXPECT_EQ (key ("F12").keyCode, juce::KeyPress::F12Key);
    // The plate spans the content width: 14.5 units.
    EXPECT_EQ (key ("ESC").area.getX(), m.keyboardArea.getX() + 2);

    clickButton ("dispo");
    EXPECT_FALSE (m.azertyLayout);
    EXPECT_EQ (m.findButton ("dispo")->label, "QWERTY");
    EXPECT_EQ (key ("Q").keyCode, 81);
    EXPECT_EQ (key ("\\").keyCode, '\\');
    EXPECT_TRUE (key ("RETURN").secondArea.isEmpty());
    writeSnapshot (snapshotOf (*editor), "project-manager-shortcuts-qwerty.png");
}

TEST_F (ShortcutsPageTest, TheKeyMenuBindsAndUnbindsAndWritesTheFile)
{
    auto& m = manager();
    clickAt (key ("W").area.getCentre());
    ASSERT_EQ (fake.menus.size(), 1u);
    // W has no function of its own, so its default item says that the key is free. menuItemId
    // gives 0 for an item that is not in the menu.
    EXPECT_NE (FakeSystem::menuItemId (fake.menus.back().menu, "Nothing (free)"), 0);
    ASSERT_TRUE (fake.chooseMenuItem ("RELOAD"));
    EXPECT_EQ (m.statusText, "KEY W = RELOAD");
    EXPECT_EQ (processor->shortcutCommandFor ('W'), "reloadBtn");

    ASSERT_TRUE (shortcutsFile().existsAsFile());
    const auto xml = juce::XmlDocument::parse (shortcutsFile());
    ASSERT_NE (xml, nullptr);
    // One binding makes one child element, so the file holds what the user changed and not the
    // whole command list.
    EXPECT_EQ (xml->getNumChildElements(), 1);
    EXPECT_TRUE (shortcutsFile().loadFileAsString().contains ("reloadBtn"));

    // The same command on another key moves it; the first key goes back.
    m.applyKeyChoice ('X', "reloadBtn");
    // A command has one key at a time: giving reloadBtn to X takes it from W, and W is left with
    // no command.
    EXPECT_EQ (processor->shortcutCommandFor ('W'), "");
    EXPECT_EQ (processor->shortcutCommandFor ('X'), "reloadBtn");

    // The default item frees the key.
    clickAt (key ("X").area.getCentre());
    ASSERT_TRUE (fake.chooseMenuItem ("Nothing (free)"));
    EXPECT_EQ (m.statusText, "KEY X: DEFAULT");
    EXPECT_EQ (processor->shortcutCommandFor ('X'), "");

    // The lower part of RETURN opens RETURN's menu, whose default is ENTER.
    clickAt (key ("RETURN").secondArea.getCentre());
    EXPECT_NE (FakeSystem::menuItemId (fake.menus.back().menu, "Default: ENTER"), 0);
    fake.dismissMenu();
}

TEST_F (ShortcutsPageTest, KeysTheInstrumentKeepsAreRefusedAndModifiersOnlyReport)
{
    auto& m = manager();
    // The choice is made directly, past the menu. The refusal therefore has to sit in
    // applyKeyChoice itself and hold for whichever caller asks.
    m.applyKeyChoice (juce::KeyPress::spaceKey, "reloadBtn");
    EXPECT_EQ (m.statusText, "KEY SPACEBAR IS ALREADY USED BY THE INSTRUMENT");
    EXPECT_EQ (processor->shortcutCommandFor (juce::KeyPress::spaceKey), "");
    // The key is taken from the processor and not written out, which is why only the end of the
    // message is compared.
    m.applyKeyChoice (processor->trackKeys[0], "reloadBtn");
    EXPECT_TRUE (m.statusText.endsWith (" IS ALREADY USED BY THE INSTRUMENT")) << m.statusText;
    EXPECT_EQ (m.builtInKeyFunction (processor->trackKeys[0]), "PLAY BD");
    // A refused key must leave no trace on disk either; the file appears with the first binding
    // that is accepted.
    EXPECT_FALSE (shortcutsFile().exists());

    clickAt (key ("SHIFT").area.getCentre());
    EXPECT_EQ (m.statusText, "SHIFT = FUNCTION (fixed)");
    clickAt (key ("CTRL").area.getCentre());
    EXPECT_EQ (m.statusText, "CTRL: a modifier, not a shortcut");
    // Modifiers answer in the status line alone, so neither click may have opened a menu.
    EXPECT_TRUE (fake.menus.empty());
}

TEST_F (ShortcutsPageTest, DefaultsAndTheLineOfOtherKeys)
{
    auto& m = manager();
    EXPECT_TRUE (m.otherKeysLine().startsWith ("LEARNED: bold")) << m.otherKeysLine();
    // V is on the drawn plate and numeric pad 5 is not. The line lists bindings the plate cannot
    // show, so STOP appears in it and PLAY does not.
    m.applyKeyChoice ('V', "play");
    processor->setShortcut ("stop", juce::KeyPress::numberPad5);
    EXPECT_TRUE (m.otherKeysLine().startsWith ("OTHER KEYS  ")) << m.otherKeysLine();
    EXPECT_TRUE (m.otherKeysLine().contains ("=STOP")) << m.otherKeysLine();
    EXPECT_FALSE (m.otherKeysLine().contains ("=PLAY")) << "a plate key is not listed";
    writeSnapshot (snapshotOf (*editor), "project-manager-shortcuts.png");

    clickButton ("defauts");
    EXPECT_EQ (m.statusText, "SHORTCUTS: DEFAULTS BACK");
    // DEFAULTS empties the whole table, including the binding on the key that the plate does not
    // show.
    EXPECT_TRUE (processor->shortcuts.empty());

    // LIGHT / DARK works on this page too.
    clickButton ("inverser");
    EXPECT_FALSE (m.darkTheme);
}

} // namespace
