// The panel's screen: its background, the page it shows, and the main page
// composed on an LcdCanvas (tempo, step pages, transport, names, status line,
// breadcrumb, level bar, the knob grid or the sample's waveform).

#include "ui/perso/SkinEditor.h"

#include "engine/ParameterLayout.h"
#include "machines/MachineCatalogue.h"
#include "model/Pattern.h"
#include "ui/perso/TrackDef.h"

#include <cmath>
#include <cstring>

namespace veldo::ui::perso
{

namespace
{

// Turns the editor's state into the picture on the display and leaves behind the rectangles that
// clicks are later tested against. drawDisplay paints the background, then either hands over to
// one open full-screen page or lets composeMainPage fill an LcdCanvas that drawLcd puts on the
// panel. composeMainPage picks the left column first and then the right part, which is the knob
// grid or the waveform. Composition works in canvas cells while click areas are stored in panel
// coordinates, so both have to move together when a layout number changes.
const char* const knobPageNames[] = { "SYNT", "TFX", "FX2", "ROUT" };

float rawValue (const juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : fallback;
}

/** round () with halves away from zero. */
int roundAway (double v) { return (int) std::lround (v); }

} // namespace

//==============================================================================
void SkinEditor::drawDisplay (juce::Graphics& g)
{
    const auto* e = findElement ("display");
    if (e == nullptr)
        return;
    const juce::Rectangle<float> screen ((float) e->x, (float) e->y, (float) e->w, (float) e->h);
    // A repaint elsewhere on the panel leaves the screen (and its areas) as they are.
    if (!g.clipRegionIntersects (screen.getSmallestIntegerContainer()))
        return;

    g.setColour (displayBackground);
    g.fillRect (screen);
    const float corner = screen.getCentre().getDistanceFrom (screen.getTopLeft());
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, screen.getCentre(), juce::Colours::black.withAlpha (0.22f),
        screen.getCentre().translated (corner, 0.0f), true));
    g.fillRect (screen);

    // Whichever page is painted next rebuilds these zones. The reset has to stay after the clip
    // test: a skipped paint would otherwise empty the zones while their picture is still on
    // screen.
    screenMachineArea = {};
    masterFxTabAreas = {};
    machinePageZones.clear();
    songPageZones.clear();
    pageTexts.clear();

    // A full-screen page draws into the inner rectangle. The main page's
    // click zones are not on screen then: a click on the page never reaches
    // a hidden tempo figure or knob.
    if (tempoPageOpen || songPageOpen || machinePageOpen || muteModeOn || scalePageOpen)
    {
        screenTempoArea = {};
        screenKnobAreas = {};
        const juce::Rectangle<float> inner (screen.getX() + 10.0f, screen.getY() + 8.0f, juce::jmax (0.0f, screen.getWidth() - 20.0f), juce::jmax (0.0f, screen.getHeight() - 16.0f));
        // Several flags can be set together, and the order of the tests decides which page wins:
        // tempo, song, machine, mute, then scale.
        if (tempoPageOpen)
            drawTempoPage (g, inner);
        else if (songPageOpen)
            drawSongPage (g, inner);
        else if (machinePageOpen)
            drawMachinePage (g, inner);
        else if (muteModeOn)
            drawMutePage (g, inner);
        else
            drawScalePage (g, inner);
        return;
    }

    // composeMainPage and drawLcd must get this same rectangle, or the click areas drift away from
    // the drawn cells. jmax keeps a very small element from giving a negative size.
    const juce::Rectangle<float> area (screen.getX() + 1.0f, screen.getY() + 1.0f, juce::jmax (0.0f, screen.getWidth() - 2.0f), juce::jmax (0.0f, screen.getHeight() - 2.0f));
    LcdCanvas canvas;
    composeMainPage (canvas, area);
    drawLcd (g, canvas, area, displayInk, displayDim, displayShadow);
}

