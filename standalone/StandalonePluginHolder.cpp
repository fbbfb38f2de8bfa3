/*
 * Runs the processor inside the standalone process. The constructor creates it, opens the devices,
 * restores the saved state and only then hands it to the player; the destructor detaches and
 * deletes it before closing the devices. Each audio block enters through this holder's own
 * callback, which applies the input mute, lets the player run the processor and then measures the
 * output. The mute flag, peak and block count cross between the message and audio threads as
 * atomics. Device setup, mute choice, processor state and last state file all live in the
 * settings, and most steps tolerate having none.
 */
#include "StandalonePluginHolder.h"

#include "engine/VeldoAudioProcessor.h"
#include "model/PresetLibrary.h"
#include "model/TextFiles.h"
#include "standalone/StandaloneHooks.h"
#include "standalone/StandaloneHooksMidiInputs.h"
#include "ui/perso/LookReglages.h"

#include <cmath>

namespace juce
{

namespace
{
StandalonePluginHolder* currentHolder = nullptr;

constexpr int midiNamesIntervalMs = 500;
} // namespace

//==============================================================================
/** The audio settings panel: JUCE's device selector, and the input mute
    toggle when the processor could feed its output back into its input. */
class StandalonePluginHolder::SettingsComponent : public Component
{
public:
    // The selector's four flags show the MIDI inputs, hide the MIDI output choice, list channels
    // as stereo pairs and keep the advanced options in view without a button.
    SettingsComponent (StandalonePluginHolder& ownerIn, int maxInputs, int maxOutputs)
        : owner (ownerIn),
          deviceSelector (owner.deviceManager, 0, maxInputs, 0, maxOutputs, true, false, true, false),
          shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
          shouldMuteButton ("Mute audio input")
    {
        setOpaque (true);
        setLookAndFeel (&look);

        // Sharing the value source makes a click change the holder's own Value, whose listener
        // then updates the flag the audio thread reads.
        shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);
        addAndMakeVisible (deviceSelector);
        if (owner.getProcessorHasPotentialFeedbackLoop())
        {
            addAndMakeVisible (shouldMuteButton);
            addAndMakeVisible (shouldMuteLabel);
            shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
        }
    }

    // The look is a member and is destroyed before the Component base, so the component must let
    // go of it first.
    ~SettingsComponent() override { setLookAndFeel (nullptr); }

    void paint (Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto r = getLocalBounds();
        const auto itemHeight = deviceSelector.getItemHeight();
        if (owner.getProcessorHasPotentialFeedbackLoop())
        {
            auto row = r.removeFromTop (itemHeight);
            // At the dialog's width of 500 the button starts at 175 and is 300 wide; the attached
            // label uses the space to its left.
            shouldMuteButton.setBounds (row.withX (proportionOfWidth (0.35f)).withWidth (proportionOfWidth (0.6f)));
            r.removeFromTop (itemHeight / 2);
        }
        deviceSelector.setBounds (r);
    }

private:
    StandalonePluginHolder& owner;
    // Constructed before the components it styles, destroyed after them.
    veldo::ui::LookReglages look;
    AudioDeviceSelectorComponent deviceSelector;
    Label shouldMuteLabel;
    ToggleButton shouldMuteButton;
};

//==============================================================================
StandalonePluginHolder::StandalonePluginHolder (Options options)
    : settings (options.settings, options.takeOwnershipOfSettings),
      deviceType (options.deviceType)
{
    jassert (currentHolder == nullptr);
    currentHolder = this;

    // Value tells its listeners asynchronously, so muteInput keeps its initial true until the
    // message loop delivers the final choice made below. The input therefore starts muted.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    createPlugin();

    if (settings != nullptr && settings->containsKey ("shouldMuteInput"))
        shouldMuteInput = settings->getBoolValue ("shouldMuteInput", true);

    if (options.openDevices)
        setupAudioDevices();

    // The state goes in before the player knows the processor, so no audio block can run during
    // this restore. Devices that are already open play silence until startPlaying().
    reloadPluginState();
    startPlaying();

    deviceManager.addChangeListener (this);
    // Publishes once now, so that readers need not wait for the first timer tick.
    publishMidiInputNames();
    startTimer (midiNamesIntervalMs);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    stopTimer();
    deviceManager.removeChangeListener (this);
    // The player lets go of the processor while the devices may still be running, and
    // shutDownAudioDevices() then saves their setup. The processor's state is not saved here:
    // savePluginState() does nothing once the processor is gone, so it has to be called earlier.
    deletePlugin();
    shutDownAudioDevices();
    shouldMuteInput.removeListener (this);

    if (currentHolder == this)
        currentHolder = nullptr;
}

