#pragma once

// Sound files the sample and take tests write for themselves, and the hit
// measures that tell a loaded sample from the sample players' fallback blip.

#include "ProcessorTestRig.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace veldo::test
{

/** A sine of hz at gain, frames long. */
inline std::vector<float> sineWave (int frames, double hz, double rate, float gain)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    return v;
}

/** Writes a mono 16-bit WAV file (creating its folder). */
inline void writeWav (const juce::File& file, const std::vector<float>& samples, double rate = 48000.0)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk()) << file.getFullPathName();
    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (out->openedOk()) << file.getFullPathName();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    out.release();
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, (int) samples.size()));
}

/** A 0.5 s sine of hz at 48 kHz. */
inline void writeTone (const juce::File& file, double hz)
{
    writeWav (file, sineWave (24000, hz, 48000.0, 0.8f));
}

/** The fallback blip of a sample player without a sample is a 440 Hz sine. */
constexpr double blipHz = 440.0;

/** What hitMagnitude reads for a frequency that plays, and at most for one
    that does not. */
constexpr double heard = 0.04;
constexpr double unheard = 0.01;

/** Gives the track's machine parameters the defaults of its requested
    sample player, with an endless decay. A track keeps its eight values when
    its machine changes (the editor and the state reset them), so without
    this a player would run with what the previous machine left: another
    pitch, bit depth or retrigger. */
inline void setSamplerParams (ProcessorRig& rig, int track)
{
    const auto& info = machineDef (rig.processor->trackMachine[(size_t) track].load()).info;
    for (int k = 0; k < info.count; ++k)
        rig.trackParam (track, ("p" + juce::String (k + 1)).toRawUTF8(), info.params[(size_t) k].defaultValue);
    rig.trackParam (track, "p2", 1.0f);
}

/** Hits track and returns the magnitude of hz in the 50 ms that follow on
    the left output; the pairs requested so far are built first. At the
    players' centre pitch a sample plays at its own speed and the blip at
    440 Hz; the blip fades over its 80 ms and reads about 0.08 here. */
inline double hitMagnitude (ProcessorRig& rig, int track, double hz)
{
    rig.processor->serviceMachinesNow();
    const int start = 256 + rig.processor->getLatencySamples();
    const auto out = rig.render (start + 2400 + 256, { { 256, noteOn (36 + track, 127) } });
    return magnitudeAt (out[0], rig.sampleRate, hz, start, start + 2400);
}

} // namespace veldo::test
