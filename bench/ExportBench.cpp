// Speed of the offline WAV export on one core: a busy 16-track pattern (mixed
// families, every track hit every step or two, drive, filter and sends on,
// master effects on) exported as a pattern and as a song of eight passages,
// through the private instance, written to a WAV file in a temporary folder.
//
// rtf = seconds of exported audio per second of computation (bigger is better).

#include "engine/ParameterLayout.h"
#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"
#include "model/Song.h"
#include "ui/OfflineExport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
using namespace veldo;

const char* const kExportKit[] { "va_kick", "an_snare", "fm_tom", "pm_conga", "an_hat", "va_clap", "pm_clave", "pm_bell",
    "mt_hat", "mt_open", "fm_cym", "gr_shake", "co_snare", "dx_snare", "sy_mono", "in_tine" };

void setValue (VeldoAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameterTree.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

std::unique_ptr<VeldoAudioProcessor> makeBusyProject()
{
    auto p = std::make_unique<VeldoAudioProcessor>();
    p->setServiceThreadEnabled (false);
    auto& pattern = p->patternBank[(size_t) p->currentPatternIndex()];
    for (int t = 0; t < 16; ++t)
    {
        p->setTrackMachine (t, machineIndexForId (kExportKit[t]));
        setValue (*p, trackParamIdCutoff (t), 6000.0f + 500.0f * (float) t);
        setValue (*p, trackParamIdDrive (t), 3.0f);
        setValue (*p, trackParamIdDel (t), 25.0f);
        setValue (*p, trackParamIdRev (t), 25.0f);
        for (int s = 0; s < 16; ++s)
            pattern.tracks[(size_t) t].steps[(size_t) s].on = (uint8_t) (s % (1 + t % 2) == 0);
    }
    setValue (*p, "mfx_cmp_ratio", 3.0f);
    setValue (*p, "mfx_cmp_thr", -12.0f);

    p->currentSong = SongTable {};
    p->currentSong.rows[0].pattern = (uint16_t) p->currentPatternIndex();
    p->currentSong.rows[0].repeats = 8;
    p->currentSong.rowCount = 2;
    return p;
}

void exportOnce (benchmark::State& state, bool song)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto live = makeBusyProject();
    const auto folder = juce::File::createTempFile ("veldo-export-bench");
    folder.createDirectory();

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto result = song ? ui::renderSongOffline (*live, folder, 48000.0, 128, 1800.0)
                                 : ui::renderPatternOffline (*live, folder, 48000.0, 128, 30.0);
        if (!result.written)
            state.SkipWithError (result.text.toRawUTF8());
        seconds += result.seconds;
        state.PauseTiming();
        result.file.deleteFile();
        state.ResumeTiming();
    }
    folder.deleteRecursively();
    state.counters["rtf"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
}

void ExportPattern (benchmark::State& state) { exportOnce (state, false); }
void ExportSong (benchmark::State& state) { exportOnce (state, true); }

} // namespace

BENCHMARK (ExportPattern)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (ExportSong)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
