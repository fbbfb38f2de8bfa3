/*
 * Keeps presets as XML files in a user folder and works out their order, names, backup copies and
 * favourite marks from what is on disk. No list is held in memory: the folder is scanned again on
 * request and merged with the order file, so a list index is good only for the list it came from.
 * Loading runs from parsing through a caller's apply function to the note of the last preset;
 * saving copies the old file aside before the new text replaces it. A rename moves the file first,
 * then corrects the order file and the last preset note, which both refer to presets by name or
 * path. Building a fresh preset touches no file and edits the given document in place.
 */
#include "PresetLibrary.h"

#include "FileNames.h"
#include "TextFiles.h"
#include "UserFolder.h"
#include "machines/MachineCatalogue.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace veldo
{

namespace
{
constexpr const char* kPresetExtension = ".xml";

juce::File orderFile (const juce::File& userFolder)
{
    return userFolder.getChildFile (kPresetOrderFileName);
}

bool isPresetFileName (const juce::String& fileName)
{
    // The two settings files are excluded by their exact names only: on a
    // case-sensitive volume "shortcuts.xml" is somebody's preset.
    return fileNameMatchesIgnoringCase (fileName, "*.xml") && fileName != kShortcutsFileName && fileName != kMidiLearnFileName;
}

// XML tag names are case-sensitive; JUCE's getChildByName is not.
juce::XmlElement* childTagged (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == tag)
            return child;
    return nullptr;
}

// A free file name: prefix + suffix, else prefix + " (2)" + suffix and so on.
juce::File freeFileName (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    // The name is found, not reserved: nothing is created here, so the caller should write to it
    // at once. exists() is also true for a folder, so a folder of that name moves the number on
    // too.
    auto candidate = folder.getChildFile (prefix + suffix);
    // Numbers start at 2, the lowest that parseVersionName accepts: with "Kit.xml" and "Kit
    // (2).xml" present the result is "Kit (3).xml".
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (prefix + " (" + juce::String (n) + ")" + suffix);
    return candidate;
}
} // namespace

//==============================================================================
int indexOfFile (const juce::Array<juce::File>& list, const juce::File& file)
{
    for (int i = 0; i < list.size(); ++i)
        if (sameFilePath (list.getReference (i), file))
            return i;
    return -1;
}

juce::Array<juce::File> presetFiles (const juce::File& userFolder)
{
    if (!userFolder.isDirectory())
        return {};

    // Starts as all presets found and shrinks to those the order file does not name.
    std::vector<juce::File> sorted;
    for (const auto& entry : userFolder.findChildFiles (juce::File::findFiles, false, "*"))
        if (isPresetFileName (entry.getFileName()))
            sorted.push_back (entry);

    // Sorting comes before the merge because the leftovers are later inserted in this sequence,
    // and without an order file this is already the final list.
    std::sort (sorted.begin(), sorted.end(), [] (const juce::File& a, const juce::File& b)
        { return fileNameSortsBefore (a.getFileName(), b.getFileName()); });

    const auto order = orderFile (userFolder);
    if (!order.existsAsFile())
        return juce::Array<juce::File> (sorted.data(), (int) sorted.size());

    juce::Array<juce::File> ordered;
    for (const auto& line : splitTextLines (order.loadFileAsString()))
    {
        const auto name = line.trim();
        if (name.isEmpty())
            continue;

        // A line naming a file that has gone finds nothing and is skipped, so an outdated order
        // file does no harm to the list.
        const auto found = std::find_if (sorted.begin(), sorted.end(), [&name] (const juce::File& f)
            { return f.getFileName() == name; });
        if (found != sorted.end())
        {
            ordered.add (*found);
            // Taking the file out keeps it from being listed twice: a second line with the same
            // name finds nothing, and the insertion loop below no longer sees it. The iterator is
            // invalid after this, so the file is added first.
            sorted.erase (found);
        }
    }

    // Presets the order file does not name land among their alphabetical
    // neighbours: right after the last entry that sorts before them.
    for (const auto& file : sorted)
    {
        // Stays 0 when no entry sorts before the file, which puts it at the front.
        int insertAt = 0;
        // The search runs from the end, so the last smaller entry decides even when the user's
        // order is not alphabetical. With C, A listed and B left over, A at index 1 sorts before
        // B, so B goes to index 2 and the list is C, A, B.
        for (int i = ordered.size(); --i >= 0;)
        {
            if (fileNameSortsBefore (ordered.getReference (i).getFileName(), file.getFileName()))
            {
                insertAt = i + 1;
                break;
            }
        }
        // Files inserted earlier count as neighbours for the later ones, which keeps a run of new
        // presets in alphabetical order.
        ordered.insert (insertAt, file);
    }

    return ordered;
}

