/*
 * Runs the preset functions against real files in a temporary home, because much of what they
 * promise concerns what is on disk afterwards. A preset is listed, loaded, stepped to, saved,
 * renamed, backed up, marked as favourite or trashed, and small side files in the same folder hold
 * the order and the last preset loaded. Operations that rename or load have to keep those side
 * files in step, and a refused operation must leave them as they were. The time is passed in
 * wherever a name carries a stamp, so that names can be predicted.
 */
#include <gtest/gtest.h>

#include "machines/MachineCatalogue.h"
#include "model/PresetLibrary.h"
#include "model/TextFiles.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

#include <climits>
#include <unistd.h>
#include <vector>

using namespace veldo;

namespace
{
// The smallest document that reads as a preset: the right root element with no mapping, so it is
// not a favourite either.
const char* const kMinimalPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELDO/>\r\n";

// Gives each test the user folder below its own temporary home, with helpers that write and read
// the files there.
class PresetLibraryTest : public veldo::test::TempHomeTest
{
protected:
    // The base set-up goes first, so that the user folder is looked up when the temporary home is
    // in place.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        folder = userFolder();
    }

    // Uses EXPECT and not ASSERT because a fatal assertion can only return from a function without
    // a result. The name may contain subfolders, and writing also works after the user folder has
    // been deleted.
    juce::File preset (const juce::String& fileName, const juce::String& content = kMinimalPreset)
    {
        const auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (writeUtf8FileWhole (file, content));
        return file;
    }

    // A failing ASSERT leaves this helper but not the test that called it.
    void writeOrder (const juce::String& bytes)
    {
        ASSERT_TRUE (writeUtf8FileWhole (folder.getChildFile (kPresetOrderFileName), bytes));
    }

    // The raw text, so that tests can tell CR LF from LF and see whether the file was rewritten.
    juce::String orderBytes() const { return folder.getChildFile (kPresetOrderFileName).loadFileAsString(); }

    // Keeps the order of presetFiles, which is what most callers compare.
    juce::StringArray listed() const
    {
        juce::StringArray names;
        for (const auto& f : presetFiles (folder))
            names.add (f.getFileNameWithoutExtension());
        return names;
    }

    // File names with their stamps, in the order presetVersions gives: newest first.
    juce::StringArray versionNames (const juce::File& file) const
    {
        juce::StringArray names;
        for (const auto& f : presetVersions (file))
            names.add (f.getFileName());
        return names;
    }

    juce::File folder;
};

// Lets a test write an expected list inline and compare it with a StringArray.
juce::StringArray strings (std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (const char* s : items)
        result.add (s);
    return result;
}

// Local time 2024-05-17 09:30:05 plus some seconds.
juce::Time at (int seconds)
{
    // Months count from zero, so 4 is May. The seconds are added to a full Time, which carries
    // them over into minutes and days.
    return juce::Time (2024, 4, 17, 9, 30, 5, 0, true) + juce::RelativeTime::seconds (seconds);
}
} // namespace

//==============================================================================
TEST_F (PresetLibraryTest, ListFollowsNaturalOrderThenTheOrderFile)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> files;
        const char* order; // null: no order file
        std::vector<const char*> expected;
    };
    // The order file decides first; presets it does not list are then inserted in natural order,
    // each behind the last of its natural predecessors. With C and A listed, B goes behind A, and
    // D then goes behind B. If D did not see the freshly placed B, the result would be C, A, D, B.
    const Case cases[] = {
        { "natural order, settings files left out", { "Kit 10.xml", "kit 2.xml", "Bass.xml", "MidiLearn.xml", "Shortcuts.xml" }, nullptr, { "Bass", "kit 2", "Kit 10" } },
        { "unlisted file after its last listed predecessor", { "Kit 10.xml", "Bass.xml", "Cymbal.xml" }, "Kit 10.xml\r\nBass.xml\r\n", { "Kit 10", "Bass", "Cymbal" } },
        { "unlisted file with no predecessor goes first", { "Kit 10.xml", "Bass.xml", "Alpha.xml" }, "Kit 10.xml\r\nBass.xml\r\n", { "Alpha", "Kit 10", "Bass" } },
        { "unlisted files see those inserted before them", { "C.xml", "A.xml", "B.xml", "D.xml" }, "C.xml\nA.xml\n", { "C", "A", "B", "D" } },
        { "lines trimmed, matched with exact case", { "Bass.xml", "Kick.xml", "Zap.xml" }, "Zap.xml\r\n  Kick.xml \t\r\nbass.xml\r\n", { "Bass", "Zap", "Kick" } },
        { "blank, unknown and repeated lines ignored", { "A.xml", "B.xml" }, "\r\nGone.xml\rB.xml\rA.xml\rB.xml\r\r", { "B", "A" } },
        { "any case of .xml; lower-case settings names are presets", { "Loud.XML", "shortcuts.xml", "notes.txt", "Kit.xml.bak" }, nullptr, { "Loud", "shortcuts" } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an empty folder, as files or an order left by the case before
        // would change the list.
        folder.deleteRecursively();
        for (const char* f : c.files)
            preset (f);
        if (c.order != nullptr)
            writeOrder (c.order);

        juce::StringArray expected;
        for (const char* e : c.expected)
            expected.add (e);
        EXPECT_EQ (listed(), expected) << c.what;
    }

    // Only files directly in the folder: no folders, nothing below.
    folder.deleteRecursively();
    preset ("Top.xml");
    ASSERT_TRUE (folder.getChildFile ("Folder.xml").createDirectory());
    preset (".versions/Top - 2024-05-17 093005.xml");
    preset ("Sounds/Inner.xml");
    EXPECT_EQ (listed(), strings ({ "Top" }));

    // A user folder that does not exist gives an empty list and is not an error.
    folder.deleteRecursively();
    EXPECT_TRUE (presetFiles (folder).isEmpty());
}

