// Pattern selection and the pattern chain: which pattern the sequencer
// plays, and when copies of the bank are handed to it. Message thread only.
//
// The bank belongs to the message thread; the sequencer plays heap copies
// handed over through its two one-slot mailboxes, "now" (play this content
// from the next block on) and "next" (switch at the end of the playing
// pattern). pendingPattern names what waits in "next"; as soon as the
// sequencer holds nothing queued any more (it switched, or it stopped and
// emptied the mailbox) the pending pattern is adopted as the current one.

#include "VeldoAudioProcessor.h"

#include <algorithm>

namespace
{
/** Overrides of a plain pattern publish: none, no start position. */
veldo::SongRowOverrides noOverrides() noexcept
{
    return {};
}
} // namespace

int VeldoAudioProcessor::currentPatternIndex() const noexcept
{
    return std::clamp (currentPattern, 0, veldo::kPatternCount - 1);
}

int VeldoAudioProcessor::patternIndexOrCurrent (int index) const noexcept
{
    return index >= 0 && index < veldo::kPatternCount ? index : currentPatternIndex();
}

bool VeldoAudioProcessor::isSongPlayingNow() const noexcept
{
    return currentSong.on && songPlaying;
}

void VeldoAudioProcessor::applyPendingPatternIfStopped()
{
    if (pendingPattern >= 0 && !sequencer.hasQueuedPattern() && !sequencer.isPendingStart())
    {
        currentPattern = pendingPattern;
        pendingPattern = -1;
    }
}

void VeldoAudioProcessor::withdrawPendingPattern()
{
    if (pendingPattern < 0)
        return;

    // An empty "next" mailbox means the sequencer already took the queued
    // pattern: it plays now, so it is the current one.
    if (!sequencer.cancelQueued())
        currentPattern = pendingPattern;
    pendingPattern = -1;
}

void VeldoAudioProcessor::commitPendingPattern()
{
    withdrawPendingPattern();
}

void VeldoAudioProcessor::pushCurrentPatternToSequencer()
{
    const int index = currentPatternIndex();

    if (sequencer.hasPatternWaiting() || sequencer.freeSlotCount() < 3)
    {
        patternPushRetry = true;
        return;
    }

    // While the song plays, the panel may edit another pattern than the one
    // the song plays; publishing it "now" would replace the song's pattern.
    // That edit reaches the sequencer when the song next queues the pattern.
    if (isSongPlayingNow() && sequencer.getCurrentIndex() != index)
    {
        patternPushRetry = false;
        return;
    }

    auto copy = veldo::makePatternCopy (patternBank[(size_t) index]);
    if (copy == nullptr)
    {
        patternPushRetry = true;
        return;
    }

    // Editing the pattern the song plays keeps its row's mutes, length,
    // offset and tempo; outside the song these are all zero.
    const auto overrides = songOverridesForPublish (index);
    sequencer.setPatternNow (std::move (copy), index, patternChanged, &overrides);
    patternChanged = false;
    patternPushRetry = false;
}

void VeldoAudioProcessor::queuePattern (int index)
{
    if (index < 0 || index >= veldo::kPatternCount)
        return;

    const int previous = pendingPattern;
    auto copy = veldo::makePatternCopy (patternBank[(size_t) index]);
    if (copy == nullptr)
        return;

    const auto overrides = noOverrides();
    const bool replaced = sequencer.queuePattern (std::move (copy), index, &overrides);

    // The earlier queued pattern had already been taken: it plays now.
    if (previous >= 0 && !replaced)
        currentPattern = previous;

    pendingPattern = index;

    if (index == currentPattern)
    {
        pendingPattern = -1;
        if (sequencer.cancelQueued())
            pushCurrentPatternToSequencer();
    }
}

void VeldoAudioProcessor::syncPatternToSequencer()
{
    // Counted whichever pattern changed: the state hash sees only the
    // current one.
    project.publishEdit();
}

void VeldoAudioProcessor::ProjectPublisher::settlePendingPattern()
{
    processor.applyPendingPatternIfStopped();
}

int VeldoAudioProcessor::ProjectPublisher::editedPattern (int pattern) const
{
    return processor.patternIndexOrCurrent (pattern);
}

void VeldoAudioProcessor::ProjectPublisher::publishPatterns()
{
    processor.applyPendingPatternIfStopped();
    processor.pushCurrentPatternToSequencer();
    if (processor.pendingPattern >= 0)
        processor.queuePattern (processor.pendingPattern);
}

void VeldoAudioProcessor::sendPatternLinkSelection (int index)
{
    if (patternLinkEnabled.load() && !suppressPatternLinkSend && patternLink != nullptr && !currentSong.on)
        patternLink->sendPattern (index);
}

void VeldoAudioProcessor::selectPattern (int index)
{
    chain.clear();
    chainPosition = 0;

    applyPendingPatternIfStopped();
    const int p = std::clamp (index, 0, veldo::kPatternCount - 1);

    if (isSongPlayingNow())
    {
        currentPattern = p;
        return;
    }

    sendPatternLinkSelection (p);

    if (patternChangeMode.load() == 1 && sequencer.isRunning())
    {
        if (p != currentPattern)
        {
            if (p != pendingPattern)
                queuePattern (p);
        }
        else
        {
            withdrawPendingPattern();
        }
        return;
    }

    withdrawPendingPattern();
    if (p != currentPattern)
        patternChanged = true;
    currentPattern = p;
    pushCurrentPatternToSequencer();
}

int VeldoAudioProcessor::resolvePatternIndex (int index)
{
    applyPendingPatternIfStopped();
    if (index == -2)
        index = pendingPattern >= 0 ? pendingPattern : currentPattern;
    return patternIndexOrCurrent (index);
}

void VeldoAudioProcessor::setPatternChangeMode (int mode)
{
    patternChangeMode.store (mode);

    if (mode == 0 && pendingPattern >= 0)
    {
        const int chosen = pendingPattern;
        withdrawPendingPattern();
        selectPattern (chosen);
    }

    writeMappingState();
}

juce::String VeldoAudioProcessor::appendToChain (int pattern)
{
    const int p = std::clamp (pattern, 0, veldo::kPatternCount - 1);

    if (chain.empty())
    {
        chain.push_back (currentPatternIndex());
        chainPosition = 0;
    }

    if ((int) chain.size() >= maxChainLength)
        return "CHAIN FULL";

    chain.push_back (p);

    juce::String text ("CHAIN");
    for (const int entry : chain)
        text << " " << veldo::patternName (entry);
    return text;
}

void VeldoAudioProcessor::advanceChain()
{
    const int size = (int) chain.size();
    if (size < 2 || currentSong.on)
        return;

    applyPendingPatternIfStopped();
    chainPosition = std::clamp (chainPosition, 0, size - 1);

    // The sequencer switched to the next entry: follow it.
    if (currentPattern != chain[(size_t) chainPosition] && currentPattern == chain[(size_t) ((chainPosition + 1) % size)])
        chainPosition = (chainPosition + 1) % size;

    if (!sequencer.isRunning() || pendingPattern >= 0 || currentPattern != chain[(size_t) chainPosition])
        return;

    // Queue the next entry that differs; repeated entries of the playing
    // pattern are walked over, so that pattern plays on.
    int k = chainPosition;
    for (int walked = 0; walked < size; ++walked)
    {
        k = (k + 1) % size;
        if (chain[(size_t) k] == currentPattern)
        {
            chainPosition = k;
            continue;
        }
        queuePattern (chain[(size_t) k]);
        break;
    }
}
