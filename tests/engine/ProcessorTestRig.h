#pragma once

// A processor under test, driven block by block as a host drives it: machines
// are requested per track, built by a service pass, and the processor renders
// into buffers of exactly the block length (so that a write past the end shows
// under the address sanitizer). Measures are taken on the rendered output.

#include "engine/ParameterLayout.h"
#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"
#include "support/RenderHelper.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace veldo::test
{

/** A processor made as a wrapper of the given type makes it (the standalone
    program, the VST3 plug-in), or as the offline export makes its own. */
inline std::unique_ptr<VeldoAudioProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType type)
{
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    std::unique_ptr<VeldoAudioProcessor> processor (static_cast<VeldoAudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    return processor;
}

/** Sets a parameter of the tree to a value in its own units. */
inline void setParam (VeldoAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameterTree.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Index of a machine by id; fails the test when the catalogue lacks it. */
inline int machineIndex (const char* id)
{
    const int index = machineIndexForId (id);
    EXPECT_GE (index, 0) << id;
    return std::max (index, 0);
}

/** A 3-byte MIDI note on. */
inline juce::MidiMessage noteOn (int note, int velocity)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

/** One rendered stretch: every output channel of the buffer, concatenated. */
struct Rendered
{
    std::vector<std::vector<float>> channels;

    const std::vector<float>& operator[] (int channel) const { return channels[(size_t) channel]; }
};

/** Who builds the machine pairs: the test through service passes (the
    timer's way), or the processor's own service thread once prepared. */
enum class ServiceWork
{
    inTest,
    serviceThread
};

/** A processor rendering block by block. */
struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int block = 256, ServiceWork work = ServiceWork::inTest, juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
        : processor (makeProcessorAs (type)), sampleRate (rate), blockSize (block)
    {
        if (work == ServiceWork::inTest)
            processor->setServiceThreadEnabled (false);
    }

    /** Requests machine id on track; built at the next service pass. */
    void setMachine (int track, const char* id) { processor->trackMachine[(size_t) track].store (machineIndex (id)); }

    void param (const juce::String& id, float value) { setParam (*processor, id, value); }
    void trackParam (int track, const char* suffix, float value) { setParam (*processor, trackParamIdPrefix (track) + suffix, value); }

    /** Builds the requested pairs, then prepares. */
    void prepare()
    {
        processor->serviceMachinesNow();
        processor->prepareToPlay (sampleRate, blockSize);
    }

    /** Renders numSamples in blocks of blockSize; events are (sample, message)
        pairs placed at their sample within the stretch. */
    Rendered render (int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& events = {}, int block = -1)
    {
        const int size = block > 0 ? block : blockSize;
        const int channels = processor->getTotalNumOutputChannels() > processor->getTotalNumInputChannels() ? processor->getTotalNumOutputChannels() : processor->getTotalNumInputChannels();
        Rendered out;
        out.channels.assign ((size_t) std::max (channels, 1), std::vector<float> ((size_t) numSamples, 0.0f));

        for (int start = 0; start < numSamples; start += size)
        {
            const int length = std::min (size, numSamples - start);
            juce::AudioBuffer<float> buffer (std::max (channels, 1), length);
            buffer.clear();
            juce::MidiBuffer midi;
            for (const auto& [sample, message] : events)
                if (sample >= start && sample < start + length)
                    midi.addEvent (message, sample - start);

            processor->processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                std::copy_n (buffer.getReadPointer (c), length, out.channels[(size_t) c].data() + start);
        }
        return out;
    }

    /** Plays pattern as the sequencer's current pattern on the own transport. */
    void playPattern (const Pattern& pattern)
    {
        processor->sequencer.setPatternNow (makePatternCopy (pattern), 0, true, nullptr);
        param ("seq_on", 1.0f);
        processor->sequencer.setPlaying (true);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<VeldoAudioProcessor> processor;
    double sampleRate;
    int blockSize;
};

//==============================================================================
inline float peakOf (const std::vector<float>& x, int begin = 0, int end = -1)
{
    end = end < 0 ? (int) x.size() : end;
    float p = 0.0f;
    for (int i = begin; i < end; ++i)
        p = std::max (p, std::abs (x[(size_t) i]));
    return p;
}

/** Index of the largest magnitude in [begin, end). */
inline int peakIndex (const std::vector<float>& x, int begin = 0, int end = -1)
{
    end = end < 0 ? (int) x.size() : end;
    int best = begin;
    for (int i = begin; i < end; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

/** First sample at or after begin whose magnitude exceeds threshold; -1 when none. */
inline int onsetOf (const std::vector<float>& x, float threshold, int begin = 0)
{
    for (int i = begin; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > threshold)
            return i;
    return -1;
}

/** A processor rig made for each test in a fresh temporary HOME, and
    destroyed before that HOME is cleared. */
class ProcessorRigTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        rig = std::make_unique<ProcessorRig>();
    }

    void TearDown() override
    {
        rig.reset();
        TempHomeTest::TearDown();
    }

    VeldoAudioProcessor& p() { return *rig->processor; }

    std::unique_ptr<ProcessorRig> rig;
};

} // namespace veldo::test
