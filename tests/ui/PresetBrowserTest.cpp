// The preset browser without dialogs: the list and its cache, the captions,
// stepping with the bar's buttons and the arrow keys, RELOAD, the menu as
// data and its results, and the favourite flags' cache.

#include "PresetBrowserTestSupport.h"

#include "model/PresetLibrary.h"
#include "ui/LigneEtoile.h"
#include "ui/perso/Palette.h"

#include <thread>

using namespace veldo;
using namespace veldo::test;
using veldo::ui::LigneEtoile;
using veldo::ui::PresetBrowser;
using veldo::ui::PresetMenuEntry;

namespace
{
constexpr const char* whole = "  -- SOUNDS + PATTERNS, THE WHOLE STATE";
constexpr const char* rest = "  -- THE REST IS UNTOUCHED";

struct MenuRow
{
    int id = 0;
    bool separator = false;
    bool enabled = true;
    juce::String text;
    LigneEtoile* star = nullptr;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.isSeparator, item.isEnabled, item.text, dynamic_cast<LigneEtoile*> (item.customComponent.get()) });
    }
    return rows;
}
} // namespace

TEST_F (PresetBrowserTest, TheListFollowsTheFolderToTheMillisecond)
{
    browser->syncPresetList();
    EXPECT_TRUE (browser->presetList.isEmpty());
    EXPECT_TRUE (browser->presetListValid);

    const auto files = makePresets ({ "A", "B" });
    browser->syncPresetList();
    ASSERT_EQ (browser->presetList.size(), 2);
    EXPECT_EQ (browser->presetListStamp, PresetBrowser::folderStamp (user));

    // A preset written in the same second as the last reading still shows:
    // the folder's time is compared in milliseconds.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    ASSERT_TRUE (files[0].copyFileTo (user.getChildFile ("C.xml")));
    browser->syncPresetList();
    EXPECT_EQ (browser->presetList.size(), 3);

    // Nothing changed: the list stays as read, even when the folder holds
    // more than the list (only a new folder time or the flag re-read it).
    browser->presetList.clear();
    browser->syncPresetList();
    EXPECT_TRUE (browser->presetList.isEmpty());
    browser->presetListValid = false;
    browser->syncPresetList();
    EXPECT_EQ (browser->presetList.size(), 3);
}

TEST_F (PresetBrowserTest, ButtonsStepInFolderOrderAndTellWrapsAndFailures)
{
    browser->stepPreset (1);
    EXPECT_EQ (lastStatus(), "NO PRESETS");

    const auto files = makePresets ({ "A", "B", "C" });
    browser->currentPresetLabel();
    EXPECT_EQ (presetCaption.getText(), "--  NONE");

    // None loaded: > takes the first, < the last, neither wraps.
    browser->stepPreset (1);
    EXPECT_EQ (lastStatus(), juce::String ("PRESET A") + whole);
    EXPECT_EQ (processor->currentPresetFile, files[0]);
    EXPECT_EQ (presetCaption.getText(), "01  A");

    processor->currentPresetFile = juce::File();
    browser->stepPreset (-1);
    EXPECT_EQ (lastStatus(), juce::String ("PRESET C") + whole);
    EXPECT_EQ (presetCaption.getText(), "03  C");

    browser->stepPreset (1);
    EXPECT_EQ (lastStatus(), juce::String ("PRESET A  (WRAPPED)") + whole);
    browser->stepPreset (-1);
    EXPECT_EQ (lastStatus(), juce::String ("PRESET C  (WRAPPED)") + whole);

    // A file that is no preset: the loaded one stays.
    ASSERT_TRUE (files[0].replaceWithText ("not xml"));
    browser->stepPreset (1);
    EXPECT_EQ (lastStatus(), "LOAD FAILED");
    EXPECT_EQ (processor->currentPresetFile, files[2]);

    EXPECT_FALSE (browser->loadPresetAt (3));
    EXPECT_EQ (lastStatus(), "NO SUCH PRESET");
    EXPECT_FALSE (browser->loadPresetAt (0));
    EXPECT_EQ (lastStatus(), "LOAD FAILED");
    EXPECT_TRUE (browser->loadPresetAt (1));
    EXPECT_EQ (lastStatus(), juce::String ("PRESET B") + whole);
}

