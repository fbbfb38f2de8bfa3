// The preset browser's file operations: save, save as, rename and a new
// preset, the freedesktop trash for delete and tidy, and imports of packs
// and preset files.

#include "PresetBrowserTestSupport.h"

#include "model/PresetLibrary.h"
#include "model/UserFolder.h"

using namespace veldo;
using namespace veldo::test;
using veldo::ui::PresetBrowser;

namespace
{
juce::File trashed (const juce::String& name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash").getChildFile ("files").getChildFile (name);
}

// Returns void because the ASSERT macros need it; a failure leaves only this helper, and the
// calling test runs on. The second name in each pair is the path inside the archive, and level 0
// stores the data uncompressed. FileOutputStream appends to an existing file, so zip should name a
// new one.
void writeZip (const juce::File& zip, std::initializer_list<std::pair<juce::File, const char*>> entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [file, stored] : entries)
        builder.addFile (file, 0, stored);
    juce::FileOutputStream out (zip);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

juce::File trashInfo (const juce::String& name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Trash").getChildFile ("info").getChildFile (name + ".trashinfo");
}
} // namespace

TEST_F (PresetBrowserTest, SaveAndSaveAsNameTheirFilesOrSayWhyNot)
{
    // No preset loaded: SAVE asks for a name.
    browser->save();
    EXPECT_EQ (saveAsRequests, 1);
    // The request for a name is not an error, so no status is shown.
    EXPECT_TRUE (statuses.empty());

    // A name of blanks saves a new dated kit file.
    ASSERT_TRUE (browser->saveUnderName ("   "));
    // Kept so that the test can come back to this preset later, when "Deep Kit" has to belong to
    // another one.
    const auto kit = processor->currentPresetFile;
    EXPECT_TRUE (kit.existsAsFile());
    EXPECT_TRUE (kit.getFileName().startsWith ("kit_"));
    EXPECT_EQ (lastStatus(), "SAVED: " + kit.getFileNameWithoutExtension());
    EXPECT_EQ (browser->presetList.size(), 1); // listed at once

    // SAVE with a loaded preset writes into it.
    browser->save();
    EXPECT_EQ (lastStatus(), "SAVED: " + kit.getFileNameWithoutExtension());
    // Still one request: with a preset loaded, SAVE writes without asking.
    EXPECT_EQ (saveAsRequests, 1);

    ASSERT_TRUE (browser->saveUnderName ("Deep Kit"));
    EXPECT_EQ (lastStatus(), "SAVED: Deep Kit");
    EXPECT_EQ (browser->presetList.size(), 2);
    // Called for its effect on the caption; the returned text is not needed. Deep Kit sorts ahead
    // of the kit_ file, hence number 01, and the caption shows the name in capitals.
    browser->currentPresetLabel();
    EXPECT_EQ (presetCaption.getText(), "01  DEEP KIT");

    // Another preset's name, and a name that cleans to nothing.
    processor->currentPresetFile = kit;
    // A typed extension is dropped whatever its case, so this is the name "Deep Kit" again, which
    // isn't the loaded preset's.
    EXPECT_FALSE (browser->saveUnderName ("Deep Kit.XML"));
    EXPECT_EQ (lastStatus(), "NAME ALREADY USED");
    // Unlike a name of blanks alone, which gets a dated name, one that holds dots and cleans to
    // nothing is refused.
    EXPECT_FALSE (browser->saveUnderName (" .. "));
    EXPECT_EQ (lastStatus(), "NAME IS EMPTY");
    EXPECT_EQ (processor->currentPresetFile, kit);
}

