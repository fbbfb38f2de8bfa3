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

/** Starts Xvfb on a free display number well above the ones people and
    xvfb-run use (so that nothing that falls back to ":0" ever finds it) and
    points DISPLAY at it. The server tells its parent that it accepts
    connections by SIGUSR1 when it inherits that signal ignored. Returns the
    server's process id, or -1 when none could be started (DISPLAY is then
    left as it was). */
pid_t startPrivateDisplay()
{
    sigset_t waitFor, previous;
    sigemptyset (&waitFor);
    sigaddset (&waitFor, SIGUSR1);
    sigaddset (&waitFor, SIGCHLD);
    sigprocmask (SIG_BLOCK, &waitFor, &previous);

    pid_t ready = -1;
    const int first = 1000 + (int) (getpid() % 20000);
    for (int number = first; number < first + 64 && ready < 0; ++number)
    {
        const auto name = ":" + std::to_string (number);
        const pid_t server = fork();
        if (server < 0)
            break;
        if (server == 0)
        {
            signal (SIGUSR1, SIG_IGN);
            prctl (PR_SET_PDEATHSIG, SIGTERM); // a crashed test leaves no server behind
            sigprocmask (SIG_SETMASK, &previous, nullptr);
            execlp ("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset", (char*) nullptr);
            _exit (127);
        }

        const timespec timeout { 10, 0 };
        bool noServer = false;
        for (;;)
        {
            const int got = sigtimedwait (&waitFor, nullptr, &timeout);
            if (got == SIGUSR1)
            {
                setenv ("DISPLAY", name.c_str(), 1);
                ready = server;
                break;
            }
            int status = 0;
            if (got == SIGCHLD && waitpid (server, &status, WNOHANG) == 0)
                continue; // another child of ours
            noServer = got == SIGCHLD && WIFEXITED (status) && WEXITSTATUS (status) == 127;
            if (got < 0) // no answer in time
            {
                kill (server, SIGKILL);
                waitpid (server, nullptr, 0);
            }
            break; // the number was taken (or the server failed): try the next
        }
        if (noServer)
            break; // no Xvfb on this machine
    }

    // A server that resets would say "ready" again: that must not end the test.
    signal (SIGUSR1, SIG_IGN);
    sigprocmask (SIG_SETMASK, &previous, nullptr);
    return ready;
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