bool movePresetInOrder (const juce::File& userFolder, const juce::File& preset, int direction)
{
    auto list = presetFiles (userFolder);
    const int i = indexOfFile (list, preset);
    const int j = direction < 0 ? i - 1 : i + 1;
    // The test of i is needed by itself: for an unlisted preset i is -1, and a move down would
    // make j 0, a valid index.
    if (i < 0 || j < 0 || j >= list.size())
        return false;

    list.swap (i, j);

    // The complete list is written, not just the two names, so the first move also fixes the
    // places of presets the order file did not name and drops lines whose files are gone.
    juce::String text;
    for (const auto& file : list)
        text << file.getFileName() << "\n";

    return writeTextFile (orderFile (userFolder), text);
}

void renameInPresetOrder (const juce::File& userFolder, const juce::File& oldFile, const juce::File& newFile)
{
    const auto order = orderFile (userFolder);
    if (!order.existsAsFile())
        return;

    // The lines are edited as they stand instead of being rebuilt from presetFiles, so the renamed
    // preset keeps its place and lines for absent files survive.
    auto lines = splitTextLines (order.loadFileAsString());
    const auto oldName = oldFile.getFileName();
    bool changed = false;
    for (auto& line : lines)
    {
        if (line.trim() == oldName)
        {
            line = newFile.getFileName();
            changed = true;
        }
    }

    if (changed)
        writeTextFile (order, lines.joinIntoString ("\n") + "\n");
}

//==============================================================================
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
{
    if (!file.existsAsFile())
        return nullptr;

    auto document = readXmlFile (file, kMaxPresetFileBytes);
    if (document == nullptr || document->getTagName() != kPresetRootTag)
        return nullptr;

    return document;
}

bool loadPresetFile (const juce::File& userFolder, const juce::File& file, PresetLoadScope scope, const PresetApplier& apply)
{
    auto document = readPresetDocument (file);
    // An empty apply is refused here, since calling an empty std::function throws.
    if (document == nullptr || !apply)
        return false;

    // Ownership of the document passes to apply, so it must not be used after this call.
    if (!apply (std::move (document), file, scope))
        return false;

    // Kit and pattern loads leave the note of the last preset alone. Failing to write the note
    // does not change the result, because the preset has been applied by then.
    if (scope == kPresetLoadWhole)
        rememberLastPreset (userFolder, file);

    return true;
}

int steppedPresetIndex (int position, int delta, int count, bool* wrapped)
{
    if (count <= 0)
    {
        if (wrapped != nullptr)
            *wrapped = false;
        return -1;
    }

    // The sum is taken in 64 bits so that a large delta cannot overflow an int.
    const auto pos = (juce::int64) position + (juce::int64) delta;
    if (wrapped != nullptr)
        *wrapped = pos < 0 || pos >= count;

    // The remainder in C++ takes the sign of the dividend, hence the second step. From position 0
    // with delta -1 in a list of 5, -1 % 5 is -1, plus 5 is 4, and the last remainder leaves 4.
    // From position 4 with delta 1 the sum 5 gives 0.
    return (int) (((pos % count) + count) % count);
}

bool stepPresetInList (std::atomic<int> (&positions)[2], PresetLoadScope scope, int delta, const juce::Array<juce::File>& list, bool* wrapped, const std::function<bool (const juce::File&, PresetLoadScope)>& load)
{
    const bool patternsOnly = scope == kPresetLoadPatterns;
    // Whole loads start from the same position as kit loads. wrapped is set here, before the load,
    // so it has a value even when the load then fails.
    const int index = steppedPresetIndex (positions[patternsOnly ? 1 : 0].load(), delta, list.size(), wrapped);
    if (index < 0 || !load || !load (list.getReference (index), scope))
        return false;

    // The two tests are written as exclusions so that a whole load passes both and brings the two
    // positions together.
    if (scope != kPresetLoadPatterns)
        positions[0].store (index);
    if (scope != kPresetLoadKit)
        positions[1].store (index);
    return true;
}

