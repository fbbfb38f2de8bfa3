// The sample slots of the tracks and the bank, their references in the state
// document, and their hand-over to new machine pairs.
//
// Locking. sampleLock guards the 64 slots and is held only while slot pointers
// and files are copied or stored: never while a file is read or the state
// tree is written, so the service thread, which takes it to hand a new pair
// its samples, never waits behind a decode. stateLock (recursive) comes first
// wherever both are needed. A replaced sample is moved out of its slot under
// the lock and released after it, so that freeing a long sample never happens
// with the lock held. The audio thread never touches either lock or the slots.
//
// Message thread unless stated.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"
#include "machines/families/SamplePlayers.h"
#include "machines/families/WavetableMachine.h"
#include "model/FileNames.h"
#include "model/SampleLoading.h"

#include <algorithm>

namespace
{

// Pads to two digits: 3 becomes "03", while longer numbers stay whole.
juce::String twoDigits (int number)
{
    return juce::String (number).paddedLeft ('0', 2);
}

juce::String sampleName (const veldo::SampleData& data)
{
    // The name is stored as UTF-8 bytes; building the String straight from the char pointer would
    // garble accented letters.
    return juce::String::fromUTF8 (data.name.c_str());
}

bool isBankSlot (int slot) noexcept
{
    return slot >= 0 && slot < VeldoAudioProcessor::bankSlotCount;
}

int bankPlayerIndex()
{
    // Looked up by id on the first call and kept, since bankSlotForTrack and
    // markBankPlayersChanged ask for it often.
    static const int index = veldo::machineIndexForId ("rm_bank");
    return index;
}

} // namespace

//==============================================================================
juce::File VeldoAudioProcessor::samplesFolder()
{
    return userFolder().getChildFile ("Samples");
}

std::shared_ptr<veldo::SampleData> VeldoAudioProcessor::loadSampleData (const juce::File& file, juce::String& error)
{
    return veldo::loadSampleData (file, error);
}

juce::File VeldoAudioProcessor::resolveSampleReference (const juce::String& path, const juce::String& rel, bool* foundByName)
{
    return veldo::resolveSampleReference (path, rel, samplesFolder(), foundByName);
}

// Lets several slots share one decoded sample. Size and modification time must match as well as
// the file, so a file changed on disk is read anew. A missing file gives nullptr.
std::shared_ptr<veldo::SampleData> VeldoAudioProcessor::findLoadedSample (const juce::File& file) const
{
    if (!file.existsAsFile())
        return nullptr;

    // The disk is queried before the lock is taken, which keeps slow file access out of it.
    const auto size = file.getSize();
    const auto time = file.getLastModificationTime().toMilliseconds();

    const std::lock_guard<std::mutex> lock (sampleLock);
    if (auto data = veldo::sampleLoadedFrom (trackSlots.data(), trackSlots.size(), file, size, time))
        return data;
    return veldo::sampleLoadedFrom (bankSlots.data(), bankSlots.size(), file, size, time);
}

//==============================================================================
// Track slots

bool VeldoAudioProcessor::assignTrackSample (int track, const juce::File& file, bool switchToPlayer)
{
    // On failure the decoded data is dropped and the track falls back, but the slot's file entry
    // is left alone. On success the slot, the state, the machine and the status are updated in
    // that order.
    if (!isTrack (track))
        return false;

    const auto t = (size_t) track;
    juce::String error;
    auto data = findLoadedSample (file);
    if (data == nullptr)
        data = loadSampleData (file, error);

    // Declared outside the locked block so that it outlives the lock. If this was the last owner,
    // the sample is freed on return, not while sampleLock is held.
    std::shared_ptr<veldo::SampleData> replaced;
    if (data == nullptr)
    {
        sampleStatus = error + " (TRACK " + juce::String (track + 1) + " PLAYS ITS FALLBACK)";
        {
            const std::lock_guard<std::mutex> lock (sampleLock);
            replaced = std::move (trackSlots[t].data);
            trackSlots[t].data = nullptr;
        }
        // The running pair may still hold the old sample; a rebuild is what makes it let go.
        rebuildPair[t].store (true);
        return false;
    }

    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        replaced = std::move (trackSlots[t].data);
        trackSlots[t].data = data;
        trackSlots[t].file = file;
    }
    // Must come after the block above: this call takes stateLock and then sampleLock, and
    // sampleLock is a plain mutex that the same thread may not lock twice.
    writeTrackSamplesToState();

    // A track that already runs a sample machine keeps it.
    if (switchToPlayer && !trackUsesSampleMachine (track))
        setTrackMachine (track, veldo::machineIndexForId ("rm_play"));
    // Flagged after the slot is filled, so the pair built in response finds the new sample.
    rebuildPair[t].store (true);

    sampleStatus = "TRACK " + juce::String (track + 1) + ": " + file.getFileNameWithoutExtension() + "  "
        + veldo::sampleSecondsText (*data) + " s";
    return true;
}

