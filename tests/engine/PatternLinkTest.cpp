// The pattern link over the loopback interface only: real links and raw
// sockets bound to 127.0.0.1 in the temporary HOME's link folder. Every wait
// is for a datagram and gives up after a generous time-out.

#include <gtest/gtest.h>

#include "engine/PatternLink.h"
#include "support/TempHome.h"

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace veldo;
using veldo::test::TempHomeTest;

namespace
{
// The two constants multiply to the time limit: 500 steps of 10 ms are 5000 ms. RawPeer::receive
// uses the same product as one socket time-out, so a change to either moves both limits.
constexpr int waitStepMs = 10;
constexpr int waitSteps = 500; // 5 s

/** Polls until the condition holds or the time-out runs out. */
template <typename Condition>
bool waitUntil (Condition condition)
{
    // The condition is tested before each sleep, so one that already holds costs no wait. It runs
    // again and again until it succeeds, which lets callers pass a condition that takes a value:
    // the loop stops at the first hit and does not take twice.
    for (int step = 0; step < waitSteps; ++step)
    {
        if (condition())
            return true;

        juce::Thread::sleep (waitStepMs);
    }

    // One more test after the last sleep, so that something arriving in the final 10 ms still
    // counts.
    return condition();
}

/** A bare loopback socket standing in for another instance. */
struct RawPeer
{
    RawPeer()
    {
        // Port 0 lets the system pick a free port, which keeps test runs from colliding on a fixed
        // number. The port is known only after the bind and has to be read back. From here on the
        // system queues datagrams, so a test may send first and call receive() later.
        socket.bindToPort (0, "127.0.0.1");
        port = socket.getBoundPort();
    }

    /** Writes a port file of this name holding this socket's port. */
    void announce (const juce::String& fileName) const
    {
        // A peer may announce itself before any link was opened, as the test of the sent fields
        // does, so the folder is created here instead of being expected.
        PatternLink::linkFolder().createDirectory();
        PatternLink::linkFolder().getChildFile (fileName).replaceWithText (juce::String (port));
    }

    /** The next datagram, or an empty text when none came within 5 s. */
    juce::String receive()
    {
        // The wait answers 1 when a datagram is ready, 0 on a time-out and -1 on an error. Both
        // failures give an empty text, so the caller's comparison fails instead of the test
        // hanging.
        if (socket.waitUntilReady (true, waitSteps * waitStepMs) != 1)
            return {};

        char buffer[512];
        juce::String sender;
        int senderPort = 0;
        // The false makes the read return with what one datagram brought instead of waiting until
        // all 512 bytes are filled. The sender's address and port must be passed but are not used.
        const int size = socket.read (buffer, (int) sizeof (buffer), false, sender, senderPort);
        // The buffer holds no closing zero, so the text is built from the size that was read.
        return size > 0 ? juce::String::fromUTF8 (buffer, size) : juce::String();
    }

    void sendTo (int toPort, const juce::String& text)
    {
        socket.write ("127.0.0.1", toPort, text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }

    juce::DatagramSocket socket { false };
    int port = 0;
};

/** Everything a link has received, each taken once. */
struct Received
{
    // These defaults equal what a link reports when nothing has arrived. Zero could not serve as
    // the mark, because 0 is a valid pattern and a transport of 0 means stop.
    int pattern = -1;
    int transport = -1;
    juce::int64 start = 0;
    double tempo = -1.0;

