#pragma once

// Checks that every struck voice must pass, shared by the family test tables.

namespace veldo::test
{

/** A hit renders into whatever the buffer holds (it adds), and reset()
    silences the voice at once. */
void expectRenderAddsAndResetSilences (const char* machineId);

/** With every parameter at 0, and again at 1, a hit at 8, 48 and 192 kHz stays
    finite, below 4 and ends within longestHitSeconds. */
void expectExtremeSettingsStayFiniteAndEnd (const char* machineId, double longestHitSeconds);

} // namespace veldo::test
