#include "model/PresetPack.h"

#include "model/FileNames.h"
#include "model/PresetLibrary.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <cstdlib>

#include <sys/stat.h>

namespace veldo
{

juce::StringArray readFactoryMarker (const juce::File& marker)
{
    juce::StringArray keys;
    if (!marker.existsAsFile())
        return keys;

    for (const auto& line : splitTextLines (marker.loadFileAsString()))
        if (line.trim().isNotEmpty())
            keys.add (line);
    return keys;
}

juce::File safeChildPath (const juce::File& folder, const juce::String& relativePath)
{
    if (folder.getFullPathName().isEmpty() || relativePath.isEmpty() || relativePath.containsChar ('\\'))
        return {};

    // "C:..." names a drive on Windows.
    if (relativePath.startsWithChar ('/') || (relativePath.length() >= 2 && juce::CharacterFunctions::isLetter (relativePath[0]) && relativePath[1] == ':'))
        return {};

    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    const auto target = folder.getChildFile (relativePath);
    return target.isAChildOf (folder) ? target : juce::File();
}

namespace
{
/** The path of an existing file or folder with every link resolved, or an
    empty text. */
juce::String realPathOf (const juce::File& file)
{
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    const auto path = juce::String::fromUTF8 (resolved);
    ::free (resolved);
    return path;
}

/** Something, even a dangling link, is at the file's path. */
bool somethingAt (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** True when the file's folder, with every link resolved, lies in root's
    real folder: a link already in the user folder (to a sample library, or
    dangling) must not carry an import outside it. The folders that do not
    exist yet are created first. */
bool destinationStaysInside (const juce::File& target, const juce::File& root)
{
    const auto realRoot = realPathOf (root);
    const auto inside = [&realRoot] (const juce::File& folder)
    {
        const auto real = realPathOf (folder);
        return real.isNotEmpty() && (real == realRoot || real.startsWith (realRoot + "/"));
    };
    if (realRoot.isEmpty())
        return false;

    // The nearest folder that exists decides where new folders would go.
    auto existing = target.getParentDirectory();
    while (!somethingAt (existing) && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    if (!inside (existing) || !target.getParentDirectory().createDirectory())
        return false;
    return inside (target.getParentDirectory());
}

/** The folder that no import may leave: the presets folder (the user folder)
    when the samples folder lies in it, else the target folder itself. */
juce::File importRoot (const juce::File& folder, const juce::File& presetsFolder)
{
    return folder == presetsFolder || folder.isAChildOf (presetsFolder) ? presetsFolder : folder;
}

bool copyIntoPlace (const juce::File& source, const juce::File& target, const juce::File& root)
{
    return destinationStaysInside (target, root) && copyFileWhole (source, target, kMaxPackSampleBytes);
}

/** A preset document: safe XML text whose root is "VELDO". */
bool isPresetText (const juce::MemoryBlock& bytes)
{
    const auto document = parseXmlText (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return document != nullptr && document->getTagName() == kPresetRootTag;
}

bool isSettingsFileName (const juce::String& fileName)
{
    return fileNameMatchesIgnoringCase (fileName, kMidiLearnFileName) || fileNameMatchesIgnoringCase (fileName, kShortcutsFileName);
}
} // namespace

int installFactoryContent (const juce::File& factory, const juce::File& presetsFolder, const juce::File& samplesFolder)
{
    if (!factory.isDirectory())
        return 0;

    presetsFolder.createDirectory();
    const auto marker = presetsFolder.getChildFile (kFactoryMarkerFileName);
    auto keys = readFactoryMarker (marker);
    int copied = 0;
    bool changed = false;

    // A key seen for the first time is recorded whether or not the copy
    // succeeds: a factory file is offered once.
    const auto offer = [&] (const juce::File& source, const juce::String& key, const juce::File& target)
    {
        if (keys.contains (key, false))
            return;
        keys.add (key);
        changed = true;
        if (target.getFullPathName().isNotEmpty() && !somethingAt (target) && copyIntoPlace (source, target, importRoot (target.getParentDirectory(), presetsFolder)))
            ++copied;
    };

    auto presets = factory.findChildFiles (juce::File::findFiles, false, "*");
    presets.sort();
    for (const auto& preset : presets)
        if (fileNameMatchesIgnoringCase (preset.getFileName(), "*.xml"))
            offer (preset, preset.getFileName(), childFileNamed (presetsFolder, preset.getFileName()));

    const auto factorySamples = factory.getChildFile (kSamplesFolderName);
    if (samplesFolder.getFullPathName().isNotEmpty() && factorySamples.isDirectory())
    {
        auto samples = factorySamples.findChildFiles (juce::File::findFiles, true, "*");
        samples.sort();
        for (const auto& sample : samples)
        {
            if (sample.getFileName().startsWithChar ('.'))
                continue;
            const auto rel = sample.getRelativePathFrom (factorySamples).replaceCharacter ('\\', '/');
            offer (sample, juce::String ("Samples/") + rel, safeChildPath (samplesFolder, rel));
        }
    }

    if (changed)
        writeUtf8FileWhole (marker, keys.joinIntoString ("\r\n"));

    return copied;
}

PackImportResult installPresetPack (const juce::File& pack, const juce::File& presetsFolder, const juce::File& samplesFolder)
{
    PackImportResult result;
    presetsFolder.createDirectory();

    if (hasExtensionIgnoringCase (pack.getFileName(), ".xml"))
    {
        // The settings files are the user's own, whichever way they come.
        juce::MemoryBlock bytes;
        const auto target = presetsFolder.getChildFile (pack.getFileName());
        if (isSettingsFileName (pack.getFileName()))
            result.error = "not a preset: " + pack.getFileName();
        else if (somethingAt (target))
            result.skipped = 1;
        else if (!isRegularFile (pack) || pack.getSize() > kMaxPresetFileBytes || !pack.loadFileAsData (bytes))
            result.error = "cannot copy " + pack.getFileName();
        else if (!isPresetText (bytes))
            result.error = "not a preset: " + pack.getFileName();
        else if (destinationStaysInside (target, presetsFolder) && copyFileWhole (pack, target, kMaxPresetFileBytes))
            result.presetsCopied = 1;
        else
            result.error = "cannot copy " + pack.getFileName();
        return result;
    }

    // A pipe or device named like a pack would block the archive reader.
    std::unique_ptr<juce::ZipFile> zip;
    if (isRegularFile (pack))
        zip = std::make_unique<juce::ZipFile> (pack);
    if (zip == nullptr || zip->getNumEntries() <= 0)
    {
        result.error = "not a preset pack: " + pack.getFileName();
        return result;
    }

    for (int i = 0; i < zip->getNumEntries(); ++i)
    {
        const auto* entry = zip->getEntry (i);
        if (entry == nullptr)
            continue;

        const auto name = entry->filename.replaceCharacter ('\\', '/');
        if (name.endsWithChar ('/') || name.contains ("..") || name.startsWith ("__MACOSX") || name.contains ("/.") || name.startsWithChar ('.'))
            continue;

        // An absolute name ("/x", "C:x") is refused whole, whatever part of it
        // would be used.
        if (name.startsWithChar ('/') || (name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':'))
            continue;

        juce::File target;
        bool isSample = false;
        const int p = name.indexOf ("Samples/");
        if (p >= 0 && samplesFolder.getFullPathName().isNotEmpty())
        {
            target = safeChildPath (samplesFolder, name.substring (p + 8));
            isSample = true;
        }
        else if (hasExtensionIgnoringCase (name, ".xml"))
        {
            const auto fileName = name.fromLastOccurrenceOf ("/", false, false);
            if (isSettingsFileName (fileName))
                continue;
            target = safeChildPath (presetsFolder, fileName);
        }

        if (target.getFullPathName().isEmpty())
            continue;

        if (somethingAt (target))
        {
            ++result.skipped;
            continue;
        }

        // The directory's sizes may lie: the data read is bounded too.
        const auto limit = isSample ? kMaxPackSampleBytes : kMaxPresetFileBytes;
        if (entry->uncompressedSize > limit)
        {
            result.error = "too large: " + target.getFileName();
            continue;
        }

        if (!destinationStaysInside (target, importRoot (isSample ? samplesFolder : presetsFolder, presetsFolder)))
        {
            result.error = "cannot write " + target.getFileName();
            continue;
        }

        std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (i));
        if (in == nullptr)
        {
            result.error = "cannot write " + target.getFileName();
            continue;
        }

        bool tooLarge = false;
        bool written = false;
        if (isSample)
        {
            written = writeStreamWhole (target, *in, limit, &tooLarge);
        }
        else
        {
            // A preset is checked whole before it is written.
            juce::MemoryBlock bytes;
            tooLarge = in->readIntoMemoryBlock (bytes, limit + 1) > (size_t) limit;
            if (!tooLarge && !isPresetText (bytes))
            {
                result.error = "not a preset: " + target.getFileName();
                continue;
            }
            juce::MemoryInputStream data (bytes, false);
            written = !tooLarge && writeStreamWhole (target, data, limit, &tooLarge);
        }

        if (!written)
        {
            result.error = (tooLarge ? "too large: " : "cannot write ") + target.getFileName();
            continue;
        }

        ++(isSample ? result.samplesCopied : result.presetsCopied);
    }

    if (result.presetsCopied + result.samplesCopied + result.skipped == 0 && result.error.isEmpty())
        result.error = "nothing to import: " + pack.getFileName();

    return result;
}

} // namespace veldo
