// The preset library seen from the processor: listing, loading, stepping,
// saving and naming presets, favourites and the recycle bin, the frozen takes
// of a saved preset, RELOAD, the factory content and preset packs. Message
// thread.

#include "VeldoAudioProcessor.h"

#include "model/FileNames.h"
#include "model/PresetLibrary.h"
#include "model/PresetPack.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <optional>

#ifndef VELDO_FACTORY_DIR_DEFAULT
// The build may define this folder; factoryFolder uses it only when it is an absolute path.
#define VELDO_FACTORY_DIR_DEFAULT ""
#endif

//==============================================================================
juce::Array<juce::File> VeldoAudioProcessor::presetFiles()
{
    return veldo::presetFiles (userFolder());
}

bool VeldoAudioProcessor::movePresetInOrder (const juce::File& preset, int direction)
{
    return veldo::movePresetInOrder (userFolder(), preset, direction);
}

void VeldoAudioProcessor::renameInPresetOrder (const juce::File& oldFile, const juce::File& newFile)
{
    veldo::renameInPresetOrder (userFolder(), oldFile, newFile);
}

bool VeldoAudioProcessor::stepPresetInList (veldo::PresetLoadScope scope, int delta, const juce::Array<juce::File>& list, bool* wrapped)
{
    // The positions live in the processor and so survive from one step to the next, while the
    // loading comes back through the callback, so a stepped preset takes the same path as a chosen
    // one.
    return veldo::stepPresetInList (presetStepPositions, scope, delta, list, wrapped, [this] (const juce::File& file, veldo::PresetLoadScope s)
        { return loadPresetFile (file, s); });
}

//==============================================================================
bool VeldoAudioProcessor::newPreset()
{
    // A new preset starts as a copy of the present state, which is then made fresh and applied
    // like a loaded document.
    auto snapshot = parameterTree.copyState();
    writeStateParts (snapshot);
    auto document = snapshot.createXml();
    if (document == nullptr)
        return false;

    // The lookup returns the default in the parameter's own units: getDefaultValue is 0..1, so on
    // a linear range of 0 to 200 a default of 0.5 comes back as 100. An unknown id gives no value.
    veldo::makeFreshPresetDocument (*document, [this] (const juce::String& id) -> std::optional<float>
        {
            auto* parameter = parameterTree.getParameter (id);
            if (parameter == nullptr)
                return std::nullopt;
            return parameter->convertFrom0to1 (parameter->getDefaultValue()); });

    return applyPresetXml (std::move (document), juce::File(), veldo::kPresetLoadWhole);
}

bool VeldoAudioProcessor::savePresetFile (const juce::File& file)
{
    // The folder is created if needed, and a failure here returns before any state has changed.
    if (file.getFullPathName().isEmpty() || !file.getParentDirectory().createDirectory())
        return false;

    const auto previous = currentPresetFile;
    currentPresetFile = file; // the saved mapping names the new file

    // Must run before the state is read below: it points the track slots at the copied takes, and
    // the document has to name those copies, not the takes of this instance.
    copyTakesForPreset (file);

    juce::MemoryBlock block;
    getStateInformation (block);
    const auto document = getXmlFromBinary (block.getData(), (int) block.getSize());
    const auto content = document != nullptr ? veldo::xmlDocumentText (*document) : juce::String();

    if (!veldo::writePresetFile (file, content, juce::Time::getCurrentTime()))
    {
        // The preset file was switched early, so a failed write has to switch it back; otherwise
        // the next save would go to a file that was never written.
        currentPresetFile = previous;
        return false;
    }

    currentPresetFile = file;
    lastKitFile = file;
    // Taken after the takes were moved, since that may have changed the state. With both hashes
    // equal, trackChanges finds no difference and the modified flag stays clear.
    const auto hash = computeStateHash();
    savedStateHash = hash;
    currentStateHash = hash;
    presetModified = false;
    rememberLastPreset (file);
    return true;
}

juce::File VeldoAudioProcessor::savePreset()
{
    if (currentPresetFile.getFullPathName().isEmpty())
        return savePresetAsNewFile();

    // A copy, because savePresetFile takes a reference and assigns currentPresetFile while it
    // works.
    const auto file = currentPresetFile;
    return savePresetFile (file) ? file : juce::File();
}

juce::File VeldoAudioProcessor::savePresetAsNewFile()
{
    const auto file = veldo::newKitFile (userFolder(), juce::Time::getCurrentTime());
    return savePresetFile (file) ? file : juce::File();
}

juce::String VeldoAudioProcessor::sanitisePresetName (const juce::String& name)
{
    return veldo::sanitisePresetName (name);
}

juce::File VeldoAudioProcessor::savePresetUnderName (const juce::String& name, int* result)
{
    // The callback makes a save under a name go through savePresetFile, so the takes, the hashes
    // and the modified flag are handled as in a plain save.
    return veldo::savePresetUnderName (
        userFolder(), name, currentPresetFile, [this] (const juce::File& file)
        { return savePresetFile (file); },
        result);
}