void VeldoAudioProcessor::clearTrackSample (int track)
{
    if (!isTrack (track))
        return;

    // An empty file with null data clears the whole slot, writes the state and asks for a rebuild.
    setTrackSample (track, {}, nullptr);
    sampleStatus = "TRACK " + juce::String (track + 1) + ": NO SAMPLE";
}

// Stores data that is already decoded. A file with null data is allowed and stands for a reference
// whose sample is missing, which trackSampleStatus shows as MISSING.
void VeldoAudioProcessor::setTrackSample (int track, const juce::File& file, std::shared_ptr<veldo::SampleData> data)
{
    if (!isTrack (track))
        return;

    const auto t = (size_t) track;
    std::shared_ptr<veldo::SampleData> replaced;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        replaced = std::move (trackSlots[t].data);
        trackSlots[t].data = std::move (data);
        trackSlots[t].file = file;
    }
    writeTrackSamplesToState();
    rebuildPair[t].store (true);
}

juce::File VeldoAudioProcessor::trackSampleFile (int track) const
{
    if (!isTrack (track))
        return {};
    const std::lock_guard<std::mutex> lock (sampleLock);
    return trackSlots[(size_t) track].file;
}

// The returned pointer shares ownership, so the sample stays alive for the caller even if the slot
// is replaced meanwhile.
std::shared_ptr<veldo::SampleData> VeldoAudioProcessor::trackSampleData (int track) const
{
    if (!isTrack (track))
        return nullptr;
    const std::lock_guard<std::mutex> lock (sampleLock);
    return trackSlots[(size_t) track].data;
}

bool VeldoAudioProcessor::trackUsesSampleMachine (int track) const
{
    return isTrack (track) && veldo::isSamplePlayerMachine (trackMachine[(size_t) track].load());
}

// Gives an empty text for machines that do not play samples. For the bank player it describes the
// chosen bank slot, otherwise the track's own slot.
juce::String VeldoAudioProcessor::trackSampleStatus (int track) const
{
    if (!trackUsesSampleMachine (track))
        return {};

    const int slot = bankSlotForTrack (track);
    // The slot is copied under the lock, so its data and file belong together while the text is
    // built without the lock.
    veldo::SampleSlot copy;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        copy = slot >= 0 ? bankSlots[(size_t) slot] : trackSlots[(size_t) track];
    }

    // Three cases: data present shows the name, a file without data shows MISSING, and neither
    // shows this text. A bank slot is prefixed with its number, as in "03 EMPTY" for slot 2.
    const juce::String empty = slot >= 0 ? "EMPTY" : "NO SAMPLE";
    const juce::String text = copy.data != nullptr ? sampleName (*copy.data)
        : copy.file != juce::File()                ? juce::String ("MISSING")
                                                   : empty;
    return slot >= 0 ? twoDigits (slot + 1) + " " + text : text;
}

// Returns -1 unless the track runs the bank player; callers use the sign to choose between bank
// and track slot.
int VeldoAudioProcessor::bankSlotForTrack (int track) const
{
    if (!isTrack (track) || trackMachine[(size_t) track].load() != bankPlayerIndex())
        return -1;

    static const veldo::ParamDesc slotDesc = veldo::rmBankInfo().params[3];
    // The slot is selected by the machine's fourth parameter, index 3. If its raw value is not
    // available, the description's default is used.
    const float p4 = veldo::readRaw (machineParamRaw[(size_t) track][3], slotDesc.defaultValue);
    const int n = veldo::roundHalfAway ((double) veldo::paramToValue (slotDesc, p4));
    // The parameter counts from 1 and slots from 0: a value of 3 gives slot 2. Anything below 1
    // gives slot 0, and anything above the count gives the last slot.
    return n < 1 ? 0 : std::min (n, bankSlotCount) - 1;
}

