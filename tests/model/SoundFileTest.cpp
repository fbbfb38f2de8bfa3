// The sound document: building and reading "VELDO_SOUND" elements, the names
// of sound files, the listing of the "Sounds" folder and the list order.

#include <gtest/gtest.h>

#include "machines/MachineCatalogue.h"
#include "model/SoundFile.h"
#include "support/TempHome.h"

using namespace veldo;

namespace
{

// Malformed text gives null, and the tests dereference the result unchecked, so every literal
// passed here must be well-formed XML.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}

} // namespace

TEST (SoundFile, AnElementListsItsAttributesAndTwentyEightParamsInFileOrder)
{
    const int kick = machineIndexForId ("an_kick");
    const int player = machineIndexForId ("rm_play");
    // The last value goes through float first, so the check on child 7 fails if the writer's text
    // has too few digits to round back to the same float.
    const double p[8] { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, (double) 0.3f };
    std::vector<SoundSetting> settings;
    for (const auto* suffix : soundParamSuffixes)
        settings.emplace_back (suffix, 0.25);

    // The sample path is passed for a machine that plays none, so its absence below shows that the
    // machine decides, not whether a path was given.
    const auto sound = makeSoundXml (kick, p, settings, "/x/kick.wav", "kick.wav");
    EXPECT_EQ (sound->getTagName(), "VELDO_SOUND");
    EXPECT_EQ (sound->getIntAttribute ("version"), 1);
    EXPECT_EQ (sound->getStringAttribute ("machine"), "an_kick");
    EXPECT_EQ (sound->getStringAttribute ("label"), "AN-BD");
    EXPECT_FALSE (sound->hasAttribute ("sample")) << "a sample only for a sample player";
    // The eight machine values take children 0 to 7 and the twenty settings 8 to 27. A smaller
    // count must stop the test here, because getChildElement gives null past the end.
    ASSERT_EQ (sound->getNumChildElements(), 28);
    EXPECT_EQ (sound->getChildElement (0)->getStringAttribute ("id"), "p1");
    EXPECT_EQ (sound->getChildElement (8)->getStringAttribute ("id"), "drive");
    EXPECT_EQ (sound->getChildElement (27)->getStringAttribute ("id"), "lfou");
    EXPECT_EQ ((float) sound->getChildElement (7)->getDoubleAttribute ("v"), 0.3f) << "a float survives its text";

    // An empty relative path leaves samplerel out instead of writing it empty, since the reader
    // counts even an empty one as a sample.
    const auto sampled = makeSoundXml (player, p, {}, "/x/kick.wav", "");
    EXPECT_EQ (sampled->getStringAttribute ("sample"), "/x/kick.wav");
    EXPECT_FALSE (sampled->hasAttribute ("samplerel"));
}

TEST (SoundFile, ReadingTakesMatchedParamsAndCountsThem)
{
    // An unmatched id is passed over whatever its value, so wobble's "abc" raises no error; a
    // matched id with a bad value refuses the whole element.
    const auto sound = parse (R"(<VELDO_SOUND version="1" machine="an_kick">
        <param id="p1" v="0.75"/><param id="cutoff" v="0.5"/><param id="P2" v="0.1"/>
        <param id="wobble" v="abc"/><param id="p3"/></VELDO_SOUND>)");
    const auto reading = readSoundXml (*sound);
    EXPECT_TRUE (reading.error.isEmpty()) << reading.error;
    EXPECT_EQ (reading.machine, machineIndexForId ("an_kick"));
    EXPECT_FALSE (reading.hasSample);
    EXPECT_EQ (reading.count, 3) << "p1, cutoff and p3; ids match with exact case";
    EXPECT_EQ (reading.machineValues[0], 0.75f);
    // An empty optional keeps a param the file never set apart from one that reads as 0, such as
    // p3 below.
    EXPECT_FALSE (reading.machineValues[1].has_value());
    EXPECT_EQ (reading.machineValues[2], 0.0f) << "an absent v reads as 0";
    EXPECT_EQ (reading.settings[(size_t) soundSettingIndex ("cutoff")], 0.5f);
}

