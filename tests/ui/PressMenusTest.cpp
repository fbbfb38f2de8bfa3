// The press menus of the panel read as tables (track, step, page and pattern
// menus, their clip section and learn sections) and what their choices do,
// and the machine chooser by family and by track category.

#include "MenuWalk.h"
#include "PanelTestSupport.h"

#include "machines/MachineCatalogue.h"

#include <map>

namespace
{

using namespace veldo::test;
using ClipKind = VeldoAudioProcessor::ClipKind;

// Answers the newest recorded menu as if the user had picked id. The entry is taken off the list
// before its callback runs, so a callback that opens another menu finds the list consistent.
// ASSERT_FALSE leaves this helper, not the calling test, when no menu is waiting.
void choose (FakeSystem& fake, int id)
{
    ASSERT_FALSE (fake.menus.empty());
    auto shown = std::move (fake.menus.back());
    fake.menus.pop_back();
    shown.result (id);
}

// Looks up the playing pattern at each call and returns a reference into the processor's own bank.
// Reads through it see later edits, but a kept reference stays with the pattern that was current
// when it was taken.
veldo::PatternTrack& currentTrack (VeldoAudioProcessor& p, int track)
{
    return p.patternBank[(size_t) p.currentPatternIndex()].tracks[(size_t) track];
}

// The plain juce::String constructor expects ASCII, so literals with multi-byte characters have to
// pass through CharPointer_UTF8 to be decoded correctly.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

} // namespace

// Tracks count from 0 in the code and from 1 in the texts: index 8 reads as track 9. The control
// name has to be set before the menu is opened, because opening consumes it.
TEST_F (PanelTest, TrackMenuOfTheNinthPadCarriesItsMidiLearnButNoKeySection)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    p.selectedTrack.store (8);
    e.rightClickControl = "mute1";

    e.ouvrirMenuPresse (ClipKind::track, 8, { 50, 60 });
    EXPECT_TRUE (e.rightClickControl.isEmpty());
    ASSERT_EQ (fake.menus.size(), 1u);
    const auto& menu = fake.menus.back().menu;
    const auto texts = menuTexts (menu);
    const auto machine = juce::String (veldo::machineDef (p.trackMachine[8].load()).code);
    EXPECT_EQ (texts[0], "Machine: " + machine);
    EXPECT_EQ (texts[1], "Sample");
    EXPECT_EQ (texts[2], "Mute track 9");
    EXPECT_EQ (texts[3], "Learn MIDI note");
    EXPECT_EQ (texts[4], "Pattern  (1X, FWD)");
    // indexOf matches whole entries with their case, so it finds the section header and not "Mute
    // track 9". The checks around it are relative to this position, so items added between
    // "Pattern" and "Envelope" do not disturb them.
    const int clipHeader = texts.indexOf ("TRACK 9");
    ASSERT_GT (clipHeader, 4);
    EXPECT_EQ (texts[clipHeader - 1], "--");
    EXPECT_EQ (texts[clipHeader - 2], "Envelope  VOL");
    const auto tail = juce::StringArray (texts.begin() + clipHeader, texts.size() - clipHeader);
    EXPECT_EQ (tail, juce::StringArray ({ "TRACK 9", "Copy", "Paste", "Duplicate", "Clear", "Clear locks", "--", "MIDI", "Learn MIDI", "Forget MIDI", "MIDI learn mode (map one control after another)" }));

    // The clip items: fixed ids and key texts; Paste waits for a track in the clipboard.
    const auto lines = menuLines (menu);
    // Result and key text in menu order. The letters are appended as separate strings because a
    // hex escape takes every hex digit after it: a C directly behind \x98 would become part of the
    // escape.
    const std::vector<std::pair<int, juce::String>> clip { { 2, utf8 ("\xe2\x8c\x98") + "C" }, { 3, utf8 ("\xe2\x8c\x98") + "V" }, { 4, "" },
        { 5, utf8 ("\xe2\x8c\x98") + "X" }, { 6, utf8 ("\xe2\x87\xa7\xe2\x8c\xab") } };
    for (size_t i = 0; i < clip.size(); ++i)
    {
        const auto& line = lines[(size_t) clipHeader + 1 + i];
        EXPECT_EQ (line.id, clip[i].first) << line.text;
        EXPECT_EQ (line.keyText, clip[i].second) << line.text;
        // Nothing has been copied yet, so Paste (3) is the one clip item that must be disabled.
        EXPECT_EQ (line.enabled, line.id != 3) << line.text;
    }

    // Its learn items learn the pad; 701 there is the REV direction.
    choose (fake, SkinEditor::pressMenuMidiLearnId);
    // rightClickControl was already empty when the choice arrived, so the menu must have kept the
    // control's name from the moment it was opened.
    EXPECT_EQ (p.getMidiLearnTarget(), "mute1");
    EXPECT_EQ (e.statusText, "LEARN CH");

    // The first opening cleared the name, so it is set again for the second menu.
    e.rightClickControl = "mute1";
    e.ouvrirMenuPresse (ClipKind::track, 8, { 50, 60 });
    const auto* rev = menuItemWithId (fake.menus.back().menu, 701);
    ASSERT_NE (rev, nullptr);
    EXPECT_EQ (rev->text, "REV");
    choose (fake, 701);
    EXPECT_EQ (p.getTrackDirection (8), 1);

    // The page button is a button: its learn part has the KEY section too.
    e.rightClickControl = "barBtn";
    e.ouvrirMenuPresse (ClipKind::page, 0, { 1, 1 });
    EXPECT_NE (menuItemWithId (fake.menus.back().menu, 795), nullptr);
    EXPECT_NE (menuItemWithId (fake.menus.back().menu, SkinEditor::pressMenuMidiLearnId), nullptr);
    // Result 0 chooses nothing. Tests send it to take a menu they have finished reading off the
    // fake's list.
    choose (fake, 0);
}

