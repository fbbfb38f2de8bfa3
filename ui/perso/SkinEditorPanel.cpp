// Painting the panel: the skin, then the live layers in frame units (knob
// pointers, lit pads, step keys with their marks, highlights, LEDs and lit
// legends, the learn outline), all read from the processor's state and the
// panel's own.

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "model/Pattern.h"
#include "ui/perso/LitLegend.h"
#include "ui/perso/Palette.h"
#include "ui/perso/TrackDef.h"

#include <cmath>

namespace veldo::ui::perso
{

// Also serves as a key: drawLitButton and legendColour compare against it by value, so a button
// passed this colour is drawn in a substitute shade.
const juce::Colour SkinEditor::ledRed { 0xffff5a28u };
// On a relit legend it gets the same shade as ledRed. The two differ where a button falls back to
// a tint, since there this one is used as it stands.
const juce::Colour SkinEditor::alertRed { 0xffff4a28u };
// An LED takes only its halo from this. The bulb uses fixed shades, picked because green outweighs
// red here.
const juce::Colour SkinEditor::ledGreen { 0xff54e08au };
const juce::Colour SkinEditor::keyBlue { 0xff2a5bd0u };
const juce::Colour SkinEditor::padGreen { 0xff5ee08au };
const juce::Colour SkinEditor::padFlashRed { 0xffff4a36u };
const juce::Colour SkinEditor::padOutline { 0xff1f1f21u };
const juce::Colour SkinEditor::trigRed { 0xffe62820u };
// Alpha 0x55 makes it about a third opaque, so the trig bar shows through the glow laid over it.
const juce::Colour SkinEditor::trigGlow { 0x55ff5040u };
const juce::Colour SkinEditor::pointerWhite { 0xfff2f4f6u };
const juce::Colour SkinEditor::markWhite { 0xffebebebu };
const juce::Colour SkinEditor::muteGrey { 0xffa0a0a0u };
const juce::Colour SkinEditor::pasteGreen { 0xff3fd06au };

namespace
{

juce::Rectangle<float> areaOf (const SkinElement& e)
{
    return { (float) e.x, (float) e.y, (float) e.w, (float) e.h };
}

/** (x + dx, y + dy, w - dw, h - dh), the size never below 0. */
juce::Rectangle<float> inset (juce::Rectangle<float> r, float dx, float dy, float dw, float dh)
{
    // Offset and size change separately: 1, 1, 2, 2 trims one unit from each side, and -3, -3, -6,
    // -6 grows the rectangle by three all round.
    return { r.getX() + dx, r.getY() + dy, juce::jmax (0.0f, r.getWidth() - dw), juce::jmax (0.0f, r.getHeight() - dh) };
}

// The first matching row wins. Null makes drawLitLabel return false, which sends drawLitButton to
// its plain tint.
const LitLegend* findLegend (const juce::String& element)
{
    for (const auto& row : litLegends)
        if (element == row.element)
            return &row;
    return nullptr;
}

const char* conditionMark (int code)
{
    // Indexed by the condition code stored in a step, so the order must not change: code 7 reads
    // 2:4. Negative codes read as nothing, and 16 or above as ALWAYS.
    static const char* const marks[] = { "", "1:2", "2:2", "1:3", "2:3", "3:3", "1:4", "2:4", "3:4", "4:4", "FILL", "!FILL", "PRE", "!PRE", "1ST", "!1ST" };
    if (code < 0)
        return "";
    return code < 16 ? marks[code] : "ALWAYS";
}

/** Whether a frame rectangle (grown by a little for glows and outlines)
    touches what is being painted: a partial repaint skips the rest. */
bool touches (const juce::Graphics& g, juce::Rectangle<float> r)
{
    // The clip is tested in the current coordinates, so under paintPanel's transform the rectangle
    // must be in frame units. The margin of 4 covers the pad code's outline, which reaches 3
    // sideways.
    return g.clipRegionIntersects (r.expanded (4.0f).getSmallestIntegerContainer());
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

} // namespace

//==============================================================================
void SkinEditor::paintPanel (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // Drawn before the frame transform is added, unlike the layers below.
    drawSkin (g);

    // Restores the graphics on return, so the transform doesn't leak to the caller. Later layers
    // cover earlier ones, which is why the learn outline comes last.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (geometry.frameToComponent());
    drawDisplay (g);
    drawKnobs (g);
    drawTrackPads (g);
    drawStepKeys (g);
    drawFillButton (g);
    drawLeds (g);
    if (processor.midiLearnMode)
        drawLearnOverlay (g);
}

// Returns a reference into the processor's bank and not a copy. Both indices are looked up on each
// call, so a reference that is kept doesn't follow a later change of pattern or track.
const veldo::PatternTrack& SkinEditor::selectedPatternTrack() const
{
    const auto& pattern = processor.patternBank[(size_t) processor.currentPatternIndex()];
    return pattern.tracks[(size_t) selectedTrackIndex()];
}

// Clamps the stored selection so it can index the track arrays: -1 becomes 0.
int SkinEditor::selectedTrackIndex() const noexcept
{
    return juce::jlimit (0, VeldoAudioProcessor::trackCount - 1, processor.selectedTrack.load());
}

const veldo::Step* SkinEditor::stepRecord() const
{
    // heldStep is a key on the shown page, and outside 0 to 15 it counts as no key held. The page
    // then turns it into a pattern step. The pattern's length isn't consulted, so a key beyond it
    // still yields its record.
    if (heldStep < 0 || heldStep > 15)
        return nullptr;
    const int s = processor.stepIndexOnPage (heldStep);
    if (s < 0 || s >= veldo::kMaxPatternSteps)
        return nullptr;
    return &selectedPatternTrack().steps[(size_t) s];
}

// Returns 0..1, or -1 for an empty or unknown ID. drawKnobPointer takes a negative value as the
// centre position.
float SkinEditor::parameterNormalised (const juce::String& id) const
{
    auto* param = id.isEmpty() ? nullptr : processor.parameterTree.getParameter (id);
    return param != nullptr ? param->getValue() : -1.0f;
}

// The begin and end calls frame the change, so a host sees one complete user gesture. The value is
// clamped to 0..1, and a null parameter is ignored.
void SkinEditor::setParameterWithGesture (juce::RangedAudioParameter* param, float normalised)
{
    if (param == nullptr)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    param->endChangeGesture();
}

bool SkinEditor::stepHasLock (const veldo::Step& step, int lockId)
{
    // Entries beyond lockCount aren't in use, and the second limit stops a count larger than the
    // array from reading past its end.
    for (int i = 0; i < juce::jmin<int> (step.lockCount, veldo::kMaxStepLocks); ++i)
        if (step.locks[(size_t) i].param == lockId)
            return true;
    return false;
}

//==============================================================================
void SkinEditor::drawKnobs (juce::Graphics& g)
{
    const auto* held = stepRecord();
    for (int k = 0; k < 8; ++k)
    {
        const auto name = "capData" + juce::String (k + 1);
        // Working out a knob's value costs more than drawing it: only for knobs being painted.
        if (const auto* e = findElement (name); e == nullptr || !touches (g, areaOf (*e)))
            continue;
        // The pointer is drawn whether or not a step is held; the lock frame that follows needs a
        // held step.
        drawKnobPointer (g, name, knobDragStartValue (k));
        if (held == nullptr)
            continue;
        const auto binding = processor.getKnobBinding (k);
        // The frame needs a binding with a lock number and neither a literal ID nor a suffix, and
        // a held step that really carries that lock.
        if (binding.lockId < 0 || !binding.literalId.isEmpty() || !binding.suffix.isEmpty() || !stepHasLock (*held, binding.lockId))
            continue;
        if (const auto* e = findElement (name))
        {
            g.setColour (withAlphaByte (keyBlue, 0.9f));
            g.drawRect (inset (areaOf (*e), 1.0f, 1.0f, 2.0f, 2.0f), 1.6f);
        }
    }
    for (const char* name : { "capLevel", "capMaster" })
    {
        const auto* e = findElement (name);
        // Tested here although drawKnobPointer tests it again, so that the value isn't worked out
        // for a knob outside the repaint.
        if (e != nullptr && touches (g, areaOf (*e)))
            drawKnobPointer (g, name, juce::String (name) == "capLevel" ? levelDragStartValue() : parameterNormalised ("master_gain"));
    }
}

void SkinEditor::drawKnobPointer (juce::Graphics& g, const juce::String& name, float value)
{
    const auto* e = findElement (name);
    if (e == nullptr || !e->hasArea() || !touches (g, areaOf (*e)))
        return;
    const float r = (float) e->w / 2.0f;
    const float cx = e->centreX(), cy = e->centreY();
    // A negative value means no parameter was found and shows as the middle; anything above 1
    // stops at the end of the sweep.
    const float shown = value < 0.0f ? 0.5f : juce::jmin (value, 1.0f);
    // A sweep of 270 degrees centred on straight up, with y growing downwards: 0 gives -225, at
    // the lower left, 0.5 gives -90, upright, and 1 gives 45, at the lower right.
    const float a = juce::degreesToRadians ((shown - 0.5f) * 270.0f - 90.0f);
    const juce::Line<float> line (cx + std::cos (a) * 0.2f * r, cy + std::sin (a) * 0.2f * r, cx + std::cos (a) * 0.86f * r, cy + std::sin (a) * 0.86f * r);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow goes first, slightly lower and thicker, so that it shows around the pointer drawn
    // over it.
    g.drawLine ({ line.getStart().translated (0.0f, 1.2f), line.getEnd().translated (0.0f, 1.2f) }, 0.15f * r);
    g.setColour (pointerWhite);
    g.drawLine (line, 0.105f * r);
}

void SkinEditor::drawTrackPads (juce::Graphics& g)
{
    // Read once so that all blinking pads share one phase.
    const auto now = millisecondCounter();
    for (int pad = 0; pad < 16; ++pad)
    {
        const int t = trackIndexByName (pad);
        const auto* e = findElement (padElementName (pad));
        if (t < 0 || e == nullptr || !touches (g, areaOf (*e)))
            continue;
        bool lit = false, flash = false;
        // A prepared mute blinks, 200 ms on and 200 ms off, whatever else the pad would show: at
        // 450 ms the quotient is 2, which is even, so it is lit.
        if ((preparedMutes & (1u << t)) != 0)
            lit = (now / 200u) % 2u == 0u;
        else
        {
            // In mute mode a lit pad means a track that isn't muted; otherwise just the selected
            // track is lit.
            lit = muteModeOn ? !isTrackMuted (t) : t == processor.selectedTrack.load();
            flash = padFlash[(size_t) t] > 0 && !isTrackMuted (t);
        }
        // An unlit pad draws nothing, which leaves the skin's own picture visible.
        if (!lit && !flash)
            continue;

        const auto box = inset (areaOf (*e), 1.0f, 1.0f, 2.0f, 2.0f);
        const juce::String code (veldo::trackDef (t).code);
        g.setFont (boldFont (15.0f));
        g.setColour (padOutline);
        // Builds the outline by stamping the code at 35 offsets, up to 3 sideways and 2 up or
        // down. The coloured copy has to follow, or the stamps would cover it.
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                g.drawText (code, box.translated ((float) dx, (float) dy), juce::Justification::centred, false);
        g.setColour (flash ? padFlashRed : padGreen);
        g.drawText (code, box, juce::Justification::centred, false);
    }
}

void SkinEditor::drawStepKeys (juce::Graphics& g)
{
    const auto now = millisecondCounter();
    auto stepLed = [&] (int k, bool lit)
    { drawLedByName (g, "stepLed" + juce::String (k + 1), lit); };

    // The keys serve four views, tested in order of priority: the song's mute column, mute mode,
    // bank pick, then the pattern's steps. The first three return early, so no step marks are
    // drawn in them.
    if (songPageOpen && songColumnAtCursor() == 6)
    {
        const int row = juce::jlimit (0, veldo::SongTable::maxRows - 1, processor.songCursor.row);
        const auto mask = processor.currentSong.rows[row].muteMask;
        // A set bit turns the LED off: mask 5 darkens LEDs 1 and 3 and lights the rest.
        for (int t = 0; t < 16; ++t)
            stepLed (t, (mask & (1u << t)) == 0);
        return;
    }

    if (muteModeOn)
    {
        // Follows the same rule as the track pads, with prepared mutes blinking and the other LEDs
        // lit while their track isn't muted.
        for (int t = 0; t < 16; ++t)
            stepLed (t, (preparedMutes & (1u << t)) != 0 ? (now / 200u) % 2u == 0u : !isTrackMuted (t));
        return;
    }

    if (processor.bankPickOn.load())
    {
        const int bank = juce::jlimit (0, 7, processor.bankIndex.load());
        for (int k = 0; k < 16; ++k)
        {
            // Sixteen patterns to a bank: in bank 2 the fifth key, k = 4, stands for pattern 36.
            const int q = bank * 16 + k;
            const auto* e = findElement ("step" + juce::String (k + 1));
            if (e == nullptr)
                continue;
            const auto inner = inset (areaOf (*e), 7.0f, 7.5f, 14.0f, 15.0f);
            if (q == processor.currentPattern)
            {
                g.setGradientFill (juce::ColourGradient (withAlphaByte (ledRed, 0.45f), inner.getCentre(), withAlphaByte (ledRed, 0.06f), inner.getTopLeft(), true));
                g.fillRoundedRectangle (inner, 6.0f);
            }
            bool lit;
            // Tested first, so a pending pattern blinks even when it holds steps or is the current
            // one.
            if (q == processor.pendingPattern)
                lit = processor.isBlinkPhaseOn();
            else
            {
                lit = q == processor.currentPattern;
                // A pattern that isn't current is lit if some track has an active step within its
                // own length. Both loops stop at the first hit; an empty pattern costs the full
                // scan.
                for (int t = 0; t < 16 && !lit; ++t)
                {
                    const auto& track = processor.patternBank[(size_t) q].tracks[(size_t) t];
                    const int length = juce::jlimit (1, 64, (int) track.length);
                    for (int s = 0; s < length && !lit; ++s)
                        lit = track.steps[(size_t) s].on != 0;
                }
            }
            stepLed (k, lit);
        }
        return;
    }

    const auto& track = selectedPatternTrack();
    const int length = juce::jlimit (1, 64, (int) track.length);
    // Collected while the keys are drawn and shown afterwards, so the key fills can't cover the
    // LEDs.
    std::array<bool, 16> ledOn {};
    for (int k = 0; k < 16; ++k)
    {
        const int s = processor.stepIndexOnPage (k);
        const auto* e = findElement ("step" + juce::String (k + 1));
        if (e == nullptr)
            continue;
        const auto key = areaOf (*e);
        // Set before the repaint test below, because an LED may need painting when its key does
        // not.
        if (s < length)
            ledOn[(size_t) k] = track.steps[(size_t) s].on != 0;
        if (!touches (g, key))
            continue;
        const auto inner = inset (key, 7.0f, 7.5f, 14.0f, 15.0f);
        // Either the single held key, or a key in the mask while several are held.
        const bool held = k == heldStep || (multiHold && (heldStepMask & (1u << k)) != 0);

        // A key beyond the track's length is darkened and gets no step marks: with length 12, a
        // page starting at step 0 darkens its last four keys.
        if (s >= length)
        {
            g.setColour (juce::Colours::black.withAlpha (0.4f));
            g.fillRoundedRectangle (inner, 6.0f);
        }
        else
        {
            const auto& step = track.steps[(size_t) s];
            // Compared as a pattern step and not as a key number, so the glow appears only while
            // the page holding that step is shown.
            if (s == stepLedSeen)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.3f), inner.getCentre(), juce::Colours::white.withAlpha (0.04f), inner.getTopLeft(), true));
                g.fillRoundedRectangle (inner, 6.0f);
            }
            if (step.on != 0)
            {
                g.setColour (trigRed);
                g.fillRoundedRectangle (key.getX() + 7.0f, key.getY() + 5.0f, juce::jmax (0.0f, key.getWidth() - 14.0f), 4.0f, 2.0f);
                g.setColour (trigGlow);
                g.fillRoundedRectangle (key.getX() + 5.0f, key.getY() + 3.0f, juce::jmax (0.0f, key.getWidth() - 10.0f), 8.0f, 4.0f);
                // At most four dots, 7 apart; a step with more locks looks the same as one with
                // four.
                const int locks = juce::jmin<int> (step.lockCount, 4);
                g.setColour (withAlphaByte (keyBlue, 0.9f));
                for (int i = 0; i < locks; ++i)
                    g.fillEllipse (inner.getX() + 6.0f + 7.0f * (float) i, inner.getY() + 6.0f, 4.0f, 4.0f);
                // The dot at the upper right marks a step whose probability is below 100.
                if (step.probability < 100)
                {
                    g.setColour (ledRed);
                    g.fillEllipse (inner.getRight() - 10.0f, inner.getY() + 6.0f, 4.0f, 4.0f);
                }
                if (step.slide != 0)
                {
                    g.setColour (withAlphaByte (keyBlue, 0.95f));
                    g.drawLine (inner.getX() + 6.0f, inner.getBottom() - 6.0f, inner.getRight() - 6.0f, inner.getBottom() - 11.0f, 1.6f);
                }
                drawStepMarks (g, inner, step, paletteAccent, markWhite);
            }
        }
        // Drawn last and for keys past the length too, so the frame lies over the dimming and the
        // marks.
        if (held)
        {
            g.setColour (withAlphaByte (keyBlue, 0.9f));
            g.drawRoundedRectangle (inner, 6.0f, 1.8f);
        }
    }
    for (int k = 0; k < 16; ++k)
        stepLed (k, ledOn[(size_t) k]);
}

