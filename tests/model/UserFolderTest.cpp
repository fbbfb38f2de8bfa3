#include <gtest/gtest.h>

#include "model/FileNames.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace veldo;

namespace
{
class UserFolderTest : public veldo::test::TempHomeTest
{
};

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString().toStdString();
}

// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv
{
    ScopedEnv (const char* nameIn, const juce::String& value) : name (nameIn)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnv()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST_F (UserFolderTest, UserFolderIsTalvexAudioVeldoInTheMusicFolder)
{
    // No user-dirs file: JUCE falls back to ~/Music.
    EXPECT_EQ (userFolder().getFullPathName(), home.getChildFile ("Music/Talvex Audio/VELDO").getFullPathName());
    EXPECT_FALSE (userFolder().exists()) << "finding the folder must not create it";

    // A user-dirs file that names a missing folder is ignored; one that names
    // an existing folder wins.
    const auto dirs = home.getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (writeTextFile (dirs, "XDG_MUSIC_DIR=\"$HOME/Musique\"\n"));
    EXPECT_EQ (userFolder().getFullPathName(), home.getChildFile ("Music/Talvex Audio/VELDO").getFullPathName());

    ASSERT_TRUE (home.getChildFile ("Musique").createDirectory());
    EXPECT_EQ (userFolder().getFullPathName(), home.getChildFile ("Musique/Talvex Audio/VELDO").getFullPathName());
}

TEST_F (UserFolderTest, ChildFileNamedNeverLeavesTheFolder)
{
    const auto folder = userFolder();
    EXPECT_EQ (childFileNamed (folder, "Kit.xml"), folder.getChildFile ("Kit.xml"));
    EXPECT_EQ (childFileNamed (folder, ".dernier"), folder.getChildFile (".dernier"));

    for (const char* bad : { "", ".", "..", "../Kit.xml", "a/b.xml", "a\\b.xml", "/etc/passwd" })
        EXPECT_EQ (childFileNamed (folder, bad), juce::File()) << bad;

    EXPECT_EQ (childFileNamed (juce::File(), "Kit.xml"), juce::File());
}

TEST_F (UserFolderTest, TextFilesAreUtf8WithoutBomAndCrLfWrittenWhole)
{
    struct Case
    {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        { "a\nb", "a\r\nb" },
        { "a\r\nb\r\n", "a\r\nb\r\n" },
        { "a\rb\n\nc", "a\r\nb\r\n\r\nc" },
        { "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9" },
        { "", "" },
    };

    // The folders are created on the way.
    const auto file = userFolder().getChildFile ("deep/er/notes.txt");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeTextFile (file, juce::String::fromUTF8 (c.text))) << c.text;
        EXPECT_EQ (bytesOf (file), std::string (c.bytes)) << c.text;
        // An empty text is an empty file, not a deleted one.
        EXPECT_TRUE (file.existsAsFile());
    }

    // Nothing of the whole-file write is left beside the file.
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("notes.txt"));

    // A file that cannot be written is reported: a folder in its place, or a
    // file where its folder should be.
    ASSERT_TRUE (userFolder().getChildFile ("taken").createDirectory());
    EXPECT_FALSE (writeTextFile (userFolder().getChildFile ("taken"), "x"));
    EXPECT_FALSE (writeTextFile (file.getChildFile ("below-a-file.txt"), "x"));
    EXPECT_EQ (bytesOf (file), "");
}

TEST_F (UserFolderTest, LinesSplitAtEveryLineEndWithoutATrailingEmptyLine)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "a\r\nb\r\n", { "a", "b" } },
        { "a\nb", { "a", "b" } },
        { "a\rb\r", { "a", "b" } },
        { "a\n\nb\n", { "a", "", "b" } },
        { "\n", { "" } },
        { "a\r\r\nb", { "a", "", "b" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray expected;
        for (const char* line : c.lines)
            expected.add (line);
        EXPECT_EQ (splitTextLines (c.text), expected) << juce::String (c.text).replace ("\r", "\\r").replace ("\n", "\\n");
    }
}