void SkinEditor::composeMainPage (LcdCanvas& c, juce::Rectangle<float> area)
{
    auto& p = processor;
    const float cw = area.getWidth() / (float) LcdCanvas::width;
    const float ch = area.getHeight() / (float) LcdCanvas::height;
    const float left = area.getX(), top = area.getY();
    const int track = selectedTrackIndex();
    const auto& patternTrack = selectedPatternTrack();
    const auto& tree = p.parameterTree;

    // 1. Frame and the knob grid's lines.
    c.drawFrame (0, 0, 128, 64, 2);
    for (int x : { 47, 67, 87, 107 })
        c.drawVLine (x, 1, 62, 1, 2);
    c.drawHLine (47, 32, 80, 1, 2);

    const auto caption = knobCaption();
    // The LFO page is the processor's flag (the timer and the knobs read it too).
    if (!masterFxPageOpen && !p.globalPageShown.load())
    {
        // 3. Tempo.
        const double bpm = rawValue (tree, "seq_bpm", 120.0f);
        const int n = juce::jlimit (0, 999, (int) bpm);
        // The tenth is clamped because rounding can reach 10: 127.96 gives n = 127 and 9.6, which
        // rounds to 10 and is held at 9, so the display reads 127.9.
        const int d = juce::jlimit (0, 9, roundAway ((bpm - n) * 10.0));
        // Estimated width of the whole part in cells, used to centre number and fraction together
        // in 30 cells. For 120.0, three digits give w = 19.7, x = round ((30 - 26.56) / 2) = 2,
        // and the fraction starts at 2 + 20 + 1 = 23. Two digits give w = 13.1 and x = 5.
        const double w = (double) juce::String (n).length() * 0.6 * 7.4 / 0.73 * 1.5 * 0.72;
        const int x = juce::jmax (1, roundAway ((30.0 - (w + 1.0 + 5.85863)) * 0.5));
        c.drawText (x, 3, juce::String (n), 2, 2, 0.72f);
        c.drawText (x + roundAway (w) + 1, 8, "." + juce::String (d), 2, 1, 0.72f);
        screenTempoArea = { left + (float) (x - 1) * cw, top + 2.0f * ch, (float) (w + 1.0 + 5.85863 + 2.0) * cw, 12.0f * ch };

        // 4. Step pages.
        for (int i = 0; i < 4; ++i)
        {
            if (i == p.shownPage.load())
                c.fillRect (2 + 6 * i, 15, 5, 3, 2);
            else
                c.drawFrame (2 + 6 * i, 15, 5, 3, 1);
        }

        // 5. Transport.
        if (p.recordArmed.load())
        {
            c.fillRect (21, 20, 3, 1, 2);
            for (int row = 21; row <= 23; ++row)
                c.fillRect (20, row, 5, 1, 2);
            c.fillRect (21, 24, 3, 1, 2);
        }
        else if (p.sequencer.isPlaying())
        {
            for (int r = 0; r < 5; ++r)
                c.fillRect (20, 20 + r, 3 - std::abs (r - 2), 1, 2);
        }
        else
        {
            c.fillRect (20, 20, 5, 5, 2);
        }

        // 6. Preset name.
        c.fillRect (1, 32, 46, 14, 2);
        const auto name = p.currentPresetFile == juce::File() ? juce::String ("UNTITLED") : p.currentPresetFile.getFileNameWithoutExtension().toUpperCase().substring (0, 11);
        c.drawTextInBox (34, name, 0, 3, 42, 0, 1);
        if (p.presetModified)
            c.fillRect (42, 34, 3, 3, 0);

        // 7. Pattern line.
        juce::String patternText;
        // Bank picking hides the pattern name. A queued pattern shows NXT during one blink phase
        // and falls through to the current PAT in the other, so the line alternates. Bank index 2
        // reads BANK C ?.
        if (p.bankPickOn.load())
            patternText = "BANK " + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 7, p.bankIndex.load()))) + " ?";
        else if (p.pendingPattern >= 0 && p.isBlinkPhaseOn())
            patternText = "NXT " + veldo::patternName (p.pendingPattern);
        else
            patternText = "PAT " + veldo::patternName (p.currentPatternIndex());
        c.drawTextInBox (40, patternText, 0, 3, 42, 0, 1);
        c.drawTextInBox (40, juce::String (juce::jlimit (1, 64, (int) patternTrack.length)) + "ST", 0, 3, 42, 2, 1);

        // 8. Status line.
        juce::String status;
        int shade = 2;
        if (caption.isNotEmpty())
            status = caption;
        else if (statusFrames > 0)
            status = statusText;
        else if (p.midiLearnMode)
        {
            const auto target = p.getMidiLearnTarget();
            status = target.isEmpty() ? juce::String ("MIDI LEARN") : "LEARN " + controlCaption (target);
        }
        else if (heldStep < 0)
        {
            status = p.trackSampleStatus (track).replaceCharacter ('_', ' ');
            if (status.isEmpty())
                status = "NOTE " + juce::String (p.voiceEngine.getTrackNote (track));
            shade = 1;
        }
        else if (const auto* step = stepRecord())
            status = stepSummaryText (*step, p.stepIndexOnPage (heldStep), 11);
        c.drawText (2, 48, status.substring (0, 11), shade, 1);

        // 9. Machine breadcrumb.
        c.fillRect (1, 54, 46, 9, 2);
        // The extended machine parameter is stored one higher than the index it asks for, so 3
        // means machine 2, and 0 leaves the choice to the ordinary machine parameter. A reserved
        // index shows --; otherwise the family comes from trackMachine, not from the index asked
        // for.
        const int ext = (int) rawValue (tree, veldo::trackParamIdMachineExt (track), 0.0f);
        const int asked = ext != 0 ? ext - 1 : (int) rawValue (tree, veldo::trackParamIdMachine (track), 0.0f);
        const juce::String code = veldo::isReservedMachineIndex (asked) ? juce::String ("--") : juce::String (veldo::familyCode ((unsigned int) veldo::machineDef (p.trackMachine[(size_t) track].load()).family));
        const int page = juce::jlimit (0, 3, p.synthPage.load());
        const auto separator = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\xba "));
        c.drawTextInBox (56, code + separator + veldo::trackDef (track).code + separator + knobPageNames[page], 0, 3, 44, 0, 1);
        screenMachineArea = { left + cw, top + 54.0f * ch, 46.0f * cw, 9.0f * ch };

        // 10. Level bar.
        float level = levelDragStartValue();
        // levelDragStartValue is normalised, so it is first turned into the parameter's own unit.
        // The bar then maps -60 to 6 onto 0 to 1: a level of 0 gives 60 / 66 = 0.91, or 17 of the
        // bar's 19 cells.
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (veldo::trackParamIdLevel (track))))
            level = param->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, level));
        drawLevelBar (c, (level + 60.0f) / 66.0f);
        if (p.getPatternTrackValue (track, levelLockIndex) >= 0.0f)
            c.drawFrame (32, 1, 13, 7, 2);
    }
    else
    {
        composeSideColumn (c, area);
    }

    // 15. The right part.
    const auto wave = showKnobs ? SamplerWaveInfo() : samplerWaveInfo();
    if (wave.valid)
    {
        // No knob is visible under the waveform, and screenKnobAt skips empty areas, so it cannot
        // report one here. The local sample pointer keeps the data alive until drawing ends.
        screenKnobAreas = {};
        if (auto sample = p.sampleForTrack (track))
            drawSampleWave (c, *sample, wave, sample);
    }
    else
    {
        composeKnobGrid (c, area);
    }
}