//==============================================================================
juce::String presetName (const juce::File& preset)
{
    return preset.getFileNameWithoutExtension();
}

juce::String sanitisePresetName (const juce::String& name)
{
    // The characters that JUCE's legal file names exclude on every platform,
    // so a preset named on one system opens on another, plus control
    // characters, which would break the line-based order file.
    juce::String cleaned;
    // Walks whole characters, not bytes, so accented and other non-ASCII letters pass through
    // unchanged.
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || juce::CharPointer_ASCII ("\"#@,;:<>*^|?\\/").indexOf (c) >= 0)
            continue;
        cleaned << juce::String::charToString (c);
    }

    // Trimming comes before the dot test, or a leading space would hide a dot behind it.
    cleaned = cleaned.trim();

    // Each round trims again, so dots separated by spaces go too: ". .Kit" becomes ".Kit", then
    // "Kit".
    while (cleaned.startsWithChar ('.'))
        cleaned = cleaned.substring (1).trim();

    // Done before the cut to length, so the extension does not use up part of the allowed
    // characters. Only one is dropped: "Kit.xml.xml" gives "Kit.xml". A bare ".xml" has already
    // lost its dot above and stays as "xml".
    if (hasExtensionIgnoringCase (cleaned, kPresetExtension))
        cleaned = cleaned.dropLastCharacters (4).trim();

    // The cut can fall just after a space, so the end is trimmed once more.
    return cleaned.substring (0, kPresetNameMaxLength).trim();
}

juce::File existingPresetNamed (const juce::File& userFolder, const juce::String& name)
{
    const auto file = childFileNamed (userFolder, name + kPresetExtension);
    return file.existsAsFile() ? file : juce::File();
}

//==============================================================================
namespace
{
// A backup copy's file name taken apart: "<prefix> - <stamp>[ (<n>)].xml".
struct VersionName
{
    juce::String prefix;
    juce::String stamp; // "YYYY-MM-DD HHMMSS"
    // A name without a bracketed number counts as 1, which sorts it as older than the " (2)" copy
    // of the same second.
    int number = 1;
};

// Fixed width with the largest unit first, so comparing two stamps as text compares their times.
// The length below and the shape in isVersionStamp must change together with this format: 10
// characters of date, a space and 6 of time make 17.
constexpr const char* kVersionStampFormat = "%Y-%m-%d %H%M%S";
constexpr int kVersionStampLength = 17;

bool isVersionStamp (const juce::String& stamp)
{
    // A 'd' stands for any digit, the other characters for themselves. Only the shape is tested,
    // not whether the month or hour exists.
    static constexpr const char* shape = "dddd-dd-dd dddddd";
    // The length is tested first, because the loop indexes both strings up to it.
    if (stamp.length() != kVersionStampLength)
        return false;

    for (int i = 0; i < kVersionStampLength; ++i)
    {
        const auto c = stamp[i];
        const bool ok = shape[i] == 'd' ? (c >= '0' && c <= '9') : c == (juce::juce_wchar) shape[i];
        if (!ok)
            return false;
    }
    return true;
}

// Takes the name apart from the right, because the prefix is free text that may itself contain " -
// " or brackets. "Kit - Old - 2024-05-01 101530 (2).xml" gives number 2, stamp "2024-05-01 101530"
// and prefix "Kit - Old".
std::optional<VersionName> parseVersionName (const juce::String& fileName)
{
    if (!hasExtensionIgnoringCase (fileName, kPresetExtension))
        return std::nullopt;

    VersionName parsed;
    auto rest = fileName.dropLastCharacters (4);

    // A stamp ends in a digit, so a closing bracket here can only belong to a copy number; if it
    // does not hold one, the name is refused.
    if (rest.endsWithChar (')'))
    {
        const int open = rest.lastIndexOf (" (");
        const auto digits = open >= 0 ? rest.substring (open + 2, rest.length() - 1) : juce::String();
        // At most six digits keeps the value well inside an int. Values below 2 are refused
        // because freeFileName does not produce them.
        if (digits.isEmpty() || digits.length() > 6 || !digits.containsOnly ("0123456789") || digits.getIntValue() < 2)
            return std::nullopt;
        parsed.number = digits.getIntValue();
        rest = rest.substring (0, open);
    }

    // The 3 is the length of " - ". For "Kit - 2024-05-01 101530", 23 characters long, the stamp
    // starts at 6, the separator at 3, and the prefix is the first 3 characters.
    const int stampStart = rest.length() - kVersionStampLength;
    if (stampStart < 3 || rest.substring (stampStart - 3, stampStart) != " - ")
        return std::nullopt;

    parsed.stamp = rest.substring (stampStart);
    if (!isVersionStamp (parsed.stamp))
        return std::nullopt;

    parsed.prefix = rest.substring (0, stampStart - 3);
    return parsed;
}

juce::File versionsFolder (const juce::File& preset)
{
    return preset.getSiblingFile (kPresetVersionsFolderName);
}

// Holds what the sort needs, so that the modification time is read once per file and not in each
// comparison.
struct Version
{
    juce::File file;
    juce::Time modified;
    VersionName name;
};

std::vector<Version> versionsNewestFirst (const juce::File& preset)
{
    std::vector<Version> versions;
    const auto folder = versionsFolder (preset);
    if (!folder.isDirectory())
        return versions;

    for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        const auto parsed = parseVersionName (entry.getFileName());
        // A copy belongs to the preset whose file its prefix names: exactly on
        // a case-sensitive volume, ignoring case where the volume does.
        if (parsed && sameFilePath (preset.getSiblingFile (parsed->prefix + preset.getFileExtension()), preset))
            versions.push_back ({ entry, entry.getLastModificationTime(), *parsed });
    }

