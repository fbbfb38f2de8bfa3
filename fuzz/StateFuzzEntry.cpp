/*
 * Keeps one processor for the whole run and checks each block by a round trip: restore it, write
 * the state, restore that, write again, then compare the two writings. The functions share the
 * session pointer and the temporary folder's path. The callers change the environment before the
 * processor exists, and endSession takes things down in reverse: processor, JUCE, folder.
 */
#include "StateFuzzEntry.h"

#include "engine/VeldoAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace veldo::fuzz
{

namespace
{
/** JUCE and the processor, made once and never left to static destruction
    (whose order against JUCE's own statics is not defined). */
struct Session
{
    // Declared before the processor, so JUCE starts first and, as members are destroyed in
    // reverse, ends last.
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<VeldoAudioProcessor> processor;
};
Session* session = nullptr;
std::string temporaryHome;

VeldoAudioProcessor& processor()
{
    startSession();
    return *session->processor;
}
} // namespace

void startSession()
{
    if (session != nullptr)
        return;
    session = new Session();
    session->processor = std::make_unique<VeldoAudioProcessor>();
    // Machines are built in the calls themselves, never on a thread.
    session->processor->setServiceThreadEnabled (false);
}

void endSession()
{
    if (session != nullptr)
        session->processor.reset();
    delete session;
    session = nullptr;

    if (!temporaryHome.empty())
        juce::File (temporaryHome).deleteRecursively();
    temporaryHome.clear();
}

void useTemporaryHome()
{
    // mkdtemp fills in the X characters in place, so this string then holds the real folder path.
    std::string pattern = "/tmp/veldo-fuzz-home-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    temporaryHome = pattern;
    const auto set = [&] (const char* name, const std::string& sub)
    {
        const auto path = pattern + sub;
        juce::File (path).createDirectory();
        setenv (name, path.c_str(), 1);
    };
    set ("HOME", "");
    set ("XDG_CONFIG_HOME", "/.config");
    set ("XDG_DATA_HOME", "/.local/share");
    set ("XDG_MUSIC_DIR", "/Music");
}

void feedStateBlock (const uint8_t* data, size_t size)
{
    auto& p = processor();
    // The cap of 1073741824 bytes keeps the cast to int positive; a longer block is cut there.
    p.setStateInformation (data, (int) std::min (size, (size_t) 1 << 30));
    p.serviceMachinesNow();

    juce::MemoryBlock first;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock second;
    p.getStateInformation (second);
    // The input itself is not compared, since the reader may alter or drop values; only a state
    // the processor wrote must come back unchanged.
    if (first != second)
    {
        std::fprintf (stderr, "state written after a restore differs from the state restored (%zu and %zu bytes)\n", first.getSize(), second.getSize());
        const auto a = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
        const auto b = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize());
        if (a != nullptr && b != nullptr)
        {
            juce::File ("/tmp/veldo-fuzz-first.xml").replaceWithText (a->toString());
            juce::File ("/tmp/veldo-fuzz-second.xml").replaceWithText (b->toString());
        }
        std::abort();
    }
}

} // namespace veldo::fuzz
