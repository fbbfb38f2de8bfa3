/*
 * Builds sound files in a temporary home folder, loads each one through loadSampleData and
 * compares the samples, rate, metadata or error text with what went in. Ordinary files come from
 * JUCE's own writers by way of writeSoundFile, while unusual headers are assembled from chunks by
 * ByteWriter and the functions around it and saved by writeBytes. The large table of crafted
 * headers shares one 100-frame ramp, so expectRamp can check every file in it that should load.
 * The last two tests load no sound at all: one formats lengths, the other resolves stored sample
 * references against tiny text files under the same home.
 */
#include <gtest/gtest.h>

#include "model/SampleLoading.h"
#include "support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace veldo;

namespace
{
//==============================================================================
// Fixture files written through JUCE's own writers.

enum class Codec
{
    wav,
    aiff,
    flac,
    ogg
};

// Each call gives a fresh object that the caller owns. The switch has no default, so a compiler
// can warn when a new codec lacks its case; the null at the end is reached only by a value outside
// the enum.
std::unique_ptr<juce::AudioFormat> makeFormat (Codec codec)
{
    switch (codec)
    {
        case Codec::wav:
            return std::make_unique<juce::WavAudioFormat>();
        case Codec::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case Codec::flac:
            return std::make_unique<juce::FlacAudioFormat>();
        case Codec::ogg:
            return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    return nullptr;
}

using Channels = std::vector<std::vector<float>>;

// Needs at least one channel, and no channel shorter than the first, because the first sets the
// frame count and that many floats are read from each. A failed ASSERT returns from this function
// only, so the calling test carries on.
void writeSoundFile (const juce::File& file, Codec codec, double rate, int bits, const Channels& channels)
{
    auto format = makeFormat (codec);
    // FileOutputStream continues at the end of an existing file, so an older fixture of the same
    // name would stay in front of the new sound.
    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (out->openedOk()) << file.getFullPathName();

    // The last quality option is the highest one, which keeps the Ogg error small. A format
    // without options has a count of 0, and the index is then held at 0 instead of -1.
    const int quality = juce::jmax (0, format->getQualityOptions().size() - 1);
    // The writer takes over the stream only when it could be created. Passing out.get() leaves
    // ownership here on failure, so the null check has to come before the release.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), rate, (unsigned int) channels.size(), bits, {}, quality));
    ASSERT_NE (writer, nullptr) << file.getFileName();
    out.release(); // the writer owns the stream now

    const int frames = (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), frames);
    for (int c = 0; c < (int) channels.size(); ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), frames);
    // The writer completes the header when it is destroyed at the end of this function, so the
    // file is ready to be read once the call has returned.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
}

// The period is given in frames: 100 at 44100 Hz is a tone of 441 Hz, with its first peak at frame
// 25. A negative gain turns the wave upside down.
std::vector<float> sine (int frames, double period, float gain)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * i / period);
    return v;
}

//==============================================================================
// Crafted files built byte by byte.

using Bytes = std::vector<uint8_t>;

// Little-endian and big-endian fields can be mixed in one buffer. Every call appends and returns
// the writer itself, so a header is written as one chain; where the chain starts from a temporary,
// its bytes are copied out before it is gone.
struct ByteWriter
{
    Bytes bytes;

    // Takes exactly four characters and no terminating zero, so shorter ids need their trailing
    // space, as in "fmt " and "cue ".
    ByteWriter& id (const char* fourCC)
    {
        bytes.insert (bytes.end(), fourCC, fourCC + 4);
        return *this;
    }
    ByteWriter& le16 (uint32_t v) { return put (v, 2, false); }
    ByteWriter& le32 (uint32_t v) { return put (v, 4, false); }
    ByteWriter& le64 (uint64_t v) { return put (v, 8, false); }
    ByteWriter& be16 (uint32_t v) { return put (v, 2, true); }
    ByteWriter& be32 (uint32_t v) { return put (v, 4, true); }
    ByteWriter& append (const Bytes& more)
    {
        bytes.insert (bytes.end(), more.begin(), more.end());
        return *this;
    }

private:
    // Appends the low size bytes of v, lowest first or highest first. 0x1234 with size 2 becomes
    // 34 12 in little endian and 12 34 in big endian. Bits above the field are dropped without
    // notice.
    ByteWriter& put (uint64_t v, int size, bool bigEndian)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back ((uint8_t) (v >> (8 * (bigEndian ? size - 1 - i : i))));
        return *this;
    }
};

/** A chunk: id, length (the body's, unless given) and body with its pad byte. */
Bytes chunk (const char* id, const Bytes& body, std::optional<uint32_t> length = {}, bool bigEndian = false)
{
    ByteWriter w;
    w.id (id);
    // A given length is written as it stands and not compared with the body. This is how a header
    // can claim far more data than the file holds.
    const auto size = length.value_or ((uint32_t) body.size());
    bigEndian ? w.be32 (size) : w.le32 (size);
    w.append (body);
    // Chunks start at even offsets in both RIFF and AIFF files. The pad byte is not part of the
    // stated length: a body of 5 bytes states 5 and takes up 6.
    if ((body.size() & 1) != 0)
        w.bytes.push_back (0);
    return w.bytes;
}

