/*
 * Decides how MIDI profiles are named, matched to an input and filed away, and keeps the list of
 * control names within its limits. User profile names pass through one cleaning step before they
 * become paths, and the clash test uses the same step, so it compares what would reach the disk.
 * Functions that find nothing answer -1 or an empty File, which callers have to test for.
 */
#include "MidiProfiles.h"

#include "PresetLibrary.h"
#include "TextFiles.h"
#include "UserFolder.h"

#include <algorithm>

namespace veldo
{

std::unique_ptr<juce::XmlElement> readMidiSettingsFile (const juce::File& file)
{
    return readXmlFile (file, kMaxMidiSettingsFileBytes);
}

bool isPlausibleControlName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > 64)
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

int controlNameIndex (juce::StringArray& names, const juce::String& name, int limit)
{
    if (name.isEmpty())
        return -1;
    // Looked up before the limit is tested, so a name already present keeps its index even when
    // the list is full.
    const int index = names.indexOf (name);
    if (index >= 0)
        return index;
    // The smaller bound wins: a limit of 192 stops at 192 names, and a limit of 1000 still stops
    // at 256.
    if (!isPlausibleControlName (name) || names.size() >= std::min (limit, kMaxControlNames))
        return -1;
    names.add (name);
    return names.size() - 1;
}

juce::String midiProfileFileName (const juce::String& name)
{
    return sanitisePresetName (name.trim());
}

juce::File midiProfileFile (const juce::File& folder, const juce::String& name)
{
    const auto legal = midiProfileFileName (name);
    if (legal.isEmpty())
        return {};
    return childFileNamed (folder, legal + kMidiProfileExtension);
}

int suppliedMidiProfileIndex (const juce::String& name)
{
    for (size_t i = 0; i < suppliedMidiProfiles.size(); ++i)
        if (name == suppliedMidiProfiles[i].name)
            return (int) i;
    return -1;
}

bool clashesWithSuppliedMidiProfile (const juce::String& name)
{
    const auto trimmed = name.trim();
    const auto legal = midiProfileFileName (name);
    for (const auto& supplied : suppliedMidiProfiles)
    {
        const juce::String suppliedName (supplied.name);
        // The cleaned forms are compared too, because two names that differ as typed can clean to
        // the same file name.
        if (trimmed.equalsIgnoreCase (suppliedName) || legal.equalsIgnoreCase (midiProfileFileName (suppliedName)))
            return true;
    }
    return false;
}

int bestMidiProfileFor (const juce::Array<MidiProfileEntry>& list, const juce::String& deviceName)
{
    int best = -1;
    int bestLength = 0;
    for (int i = 0; i < list.size(); ++i)
    {
        const auto& entry = list.getReference (i);
        if (entry.device.isEmpty() || !deviceName.contains (entry.device))
            continue;

        const int length = entry.device.length();
        const bool longer = length > bestLength;
        // For input "LPD8 MIDI 1", device text "LPD8 MIDI" (9 characters) beats "LPD8" (4). At
        // equal length only a user entry displaces a supplied one, so two user entries leave the
        // earlier in place.
        const bool userOverSupplied = best >= 0 && length == bestLength && list.getReference (best).supplied && !entry.supplied;
        if (longer || userOverSupplied)
        {
            best = i;
            bestLength = length;
        }
    }
    return best;
}

bool isVirtualMidiPortName (const juce::String& name)
{
    for (const char* marker : { "IAC", "Bus ", "Session", "Network", "Reseau" })
        if (name.contains (marker))
            return true;
    return false;
}

juce::File midiProfileTrashDestination (const juce::File& trashFolder, const juce::File& profile, juce::Time now)
{
    // Only the path is chosen here; moving the file is left to the caller. A folder of that name
    // also counts as taken.
    const auto plain = trashFolder.getChildFile (profile.getFileName());
    if (!plain.exists())
        return plain;
    return trashFolder.getChildFile (profile.getFileNameWithoutExtension() + " - " + now.formatted ("%Y%m%d-%H%M%S") + kMidiProfileExtension);
}

} // namespace veldo
