#include <gtest/gtest.h>

#include "model/PresetLibrary.h"
#include "model/PresetPack.h"
#include "model/TextFiles.h"
#include "support/TempHome.h"

#include <vector>

using namespace veldo;

namespace
{
class PresetPackTest : public veldo::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        presets = home.getChildFile ("user");
        samples = presets.getChildFile ("Samples");
    }

    /** A ZIP archive of (entry name, content) pairs, built here. */
    juce::File makeZip (const juce::String& fileName, const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
        {
            auto* stream = new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true);
            builder.addEntry (stream, 0, name, juce::Time::getCurrentTime());
        }
        const auto zip = home.getChildFile (fileName);
        juce::FileOutputStream out (zip);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (builder.writeToStream (out, nullptr));
        return zip;
    }

    /** Every file below the home folder, as paths relative to it with "/". */
    juce::String filesBelowHome() const
    {
        juce::StringArray names;
        for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "*"))
            if (!f.getFileExtension().equalsIgnoreCase (".zip"))
                names.add (f.getRelativePathFrom (home).replaceCharacter ('\\', '/'));
        names.sort (false);
        return names.joinIntoString (" | ");
    }

    juce::File presets, samples;
};

void expectCounts (const PackImportResult& r, int presetsCopied, int samplesCopied, int skipped, const juce::String& error)
{
    EXPECT_EQ (r.presetsCopied, presetsCopied);
    EXPECT_EQ (r.samplesCopied, samplesCopied);
    EXPECT_EQ (r.skipped, skipped);
    EXPECT_EQ (r.error, error);
}
} // namespace

TEST_F (PresetPackTest, SinglePresetFileIsCopiedOnceThenSkipped)
{
    const auto pack = home.getChildFile ("PACK.XML");
    ASSERT_TRUE (pack.replaceWithText ("<VELDO/>"));

    expectCounts (installPresetPack (pack, presets, samples), 1, 0, 0, "");
    EXPECT_EQ (presets.getChildFile ("PACK.XML").loadFileAsString(), "<VELDO/>");

    ASSERT_TRUE (pack.replaceWithText ("<VELDO changed=\"1\"/>"));
    expectCounts (installPresetPack (pack, presets, samples), 0, 0, 1, "");
    EXPECT_EQ (presets.getChildFile ("PACK.XML").loadFileAsString(), "<VELDO/>");

    expectCounts (installPresetPack (home.getChildFile ("gone.xml"), presets, samples), 0, 0, 0, "cannot copy gone.xml");
}

TEST_F (PresetPackTest, ArchiveEntriesLandFlatOrBelowSamplesAndJunkIsPassedOver)
{
    const auto zip = makeZip ("pack.zip", { { "Pack/Kit A.xml", "<VELDO kit=\"a\"/>" }, { "Pack/Samples/Drums/kick.wav", "kick" }, { "__MACOSX/Pack/._Kit A.xml", "junk" }, { "Pack/.DS_Store", "junk" }, { "Pack/.hidden/x.xml", "junk" }, { "Pack/samples/snare.wav", "lower-case folder" }, { "Samples/readme.xml", "sample, not preset" }, { "Pack/Folder/", "" }, { "Pack/notes.txt", "neither" } });

    expectCounts (installPresetPack (zip, presets, samples), 1, 2, 0, "");
    EXPECT_EQ (filesBelowHome(), "user/Kit A.xml | user/Samples/Drums/kick.wav | user/Samples/readme.xml");
    EXPECT_EQ (presets.getChildFile ("Kit A.xml").loadFileAsString(), "<VELDO kit=\"a\"/>");

    // Importing again overwrites nothing.
    ASSERT_TRUE (presets.getChildFile ("Kit A.xml").replaceWithText ("mine"));
    expectCounts (installPresetPack (zip, presets, samples), 0, 0, 3, "");
    EXPECT_EQ (presets.getChildFile ("Kit A.xml").loadFileAsString(), "mine");
}

TEST_F (PresetPackTest, NoEntryEverWritesOutsideItsFolderOrOverTheSettingsFiles)
{
    const auto zip = makeZip ("evil.zip", { { "../escape.xml", "x" }, { "Pack/../../escape.xml", "x" }, { "/abs/escape.xml", "x" }, { "Samples//etc/escape.wav", "x" }, { "Samples/../escape.wav", "x" }, { "Samples/C:/escape.wav", "x" }, { "C:/escape.xml", "x" }, { "C:escape.xml", "x" }, { "Pack\\..\\..\\escape.xml", "x" }, { "Samples\\..\\escape.wav", "x" }, { "Samples/./escape.wav", "x" }, { "Pack/MidiLearn.xml", "x" }, { "Shortcuts.xml", "x" }, { "Pack\\Samples\\Sub\\ok.wav", "ok" } });

    expectCounts (installPresetPack (zip, presets, samples), 0, 1, 0, "");
    EXPECT_EQ (filesBelowHome(), "user/Samples/Sub/ok.wav");
}

