// The standalone program's window: its place on the screen, its options menu,
// the registry entries it fills and empties, and the MIDI input names its
// holder publishes. The window is built for real (under Xvfb) around a holder
// that opens no device.

#include "engine/VeldoAudioProcessor.h"
#include "standalone/StandaloneFilterApp.h"
#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandaloneHooks.h"
#include "support/XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using juce::StandaloneFilterWindow;

// A plain copy of one menu entry, so the rows stay usable after the temporary menu they came from
// is gone.
struct MenuRow
{
    int id;
    juce::String text;
    bool ticked;
    bool separator;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    // The iterator stays on the top level by default, and separators come out as rows of their
    // own, so they count in the sizes the tests expect.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator });
    }
    return rows;
}

/** Link entries that stand for the processor's, with a switch of their own. */
struct FakeLink
{
    bool on = false;
    int peers = 0;
    // Counts the calls of setLinkEnabled, including one that would set the value already held.
    int switched = 0;

    // The lambdas read and write this object, so it must be alive whenever one of them is called.
    // Its address also goes to setLinkEntries along with them.
    void install()
    {
        StandaloneHooks::LinkEntries entries;
        entries.isLinkAvailable = []
        { return true; };
        entries.isLinkEnabled = [this]
        { return on; };
        entries.setLinkEnabled = [this] (bool value)
        {
            on = value;
            ++switched;
        };
        entries.getLinkPeerCount = [this]
        { return peers; };
        standaloneHooks().setLinkEntries (this, std::move (entries));
    }
};

// The settings belong to the fixture and not to the window, so a test can destroy the window and
// open another on the same settings, which stands for the program's next start.
class StandaloneWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, with window still
        // null.
        ASSERT_TRUE (veldo::test::prepareXDisplay()) << "no X display";
        juce::PropertiesFile::Options options = juce::StandaloneFilterApp::settingsOptions();
        settings = std::make_unique<juce::PropertiesFile> (options);
    }

    void TearDown() override
    {
        // The window goes first, while the hooks it filled still exist. The fresh hooks then drop
        // anything a test installed itself, such as Link entries that point to a local FakeLink.
        window = nullptr;
        standaloneHooks() = StandaloneHooks {};
    }

    void openWindow()
    {
        juce::StandalonePluginHolder::Options options;
        options.settings = settings.get();
        options.openDevices = false;
        // The new window is built before the assignment destroys an old one. Tests that reopen
        // therefore set window to null first, so that the old position and state are stored before
        // the new window reads them.
        window = std::make_unique<StandaloneFilterWindow> (
            "VELDO", juce::Colours::black, std::make_unique<juce::StandalonePluginHolder> (options));
    }

    // Members are destroyed in reverse order: the window, then the settings it uses, and last the
    // JUCE initialiser that both depend on.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandaloneFilterWindow> window;
};

} // namespace

