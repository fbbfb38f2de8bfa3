// The preset browser's dialogs and menu on a real display: Save as, Delete
// preset and Tidy up entered asynchronously and answered with their buttons
// and keys, the star rows in a shown menu, and how the dialogs and rows draw.

#include "PresetBrowserTestSupport.h"

#include "ui/LigneEtoile.h"
#include "ui/LookFenetre.h"
#include "ui/perso/Palette.h"

#include "PanelTestSupport.h"

using namespace veldo;
using namespace veldo::test;
using veldo::ui::LigneEtoile;
using veldo::ui::LookFenetre;
using veldo::ui::PresetBrowser;

namespace
{
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

// Searches depth first, because a menu's rows sit some levels below the host. The name must match
// in full, number and double space included. The pointer belongs to the menu and dies with it;
// null also serves as the sign that the menu has closed.
LigneEtoile* rowNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* row = dynamic_cast<LigneEtoile*> (child); row != nullptr && row->name == name)
            return row;
        if (auto* deeper = rowNamed (*child, name))
            return deeper;
    }
    return nullptr;
}

// The freedesktop trash keeps the files themselves in Trash/files under XDG_DATA_HOME. The
// variable is read on each call and has to be set to an absolute path beforehand.
juce::File trashed (const juce::String& name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash").getChildFile ("files").getChildFile (name);
}
} // namespace

