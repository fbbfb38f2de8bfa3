#include <gtest/gtest.h>

#include "model/FileNames.h"
#include "support/TempHome.h"

#include <unistd.h>

using namespace veldo;

namespace
{
class FileNamesTest : public veldo::test::TempHomeTest
{
};
} // namespace

TEST_F (FileNamesTest, PathsDifferingOnlyInCaseAreOneFileOnlyWhereTheVolumeSaysSo)
{
    const auto music = home.getChildFile ("Music");
    const auto samples = music.getChildFile ("Samples");
    ASSERT_TRUE (samples.getChildFile ("Drums").createDirectory());
    ASSERT_TRUE (samples.getChildFile ("Drums/Kick.wav").replaceWithText ("k"));

    const auto separator = juce::File::getSeparatorString();
    EXPECT_EQ (relativePathInside (samples.getChildFile ("Drums/Kick.wav"), samples), "Drums" + separator + "Kick.wav");
    EXPECT_EQ (relativePathInside (home.getChildFile ("Music/Samples2/Kick.wav"), samples), "");
    EXPECT_EQ (relativePathInside (home.getChildFile ("Music/Kick.wav"), samples), "");
    EXPECT_EQ (relativePathInside (samples, samples), "");
    EXPECT_EQ (relativePathInside (samples.getChildFile ("Kick.wav"), juce::File()), "");

    // This volume keeps case: "music/SAMPLES" is another folder, and a file
    // below it is not below the samples folder.
    const auto otherCase = home.getChildFile ("music/SAMPLES");
    EXPECT_FALSE (sameFilePath (samples.getChildFile ("Drums/Kick.wav"), otherCase.getChildFile ("Drums/kick.WAV")));
    EXPECT_EQ (relativePathInside (otherCase.getChildFile ("Drums/Kick.wav"), samples), "");

    // A volume that ignores case resolves both spellings to one folder; a
    // symbolic link gives the same picture here.
    ASSERT_EQ (::symlink (music.getFullPathName().toRawUTF8(), home.getChildFile ("music").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (samples.getFullPathName().toRawUTF8(), music.getChildFile ("SAMPLES").getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (sameFilePath (samples, otherCase));
    EXPECT_EQ (relativePathInside (otherCase.getChildFile ("Drums/Kick.wav"), samples), "Drums" + separator + "Kick.wav");
}