TEST_F (PresetPackTest, NotAnArchiveIsReportedAndAFailedWriteGoesOn)
{
    const auto text = home.getChildFile ("text.zip");
    ASSERT_TRUE (text.replaceWithText ("this is not a zip"));
    expectCounts (installPresetPack (text, presets, samples), 0, 0, 0, "not a preset pack: text.zip");

    // A folder where a sample's folder should be: that entry fails, the
    // others still land.
    ASSERT_TRUE (presets.createDirectory());
    ASSERT_TRUE (samples.replaceWithText ("a file, not a folder"));
    const auto zip = makeZip ("pack.zip", { { "Samples/kick.wav", "k" }, { "Kit.xml", "<VELDO/>" } });
    expectCounts (installPresetPack (zip, presets, samples), 1, 0, 0, "cannot write kick.wav");
}

//==============================================================================
TEST_F (PresetPackTest, FactoryFilesAreOfferedOnceAndNeverOverwrite)
{
    const auto factory = home.getChildFile ("factory");
    const auto write = [] (const juce::File& f, const char* text)
    { ASSERT_TRUE (writeUtf8FileWhole (f, text)); };
    write (factory.getChildFile ("Kit.xml"), "factory kit");
    write (factory.getChildFile ("Bass.XML"), "factory bass");
    write (factory.getChildFile ("readme.txt"), "not a preset");
    write (factory.getChildFile ("Sub/Deep.xml"), "not at the top");
    write (factory.getChildFile ("Samples/Drums/kick.wav"), "kick");
    write (factory.getChildFile ("Samples/Drums/.hidden.wav"), "hidden");
    write (factory.getChildFile ("Samples/hat.wav"), "hat");
    write (presets.getChildFile ("Kit.xml"), "the user's kit");

    EXPECT_EQ (installFactoryContent (factory, presets, samples), 3);
    EXPECT_EQ (presets.getChildFile ("Kit.xml").loadFileAsString(), "the user's kit");
    EXPECT_EQ (presets.getChildFile ("Bass.XML").loadFileAsString(), "factory bass");
    EXPECT_EQ (samples.getChildFile ("Drums/kick.wav").loadFileAsString(), "kick");
    EXPECT_FALSE (samples.getChildFile ("Drums/.hidden.wav").exists());
    EXPECT_FALSE (presets.getChildFile ("Deep.xml").exists());

    // The marker lists every key seen, the user's own Kit.xml included, joined
    // by CR LF without a final line end.
    const auto marker = presets.getChildFile (kFactoryMarkerFileName);
    EXPECT_EQ (marker.loadFileAsString(), "Bass.XML\r\nKit.xml\r\nSamples/Drums/kick.wav\r\nSamples/hat.wav");

    // A deleted factory file is not brought back; a new one is offered.
    ASSERT_TRUE (presets.getChildFile ("Bass.XML").deleteFile());
    write (factory.getChildFile ("New.xml"), "new");
    EXPECT_EQ (installFactoryContent (factory, presets, samples), 1);
    EXPECT_FALSE (presets.getChildFile ("Bass.XML").exists());
    EXPECT_EQ (marker.loadFileAsString(), "Bass.XML\r\nKit.xml\r\nSamples/Drums/kick.wav\r\nSamples/hat.wav\r\nNew.xml");

    // Nothing new: the marker is not rewritten.
    const auto before = marker.getLastModificationTime();
    ASSERT_TRUE (marker.setLastModificationTime (juce::Time (before.toMilliseconds() - 60000)));
    EXPECT_EQ (installFactoryContent (factory, presets, samples), 0);
    EXPECT_EQ (marker.getLastModificationTime(), juce::Time (before.toMilliseconds() - 60000));

    // No factory folder: nothing is read or written.
    ASSERT_TRUE (marker.deleteFile());
    EXPECT_EQ (installFactoryContent (home.getChildFile ("none"), presets, samples), 0);
    EXPECT_FALSE (marker.exists());
}

TEST_F (PresetPackTest, MarkerLinesSplitAtEveryLineEndAndBlankLinesDrop)
{
    const auto marker = home.getChildFile ("marker");
    ASSERT_TRUE (writeUtf8FileWhole (marker, "A.xml\r\n\r\n  \nB.xml\rSamples/x.wav\n"));
    EXPECT_EQ (readFactoryMarker (marker), juce::StringArray ({ "A.xml", "B.xml", "Samples/x.wav" }));
    EXPECT_TRUE (readFactoryMarker (home.getChildFile ("missing")).isEmpty());
}

