// Sound files: saving a track's sound as a ".vosound" file, applying one to
// a track, and the three sources of the sound list (the user's files, the
// track sounds of every preset, the default sound of every machine).
//
// Applying a sound is a full-sound paste: the sound goes into the clipboard,
// is pasted onto the track between two undo points, and the user's clipboard
// is put back. Every check runs before anything changes, so a refused sound
// leaves the project and the clipboard as they were. Message thread only.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"
#include "machines/ParamDesc.h"
#include "model/FileNames.h"
#include "model/PresetLibrary.h"
#include "model/SoundFile.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

// True for an index inside the machine table that is not reserved. The range is tested first, and
// callers rely on this check before they index the table with machineDef.
bool isCatalogueMachine (int machine) noexcept
{
    return machine >= 0 && machine < veldo::kMachineCount && !veldo::isReservedMachineIndex (machine);
}

/** A parameter's normalised value, 0 when the tree lacks it. */
float normalisedValue (const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* param = tree.getParameter (id);
    return param != nullptr ? param->getValue() : 0.0f;
}

/** The nearest integer of a document value, kept far from int overflow. */
int nearestInt (double value) noexcept
{
    // The clamp comes before the conversion to int, where a value out of range would be undefined
    // behaviour. So 2.6 gives 3, 1e12 gives 1000000, and NaN or infinity gives 0.
    return std::isfinite (value) ? veldo::roundHalfAway (juce::jlimit (-1.0e6, 1.0e6, value)) : 0;
}

juce::String middleDotSeparator()
{
    // The two escaped bytes are one UTF-8 character, so the text goes in through CharPointer_UTF8;
    // a plain char pointer is taken as ASCII. The space after them also ends the hex escape.
    return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

} // namespace

//==============================================================================
juce::File VeldoAudioProcessor::soundsFolder()
{
    // Only names the folder. The methods that write a sound create it when they need it.
    return userFolder().getChildFile (veldo::kSoundsFolderName);
}

// Builds the sound from the track's live parameters. Each failure returns an empty File, so a
// caller tests the result against juce::File().
juce::File VeldoAudioProcessor::saveTrackSound (int track, const juce::String& name)
{
    if (!isTrack (track))
        return {};

    // Read once, so that the check below and the saved document speak of the same machine even if
    // parameterChanged stores another one meanwhile.
    const int machine = trackMachine[(size_t) track].load();
    if (!isCatalogueMachine (machine) || veldo::machineId (machine).isEmpty())
        return {};

    double p[veldo::kSoundMachineValueCount] {};
    for (int k = 0; k < veldo::kSoundMachineValueCount; ++k)
        p[k] = normalisedValue (parameterTree, veldo::trackParamIdP (track, k));

    std::vector<veldo::SoundSetting> settings;
    // Settings travel as pairs of parameter suffix and normalised value, the same scale
    // applySoundXml falls back to for a missing one.
    for (const auto* suffix : veldo::soundParamSuffixes)
        settings.emplace_back (suffix, normalisedValue (parameterTree, veldo::trackParamIdPrefix (track) + suffix));

    juce::String sample, samplerel;
    if (veldo::isSamplePlayerMachine (machine))
    {
        // Both the full path and the path relative to the samples folder are kept, since
        // resolveSampleReference is given both on loading. A track without a sample leaves both
        // empty.
        const auto file = trackSampleFile (track);
        if (file != juce::File())
        {
            sample = file.getFullPathName();
            samplerel = veldo::relativePathInside (file, samplesFolder());
        }
    }

    const auto sound = veldo::makeSoundXml (machine, p, settings, sample, samplerel);
    // An unnamed sound is called after its machine code and the local time to the second. The time
    // is written without colons, which Windows does not allow in file names.
    const auto fileName = name.isNotEmpty() ? name
                                            : veldo::machineCode (machine) + "_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H%M%S");
    const auto file = veldo::soundFileForName (soundsFolder(), fileName);
    // The name is checked first, so a refused name does not create the folder. createDirectory
    // also succeeds when the folder already exists.
    if (file == juce::File() || !soundsFolder().createDirectory())
        return {};
    return veldo::writeXmlFile (file, *sound) ? file : juce::File();
}

// Returns a text for the user on success as well as on failure, so only ok tells the two apart. It
// is cleared first, which makes every early return a failure; applySoundXml sets it at its end.
juce::String VeldoAudioProcessor::loadSoundFile (const juce::File& file, int track, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    if (!isTrack (track))
        return "INVALID TRACK";

    // A sound file is a few kilobytes: a huge file is not one, and is not
    // read into memory to find that out.
    std::unique_ptr<juce::XmlElement> sound;
    sound = veldo::readXmlFile (file, veldo::kMaxSoundFileBytes);
    if (sound == nullptr || sound->getTagName() != veldo::kSoundRootTag)
        return "NOT A SOUND FILE: " + file.getFileName();

    return applySoundXml (*sound, track, ok);
}

