// The standalone program's entry: the wrapper's main() creates this application.
#include "standalone/StandaloneFilterApp.h"

JUCE_CREATE_APPLICATION_DEFINE (juce::StandaloneFilterApp)