TEST_F (PresetLibraryTest, MovingRewritesTheWholeOrderOnlyWhenAMoveIsPossible)
{
    const auto a = preset ("a.xml");
    preset ("b.xml");
    const auto c = preset ("c.xml");
    const auto order = folder.getChildFile (kPresetOrderFileName);

    // Three refusals: the first preset cannot go up, the last cannot go down, and a file outside
    // the list cannot move at all.
    EXPECT_FALSE (movePresetInOrder (folder, a, -1));
    EXPECT_FALSE (movePresetInOrder (folder, c, +1));
    EXPECT_FALSE (movePresetInOrder (folder, folder.getChildFile ("absent.xml"), +1));
    EXPECT_FALSE (order.exists()) << "a refused move writes nothing";

    // The first move writes every preset, one line each, CR LF.
    ASSERT_TRUE (movePresetInOrder (folder, c, -1));
    EXPECT_EQ (orderBytes(), "a.xml\r\nc.xml\r\nb.xml\r\n");
    EXPECT_EQ (listed(), strings ({ "a", "c", "b" }));

    // An offset of 0 moves down just as +1 does: a changes places with c.
    ASSERT_TRUE (movePresetInOrder (folder, a, 0));
    EXPECT_EQ (listed(), strings ({ "c", "a", "b" }));

    // A refused move leaves the order file as it was.
    writeOrder ("c.xml\na.xml\nb.xml\n");
    EXPECT_FALSE (movePresetInOrder (folder, c, -1));
    EXPECT_EQ (orderBytes(), "c.xml\na.xml\nb.xml\n");
}

TEST_F (PresetLibraryTest, RenamingInTheOrderReplacesMatchingLinesOnly)
{
    const auto order = folder.getChildFile (kPresetOrderFileName);

    // None of these presets exists as a file: the function edits names in the order text and does
    // not look for the files.
    renameInPresetOrder (folder, folder.getChildFile ("Old.xml"), folder.getChildFile ("New.xml"));
    EXPECT_FALSE (order.exists()) << "no order file is created";

    // Line two matches after trimming and line four exactly, while line three differs in case and
    // must stay. Once there is a match the whole file is written again, so the line ends become CR
    // LF and the spaces around the replaced name go.
    writeOrder ("A.xml\n Old.xml \nold.xml\nOld.xml\n");
    renameInPresetOrder (folder, folder.getChildFile ("Nothing.xml"), folder.getChildFile ("New.xml"));
    EXPECT_EQ (orderBytes(), "A.xml\n Old.xml \nold.xml\nOld.xml\n") << "untouched without a match";

    // Renaming twice must not grow blank lines at the end of the file.
    renameInPresetOrder (folder, folder.getChildFile ("Old.xml"), folder.getChildFile ("New.xml"));
    EXPECT_EQ (orderBytes(), "A.xml\r\nNew.xml\r\nold.xml\r\nNew.xml\r\n");
    renameInPresetOrder (folder, folder.getChildFile ("A.xml"), folder.getChildFile ("B.xml"));
    EXPECT_EQ (orderBytes(), "B.xml\r\nNew.xml\r\nold.xml\r\nNew.xml\r\n");
}

//==============================================================================
TEST_F (PresetLibraryTest, LoadingReadsOnlyVeldoDocumentsAndRemembersWholeLoads)
{
    // One readable preset and three that must not load: a root that differs in case, text that is
    // no XML, and a path without a file. A folder is refused below as well.
    const auto good = preset ("Good.xml", "<VELDO><mapping favori=\"1\"/></VELDO>");
    const auto wrongRoot = preset ("Wrong.xml", "<veldo/>");
    const auto notXml = preset ("Broken.xml", "this is not xml <");
    const auto missing = folder.getChildFile ("Missing.xml");

    EXPECT_NE (readPresetDocument (good), nullptr);
    EXPECT_EQ (readPresetDocument (wrongRoot), nullptr);
    EXPECT_EQ (readPresetDocument (notXml), nullptr);
    EXPECT_EQ (readPresetDocument (missing), nullptr);
    EXPECT_EQ (readPresetDocument (folder), nullptr);

    int applied = 0;
    bool accept = true;
    // Stands in for the code that takes over a loaded document. It receives ownership of the
    // document, and its result decides whether the load counts as successful.
    const PresetApplier apply = [&] (std::unique_ptr<juce::XmlElement> document, const juce::File& file, PresetLoadScope)
    {
        EXPECT_TRUE (document != nullptr && document->getChildByName ("mapping") != nullptr);
        EXPECT_EQ (file, good);
        ++applied;
        return accept;
    };

    // The side file that names the last preset. It must appear only after a whole load that the
    // applier accepted.
    const auto dernier = folder.getChildFile (kLastPresetFileName);
    for (const auto& unreadable : { wrongRoot, notXml, missing })
        EXPECT_FALSE (loadPresetFile (folder, unreadable, kPresetLoadWhole, apply));
    EXPECT_EQ (applied, 0) << "an unreadable preset is never applied";

    EXPECT_TRUE (loadPresetFile (folder, good, kPresetLoadKit, apply));
    EXPECT_TRUE (loadPresetFile (folder, good, kPresetLoadPatterns, apply));
    EXPECT_FALSE (dernier.exists()) << "partial loads are not remembered";

    accept = false;
    EXPECT_FALSE (loadPresetFile (folder, good, kPresetLoadWhole, apply));
    EXPECT_FALSE (dernier.exists()) << "a failed load is not remembered";

    accept = true;
    EXPECT_TRUE (loadPresetFile (folder, good, kPresetLoadWhole, apply));
    EXPECT_EQ (dernier.loadFileAsString(), good.getFullPathName());
    // Two partial loads, one refused whole load and one accepted: the applier also ran for the
    // load it refused.
    EXPECT_EQ (applied, 4);
}

