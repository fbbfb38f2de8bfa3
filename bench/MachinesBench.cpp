// Render cost of the AN, FM and UT voices at the engine's oversampled rate,
// against a plain baseline: one std::sin per sample into the same buffer.

#include "machines/MachineCatalogue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double kRate = 192000.0;
constexpr int kBlock = 512;

void plainSineBaseline (benchmark::State& state)
{
    std::vector<float> buffer (kBlock, 0.0f);
    float phase = 0.0f;
    for (auto _ : state)
    {
        for (auto& s : buffer)
        {
            phase += 0.001f;
            if (phase >= 1.0f)
                phase -= 1.0f;
            s += std::sin (6.2831855f * phase);
        }
        benchmark::DoNotOptimize (buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (plainSineBaseline);

/** Renders blocks of one voice at its defaults, hitting it again whenever a hit ends. */
void renderMachine (benchmark::State& state, const char* id)
{
    auto voice = veldo::machineDef (veldo::machineIndexForId (id)).factory();
    voice->prepare (kRate, kBlock);
    std::vector<float> buffer (kBlock, 0.0f);
    for (auto _ : state)
    {
        if (!voice->isActive())
            voice->trigger (1.0f);
        voice->render (buffer.data(), kBlock);
        benchmark::DoNotOptimize (buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

#define VELDO_MACHINE_BENCH(id) BENCHMARK_CAPTURE (renderMachine, id, #id)
VELDO_MACHINE_BENCH (an_kick);
VELDO_MACHINE_BENCH (an_snare);
VELDO_MACHINE_BENCH (an_tom);
VELDO_MACHINE_BENCH (an_hat);
VELDO_MACHINE_BENCH (an_clap);
VELDO_MACHINE_BENCH (an_metal);
VELDO_MACHINE_BENCH (fm_kick);
VELDO_MACHINE_BENCH (fm_snare);
VELDO_MACHINE_BENCH (fm_hat);
VELDO_MACHINE_BENCH (fm_tom);
VELDO_MACHINE_BENCH (fm_cym);
VELDO_MACHINE_BENCH (fm_perc);
VELDO_MACHINE_BENCH (ut_sine);
VELDO_MACHINE_BENCH (ut_noise);
VELDO_MACHINE_BENCH (ut_imp);

} // namespace