StandalonePluginHolder* StandalonePluginHolder::getInstance() noexcept { return currentHolder; }

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
    // The AudioProcessor constructor picks its wrapper type up from this setting, so it must be
    // set before the factory call and put back afterwards, or the next processor made would
    // inherit it.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (::createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    jassert (processor != nullptr);

    // Counted before the non-main buses are disabled, so channels of side buses enabled by default
    // count as well.
    processorHasPotentialFeedbackLoop = processor->getTotalNumInputChannels() > 0
        && processor->getTotalNumOutputChannels() > 0;
    processor->disableNonMainBuses();
    // Provisional values; the player prepares the processor with the device's real rate and block
    // size.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void StandalonePluginHolder::deletePlugin()
{
    // The player holds only a raw pointer, so it must drop the processor before the deletion.
    stopPlaying();
    processor = nullptr;
}

void StandalonePluginHolder::startPlaying() { player.setProcessor (processor.get()); }

void StandalonePluginHolder::stopPlaying() { player.setProcessor (nullptr); }

//==============================================================================
void StandalonePluginHolder::setupAudioDevices()
{
    // The holder registers itself rather than the player, so that blocks pass through its mute and
    // metering. The empty MIDI identifier below subscribes the player to every enabled input.
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    devicesOpen = true;
    reloadAudioDeviceState();
}

void StandalonePluginHolder::shutDownAudioDevices()
{
    if (!devicesOpen)
        return;

    // Must come before devicesOpen is cleared, because saving does nothing while that flag is
    // false.
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
    devicesOpen = false;
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr || !devicesOpen)
        return;

    // The XML is null while no setup has been chosen explicitly; an empty value is then stored,
    // and the next start opens the default device.
    auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml.get());
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void StandalonePluginHolder::reloadAudioDeviceState()
{
    std::unique_ptr<XmlElement> savedState;
    if (settings != nullptr)
        savedState = settings->getXmlValue ("audioSetup");

    const int inputs = processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
    const int outputs = processor != nullptr ? processor->getMainBusNumOutputChannels() : 2;

    // No device is not an error here: the program runs and plays nothing.
    [[maybe_unused]] const auto error = deviceManager.initialise (inputs, outputs, savedState.get(), true);
    DBG ("VELDO audio device: " << (error.isEmpty() ? juce::String ("open") : error));

    // Passing true treats the switch as the user's choice, so the new type becomes part of the
    // setup that is saved later.
    if (deviceType.isNotEmpty() && deviceManager.getCurrentAudioDeviceType() != deviceType)
        deviceManager.setCurrentAudioDeviceType (deviceType, true);
}

//==============================================================================
void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    processor->getStateInformation (data);
    // This is MemoryBlock's own text form, a byte count, a dot and then the data, so a standard
    // Base64 decoder cannot read it.
    settings->setValue ("filterState", data.toBase64Encoding());
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    // A missing, undecodable or zero-length entry leaves the processor as it was created.
    if (data.fromBase64Encoding (settings->getValue ("filterState")) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

File StandalonePluginHolder::lastStateFolder() const
{
    if (settings != nullptr)
    {
        const auto last = settings->getValue ("lastStateFile");
        // The check keeps a missing or relative entry away from File, which expects an absolute
        // path. The result is the last file itself, not its parent; the chooser opens in its
        // folder.
        if (File::isAbsolutePath (last))
            return File (last);
    }
    return File::getSpecialLocation (File::userDocumentsDirectory);
}

void StandalonePluginHolder::chooseStateFile (const String& title, int flags, std::function<void (const File&)> use)
{
    // A member, because the chooser must outlive this call while its dialog is open. A new request
    // destroys the previous chooser and its pending callback.
    stateFileChooser = std::make_unique<FileChooser> (title, lastStateFolder());
    stateFileChooser->launchAsync (flags | FileBrowserComponent::canSelectFiles,
        [this, use = std::move (use)] (const FileChooser& chooser)
        {
            const auto file = chooser.getResult();
            // Cancelling gives an empty File, and the processor may have been deleted while the
            // dialog was open. The path is remembered before use runs, so even a failed load or
            // save moves the next starting folder.
            if (file == File() || processor == nullptr)
                return;
            if (settings != nullptr)
                settings->setValue ("lastStateFile", file.getFullPathName());
            use (file);
        });
}

void StandalonePluginHolder::askUserToSaveState()
{
    chooseStateFile (TRANS ("Save current state"), FileBrowserComponent::saveMode | FileBrowserComponent::warnAboutOverwriting,
        [this] (const File& file)
        {
            MemoryBlock data;
            processor->getStateInformation (data);
            // The data goes to a temporary file that then replaces the target, so a failed write
            // leaves an existing file intact.
            if (!file.replaceWithData (data.getData(), data.getSize()))
                AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                    TRANS ("Error whilst saving"),
                    TRANS ("Couldn't write to the specified file!"));
        });
}

