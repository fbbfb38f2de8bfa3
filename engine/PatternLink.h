#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace veldo
{

/** The local link between running instances on one computer: a pattern
    change, a transport start or stop and a tempo change made in one instance
    reach all the others as small text datagrams over UDP on 127.0.0.1.

    Each open link binds a socket to a free loopback port and announces it by a
    port file "1-<instance id>.port" in linkFolder(); a sender lists that folder
    to find its peers. The thread "VELDO link" receives datagrams and stores
    what arrived in atomics that the processor's timer takes; a PLAY or STOP is
    also reported at once through the play/stop callback.

    Datagrams are "TALVEXLINK 1 <command> <argument> <instance id>" with the
    commands "PAT", "PLAY", "STOP" and "BPM". Peers are untrusted: datagrams
    from anywhere but 127.0.0.1, malformed, foreign-version and own datagrams
    are dropped, pattern indices are clamped, and nothing received ever
    becomes a path.

    Threads: everything here runs on the message thread except run() (the link
    thread) and the play/stop callback, which the link thread calls. */
class PatternLink : public juce::Thread
{
public:
    /** Called on the link thread for every PLAY (true) or STOP (false), with
        the start time in host-clock nanoseconds (0 = at once). */
    using PlayStopCallback = std::function<void (bool play, juce::int64 startNanoseconds)>;

    /** Highest pattern index a "PAT" datagram can select; larger ones are
        clamped to it. */
    static constexpr int maxPatternIndex = 127;
    /** The longest datagram read; longer ones are cut there. */
    static constexpr int maxDatagramBytes = 255;
    /** How long the link thread waits for a datagram before it looks at its
        exit flag again, in milliseconds. */
    static constexpr int receiveWaitMs = 100;
    /** How long close() waits for the link thread, in milliseconds. */
    static constexpr int stopTimeoutMs = 1000;

    /** Closed: no socket, port 0, nothing received. */
    PatternLink();
    /** Closes the link (thread stopped, port file deleted). */
    ~PatternLink() override;

    /** Sets the function told of every received PLAY and STOP. Only while the
        link is closed: the link thread reads it without a lock. Message thread. */
    void setPlayStopCallback (PlayStopCallback callback);

    /** Opens the link: binds a socket to a free port on 127.0.0.1, draws a new
        instance id, writes the port file (creating the link folder) and starts
        the link thread. True at once when already open; false, with the link
        left closed, when no socket could be bound. Message thread. */
    bool open();

    /** Stops the link thread (waiting up to stopTimeoutMs), deletes the socket
        and the port file; port 0. Nothing when closed. Message thread. */
    void close();

    /** True while a socket is bound (port above 0). Message thread. */
    bool isOpen() const noexcept { return port > 0; }
    /** The bound loopback port, 0 while closed. Message thread. */
    int getPort() const noexcept { return port; }
    /** Lowercase hexadecimal id drawn at the last open; empty before. */
    const juce::String& getInstanceId() const noexcept { return instanceId; }
    /** This link's port file (it exists while the link is open). */
    const juce::File& getPortFile() const noexcept { return portFile; }
    /** Datagrams built since construction (one per send while open). */
    int getSentCount() const noexcept { return sentCount; }

    /** Sends "TALVEXLINK 1 <command> <argument> <instance id>" to every peer
        listed in the link folder and returns how many it was written to; 0
        when closed. Port files whose name is not a positive number followed
        by "-" are deleted on the way; port files holding no valid port are
        skipped. Message thread. */
    int send (const juce::String& command, const juce::String& argument);
    /** send ("PAT", index). Message thread. */
    int sendPattern (int index);
    /** send ("PLAY", startNs, or "0" unless startNs > 0) or send ("STOP", "0").
        Message thread. */
    int sendTransport (bool play, juce::int64 startNs);
    /** send ("BPM", bpm with two decimals); nothing (0) for a tempo that is
        not a finite number. Message thread. */
    int sendTempo (double bpm);

    /** The received pattern 0..maxPatternIndex, or -1 when none arrived since
        the last take. Message thread. */
    int takeReceivedPattern() noexcept { return receivedPattern.exchange (-1); }
    /** The received transport, 1 PLAY or 0 STOP, or -1 when none arrived since
        the last take. Message thread. */
    int takeReceivedTransport() noexcept { return receivedTransport.exchange (-1); }
    /** The start time (host-clock nanoseconds, 0 = at once) of the last
        received transport; read it after taking the transport. */
    juce::int64 getReceivedStartTime() const noexcept { return receivedStartTime.load(); }
    /** The received tempo in BPM (above 0), or -1.0 when none arrived since
        the last take. Message thread. */
    double takeReceivedTempo() noexcept { return receivedTempo.exchange (-1.0); }

    /** The folder of the port files: the user application data folder /
        "Application Support" / "Talvex Audio" / "Link". */
    static juce::File linkFolder();

    /** Takes one received datagram of size bytes (read from senderAddress):
        checks it, stores what it carries and calls the play/stop callback for
        PLAY and STOP. The link thread calls it for every datagram read; it is
        public so that the checks can be driven without a network. */
    void handleDatagram (const char* data, int size, const juce::String& senderAddress);

    /** The link thread: waits up to receiveWaitMs at a time for a datagram and
        hands each one to handleDatagram, until it is asked to exit. */
    void run() override;

private:
    PlayStopCallback playStopCallback;
    std::unique_ptr<juce::DatagramSocket> socket;
    int port = 0;
    juce::String instanceId;
    juce::File portFile;
    std::atomic<int> receivedPattern { -1 };
    std::atomic<int> receivedTransport { -1 };
    std::atomic<juce::int64> receivedStartTime { 0 };
    std::atomic<double> receivedTempo { -1.0 };
    int sentCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternLink)
};

} // namespace veldo
