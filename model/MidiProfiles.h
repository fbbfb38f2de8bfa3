#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace veldo
{

/*  MIDI profiles: named sets of controller bindings for one controller model.
    Two are supplied in memory; the user's own are files in "MidiProfiles"
    beside "MidiLearn.xml". This unit holds the pure rules: the supplied
    table, profile file names, device matching and where a deleted profile
    goes. Reading and applying a profile is the processor's. */

/** One profile as the MIDI tab lists it. */
struct MidiProfileEntry
{
    juce::String name; ///< shown, and the profile's key
    juce::String device; ///< part of a MIDI input name ("appareil"), may be empty
    bool supplied = false;
};

/** A supplied profile: its name, its device text and the CC of the first data
    knob (knob k gets firstCc + k). */
struct SuppliedMidiProfile
{
    const char* name;
    const char* device;
    int firstCc;
};

constexpr std::array<SuppliedMidiProfile, 2> suppliedMidiProfiles { {
    { "LPD8 (knobs CC 1-8)", "LPD8", 1 },
    { "MPK218 (knobs CC 70-77)", "MPK218", 70 },
} };

constexpr const char* kMidiProfileRootTag = "MIDIPROFIL";
constexpr const char* kMidiProfileDeviceAttribute = "appareil";
constexpr const char* kMidiProfileTrashFolderName = ".corbeille";
constexpr const char* kMidiProfileExtension = ".xml";

/** Largest learn, profile or shortcuts file that is read; these files hold a
    few kilobytes, so a larger one is not one of them. */
constexpr juce::int64 kMaxMidiSettingsFileBytes = 1 << 20;

/** How many panel control names the processor's table (controlNames) may
    hold, and how many of them names read from files (a learn file, a profile,
    a project's bindings) may take: the rest stays free for learning, so that
    a crafted file cannot fill the table and make every later learn fail. The
    panel and the top bar name far fewer controls than either. */
constexpr int kMaxControlNames = 256;
constexpr int kMaxControlNamesFromFiles = 192;

/** A name that can be a panel control name or "bar:" with a command id: 1 to
    64 characters, none of them a control character. */
bool isPlausibleControlName (const juce::String& name);

/** The index of name in names (exact match); when absent, a plausible name is
    appended while names holds fewer than limit entries (at most
    kMaxControlNames). -1 for an empty or implausible name or a full list. */
int controlNameIndex (juce::StringArray& names, const juce::String& name, int limit);

/** Parses a learn, profile or shortcuts file: null when it is missing, larger
    than kMaxMidiSettingsFileBytes or not XML. */
std::unique_ptr<juce::XmlElement> readMidiSettingsFile (const juce::File& file);

/** The file name (without ".xml") a profile name is stored under: cleaned as
    a preset name is (illegal characters removed, trimmed, leading dots
    dropped), so that no name reaches outside the profile folder. Empty when
    nothing is left. Pure. */
juce::String midiProfileFileName (const juce::String& name);

/** The profile file of a name in folder, or an empty File when the cleaned
    name is empty. Pure. */
juce::File midiProfileFile (const juce::File& folder, const juce::String& name);

/** Index of the supplied profile whose name equals name exactly, -1 when none. */
int suppliedMidiProfileIndex (const juce::String& name);

/** A user profile may not take the name of a supplied one: true when the
    trimmed name, or its cleaned file name, equals a supplied profile's name
    (or its cleaned file name) ignoring case. */
bool clashesWithSuppliedMidiProfile (const juce::String& name);

/** The entry of list whose non-empty device text occurs in deviceName (exact
    case) with the longest device text; between equally long ones the first
    in list order, except that a user profile replaces a supplied one. -1 when
    none matches. Pure. */
int bestMidiProfileFor (const juce::Array<MidiProfileEntry>& list, const juce::String& deviceName);

/** A virtual or network MIDI port, never taken as a profile's device: the name
    contains "IAC", "Bus ", "Session", "Network" or "Reseau" (exact case). */
bool isVirtualMidiPortName (const juce::String& name);

/** Where a deleted profile file goes in trashFolder: its own name, or, when
    that is taken, "<name> - YYYYMMDD-HHMMSS.xml" with now in local time. */
juce::File midiProfileTrashDestination (const juce::File& trashFolder, const juce::File& profile, juce::Time now);

} // namespace veldo