TEST_F (PresetBrowserTest, ArrowKeysWalkFavouritesFirstAndKeepTheirOwnPositions)
{
    const auto files = makePresets ({ "A", "B", "C" });
    ASSERT_TRUE (processor->toggleFavouritePreset (files[2])); // menu order: C, A, B
    auto& positions = processor->presetStepPositions;

    positions[0] = 2; // the kit position on C
    browser->stepPresetWithScope (kPresetLoadKit, 1);
    EXPECT_EQ (lastStatus(), juce::String ("KIT A") + rest);
    EXPECT_EQ (positions[0].load(), 0); // stored back as the folder index of A

    browser->stepPresetWithScope (kPresetLoadKit, 1);
    EXPECT_EQ (lastStatus(), juce::String ("KIT B") + rest);
    browser->stepPresetWithScope (kPresetLoadKit, 1);
    EXPECT_EQ (lastStatus(), juce::String ("KIT C  (WRAPPED)") + rest);
    EXPECT_EQ (positions[0].load(), 2);

    // Patterns have their own position; one out of range counts as the first
    // of the menu.
    positions[1] = 99;
    browser->stepPresetWithScope (kPresetLoadPatterns, -1);
    EXPECT_EQ (lastStatus(), juce::String ("PATTERN B  (WRAPPED)") + rest);
    EXPECT_EQ (positions[1].load(), 1);

    // The buttons and the menu load whole presets without moving the keys'
    // positions.
    browser->stepPreset (1);
    browser->loadPresetAt (0);
    EXPECT_EQ (positions[0].load(), 2);
    EXPECT_EQ (positions[1].load(), 1);
    browser->stepPresetWithScope (kPresetLoadKit, 1);
    EXPECT_EQ (lastStatus(), juce::String ("KIT A") + rest);

    // The whole scope starts from the loaded preset and moves both.
    processor->loadPresetFile (files[2], kPresetLoadWhole);
    browser->stepPresetWithScope (kPresetLoadWhole, 1);
    EXPECT_EQ (lastStatus(), juce::String ("PRESET A") + whole);
    EXPECT_EQ (positions[0].load(), 0);
    EXPECT_EQ (positions[1].load(), 0);

    browser->presetListValid = false;
    for (const auto& f : files)
        f.deleteFile();
    browser->stepPresetWithScope (kPresetLoadKit, 1);
    EXPECT_EQ (lastStatus(), "NO PRESETS");
}

TEST_F (PresetBrowserTest, ReloadTellsWhatItReloaded)
{
    browser->reloadPreset();
    EXPECT_EQ (lastStatus(), "NOTHING TO RELOAD -- NO PRESET LOADED OR SAVED YET");

    const auto files = makePresets ({ "A" });
    ASSERT_TRUE (processor->loadPresetFile (files[0], kPresetLoadWhole));
    const std::pair<int, const char*> scopes[] = { { 0, "  -- SOUNDS + PATTERNS" }, { 1, "  -- KIT ONLY" }, { 2, "  -- PATTERNS ONLY" }, { 7, "  -- SOUNDS + PATTERNS" } };
    for (const auto& [scope, suffix] : scopes)
    {
        processor->reloadScope = scope;
        browser->reloadPreset();
        EXPECT_EQ (lastStatus(), juce::String ("RELOADED: A") + suffix + "  -- UNDO BRINGS BACK WHAT WAS DISCARDED") << scope;
    }

    ASSERT_TRUE (files[0].replaceWithText ("<nope/>"));
    browser->reloadPreset();
    EXPECT_EQ (lastStatus(), "RELOAD FAILED");
}

