#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  The user folder: every file the instrument keeps for a user lives in the
    user's Music folder, then "Talvex Audio", then "VELDO". The folder need not
    exist; writers create what they need, readers treat a missing folder as
    empty. */

/** Entries of the user folder. */
constexpr const char* kPresetOrderFileName = "ordre_presets.txt";
constexpr const char* kLastPresetFileName = ".dernier";
constexpr const char* kPresetVersionsFolderName = ".versions";
constexpr const char* kFactoryInstalledFileName = ".presets-usine";
constexpr const char* kSoundsFolderName = "Sounds";
constexpr const char* kSamplesFolderName = "Samples";
constexpr const char* kTakesFolderName = "Takes";
constexpr const char* kShortcutsFileName = "Shortcuts.xml";
constexpr const char* kMidiLearnFileName = "MidiLearn.xml";
constexpr const char* kMidiProfilesFolderName = "MidiProfiles";
constexpr const char* kExportsFolderName = "Exports";

/** The user's Music folder: the platform's known folder for music; on Linux
    the XDG_MUSIC_DIR of ~/.config/user-dirs.dirs when that folder exists,
    otherwise ~/Music. Never empty. */
juce::File musicFolder();

/** Music folder / "Talvex Audio" / "VELDO". */
juce::File userFolder();

/** folder / name when name is one plain file name (no separator, not "." or
    ".."), so a name read from a file or typed by the user can never reach
    outside the folder; an empty File otherwise. */
juce::File childFileNamed (const juce::File& folder, const juce::String& name);

/** Moves a file (or folder) to the recycle bin so that it can be restored.
    On Linux this is the freedesktop.org trash of the user ($XDG_DATA_HOME/Trash,
    by default ~/.local/share/Trash), created when it does not exist yet, with
    the ".trashinfo" record that lets a file manager put the file back. True
    only when the file was moved: false when it does not exist or could not be
    moved (it then stays where it was). Message thread. */
bool moveFileToTrash (const juce::File& file);

/** The trash folder that moveFileToTrash uses on Linux ($XDG_DATA_HOME/Trash
    or ~/.local/share/Trash); it may not exist yet. */
juce::File trashFolder();

} // namespace veldo
