// Cost of one sequencer block at 48 kHz, 512 samples, 300 BPM, against a plain
// baseline: the same blocks with an empty pattern (transport, hand-over and
// bookkeeping only). The dense case has every step of all 16 tracks on at 2X
// with eight ratchets and scattered micro-timing, the densest a pattern gets.

#include "engine/StepSequencer.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void runBlocks (benchmark::State& state, const veldo::Pattern& pattern)
{
    veldo::StepSequencer seq;
    seq.prepare (kRate, kBlock);
    seq.setPatternNow (veldo::makePatternCopy (pattern), 0, true, nullptr);
    seq.setPlaying (true);
    int64_t events = 0;
    for (auto _ : state)
    {
        events += seq.processBlock (nullptr, kBlock, true, 300.0, 60.0);
        benchmark::DoNotOptimize (seq.events());
    }
    seq.freeRecycled();
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["events/block"] = benchmark::Counter ((double) events / (double) state.iterations());
}

void emptyPatternBaseline (benchmark::State& state)
{
    runBlocks (state, veldo::Pattern {});
}
BENCHMARK (emptyPatternBaseline);

void densePattern (benchmark::State& state)
{
    auto pattern = veldo::makeDefaultPattern();
    for (int t = 0; t < veldo::kPatternTrackCount; ++t)
    {
        auto& track = pattern->tracks[(size_t) t];
        track.length = 64;
        track.speed = veldo::TrackSpeed::twice;
        for (int i = 0; i < veldo::kMaxPatternSteps; ++i)
        {
            auto& step = track.steps[(size_t) i];
            step.on = 1;
            step.ratchet = 8;
            step.micro = (int8_t) ((i * 7 + t) % 47 - 23);
            step.probability = (uint8_t) (i % 2 == 0 ? 100 : 60);
        }
    }
    runBlocks (state, *pattern);
}
BENCHMARK (densePattern);

} // namespace
