// Files a user may receive in a pack or a shared preset, tried through the
// processor's public operations: documents nested or wide enough to crash or
// stall the XML reader, pipes named like samples, packs and presets, a state
// block full of content the document does not define, and bank slots that
// name one file.

#include "ProcessorTestRig.h"
#include "SampleFileFixtures.h"

#include "model/SoundFile.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace veldo;
using namespace veldo::test;

namespace
{

/** The framework's host state block around a text (magic, length, text, 0). */
juce::MemoryBlock stateBlockOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A document whose root holds levels nested elements (never closed). */
juce::String nestedDocument (const juce::String& root, int levels)
{
    juce::String text;
    text.preallocateBytes ((size_t) levels * 3 + 64);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << ">";
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    return text;
}

/** A document whose root carries count attributes. */
juce::String wideDocument (const juce::String& root, int count)
{
    juce::String text;
    text.preallocateBytes ((size_t) count * 12 + 64);
    text << "<" << root;
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"1\"";
    text << "/>";
    return text;
}

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** A named pipe that nobody writes. Should the code under test open it, a
    watchdog releases the blocked open after a second (it opens the pipe for
    writing without blocking and closes it, which gives the reader an end of
    file) and records that it had to: the test process never hangs. */
class Fifo
{
public:
    explicit Fifo (const juce::File& fileToUse) : file (fileToUse)
    {
        file.getParentDirectory().createDirectory();
        made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        watchdog = std::thread ([this]
            {
            int waited = 0;
            while (!stop.load())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                if ((waited += 20) < 1000)
                    continue;
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                {
                    released.store (true);
                    ::close (fd);
                }
            } });
    }

    ~Fifo()
    {
        stop.store (true);
        watchdog.join();
        file.deleteFile();
    }

    const juce::File file;
    bool made = false;
    std::atomic<bool> released { false };

private:
    std::atomic<bool> stop { false };
    std::thread watchdog;
};

class ProcessorHostileFiles : public ProcessorRigTest
{
protected:
    /** What a refused read must leave as it was. */
    juce::String fingerprint()
    {
        juce::MemoryBlock block;
        p().getStateInformation (block);
        juce::String text = block.toBase64Encoding();
        for (const auto& [control, key] : p().shortcuts)
            text << "|" << control << "=" << key;
        return text + "|" + xmlDocumentText (*p().midiLearnToXml (false));
    }
};

} // namespace