    static Received takeFrom (PatternLink& link)
    {
        // Taking empties the link's slots, so calling this and ignoring the result also resets a
        // link between cases. The start time is only read, not taken, and can outlive the
        // transport it came with.
        Received r;
        r.pattern = link.takeReceivedPattern();
        r.transport = link.takeReceivedTransport();
        r.start = link.getReceivedStartTime();
        r.tempo = link.takeReceivedTempo();
        return r;
    }
};

using PatternLinkTest = TempHomeTest;
} // namespace

TEST_F (PatternLinkTest, OpenAnnouncesThePortInAFileNamedByTheInstanceIdAndCloseRemovesIt)
{
    // The path is spelled out rather than derived from linkFolder(), so that a changed folder
    // fails here. Instances find each other only if they agree on it.
    const auto expectedFolder = home.getChildFile (".config/Application Support/Talvex Audio/Link");
    EXPECT_EQ (PatternLink::linkFolder(), expectedFolder);

    PatternLink link;
    EXPECT_EQ (link.getThreadName(), "VELDO link");
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (link.getPort(), 0);
    // A link that was not opened answers with its "nothing received" marks, and a send reaches
    // nobody: it returns 0 and is not counted.
    EXPECT_EQ (link.takeReceivedPattern(), -1);
    EXPECT_EQ (link.takeReceivedTransport(), -1);
    EXPECT_EQ (link.getReceivedStartTime(), 0);
    EXPECT_EQ (link.takeReceivedTempo(), -1.0);
    EXPECT_EQ (link.sendPattern (3), 0);
    EXPECT_EQ (link.getSentCount(), 0);

    ASSERT_TRUE (link.open());
    EXPECT_TRUE (link.isOpen());
    EXPECT_GT (link.getPort(), 0);
    EXPECT_TRUE (link.isThreadRunning());

    const auto id = link.getInstanceId();
    ASSERT_TRUE (id.isNotEmpty());
    // The id is lower-case hexadecimal without leading zeros, a lone "0" being the exception. So
    // "1f" passes, while "01f" and "1F" fail.
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
    EXPECT_TRUE (id == "0" || !id.startsWith ("0")) << id;

    // An id of 3fa gives the file 1-3fa.port. Its content is the bare decimal port with no line
    // end, as the whole text is compared.
    const auto file = expectedFolder.getChildFile ("1-" + id + ".port");
    EXPECT_EQ (link.getPortFile(), file);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), juce::String (link.getPort()));

    // Opening an open link keeps it as it is.
    const int port = link.getPort();
    EXPECT_TRUE (link.open());
    EXPECT_EQ (link.getPort(), port);
    EXPECT_EQ (link.getInstanceId(), id);

    link.close();
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (link.getPort(), 0);
    EXPECT_FALSE (link.isThreadRunning());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (link.sendTempo (120.0), 0);
    // Closing a link that is already closed must do no harm; the reopen below shows that it can
    // still be used.
    link.close();

    // A reopened link is a new instance with a new file.
    ASSERT_TRUE (link.open());
    // The id belongs to one opening, not to the object. Code that keeps an id or a port file path
    // has to ask for it again after close and open.
    EXPECT_NE (link.getInstanceId(), id);
    EXPECT_TRUE (link.getPortFile().existsAsFile());
    EXPECT_TRUE (link.isThreadRunning());
}

TEST_F (PatternLinkTest, TwoInstancesFollowEachOtherAndIgnoreTheirOwnDatagrams)
{
    // The callback writes these on the link's thread while the test thread reads them, hence the
    // atomics. They are declared before the links and so destroyed after them. The start begins at
    // -1, a value that no send below produces.
    std::atomic<int> plays { 0 }, stops { 0 };
    std::atomic<juce::int64> callbackStart { -1 };
    std::atomic<bool> calledOnLinkThread { false };

    PatternLink first, second;
    second.setPlayStopCallback ([&] (bool play, juce::int64 startNs)
        {
            // The counter is raised last on purpose. The test waits for plays to reach 1, and by
            // then the start time and the thread check are already stored; raised earlier, it
            // would let the test read old values.
            callbackStart = startNs;
            calledOnLinkThread = juce::Thread::getCurrentThread() == &second;
            ++(play ? plays : stops); });

    // Both links must be open before the first send, because a send reaches the instances whose
    // port files lie in the folder at that moment.
    ASSERT_TRUE (first.open());
    ASSERT_TRUE (second.open());

    // The sender lists its own file too but writes only to the other one.
    EXPECT_EQ (first.sendPattern (5), 1);
    int pattern = -1;
    // The value is kept from inside the condition, since the successful take has already emptied
    // the slot and a second take would return -1.
    ASSERT_TRUE (waitUntil ([&]
        { return (pattern = second.takeReceivedPattern()) != -1; }));
    EXPECT_EQ (pattern, 5);

    // The tempo goes out before the transport so that the one wait for PLAY covers both: the
    // receiver handles the datagrams of its socket in turn.
    EXPECT_EQ (first.sendTempo (133.5), 1);
    EXPECT_EQ (first.sendTransport (true, 123456789012), 1);
    ASSERT_TRUE (waitUntil ([&]
        { return plays.load() == 1; }));
    EXPECT_EQ (callbackStart.load(), 123456789012);
    EXPECT_TRUE (calledOnLinkThread.load());
    // Being called back does not use up the transport; it can still be taken afterwards. There is
    // no wait here, so the check relies on the link storing transport and start time before it
    // calls back.
    EXPECT_EQ (second.takeReceivedTransport(), 1);
    EXPECT_EQ (second.getReceivedStartTime(), 123456789012);
    // An exact comparison is fine here: the tempo travels as "133.50", and 133.5 has an exact
    // binary form.
    EXPECT_EQ (second.takeReceivedTempo(), 133.5);
    EXPECT_EQ (first.getSentCount(), 3);

    EXPECT_EQ (second.sendTransport (false, 0), 1);
    int transport = -1;
    ASSERT_TRUE (waitUntil ([&]
        { return (transport = first.takeReceivedTransport()) != -1; }));
    EXPECT_EQ (transport, 0);
    EXPECT_EQ (first.getReceivedStartTime(), 0);
    // The callback belongs to the second link, which sent this stop, so a count above 0 would mean
    // that it had heard itself. The first link has no callback and must cope without one.
    EXPECT_EQ (stops.load(), 0);

    // A datagram carrying the receiver's own id is dropped; the one after it,
    // read from the same socket later, shows that the first was handled.
    RawPeer raw;
    raw.sendTo (first.getPort(), "TALVEXLINK 1 PAT 9 " + first.getInstanceId());
    raw.sendTo (first.getPort(), "TALVEXLINK 1 BPM 99.00 " + second.getInstanceId());
    double tempo = -1.0;
    ASSERT_TRUE (waitUntil ([&]
        { return (tempo = first.takeReceivedTempo()) > 0.0; }));
    EXPECT_EQ (tempo, 99.0);
    EXPECT_EQ (first.takeReceivedPattern(), -1);
    EXPECT_EQ (second.takeReceivedPattern(), -1);
}

