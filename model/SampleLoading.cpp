// Reading sound files into mono samples, and finding sample files again.
//
// Design note. Sample files come from anywhere (drops, old projects, other
// computers), so nothing in a header is trusted. JUCE's WAV and AIFF readers
// take channel counts, sample sizes and chunk lengths as the header gives
// them, and their metadata parsers allocate whole chunk lengths, can loop
// forever on damaged list chunks and can read outside their buffers. So before
// such a file reaches its reader, its chunk list is walked here the way the
// reader will walk it:
//   - every format chunk must describe what the reader decodes safely: 1 to
//     256 channels of 8, 16, 24 or 32-bit integers or 32-bit floats;
//   - the metadata chunks, which a sample never needs, are renamed in the byte
//     stream the reader sees (PatchedInputStream), so that it skips them;
//   - a sample-rate field of 0 is rewritten as 48000 in the same stream, since
//     the readers refuse such a file although it is meant to play at 48000.
// Ogg Vorbis files go to their decoder unchanged; a FLAC file whose header
// claims more frames than its size can plausibly hold has that count hidden,
// so that the decoder counts the frames its data really holds.
//
// Whatever the format, the frames read are bounded by 60 seconds at the file's
// rate (at most 768 kHz) and by what the file's size can hold, and the
// channels are read in blocks and averaged straight into the one mono vector,
// so the memory used follows the sample that is kept, not the header.
#include "model/SampleLoading.h"

