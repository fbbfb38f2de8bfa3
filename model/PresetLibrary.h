#pragma once

#include "model/PresetPack.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace veldo
{

/** Largest preset file that is read: a dense project is a few megabytes. */
constexpr juce::int64 kMaxPresetFileBytes = juce::int64 (64) << 20;

/*  The preset library: the file side of presets in the user folder.

    A preset is the state document (root "VELDO") written as a file directly
    in the user folder. This unit lists the presets in the user's order
    ("ordre_presets.txt"), reads them, writes them with backup copies in
    ".versions", names them, marks favourites, moves them to the recycle bin
    and remembers the last one in ".dernier". Building and applying the
    document itself is the processor's state code: saving takes the document
    text from the caller, loading hands the parsed document back.

    Functions that need the user folder take it as their first argument (the
    processor passes veldo::userFolder()). Functions that need the time take
    it as an argument, so tests can choose it. Message thread only. */

/** What a preset load takes from its file; stored as this int in documents. */
using PresetLoadScope = int;
/** Sounds, parameters, patterns and song, mapping; the file becomes current. */
constexpr PresetLoadScope kPresetLoadWhole = 0;
/** The file's sounds and parameters; the current patterns stay. */
constexpr PresetLoadScope kPresetLoadKit = 1;
/** The file's patterns and song; the current sounds stay. */
constexpr PresetLoadScope kPresetLoadPatterns = 2;

/** The root tag of a preset document (the parameter tree's state type). */
constexpr const char* kPresetRootTag = "VELDO";
/** Backup copies kept per preset in ".versions". */
constexpr int kPresetVersionsKept = 20;
/** Longest preset name a user can give, in characters. */
constexpr int kPresetNameMaxLength = 64;

/** Results of saving under a name and of renaming, as the int the user
    interface words. */
enum class PresetNameResult : int
{
    done = 0,
    emptyName = 1, ///< the cleaned name is empty
    nameTaken = 2, ///< the name is already used by another file
    failed = 3 ///< the file was not written, moved or found
};

//==============================================================================
// Listing and the user's order

/** Index of the first element of list that is the same file (veldo::sameFilePath), -1 when none. */
int indexOfFile (const juce::Array<juce::File>& list, const juce::File& file);

/** The presets of the folder in list order: every "*.xml" file directly in
    it (any letter case) except "Shortcuts.xml" and "MidiLearn.xml", first in
    the order of "ordre_presets.txt" (lines matched by exact name), then each
    unlisted file placed right after the last entry that sorts before it in
    natural order (first when none does). Empty for a missing folder. */
juce::Array<juce::File> presetFiles (const juce::File& userFolder);

/** Moves the preset one place up (direction < 0) or down (otherwise) in
    presetFiles and writes the whole list as the order file. False, with the
    order file untouched, when the preset is not listed or is already first
    (up) or last (down); otherwise whether the order file was written. */
bool movePresetInOrder (const juce::File& userFolder, const juce::File& preset, int direction);

/** Replaces every line of the order file naming oldFile (trimmed, exact case)
    by newFile's name. The order file is rewritten only when a line changed,
    and never created. */
void renameInPresetOrder (const juce::File& userFolder, const juce::File& oldFile, const juce::File& newFile);

//==============================================================================
// Loading and stepping

/** Parses the file as a preset document: null when it is not a readable
    file, does not parse as XML, or its root tag is not exactly "VELDO". */
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file);

/** Applies a parsed preset to the processor (its applyPresetXml). */
using PresetApplier = std::function<bool (std::unique_ptr<juce::XmlElement> document, const juce::File& file, PresetLoadScope scope)>;

/** Reads the file (readPresetDocument) and hands it to apply; the result is
    apply's, false when the file does not read. A whole load that succeeds is
    remembered in ".dernier". */
bool loadPresetFile (const juce::File& userFolder, const juce::File& file, PresetLoadScope scope, const PresetApplier& apply);

/** The list index delta places from position in a list of count entries,
    wrapping around both ends; *wrapped (when given) tells whether it did.
    -1 (and not wrapped) when count is 0. */
int steppedPresetIndex (int position, int delta, int count, bool* wrapped);

/** Loads, through load, the preset delta places away in list from the
    position of the scope ([0] for whole and kit loads, [1] for pattern
    loads), wrapping around. On success a kit load stores the new index into
    [0], a pattern load into [1], a whole load into both; a failed load
    leaves the positions. False for an empty list or a failed load. */
bool stepPresetInList (std::atomic<int> (&positions)[2], PresetLoadScope scope, int delta, const juce::Array<juce::File>& list, bool* wrapped, const std::function<bool (const juce::File&, PresetLoadScope)>& load);

//==============================================================================
// Names

/** A preset's name: its file name without the extension. */
juce::String presetName (const juce::File& preset);

/** The name cleaned for use as a file name: characters that are not legal in
    file names (and control characters) removed, white space trimmed, leading
    dots dropped, a final ".xml" (any case) dropped, at most 64 characters.
    "..My Kit.XML" gives "My Kit"; only dots give "". Pure. */
