#pragma once

#include "machines/SampleData.h"
#include "model/SampleSlot.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace veldo
{

/** Longest sample kept from a sound file, in seconds; the rest of a longer
    file is dropped without a message. */
inline constexpr double kMaxSampleSeconds = 60.0;

/** Highest sample rate a sound file may report, in Hz. A higher or
    non-finite rate makes the file unreadable. */
inline constexpr double kMaxSampleFileRate = 768000.0;

/** Rate given to a sample whose file reports a rate that is not above 0. */
inline constexpr double kFallbackSampleRate = 48000.0;

/** Most channels a sound file may have; a file with more is unreadable. */
inline constexpr int kMaxSampleFileChannels = 256;

/** Reads a sound file into a new mono sample.

    The format (WAV, AIFF, FLAC or Ogg Vorbis) is chosen by the file's
    extension, letter case ignored. At most kMaxSampleSeconds at the file's
    rate are read, and never more frames than the file's size can hold; the
    channels are averaged, and values that are not finite become 0. The
    sample's name is the file name without extension, its root note is
    noteFromFileName of that name, and it records the file's size and
    last-modification time.

    On failure the result is null and error is one of "MISSING FILE ",
    "UNREADABLE " or "READ FAILED " followed by the file name with its
    extension (READ FAILED also when memory runs out); on success error is
    emptied. Touches no slot; runs on the calling thread, any thread. */
std::shared_ptr<SampleData> loadSampleData (const juce::File& file, juce::String& error);

/** The sample that one of count slots already holds for file when the file is
    unchanged since it was read (same path, size and modification time, as
    given), so that slots naming one file share one decoded sample; null when
    none does. Pure; the caller holds the slots' lock. */
std::shared_ptr<SampleData> sampleLoadedFrom (const SampleSlot* slots, size_t count, const juce::File& file, juce::int64 size, juce::int64 modificationTime);

/** The length of data in seconds with two decimals, as the sample status
    texts show it ("1.50"). Pure, any thread. */
juce::String sampleSecondsText (const SampleData& data);

/** Turns a stored sample reference into a file.

    path is the full path that was stored, rel the path relative to
    samplesFolder (either may be empty). In order: the file at path when path
    is absolute and the file exists; samplesFolder / rel when that exists;
    otherwise, when samplesFolder exists, the first by full path (plain
    character order) of the files at any depth below it whose name equals,
    with exact case, the name of the file at path (or, when path is not
    absolute, of samplesFolder / rel), and then *foundByName is set true;
    otherwise the missing file at path, else samplesFolder / rel, else an
    empty File. foundByName may be null; it is set false unless the file was
    found by name. Reads the file system; any thread. */
juce::File resolveSampleReference (const juce::String& path, const juce::String& rel, const juce::File& samplesFolder, bool* foundByName);

} // namespace veldo