TEST_F (UserFolderTest, NaturalOrderComparesDigitRunsByValueIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        { "Kit 2.xml", "Kit 10.xml", -1 },
        { "kit 2.xml", "Kit 10.xml", -1 },
        { "Bass.xml", "kit 2.xml", -1 },
        { "x9", "x10", -1 },
        { "a", "a1", -1 },
        { "n99", "n123456789012345678901234567890", -1 },
        { "Snare.xml", "snare.xml", -1 }, // equal but for case: exact text decides
        { "a1", "a01", -1 }, // equal values: fewer leading zeros first
        { "same", "same", 0 },
        { "0", "00", -1 },
    };

    for (const auto& c : cases)
    {
        const auto sign = [] (int v)
        { return (v > 0) - (v < 0); };
        EXPECT_EQ (sign (compareFileNamesNatural (c.a, c.b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ (sign (compareFileNamesNatural (c.b, c.a)), -c.sign) << c.b << " / " << c.a;
    }

    // std::sort needs a strict weak order: check transitivity over names that
    // mix spaces, digits, case and punctuation (JUCE's compareNatural is not
    // transitive on such names).
    const std::vector<juce::String> names { "Kit 2", "Kit2", "kit 10", "Kit_3", "kit-3", "Kit 02", "KIT 2", "a b", "ab", "a  b", "a1b", "a 1b", "1", "01", "_x", "x", " x" };
    for (const auto& a : names)
        for (const auto& b : names)
            for (const auto& c : names)
                if (fileNameSortsBefore (a, b) && fileNameSortsBefore (b, c))
                {
                    EXPECT_TRUE (fileNameSortsBefore (a, c)) << a << " < " << b << " < " << c;
                }
}

TEST_F (UserFolderTest, SameFilePathFollowsTheVolumeWhenPathsDifferOnlyInCase)
{
    const auto folder = userFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto kit = folder.getChildFile ("Kit.xml");
    ASSERT_TRUE (kit.replaceWithText ("a"));

    EXPECT_TRUE (sameFilePath (kit, folder.getChildFile ("Kit.xml")));
    EXPECT_TRUE (sameFilePath (juce::File(), juce::File()));
    EXPECT_FALSE (sameFilePath (kit, juce::File()));
    EXPECT_FALSE (sameFilePath (kit, folder.getChildFile ("Kat.xml")));

    // On this case-sensitive volume KIT.xml is not Kit.xml, present or not.
    const auto upper = folder.getChildFile ("KIT.xml");
    EXPECT_FALSE (sameFilePath (kit, upper));
    ASSERT_TRUE (upper.replaceWithText ("b"));
    EXPECT_FALSE (sameFilePath (kit, upper));

    // A volume that ignores case resolves both names to one file; a hard link
    // gives the same picture here.
    ASSERT_TRUE (upper.deleteFile());
    ASSERT_EQ (::link (kit.getFullPathName().toRawUTF8(), upper.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (sameFilePath (kit, upper));
}

TEST_F (UserFolderTest, TrashIsCreatedOnAFreshAccountAndKeepsARestoreRecord)
{
    const auto trash = home.getChildFile (".local/share/Trash");
    ASSERT_FALSE (trash.exists());
    EXPECT_EQ (trashFolder(), trash);

    const auto folder = userFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto first = folder.getChildFile ("My Kit%.xml");
    ASSERT_TRUE (first.replaceWithText ("one"));

    ASSERT_TRUE (moveFileToTrash (first));
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (trash.getChildFile ("files/My Kit%.xml").loadFileAsString(), "one");

    const auto info = trash.getChildFile ("info/My Kit%.xml.trashinfo").loadFileAsString();
    const auto encodedPath = first.getFullPathName().replace ("%", "%25").replace (" ", "%20");
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=")) << info;

    // A second file of the same name is kept beside the first.
    ASSERT_TRUE (first.replaceWithText ("two"));
    ASSERT_TRUE (moveFileToTrash (first));
    EXPECT_EQ (trash.getChildFile ("files/My Kit%.xml").loadFileAsString(), "one");
    EXPECT_EQ (trash.getChildFile ("files/My Kit% (2).xml").loadFileAsString(), "two");
    EXPECT_TRUE (trash.getChildFile ("info/My Kit% (2).xml.trashinfo").existsAsFile());

    // Nothing to move is not a success.
    EXPECT_FALSE (moveFileToTrash (first));
}

TEST_F (UserFolderTest, TrashFollowsXdgDataHomeAndReportsFailure)
{
    const auto folder = userFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Kit.xml");
    ASSERT_TRUE (file.replaceWithText ("kit"));

    {
        const ScopedEnv dataHome ("XDG_DATA_HOME", home.getChildFile ("elsewhere").getFullPathName());
        EXPECT_EQ (trashFolder(), home.getChildFile ("elsewhere/Trash"));
        ASSERT_TRUE (moveFileToTrash (file));
        EXPECT_TRUE (home.getChildFile ("elsewhere/Trash/files/Kit.xml").existsAsFile());
    }

    // A trash that cannot be made (a plain file in its place) fails, and the
    // file stays where it was.
    ASSERT_TRUE (file.replaceWithText ("kit"));
    const ScopedEnv dataHome ("XDG_DATA_HOME", home.getChildFile ("blocked").getFullPathName());
    ASSERT_TRUE (writeTextFile (home.getChildFile ("blocked/Trash"), "not a folder"));
    EXPECT_FALSE (moveFileToTrash (file));
    EXPECT_EQ (file.loadFileAsString(), "kit");
}