TEST_F (PresetBrowserTest, SaveAsRoundTripThroughTheDialog)
{
    const auto files = makePresets ({ "A" });
    ASSERT_TRUE (browser->loadPresetAt (0));

    browser->doSaveAs();
    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save as");
    EXPECT_EQ (&dialog->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&ui::lookFenetre()));
    EXPECT_EQ (dialog->getNumButtons(), 2);
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "A"); // the loaded preset's name
    EXPECT_FALSE (dialog->getTextEditor ("name")->getPasswordCharacter() != 0);

    // Drawn before any answer, since answering takes the dialog away.
    writeSnapshot (snapshotOf (*dialog), "preset-save-as.png");

    // Escape answers Cancel: nothing saved, nothing said.
    statuses.clear();
    // The call goes through Component, where keyPressed is public; virtual dispatch still reaches
    // the dialog's own handler.
    EXPECT_TRUE (static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The answer travels through the message loop, so the dialog's end and any status can only be
    // checked after pumping.
    pumpMessages (100);
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_TRUE (statuses.empty());

    // A click on Save with a new name.
    browser->doSaveAs();
    // Each doSaveAs makes a new dialog, so the pointer has to be fetched again; the old one is
    // dangling by now.
    dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Dub kit");
    auto* save = buttonNamed (*dialog, "Save");
    ASSERT_NE (save, nullptr);
    EXPECT_EQ (save->getHeight(), 26);
    // triggerClick only posts the click. Nothing has been saved until the messages are pumped.
    save->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_EQ (lastStatus(), "SAVED: Dub kit");
    // The saved file becomes the current preset, which matters for the next step: "A" is from now
    // on another preset's name.
    EXPECT_EQ (processor->currentPresetFile, user.getChildFile ("Dub kit.xml"));

    // Return answers Save; a name already used by another preset is refused.
    browser->doSaveAs();
    dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("A");
    EXPECT_TRUE (static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages (100);
    EXPECT_EQ (lastStatus(), "NAME ALREADY USED");

    // SAVE without a preset goes to the bar's Save as, which opens the dialog.
    processor->currentPresetFile = juce::File();
    // With this seam empty the request is no longer handed to the test, and the real dialog opens.
    browser->seams.onSaveAs = nullptr;
    browser->save();
    dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    // Without a loaded preset there is no name to offer, so the field starts empty.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "");

    // The browser goes while the dialog is open: the answer reaches nothing.
    browser.reset();
    statuses.clear();
    // The dialog outlives the browser, and its pointer is used here after the reset. Its callback
    // therefore must not touch the browser without knowing that it still exists.
    buttonNamed (*dialog, "Save")->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (shownDialog(), nullptr);
    EXPECT_TRUE (statuses.empty());
}

TEST_F (PresetBrowserTest, DeleteMovesTheFileTheDialogShowedAfterTheFolderChanged)
{
    const auto files = makePresets ({ "A", "B", "C" });
    browser->demanderSuppression (1); // B
    // Open menus are dismissed at once, within the call, while the dialog waits for the next
    // message.
    EXPECT_EQ (menuDismissals, 1);
    EXPECT_EQ (shownDialog(), nullptr); // posted, not shown yet
    pumpMessages();

    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Delete preset");
    // Checks the text builder on B's file directly; the shown dialog's own text isn't read.
    EXPECT_EQ (PresetBrowser::deleteMessage (files[1]), "Delete \"B\" ?\n(moved to the Trash)");
    ASSERT_NE (buttonNamed (*dialog, "Cancel"), nullptr);

    // Another preset arrives before B while the dialog is open: index 1 is
    // now "AA", but the dialog named B.
    ASSERT_TRUE (files[0].copyFileTo (user.getChildFile ("AA.xml")));
    browser->presetListValid = false;
    // The flag has to be cleared first so that the sync takes in the copied file. The list goes
    // from A, B, C to A, AA, B, C.
    browser->syncPresetList();
    ASSERT_EQ (browser->presetList[1], user.getChildFile ("AA.xml"));

    buttonNamed (*dialog, "Delete")->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (lastStatus(), "MOVED TO THE TRASH: B");
    // The request started with index 1 but acts on the file it stood for then. Looking the index
    // up again at the answer would have trashed AA.
    EXPECT_FALSE (files[1].exists());
    EXPECT_TRUE (trashed ("B.xml").existsAsFile());
    EXPECT_TRUE (user.getChildFile ("AA.xml").existsAsFile());

    // Cancel moves nothing; an index outside the list asks nothing.
    browser->demanderSuppression (0);
    pumpMessages();
    dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    // Cleared only once the dialog is open, so the check below covers what Cancel itself does.
    statuses.clear();
    buttonNamed (*dialog, "Cancel")->triggerClick();
    pumpMessages (100);
    EXPECT_TRUE (statuses.empty());
    EXPECT_TRUE (files[0].existsAsFile());

    browser->demanderSuppression (9);
    // Pumped although nothing should come: a dialog is posted, so checking at once would pass even
    // if one were on its way.
    pumpMessages();
    EXPECT_EQ (shownDialog(), nullptr);
}

TEST_F (PresetBrowserTest, TidyRoundTripThroughTheDialog)
{
    const auto files = makePresets ({ "A", "B", "C" });
    // One favourite out of three leaves two to move, and the button's label carries that count.
    processor->toggleFavouritePreset (files[2]);

    browser->demanderRangement();
    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Tidy up");
    ASSERT_NE (buttonNamed (*dialog, "Cancel"), nullptr);
    auto* move = buttonNamed (*dialog, "Move 2 to Trash");
    ASSERT_NE (move, nullptr);
    writeSnapshot (snapshotOf (*dialog), "preset-tidy-up.png");

    move->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (lastStatus(), "2 PRESETS MOVED TO THE TRASH -- THE FAVOURITES STAY");
    EXPECT_TRUE (trashed ("A.xml").existsAsFile());
    EXPECT_TRUE (trashed ("B.xml").existsAsFile());
    EXPECT_TRUE (files[2].existsAsFile());

    ASSERT_TRUE (files[2].copyFileTo (user.getChildFile ("D.xml")));
    // The copy of C brings the favourite mark along, so this toggle takes it off D instead of
    // setting it. That leaves D as the one preset to move, hence "Move 1 to Trash" below.
    processor->toggleFavouritePreset (user.getChildFile ("D.xml"));
    browser->demanderRangement();
    dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (buttonNamed (*dialog, "Move 1 to Trash"), nullptr);
    EXPECT_TRUE (static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pumpMessages (100);
    EXPECT_TRUE (user.getChildFile ("D.xml").existsAsFile());
}

TEST_F (PresetBrowserTest, DialogsDrawADarkBoxWithALightDoubleOutline)
{
    const auto files = makePresets ({ "A" });
    // The dialog is built but never shown, and the test owns it. Drawing it needs no answer and no
    // message loop.
    auto dialog = browser->makeDeleteDialog (files[0]);
    // A fixed size makes the pixel positions below known: row 70 is halfway down, clear of the
    // corners, so it crosses only the left edge's lines.
    dialog->setSize (300, 140);
    const auto image = snapshotOf (*dialog);
    writeSnapshot (image, "preset-delete.png");

    // The outer line sits on the half pixel: it shares pixels 0 and 1.
    const auto half = LookFenetre::dark.interpolatedWith (LookFenetre::light, 0.5f);
    // A one-pixel line centred on the border between two pixels covers half of each, so both show
    // an even mix of dark and light. The wider tolerance of 12 leaves room for rounding in the
    // blend.
    EXPECT_TRUE (pixelNear (image, 0, 70, half, 12));
    EXPECT_TRUE (pixelNear (image, 1, 70, half, 12));
    EXPECT_TRUE (pixelNear (image, 2, 70, LookFenetre::dark));
    // The inner line is much fainter here: one eighth light over dark at pixel 4. Pixel 2 is plain
    // dark, which shows that the two lines are separate.
    EXPECT_TRUE (pixelNear (image, 4, 70, LookFenetre::dark.interpolatedWith (LookFenetre::light, 0.125f), 12));
    EXPECT_TRUE (pixelNear (image, 150, 8, LookFenetre::dark));

    // Buttons: an outline, filled light while down with dark text.
    auto& look = ui::lookFenetre();
    juce::TextButton button ("Delete");
    button.setSize (80, 26);
    juce::Image face (juce::Image::ARGB, 80, 26, true);
    {
        // The inner scope ends the Graphics before the image is read, so that all drawing has
        // reached the pixels.
        juce::Graphics g (face);
        // The last two flags are highlighted and down: this is a pressed button without hover.
        look.drawButtonBackground (g, button, {}, false, true);
    }
    // The centre can be sampled although the button has a label, because this call draws the
    // background only.
    EXPECT_TRUE (pixelNear (face, 40, 13, LookFenetre::light));
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 26);
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowFont().getHeight(), 13.0f);
    EXPECT_TRUE (look.getAlertWindowFont().isBold());
}

