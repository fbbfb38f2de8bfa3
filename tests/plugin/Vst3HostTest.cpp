// Loads the built VELDO.vst3 the way a host does, through JUCE's own VST3
// hosting: the bundle's identity, buses and parameters, and a rendered note;
// then what plug-in validators check: the program's name, state round trips
// of every automatable parameter, parameter values and texts set from the
// message thread while another thread processes blocks, and machine changes
// while it plays. The bundle path comes from VELDO_VST3_PATH; without it the
// tests are skipped.

#include "engine/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{

juce::String bundlePath()
{
    const char* path = std::getenv ("VELDO_VST3_PATH");
    return path != nullptr ? juce::String (path) : juce::String();
}

/** The bundle's instance, prepared for 48 kHz stereo in 256-sample blocks. */
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto path = bundlePath();
        if (path.isEmpty())
            GTEST_SKIP() << "VELDO_VST3_PATH is not set";

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, juce::File (path).getFullPathName());
        ASSERT_EQ (found.size(), 1) << path;

        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->enableAllBuses();
        instance->disableNonMainBuses();
        instance->setPlayConfigDetails (0, 2, 48000.0, 256);
        instance->prepareToPlay (48000.0, 256);

        for (auto* parameter : instance->getParameters())
            if (parameter != instance->getBypassParameter() && !parameter->getName (64).startsWith ("MIDI CC "))
                own.push_back (parameter);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    juce::AudioProcessorParameter* named (const juce::String& name) const
    {
        for (auto* parameter : own)
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }

    /** Lets the plug-in's timer and service thread catch up. */
    static void settle (int milliseconds = 150) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    /** Processes blocks on a thread of its own, with a note on every tenth
        block, until stopped; remembers the largest sample and whether any
        sample was not finite. */
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p), thread ([this]
                                                                              { run(); }) { }
        ~AudioThread() { stop(); }

        void stop()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        std::atomic<bool> notFinite { false };
        std::atomic<float> loudest { 0.0f };
        std::atomic<int> blocks { 0 };

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int block = 0; running; ++block)
            {
                buffer.clear();
                juce::MidiBuffer midi;
                if (block % 10 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (block / 10) % 16, (juce::uint8) 110), 17);
                plugin.processBlock (buffer, midi);
                float peak = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                    {
                        const float v = buffer.getSample (ch, i);
                        if (!std::isfinite (v))
                            notFinite = true;
                        else
                            peak = std::max (peak, std::abs (v));
                    }
                loudest = std::max (loudest.load(), peak);
                ++blocks;
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<juce::AudioProcessorParameter*> own; ///< the tree's parameters as the host sees them
};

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

TEST_F (HostedPlugin, TheOneProgramIsNamedAndTheSequencerSwitchIsNotAutomatable)
{
    // The program list as a validator reads it from the component: one
    // program, named (no preset is loaded yet).
    auto* component = static_cast<Steinberg::Vst::IComponent*> (instance->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    ASSERT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)), "Untitled");
    units->release();

    auto* seqOn = named ("Seq On");
    ASSERT_NE (seqOn, nullptr);
    EXPECT_FALSE (seqOn->isAutomatable());
    int automatable = 0;
    for (auto* parameter : own)
        automatable += parameter->isAutomatable() ? 1 : 0;
    EXPECT_EQ (automatable, veldo::kParameterCount - 1);
}

TEST_F (HostedPlugin, EveryAutomatableParameterComesBackFromTheSavedState)
{
    // What a value means to the plug-in: a stepped parameter's step (a host
    // may keep the unsnapped value it set), a continuous one's value.
    const auto meaning = [] (const juce::AudioProcessorParameter* parameter)
    {
        const int steps = parameter->getNumSteps();
        const float v = parameter->getValue();
        return steps > 1 && steps < 100000 ? std::round (v * (float) (steps - 1)) / (float) (steps - 1) : v;
    };
    juce::Random random (24);
    const auto randomise = [&]
    {
        for (auto* parameter : own)
            if (parameter->isAutomatable())
                parameter->setValueNotifyingHost (random.nextFloat());
        settle();
    };

    for (int round = 0; round < 3; ++round)
    {
        // Random values, snapped to their steps by a first pass through the
        // state, are what the saved state must give back.
        randomise();
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        settle();
        std::vector<float> saved;
        for (auto* parameter : own)
            saved.push_back (meaning (parameter));
        instance->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        randomise();
        auto* seqOn = named ("Seq On");
        ASSERT_NE (seqOn, nullptr);
        seqOn->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);
        const float seqOnBefore = seqOn->getValue();

        instance->setStateInformation (state.getData(), (int) state.getSize());
        settle();

        for (size_t i = 0; i < own.size(); ++i)
            if (own[i]->isAutomatable())
                EXPECT_NEAR (meaning (own[i]), saved[i], 1.0e-4f) << own[i]->getName (64) << " round " << round;
        // Loading a state never starts or stops the sequencer.
        EXPECT_EQ (seqOn->getValue(), seqOnBefore) << round;
    }
}

TEST_F (HostedPlugin, ValuesAndTextsFromTheMessageThreadWhileAnotherThreadProcesses)
{
    // The sequencer runs too, so that patterns and locks read what changes.
    if (auto* seqOn = named ("Seq On"))
        seqOn->setValueNotifyingHost (1.0f);

    AudioThread audio (*instance);
    juce::Random random (7);
    for (int i = 0; i < 6000; ++i)
    {
        auto* parameter = own[(size_t) random.nextInt ((int) own.size())];
        const float value = random.nextInt (8) == 0 ? (float) random.nextInt (2) : random.nextFloat();
        parameter->setValueNotifyingHost (value);

        const auto text = parameter->getText (random.nextFloat(), 1 + random.nextInt (20));
        const float parsed = parameter->getValueForText (parameter->getCurrentValueAsText());
        EXPECT_TRUE (std::isfinite (parsed)) << parameter->getName (64);
        EXPECT_GE (parsed, 0.0f);
        EXPECT_LE (parsed, 1.0f);
        parameter->getValueForText (text);
        parameter->getValueForText ("nonsense");
        if (i % 500 == 0)
            settle (10);
    }
    settle (100);
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 10);
    EXPECT_FALSE (audio.notFinite.load());
}

TEST_F (HostedPlugin, MachineChangesWhileItPlays)
{
    auto* machine = dynamic_cast<juce::AudioProcessorParameter*> (named ("S1 Machine"));
    auto* extended = named ("S1 Machine Ext");
    ASSERT_NE (machine, nullptr);
    ASSERT_NE (extended, nullptr);
    const int primaryCount = machine->getNumSteps();
    const int extendedCount = extended->getNumSteps();
    ASSERT_GT (primaryCount, 1);
    ASSERT_GT (extendedCount, 1);

    AudioThread audio (*instance);
    for (int k = 0; k < extendedCount; ++k)
    {
        extended->setValueNotifyingHost ((float) k / (float) (extendedCount - 1));
        if (k % 4 == 0)
            machine->setValueNotifyingHost ((float) (k % primaryCount) / (float) (primaryCount - 1));
        settle (20);
    }
    extended->setValueNotifyingHost (0.0f);
    machine->setValueNotifyingHost (0.0f);
    settle (200);
    const int blocksBefore = audio.blocks.load();
    audio.loudest = 0.0f;
    settle (300);
    audio.stop();

    EXPECT_GT (audio.blocks.load(), blocksBefore);
    EXPECT_FALSE (audio.notFinite.load());
    EXPECT_GT (audio.loudest.load(), 0.01f) << "the first machine plays again";
    EXPECT_LE (audio.loudest.load(), 1.0f);
}
