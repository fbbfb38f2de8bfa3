// The SONG page: the grid's cells and their texts, editing by the - / +
// buttons, the wheel and the mute boxes, the song's buttons and their texts.

#include "ProjectManagerTestSupport.h"

#include "support/SongRows.h"

namespace
{
using namespace veldo::test;

// Starts its tests on the SONG page of an open overlay. Rows and columns count from 0 here, while
// the page and its messages count from 1.
class SongPageTest : public ProjectManagerTest
{
protected:
    void SetUp() override
    {
        ProjectManagerTest::SetUp();
        openManager();
        showManager();
        manager().selectTab (ProjectManager::songTab);
    }

    // Selects by a real click on the cell, so the cell must be scrolled into view. An ASSERT in a
    // helper leaves the helper and not the test that called it.
    void select (int row, int column)
    {
        clickAt (manager().songCellRect (row, column).getCentre());
        ASSERT_EQ (manager().songSelRow, row);
        ASSERT_EQ (manager().songSelColumn, column);
    }

    juce::String text (int row, int column) { return manager().songCellText (row, column); }

    // Replaces the whole song with the given rows and sets rowCount to match. The list must not be
    // longer than SongTable::maxRows.
    void setSong (std::initializer_list<veldo::SongRow> rows)
    {
        veldo::SongTable song;
        int n = 0;
        for (const auto& row : rows)
            song.rows[n++] = row;
        song.rowCount = n;
        processor->setSong (song);
    }
};

TEST_F (SongPageTest, AnEndRowStepsThroughHaltToTheFirstPattern)
{
    auto& m = manager();
    EXPECT_EQ (text (0, 0), "END");
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ (text (0, c), "") << c;
    EXPECT_TRUE (m.muteBoxRect (0, 0).isEmpty() == false) << "the MUTE cell exists as a rectangle, blank";

    select (0, 0);
    // END is the lower stop: minus leaves it unchanged. Plus goes to HALT first and then to the
    // first pattern, A01.
    clickButton ("minus");
    EXPECT_EQ (text (0, 0), "END");
    clickButton ("plus");
    EXPECT_EQ (text (0, 0), "HALT");
    EXPECT_EQ (text (0, 2), ">01");
    clickButton ("plus");
    EXPECT_EQ (text (0, 0), "A01");
    // A row that has just become a pattern starts with one repeat and with its other columns
    // unset.
    EXPECT_EQ (text (0, 1), "x01");
    EXPECT_EQ (text (0, 4), "--");
    EXPECT_EQ (text (0, 5), "---");
}

TEST_F (SongPageTest, BpmAndRepeatRules)
{
    setSong ({ play (0, 1), jump (0, 0) });
    setParam (*processor, "seq_bpm", 133.0f);
    EXPECT_EQ (text (1, 0), "LOOP");
    // A jump with a repeat count of 0 loops for good and reads INF; one step up makes it x01.
    EXPECT_EQ (text (1, 1), "INF");
    select (1, 1);
    clickButton ("plus");
    EXPECT_EQ (text (1, 1), "x01");

    // The same count has a different floor on a pattern row, where minus stops at x01.
    select (0, 1);
    clickButton ("minus");
    EXPECT_EQ (text (0, 1), "x01") << "a pattern row plays at least once";

    select (0, 5);
    clickButton ("minus");
    EXPECT_EQ (text (0, 5), "---");
    // The first step up from --- starts at the current tempo, set to 133 above, and not at the
    // lowest value.
    clickButton ("plus");
    EXPECT_EQ (text (0, 5), "133");

    auto song = processor->currentSong;
    // 20 is the lowest tempo, so a step below it clears the cell to ---. 300 is the highest, and a
    // step above it changes nothing.
    song.rows[0].bpm = 20;
    processor->setSong (song);
    clickButton ("minus");
    EXPECT_EQ (text (0, 5), "---");
    song.rows[0].bpm = 300;
    processor->setSong (song);
    clickButton ("plus");
    EXPECT_EQ (text (0, 5), "300");
}

TEST_F (SongPageTest, TheWheelSelectsFirstAndCountsInTwelfths)
{
    auto& m = manager();
    setSong ({ play (0, 1), play (1, 1) });
    select (0, 0);

    // Over another cell: it becomes the selection, counting from zero.
    m.songWheelAccumulator = 0.1f;
    // A step costs 0.12 of wheel travel: 0.25 gives two steps and leaves 0.01. Had the old 0.1
    // been kept, 0.35 would also give two steps but leave 0.11, which is what the remainder check
    // would catch.
    wheel (m, m.songCellRect (1, 3).getCentre().toFloat(), 0.25f);
    EXPECT_EQ (m.songSelRow, 1);
    EXPECT_EQ (m.songSelColumn, 3);
    EXPECT_EQ (text (1, 3), "02");
    EXPECT_NEAR (m.songWheelAccumulator, 0.01f, 1e-5f);

    // The remainder counts: 0.01 - 0.13 = -0.12, just enough for one step down.
    wheel (m, m.songCellRect (1, 3).getCentre().toFloat(), -0.13f);
    EXPECT_EQ (text (1, 3), "01");

    // Over the heading row or the ROW column: nothing.
    wheel (m, m.pageArea.getTopLeft().toFloat() + juce::Point<float> (100.0f, 5.0f), 1.0f);
    wheel (m, m.pageArea.getTopLeft().toFloat() + juce::Point<float> (10.0f, 30.0f), 1.0f);
    EXPECT_EQ (text (1, 3), "01");
    EXPECT_EQ (text (0, 0), "A01");
}

TEST_F (SongPageTest, MuteBoxesFlipTracksOnTheirRow)
{
    auto& m = manager();
    setSong ({ play (0), play (1), play (2) });
    const auto box = m.muteBoxRect (2, 15);
    ASSERT_FALSE (box.isEmpty());
    clickAt (box.getCentre());
    EXPECT_EQ (m.statusText, "TRACK 16 MUTED ON ROW 03");
    // Track index 15 is bit 15 of the row's mask, and the message names it TRACK 16 on ROW 03.
    EXPECT_EQ (processor->currentSong.rows[2].muteMask, 1u << 15);
    clickAt (box.getCentre());
    EXPECT_EQ (m.statusText, "TRACK 16 PLAYS ON ROW 03");

    // Between two boxes: selects only.
    m.setStatus ({});
    // The gap between two neighbouring boxes belongs to the mute column but to no track. The
    // status was emptied first, so a text found afterwards could only come from this click.
    const auto left = m.muteBoxRect (1, 3), right = m.muteBoxRect (1, 4);
    clickAt ({ (left.getRight() + right.getX()) / 2, left.getCentreY() });
    EXPECT_EQ (m.songSelRow, 1);
    EXPECT_EQ (m.songSelColumn, 6);
    EXPECT_EQ (processor->currentSong.rows[1].muteMask, 0u);
    EXPECT_TRUE (m.statusText.isEmpty());
}

TEST_F (SongPageTest, ButtonsReportTheProcessorsTexts)
{
    auto& m = manager();
    // The song is still untouched here, so the next four clicks collect the replies for nothing to
    // play, nothing to delete and nothing to paste.
    clickButton ("songStop");
    EXPECT_EQ (m.statusText, "SONG AT ROW 01");
    clickButton ("playRow");
    EXPECT_EQ (m.statusText, "SONG IS EMPTY");
    clickButton ("rowDel");
    EXPECT_EQ (m.statusText, "LAST ROW STAYS");
    clickButton ("songPaste");
    EXPECT_EQ (m.statusText, "NO SONG COPIED");

    clickButton ("songMode");
    EXPECT_EQ (m.statusText, "SONG MODE -- PLAY RUNS THE SONG");
    EXPECT_TRUE (processor->currentSong.on);
    clickButton ("songMode");
    EXPECT_EQ (m.statusText, "PATTERN MODE");

    veldo::SongTable full;
    for (auto& row : full.rows)
        row = play (0);
    full.rowCount = veldo::SongTable::maxRows;
    processor->setSong (full);
    // The row is set directly, which does not scroll the grid. The view moves with the button
    // press that follows, even though the insertion itself is refused.
    m.songSelRow = 98;
    clickButton ("rowIns");
    EXPECT_EQ (m.statusText, "SONG FULL (99 ROWS)");
    EXPECT_EQ (processor->currentSong.rowCount, 99);
    // The grid scrolled to keep the last row in view.
    EXPECT_FALSE (m.songCellRect (98, 0).isEmpty());
    // A cell scrolled out of view has an empty rectangle, so it cannot be clicked.
    EXPECT_TRUE (m.songCellRect (0, 0).isEmpty());

    clickButton ("songClear");
    EXPECT_EQ (m.statusText, "SONG CLEARED");
    // Clearing leaves a short song, so both the selection and the scroll position have to return
    // to the top; row 98 no longer exists.
    EXPECT_EQ (m.songSelRow, 0);
    EXPECT_EQ (m.songFirstRow, 0);

    writeSnapshot (snapshotOf (*editor), "project-manager-song.png");
}

} // namespace
