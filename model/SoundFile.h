#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veldo
{

/*  Sound files: one track's machine, its eight machine parameters, twenty
    settings of its processing chain and, for a sample player, its sample
    file, kept as a small XML document ("VELDO_SOUND") with the extension
    ".vosound". This file holds the document side, which needs nothing of the
    processor: building and reading an element, the names of the files in
    the "Sounds" folder, and the sound list's entries. Pure unless a function
    says it reads or writes files; message thread. */

constexpr int kSoundSettingCount = 20;
constexpr int kSoundMachineValueCount = 8;
constexpr int kSoundFileVersion = 1;

/** The parameter-id suffixes of the twenty settings a sound carries, in
    file order; the clipboard's full sound copies the same list. */
extern const std::array<const char*, kSoundSettingCount> soundParamSuffixes;

/** Index of suffix in soundParamSuffixes (exact case), -1 when none. */
int soundSettingIndex (const juce::String& suffix);

constexpr const char* kSoundFileExtension = ".vosound";
constexpr const char* kSoundRootTag = "VELDO_SOUND";
/** Name (without extension) of the file that holds a track's sound while
    another one is auditioned on it; never listed. */
constexpr const char* kAuditionSoundName = "_audition_avant";

/** The largest sound file read; a sound file is a few kilobytes, and a
    larger one is not parsed. */
constexpr juce::int64 kMaxSoundFileBytes = 1 << 20;

/** One row of the sound list. Copying an entry shares its element. */
struct SoundEntry
{
    int kind = 0; ///< 0 a file of "Sounds", 1 one track of a preset, 2 a machine's default sound
    juce::String title; ///< shown in the list
    juce::String presetName; ///< kind 1: the preset's name
    juce::String trackName; ///< kind 1: the track's short name (BD .. P4)
    juce::String label; ///< kinds 1 and 2: the machine's display code
    int family = 0; ///< the machine's family index, 0 when unknown
    int machine = -1; ///< the machine index, -1 when unknown
    juce::File file; ///< kind 0: the sound file; kind 1: the preset file
    std::shared_ptr<juce::XmlElement> sound; ///< kinds 1 and 2: the "VELDO_SOUND" element
};

/** A (setting suffix, normalised value) pair of a sound element. */
using SoundSetting = std::pair<juce::String, double>;

/** Builds a "VELDO_SOUND" element: version 1, the machine's id and display
    code, "sample" (and "samplerel" when not empty) when sample is not empty
    and the machine is a sample player, then "param" p1..p8 with p, then one
    "param" per setting in list order. */
std::unique_ptr<juce::XmlElement> makeSoundXml (int machine, const double p[kSoundMachineValueCount], const std::vector<SoundSetting>& settings, const juce::String& sample, const juce::String& samplerel);

/** What a "VELDO_SOUND" element asks for, once read and checked. */
struct SoundReading
{
    /** The refusal text; empty when the element can be applied. */
    juce::String error;
    int machine = -1;
    /** The element names a sample ("sample" or "samplerel" present). */
    bool hasSample = false;
    juce::String sample;
    juce::String samplerel;
    /** Values the element sets (the last child of an id wins); the others
        keep the track's current values. */
    std::array<std::optional<float>, kSoundMachineValueCount> machineValues {};
    std::array<std::optional<float>, kSoundSettingCount> settings {};
    /** "param" children that matched a machine value or a setting. */
    int count = 0;
};

/** Reads a sound element. Refused, in this order: a "version" other than 1
    ("SOUND FILE VERSION n -- NOT READABLE"); a "machine" id the catalogue
    does not know ("UNKNOWN MACHINE 'id' -- NOTHING LOADED"); a sample
    reference that cannot name a sample file: a "sample" that is not a full
    path (of this platform, or a Windows drive or share path), or a
    "samplerel" that is a full path or climbs out of its folder
    ("BAD SAMPLE PATH -- NOTHING LOADED"); a matched "param" whose "v" is not
    a finite number ("BAD VALUE FOR 'id' -- NOTHING LOADED"). An absent "v"
    reads as 0. The root tag is the caller's to check. */
SoundReading readSoundXml (const juce::XmlElement& sound);

/** The file a sound named name is saved to: folder / (name made a legal
    file name + ".vosound"); an empty File when nothing legal is left. */
juce::File soundFileForName (const juce::File& folder, const juce::String& name);

/** The sound files directly in folder ("*.vosound", letter case ignored),
    sorted by full path ignoring case in plain character order, without the
    audition file. Reads the folder; empty when it does not exist. */
juce::Array<juce::File> listSoundFiles (const juce::File& folder);

/** Where a kept entry titled title goes: the title with every " · "
    written " - ", made a legal file name, + ".vosound"; when that exists,
    the same with " 2" .. " 999" before the extension, the first that does
    not exist. The last candidate is returned even when it exists; an empty
    File when nothing legal is left. Reads the folder. */
juce::File keptSoundFile (const juce::File& folder, const juce::String& title);

/** Stable sort by family index, then machine index, both ascending. */
void sortSoundEntries (juce::Array<SoundEntry>& entries);

} // namespace veldo
