#include "VeldoAudioProcessor.h"

VeldoAudioProcessor::BusesProperties VeldoAudioProcessor::makeBuses()
{
    const bool standalone = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), standalone)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    for (int i = 1; i <= 8; ++i)
        buses = buses.withOutput ("Out " + juce::String (i), juce::AudioChannelSet::stereo(), false);
    return buses;
}

VeldoAudioProcessor::VeldoAudioProcessor()
    : AudioProcessor (makeBuses())
{
}

VeldoAudioProcessor::~VeldoAudioProcessor() = default;

void VeldoAudioProcessor::prepareToPlay (double, int) { }

void VeldoAudioProcessor::releaseResources() { }

bool VeldoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    for (const auto& set : layouts.outputBuses)
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    for (const auto& set : layouts.inputBuses)
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VeldoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* VeldoAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VeldoAudioProcessor::hasEditor() const { return true; }
const juce::String VeldoAudioProcessor::getName() const { return "VELDO"; }
bool VeldoAudioProcessor::acceptsMidi() const { return true; }
bool VeldoAudioProcessor::producesMidi() const { return false; }
bool VeldoAudioProcessor::isMidiEffect() const { return false; }
double VeldoAudioProcessor::getTailLengthSeconds() const { return 0.0; }
int VeldoAudioProcessor::getNumPrograms() { return 1; }
int VeldoAudioProcessor::getCurrentProgram() { return 0; }
void VeldoAudioProcessor::setCurrentProgram (int) { }
const juce::String VeldoAudioProcessor::getProgramName (int) { return {}; }
void VeldoAudioProcessor::changeProgramName (int, const juce::String&) { }
void VeldoAudioProcessor::getStateInformation (juce::MemoryBlock&) { }
void VeldoAudioProcessor::setStateInformation (const void*, int) { }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeldoAudioProcessor();
}