std::shared_ptr<veldo::SampleData> VeldoAudioProcessor::sampleForTrack (int track) const
{
    // The slot is worked out once, so a parameter moving meanwhile cannot split the test from the
    // lookup.
    const int slot = bankSlotForTrack (track);
    return slot >= 0 ? bankSampleData (slot) : trackSampleData (track);
}

//==============================================================================
// Bank slots

bool VeldoAudioProcessor::assignBankSample (int slot, const juce::File& file)
{
    // Unlike assignTrackSample, a file that fails to load leaves the slot with its old sample;
    // only the status text changes.
    if (!isBankSlot (slot))
        return false;

    juce::String error;
    auto data = findLoadedSample (file);
    if (data == nullptr)
        data = loadSampleData (file, error);
    if (data == nullptr)
    {
        sampleStatus = error + " (BANK " + juce::String (slot + 1) + ")";
        return false;
    }

    // Outlives the lock below, so a long sample is not freed while the service thread may be
    // waiting.
    std::shared_ptr<veldo::SampleData> replaced;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        replaced = std::move (bankSlots[(size_t) slot].data);
        bankSlots[(size_t) slot].data = data;
        bankSlots[(size_t) slot].file = file;
    }
    // Follows the release of sampleLock, because writing the state takes stateLock first and then
    // sampleLock again.
    writeBankToState();
    markBankPlayersChanged();

    sampleStatus = "BANK " + twoDigits (slot + 1) + ": " + file.getFileNameWithoutExtension() + "  "
        + veldo::sampleSecondsText (*data) + " s";
    return true;
}

void VeldoAudioProcessor::clearBankSample (int slot)
{
    if (!isBankSlot (slot))
        return;

    std::shared_ptr<veldo::SampleData> replaced;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        replaced = std::move (bankSlots[(size_t) slot].data);
        // Resets data and file together, so the slot reads as empty rather than as missing its
        // file.
        bankSlots[(size_t) slot] = {};
    }
    writeBankToState();
    markBankPlayersChanged();
    sampleStatus = "BANK " + twoDigits (slot + 1) + ": EMPTY";
}

// The file may be set while the slot has no data; that is a reference whose sample did not load.
juce::File VeldoAudioProcessor::bankSampleFile (int slot) const
{
    if (!isBankSlot (slot))
        return {};
    const std::lock_guard<std::mutex> lock (sampleLock);
    return bankSlots[(size_t) slot].file;
}

std::shared_ptr<veldo::SampleData> VeldoAudioProcessor::bankSampleData (int slot) const
{
    if (!isBankSlot (slot))
        return nullptr;
    const std::lock_guard<std::mutex> lock (sampleLock);
    return bankSlots[(size_t) slot].data;
}

void VeldoAudioProcessor::markBankPlayersChanged()
{
    // Every track on the bank player is flagged, whichever slot it has selected, because
    // provideSamplesToMachine hands each pair the whole bank.
    for (int t = 0; t < trackCount; ++t)
        if (trackMachine[(size_t) t].load() == bankPlayerIndex())
            rebuildPair[(size_t) t].store (true);
}

//==============================================================================
// The state document's "samples" and "bank" parts

void VeldoAudioProcessor::writeTrackSamplesToState()
{
    writeTrackSamplesToState (parameterTree.state);
}

// A ValueTree copy refers to the same underlying data, so the tree passed by value is changed in
// place. This lets the same code fill a tree other than the live one.
void VeldoAudioProcessor::writeTrackSamplesToState (juce::ValueTree state)
{
    const std::lock_guard<std::recursive_mutex> guard (stateLock);

    // The files are copied first so that sampleLock is free again before the tree is touched.
    // stateLock is already held, which keeps the lock order.
    std::array<juce::File, trackCount> files;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        for (size_t t = 0; t < files.size(); ++t)
            files[t] = trackSlots[t].file;
    }

    const auto folder = samplesFolder();
    auto samples = state.getOrCreateChildWithName ("samples", nullptr);
    for (int t = 0; t < trackCount; ++t)
    {
        const auto& file = files[(size_t) t];
        // Every track gets a "file" property, an empty one if it has no file. The reader takes
        // empty "file" and "rel" together as no sample.
        samples.setProperty ("file" + juce::String (t), file.getFullPathName(), nullptr);

        const auto rel = veldo::relativePathInside (file, folder);
        const juce::Identifier relName ("rel" + juce::String (t));
        // The relative path exists only for files inside the samples folder. It is removed
        // otherwise, or the reference of an earlier file would stay beside the new path.
        if (rel.isNotEmpty())
            samples.setProperty (relName, rel, nullptr);
        else
            samples.removeProperty (relName, nullptr);
    }
}