// Block size and byte rate are derived from the other fields: 2 channels of 32 bits at 48000 Hz
// give 8 and 384000. Odd input goes through the same sums, so 0 channels give 0 for both, 12-bit
// mono gives 12 / 8 = 1, and 65535 channels of 16 bits give 131070, of which le16 stores 65534.
Bytes wavFormat (uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits)
{
    const uint32_t blockAlign = channels * bits / 8;
    return ByteWriter().le16 (format).le16 (channels).le32 (rate).le32 (rate * blockAlign).le16 (blockAlign).le16 (bits).bytes;
}

// The size counts the WAVE id and the chunks but not the first eight bytes, hence the 4. monoWav
// without extra chunks has 24 + 208 = 232 bytes of chunks and states 236.
Bytes riff (const Bytes& chunks)
{
    return ByteWriter().id ("RIFF").le32 ((uint32_t) chunks.size() + 4).id ("WAVE").append (chunks).bytes;
}

// The cast to uint16_t keeps the two's complement bits: -5000 is 0xec78 and is stored as 78 ec, or
// as ec 78 in big endian.
Bytes pcm16 (const std::vector<int16_t>& values, bool bigEndian = false)
{
    ByteWriter w;
    for (auto v : values)
        bigEndian ? w.be16 ((uint16_t) v) : w.le16 ((uint16_t) v);
    return w.bytes;
}

// Copying the bits into an integer keeps NaN and infinity exactly as they are, and le32 then fixes
// the byte order whatever the machine uses.
Bytes float32 (const std::vector<float>& values)
{
    ByteWriter w;
    for (float v : values)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &v, 4);
        w.le32 (bits);
    }
    return w.bytes;
}

// Runs from -5000 at frame 0 through 0 at frame 50 to 4900 at frame 99. No two frames are alike,
// so shifted, reversed or byte-swapped data cannot pass for it. The values fit int16_t up to frame
// 377.
std::vector<int16_t> ramp (int frames)
{
    std::vector<int16_t> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (int16_t) (i * 100 - 5000);
    return v;
}

/** A plain 16-bit mono WAV file of the ramp, 100 frames at the given rate. */
Bytes monoWav (uint32_t rate, const Bytes& extraChunks = {})
{
    // Extra chunks follow the data chunk, so a damaged one leaves the format and the ramp in front
    // of it intact.
    return riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 1, rate, 16))).append (chunk ("data", pcm16 (ramp (100)))).append (extraChunks).bytes);
}

/** An 80-bit extended float of a whole positive number, as AIFF stores rates. */
Bytes extended (uint64_t value)
{
    // Zero has no highest bit, and the search below would run past bit 0. Ten zero bytes are this
    // format's own zero.
    if (value == 0)
        return Bytes (10, 0);
    int highBit = 63;
    while ((value >> highBit) == 0)
        --highBit;
    // The format stores its leading 1, so the value is shifted until its highest bit is bit 63,
    // and the exponent is 16383 plus the place that bit had. 44100 is 0xac44 with its highest bit
    // at 15: the exponent is 16398 (0x400e) and the mantissa is ac 44 followed by six zero bytes.
    return ByteWriter().be16 (16383 + (uint32_t) highBit).be32 ((uint32_t) ((value << (63 - highBit)) >> 32)).be32 ((uint32_t) (value << (63 - highBit))).bytes;
}

// The rate comes in as ten raw bytes so that a negative or infinite one can be passed too. Without
// a compression id the body is 2 + 4 + 2 + 10 = 18 bytes. An id belongs to AIFC files, where the
// two zero bytes after it are the name's length and its pad.
Bytes aiffCommon (uint32_t channels, uint32_t frames, uint32_t bits, const Bytes& rate, const char* compression = nullptr)
{
    ByteWriter w;
    w.be16 (channels).be32 (frames).be16 (bits).append (rate);
    if (compression != nullptr)
        w.id (compression).be16 (0); // and an empty compression name
    return w.bytes;
}

// The big-endian counterpart of riff. The size again counts the four bytes of the kind, which is
// AIFF for plain files and AIFC for those whose COMM chunk names a compression.
Bytes aiff (const char* kind, const Bytes& chunks)
{
    return ByteWriter().id ("FORM").be32 ((uint32_t) chunks.size() + 4).id (kind).append (chunks).bytes;
}

// The body of an SSND chunk has an offset and a block size, eight bytes in all, before its frames.
// The offset is signed here so that a case can pass -8, which is stored as 0xfffffff8.
Bytes soundData (int32_t offset, const Bytes& frames)
{
    return ByteWriter().be32 ((uint32_t) offset).be32 (0).append (frames).bytes;
}