TEST_F (PresetLibraryTest, SteppingWrapsAroundWithATrueModulo)
{
    struct Case
    {
        int position, delta, count, index;
        bool wrapped;
    };
    // The index is the position plus delta, brought into 0 to count - 1. For 0 - 11 with five
    // presets the C++ remainder is -1, so 5 has to be added to reach 4. INT_MAX + 1 needs a wider
    // type than int. A count of 0 must be caught before the division and gives -1 with no wrap.
    const Case cases[] = {
        { 0, -1, 5, 4, true },
        { 4, 1, 5, 0, true },
        { 2, 1, 5, 3, false },
        { 2, -2, 5, 0, false },
        { 0, -11, 5, 4, true },
        { 7, 0, 5, 2, true }, // a stale position from a longer list
        { INT_MAX, 1, 3, (int) ((INT_MAX + 1LL) % 3), true },
        { 0, 1, 0, -1, false },
    };

    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so a call that forgets to store the flag
        // fails.
        bool wrapped = !c.wrapped;
        EXPECT_EQ (steppedPresetIndex (c.position, c.delta, c.count, &wrapped), c.index) << c.position << " " << c.delta << " " << c.count;
        EXPECT_EQ (wrapped, c.wrapped) << c.position << " " << c.delta << " " << c.count;
        // The flag is optional: null must be accepted and give the same index.
        EXPECT_EQ (steppedPresetIndex (c.position, c.delta, c.count, nullptr), c.index);
    }
}

TEST_F (PresetLibraryTest, SteppingKeepsSeparatePositionsForPatternLoads)
{
    juce::Array<juce::File> list;
    for (const char* name : { "p0.xml", "p1.xml", "p2.xml", "p3.xml", "p4.xml" })
        list.add (folder.getChildFile (name));

    // Slot [0] is where whole and kit loads stand, slot [1] where pattern loads stand.
    std::atomic<int> positions[2] { { 0 }, { 0 } };
    std::vector<std::pair<int, PresetLoadScope>> loads;
    bool accept = true;
    // Records which list entry was asked for and with which scope; accept lets a test make the
    // load fail.
    const auto load = [&] (const juce::File& file, PresetLoadScope scope)
    {
        loads.emplace_back (list.indexOf (file), scope);
        return accept;
    };

    bool wrapped = false;
    // One back from 0 in a list of five is 4, which counts as a wrap.
    ASSERT_TRUE (stepPresetInList (positions, kPresetLoadPatterns, -1, list, &wrapped, load));
    EXPECT_TRUE (wrapped);
    EXPECT_EQ (loads.back(), std::make_pair (4, kPresetLoadPatterns));
    EXPECT_EQ (positions[0].load(), 0) << "a pattern load stores only position [1]";
    EXPECT_EQ (positions[1].load(), 4);

    // A whole step starts from position [0] and stores into both.
    ASSERT_TRUE (stepPresetInList (positions, kPresetLoadWhole, 2, list, &wrapped, load));
    EXPECT_FALSE (wrapped);
    // 0 + 2 = 2. Starting from slot [1], which holds 4, would have given 6 and wrapped to 1.
    EXPECT_EQ (loads.back(), std::make_pair (2, kPresetLoadWhole));
    EXPECT_EQ (positions[0].load(), 2);
    EXPECT_EQ (positions[1].load(), 2);

    ASSERT_TRUE (stepPresetInList (positions, kPresetLoadKit, 1, list, nullptr, load));
    EXPECT_EQ (loads.back(), std::make_pair (3, kPresetLoadKit));
    EXPECT_EQ (positions[0].load(), 3);
    EXPECT_EQ (positions[1].load(), 2) << "a kit load stores only position [0]";

    // A failed load moves nothing.
    accept = false;
    // The step aims at entry 4, but positions are stored after the load has succeeded, so they
    // still name the preset that is really loaded.
    EXPECT_FALSE (stepPresetInList (positions, kPresetLoadWhole, 1, list, nullptr, load));
    EXPECT_EQ (positions[0].load(), 3);
    EXPECT_EQ (positions[1].load(), 2);

    // An empty list loads nothing and reports no wrap.
    const auto loadsBefore = loads.size();
    // Set to true beforehand so that the call has to clear it.
    wrapped = true;
    EXPECT_FALSE (stepPresetInList (positions, kPresetLoadWhole, -1, {}, &wrapped, load));
    EXPECT_FALSE (wrapped);
    EXPECT_EQ (loads.size(), loadsBefore);
}

