// MIDI profiles and the auto-link of MIDI inputs to them. Message thread.
//
// A profile is the learn document without the keys: two are supplied in
// memory, the user's own are files in "MidiProfiles". When an input whose
// name holds a profile's device text opens, the timer loads that profile,
// unless the user made own CC links that no profile holds.

#include "VeldoAudioProcessor.h"

#include "standalone/StandaloneHooks.h"

#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <algorithm>
#include <cmath>

namespace
{

/** An integer attribute clamped to lo..hi (parsed as a double, so that a
    crafted number cannot overflow). */
int clampedProfileValue (const juce::XmlElement& xml, const juce::String& name, int lo, int hi)
{
    // Text that holds no number reads as 0, and so does an absent attribute. A caller for which
    // absent must differ from 0 therefore has to test hasAttribute first.
    const double v = xml.getStringAttribute (name).getDoubleValue();
    // NaN compares false with both limits, so the clamp would pass it on and the cast to int would
    // be undefined.
    if (std::isnan (v))
        return lo;
    // The clamp runs while the value is still a double, so the cast only sees numbers that fit.
    // With 0..127, "1e12" gives 127, "64.9" gives 64 and "-3" gives 0.
    return (int) std::clamp (std::trunc (v), (double) lo, (double) hi);
}

} // namespace

// Returns a reference to a shared list, not a copy. Hold openMidiInputNamesLock while reading it,
// and copy it out as the callers below do.
juce::StringArray& VeldoAudioProcessor::openMidiInputNames()
{
    return StandaloneHooks::openMidiInputNames();
}

juce::CriticalSection& VeldoAudioProcessor::openMidiInputNamesLock()
{
    return StandaloneHooks::openMidiInputNamesLock();
}

juce::File VeldoAudioProcessor::midiProfilesFolder()
{
    // The folder sits beside the learn file, so it follows wherever that file is placed.
    return midiLearnFile().getSiblingFile (veldo::kMidiProfilesFolderName);
}

bool VeldoAudioProcessor::isVirtualMidiPort (const juce::String& name)
{
    return veldo::isVirtualMidiPortName (name);
}

// Builds the same kind of document that a profile file holds, so loadMidiProfile can treat both
// kinds alike. An index outside the table gives nullptr.
std::unique_ptr<juce::XmlElement> VeldoAudioProcessor::makeSuppliedProfileXml (int index)
{
    if (index < 0 || index >= (int) veldo::suppliedMidiProfiles.size())
        return nullptr;
    const auto& supplied = veldo::suppliedMidiProfiles[(size_t) index];

    auto xml = std::make_unique<juce::XmlElement> (veldo::kMidiProfileRootTag);
    xml->setAttribute (veldo::kMidiProfileDeviceAttribute, supplied.device);
    // The eight knobs take consecutive CCs: a firstCc of 20 would give cc0 = 20 up to cc7 = 27. No
    // "m", note, pad or reload entries are written, so applying a supplied profile leaves the note
    // bindings as they are.
    for (int k = 0; k < 8; ++k)
        xml->setAttribute ("cc" + juce::String (k), supplied.firstCc + k);
    return xml;
}

//==============================================================================
juce::Array<veldo::MidiProfileEntry> VeldoAudioProcessor::listMidiProfiles() const
{
    // Supplied profiles come first, then the user's files in name order. The index that
    // bestMidiProfileFor returns refers to this order, so it is valid only for the very list it
    // was given.
    juce::Array<veldo::MidiProfileEntry> list;
    for (const auto& supplied : veldo::suppliedMidiProfiles)
        list.add ({ supplied.name, supplied.device, true });

    // The search does not descend into subfolders, which keeps deleted profiles in the bin folder
    // out of the list.
    auto files = midiProfilesFolder().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false);
    files.removeIf ([] (const juce::File& f)
        { return !f.getFileExtension().equalsIgnoreCase (veldo::kMidiProfileExtension); });
    // Natural order puts "Pad 2" before "Pad 10".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        { return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension()) < 0; });

    for (const auto& file : files)
    {
        juce::String device;
        // Every file is parsed to get its device text, so a listing costs one read per profile. A
        // file that is unreadable or has another root tag is still listed, with an empty device.
        if (const auto xml = veldo::readMidiSettingsFile (file); xml != nullptr && xml->hasTagName (veldo::kMidiProfileRootTag))
            device = xml->getStringAttribute (veldo::kMidiProfileDeviceAttribute);
        list.add ({ file.getFileNameWithoutExtension(), device, false });
    }
    return list;
}