//==============================================================================
TEST_F (ProcessorHostileFiles, EveryXmlReaderRefusesNestedAndWideDocumentsQuicklyChangingNothing)
{
    // Some state to lose: a learned note, a shortcut, a machine.
    p().startMidiLearn ("step1", {});
    p().learnCapture.store (p().learnTarget.exchange (-1) * 256 + 40);
    p().commitMidiLearn();
    p().setShortcut ("play", 'P');
    p().setTrackMachine (3, machineIndex ("rm_play"));

    const auto preset = userFolder().getChildFile ("Hostile.xml");
    const auto sound = VeldoAudioProcessor::soundsFolder().getChildFile ("Hostile.vosound");
    const auto profile = VeldoAudioProcessor::midiProfilesFolder().getChildFile ("Hostile.xml");

    struct Reader
    {
        const char* name;
        const char* root;
        juce::File file; // where the document goes; none for the host block
        std::function<juce::String (const juce::String& text)> read; // the outcome text
        juce::String refused;
    };
    const std::vector<Reader> readers {
        { "host state", "VELDO", {}, [&] (const juce::String& text)
            {
                const auto block = stateBlockOf (text);
                p().setStateInformation (block.getData(), (int) block.getSize());
                return juce::String();
            },
            "" },
        { "preset", "VELDO", preset, [&] (const juce::String&)
            { return juce::String (p().loadPresetFile (preset, kPresetLoadWhole) ? "loaded" : "refused"); },
            "refused" },
        { "sound file", kSoundRootTag, sound, [&] (const juce::String&)
            {
                bool ok = true;
                const auto text = p().loadSoundFile (sound, 0, &ok);
                return ok ? juce::String ("loaded") : text;
            },
            "NOT A SOUND FILE: Hostile.vosound" },
        { "learn file", "MIDILEARN", VeldoAudioProcessor::midiLearnFile(), [&] (const juce::String&)
            {
                p().loadMidiLearn();
                return juce::String();
            },
            "" },
        { "shortcuts file", "SHORTCUTS", VeldoAudioProcessor::shortcutsFile(), [&] (const juce::String&)
            {
                p().loadShortcuts();
                return juce::String();
            },
            "" },
        { "MIDI profile", kMidiProfileRootTag, profile, [&] (const juce::String&)
            { return juce::String (p().loadMidiProfile ("Hostile") ? "loaded" : "refused"); },
            "refused" },
        { "sound browser's preset list", "VELDO", preset, [&] (const juce::String&)
            {
                juce::StringArray warnings;
                p().listPresetSounds (&warnings);
                return warnings.joinIntoString ("; ");
            },
            "SOUNDS: preset skipped, unreadable: Hostile.xml" },
    };

    for (const auto& reader : readers)
    {
        for (const bool nested : { true, false })
        {
            const auto text = nested ? nestedDocument (reader.root, 50000) : wideDocument (reader.root, 40000);
            const auto kind = juce::String (reader.name) + (nested ? ", 50,000 levels" : ", 40,000 attributes");

            const auto before = fingerprint();
            if (reader.file != juce::File())
                ASSERT_TRUE (writeUtf8FileWhole (reader.file, text)) << kind;
            juce::String outcome;
            const double ms = millisecondsOf ([&]
                { outcome = reader.read (text); });

            EXPECT_EQ (outcome, reader.refused) << kind;
            EXPECT_LT (ms, 1000.0) << kind;
            EXPECT_EQ (fingerprint(), before) << kind << ": a refused document changes nothing";
            reader.file.deleteFile();
        }
    }
}