#include "model/FileNames.h"
#include "model/NoteNames.h"
#include "model/TextFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace veldo
{

namespace
{
using Int64 = juce::int64;

/** Frames read per block; with at most 256 channels a block is 8 MB. */
constexpr int kReadBlockFrames = 8192;

/** Upper bound on the frames that one byte of a FLAC or Ogg Vorbis file can
    decode to: a FLAC frame of 65536 constant samples still takes about 11
    bytes, and a Vorbis packet of at most 4096 frames at least 2. */
constexpr Int64 kMaxFramesPerCompressedByte = 8192;

/** Largest data length accepted from an RF64 header; keeps the reader's
    position arithmetic far from overflowing. */
constexpr Int64 kMaxRf64DataLength = (Int64) 1 << 60;

/** The chunk id that hidden metadata chunks get; no reader knows it. */
constexpr const char* kHiddenChunkId = "vlds";

//==============================================================================
/** Bytes to show in place of a file's own bytes at a given offset. */
struct BytePatch
{
    Int64 offset = 0;
    std::array<uint8_t, 10> bytes {};
    int size = 0;
};

/** A file stream that shows some of its bytes changed (see the design note). */
class PatchedInputStream final : public juce::InputStream
{
public:
    PatchedInputStream (std::unique_ptr<juce::InputStream> sourceToUse, std::vector<BytePatch> patchesToApply)
        : source (std::move (sourceToUse)), patches (std::move (patchesToApply))
    {
    }

    Int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    Int64 getPosition() override { return source->getPosition(); }
    bool setPosition (Int64 newPosition) override { return source->setPosition (newPosition); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const Int64 start = source->getPosition();
        const int bytesRead = source->read (destBuffer, maxBytesToRead);
        if (bytesRead <= 0 || start < 0)
            return bytesRead;

        auto* dest = static_cast<uint8_t*> (destBuffer);
        const Int64 end = start + bytesRead;
        for (const auto& patch : patches)
        {
            const Int64 from = std::max (start, patch.offset);
            const Int64 to = std::min (end, patch.offset + patch.size);
            for (Int64 i = from; i < to; ++i)
                dest[i - start] = patch.bytes[(size_t) (i - patch.offset)];
        }
        return bytesRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<BytePatch> patches;
};

BytePatch makePatch (Int64 offset, const uint8_t* bytes, int size)
{
    BytePatch patch;
    patch.offset = offset;
    patch.size = size;
    std::memcpy (patch.bytes.data(), bytes, (size_t) size);
    return patch;
}

BytePatch hideChunk (Int64 chunkStart)
{
    return makePatch (chunkStart, reinterpret_cast<const uint8_t*> (kHiddenChunkId), 4);
}

//==============================================================================
bool readAt (juce::InputStream& in, Int64 offset, uint8_t* dest, int size)
{
    return in.setPosition (offset) && in.read (dest, size) == size;
}

bool isId (const uint8_t* bytes, const char* id)
{
    return std::memcmp (bytes, id, 4) == 0;
}

bool isAnyId (const uint8_t* bytes, std::initializer_list<const char*> ids)
{
    return std::any_of (ids.begin(), ids.end(), [bytes] (const char* id)
        { return isId (bytes, id); });
}

uint32_t readLittle16 (const uint8_t* b) { return (uint32_t) b[0] | ((uint32_t) b[1] << 8); }
uint32_t readLittle32 (const uint8_t* b) { return readLittle16 (b) | (readLittle16 (b + 2) << 16); }
uint64_t readLittle64 (const uint8_t* b) { return (uint64_t) readLittle32 (b) | ((uint64_t) readLittle32 (b + 4) << 32); }
uint32_t readBig16 (const uint8_t* b) { return ((uint32_t) b[0] << 8) | (uint32_t) b[1]; }
uint32_t readBig32 (const uint8_t* b) { return (readBig16 (b) << 16) | readBig16 (b + 2); }
uint64_t readBig64 (const uint8_t* b) { return ((uint64_t) readBig32 (b) << 32) | (uint64_t) readBig32 (b + 4); }

bool isPcmSampleSize (uint32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool isChannelCountAllowed (uint32_t channels)
{
    return channels >= 1 && channels <= (uint32_t) kMaxSampleFileChannels;
}

/** What the walk over a WAV or AIFF header found. */
struct HeaderCheck
{
    bool safe = true; ///< false: the file must not reach the reader
    std::vector<BytePatch> patches; ///< what the reader is shown instead
    Int64 dataStart = 0; ///< where the frames start, as the header says
};

//==============================================================================
// WAV (RIFF and RF64). The walk follows WavAudioFormatReader's chunk loop.

bool checkWavFormatChunk (juce::InputStream& in, Int64 body, uint32_t length, HeaderCheck& check)
{
    uint8_t fmt[16];
    if (!readAt (in, body, fmt, 16))
        return false;

    const uint32_t format = readLittle16 (fmt);
    const uint32_t channels = readLittle16 (fmt + 2);
    const uint32_t rate = readLittle32 (fmt + 4);
    const uint32_t bits = readLittle16 (fmt + 14);

    bool isFloat = false;
    if (format == 3)
    {
        isFloat = true;
    }
    else if (format == 0xfffe) // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID starts with the format code
    {
        uint8_t extension[24];
        if (length < 40 || !readAt (in, body + 16, extension, 24))
            return false;
        const uint32_t subFormat = readLittle32 (extension + 8);
        if (subFormat != 1 && subFormat != 3)
            return false;
        isFloat = subFormat == 3;
    }
    else if (format != 1)
    {
        return false;
    }

    if (!isChannelCountAllowed (channels) || (isFloat ? bits != 32 : !isPcmSampleSize (bits)))
        return false;

    if (rate == 0)
    {
        const uint8_t fallback[4] = { 0x80, 0xbb, 0x00, 0x00 }; // 48000, little-endian
        check.patches.push_back (makePatch (body + 4, fallback, 4));
    }
    return true;
}

HeaderCheck checkWavHeader (juce::InputStream& in, Int64 fileSize)
{
    HeaderCheck check;
    uint8_t head[12];
    if (!readAt (in, 0, head, 12) || !isAnyId (head, { "RIFF", "RF64" }) || !isId (head + 8, "WAVE"))
        return check; // not a WAV file: the reader refuses it by itself

    const bool isRf64 = isId (head, "RF64");
    uint64_t end = (uint64_t) readLittle32 (head + 4) + 8;
    Int64 pos = 12;
    Int64 rf64DataLength = 0;

    if (isRf64)
    {
        uint8_t ds64[24];
        if (!readAt (in, 12, ds64, 8) || !isId (ds64, "ds64") || readLittle32 (ds64 + 4) < 28)
            return check; // the reader finds no chunks

        const uint32_t length = readLittle32 (ds64 + 4);
        if (!readAt (in, 20, ds64 + 8, 16))
        {
            check.safe = false;
            return check;
        }
        end = readLittle64 (ds64 + 8) + 8;
        rf64DataLength = (Int64) readLittle64 (ds64 + 16);
        if (rf64DataLength < 0 || rf64DataLength > kMaxRf64DataLength)
        {
            check.safe = false;
            return check;
        }
        pos = 20 + (Int64) length + (Int64) (length & 1);
    }

    while ((uint64_t) pos < end && pos + 8 <= fileSize)
    {
        uint8_t header[8];
        if (!readAt (in, pos, header, 8))
            break;

        const uint32_t length = readLittle32 (header + 4);
        const Int64 body = pos + 8;
        Int64 chunkEnd = body + (Int64) length + (Int64) (length & 1);

        if (isId (header, "fmt "))
        {
            if (!checkWavFormatChunk (in, body, length, check))
            {
                check.safe = false;
                return check;
            }
        }
        else if (isId (header, "data"))
        {
            if (isRf64 && rf64DataLength > 0)
                chunkEnd = body + rf64DataLength + (rf64DataLength & 1);
            check.dataStart = body;
        }
        else if (isAnyId (header, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" }))
        {
            // An empty chunk is harmless, and renamed it would end the walk.
            if (length > 0)
                check.patches.push_back (hideChunk (pos));
        }
        else if (chunkEnd <= body)
        {
            break; // the reader stops at an empty unknown chunk
        }

        pos = chunkEnd;
    }
    return check;
}

//==============================================================================
// AIFF and AIFF-C. The walk follows AiffAudioFormatReader's chunk loop.

bool checkAiffCommonChunk (juce::InputStream& in, Int64 body, uint32_t length, HeaderCheck& check)
{
    uint8_t comm[22];
    if (!readAt (in, body, comm, 18))
        return false;

    // The reader widens these 16-bit fields from signed values.
    const auto channels = (int16_t) readBig16 (comm);
    const auto bits = (int16_t) readBig16 (comm + 6);
    if (channels < 1 || !isChannelCountAllowed ((uint32_t) channels) || bits < 0 || !isPcmSampleSize ((uint32_t) bits))
        return false;

    // The rate is an 80-bit extended float: sign, 15-bit exponent, 64-bit mantissa.
    const uint8_t* rate = comm + 8;
    const bool negative = (rate[0] & 0x80) != 0;
    const uint32_t exponent = readBig16 (rate) & 0x7fff;
    const uint64_t mantissa = readBig64 (rate + 2);
    if (exponent == 0x7fff)
        return false; // infinite or not a number

    if (negative || mantissa == 0)
    {
        const uint8_t fallback[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 48000.0
        check.patches.push_back (makePatch (body + 8, fallback, 10));
    }

    if (length > 18)
    {
        if (!readAt (in, body + 18, comm + 18, 4))
            return false;
        const uint8_t* compression = comm + 18;
        if (isAnyId (compression, { "fl32", "FL32" }))
            return bits == 32;
        return isAnyId (compression, { "NONE", "twos", "sowt" });
    }
    return true;
}

HeaderCheck checkAiffHeader (juce::InputStream& in, Int64 fileSize)
{
    HeaderCheck check;
    uint8_t head[12];
    if (!readAt (in, 0, head, 12) || !isId (head, "FORM") || !isAnyId (head + 8, { "AIFF", "AIFC" }))
        return check; // not an AIFF file: the reader refuses it by itself

    const Int64 end = 8 + (Int64) (int32_t) readBig32 (head + 4);
    Int64 pos = 12;
    bool hasVersion = false, hasData = false, hasCommon = false;

    while (pos < end && pos + 8 <= fileSize)
    {
        uint8_t header[8];
        if (!readAt (in, pos, header, 8))
            break;

        const uint32_t length = readBig32 (header + 4);
        const Int64 body = pos + 8;
        const Int64 chunkEnd = body + (Int64) length;

        if (isId (header, "FVER"))
        {
            hasVersion = true;
            uint8_t version[4];
            if (!readAt (in, body, version, 4))
                break;
            const uint32_t v = readBig32 (version);
            if (v != 0 && v != 0xa2805140)
                break; // the reader stops here
        }
        else if (isId (header, "COMM"))
        {
            hasCommon = true;
            if (!checkAiffCommonChunk (in, body, length, check))
            {
                check.safe = false;
                return check;
            }
        }
        else if (isId (header, "SSND"))
        {
            hasData = true;
            uint8_t offsetBytes[4];
            if (!readAt (in, body, offsetBytes, 4))
                break;
            const auto offset = (int32_t) readBig32 (offsetBytes);
            if (offset < 0)
            {
                check.safe = false;
                return check;
            }
            check.dataStart = body + 8 + offset;
        }
        else
        {
            if (isAnyId (header, { "MARK", "COMT", "INST", "basc", "cate" }))
                check.patches.push_back (hideChunk (pos));

            // The reader leaves at an unknown chunk once it has what it needs.
            if (hasVersion && hasData && hasCommon)
                break;
        }

        pos = chunkEnd + (chunkEnd & 1);
    }
    return check;
}

//==============================================================================
// FLAC. The stream header's total frame count is taken as the sample's length
// and the decoder's output is padded with silence up to it, so a small file
// that claims hours would decode to the 60-second cap of silence. A count
// that the file's size cannot plausibly hold is hidden (shown as 0, "not
// known"): the reader then counts the frames the data really decodes to.

/** Fewest bytes per frame a real FLAC file spends on average; only long
    digital silence compresses further. */
constexpr Int64 kPlausibleFlacFramesPerByte = 8;

HeaderCheck checkFlacHeader (juce::InputStream& in, Int64 fileSize)
{
    HeaderCheck check;
    uint8_t head[26];
    // "fLaC", then the stream-info block (type 0, 34 bytes) first.
    if (!readAt (in, 0, head, 26) || !isId (head, "fLaC") || (head[4] & 0x7f) != 0
        || ((uint32_t) head[5] << 16 | (uint32_t) head[6] << 8 | (uint32_t) head[7]) != 34)
        return check;

    // Bytes 18..25: 20 bits of rate, 3 of channels, 5 of sample size, then
    // the 36-bit total frame count.
    const auto total = ((uint64_t) (head[21] & 0x0f) << 32) | (uint64_t) readBig32 (head + 22);
    if (total > (uint64_t) std::max<Int64> (0, fileSize) * (uint64_t) kPlausibleFlacFramesPerByte)
    {
        const uint8_t unknown[5] = { (uint8_t) (head[21] & 0xf0), 0, 0, 0, 0 };
        check.patches.push_back (makePatch (21, unknown, 5));
    }
    return check;
}

//==============================================================================
enum class HeaderKind
{
    wav,
    aiff,
    compressed
};

HeaderKind headerKindOf (juce::AudioFormat& format)
{
    if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
        return HeaderKind::wav;
    if (dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
        return HeaderKind::aiff;
    return HeaderKind::compressed;
}

struct OpenedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    Int64 frameLimit = 0; ///< most frames the file's size can hold
};

OpenedReader openReader (juce::AudioFormat& format, const juce::File& file, Int64 fileSize)
{
    OpenedReader opened;
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    if (stream == nullptr)
        return opened;

    const auto kind = headerKindOf (format);
    HeaderCheck check;
    if (kind == HeaderKind::wav)
        check = checkWavHeader (*stream, fileSize);
    else if (kind == HeaderKind::aiff)
        check = checkAiffHeader (*stream, fileSize);
    else if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
        check = checkFlacHeader (*stream, fileSize);

    if (!check.safe || !stream->setPosition (0))
        return opened;

    auto patched = std::make_unique<PatchedInputStream> (std::move (stream), std::move (check.patches));
    opened.reader.reset (format.createReaderFor (patched.release(), true));
    if (opened.reader == nullptr)
        return opened;

    if (kind == HeaderKind::compressed)
    {
        opened.frameLimit = fileSize * kMaxFramesPerCompressedByte;
    }
    else
    {
        const Int64 bytesPerFrame = std::max<Int64> (1, (Int64) opened.reader->numChannels * (Int64) opened.reader->bitsPerSample / 8);
        opened.frameLimit = std::max<Int64> (0, fileSize - check.dataStart) / bytesPerFrame;
    }
    return opened;
}
} // namespace

//==============================================================================
std::shared_ptr<SampleData> loadSampleData (const juce::File& file, juce::String& error)
{
    error.clear();
    const auto fileName = file.getFileName();
    if (!file.existsAsFile())
    {
        error = "MISSING FILE " + fileName;
        return nullptr;
    }
    if (!isRegularFile (file))
    {
        // A pipe or device named like a sample would block the read for ever.
        error = "UNREADABLE " + fileName;
        return nullptr;
    }

    const auto fail = [&error, &fileName] (const char* prefix)
    {
        error = prefix + fileName;
        return std::shared_ptr<SampleData>();
    };

    try
    {
        const Int64 fileSize = file.getSize();
        const Int64 modificationTime = file.getLastModificationTime().toMilliseconds();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // As the format manager does: every format that claims the extension
        // tries in turn.
        OpenedReader opened;
        for (int i = 0; i < formats.getNumKnownFormats() && opened.reader == nullptr; ++i)
            if (auto* format = formats.getKnownFormat (i); format->canHandleFile (file))
                opened = openReader (*format, file, fileSize);

        auto& reader = opened.reader;
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0
            || reader->numChannels > (unsigned int) kMaxSampleFileChannels)
            return fail ("UNREADABLE ");

        double rate = reader->sampleRate;
        if (!std::isfinite (rate) || rate > kMaxSampleFileRate)
            return fail ("UNREADABLE ");
        if (rate <= 0.0)
            rate = kFallbackSampleRate;

        const Int64 frames = std::min ({ (Int64) std::trunc (rate * kMaxSampleSeconds), reader->lengthInSamples, opened.frameLimit });
        if (frames < 1)
            return fail ("UNREADABLE ");

        auto data = std::make_shared<SampleData>();
        data->samples.resize ((size_t) frames);

        const int channels = (int) reader->numChannels;
        const int blockFrames = (int) std::min<Int64> (kReadBlockFrames, frames);
        std::vector<float> block ((size_t) channels * (size_t) blockFrames);
        std::vector<float*> channelData ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            channelData[(size_t) c] = block.data() + (size_t) c * (size_t) blockFrames;

        const double channelScale = 1.0 / channels;
        for (Int64 start = 0; start < frames; start += blockFrames)
        {
            const int count = (int) std::min<Int64> (blockFrames, frames - start);
            if (!reader->read (channelData.data(), channels, start, count))
                return fail ("READ FAILED ");

            // The mean of the channels; a value that is not finite counts as 0.
            // The sum is kept in double so that large values cannot overflow.
            float* out = data->samples.data() + start;
            for (int i = 0; i < count; ++i)
            {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c)
                {
                    const float v = channelData[(size_t) c][i];
                    if (std::isfinite (v))
                        sum += v;
                }
                out[i] = (float) (sum * channelScale);
            }
        }

        data->sampleRate = rate;
        data->name = file.getFileNameWithoutExtension().toStdString();
        data->rootNote = noteFromFileName (file.getFileNameWithoutExtension());
        data->fileSize = fileSize;
        data->modificationTime = modificationTime;
        return data;
    }
    catch (const std::bad_alloc&)
    {
        return fail ("READ FAILED ");
    }
}

std::shared_ptr<SampleData> sampleLoadedFrom (const SampleSlot* slots, size_t count, const juce::File& file, juce::int64 size, juce::int64 modificationTime)
{
    for (size_t i = 0; slots != nullptr && i < count; ++i)
    {
        const auto& slot = slots[i];
        if (slot.data != nullptr && sameFilePath (slot.file, file) && slot.data->fileSize == size
            && slot.data->modificationTime == modificationTime)
            return slot.data;
    }
    return nullptr;
}

juce::String sampleSecondsText (const SampleData& data)
{
    const double seconds = data.sampleRate > 0.0 ? (double) data.samples.size() / data.sampleRate : 0.0;
    return juce::String (seconds, 2);
}

//==============================================================================
juce::File resolveSampleReference (const juce::String& path, const juce::String& rel, const juce::File& samplesFolder, bool* foundByName)
{
    if (foundByName != nullptr)
        *foundByName = false;

    const bool hasFolder = samplesFolder != juce::File();
    const auto absolute = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (absolute != juce::File() && absolute.existsAsFile())
        return absolute;

    const auto relative = hasFolder && rel.isNotEmpty() ? samplesFolder.getChildFile (rel) : juce::File();
    if (relative != juce::File() && relative.existsAsFile())
        return relative;

    const auto name = absolute != juce::File() ? absolute.getFileName() : relative.getFileName();
    if (name.isNotEmpty() && hasFolder && samplesFolder.isDirectory())
    {
        juce::File first;
        for (const auto& candidate : samplesFolder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
            if (candidate.getFileName() == name
                && (first == juce::File() || candidate.getFullPathName().compare (first.getFullPathName()) < 0))
                first = candidate;

        if (first != juce::File())
        {
            if (foundByName != nullptr)
                *foundByName = true;
            return first;
        }
    }

    return absolute != juce::File() ? absolute : relative;
}

} // namespace veldo