//==============================================================================
TEST_F (PresetPackTest, ASingleFileMustBeAPresetAndNeverASettingsFile)
{
    ASSERT_TRUE (presets.createDirectory());
    ASSERT_TRUE (presets.getChildFile ("MidiLearn.xml").replaceWithText ("<MIDILEARN mine=\"1\"/>"));
    for (const char* name : { "MidiLearn.xml", "Shortcuts.xml", "shortcuts.XML" })
    {
        const auto pack = home.getChildFile ("in").getChildFile (name);
        ASSERT_TRUE (pack.getParentDirectory().createDirectory());
        ASSERT_TRUE (pack.replaceWithText ("<VELDO/>"));
        expectCounts (installPresetPack (pack, presets, samples), 0, 0, 0, juce::String ("not a preset: ") + name);
    }
    EXPECT_EQ (presets.getChildFile ("MidiLearn.xml").loadFileAsString(), "<MIDILEARN mine=\"1\"/>");

    const auto notPreset = home.getChildFile ("random.xml");
    ASSERT_TRUE (notPreset.replaceWithText ("<html><body>hello</body></html>"));
    expectCounts (installPresetPack (notPreset, presets, samples), 0, 0, 0, "not a preset: random.xml");
    EXPECT_EQ (filesBelowHome(), "in/MidiLearn.xml | in/Shortcuts.xml | in/shortcuts.XML | random.xml | user/MidiLearn.xml");
}

TEST_F (PresetPackTest, LinksInsideTheUserFolderCarryNothingOutsideIt)
{
    // A linked sample library, a dangling link in Samples and one named like
    // a preset, all pointing outside the user folder.
    const auto outside = home.getChildFile ("outside");
    ASSERT_TRUE (outside.getChildFile ("Library").createDirectory());
    ASSERT_TRUE (samples.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("Library").createSymbolicLink (samples.getChildFile ("Library"), false));
    ASSERT_TRUE (outside.getChildFile ("dangling.wav").createSymbolicLink (samples.getChildFile ("dangling.wav"), false));
    ASSERT_TRUE (outside.getChildFile ("Evil.xml").createSymbolicLink (presets.getChildFile ("Evil.xml"), false));

    const auto zip = makeZip ("links.zip", { { "Samples/Library/kick.wav", "k" }, { "Samples/Library/Sub/deep.wav", "d" }, { "Samples/dangling.wav", "x" }, { "Evil.xml", "<VELDO/>" }, { "Samples/ok.wav", "ok" } });
    const auto result = installPresetPack (zip, presets, samples);
    EXPECT_EQ (result.samplesCopied, 1);
    EXPECT_EQ (result.presetsCopied, 0);
    EXPECT_EQ (result.error, "cannot write deep.wav");
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 1) << "only the Library folder";
    EXPECT_TRUE (samples.getChildFile ("ok.wav").existsAsFile());
}

TEST_F (PresetPackTest, EntriesLargerThanAPresetOrASampleCanBeAreRefused)
{
    // 65 MB of spaces inside a preset: a few hundred kilobytes zipped.
    juce::String huge;
    huge.preallocateBytes ((size_t) kMaxPresetFileBytes + 64);
    huge << "<VELDO>" << juce::String::repeatedString (" ", (int) kMaxPresetFileBytes) << "</VELDO>";
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (huge.toRawUTF8(), huge.getNumBytesAsUTF8(), false), 9, "Huge.xml", juce::Time::getCurrentTime());
    builder.addEntry (new juce::MemoryInputStream ("<VELDO/>", 8, false), 9, "Small.xml", juce::Time::getCurrentTime());
    const auto zip = home.getChildFile ("huge.zip");
    {
        juce::FileOutputStream out (zip);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    ASSERT_LT (zip.getSize(), 1 << 20);

    expectCounts (installPresetPack (zip, presets, samples), 1, 0, 0, "too large: Huge.xml");
    EXPECT_EQ (filesBelowHome(), "user/Small.xml");
}

TEST_F (PresetPackTest, AnArchiveWithNothingToImportSaysSo)
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (int i = 0; i < 200; ++i)
        entries.emplace_back ("docs/page" + juce::String (i) + ".txt", "text");
    entries.emplace_back ("docs/not-a-preset.xml", "<html/>");
    const auto zip = makeZip ("docs.zip", entries);
    expectCounts (installPresetPack (zip, presets, samples), 0, 0, 0, "not a preset: not-a-preset.xml");

    entries.pop_back();
    expectCounts (installPresetPack (makeZip ("plain.zip", entries), presets, samples), 0, 0, 0, "nothing to import: plain.zip");
    EXPECT_EQ (filesBelowHome(), "");
}