TEST_F (ProcessorHostileFiles, PipesNamedLikeSamplesPacksPresetsAndSoundsFailAtOnce)
{
    const auto folder = VeldoAudioProcessor::samplesFolder();
    Fifo wav (folder.getChildFile ("pipe.wav"));
    Fifo zip (home.getChildFile ("Downloads/pipe.zip"));
    Fifo pack (home.getChildFile ("Downloads/pipe pack.xml"));
    Fifo xml (userFolder().getChildFile ("pipe.xml"));
    Fifo vosound (VeldoAudioProcessor::soundsFolder().getChildFile ("pipe.vosound"));
    ASSERT_TRUE (wav.made && zip.made && pack.made && xml.made && vosound.made);

    // A state, a preset and a sound file naming the pipe as a sample.
    juce::MemoryBlock block;
    p().getStateInformation (block);
    auto document = p().getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (document, nullptr);
    document->getChildByName ("samples")->setAttribute ("file0", wav.file.getFullPathName());
    juce::MemoryBlock naming;
    p().copyXmlToBinary (*document, naming);
    const auto preset = userFolder().getChildFile ("Names a pipe.xml");
    ASSERT_TRUE (writeXmlFile (preset, *document));
    const double values[kSoundMachineValueCount] {};
    const auto sound = VeldoAudioProcessor::soundsFolder().getChildFile ("names a pipe.vosound");
    ASSERT_TRUE (writeXmlFile (sound, *makeSoundXml (machineIndex ("rm_play"), values, {}, wav.file.getFullPathName(), {})));

    // A row that loads a whole state or preset takes that load's time (the
    // pipe itself is never opened: see the watchdog check below).
    struct Row
    {
        const char* name;
        std::function<juce::String()> run;
        juce::String expected;
        double milliseconds = 1000.0;
    };
    const std::vector<Row> rows {
        { "track sample", [&]
            {
                p().assignTrackSample (0, wav.file, false);
                return p().sampleStatus;
            },
            "UNREADABLE pipe.wav (TRACK 1 PLAYS ITS FALLBACK)" },
        { "bank sample", [&]
            {
                p().assignBankSample (0, wav.file);
                return p().sampleStatus;
            },
            "UNREADABLE pipe.wav (BANK 1)" },
        { "state block naming it", [&]
            {
                p().clearTrackSample (0);
                p().setStateInformation (naming.getData(), (int) naming.getSize());
                return p().sampleStatus;
            },
            "UNREADABLE pipe.wav (TRACK 1 PLAYS ITS FALLBACK)", 5000.0 },
        { "preset naming it", [&]
            {
                p().clearTrackSample (0);
                const bool loaded = p().loadPresetFile (preset, kPresetLoadWhole);
                return juce::String (loaded ? "loaded, " : "refused, ") + p().sampleStatus;
            },
            "loaded, UNREADABLE pipe.wav (TRACK 1 PLAYS ITS FALLBACK)", 5000.0 },
        { "sound file naming it", [&]
            { return p().loadSoundFile (sound, 0, nullptr).fromFirstOccurrenceOf ("--", true, false); },
            "-- UNREADABLE pipe.wav", 5000.0 },
        { "pack named .zip", [&]
            { return p().importPresetPack (zip.file).error; },
            "not a preset pack: pipe.zip" },
        { "pack named .xml", [&]
            { return p().importPresetPack (pack.file).error; },
            "cannot copy pipe pack.xml" },
        { "preset named .xml", [&]
            { return juce::String (p().loadPresetFile (xml.file, kPresetLoadWhole) ? "loaded" : "refused"); },
            "refused" },
        { "sound file named .vosound", [&]
            { return p().loadSoundFile (vosound.file, 0, nullptr); },
            "NOT A SOUND FILE: pipe.vosound" },
    };

    for (const auto& row : rows)
    {
        juce::String outcome;
        const double ms = millisecondsOf ([&]
            { outcome = row.run(); });
        EXPECT_EQ (outcome, row.expected) << row.name;
        EXPECT_LT (ms, row.milliseconds) << row.name;
    }
    for (const auto* fifo : { &wav, &zip, &pack, &xml, &vosound })
        EXPECT_FALSE (fifo->released.load()) << fifo->file.getFileName() << " was opened";
}

//==============================================================================
TEST_F (ProcessorHostileFiles, AStateKeepsOnlyWhatTheDocumentDefines)
{
    juce::MemoryBlock block;
    p().getStateInformation (block);
    auto document = p().getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (document, nullptr);

    // Unknown attributes at every level, deep unknown elements, repeated
    // parts and children.
    document->setAttribute ("junkroot", 1);
    auto* chain = document->createNewChildElement ("deepjunk");
    for (int i = 0; i < 100; ++i)
        chain = chain->createNewChildElement ("deepjunk");
    auto* firstParam = document->getChildByName ("PARAM");
    firstParam->setAttribute ("junkparam", 2);
    auto* repeated = new juce::XmlElement (*firstParam);
    repeated->setAttribute ("value", 0.123);
    document->addChildElement (repeated);
    auto* mapping = document->getChildByName ("mapping");
    mapping->setAttribute ("junkmapping", 3);
    mapping->setAttribute ("cc12", 5);
    mapping->createNewChildElement ("deepjunk")->createNewChildElement ("deepjunk");
    document->addChildElement (new juce::XmlElement (*mapping));
    auto* patterns = document->getChildByName ("patterns");
    for (int i = 0; i < 50; ++i)
        patterns->addChildElement (new juce::XmlElement (*patterns->getChildByName ("pat")));
    patterns->getChildByName ("pat")->getChildByName ("trk")->createNewChildElement ("deepjunk")->setAttribute ("i", 3);
    document->getChildByName ("samples")->setAttribute ("file99", "/junk.wav");
    document->createNewChildElement ("bank")->setAttribute ("file0", "/gone/bankfile.wav");
    document->getChildByName ("bank")->setAttribute ("junkbank", 4);

    juce::MemoryBlock crafted;
    p().copyXmlToBinary (*document, crafted);
    p().setStateInformation (crafted.getData(), (int) crafted.getSize());

    juce::MemoryBlock after;
    p().getStateInformation (after);
    const auto text = xmlDocumentText (*p().getXmlFromBinary (after.getData(), (int) after.getSize()));
    for (const char* junk : { "junk", "cc12", "file99" })
        EXPECT_FALSE (text.contains (junk)) << junk;

    const auto kept = p().parameterTree.copyState();
    EXPECT_EQ (kept.getNumProperties(), 0);
    int params = 0, mappings = 0, banks = 0;
    for (const auto& child : kept)
    {
        params += child.hasType ("PARAM") ? 1 : 0;
        mappings += child.hasType ("mapping") ? 1 : 0;
        banks += child.hasType ("bank") ? 1 : 0;
    }
    EXPECT_EQ (params, p().getParameters().size()) << "one PARAM per parameter";
    EXPECT_EQ (mappings, 1);
    EXPECT_EQ (banks, 1) << "the bank part names its file";
    EXPECT_EQ (kept.getChildWithName ("patterns").getNumChildren(), 128) << "128 patterns (the default song is not written)";
    EXPECT_NE ((double) kept.getChildWithName ("PARAM").getProperty ("value"), 0.123) << "the first PARAM of an id holds";
}