void StandalonePluginHolder::askUserToLoadState()
{
    chooseStateFile (TRANS ("Load a saved state"), FileBrowserComponent::openMode,
        [this] (const File& file)
        {
            // Only a regular file of a preset's size at most: a pipe would
            // block here, a huge file would be read whole.
            MemoryBlock data;
            // The tests run left to right, so nothing is read until type and size have passed. A
            // file of exactly the limit still loads; an empty one ends in the warning.
            if (veldo::isRegularFile (file) && file.getSize() <= veldo::kMaxPresetFileBytes && file.loadFileAsData (data)
                && data.getSize() > 0)
                processor->setStateInformation (data.getData(), (int) data.getSize());
            else
                AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                    TRANS ("Error whilst loading"),
                    TRANS ("Couldn't read from the specified file!"));
        });
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    DialogWindow::LaunchOptions o;
    int maxInputs = 0, maxOutputs = 0;
    if (processor != nullptr)
    {
        // The default layout is used rather than the current one, so a main bus that is disabled
        // now still offers its channels. Without a bus the maximum stays 0.
        if (auto* bus = processor->getBus (true, 0))
            maxInputs = jmax (0, bus->getDefaultLayout().size());
        if (auto* bus = processor->getBus (false, 0))
            maxOutputs = jmax (0, bus->getDefaultLayout().size());
    }

    // The content keeps a reference to this holder, so the dialog must be closed before the holder
    // is destroyed.
    auto content = std::make_unique<SettingsComponent> (*this, maxInputs, maxOutputs);
    content->setSize (500, 550);
    o.content.setOwned (content.release());
    o.dialogTitle = TRANS ("Audio/MIDI Settings");
    o.dialogBackgroundColour = o.content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.launchAsync();
}

//==============================================================================
void StandalonePluginHolder::publishMidiInputNames()
{
    StandaloneHooks::setOpenMidiInputs (enabledMidiInputNames (deviceManager));
}

void StandalonePluginHolder::timerCallback() { publishMidiInputNames(); }

void StandalonePluginHolder::changeListenerCallback (ChangeBroadcaster*) { publishMidiInputNames(); }

void StandalonePluginHolder::valueChanged (Value& value)
{
    // The audio thread reads only this atomic copy, never the Value. Relaxed order is enough
    // because no other data depends on the flag.
    muteInput.store ((bool) value.getValue(), std::memory_order_relaxed);
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
    int numInputChannels,
    float* const* outputChannelData,
    int numOutputChannels,
    int numSamples,
    const AudioIODeviceCallbackContext& context)
{
    // A muted input reaches the processor as silence: the player clears the
    // input channels it is given none for.
    const bool muted = muteInput.load (std::memory_order_relaxed);
    player.audioDeviceIOCallbackWithContext (inputChannelData,
        muted ? 0 : numInputChannels,
        outputChannelData,
        numOutputChannels,
        numSamples,
        context);

    // A separate load and store suffice because this callback is the only writer. The peak never
    // falls: from 0.4, a sample of -0.7 raises it to 0.7 and a later 0.2 changes nothing. A NaN
    // sample fails the comparison and is skipped.
    float peak = outputPeak.load (std::memory_order_relaxed);
    for (int ch = 0; ch < numOutputChannels; ++ch)
        if (outputChannelData[ch] != nullptr)
            for (int i = 0; i < numSamples; ++i)
                peak = jmax (peak, std::abs (outputChannelData[ch][i]));
    outputPeak.store (peak, std::memory_order_relaxed);
    // Counts callbacks, including those that run while the player has no processor.
    blocksPlayed.fetch_add (1, std::memory_order_relaxed);
}

void StandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    // The device manager owns the MIDI output and the player only points at it, so the pointer is
    // dropped whenever the device stops and fetched again at the next start.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
}

} // namespace juce