// Pages hold 16 steps and a started page counts as a whole one. The test takes track 0 from 20
// steps to 16, 32 and 64, reopening the menu after each change because its items and ticks are
// built when it opens.
TEST_F (PanelTest, PageMenuAndEuclidFollowTheSelectedTracksLength)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // 20 steps need two pages: the first is full and the second holds 4 steps.
    currentTrack (p, 0).length = 20;

    e.ouvrirMenuPresse (ClipKind::page, 0, { 1, 1 });
    {
        const auto& menu = fake.menus.back().menu;
        EXPECT_EQ (menuTexts (menu), juce::StringArray ({ "Scale setup...", "Pages: 2", "Add page 3", "Add page 4", "Remove last page", "--", "PAGE 1", "Copy", "Paste", "Duplicate", "Clear", "Clear locks" }));
        // Adding pages returns 420 plus the new page count, so a two-page track offers 423 and
        // 424, and 430 removes the last page. Headers, separators and the "Pages" submenu itself
        // have no entry in this list of ids.
        EXPECT_EQ (menuIds (menu), std::vector<int> ({ 442, 423, 424, 430, 2, 3, 4, 5, 6 }));
        const auto* pages = subMenuTitled (menu, "Pages: 2");
        ASSERT_NE (pages, nullptr);
        EXPECT_EQ (menuTexts (*pages), juce::StringArray ({ "1 page (16 steps)", "2 pages (32 steps)", "3 pages (48 steps)", "4 pages (64 steps)", "--", "ALL TRACKS", "1 page", "2 pages", "3 pages", "4 pages" }));
        // 400 plus the count sets the selected track, 410 plus the count sets all tracks. A choice
        // of 402 thus means two pages for this track, and 414 means four pages for all sixteen.
        EXPECT_EQ (menuIds (*pages), std::vector<int> ({ 401, 402, 403, 404, 411, 412, 413, 414 }));
        for (const auto& line : menuLines (*pages))
            EXPECT_EQ (line.ticked, line.id == 402) << line.text; // the tracks' page counts differ
    }
    choose (fake, 0);

    e.ouvrirMenuPresse (ClipKind::track, 0, { 1, 1 });
    {
        const auto* pattern = subMenuTitled (fake.menus.back().menu, "Pattern  (1X, FWD)");
        ASSERT_NE (pattern, nullptr);
        const auto* euclid = subMenuTitled (*pattern, "Euclid");
        ASSERT_NE (euclid, nullptr);
        const auto lines = menuLines (*euclid);
        // The submenu stops at 16 hits even though the track has 20 steps; the number after the
        // slash is the track's real length.
        ASSERT_EQ (lines.size(), 16u);
        for (int h = 1; h <= 16; ++h)
        {
            EXPECT_EQ (lines[(size_t) h - 1].id, 710 + h);
            EXPECT_EQ (lines[(size_t) h - 1].text, juce::String (h) + " / 20");
        }
    }
    // 710 plus the hit count: 714 asks for 4 hits, which are then counted over the 20 steps in
    // use.
    choose (fake, 714);
    int hits = 0;
    for (int s = 0; s < 20; ++s)
        hits += currentTrack (p, 0).steps[(size_t) s].on;
    EXPECT_EQ (hits, 4);

    // A track of one page: no removal, three pages to add, all tracks alike.
    currentTrack (p, 0).length = 16;
    e.ouvrirMenuPresse (ClipKind::page, 0, { 1, 1 });
    {
        const auto& menu = fake.menus.back().menu;
        EXPECT_EQ (menuIds (menu), std::vector<int> ({ 442, 422, 423, 424, 2, 3, 4, 5, 6 }));
        // With all tracks at one page, the ALL TRACKS choice is ticked together with the track's
        // own. In the first menu the counts differed and just 402 was ticked.
        EXPECT_TRUE (menuItemWithId (menu, 411)->isTicked);
        EXPECT_TRUE (menuItemWithId (menu, 401)->isTicked);
    }
    choose (fake, 402);
    // Two pages give 2 x 16 = 32 steps, and the neighbouring track keeps its 16.
    EXPECT_EQ (currentTrack (p, 0).length, 32u);
    EXPECT_EQ (currentTrack (p, 1).length, 16u);
    e.ouvrirMenuPresse (ClipKind::page, 0, { 1, 1 });
    choose (fake, 414);
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (currentTrack (p, t).length, 64u) << t;

    // While the step keys pick patterns the page items are off and ignored.
    p.bankPickOn.store (true);
    e.ouvrirMenuPresse (ClipKind::page, 0, { 1, 1 });
    for (const int id : { 442, 401, 414, 430 })
        EXPECT_FALSE (menuItemWithId (fake.menus.back().menu, id)->isEnabled) << id;
    // A known status text is set first, so that an ignored choice can be told from one that
    // reports something.
    e.showStatus ("BEFORE", 45);
    // The callback is called directly, which gets past the greyed item. The result handler
    // therefore has to check the bank-pick state itself as well.
    choose (fake, 401);
    EXPECT_EQ (currentTrack (p, 0).length, 64u);
    EXPECT_EQ (e.statusText, "BEFORE");
    p.bankPickOn.store (false);

    // Scale setup opens the SCALE page; a page command on a track menu is ignored.
    e.ouvrirMenuPresse (ClipKind::page, 0, { 1, 1 });
    choose (fake, 442);
    EXPECT_TRUE (e.scalePageOpen);
    // A track menu has no item with result 401, so the handler is called directly with the track
    // kind.
    e.handlePressMenuResult (401, ClipKind::track, 0, e.addClipMenuItems (ClipKind::track, 0));
    EXPECT_EQ (currentTrack (p, 0).length, 64u);
}

