// The state document: the host state block, the mapping and patterns parts
// of the state tree, applying a document (sanitised and completed) and a
// preset, the machine requests that follow the machine parameters, and the
// state hash. Everything that reads or writes the whole state holds stateLock
// (a host may save or restore its state from a thread of its own).

#include "VeldoAudioProcessor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "machines/ParamDesc.h"
#include "model/PresetLibrary.h"
#include "model/StateDocument.h"
#include "model/TextFiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace
{
using StateGuard = std::lock_guard<std::recursive_mutex>;

/** Holds the message thread still while a host saves or restores its state
    from a thread of its own: the project belongs to the message thread, so a
    save then sees one consistent project and a restore publishes to the
    sequencer while the timer cannot. Nothing on the message thread itself. */
class MessageThreadHold
{
public:
    MessageThreadHold()
    {
        if (auto* manager = juce::MessageManager::getInstanceWithoutCreating(); manager != nullptr && !manager->isThisTheMessageThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};

const juce::Identifier kParamTag ("PARAM");
const juce::Identifier kMappingTag ("mapping");
const juce::Identifier kMidiMapTag ("midimap");
const juce::Identifier kPatternsTag ("patterns");
const juce::Identifier kIdAttr ("id");
const juce::Identifier kValueAttr ("value");

constexpr const char* kMidiLearnFileName = "MidiLearn.xml";
constexpr const char* kShortcutsFileName = "Shortcuts.xml";

/** Ratchet counts a step may hold. */
/** An integer attribute as the framework reads one (leading digits), kept
    inside the int range; fallback when the attribute is absent. */
int readInt (const juce::ValueTree& v, const juce::Identifier& name, int fallback)
{
    if (!v.hasProperty (name))
        return fallback;
    const auto value = v.getProperty (name).toString().getLargeIntValue();
    return (int) juce::jlimit<juce::int64> (INT_MIN, INT_MAX, value);
}

int readClamped (const juce::ValueTree& v, const juce::Identifier& name, int fallback, int lo, int hi)
{
    return juce::jlimit (lo, hi, readInt (v, name, fallback));
}

/** A number attribute clamped to lo..hi; fallback when absent or not finite. */
float readUnit (const juce::ValueTree& v, const juce::Identifier& name, float fallback)
{
    if (!v.hasProperty (name))
        return fallback;
    const double value = v.getProperty (name).toString().getDoubleValue();
    return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : fallback;
}

bool readFlag (const juce::ValueTree& v, const juce::Identifier& name, bool fallback)
{
    return readInt (v, name, fallback ? 1 : 0) != 0;
}

/** A parameter value text rounded to the nearest integer (halves away from
    zero) inside lo..hi; 0 when it does not read as a finite number. */
int roundedValue (const juce::String& text, int lo, int hi)
{
    const double value = text.getDoubleValue();
    if (!std::isfinite (value))
        return juce::jlimit (lo, hi, 0);
    return juce::jlimit (lo, hi, veldo::roundHalfAway (juce::jlimit (-1.0e6, 1.0e6, value)));
}

/** The whole text, trimmed, reads as a number that is not finite: "NaN",
    " -Infinity ", "inf", "nan(1)", or a decimal number that overflows
    ("1e999"). Texts that only begin like one ("Nano Kit", "Infra.wav") and
    numbers followed by other text ("12abc") do not. */
bool isNonFiniteNumberText (const juce::String& text)
{
    if (text.isEmpty())
        return false;

    const auto trimmed = text.trim();
    auto word = trimmed.toLowerCase();
    if (word.startsWithChar ('+') || word.startsWithChar ('-'))
        word = word.substring (1);
    if (word == "nan" || word == "inf" || word == "infinity" || (word.startsWith ("nan(") && word.endsWithChar (')')))
        return true;

    // A decimal number read to its end: an overflow is the only other way
    // to a non-finite value.
    auto p = trimmed.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue (p);
    return p.isEmpty() && !std::isfinite (value) && trimmed.containsAnyOf ("0123456789");
}

/** The host state block (the framework's binary wrapper around the XML text)
    as a document; null when it is not one or its text is not safe XML. */
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return nullptr;
    const auto* text = static_cast<const char*> (data) + 8;
    if (!veldo::isSafeXmlText (text, (size_t) std::min (sizeInBytes - 8, stringLength)))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

/** The catalogue index a track asks for: machine_ext - 1 when machine_ext is
    not "(auto)", otherwise the primary machine; -1 when that index is
    reserved or outside the table, so that the track keeps its request. */
int requestedMachine (int primary, int extended) noexcept
{
    const int index = extended != 0 ? extended - 1 : primary;
    return index >= 0 && index < veldo::machineCount() ? index : -1;
}

/** Reads "s<N>_machine" or "s<N>_machine_ext" without allocating (the host
    may change a parameter on its audio thread). */
bool parseMachineParamId (const juce::String& id, int& track, bool& extended) noexcept
{
    auto p = id.getCharPointer();
    if (*p != 's')
        return false;
    ++p;
    int number = 0, digits = 0;
    while (p.isDigit() && digits < 3)
    {
        number = number * 10 + (int) (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || number < 1 || number > VeldoAudioProcessor::trackCount)
        return false;
    if (p.compare (juce::CharPointer_ASCII ("_machine")) == 0)
        extended = false;
    else if (p.compare (juce::CharPointer_ASCII ("_machine_ext")) == 0)
        extended = true;
    else
        return false;
    track = number - 1;
    return true;
}
} // namespace

void VeldoAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    int track = 0;
    bool extended = false;
    if (!parseMachineParamId (parameterID, track, extended))
        return;

    const int value = std::isfinite (newValue) ? (int) newValue : 0;
    (extended ? machineExtParamValue : machineParamValue)[(size_t) track].store (value);

    const int index = requestedMachine (machineParamValue[(size_t) track].load(), machineExtParamValue[(size_t) track].load());
    if (index >= 0)
        trackMachine[(size_t) track].store (index);
    postServiceWork();
}

void VeldoAudioProcessor::refreshTrackMachines()
{
    const auto rounded = [this] (const juce::String& id)
    {
        const auto* raw = parameterTree.getRawParameterValue (id);
        return raw != nullptr ? veldo::roundHalfAway ((double) raw->load()) : 0;
    };

    for (int t = 0; t < trackCount; ++t)
    {
        machineParamValue[(size_t) t].store (rounded (veldo::trackParamIdMachine (t)));
        machineExtParamValue[(size_t) t].store (rounded (veldo::trackParamIdMachineExt (t)));
        const int index = requestedMachine (machineParamValue[(size_t) t].load(), machineExtParamValue[(size_t) t].load());
        // A reserved or unknown extended machine falls back to the primary
        // one, whose defaults completeMachineParams gave the document's
        // missing machine parameters.
        const int primary = juce::jlimit (0, veldo::machineCount() - 1, machineParamValue[(size_t) t].load());
        trackMachine[(size_t) t].store (index >= 0 ? index : primary);
    }
}

//==============================================================================
// The host state block

void VeldoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const MessageThreadHold hold;
    const StateGuard lock (stateLock);

    // A copy of the tree with the project's parts written into it: the save
    // writes no file and leaves the live tree as it is. While a document is
    // applied the tree holds the document's parts, not yet read.
    auto copy = parameterTree.state.createCopy();
    if (stateApplyDepth == 0)
        writeStateParts (copy);

    // Every parameter's current value, whatever the framework has flushed.
    std::map<juce::String, juce::ValueTree> byId;
    for (auto child : copy)
    {
        const auto id = child.getProperty (kIdAttr).toString();
        if (id.isNotEmpty() && byId.find (id) == byId.end())
            byId.emplace (id, child);
    }

    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr || withId->paramID.isEmpty())
            continue;

        auto found = byId.find (withId->paramID);
        juce::ValueTree child;
        if (found != byId.end())
            child = found->second;
        else
        {
            child = juce::ValueTree (kParamTag);
            child.setProperty (kIdAttr, withId->paramID, nullptr);
            copy.appendChild (child, nullptr);
        }
        child.setProperty (kValueAttr, (double) withId->convertFrom0to1 (withId->getValue()), nullptr);
    }

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeldoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const MessageThreadHold hold;

    // The service thread is stopped while the parameters and machine requests
    // change under it, and started again however the restore ends.
    const bool wasRunning = isServiceThreadRunning();
    if (wasRunning)
        stopServiceThread();

    struct Restart
    {
        VeldoAudioProcessor& processor;
        bool wasRunning;
        ~Restart()
        {
            if (wasRunning)
                processor.startServiceThread();
        }
    } restart { *this, wasRunning };

    const StateGuard lock (stateLock);
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto document = readStateBlock (data, sizeInBytes);
    if (document != nullptr && document->hasTagName (parameterTree.state.getType().toString()))
        applyStateXml (*document);
}

