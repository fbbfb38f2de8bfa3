// Change tracking and the undo history: the timer's hash check, an undo point
// 400 ms after the last of a run of changes, and undo and redo through the
// state restore. Message thread.

#include "VeldoAudioProcessor.h"

namespace
{
/** Ticks of 25 ms without change before an undo point is taken (400 ms). */
constexpr int kQuietTicksBeforeUndoPoint = 16;
} // namespace

void VeldoAudioProcessor::trackChanges()
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);

    // Edits through the edit path count whichever pattern they changed.
    const auto hash = computeStateHash();
    const bool edited = projectEditCount != editCountSeen;
    editCountSeen = projectEditCount;
    if (hash != currentStateHash || edited)
    {
        currentStateHash = hash;
        presetModified = edited || hash != savedStateHash;
        quietTicks = 0;
        return;
    }

    if (quietTicks >= 0 && ++quietTicks >= kQuietTicksBeforeUndoPoint)
    {
        quietTicks = -1;
        pushHistorySnapshot();
    }
}

void VeldoAudioProcessor::undo()
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    if (const auto* snapshot = history.stepBack())
        restoreHistorySnapshot (juce::MemoryBlock (*snapshot));
}

void VeldoAudioProcessor::redo()
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);
    if (const auto* snapshot = history.stepForward())
        restoreHistorySnapshot (juce::MemoryBlock (*snapshot));
}

void VeldoAudioProcessor::restoreHistorySnapshot (const juce::MemoryBlock& snapshot)
{
    const std::lock_guard<std::recursive_mutex> lock (stateLock);

    // What an undo keeps: how patterns change, the pattern link, song mode,
    // and the bindings (unless the user's learn file gives them back).
    const int keptChangeMode = patternChangeMode.load();
    const bool keptSongMode = currentSong.on;
    const bool keptPatternLink = patternLinkEnabled.load();
    const auto keptMidiMap = getMidiMap();

    const bool wasRunning = isServiceThreadRunning();
    if (wasRunning)
        stopServiceThread();

    if (const auto document = readStateDocument (snapshot);
        document != nullptr && document->hasTagName (parameterTree.state.getType().toString()))
        applyStateXml (*document);

    if (wasRunning)
        startServiceThread();

    if (!userFolder().getChildFile ("MidiLearn.xml").existsAsFile())
        setMidiMap (keptMidiMap);

    writeMappingState();

    patternChangeMode.store (keptChangeMode);
    patternLinkEnabled.store (keptPatternLink);
    setSongMode (keptSongMode);

    // The restored state is an undo point already: the timer does not record
    // it again.
    const auto hash = computeStateHash();
    currentStateHash = hash;
    lastPushedHash = hash;
    editCountSeen = editCountAtUndoPoint = projectEditCount;
    presetModified = hash != savedStateHash;
    quietTicks = -1;
}