// Paste depends on the kind of the clipboard's content and not on its index: a copy of track 2 can
// be pasted on track 5, but not on a step or a pattern.
TEST_F (PanelTest, PasteIsOfferedOnlyForTheKindTheClipboardHolds)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // Opens a menu, reads its Paste item and dismisses it again, leaving the fake's list as it
    // was. The state is read before choose, which destroys the menu holding the item. ASSERT
    // cannot be used in a lambda that returns a value, hence EXPECT with a null check.
    const auto pasteEnabled = [&] (ClipKind kind, int index)
    {
        e.ouvrirMenuPresse (kind, index, { 1, 1 });
        const auto* paste = menuItemWithId (fake.menus.back().menu, 3);
        EXPECT_NE (paste, nullptr);
        const bool enabled = paste != nullptr && paste->isEnabled;
        choose (fake, 0);
        return enabled;
    };

    for (const auto kind : { ClipKind::track, ClipKind::pattern, ClipKind::step, ClipKind::page })
        EXPECT_FALSE (pasteEnabled (kind, 0));

    e.ouvrirMenuPresse (ClipKind::track, 2, { 1, 1 });
    choose (fake, 2);
    EXPECT_EQ (p.clipboard.kind, ClipKind::track);
    // The expected text comes from copying the same track once more. This leaves the clipboard
    // holding track 2, so the checks below still apply.
    EXPECT_EQ (e.statusText, p.copyToClipboard (ClipKind::track, 2));
    EXPECT_TRUE (pasteEnabled (ClipKind::track, 5));
    EXPECT_FALSE (pasteEnabled (ClipKind::step, 0));
    EXPECT_FALSE (pasteEnabled (ClipKind::pattern, 0));

    // The pattern menu is titled by its pattern; Copy there copies it.
    e.ouvrirMenuPresse (ClipKind::pattern, 4, { 1, 1 });
    EXPECT_EQ (menuTexts (fake.menus.back().menu), juce::StringArray ({ "PATTERN A05", "Copy", "Paste", "Duplicate", "Clear", "Clear locks" }));
    choose (fake, 2);
    EXPECT_EQ (p.clipboard.kind, ClipKind::pattern);
    EXPECT_TRUE (pasteEnabled (ClipKind::pattern, 7));

    // A clip position beyond the list is ignored.
    e.showStatus ("BEFORE", 45);
    // The five clip items use results 2 to 6, so 7 is the first one past them.
    e.handlePressMenuResult (7, ClipKind::track, 0, e.addClipMenuItems (ClipKind::track, 0));
    EXPECT_EQ (e.statusText, "BEFORE");
}