/** A plain 16-bit mono AIFF file of the ramp, 100 frames. */
Bytes monoAiff (const Bytes& rate, const Bytes& extraChunks = {}, uint32_t channels = 1, int32_t dataOffset = 0)
{
    // The frame count of 100 and the ramp stay fixed while the rate, channel count and data offset
    // vary. The empty braces before true leave the length to be taken from the body.
    return aiff ("AIFF", ByteWriter().append (chunk ("COMM", aiffCommon (channels, 100, 16, rate), {}, true)).append (chunk ("SSND", soundData (dataOffset, pcm16 (ramp (100), true)), {}, true)).append (extraChunks).bytes);
}

void writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
}

// A 16-bit value v loads as v / 32768, so frame 0 is about -0.15259 and frame 99 about 0.14954.
// The size is asserted first because the loop indexes 100 samples. A failure leaves this function
// but not the caller's loop over its files.
void expectRamp (const SampleData& data, const char* what)
{
    ASSERT_EQ (data.samples.size(), 100u) << what;
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (data.samples[(size_t) i], (i * 100 - 5000) / 32768.0, 1e-6) << what << " at " << i;
}

class SampleLoading : public veldo::test::TempHomeTest
{
protected:
    juce::File folder() const { return home.getChildFile ("fixtures"); }

    // Creates the folder but not the file, so a case can ask for a path where nothing exists. The
    // same name gives the same path again.
    juce::File fixture (const juce::String& name) const
    {
        folder().createDirectory();
        return folder().getChildFile (name);
    }
};
} // namespace

//==============================================================================
TEST_F (SampleLoading, EveryBasicFormatLoadsAsTheMeanOfItsChannels)
{
    constexpr int frames = 4410;
    // The channels differ in period, gain and sign, so loading just one of them, or their sum
    // instead of their mean, would miss every tolerance below.
    const auto left = sine (frames, 100.0, 0.8f);
    const auto right = sine (frames, 50.0, -0.4f);

    // One step of 16-bit sound is 1 / 32768, about 3.1e-5, and one of 24-bit sound about 1.2e-7,
    // so the tolerances leave room for a few steps of rounding. Ogg Vorbis is lossy and needs far
    // more.
    const struct
    {
        const char* name;
        Codec codec;
        int bits;
        double tolerance; // largest error per sample
    } cases[] = {
        { "int16.wav", Codec::wav, 16, 1e-4 },
        { "int24.wav", Codec::wav, 24, 1e-6 },
        { "float32.wav", Codec::wav, 32, 1e-7 },
        { "int16.aiff", Codec::aiff, 16, 1e-4 },
        { "int24.aif", Codec::aiff, 24, 1e-6 },
        { "int16.flac", Codec::flac, 16, 1e-4 },
        { "int24.flac", Codec::flac, 24, 1e-6 },
        { "lossy.ogg", Codec::ogg, 16, 0.05 },
    };
    for (const auto& c : cases)
    {
        const auto file = fixture (c.name);
        writeSoundFile (file, c.codec, 44100.0, c.bits, { left, right });

        // Text from before the call has to be gone after a successful load, not just left alone.
        juce::String error ("stale text");
        const auto data = loadSampleData (file, error);
        ASSERT_NE (data, nullptr) << c.name << ": " << error;
        EXPECT_TRUE (error.isEmpty()) << c.name;
        EXPECT_EQ (data->sampleRate, 44100.0) << c.name;
        ASSERT_EQ (data->samples.size(), (size_t) frames) << c.name;

        // Only the largest error is kept and checked, so a bad file gives one message and not up
        // to 4410.
        double worst = 0.0;
        for (int i = 0; i < frames; ++i)
            worst = std::max (worst, std::abs (data->samples[(size_t) i] - (left[(size_t) i] + right[(size_t) i]) * 0.5));
        EXPECT_LE (worst, c.tolerance) << c.name;
    }
}

TEST_F (SampleLoading, StereoFileWithFullLeftAndSilentRightLoadsAsHalf)
{
    const auto file = fixture ("half.wav");
    // 1, 0 and their mean 0.5 are exact in 32-bit float, which is why the samples can be compared
    // without a tolerance.
    writeSoundFile (file, Codec::wav, 48000.0, 32, { std::vector<float> (1000, 1.0f), std::vector<float> (1000, 0.0f) });

    juce::String error;
    const auto data = loadSampleData (file, error);
    ASSERT_NE (data, nullptr) << error;
    ASSERT_EQ (data->samples.size(), 1000u);
    for (float v : data->samples)
        ASSERT_EQ (v, 0.5f);

    // Three channels average with 1 / 3 each.
    writeSoundFile (file, Codec::wav, 48000.0, 32, { std::vector<float> (10, 0.9f), std::vector<float> (10, 0.3f), std::vector<float> (10, -0.3f) });
    // (0.9 + 0.3 - 0.3) / 3 is 0.3, while dividing by 2 as for stereo would give 0.45. A third is
    // not exact in binary, so a small tolerance is needed here.
    const auto three = loadSampleData (file, error);
    ASSERT_NE (three, nullptr) << error;
    for (float v : three->samples)
        ASSERT_NEAR (v, 0.3f, 1e-7);
}