TEST_F (PresetBrowserTest, RenameFollowsTheLoadedPreset)
{
    EXPECT_FALSE (browser->renameCurrentPreset ("X"));
    EXPECT_EQ (lastStatus(), "NO PRESET LOADED -- SAVE AS FIRST");
    EXPECT_EQ (presetCaption.getText(), "--  NONE");

    const auto files = makePresets ({ "A", "B" });
    ASSERT_TRUE (browser->loadPresetAt (0));

    EXPECT_FALSE (browser->renameCurrentPreset ("B"));
    EXPECT_EQ (lastStatus(), "NAME ALREADY USED");
    // A refused rename puts the caption back to the loaded preset's name.
    EXPECT_EQ (presetCaption.getText(), "01  A");
    EXPECT_FALSE (browser->renameCurrentPreset ("..."));
    EXPECT_EQ (lastStatus(), "NAME IS EMPTY");

    ASSERT_TRUE (browser->renameCurrentPreset ("Zed kit"));
    EXPECT_EQ (lastStatus(), "RENAMED: ZED KIT");
    EXPECT_EQ (processor->currentPresetFile, user.getChildFile ("Zed kit.xml"));
    EXPECT_FALSE (files[0].exists());
    // The list is sorted by name, so the renamed preset moves behind B and its number goes from 01
    // to 02. Capitals are for display only; the file keeps "Zed kit" as typed.
    EXPECT_EQ (presetCaption.getText(), "02  ZED KIT");
}

TEST_F (PresetBrowserTest, TheCaptionEditorOpensOnTheNameOrClosesWithoutAPreset)
{
    presetCaption.onEditorShow = [this]
    { browser->captionEditorShown (*presetCaption.getCurrentTextEditor()); };
    // Label calls this when an edit is committed, so the whole rename runs from inside the
    // caption's own callback.
    presetCaption.onTextChange = [this]
    { browser->renameCurrentPreset (presetCaption.getText()); };

    presetCaption.showEditor();
    EXPECT_EQ (lastStatus(), "NO PRESET LOADED -- SAVE AS FIRST");
    // The status comes at once, but the editor closes only after a message has been handled, so
    // the pump has to come before the check.
    pumpMessages();
    EXPECT_FALSE (presetCaption.isBeingEdited());

    makePresets ({ "deep kit" });
    ASSERT_TRUE (browser->loadPresetAt (0));
    presetCaption.showEditor();
    auto* editor = presetCaption.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The caption reads "01  DEEP KIT", but the editor opens on the bare name in its own case;
    // otherwise the number and the capitals would end up in the file name.
    EXPECT_EQ (editor->getText(), "deep kit");
    editor->setText ("Dub kit");
    // The false means the contents are not discarded: the text is taken over and onTextChange
    // starts the rename.
    presetCaption.hideEditor (false);
    EXPECT_EQ (lastStatus(), "RENAMED: DUB KIT");
    EXPECT_EQ (presetCaption.getText(), "01  DUB KIT");
}

TEST_F (PresetBrowserTest, DeleteMovesTheFileIntoTheFreedesktopTrash)
{
    const auto files = makePresets ({ "A", "B" });
    ASSERT_TRUE (browser->loadPresetAt (0));

    // Two presets have indexes 0 and 1, so 2 is the first one outside the list.
    EXPECT_FALSE (browser->deletePresetAt (2));
    EXPECT_EQ (lastStatus(), "NO SUCH PRESET");

    ASSERT_TRUE (browser->deletePresetAt (0));
    EXPECT_EQ (lastStatus(), "MOVED TO THE TRASH: A");
    EXPECT_FALSE (files[0].exists());
    EXPECT_TRUE (trashed ("A.xml").existsAsFile());
    // The Path entry is what a file manager needs to put the file back where it was.
    EXPECT_TRUE (trashInfo ("A.xml").loadFileAsString().contains ("Path="));
    // The deleted preset was the loaded one. Were it still current, the next SAVE would write to a
    // file that is gone from the list.
    EXPECT_EQ (processor->currentPresetFile, juce::File()); // forgotten
    EXPECT_EQ (presetCaption.getText(), "--  NONE");
    EXPECT_EQ (browser->presetList.size(), 1);

    // A file that went away behind the browser's back.
    EXPECT_FALSE (browser->deletePresetFile (files[0]));
    // Here the file itself is given, not an index, and its absence on disk gives the same refusal.
    EXPECT_EQ (lastStatus(), "NO SUCH PRESET");
}

