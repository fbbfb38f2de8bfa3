// How the panel, its top bar and the project manager reach each other: the
// bar's PROJECT and FX buttons, Escape and FUNCTION + SONG closing the
// overlay, learned "bar:" controls and keys run from the panel, RELOAD's
// texts, the SHORTCUTS tab's command list, and the preset browser's dialog
// going with the editor.

#include "PanelTestSupport.h"
#include "PresetBrowserTestSupport.h"

#include "ui/ProjectManager.h"

using namespace veldo;
using namespace veldo::test;

namespace
{
bool isHeld (juce::Button& button) { return (bool) button.getProperties().getWithDefault ("tenu", false); }

/** Counts the panel rows a press by name reaches. */
int& countPanelPresses (SkinEditor& editor)
{
    static int count = 0;
    count = 0;
    editor.pressedByName = [] (const SkinElement&, bool)
    { ++count; };
    return count;
}
} // namespace

TEST_F (PanelTest, ProjectButtonEscapeAndSongPageOpenAndCloseTheProjectManager)
{
    auto& e = openEditor();
    auto& overlay = *e.projectManager;
    ASSERT_FALSE (overlay.isVisible());

    // PROJECT opens the overlay and a second press closes it.
    e.topBar.project.triggerClick();
    pumpMessages();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (e.projectManagerVisible);

    writeSnapshot (snapshotOf (e), "wiring-project-manager.png");

    e.topBar.project.triggerClick();
    pumpMessages();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (e.projectManagerVisible);

    // Escape closes it.
    e.topBar.project.triggerClick();
    pumpMessages();
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_TRUE (pressKey (e, fake, juce::KeyPress (juce::KeyPress::escapeKey)));
    releaseKey (e, fake, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (e.projectManagerVisible);

    // Up and Down move the overlay's list while it is shown, not the panel's cursor.
    e.topBar.project.triggerClick();
    pumpMessages();
    ASSERT_TRUE (overlay.isVisible());
    auto& list = overlay.presetListFocused ? overlay.presetList : overlay.soundList;
    const int rows = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
    EXPECT_TRUE (pressKey (e, fake, juce::KeyPress (juce::KeyPress::downKey)));
    releaseKey (e, fake, juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (list.getSelectedRow(), rows > 0 ? 0 : -1);
    pumpMessages (250); // a sound row auditions after a short delay

    // Opening the SONG page with FUNCTION + SONG closes the overlay.
    EXPECT_TRUE (e.pressPageButton ("songBtn", true));
    EXPECT_TRUE (e.songPageOpen);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (e.projectManagerVisible);
}

TEST_F (PanelTest, BarFxOpensAndClosesTheMasterFxPageAndLightsItself)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    ASSERT_FALSE (e.masterFxPageOpen);

    e.topBar.fx.triggerClick();
    pumpMessages();
    EXPECT_TRUE (e.masterFxPageOpen);
    EXPECT_EQ (p.masterFxPage.load(), 1); // the last page, REV, at first
    EXPECT_TRUE (e.topBar.fx.getToggleState());
    EXPECT_TRUE (e.statusText.startsWith ("MASTER FX")) << e.statusText;

    writeSnapshot (snapshotOf (e), "wiring-bar-master-fx.png");

    e.topBar.fx.triggerClick();
    pumpMessages();
    EXPECT_FALSE (e.masterFxPageOpen);
    EXPECT_EQ (p.masterFxPage.load(), -1);
    EXPECT_FALSE (e.topBar.fx.getToggleState());
}

TEST_F (PanelTest, LearnedBarControlsReachTheTopBar)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    auto& panelPresses = countPanelPresses (e);

    // A learned MIDI note on FILL holds it; its release ends it.
    VeldoAudioProcessor::LearnEvent on, off;
    on.command = off.command = (uint16_t) p.controlIndex ("bar:fill");
    on.kind = 0;
    on.value = 100;
    off.kind = 1;
    p.dispatchLearnedCommand (on);
    EXPECT_TRUE (p.sequencer.isFillOn());
    EXPECT_TRUE (isHeld (e.topBar.fill));
    EXPECT_EQ (e.statusText, "FILL");
    p.dispatchLearnedCommand (off);
    EXPECT_FALSE (p.sequencer.isFillOn());
    EXPECT_FALSE (isHeld (e.topBar.fill));

    // A learned controller on DARK fires it on the press only.
    const bool dark = e.darkSkin;
    VeldoAudioProcessor::LearnEvent cc;
    cc.command = (uint16_t) p.controlIndex ("bar:dark");
    cc.kind = 2;
    cc.value = 127;
    p.dispatchLearnedCommand (cc);
    EXPECT_NE (e.darkSkin, dark);
    cc.value = 0;
    p.dispatchLearnedCommand (cc);
    EXPECT_NE (e.darkSkin, dark);
    EXPECT_EQ (panelPresses, 0);
    pumpMessages (250); // the held look of DARK ends
    e.pressedByName = nullptr;
}

