/*
 * Turns a track's sound into an XML element and back, and picks names and order for sound files in
 * a folder. makeSoundXml writes the layout that readSoundXml expects: the machine, an optional
 * sample, then numbered machine values and named settings. Reading checks version, machine, sample
 * paths and values in turn and stops at the first failure, leaving the fields read so far filled
 * in, so a caller must test the error text before using anything else. No state is kept between
 * calls.
 */
#include "SoundFile.h"

#include "machines/MachineCatalogue.h"
#include "model/FileNames.h"
#include "model/UserFolder.h"

#include <algorithm>
#include <cmath>

namespace veldo
{

// A suffix's place here is its slot in SoundReading::settings, so reordering the table moves
// values to other slots; "cutoff" is slot 2.
const std::array<const char*, kSoundSettingCount> soundParamSuffixes {
    "drive", "ftype", "cutoff", "res", "fltw", "fltp", "amd", "amf", "eqf", "eqg",
    "srr", "bit", "trns", "lfos", "lfod", "lfom", "lfop", "lfo1", "lfo2", "lfou"
};

int soundSettingIndex (const juce::String& suffix)
{
    for (int i = 0; i < kSoundSettingCount; ++i)
        if (suffix == soundParamSuffixes[(size_t) i])
            return i;
    return -1;
}

namespace
{

/** "p1".."p8" as 0..7, -1 for anything else (exact case). */
int machineValueIndex (const juce::String& id)
{
    // Ids count from 1 and slots from 0: "p3" gives 2, while "p0", "p9", "P3" and "p03" give -1.
    for (int k = 0; k < kSoundMachineValueCount; ++k)
        if (id == "p" + juce::String (k + 1))
            return k;
    return -1;
}

/** The whole trimmed text read as a finite decimal number. */
std::optional<double> readFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    auto p = trimmed.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue (p);
    // The parser moves p past what it read, so "0.5x" leaves text behind and is refused. The digit
    // test refuses text without a figure, such as a lone "-", whatever number the parser makes of
    // it.
    if (!p.isEmpty() || !std::isfinite (value) || !trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;
    return value;
}

/** A full path on this platform, or one written on Windows (drive or
    network share), which the sample lookup then finds by name. */
bool isFullPath (const juce::String& path)
{
    // The length test comes first because three characters are looked at. "C:\kick.wav" passes
    // this test, "C:kick.wav" does not.
    const bool drivePath = path.length() > 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':'
        && (path[2] == '\\' || path[2] == '/');
    return juce::File::isAbsolutePath (path) || drivePath || path.startsWith ("\\\\");
}

/** A relative path that stays inside the folder it is relative to. */
bool isContainedRelativePath (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path) || path.startsWithChar ('/') || path.startsWithChar ('\\'))
        return false;
    juce::StringArray parts;
    // Splitting on both separators makes ".." count only as a whole part: "a/../b" is refused,
    // "a..b/kick.wav" is accepted.
    parts.addTokens (path, "/\\", "");
    return !parts.contains ("..");
}

} // namespace

std::unique_ptr<juce::XmlElement> makeSoundXml (int machine, const double p[kSoundMachineValueCount], const std::vector<SoundSetting>& settings, const juce::String& sample, const juce::String& samplerel)
{
    auto sound = std::make_unique<juce::XmlElement> (kSoundRootTag);
    sound->setAttribute ("version", kSoundFileVersion);
    sound->setAttribute ("machine", machineId (machine));
    sound->setAttribute ("label", machineCode (machine));
    // A relative path is written only beside a full one; given alone, it is left out.
    if (sample.isNotEmpty() && isSamplePlayerMachine (machine))
    {
        sound->setAttribute ("sample", sample);
        if (samplerel.isNotEmpty())
            sound->setAttribute ("samplerel", samplerel);
    }

    for (int k = 0; k < kSoundMachineValueCount; ++k)
    {
        auto* child = sound->createNewChildElement ("param");
        child->setAttribute ("id", "p" + juce::String (k + 1));
        child->setAttribute ("v", p[k]);
    }
    // Suffixes are not checked here, but readSoundXml skips one that is not in soundParamSuffixes.
    for (const auto& [suffix, value] : settings)
    {
        auto* child = sound->createNewChildElement ("param");
        child->setAttribute ("id", suffix);
        child->setAttribute ("v", value);
    }
    return sound;
}