juce::File VeldoAudioProcessor::renamePresetFile (const juce::File& preset, const juce::String& newName, int* result)
{
    // Asked while the old path still exists, as in movePresetToTrash.
    const bool wasCurrent = currentPresetFile.getFullPathName().isNotEmpty() && veldo::sameFilePath (preset, currentPresetFile);
    const auto target = veldo::renamePresetFile (userFolder(), preset, newName, result);
    // An empty target means the rename gave no file, and the current preset stays as it was. The
    // sound is unchanged either way, so hashes and modified flag are not touched.
    if (wasCurrent && target.getFullPathName().isNotEmpty())
        currentPresetFile = target;
    return target;
}

//==============================================================================
bool VeldoAudioProcessor::isFavouritePreset (const juce::File& preset)
{
    return veldo::isFavouritePreset (preset);
}

bool VeldoAudioProcessor::toggleFavouritePreset (const juce::File& preset)
{
    const auto toggled = veldo::toggleFavouritePreset (preset);
    // The processor's own flag follows only when the change was written and concerns the loaded
    // preset; the mapping state is then rewritten to match.
    if (toggled.written && currentPresetFile.getFullPathName().isNotEmpty() && veldo::sameFilePath (preset, currentPresetFile))
    {
        currentIsFavourite = toggled.favourite;
        writeMappingState();
    }
    return toggled.favourite;
}

juce::Array<juce::File> VeldoAudioProcessor::nonFavouritePresets (const juce::Array<juce::File>& list)
{
    return veldo::nonFavouritePresets (list);
}

bool VeldoAudioProcessor::movePresetToTrash (const juce::File& preset)
{
    // Asked before the move: afterwards the file system can no longer tell
    // whether a path differing in case was this file.
    const bool wasCurrent = currentPresetFile.getFullPathName().isNotEmpty() && veldo::sameFilePath (preset, currentPresetFile);
    if (!veldo::movePresetToTrash (preset))
        return false;

    if (wasCurrent)
    {
        // Only the link to the file is cut, the sound stays loaded. The next savePreset finds no
        // current file and makes a new one.
        currentPresetFile = juce::File();
        currentIsFavourite = false;
    }
    return true;
}

int VeldoAudioProcessor::movePresetsToTrash (const juce::Array<juce::File>& list)
{
    int moved = 0;
    // A file that cannot be moved is passed over without ending the loop: five files with one
    // failure give 4.
    for (const auto& file : list)
        if (movePresetToTrash (file))
            ++moved;
    return moved;
}

void VeldoAudioProcessor::rememberLastPreset (const juce::File& preset)
{
    veldo::rememberLastPreset (userFolder(), preset);
}

void VeldoAudioProcessor::backupPresetVersion (const juce::File& preset)
{
    veldo::backupPresetVersion (preset, juce::Time::getCurrentTime());
}

//==============================================================================
namespace
{
// 3 becomes "03", 16 stays "16".
juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}

// Whether a saved preset other than preset names a sample file inside folder.
bool folderNamedByAnotherPreset (const juce::File& folder, const juce::File& preset, const juce::File& userFolder)
{
    const auto samples = userFolder.getChildFile (veldo::kSamplesFolderName);

    // The preset may be saved outside the user folder, so its neighbours are searched too. Files
    // in both lists are added once, which saves reading them twice.
    juce::Array<juce::File> presets = veldo::presetFiles (userFolder);
    for (const auto& other : veldo::presetFiles (preset.getParentDirectory()))
        if (veldo::indexOfFile (presets, other) < 0)
            presets.add (other);

    for (const auto& other : presets)
    {
        // The preset's own references do not count: its folder may be filled again by its next
        // save.
        if (veldo::sameFilePath (other, preset))
            continue;

        const auto document = veldo::readXmlFile (other, veldo::kMaxPresetFileBytes);
        const auto* part = document != nullptr ? document->getChildByName ("samples") : nullptr;
        if (part == nullptr)
            continue;

        // Attributes starting with "file" hold an absolute path, those starting with "rel" a path
        // below the samples folder. Either form may name a take, and one hit settles the answer.
        for (int i = 0; i < part->getNumAttributes(); ++i)
        {
            const auto name = part->getAttributeName (i);
            const auto value = part->getAttributeValue (i);
            juce::File named;
            if (name.startsWith ("file") && juce::File::isAbsolutePath (value))
                named = juce::File (value);
            else if (name.startsWith ("rel") && value.isNotEmpty())
                named = samples.getChildFile (value);

            if (named.getFullPathName().isNotEmpty() && veldo::relativePathInside (named, folder).isNotEmpty())
                return true;
        }
    }
    return false;
}