//==============================================================================
TEST_F (ProcessorHostileFiles, BankSlotsNamingOneFileShareOneDecodedSample)
{
    const auto tone = VeldoAudioProcessor::samplesFolder().getChildFile ("tone.wav");
    writeTone (tone, 500.0);
    for (int slot = 0; slot < 8; ++slot)
        ASSERT_TRUE (p().assignBankSample (slot, tone)) << slot;
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ (p().bankSampleData (slot), p().bankSampleData (0)) << slot;

    // A fresh processor reading the bank from the state shares it too.
    juce::MemoryBlock block;
    p().getStateInformation (block);
    auto other = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
    other->setServiceThreadEnabled (false);
    other->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_NE (other->bankSampleData (0), nullptr);
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ (other->bankSampleData (slot), other->bankSampleData (0)) << slot;

    // A FLAC file that holds 1000 frames but claims 2^36 - 1 at 655,350 Hz
    // costs its 1000 frames, once, in eight slots.
    const auto lying = VeldoAudioProcessor::samplesFolder().getChildFile ("lying.flac");
    {
        auto out = std::make_unique<juce::FileOutputStream> (lying);
        ASSERT_TRUE (out->openedOk());
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        const auto click = sineWave (1000, 500.0, 48000.0, 0.5f);
        const float* channels[] { click.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, 1000));
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (lying.loadFileAsData (bytes));
    auto* b = static_cast<uint8_t*> (bytes.getData());
    ASSERT_EQ (std::memcmp (b, "fLaC", 4), 0);
    constexpr uint32_t rate = 655350;
    b[18] = (uint8_t) (rate >> 12);
    b[19] = (uint8_t) (rate >> 4);
    b[20] = (uint8_t) ((b[20] & 0x0f) | ((rate & 0x0f) << 4));
    b[21] |= 0x0f;
    std::memset (b + 22, 0xff, 4);
    ASSERT_TRUE (lying.replaceWithData (bytes.getData(), bytes.getSize()));

    for (int slot = 0; slot < 8; ++slot)
        ASSERT_TRUE (p().assignBankSample (slot, lying)) << p().sampleStatus;
    ASSERT_NE (p().bankSampleData (0), nullptr);
    EXPECT_EQ (p().bankSampleData (0)->samples.size(), 1000u);
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ (p().bankSampleData (slot), p().bankSampleData (0)) << slot;
}