//==============================================================================
TEST_F (PresetLibraryTest, NamesAreCleanedForUseAsFileNames)
{
    struct Case
    {
        const char* name;
        const char* cleaned;
    };
    // Forbidden characters are removed, not replaced, and dots and spaces in front go as well:
    // "../../etc/passwd" loses its slashes, then its leading dots. One .xml ending is cut in any
    // case, so "Kit.xml.xml" keeps the inner one. Spaces at the end go before that cut, or
    // "Kit.xml " would keep its ending.
    const Case cases[] = {
        { "..My Kit.XML", "My Kit" },
        { "  Kit  ", "Kit" },
        { ". . .Kit", "Kit" },
        { "....", "" },
        { "", "" },
        { "Kit.xml.xml", "Kit.xml" },
        { "Kit.xml ", "Kit" },
        { "a/b\\c:d*e?f\"g<h>i|j", "abcdefghij" },
        { "../../etc/passwd", "etcpasswd" },
        { "Line\nBreak\r\tTab", "LineBreakTab" },
        { "Caf\xc3\xa9 \xe2\x99\xab", "Caf\xc3\xa9 \xe2\x99\xab" },
    };

    // fromUTF8 is needed for the accented names, since the plain juce::String constructor is meant
    // for ASCII text.
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 (c.name)), juce::String::fromUTF8 (c.cleaned)) << c.name;

    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("x", 100)), juce::String::repeatedString ("x", 64));
    // The limit is 64 characters. Cutting here leaves 63 letters and one space, so the name has to
    // be trimmed again after the cut.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("x", 63) + "  yy"), juce::String::repeatedString ("x", 63));
    EXPECT_EQ (presetName (folder.getChildFile ("Deep Kick.xml")), "Deep Kick");

    // A name read from a document never reaches outside the user folder.
    preset ("Kit.xml");
    EXPECT_EQ (existingPresetNamed (folder, "Kit"), folder.getChildFile ("Kit.xml"));
    EXPECT_EQ (existingPresetNamed (folder, "Gone"), juce::File());
    // The outside file really exists, so the empty result below comes from the name being refused
    // and not from the file being absent.
    ASSERT_TRUE (writeUtf8FileWhole (folder.getParentDirectory().getChildFile ("Outside.xml"), kMinimalPreset));
    EXPECT_EQ (existingPresetNamed (folder, "../Outside"), juce::File());
}

TEST_F (PresetLibraryTest, SavingUnderANameNeverOverwritesAnotherPreset)
{
    const auto current = preset ("Current.xml", "<VELDO current=\"1\"/>");
    const auto other = preset ("Other.xml", "<VELDO other=\"1\"/>");
    // On this volume current.xml is a separate file beside Current.xml, and saving one must not
    // touch the other.
    const auto lowerCurrent = preset ("current.xml", "<VELDO lower=\"1\"/>");

    struct Case
    {
        const char* name;
        bool saveSucceeds;
        int result;
        const char* savedAs; // null: nothing saved
    };
    // The results are 0 for saved, 1 for a name with nothing usable left, 2 for a name held by
    // another preset and 3 for a failed write. "../Escape" is cleaned first and then saved inside
    // the folder.
    const Case cases[] = {
        { "...", true, 1, nullptr },
        { "Fresh", true, 0, "Fresh.xml" },
        { "..Fresh Two.XML", true, 0, "Fresh Two.xml" },
        { "Other", true, 2, nullptr },
        { "Current", true, 0, "Current.xml" }, // the current preset is overwritten
        { "current", true, 2, nullptr }, // another file on this case-sensitive volume
        { "Unwritable", false, 3, nullptr },
        { "../Escape", true, 0, "Escape.xml" },
    };

    for (const auto& c : cases)
    {
        juce::File savedTo;
        // Notes the destination without writing, so no case leaves a file behind that would make a
        // later name taken.
        const auto save = [&] (const juce::File& f)
        {
            savedTo = f;
            return c.saveSucceeds;
        };

        // No result code is -1, so a path that forgets to store its result shows up.
        int result = -1;
        const auto file = savePresetUnderName (folder, c.name, current, save, &result);
        EXPECT_EQ (result, c.result) << c.name;
        EXPECT_EQ (file, c.savedAs != nullptr ? folder.getChildFile (c.savedAs) : juce::File()) << c.name;
        // Cleaning and the clash check come before the save callback. With result 3 the callback
        // has already been called, which is why that case is left out here.
        if (c.result == 1 || c.result == 2)
        {
            EXPECT_EQ (savedTo, juce::File()) << c.name << ": nothing may be written";
        }
    }

    EXPECT_EQ (other.loadFileAsString(), "<VELDO other=\"1\"/>");
    EXPECT_EQ (lowerCurrent.loadFileAsString(), "<VELDO lower=\"1\"/>");
}