// The folder of a saved preset's frozen takes: "Samples/Takes/<name>", or
// "<name> (2)" and so on when another saved preset (a renamed one, or one of
// the same name elsewhere) still plays the takes in it.
juce::File frozenTakesFolder (const juce::File& preset, const juce::File& userFolder)
{
    const auto takes = userFolder.getChildFile (veldo::kSamplesFolderName).getChildFile (veldo::kTakesFolderName);
    const auto name = preset.getFileNameWithoutExtension();
    // For a preset "Dust" the tries are "Dust", "Dust (2)" and so on up to "Dust (999)". A folder
    // used by this preset alone is taken again, so repeated saves do not pile up folders. If no
    // name is left, the empty result makes copyTakesForPreset leave the takes where they are.
    for (int n = 1; n < 1000; ++n)
    {
        const auto candidate = veldo::childFileNamed (takes, n == 1 ? name : name + " (" + juce::String (n) + ")");
        if (candidate.getFullPathName().isEmpty())
            return {};
        // Existence is tested first because the second test reads the saved presets from disk.
        if (!candidate.exists() || !folderNamedByAnotherPreset (candidate, preset, userFolder))
            return candidate;
    }
    return {};
}
} // namespace

void VeldoAudioProcessor::copyTakesForPreset (const juce::File& preset)
{
    const auto instanceTakes = takesFolder();
    juce::File folder;
    bool folderChosen = false;
    bool changed = false;

    for (int t = 0; t < trackCount; ++t)
    {
        // The lock covers only the reading of the path. The file copy below runs without it, so
        // other users of the slots do not wait for the disk.
        juce::File take;
        {
            const std::lock_guard<std::mutex> lock (sampleLock);
            take = trackSlots[(size_t) t].file;
        }

        // Only takes in this instance's folder are frozen. A slot already pointing at a preset's
        // copy, or at any other sample, is left alone.
        if (take.getFullPathName().isEmpty() || veldo::relativePathInside (take, instanceTakes).isEmpty() || !take.existsAsFile())
            continue;

        // Chosen at the first take and shared by the tracks that follow, since the search reads
        // preset files. A preset without takes makes no folder.
        if (!folderChosen)
        {
            folder = frozenTakesFolder (preset, userFolder());
            folderChosen = true;
        }

        if (folder.getFullPathName().isEmpty() || !folder.createDirectory())
            continue;

        // The name depends on the track alone, so track index 0 gives "TAKE-01.wav" and a later
        // save replaces that track's older copy.
        const auto dest = folder.getChildFile ("TAKE-" + twoDigits (t + 1) + ".wav");
        if (!take.copyFileTo (dest))
            continue;

        const std::lock_guard<std::mutex> lock (sampleLock);
        // The lock was free during the copy, so the slot may hold another sample by now; that one
        // must not be overwritten with the copied take.
        if (trackSlots[(size_t) t].file == take)
        {
            trackSlots[(size_t) t].file = dest;
            changed = true;
        }
    }

    // Written once, after all tracks, so that the state savePresetFile reads next names the new
    // paths.
    if (changed)
        writeTrackSamplesToState();
}

//==============================================================================
bool VeldoAudioProcessor::reloadCurrentPreset()
{
    const auto file = currentPresetFile;
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return false;

    // Comes before the two pattern fields are read, so a pending change that can be applied now is
    // already counted in both. What is still queued is remembered across the load.
    applyPendingPatternIfStopped();
    const int queued = pendingPattern;

    // Set around this one load only and reset before the result is looked at, so even a failed
    // load leaves nothing behind for the next ordinary one.
    keptPatternOnReload = currentPattern;
    const bool loaded = loadPresetFile (file, reloadScope);
    keptPatternOnReload = -1;
    if (!loaded)
        return false;

    // The queued change is requested again after the load: with pattern 1 current and 3 queued, 3
    // is selected anew. Nothing happens for -1 or for the pattern already current.
    if (queued >= 0 && queued != currentPattern)
    {
        // The previous value is put back instead of false, so a suppression set by a caller stays
        // in force.
        const bool suppressed = suppressPatternLinkSend;
        suppressPatternLinkSend = true;
        selectPattern (queued);
        suppressPatternLinkSend = suppressed;
    }

    ++reloadCount;
    return true;
}

//==============================================================================
juce::File VeldoAudioProcessor::factoryFolder()
{
    // Three places are tried in order: the environment variable, the folder set by the build, and
    // the common application data folder. A relative path is passed over; whether the folder
    // exists is not asked here.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("VELDO_FACTORY_DIR", {});
    if (juce::File::isAbsolutePath (fromEnvironment))
        return juce::File (fromEnvironment);

    const juce::String configured (VELDO_FACTORY_DIR_DEFAULT);
    if (juce::File::isAbsolutePath (configured))
        return juce::File (configured);

    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Talvex Audio")
        .getChildFile ("VELDO")
        .getChildFile ("Factory Presets");
}

int VeldoAudioProcessor::installFactoryPresets (const juce::File& factory, const juce::File& presetsFolder, const juce::File& samplesFolder)
{
    return veldo::installFactoryContent (factory, presetsFolder, samplesFolder);
}

veldo::PackImportResult VeldoAudioProcessor::importPresetPack (const juce::File& pack)
{
    // Fills in the user's own folders; installPresetPack takes both from its caller.
    return installPresetPack (pack, userFolder(), userFolder().getChildFile (veldo::kSamplesFolderName));
}

veldo::PackImportResult VeldoAudioProcessor::installPresetPack (const juce::File& pack, const juce::File& presetsFolder, const juce::File& samplesFolder)
{
    return veldo::installPresetPack (pack, presetsFolder, samplesFolder);
}
