// Every test process gets a fresh temporary HOME and XDG folders, so no test
// ever reads or writes the real user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
std::filesystem::path makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veldo-test-home-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void setEnv (const char* name, const std::filesystem::path& value)
{
    std::filesystem::create_directories (value);
    setenv (name, value.c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    setEnv ("HOME", home);
    setEnv ("XDG_CONFIG_HOME", home / ".config");
    setEnv ("XDG_DATA_HOME", home / ".local" / "share");
    setEnv ("XDG_CACHE_HOME", home / ".cache");
    setEnv ("XDG_STATE_HOME", home / ".local" / "state");
    setEnv ("XDG_RUNTIME_DIR", home / ".runtime");
    setEnv ("XDG_MUSIC_DIR", home / "Music");
    setenv ("VELDO_TEST_HOME", home.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