void SkinEditor::composeSideColumn (LcdCanvas& c, juce::Rectangle<float> area)
{
    auto& p = processor;
    const float cw = area.getWidth() / (float) LcdCanvas::width;
    const float ch = area.getHeight() / (float) LcdCanvas::height;
    const int track = selectedTrackIndex();

    c.fillRect (1, 2, 46, 8, 2);
    c.drawTextInBox (3, masterFxPageOpen ? "MASTER FX" : "LFO EDIT", 0, 3, 44, 0, 1);

    if (!masterFxPageOpen)
    {
        const juce::String code (veldo::trackDef (track).code);
        c.drawText (3, 13, "TRK " + code, 2, 1);
        // 0 or below means the LFO acts on its own track, 1 to 16 name a track counted from 1
        // (hence t - 1), and anything higher means all tracks.
        const int t = (int) rawValue (p.parameterTree, veldo::trackParamIdLfot (track), 0.0f);
        if (t <= 0)
            c.drawText (3, 21, ">TRK OWN", 1, 1);
        else
            c.drawText (3, 21, ">TRK " + (t <= 16 ? juce::String (veldo::trackDef (t - 1).code) : juce::String ("ALL")), 2, 1);
        const int dest = (int) rawValue (p.parameterTree, veldo::trackParamIdLfop (track), 0.0f);
        juce::String destName (veldo::lfoDestName (dest));
        // Destinations from 24 up address a parameter of the target track's machine: 27 is its
        // params[3]. With the own-track or ALL setting the selected track's machine supplies the
        // name. The generic name stays if the machine index is out of range, the machine has too
        // few parameters or the label is null.
        if (dest >= 24)
        {
            const int owner = t >= 1 && t <= 16 ? t - 1 : track;
            const int machine = p.trackMachine[(size_t) owner].load();
            if (machine >= 0 && machine < veldo::machineCount())
            {
                const auto& info = veldo::machineDef (machine).info;
                if (dest - 24 < info.count && info.params[(size_t) (dest - 24)].label != nullptr)
                    destName = info.params[(size_t) (dest - 24)].label;
            }
        }
        c.drawText (3, 29, ">" + destName.substring (0, 10), 2, 1);
        if (p.lfoMode.load())
            c.drawText (3, 47, "ACTIVE", 2, 1);
        else
            c.drawText (3, 47, "LFO BTN", 1, 1);
    }
    else
    {
        for (int i = 0; i < 4; ++i)
        {
            const int row = 13 + 8 * i;
            const juce::String name (veldo::masterFxBlockName (i));
            if (i == p.masterFxPage.load())
            {
                c.fillRect (1, row - 1, 46, 7, 2);
                c.drawTextInBox (row, name, 0, 3, 44, 0, 1);
            }
            else
                c.drawText (3, row, name, 1, 1);
            // Tabs start at rows 13, 21, 29 and 37; each area begins one row higher and is 8 rows
            // tall, so neighbouring areas meet without gaps although the highlight is 7 rows tall.
            masterFxTabAreas[(size_t) i] = { area.getX() + cw, area.getY() + (float) (row - 1) * ch, 46.0f * cw, 8.0f * ch };
        }
        if (p.fxMode.load())
            c.drawText (3, 47, "ACTIVE", 2, 1);
        else
            c.drawText (3, 47, "FN+GLOBAL", 1, 1);
    }

    const auto caption = knobCaption();
    if (caption.isNotEmpty())
        c.drawText (3, 55, caption, 2, 1);
    else if (statusFrames >= 1)
        c.drawText (3, 55, statusText.substring (0, 11), 2, 1);
}