TEST_F (PresetLibraryTest, RenamingMovesTheFileAndItsReferences)
{
    struct Case
    {
        const char* from; // null: a missing preset
        const char* to;
        int result;
        const char* renamedTo; // the file afterwards, null when none returned
    };
    // The codes match those of saving, with 3 for a source that is not there. " .. " cleans to
    // nothing, and "Deep Kick.xml" must not end in .xml twice.
    const Case cases[] = {
        { nullptr, "Any", 3, nullptr },
        { "Kick.xml", " .. ", 1, nullptr },
        { "Kick.xml", "Snare", 2, nullptr }, // Snare.xml exists
        { "Kick.xml", "Box", 2, nullptr }, // an empty folder Box.xml is in the way
        { "Kick.xml", "Deep Kick.xml", 0, "Deep Kick.xml" },
        { "Kick.xml", "KICK", 0, "KICK.xml" }, // a change of case renames on this volume
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        preset ("Kick.xml", "<VELDO kick=\"1\"/>");
        preset ("Snare.xml", "<VELDO snare=\"1\"/>");
        // The folder is empty on purpose: a plain delete can remove an empty folder, so a rename
        // that cleared its target first would destroy it.
        ASSERT_TRUE (folder.getChildFile ("Box.xml").createDirectory());
        // The order file and the reminder both name Kick.xml, so each case shows whether these
        // references follow a rename or stay after a refusal.
        writeOrder ("Snare.xml\r\nKick.xml\r\n");
        ASSERT_TRUE (rememberLastPreset (folder, folder.getChildFile ("Kick.xml")));

        const auto from = folder.getChildFile (c.from != nullptr ? c.from : "Missing.xml");
        int result = -1;
        const auto file = renamePresetFile (folder, from, c.to, &result);
        EXPECT_EQ (result, c.result) << c.to;

        // A refused rename returns an empty File and leaves the blocking folder, the other preset
        // and the order as they were.
        if (c.renamedTo == nullptr)
        {
            EXPECT_EQ (file, juce::File()) << c.to;
            EXPECT_TRUE (folder.getChildFile ("Box.xml").isDirectory()) << c.to;
            EXPECT_EQ (folder.getChildFile ("Snare.xml").loadFileAsString(), "<VELDO snare=\"1\"/>") << c.to;
            EXPECT_EQ (listed(), strings ({ "Snare", "Kick" })) << c.to;
            continue;
        }

        const auto target = folder.getChildFile (c.renamedTo);
        EXPECT_EQ (file, target) << c.to;
        EXPECT_FALSE (from.existsAsFile()) << c.to;
        EXPECT_EQ (target.loadFileAsString(), "<VELDO kick=\"1\"/>") << c.to;
        // The new name takes the place of the old line, so the preset keeps its position in the
        // list.
        EXPECT_EQ (orderBytes(), "Snare.xml\r\n" + target.getFileName() + "\r\n") << c.to;
        EXPECT_EQ (lastPresetToReopen (folder), target) << c.to << ": the reminder follows the file";
    }

    // Where the volume ignores case (a hard link shows the same picture), a
    // change of case only is the same file: nothing moves, and it succeeds.
    folder.deleteRecursively();
    const auto kick = preset ("Kick.xml", "<VELDO kick=\"1\"/>");
    ASSERT_EQ (::link (kick.getFullPathName().toRawUTF8(), folder.getChildFile ("KICK.xml").getFullPathName().toRawUTF8()), 0);
    int result = -1;
    // The call returns the file under its old spelling: it reports success without having changed
    // the name.
    EXPECT_EQ (renamePresetFile (folder, kick, "KICK", &result), kick);
    EXPECT_EQ (result, 0);
    EXPECT_TRUE (kick.existsAsFile());
}

//==============================================================================
TEST_F (PresetLibraryTest, SavingWritesTheDocumentAfterABackupOfTheOldOne)
{
    const auto kit = folder.getChildFile ("Kit.xml");

    EXPECT_FALSE (writePresetFile (kit, {}, at (0))) << "no document, no file";
    EXPECT_FALSE (kit.exists());

    // The first save of a new file makes no copy.
    ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"1\"/>", at (0)));
    EXPECT_EQ (kit.loadFileAsString(), "<VELDO v=\"1\"/>");
    EXPECT_FALSE (folder.getChildFile (kPresetVersionsFolderName).exists());

    // The copy is stamped with the time of the save that replaces it, 09:30:06, although it holds
    // the text written one second earlier.
    ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"2\"/>", at (1)));
    EXPECT_EQ (kit.loadFileAsString(), "<VELDO v=\"2\"/>");
    const auto copy = folder.getChildFile (".versions/Kit - 2024-05-17 093006.xml");
    EXPECT_EQ (copy.loadFileAsString(), "<VELDO v=\"1\"/>");

    // An empty document touches nothing, not even the backups.
    EXPECT_FALSE (writePresetFile (kit, {}, at (2)));
    EXPECT_EQ (kit.loadFileAsString(), "<VELDO v=\"2\"/>");
    EXPECT_EQ (versionNames (kit), strings ({ "Kit - 2024-05-17 093006.xml" }));

    // The document text is written exactly as given; nothing is left beside it.
    juce::XmlElement document ("VELDO");
    document.createNewChildElement ("mapping")->setAttribute ("favori", 1);
    ASSERT_TRUE (writePresetFile (kit, xmlDocumentText (document), at (3)));
    EXPECT_EQ (kit.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELDO>\r\n  <mapping favori=\"1\"/>\r\n</VELDO>\r\n");
    // The search is not recursive, so the versions folder does not count; one file means that no
    // temporary file stays behind after a save.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST_F (PresetLibraryTest, BackupsKeepTheTwentyNewestVersions)
{
    const auto kit = folder.getChildFile ("Kit.xml");
    // The first save has nothing to copy. Each later one copies the version it replaces, so save
    // 22 puts version 21 into a file stamped 09:30:27.
    for (int save = 1; save <= 22; ++save)
        ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"" + juce::String (save) + "\"/>", at (save)));

    // Saves 2 to 22 made 21 copies of versions 1 to 21; the oldest one went.
    const auto versions = presetVersions (kit);
    // The list is newest first. Of the 21 copies version 1 is gone, which leaves version 2 as the
    // last entry.
    ASSERT_EQ (versions.size(), kPresetVersionsKept);
    EXPECT_EQ (versions.getFirst().loadFileAsString(), "<VELDO v=\"21\"/>");
    EXPECT_EQ (versions.getLast().loadFileAsString(), "<VELDO v=\"2\"/>");
    EXPECT_EQ (versions.getFirst().getFileName(), "Kit - 2024-05-17 093027.xml");
}