void SkinEditor::drawStepMarks (juce::Graphics& g, juce::Rectangle<float> r, const veldo::Step& step, juce::Colour accent, juce::Colour mark)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // The mute hatching goes first, so that accent, ratchet and condition stay readable on top of
    // it.
    if (step.mute != 0)
    {
        g.setColour (withAlphaByte (muteGrey, 0.35f));
        g.fillRoundedRectangle (inset (r, 1.0f, 1.0f, 2.0f, 2.0f), 5.0f);
        // Limits the clip to the hatching. Without it the clip would still cut the accent bar and
        // the other marks below.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (x + 3.0f, y + 3.0f, w - 6.0f, h - 6.0f).toNearestInt());
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        // Each line leans right by the full height, so the first must start that far to the left.
        // Starting at 0 would leave the upper left corner bare.
        for (float d = -h; d < w; d += 8.0f)
            g.drawLine (x + d, y + h, x + d + h, y, 1.0f);
    }
    if (step.accent != 0)
    {
        g.setColour (accent);
        g.fillRect (x + 4.0f, y + 1.5f, juce::jmax (0.0f, w - 8.0f), 3.0f);
    }
    g.setColour (mark);
    const int n = step.ratchet;
    // Two to four repeats are dots counted from the right edge, at 10, 17 and so on; five or more
    // are written as x5. 0 and 1 leave no mark.
    if (n > 1 && n <= 4)
        for (int i = 0; i < n; ++i)
            g.fillEllipse (x + w - 10.0f - 7.0f * (float) i, y + h - 15.0f, 4.0f, 4.0f);
    else if (n > 4)
    {
        g.setFont (boldFont (10.0f));
        g.drawText ("x" + juce::String (n), juce::Rectangle<float> (x + w - 26.0f, y + h - 19.0f, 22.0f, 12.0f), juce::Justification::centredRight, false);
    }
    if (const int code = (int) step.condition; code != 0)
    {
        g.setFont (boldFont (10.0f));
        g.drawText (conditionMark (code), juce::Rectangle<float> (x + 5.0f, y + h - 19.0f, 0.6f * w, 12.0f), juce::Justification::centredLeft, false);
    }
}