    std::sort (versions.begin(), versions.end(), [] (const Version& a, const Version& b)
        {
        // Backup copies carry the time of the preset they were made from, so copies of an
        // unchanged preset tie here and the stamp decides, then the number. Comparing numbers as
        // integers puts (10) after (9) in age, which text would not.
        if (a.modified != b.modified)
            return a.modified > b.modified;
        if (a.name.stamp != b.name.stamp)
            return a.name.stamp > b.name.stamp;
        return a.name.number > b.name.number; });
    return versions;
}
} // namespace

juce::Array<juce::File> presetVersions (const juce::File& preset)
{
    juce::Array<juce::File> files;
    for (const auto& version : versionsNewestFirst (preset))
        files.add (version.file);
    return files;
}

juce::File backupPresetVersion (const juce::File& preset, juce::Time now)
{
    // The first save of a preset has nothing to keep and ends here.
    if (!preset.existsAsFile())
        return {};

    const auto folder = versionsFolder (preset);
    if (!folder.createDirectory())
        return {};

    // Two saves within one second each keep their copy: the second one takes
    // a numbered name instead of replacing the first.
    const auto copy = freeFileName (folder, presetName (preset) + " - " + now.formatted (kVersionStampFormat), kPresetExtension);
    juce::File made;
    // Through a temporary file and checked for its length: a kill or a full
    // disk must not leave a truncated copy among the ones kept.
    if (copyFileWhole (preset, copy, std::numeric_limits<juce::int64>::max() - 1))
    {
        // The age of a copy is the age of the version it holds; a copy on
        // Linux would otherwise carry the time of copying.
        copy.setLastModificationTime (preset.getLastModificationTime());
        made = copy;
    }

    // Read after the copying, so a new copy counts towards the limit. This step also runs when the
    // copy failed.
    const auto versions = versionsNewestFirst (preset);
    // The list is newest first, so deleting starts at the limit: with 23 copies, indexes 20 to 22
    // go, the three oldest.
    for (size_t i = (size_t) kPresetVersionsKept; i < versions.size(); ++i)
        versions[i].file.deleteFile();

    // What killed copies of this preset left: ".<copy name>[N].part".
    if (made != juce::File())
    {
        for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false, ".*.part"))
        {
            // Removes the leading dot and the five characters of ".part". The loop then takes off
            // the trailing number, so ".Kit - 2024-05-01 101530.xml7.part" ends as "Kit -
            // 2024-05-01 101530.xml", which parses like a finished copy. Leftovers of other
            // presets fail the path test and stay.
            auto inner = entry.getFileName().substring (1).dropLastCharacters (5);
            while (inner.isNotEmpty() && juce::CharacterFunctions::isDigit (inner.getLastCharacter()))
                inner = inner.dropLastCharacters (1);
            const auto parsed = parseVersionName (inner);
            if (parsed && sameFilePath (preset.getSiblingFile (parsed->prefix + preset.getFileExtension()), preset))
                entry.deleteFile();
        }
    }

    return made;
}

