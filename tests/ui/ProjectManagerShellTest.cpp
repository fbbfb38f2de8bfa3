// The project manager's shell: its place over the panel, the tab strip, the
// 43 buttons and who takes part in clicks, the status line and its life, the
// timer, the list movements and the command labels.

#include "ProjectManagerTestSupport.h"

namespace
{
using namespace veldo::test;

// Three things have to change together when the overlay opens or closes: its visibility, the
// editor's own flag and the timer interval. The test reads all three after the toggle and again
// after CLOSE, so a path that updates just one of them fails here.
TEST_F (ProjectManagerTest, LiesHiddenOverThePanelAndOpensAndClosesFromTheEditor)
{
    auto& m = openManager();
    ASSERT_EQ (m.getParentComponent(), editor.get());
    EXPECT_FALSE (m.isVisible());
    EXPECT_EQ (m.getBounds(), editor->getGeometry().overlayBounds);
    EXPECT_FALSE (m.getWantsKeyboardFocus());

    editor->toggleProjectManager();
    EXPECT_TRUE (m.isVisible());
    EXPECT_TRUE (editor->projectManagerVisible);
    EXPECT_EQ (m.getTickInterval(), 125);

    // While a pattern change is pending the timer runs at 30 Hz.
    processor->pendingPattern = 3;
    // The interval is picked inside the timer callback. Writing pendingPattern changes nothing by
    // itself, so a tick has to run before the new rate can be read, both on the way to 33 ms and
    // on the way back to 125.
    tickManager();
    EXPECT_EQ (m.getTickInterval(), 33);
    processor->pendingPattern = -1;
    tickManager();
    EXPECT_EQ (m.getTickInterval(), 125);

    clickButton ("close");
    EXPECT_FALSE (m.isVisible());
    EXPECT_FALSE (editor->projectManagerVisible);
    // Zero means the timer is stopped, so a closed overlay no longer polls the processor.
    EXPECT_EQ (m.getTickInterval(), 0);

    // The editor follows a resize.
    editor->setSize (1688, 976);
    EXPECT_EQ (m.getBounds(), editor->getGeometry().overlayBounds);
}

TEST_F (ProjectManagerTest, HasItsFortyThreeButtonsInTableOrder)
{
    auto& m = openManager();
    // This has to be an ASSERT: the loop below indexes the two tables by the size of m.buttons,
    // and a longer button list would read past their ends.
    ASSERT_EQ (m.buttons.size(), 43u);
    const char* ids[] = { "inverser", "patchUp", "patchDown", "loadAll", "loadKit", "loadPat", "saveSound", "playSon", "loadSound", "srcMes",
        "srcPres", "srcUsine", "srcTri", "loadSample", "clearSample", "smpReveal", "smpBank", "smpPrev", "smpNext", "save", "saveAs", "export",
        "rename", "presUp", "presDown", "close", "defauts", "dispo", "midiLoad", "midiSave", "midiDelete", "midiPickup", "songMode", "minus",
        "plus", "rowIns", "rowDel", "playRow", "songStop", "songCopy", "songClear", "songPaste", "songExport" };
    // Tab numbers run parallel to ids: 0 PROJECT, 1 SONG, 2 SAMPLES, 3 SHORTCUTS, 4 MIDI.
    // "inverser" and "close" carry 0 and still get an area on other pages, so this number alone
    // does not decide where a button is shown.
    const int tabs[] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    for (size_t i = 0; i < m.buttons.size(); ++i)
    {
        EXPECT_EQ (m.buttons[i].id, ids[i]) << i;
        EXPECT_EQ (m.buttons[i].tab, tabs[i]) << ids[i];
    }
    // Ids and captions differ freely. Code looks buttons up by id, so a caption can be reworded
    // without touching the lookups.
    EXPECT_EQ (m.findButton ("saveSound")->label, "SAVE PATCH");
    EXPECT_EQ (m.findButton ("songExport")->label, "EXPORT SONG");
    EXPECT_EQ (m.findButton ("srcTri")->label, "BY PRESET");
}

TEST_F (ProjectManagerTest, LaysOutItsTabStripAndBottomRow)
{
    auto& m = openManager();
    // Fixed bounds make the pixel numbers below independent of the editor's size. With a margin of
    // 14 on both sides, 1200 leaves a content width of 1172.
    m.setBounds (0, 0, 1200, 700);
    // Captions follow each other with a gap of 6: 14 + 150 + 6 = 170, then 170 + 110 + 6 = 286,
    // 286 + 130 + 6 = 422 and 422 + 170 + 6 = 598.
    const struct
    {
        int x, width;
    } tabs[] = { { 14, 150 }, { 170, 110 }, { 286, 130 }, { 422, 170 }, { 598, 100 } };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (m.tabCaptionAreas[i], juce::Rectangle<int> (tabs[i].x, 14, tabs[i].width, 30)) << i;

    // Placed from the bottom right corner: x = 1200 - 14 - 90 = 1096 and y = 700 - 14 - 30 = 656.
    EXPECT_EQ (m.findButton ("close")->area, juce::Rectangle<int> (1096, 656, 90, 30));
    EXPECT_EQ (m.findButton ("inverser")->area, juce::Rectangle<int> (996, 14, 190, 26));
    // The page runs from y 50 to 646, which leaves 10 pixels above the bottom row at 656.
    EXPECT_EQ (m.pageArea, juce::Rectangle<int> (14, 50, 1172, 596));

    // PROJECT columns: (1172 - 28) / 3 = 381 wide, 14 apart, from y 80 to 10
    // above the bottom row.
    EXPECT_EQ (m.columnAreas[0], juce::Rectangle<int> (14, 80, 381, 566));
    EXPECT_EQ (m.columnAreas[1], juce::Rectangle<int> (409, 80, 381, 566));
    // The last column takes the pixel lost in the division: 1172 - 28 = 1144 is one more than 3 *
    // 381, so it is 382 wide and ends at 1186, flush with CLOSE.
    EXPECT_EQ (m.columnAreas[2], juce::Rectangle<int> (804, 80, 382, 566));
    EXPECT_EQ (m.findButton ("presDown")->area, juce::Rectangle<int> (331, 80, 64, 26));
    EXPECT_EQ (m.findButton ("presUp")->area, juce::Rectangle<int> (281, 80, 44, 26));
    // Three load buttons share the column's 381 pixels with gaps of 6: (381 - 12) / 3 = 123. Their
    // bottom, 616 + 30 = 646, is the bottom of the column.
    EXPECT_EQ (m.findButton ("loadAll")->area, juce::Rectangle<int> (14, 616, 123, 30));
    EXPECT_EQ (m.findButton ("loadPat")->area.getRight(), 395);
    EXPECT_EQ (m.patternCellAreas[0], juce::Rectangle<int> (409, 110, 183, 25));
    // Cells are numbered downwards, eight to a column, so index 8 starts the second column at 409
    // + 183 + 14 = 606, level with cell 0.
    EXPECT_EQ (m.patternCellAreas[8], juce::Rectangle<int> (606, 110, 183, 25));
    EXPECT_EQ (m.patternCellAreas[7].getY(), 110 + 7 * 28);
    EXPECT_EQ (m.trackCellAreas[0], juce::Rectangle<int> (409, 414, 186, 22));
    EXPECT_EQ (m.trackCellAreas[8].getX(), 409 + 190);
    EXPECT_EQ (m.findButton ("save")->area, juce::Rectangle<int> (804, 172, 187, 30));
    EXPECT_TRUE (m.infoPanelShown);

    // Another tab: its page, CLOSE, nothing of the PROJECT page.
    m.selectTab (ProjectManager::songTab);
    // An empty area is how a button leaves a page: nothing is left for a click to hit. The PROJECT
    // rectangles therefore have to be emptied on a tab change, not left at their old values.
    EXPECT_TRUE (m.findButton ("save")->area.isEmpty());
    EXPECT_TRUE (m.findButton ("inverser")->area.isEmpty());
    EXPECT_TRUE (m.patternCellAreas[0].isEmpty());
    EXPECT_FALSE (m.findButton ("close")->area.isEmpty());
    // The list and the name field are child components with their own painting and mouse handling,
    // so they have to be hidden as well; emptying a rectangle would not remove them.
    EXPECT_FALSE (m.presetList.isVisible());
    EXPECT_FALSE (m.nameEditor.isVisible());

    // A short overlay keeps its header and bottom rows but drops the summary.
    m.selectTab (ProjectManager::projectTab);
    m.setBounds (0, 0, 1200, 480);
    EXPECT_FALSE (m.infoPanelShown);
    // The header rows are measured from the top, so SAVE stays at 172 at this height. The bottom
    // rows are measured from the other end: 54 is the margin of 14, the button row of 30 and the
    // gap of 10.
    EXPECT_EQ (m.findButton ("save")->area.getY(), 172);
    EXPECT_EQ (m.findButton ("saveSound")->area.getBottom(), 480 - 54);
}

// Buttons without a component of their own are hit by rectangle, so the risk is a rectangle left
// over from another page. The clicks below aim at places remembered from the PROJECT page while a
// different page is showing.
TEST_F (ProjectManagerTest, TabCaptionsSwitchTabsAndOnlyTheCurrentTabsButtonsTakePart)
{
    auto& m = openManager();
    showManager();

    clickAt (m.tabCaptionAreas[1].getCentre());
    EXPECT_EQ (m.currentTab, ProjectManager::songTab);

    // LIGHT / DARK has no area on SONG, SAMPLES and MIDI: a click there does nothing.
    m.selectTab (ProjectManager::projectTab);
    // The centre has to be read while PROJECT is laid out; on a page without the button its area
    // is empty and the point would mean nothing.
    const auto themeCentre = m.findButton ("inverser")->area.getCentre();
    // Tab 3 is missing from this list because SHORTCUTS does lay the button out, in the same
    // place, as the clicks after the loop show.
    for (int tab : { 1, 2, 4 })
    {
        clickAt (m.tabCaptionAreas[(size_t) tab].getCentre());
        ASSERT_EQ (m.currentTab, tab);
        clickAt (themeCentre);
        EXPECT_TRUE (m.darkTheme) << tab;
    }
    clickAt (m.tabCaptionAreas[3].getCentre());
    clickAt (themeCentre);
    EXPECT_FALSE (m.darkTheme);
    // Switching the theme swaps the two colours: light becomes the paper and dark the ink.
    EXPECT_EQ (m.paperColour, ProjectManager::lightColour);
    EXPECT_EQ (m.inkColour, ProjectManager::darkColour);

    // A click on the MIDI page where a pattern cell of the PROJECT page was
    // selects nothing.
    m.selectTab (ProjectManager::projectTab);
    const auto cell = m.patternCellAreas[5].getCentre();
    m.selectTab (ProjectManager::midiTab);
    clickAt (cell);
    EXPECT_EQ (processor->currentPattern, 0);
    m.selectTab (ProjectManager::projectTab);
    clickAt (cell);
    // The cell index is the pattern number, so the same point that did nothing on MIDI selects
    // pattern 5 here. This also proves that the point was a valid target all along.
    EXPECT_EQ (processor->currentPattern, 5);
}

TEST_F (ProjectManagerTest, StatusLivesFourThousandMillisecondsAndWaitsWhileClosed)
{
    auto& m = openManager();
    showManager();
    EXPECT_EQ (m.statusLine(), "PROJECT or ESC closes");

    m.setStatus ("HELLO");
    // 31 ticks of 125 ms make 3875 ms; the next one reaches 4000, and at exactly that age the
    // message is already gone.
    tickManager (31); // 3875 ms
    EXPECT_EQ (m.statusLine(), "HELLO");
    tickManager();
    EXPECT_EQ (m.statusLine(), "PROJECT or ESC closes");

    // Set while closed: still there at the next opening, until it runs out.
    m.setStatus ("WAITING");
    m.close();
    // A minute passes on the clock without a single tick. The message survives it, so its life
    // cannot be measured from the moment it was set; 32 ticks after the opening, 4000 ms, end it.
    fake.milliseconds += 60000;
    m.open();
    EXPECT_EQ (m.statusLine(), "WAITING");
    tickManager (32);
    EXPECT_EQ (m.statusLine(), "PROJECT or ESC closes");
}

TEST_F (ProjectManagerTest, ShowsKnobReadoutsNewerThanItself)
{
    // The readout must exist before the editor does, so the processor is made by hand here instead
    // of being left to openManager.
    processor = nullptr;
    makeProcessor();
    processor->postKnobReadout ("OLD READOUT", "OLD");
    auto& m = openManager();
    showManager();
    // The tick gives the poll its chance to pick up the old readout; without it the check below
    // would pass for the wrong reason.
    tickManager();
    EXPECT_EQ (m.statusLine(), "PROJECT or ESC closes");
    processor->postKnobReadout ("CUTOFF 1200 HZ", "CUT 1200");
    tickManager();
    // The overlay shows the long text of the readout, while the panel's narrow status line uses
    // the short one.
    EXPECT_EQ (m.statusLine(), "CUTOFF 1200 HZ");
}

TEST_F (ProjectManagerTest, MovesSelectionsWithinTheirListsAndCyclesSources)
{
    auto& m = openManager();
    // The files are written after the editor is built and before it is shown, so finding three of
    // them proves that opening the overlay reads the folder.
    VeldoAudioProcessor::userFolder().createDirectory();
    for (auto name : { "a", "b", "c" })
        VeldoAudioProcessor::userFolder().getChildFile (juce::String (name) + ".xml").replaceWithText ("<VELDO/>");
    showManager();
    ASSERT_EQ (m.presetFiles.size(), 3);

    // This flag decides which of the two lists moveSelection works on, the presets or the sounds.
    m.presetListFocused = true;
    m.presetList.deselectAllRows();
    m.moveSelection (-1); // nothing selected: row 0
    EXPECT_EQ (m.presetList.getSelectedRow(), 0);
    // A step past the end stops at the last row: 0 + 5 becomes 2, with no wrap to the top.
    m.moveSelection (5);
    EXPECT_EQ (m.presetList.getSelectedRow(), 2);
    m.moveSelection (1);
    EXPECT_EQ (m.presetList.getSelectedRow(), 2);
    clickButton ("presUp");
    EXPECT_EQ (m.presetList.getSelectedRow(), 1);

    // The sound list is empty on MY SOUNDS: nothing happens.
    m.setSoundSource (ProjectManager::sourceMySounds);
    m.presetListFocused = false;
    m.moveSelection (1);
    EXPECT_EQ (m.soundList.getSelectedRow(), -1);

    // The result tells whether the source changed. It is false off the PROJECT tab and while the
    // overlay is closed, and the source then stays as it was, which the last check confirms.
    EXPECT_TRUE (m.cycleSoundSource (-1));
    EXPECT_EQ (m.soundSource, ProjectManager::sourceFactory);
    EXPECT_TRUE (m.cycleSoundSource (1));
    EXPECT_EQ (m.soundSource, ProjectManager::sourceMySounds);
    m.selectTab (ProjectManager::songTab);
    EXPECT_FALSE (m.cycleSoundSource (1));
    m.selectTab (ProjectManager::projectTab);
    m.close();
    EXPECT_FALSE (m.cycleSoundSource (1));
    EXPECT_EQ (m.soundSource, ProjectManager::sourceMySounds);
}

TEST_F (ProjectManagerTest, CommandLabelsComeFromTheListOrFromTheId)
{
    auto& m = openManager();
    // With no matching entry the label is made from the id: the part up to the colon is dropped
    // and the rest put in capitals.
    EXPECT_EQ (m.commandLabel ("bar:save"), "SAVE");
    EXPECT_EQ (m.commandLabel ("step3"), "STEP3");
    // A matching entry wins and its label is used as written, without capitals. Ids missing from
    // the list, such as bar:undo, still take the fallback.
    m.commands = { { "bar:save", "Save preset", "BAR" } };
    EXPECT_EQ (m.commandLabel ("bar:save"), "Save preset");
    EXPECT_EQ (m.commandLabel ("bar:undo"), "UNDO");
}

TEST_F (ProjectManagerTest, WritesSnapshotsOfItsPages)
{
    auto& m = openManager();
    processor->patternBank[0].tracks[0].steps[0].on = 1;
    processor->patternBank[0].tracks[0].steps[4].on = 1;
    showManager();
    m.setSoundSource (ProjectManager::sourceFactory);
    for (const bool dark : { true, false })
    {
        m.darkTheme = dark;
        // The flag is set here without the button, so applyTheme has to follow before the
        // snapshot; the checks compare against the ink and paper colours it leaves behind.
        m.applyTheme();
        const auto shot = snapshotOf (*editor);
        writeSnapshot (shot, dark ? "project-manager-dark.png" : "project-manager-light.png");
        // The snapshot covers the whole editor while the areas are relative to the overlay, so the
        // overlay's origin is added to each sampled point.
        const auto o = m.getBounds().getTopLeft();
        // The frame in ink, the paper inside it.
        EXPECT_TRUE (pixelNear (shot, o.x + 1, o.y + 1, m.inkColour, 8));
        EXPECT_TRUE (pixelNear (shot, o.x + 8, o.y + 8, m.paperColour, 8));
        // The current tab filled with ink.
        EXPECT_TRUE (pixelNear (shot, o.x + m.tabCaptionAreas[0].getX() + 4, o.y + m.tabCaptionAreas[0].getY() + 4, m.inkColour, 8));
        // The neighbouring tab is not current and shows paper inside; together with the line
        // before, this tells a filled caption from an outlined one.
        EXPECT_TRUE (pixelNear (shot, o.x + m.tabCaptionAreas[1].getX() + 6, o.y + m.tabCaptionAreas[1].getY() + 6, m.paperColour, 8));
        // The current pattern's cell filled.
        EXPECT_TRUE (pixelNear (shot, o.x + m.patternCellAreas[0].getX() + 2, o.y + m.patternCellAreas[0].getY() + 2, m.inkColour, 8));
    }
    m.selectTab (ProjectManager::songTab);
    writeSnapshot (snapshotOf (*editor), "project-manager-song-tab.png");
}

} // namespace