void SkinEditor::drawFillButton (juce::Graphics& g)
{
    // With dy 1 the tint is inset evenly; with dy 2 it sits one unit lower and reaches the
    // element's bottom edge, which gives the pressed look.
    auto tint = [&] (const juce::String& name, juce::Colour colour, float dy)
    {
        const auto* e = findElement (name);
        if (e == nullptr || !e->hasArea())
            return;
        g.setColour (colour);
        g.fillRoundedRectangle (inset (areaOf (*e), 1.0f, dy, 2.0f, 2.0f), 6.0f);
    };
    // Left out while the button is pressed, as the last call applies the same tint and two layers
    // would be darker.
    if (processor.sequencer.isFillOn() && pressedElement != "fillBtn")
        tint ("fillBtn", juce::Colours::black.withAlpha (0.32f), 2.0f);
    if (flashFrames > 0 && flashElement.isNotEmpty())
        tint (flashElement, withAlphaByte (flashColour, 0.45f), 1.0f);
    // Hover shows only while nothing is pressed.
    if (pressedElement.isEmpty())
    {
        if (hoverElement.isNotEmpty())
            tint (hoverElement, juce::Colours::white.withAlpha (0.14f), 1.0f);
        return;
    }
    tint (pressedElement, juce::Colours::black.withAlpha (0.32f), 2.0f);
}