TEST_F (PanelTest, LearnedKeysOfBarCommandsRunFromThePanelsFocus)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    // DARK on F5: the press flips the skin once, its auto-repeat does not.
    p.setShortcut ("bar:dark", juce::KeyPress::F5Key);
    const bool dark = e.darkSkin;
    const juce::KeyPress f5 (juce::KeyPress::F5Key);
    EXPECT_TRUE (pressKey (e, fake, f5));
    EXPECT_NE (e.darkSkin, dark);
    EXPECT_TRUE (e.keyPressed (f5));
    EXPECT_NE (e.darkSkin, dark);
    releaseKey (e, fake, f5);

    // FILL on F6 is held while the key is down.
    p.setShortcut ("bar:fill", juce::KeyPress::F6Key);
    const juce::KeyPress f6 (juce::KeyPress::F6Key);
    EXPECT_TRUE (pressKey (e, fake, f6));
    EXPECT_TRUE (p.sequencer.isFillOn());
    releaseKey (e, fake, f6);
    EXPECT_FALSE (p.sequencer.isFillOn());

    // The bar's own keys: Ctrl+Z undoes from the panel.
    EXPECT_TRUE (pressKey (e, fake, juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    releaseKey (e, fake, juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_FALSE (e.topBar.statusText.isEmpty());
    EXPECT_EQ (e.statusText, e.topBar.statusText);

    // The held look of DARK ends by itself.
    pumpMessages (250);
    EXPECT_FALSE (isHeld (e.topBar.dark));
}

TEST_F (PanelTest, PanelReloadAndTheReloadKeyGiveTheTopBarsTexts)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    clickElement (e, "reloadBtn");
    EXPECT_EQ (e.statusText, "NOTHING TO RELOAD -- NO PRESET LOADED OR SAVED YET");

    makePresetFiles (p, { "Deep kit" });
    ASSERT_TRUE (e.topBar.loadPresetAt (0));
    p.reloadScope = 1;
    clickElement (e, "reloadBtn");
    EXPECT_EQ (e.statusText, "RELOADED: Deep kit  -- KIT ONLY  -- UNDO BRINGS BACK WHAT WAS DISCARDED");
    EXPECT_EQ (e.statusText, e.topBar.statusText);

    p.reloadScope = 0;
    p.setReloadKey (juce::KeyPress::F7Key);
    e.statusText.clear();
    EXPECT_TRUE (pressKey (e, fake, juce::KeyPress (juce::KeyPress::F7Key)));
    releaseKey (e, fake, juce::KeyPress (juce::KeyPress::F7Key));
    EXPECT_EQ (e.statusText, "RELOADED: Deep kit  -- SOUNDS + PATTERNS  -- UNDO BRINGS BACK WHAT WAS DISCARDED");
}

TEST_F (PanelTest, ShortcutsListHoldsThePanelCommandsThenTheVisibleBarRows)
{
    auto& e = openEditor();
    auto& overlay = *e.projectManager;
    ASSERT_TRUE (overlay.commandSource != nullptr);

    // The cache fills from the editor's list when the tab is first drawn.
    e.topBar.project.triggerClick();
    pumpMessages();
    overlay.selectTab (ui::ProjectManager::shortcutsTab);
    overlay.commands.clear();
    snapshotOf (e);
    const auto& list = overlay.commands;
    ASSERT_EQ (list.size(), 72u);

    const auto panel = ui::ProjectManager::panelCommands();
    ASSERT_EQ (panel.size(), 55u);
    for (size_t i = 0; i < panel.size(); ++i)
    {
        EXPECT_EQ (list[i].id, panel[i].id) << i;
        EXPECT_EQ (list[i].label, SkinEditor::controlCaption (panel[i].id)) << i;
        EXPECT_NE (list[i].section, "Top bar") << i;
    }

    const juce::StringArray barIds { "presetPrev", "presetNext", "save", "saveAs", "patPrev", "patNext", "seq", "link", "all", "fx",
        "rnd", "page", "undo", "redo", "project", "dark", "limit" };
    for (int i = 0; i < barIds.size(); ++i)
    {
        const auto& command = list[(size_t) (55 + i)];
        EXPECT_EQ (command.id, "bar:" + barIds[i]) << i;
        EXPECT_EQ (command.section, "Top bar") << i;
        EXPECT_EQ (overlay.commandLabel (command.id), command.label) << i;
    }
    EXPECT_EQ (list[55].label, "PRESET <");
    EXPECT_EQ (list[60].label, "PATTERN >");
}

TEST_F (PanelTest, APresetDialogGoesWithTheEditor)
{
    auto& e = openEditor();
    e.topBar.doSaveAs();
    juce::Component::SafePointer<juce::AlertWindow> dialog (e.topBar.browser.openDialog);
    ASSERT_NE (dialog.getComponent(), nullptr);
    ASSERT_TRUE (dialog->isCurrentlyModal (false));

    closeEditor();
    ASSERT_NE (dialog.getComponent(), nullptr); // its deletion is asynchronous
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE (dialog->isCurrentlyModal (false));

    // A click on its Save now reaches nothing, and it is gone once the loop has run.
    if (auto* save = buttonNamed (*dialog, "Save"))
        save->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (processor->currentPresetFile.existsAsFile());
}