bool writePresetFile (const juce::File& file, const juce::String& content, juce::Time now)
{
    // Tested before the backup, so a refused save does not add a copy or push out an old one.
    if (content.isEmpty())
        return false;

    // Must come before the write, which replaces the content being kept. The result is ignored on
    // purpose: a missing backup does not stop the save.
    backupPresetVersion (file, now);
    return writeUtf8FileWhole (file, content);
}

juce::File newKitFile (const juce::File& userFolder, juce::Time now)
{
    return freeFileName (userFolder, "kit_" + now.formatted ("%Y-%m-%d_%H%M%S"), kPresetExtension);
}

juce::File savePresetUnderName (const juce::File& userFolder, const juce::String& name, const juce::File& current, const std::function<bool (const juce::File&)>& save, int* result)
{
    auto report = [result] (PresetNameResult r)
    {
        if (result != nullptr)
            *result = (int) r;
    };

    const auto cleaned = sanitisePresetName (name);
    const auto file = childFileNamed (userFolder, cleaned + kPresetExtension);
    // The cleaned name needs its own test, since an empty one would still make the file name
    // ".xml".
    if (cleaned.isEmpty() || file.getFullPathName().isEmpty())
    {
        report (PresetNameResult::emptyName);
        return {};
    }

    // The current preset passes under its own name, so saving it again overwrites it.
    if (file.exists() && !sameFilePath (file, current))
    {
        report (PresetNameResult::nameTaken);
        return {};
    }

    if (!save || !save (file))
    {
        report (PresetNameResult::failed);
        return {};
    }

    report (PresetNameResult::done);
    return file;
}

juce::File renamePresetFile (const juce::File& userFolder, const juce::File& preset, const juce::String& newName, int* result)
{
    auto report = [result] (PresetNameResult r)
    {
        if (result != nullptr)
            *result = (int) r;
    };

    if (!preset.existsAsFile())
    {
        report (PresetNameResult::failed);
        return {};
    }

    const auto cleaned = sanitisePresetName (newName);
    // The new name is placed beside the preset itself; userFolder serves only for the order file
    // and the last preset note.
    const auto target = childFileNamed (preset.getParentDirectory(), cleaned + kPresetExtension);
    if (cleaned.isEmpty() || target.getFullPathName().isEmpty())
    {
        report (PresetNameResult::emptyName);
        return {};
    }

    // Must come before the exists() test below, where the preset would otherwise be found in its
    // own way and reported as nameTaken.
    if (sameFilePath (target, preset))
    {
        report (PresetNameResult::done);
        return preset;
    }

    // Anything at the new name, even an empty folder, blocks the rename: the
    // move would delete it first.
    if (target.exists())
    {
        report (PresetNameResult::nameTaken);
        return {};
    }

    // Asked before the move, because lastPresetToReopen gives an empty File once nothing exists at
    // the old path.
    const bool wasLast = sameFilePath (lastPresetToReopen (userFolder), preset);

    if (!preset.moveFileTo (target))
    {
        report (PresetNameResult::failed);
        return {};
    }

    renameInPresetOrder (userFolder, preset, target);

    // The standalone program reopens ".dernier" at start: let it find the
    // preset under its new name.
    if (wasLast)
        rememberLastPreset (userFolder, target);

    report (PresetNameResult::done);
    return target;
}

//==============================================================================
bool isFavouritePreset (const juce::File& preset)
{
    if (!preset.existsAsFile())
        return false;

    const auto document = readXmlFile (preset, kMaxPresetFileBytes);
    if (document == nullptr)
        return false;

    const auto* mapping = childTagged (*document, "mapping");
    return mapping != nullptr && mapping->getIntAttribute ("favori", 0) != 0;
}

FavouriteToggle toggleFavouritePreset (const juce::File& preset)
{
    const auto document = readXmlFile (preset, kMaxPresetFileBytes);
    if (document == nullptr)
        return {};

    auto* mapping = childTagged (*document, "mapping");
    if (mapping == nullptr)
        mapping = document->createNewChildElement ("mapping");

    // A missing mark reads as 0 and so turns on; any value other than 0 turns off.
    const bool favourite = mapping->getIntAttribute ("favori", 0) == 0;
    mapping->setAttribute ("favori", favourite ? 1 : 0);

    // The document in memory already has the new mark, so after a failed write the true state is
    // read back from the file.
    if (!writeXmlFile (preset, *document))
        return { isFavouritePreset (preset), false };

    return { favourite, true };
}