TEST_F (PatternLinkTest, SentDatagramsCarryTheFiveFieldsInOrder)
{
    // The raw peer receives what the link would send to another instance, so the test can compare
    // the text on the wire rather than its effect.
    RawPeer peer;
    peer.announce ("1-feed.port");

    PatternLink link;
    ASSERT_TRUE (link.open());
    const auto id = link.getInstanceId();

    // The expected text stops after the space that follows the argument, because the id, the fifth
    // field, is known only once the link is open and is appended in the loop.
    struct Case
    {
        std::function<int (PatternLink&)> send;
        const char* expected;
    };

    // The cases fix how arguments are written. A start time below zero is sent as 0, so -3 gives
    // "PLAY 0"; STOP carries 0 whatever start it was given, here 77; a tempo has two decimals, so
    // 133.5 becomes "133.50".
    const std::vector<Case> cases {
        { [] (PatternLink& l)
            { return l.sendPattern (5); },
            "TALVEXLINK 1 PAT 5 " },
        { [] (PatternLink& l)
            { return l.sendPattern (127); },
            "TALVEXLINK 1 PAT 127 " },
        { [] (PatternLink& l)
            { return l.sendTransport (true, 0); },
            "TALVEXLINK 1 PLAY 0 " },
        { [] (PatternLink& l)
            { return l.sendTransport (true, -3); },
            "TALVEXLINK 1 PLAY 0 " },
        { [] (PatternLink& l)
            { return l.sendTransport (true, 1234567890123); },
            "TALVEXLINK 1 PLAY 1234567890123 " },
        { [] (PatternLink& l)
            { return l.sendTransport (false, 77); },
            "TALVEXLINK 1 STOP 0 " },
        { [] (PatternLink& l)
            { return l.sendTempo (120.0); },
            "TALVEXLINK 1 BPM 120.00 " },
        { [] (PatternLink& l)
            { return l.sendTempo (133.5); },
            "TALVEXLINK 1 BPM 133.50 " },
        { [] (PatternLink& l)
            { return l.send ("PAT", "12"); },
            "TALVEXLINK 1 PAT 12 " },
    };

    int sent = 0;
    for (const auto& c : cases)
    {
        // The result is the number of peers written to. It is 1 although the folder holds two port
        // files, because the link leaves out its own. Reading the peer after each send ties a
        // wrong text to its case.
        EXPECT_EQ (c.send (link), 1) << c.expected;
        EXPECT_EQ (link.getSentCount(), ++sent);
        EXPECT_EQ (peer.receive(), juce::String (c.expected) + id);
    }

    // A tempo that is not a number is never put on the wire.
    EXPECT_EQ (link.sendTempo (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (link.sendTempo (std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ (link.getSentCount(), sent);
}

TEST_F (PatternLinkTest, SendDeletesStalePortFilesAndSkipsFilesWithoutAValidPort)
{
    RawPeer peer, futurePeer;
    peer.announce ("1-feed.port");
    futurePeer.announce ("2-future.port"); // a later protocol's instance is still a peer

    PatternLink link;
    ASSERT_TRUE (link.open());
    const auto folder = PatternLink::linkFolder();

    // Named like no port file: deleted by the next send, even when they hold
    // a live port.
    const std::vector<juce::String> stale { "old.port", "0-dead.port", "-x.port", "5.port", "x1-abc.port", "00-zero.port", ".port" };
    // Each name lacks part of the pattern "number above zero, dash, id": "old" and "5" have no
    // dash, "-x" has no number, "0-dead" and "00-zero" have zero, and "x1-abc" starts with a
    // letter. All hold the live port, so reading one instead of deleting it could show up as an
    // extra send.
    for (const auto& name : stale)
        folder.getChildFile (name).replaceWithText (juce::String (peer.port));

    // Well named but holding no usable port: kept and skipped.
    const std::vector<std::pair<juce::String, juce::String>> unusable {
        { "1-big.port", "70000" },
        { "1-negative.port", "-5" },
        { "1-zero.port", "0" },
        { "1-text.port", "abc" },
        { "1-trailing.port", juce::String (peer.port) + "x" },
        { "1-overflow.port", "99999999999999999999999" },
        { "1-empty.port", "" },
        { "1-self.port", juce::String (link.getPort()) },
        { "1-long.port", juce::String (peer.port) + juce::String::repeatedString (" ", 100) },
    };
    // A port must lie in 1 to 65535 and be the whole text, so neither "70000" nor a port followed
    // by "x" counts, and an overflowing number must not wrap into range. "1-self" shows that a
    // link knows itself by its port, not just by its file name. "1-long" would trim to a live
    // port, so its length is what rules it out.
    for (const auto& [name, content] : unusable)
        folder.getChildFile (name).replaceWithText (content);

    // Not a regular file of its own: a link to a live port file is not read.
    const auto target = home.getChildFile ("elsewhere.txt");
    target.replaceWithText (juce::String (peer.port));
    // The target holds a live port, so following the link could reach a peer once more. The
    // assertion stops the test if the symbolic link cannot be made, since the later checks would
    // then prove nothing.
    ASSERT_TRUE (target.createSymbolicLink (folder.getChildFile ("1-alias.port"), true));

    // Other names and folders are left alone.
    folder.getChildFile ("notes.txt").replaceWithText ("keep");
    // This name matches no port file either, but it is a directory, and the clean-up may remove
    // only files.
    folder.getChildFile ("folder.port").createDirectory();

    // Trimmed content is read: the file written with a line end still counts.
    folder.getChildFile ("1-feed.port").replaceWithText (" " + juce::String (peer.port) + "\r\n");

    // The two are the peer in "1-feed.port" and the one in "2-future.port". Any other entry that
    // was read as a peer would raise the number.
    EXPECT_EQ (link.sendPattern (4), 2);
    EXPECT_EQ (peer.receive(), "TALVEXLINK 1 PAT 4 " + link.getInstanceId());
    EXPECT_EQ (futurePeer.receive(), "TALVEXLINK 1 PAT 4 " + link.getInstanceId());

    for (const auto& name : stale)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    for (const auto& [name, content] : unusable)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (folder.getChildFile ("1-alias.port").isSymbolicLink());
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("folder.port").isDirectory());
    // The clean-up runs over the folder that also holds the sender's own file, which must survive
    // or other instances would lose sight of this link.
    EXPECT_TRUE (link.getPortFile().existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("1-feed.port").existsAsFile());
}

TEST_F (PatternLinkTest, ReceivedDatagramsAreCheckedAndTheirArgumentsHeldToRange)
{
    PatternLink link;
    // A plain vector is enough here: handleDatagram is called on the test thread and makes its
    // callback before it returns.
    std::vector<std::pair<bool, juce::int64>> calls;
    link.setPlayStopCallback ([&] (bool play, juce::int64 startNs)
        { calls.emplace_back (play, startNs); });
    // The link is opened only to get an instance id, which the case with the link's own id needs.
    ASSERT_TRUE (link.open());
    const auto ownId = link.getInstanceId();

    constexpr int none = -1;
    constexpr double noTempo = -1.0;
    // The 250 spaces bring a 23 byte message to 273 bytes, and a datagram that long is expected to
    // be dropped.
    const std::string padding (250, ' ');

    struct Case
    {
        // The text is a std::string because one case holds a zero byte after "PAT 9". It is built
        // with its full length of 24; as a C string it would end after 18 characters.
        std::string text;
        const char* sender;
        int pattern;
        int transport;
        juce::int64 start;
        double tempo;
    };

    const std::vector<Case> cases {
        { "TALVEXLINK 1 PAT 5 peer", "127.0.0.1", 5, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 0 peer", "127.0.0.1", 0, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 128 peer", "127.0.0.1", 127, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 99999999999999999999999 peer", "127.0.0.1", 127, none, 0, noTempo },
        { "TALVEXLINK 1 PAT -1 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 PAT five peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 6 peer and more", "127.0.0.1", 6, none, 0, noTempo },
        { "TALVEXLINK  1 PAT   7 peer", "127.0.0.1", 7, none, 0, noTempo },
        { "TALVEXLINK 01 PAT 8 peer", "127.0.0.1", 8, none, 0, noTempo },
        { "TALVEXLINK 1 PLAY 0 peer", "127.0.0.1", none, 1, 0, noTempo },
        { "TALVEXLINK 1 PLAY -5 peer", "127.0.0.1", none, 1, 0, noTempo },
        { "TALVEXLINK 1 PLAY 123456789012 peer", "127.0.0.1", none, 1, 123456789012, noTempo },
        { "TALVEXLINK 1 PLAY soon peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 STOP 0 peer", "127.0.0.1", none, 0, 0, noTempo },
        { "TALVEXLINK 1 STOP 55 peer", "127.0.0.1", none, 0, 0, noTempo },
        { "TALVEXLINK 1 BPM 133.50 peer", "127.0.0.1", none, none, 0, 133.5 },
        { "TALVEXLINK 1 BPM 0.00 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 BPM -120.00 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 BPM nan peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 BPM inf peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 BPM 120,00 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 2 PAT 5 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 5", "127.0.0.1", none, none, 0, noTempo },
        { "talvexlink 1 PAT 5 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 pat 5 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 JUMP 5 peer", "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 5 " + ownId.toStdString(), "127.0.0.1", none, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 5 peer", "192.168.1.20", none, none, 0, noTempo },
        { "TALVEXLINK 1 PAT 5 peer", "127.0.0.2", none, none, 0, noTempo },
        { std::string ("TALVEXLINK 1 PAT 9\0 peer", 24), "127.0.0.1", none, none, 0, noTempo },
        { padding + "TALVEXLINK 1 PAT 9 peer", "127.0.0.1", none, none, 0, noTempo },
        { "", "127.0.0.1", none, none, 0, noTempo },
    };

    for (const auto& c : cases)
    {
        // Both stores are emptied before each case, so a value left by the one before cannot pass
        // for a result of this one.
        calls.clear();
        Received::takeFrom (link);
        // The datagram is handed over directly instead of through a socket. That lets a case name
        // any sender address, and the result is there on return without a wait.
        link.handleDatagram (c.text.data(), (int) c.text.size(), c.sender);

        const auto got = Received::takeFrom (link);
        SCOPED_TRACE (c.text + " from " + c.sender);
        EXPECT_EQ (got.pattern, c.pattern);
        EXPECT_EQ (got.transport, c.transport);
        EXPECT_EQ (got.tempo, c.tempo);

        // The start time is compared only when a transport arrived, because taking does not reset
        // it. After the case with 123456789012 the link may still report that number, although
        // "PLAY soon" lists 0.
        if (c.transport != none)
        {
            EXPECT_EQ (got.start, c.start);
            ASSERT_EQ (calls.size(), 1u);
            EXPECT_EQ (calls[0].first, c.transport == 1);
            // The callback gets the start time already held to range, so PLAY -5 arrives as play
            // with 0.
            EXPECT_EQ (calls[0].second, c.start);
        }
        else
        {
            EXPECT_TRUE (calls.empty());
        }
    }

    // A newer value replaces one not taken yet; each is taken once.
    const std::string older = "TALVEXLINK 1 PAT 3 peer", newer = "TALVEXLINK 1 PAT 4 peer";
    link.handleDatagram (older.data(), (int) older.size(), "127.0.0.1");
    link.handleDatagram (newer.data(), (int) newer.size(), "127.0.0.1");
    EXPECT_EQ (link.takeReceivedPattern(), 4);
    EXPECT_EQ (link.takeReceivedPattern(), -1);
}
