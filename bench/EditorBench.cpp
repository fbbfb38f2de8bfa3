// Cost of painting the panel editor: one full paint of the whole editor (the
// skin's scaled copy already made), and the steady 30 Hz refresh while a
// pattern plays: each frame runs the refresh timer and paints only the areas
// it asked to repaint. At 30 Hz, percent of one core = 3 x ms per frame.
// Needs an X display (run under xvfb-run).

#include "engine/VeldoAudioProcessor.h"
#include "ui/perso/SkinEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{

using veldo::ui::perso::SkinEditor;

struct Bench
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VeldoAudioProcessor> processor;
    std::unique_ptr<SkinEditor> editor;
    juce::Image canvas;
    std::vector<juce::Rectangle<int>> repainted;
    juce::uint32 clock = 0;

    Bench()
    {
        processor.reset (static_cast<VeldoAudioProcessor*> (createPluginFilter()));
        processor->setServiceThreadEnabled (false);
        processor->serviceMachinesNow();
        processor->prepareToPlay (48000.0, 256);
        for (int t = 0; t < 16; ++t)
            for (int s = t % 3; s < 16; s += 2 + t % 3)
                processor->setStep (t, s, true, 0.8f);
        processor->pushCurrentPatternToSequencer();

        editor = std::make_unique<SkinEditor> (*processor);
        editor->stopRefreshTimer();
        editor->system.milliseconds = [this]
        { return clock; };
        editor->system.repainted = [this] (juce::Rectangle<int> area)
        { repainted.push_back (area); };
        canvas = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paint (editor->getLocalBounds());
    }

    ~Bench()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        editor->paint (g);
    }

    /** 1/30 s of audio in 256-sample blocks. */
    void play()
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, processor->getTotalNumOutputChannels()), 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 6; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }
};

void editorFullPaint (benchmark::State& state)
{
    Bench bench;
    for (auto _ : state)
        bench.paint (bench.editor->getLocalBounds());
}
BENCHMARK (editorFullPaint)->Unit (benchmark::kMillisecond);

void editorSteadyRefreshPlaying (benchmark::State& state)
{
    Bench bench;
    bench.processor->setPlaying (true);
    std::int64_t pixels = 0, frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.play();
        bench.clock += 33;
        bench.repainted.clear();
        state.ResumeTiming();

        // The windowing system gathers a frame's repaints into one paint
        // clipped to their union.
        bench.editor->timerCallback();
        juce::RectangleList<int> areas;
        for (const auto& area : bench.repainted)
            areas.add (area);
        if (!areas.isEmpty())
        {
            juce::Graphics g (bench.canvas);
            g.reduceClipRegion (areas);
            bench.editor->paint (g);
            for (const auto& area : areas)
                pixels += area.getWidth() * (std::int64_t) area.getHeight();
        }
        ++frames;
    }
    state.counters["px/frame"] = frames > 0 ? (double) pixels / (double) frames : 0.0;
}
BENCHMARK (editorSteadyRefreshPlaying)->Unit (benchmark::kMillisecond);

} // namespace