// Fills the clipboard from the document, and from the track's present values where the document
// has none, then lets pasteFromClipboard do the work. The returned text is shown in both cases; ok
// carries the result.
juce::String VeldoAudioProcessor::applySoundXml (const juce::XmlElement& sound, int track, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    if (!isTrack (track))
        return "INVALID TRACK";

    const auto reading = veldo::readSoundXml (sound);
    if (reading.error.isNotEmpty())
        return reading.error;

    // Held on the heap: the clipboard carries a whole pattern.
    const auto kept = std::make_unique<veldo::Clipboard> (clipboard);

    clipboard.kind = ClipKind::fullSound;
    clipboard.machine = reading.machine;
    clipboard.hasSample = reading.hasSample;
    // Cleared so that a sample the user had copied earlier is not pasted along with a sound that
    // has none.
    clipboard.sampleFile = juce::File();
    clipboard.sampleData = nullptr;

    juce::String note;
    if (reading.hasSample)
    {
        const auto file = resolveSampleReference (reading.sample, reading.samplerel, nullptr);
        juce::String error;
        // A sample already in memory is reused; the disk is read only when none is found.
        auto data = findLoadedSample (file);
        if (data == nullptr)
            data = loadSampleData (file, error);
        // A sample that cannot be loaded does not refuse the sound. The paste goes on with the
        // file set and no data, ok still becomes true, and the reason is added to the returned
        // text.
        if (data == nullptr)
            note = "  -- " + error;
        clipboard.sampleFile = file;
        clipboard.sampleData = std::move (data);
    }

    for (int k = 0; k < veldo::kSoundMachineValueCount; ++k)
    {
        const auto& value = reading.machineValues[(size_t) k];
        // A value missing from the document keeps the track's current one. A document that gives
        // only the third value changes index 2 and writes the others back as they are.
        clipboard.machineParams[(size_t) k] = value.has_value() ? *value : normalisedValue (parameterTree, veldo::trackParamIdP (track, k));
    }
    for (int s = 0; s < veldo::kSoundSettingCount; ++s)
    {
        const auto& value = reading.settings[(size_t) s];
        // One index serves the document's settings, the clipboard and soundParamSuffixes, so all
        // three must keep the same order.
        clipboard.soundParams[(size_t) s] = value.has_value() ? *value
                                                              : normalisedValue (parameterTree, veldo::trackParamIdPrefix (track) + veldo::soundParamSuffixes[(size_t) s]);
    }

    // One undo step returns to the sound before the load.
    quietTicks = -1;
    // Records the project before the paste. When nothing has changed since the last undo point,
    // pushHistorySnapshot adds none, so there is no duplicate.
    pushHistorySnapshot();
    pasteFromClipboard (ClipKind::fullSound, track);
    // Put back only after the paste, which reads the clipboard member itself.
    clipboard = *kept;
    pushHistorySnapshot();

    if (ok != nullptr)
        *ok = true;
    // Tracks count from 0 in the code and from 1 in the text: track 0 reads as TRACK 1.
    return veldo::machineCode (reading.machine) + " LOADED ON TRACK " + juce::String (track + 1) + "  ("
        + juce::String (reading.count) + " SETTINGS)" + note;
}

juce::String VeldoAudioProcessor::loadSoundEntry (const veldo::SoundEntry& entry, int track, bool* ok)
{
    // The document in memory must be preferred: for a preset's sound, entry.file is the whole
    // preset, not a sound file. Entries of the user's own sounds carry no document and are read
    // from disk here.
    if (entry.sound != nullptr)
        return applySoundXml (*entry.sound, track, ok);
    return loadSoundFile (entry.file, track, ok);
}

//==============================================================================
// The sound list

juce::Array<veldo::SoundEntry> VeldoAudioProcessor::listMySounds()
{
    juce::Array<veldo::SoundEntry> entries;
    // The files are not opened here, so the entries get only a title and a file. A file that is
    // not a sound is refused later, by loadSoundFile.
    for (const auto& file : veldo::listSoundFiles (soundsFolder()))
    {
        veldo::SoundEntry entry;
        entry.kind = 0;
        entry.title = file.getFileNameWithoutExtension();
        entry.file = file;
        entries.add (entry);
    }
    return entries;
}