void SkinEditor::drawLeds (juce::Graphics& g)
{
    auto& p = processor;
    const auto now = millisecondCounter();
    const bool bankPick = p.bankPickOn.load();
    const bool running = p.sequencer.isRunning();

    // During bank pick the four bar LEDs give the bank's place within its half: bank 6 lights the
    // third LED, and so does bank 2. The bank half LEDs below are set from bankHalf.
    const int shownPage = bankPick ? juce::jlimit (0, 7, p.bankIndex.load()) % 4 : p.shownPage.load();
    for (int i = 0; i < 4; ++i)
    {
        bool lit = i == shownPage;
        // While running, the page being played blinks if it isn't the one shown. Bank pick turns
        // this off, since the LEDs then mean banks.
        if (!bankPick && running && i == playPageSeen && i != shownPage)
            lit = (now / 220u) % 2u == 0u;
        drawLedByName (g, "barLed" + juce::String (i + 1), lit);
    }

    const int knobPage = p.synthPage.load();
    drawLedByName (g, "pageLed1", knobPage == 0);
    // Four knob pages share three LEDs, with pages 1 and 2 both on the middle one.
    drawLedByName (g, "pageLed2", knobPage == 1 || knobPage == 2);
    drawLedByName (g, "pageLed3", knobPage == 3);
    drawLedByName (g, "classicLed", !p.extendedMode.load());
    drawLedByName (g, "extendedLed", p.extendedMode.load());
    drawLedByName (g, "patternLed", !p.currentSong.on);
    drawLedByName (g, "songLed", p.currentSong.on);
    drawLedByName (g, "tempoLed", tempoLedSeen);
    drawLedByName (g, "recLed", p.recordArmed.load() && recBlinkSeen);
    // Drawn directly because drawLedByName passes the red colour.
    if (const auto* e = findElement ("playLed"))
        drawLedGlow (g, areaOf (*e), running, ledGreen);

    if (functionLatched)
        drawLitButton (g, "functionBtn", ledRed);
    if (accentMode)
        drawLitButton (g, "accentBtn", ledRed);
    if (swingMode)
        drawLitButton (g, "swingBtn", ledRed);
    if (slideMode)
        drawLitButton (g, "slideBtn", ledRed);

    drawLedByName (g, "bankGroupLed", bankHalf == 0);
    drawLedByName (g, "bankRowLed", bankHalf >= 1);

    // Lights the letter of the bank being picked, or else of the current pattern: 37 / 16 is 2, so
    // patC. A result outside 0 to 7 lights none.
    const int group = bankPick ? p.bankIndex.load() : p.currentPattern / 16;
    if (group >= 0 && group < 8)
        drawLitLabel (g, juce::String ("pat") + (juce::juce_wchar) ('A' + group), ledRed);

    if (p.padMode.load())
        drawLitButton (g, "altBtn", p.padSelectsPattern.load() ? alertRed : ledRed);
    if (p.reloadLearn.load() != 0)
        drawLitButton (g, "reloadBtn", ledRed);
    if (p.keyMode.load())
        drawLitButton (g, "keyBtn", ledRed);
    if (p.soloMask.load() != 0)
        drawLitButton (g, "soloBtn", ledRed);

    // Mute mode takes precedence; the alert colour is used outside it, when the selected track is
    // muted.
    if (muteModeOn)
        drawLitButton (g, "muteBtn", ledRed);
    else if (isTrackMuted (selectedTrackIndex()))
        drawLitButton (g, "muteBtn", alertRed);
}

