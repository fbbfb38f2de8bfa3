#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{

/** The standalone program's host for the processor: it creates the processor,
    opens the audio and MIDI devices from the settings, plays the processor
    through an AudioProcessorPlayer, keeps the processor's state in the
    settings ("filterState") and publishes the names of the enabled MIDI
    inputs every 500 ms (and whenever the device manager reports a change).

    Message thread, but for the audio callback. */
class StandalonePluginHolder : private AudioIODeviceCallback,
                               private Timer,
                               private ChangeListener,
                               private Value::Listener
{
public:
    struct Options
    {
        /** Where the device setup, the state and the window position live. */
        PropertySet* settings = nullptr;
        bool takeOwnershipOfSettings = false;
        /** False leaves every device closed (tests): the processor is made
            and the state restored, but nothing plays. */
        bool openDevices = true;
        /** An audio device type to switch to after the saved setup is
            restored ("ALSA", "JACK"); empty keeps the saved or default one. */
        String deviceType;
    };

    explicit StandalonePluginHolder (Options options);
    ~StandalonePluginHolder() override;

    /** Makes the processor as the standalone wrapper's own (its wrapper type
        is wrapperType_Standalone). */
    void createPlugin();
    /** Stops playing and deletes the processor. */
    void deletePlugin();

    void startPlaying();
    void stopPlaying();

    /** The "Audio/MIDI Settings..." dialog, shown asynchronously. */
    void showAudioSettingsDialog();
    /** "Save current state" and "Load a saved state": file choosers that
        start in the folder of "lastStateFile". */
    void askUserToSaveState();
    void askUserToLoadState();

    void savePluginState();
    void reloadPluginState();
    void saveAudioDeviceState();
    void reloadAudioDeviceState();

    /** Publishes the names of the enabled MIDI inputs to the processor's
        process-wide list (under its lock). */
    void publishMidiInputNames();

    bool getProcessorHasPotentialFeedbackLoop() const noexcept { return processorHasPotentialFeedbackLoop; }

    /** Audio blocks played since the devices opened, and the largest output
        sample seen, for the program's smoke test. */
    int64 getBlocksPlayed() const noexcept { return blocksPlayed.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }

    /** The holder of this process, or null. */
    static StandalonePluginHolder* getInstance() noexcept;

    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Value shouldMuteInput;
    std::atomic<bool> muteInput { true };

    class SettingsComponent;

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
        int numInputChannels,
        float* const* outputChannelData,
        int numOutputChannels,
        int numSamples,
        const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void timerCallback() override;
    void changeListenerCallback (ChangeBroadcaster*) override;
    void valueChanged (Value& value) override;

    void setupAudioDevices();
    void shutDownAudioDevices();
    File lastStateFolder() const;
    /** Asks for a state file; use runs with the chosen file, which is
        remembered as "lastStateFile". */
    void chooseStateFile (const String& title, int flags, std::function<void (const File&)> use);

    String deviceType;
    bool devicesOpen = false;
    bool processorHasPotentialFeedbackLoop = true;
    std::unique_ptr<FileChooser> stateFileChooser;
    std::atomic<int64> blocksPlayed { 0 };
    std::atomic<float> outputPeak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};

} // namespace juce