// Reads each preset once, then goes through the kept documents twice, so that favourites come
// first while the order of presetFiles holds within each group. An unreadable preset is logged,
// added to warnings when given, and passed over.
juce::Array<veldo::SoundEntry> VeldoAudioProcessor::listPresetSounds (juce::StringArray* warnings)
{
    struct Readable
    {
        juce::File file;
        std::unique_ptr<juce::XmlElement> document;
        bool favourite = false;
    };
    std::vector<Readable> presets;

    for (const auto& file : presetFiles())
    {
        auto document = veldo::readXmlFile (file, veldo::kMaxPresetFileBytes);
        // The root tag must be that of the plugin's own state, the same condition
        // setStateInformation sets.
        if (document == nullptr || document->getTagName() != parameterTree.state.getType().toString())
        {
            const auto warning = "SOUNDS: preset skipped, unreadable: " + file.getFileName();
            juce::Logger::writeToLog (warning);
            if (warnings != nullptr)
                warnings->add (warning);
            continue;
        }

        const auto* mapping = document->getChildByName ("mapping");
        const bool favourite = mapping != nullptr && mapping->getIntAttribute ("favori", 0) != 0;
        // Same order as in applyStateXml: non-finite numbers become 0, then missing machine
        // parameters get the defaults of the track's machine. Without the second step
        // extractTrackSound would fall back to the live parameter's general default.
        sanitiseStateXml (*document);
        completeMachineParams (*document);
        presets.push_back ({ file, std::move (document), favourite });
    }

    juce::Array<veldo::SoundEntry> entries;
    for (const bool favourites : { true, false })
        for (const auto& preset : presets)
        {
            if (preset.favourite != favourites)
                continue;

            const auto name = veldo::presetName (preset.file);
            for (int t = 0; t < trackCount; ++t)
            {
                bool skip = false;
                // Held by a shared pointer, because entries are copied into the array and the
                // copies then share one document.
                std::shared_ptr<juce::XmlElement> sound = extractTrackSound (*preset.document, t, &skip);
                if (sound == nullptr || skip)
                    continue;

                veldo::SoundEntry entry;
                entry.kind = 1;
                entry.presetName = name;
                // Slot 0 of the name table is not a track here, so track 0 takes name 1.
                entry.trackName = veldo::kTrackSlotNames[(size_t) (t + 1)];
                // The index is read back from the document's machine id. A negative result leaves
                // the family at 0.
                entry.machine = veldo::machineIndexForId (sound->getStringAttribute ("machine"));
                entry.label = sound->getStringAttribute ("label");
                entry.family = entry.machine >= 0 ? (int) veldo::machineDef (entry.machine).family : 0;
                entry.title = entry.presetName + middleDotSeparator() + entry.trackName + middleDotSeparator() + entry.label;
                entry.file = preset.file;
                entry.sound = std::move (sound);
                entries.add (entry);
            }
        }
    return entries;
}

// Takes a track's sound out of a preset document without loading it; the live parameters serve
// only for ranges and defaults. The sound is returned even when skip is set, and null means a bad
// track or machine.
std::unique_ptr<juce::XmlElement> VeldoAudioProcessor::extractTrackSound (const juce::XmlElement& preset, int track, bool* skip)
{
    if (skip != nullptr)
        *skip = false;
    if (!isTrack (track))
        return nullptr;

    const auto prefix = veldo::trackParamIdPrefix (track);
    std::map<juce::String, double> stored;
    for (const auto* param : preset.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        // The key drops the track prefix, so s1_machine is stored as machine for track 0. When an
        // id is repeated, the later value wins.
        if (id.startsWith (prefix))
            stored[id.substring (prefix.length())] = param->getDoubleAttribute ("value", 0.0);
    }

    // The stored value in the parameter's own units, else its default.
    const auto value = [&] (const juce::String& key)
    {
        if (const auto found = stored.find (key); found != stored.end())
            return found->second;
        const auto* live = parameterTree.getParameter (prefix + key);
        // getDefaultValue is normalised while the stored values are in the parameter's units,
        // hence the conversion.
        return live != nullptr ? (double) live->convertFrom0to1 (live->getDefaultValue()) : 0.0;
    };

    const int extended = nearestInt (value ("machine_ext"));
    // An extended value of 0 means the primary machine counts; otherwise it is the index plus one,
    // so 13 selects machine 12.
    const int machine = extended != 0 ? extended - 1 : nearestInt (value ("machine"));
    if (!isCatalogueMachine (machine))
        return nullptr;

    const auto& info = veldo::machineDef (machine).info;
    double p[veldo::kSoundMachineValueCount] {};
    bool machineAtDefaults = true;
    for (int k = 0; k < veldo::kSoundMachineValueCount; ++k)
    {
        p[k] = value ("p" + juce::String (k + 1));
        // Only the first info.count values have a default to compare with. The tolerance absorbs
        // rounding from the text form: with a default of 0.5, a stored 0.50005 still counts as
        // default and 0.502 does not.
        if (k < info.count && std::abs (p[k] - (double) info.params[(size_t) k].defaultValue) > 0.0001)
            machineAtDefaults = false;
    }

    std::vector<veldo::SoundSetting> settings;
    bool settingsAtDefaults = true;
    for (const auto* suffix : veldo::soundParamSuffixes)
    {
        double n = 0.0;
        if (const auto* live = parameterTree.getParameter (prefix + suffix))
        {
            // Settings are stored in their own units but a sound holds them normalised, so they
            // are converted before the comparison with the equally normalised default.
            n = (double) live->convertTo0to1 ((float) juce::jlimit (-1.0e9, 1.0e9, value (suffix)));
            if (std::abs (n - (double) live->getDefaultValue()) > 0.001)
                settingsAtDefaults = false;
        }
        // Added even when the parameter is unknown, with 0, so that the list keeps one entry for
        // each suffix.
        settings.emplace_back (suffix, n);
    }

    juce::String sample, samplerel;
    if (const auto* samples = preset.getChildByName ("samples"))
    {
        // These attributes count tracks from 0, unlike the parameter ids: track 0 has file0 and
        // rel0.
        sample = samples->getStringAttribute ("file" + juce::String (track));
        samplerel = samples->getStringAttribute ("rel" + juce::String (track));
    }

    const bool atDefaults = machineAtDefaults && settingsAtDefaults;
    if (skip != nullptr)
    {
        const auto* patterns = preset.getChildByName ("patterns");
        bool used = false;
        if (patterns != nullptr)
            for (const auto* pat : patterns->getChildWithTagNameIterator ("pat"))
            {
                for (const auto* trk : pat->getChildWithTagNameIterator ("trk"))
                {
                    if (trk->getIntAttribute ("i", -1) != track)
                        continue;
                    // A step without an index does not count, just as readPatternsState ignores
                    // it. One step in any pattern is enough to make the track used.
                    for (const auto* st : trk->getChildWithTagNameIterator ("st"))
                        used = used || st->hasAttribute ("i");
                }
                if (used)
                    break;
            }
        *skip = !used && atDefaults;
    }

    return veldo::makeSoundXml (machine, p, settings, sample, samplerel);
}

