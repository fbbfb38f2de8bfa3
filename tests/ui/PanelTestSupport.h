#pragma once

// The panel editor under test: a processor made as a wrapper would make it,
// its editor with the refresh timer stopped (the test ticks it by hand) and
// every system seam replaced by a fake the test drives: Shift and keys, the
// pointer, the clock, menus and file choosers. Helpers synthesise clicks,
// drags and wheel turns at an element's centre, probe pixels with a
// tolerance and write PNG snapshots into the build folder.

#include "engine/ProcessorTestRig.h"
#include "engine/VeldoAudioProcessor.h"
#include "support/TempHome.h"
#include "support/XDisplay.h"
#include "ui/perso/SkinEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace veldo::test
{

using veldo::ui::perso::SkinEditor;
using veldo::ui::perso::SkinElement;

/** What the fakes answer and what they were asked. */
struct FakeSystem
{
    bool shift = false;
    std::set<int> keysDown;
    juce::Point<float> pointer;
    juce::uint32 milliseconds = 1000;

    struct ShownMenu
    {
        juce::PopupMenu menu;
        std::function<void (int)> result;
    };
    std::vector<ShownMenu> menus;

    struct FileRequest
    {
        SkinEditor::FileRequest request;
        std::function<void (const juce::File&)> result;
    };
    std::vector<FileRequest> fileRequests;

    std::vector<juce::Rectangle<int>> repaints;

    /** Points the editor's seams at this object. */
    void install (SkinEditor& editor)
    {
        editor.system.shiftSource = [this]
        { return shift; };
        editor.system.keyDown = [this] (int key)
        { return keysDown.count (key) > 0; };
        editor.system.pointer = [this]
        { return pointer; };
        editor.system.milliseconds = [this]
        { return milliseconds; };
        editor.system.showMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options, std::function<void (int)> result)
        { menus.push_back ({ std::move (menu), std::move (result) }); };
        editor.system.chooseFile = [this] (const SkinEditor::FileRequest& request, std::function<void (const juce::File&)> result)
        { fileRequests.push_back ({ request, std::move (result) }); };
        editor.system.repainted = [this] (juce::Rectangle<int> area)
        { repaints.push_back (area); };
    }

    /** The item ids of menu by text, sub-menus searched too; 0 when none. */
    static int menuItemId (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return it.getItem().itemID;
        return 0;
    }

    /** Picks the item named text in the menu shown last, as a click would;
        false when no menu is shown or it has no such enabled item. */
    bool chooseMenuItem (const juce::String& text)
    {
        if (menus.empty())
            return false;
        for (juce::PopupMenu::MenuItemIterator it (menus.back().menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr && it.getItem().isEnabled)
            {
                auto shown = std::move (menus.back());
                menus.pop_back();
                shown.result (it.getItem().itemID);
                return true;
            }
        return false;
    }

    /** Dismisses the menu shown last (result 0). */
    bool dismissMenu()
    {
        if (menus.empty())
            return false;
        auto shown = std::move (menus.back());
        menus.pop_back();
        shown.result (0);
        return true;
    }

    /** Answers the file chooser opened last with file (an empty File cancels). */
    bool chooseFile (const juce::File& file)
    {
        if (fileRequests.empty())
            return false;
        auto request = std::move (fileRequests.back());
        fileRequests.pop_back();
        request.result (file);
        return true;
    }

    /** Whether some repaint covered the whole of area. */
    bool repainted (juce::Rectangle<int> area) const
    {
        for (const auto& r : repaints)
            if (r.contains (area))
                return true;
        return false;
    }
};

//==============================================================================
// Synthesised input

inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {}, int clicks = 1, juce::Point<float> downPosition = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target, &target, now,
        dragged ? downPosition : position, now, clicks, dragged);
}

/** A press and a release at position (component coordinates). */
inline void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    target.mouseDown (mouseEventAt (target, position, modifiers));
    target.mouseUp (mouseEventAt (target, position, modifiers.withoutMouseButtons()));
}

/** A press at from, steps drag events on the way to to, and a release there. */
inline void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps = 8, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    target.mouseDown (mouseEventAt (target, from, modifiers));
    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * ((float) i / (float) steps);
        target.mouseDrag (mouseEventAt (target, p, modifiers, 1, from, true));
    }
    target.mouseUp (mouseEventAt (target, to, modifiers.withoutMouseButtons(), 1, from, true));
}

