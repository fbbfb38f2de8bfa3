/*
 * Runs the standalone program from command line to saved settings. initialise() reads the
 * switches, builds the window around a plug-in holder and starts a timer, which turns a caught
 * signal or an elapsed test time into an ordinary quit on the message thread. The settings belong
 * to the application object and are lent to the holder, so the window has to be gone before the
 * last save in shutdown().
 */
#include "StandaloneFilterApp.h"

#include "engine/VeldoAudioProcessor.h"

#include <atomic>
#include <csignal>
#include <iostream>

namespace juce
{

namespace
{
// Set by the signal handler, read by the application's timer.
std::atomic<int> quitSignal { 0 };
// A signal handler may only touch lock-free atomics; a locking one could deadlock if the signal
// interrupted the lock's holder.
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void onQuitSignal (int signal) { quitSignal.store (signal); }

void installQuitSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

constexpr int pollIntervalMs = 50;

// The first matching argument wins and an absent switch gives an empty string. Quotes around the
// value are dropped: --snapshot="my shot.png" yields my shot.png.
String switchValue (const StringArray& args, const String& name)
{
    for (const auto& arg : args)
        if (arg.startsWith (name + "="))
            return arg.fromFirstOccurrenceOf ("=", false, false).unquoted();
    return {};
}
} // namespace

StandaloneFilterApp::StandaloneFilterApp() { appProperties.setStorageParameters (settingsOptions()); }

PropertiesFile::Options StandaloneFilterApp::settingsOptions()
{
    PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

const String StandaloneFilterApp::getApplicationName() { return JucePlugin_Name; }

const String StandaloneFilterApp::getApplicationVersion() { return JucePlugin_VersionString; }

std::unique_ptr<StandalonePluginHolder> StandaloneFilterApp::createPluginHolder()
{
    StandalonePluginHolder::Options options;
    options.settings = appProperties.getUserSettings();
    // appProperties keeps ownership, as it still needs the settings in shutdown() after the holder
    // is deleted.
    options.takeOwnershipOfSettings = false;
    options.deviceType = deviceType;
    return std::make_unique<StandalonePluginHolder> (options);
}

StandaloneFilterWindow* StandaloneFilterApp::createWindow()
{
    if (Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return nullptr;

    return new StandaloneFilterWindow (getApplicationName(),
        LookAndFeel::getDefaultLookAndFeel().findColour (
            ResizableWindow::backgroundColourId),
        createPluginHolder());
}

void StandaloneFilterApp::initialise (const String& commandLine)
{
    const auto args = StringArray::fromTokens (commandLine, true);
    // Has to be set before createWindow(), because createPluginHolder() passes it on in the
    // options.
    deviceType = switchValue (args, "--device-type");
    // A missing or non-numeric value reads as 0, which turns the timed run off, and the snapshot
    // with it.
    quitAfterSeconds = switchValue (args, "--quit-after").getDoubleValue();
    if (const auto snapshot = switchValue (args, "--snapshot"); snapshot.isNotEmpty())
        snapshotFile = File::getCurrentWorkingDirectory().getChildFile (snapshot);

    mainWindow.reset (createWindow());
    if (mainWindow == nullptr)
    {
        std::cerr << "VELDO: no display found (is DISPLAY set?). The standalone program needs a display; "
                     "without one, use the VST3 plug-in in a host."
                  << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow->setVisible (true);

    if (quitAfterSeconds > 0.0)
        if (auto* processor = dynamic_cast<VeldoAudioProcessor*> (mainWindow->getPluginHolder()->processor.get()))
        {
            for (int key = 0; key < 16; key += 4)
                processor->toggleStepOnPage (0, key, 1.0f);
            processor->syncPatternToSequencer();
            processor->setPlaying (true);
        }

    installQuitSignalHandlers();
    startMs = Time::getMillisecondCounter();
    startTimer (pollIntervalMs);
}

void StandaloneFilterApp::shutdown()
{
    stopTimer();
    // The window's destructor still writes its position into the settings, so it must run before
    // they are saved.
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // Open modal components are cancelled first and the request is repeated 100 ms later, when
    // they have had time to close; the program quits on the pass that finds none.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
        Timer::callAfterDelay (100,
            []
            {
                if (auto* app = JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
    else
        quit();
}

void StandaloneFilterApp::quitLikeTheCloseButton()
{
    // Without this a later tick could see the same signal or elapsed time and close a second time.
    stopTimer();
    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}

void StandaloneFilterApp::finishSmokeRun()
{
    if (mainWindow == nullptr)
        return;

    if (snapshotFile != File())
    {
        const auto image = mainWindow->createComponentSnapshot (mainWindow->getLocalBounds());
        // FileOutputStream appends to an existing file, so an old picture has to go first.
        snapshotFile.deleteFile();
        FileOutputStream out (snapshotFile);
        PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream (image, out))
            std::cerr << "VELDO: could not write " << snapshotFile.getFullPathName() << std::endl;
    }

    const auto* holder = mainWindow->getPluginHolder();
    std::cout << "VELDO smoke: device=" << holder->deviceManager.getCurrentAudioDeviceType()
              << " blocks=" << holder->getBlocksPlayed() << " peak=" << holder->getOutputPeak() << std::endl;
}

void StandaloneFilterApp::timerCallback()
{
    if (quitSignal.load() != 0)
    {
        quitLikeTheCloseButton();
        return;
    }

    // The unsigned subtraction stays right when the millisecond counter wraps. With 2.5 seconds
    // the limit is 2500 ms, noticed at the first tick that reaches it.
    if (quitAfterSeconds > 0.0 && Time::getMillisecondCounter() - startMs >= (uint32) (quitAfterSeconds * 1000.0))
    {
        finishSmokeRun();
        quitLikeTheCloseButton();
    }
}

} // namespace juce
