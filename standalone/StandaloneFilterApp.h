#pragma once

#include "standalone/StandaloneFilterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{

/** The standalone program: its settings file, its one window, and a clean
    quit on the close control, on the system's quit request and on SIGTERM or
    SIGINT (settings and window position saved, exit status 0).

    Switches (for the program's smoke test):
    - "--device-type=NAME" opens the audio device type NAME ("ALSA", "JACK")
      after the saved setup is restored;
    - "--quit-after=SECONDS" plays a short test pattern and quits after that
      time, printing a line with the audio blocks played and the output peak;
    - "--snapshot=FILE" writes a PNG picture of the window just before that
      quit. */
class StandaloneFilterApp : public JUCEApplication, private Timer
{
public:
    StandaloneFilterApp();

    const String getApplicationName() override;
    const String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const String&) override { }

    /** The holder of the processor, with the settings of this program. */
    virtual std::unique_ptr<StandalonePluginHolder> createPluginHolder();
    /** The main window, or null when the desktop has no display. */
    virtual StandaloneFilterWindow* createWindow();

    void initialise (const String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The settings file's options: "VELDO.settings" in the user's
        configuration folder. */
    static PropertiesFile::Options settingsOptions();

protected:
    ApplicationProperties appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;

private:
    void timerCallback() override;
    void quitLikeTheCloseButton();
    void finishSmokeRun();

    String deviceType;
    double quitAfterSeconds = 0.0;
    File snapshotFile;
    uint32 startMs = 0;
};

} // namespace juce
