#pragma once

// Checks that every struck voice must pass, shared by the family test tables.

namespace veldo::test
{

/** A hit renders into whatever the buffer holds (it adds), and reset() during
    a ringing hit silences the voice at once. */
void expectRenderAddsAndResetSilences (const char* machineId, int blockSize = 512);

/** With every parameter at 0, at 1, and alternating, a hit at rates from 44.1
    kHz to four times oversampled (and at 8 kHz when withLowRate is set) stays
    finite and below peakLimit and ends within longestHitSeconds. */
void expectExtremeSettingsStayFiniteAndEnd (const char* machineId, double longestHitSeconds, float peakLimit = 4.0f,
    bool withLowRate = true);

} // namespace veldo::test