TEST_F (PresetBrowserTest, CaptionsShowNumbersNamesAndTheWaitingPattern)
{
    // 105 presets: numbers have two digits, three from 100 on.
    const auto files = makePresets ({ "deep kit" });
    for (int i = 2; i <= 105; ++i)
        ASSERT_TRUE (files[0].copyFileTo (user.getChildFile ("p" + juce::String (i).paddedLeft ('0', 3) + ".xml")));
    browser->syncPresetList();
    ASSERT_EQ (browser->presetList.size(), 105);
    EXPECT_EQ (PresetBrowser::presetNumber (6), "07");
    EXPECT_EQ (PresetBrowser::presetNumber (99), "100");

    processor->currentPresetFile = browser->presetList[0];
    browser->currentPresetLabel();
    EXPECT_EQ (presetCaption.getText(), "01  DEEP KIT");
    processor->currentPresetFile = browser->presetList[104];
    browser->currentPresetLabel();
    EXPECT_EQ (presetCaption.getText(), "105  P105");

    // While the caption is edited it is left alone.
    presetCaption.showEditor();
    processor->currentPresetFile = juce::File();
    browser->currentPresetLabel();
    EXPECT_EQ (presetCaption.getText(), "105  P105");
    presetCaption.hideEditor (true);
    browser->currentPresetLabel();
    EXPECT_EQ (presetCaption.getText(), "--  NONE");

    // The stopped transport sits in the blink phase: the waiting pattern
    // shows in the text colour, otherwise the current one in the accent.
    ASSERT_TRUE (processor->isBlinkPhaseOn());
    processor->currentPattern = 0;
    processor->pendingPattern = 21;
    browser->currentPresetLabel();
    EXPECT_EQ (patternCaption.getText(), patternName (21));
    EXPECT_EQ (patternCaption.findColour (juce::Label::textColourId), ui::paletteText);
    processor->pendingPattern = -1;
    browser->currentPresetLabel();
    EXPECT_EQ (patternCaption.getText(), patternName (0));
    EXPECT_EQ (patternCaption.findColour (juce::Label::textColourId), ui::paletteAccent);
}

TEST_F (PresetBrowserTest, TheMenuListsFavouritesFirstWithOneSeparatorBeforeTheOthers)
{
    const auto files = makePresets ({ "A", "B", "C" });
    processor->toggleFavouritePreset (files[2]);
    processor->currentPresetFile = files[0];

    const auto entries = browser->buildPresetMenuEntries();
    ASSERT_EQ (entries.size(), 7u);
    EXPECT_EQ (entries[2].label, "* 03  C");
    EXPECT_EQ (entries[2].presetIndex, 2);
    EXPECT_TRUE (entries[2].favourite);
    EXPECT_EQ (entries[3].label, "   01  A");
    EXPECT_EQ (entries[4].label, "   02  B");

    browser->ouvrirMenuPreset();
    ASSERT_EQ (menus.size(), 1u);
    const auto rows = rowsOf (menus.back().menu);

    // NEW PRESET 1, RENAME... 2 (enabled: a preset is loaded), separator,
    // the favourite, one separator, the others, IMPORT, separator, TIDY UP.
    ASSERT_EQ (rows.size(), 10u);
    EXPECT_EQ (rows[0].id, 1);
    EXPECT_EQ (rows[0].text, "NEW PRESET");
    EXPECT_EQ (rows[1].id, 2);
    EXPECT_EQ (rows[1].text, "RENAME...");
    EXPECT_TRUE (rows[1].enabled);
    EXPECT_TRUE (rows[2].separator);
    ASSERT_NE (rows[3].star, nullptr);
    EXPECT_EQ (rows[3].id, 3);
    EXPECT_EQ (rows[3].star->name, "03  C");
    EXPECT_TRUE (rows[3].star->favourite);
    EXPECT_FALSE (rows[3].star->current);
    EXPECT_TRUE (rows[4].separator);
    ASSERT_NE (rows[5].star, nullptr);
    EXPECT_EQ (rows[5].star->name, "01  A");
    EXPECT_FALSE (rows[5].star->favourite);
    EXPECT_TRUE (rows[5].star->current);
    ASSERT_NE (rows[6].star, nullptr);
    EXPECT_EQ (rows[6].id, 5);
    EXPECT_EQ (rows[7].id, 6);
    EXPECT_EQ (rows[7].text, "IMPORT PRESETS...");
    EXPECT_TRUE (rows[8].separator);
    EXPECT_EQ (rows[9].id, 7);
    EXPECT_EQ (rows[9].text, "TIDY UP: NON-FAVOURITES TO THE TRASH...");

    // Only one kind of row: no separator among them; RENAME greyed without
    // a preset.
    processor->toggleFavouritePreset (files[2]);
    processor->currentPresetFile = juce::File();
    browser->ouvrirMenuPreset();
    const auto plain = rowsOf (menus.back().menu);
    ASSERT_EQ (plain.size(), 9u);
    EXPECT_FALSE (plain[1].enabled);
    for (int i = 3; i <= 5; ++i)
        EXPECT_NE (plain[(size_t) i].star, nullptr) << i;
    EXPECT_EQ (plain[6].text, "IMPORT PRESETS...");
}