//==============================================================================
// The mapping part

void VeldoAudioProcessor::writeMappingState()
{
    const StateGuard lock (stateLock);

    // While a document is applied the bindings are not all read yet. The
    // state document is not kept up to date here: a save, an undo point and
    // a preset write it from the project when they ask (writeStateParts).
    if (stateApplyDepth > 0)
        return;

    applyPendingPatternIfStopped();
    saveMidiLearnIfChanged();
}

void VeldoAudioProcessor::writeStateParts (juce::ValueTree state)
{
    const StateGuard lock (stateLock);
    writeMappingInto (state);
    writePatternsInto (state);
    writeTrackSamplesToState (state);
    writeBankToState (state);
}

void VeldoAudioProcessor::writeMappingInto (juce::ValueTree state)
{
    auto mapping = state.getOrCreateChildWithName (kMappingTag, nullptr);

    for (int t = 0; t < trackCount; ++t)
    {
        mapping.setProperty ("note" + juce::String (t), voiceEngine.getTrackNote (t), nullptr);
        mapping.setProperty ("key" + juce::String (t), trackKeys[(size_t) t], nullptr);
    }
    for (int i = 0; i < 16; ++i)
    {
        const juce::Identifier name ("cc" + juce::String (i));
        if (i < 8)
            mapping.setProperty (name, knobCc[(size_t) i].load(), nullptr);
        else
            mapping.removeProperty (name, nullptr);
    }

    juce::ValueTree midimap (kMidiMapTag);
    const int names = controlNames.size();
    for (int n = 0; n < 128; ++n)
    {
        const int command = noteCommand[(size_t) n].load();
        if (command >= 0 && command < names)
            midimap.appendChild (juce::ValueTree ("m", { { "c", controlNames[command] }, { "note", n } }), nullptr);
    }
    for (int c = 0; c < 128; ++c)
    {
        const int command = ccCommand[(size_t) c].load();
        if (command >= 0 && command < names)
            midimap.appendChild (juce::ValueTree ("m", { { "c", controlNames[command] }, { "cc", c } }), nullptr);
    }
    for (const auto& [control, key] : shortcuts)
        midimap.appendChild (juce::ValueTree ("k", { { "c", control }, { "key", key } }), nullptr);

    mapping.removeChild (mapping.getChildWithName (kMidiMapTag), nullptr);
    if (midimap.getNumChildren() > 0)
        mapping.appendChild (midimap, nullptr);

    mapping.setProperty ("padbase", padBase.load(), nullptr);
    mapping.setProperty ("reloadnote", reloadNote.load(), nullptr);
    mapping.setProperty ("reloadkey", reloadKey, nullptr);
    mapping.setProperty ("reloadquoi", reloadScope, nullptr);
    mapping.setProperty ("favori", currentIsFavourite ? 1 : 0, nullptr);
    if (currentPresetFile != juce::File())
        mapping.setProperty ("preset", currentPresetFile.getFileNameWithoutExtension(), nullptr);
    else
        mapping.removeProperty ("preset", nullptr);
    mapping.setProperty ("extended", extendedMode.load() ? 1 : 0, nullptr);
    mapping.setProperty ("patmode", patternChangeMode.load(), nullptr);
    if (patternLinkEnabled.load())
        mapping.setProperty ("link", 1, nullptr);
    else
        mapping.removeProperty ("link", nullptr);
    if (abletonLinkEnabled.load())
        mapping.setProperty ("abl", 1, nullptr);
    else
        mapping.removeProperty ("abl", nullptr);
    mapping.setProperty ("lfo", lfoMode.load() ? 1 : 0, nullptr);
    mapping.setProperty ("fx", fxMode.load() ? 1 : 0, nullptr);
}