TEST_F (SampleLoading, SampleRecordsItsNameRootNoteSizeAndModificationTime)
{
    // The root notes count from C3 = 48: Bb2 is two below it at 46 and F#3 six above it at 54. -1
    // means that no note was found. A note is expected to count after a space or an underscore,
    // but C5 right after a dot is not.
    const struct
    {
        const char* fileName;
        const char* name;
        int rootNote;
    } cases[] = {
        { "Kick C3.wav", "Kick C3", 48 },
        { "Snare.WAV", "Snare", -1 },
        { "K\xc3\xa4se Bb2.Aiff", "K\xc3\xa4se Bb2", 46 },
        { "pad_F#3_long.flac", "pad_F#3_long", 54 },
        { "Bell.C5.wav", "Bell.C5", -1 },
    };
    for (const auto& c : cases)
    {
        // A juce::String made from a plain char pointer expects ASCII, so names with UTF-8 bytes
        // have to be converted explicitly.
        const auto file = fixture (juce::String::fromUTF8 (c.fileName));
        // In lower case, .WAV and .Aiff find their writers as well. An extension other than .flac
        // and .aiff gets the WAV writer.
        const auto extension = file.getFileExtension().toLowerCase();
        const auto codec = extension == ".flac" ? Codec::flac : extension == ".aiff" ? Codec::aiff
                                                                                     : Codec::wav;
        writeSoundFile (file, codec, 44100.0, 16, { sine (2205, 100.0, 0.5f) });

        juce::String error;
        const auto data = loadSampleData (file, error);
        ASSERT_NE (data, nullptr) << c.fileName << ": " << error;
        EXPECT_EQ (data->name, c.name);
        EXPECT_EQ (data->rootNote, c.rootNote) << c.fileName;
        EXPECT_EQ (data->fileSize, file.getSize()) << c.fileName;
        EXPECT_EQ (data->modificationTime, file.getLastModificationTime().toMilliseconds()) << c.fileName;
        // 2205 frames at 44100 Hz last exactly 0.05 s.
        EXPECT_EQ (sampleSecondsText (*data), "0.05") << c.fileName;
    }
}

TEST_F (SampleLoading, FilesLongerThanSixtySecondsAreCutAtSixtySeconds)
{
    constexpr int rate = 44100;
    constexpr int kept = 60 * rate; // 2,646,000
    std::vector<float> ninetySeconds ((size_t) (90 * rate), 0.0f);
    // The marks show where the cut falls. Frame 2,645,999 is the last to be kept and holds 0.5,
    // and the next holds -0.5: a cut one frame late would end on -0.5, one frame early on 0. The
    // 0.25 shows that the start is kept.
    ninetySeconds[0] = 0.25f;
    ninetySeconds[(size_t) kept - 1] = 0.5f;
    ninetySeconds[(size_t) kept] = -0.5f;

    const auto file = fixture ("long.wav");
    writeSoundFile (file, Codec::wav, rate, 16, { ninetySeconds });

    juce::String error;
    const auto data = loadSampleData (file, error);
    ASSERT_NE (data, nullptr) << error;
    ASSERT_EQ (data->samples.size(), 2646000u);
    EXPECT_NEAR (data->samples.front(), 0.25f, 1e-4);
    EXPECT_NEAR (data->samples.back(), 0.5f, 1e-4);
    EXPECT_EQ (sampleSecondsText (*data), "60.00");
}

TEST_F (SampleLoading, ARateOfZeroIsCutAtSixtySecondsOfFortyEightKilohertz)
{
    // The fallback rate decides the cut: 61 s at 48 kHz keep 2,880,000 frames.
    constexpr int kept = 60 * 48000;
    std::vector<int16_t> frames ((size_t) (61 * 48000), 0);
    // 16384 / 32768 is exactly 0.5, so the last frame kept can be compared without a tolerance.
    // The negative frame after it would reveal a cut that comes one frame late.
    frames[(size_t) kept - 1] = 16384;
    frames[(size_t) kept] = -16384;
    const auto file = fixture ("rate0long.wav");
    writeBytes (file, riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 1, 0, 16))).append (chunk ("data", pcm16 (frames))).bytes));

    juce::String error;
    const auto data = loadSampleData (file, error);
    ASSERT_NE (data, nullptr) << error;
    EXPECT_EQ (data->sampleRate, 48000.0);
    ASSERT_EQ (data->samples.size(), (size_t) kept);
    EXPECT_EQ (data->samples.back(), 0.5f);
    EXPECT_EQ (sampleSecondsText (*data), "60.00");
}