TEST_F (PresetLibraryTest, BackupClockSeamCrossesSecondsAndDays)
{
    const auto kit = folder.getChildFile ("Kit.xml");
    const auto lastSecondOfDay = juce::Time (2024, 4, 17, 23, 59, 59, 0, true);

    // Stamps go down to whole seconds, so the saves at 0 and 400 milliseconds want the same name
    // and the second copy gets " (2)". The last save falls into the next second, which is also the
    // next day.
    ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"1\"/>", lastSecondOfDay));
    ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"2\"/>", lastSecondOfDay));
    ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"3\"/>", lastSecondOfDay + juce::RelativeTime::milliseconds (400)));
    ASSERT_TRUE (writePresetFile (kit, "<VELDO v=\"4\"/>", lastSecondOfDay + juce::RelativeTime::seconds (1)));

    // Two copies within one second both stay and both count.
    const auto versions = folder.getChildFile (kPresetVersionsFolderName);
    EXPECT_EQ (versions.getChildFile ("Kit - 2024-05-17 235959.xml").loadFileAsString(), "<VELDO v=\"1\"/>");
    EXPECT_EQ (versions.getChildFile ("Kit - 2024-05-17 235959 (2).xml").loadFileAsString(), "<VELDO v=\"2\"/>");
    EXPECT_EQ (versions.getChildFile ("Kit - 2024-05-18 000000.xml").loadFileAsString(), "<VELDO v=\"3\"/>");
    EXPECT_EQ (presetVersions (kit).size(), 3);
}

TEST_F (PresetLibraryTest, PruningCountsOnlyThisPresetsOwnCopiesByTheirAge)
{
    const auto kit = preset ("Kit.xml", "<VELDO kit=\"1\"/>");
    const auto versions = folder.getChildFile (kPresetVersionsFolderName);

    // Files that only look like copies of Kit, and copies of other presets.
    const char* const strangers[] = {
        "Kit - Old - 2024-05-17 093005.xml",
        "kit - 2024-05-17 093005.xml",
        "Kit - notes.xml",
        "Kit - 2024-05-17 093005 extra.xml",
        "Kit - 2024-05-17 093005 (1).xml",
        "Kit - 2024-5-17 093005.xml",
        "Kit - 2024-05-17 093005.txt",
        "Kit-2024-05-17 093005.xml",
    };
    for (const char* name : strangers)
    {
        ASSERT_TRUE (writeUtf8FileWhole (versions.getChildFile (name), "stranger"));
        // Far older than the real copies, so if one of these were counted by mistake, pruning by
        // age would take it first.
        versions.getChildFile (name).setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
    }
    // With these, Kit - Old has more copies than the limit. Pruning that covered other presets too
    // would have to delete some.
    for (int i = 0; i < 25; ++i)
    {
        const auto old = versions.getChildFile ("Kit - Old - 2023-01-01 0000" + juce::String (i).paddedLeft ('0', 2) + ".xml");
        ASSERT_TRUE (writeUtf8FileWhole (old, "old"));
    }

    // Twenty copies of Kit, the newest name carrying the oldest time: age is
    // the modification time, not the name.
    for (int i = 0; i < kPresetVersionsKept; ++i)
    {
        const auto copy = versions.getChildFile ("Kit - 2024-01-01 0000" + juce::String (i).paddedLeft ('0', 2) + ".xml");
        ASSERT_TRUE (writeUtf8FileWhole (copy, "copy " + juce::String (i)));
        // Copies 0 to 18 get 00:00 to 00:18 on 2 January. Copy 19, the newest by name, gets 23:00
        // on the day before and is therefore the oldest by time.
        ASSERT_TRUE (copy.setLastModificationTime (juce::Time (2024, 0, 2, 0, 0) + juce::RelativeTime::minutes (i == kPresetVersionsKept - 1 ? -60 : i)));
    }

    // 1 February is later than all twenty copies, so the new copy, which takes over this time,
    // comes first in the list.
    ASSERT_TRUE (kit.setLastModificationTime (juce::Time (2024, 1, 1, 12, 0)));
    const auto made = backupPresetVersion (kit, at (0));
    ASSERT_EQ (made, versions.getChildFile ("Kit - 2024-05-17 093005.xml"));
    EXPECT_EQ (made.getLastModificationTime(), kit.getLastModificationTime()) << "a copy keeps the time of the version it holds";

    const auto kept = presetVersions (kit);
    // The backup makes 21 copies, one above the limit, so exactly one has to go.
    ASSERT_EQ (kept.size(), kPresetVersionsKept);
    EXPECT_EQ (kept.getFirst(), made);
    EXPECT_FALSE (versions.getChildFile ("Kit - 2024-01-01 000019.xml").exists()) << "the oldest by time goes";

    for (const char* name : strangers)
        EXPECT_EQ (versions.getChildFile (name).loadFileAsString(), "stranger") << name;
    // The first stranger is a genuine copy of Kit - Old, beside its 25 others.
    EXPECT_EQ (presetVersions (folder.getChildFile ("Kit - Old.xml")).size(), 26) << "saving Kit never deletes the copies of Kit - Old";
}

TEST_F (PresetLibraryTest, KitFilesOfOneSecondNeverReplaceEachOther)
{
    // newKitFile chooses a free name but creates nothing. The next call in the same second moves
    // on to " (2)" because the first file has been written in between.
    const auto first = newKitFile (folder, at (0));
    EXPECT_EQ (first, folder.getChildFile ("kit_2024-05-17_093005.xml"));
    ASSERT_TRUE (writePresetFile (first, "<VELDO v=\"1\"/>", at (0)));

    const auto second = newKitFile (folder, at (0));
    EXPECT_EQ (second, folder.getChildFile ("kit_2024-05-17_093005 (2).xml"));
    ASSERT_TRUE (writePresetFile (second, "<VELDO v=\"2\"/>", at (0)));
    EXPECT_EQ (newKitFile (folder, at (0)), folder.getChildFile ("kit_2024-05-17_093005 (3).xml"));

    EXPECT_EQ (first.loadFileAsString(), "<VELDO v=\"1\"/>");
    EXPECT_EQ (second.loadFileAsString(), "<VELDO v=\"2\"/>");
    // 86400 seconds are one day: the date part changes and the number is no longer needed.
    EXPECT_EQ (newKitFile (folder, at (86400)), folder.getChildFile ("kit_2024-05-18_093005.xml"));
}