void VeldoAudioProcessor::readMappingState()
{
    const StateGuard lock (stateLock);

    const auto live = parameterTree.state.getChildWithName (kMappingTag);
    if (!live.isValid())
    {
        initMidiLearn();
        return;
    }
    // Read from a copy: what the settings below call may rewrite the tree.
    const auto mapping = live.createCopy();

    extendedMode.store (readFlag (mapping, "extended", true));
    patternChangeMode.store (readClamped (mapping, "patmode", 0, 0, 1));
    patternLinkEnabled.store (readFlag (mapping, "link", false));

    const bool link = readFlag (mapping, "abl", false);
    if (link != abletonLinkEnabled.load())
    {
        abletonLinkEnabled.store (link);
        linkGraceTicks = link ? 60 : 0;
        // The session itself follows once the document is applied (only the
        // standalone program runs one).
        abletonLinkToApply = link ? 1 : 0;
    }

    lfoMode.store (readFlag (mapping, "lfo", false));
    fxMode.store (readFlag (mapping, "fx", false));
    padBase.store (readClamped (mapping, "padbase", -1, -1, 112));
    reloadNote.store (readClamped (mapping, "reloadnote", -1, -1, 127));
    reloadKey = readClamped (mapping, "reloadkey", 0, 0, 65535);
    reloadScope = readClamped (mapping, "reloadquoi", 0, 0, 2);
    currentIsFavourite = readFlag (mapping, "favori", false);

    // Only a plain name of an existing preset in the user folder.
    currentPresetFile = veldo::existingPresetNamed (userFolder(), mapping.getProperty ("preset").toString());

    for (int t = 0; t < trackCount; ++t)
    {
        const juce::Identifier note ("note" + juce::String (t));
        const juce::Identifier key ("key" + juce::String (t));
        if (mapping.hasProperty (note))
            voiceEngine.setTrackNote (t, readClamped (mapping, note, 0, 0, 127));
        if (mapping.hasProperty (key))
            trackKeys[(size_t) t] = readClamped (mapping, key, 0, 0, 65535);
    }
    for (int i = 0; i < 8; ++i)
    {
        const juce::Identifier cc ("cc" + juce::String (i));
        if (mapping.hasProperty (cc))
            knobCc[(size_t) i].store (readClamped (mapping, cc, -1, -1, 127));
    }

    for (auto& command : noteCommand)
        command.store (-1);
    for (auto& command : ccCommand)
        command.store (-1);
    shortcuts.clear();

    for (const auto& child : mapping.getChildWithName (kMidiMapTag))
    {
        const auto control = child.getProperty ("c").toString();
        if (child.hasType ("k") && readInt (child, "key", 0) != 0)
        {
            if (control.isNotEmpty())
                shortcuts[control] = readInt (child, "key", 0);
            continue;
        }
        if (control.isEmpty())
            continue;

        const int index = veldo::controlNameIndex (controlNames, control, veldo::kMaxControlNamesFromFiles);
        if (index < 0)
            continue;
        if (child.hasProperty ("note"))
            noteCommand[(size_t) readClamped (child, "note", 0, 0, 127)].store (index);
        if (child.hasProperty ("cc"))
            ccCommand[(size_t) readClamped (child, "cc", 0, 0, 127)].store (index);
    }

    // The user's own files win over the project's bindings.
    const auto folder = userFolder();
    if (folder.getChildFile (kShortcutsFileName).existsAsFile())
        loadShortcuts();
    else if (!shortcuts.empty())
        saveShortcuts();

    if (folder.getChildFile (kMidiLearnFileName).existsAsFile())
        loadMidiLearn();
    else
        saveMidiLearnIfChanged();
}