// Draws eight slots, knobs 0 to 3 in the upper row and 4 to 7 in the lower, and records where each
// bound knob can be grabbed. Knob 5, for instance, gets X = 20 and Y = 32. An unbound slot shows
// -- and keeps an empty area.
void SkinEditor::composeKnobGrid (LcdCanvas& c, juce::Rectangle<float> area)
{
    auto& p = processor;
    const float cw = area.getWidth() / (float) LcdCanvas::width;
    const float ch = area.getHeight() / (float) LcdCanvas::height;
    const int track = selectedTrackIndex();
    const auto* held = stepRecord();

    for (int i = 0; i < 8; ++i)
    {
        const int X = 20 * (i % 4), Y = 32 * (i / 4);
        const auto b = p.getKnobBinding (i);
        screenKnobAreas[(size_t) i] = {};
        c.drawHLine (X + 48, Y + 10, 19, 1, 2);

        const bool plain = b.literalId.isEmpty() && b.suffix.isEmpty();
        if (b.lockId < 0 && plain)
        {
            c.drawTextInBox (Y + 3, "--", 1, X + 47, 20, 1, 1);
            continue;
        }

        // Shade 1 dims the knob when its binding is not valid or when the section it belongs to is
        // switched off: fxMode for literal ids and locks 20 and 21, lfoMode for suffix ids and
        // locks 22 to 24.
        int s = 2;
        if (!b.valid)
            s = 1;
        else if ((b.literalId.isNotEmpty() || b.lockId == 20 || b.lockId == 21) && !p.fxMode.load())
            s = 1;
        else if (b.literalId.isEmpty() && (b.suffix.isNotEmpty() || (b.lockId >= 22 && b.lockId <= 24)) && !p.lfoMode.load())
            s = 1;

        const bool locked = plain && held != nullptr && stepHasLock (*held, b.lockId);
        const bool overridden = plain && p.getPatternTrackValue (track, b.lockId) >= 0.0f;

        // The shown value is the one a drag would start from, so a held step's lock or, with Ctrl,
        // the pattern value can appear in place of the parameter.
        const float v = knobDragStartValue (i);
        const auto label = shortDisplayName (p.getKnobLabel (i), 4);
        const auto paramId = p.knobParamIdForSelectedTrack (i);
        juce::String value;
        if (paramId.isNotEmpty() && p.parameterTree.getParameter (paramId) != nullptr)
        {
            value = parameterValueText (i, v, 5);
            if (paramId == veldo::trackParamIdP (track, 0))
                if (const auto note = p.noteNameForPitch (track, v); note.isNotEmpty())
                    value = note;
        }

        if (locked)
        {
            c.fillRect (X + 48, Y + 2, 19, 7, 2);
            c.drawTextInBox (Y + 3, label, 0, X + 48, 19, 1, 1);
        }
        else
        {
            c.drawTextInBox (Y + 3, label, s, X + 47, 20, 1, 1);
            if (overridden)
                c.drawFrame (X + 48, Y + 2, 19, 7, s);
        }

        // A negative v means no value, and the needle then rests at the middle. The sweep is 270
        // degrees: a = 0 gives -225, 0.5 gives -90 and 1 gives 45.
        const float a = v >= 0.0f ? juce::jmin (v, 1.0f) : 0.5f;
        c.drawCircle (X + 57, Y + 19, s);
        c.drawNeedle (X + 57, Y + 19, juce::degreesToRadians ((a - 0.5f) * 270.0f - 90.0f), s);
        screenKnobAreas[(size_t) i] = { area.getX() + (float) (X + 52) * cw, area.getY() + (float) (Y + 14) * ch, 11.0f * cw, 11.0f * ch };
        c.drawTextInBox (Y + 25, value, s, X + 47, 20, 1, 1);
    }
}