juce::Array<juce::File> nonFavouritePresets (const juce::Array<juce::File>& list)
{
    juce::Array<juce::File> result;
    // The existence test is needed because isFavouritePreset also answers false for a missing
    // file.
    for (const auto& file : list)
        if (file.existsAsFile() && !isFavouritePreset (file))
            result.add (file);
    return result;
}

bool movePresetToTrash (const juce::File& preset)
{
    if (!preset.existsAsFile())
        return false;

    return moveFileToTrash (preset) && !preset.existsAsFile();
}

//==============================================================================
bool rememberLastPreset (const juce::File& userFolder, const juce::File& preset)
{
    return writeTextFile (userFolder.getChildFile (kLastPresetFileName), preset.getFullPathName());
}

juce::File lastPresetToReopen (const juce::File& userFolder)
{
    const auto path = userFolder.getChildFile (kLastPresetFileName).loadFileAsString().trim();
    // This also covers a missing or empty note, whose text is empty. The test comes before the
    // File is built, since juce::File expects an absolute path.
    if (!juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    return file.existsAsFile() ? file : juce::File();
}

//==============================================================================
void makeFreshPresetDocument (juce::XmlElement& document, const ParameterDefault& parameterDefault)
{
    auto paramNamed = [&document] (const juce::String& id) -> juce::XmlElement*
    {
        for (auto* param : document.getChildIterator())
            if (param->getTagName() == "PARAM" && param->getStringAttribute ("id") == id)
                return param;
        // setValue accepts this null and does nothing, so a document lacking a parameter is left
        // without it.
        return nullptr;
    };

    // Values are written as the double of their float, as the state document does.
    auto setValue = [] (juce::XmlElement* param, float value)
    {
        if (param != nullptr)
            param->setAttribute ("value", (double) value);
    };

    // This pass must run before the track pass, whose machine choices and machine defaults would
    // otherwise be overwritten by the general ones.
    for (auto* param : document.getChildIterator())
    {
        if (param->getTagName() != "PARAM")
            continue;
        const auto id = param->getStringAttribute ("id");
        if (id == "seq_bpm" || id == "seq_on" || !parameterDefault)
            continue;
        if (const auto value = parameterDefault (id))
            setValue (param, *value);
    }

    std::vector<int> used;
    for (int t = 0; t < 16; ++t)
    {
        const auto candidates = machinesForTrack (t);
        // A track with no suitable machine keeps the values of the first pass.
        if (candidates.empty())
            continue;

        // Stands when each candidate is taken or is an input machine, so a machine can then appear
        // on more than one track.
        int choice = candidates.front();
        for (const int m : candidates)
        {
            if (std::find (used.begin(), used.end(), m) == used.end() && !isInputMachine (m))
            {
                choice = m;
                break;
            }
        }
        used.push_back (choice);

        // Tracks count from 0 here but from 1 in the parameter ids: t = 0 gives "s1_".
        const auto prefix = "s" + juce::String (t + 1) + "_";
        // One choice is spread over two parameters. Below 12 it goes into "machine" and
        // "machine_ext" is 0; from 12 on "machine" is 0 and "machine_ext" holds the choice plus
        // one. Choice 5 is written as 5 and 0, choice 14 as 0 and 15.
        setValue (paramNamed (prefix + "machine"), choice < 12 ? (float) choice : 0.0f);
        setValue (paramNamed (prefix + "machine_ext"), choice < 12 ? 0.0f : (float) (choice + 1));

        const auto& info = machineDef (choice).info;
        // Ids run from p1 while the array starts at 0. For a machine with 3 parameters, p1 to p3
        // take params[0] to params[2] and p4 to p8 are set to 0, so no values of the previous
        // machine remain.
        for (int k = 1; k <= 8; ++k)
            setValue (paramNamed (prefix + "p" + juce::String (k)), k <= info.count ? info.params[(size_t) (k - 1)].defaultValue : 0.0f);
    }

    // Searches afresh after each removal, which clears repeated tags and avoids removing a child
    // while iterating over the list. The true argument deletes the removed element.
    for (const char* tag : { "patterns", "samples", "bank" })
        while (auto* child = childTagged (document, tag))
            document.removeChildElement (child, true);

    // Added after the removal loop, which would otherwise take it out again.
    document.createNewChildElement ("patterns")->setAttribute ("current", 0);
}

} // namespace veldo