//==============================================================================
TEST_F (PresetLibraryTest, FavouriteMarkLivesInTheFilesMapping)
{
    struct Case
    {
        const char* content; // null: no file
        bool favourite;
    };
    // Any number other than 0 in favori marks a favourite, but it has to sit on the mapping
    // element: the same attribute on the root does not count. Files that cannot be read are not
    // favourites.
    const Case cases[] = {
        { "<VELDO><mapping favori=\"1\"/></VELDO>", true },
        { "<VELDO><mapping favori=\"7\"/></VELDO>", true },
        { "<VELDO><mapping favori=\"0\"/></VELDO>", false },
        { "<VELDO><mapping/></VELDO>", false },
        { "<VELDO favori=\"1\"/>", false },
        { "not xml", false },
        { nullptr, false },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Case.xml");
        // Clears the file of the previous case; otherwise the last case would find one.
        file.deleteFile();
        if (c.content != nullptr)
            preset ("Case.xml", c.content);
        EXPECT_EQ (isFavouritePreset (file), c.favourite) << (c.content != nullptr ? c.content : "no file");
    }

    // Toggling a preset without a mapping adds one at the end of the root.
    const auto plain = preset ("Plain.xml", "<VELDO><PARAM id=\"seq_bpm\" value=\"120.0\"/></VELDO>");
    auto toggled = toggleFavouritePreset (plain);
    EXPECT_TRUE (toggled.favourite);
    EXPECT_TRUE (toggled.written);
    EXPECT_EQ (plain.loadFileAsString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELDO>\r\n  <PARAM id=\"seq_bpm\" value=\"120.0\"/>\r\n  <mapping favori=\"1\"/>\r\n</VELDO>\r\n");

    // Toggling back stores the mark as off. The file is read again afterwards, to show that the
    // change reached the disk and not just the returned value.
    toggled = toggleFavouritePreset (plain);
    EXPECT_FALSE (toggled.favourite);
    EXPECT_TRUE (toggled.written);
    EXPECT_FALSE (isFavouritePreset (plain));

    // An unparsable file is left alone.
    const auto broken = preset ("Broken.xml", "not xml");
    // favourite is false both for a preset just unmarked and for one that could not be changed;
    // written tells the two apart.
    toggled = toggleFavouritePreset (broken);
    EXPECT_FALSE (toggled.favourite);
    EXPECT_FALSE (toggled.written);
    EXPECT_EQ (broken.loadFileAsString(), "not xml");
}

TEST_F (PresetLibraryTest, TidyMovesEveryNonFavouriteToTheTrash)
{
    const auto kept = preset ("Kept.xml", "<VELDO><mapping favori=\"1\"/></VELDO>");
    const auto plain = preset ("Plain.xml");
    const auto broken = preset ("Broken.xml", "not xml");
    writeOrder ("Plain.xml\r\nKept.xml\r\n");

    const auto gone = folder.getChildFile ("Gone.xml");
    // The missing path and the folder drop out because they are not files. The broken preset stays
    // in: it cannot carry a mark, so it counts as not favourite.
    const auto candidates = nonFavouritePresets ({ plain, kept, gone, broken, folder });
    ASSERT_EQ (candidates, juce::Array<juce::File> ({ plain, broken }));

    int moved = 0;
    // The moves are independent of each other, and the count includes just those that worked.
    for (const auto& file : candidates)
        moved += movePresetToTrash (file) ? 1 : 0;

    EXPECT_EQ (moved, 2);
    EXPECT_EQ (listed(), strings ({ "Kept" }));
    // Trashed files go into the "files" folder of the trash, as the freedesktop.org layout has it.
    EXPECT_TRUE (trashFolder().getChildFile ("files/Plain.xml").existsAsFile());
    EXPECT_EQ (orderBytes(), "Plain.xml\r\nKept.xml\r\n") << "the order file keeps deleted names";

    EXPECT_FALSE (movePresetToTrash (plain)) << "already gone";
    EXPECT_FALSE (movePresetToTrash (folder)) << "not a file";
}

TEST_F (PresetLibraryTest, TrashFailureIsReportedAndTheFileStays)
{
    const auto kit = preset ("Kit.xml");
    ASSERT_TRUE (trashFolder().getParentDirectory().createDirectory());
    // A plain file where the trash folder should be makes the move impossible. The preset must
    // then stay where it is and not be deleted for good.
    ASSERT_TRUE (trashFolder().replaceWithText ("not a folder"));

    EXPECT_FALSE (movePresetToTrash (kit));
    EXPECT_TRUE (kit.existsAsFile());
}

//==============================================================================
TEST_F (PresetLibraryTest, LastPresetIsOneAbsolutePathWithoutLineEnd)
{
    // The accented letter takes two bytes in UTF-8, so the size check below tells bytes from
    // characters.
    const auto kit = preset (juce::String::fromUTF8 ("Kit \xc3\xa9.xml"));
    const auto dernier = folder.getChildFile (kLastPresetFileName);

    EXPECT_EQ (lastPresetToReopen (folder), juce::File()) << "no reminder yet";

    ASSERT_TRUE (rememberLastPreset (folder, kit));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dernier.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), kit.getFullPathName()) << "UTF-8, no byte-order mark, no line end";
    EXPECT_EQ (bytes.getSize(), kit.getFullPathName().getNumBytesAsUTF8());
    EXPECT_EQ (lastPresetToReopen (folder), kit);

    ASSERT_TRUE (writeUtf8FileWhole (dernier, "  " + kit.getFullPathName() + "\r\n"));
    EXPECT_EQ (lastPresetToReopen (folder), kit) << "the text is trimmed";

    // Three texts that must not be reopened: a relative name, even though Kit.xml would be a
    // plausible preset, an absolute path without a file, and a folder.
    for (const juce::String& text : { juce::String ("Kit.xml"), folder.getChildFile ("Gone.xml").getFullPathName(), folder.getFullPathName() })
    {
        ASSERT_TRUE (writeUtf8FileWhole (dernier, text));
        EXPECT_EQ (lastPresetToReopen (folder), juce::File()) << text;
    }
}