/** One wheel turn at position. */
inline void wheel (juce::Component& target, juce::Point<float> position, float deltaY, juce::ModifierKeys modifiers = {})
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    target.mouseWheelMove (mouseEventAt (target, position, modifiers), details);
}

/** A key going down (and held while the fake says so) and its press; what
    keyPressed answered. Release it with releaseKey. */
inline bool pressKey (juce::Component& target, FakeSystem& fake, const juce::KeyPress& key)
{
    fake.keysDown.insert (key.getKeyCode());
    target.keyStateChanged (true);
    return target.keyPressed (key);
}

inline void releaseKey (juce::Component& target, FakeSystem& fake, const juce::KeyPress& key)
{
    fake.keysDown.erase (key.getKeyCode());
    target.keyStateChanged (false);
}

/** The component point at the centre of a layout element (the test fails when
    the table has no such row). */
inline juce::Point<float> centreOf (const SkinEditor& editor, const juce::String& name)
{
    const auto* element = SkinEditor::findElement (name);
    EXPECT_NE (element, nullptr) << name;
    return element != nullptr ? editor.elementCentre (*element) : juce::Point<float>();
}

inline void clickElement (SkinEditor& editor, const juce::String& name, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    click (editor, centreOf (editor, name), modifiers);
}

inline void wheelElement (SkinEditor& editor, const juce::String& name, float deltaY)
{
    wheel (editor, centreOf (editor, name), deltaY);
}

//==============================================================================
// Pixels and snapshots

/** Every channel within tolerance (0..255). */
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto far = [tolerance] (int a, int b)
    { return std::abs (a - b) > tolerance; };
    if (far (actual.getRed(), expected.getRed()) || far (actual.getGreen(), expected.getGreen()) || far (actual.getBlue(), expected.getBlue())
        || far (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not within " << tolerance << " of "
                                             << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    if (!image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return ::testing::AssertionFailure() << "no pixel (" << x << ", " << y << ")";
    return colourNear (image.getPixelAt (x, y), expected, tolerance) << " at (" << x << ", " << y << ")";
}

/** The component drawn into an image at scale 1. */
inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Where the UI tests leave their pictures: the build folder's "ui-snapshots". */
inline juce::File snapshotFolder()
{
#ifdef VELDO_UI_SNAPSHOT_DIR
    return juce::File (VELDO_UI_SNAPSHOT_DIR);
#else
    return juce::File::getCurrentWorkingDirectory().getChildFile ("ui-snapshots");
#endif
}

inline juce::File writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    const auto file = snapshotFolder().getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream (image, out))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    return file;
}

//==============================================================================
/** A fresh HOME, JUCE's GUI, a processor and its panel editor driven by hand. */
class PanelTest : public TempHomeTest
{
protected:
    PanelTest() { prepareXDisplay(); }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
        TempHomeTest::TearDown();
    }

    /** A processor as the wrapper type makes it (undefined: a bare processor,
        which opens the light skin). */
    VeldoAudioProcessor& makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
    {
        closeEditor();
        processor = makeProcessorAs (type);
        processor->setServiceThreadEnabled (false);
        return *processor;
    }

    /** The editor on the processor (made when there is none), its timer
        stopped and its seams on the fakes. */
    SkinEditor& openEditor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
    {
        if (processor == nullptr)
            makeProcessor (type);
        closeEditor();
        editor = std::make_unique<SkinEditor> (*processor);
        refreshIntervalAtOpening = editor->getRefreshInterval();
        editor->stopRefreshTimer();
        fake.install (*editor);
        return *editor;
    }

    void closeEditor()
    {
        // The fake's copies of shown menus hold on to the editor's look; the
        // results stay, so a test can still fire them at a closed editor.
        for (auto& shown : fake.menus)
            shown.menu = juce::PopupMenu();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** n refresh ticks; the clock moves 33 ms per tick. */
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            fake.milliseconds += 33;
            editor->timerCallback();
        }
    }

    /** Runs the message loop for a while (asynchronous callbacks). */
    static void pumpMessages (int milliseconds = 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    FakeSystem fake;
    /** The editor's own timer as it was before the test stopped it. */
    int refreshIntervalAtOpening = 0;
    std::unique_ptr<VeldoAudioProcessor> processor;
    std::unique_ptr<SkinEditor> editor;
};

} // namespace veldo::test
