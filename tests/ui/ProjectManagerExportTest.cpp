// The project manager's EXPORT and EXPORT SONG: the render runs in slices
// from a timer, so the message loop and the live instance keep running; the
// status line shows the progress and then the outcome, and a second export
// cannot start meanwhile.

#include "ProjectManagerTestSupport.h"

#include <regex>

namespace
{
using namespace veldo::test;

struct CountingTimer : public juce::Timer
{
    int ticks = 0;
    void timerCallback() override { ++ticks; }
};

class ProjectExportTest : public ProjectManagerTest
{
protected:
    void SetUp() override
    {
        ProjectManagerTest::SetUp();
        openManager();
        showManager();
    }

    /** Runs the message loop until the export has finished (at most 120 s). */
    bool waitForExport()
    {
        const auto until = juce::Time::getMillisecondCounter() + 120000u;
        while (manager().isExporting() && juce::Time::getMillisecondCounter() < until)
            pumpMessages (20);
        return !manager().isExporting();
    }
};

TEST_F (ProjectExportTest, ExportsThePatternInSlicesWhileTheMessageLoopRuns)
{
    auto& m = manager();
    CountingTimer other;
    other.startTimer (5);

    clickButton ("export");
    ASSERT_TRUE (m.isExporting());
    EXPECT_EQ (m.statusText, "EXPORTING PATTERN ...");

    // One export at a time.
    EXPECT_FALSE (m.exportPattern());
    EXPECT_EQ (m.statusText, "EXPORT: ANOTHER EXPORT IS RUNNING");
    EXPECT_FALSE (m.exportSong());
    EXPECT_EQ (m.statusText, "EXPORT SONG: ANOTHER EXPORT IS RUNNING");

    // A slice renders part of it and shows how far it got.
    m.exportSlice();
    ASSERT_TRUE (m.isExporting());
    EXPECT_TRUE (m.statusText.startsWith ("EXPORTING PATTERN  ")) << m.statusText;
    EXPECT_TRUE (m.statusText.endsWith (" s")) << m.statusText;

    ASSERT_TRUE (waitForExport());
    EXPECT_GT (other.ticks, 0) << "the message loop ran during the export";
    EXPECT_TRUE (processor->isTimerRunning()) << "the live instance's timer kept running";

    const auto& result = m.lastExport();
    ASSERT_TRUE (result.written);
    EXPECT_TRUE (result.file.existsAsFile());
    EXPECT_EQ (result.file.getParentDirectory(), veldo::ui::exportsFolder());
    const std::regex expected ("EXPORTED: sans_titre_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.wav  2\\.00 s  peak -100\\.0 dB");
    EXPECT_TRUE (std::regex_match (m.statusText.toStdString(), expected)) << m.statusText;

    // The export can run again once finished.
    EXPECT_TRUE (m.exportPattern());
    ASSERT_TRUE (waitForExport());
}

TEST_F (ProjectExportTest, ASongThatCannotRenderIsRefusedAtOnce)
{
    auto& m = manager();
    m.selectTab (ProjectManager::songTab);
    EXPECT_FALSE (m.exportSong());
    EXPECT_FALSE (m.isExporting());
    EXPECT_EQ (m.statusText, "EXPORT SONG: SONG IS EMPTY");
    EXPECT_FALSE (m.lastExport().written);
}

TEST_F (ProjectExportTest, DestroyingTheEditorAbandonsARunningExport)
{
    auto& m = manager();
    ASSERT_TRUE (m.exportPattern());
    m.exportSlice();
    ASSERT_TRUE (m.isExporting());
    closeEditor();
    pumpMessages (50);
    EXPECT_TRUE (veldo::ui::exportsFolder().findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty())
        << "the unfinished file is deleted";
}

} // namespace