//==============================================================================
// The patterns part

void VeldoAudioProcessor::writePatternsState()
{
    const StateGuard lock (stateLock);
    if (stateApplyDepth > 0)
        return;

    applyPendingPatternIfStopped();
    writePatternsInto (parameterTree.state);
}

void VeldoAudioProcessor::writePatternsInto (juce::ValueTree state)
{
    // The pattern that plays: a pending one the sequencer has taken counts
    // as current, without being adopted here.
    const bool pendingTaken = pendingPattern >= 0 && !sequencer.hasQueuedPattern() && !sequencer.isPendingStart();
    const int current = pendingTaken ? pendingPattern : currentPattern;

    auto patterns = state.getOrCreateChildWithName (kPatternsTag, nullptr);
    patterns.removeAllChildren (nullptr);
    patterns.setProperty ("current", juce::jlimit (0, veldo::kPatternCount - 1, current), nullptr);

    for (int p = 0; p < veldo::kPatternCount; ++p)
    {
        juce::ValueTree pat ("pat");
        pat.setProperty ("i", p, nullptr);
        const auto& pattern = patternBank[(size_t) p];

        for (int t = 0; t < veldo::kPatternTrackCount; ++t)
        {
            const auto& track = pattern.tracks[(size_t) t];
            juce::ValueTree trk ("trk");
            trk.setProperty ("i", t, nullptr);
            trk.setProperty ("len", veldo::clampedLength (track), nullptr);
            trk.setProperty ("spd", (int) track.speed, nullptr);
            if (track.direction != veldo::TrackDirection::forward)
                trk.setProperty ("dir", (int) track.direction, nullptr);

            for (int s = 0; s < veldo::kMaxPatternSteps; ++s)
            {
                const auto& step = track.steps[(size_t) s];
                if (step.on == 0)
                    continue;

                juce::ValueTree st ("st");
                st.setProperty ("i", s, nullptr);
                st.setProperty ("v", (double) step.velocity, nullptr);
                st.setProperty ("m", (int) step.micro, nullptr);
                st.setProperty ("p", (int) step.probability, nullptr);
                if (step.slide != 0)
                    st.setProperty ("sl", 1, nullptr);
                if (step.mute != 0)
                    st.setProperty ("mu", 1, nullptr);
                if (step.accent != 0)
                    st.setProperty ("ac", 1, nullptr);
                if (step.ratchet != 1)
                    st.setProperty ("rt", (int) step.ratchet, nullptr);
                if (step.condition != veldo::TrigCondition::always)
                    st.setProperty ("cd", (int) step.condition, nullptr);

                const int locks = veldo::stepLockCount (step);
                for (int k = 0; k < locks; ++k)
                {
                    const auto& stepLock = step.locks[(size_t) k];
                    st.appendChild (juce::ValueTree ("lk", { { "t", (int) stepLock.param }, { "v", (double) stepLock.value } }), nullptr);
                }
                trk.appendChild (st, nullptr);
            }

            for (int i = 0; i < veldo::kLockParamCount; ++i)
                if ((track.overrideMask >> i) & 1u)
                    trk.appendChild (juce::ValueTree ("vm", { { "t", i }, { "v", (double) track.overrideValues[(size_t) i] } }), nullptr);

            pat.appendChild (trk, nullptr);
        }
        patterns.appendChild (pat, nullptr);
    }

    writeSongState (patterns);
}

