// Loads the built VELDO.vst3 the way a host does, through JUCE's own VST3
// hosting: the bundle's identity, buses and parameters, and a rendered note.
// The bundle path comes from VELDO_VST3_PATH; without it the test is skipped.

#include "engine/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

juce::String bundlePath()
{
    const char* path = std::getenv ("VELDO_VST3_PATH");
    return path != nullptr ? juce::String (path) : juce::String();
}

} // namespace

TEST (Vst3Host, TheBundleLoadsWithItsIdentityBusesAndParametersAndPlaysANote)
{
    const auto path = bundlePath();
    if (path.isEmpty())
        GTEST_SKIP() << "VELDO_VST3_PATH is not set";

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;

    const auto bundle = juce::File (path);
    ASSERT_TRUE (bundle.exists()) << path;

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1) << path;
    const auto& description = *found[0];
    EXPECT_EQ (description.name, "VELDO");
    EXPECT_EQ (description.manufacturerName, "Talvex");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.isInstrument);

    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "VELDO");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // The stereo input exists but is off in a host; the main output is on;
    // the eight auxiliary outputs are off until the host enables them.
    ASSERT_EQ (instance->getBusCount (true), 1);
    EXPECT_FALSE (instance->getBus (true, 0)->isEnabled());
    ASSERT_EQ (instance->getBusCount (false), 9);
    EXPECT_TRUE (instance->getBus (false, 0)->isEnabled());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    for (int k = 1; k <= 8; ++k)
        EXPECT_FALSE (instance->getBus (false, k)->isEnabled()) << k;
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // Every parameter of the tree; the VST3 wrapper adds its bypass and the
    // "MIDI CC" parameters through which VST3 hosts deliver controllers.
    int ownParameters = 0;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter() && !parameter->getName (64).startsWith ("MIDI CC "))
            ++ownParameters;
    EXPECT_EQ (ownParameters, veldo::kParameterCount);

    instance->enableAllBuses();
    instance->disableNonMainBuses();
    instance->setPlayConfigDetails (0, 2, 48000.0, 256);
    instance->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 100);
        instance->processBlock (buffer, midi);
        if (block < 2)
            EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "silent before the note";
        else
            loudest = std::max (loudest, buffer.getMagnitude (0, 256));
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LE (loudest, 1.0f);

    instance->releaseResources();
}