void VeldoAudioProcessor::writeBankToState()
{
    writeBankToState (parameterTree.state);
}

void VeldoAudioProcessor::writeBankToState (juce::ValueTree state)
{
    const std::lock_guard<std::recursive_mutex> guard (stateLock);

    std::array<juce::File, bankSlotCount> files;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        for (size_t i = 0; i < files.size(); ++i)
            files[i] = bankSlots[i].file;
    }

    auto& tree = state;
    // A bank without files is stored as no "bank" child at all, and readBankFromState reads that
    // as all slots empty.
    const bool anyFile = std::any_of (files.begin(), files.end(), [] (const juce::File& f)
        { return f != juce::File(); });
    if (!anyFile)
    {
        tree.removeChild (tree.getChildWithName ("bank"), nullptr);
        return;
    }

    const auto folder = samplesFolder();
    auto bank = tree.getOrCreateChildWithName ("bank", nullptr);
    // Starting from no properties means that slots emptied since the last write leave nothing
    // behind; the loop then adds only slots with a file.
    bank.removeAllProperties (nullptr);
    for (int i = 0; i < bankSlotCount; ++i)
    {
        const auto& file = files[(size_t) i];
        if (file == juce::File())
            continue;
        bank.setProperty ("file" + juce::String (i), file.getFullPathName(), nullptr);
        const auto rel = veldo::relativePathInside (file, folder);
        if (rel.isNotEmpty())
            bank.setProperty ("rel" + juce::String (i), rel, nullptr);
    }
}

void VeldoAudioProcessor::readTrackSamplesFromState()
{
    // Held to the end, across the loads. The assign and clear calls below write the state and take
    // this lock again, which works because it is recursive.
    const std::lock_guard<std::recursive_mutex> state (stateLock);

    // Every reference is read before any slot changes: a slot change rewrites
    // "samples" from the slots, which would overwrite the references of the
    // tracks still to come.
    std::array<juce::String, trackCount> paths, rels;
    {
        // If the child is absent, every property reads as empty text and each track is treated as
        // having no sample.
        const auto samples = parameterTree.state.getChildWithName ("samples");
        for (int t = 0; t < trackCount; ++t)
        {
            paths[(size_t) t] = samples.getProperty ("file" + juce::String (t)).toString();
            rels[(size_t) t] = samples.getProperty ("rel" + juce::String (t)).toString();
        }
    }

    juce::StringArray foundByName;
    bool changed = false;
    for (int t = 0; t < trackCount; ++t)
    {
        const auto ti = (size_t) t;
        // A copy, so the comparison and any loading below run without sampleLock.
        veldo::SampleSlot current;
        {
            const std::lock_guard<std::mutex> lock (sampleLock);
            current = trackSlots[ti];
        }

        if (paths[ti].isEmpty() && rels[ti].isEmpty())
        {
            // Only a slot that still holds a file is cleared; an empty one is left alone and its
            // machine is not rebuilt for nothing.
            if (current.file != juce::File())
            {
                clearTrackSample (t);
                changed = true;
            }
            continue;
        }

        bool byName = false;
        const auto target = resolveSampleReference (paths[ti], rels[ti], &byName);
        // Data must be present as well: a track whose sample failed earlier has the right file but
        // no data, and is tried again.
        if (current.data != nullptr && veldo::sameFilePath (target, current.file))
            continue; // an undo or a reload does not read the file again

        changed = true;
        // The machine is not switched, since the track's machine is not this reader's to decide.
        // If the load fails, the resolved file is put in the slot all the same, so the reference
        // survives the next write.
        if (!assignTrackSample (t, target, false))
        {
            const std::lock_guard<std::mutex> lock (sampleLock);
            trackSlots[ti].file = target;
        }
        else if (byName)
        {
            // Recorded only when the load succeeded, and as the track number the user sees,
            // counted from 1.
            foundByName.add (juce::String (t + 1));
        }
    }

    // The references as the slots now hold them (a failed track keeps its
    // resolved reference, a track found by name its new file).
    if (changed)
        writeTrackSamplesToState();

    // Set last, so it replaces the status texts that the single assignments left.
    if (!foundByName.isEmpty())
        sampleStatus = "FOUND BY NAME IN SAMPLES: TRACK " + foundByName.joinIntoString (" ");
}