void SkinEditor::drawLevelBar (LcdCanvas& c, float level)
{
    c.drawVLine (30, 1, 30, 2, 1);
    c.drawText (33, 2, "LEV", 1, 1);
    c.drawHLine (31, 8, 17, 1, 2);
    for (int row = 11; row <= 29; row += 3)
    {
        c.fillRect (33, row, 2, 1, 1);
        c.fillRect (43, row, 2, 1, 1);
    }
    // The bar grows upward from row 29: n = 19 covers rows 11 to 29, the span of the tick marks,
    // and 0.5 gives 9.5, rounded to 10 cells. The clamp keeps an out-of-range level inside the
    // scale.
    const int n = roundAway (juce::jlimit (0.0f, 1.0f, level) * 19.0);
    if (n >= 1)
        c.fillRect (37, 30 - n, 4, n, 2);
}

// Caption for the level or master control being turned, for example LEV -3.5. pressedKnob takes
// precedence over pressedElement. Another control or a missing parameter gives an empty string,
// which lets the callers fall through to their status text.
juce::String SkinEditor::knobCaption() const
{
    juce::String id, prefix;
    const juce::String knob = pressedKnob != nullptr ? juce::String (pressedKnob->name) : pressedElement;
    if (knob == "level")
    {
        id = veldo::trackParamIdLevel (selectedTrackIndex());
        prefix = "LEV ";
    }
    else if (knob == "master")
    {
        id = "master_gain";
        prefix = "MAST ";
    }
    else
        return {};
    const auto* raw = processor.parameterTree.getRawParameterValue (id);
    return raw == nullptr ? juce::String() : prefix + juce::String (raw->load(), 1);
}

