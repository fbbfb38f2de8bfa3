// Time per block of the voice engine with all 16 tracks busy (hits every few
// blocks, filter, drive and sends on), against a baseline that renders the
// same machines at the oversampled rate without the engine around them.
#include "engine/VoiceEngine.h"
#include "machines/MachineCatalogue.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <vector>

namespace
{
using namespace veldo;

constexpr double kRate = 48000.0;
const char* const kMachines[] { "ut_sine", "ut_noise", "ut_imp", "an_kick" };

/** The few parameters the bench sets; every other reference stays null and
    reads its fallback. */
struct TrackValues
{
    // The engine gets pointers to these atomics, not their values, so a TrackValues must stay at
    // its address for as long as the engine reads it.
    std::atomic<float> cutoff { 4000.0f }, res { 2.0f }, drive { 6.0f }, level { -6.0f };
    std::atomic<float> pan { 0.0f }, del { 20.0f }, rev { 20.0f }, envp { 50.0f }, envd { 200.0f };
    std::array<std::atomic<float>, 8> p {};
};

// Wires values to the engine, then prepares it and installs the machines. The engine keeps reading
// through the references, so values must outlive the rendering.
void setUpEngine (VoiceEngine& engine, std::array<TrackValues, 16>& values, int blockSize)
{
    for (int t = 0; t < 16; ++t)
    {
        auto& v = values[(size_t) t];
        // Spreads the tracks evenly from -1 for track 0 to +1 for track 15 (-1 + 15 / 7.5).
        v.pan = -1.0f + (float) t / 7.5f;
        for (auto& p : v.p)
            p = 0.5f;
        TrackParamRefs refs;
        refs.cutoff = &v.cutoff;
        refs.res = &v.res;
        refs.drive = &v.drive;
        refs.level = &v.level;
        refs.pan = &v.pan;
        refs.del = &v.del;
        refs.rev = &v.rev;
        refs.envp = &v.envp;
        refs.envd = &v.envd;
        for (int k = 0; k < 8; ++k)
            refs.p[(size_t) k] = &v.p[(size_t) k];
        engine.setTrackParamRefs (t, refs);
    }
    engine.prepare (kRate, blockSize);
    // The four machines repeat, so each sounds on four tracks. Setting a machine only leaves a
    // pending pair; it plays once adoptPendingPairs has taken it over, and the pairs it replaces
    // are then freed.
    for (int t = 0; t < 16; ++t)
        engine.setTrackMachine (t, machineIndexForId (kMachines[t % 4]));
    engine.adoptPendingPairs();
    engine.freeRetiredPairs();
}

void VoiceEngineBusyBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    VoiceEngine engine;
    std::array<TrackValues, 16> values;
    setUpEngine (engine, values, blockSize);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize), sendA ((size_t) blockSize), sendB ((size_t) blockSize);
    RenderTargets targets;
    // Only the main pair gets buffers, and no captures are passed to renderBlock.
    targets.pairs[0] = { left.data(), right.data() };

    int block = 0;
    for (auto _ : state)
    {
        engine.adoptPendingPairs();
        // Each track is hit every eighth block, two tracks per block: block 0 hits tracks 0 and 8,
        // block 1 hits 7 and 15. This spreads the trigger cost evenly.
        for (int t = 0; t < 16; ++t)
            if ((block + t) % 8 == 0)
                engine.triggerTrack (t, 0.8f, nullptr, 0, nullptr);
        engine.renderBlock (targets, sendA.data(), sendB.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        ++block;
    }
    state.SetLabel ("16 busy tracks, per block");
}

// Uses the hit pattern of VoiceEngineBusyBlock, but with the machines left at their own parameter
// values and every voice writing to one shared buffer.
void MachinesOnlyBaseline (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    std::vector<std::unique_ptr<Machine>> voices;
    for (int t = 0; t < 16; ++t)
    {
        voices.push_back (machineDef (machineIndexForId (kMachines[t % 4])).factory());
        // Rate and length both grow fourfold, so a block covers the same time: 256 samples at 48
        // kHz become 1024 at 192 kHz, about 5.3 ms either way.
        voices.back()->prepare (kRate * 4.0, blockSize * 4);
    }
    std::vector<float> work ((size_t) blockSize * 4);

    int block = 0;
    for (auto _ : state)
    {
        for (int t = 0; t < 16; ++t)
        {
            if ((block + t) % 8 == 0)
                voices[(size_t) t]->trigger (0.8f);
            voices[(size_t) t]->render (work.data(), blockSize * 4);
        }
        benchmark::DoNotOptimize (work.data());
        ++block;
    }
    state.SetLabel ("the same machines at 4x, no chain");
}
} // namespace

// The argument is the block size, read through state.range (0). Times are per block, so compare
// engine and baseline at equal sizes.
BENCHMARK (VoiceEngineBusyBlock)->Arg (256)->Arg (1024);
BENCHMARK (MachinesOnlyBaseline)->Arg (256)->Arg (1024);