TEST (SoundFile, ABadElementIsRefusedWithItsText)
{
    // Each row breaks one rule. A missing version reads as 0, and machine ids match with exact
    // case. A sample path must be absolute; samplerel must be relative and must not climb with
    // "..", with both slash styles checked on any platform. A param value must be a finite number
    // with nothing after it: 1e999 is beyond the range of a double.
    const struct
    {
        const char* xml;
        const char* error;
    } cases[] = {
        { R"(<VELDO_SOUND version="2" machine="an_kick"/>)", "SOUND FILE VERSION 2 -- NOT READABLE" },
        { R"(<VELDO_SOUND machine="an_kick"/>)", "SOUND FILE VERSION 0 -- NOT READABLE" },
        { R"(<VELDO_SOUND version="1" machine="xx_none"/>)", "UNKNOWN MACHINE 'xx_none' -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="rsv_70"/>)", "UNKNOWN MACHINE 'rsv_70' -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="AN_KICK"/>)", "UNKNOWN MACHINE 'AN_KICK' -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="rm_play" sample="kick.wav"/>)", "BAD SAMPLE PATH -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="rm_play" samplerel="../../secret.wav"/>)", "BAD SAMPLE PATH -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="rm_play" samplerel="/etc/x.wav"/>)", "BAD SAMPLE PATH -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="rm_play" samplerel="C:\x.wav"/>)", "BAD SAMPLE PATH -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="rm_play" samplerel="Drums\..\..\x.wav"/>)", "BAD SAMPLE PATH -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="an_kick"><param id="p4" v="nan"/></VELDO_SOUND>)", "BAD VALUE FOR 'p4' -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="an_kick"><param id="res" v="1e999"/></VELDO_SOUND>)", "BAD VALUE FOR 'res' -- NOTHING LOADED" },
        { R"(<VELDO_SOUND version="1" machine="an_kick"><param id="res" v="0.5x"/></VELDO_SOUND>)", "BAD VALUE FOR 'res' -- NOTHING LOADED" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readSoundXml (*parse (c.xml)).error, c.error) << c.xml;

    // Drive-letter and slash paths both count as absolute, so a file made on another system still
    // loads. The last element shows that hasSample follows the presence of the attribute, not its
    // content.
    for (const auto* xml : { R"(<VELDO_SOUND version="1" machine="rm_play" sample="/s/Drums/k.wav" samplerel="Drums/k.wav"/>)",
             R"(<VELDO_SOUND version="1" machine="rm_play" sample="C:\Music\k.wav" samplerel="Drums\k.wav"/>)",
             R"(<VELDO_SOUND version="1" machine="rm_play" samplerel=""/>)" })
    {
        const auto fine = readSoundXml (*parse (xml));
        EXPECT_TRUE (fine.error.isEmpty()) << xml << fine.error;
        EXPECT_TRUE (fine.hasSample);
    }
}

class SoundFolder : public veldo::test::TempHomeTest
{
protected:
    juce::File folder() const { return home.getChildFile ("Sounds"); }
    // A failed ASSERT here leaves only this helper, not the test that called it. The folder must
    // already exist, as folder() merely names it.
    void touch (const char* name) const { ASSERT_TRUE (folder().getChildFile (name).replaceWithText ("x")); }
};

TEST_F (SoundFolder, ListsSoundFilesByPathIgnoringCaseWithoutTheAuditionFile)
{
    EXPECT_TRUE (listSoundFiles (folder()).isEmpty()) << "a missing folder lists nothing";
    ASSERT_TRUE (folder().createDirectory());
    for (const auto* name : { "kick 10.vosound", "Kick 2.VOSOUND", "_audition_avant.vosound", "bass.vosound", "notes.txt", "kick.vosound.bak" })
        touch (name);
    ASSERT_TRUE (folder().getChildFile ("sub.vosound").createDirectory());

    juce::StringArray names;
    for (const auto& file : listSoundFiles (folder()))
        names.add (file.getFileName());
    // Ignoring case puts bass first, then the two kicks compare character by character: "1" sorts
    // before "2", so 10 precedes 2.
    EXPECT_EQ (names.joinIntoString ("|"), "bass.vosound|kick 10.vosound|Kick 2.VOSOUND") << "plain order, not natural";
}

TEST_F (SoundFolder, AKeptEntryTakesTheFirstFreeNumberedName)
{
    // The middle dots are UTF-8 bytes, which need CharPointer_UTF8 because a plain char string is
    // taken as ASCII. In the file name each becomes "-".
    const auto title = juce::String (juce::CharPointer_UTF8 ("Kit \xc2\xb7 BD \xc2\xb7 AN-BD"));
    EXPECT_EQ (keptSoundFile (folder(), title).getFileName(), "Kit - BD - AN-BD.vosound");

    ASSERT_TRUE (folder().createDirectory());
    touch ("Kit - BD - AN-BD.vosound");
    touch ("Kit - BD - AN-BD 2.vosound");
    // The unnumbered name counts as the first, so numbering starts at 2, and with both taken 3 is
    // free.
    EXPECT_EQ (keptSoundFile (folder(), title).getFileName(), "Kit - BD - AN-BD 3.vosound");

    EXPECT_EQ (keptSoundFile (folder(), "a/b:c").getParentDirectory(), folder()) << "a title never leaves the folder";
    EXPECT_EQ (soundFileForName (folder(), "../up").getParentDirectory(), folder());
    EXPECT_EQ (soundFileForName (folder(), "My Kick").getFileName(), "My Kick.vosound");
}

TEST (SoundFile, EntriesSortStablyByFamilyThenMachine)
{
    const auto entry = [] (int family, int machine, const char* title)
    {
        SoundEntry e;
        e.family = family;
        e.machine = machine;
        e.title = title;
        return e;
    };
    // Family 0 comes first, with machine -1 ahead of 5, then family 3 with 18, 18 and 20. Entries
    // c and d tie on both keys, so only a stable sort keeps c first.
    juce::Array<SoundEntry> entries { entry (3, 20, "a"), entry (0, 5, "b"), entry (3, 18, "c"), entry (0, -1, "mine"), entry (3, 18, "d") };
    sortSoundEntries (entries);

    juce::StringArray titles;
    for (const auto& e : entries)
        titles.add (e.title);
    EXPECT_EQ (titles.joinIntoString (" "), "mine b c d a");
}
