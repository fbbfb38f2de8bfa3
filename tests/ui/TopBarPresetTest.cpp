// The preset commands reached through the bar: its buttons and arrow keys,
// the menu of the preset caption, SAVE and SAVE AS with their dialog, and the
// caption's rename editor.

#include "TopBarTestSupport.h"

namespace
{

using namespace veldo::test;

constexpr const char* whole = "  -- SOUNDS + PATTERNS, THE WHOLE STATE";
constexpr const char* rest = "  -- THE REST IS UNTOUCHED";

/** The texts of the menu's items in order, separators left out. */
std::vector<juce::String> itemTexts (const juce::PopupMenu& menu)
{
    std::vector<juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator)
            texts.push_back (it.getItem().text);
    return texts;
}

/** A release on the preset caption as the bar hears it (its mouse listener):
    a left click without modifiers by default. */
void clickCaption (TopBar& b, juce::ModifierKeys buttons = {}, bool dragged = false)
{
    const auto centre = b.presetCaption.getLocalBounds().getCentre().toFloat();
    b.mouseUp (mouseEventAt (b.presetCaption, centre, buttons, 1, centre, dragged));
}

} // namespace

TEST_F (TopBarTest, TheBarsButtonsAndArrowsStepPresetsFavouritesFirstForTheKeys)
{
    auto& b = openBar (false);
    auto& p = *processor;
    const auto files = makePresets ({ "A", "B", "C" });
    ASSERT_TRUE (p.toggleFavouritePreset (files[2])); // menu order: C, A, B

    // The buttons walk the folder order and load whole presets.
    click (b.presetNext, { 10.0f, 10.0f });
    EXPECT_EQ (b.statusText, juce::String ("PRESET A") + whole);
    EXPECT_EQ (editor->statusText, b.statusText);
    EXPECT_EQ (b.presetCaption.getText(), "01  A");
    click (b.presetPrev, { 10.0f, 10.0f });
    EXPECT_EQ (b.statusText, juce::String ("PRESET C  (WRAPPED)") + whole);
    EXPECT_EQ (b.presetCaption.getText(), "03  C");

    // Left and Right step the kit, Up and Down the patterns, each from its
    // own position, in menu order.
    struct Press
    {
        int key;
        const char* status;
    };
    p.presetStepPositions[0] = 2; // C
    p.presetStepPositions[1] = 0; // A
    const Press presses[] = {
        { juce::KeyPress::rightKey, "KIT A" },
        { juce::KeyPress::rightKey, "KIT B" },
        { juce::KeyPress::rightKey, "KIT C  (WRAPPED)" },
        { juce::KeyPress::leftKey, "KIT B  (WRAPPED)" },
        { juce::KeyPress::upKey, "PATTERN C" },
        { juce::KeyPress::downKey, "PATTERN A" },
    };
    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.status);
        EXPECT_TRUE (b.handleKey (juce::KeyPress (press.key)));
        EXPECT_EQ (b.statusText, juce::String (press.status) + rest);
    }
    EXPECT_EQ (p.presetStepPositions[0].load(), 1);
    EXPECT_EQ (p.presetStepPositions[1].load(), 0);

    // RELOAD goes to the browser too.
    p.currentPresetFile = juce::File();
    b.reloadPreset();
    EXPECT_EQ (b.statusText, "NOTHING TO RELOAD -- NO PRESET LOADED OR SAVED YET");
}

TEST_F (TopBarTest, AClickOnThePresetCaptionOpensTheBrowsersMenu)
{
    auto& b = openBar (false);
    const auto files = makePresets ({ "A", "B" });
    ASSERT_TRUE (processor->toggleFavouritePreset (files[1]));

    // A right click or a drag opens nothing.
    clickCaption (b, {}, true);
    clickCaption (b, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (fake.menus.empty());

    clickCaption (b);
    ASSERT_EQ (fake.menus.size(), 1u);
    EXPECT_EQ (itemTexts (fake.menus.back().menu),
        (std::vector<juce::String> { "NEW PRESET", "RENAME...", "02  B", "01  A", "IMPORT PRESETS...", "TIDY UP: NON-FAVOURITES TO THE TRASH..." }));
    EXPECT_FALSE (fake.chooseMenuItem ("RENAME...")); // greyed: no preset loaded

    ASSERT_TRUE (fake.chooseMenuItem ("01  A"));
    EXPECT_EQ (processor->currentPresetFile, files[0]);
    EXPECT_EQ (b.statusText, juce::String ("PRESET A") + whole);
    EXPECT_EQ (b.presetCaption.getText(), "01  A");

    // While the caption is edited a click is the editor's.
    b.presetCaption.showEditor();
    ASSERT_TRUE (b.presetCaption.isBeingEdited());
    clickCaption (b);
    EXPECT_TRUE (fake.menus.empty());
    b.presetCaption.hideEditor (true);
}

TEST_F (TopBarTest, SaveAndSaveAsReachTheSaveAsDialog)
{
    auto& b = openBar (false);
    const auto user = VeldoAudioProcessor::userFolder();

    // SAVE without a preset asks for a name; Escape cancels.
    click (b.saveBtn, { 10.0f, 10.0f });
    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save as");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "");
    EXPECT_TRUE (static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (100);
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_FALSE (user.getChildFile ("Dub kit.xml").exists());

    // SAVE AS with a name.
    click (b.saveAsBtn, { 10.0f, 10.0f });
    dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Dub kit");
    auto* saveButton = buttonNamed (*dialog, "Save");
    ASSERT_NE (saveButton, nullptr);
    saveButton->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_EQ (processor->currentPresetFile, user.getChildFile ("Dub kit.xml"));
    EXPECT_EQ (editor->statusText, "SAVED: Dub kit");
    EXPECT_EQ (b.presetCaption.getText(), "01  DUB KIT");

    // With a preset loaded, Ctrl+S saves it without asking.
    EXPECT_TRUE (b.handleKey (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_EQ (b.statusText, "SAVED: Dub kit");
}

TEST_F (TopBarTest, RenameThroughTheCaptionsEditor)
{
    auto& b = openBar (false);

    // No preset: the editor closes and says why.
    b.presetCaption.showEditor();
    EXPECT_EQ (b.statusText, "NO PRESET LOADED -- SAVE AS FIRST");
    pumpMessages();
    EXPECT_FALSE (b.presetCaption.isBeingEdited());

    const auto files = makePresets ({ "A", "B" });
    ASSERT_TRUE (b.loadPresetAt (0));

    // RENAME... of the menu opens the editor on the preset's name.
    clickCaption (b);
    ASSERT_TRUE (fake.chooseMenuItem ("RENAME..."));
    auto* textEditor = b.presetCaption.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    EXPECT_EQ (textEditor->getText(), "A");

    // A name in use is refused and the caption comes back.
    textEditor->setText ("B");
    b.presetCaption.hideEditor (false);
    EXPECT_EQ (b.statusText, "NAME ALREADY USED");
    EXPECT_EQ (b.presetCaption.getText(), "01  A");
    EXPECT_TRUE (files[0].existsAsFile());

    b.presetCaption.showEditor();
    textEditor = b.presetCaption.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    textEditor->setText ("Zed kit");
    b.presetCaption.hideEditor (false);
    EXPECT_EQ (editor->statusText, "RENAMED: ZED KIT");
    EXPECT_EQ (processor->currentPresetFile, VeldoAudioProcessor::userFolder().getChildFile ("Zed kit.xml"));
    EXPECT_FALSE (files[0].exists());
    EXPECT_EQ (b.presetCaption.getText(), "02  ZED KIT");
}
