// Transport, tempo and Link: the Link play head of a block, the standalone
// registry's Link entries, and the Link and pattern-link timer steps.

#include "VeldoAudioProcessor.h"

#include "standalone/StandaloneHooks.h"

// Gives out tempo, position and playing state only. The optional fields of PositionInfo stay
// empty, so a reader must not count on a sample position or a time signature.
juce::Optional<juce::AudioPlayHead::PositionInfo> TeteLink::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setPpqPosition (ppqPosition);
    info.setIsPlaying (playing);
    return info;
}

// Chooses the play head for one block; null means that the host's leads. linkRunning carries over
// from block to block whether Link was leading, and each way out updates it.
juce::AudioPlayHead* VeldoAudioProcessor::linkPlayHeadForBlock (int numSamples) noexcept
{
    // Without a Link session the host's play head leads.
    if (linkSession == nullptr || !abletonLinkEnabled.load (std::memory_order_relaxed) || !isStandaloneWrapper())
    {
        // Cleared here too, so that Link counts as newly starting when it next takes over, not as
        // still running.
        linkRunning.store (false, std::memory_order_relaxed);
        return nullptr;
    }

    const auto capture = linkSession->capture();
    // linkRunning still holds the previous block's result at this point, so it must not be stored
    // before this call.
    if (!veldo::advanceLinkPlayHead (linkPlayHead, capture, linkRunning.load (std::memory_order_relaxed), sequencer.isPlaying(), numSamples, currentSampleRate.load (std::memory_order_relaxed)))
    {
        linkRunning.store (false, std::memory_order_relaxed);
        return nullptr;
    }

    linkRunning.store (true, std::memory_order_relaxed);
    sessionTempo.store (capture.tempo, std::memory_order_relaxed);
    // The play head is a member that is advanced again for the next block, so the pointer is meant
    // for the current block only.
    return &linkPlayHead;
}