// Collects the parts in a fixed order and joins them until the next would exceed maxLength. It
// stops there rather than trying shorter later parts: with a limit of 11, step 5 with micro 3,
// probability 50 and ratchet 2 gives S5 +3 P50, since adding R2 would make 12 characters.
juce::String SkinEditor::stepSummaryText (const veldo::Step& step, int stepIndex, int maxLength)
{
    juce::StringArray parts;
    parts.add ("S" + juce::String (stepIndex + 1));
    if (step.micro != 0)
        parts.add ((step.micro > 0 ? "+" : "") + juce::String ((int) step.micro));
    if (const int code = (int) step.condition; code != 0)
    {
        switch (code)
        {
            case 10:
                parts.add ("FIL");
                break;
            case 11:
                parts.add ("-FIL");
                break;
            case 12:
                parts.add ("PRE");
                break;
            case 13:
                parts.add ("-PRE");
                break;
            case 15:
                parts.add ("-1ST");
                break;
            default:
                parts.add (code >= 16 ? juce::String ("ALWAYS") : juce::String (veldo::trigConditionName (step.condition)));
                break;
        }
    }
    if (step.probability < 100)
        parts.add ("P" + juce::String ((int) step.probability));
    if (step.ratchet > 1)
        parts.add ("R" + juce::String ((int) step.ratchet));
    if (step.accent != 0)
        parts.add ("A");
    if (step.mute != 0)
        parts.add ("M");
    if (step.lockCount != 0)
        parts.add (juce::String ((int) step.lockCount) + "V");

    juce::String summary;
    for (const auto& part : parts)
    {
        const auto longer = summary.isEmpty() ? part : summary + " " + part;
        if (longer.length() > maxLength)
            break;
        summary = longer;
    }
    return summary;
}

//==============================================================================
const std::array<std::uint8_t, 77>& SkinEditor::waveColumnHeights (const veldo::SampleData& sample, const std::shared_ptr<veldo::SampleData>& owner)
{
    // The heights depend on the sample alone: worked out once per sample,
    // not on every paint while it plays.
    const auto n = sample.samples.size();
    // The weak pointer identifies the sample without keeping it alive, and a freed sample cannot
    // match a new one at the same address. A null owner never matches, so that case is computed
    // afresh.
    if (waveCache.sample.lock() == owner && owner != nullptr && waveCache.size == n)
        return waveCache.heights;

    waveCache.sample = owner;
    waveCache.size = n;
    waveCache.heights = {};
    ++waveCache.builds;
    if (n < 2)
        return waveCache.heights;

    // The tiny floor keeps a silent sample from dividing by zero; its columns come out as 0.
    float peak = 1.0e-9f;
    for (auto v : sample.samples)
        peak = juce::jmax (peak, std::abs (v));
    for (size_t k = 0; k < 77; ++k)
    {
        // Splits the sample into 77 nearly equal runs: with n = 1000, column 0 takes samples 0 to
        // 11 and column 1 takes 12 to 24. With fewer than 77 samples a run could be empty, so it
        // is stretched to one sample and neighbouring columns may repeat it.
        const size_t from = k * n / 77;
        const size_t to = juce::jmax (from + 1, (k + 1) * n / 77);
        float m = 0.0f;
        for (size_t i = from; i < to && i < n; ++i)
            m = juce::jmax (m, std::abs (sample.samples[i]));
        waveCache.heights[k] = (std::uint8_t) juce::jlimit (0, 19, roundAway (m / peak * 19.0));
    }
    return waveCache.heights;
}