void VeldoAudioProcessor::readPatternsState()
{
    const StateGuard lock (stateLock);

    const auto patterns = parameterTree.state.getChildWithName (kPatternsTag).createCopy();
    if (!patterns.isValid())
    {
        // The patterns stay; the song becomes the default one.
        readSongState (patterns);
        return;
    }

    applyPendingPatternIfStopped();
    if (!kitLoadInProgress && pendingPattern >= 0)
    {
        if (!sequencer.cancelQueued())
            currentPattern = pendingPattern;
        pendingPattern = -1;
    }

    const int previousPattern = currentPattern;
    for (auto& pattern : patternBank)
        veldo::constructPatternTracks (pattern.tracks.data(), veldo::kPatternTrackCount);

    currentPattern = readClamped (patterns, "current", 0, 0, veldo::kPatternCount - 1);

    for (const auto& pat : patterns)
    {
        const int p = readInt (pat, "i", -1);
        if (p < 0 || p >= veldo::kPatternCount)
            continue;

        for (const auto& trk : pat)
        {
            const int t = readInt (trk, "i", -1);
            if (t < 0 || t >= veldo::kPatternTrackCount)
                continue;

            auto& track = patternBank[(size_t) p].tracks[(size_t) t];
            track.length = (uint32_t) readClamped (trk, "len", 16, 1, veldo::kMaxPatternSteps);
            track.speed = (veldo::TrackSpeed) readClamped (trk, "spd", 2, 0, veldo::kTrackSpeedCount - 1);
            track.direction = (veldo::TrackDirection) readClamped (trk, "dir", 0, 0, veldo::kTrackDirectionCount - 1);

            for (const auto& item : trk)
            {
                if (item.hasType ("vm"))
                {
                    const int param = readInt (item, "t", -1);
                    if (param >= 0 && param < veldo::kLockParamCount)
                    {
                        track.overrideValues[(size_t) param] = readUnit (item, "v", 0.0f);
                        track.overrideMask |= (uint64_t) 1 << param;
                    }
                    continue;
                }

                const int s = readInt (item, "i", -1);
                if (s < 0 || s >= veldo::kMaxPatternSteps)
                    continue;

                auto& step = track.steps[(size_t) s];
                step.on = 1;
                step.velocity = readUnit (item, "v", 0.8f);
                step.micro = (int8_t) readClamped (item, "m", 0, -23, 23);
                step.probability = (uint8_t) readClamped (item, "p", 100, 0, 100);
                step.slide = readFlag (item, "sl", false) ? 1 : 0;
                step.mute = readFlag (item, "mu", false) ? 1 : 0;
                step.accent = readFlag (item, "ac", false) ? 1 : 0;
                const int ratchet = readInt (item, "rt", 1);
                step.ratchet = (uint8_t) (veldo::isRatchetCount (ratchet) ? ratchet : 1);
                step.condition = (veldo::TrigCondition) readClamped (item, "cd", 0, 0, veldo::kTrigConditionCount - 1);
                step.lockCount = 0;

                // A second lock of one parameter replaces the first's value;
                // past eight parameters further locks are dropped.
                for (const auto& lk : item)
                    veldo::setStepLock (step, readClamped (lk, "t", 0, 0, veldo::kLockParamCount - 1), readUnit (lk, "v", 0.0f));
            }
        }
    }

    readSongState (patterns);

    if (currentPattern != previousPattern)
        patternChanged = true;
    applyPendingPatternIfStopped();
    pushCurrentPatternToSequencer();
    if (pendingPattern >= 0)
        queuePattern (pendingPattern);
}

//==============================================================================
// Applying a document

void VeldoAudioProcessor::sanitiseStateXml (juce::XmlElement& element)
{
    // Depth first without recursion: a crafted document may nest deeply.
    std::vector<juce::XmlElement*> pending { &element };
    while (!pending.empty())
    {
        auto* e = pending.back();
        pending.pop_back();

        bool repair = false;
        for (int i = e->getNumAttributes(); --i >= 0;)
            repair = repair || isNonFiniteNumberText (e->getAttributeValue (i));

        if (repair)
        {
            // Rebuilt through setAttribute, so that a repeated name ends as
            // one attribute holding the later (repaired) value, as the tree
            // built from the document would hold it.
            std::vector<std::pair<juce::String, juce::String>> attributes;
            for (int i = 0; i < e->getNumAttributes(); ++i)
            {
                const auto value = e->getAttributeValue (i);
                attributes.emplace_back (e->getAttributeName (i), isNonFiniteNumberText (value) ? juce::String ("0") : value);
            }
            e->removeAllAttributes();
            for (const auto& [name, value] : attributes)
                e->setAttribute (name, value);
        }

        for (int i = e->getNumChildElements(); --i >= 0;)
            if (auto* child = e->getChildElement (i))
                pending.push_back (child);
    }
}

