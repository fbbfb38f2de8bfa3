// A window manager gives the X server the atoms a top-level window asks for;
// Xvfb has none, so some requests fail with BadAtom. The standalone program
// installs JUCE's lenient X error handlers (JUCE does so for applications
// only); these tests, which are not an application, install one of their own
// instead of Xlib's default, which exits the process.

#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

struct LenientXErrors : ::testing::Environment
{
    void SetUp() override { XSetErrorHandler (ignoreXError); }
};

[[maybe_unused]] auto* const lenientXErrors = ::testing::AddGlobalTestEnvironment (new LenientXErrors);
} // namespace