// Registers this processor's Link functions with the standalone registry, at once on the message
// thread and otherwise through a queued call.
void VeldoAudioProcessor::installLinkHooks()
{
    const auto assign = [this]
    {
        StandaloneHooks::LinkEntries entries;
        entries.isLinkAvailable = []
        { return true; };
        // These functions hold a bare pointer to the processor, so releaseLinkHooks() has to take
        // them out before the processor goes.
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

    // The queued call may run late. It holds only a weak reference to the token, so it does not
    // keep the processor alive, and it does nothing once the token has expired.
    juce::MessageManager::callAsync ([assign, token = std::weak_ptr<bool> (linkHookToken)]
        {
            if (token.lock() != nullptr)
                assign(); });
}

void VeldoAudioProcessor::releaseLinkHooks()
{
    // The token goes first, so that an assignment still in the queue cannot put the entries back
    // after they are cleared.
    linkHookToken.reset();
    standaloneHooks().clearLinkEntries (this);
}

//==============================================================================
namespace
{

/** How far ahead a start shared with the linked instances is scheduled. */
constexpr juce::int64 linkedStartDelayNs = 80000000;

void setParameterValue (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

} // namespace

bool VeldoAudioProcessor::isHostDriven() const noexcept
{
    // An undefined wrapper type counts as not host driven, just like the standalone program.
    return wrapperType != wrapperType_Standalone && wrapperType != wrapperType_Undefined;
}

juce::int64 VeldoAudioProcessor::nowNanoseconds()
{
    // Converts the tick counter to nanoseconds: at 10,000,000 ticks per second, 25 ticks are 2500
    // ns.
    return veldo::scaleTicks (juce::Time::getHighResolutionTicks(), juce::Time::getHighResolutionTicksPerSecond(), 1000000000);
}

// Sets a start 80 ms from now and returns it for broadcastTransport() to pass on. At a clock of
// 1,000,000,000 ns the start is 1,080,000,000. The result is 0, and the sequencer is left alone,
// when no pattern link applies.
juce::int64 VeldoAudioProcessor::schedulePatternLinkStart()
{
    if (!patternLinkEnabled.load() || !isPatternLinkOpen() || isHostDriven())
        return 0;

    const auto start = nowNanoseconds() + linkedStartDelayNs;
    sequencer.setScheduledStart (std::max<juce::int64> (start, 0));
    return start;
}

// Starts or stops the song when song mode is on, and the sequencer otherwise, then tells the
// linked instances. The text is empty unless starting a song supplies one.
juce::String VeldoAudioProcessor::setPlaying (bool play)
{
    juce::String text;
    juce::int64 start = 0;

    if (!play)
    {
        if (currentSong.on)
        {
            stopSongPlayback();
        }
        else
        {
            transportStopCount.fetch_add (1);
            // A start that is still waiting is withdrawn before the sequencer stops, so it cannot
            // be left over for a later play.
            sequencer.setScheduledStart (0);
            sequencer.setPlaying (false);
        }
    }
    else
    {
        // The scheduled start must be in place before playing is switched on below; otherwise a
        // block rendered in between could begin at once instead of at the shared time.
        start = schedulePatternLinkStart();

        if (!currentSong.on)
        {
            setParameterValue (parameterTree, "seq_on", 1.0f);
            sequencer.setPlaying (true);
        }
        else
        {
            text = startSongAtCursor();
            if (!songPlaying)
            {
                // A song that cannot start leaves no start behind either.
                sequencer.setScheduledStart (0);
                // Returning here also skips the broadcast, so the linked instances do not start
                // without this one.
                return text;
            }
        }
    }

    broadcastTransport (play, start);
    return text;
}

void VeldoAudioProcessor::broadcastTransport (bool playing, juce::int64 startNs)
{
    if (isHostDriven() || !patternLinkEnabled.load() || !isPatternLinkOpen())
        return;

    // Pattern and tempo are sent ahead of the transport message, so that a receiver can have both
    // before it is told to start.
    if (playing)
    {
        int pattern = currentPattern;
        if (currentSong.on && songPlaying)
        {
            // The look-ahead works on a copy of the cursor, so asking for the next song pattern
            // does not move the song on.
            auto cursor = songCursor;
            pattern = veldo::nextSongPattern (cursor, currentSong);
        }

        if (pattern >= 0)
            patternLink->sendPattern (pattern);

        // The tempo sent is remembered, so that followPatternLink() does not take it for a change
        // and send it again.
        patternLinkBpm = veldo::readRaw (seqBpmRaw, 120.0f);
        patternLink->sendTempo (patternLinkBpm);
    }

    patternLink->sendTransport (playing, startNs);
}

//==============================================================================
void VeldoAudioProcessor::useLinkSession (std::unique_ptr<veldo::LinkSession> session)
{
    linkSession = std::move (session);
    if (linkSession == nullptr)
        return;

    // The session gets sample rate and block size before it is enabled. A null session has already
    // returned above and simply removes the old one.
    linkSession->prepare (currentSampleRate.load(), getBlockSize());
    if (abletonLinkEnabled.load())
        linkSession->setEnabled (true);
}

void VeldoAudioProcessor::setAbletonLinkEnabled (bool on)
{
    // Ableton Link is a feature of the standalone program only.
    if (on && !isStandaloneWrapper())
        return;

    abletonLinkEnabled.store (on);
    linkGraceTicks = on ? veldo::linkGracePeriodTicks : 0;

    if (linkSession != nullptr)
        linkSession->setEnabled (on);

    writeMappingState();
}

int VeldoAudioProcessor::linkPeerCount() const
{
    return linkSession != nullptr ? linkSession->numPeers() : 0;
}

void VeldoAudioProcessor::syncLinkTempo()
{
    if (linkSession == nullptr || !abletonLinkEnabled.load() || !isStandaloneWrapper())
        return;

    auto* bpmParameter = parameterTree.getParameter ("seq_bpm");
    if (bpmParameter == nullptr)
        return;

    const double bpm = veldo::readRaw (seqBpmRaw, 120.0f);
    // A positive result is a tempo to take over; anything else leaves the parameter alone.
    const double adopted = veldo::exchangeLinkTempo (*linkSession, linkGraceTicks, lastSyncedBpm, bpm);
    if (adopted > 0.0)
    {
        bpmParameter->setValueNotifyingHost (bpmParameter->convertTo0to1 ((float) adopted));
        // The parameter may round or limit what it was given, so its actual value is read back.
        // Remembering the adopted tempo instead could look like a local change at the next
        // exchange.
        lastSyncedBpm = veldo::readRaw (seqBpmRaw, (float) adopted);
    }
}

//==============================================================================
int VeldoAudioProcessor::countPatternLinkPeers() const
{
    const auto folder = veldo::PatternLink::linkFolder();
    // Each open link is counted by its port file, and this instance's own is taken off: 3 files
    // with the own link open give 2 peers. If the own file is not there, the count would be -1,
    // hence the limit at 0.
    int count = folder.isDirectory() ? folder.getNumberOfChildFiles (juce::File::findFiles, "*.port") : 0;
    if (isPatternLinkOpen())
        --count;
    return std::max (count, 0);
}

bool VeldoAudioProcessor::setPatternLinkEnabled (bool on)
{
    patternLinkEnabled.store (on);
    appliquerLien();
    writeMappingState();
    // True means that the link is in the state asked for, so switching on returns false when the
    // link could not be opened.
    return on == isPatternLinkOpen();
}

// Brings the link object in line with the switch: it is destroyed when off or during an offline
// render, and otherwise created once and opened if it is not open yet.
void VeldoAudioProcessor::appliquerLien()
{
    if (!patternLinkEnabled.load() || offlineRender)
    {
        patternLink.reset();
        return;
    }

    if (patternLink == nullptr)
    {
        // The callback is installed before open() is called further down, so no transport message
        // can arrive while it is missing.
        patternLink = std::make_unique<veldo::PatternLink>();

        // Runs on the link's thread: it only touches the sequencer's atomics
        // and the stop counter.
        patternLink->setPlayStopCallback ([this] (bool play, juce::int64 startNs)
            {
                // Song mode is left to followPatternLink(), because starting or stopping a song
                // involves more than the sequencer. The shared atomic flag is read since
                // currentSong belongs to the other thread.
                if (songModeShared.load() || isHostDriven())
                    return;

                if (play)
                {
                    sequencer.setScheduledStart (std::max<juce::int64> (startNs, 0));
                    sequencer.setPlaying (true);
                }
                else
                {
                    transportStopCount.fetch_add (1);
                    sequencer.setScheduledStart (0);
                    sequencer.setPlaying (false);
                } });
    }

    // A link that cannot bind now is retried at the next tick.
    if (!patternLink->isOpen() && patternLink->open())
        patternLinkBpm = veldo::readRaw (seqBpmRaw, 120.0f);
}

// Timer step that applies what the link received, in the order pattern, tempo, transport, and
// sends a local tempo change only when nothing came in.
void VeldoAudioProcessor::followPatternLink()
{
    if (patternLink == nullptr)
        return;

    bool received = false;

    const int pattern = patternLink->takeReceivedPattern();
    if (pattern >= 0)
    {
        received = true;
        if (!currentSong.on)
        {
            // The flag keeps selectPattern() from sending the received pattern back to the link.
            // In song mode the pattern is taken but not selected, since the song chooses its own.
            suppressPatternLinkSend = true;
            selectPattern (pattern);
            suppressPatternLinkSend = false;
        }
    }

    if (!patternLink->isOpen())
        return;

    const double tempo = patternLink->takeReceivedTempo();
    if (tempo > 0.0)
    {
        received = true;
        setParameterValue (parameterTree, "seq_bpm", (float) tempo);
        // The value is read back after the parameter has rounded or limited it, so the comparison
        // at the end does not mistake a received tempo for a local change.
        patternLinkBpm = veldo::readRaw (seqBpmRaw, (float) tempo);
    }

    const int transport = patternLink->takeReceivedTransport();
    // A negative value means that no transport message is waiting; 1 is play and any other value
    // is stop. Under a host the message is used up without effect.
    if (transport >= 0)
    {
        received = true;
        const bool play = transport == 1;

        if (!isHostDriven())
        {
            if (!currentSong.on)
            {
                if (play)
                {
                    // The link's thread has started the transport already.
                    if (veldo::readRaw (seqOnRaw, 0.0f) < 0.5f)
                        setParameterValue (parameterTree, "seq_on", 1.0f);
                }
                else
                {
                    transportStopCount.fetch_add (1);
                    sequencer.setScheduledStart (0);
                    sequencer.setPlaying (false);
                }
            }
            else if (play)
            {
                // The link's callback skips song mode, so the start time is handed over here,
                // again before playback begins. A song already playing is not restarted.
                if (!songPlaying)
                {
                    sequencer.setScheduledStart (std::max<juce::int64> (patternLink->getReceivedStartTime(), 0));
                    startSongAtCursor();
                }
            }
            else
            {
                stopSongPlayback();
            }
        }
    }

    if (!received && patternLinkEnabled.load())
    {
        // Both sides of the comparison come from the same raw parameter, so an exact test is
        // enough: a change from 120 to 128 is sent once and then remembered.
        const float bpm = veldo::readRaw (seqBpmRaw, 120.0f);
        if (bpm != patternLinkBpm)
        {
            patternLink->sendTempo (bpm);
            patternLinkBpm = bpm;
        }
    }
}
