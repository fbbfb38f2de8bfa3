// The processor object: identity, buses, construction and destruction, the
// tail length and the editor. Preparation and the service thread are in
// VeldoAudioProcessorService.cpp, the audio road in
// VeldoAudioProcessorProcessing.cpp.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "ui/perso/SkinEditor.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{

/** Set by the first processor of the process, before it installs the factory content. */
std::atomic<bool> factoryContentInstalled { false };

/** Key codes of the track keys, the letters Q S D F G H J K A Z E R T Y U I. */
constexpr std::array<int, 16> defaultTrackKeys { 81, 83, 68, 70, 71, 72, 74, 75, 65, 90, 69, 82, 84, 89, 85, 73 };

} // namespace

//==============================================================================
VeldoAudioProcessor::BusesProperties VeldoAudioProcessor::makeBuses()
{
    // Only the standalone program records from an audio input by default; a
    // host enables the input bus itself when it wants to.
    const bool standalone = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), standalone)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    for (int i = 1; i <= 8; ++i)
        buses = buses.withOutput ("Out " + juce::String (i), juce::AudioChannelSet::stereo(), false);
    return buses;
}

VeldoAudioProcessor::VeldoAudioProcessor()
    : AudioProcessor (makeBuses()),
      parameterTree (*this, nullptr, "VELDO", veldo::createParameterLayout (trackMachine))
{
    // The patterns are default-constructed in place with their 16 default
    // tracks, the song with one empty row.
    project.publisher = &projectPublisher;

    // Only the standalone program takes part in an Ableton Link session.
    if (isStandaloneWrapper())
        linkSession = std::make_unique<veldo::LinkSession>();

    recorderMachineIndex = veldo::machineIndexForId ("rm_rec");

    instanceId = juce::String::toHexString (juce::Random::getSystemRandom().nextInt (16777216)).paddedLeft ('0', 6);

    voiceEngine.setConfigureCallback ([this] (int track, veldo::MachinePair& pair)
        { provideSamplesToMachine (track, pair); });

    for (int t = 0; t < trackCount; ++t)
    {
        auto refs = veldo::trackParamRefs (parameterTree, t);
        machineParamRaw[(size_t) t] = refs.p;
        refs.lfoMode = &lfoMode;
        refs.fxMode = &fxMode;
        refs.soloMask = &soloMask;
        voiceEngine.setTrackParamRefs (t, refs);
        voiceEngine.getTrack (t).setTrackIndex (t);

        parameterTree.addParameterListener (veldo::trackParamIdMachine (t), this);
        parameterTree.addParameterListener (veldo::trackParamIdMachineExt (t), this);
    }

    refreshTrackMachines();
    fetchGlobalParameters();

    for (auto& v : knobCc)
        v.store (-1);
    for (auto& v : noteCommand)
        v.store (-1);
    for (auto& v : ccCommand)
        v.store (-1);

    trackKeys = defaultTrackKeys;

    // A first start with the default bindings writes no "MidiLearn.xml".
    defaultMidiLearnText = veldo::xmlDocumentText (*midiLearnToXml (false));
    loadMidiLearn();
    if (lastMidiLearnText.isEmpty())
        lastMidiLearnText = defaultMidiLearnText;
    writeMappingState();

    currentStateHash = savedStateHash = computeStateHash();
    pushHistorySnapshot();

    startTimer (25);

    // Created now, started by prepareToPlay: until then the timer does the
    // service work.
    servant = std::make_unique<Servant> (*this);

    loadShortcuts();

    if (!factoryContentInstalled.exchange (true))
        installFactoryPresets (factoryFolder(), userFolder(), userFolder().getChildFile (veldo::kSamplesFolderName));
}

VeldoAudioProcessor::~VeldoAudioProcessor()
{
    stopTimer();

    // The Link entries of the registry must never outlive the processor they
    // call into; entries another processor assigned since stay.
    releaseLinkHooks();

    // The link's thread calls into this processor: it stops first.
    patternLink.reset();

    stopServiceThread();

    for (int t = 0; t < trackCount; ++t)
    {
        parameterTree.removeParameterListener (veldo::trackParamIdMachine (t), this);
        parameterTree.removeParameterListener (veldo::trackParamIdMachineExt (t), this);
    }

    // The members go next; servant, declared last, goes first and stops its
    // thread once more on the way.
}

