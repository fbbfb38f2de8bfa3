// The pattern link: loopback datagrams between the instances running on one
// computer, found through port files in a shared folder.
//
// Everything a peer sends or leaves in the folder is untrusted. Datagrams are
// parsed as plain ASCII bytes (no text decoding, no paths), numbers are read
// strictly and saturate instead of overflowing, and the folder is only ever
// read through regular files of a few bytes, so a peer cannot stall the
// message thread with a pipe or a huge file.

#include "engine/PatternLink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#if JUCE_WINDOWS
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace veldo
{

namespace
{
constexpr std::string_view magicWord = "TALVEXLINK";
constexpr std::int64_t protocolVersion = 1;
constexpr const char* loopbackAddress = "127.0.0.1";
constexpr const char* portFileSuffix = ".port";
constexpr int fieldCount = 5;
constexpr juce::int64 maxPortFileBytes = 64;

/** The first five space-separated fields of a datagram, and how many fields
    it has in all. Runs of spaces count as one separator. */
struct Fields
{
    std::string_view field[fieldCount];
    int count = 0;
};

Fields splitFields (std::string_view text)
{
    Fields fields;
    std::size_t start = 0;

    while (start < text.size())
    {
        if (text[start] == ' ')
        {
            ++start;
            continue;
        }

        auto end = text.find (' ', start);
        if (end == std::string_view::npos)
            end = text.size();

        if (fields.count < fieldCount)
            fields.field[fields.count] = text.substr (start, end - start);

        ++fields.count;
        start = end;
    }

    return fields;
}

/** A decimal integer with an optional leading '-' and nothing else; values
    beyond the 64-bit range saturate. */
bool parseInteger (std::string_view text, std::int64_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix (1);

    if (text.empty())
        return false;

    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;

    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;

        const int digit = c - '0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }

    value = negative ? -magnitude : magnitude;
    return true;
}

/** A finite decimal number, read without regard to the C locale. */
bool parseTempo (std::string_view text, double& value)
{
    double parsed = 0.0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, parsed);

    if (result.ec != std::errc() || result.ptr != end || !std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

std::filesystem::path toPath (const juce::File& file)
{
#if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}

/** Port files are named "<version>-<instance id>.port" with a positive
    version number; anything else in the folder under that suffix is stale. */
bool hasVersionPrefix (const juce::String& nameWithoutExtension)
{
    const int dash = nameWithoutExtension.indexOfChar ('-');
    if (dash <= 0)
        return false;

    const auto version = nameWithoutExtension.substring (0, dash);
    return version.containsOnly ("0123456789") && version.containsAnyOf ("123456789");
}

/** The port a peer's file announces, or 0 when it holds no port 1..65535 or
    is not a small regular file. */
int readPeerPort (const juce::File& file)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status (toPath (file), error);
    if (error || status.type() != std::filesystem::file_type::regular || file.getSize() > maxPortFileBytes)
        return 0;

    const auto text = file.loadFileAsString().trim();
    std::int64_t value = 0;
    if (!parseInteger (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), value))
        return 0;

    return value >= 1 && value <= 65535 ? (int) value : 0;
}

/** Interrupts a read waiting on the socket without touching the socket
    object's own fields, which the link thread may be reading. */
void wakeReader (juce::DatagramSocket& socket)
{
    const int handle = socket.getRawSocketHandle();
    if (handle < 0)
        return;

#if JUCE_WINDOWS
    ::shutdown ((SOCKET) handle, SD_BOTH);
#else
    ::shutdown (handle, SHUT_RDWR);
#endif
}
} // namespace

PatternLink::PatternLink() : juce::Thread ("VELDO link") { }

PatternLink::~PatternLink()
{
    close();
}

void PatternLink::setPlayStopCallback (PlayStopCallback callback)
{
    jassert (!isOpen());
    if (!isOpen())
        playStopCallback = std::move (callback);
}

bool PatternLink::open()
{
    if (isOpen())
        return true;

    auto candidate = std::make_unique<juce::DatagramSocket> (false);
    if (!candidate->bindToPort (0, loopbackAddress) || candidate->getBoundPort() <= 0)
        return false;

    socket = std::move (candidate);
    port = socket->getBoundPort();
    instanceId = juce::String::toHexString ((juce::uint64) juce::Random::getSystemRandom().nextInt64());

    // A link whose file cannot be written still receives from peers that know
    // its port; it simply stays unlisted.
    const auto folder = linkFolder();
    folder.createDirectory();
    portFile = folder.getChildFile ("1-" + instanceId + portFileSuffix);
    portFile.replaceWithText (juce::String (port), false, false, "\r\n");

    startThread();
    return true;
}

void PatternLink::close()
{
    if (!isOpen())
        return;

    signalThreadShouldExit();
    wakeReader (*socket);
    stopThread (stopTimeoutMs);

    socket.reset();
    portFile.deleteFile();
    port = 0;
}

int PatternLink::send (const juce::String& command, const juce::String& argument)
{
    if (!isOpen())
        return 0;

    const auto datagram = juce::String (magicWord.data()) + " " + juce::String (protocolVersion) + " "
        + command + " " + argument + " " + instanceId;
    const auto* bytes = datagram.toRawUTF8();
    const int size = (int) datagram.getNumBytesAsUTF8();
    ++sentCount;

    int written = 0;

    for (const auto& file : linkFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + portFileSuffix))
    {
        if (file == portFile || !file.getFileName().endsWith (portFileSuffix))
            continue;

        if (!hasVersionPrefix (file.getFileNameWithoutExtension()))
        {
            file.deleteFile();
            continue;
        }

        const int peerPort = readPeerPort (file);
        if (peerPort <= 0 || peerPort == port)
            continue;

        // A peer gone without removing its file swallows the datagram; only a
        // failed write is left uncounted.
        if (socket->write (loopbackAddress, peerPort, bytes, size) == size)
            ++written;
    }

    return written;
}