SoundReading readSoundXml (const juce::XmlElement& sound)
{
    SoundReading reading;

    // A missing version reads as 0 and is refused like any other wrong number.
    const int version = sound.getIntAttribute ("version", 0);
    if (version != kSoundFileVersion)
    {
        reading.error = "SOUND FILE VERSION " + juce::String (version) + " -- NOT READABLE";
        return reading;
    }

    const auto id = sound.getStringAttribute ("machine");
    reading.machine = machineIndexForId (id);
    if (reading.machine < 0 || reading.machine >= kMachineCount)
    {
        reading.error = "UNKNOWN MACHINE '" + id + "' -- NOTHING LOADED";
        return reading;
    }

    // Presence counts, not content: an empty "sample" attribute still sets hasSample, which tells
    // an empty reference from none.
    reading.hasSample = sound.hasAttribute ("sample") || sound.hasAttribute ("samplerel");
    reading.sample = sound.getStringAttribute ("sample");
    reading.samplerel = sound.getStringAttribute ("samplerel");
    if ((reading.sample.isNotEmpty() && !isFullPath (reading.sample))
        || (reading.samplerel.isNotEmpty() && (isFullPath (reading.samplerel) || !isContainedRelativePath (reading.samplerel))))
    {
        reading.error = "BAD SAMPLE PATH -- NOTHING LOADED";
        return reading;
    }

    for (const auto* child : sound.getChildWithTagNameIterator ("param"))
    {
        const auto childId = child->getStringAttribute ("id");
        const int k = machineValueIndex (childId);
        // Unknown ids are passed over before their value is read, so a malformed value under one
        // does not refuse the sound.
        const int s = k < 0 ? soundSettingIndex (childId) : -1;
        if (k < 0 && s < 0)
            continue;

        double value = 0.0;
        if (child->hasAttribute ("v"))
        {
            const auto read = readFiniteNumber (child->getStringAttribute ("v"));
            if (!read.has_value())
            {
                reading.error = "BAD VALUE FOR '" + childId + "' -- NOTHING LOADED";
                return reading;
            }
            value = *read;
        }

        // Narrowing keeps the value finite: the paste clamps it to 0..1.
        const auto narrowed = (float) juce::jlimit (-1.0e6, 1.0e6, value);
        if (k >= 0)
            reading.machineValues[(size_t) k] = narrowed;
        else
            reading.settings[(size_t) s] = narrowed;
        // Counts children, not slots: two "cutoff" children add 2 but fill one setting, with the
        // later value.
        ++reading.count;
    }
    return reading;
}

juce::File soundFileForName (const juce::File& folder, const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name);
    // Without this test an empty name would become a file called just ".vosound".
    if (legal.isEmpty())
        return {};
    return childFileNamed (folder, legal + kSoundFileExtension);
}

juce::Array<juce::File> listSoundFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (!folder.isDirectory())
        return files;

    // Every file is listed and its extension tested here, so "Kick.VOSOUND" is found even where
    // wildcards heed letter case.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (hasExtensionIgnoringCase (file.getFileName(), kSoundFileExtension)
            && file.getFileNameWithoutExtension() != kAuditionSoundName)
            files.add (file);

    // Digits compare as characters, so "Kick 10" comes before "Kick 2".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

juce::File keptSoundFile (const juce::File& folder, const juce::String& title)
{
    const auto base = juce::File::createLegalFileName (title.replace (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")), " - "));
    if (base.isEmpty())
        return {};

    auto file = childFileNamed (folder, base + kSoundFileExtension);
    // With "Deep" and "Deep 2" taken, this stops at "Deep 3". The loop may also end on a taken "
    // 999", so a caller that must not overwrite has to check again.
    for (int n = 2; n <= 999 && file.exists(); ++n)
        file = childFileNamed (folder, base + " " + juce::String (n) + kSoundFileExtension);
    return file;
}

void sortSoundEntries (juce::Array<SoundEntry>& entries)
{
    // Entries of one machine stay in the order they were added; an unknown machine (-1) leads its
    // family.
    std::stable_sort (entries.begin(), entries.end(), [] (const SoundEntry& a, const SoundEntry& b)
        { return a.family != b.family ? a.family < b.family : a.machine < b.machine; });
}

} // namespace veldo
