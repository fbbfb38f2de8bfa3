// libFuzzer target: host state blocks into setStateInformation.

#include "StateFuzzEntry.h"

// Sets up the temporary home once, then passes each libFuzzer input to the round-trip check; the
// first input starts the session.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    veldo::fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    veldo::fuzz::feedStateBlock (data, size);
    return 0;
}