int PatternLink::sendPattern (int index)
{
    return send ("PAT", juce::String (index));
}

int PatternLink::sendTransport (bool play, juce::int64 startNs)
{
    if (play)
        return send ("PLAY", startNs > 0 ? juce::String (startNs) : juce::String ("0"));

    return send ("STOP", "0");
}

int PatternLink::sendTempo (double bpm)
{
    if (!std::isfinite (bpm))
        return 0;

    return send ("BPM", juce::String (bpm, 2));
}

juce::File PatternLink::linkFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Talvex Audio")
        .getChildFile ("Link");
}

void PatternLink::handleDatagram (const char* data, int size, const juce::String& senderAddress)
{
    if (data == nullptr || size <= 0 || senderAddress != loopbackAddress)
        return;

    // The datagram is text up to its first zero byte.
    const auto* end = data + std::min (size, maxDatagramBytes);
    const auto fields = splitFields (std::string_view (data, (std::size_t) (std::find (data, end, '\0') - data)));

    std::int64_t version = 0;
    if (fields.count < fieldCount || fields.field[0] != magicWord
        || !parseInteger (fields.field[1], version) || version != protocolVersion
        || fields.field[4] == std::string_view (instanceId.toRawUTF8(), instanceId.getNumBytesAsUTF8()))
        return;

    const auto command = fields.field[2];
    const auto argument = fields.field[3];

    if (command == "PAT")
    {
        std::int64_t index = 0;
        if (parseInteger (argument, index) && index >= 0)
            receivedPattern.store ((int) std::min<std::int64_t> (index, maxPatternIndex));
    }
    else if (command == "PLAY" || command == "STOP")
    {
        const bool play = command == "PLAY";
        std::int64_t start = 0;

        if (play)
        {
            if (!parseInteger (argument, start))
                return;

            start = std::max<std::int64_t> (start, 0);
        }

        // The start time goes first: whoever takes the transport reads it next.
        receivedStartTime.store (start);
        receivedTransport.store (play ? 1 : 0);

        if (playStopCallback)
            playStopCallback (play, start);
    }
    else if (command == "BPM")
    {
        double tempo = 0.0;
        if (parseTempo (argument, tempo) && tempo > 0.0)
            receivedTempo.store (tempo);
    }
}

void PatternLink::run()
{
    char buffer[maxDatagramBytes + 1];

    while (!threadShouldExit())
    {
        const int ready = socket->waitUntilReady (true, receiveWaitMs);

        if (ready < 0)
        {
            // A socket in error would otherwise spin this loop.
            wait (receiveWaitMs);
            continue;
        }

        if (ready == 0 || threadShouldExit())
            continue;

        juce::String sender;
        int senderPort = 0;
        const int bytesRead = socket->read (buffer, maxDatagramBytes, false, sender, senderPort);
        if (bytesRead <= 0)
            continue;

        buffer[bytesRead] = '\0';
        handleDatagram (buffer, bytesRead, sender);
    }
}

} // namespace veldo
