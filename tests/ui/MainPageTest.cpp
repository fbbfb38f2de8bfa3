// The screen's main page as composed for set processor states: the texts and
// cells it records (apart from any font), and pictures of the page with a
// playing pattern and a sample on a track.

#include "PanelTestSupport.h"

#include "engine/ParameterLayout.h"

#include <cmath>

using veldo::test::PanelTest;
using veldo::ui::perso::LcdCanvas;
using veldo::ui::perso::SkinEditor;

namespace
{

// A recorded text command with its position cut to whole cells, so tests can compare columns and
// rows as plain integers.
struct Placed
{
    int x, y;
    juce::String text;
    int shade;
};

// Keeps the order in which the canvas recorded its commands, so the first match found by textAt is
// the earliest text drawn there.
std::vector<Placed> textsOf (const LcdCanvas& canvas)
{
    std::vector<Placed> out;
    for (const auto& c : canvas.commands())
        if (c.kind == LcdCanvas::text)
            out.push_back ({ (int) c.x, (int) c.y, c.text, (int) c.shade });
    return out;
}

/** The text at row y starting from column x, or "" (x < 0: any column). */
juce::String textAt (const LcdCanvas& canvas, int x, int y)
{
    for (const auto& t : textsOf (canvas))
        if (t.y == y && (x < 0 || t.x == x))
            return t.text;
    // An absent text and an empty one look the same to the caller, so comparing with "" checks
    // that nothing readable stands at that place.
    return {};
}

// The whole string has to match, upper and lower case included; a text that merely contains the
// wanted one does not count.
bool hasText (const LcdCanvas& canvas, const juce::String& text)
{
    for (const auto& t : textsOf (canvas))
        if (t.text == text)
            return true;
    return false;
}

// Its 437 units span 128 columns, so one column is about 3.41 units wide. Expected areas of the
// editor are worked out from the same figures.
const juce::Rectangle<float> canvasArea { 266.0f, 126.0f, 437.0f, 230.0f };

/** A mono WAV of a decaying sine, frames long, in the test's HOME. */
juce::File writeSample (const juce::String& name, int frames)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    // A juce::FileOutputStream appends to an existing file, so a leftover from an earlier run
    // would stay in front of the new WAV data.
    file.deleteFile();
    juce::AudioBuffer<float> buffer (1, frames);
    // The sine first peaks near frame 31, when the envelope is still almost 1, and fades to about
    // 0.05 at the end. The loudest part therefore lies at the very start, whatever the length.
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, std::sin ((float) i * 0.05f) * std::exp (-(float) i / (float) frames * 3.0f));
    juce::WavAudioFormat wav;
    // The writer owns the stream. It is destroyed when the function returns, which completes the
    // WAV header and closes the file before the caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

} // namespace

class MainPageTest : public PanelTest
{
protected:
    // Needs an open editor. Each call starts with an empty canvas, but composing also updates
    // areas held by the editor, such as screenTempoArea, which tests read afterwards.
    LcdCanvas compose()
    {
        LcdCanvas canvas;
        editor->composeMainPage (canvas, canvasArea);
        return canvas;
    }

    void prepare()
    {
        processor->serviceMachinesNow();
        // The 256 announced here is the block size that renderBlocks uses; change both together.
        processor->prepareToPlay (48000.0, 256);
    }

