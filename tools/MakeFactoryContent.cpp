// Makes the factory content: a few kits played by the instrument itself, with
// their patterns, and the short samples the sampled kit plays, synthesised
// here. Run by the build: MakeFactoryContent <output folder>. The folder gets
// the presets at its top and the samples below "Samples"; earlier content in
// it is replaced.

#include "engine/ParameterLayout.h"
#include "engine/VeldoAudioProcessor.h"
#include "machines/MachineCatalogue.h"
#include "model/UserFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;
const char* const kSampleFolder = "VELDO Factory";

/** Writes a mono 16-bit WAV of the samples. */
bool writeWav (const juce::File& file, const std::vector<float>& samples)
{
    file.deleteFile();
    if (!file.getParentDirectory().createDirectory())
        return false;

    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

/** seconds of sound, each sample from f (time in seconds, white noise -1..1). */
std::vector<float> synthesise (double seconds, const std::function<double (double, double)>& f)
{
    juce::Random noise (1234);
    std::vector<float> out ((size_t) (seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) juce::jlimit (-1.0, 1.0, f ((double) i / kRate, noise.nextDouble() * 2.0 - 1.0));
    return out;
}

struct FactorySample
{
    const char* name;
    std::vector<float> samples;
};

std::vector<FactorySample> makeSamples()
{
    std::vector<FactorySample> list;

    // A falling sine with a click: a deep kick.
    double phase = 0.0;
    list.push_back ({ "Sine Kick.wav", synthesise (0.45, [&phase] (double t, double)
                                           {
                              phase += kTwoPi * (45.0 + 110.0 * std::exp (-t * 28.0)) / kRate;
                              return 0.95 * std::sin (phase) * std::exp (-t * 7.0) + 0.3 * std::exp (-t * 900.0); }) });

    // A tone and a noise burst: a snare.
    list.push_back ({ "Noise Snare.wav", synthesise (0.3, [] (double t, double n)
                                             { return 0.45 * std::sin (kTwoPi * 185.0 * t) * std::exp (-t * 30.0) + 0.55 * n * std::exp (-t * 16.0); }) });

    // Differentiated noise, short: a closed hat.
    double last = 0.0;
    list.push_back ({ "Tick Hat.wav", synthesise (0.12, [&last] (double t, double n)
                                          {
                              const double bright = n - last;
                              last = n;
                              return 0.5 * bright * std::exp (-t * 45.0); }) });

    // Two inharmonic partials: a wood block.
    list.push_back ({ "Wood Block.wav", synthesise (0.2, [] (double t, double)
                                            { return 0.6 * std::sin (kTwoPi * 820.0 * t) * std::exp (-t * 38.0) + 0.3 * std::sin (kTwoPi * 1310.0 * t) * std::exp (-t * 55.0); }) });

    return list;
}

/** One track of a kit: its machine (or a factory sample on "rm_play") and
    two patterns of 16 steps, "x" loud, "o" soft, anything else off. */
struct KitTrack
{
    const char* machine;
    const char* sample;
    const char* patternA;
    const char* patternB;
    float level; ///< gain 0..1, set as the track level in dB
};

struct Kit
{
    const char* name;
    float tempo;
    std::vector<KitTrack> tracks;
};

std::vector<Kit> kits()
{
    return {
        { "Analog Classic", 120.0f, { { "an_kick", nullptr, "x...x...x...x...", "x...x...x..xx...", 0.85f }, { "an_snare", nullptr, "....x.......x...", "....x.......x.oo", 0.7f }, { "an_hat", nullptr, "o.o.o.o.o.o.o.o.", "oooooooooooooooo", 0.5f }, { "an_clap", nullptr, "............x...", "....x.......x...", 0.6f }, { "an_tom", nullptr, "..............x.", "..........x.x.x.", 0.6f }, { "va_bell", nullptr, "..x.......x.....", "..x...x...x...x.", 0.4f } } },
        { "FM Steel", 128.0f, { { "fm_kick", nullptr, "x..x..x...x..x..", "x..x..x...x.x.x.", 0.85f }, { "dx_snare", nullptr, "....x.......x...", "....x..o....x..o", 0.7f }, { "mt_hat", nullptr, "xoxoxoxoxoxoxoxo", "xoxoxoxoxoxoxxxx", 0.45f }, { "mt_open", nullptr, "..x...x...x...x.", "..x...x...x.....", 0.4f }, { "fm_cym", nullptr, "x...............", "x.......x.......", 0.35f }, { "fm_perc", nullptr, ".o..o..o.o..o..o", ".o.oo..o.o.oo..o", 0.5f } } },
        { "Wood And Skin", 100.0f, { { "mo_drum", nullptr, "x.....x...x.....", "x.....x...x..x..", 0.8f }, { "pm_conga", nullptr, "..o.x...o.x.x...", "..o.x.o.o.x.x.o.", 0.65f }, { "pm_clave", nullptr, "x..x..x...x.x...", "x..x..x...x.x...", 0.5f }, { "pm_shaker", nullptr, "oxoxoxoxoxoxoxox", "oxoxoxoxoxoxoxox", 0.45f }, { "wg_stick", nullptr, "....x.......x...", "....x.......x.x.", 0.6f }, { "hy_wood", nullptr, ".......o.......o", "...o...o...o...o", 0.5f }, { "pm_bell", nullptr, "x...............", "x.......x.......", 0.35f } } },
        { "Sampled Basics", 110.0f, { { "rm_play", "Sine Kick.wav", "x.....x.x.......", "x.....x.x.....x.", 0.85f }, { "rm_play", "Noise Snare.wav", "....x.......x...", "....x.......x..o", 0.7f }, { "rm_play", "Tick Hat.wav", "x.x.x.x.x.x.x.x.", "xxx.x.xxx.x.x.xx", 0.55f }, { "rm_play", "Wood Block.wav", "...o......o..o..", "...o..o...o..o..", 0.5f }, { "sy_mono", nullptr, "x..x..x...x..x..", "x..x..x.x.x..x.x", 0.5f } } },
        { "Grain Room", 96.0f, { { "hy_kick", nullptr, "x.......x.x.....", "x.......x.x...x.", 0.85f }, { "co_snare", nullptr, "....x.......x...", "....x.......x...", 0.65f }, { "gr_shake", nullptr, "oooooooooooooooo", "oxooxooxooxooxoo", 0.45f }, { "gr_tamb", nullptr, "....x.......x...", "..x...x...x...x.", 0.45f }, { "fr_cuica", nullptr, "..........x..o..", "......x...x..o..", 0.5f }, { "co_buzz", nullptr, ".......x........", ".......x.......x", 0.4f }, { "ec_rattle", nullptr, "x...............", "x.......x.......", 0.4f } } },
    };
}

void setSteps (veldo::PatternTrack& track, const char* steps)
{
    for (int s = 0; s < 16 && steps[s] != 0; ++s)
    {
        if (steps[s] != 'x' && steps[s] != 'o')
            continue;
        track.steps[(size_t) s].on = 1;
        track.steps[(size_t) s].velocity = steps[s] == 'x' ? 1.0f : 0.6f;
    }
}

bool makeKit (const Kit& kit, const juce::File& output, const juce::File& samples)
{
    // Far too large for the stack (the pattern bank is held in place).
    const auto owner = std::make_unique<VeldoAudioProcessor>();
    auto& processor = *owner;
    processor.setServiceThreadEnabled (false);

    auto* tempo = processor.parameterTree.getParameter ("seq_bpm");
    if (tempo == nullptr)
        return false;
    tempo->setValueNotifyingHost (tempo->convertTo0to1 (kit.tempo));

    for (size_t i = 0; i < kit.tracks.size(); ++i)
    {
        const auto& track = kit.tracks[i];
        const int t = (int) i;
        const int machine = veldo::machineIndexForId (track.machine);
        if (machine < 0)
        {
            std::fprintf (stderr, "unknown machine %s\n", track.machine);
            return false;
        }
        processor.setTrackMachine (t, machine);
        if (track.sample != nullptr && !processor.assignTrackSample (t, samples.getChildFile (track.sample), false))
        {
            std::fprintf (stderr, "sample %s: %s\n", track.sample, processor.sampleStatus.toRawUTF8());
            return false;
        }

        if (auto* level = processor.parameterTree.getParameter (veldo::trackParamIdLevel (t)))
            level->setValueNotifyingHost (level->convertTo0to1 (20.0f * std::log10 (track.level)));

        setSteps (processor.patternBank[0].tracks[i], track.patternA);
        setSteps (processor.patternBank[1].tracks[i], track.patternB);
    }

    // Every track the kit does not use stays silent.
    for (int t = (int) kit.tracks.size(); t < VeldoAudioProcessor::trackCount; ++t)
        if (auto* mute = processor.parameterTree.getParameter (veldo::trackParamIdMute (t)))
            mute->setValueNotifyingHost (1.0f);

    processor.serviceMachinesNow();
    const auto file = output.getChildFile (juce::String (kit.name) + ".xml");
    file.deleteFile();
    if (!processor.savePresetFile (file))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

/** A private home, so that making the content never reads or writes the
    builder's own user folder. */
juce::File usePrivateHome()
{
    char pattern[] = "/tmp/veldo-factory-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        return {};
    const juce::File home (pattern);
    ::setenv ("HOME", pattern, 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("VELDO_FACTORY_DIR", home.getChildFile ("no factory").getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || !juce::File::isAbsolutePath (argv[1]))
    {
        std::fprintf (stderr, "usage: MakeFactoryContent <absolute output folder>\n");
        return 2;
    }

    const auto home = usePrivateHome();
    if (home.getFullPathName().isEmpty())
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const juce::File output (juce::String::fromUTF8 (argv[1]));
        output.deleteRecursively();

        // The samples live in the user folder's "Samples" while the kits are
        // made, so that the presets name them relative to that folder.
        const auto userSamples = veldo::userFolder().getChildFile (veldo::kSamplesFolderName).getChildFile (kSampleFolder);
        const auto factorySamples = output.getChildFile (veldo::kSamplesFolderName).getChildFile (kSampleFolder);
        for (const auto& sample : makeSamples())
        {
            if (!writeWav (userSamples.getChildFile (sample.name), sample.samples)
                || !factorySamples.createDirectory()
                || !userSamples.getChildFile (sample.name).copyFileTo (factorySamples.getChildFile (sample.name)))
            {
                std::fprintf (stderr, "cannot write sample %s\n", sample.name);
                result = 1;
            }
        }

        for (const auto& kit : kits())
            if (result == 0 && !makeKit (kit, output, userSamples))
                result = 1;

        // Saving leaves backups only when a file is replaced; none here.
        output.getChildFile (veldo::kPresetVersionsFolderName).deleteRecursively();
    }

    home.deleteRecursively();
    return result;
}