//==============================================================================
TEST_F (PresetLibraryTest, FreshPresetResetsParametersMachinesAndPatternsButKeepsTempoAndMapping)
{
    juce::XmlElement document ("VELDO");
    // Adds one parameter element to the document, in the form in which presets store them.
    auto addParam = [&] (const juce::String& id, double value)
    {
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    };

    // Each value differs from the default handed out below, so a kept value cannot be mistaken for
    // a reset one.
    addParam ("seq_bpm", 97.0);
    addParam ("seq_on", 1.0);
    addParam ("master_gain", 0.1);
    addParam ("unknown_id", 5.0);
    // Every track starts on the same machine, with an extended machine number set as well, so the
    // reset has to change both fields together.
    for (int n = 1; n <= 16; ++n)
    {
        const auto prefix = "s" + juce::String (n) + "_";
        addParam (prefix + "machine", 3.0);
        addParam (prefix + "machine_ext", 40.0);
        for (int k = 1; k <= 8; ++k)
            addParam (prefix + "p" + juce::String (k), 0.123);
        addParam (prefix + "level", 0.9);
    }
    document.createNewChildElement ("mapping")->setAttribute ("favori", 1);
    document.createNewChildElement ("patterns")->createNewChildElement ("pat");
    document.createNewChildElement ("samples")->createNewChildElement ("track");
    document.createNewChildElement ("bank");

    // The callback supplies the default for an id. nullopt means the id is not known, and such a
    // parameter keeps its value. master_gain has a default of its own to show that the right id is
    // asked for.
    makeFreshPresetDocument (document, [] (const juce::String& id) -> std::optional<float>
        {
        if (id == "unknown_id")
            return std::nullopt;
        return id == "master_gain" ? 0.75f : 0.5f; });

    // Looks a parameter up by id. ADD_FAILURE records the absence without leaving the lambda,
    // which has to return a number.
    auto value = [&] (const juce::String& id)
    {
        for (auto* param : document.getChildIterator())
            if (param->getTagName() == "PARAM" && param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
        ADD_FAILURE() << "no PARAM " << id;
        return -1.0;
    };

    EXPECT_EQ (value ("seq_bpm"), 97.0);
    EXPECT_EQ (value ("seq_on"), 1.0);
    EXPECT_EQ (value ("master_gain"), 0.75);
    EXPECT_EQ (value ("unknown_id"), 5.0);
    EXPECT_EQ (value ("s16_level"), 0.5);

    // Machines given to earlier tracks. The choice for a track depends on those before it, so the
    // loop has to run in track order.
    std::vector<int> used;
    for (int t = 0; t < 16; ++t)
    {
        const auto prefix = "s" + juce::String (t + 1) + "_";
        const int low = (int) value (prefix + "machine");
        const int ext = (int) value (prefix + "machine_ext");
        // Two parameters store one machine number. With machine_ext at 0 the number is in machine;
        // otherwise it is machine_ext - 1 and machine must be 0. Machine 12 is therefore stored as
        // machine 0 with machine_ext 13.
        const int m = ext == 0 ? low : ext - 1;
        EXPECT_TRUE (ext == 0 ? m < 12 : (low == 0 && m >= 12)) << "track " << t + 1;

        // The first suited machine that no earlier track took and that takes
        // no input; only when there is none, the first suited machine.
        const auto candidates = machinesForTrack (t);
        ASSERT_FALSE (candidates.empty());
        const auto firstFree = std::find_if (candidates.begin(), candidates.end(), [&] (int c)
            { return !isInputMachine (c) && std::find (used.begin(), used.end(), c) == used.end(); });
        EXPECT_EQ (m, firstFree != candidates.end() ? *firstFree : candidates.front()) << "track " << t + 1;
        used.push_back (m);

        const auto& info = machineDef (m).info;
        // The knobs get the defaults of the machine just chosen, not the general 0.5. Those beyond
        // its parameter count are set to 0, so nothing is left of the old 0.123. k counts from 1
        // as in the ids, params from 0.
        for (int k = 1; k <= 8; ++k)
            EXPECT_FLOAT_EQ ((float) value (prefix + "p" + juce::String (k)), k <= info.count ? info.params[(size_t) (k - 1)].defaultValue : 0.0f) << "track " << t + 1 << " p" << k;
    }

    EXPECT_EQ (document.getChildByName ("mapping")->getIntAttribute ("favori"), 1);
    EXPECT_EQ (document.getChildByName ("samples"), nullptr);
    EXPECT_EQ (document.getChildByName ("bank"), nullptr);
    // The patterns element stays as a single empty one that points to pattern 0, whereas samples
    // and bank are gone altogether.
    const auto* patterns = document.getChildByName ("patterns");
    ASSERT_NE (patterns, nullptr);
    EXPECT_EQ (patterns->getNumChildElements(), 0);
    EXPECT_EQ (patterns->getStringAttribute ("current"), "0");
    EXPECT_EQ (patterns->getNextElementWithTagName ("patterns"), nullptr);
}