void VeldoAudioProcessor::readBankFromState()
{
    std::array<juce::String, bankSlotCount> paths, rels;
    {
        // stateLock covers only the copying of the references; it is released before any file is
        // resolved or decoded.
        const std::lock_guard<std::recursive_mutex> state (stateLock);
        const auto bank = parameterTree.state.getChildWithName ("bank");
        for (int i = 0; i < bankSlotCount; ++i)
        {
            paths[(size_t) i] = bank.getProperty ("file" + juce::String (i)).toString();
            rels[(size_t) i] = bank.getProperty ("rel" + juce::String (i)).toString();
        }
    }

    bool changed = false;
    for (int i = 0; i < bankSlotCount; ++i)
    {
        const auto ii = (size_t) i;
        const bool hasReference = paths[ii].isNotEmpty() || rels[ii].isNotEmpty();
        // An empty File stands for a slot that should be empty, so clearing and loading share the
        // code below.
        const auto target = hasReference ? resolveSampleReference (paths[ii], rels[ii], nullptr) : juce::File();

        juce::File currentFile;
        bool hasData = false;
        {
            const std::lock_guard<std::mutex> lock (sampleLock);
            currentFile = bankSlots[ii].file;
            hasData = bankSlots[ii].data != nullptr;
        }
        // A slot is skipped if it is empty and should be, or if it holds the right file with data.
        // The right file without data goes on, which gives a missing sample another try.
        if (veldo::sameFilePath (target, currentFile) && (target == juce::File() || hasData))
            continue;

        juce::String error;
        // A file already decoded for a track or another bank slot is shared, so the same sample is
        // not held twice.
        auto data = target != juce::File() ? findLoadedSample (target) : nullptr;
        if (data == nullptr && target != juce::File())
            data = loadSampleData (target, error);

        std::shared_ptr<veldo::SampleData> replaced;
        {
            const std::lock_guard<std::mutex> lock (sampleLock);
            replaced = std::move (bankSlots[ii].data);
            // If the load failed, data is null and the target is stored anyway, so the slot shows
            // as MISSING and keeps its reference.
            bankSlots[ii].data = std::move (data);
            bankSlots[ii].file = target;
        }
        changed = true;
    }

    // Done once after the loop, so a changed bank asks each bank player for a single rebuild
    // instead of one per slot.
    if (changed)
        markBankPlayersChanged();
}

//==============================================================================
void VeldoAudioProcessor::provideSamplesToMachine (int track, veldo::MachinePair& pair)
{
    // Service thread (or the timer in its place), before the pair is prepared
    // and published. Only the pointers are copied under the lock; the wave
    // tables are built (or found in their cache) after it is released.
    const auto data = trackSampleData (track);

    // Holds shared pointers, so the samples stay alive for the new pair even if a slot is replaced
    // right after the copy.
    veldo::BankSamples bank;
    {
        const std::lock_guard<std::mutex> lock (sampleLock);
        for (size_t i = 0; i < bank.size(); ++i)
            bank[i] = bankSlots[i].data;
    }

    for (auto& voice : pair.voices)
    {
        // The type of each voice decides what it gets. Sample players receive both the track's
        // sample and the bank, wavetable voices have their tables made ready, and other machines
        // are left as they are.
        if (auto* player = dynamic_cast<veldo::RmBase*> (voice.get()))
        {
            player->setTrackSample (data);
            player->setBankSamples (bank);
        }
        else if (auto* wave = dynamic_cast<veldo::RmWave*> (voice.get()))
        {
            // The result is not kept here; the call is made so that the tables exist before the
            // pair is published.
            wave->sharedTables (data);
        }
    }
}

//==============================================================================
void VeldoAudioProcessor::setParameterNormalised (const juce::String& id, float value)
{
    // An id without a parameter is ignored, so the randomise and reset actions can call this
    // without testing first.
    auto* param = parameterTree.getParameter (id);
    if (param == nullptr)
        return;

    // The value is clamped to 0..1 and sent inside one gesture, so the host sees a complete edit
    // for each parameter.
    param->beginChangeGesture();
    param->setValueNotifyingHost (veldo::clampUnit (value));
    param->endChangeGesture();
}
