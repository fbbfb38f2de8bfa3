#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  Bringing presets and samples from outside into the user folder: the
    factory content, offered once per file, and preset packs (a ZIP archive
    or one preset file). Both only add files: nothing that exists is
    overwritten and nothing is deleted. Names taken from an archive never
    reach outside the two target folders. Message thread. */

/** What an import did. */
struct PackImportResult
{
    int presetsCopied = 0; ///< preset files written
    int samplesCopied = 0; ///< sample files written
    int skipped = 0; ///< entries not written because the target exists
    juce::String error; ///< the last error text, empty when none
};

/** Largest sample file an import writes: a minute of 32-bit stereo at the
    highest sample rate a sample may have, and a little room for its header.
    A sample's reader never keeps more than a minute. */
constexpr juce::int64 kMaxPackSampleBytes = juce::int64 (60) * 768000 * 2 * 4 + (juce::int64 (1) << 20);

/** The marker of the factory files already offered, in the user folder. */
constexpr const char* kFactoryMarkerFileName = ".presets-usine";

/** Reads the marker's keys (empty lines dropped); a missing file has none. */
juce::StringArray readFactoryMarker (const juce::File& marker);

/** Copies every factory preset (*.xml at the top of factory) and factory
    sample (below factory / "Samples", hidden files skipped) whose key the
    marker of presetsFolder does not list yet into presetsFolder or
    samplesFolder, unless a file of that name is already there; every new key
    is recorded, copied or not, so a file is offered once. Nothing happens
    for a missing factory folder. The number of files copied. */
int installFactoryContent (const juce::File& factory, const juce::File& presetsFolder, const juce::File& samplesFolder);

/** Imports a pack: a single "*.xml" file is copied as a preset; otherwise the
    file is read as a ZIP archive whose "*.xml" entries land flat in
    presetsFolder and whose entries below a "Samples/" folder land in
    samplesFolder with their subfolders. Folder entries, hidden entries,
    "__MACOSX", entries named like the settings files ("MidiLearn.xml",
    "Shortcuts.xml") and every path that could leave its target folder
    (absolute, "..", a drive letter) are passed over. A single file named
    like a settings file, or whose root is not "VELDO", is not imported ("not
    a preset: " + name), nor is such an archive entry. An entry larger than a
    preset or sample can be (kMaxPresetFileBytes, kMaxPackSampleBytes) gives
    "too large: " + name; a target whose folder, links resolved, lies outside
    the user folder gives "cannot write " + name; something already at the
    target (even a dangling link) counts as skipped. An archive that imports
    and skips nothing gives "nothing to import: " + the pack's name, a pack
    that is not a regular file "not a preset pack: " + its name. Every file is
    written whole (writeUtf8FileWhole). */
PackImportResult installPresetPack (const juce::File& pack, const juce::File& presetsFolder, const juce::File& samplesFolder);

/** The target of a relative path taken from outside (an archive entry, with
    "\\" already turned into "/") below folder: an empty File when the path is
    empty, absolute, names a drive, has an empty, "." or ".." component, or
    would otherwise land outside the folder. */
juce::File safeChildPath (const juce::File& folder, const juce::String& relativePath);

} // namespace veldo
