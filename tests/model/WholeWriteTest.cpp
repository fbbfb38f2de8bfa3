// Files written whole: a full disk leaves no truncated backup, a kill leaves
// at most a hidden ".part" file, and the next good write of the same file
// removes what killed writes left.

#include "model/PresetLibrary.h"
#include "model/TextFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace veldo
{
namespace
{

/** While alive, no file of this process may grow past limit bytes, as on a
    disk that has filled up: writes beyond it fail (the signal a process gets
    for it is ignored meanwhile). */
class FullDisk
{
public:
    explicit FullDisk (rlim_t limit)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit full = previous;
        full.rlim_cur = limit;
        active = ::setrlimit (RLIMIT_FSIZE, &full) == 0;
    }

    ~FullDisk()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool active = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

class WholeWrite : public test::TempHomeTest
{
};

/** Every file name in folder (hidden ones too), sorted. */
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (" | ");
}

TEST_F (WholeWrite, AFullDiskLeavesNoTruncatedBackupAndThePresetAsItWas)
{
    // Smaller than the file stream's buffer, so that the whole copy is
    // written by its last flush.
    const auto preset = home.getChildFile ("Kit.xml");
    const auto content = "<VELDO>" + juce::String::repeatedString ("<PARAM id=\"x\" value=\"0.5\"/>", 400) + "</VELDO>";
    ASSERT_TRUE (writeUtf8FileWhole (preset, content));
    ASSERT_GT (preset.getSize(), 8192);
    ASSERT_LT (preset.getSize(), 16384);
    const auto now = juce::Time (2026, 0, 2, 3, 4, 5);

    {
        FullDisk disk (4096);
        ASSERT_TRUE (disk.active);
        EXPECT_EQ (backupPresetVersion (preset, now), juce::File()) << "the copy failed";
        EXPECT_FALSE (writePresetFile (preset, content + " ", now));
    }

    EXPECT_EQ (presetVersions (preset).size(), 0);
    EXPECT_EQ (namesIn (preset.getSiblingFile (".versions")), "");
    EXPECT_EQ (preset.loadFileAsString(), content);
    EXPECT_EQ (namesIn (home), "Kit.xml");

    // With room again the backup is whole.
    const auto copy = backupPresetVersion (preset, now);
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), content);
}

TEST_F (WholeWrite, TheNextGoodWriteRemovesWhatKilledWritesLeft)
{
    const auto preset = home.getChildFile ("Kit.xml");
    for (const char* stale : { ".Kit.xml.part", ".Kit.xml2.part", ".Kit.xml17.part" })
        ASSERT_TRUE (home.getChildFile (stale).replaceWithText ("half a preset"));
    ASSERT_TRUE (home.getChildFile (".Other.xml.part").replaceWithText ("another file's"));
    ASSERT_TRUE (home.getChildFile (".Kit.xml.partial").replaceWithText ("not ours"));

    ASSERT_TRUE (writePresetFile (preset, "<VELDO/>", juce::Time::getCurrentTime()));
    EXPECT_EQ (preset.loadFileAsString(), "<VELDO/>");
    EXPECT_EQ (namesIn (home), ".Kit.xml.partial | .Other.xml.part | Kit.xml");

    // Killed backup copies are hidden ".part" files that never count among
    // the copies kept; the next backup of the same preset removes them.
    const auto versions = home.getChildFile (".versions");
    ASSERT_TRUE (versions.createDirectory());
    for (const char* stale : { ".Kit - 2026-01-01 101010.xml.part", ".Kit - 2026-01-01 101010 (2).xml3.part", ".Kit - Old - 2026-01-01 101010.xml.part" })
        ASSERT_TRUE (versions.getChildFile (stale).replaceWithText ("half a copy"));
    EXPECT_EQ (presetVersions (preset).size(), 0);
    const auto copy = backupPresetVersion (preset, juce::Time (2026, 0, 2, 3, 4, 5));
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (namesIn (versions), ".Kit - Old - 2026-01-01 101010.xml.part | " + copy.getFileName());
}

} // namespace
} // namespace veldo
