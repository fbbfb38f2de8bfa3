// Real-time factor of the whole processor on one core: 60 s of audio at
// 48 kHz in 256-sample blocks, the sequencer playing a 16-track pattern
// through the track chains, the master effects, the master gain and the
// limiter. "Kit": mixed machine families, every track hit every step or two.
// "Sustained": long-ringing machines at their longest decays, re-hit before
// they end, so that every track (and often both voices of its pair) sounds
// all the time. The baseline renders the same kit's machines alone, at the
// 4x rate the tracks run them at, without chain, sequencer or master stage.
// "Machine costs": every catalogue machine alone at 4x as one busy track
// (hit every eighth at 120 BPM, inserts fed noise); the costliest are printed
// as the percentage of one core a busy track of them takes, so that a
// regression shows by machine.
//
// rtf = seconds of audio per second of computation (bigger is better).

#include "engine/ParameterLayout.h"
#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace veldo;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kSeconds = 60.0;

const char* const kKit[] { "va_kick", "an_snare", "fm_tom", "pm_conga", "an_hat", "va_clap", "pm_clave", "pm_bell",
    "mt_hat", "mt_open", "fm_cym", "gr_shake", "co_snare", "dx_snare", "sy_mono", "in_tine" };

const char* const kSustained[] { "sy_chord", "sy_duo", "sy_fm", "in_cord", "in_pan", "fr_bowl", "mo_plate", "wg_tube",
    "mt_cym", "pm_bell", "co_buzz", "ec_room", "fm_cym", "sy_mono", "in_tine", "mo_drum" };

bool isLengthParam (const char* id)
{
    for (const char* word : { "decay", "dec", "release", "rel", "hold", "length", "len", "sustain", "sus", "ring", "time" })
        if (std::strcmp (id, word) == 0)
            return true;
    return false;
}

void setParam (VeldoAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameterTree.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** A prepared processor playing a 16-track pattern of the given machines. */
std::unique_ptr<VeldoAudioProcessor> makeProcessor (const char* const (&machines)[16], bool sustained)
{
    auto p = std::make_unique<VeldoAudioProcessor>();
    p->setServiceThreadEnabled (false);

    Pattern pattern;
    for (int t = 0; t < 16; ++t)
    {
        const int index = machineIndexForId (machines[t]);
        p->trackMachine[(size_t) t].store (index);

        // The machine's own defaults, or its longest lengths for the sustained case.
        const auto& info = machineDef (index).info;
        for (int k = 0; k < info.count; ++k)
            setParam (*p, trackParamIdP (t, k), sustained && isLengthParam (info.params[(size_t) k].id) ? 1.0f : info.params[(size_t) k].defaultValue);

        setParam (*p, trackParamIdCutoff (t), 6000.0f + 500.0f * (float) t);
        setParam (*p, trackParamIdRes (t), 1.5f);
        setParam (*p, trackParamIdDrive (t), 3.0f);
        setParam (*p, trackParamIdPan (t), -0.8f + 0.1f * (float) t);
        setParam (*p, trackParamIdLevel (t), -6.0f);
        setParam (*p, trackParamIdDel (t), 25.0f);
        setParam (*p, trackParamIdRev (t), 25.0f);

        auto& track = pattern.tracks[(size_t) t];
        for (int s = 0; s < 16; ++s)
        {
            auto& step = track.steps[(size_t) s];
            // Kit: every step or every other step; sustained: twice a bar.
            step.on = (uint8_t) (sustained ? (s % 8 == 0) : (s % (1 + t % 2) == 0));
            step.velocity = 0.6f + 0.025f * (float) (s % 8);
            step.ratchet = (uint8_t) (!sustained && s % 8 == 7 ? 2 : 1);
            if (s % 4 == 2)
                setStepLock (step, LockParam::cutoff, 0.6f);
        }
    }

    setParam (*p, "seq_bpm", 120.0f);
    setParam (*p, "seq_on", 1.0f);
    setParam (*p, "mfx_del_mod", 20.0f);
    setParam (*p, "mfx_rev_pre", 15.0f);
    setParam (*p, "mfx_eq_lg", 2.0f);
    setParam (*p, "mfx_eq_hg", -2.0f);
    setParam (*p, "mfx_eq_pg", 3.0f);
    setParam (*p, "mfx_cmp_ratio", 3.0f);
    setParam (*p, "mfx_cmp_thr", -12.0f);

    p->serviceMachinesNow();
    p->prepareToPlay (kRate, kBlock);
    p->sequencer.setPatternNow (makePatternCopy (pattern), 0, true, nullptr);
    p->sequencer.setPlaying (true);
    return p;
}

void renderMinute (benchmark::State& state, const char* const (&machines)[16], bool sustained)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto p = makeProcessor (machines, sustained);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const int blocks = (int) (kSeconds * kRate / kBlock);

    double activeTracks = 0.0;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            p->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            if (b % 64 == 0)
            {
                state.PauseTiming();
                int active = 0;
                for (int t = 0; t < 16; ++t)
                    active += p->voiceEngine.getTrack (t).isActive() ? 1 : 0;
                activeTracks += active;
                state.ResumeTiming();
            }
        }
    }

    const double passes = (double) state.iterations();
    state.counters["rtf"] = benchmark::Counter (kSeconds * passes, benchmark::Counter::kIsRate);
    state.counters["activeTracks"] = activeTracks / (passes * ((blocks + 63) / 64));
}