TEST_F (SampleLoading, FailuresGiveTheirStatusTextAndNoSample)
{
    // MISSING FILE is expected when there is no file at the path, even if a folder is, and
    // UNREADABLE when a file gives no samples. The garbage files other than the WAV one begin with
    // their format's real id, so checking that id is not enough. sound.txt and the name without
    // extension hold the same bytes as a good WAV and fail by name alone. silence.wav has an empty
    // data chunk, nodata.wav has none.
    const struct
    {
        const char* fileName;
        std::function<void (const juce::File&)> make;
        const char* error;
    } cases[] = {
        { "nothing.wav", [] (const juce::File&) {}, "MISSING FILE nothing.wav" },
        { "folder.wav", [] (const juce::File& f)
            { f.createDirectory(); },
            "MISSING FILE folder.wav" },
        { "empty.wav", [] (const juce::File& f)
            { f.create(); },
            "UNREADABLE empty.wav" },
        { "garbage.wav", [] (const juce::File& f)
            { f.replaceWithText ("this is not a sound file at all, only text"); },
            "UNREADABLE garbage.wav" },
        { "garbage.aiff", [] (const juce::File& f)
            { f.replaceWithText ("FORM but nothing after it"); },
            "UNREADABLE garbage.aiff" },
        { "garbage.flac", [] (const juce::File& f)
            { f.replaceWithText ("fLaC and then rubbish instead of metadata"); },
            "UNREADABLE garbage.flac" },
        { "garbage.ogg", [] (const juce::File& f)
            { f.replaceWithText ("OggS and then rubbish instead of pages"); },
            "UNREADABLE garbage.ogg" },
        { "sound.txt", [] (const juce::File& f)
            { writeBytes (f, monoWav (44100)); },
            "UNREADABLE sound.txt" },
        { "no extension", [] (const juce::File& f)
            { writeBytes (f, monoWav (44100)); },
            "UNREADABLE no extension" },
        { "silence.wav", [] (const juce::File& f)
            { writeBytes (f, riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 1, 44100, 16))).append (chunk ("data", {})).bytes)); },
            "UNREADABLE silence.wav" },
        { "nodata.wav", [] (const juce::File& f)
            { writeBytes (f, riff (chunk ("fmt ", wavFormat (1, 1, 44100, 16)))); },
            "UNREADABLE nodata.wav" },
    };
    for (const auto& c : cases)
    {
        const auto file = fixture (c.fileName);
        c.make (file);
        // A new text for each case, so that a message cannot be left over from the one before.
        juce::String error;
        EXPECT_EQ (loadSampleData (file, error), nullptr) << c.fileName;
        EXPECT_EQ (error, c.error);
    }
}