// Knob CCs and CC commands are replaced as a whole, while notes, pad base and reload note change
// only where the profile mentions them. The mapping state is not written here; loadMidiProfile
// does that afterwards.
void VeldoAudioProcessor::applyMidiProfileXml (const juce::XmlElement& profile)
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);

    // Any learn request still armed is dropped first, so that it cannot go on to alter the links
    // loaded below.
    learnTarget.store (-1);
    knobLearn.store (-1);
    trackNoteLearn.store (-1);
    reloadLearn.store (0);
    padBaseLearn.store (false);

    // A profile without knob CCs unbinds the knobs.
    for (int k = 0; k < 8; ++k)
    {
        const auto name = "cc" + juce::String (k);
        // Without the hasAttribute test a missing knob would parse as 0 and be bound to CC 0
        // instead of being unbound.
        knobCc[(size_t) k].store (profile.hasAttribute (name) ? clampedProfileValue (profile, name, -1, 127) : -1);
    }

    for (auto& command : ccCommand)
        command.store (-1);

    // Note commands are cleared only if at least one "m" entry carries a note. A profile that
    // holds nothing but CCs thus leaves the user's note bindings alone.
    bool bindsNotes = false;
    for (const auto* m : profile.getChildWithTagNameIterator ("m"))
        bindsNotes = bindsNotes || m->hasAttribute ("note");
    if (bindsNotes)
        for (auto& command : noteCommand)
            command.store (-1);

    // Entries are applied in document order, so of two entries with the same CC or note the later
    // one stands. One entry may bind both a CC and a note to its control.
    for (const auto* m : profile.getChildWithTagNameIterator ("m"))
    {
        const auto name = m->getStringAttribute ("c");
        if (name.isEmpty())
            continue;
        // The command tables store an index into controlNames, not the name itself. An entry whose
        // name yields no index is skipped and the rest of the profile still loads.
        const int index = veldo::controlNameIndex (controlNames, name, veldo::kMaxControlNamesFromFiles);
        if (index < 0)
            continue;
        // The clamp also keeps the array index in range: a cc of 200 lands on 127.
        if (m->hasAttribute ("cc"))
            ccCommand[(size_t) clampedProfileValue (*m, "cc", 0, 127)].store (index);
        if (m->hasAttribute ("note"))
            noteCommand[(size_t) clampedProfileValue (*m, "note", 0, 127)].store (index);
    }

    // A track without its own "note" attribute keeps the note it has.
    for (int t = 0; t < trackCount; ++t)
    {
        const auto name = "note" + juce::String (t);
        if (profile.hasAttribute (name))
            voiceEngine.setTrackNote (t, clampedProfileValue (profile, name, 0, 127));
    }
    // -1 is accepted as well as a note; a value of 120 is held to 112.
    if (profile.hasAttribute ("padbase"))
        padBase.store (clampedProfileValue (profile, "padbase", -1, 112));
    if (profile.hasAttribute ("reloadnote"))
        reloadNote.store (clampedProfileValue (profile, "reloadnote", -1, 127));

    // A knob's CC wins over a control bound to the same CC.
    for (const auto& knob : knobCc)
        if (const int cc = knob.load(); cc >= 0)
            ccCommand[(size_t) cc].store (-1);

    // The pickup states belong to the previous CCs, so each knob starts afresh with its new one.
    for (auto& state : knobPickups)
        state.reset();
}

// Returns false before anything is changed when the profile cannot be read or has the wrong root
// tag, so a failed load keeps the current links.
bool VeldoAudioProcessor::loadMidiProfile (const juce::String& name)
{
    std::unique_ptr<juce::XmlElement> profile;
    // A supplied name takes precedence over a file. saveMidiProfile refuses names that clash with
    // a supplied one, so that its files stay reachable.
    if (const int supplied = veldo::suppliedMidiProfileIndex (name); supplied >= 0)
        profile = makeSuppliedProfileXml (supplied);
    else
        profile = veldo::readMidiSettingsFile (veldo::midiProfileFile (midiProfilesFolder(), name));
    if (profile == nullptr || !profile->hasTagName (veldo::kMidiProfileRootTag))
        return false;

    // The lock spans the hash before, the change and the hash after, so no other holder of
    // stateLock can slip an edit in between. applyMidiProfileXml takes it again, which the
    // recursive mutex allows.
    const std::lock_guard<std::recursive_mutex> lock (stateLock);

    // Loading a controller's links is not an edit of the project: a project
    // that was not modified stays so and gets no undo point for it.
    const bool wasUnmodified = !presetModified && computeStateHash() == savedStateHash;

    applyMidiProfileXml (*profile);
    midiProfileName = name;
    writeMappingState();

    // Taken after writeMappingState, so that the hash covers the mapping as it was written.
    const auto hash = computeStateHash();
    currentStateHash = hash;
    // Moving the saved and the pushed hash together makes the new links part of the unmodified
    // baseline. If only one moved, the load would show up either as a modified project or as a
    // step to undo.
    if (wasUnmodified)
    {
        savedStateHash = hash;
        lastPushedHash = hash;
        quietTicks = -1;
        presetModified = false;
    }
    else
    {
        // The project had edits already, so the saved hash stays where it was and the flag follows
        // from comparing against it.
        presetModified = hash != savedStateHash;
    }
    return true;
}