juce::Array<veldo::SoundEntry> VeldoAudioProcessor::listFactorySounds()
{
    juce::Array<veldo::SoundEntry> entries;
    for (int m = 0; m < veldo::kMachineCount; ++m)
    {
        // Null for a reserved index, which leaves that machine out of the list.
        std::shared_ptr<juce::XmlElement> sound = defaultSoundForMachine (m);
        if (sound == nullptr)
            continue;

        veldo::SoundEntry entry;
        entry.kind = 2;
        entry.title = entry.label = veldo::machineCode (m);
        entry.family = (int) veldo::machineDef (m).family;
        entry.machine = m;
        entry.sound = std::move (sound);
        entries.add (entry);
    }
    return entries;
}

// Needs no track or project values: machine values come from the catalogue and settings from the
// parameters' defaults.
std::unique_ptr<juce::XmlElement> VeldoAudioProcessor::defaultSoundForMachine (int machine)
{
    if (!isCatalogueMachine (machine))
        return nullptr;

    const auto& info = veldo::machineDef (machine).info;
    double p[veldo::kSoundMachineValueCount] {};
    // Bounded by both the machine's own count and the size of p; values past the machine's count
    // stay 0.
    for (int k = 0; k < std::min ((int) info.count, veldo::kSoundMachineValueCount); ++k)
        p[k] = (double) info.params[(size_t) k].defaultValue;

    std::vector<veldo::SoundSetting> settings;
    for (const auto* suffix : veldo::soundParamSuffixes)
    {
        // The first track's parameters supply the setting defaults, already normalised as
        // makeSoundXml gets them elsewhere.
        const auto* live = parameterTree.getParameter (veldo::trackParamIdPrefix (0) + suffix);
        settings.emplace_back (suffix, live != nullptr ? (double) live->getDefaultValue() : 0.0);
    }
    return veldo::makeSoundXml (machine, p, settings, {}, {});
}

void VeldoAudioProcessor::sortSoundEntries (juce::Array<veldo::SoundEntry>& entries)
{
    // The namespace is required: the bare name would find this method and call it without end.
    veldo::sortSoundEntries (entries);
}

// Copies a preset or default sound into the user's folder. A sound that is already a user file is
// returned as it is, without a second copy.
juce::File VeldoAudioProcessor::addSoundToMySounds (const veldo::SoundEntry& entry)
{
    if (entry.kind == 0)
        return entry.file;
    if (entry.sound == nullptr)
        return {};

    const auto file = veldo::keptSoundFile (soundsFolder(), entry.title);
    // An existing file is never overwritten here; the call then returns an empty File, as for any
    // other failure.
    if (file == juce::File() || !soundsFolder().createDirectory() || file.exists())
        return {};
    return veldo::writeXmlFile (file, *entry.sound) ? file : juce::File();
}
