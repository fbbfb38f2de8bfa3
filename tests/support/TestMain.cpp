// Every test process gets a fresh temporary HOME and XDG folders, so no test
// ever reads or writes the real user folder. A process that asks for it
// (VELDO_TEST_PRIVATE_DISPLAY) also gets an X server of its own, so that the
// windows, focus and menus of tests running beside it cannot reach it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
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

/** Starts Xvfb on the first free display number (it writes the number back
    once it accepts connections) and points DISPLAY at it. Returns the
    server's process id, or -1 when none could be started (DISPLAY is then
    left as it was). */
pid_t startPrivateDisplay()
{
    int ready[2];
    if (pipe (ready) != 0)
        return -1;

    const pid_t server = fork();
    if (server == 0)
    {
        close (ready[0]);
        prctl (PR_SET_PDEATHSIG, SIGTERM); // a crashed test leaves no server behind
        const auto fd = std::to_string (ready[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", (char*) nullptr);
        _exit (127);
    }
    close (ready[1]);
    if (server < 0)
    {
        close (ready[0]);
        return -1;
    }

    std::string number;
    char c = 0;
    while (read (ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (ready[0]);

    if (number.empty())
    {
        waitpid (server, nullptr, 0);
        return -1;
    }
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    return server;
}

void stopPrivateDisplay (pid_t server)
{
    if (server <= 0)
        return;
    kill (server, SIGTERM);
    waitpid (server, nullptr, 0);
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

    // Listing the tests (CTest's discovery) needs no display.
    const bool listing = ::testing::GTEST_FLAG (list_tests);
    const pid_t display = (!listing && std::getenv ("VELDO_TEST_PRIVATE_DISPLAY") != nullptr) ? startPrivateDisplay() : -1;

    const int result = RUN_ALL_TESTS();

    stopPrivateDisplay (display);

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