TEST_F (PresetBrowserTest, TidyMovesTheNonFavouritesAndCountsInTheSingular)
{
    const auto files = makePresets ({ "A", "B", "C" });
    processor->toggleFavouritePreset (files[1]);

    EXPECT_EQ (browser->tidyUpPresets(), 2);
    EXPECT_EQ (lastStatus(), "2 PRESETS MOVED TO THE TRASH -- THE FAVOURITES STAY");
    EXPECT_TRUE (trashed ("A.xml").existsAsFile());
    EXPECT_TRUE (trashed ("C.xml").existsAsFile());
    EXPECT_TRUE (files[1].existsAsFile());
    ASSERT_EQ (browser->presetList.size(), 1);

    // Only the favourite B is left, so the request ends in a status, with nothing to confirm.
    browser->demanderRangement();
    EXPECT_EQ (lastStatus(), "NOTHING TO TIDY -- EVERY PRESET IS A FAVOURITE");

    ASSERT_TRUE (files[1].copyFileTo (user.getChildFile ("D.xml")));
    // The copied file carries B's favourite mark, so toggling removes it from D, and the tidy
    // below has exactly one preset to move.
    processor->toggleFavouritePreset (user.getChildFile ("D.xml"));
    EXPECT_EQ (browser->tidyUpPresets(), 1);
    EXPECT_EQ (lastStatus(), "1 PRESET MOVED TO THE TRASH -- THE FAVOURITES STAY");

    EXPECT_EQ (PresetBrowser::tidyMessage (1), "Move the 1 preset that are NOT favourites to the Trash?\nThe favourites stay. You can get the others back from the Trash.");
    EXPECT_TRUE (PresetBrowser::tidyMessage (2).startsWith ("Move the 2 presets that"));
}

TEST_F (PresetBrowserTest, ImportsCountWhatTheyCopied)
{
    // The chooser: files, several at once, to open.
    browser->demanderImport();
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems);
    // A JUCE FileChooser has to stay alive while its asynchronous dialog is open, so the browser
    // holds on to it.
    EXPECT_NE (browser->importChooser, nullptr);

    // Cancelling shows nothing.
    choosers.back().result ({});
    EXPECT_TRUE (statuses.empty());

    const auto files = makePresets ({ "A" });
    const auto outside = home.getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (files[0].copyFileTo (outside.getChildFile ("A.xml")));
    ASSERT_TRUE (files[0].copyFileTo (outside.getChildFile ("New one.xml")));
    const auto broken = outside.getChildFile ("broken.zip");
    ASSERT_TRUE (broken.replaceWithText ("not a zip"));

    const auto pack = outside.getChildFile ("pack.zip");
    const auto samplesOnly = outside.getChildFile ("samples.zip");
    const auto sample = outside.getChildFile ("kick.wav");
    ASSERT_TRUE (sample.replaceWithText ("RIFF"));
    // A.xml sits in a subfolder of the pack, yet it is matched with the A.xml already in the user
    // folder and reported as "ALREADY IN".
    writeZip (pack, { { files[0], "Kits/A.xml" } });
    writeZip (samplesOnly, { { sample, "Samples/kick.wav" } });

    browser->syncPresetList();
    // The same stored callback is called again for each case, so it must not depend on being run
    // only once.
    choosers.back().result ({ pack });
    EXPECT_EQ (lastStatus(), "ALREADY IN");
    choosers.back().result ({ outside.getChildFile ("A.xml") });
    EXPECT_EQ (lastStatus(), "ALREADY IN");
    choosers.back().result ({ samplesOnly });
    // The count is about presets: the sample is copied, as the next line shows, but a pack without
    // presets still reports nothing new.
    EXPECT_EQ (lastStatus(), "NOTHING NEW");
    EXPECT_TRUE (user.getChildFile ("Samples").getChildFile ("kick.wav").existsAsFile());
    choosers.back().result ({ broken });
    EXPECT_EQ (lastStatus(), "IMPORT FAILED");
    // A duplicate, a broken archive and a new preset together. The failure in the middle doesn't
    // stop the file after it, and one success decides the message: only "New one" counts, so it
    // says 1.
    choosers.back().result ({ outside.getChildFile ("A.xml"), broken, outside.getChildFile ("New one.xml") });
    EXPECT_EQ (lastStatus(), "IMPORTED 1");
    EXPECT_EQ (browser->presetList.size(), 2); // listed at once

    // The chooser opens in Downloads, or at home without one.
    EXPECT_EQ (PresetBrowser::importStartFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    ASSERT_TRUE (home.getChildFile ("Downloads").createDirectory());
    // The folder is looked up on every call, so a Downloads folder created a moment ago is found
    // at once.
    EXPECT_EQ (PresetBrowser::importStartFolder(), home.getChildFile ("Downloads"));
}