TEST_F (SampleLoading, CraftedHeadersAreRefusedOrReadWithinTheFile)
{
    const Bytes ramp100 = pcm16 (ramp (100));
    const Bytes fmt16 = chunk ("fmt ", wavFormat (1, 1, 44100, 16));
    // The largest signed 64-bit value, 2^63 - 1, to which no positive offset can be added without
    // overflow. In the RF64 cases the 32-bit lengths are 0xffffffff, which refers the reader to
    // the 64-bit ones in ds64: 200 bytes in one case, this value in the other.
    const uint64_t bigRf64Length = (uint64_t) std::numeric_limits<int64_t>::max();

    // A rate other than 0 asks for two things: the file reports that rate, and its samples are
    // exactly the ramp, however long the header claims they are. A claim of 0xfffffff0 bytes with
    // 200 in the file therefore still has to give 100 frames.
    const struct
    {
        // The extension has to suit the content, since a wrong one is refused whatever the bytes
        // are. AIFC files are named .aif here and RF64 files .wav.
        const char* fileName;
        // In rateNegative.aiff the top bit of the first rate byte is the sign, so 44100 becomes
        // -44100 and has to fall back to 48000 just as 0 does. The channel count 0x8000 in
        // channelsNegative.aiff is -32768 when read as a signed 16-bit number.
        Bytes bytes;
        double rate; // 0: the file is unreadable
    } cases[] = {
        // Sample rates: 0 plays at 48000, more than 768 kHz is refused.
        { "rate0.wav", monoWav (0), 48000.0 },
        { "rate768k.wav", monoWav (768000), 768000.0 },
        { "rate768001.wav", monoWav (768001), 0 },
        { "rateMax.wav", monoWav (0xffffffff), 0 },
        { "rate0.aiff", monoAiff (extended (0)), 48000.0 },
        { "rateNegative.aiff", monoAiff ([]
                                   { auto r = extended (44100); r[0] |= 0x80; return r; }()),
            48000.0 },
        { "rateInfinite.aiff", monoAiff ({ 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }), 0 },
        { "rate2M.aiff", monoAiff (extended (2000000)), 0 },
        // A data length beyond the end of the file reads only what the file holds.
        { "lengthClaim.wav", riff (ByteWriter().append (fmt16).append (chunk ("data", ramp100, 0xfffffff0)).bytes), 44100.0 },
        { "lengthClaim.aiff", aiff ("AIFF", ByteWriter().append (chunk ("COMM", aiffCommon (1, 0x7fffffff, 16, extended (44100)), {}, true)).append (chunk ("SSND", soundData (0, pcm16 (ramp (100), true)), 0x7ffffff0, true)).bytes), 44100.0 },
        // Channel counts and sample formats the readers cannot take safely.
        { "channels65535.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 65535, 44100, 16))).append (chunk ("data", ramp100)).bytes), 0 },
        { "channels257.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 257, 44100, 16))).append (chunk ("data", ramp100)).bytes), 0 },
        { "channels0.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 0, 44100, 16))).append (chunk ("data", ramp100)).bytes), 0 },
        { "bits12.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 1, 44100, 12))).append (chunk ("data", ramp100)).bytes), 0 },
        { "bits200.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (1, 1, 44100, 200))).append (chunk ("data", ramp100)).bytes), 0 },
        { "float16.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (3, 1, 44100, 16))).append (chunk ("data", ramp100)).bytes), 0 },
        { "float64.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (3, 1, 44100, 64))).append (chunk ("data", ramp100)).bytes), 0 },
        { "adpcm.wav", riff (ByteWriter().append (chunk ("fmt ", wavFormat (2, 1, 44100, 16))).append (chunk ("data", ramp100)).bytes), 0 },
        { "channelsNegative.aiff", monoAiff (extended (44100), {}, 0x8000), 0 },
        { "negativeOffset.aiff", monoAiff (extended (44100), {}, 1, -8), 0 },
        { "float16.aif", aiff ("AIFC", ByteWriter().append (chunk ("COMM", aiffCommon (1, 100, 16, extended (44100), "fl32"), {}, true)).append (chunk ("SSND", soundData (0, pcm16 (ramp (100), true)), {}, true)).bytes), 0 },
        // Metadata chunks that would make the reader allocate their claimed
        // length, loop forever or read past their end are skipped.
        { "hugeSmpl.wav", monoWav (44100, chunk ("smpl", Bytes (36, 0), 0xffffff00)), 44100.0 },
        { "hugeCue.wav", monoWav (44100, chunk ("cue ", Bytes (4, 0), 0xfffffff0)), 44100.0 },
        { "endlessList.wav", monoWav (44100, chunk ("LIST", ByteWriter().id ("adtl").id ("labl").le32 (0).le32 (1).bytes, 0x100000)), 44100.0 },
        { "shortCate.aiff", monoAiff (extended (44100), chunk ("cate", { 0, 0, 0, 0, 'A' }, {}, true)), 44100.0 },
        { "hugeInst.aiff", monoAiff (extended (44100), chunk ("INST", Bytes (20, 0), 0xfffffff0, true)), 44100.0 },
        // RF64: a data length that would overflow is refused, a sound one read.
        { "rf64.wav", ByteWriter().id ("RF64").le32 (0xffffffff).id ("WAVE").append (chunk ("ds64", ByteWriter().le64 (1000).le64 (200).le64 (100).le32 (0).bytes)).append (fmt16).append (chunk ("data", ramp100, 0xffffffff)).bytes, 44100.0 },
        { "rf64Overflow.wav", ByteWriter().id ("RF64").le32 (0xffffffff).id ("WAVE").append (chunk ("ds64", ByteWriter().le64 (1000).le64 (bigRf64Length).le64 (100).le32 (0).bytes)).append (fmt16).append (chunk ("data", ramp100, 0xffffffff)).bytes, 0 },
        // Sound variants of the formats still load.
        { "extensible.wav", riff (ByteWriter().append (chunk ("fmt ", ByteWriter().append (wavFormat (0xfffe, 1, 44100, 16)).le16 (22).le16 (16).le32 (4).le32 (1).le16 (0).le16 (0x10).le32 (0xaa000080).le32 (0x719b3800).bytes)).append (chunk ("data", ramp100)).bytes), 44100.0 },
        { "extensibleUnknown.wav", riff (ByteWriter().append (chunk ("fmt ", ByteWriter().append (wavFormat (0xfffe, 1, 44100, 16)).le16 (22).le16 (16).le32 (4).le32 (7).le16 (0).le16 (0x10).le32 (0xaa000080).le32 (0x719b3800).bytes)).append (chunk ("data", ramp100)).bytes), 0 },
        { "sowt.aif", aiff ("AIFC", ByteWriter().append (chunk ("FVER", ByteWriter().be32 (0xa2805140).bytes, {}, true)).append (chunk ("COMM", aiffCommon (1, 100, 16, extended (44100), "sowt"), {}, true)).append (chunk ("SSND", soundData (0, ramp100), {}, true)).append (chunk ("MARK", { 0xff, 0xff }, 0xfffffff0, true)).bytes), 44100.0 },
    };
    for (const auto& c : cases)
    {
        const auto file = fixture (c.fileName);
        writeBytes (file, c.bytes);

        juce::String error;
        const auto data = loadSampleData (file, error);
        // A refused file has no samples to compare, so the ramp check is skipped.
        if (c.rate == 0)
        {
            EXPECT_EQ (data, nullptr) << c.fileName;
            EXPECT_EQ (error, juce::String ("UNREADABLE ") + c.fileName);
            continue;
        }

        // ASSERT_NE would end the whole test at this file. Recording the failure and going on lets
        // the remaining files be tried.
        if (data == nullptr)
        {
            ADD_FAILURE() << c.fileName << ": " << error;
            continue;
        }
        EXPECT_EQ (data->sampleRate, c.rate) << c.fileName;
        expectRamp (*data, c.fileName);
    }
}

TEST_F (SampleLoading, CompressedFileClaimingAHugeLengthCostsNoMoreThanItsData)
{
    // A short FLAC file whose header claims 2^36 - 1 frames at 1 MHz, then at
    // 48 kHz and 655,350 Hz: it holds 1000 frames, and decodes to no more.
    std::vector<float> click (1000, 0.0f);
    // A single mark off the start makes a shift in the decoded frames visible.
    click[10] = 0.5f;
    const auto file = fixture ("claim.flac");
    writeSoundFile (file, Codec::flac, 48000.0, 16, { click });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* b = static_cast<uint8_t*> (bytes.getData());
    // The offsets below hold only if the stream starts at byte 0: 4 bytes of id, 4 of block header
    // and 10 of block and frame sizes come before the rate at byte 18.
    ASSERT_EQ (std::memcmp (b, "fLaC", 4), 0);
    // STREAMINFO from byte 18: 20-bit rate, 3-bit channels, 5-bit bits, 36-bit length.
    b[21] |= 0x0f;
    // These 32 bits and the low four of b[21] are the whole 36-bit length. Setting them all
    // replaces the true 1000 with 2^36 - 1.
    std::memset (b + 22, 0xff, 4);
    // Spreads the 20 bits over 8 + 8 + 4 and keeps the low half of b[20], which belongs to the
    // channel count and sample size. 655350 is 0x9fff6 and gives 9f, ff and a high half of 6. The
    // whole file is written again each time, with the false length still in it.
    const auto writeRate = [&] (uint32_t rate)
    {
        b[18] = (uint8_t) (rate >> 12);
        b[19] = (uint8_t) (rate >> 4);
        b[20] = (uint8_t) ((b[20] & 0x0f) | ((rate & 0x0f) << 4));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    };

    juce::String error;
    // 1 MHz is above the 768 kHz limit, so this file has to be refused although its frames could
    // be decoded.
    writeRate (1000000);
    EXPECT_EQ (loadSampleData (file, error), nullptr);
    EXPECT_EQ (error, "UNREADABLE claim.flac");

    // The sixty second cut alone would allow 2,880,000 frames at 48 kHz and 39,321,000 at 655,350
    // Hz. A size of 1000 therefore shows that the decoded frames set the length, not the header or
    // the cut.
    for (const uint32_t rate : { 48000u, 655350u })
    {
        writeRate (rate);
        const auto data = loadSampleData (file, error);
        ASSERT_NE (data, nullptr) << error;
        EXPECT_EQ (data->sampleRate, (double) rate);
        EXPECT_EQ (data->samples.size(), 1000u) << rate;
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (data->samples[(size_t) i], click[(size_t) i], 1e-4) << i;
    }
}

TEST_F (SampleLoading, ValuesThatAreNotFiniteLoadAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Stereo pairs, left then right. A value that is not finite counts as 0 before the mean is
    // taken: nan with 0.5 gives 0.25, inf with -0.5 gives -0.25. The two 3e38 are finite, but
    // their sum is beyond the float limit of about 3.4e38, so the mean has to be formed without
    // overflowing on the way.
    const std::vector<float> frames { nan, 0.5f, inf, -0.5f, -inf, -inf, 3e38f, 3e38f, 0.25f, 0.75f };
    const auto file = fixture ("nonfinite.wav");
    writeBytes (file, riff (ByteWriter().append (chunk ("fmt ", wavFormat (3, 2, 48000, 32))).append (chunk ("data", float32 (frames))).bytes));

    juce::String error;
    const auto data = loadSampleData (file, error);
    ASSERT_NE (data, nullptr) << error;
    const std::vector<float> expected { 0.25f, -0.25f, 0.0f, 3e38f, 0.5f };
    // Exact comparison also catches a NaN left in the result, since NaN is equal to nothing.
    EXPECT_EQ (data->samples, expected);
}

TEST (SampleSeconds, LengthIsWrittenWithTwoDecimals)
{
    // The length is samples / rate, rounded and not cut off: 2 / 3 gives 0.67, and 1234567 / 48000
    // is 25.7201 and gives 25.72. No samples give 0.00.
    const struct
    {
        size_t samples;
        double rate;
        const char* text;
    } cases[] = {
        { 24000, 48000.0, "0.50" },
        { 2646000, 44100.0, "60.00" },
        { 1, 3.0, "0.33" },
        { 2, 3.0, "0.67" },
        { 0, 48000.0, "0.00" },
        { 1234567, 48000.0, "25.72" },
    };
    for (const auto& c : cases)
    {
        SampleData data;
        data.samples.resize (c.samples);
        data.sampleRate = c.rate;
        EXPECT_EQ (sampleSecondsText (data), c.text) << c.samples << " at " << c.rate;
    }
}

//==============================================================================
TEST_F (SampleLoading, StoredReferencesResolveByPathThenRelativePathThenName)
{
    // Only a path at this point. The calls to touch below create the folders under it when they
    // are needed.
    const auto samples = home.getChildFile ("Music/Talvex Audio/VELDO/Samples");
    // The content is a single letter and no sound, so a reference can resolve only by path and
    // name, not by what is in the file.
    const auto touch = [] (const juce::File& f)
    { ASSERT_TRUE (f.getParentDirectory().createDirectory()); ASSERT_TRUE (f.replaceWithText ("x")); };
    // A full path that never exists in this test, like one stored under another account. Its last
    // part still gives the name to search for.
    const auto elsewhere = home.getChildFile ("other account/Samples/Drums/kick.wav").getFullPathName();
    const auto rel = "Drums" + juce::File::getSeparatorString() + "kick.wav";
    // Starts as true, so the first lookup has to write false and cannot merely leave the value
    // alone.
    bool byName = true;

    // A file at its full path wins; a folder is not a file.
    const auto direct = home.getChildFile ("anywhere/snare.wav");
    touch (direct);
    EXPECT_EQ (resolveSampleReference (direct.getFullPathName(), rel, samples, &byName), direct);
    EXPECT_FALSE (byName);

    // Nothing found at all: the missing reference is kept, and no folder is searched.
    EXPECT_EQ (resolveSampleReference (elsewhere, rel, samples, &byName), juce::File (elsewhere));
    // Without a full path, the missing reference is the relative path inside the sample folder.
    // With neither there is nothing to keep, and the result is an empty File.
    EXPECT_EQ (resolveSampleReference ({}, rel, samples, &byName), samples.getChildFile (rel));
    EXPECT_EQ (resolveSampleReference ({}, {}, samples, &byName), juce::File());
    // A path with a drive letter is expected to count as no path, which gives the same empty File
    // as two empty references.
    EXPECT_EQ (resolveSampleReference ("C:\\Users\\me\\kick.wav", {}, samples, &byName), juce::File());
    EXPECT_FALSE (byName);

    // Another computer: the full path is gone, the relative one is there.
    const auto drums = samples.getChildFile (rel);
    touch (drums);
    EXPECT_EQ (resolveSampleReference (elsewhere, rel, samples, &byName), drums);
    EXPECT_FALSE (byName);
    samples.getChildFile ("Drums").createDirectory();
    // With this file gone neither stored path leads anywhere, so the next lookup depends on the
    // search by name.
    drums.deleteFile();

    // The file moved inside the sample folder: found by its name.
    const auto moved = samples.getChildFile ("Old/kick.wav");
    touch (moved);
    EXPECT_EQ (resolveSampleReference (elsewhere, rel, samples, &byName), moved);
    EXPECT_TRUE (byName);
    // The flag is optional: with a null pointer the same file is found.
    EXPECT_EQ (resolveSampleReference ({}, rel, samples, nullptr), moved);

    // Names match with exact case only.
    EXPECT_EQ (resolveSampleReference (samples.getChildFile ("Kick.WAV").getFullPathName(), {}, samples, &byName), samples.getChildFile ("Kick.WAV"));
    // Old/kick.wav is in the sample folder, but it differs from Kick.WAV in case and so is no
    // match.
    EXPECT_FALSE (byName);

    // Several candidates: the first by full path in plain character order.
    touch (samples.getChildFile ("a/kick.wav"));
    touch (samples.getChildFile ("C/deep/er/kick.wav"));
    touch (samples.getChildFile ("B/kick.wav"));
    // Capitals come before small letters in plain character order, so the four candidates sort as
    // B, C, Old, a. Sorting without regard to case would put a first. Neither the depth of a
    // folder nor the order of creation counts.
    EXPECT_EQ (resolveSampleReference (elsewhere, {}, samples, &byName), samples.getChildFile ("B/kick.wav"));
    EXPECT_TRUE (byName);

    // No sample folder: no search.
    samples.deleteRecursively();
    // When both stored paths are missing, the full one is kept in preference to the relative one.
    EXPECT_EQ (resolveSampleReference (elsewhere, rel, samples, &byName), juce::File (elsewhere));
    EXPECT_FALSE (byName);
}