void VeldoAudioProcessor::fetchGlobalParameters()
{
    seqOnRaw = parameterTree.getRawParameterValue ("seq_on");
    seqBpmRaw = parameterTree.getRawParameterValue ("seq_bpm");
    seqSwingRaw = parameterTree.getRawParameterValue ("seq_swing");
    masterGainRaw = parameterTree.getRawParameterValue ("master_gain");
    masterLimRaw = parameterTree.getRawParameterValue ("master_lim");
    masterFxRaw = veldo::masterFxRawValues (parameterTree);
}

//==============================================================================
const juce::String VeldoAudioProcessor::getName() const { return "VELDO"; }
bool VeldoAudioProcessor::acceptsMidi() const { return true; }
bool VeldoAudioProcessor::producesMidi() const { return false; }
bool VeldoAudioProcessor::hasEditor() const { return true; }
int VeldoAudioProcessor::getNumPrograms() { return 1; }
int VeldoAudioProcessor::getCurrentProgram() { return 0; }
void VeldoAudioProcessor::setCurrentProgram (int) { }
const juce::String VeldoAudioProcessor::getProgramName (int)
{
    // Hosts and validators expect every program to carry a name.
    return currentPresetFile.getFullPathName().isNotEmpty() ? currentPresetFile.getFileNameWithoutExtension() : juce::String ("Untitled");
}
void VeldoAudioProcessor::changeProgramName (int, const juce::String&) { }

bool VeldoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto main = layouts.getMainOutputChannelSet();
    if (main != mono && main != stereo)
        return false;

    for (const auto& set : layouts.inputBuses)
        if (!set.isDisabled() && set != mono && set != stereo)
            return false;

    for (int i = 1; i < layouts.outputBuses.size(); ++i)
    {
        const auto& set = layouts.outputBuses.getReference (i);
        if (!set.isDisabled() && set != stereo)
            return false;
    }
    return true;
}

double VeldoAudioProcessor::getTailLengthSeconds() const
{
    if (!fxMode.load())
        return 2.0;

    veldo::MasterFxParams p;
    readMasterFxParams (p);

    const double tempo = sequencer.getTempo();
    const double bpm = tempo > 0.0 ? tempo : 120.0;
    const double echoTime = std::min ((240.0 / bpm) * std::clamp ((double) p.delTime, 1.0, 64.0) * 0.03125, 4.2);
    const double feedback = std::clamp ((double) p.delFb, 0.0, 99.0) / 100.0;
    const double repeats = feedback > 0.001 ? std::ceil (std::log (0.001) / std::log (feedback)) : 1.0;
    const double echoTail = std::max (repeats, 1.0) * echoTime;

    const double roomTail = std::max ((double) p.revPre, 0.0) * 0.001 + std::clamp ((double) p.revDec, 0.1, 20.0);

    return std::min (std::max (roomTail, echoTail) + 2.0, 30.0);
}

void VeldoAudioProcessor::readMasterFxParams (veldo::MasterFxParams& params) const noexcept
{
    params = veldo::MasterFxParams {};
    veldo::readMasterFxValues (masterFxRaw, params);
}

juce::AudioProcessorEditor* VeldoAudioProcessor::createEditor()
{
    // The standalone program reopens the last preset when its first editor
    // opens; a host restores its own state instead.
    if (isStandaloneWrapper() && !editorReopened)
    {
        editorReopened = true;
        const auto path = userFolder().getChildFile (".dernier").loadFileAsString().trim();
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            loadPresetFile (juce::File (path), 0);
    }

    return new veldo::ui::perso::SkinEditor (*this);
}

juce::File VeldoAudioProcessor::userFolder()
{
    return veldo::userFolder();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeldoAudioProcessor();
}