TEST_F (PresetBrowserTest, MenuResultsAndStarsActOnTheirRows)
{
    const auto files = makePresets ({ "A", "B", "C" });
    browser->ouvrirMenuPreset();
    auto shown = std::move (menus.back());
    menus.clear();

    // Out of range and dismissed results do nothing.
    for (const int result : { 0, -1, 7, 99 })
        shown.result (result);
    EXPECT_TRUE (statuses.empty());

    shown.result (4); // the second row: B
    EXPECT_EQ (lastStatus(), juce::String ("PRESET B") + whole);
    EXPECT_EQ (processor->currentPresetFile, files[1]);

    shown.result (1);
    EXPECT_EQ (lastStatus(), "NEW PRESET -- SAVE ASKS FOR A NAME, UNDO BRINGS BACK WHAT WAS THERE");
    EXPECT_EQ (presetCaption.getText(), "--  NONE");

    shown.result (6);
    ASSERT_EQ (choosers.size(), 1u);

    // The star toggles the file's flag, with the row's own index.
    const auto rows = rowsOf (shown.menu);
    ASSERT_NE (rows[5].star, nullptr);
    ASSERT_TRUE (static_cast<bool> (rows[5].star->onStar));
    rows[5].star->onStar (true);
    EXPECT_EQ (lastStatus(), "FAVOURITE: C");
    EXPECT_TRUE (VeldoAudioProcessor::isFavouritePreset (files[2]));
    rows[5].star->onStar (false);
    EXPECT_EQ (lastStatus(), "NOT A FAVOURITE ANY MORE: C");
    EXPECT_FALSE (browser->toggleFavouriteAt (3));

    // A right-click closes the menus before it asks.
    rows[3].star->onRightClick();
    EXPECT_EQ (menuDismissals, 1);

    // The results reach nothing once the browser is gone.
    browser.reset();
    statuses.clear();
    shown.result (4);
    rows[5].star->onStar (true);
    EXPECT_TRUE (statuses.empty());
}

TEST_F (PresetBrowserTest, FavouriteFlagsAreReadOnlyFromFilesThatChanged)
{
    const auto files = makePresets ({ "A", "B", "C" });
    int reads = 0;
    browser->favouriteCache.readFlag = [&reads] (const juce::File& f)
    {
        ++reads;
        return VeldoAudioProcessor::isFavouritePreset (f);
    };

    browser->buildPresetMenuEntries();
    EXPECT_EQ (reads, 3);
    browser->buildPresetMenuEntries();
    browser->stepPresetWithScope (kPresetLoadKit, 1);
    EXPECT_EQ (reads, 3); // nothing changed: nothing read

    // Starring from the menu records the new flag without reading.
    browser->toggleFavouriteAt (1);
    auto entries = browser->buildPresetMenuEntries();
    EXPECT_EQ (reads, 3);
    EXPECT_EQ (entries[2].label, "* 02  B");

    // Another program rewriting a file: that file is read again.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    processor->toggleFavouritePreset (files[0]);
    entries = browser->buildPresetMenuEntries();
    EXPECT_EQ (reads, 4);
    EXPECT_EQ (entries[2].label, "* 01  A");
    EXPECT_EQ (entries[3].label, "* 02  B");
}