void SkinEditor::drawSampleWave (LcdCanvas& c, const veldo::SampleData& sample, const SamplerWaveInfo& info, const std::shared_ptr<veldo::SampleData>& owner)
{
    // Wipes the knob grid lines and the right edge of the frame, which composeMainPage has already
    // drawn in these columns.
    for (int y = 0; y < LcdCanvas::height; ++y)
        for (int x = 47; x < LcdCanvas::width; ++x)
            c.setCell (x, y, 0);

    c.fillRect (47, 0, 81, 9, 2);
    const double seconds = sample.sampleRate > 0.0 ? (double) sample.samples.size() / sample.sampleRate : 0.0;
    c.drawTextInBox (2, sampleCaption (juce::String::fromUTF8 (sample.name.c_str()), seconds), 0, 47, 81, 1, 1);
    if (sample.samples.size() < 2)
        return;

    const auto& heights = waveColumnHeights (sample, owner);
    // Start may lie after end, which is shown as <REV below; ordering the two keeps the region
    // test valid both ways.
    const float lo = juce::jmin (info.start, info.end), hi = juce::jmax (info.start, info.end);
    for (int k = 0; k < 77; ++k)
    {
        const int a = heights[(size_t) k];
        const float centre = ((float) k + 0.5f) / 77.0f;
        const bool inside = lo <= centre && centre <= hi;
        // Mirrored around row 31, so height 0 still draws one row. Outside the region, only cells
        // with an even row + k are set, which gives a dim checker pattern.
        for (int row = 31 - a; row <= 31 + a; ++row)
        {
            if (inside)
                c.setCell (50 + k, row, 2);
            else if ((row + k) % 2 == 0)
                c.setCell (50 + k, row, 1);
        }
    }

    const int s = juce::jlimit (0, 76, roundAway (info.start * 76.0));
    const int e = juce::jlimit (0, 76, roundAway (info.end * 76.0));
    c.drawVLine (50 + s, 10, 41, 2, 1);
    c.drawVLine (50 + e, 10, 41, 2, 1);
    // The 5-cell flag is centred on its line but kept within columns 50 to 126, the span of the
    // waveform. The E flag is left out when the two lines are closer than one flag's width.
    const int bs = juce::jlimit (50, 122, 50 + s - 2);
    c.fillRect (bs, 54, 5, 7, 2);
    c.drawTextInBox (55, "S", 0, bs, 5, 1, 1);
    if (std::abs (s - e) >= 5)
    {
        const int be = juce::jlimit (50, 122, 50 + e - 2);
        c.fillRect (be, 54, 5, 7, 2);
        c.drawTextInBox (55, "E", 0, be, 5, 1, 1);
    }
    if (info.start > info.end)
        c.drawText (112, 55, "<REV", 2, 1);
    if (info.loop)
    {
        for (int j = 0; j <= 128; j += 8)
            c.setCell (50 + juce::jlimit (0, 76, roundAway (j / 128.0 * 76.0)), 63, 1);
        c.drawHLine (50 + juce::jmin (s, e), 62, std::abs (s - e) + 1, 2, 1);
        c.setCell (50 + juce::jmin (s, e), 61, 2);
        c.setCell (50 + juce::jmax (s, e), 61, 2);
    }
    if (info.playPosition >= 0.0f)
        c.drawVLine (50 + juce::jlimit (0, 76, roundAway (info.playPosition * 76.0)), 10, 41, 2, 2);
}

} // namespace veldo::ui::perso
