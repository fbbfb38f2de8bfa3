// Transport, tempo and Link: the Link play head of a block, the standalone
// registry's Link entries, and the Link and pattern-link timer steps.

#include "VeldoAudioProcessor.h"

#include "standalone/StandaloneHooks.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> TeteLink::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setPpqPosition (ppqPosition);
    info.setIsPlaying (playing);
    return info;
}

juce::AudioPlayHead* VeldoAudioProcessor::linkPlayHeadForBlock (int numSamples) noexcept
{
    // Without a Link session the host's play head leads.
    (void) numSamples;
    linkRunning.store (false, std::memory_order_relaxed);
    return nullptr;
}

void VeldoAudioProcessor::installLinkHooks()
{
    const auto assign = [this]
    {
        StandaloneHooks::LinkEntries entries;
        entries.isLinkAvailable = []
        { return true; };
        entries.isLinkEnabled = [this]
        { return abletonLinkEnabled.load(); };
        entries.setLinkEnabled = [this] (bool on)
        { setAbletonLinkEnabled (on); };
        entries.getLinkPeerCount = [this]
        { return linkPeerCount(); };
        standaloneHooks().setLinkEntries (this, std::move (entries));
    };

    // The registry belongs to the message thread; a host that prepares on
    // another thread has the assignment made there, unless the processor has
    // gone by then.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        assign();
        return;
    }

    juce::MessageManager::callAsync ([assign, token = std::weak_ptr<bool> (linkHookToken)]
        {
            if (token.lock() != nullptr)
                assign(); });
}

void VeldoAudioProcessor::releaseLinkHooks()
{
    linkHookToken.reset();
    standaloneHooks().clearLinkEntries (this);
}

void VeldoAudioProcessor::setAbletonLinkEnabled (bool) { }

int VeldoAudioProcessor::linkPeerCount() const
{
    // No Link session yet: no peers.
    return 0;
}

void VeldoAudioProcessor::syncLinkTempo() { }
void VeldoAudioProcessor::appliquerLien() { }
void VeldoAudioProcessor::followPatternLink() { }