// Step choices encode their value in the result. They apply to the clicked step alone, unless a
// multi-hold is active and its mask contains that step.
TEST_F (PanelTest, StepMenuSetsTheStepOrEveryStepOfAMultiHold)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    e.ouvrirMenuPresse (ClipKind::step, 2, { 1, 1 });
    {
        const auto& menu = fake.menus.back().menu;
        const auto texts = menuTexts (menu);
        EXPECT_EQ (juce::StringArray (texts.begin(), 8), juce::StringArray ({ "STEP 3", "Probability  100 %", "Condition  none", "Ratchet  x1", "Micro  0/24", "Accent", "Mute step", "--" }));
        const auto* probability = subMenuTitled (menu, "Probability  100 %");
        ASSERT_NE (probability, nullptr);
        // The result is 500 plus the percentage: 600 is 100 % and 510 is 10 %. Choosing 575 below
        // therefore stores 75.
        EXPECT_EQ (menuIds (*probability), std::vector<int> ({ 600, 590, 575, 566, 550, 533, 525, 510 }));
        EXPECT_TRUE (menuLines (*probability)[0].ticked);
        const auto* micro = subMenuTitled (menu, "Micro  0/24");
        ASSERT_NE (micro, nullptr);
        EXPECT_EQ (menuTexts (*micro), juce::StringArray ({ "-12/24", "-6/24", "-3/24", "-1/24", "0/24", "+1/24", "+3/24", "+6/24", "+12/24" }));
        // The result is 672 plus the shift, which keeps negative shifts positive as ids: 660 is
        // -12, 672 is 0 and 684 is +12.
        EXPECT_EQ (menuIds (*micro), std::vector<int> ({ 660, 666, 669, 671, 672, 673, 675, 678, 684 }));
        const auto* condition = subMenuTitled (menu, "Condition  none");
        ASSERT_NE (condition, nullptr);
        const auto conditions = menuTexts (*condition);
        EXPECT_EQ (conditions[0], "None");
        EXPECT_EQ (conditions.size(), 21); // None, 15 conditions and 5 separators
        EXPECT_EQ (menuIds (*subMenuTitled (menu, "Ratchet  x1")), std::vector<int> ({ 631, 632, 633, 634, 636, 638 }));
    }
    choose (fake, 575);
    // A reference to the live steps, used for the rest of the test. It stays right because the
    // test never changes the current pattern.
    const auto& steps = currentTrack (p, 0).steps;
    EXPECT_EQ (steps[2].probability, 75);
    EXPECT_TRUE (steps[2].on);
    EXPECT_TRUE (e.statusText.startsWith ("STEP 3"));

    // Opened again, the step shows what it holds.
    e.ouvrirMenuPresse (ClipKind::step, 2, { 1, 1 });
    EXPECT_NE (subMenuTitled (fake.menus.back().menu, "Probability  75 %"), nullptr);
    choose (fake, 678); // micro +6
    EXPECT_EQ (steps[2].micro, 6);
    e.ouvrirMenuPresse (ClipKind::step, 2, { 1, 1 });
    EXPECT_NE (subMenuTitled (fake.menus.back().menu, "Micro  +6/24"), nullptr);
    choose (fake, 0);

    // A multi-hold of keys 5 and 6, the right-clicked key among them.
    e.multiHold = true;
    // The mask has one bit per step counted from 0, so keys 5 and 6 are bits 4 and 5.
    e.heldStepMask = (1u << 4) | (1u << 5);
    e.ouvrirMenuPresse (ClipKind::step, 5, { 1, 1 });
    choose (fake, 650);
    EXPECT_TRUE (steps[4].accent);
    EXPECT_TRUE (steps[5].accent);
    // Step 3 was edited earlier but is not in the mask, so the accent must not reach it.
    EXPECT_FALSE (steps[2].accent);
    EXPECT_EQ (e.statusText, "2 STEPS SET");

    // A key outside the hold changes its step alone.
    e.ouvrirMenuPresse (ClipKind::step, 9, { 1, 1 });
    // The hold is still active here, but bit 9 is not in its mask. The mute goes to step index 9,
    // and the held steps keep theirs off.
    choose (fake, 651);
    EXPECT_TRUE (steps[9].mute);
    EXPECT_FALSE (steps[4].mute);
    EXPECT_FALSE (steps[5].mute);
}

