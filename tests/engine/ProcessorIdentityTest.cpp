// What a host sees of the processor before it plays: identity, buses and
// their layouts, the parameter count and the tail length.

#include "ProcessorTestRig.h"

#include <set>

using namespace veldo;
using namespace veldo::test;

TEST (Processor, IdentityProgramsAndParameterCount)
{
    ProcessorRig rig;
    auto& p = *rig.processor;

    EXPECT_EQ (p.getName(), "VELDO");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Untitled"); // never empty, even before a preset
    EXPECT_EQ (p.getParameters().size(), kParameterCount);
    EXPECT_EQ (p.parameterTree.state.getType().toString(), "VELDO");
    EXPECT_EQ (p.recorderMachineIndex, machineIndexForId ("rm_rec"));
    EXPECT_GE (p.recorderMachineIndex, 0);
}

TEST (Processor, InstanceIdIsSixLowercaseHexDigitsPerProcessor)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::set<juce::String> ids;
    for (int i = 0; i < 4; ++i)
    {
        const auto p = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ (p->instanceId.length(), 6) << p->instanceId;
        EXPECT_TRUE (p->instanceId.containsOnly ("0123456789abcdef")) << p->instanceId;
        ids.insert (p->instanceId);
    }
    EXPECT_GE (ids.size(), 3u); // random: four equal draws out of 2^24 do not happen
}

TEST (Processor, BusesNamesAndDefaultsPerWrapper)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool inputEnabled;
    };
    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Standalone, true },
             Case { juce::AudioProcessor::wrapperType_VST3, false },
             Case { juce::AudioProcessor::wrapperType_Undefined, false } })
    {
        SCOPED_TRACE ((int) c.type);
        const auto p = makeProcessorAs (c.type);

        ASSERT_EQ (p->getBusCount (true), 1);
        const auto* input = p->getBus (true, 0);
        EXPECT_EQ (input->getName(), "Input");
        EXPECT_EQ (input->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (input->isEnabledByDefault(), c.inputEnabled);
        EXPECT_EQ (input->isEnabled(), c.inputEnabled);

        ASSERT_EQ (p->getBusCount (false), 9);
        const auto* main = p->getBus (false, 0);
        EXPECT_EQ (main->getName(), "Output");
        EXPECT_TRUE (main->isEnabled());
        EXPECT_EQ (main->getCurrentLayout(), juce::AudioChannelSet::stereo());
        for (int k = 1; k <= 8; ++k)
        {
            const auto* aux = p->getBus (false, k);
            EXPECT_EQ (aux->getName(), "Out " + juce::String (k));
            EXPECT_EQ (aux->getDefaultLayout(), juce::AudioChannelSet::stereo());
            EXPECT_FALSE (aux->isEnabledByDefault());
            EXPECT_FALSE (aux->isEnabled());
        }
        EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    }
}

TEST (Processor, BusLayoutRule)
{
    ProcessorRig rig;
    const auto& p = *rig.processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();

    const auto layout = [&] (juce::AudioChannelSet input, juce::AudioChannelSet main, juce::AudioChannelSet aux1)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (input);
        l.outputBuses.add (main);
        l.outputBuses.add (aux1);
        for (int k = 2; k <= 8; ++k)
            l.outputBuses.add (off);
        return l;
    };

    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout l;
        bool accepted;
    };
    const Case cases[] = {
        { "the default", layout (off, stereo, off), true },
        { "a stereo input and auxiliary", layout (stereo, stereo, stereo), true },
        { "a mono input", layout (mono, stereo, off), true },
        { "a mono main output", layout (off, mono, off), true },
        { "a mono auxiliary output", layout (off, stereo, mono), false },
        { "a surround main output", layout (off, juce::AudioChannelSet::create5point1(), off), false },
        { "a disabled main output", layout (off, off, off), false },
        { "a surround input", layout (juce::AudioChannelSet::quadraphonic(), stereo, off), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.l), c.accepted) << c.what;
}

TEST (Processor, TailLengthFollowsTheEchoAndRoom)
{
    ProcessorRig rig;
    rig.prepare();
    auto& p = *rig.processor;

    // Defaults: an eighth-note echo at 120 BPM (0.25 s) with 38 % feedback
    // repeats 8 times (2 s), longer than the 1.6 s room; plus 2 s.
    EXPECT_NEAR (p.getTailLengthSeconds(), 4.0, 1.0e-9);

    p.fxMode.store (false);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 2.0);
    p.fxMode.store (true);

    struct Case
    {
        float bpm, time, feedback, expected;
    };
    for (const auto& c : { Case { 120.0f, 64.0f, 0.0f, 6.0f }, // one repeat of 4.0 s
             Case { 60.0f, 64.0f, 0.0f, 6.2f }, // 8 s, capped at 4.2 s
             Case { 120.0f, 64.0f, 95.0f, 30.0f }, // 135 repeats of 4 s: capped
             Case { 60.0f, 64.0f, 95.0f, 30.0f } })
    {
        rig.param ("seq_bpm", c.bpm);
        rig.param ("mfx_del_time", c.time);
        rig.param ("mfx_del_fb", c.feedback);
        rig.render (256); // the sequencer takes up the tempo
        EXPECT_NEAR (p.getTailLengthSeconds(), c.expected, 1.0e-5) << c.bpm << " BPM, feedback " << c.feedback;
    }

    // A long room with pre-delay outlasts a single echo.
    rig.param ("mfx_rev_dec", 8.0f);
    rig.param ("mfx_rev_pre", 200.0f);
    rig.param ("mfx_del_fb", 0.0f);
    rig.param ("mfx_del_time", 4.0f);
    EXPECT_NEAR (p.getTailLengthSeconds(), 0.2 + 8.0 + 2.0, 1.0e-5);
}