void VeldoAudioProcessor::completeMachineParams (juce::XmlElement& document)
{
    std::map<juce::String, juce::XmlElement*> byId;
    for (auto* child : document.getChildWithTagNameIterator (kParamTag.toString()))
        byId[child->getStringAttribute (kIdAttr)] = child;

    const auto element = [&] (const juce::String& id)
    {
        auto found = byId.find (id);
        return found != byId.end() ? found->second : nullptr;
    };
    const auto appendParam = [&] (const juce::String& id)
    {
        auto* child = document.createNewChildElement (kParamTag.toString());
        child->setAttribute (kIdAttr, id);
        byId[id] = child;
        return child;
    };

    for (int t = 0; t < trackCount; ++t)
    {
        const auto* machine = element (veldo::trackParamIdMachine (t));
        const int primary = machine != nullptr && machine->hasAttribute (kValueAttr)
            ? roundedValue (machine->getStringAttribute (kValueAttr), 0, 11)
            : 0;

        int index = primary;
        const auto extId = veldo::trackParamIdMachineExt (t);
        if (auto* ext = element (extId); ext != nullptr && ext->hasAttribute (kValueAttr))
        {
            const int e = roundedValue (ext->getStringAttribute (kValueAttr), INT_MIN / 2, INT_MAX / 2);
            index = e <= 0 ? primary : std::min (e, veldo::kMachineIndexSlots) - 1;
        }
        else
        {
            (ext != nullptr ? ext : appendParam (extId))->setAttribute (kValueAttr, 0);
        }

        // A reserved or unknown machine gives the track its primary machine.
        if (veldo::isReservedMachineIndex (index) || index < 0 || index >= veldo::machineCount())
            index = primary;
        const auto& info = veldo::machineDef (juce::jlimit (0, veldo::machineCount() - 1, index)).info;

        for (int k = 0; k < 8; ++k)
        {
            const auto id = veldo::trackParamIdP (t, k);
            auto* param = element (id);
            if (param != nullptr && param->hasAttribute (kValueAttr))
                continue;
            if (param == nullptr)
                param = appendParam (id);
            param->setAttribute (kValueAttr, k < info.count ? (double) info.params[(size_t) k].defaultValue : 0.0);
        }
    }
}

void VeldoAudioProcessor::applyStateXml (const juce::XmlElement& document)
{
    const StateGuard lock (stateLock);

    auto copy = std::make_unique<juce::XmlElement> (document);
    veldo::keepDefinedStateContent (*copy, [this] (const juce::String& id)
        { return parameterTree.getParameter (id) != nullptr; });
    sanitiseStateXml (*copy);
    completeMachineParams (*copy);

    const float seqOnBefore = veldo::readRaw (seqOnRaw, 0.0f);

    auto tree = juce::ValueTree::fromXml (*copy);
    copy.reset();
    if (!tree.isValid())
        return;

    // The framework reads a value text by its leading number, so a text such
    // as "nano" would still hand a parameter a NaN.
    for (auto child : tree)
        if (child.hasType (kParamTag) && child.hasProperty (kValueAttr)
            && !std::isfinite (child.getProperty (kValueAttr).toString().getDoubleValue()))
            child.setProperty (kValueAttr, 0, nullptr);

    abletonLinkToApply = -1;
    {
        // The readers below see the document's parts; nothing writes the
        // tree from the live project until they have all run.
        ++stateApplyDepth;
        struct Leave
        {
            int& depth;
            ~Leave() { --depth; }
        } leave { stateApplyDepth };

        parameterTree.replaceState (tree);
        refreshTrackMachines();

        // Loading a state never starts or stops the sequencer.
        if (auto* seqOn = parameterTree.getParameter ("seq_on"))
            if (seqOn->convertFrom0to1 (seqOn->getValue()) != seqOnBefore)
                seqOn->setValueNotifyingHost (seqOn->convertTo0to1 (seqOnBefore));

        readMappingState();
        readPatternsState();
        readTrackSamplesFromState();
        readBankFromState();

        // The machines now built keep the document's machine parameters.
        for (auto& flag : resetParamsOnRebuild)
            flag.store (false);
        for (auto& flag : paramResetDue)
            flag.store (false);
    }

    if (abletonLinkToApply >= 0 && isStandaloneWrapper())
        setAbletonLinkEnabled (abletonLinkToApply != 0);
    abletonLinkToApply = -1;
}

void VeldoAudioProcessor::resetMachineParamsToDefaults (int track)
{
    if (track < 0 || track >= trackCount)
        return;

    const int machine = trackMachine[(size_t) track].load();
    if (machine < 0 || machine >= veldo::machineCount())
        return;
    const auto& info = veldo::machineDef (machine).info;

    for (int k = 0; k < 8; ++k)
    {
        auto* param = parameterTree.getParameter (veldo::trackParamIdP (track, k));
        if (param == nullptr)
            continue;
        const float value = juce::jlimit (0.0f, 1.0f, k < info.count ? info.params[(size_t) k].defaultValue : 0.0f);
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }
}

//==============================================================================
// Presets

std::unique_ptr<juce::XmlElement> VeldoAudioProcessor::readStateDocument (const juce::MemoryBlock& block)
{
    return readStateBlock (block.getData(), (int) std::min (block.getSize(), (size_t) std::numeric_limits<int>::max()));
}