TEST_F (PresetBrowserTest, StarRowsDrawTheirStateAndSplitTheirClicks)
{
    // The flags are favourite and current, in that order; both are on so that star and dot are
    // drawn.
    LigneEtoile row ("03  C", true, true);
    int ideal = 0, height = 0;
    row.getIdealSize (ideal, height);
    EXPECT_EQ (height, 24);
    // The row asks for its text's width plus 90 pixels, which leaves room for the star on the left
    // and the dot on the right.
    EXPECT_EQ (ideal, LigneEtoile::rowFont().getStringWidth ("03  C") + 90);

    row.setSize (200, 24);
    bool lit = true;
    // Captures lit by reference, so changing the variable switches the same row between its two
    // looks with no other call.
    row.isHighlighted = [&lit]
    { return lit; };
    auto image = snapshotOf (row);
    // This pixel lies above the star and the text, so it shows the background alone: light when
    // highlighted, fully transparent when not.
    EXPECT_TRUE (pixelNear (image, 6, 2, LigneEtoile::light));
    EXPECT_TRUE (pixelNear (image, 15, 12, ui::paletteAccent, 40)); // the filled star
    EXPECT_TRUE (pixelNear (image, 200 - 15, 12, LigneEtoile::dark, 40)); // the current dot
    lit = false;
    image = snapshotOf (row);
    // The dot takes the opposite tone of its background: dark on the lit row, light on the unlit
    // one.
    EXPECT_TRUE (pixelNear (image, 200 - 15, 12, LigneEtoile::light, 40));
    EXPECT_EQ (image.getPixelAt (6, 2).getAlpha(), 0);

    // The star zone flips the star; a right-button release asks to delete.
    std::vector<bool> stars;
    int rightClicks = 0;
    row.onStar = [&stars] (bool on)
    { stars.push_back (on); };
    row.onRightClick = [&rightClicks]
    { ++rightClicks; };
    row.mouseUp (mouseEventAt (row, { 10.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier));
    // The callback receives the new state, not the old one: the row began as a favourite, so the
    // first click reports false.
    EXPECT_EQ (stars, std::vector<bool> { false });
    EXPECT_FALSE (row.favourite);
    row.mouseUp (mouseEventAt (row, { 120.0f, 12.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rightClicks, 1);
    // The right-button release has left the star alone.
    EXPECT_EQ (stars.size(), 1u);
}

TEST_F (PresetBrowserTest, AShownMenuKeepsOpenOnAStarAndLoadsOnTheName)
{
    const auto files = makePresets ({ "A", "B" });
    // The menu opens inside a focused window of the program, so that no
    // change of window focus closes it (a menu closes when the program has
    // no focus left).
    juce::Component host;
    host.setWantsKeyboardFocus (true);
    host.setBounds (100, 100, 500, 400);
    host.addToDesktop (0);
    host.setVisible (true);
    // Focus is granted by the window system in its own time, so this asks again up to 40 times at
    // 25 ms, about a second in all, and stops as soon as it arrives.
    for (int i = 0; i < 40 && !host.hasKeyboardFocus (true); ++i)
    {
        host.grabKeyboardFocus();
        pumpMessages (25);
    }
    ASSERT_TRUE (host.hasKeyboardFocus (true));

    int results = 0;
    // Replaces the options the browser passes with ones that place the menu inside the host. The
    // rows then become descendants of the host, where rowNamed can find them. The browser's own
    // callback still runs, after the count.
    browser->seams.showMenu = [&results, &host] (juce::PopupMenu menu, juce::PopupMenu::Options, std::function<void (int)> result)
    {
        // The target area has to be in screen coordinates, so the local rectangle is converted
        // from the host's.
        const auto options = juce::PopupMenu::Options().withParentComponent (&host).withTargetScreenArea (host.localAreaToGlobal (juce::Rectangle<int> (20, 20, 100, 20)));
        // JUCE runs this callback once when the menu closes, whatever closed it, so results counts
        // closed menus and an unchanged count means the menu is still open.
        menu.showMenuAsync (options, [&results, result] (int chosen)
            {
                ++results;
                result (chosen); });
    };

    browser->ouvrirMenuPreset();
    pumpMessages();
    auto findRow = [&host] (const juce::String& name)
    { return rowNamed (host, name); };

    auto* rowB = findRow ("02  B");
    ASSERT_NE (rowB, nullptr);
    writeSnapshot (snapshotOf (host), "preset-menu.png");
    ASSERT_EQ (results, 0);
    // Waits with no input at all to show that the menu doesn't close by itself; the closing below
    // can then be put down to the click.
    pumpMessages (300);
    ASSERT_EQ (results, 0);
    rowB->mouseUp (mouseEventAt (*rowB, { 10.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier));
    pumpMessages();
    EXPECT_EQ (lastStatus(), "FAVOURITE: B");
    EXPECT_EQ (results, 0); // still open
    // The very same row object is still there: a star click doesn't rebuild the menu, so rowB may
    // be used again.
    ASSERT_EQ (findRow ("02  B"), rowB);

    // x = 60 is past the star zone, so this release picks the row and loads its preset.
    rowB->mouseUp (mouseEventAt (*rowB, { 60.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier));
    pumpMessages();
    EXPECT_EQ (results, 1);
    EXPECT_EQ (lastStatus(), "PRESET B  -- SOUNDS + PATTERNS, THE WHOLE STATE");
    EXPECT_EQ (processor->currentPresetFile, files[1]);

    // A right-click closes the menu and asks to delete that row's preset.
    browser->seams.dismissMenus = nullptr;
    // The dismissal seam was cleared just above, so the browser now closes the real menu and not a
    // counter in the test.
    browser->ouvrirMenuPreset();
    pumpMessages();
    auto* rowA = findRow ("01  A");
    ASSERT_NE (rowA, nullptr);
    rowA->mouseUp (mouseEventAt (*rowA, { 60.0f, 12.0f }, juce::ModifierKeys::rightButtonModifier));
    pumpMessages();
    EXPECT_EQ (results, 2);
    // The rows went with the menu, so rowA must not be used from here on.
    EXPECT_EQ (findRow ("01  A"), nullptr);
    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Delete preset");
    buttonNamed (*dialog, "Delete")->triggerClick();
    pumpMessages (100);
    EXPECT_EQ (lastStatus(), "MOVED TO THE TRASH: A");
    EXPECT_TRUE (trashed ("A.xml").existsAsFile());
}
