/*
 * Gives each test an empty home by wiping the contents of one per-process folder, whose path comes
 * from the environment, before and after the test body.
 */
#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace veldo::test
{

juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("VELDO_TEST_HOME", {}));
}

static void emptyFolder (const juce::File& folder)
{
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        entry.deleteRecursively();

    // The loop above has just deleted these, and the test main creates them only once.
    for (const char* sub : { ".config", ".local/share", ".local/state", ".cache", ".runtime" })
        folder.getChildFile (sub).createDirectory();
}

void TempHomeTest::SetUp()
{
    home = testHome();
    ASSERT_TRUE (home.isDirectory());
    ASSERT_TRUE (home.getFullPathName().contains ("veldo-test-home-"));
    emptyFolder (home);
}

void TempHomeTest::TearDown()
{
    emptyFolder (home);
}

} // namespace veldo::test