    void renderBlocks (int blocks)
    {
        // Gives the buffer at least two channels, even if the processor reports fewer outputs.
        juce::AudioBuffer<float> buffer (juce::jmax (2, processor->getTotalNumOutputChannels()), 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            // processBlock works in place, so without clearing, the output of one block would be
            // the input of the next.
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }
};

TEST_F (MainPageTest, TempoNameBankAndBreadcrumb)
{
    auto& e = openEditor();
    auto& p = *processor;

    // Three digits start at column 2 with the decimal at 23; two digits start at column 5 with the
    // decimal at 19.
    struct TempoCase
    {
        float bpm;
        int x;
        const char* digits;
        int dotX;
        const char* decimal;
    };
    // The decimal is cut, not rounded: 299.96 shows as 299 and .9 rather than 300, and 20.04 shows
    // .0.
    for (const auto& t : { TempoCase { 120.0f, 2, "120", 23, ".0" }, TempoCase { 87.5f, 5, "87", 19, ".5" }, TempoCase { 299.96f, 2, "299", 23, ".9" }, TempoCase { 20.04f, 5, "20", 19, ".0" } })
    {
        veldo::test::setParam (p, "seq_bpm", t.bpm);
        const auto c = compose();
        EXPECT_EQ (textAt (c, t.x, 3), t.digits) << t.bpm;
        EXPECT_EQ (textAt (c, t.dotX, 8), t.decimal) << t.bpm;
        // The tempo area starts one column left of the digits: for x = 2 that is 266 + 1 * 437 /
        // 128, about 269.4.
        EXPECT_FLOAT_EQ (e.screenTempoArea.getX(), canvasArea.getX() + (float) (t.x - 1) * canvasArea.getWidth() / 128.0f);
    }

    auto c = compose();
    EXPECT_EQ (textAt (c, 3, 34), "UNTITLED");
    EXPECT_EQ (textAt (c, 3, 40), "PAT A01");
    EXPECT_EQ (textAt (c, 45, 40), "16ST");
    // The bytes are the UTF-8 form of the › sign. They go through CharPointer_UTF8 because a plain
    // char literal given to juce::String is expected to be ASCII.
    EXPECT_EQ (textAt (c, 3, 56), juce::String (juce::CharPointer_UTF8 ("AN \xe2\x80\xba BD \xe2\x80\xba SYNT")));
    EXPECT_EQ (textAt (c, 2, 48), "NOTE " + juce::String (p.voiceEngine.getTrackNote (0)));
    EXPECT_FALSE (e.screenMachineArea.isEmpty());

    p.currentPresetFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Deep house groove 42.xml");
    p.presetModified = true;
    p.bankPickOn = true;
    // The bank index counts from 0, so 2 reads as C. While a bank is being picked, this prompt
    // takes the place of the pattern name in row 40.
    p.bankIndex = 2;
    p.synthPage = 1;
    p.selectedTrack = 1;
    c = compose();
    // The name is put in capitals and cut to 11 characters; the eleventh is the space after HOUSE,
    // so it belongs to the expected text.
    EXPECT_EQ (textAt (c, 3, 34), "DEEP HOUSE ");
    EXPECT_EQ (textAt (c, 3, 40), "BANK C ?");
    EXPECT_TRUE (textAt (c, 3, 56).endsWith (juce::String (juce::CharPointer_UTF8 ("SD \xe2\x80\xba TFX"))));
    // Counts the 3-cell-wide rectangles of shade 0 in the name's row, so a missing one and a
    // doubled one both fail.
    int cutOuts = 0;
    for (const auto& cmd : c.commands())
        if (cmd.kind == LcdCanvas::filledRect && cmd.x == 42.0f && cmd.y == 34.0f && cmd.w == 3.0f && cmd.shade == 0)
            ++cutOuts;
    EXPECT_EQ (cutOuts, 1);
}

TEST_F (MainPageTest, NextPatternAlternatesWithTheBlinkPhase)
{
    openEditor();
    auto& p = *processor;
    prepare();
    p.setPlaying (true);
    p.queuePattern (1);
    // The pattern is playing, so the queued one has to wait; without a pending pattern the loop
    // below would end at once and prove nothing.
    ASSERT_EQ (p.pendingPattern, 1);

    int next = 0, current = 0, wrong = 0;
    // 150 blocks of 256 frames at 48 kHz are 0.8 seconds. The loop ends sooner if the queued
    // pattern takes over, as the line then has no reason to alternate.
    for (int block = 0; block < 150 && p.pendingPattern == 1; ++block)
    {
        renderBlocks (1);
        const auto line = textAt (compose(), 3, 40);
        const auto expected = p.isBlinkPhaseOn() ? "NXT A02" : "PAT A01";
        // Mismatches are counted instead of reported block by block. A text that is neither of the
        // two adds to current, but also to wrong.
        wrong += line == expected ? 0 : 1;
        (line == "NXT A02" ? next : current) += 1;
    }
    EXPECT_EQ (wrong, 0);
    // More than five blocks of each text show that the phase really flipped; a phase stuck on one
    // side would still give no mismatches.
    EXPECT_GT (next, 5);
    EXPECT_GT (current, 5);

    // The transport icon is the play triangle while the pattern plays.
    int triangleRows = 0;
    const auto playing = compose();
    for (const auto& cmd : playing.commands())
        if (cmd.kind == LcdCanvas::filledRect && cmd.x == 20.0f && cmd.y >= 20.0f && cmd.y <= 24.0f && cmd.h == 1.0f)
            ++triangleRows;
    // The triangle consists of five rectangles one cell high, in rows 20 to 24, all with their
    // left edge at column 20.
    EXPECT_EQ (triangleRows, 5);
}

TEST (StepSummary, PartsAddedWhileTheyFit)
{
    struct Case
    {
        // The neutral values are micro 0, condition 0, probability 100, ratchet 1 and 0 for the
        // rest; they add no text. Rows are filled by position, so the order of these fields
        // matters.
        int index, micro, condition, probability, ratchet, accent, mute, locks;
        const char* expected;
    };
    // The limit is 11 characters. In the first row "S5 +3 FIL" has 9; " P50" would make 13 and "
    // R4" 12, so both are left out. "S3 P75 R2 A" has exactly 11, which leaves no room for the 3V
    // that the last row shows.
    const Case cases[] = {
        { 4, 3, 10, 50, 4, 0, 0, 0, "S5 +3 FIL" },
        { 0, 0, 0, 100, 1, 0, 0, 0, "S1" },
        { 63, -5, 0, 100, 1, 1, 1, 0, "S64 -5 A M" },
        { 1, 0, 11, 100, 1, 0, 0, 0, "S2 -FIL" },
        { 1, 0, 3, 100, 1, 0, 0, 0, "S2 1:3" },
        { 1, 0, 14, 100, 1, 0, 0, 0, "S2 1ST" },
        { 1, 0, 15, 100, 1, 0, 0, 0, "S2 -1ST" },
        { 1, 0, 13, 100, 1, 0, 0, 0, "S2 -PRE" },
        { 2, 0, 0, 75, 2, 1, 0, 3, "S3 P75 R2 A" },
        { 2, 0, 0, 100, 1, 0, 0, 3, "S3 3V" },
    };
    for (const auto& c : cases)
    {
        veldo::Step step;
        step.on = 1;
        step.micro = (int8_t) c.micro;
        // The condition is cast from its number, so renumbering TrigCondition changes which text a
        // row should expect.
        step.condition = (veldo::TrigCondition) c.condition;
        step.probability = (uint8_t) c.probability;
        step.ratchet = (uint8_t) c.ratchet;
        step.accent = (uint8_t) c.accent;
        step.mute = (uint8_t) c.mute;
        step.lockCount = (uint8_t) c.locks;
        // The index counts from 0 and the text from 1, so 63 gives S64.
        EXPECT_EQ (SkinEditor::stepSummaryText (step, c.index, 11), juce::String (c.expected)) << c.expected;
    }
}

TEST_F (MainPageTest, StatusLineKnobCaptionsAndTheHeldStep)
{
    auto& e = openEditor();
    auto& p = *processor;
    veldo::test::setParam (p, veldo::trackParamIdLevel (0), -6.0f);

    e.pressedElement = "level";
    EXPECT_EQ (e.knobCaption(), "LEV -6.0");
    EXPECT_EQ (textAt (compose(), 2, 48), "LEV -6.0");
    e.pressedElement = "master";
    EXPECT_TRUE (e.knobCaption().startsWith ("MAST "));
    e.pressedElement = "play";
    // An element without a value to show yields an empty caption, which leaves the status line
    // free for the checks that follow.
    EXPECT_EQ (e.knobCaption(), "");

    e.showStatus ("PATTERN COPIED TO A02", 45);
    // The line holds 11 characters, so the message is cut in the middle of COPIED.
    EXPECT_EQ (textAt (compose(), 2, 48), "PATTERN COP");
    // Clears the message so that the held step can appear in the same place.
    e.showStatus ({}, 0);

    p.setStep (0, 4, true, 0.8f);
    // Taken by reference, so the edits below change the stored pattern itself, which the page
    // reads for the held step.
    auto& step = p.patternBank[(size_t) p.currentPatternIndex()].tracks[0].steps[4];
    step.micro = 3;
    step.condition = veldo::TrigCondition::fill;
    step.probability = 50;
    e.heldStep = 4;
    EXPECT_EQ (textAt (compose(), 2, 48), "S5 +3 FIL"); // P50 would make 13 characters
    e.heldStep = -1;

    // Knob captions of the SYNT page, each cut to four letters, and the
    // knob pictures recorded as circle and needle.
    const auto c = compose();
    int circles = 0, needles = 0;
    for (const auto& cmd : c.commands())
    {
        circles += cmd.kind == LcdCanvas::circle ? 1 : 0;
        needles += cmd.kind == LcdCanvas::needle ? 1 : 0;
    }
    for (int k = 0; k < 8; ++k)
    {
        const auto label = SkinEditor::shortDisplayName (p.getKnobLabel (k), 4);
        // Knobs with a negative lockId are passed over; the page need not show a caption for them.
        if (p.getKnobBinding (k).lockId >= 0)
        {
            EXPECT_TRUE (hasText (c, label)) << k << " " << label;
            EXPECT_LE (label.length(), 4);
            EXPECT_FALSE (e.screenKnobAreas[(size_t) k].isEmpty()) << k;
        }
    }
    EXPECT_EQ (circles, needles);
    // Equal counts alone would also hold for a page with no knobs at all.
    EXPECT_GE (circles, 1);
}

TEST_F (MainPageTest, WaveformOfATracksSampleIsCachedPerSample)
{
    auto& e = openEditor();
    auto& p = *processor;
    const auto file = writeSample ("kick_long.wav", 24000);
    ASSERT_TRUE (p.assignTrackSample (0, file, true));
    p.serviceMachinesNow();
    p.selectedTrack = 0;
    ASSERT_TRUE (e.samplerWaveInfo().valid);

    auto c = compose();
    // Underscores become spaces and the extension is dropped; 24000 frames at 48 kHz are 0.50
    // seconds.
    EXPECT_EQ (textAt (c, 87, 2), "KICK LONG 0.50S");
    EXPECT_EQ (e.waveCache.builds, 1);
    for (const auto& area : e.screenKnobAreas)
        EXPECT_TRUE (area.isEmpty());
    // The loudest column reaches 19 cells above and below the centre row.
    int tallest = 0;
    for (int k = 0; k < 77; ++k)
    {
        int a = 0;
        // Counts filled cells upward from centre row 31, that row included, so 20 means the wave
        // reaches row 12. The limit of 20 stops the walk there.
        while (a < 20 && c.cell (50 + k, 31 - a) != 0)
            ++a;
        tallest = juce::jmax (tallest, a);
    }
    EXPECT_EQ (tallest, 20);
    EXPECT_TRUE (hasText (c, "S"));
    EXPECT_TRUE (hasText (c, "E"));

    // Painting again, and with another range, reuses the heights.
    for (int i = 0; i < 5; ++i)
        compose();
    p.parameterTree.getParameter (veldo::trackParamIdP (0, 4))->setValueNotifyingHost (0.5f);
    const auto range = e.samplerWaveInfo();
    EXPECT_GT (range.start, 0.1f); // the descriptor's curve shapes the knob
    EXPECT_LT (range.start, range.end);
    c = compose();
    EXPECT_EQ (e.waveCache.builds, 1);
    // Outside the played range the wave is checkered in dim ink.
    int dim = 0, ink = 0;
    // The wave has 77 columns, so position 1.0 lies 76 columns after column 50. The last column
    // before the start is left out to allow for rounding; a start of 0.25 would check columns 50
    // to 67.
    for (int x = 50; x < 50 + juce::roundToInt (range.start * 76.0f) - 1; ++x)
        for (int y = 12; y < 51; ++y)
        {
            dim += c.cell (x, y) == 1 ? 1 : 0;
            ink += c.cell (x, y) == 2 ? 1 : 0;
        }
    EXPECT_GT (dim, 20);
    // Shade 2 is full ink, so no cell of the part before the start may have it, while the dim
    // cells show that the wave is still drawn there.
    EXPECT_EQ (ink, 0);

    // Another sample on the track builds them again.
    ASSERT_TRUE (p.assignTrackSample (0, writeSample ("snare.wav", 12000), true));
    c = compose();
    EXPECT_EQ (e.waveCache.builds, 2);
    EXPECT_EQ (textAt (c, 87, 2), "SNARE 0.25S");
}

TEST_F (MainPageTest, SnapshotsOfThePlayingPageWithASample)
{
    auto& e = openEditor();
    auto& p = *processor;
    ASSERT_TRUE (p.assignTrackSample (2, writeSample ("tom_hit.wav", 36000), true));
    for (int s : { 0, 4, 8, 12 })
        p.setStep (0, s, true, 0.8f);
    for (int s : { 2, 6, 10, 14 })
        p.setStep (2, s, true, 0.8f);
    // Hands the edited steps to the sequencer before playback starts.
    p.pushCurrentPatternToSequencer();
    prepare();
    p.setPlaying (true);
    // 40 blocks are 10240 frames, about 0.21 seconds of playing.
    renderBlocks (40);
    tick (2);

    // Track 0 gives the page with knobs and track 2 the one with the sample, each in both skins,
    // so four pictures are written.
    for (const int track : { 0, 2 })
    {
        p.selectedTrack = track;
        e.repaintAll();
        tick();
        for (const bool dark : { false, true })
        {
            e.darkSkin = dark;
            const auto shot = veldo::test::snapshotOf (e);
            const auto name = juce::String ("main-page-") + (track == 2 ? "sample-" : "knobs-") + (dark ? "dark" : "light") + ".png";
            EXPECT_TRUE (veldo::test::writeSnapshot (shot, name).existsAsFile());
            // The screen's glass behind the page.
            const auto glass = e.toComponentPoint ({ 280.0f, 215.0f });
            // The point lies inside the canvas area. The same limit holds for both skins, so the
            // glass has to stay bright in the dark one too.
            EXPECT_GT (shot.getPixelAt ((int) glass.x, (int) glass.y).getBrightness(), 0.7f);
        }
    }
}

TEST_F (MainPageTest, AnUnchangedScreenIsRenderedOnce)
{
    auto& e = openEditor();
    auto& p = *processor;
    ASSERT_TRUE (p.assignTrackSample (0, writeSample ("loop.wav", 9000), true));
    p.serviceMachinesNow();
    veldo::test::snapshotOf (e);
    // Opening the editor may already have rendered the screen, so later counts are compared with
    // this one and not with a fixed number.
    const int first = e.lcdRenderCount;
    for (int i = 0; i < 3; ++i)
        veldo::test::snapshotOf (e);
    EXPECT_EQ (e.lcdRenderCount, first);
    EXPECT_EQ (e.waveCache.builds, 1);

    // A change of state draws the screen again.
    veldo::test::setParam (p, "seq_bpm", 133.0f);
    veldo::test::snapshotOf (e);
    EXPECT_EQ (e.lcdRenderCount, first + 1);
}

TEST_F (MainPageTest, LfoAndMasterFxColumns)
{
    auto& e = openEditor();
    auto& p = *processor;

    p.globalPageShown = true;
    auto c = compose();
    EXPECT_EQ (textAt (c, 3, 3), "LFO EDIT");
    EXPECT_EQ (textAt (c, 3, 13), "TRK BD");
    EXPECT_EQ (textAt (c, 3, 21), ">TRK OWN");
    EXPECT_TRUE (textAt (c, 3, 29).startsWith (">"));
    EXPECT_EQ (textAt (c, 3, 47), p.lfoMode.load() ? "ACTIVE" : "LFO BTN");
    // Column 2 is where a three-digit tempo would start.
    EXPECT_EQ (textAt (c, 2, 3), ""); // no tempo on this column

    // globalPageShown is still set, so this also checks that the master effects column takes
    // precedence over the LFO column.
    e.masterFxPageOpen = true;
    p.masterFxPage = 1;
    e.showStatus ("ECHO ON", 30);
    c = compose();
    EXPECT_EQ (textAt (c, 3, 3), "MASTER FX");
    EXPECT_EQ (textAt (c, 3, 13), "ECHO");
    EXPECT_EQ (textAt (c, 3, 21), "REV");
    EXPECT_EQ (textAt (c, 3, 55), "ECHO ON");
    int selectedBars = 0;
    for (const auto& cmd : c.commands())
        if (cmd.kind == LcdCanvas::filledRect && cmd.x == 1.0f && cmd.y == 20.0f && cmd.w == 46.0f)
            ++selectedBars;
    // Page 1 is the second entry, REV in row 21; its bar starts one row higher, at 20. Exactly one
    // bar means a single entry is marked.
    EXPECT_EQ (selectedBars, 1);
    for (const auto& area : e.masterFxTabAreas)
        EXPECT_FALSE (area.isEmpty());
}
