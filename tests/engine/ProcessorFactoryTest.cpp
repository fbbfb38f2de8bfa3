// The factory content through the processor: the install once per process at
// construction, and every shipped factory kit loading and playing.

#include "ProcessorTestRig.h"

#include "model/PresetPack.h"
#include "model/UserFolder.h"
#include "support/TempHome.h"

#include <cstdio>
#include <cstdlib>

using namespace veldo;
using namespace veldo::test;

namespace
{
// Adds nothing to its base; it gives these tests their own suite name on top of the temporary
// home.
class ProcessorFactoryTest : public TempHomeTest
{
};

// Without the build definition the result is an empty file, and the directory assertion in the kit
// test then fails instead of passing with no kits.
juce::File shippedFactoryFolder()
{
#ifdef VELDO_FACTORY_BUILD_DIR
    return juce::File (VELDO_FACTORY_BUILD_DIR);
#else
    return {};
#endif
}

/** Run in a process of its own: the first processor installs the factory
    content, the second one does not look again. */
bool installsOncePerProcess()
{
    // The factory folder and its environment variable must be in place before the first processor,
    // whose constructor does the install.
    const auto factory = testHome().getChildFile ("factory");
    if (!factory.createDirectory() || !factory.getChildFile ("Kit.xml").replaceWithText ("<VELDO/>"))
        return false;
    ::setenv ("VELDO_FACTORY_DIR", factory.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto user = VeldoAudioProcessor::userFolder();
    const auto installed = user.getChildFile ("Kit.xml");
    bool ok = true;
    // Prints each failed condition and carries on, so one run reports them all. The result travels
    // back as a bool because the child process reports through its exit code.
    const auto check = [&ok] (bool condition, const char* what)
    {
        if (!condition)
            std::fprintf (stderr, "failed: %s\n", what);
        ok = ok && condition;
    };

    {
        const auto first = std::make_unique<VeldoAudioProcessor>();
        check (installed.existsAsFile(), "first processor installs");
        check (user.getChildFile (kFactoryMarkerFileName).loadFileAsString() == "Kit.xml", "marker names the preset");
    }

    // Leaves two traces for a second install to show up in: a preset that has gone missing and a
    // new one not yet copied.
    installed.deleteFile();
    factory.getChildFile ("New.xml").replaceWithText ("<VELDO/>");
    {
        const auto second = std::make_unique<VeldoAudioProcessor>();
        check (!installed.exists() && !user.getChildFile ("New.xml").exists(), "second processor installs nothing");
    }
    return ok;
}
} // namespace

TEST_F (ProcessorFactoryTest, ConstructionInstallsTheFactoryContentOncePerProcess)
{
    // A fresh process (the death-test child) makes its first processors here.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The threadsafe style starts the test binary again, so the once-per-process state is fresh
    // whatever ran earlier. Leaving through std::exit skips the fixture's teardown, hence the
    // clean-up by hand.
    EXPECT_EXIT (
        {
            const bool ok = installsOncePerProcess();
            testHome().deleteRecursively(); // the child leaves no temporary home behind
            std::exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (ProcessorFactoryTest, FactoryFolderComesFromTheEnvironmentFirst)
{
    ::setenv ("VELDO_FACTORY_DIR", home.getChildFile ("elsewhere").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (VeldoAudioProcessor::factoryFolder(), home.getChildFile ("elsewhere"));
    ::setenv ("VELDO_FACTORY_DIR", "relative/not/used", 1);
    EXPECT_NE (VeldoAudioProcessor::factoryFolder(), juce::File ("relative/not/used"));
    // A relative value is passed over, and the folder used in its place must still be an absolute
    // path.
    EXPECT_TRUE (juce::File::isAbsolutePath (VeldoAudioProcessor::factoryFolder().getFullPathName()));
    ::unsetenv ("VELDO_FACTORY_DIR");
}

TEST_F (ProcessorFactoryTest, EveryShippedKitLoadsAndPlays)
{
    const auto factory = shippedFactoryFolder();
    ASSERT_TRUE (factory.isDirectory()) << factory.getFullPathName();

    const auto user = veldo::userFolder();
    // Kits are loaded below from their installed copies, so the install has to come first and must
    // have copied something.
    ASSERT_GT (VeldoAudioProcessor::installFactoryPresets (factory, user, user.getChildFile (kSamplesFolderName)), 0);

    const auto kits = factory.findChildFiles (juce::File::findFiles, false, "*.xml");
    // Keeps the loop from passing on an empty or nearly empty folder.
    ASSERT_GE (kits.size(), 4);
    for (const auto& kit : kits)
    {
        SCOPED_TRACE (kit.getFileName().toStdString());
        // A new processor for each kit, so that no sample or setting of the previous kit can hide
        // a failed load.
        ProcessorRig rig;
        auto& p = *rig.processor;
        const auto installed = user.getChildFile (kit.getFileName());
        ASSERT_TRUE (p.loadPresetFile (installed, kPresetLoadWhole));
        EXPECT_EQ (p.currentPresetFile, installed);

        // The sampled kit finds its samples in the user folder.
        for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
            if (p.trackSampleFile (t).getFullPathName().isNotEmpty())
                EXPECT_NE (p.trackSampleData (t), nullptr) << "track " << t + 1 << ": " << p.trackSampleFile (t).getFullPathName();

        rig.prepare();
        rig.playPattern (p.patternBank[(size_t) p.currentPattern]);
        const auto out = rig.render (96000);
        float peak = 0.0f;
        // Tracked apart from the peak, because std::max (peak, NaN) returns the old peak and a NaN
        // sample would go unnoticed.
        bool finite = true;
        for (const auto& channel : out.channels)
            for (const float x : channel)
            {
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.05f);
    }
}
