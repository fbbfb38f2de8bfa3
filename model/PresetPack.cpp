#include "model/PresetPack.h"

#include "model/FileNames.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"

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
bool copyIntoPlace (const juce::File& source, const juce::File& target)
{
    return target.getParentDirectory().createDirectory() && source.copyFileTo (target);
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
        if (target.getFullPathName().isNotEmpty() && !target.exists() && copyIntoPlace (source, target))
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
        const auto target = presetsFolder.getChildFile (pack.getFileName());
        if (target.exists())
            result.skipped = 1;
        else if (pack.existsAsFile() && pack.copyFileTo (target))
            result.presetsCopied = 1;
        else
            result.error = "cannot copy " + pack.getFileName();
        return result;
    }

    juce::ZipFile zip (pack);
    if (zip.getNumEntries() <= 0)
    {
        result.error = "not a preset pack: " + pack.getFileName();
        return result;
    }

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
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
            // The settings files of the user folder are the user's own, never a pack's.
            if (fileNameMatchesIgnoringCase (fileName, kMidiLearnFileName) || fileNameMatchesIgnoringCase (fileName, kShortcutsFileName))
                continue;
            target = safeChildPath (presetsFolder, fileName);
        }

        if (target.getFullPathName().isEmpty())
            continue;

        if (target.exists())
        {
            ++result.skipped;
            continue;
        }

        std::unique_ptr<juce::InputStream> in (target.getParentDirectory().createDirectory() ? zip.createStreamForEntry (i) : nullptr);
        bool written = false;
        if (in != nullptr)
        {
            juce::FileOutputStream out (target, 16384);
            if (out.openedOk())
            {
                out.writeFromInputStream (*in, -1);
                out.flush();
                written = !out.getStatus().failed();
            }
            if (!written)
                target.deleteFile();
        }

        if (!written)
        {
            result.error = "cannot write " + target.getFileName();
            continue;
        }

        ++(isSample ? result.samplesCopied : result.presetsCopied);
    }

    return result;
}

} // namespace veldo