juce::String sanitisePresetName (const juce::String& name);

/** userFolder / (name + ".xml") when that preset exists and the name is a
    plain file name; an empty File otherwise. For names read from documents. */
juce::File existingPresetNamed (const juce::File& userFolder, const juce::String& name);

//==============================================================================
// Saving

/** Copies an existing preset into ".versions" beside it as
    "<name> - YYYY-MM-DD HHMMSS.xml" (local time now; " (2)", " (3)"... when a
    copy of that second exists), keeping the preset's modification time, then
    deletes its copies beyond the 20 newest. Only files named exactly that
    way for this preset count as its copies ("Kit - Old - ..." belongs to the
    preset "Kit - Old"). Returns the copy made, or an empty File (no preset
    yet, or the copy failed: not an error for the save). */
juce::File backupPresetVersion (const juce::File& preset, juce::Time now);

/** The backup copies of the preset in its ".versions" folder, newest first
    (modification time, then the time in the name). */
juce::Array<juce::File> presetVersions (const juce::File& preset);

/** Writes the preset's document text whole, after a backup copy of the file
    it replaces. False, touching nothing, for an empty content; false when
    the write fails (the previous content stays). The caller creates the
    folder first (its own failure case) and owns all state updates. */
bool writePresetFile (const juce::File& file, const juce::String& content, juce::Time now);

/** The file for a save without a name: userFolder /
    "kit_YYYY-MM-DD_HHMMSS.xml" in local time; when that exists (a second
    save within the same second), "kit_YYYY-MM-DD_HHMMSS (2).xml" and so on,
    so one kit never replaces another. */
juce::File newKitFile (const juce::File& userFolder, juce::Time now);

/** Saves under a user-given name: the name is cleaned; an empty one gives
    emptyName; userFolder / (name + ".xml") existing as another file than
    current gives nameTaken (an existing preset is never overwritten by a
    name, the current one is); otherwise save(file) writes it, giving done
    and the file, or failed. Returns an empty File on every failure. */
juce::File savePresetUnderName (const juce::File& userFolder, const juce::String& name, const juce::File& current, const std::function<bool (const juce::File&)>& save, int* result);

/** Renames a preset file in its folder: failed when it does not exist as a
    file or the move fails; emptyName for an empty cleaned name; done with the
    preset itself when the new name is the same file (a change of case on a
    volume that ignores case); nameTaken when the new name exists; otherwise
    the file is moved, the order file and ".dernier" follow it, and the new
    file is returned with done. The caller moves its current preset along
    (test sameFilePath before the call). */
juce::File renamePresetFile (const juce::File& userFolder, const juce::File& preset, const juce::String& newName, int* result);

//==============================================================================
// Favourites, tidy and the recycle bin

/** True when the file parses as XML, has a "mapping" child and its integer
    "favori" (0 when absent) is not 0. */
bool isFavouritePreset (const juce::File& preset);

/** What toggling a favourite did. */
struct FavouriteToggle
{
    /** The mark the file has now. */
    bool favourite = false;
    /** The file was rewritten with the new mark. */
    bool written = false;
};

/** Flips "favori" in the file's "mapping" (added at the end of the root when
    missing) and rewrites the file. An unparsable file gives not favourite,
    not written; a failed write gives the mark the file still has. */
FavouriteToggle toggleFavouritePreset (const juce::File& preset);

/** Every file of the list that exists as a file and is not a favourite, in
    the list's order: what the tidy command moves to the recycle bin. */
juce::Array<juce::File> nonFavouritePresets (const juce::Array<juce::File>& list);

/** Moves one preset to the recycle bin (veldo::moveFileToTrash): false when
    it is not a file, the move fails, or it still exists afterwards. The
    order file keeps its name. */
bool movePresetToTrash (const juce::File& preset);

//==============================================================================
// The last preset

/** Writes the preset's full path as the whole content of ".dernier". */
bool rememberLastPreset (const juce::File& userFolder, const juce::File& preset);

/** The preset ".dernier" names (its text trimmed) when that is an absolute
    path of an existing file; an empty File otherwise. */
juce::File lastPresetToReopen (const juce::File& userFolder);

//==============================================================================
// A fresh preset

/** The default of a parameter in its own units, or nothing for an unknown id. */
using ParameterDefault = std::function<std::optional<float> (const juce::String& parameterId)>;

/** Turns a copy of the current state document into a fresh project: every
    "PARAM" but "seq_bpm" and "seq_on" gets its parameter's default; each
    track gets the first machine suited to its slot that no earlier track
    took and that is not an input machine (else the first suited one), with
    that machine's default parameters; "patterns", "samples" and "bank" are
    replaced by an empty "patterns" with "current" 0. The mapping is kept. */
void makeFreshPresetDocument (juce::XmlElement& document, const ParameterDefault& parameterDefault);

} // namespace veldo