void ProcessorKit (benchmark::State& state) { renderMinute (state, kKit, false); }
void ProcessorSustained (benchmark::State& state) { renderMinute (state, kSustained, true); }

/** The kit's 16 machines alone at 4x, hit as often as in the kit. */
void KitMachinesOnlyBaseline (benchmark::State& state)
{
    std::vector<std::unique_ptr<Machine>> voices;
    for (const char* id : kKit)
    {
        const auto& def = machineDef (machineIndexForId (id));
        voices.push_back (def.factory());
        voices.back()->prepare (kRate * 4.0, kBlock * 4);
        for (int k = 0; k < def.info.count; ++k)
            voices.back()->setParam (k, def.info.params[(size_t) k].defaultValue);
    }
    std::vector<float> work ((size_t) kBlock * 4);
    const int blocks = (int) (kSeconds * kRate / kBlock);
    const int blocksPerStep = (int) (kRate * 60.0 / 120.0 / 4.0 / kBlock); // a sixteenth at 120 BPM

    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
        {
            for (int t = 0; t < 16; ++t)
            {
                if (b % (blocksPerStep * (1 + t % 2)) == 0)
                    voices[(size_t) t]->trigger (0.8f);
                voices[(size_t) t]->render (work.data(), kBlock * 4);
            }
            benchmark::DoNotOptimize (work.data());
        }

    state.counters["rtf"] = benchmark::Counter (kSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

/** Percent of one core that one busy track of the machine takes at 4x. */
double busyTrackCost (int index)
{
    const auto& def = machineDef (index);
    auto voice = def.factory();
    constexpr double rate = kRate * 4.0;
    constexpr int block = kBlock * 4;
    voice->prepare (rate, block);
    for (int k = 0; k < def.info.count; ++k)
        voice->setParam (k, def.info.params[(size_t) k].defaultValue);

    std::vector<float> work ((size_t) block), input ((size_t) block);
    uint32_t seed = 0x2468aceu;
    for (auto& v : input)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.5f * ((float) (seed >> 8) * 0x1.0p-23f - 1.0f);
    }
    const int blocks = (int) (4.0 * rate / block); // 4 s
    const int blocksPerHit = (int) (rate * 60.0 / 120.0 / 2.0 / block); // an eighth at 120 BPM

    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        if (voice->needsInput())
            voice->setInput (input.data(), block);
        if (b % blocksPerHit == 0)
            voice->trigger (0.8f);
        if (voice->isActive())
            voice->render (work.data(), block);
        benchmark::DoNotOptimize (work.data());
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return 100.0 * seconds / 4.0;
}

void MachineCostsPerBusyTrack (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::vector<std::pair<double, std::string>> costs;
    for (auto _ : state)
    {
        costs.clear();
        for (int i = 0; i < machineCount(); ++i)
            if (machineDef (i).factory != nullptr && machineDef (i).id != nullptr)
                costs.emplace_back (busyTrackCost (i), machineDef (i).id);
    }
    std::sort (costs.begin(), costs.end(), [] (const auto& a, const auto& b)
        { return a.first > b.first; });
    std::printf ("Cost per busy track at 4x, %% of one core (the 16 costliest):\n");
    for (size_t i = 0; i < std::min<size_t> (16, costs.size()); ++i)
        std::printf ("  %-10s %6.3f %%\n", costs[i].second.c_str(), costs[i].first);
    if (!costs.empty())
        state.counters["costliest%"] = costs.front().first;
}

} // namespace

BENCHMARK (ProcessorKit)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (ProcessorSustained)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (KitMachinesOnlyBaseline)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (MachineCostsPerBusyTrack)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