// Writes the current links as a user profile and makes it the active one. A name that is empty
// once made legal, or that clashes with a supplied profile, is refused before anything is written.
bool VeldoAudioProcessor::saveMidiProfile (const juce::String& name, const juce::String& device)
{
    const auto legal = veldo::midiProfileFileName (name);
    if (legal.isEmpty() || veldo::clashesWithSuppliedMidiProfile (name))
        return false;

    // With no device text given, the first open input that is not a virtual port supplies it. If
    // there is none, the profile is saved with an empty device.
    auto deviceName = device.trim();
    if (deviceName.isEmpty())
    {
        juce::StringArray open;
        {
            // The list is copied and the lock released before the names are examined, and
            // stateLock is taken only later, so the two locks are never nested here.
            const juce::ScopedLock sl (openMidiInputNamesLock());
            open = openMidiInputNames();
        }
        for (const auto& input : open)
            if (!isVirtualMidiPort (input))
            {
                deviceName = input;
                break;
            }
    }

    const std::lock_guard<std::recursive_mutex> lock (stateLock);

    auto profile = midiLearnToXml (true);
    profile->setAttribute (veldo::kMidiProfileDeviceAttribute, deviceName);
    // An empty File means that no usable path came from the name; it is tested first so that
    // nothing is written to it.
    const auto file = veldo::midiProfileFile (midiProfilesFolder(), legal);
    if (file == juce::File() || !veldo::writeXmlFile (file, *profile))
        return false;

    // Reached only once the file is on disk. The legal form of the name is kept because
    // listMidiProfiles reports file names, and linkMidiDevicesToProfiles compares this member with
    // them.
    midiProfileName = legal;
    writeMappingState();
    return true;
}

// Moves the file to a bin folder instead of erasing it. Supplied profiles have no file and are
// refused.
bool VeldoAudioProcessor::deleteMidiProfile (const juce::String& name)
{
    if (veldo::suppliedMidiProfileIndex (name) >= 0)
        return false;
    const auto file = veldo::midiProfileFile (midiProfilesFolder(), name);
    if (file == juce::File() || !file.existsAsFile())
        return false;

    const auto trash = midiProfilesFolder().getChildFile (veldo::kMidiProfileTrashFolderName);
    if (!trash.createDirectory())
        return false;

    // Two deletions in one second would give the same stamped name; the
    // earlier copy in the bin is never replaced.
    auto destination = veldo::midiProfileTrashDestination (trash, file, juce::Time::getCurrentTime());
    if (destination.exists())
        destination = destination.getNonexistentSibling();
    // If the move fails, the file and the active profile name both stay as they were.
    if (!file.moveFileTo (destination))
        return false;

    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    // Only the name is cleared; the links stay in force. With no profile name they then count as
    // the user's own, so plugging in a device does not replace them.
    if (midiProfileName == name)
    {
        midiProfileName.clear();
        writeMappingState();
    }
    return true;
}

//==============================================================================
void VeldoAudioProcessor::linkMidiDevicesToProfiles()
{
    if (offlineRender)
        return;
    juce::StringArray open;
    {
        // Copying under the lock keeps it free during the profile reading and loading that follow.
        const juce::ScopedLock sl (openMidiInputNamesLock());
        open = openMidiInputNames();
    }
    linkMidiDevicesToProfiles (open);
}

void VeldoAudioProcessor::linkMidiDevicesToProfiles (const juce::StringArray& openInputs)
{
    // A controller unplugged and plugged in again is offered again.
    for (auto it = seenMidiDevices.begin(); it != seenMidiDevices.end();)
        it = openInputs.contains (*it) ? std::next (it) : seenMidiDevices.erase (it);

    for (const auto& device : openInputs)
    {
        // A device is marked as seen before its outcome is known, so each is offered once per
        // connection. Without this, the timer would repeat the load or the message on every pass.
        if (!seenMidiDevices.insert (device).second)
            continue;

        // Listed only for a newly seen device, because the listing reads every profile file.
        const auto profiles = listMidiProfiles();
        const int best = veldo::bestMidiProfileFor (profiles, device);
        if (best < 0)
            continue;
        const auto profileName = profiles.getReference (best).name;
        // The profile is already active; loading it again would discard links changed since.
        if (profileName == midiProfileName)
            continue;

        bool ownLinks = false;
        for (const auto& cc : knobCc)
            ownLinks = ownLinks || cc.load() >= 0;
        for (const auto& command : ccCommand)
            ownLinks = ownLinks || command.load() >= 0;
        // Links count as the user's own when a CC is bound and no profile name is set. Links that
        // came from a profile may be replaced by the profile of the next device.
        if (midiProfileName.isEmpty() && ownLinks)
        {
            midiLinkMessage = "MIDI: " + device + " > YOUR OWN LINKS KEPT -- LOAD A PROFILE BY HAND";
            postKnobReadout (midiLinkMessage, "MIDI LINKS");
            continue;
        }

        // A failed load posts no message, and the device remains marked as seen until it is
        // unplugged.
        if (loadMidiProfile (profileName))
        {
            midiLinkMessage = "MIDI: " + device + " > " + profileName;
            postKnobReadout (midiLinkMessage, "MIDI " + profileName);
        }
    }
}
