// Replays every file of the given folders through the state fuzz entry (the
// sanitizer build runs it as a test), or writes the seed blocks of the corpus:
//   veldo_state_corpus_replay FOLDER...
//   veldo_state_corpus_replay --write-seeds FOLDER

#include "StateFuzzEntry.h"
#include "StateSeeds.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    veldo::fuzz::useTemporaryHome();

    veldo::fuzz::startSession();
    if (argc == 3 && juce::String (argv[1]) == "--write-seeds")
    {
        const bool written = veldo::fuzz::writeSeeds (juce::File { juce::String (argv[2]) });
        veldo::fuzz::endSession();
        return written ? 0 : 1;
    }

    int replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File folder { juce::String (argv[i]) };
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock block;
            if (!file.loadFileAsData (block))
            {
                std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                veldo::fuzz::endSession();
                return 1;
            }
            veldo::fuzz::feedStateBlock ((const uint8_t*) block.getData(), block.getSize());
            ++replayed;
        }
    }

    veldo::fuzz::endSession();
    std::printf ("replayed %d state blocks\n", replayed);
    return replayed > 0 ? 0 : 1;
}
