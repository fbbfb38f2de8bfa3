#pragma once

#include <cstddef>
#include <cstdint>

namespace veldo::fuzz
{

/** Hands one block to a processor's setStateInformation as a host would,
    then checks that the state it writes back restores to the same block.
    Aborts (with a message) when it does not; anything else the block does
    must be survived. One processor serves every call. */
void feedStateBlock (const uint8_t* data, size_t size);

/** Points HOME and the XDG folders at a fresh temporary folder, so that the
    files the processor writes never reach the user's own. Call once, first. */
void useTemporaryHome();

/** Starts JUCE and makes the processor (feedStateBlock does so on first
    use); endSession destroys both, before the program's static destruction,
    and removes the temporary HOME. */
void startSession();
void endSession();

} // namespace veldo::fuzz