// The chooser offers the same machines along several paths, and a machine's result is 200 plus its
// catalogue index on each of them. The menu is first read straight from its builder, without being
// shown.
TEST_F (PanelTest, MachineChooserListsEveryVisibleMachineByFamilyAndByCategory)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    const int current = p.trackMachine[0].load();
    const auto menu = e.addMachineMenuByFamily (0);

    const int own = veldo::trackCategoryOfTrack (0);
    // The track's own category comes first with a mark. The others follow in catalogue order,
    // indented by three spaces.
    juce::StringArray expectedTop { "By family", "SAMPLE", "--", utf8 ("\xe2\x98\x85 ") + veldo::trackCategoryName (own) };
    for (int c = 0; c < veldo::trackCategoryCount(); ++c)
        if (c != own)
            expectedTop.add (juce::String ("   ") + veldo::trackCategoryName (c));
    EXPECT_EQ (menuTexts (menu), expectedTop);

    // By family: the families in order, each machine once under its own code.
    const auto* byFamily = subMenuTitled (menu, "By family");
    ASSERT_NE (byFamily, nullptr);
    std::map<int, int> seen;
    // Starts below the first family index, so the strict comparison accepts family 0 and
    // afterwards rejects a repeated or misplaced family.
    int lastFamily = -1;
    for (const auto& familyLine : menuLines (*byFamily))
    {
        ASSERT_TRUE (familyLine.subMenu);
        const auto* family = subMenuTitled (*byFamily, familyLine.text);
        int f = 0;
        // Turns the submenu's title back into a family index. Ending at kFamilyCount means that no
        // family has this code, which the assertion below catches.
        while (f < veldo::kFamilyCount && familyLine.text != veldo::familyCodeClamped (f))
            ++f;
        ASSERT_LT (f, veldo::kFamilyCount) << familyLine.text;
        EXPECT_GT (f, lastFamily);
        lastFamily = f;
        for (const auto& line : menuLines (*family))
        {
            const int i = line.id - 200;
            // The range is checked before the index is used to look up a machine definition.
            ASSERT_TRUE (i >= 0 && i < veldo::machineCount()) << line.id;
            EXPECT_EQ ((int) veldo::machineDef (i).family, f);
            EXPECT_EQ (line.text, juce::String (veldo::machineDef (i).code));
            EXPECT_EQ (line.ticked, i == current);
            ++seen[i];
        }
    }
    // A machine never met in the menu reads as 0 from the map. Hidden machines must be at 0 and
    // visible ones at exactly 1, which catches both gaps and duplicates.
    for (int i = 0; i < veldo::machineCount(); ++i)
        EXPECT_EQ (seen[i], veldo::machineDef (i).hidden == 0 ? 1 : 0) << veldo::machineDef (i).id;

    // A category lists its machines with their kind words.
    const auto* ownCategory = subMenuTitled (menu, expectedTop[3]);
    ASSERT_NE (ownCategory, nullptr);
    const auto machines = veldo::machinesForTrackCategory (own);
    const auto lines = menuLines (*ownCategory);
    ASSERT_EQ (lines.size(), machines.size());
    for (size_t k = 0; k < machines.size(); ++k)
    {
        EXPECT_EQ (lines[k].id, 200 + machines[k]);
        EXPECT_EQ (lines[k].text, juce::String (veldo::machineDef (machines[k]).code) + "   " + veldo::machineKindName (machines[k]));
    }

    // SAMPLE: the file chooser, then the sample machines.
    const auto* sample = subMenuTitled (menu, "SAMPLE");
    ASSERT_NE (sample, nullptr);
    const auto sampleLines = menuLines (*sample);
    ASSERT_GE (sampleLines.size(), 3u);
    EXPECT_EQ (sampleLines[0].id, 441);
    EXPECT_EQ (sampleLines[0].text, "Load sample...");
    EXPECT_TRUE (sampleLines[1].separator);
    for (size_t k = 2; k < sampleLines.size(); ++k)
        EXPECT_EQ (veldo::machineDef (sampleLines[k].id - 200).family, veldo::MachineFamily::SP);

    // A choice sets the machine; Load sample opens the chooser for the track.
    const int player = veldo::machineIndexForId ("rm_loop");
    e.showMachineChooser (0, { 20, 30 });
    choose (fake, 200 + player);
    EXPECT_EQ (p.trackMachine[0].load(), player);
    EXPECT_EQ (e.statusText, "TRACK 1: " + juce::String (veldo::machineDef (player).code));
    e.showMachineChooser (0, { 20, 30 });
    EXPECT_TRUE (menuItemWithId (*subMenuTitled (fake.menus.back().menu, "SAMPLE"), 200 + player)->isTicked);
    choose (fake, 441);
    ASSERT_EQ (fake.fileRequests.size(), 1u);
    EXPECT_EQ (fake.fileRequests.back().request.title, "Sample for track 1");

    // A machine index beyond the catalogue is ignored.
    e.handlePressMenuResult (200 + veldo::machineCount(), ClipKind::track, 0, e.addClipMenuItems (ClipKind::track, 0));
    EXPECT_EQ (p.trackMachine[0].load(), player);
}