TEST (StandaloneWindowPlacement, CentredUnlessPlacedThenKeptOnAVisibleDisplay)
{
    // Two usable areas side by side: the right one starts at x = 1920, where the left one ends,
    // and is both narrower and lower.
    const juce::Rectangle<int> left (0, 0, 1920, 1040), right (1920, 0, 1280, 1000);
    const juce::Array<juce::Rectangle<int>> both { left, right }, one { left };
    const juce::Point<int> size (800, 500);

    struct Row
    {
        const char* what;
        int x, y;
        // Points to one of the arrays above, which must outlive the rows.
        const juce::Array<juce::Rectangle<int>>* areas;
        juce::Rectangle<int> expected;
    };
    // The value -100 stands for a key that is not set. Centring gives (1920 - 800) / 2 = 560 and
    // (1040 - 500) / 2 = 270. Clamping into the second display gives 1920 + 1280 - 800 = 2400 and
    // 1000 - 500 = 500. With that display removed, x becomes 1920 - 800 = 1120 while y = 100 still
    // fits.
    const Row rows[] = {
        { "first start: centred", -100, -100, &both, { 560, 270, 800, 500 } },
        { "one key unset: centred", 100, -100, &both, { 560, 270, 800, 500 } },
        { "saved and visible: kept", 200, 150, &both, { 200, 150, 800, 500 } },
        { "on the second display: kept there", 2000, 100, &both, { 2000, 100, 800, 500 } },
        { "past the second display's edge: clamped into it", 2900, 900, &both, { 2400, 500, 800, 500 } },
        { "second display removed: brought back", 2000, 100, &one, { 1120, 100, 800, 500 } },
        { "far off above and left: clamped to the nearest corner", -5000, -3000, &one, { 0, 0, 800, 500 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (StandaloneFilterWindow::placeWindow (size, row.x, row.y, *row.areas, left), row.expected)
            << row.what;

    // A window larger than its display is held at the display's top left.
    EXPECT_EQ (StandaloneFilterWindow::placeWindow ({ 3000, 2000 }, 50, 50, one, left),
        (juce::Rectangle<int> (0, 0, 3000, 2000)));
}

TEST_F (StandaloneWindowTest, OptionsMenuItemsAndTheLinkItem)
{
    // No Link entries are installed yet, so the menu holds four commands and two separators.
    const auto plain = rowsOf (StandaloneFilterWindow::buildOptionsMenu());
    ASSERT_EQ (plain.size(), 6u);
    EXPECT_EQ (plain[0].id, 1);
    EXPECT_EQ (plain[0].text, "Audio/MIDI Settings...");
    EXPECT_TRUE (plain[1].separator);
    EXPECT_EQ (plain[2].id, 2);
    EXPECT_EQ (plain[2].text, "Save current state...");
    EXPECT_EQ (plain[3].id, 3);
    EXPECT_EQ (plain[3].text, "Load a saved state...");
    EXPECT_TRUE (plain[4].separator);
    EXPECT_EQ (plain[5].id, 4);
    EXPECT_EQ (plain[5].text, "Reset to default state");

    openWindow();
    window->handleMenuResult (5); // no Link entries: ignored
    window->handleMenuResult (99);

    FakeLink link;
    link.install();
    auto rows = rowsOf (StandaloneFilterWindow::buildOptionsMenu());
    // The Link item brings its own separator, so six rows become eight.
    ASSERT_EQ (rows.size(), 8u);
    EXPECT_TRUE (rows[6].separator);
    EXPECT_EQ (rows[7].id, 5);
    EXPECT_EQ (rows[7].text, "Ableton Link sync");
    EXPECT_FALSE (rows[7].ticked);

    // The same id switches in both directions: this call turns Link on and the next one turns it
    // off.
    window->handleMenuResult (5);
    EXPECT_TRUE (link.on);
    link.peers = 2;
    // The tick and the peer count are fixed when a menu is built, so a new menu is needed to see
    // the change.
    rows = rowsOf (StandaloneFilterWindow::buildOptionsMenu());
    EXPECT_EQ (rows[7].text, "Ableton Link sync (2 peer(s))");
    EXPECT_TRUE (rows[7].ticked);

    window->handleMenuResult (5);
    EXPECT_FALSE (link.on);
    // Only the two calls made after install count; the earlier id 5 found no entries to call.
    EXPECT_EQ (link.switched, 2);

    // Link not available: no item at all.
    standaloneHooks().isLinkAvailable = []
    { return false; };
    EXPECT_EQ (rowsOf (StandaloneFilterWindow::buildOptionsMenu()).size(), 6u);
}

TEST_F (StandaloneWindowTest, WindowEntriesLiveExactlyAsLongAsTheWindowAndThePositionIsKept)
{
    openWindow();
    // A reference to the shared hooks, so the same object can be checked again after the window is
    // gone.
    auto& hooks = standaloneHooks();
    EXPECT_TRUE (hooks.showOptionsMenu && hooks.minimiseWindow && hooks.closeWindow);
    EXPECT_NE (window->getPluginHolder()->processor, nullptr);
    EXPECT_NE (window->getContentComponent(), nullptr);

    // First start: centred on the primary display.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (primary, nullptr);
    EXPECT_NEAR (window->getBounds().getCentreX(), primary->userArea.getCentreX(), 4) << "the size limits may trim a few pixels";
    EXPECT_NEAR (window->getBounds().getCentreY(), primary->userArea.getCentreY(), 4);

    // These entries were not installed by the window, yet closing it must empty them too.
    FakeLink link;
    link.install();
    window->setTopLeftPosition (40, 30);
    window = nullptr;

    EXPECT_FALSE (hooks.showOptionsMenu || hooks.minimiseWindow || hooks.closeWindow);
    EXPECT_FALSE (hooks.isLinkAvailable || hooks.isLinkEnabled || hooks.setLinkEnabled || hooks.getLinkPeerCount);
    // The default -100 would come back if the key were missing, so 40 and 30 show that closing the
    // window wrote both.
    EXPECT_EQ (settings->getIntValue ("windowX", -100), 40);
    EXPECT_EQ (settings->getIntValue ("windowY", -100), 30);

    openWindow();
    EXPECT_EQ (window->getPosition(), juce::Point<int> (40, 30)) << "the next start reopens where it was";
}

TEST_F (StandaloneWindowTest, CloseSavesTheStateAndResetForgetsIt)
{
    openWindow();
    auto* processor = dynamic_cast<VeldoAudioProcessor*> (window->getPluginHolder()->processor.get());
    ASSERT_NE (processor, nullptr);
    // Changes the pattern before saving. With an untouched processor, the comparison below could
    // also hold if nothing had been restored.
    processor->toggleStepOnPage (0, 0, 1.0f);

    window->closeButtonPressed(); // no application here: only the state is saved
    // A copy of the stored text, kept because a is later compared with exactly this save.
    const auto saved = settings->getValue ("filterState");
    EXPECT_TRUE (saved.isNotEmpty());

    // The next start restores it.
    window = nullptr;
    openWindow();
    auto* restored = dynamic_cast<VeldoAudioProcessor*> (window->getPluginHolder()->processor.get());
    ASSERT_NE (restored, nullptr);
    // Block a is what the restarted processor would save, b is the stored text decoded. They must
    // match byte for byte, so the processor has to write equal states in the same way each time.
    juce::MemoryBlock a, b;
    restored->getStateInformation (a);
    EXPECT_TRUE (b.fromBase64Encoding (saved));
    EXPECT_EQ (a, b);

    // The checks after the reset ask the holder for its processor again and do not go through
    // restored.
    window->handleMenuResult (StandaloneFilterWindow::resetStateId);
    EXPECT_FALSE (settings->containsKey ("filterState"));
    EXPECT_NE (window->getPluginHolder()->processor.get(), nullptr);
    EXPECT_NE (window->getContentComponent(), nullptr);
}

TEST_F (StandaloneWindowTest, TheHolderPublishesItsEnabledMidiInputs)
{
    {
        const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
        // A name that is no open input goes in first, so that an empty list afterwards proves the
        // holder replaced it.
        VeldoAudioProcessor::openMidiInputNames() = juce::StringArray { "Unplugged" };
    }
    openWindow();
    // The list is shared and static, so the lock is held while it is read.
    const juce::ScopedLock lock (VeldoAudioProcessor::openMidiInputNamesLock());
    EXPECT_TRUE (VeldoAudioProcessor::openMidiInputNames().isEmpty()) << "no input is enabled here";
}