void SkinEditor::drawLedByName (juce::Graphics& g, const juce::String& name, bool lit)
{
    // A name the table lacks draws nothing (names come from files).
    if (const auto* e = findElement (name))
        drawLedGlow (g, areaOf (*e), lit, ledRed);
}

void SkinEditor::drawLedGlow (juce::Graphics& g, juce::Rectangle<float> r, bool lit, juce::Colour colour)
{
    // An element without area is skipped before radii are taken from its width.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || !touches (g, r))
        return;
    const float cx = r.getCentreX(), cy = r.getCentreY();
    // The width alone sets the size. For 21 wide, R is 10 and the bulb's radius 7, with its rim at
    // 9.2, so the halo just shows beyond it.
    const float R = r.getWidth() / 2.0f - 0.5f, rr = 0.7f * R;
    // Chooses one of two fixed sets of shades; the colour passed in is otherwise used for the halo
    // alone.
    const bool green = colour.getGreen() > colour.getRed();
    auto circle = [&] (float radius)
    { g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius); };

    if (lit)
    {
        // The layers go from the back forwards: halo, rim, dark ring, bulb, hot centre,
        // reflection. Moving the halo later would wash out the bulb.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.45f), cx, cy, colour.withAlpha (0.0f), cx + R, cy, true));
        circle (R);
    }
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5a5eu), cx, cy - R, juce::Colour (0xff0e0e10u), cx, cy + R, false));
    circle (rr + 2.2f);
    g.setColour (juce::Colour (0xff141416u));
    circle (rr + 1.0f);
    const juce::Colour a = green ? (lit ? juce::Colour (0xff38e070u) : juce::Colour (0xff1e5a30u)) : (lit ? juce::Colour (0xffff3418u) : juce::Colour (0xff6e140cu));
    const juce::Colour b = green ? (lit ? juce::Colour (0xff0f8a3au) : juce::Colour (0xff06200eu)) : (lit ? juce::Colour (0xffb01206u) : juce::Colour (0xff260403u));
    // The gradient starts up and left of the centre, on the side where the reflection is drawn.
    g.setGradientFill (juce::ColourGradient (a, cx - 0.2f * rr, cy - 0.25f * rr, b, cx + 0.9f * rr, cy + 0.9f * rr, true));
    circle (rr);
    if (lit)
    {
        const juce::Colour hot = green ? juce::Colour (0xffb8ffccu) : juce::Colour (0xffffc070u);
        g.setGradientFill (juce::ColourGradient (hot, cx, cy, hot.withAlpha (0.0f), cx + 0.6f * rr, cy, true));
        circle (0.6f * rr);
    }
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.45f : 0.22f));
    g.fillEllipse (cx - 0.55f * rr, cy - 0.72f * rr, 0.55f * rr, 0.36f * rr);
}