// Covers the choices that act on the track itself. The mute item is a toggle, and its tick is
// checked in a newly opened menu after the change.
TEST_F (PanelTest, TrackMenuMutesAndLearnsItsNote)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    e.ouvrirMenuPresse (ClipKind::track, 0, { 1, 1 });
    EXPECT_FALSE (menuItemWithId (fake.menus.back().menu, 440)->isTicked);
    choose (fake, 440);
    EXPECT_EQ (e.statusText, "TRK 1 MUTE");
    e.ouvrirMenuPresse (ClipKind::track, 0, { 1, 1 });
    EXPECT_TRUE (menuItemWithId (fake.menus.back().menu, 440)->isTicked);
    choose (fake, 440);
    EXPECT_EQ (e.statusText, "TRK 1 ON");

    // A parameter learn is left pending on purpose: starting to learn a note must cancel it, so
    // that the two do not wait at the same time.
    p.learnTarget.store (5);
    e.ouvrirMenuPresse (ClipKind::track, 3, { 1, 1 });
    choose (fake, 450);
    EXPECT_EQ (p.trackNoteLearn.load(), 3);
    EXPECT_EQ (p.selectedTrack.load(), 3);
    EXPECT_EQ (p.learnTarget.load(), -1);
    EXPECT_EQ (e.statusText, "SLOT 4 : PLAY A NOTE");

    // The envelope and speed choices reach the track.
    e.ouvrirMenuPresse (ClipKind::track, 3, { 1, 1 });
    choose (fake, 791);
    EXPECT_EQ (p.getTrackEnvelope (3), 1);
    e.ouvrirMenuPresse (ClipKind::track, 3, { 1, 1 });
    EXPECT_NE (subMenuTitled (fake.menus.back().menu, "Envelope  CUTOFF"), nullptr);
    choose (fake, 785);
    EXPECT_EQ ((int) currentTrack (p, 3).speed, 5);

    // Editor gone: the answer of an open menu does nothing.
    e.ouvrirMenuPresse (ClipKind::track, 3, { 1, 1 });
    // The callback is moved out of the fake so that it can be called after the editor has been
    // destroyed.
    auto shown = std::move (fake.menus.back());
    fake.menus.clear();
    closeEditor();
    shown.result (440);
    // The processor outlives the editor, so the parameter can still be read. Track index 3 is s4
    // in the parameter names, and a value below 0.5 means that the mute was not switched on.
    EXPECT_LT (p.parameterTree.getRawParameterValue ("s4_mute")->load(), 0.5f);
}