bool VeldoAudioProcessor::loadPresetFile (const juce::File& file, int scope)
{
    // The XML reader must never meet a crafted file's broken UTF-8.
    juce::MemoryBlock bytes;
    if (!veldo::isRegularFile (file) || file.getSize() > veldo::kMaxPresetFileBytes || !file.loadFileAsData (bytes) || !veldo::isReadableUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return false;

    return veldo::loadPresetFile (userFolder(), file, scope, [this] (std::unique_ptr<juce::XmlElement> document, const juce::File& f, veldo::PresetLoadScope s)
        { return applyPresetXml (std::move (document), f, s); });
}

bool VeldoAudioProcessor::applyPresetXml (std::unique_ptr<juce::XmlElement> document, juce::File file, veldo::PresetLoadScope scope)
{
    if (document == nullptr)
        return false;
    if (scope != veldo::kPresetLoadKit && scope != veldo::kPresetLoadPatterns)
        scope = veldo::kPresetLoadWhole;

    const StateGuard lock (stateLock);

    const int keptReloadNote = reloadNote.load();
    const int keptReloadKey = reloadKey;
    const int keptChangeMode = patternChangeMode.load();
    const bool keptPatternLink = patternLinkEnabled.load();
    const auto learnFileExists = []
    { return userFolder().getChildFile (kMidiLearnFileName).existsAsFile(); };
    const auto restoreKeptModes = [&]
    {
        patternLinkEnabled.store (keptPatternLink);
        patternChangeMode.store (keptChangeMode);
        if (!learnFileExists())
        {
            reloadNote.store (keptReloadNote);
            reloadKey = keptReloadKey;
        }
    };

    quietTicks = -1;
    pushHistorySnapshot();

    if (keptPatternOnReload >= 0)
        if (auto* patterns = document->getChildByName (kPatternsTag.toString()))
            patterns->setAttribute ("current", keptPatternOnReload);

    std::unique_ptr<juce::XmlElement> toApply;
    if (scope == veldo::kPresetLoadKit || scope == veldo::kPresetLoadPatterns)
    {
        // The current project as a document, written from the project.
        auto snapshot = parameterTree.copyState();
        writeStateParts (snapshot);
        auto current = snapshot.createXml();
        if (current == nullptr)
        {
            restoreKeptModes();
            return false;
        }

        const bool kit = scope == veldo::kPresetLoadKit;
        const auto& base = kit ? *document : *current;
        const auto& other = kit ? *current : *document;
        toApply = std::make_unique<juce::XmlElement> (base);
        while (auto* patterns = toApply->getChildByName (kPatternsTag.toString()))
            toApply->removeChildElement (patterns, true);
        if (const auto* patterns = other.getChildByName (kPatternsTag.toString()))
            toApply->addChildElement (new juce::XmlElement (*patterns));
    }
    else
    {
        toApply = std::move (document);
    }

    const auto keptPresetFile = currentPresetFile;
    std::array<int, trackCount> keptNotes {};
    for (int t = 0; t < trackCount; ++t)
        keptNotes[(size_t) t] = voiceEngine.getTrackNote (t);
    const auto keptKeys = trackKeys;
    std::array<int, 8> keptKnobCc {};
    for (size_t i = 0; i < keptKnobCc.size(); ++i)
        keptKnobCc[i] = knobCc[i].load();
    const int keptPadBase = padBase.load();
    const auto keptMidiMap = getMidiMap();

    kitLoadInProgress = scope == veldo::kPresetLoadKit;
    applyStateXml (*toApply);
    kitLoadInProgress = false;

    if (!learnFileExists())
    {
        for (int t = 0; t < trackCount; ++t)
            voiceEngine.setTrackNote (t, keptNotes[(size_t) t]);
        trackKeys = keptKeys;
        for (size_t i = 0; i < keptKnobCc.size(); ++i)
            knobCc[i].store (keptKnobCc[i]);
        padBase.store (keptPadBase);
        setMidiMap (keptMidiMap);
    }

    writeMappingState();

    if (scope != veldo::kPresetLoadKit)
        setSongMode (false);

    uint64_t hash = 0;
    if (scope == veldo::kPresetLoadWhole)
    {
        currentPresetFile = file;
        hash = computeStateHash();
        savedStateHash = hash;
        quietTicks = -1;
        presetModified = false;
    }
    else
    {
        currentPresetFile = keptPresetFile;
        presetModified = true;
        hash = computeStateHash();
    }
    currentStateHash = hash;
    // The load is one change of its own, recorded by the point below.
    editCountSeen = projectEditCount;

    pushHistorySnapshot();

    restoreKeptModes();
    // The tree follows the preset file and the modes kept above.
    writeMappingState();
    // Loading only its patterns leaves the kit that plays as it was.
    if (file.getFullPathName().isNotEmpty() && scope != veldo::kPresetLoadPatterns)
        lastKitFile = file;
    return true;
}

//==============================================================================
// The state hash

namespace
{
constexpr uint64_t kHashPrime = 0x100000001b3ull;
constexpr uint64_t kHashStart = 0x14650fb0739d0383ull;

inline void mix (uint64_t& h, uint64_t x) noexcept
{
    h = (h ^ x) * kHashPrime;
}

inline uint32_t bitsOf (float f) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

inline void mixPath (uint64_t& h, const juce::File& file, uint32_t tag) noexcept
{
    const auto& path = file.getFullPathName();
    if (path.isEmpty())
        return;
    uint64_t k = 0;
    for (auto p = path.getCharPointer(); !p.isEmpty(); ++p)
        k = 101u * k + (uint64_t) (uint32_t) *p;
    mix (h, tag);
    mix (h, k & 0xffffffffu);
    mix (h, k >> 32);
}
} // namespace

uint64_t VeldoAudioProcessor::computeStateHash() const
{
    uint64_t h = kHashStart;

    for (const auto* parameter : getParameters())
        mix (h, bitsOf (parameter->getValue()));

    const int current = juce::jlimit (0, veldo::kPatternCount - 1, currentPattern);
    mix (h, (uint32_t) current);

    for (const auto& track : patternBank[(size_t) current].tracks)
    {
        const int length = veldo::clampedLength (track);
        mix (h, (uint32_t) length);
        mix (h, (uint32_t) track.speed);
        if (track.direction != veldo::TrackDirection::forward)
            mix (h, 0x53454e00u | (uint32_t) track.direction);

        for (int s = 0; s < length; ++s)
        {
            const auto& step = track.steps[(size_t) s];
            const int locks = veldo::stepLockCount (step);
            mix (h, step.on != 0 ? 1u : 0u);
            mix (h, bitsOf (step.velocity));
            mix (h, (uint32_t) step.slide * 0x1000000u + (uint32_t) locks * 0x10000u + (uint32_t) step.probability * 0x100u + (uint32_t) (uint8_t) step.micro);
            for (int k = 0; k < locks; ++k)
            {
                mix (h, step.locks[(size_t) k].param);
                mix (h, bitsOf (step.locks[(size_t) k].value));
            }
            if (step.mute != 0 || step.accent != 0 || step.condition != veldo::TrigCondition::always || step.ratchet != 1)
                mix (h, ((uint32_t) step.condition * 0x10000u + (uint32_t) step.ratchet * 0x100u + (uint32_t) step.accent * 2u + (uint32_t) step.mute) ^ 0x4d454e55u);
        }

        if (const uint64_t mask = track.overrideMask; mask != 0)
        {
            mix (h, 0x564d4f54u);
            mix (h, mask & 0xffffffffu);
            if ((mask >> 32) != 0)
                mix (h, mask >> 32);
            for (int i = 0; i < veldo::kLockParamCount; ++i)
                if ((mask >> i) & 1u)
                    mix (h, bitsOf (track.overrideValues[(size_t) i]));
        }
    }

    // Song mode itself is not part of the project's content.
    if (!veldo::isEmptySong (currentSong))
    {
        const int rows = juce::jlimit (1, veldo::SongTable::maxRows, currentSong.rowCount);
        mix (h, 0x534f4e47u);
        mix (h, (uint32_t) rows);
        for (int r = 0; r < rows; ++r)
        {
            const auto& row = currentSong.rows[r];
            mix (h, (uint32_t) row.pattern + (uint32_t) row.repeats * 0x10000u + (uint32_t) row.jumpTarget * 0x1000000u);
            mix (h, (uint32_t) row.stepOffset + (uint32_t) row.length * 0x100u + (uint32_t) row.bpm * 0x10000u);
            mix (h, row.muteMask);
        }
    }

    for (int t = 0; t < trackCount; ++t)
    {
        mix (h, (uint32_t) voiceEngine.getTrackNote (t));
        mix (h, (uint32_t) trackKeys[(size_t) t]);
    }
    for (const auto& cc : knobCc)
        mix (h, (uint32_t) cc.load());

    for (int t = 0; t < trackCount; ++t)
        mixPath (h, trackSampleFile (t), 0x524f4d00u | (uint32_t) t);
    for (int b = 0; b < (int) bankSlots.size(); ++b)
        mixPath (h, bankSampleFile (b), 0x42414e00u | (uint32_t) b);

    return h;
}

void VeldoAudioProcessor::pushHistorySnapshot()
{
    const StateGuard lock (stateLock);

    // An edit of another pattern than the current one leaves the hash as it
    // was; the edit count still asks for the point.
    const auto hash = computeStateHash();
    if (!history.isEmpty() && hash == lastPushedHash && projectEditCount == editCountAtUndoPoint)
        return;

    juce::MemoryBlock snapshot;
    getStateInformation (snapshot);
    history.push (std::move (snapshot));
    lastPushedHash = hash;
    editCountAtUndoPoint = projectEditCount;
}