void SkinEditor::drawLitButton (juce::Graphics& g, const juce::String& name, juce::Colour colour)
{
    // True means the legend has dealt with the button, even if nothing needed painting. The tint
    // below is for names without a legend, or for a missing skin image.
    if (drawLitLabel (g, name, colour))
        return;
    const auto* e = findElement (name);
    if (e == nullptr || !e->hasArea())
        return;
    g.setColour (withAlphaByte (colour == ledRed ? juce::Colour (0xffd64636u) : colour, 0.12f));
    g.fillRoundedRectangle (inset (areaOf (*e), 1.0f, 1.0f, 2.0f, 2.0f), 6.0f);
}

// Replaces both reds with a shade chosen for the dark or the light skin and passes other colours
// through.
juce::Colour SkinEditor::legendColour (juce::Colour colour) const
{
    if (colour == ledRed || colour == alertRed)
        return darkSkin ? juce::Colour (0xffff5a46u) : juce::Colour (0xffd9301fu);
    return colour;
}

bool SkinEditor::drawLitLabel (juce::Graphics& g, const juce::String& name, juce::Colour colour)
{
    const auto* row = findLegend (name);
    const auto& skin = darkSkin ? darkSkinImage : lightSkinImage;
    if (row == nullptr || !skin.isValid())
        return false;
    // Returns true and not false, because false would make drawLitButton tint a button that has a
    // legend.
    if (!touches (g, { (float) row->x, (float) row->y, (float) row->w, (float) row->h }))
        return true;

    // The printed legend goes under a patch of blank plate from beside it.
    const int k = juce::jmax (1, skin.getWidth() / kFrameWidth);
    // The target is in frame units, with a margin of 3 at the sides and 1 above and below. The
    // source is in image pixels, hence k: an image twice the frame's width gives 2.
    g.drawImage (skin, (float) (row->x - 3), (float) (row->y - 1), (float) (row->w + 6), (float) (row->h + 2),
        row->patchX() * k, row->patchY() * k, row->patchW() * k, row->patchH() * k);

    juce::GlyphArrangement glyphs;
    // A legend 9 high gets a font height of 12.5.
    glyphs.addLineOfText (boldFont ((float) row->h / 0.72f), row->legend, 0.0f, 0.0f);
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    // A legend without visible width keeps just the patch; going on would divide by zero in the
    // scale.
    if (bounds.getWidth() <= 0.0f)
        return true;
    juce::Path text;
    glyphs.createPath (text);
    // Moves the text's left edge and vertical centre to the origin, stretches it to the legend's
    // width, then puts it in place. Text 40 wide on a legend 50 wide is stretched by 1.25; its
    // height isn't changed.
    const auto place = juce::AffineTransform::translation (-bounds.getX(), -bounds.getCentreY())
                           .scaled ((float) row->w / bounds.getWidth(), 1.0f)
                           .translated ((float) row->x, (float) row->y + (float) row->h / 2.0f);
    text.applyTransform (place);

    const auto lit = legendColour (colour);
    g.setColour (lit.withAlpha (0.2f));
    // Four faint copies, 1.3 to each side, form the glow, and the solid text goes over them.
    for (auto offset : { juce::Point<float> (-1.3f, 0.0f), { 1.3f, 0.0f }, { 0.0f, -1.3f }, { 0.0f, 1.3f } })
        g.fillPath (text, juce::AffineTransform::translation (offset));
    g.setColour (lit);
    g.fillPath (text);
    return true;
}

void SkinEditor::drawLearnOverlay (juce::Graphics& g)
{
    // A knob being learned comes first, counted from 0, so knob 2 outlines data3. Otherwise the
    // processor's target names the element.
    const int knob = processor.knobLearn.load();
    const auto name = knob >= 0 ? "data" + juce::String (knob + 1) : processor.getMidiLearnTarget();
    // No target, or one starting with bar:, gets no outline on the panel.
    if (name.isEmpty() || name.startsWith ("bar:"))
        return;
    const auto* e = findElement (name);
    if (e == nullptr)
        return;
    g.setColour (paletteAccent);
    g.drawRoundedRectangle (inset (areaOf (*e), -3.0f, -3.0f, -6.0f, -6.0f), 4.0f, 2.5f);
}

} // namespace veldo::ui::perso