// Opens a real popup window instead of a recorded one, to check the look it is drawn with.
TEST_F (PanelTest, APressMenuShownOnScreenWearsThePanelsLook)
{
    auto& e = openEditor();
    // The system's own menus this once.
    e.system.showMenu = [] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> result)
    { menu.showMenuAsync (options, std::move (result)); };

    auto& desktop = juce::Desktop::getInstance();
    // The menu becomes a new top-level component on the desktop. Counting beforehand shows that it
    // opened, and the last component is then taken as its window.
    const auto before = desktop.getNumComponents();
    e.rightClickControl = "slot1";
    e.ouvrirMenuPresse (ClipKind::track, 0, { 200, 200 });
    // Without a window manager nothing has the focus and the menu would soon
    // close: look at it straight away.
    ASSERT_GT (desktop.getNumComponents(), before);
    auto* window = desktop.getComponent (desktop.getNumComponents() - 1);
    ASSERT_NE (window, nullptr);
    // Compares addresses: the window must use the editor's own look object, not just one of the
    // same type.
    EXPECT_EQ (&window->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&e.look));

    const auto shot = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    writeSnapshot (shot, "press-menu-track.png");
    ASSERT_GT (shot.getHeight(), 200); // the track menu is long
    // Samples the left edge at half height, where the menu's ink colour is expected.
    EXPECT_TRUE (pixelNear (shot, 0, shot.getHeight() / 2, veldo::ui::LookVeldo::menuInk, 4));

    // The messages are run after the dismissal so that the menu finishes closing before the test
    // ends.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();
}
