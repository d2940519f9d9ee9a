// The modulation-matrix grid with recording callbacks and synthesised mouse events, and the matrix
// page on a headless processor: selection, dragging, reset, CLEAR ALL and the cell texts.

#include "app/processor/ProcessorFixture.h"

#include "support/ControlTestSupport.h"
#include "ui/synth/ModMatrixGrid.h"
#include "ui/synth/ModMatrixPanel.h"

#include <limits>
#include <memory>

namespace
{

using zavrin::ModDest;
using zavrin::ModSource;
using zavrin::ui::ModMatrixGrid;

// Makes an event at a position in the component's own coordinates. The tests hand it straight to
// the grid's mouse methods, so no window or event queue takes part.
juce::MouseEvent at(juce::Component& c, juce::Point<float> p)
{
    return zavrin::test::mouseEventAt(c, p);
}

// A grid on its own, without processor or page. Its callbacks read the amounts from an array here
// and write each report into a list or counter, so a test drives the mouse and then reads what the
// grid asked for. The callbacks capture this, so a fixture must stay where it was built.
struct GridFixture
{
    GridFixture()
    {
        grid.setSize(400, 300);
        // Three rows whose destinations are not neighbours in the enum: their values are 0, 22 and
        // 10. A mix-up of row position and destination value therefore shows from the second row
        // on.
        grid.setDestinations({{"CUTOFF", ModDest::filterCutoff, false},
                              {"DELAY WET", ModDest::fxDelayMix, false},
                              {"GATE", ModDest::phraseGate, true}});
        // Amounts are indexed source first, then destination. The selection callback below has
        // them the other way round, destination first.
        grid.cellAmount = [this](int s, int d) { return amount[s][d]; };
        grid.cellText = [](int s, int d) { return juce::String(s) + "/" + juce::String(d); };
        grid.onSelectionChanged = [this](int d, int s) { selections.push_back({d, s}); };
        grid.onCellPressed = [this] { ++pressed; };
        grid.onCellDrag = [this](float up) { drags.push_back(up); };
        grid.onCellReleased = [this] { ++released; };
        grid.onResetCell = [this] { ++resets; return true; };
    }
    // The centre of a cell, computed from the grid's current geometry. The tests thus keep aiming
    // at the right cell when label width, header or row height change.
    juce::Point<float> cell(int row, int column) const
    {
        const auto g = grid.computeGeometry();
        return {g.gridLeft + (static_cast<float>(column) + 0.5f) * g.columnWidth,
                g.headerHeight + (static_cast<float>(row) + 0.5f) * g.rowHeight};
    }
    // Column caps are aimed at 6 px above the rows; row caps, on the next line, 10 px left of the
    // columns.
    juce::Point<float> columnCap(int column) const { return {cell(0, column).x, grid.computeGeometry().headerHeight - 6.0f}; }
    juce::Point<float> rowCap(int row) const { return {grid.computeGeometry().gridLeft - 10.0f, cell(row, 0).y}; }
    void press(juce::Point<float> p) { grid.mouseDown(at(grid, p)); }
    void release(juce::Point<float> p) { grid.mouseUp(at(grid, p)); }

    ModMatrixGrid grid;
    std::array<std::array<float, 25>, 6> amount{};
    std::vector<std::pair<int, int>> selections;
    std::vector<float> drags;
    int pressed = 0, released = 0, resets = 0;
};

TEST(ModMatrixGrid, GeometryCapsAndCellsByPosition)
{
    GridFixture f;
    const auto g = f.grid.computeGeometry();
    EXPECT_EQ(g.labelColumnWidth, f.grid.labelWidth + 24);
    // The six source columns divide what is left to the right of the row labels and caps.
    EXPECT_FLOAT_EQ(g.columnWidth, (400.0f - g.gridLeft) / 6.0f);
    // Three rows don't stretch to fill the 300 px height; the space below them stays empty.
    EXPECT_FLOAT_EQ(g.rowHeight, 22.0f) << "at most 22 px a row";
    EXPECT_FLOAT_EQ(g.gridBottom, 3.0f * 22.0f + g.headerHeight);

    struct Case
    {
        const char* name;
        juce::Point<float> point;
        ModMatrixGrid::EndCap cap;
        std::pair<int, int> cell;
    };
    // A point exactly on the line belongs to the column on its right, so column 2 is expected.
    const float boundary = g.gridLeft + 2.0f * g.columnWidth; // between columns 1 and 2
    // A cap is given as kind and index, with kind 1 for a column, 2 for a row, and {0, -1} for
    // none. A cell is row and column, or {-1, -1}. No point here is both cap and cell, and 10 px
    // beside a column cap is neither.
    const Case cases[] = {
        {"column cap", f.columnCap(2), {1, 2}, {-1, -1}},
        {"beside a column cap", f.columnCap(2) + juce::Point<float>(10.0f, 0.0f), {0, -1}, {-1, -1}},
        {"row cap", f.rowCap(1), {2, 1}, {-1, -1}},
        {"a cell", f.cell(2, 5), {0, -1}, {2, 5}},
        {"the line between columns", {boundary, f.cell(1, 0).y}, {0, -1}, {1, 2}},
        {"below the rows", {f.cell(0, 3).x, g.gridBottom + 1.0f}, {0, -1}, {-1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.grid.endCapAt(c.point), c.cap);
        EXPECT_EQ(f.grid.cellAt(c.point), c.cell);
    }
}

TEST(ModMatrixGrid, CapsPickDestinationZeroOrVelocityWhenNothingIsSelected)
{
    GridFixture f;
    f.press(f.columnCap(4));
    EXPECT_EQ(f.grid.selectedDestination, 0);
    EXPECT_EQ(f.grid.selectedSource, 4);
    f.release(f.columnCap(4));

    // Clearing the fields directly sends no selection callback, so the list checked below holds
    // just the two presses.
    f.grid.selectedDestination = -1;
    f.grid.selectedSource = -1;
    f.press(f.rowCap(2));
    EXPECT_EQ(f.grid.selectedDestination, static_cast<int>(ModDest::phraseGate));
    EXPECT_EQ(f.grid.selectedSource, 0);
    // Pairs of destination and source. The row cap reports the destination's enum value, 10, and
    // not its row, 2.
    EXPECT_EQ(f.selections, (std::vector<std::pair<int, int>>{{0, 4}, {10, 0}}));
    EXPECT_EQ(f.pressed, 0) << "caps are not cell presses";
}

TEST(ModMatrixGrid, APressWithoutMoveReportsNoDragButIsReleased)
{
    GridFixture f;
    zavrin::test::RecordingInteractionRecorder recorder;
    // Declared after the recorder, so it is destroyed first and the recorder outlives the scope
    // that refers to it.
    const zavrin::test::ScopedInteractionRecorder scope(recorder);
    const auto cell = [&f] { return f.grid.reportedCell; };
    f.grid.bindAnalytics(ModMatrixGrid::kCellSelectSlot, zavrin::ui::analyticsBindingFor(zavrin::ControlId::ModMatrixCellToggle, std::nullopt, cell));
    f.grid.bindAnalytics(ModMatrixGrid::kAmountDragSlot, zavrin::ui::analyticsBindingFor(zavrin::ControlId::ModMatrixCellAmountDrag, std::nullopt, cell));

    const auto p = f.cell(1, 3);
    f.press(p);
    f.release(p);
    EXPECT_EQ(f.pressed, 1);
    EXPECT_EQ(f.released, 1);
    EXPECT_TRUE(f.drags.empty());
    ASSERT_EQ(recorder.gestures.size(), 1u);
    // The reported number is 23 + 72 = 95. It is a numbering of its own, not built on the
    // destination value 22 that the grid's callbacks use.
    EXPECT_EQ(recorder.gestures[0].value, 23 + 24 * 3) << "the delay row's cell of Joystick Y";

    f.press(p);
    // Screen y grows downwards, so an event 30 px above the press is reported as a positive 30.
    // The distance is measured from the press.
    f.grid.mouseDrag(at(f.grid, p - juce::Point<float>(0.0f, 30.0f)));
    f.release(p);
    EXPECT_EQ(f.drags, std::vector<float>{30.0f});
    ASSERT_EQ(recorder.gestures.size(), 2u) << "a drag; the same cell again is no new selection";
    EXPECT_EQ(recorder.gestures[1].controlId, static_cast<std::int32_t>(zavrin::ControlId::ModMatrixCellAmountDrag));
}

TEST(ModMatrixGrid, DoubleClickResetsOnlyACellWithAmountsShown)
{
    GridFixture f;
    f.grid.mouseDoubleClick(at(f.grid, f.cell(0, 0)));
    EXPECT_EQ(f.resets, 0) << "amounts hidden";
    // The first double click hit the right cell with amounts hidden, the next hits a cap with
    // amounts shown. Only the last meets both conditions, so the count stays 0 until then.
    f.grid.showAmounts = true;
    f.grid.mouseDoubleClick(at(f.grid, f.columnCap(0)));
    EXPECT_EQ(f.resets, 0) << "on a cap";
    f.grid.mouseDoubleClick(at(f.grid, f.cell(0, 0)));
    EXPECT_EQ(f.resets, 1);
}

TEST(ModMatrixGrid, WithoutRowsOnlyTheColumnCapsAct)
{
    GridFixture f;
    f.grid.setDestinations({});
    // With no rows to share the height the row height is plainly 0. The header keeps its size, so
    // the cap positions computed by the fixture still hold.
    EXPECT_EQ(f.grid.computeGeometry().rowHeight, 0.0f);
    f.press({200.0f, 200.0f});
    EXPECT_TRUE(f.selections.empty());
    f.press(f.columnCap(1));
    // Destination 0 is the fallback even though no row lists it; it is a fixed value and not the
    // first row's destination.
    EXPECT_EQ(f.selections, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(ModMatrixGrid, CellsShowDotsOrTheirTexts)
{
    GridFixture f;
    f.amount[0][0] = 0.004f; // rounds to 0 %: a dot even with amounts shown
    f.amount[1][22] = -1.0f; // full: its text in the accent
    f.grid.showAmounts = true;
    // Destination 0 is the first row and source 2 the third column, so the selected cell is the
    // empty one at row 0, column 2.
    f.grid.selectedDestination = 0;
    f.grid.selectedSource = 2;
    juce::Image image(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        f.grid.paint(g);
    }
    const auto dot = f.cell(0, 0).toInt();
    EXPECT_TRUE(zavrin::test::sameColour(image.getPixelAt(dot.x, dot.y), juce::Colour(0xFF4F4D4A), 6));
    // The selected empty cell: a 12 px dot, so 5 px off centre is still dot, in the inactive colour.
    const auto selected = f.cell(0, 2).toInt();
    // The offset of 3 px each way is about 4.2 px from the centre, within the selected dot's 6 px
    // radius. The unselected cell is probed at the same offset, where its smaller dot must not
    // reach.
    EXPECT_TRUE(zavrin::test::sameColour(image.getPixelAt(selected.x + 3, selected.y + 3), juce::Colour(0xFF4F4D4A), 6));
    const auto unselected = f.cell(0, 3).toInt();
    EXPECT_FALSE(zavrin::test::sameColour(image.getPixelAt(unselected.x + 3, unselected.y + 3), juce::Colour(0xFF4F4D4A), 6));
    const auto text = f.cell(1, 1).toInt();
    // Glyph edges blend into the background, so the strongest ink is searched for in a box around
    // the text. High red with low blue then identifies the accent without depending on one exact
    // pixel.
    const juce::Colour ink = zavrin::test::farthestColourFrom(image, juce::Rectangle<int>(text.x - 20, text.y - 7, 40, 14),
                                                              juce::Colours::black);
    EXPECT_TRUE(ink.getRed() > 200 && ink.getBlue() < 120) << ink.toDisplayString(true);
}

TEST(ModMatrixCellText, SignedForBipolarSourcesEmptyAtZero)
{
    struct Case
    {
        int source, dest;
        float amount;
        const char* text;
    };
    // Sources 2 and 3 are unsigned, as the 60% case shows for 2. Halves round to even, so 12.5
    // gives +12%. An amount that rounds to zero, NaN, a source above 5 or a destination above 24
    // gives an empty text.
    const Case cases[] = {{0, 0, 0.25f, "+25%"},  {4, 3, -0.4f, "-40%"}, {2, 9, 0.6f, "60%"},
                          {0, 0, 0.004f, ""},     {1, 0, 0.125f, "+12%"}, {6, 0, 0.5f, ""},
                          {0, 25, 0.5f, ""},      {0, 0, std::numeric_limits<float>::quiet_NaN(), ""},
                          {5, 24, -1.0f, "-100%"}};
    for (const Case& c : cases)
        EXPECT_EQ(zavrin::ui::modCellText(c.source, c.dest, c.amount), c.text) << c.source << "/" << c.dest;
}

// The whole page on a real processor. Tests act through the page or its grid callbacks and check
// the result in the engine's matrix. The page is built on the processor and the registry, so
// TearDown releases it before the processor, and the registry, a plain member, outlives both.
class ModMatrixPage : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        page = std::make_unique<zavrin::ui::ModMatrixPanel>(*processor, &registry);
        page->setSize(240, 480);
        // The amount knob writes nothing while the page is hidden, so the page has to be visible
        // for the editing tests.
        page->setVisible(true);
    }
    void TearDown() override
    {
        page.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }
    // Reads the engine's own matrix under the engine lock. The page keeps a copy in amounts, and
    // checking the engine proves that an edit got further than that copy.
    float cell(ModSource s, ModDest d) const
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        return processor->engine.modMatrix.amount(s, d);
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<zavrin::ui::ModMatrixPanel> page;
};

TEST_F(ModMatrixPage, DraggingACellMovesItsAmountAndStopsAtTheEnds)
{
    struct Case
    {
        ModSource source;
        float pixelsUp;
        float expected;
    };
    // 200 px cover the full range of either kind. A bipolar source starts in the middle, so 100 px
    // up takes it from 0 to 1; a joystick starts at its lower end, so the same 100 px give 0.5,
    // and moving down leaves it at 0.
    const Case cases[] = {{ModSource::lfo, 100.0f, 1.0f},      {ModSource::lfo, 10000.0f, 1.0f},
                          {ModSource::lfo, -50.0f, -0.5f},     {ModSource::joystick1x, 100.0f, 0.5f},
                          {ModSource::joystick1x, -100.0f, 0.0f}, {ModSource::velocity, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pixelsUp);
        {
            // Each case starts from an empty matrix, so the expected amount is the effect of its
            // own drag alone.
            const zavrin::EngineLockGuard guard(processor->engineLock);
            processor->engine.modMatrix.clearAll();
        }
        // The destination comes first here, whereas the engine's matrix and the stored selection
        // put the source first.
        page->selectCell(static_cast<int>(ModDest::fxDelayMix), static_cast<int>(c.source));
        page->grid.onCellPressed();
        page->grid.onCellDrag(c.pixelsUp);
        EXPECT_NEAR(cell(c.source, ModDest::fxDelayMix), c.expected, 1e-5f);
        EXPECT_NEAR(page->amounts[static_cast<std::size_t>(c.source)][22], c.expected, 1e-5f) << "shown at once";
    }
    page->grid.onCellDrag(std::numeric_limits<float>::quiet_NaN());
    // The velocity cell chosen by the last case is still the stored selection after the drag by
    // NaN.
    EXPECT_EQ(processor->modMatrixSelection.source, static_cast<int>(ModSource::velocity));
}

TEST_F(ModMatrixPage, ResetClearsOnlyANonZeroSelectedCell)
{
    page->selectCell(static_cast<int>(ModDest::fxReverbMix), static_cast<int>(ModSource::lfo2));
    // An already empty cell has nothing to clear, so the callback answers false. It answers true
    // only when it really removed an amount, as after the drag below.
    EXPECT_FALSE(page->grid.onResetCell());
    page->grid.onCellPressed();
    page->grid.onCellDrag(40.0f);
    ASSERT_NE(cell(ModSource::lfo2, ModDest::fxReverbMix), 0.0f);
    EXPECT_TRUE(page->grid.onResetCell());
    EXPECT_EQ(cell(ModSource::lfo2, ModDest::fxReverbMix), 0.0f);
}

TEST_F(ModMatrixPage, ARestoredSelectionOutsideTheRowsIsDropped)
{
    struct Case
    {
        int source, dest, expectedSource, expectedDest;
    };
    // Source and destination stand or fall together: one bad half clears both. Destination 13 is a
    // valid value but has no row, source 7 and destination 30 are out of range, and {5, 11} is
    // kept.
    const Case cases[] = {{0, 0, 0, 0},   {4, 13, -1, -1}, {-1, -1, -1, -1},
                          {7, 9, -1, -1}, {3, 30, -1, -1}, {5, 11, 5, 11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.dest);
        processor->modMatrixSelection = {c.source, c.dest};
        page->refreshFromProcessor();
        // The processor's stored selection is corrected too, so the bad pair doesn't come back
        // with the next refresh.
        EXPECT_EQ(processor->modMatrixSelection.source, c.expectedSource);
        EXPECT_EQ(processor->modMatrixSelection.destination, c.expectedDest);
        EXPECT_EQ(page->grid.selectedSource, c.expectedSource);
        EXPECT_EQ(page->grid.selectedDestination, c.expectedDest);
    }
}

TEST_F(ModMatrixPage, ListsNineteenRowsWithoutTheMacrosAndShowsClearAllOnlyWithCells)
{
    // The matrix has 25 destinations, and the six from 12 to 17 are left out: 25 - 6 = 19.
    EXPECT_EQ(page->grid.destRows.size(), 19u);
    for (int d = 12; d <= 17; ++d)
        EXPECT_FALSE(page->grid.listsDestination(static_cast<ModDest>(d))) << d;
    EXPECT_TRUE(page->grid.listsDestination(ModDest::phraseStrum));
    EXPECT_FALSE(page->clearAllButton.isVisible());
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        // Written straight into the engine, behind the page's back, so the page finds out at its
        // next tick.
        processor->engine.modMatrix.setCell(ModSource::aftertouch, ModDest::ampEnvDecay, 0.3f);
    }
    page->timerCallback();
    EXPECT_TRUE(page->clearAllButton.isVisible());
    // With the prompt switched off the press clears at once instead of waiting for an answer. The
    // button then hides without a further tick.
    processor->globalSettings.showModMatrixClearAllPrompts = false;
    page->pressClearAll();
    EXPECT_EQ(cell(ModSource::aftertouch, ModDest::ampEnvDecay), 0.0f);
    EXPECT_FALSE(page->clearAllButton.isVisible());
}

TEST(ModMatrixAmountTexts, FormattersRoundHalvesToEven)
{
    struct Case
    {
        float position;
        const char* bipolar;
        const char* unipolar;
    };
    // The middle position is 0 for a bipolar source and 50% for a unipolar one. Position 0.675 is
    // 67.5%, which rounds to the even 68, while 12.5 rounds to 12. NaN reads as zero in both, and
    // zero keeps its plus sign here although a grid cell would show nothing.
    const Case cases[] = {{0.5f, "+0%", "50%"},      {0.0f, "-100%", "0%"},  {1.0f, "+100%", "100%"},
                          {0.675f, "+35%", "68%"},   {0.2f, "-60%", "20%"},  {0.125f, "-75%", "12%"},
                          {std::numeric_limits<float>::quiet_NaN(), "+0%", "0%"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(zavrin::ui::bipolarAmountFormatter(c.position), c.bipolar);
        EXPECT_EQ(zavrin::ui::unipolarAmountFormatter(c.position), c.unipolar);
    }
}

TEST(ModMatrixPageLayout, ClearAllRightAlignedHeaderGridAndKnobInTheCorner)
{
    struct Case
    {
        int width, height, clearAllWidth, labelColumnWidth;
        juce::Rectangle<int> clearAll, header, grid, knob;
    };
    // The knob is 48 px wide or the label column less its 4 px inset, whichever is smaller: 30 - 4
    // = 26, and never below 0. CLEAR ALL keeps its width in a narrow page and runs out to x -10.
    // In a page 30 px high the header is cut to 30 - 16 = 14 and the grid gets no height.
    const Case cases[] = {
        {600, 400, 70, 130, {530, 16, 70, 18}, {0, 16, 600, 37}, {0, 53, 600, 347}, {4, 53, 48, 59}},
        {600, 400, 70, 30, {530, 16, 70, 18}, {0, 16, 600, 37}, {0, 53, 600, 347}, {4, 53, 26, 59}},
        {50, 400, 70, 2, {-10, 16, 70, 18}, {0, 16, 50, 37}, {0, 53, 50, 347}, {4, 53, 0, 59}},
        {600, 30, 70, 130, {530, 16, 70, 18}, {0, 16, 600, 14}, {0, 30, 600, 0}, {4, 30, 48, 59}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " labels " << c.labelColumnWidth);
        const auto l = zavrin::ui::layoutModMatrixPanel(c.width, c.height, c.clearAllWidth, 12, c.labelColumnWidth, 59);
        EXPECT_EQ(l.clearAll, c.clearAll);
        EXPECT_EQ(l.header, c.header);
        EXPECT_EQ(l.grid, c.grid);
        EXPECT_EQ(l.knob, c.knob);
    }
}

TEST_F(ModMatrixPage, TheAmountKnobFollowsTheSelectedSource)
{
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(ModSource::velocity, ModDest::fxSatMix, -0.4f);
        processor->engine.modMatrix.setCell(ModSource::joystick1y, ModDest::fxSatMix, 0.6f);
    }
    struct Case
    {
        int source, dest;
        bool enabled, bipolar;
        float value, defaultValue;
        const char* readout;
    };
    // A bipolar amount a sits at (a + 1) / 2, so -0.4 gives 0.3 with the default in the middle. A
    // joystick amount is its own position, with the default at 0. Without a selection the knob is
    // disabled, half transparent and rests at the bipolar middle.
    const Case cases[] = {{-1, -1, false, true, 0.5f, 0.5f, "+0%"},
                          {0, 5, true, true, 0.3f, 0.5f, "-40%"},
                          {3, 5, true, false, 0.6f, 0.0f, "60%"},
                          {2, 5, true, false, 0.0f, 0.0f, "0%"},
                          {4, 5, true, true, 0.5f, 0.5f, "+0%"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.dest);
        if (c.source < 0)
        {
            // No selection is set through the processor, and the refresh then carries it to the
            // knob.
            processor->modMatrixSelection = {-1, -1};
            page->refreshFromProcessor();
        }
        else
            page->selectCell(c.dest, c.source);
        const auto& knob = *page->amountKnob;
        EXPECT_EQ(knob.isEnabled(), c.enabled);
        EXPECT_NEAR(knob.getAlpha(), c.enabled ? 1.0f : 0.5f, 0.01f);
        EXPECT_EQ(knob.knob.bipolar, c.bipolar);
        EXPECT_NEAR(knob.knob.value, c.value, 1e-5f);
        EXPECT_FLOAT_EQ(knob.knob.defaultValue, c.defaultValue);
        EXPECT_EQ(knob.label.getText(), "AMOUNT");
        // The text depends on the source as well as the value, so the knob's formatter has to
        // change along with the selection.
        EXPECT_EQ(knob.formatter(knob.knob.value), c.readout);
    }
}

TEST_F(ModMatrixPage, TurningTheKnobWritesTheSelectedCellOnlyWhileEditable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int source;
        bool visible, simplified;
        float position, expected;
    };
    // Position 0.75 means 0.5 for a bipolar source but 0.75 for a joystick. A refused write leaves
    // the cleared cell at 0, and a position of 3 is clamped to the end.
    const Case cases[] = {{"bipolar", 4, true, false, 0.75f, 0.5f},
                          {"joystick", 2, true, false, 0.75f, 0.75f},
                          {"not a number", 4, true, false, nan, 0.0f},
                          {"hidden", 4, false, false, 0.75f, 0.0f},
                          {"simplified", 4, true, true, 0.75f, 0.0f},
                          {"beyond the end", 4, true, false, 3.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            const zavrin::EngineLockGuard guard(processor->engineLock);
            processor->engine.modMatrix.clearAll();
        }
        // The cell is selected while the page is visible and in full mode, and only then does the
        // case's own state apply. A refused write is thus down to that state and not to a missing
        // selection.
        page->setVisible(true);
        processor->engine.simplifiedMode = false;
        page->selectCell(static_cast<int>(ModDest::phraseGate), c.source);
        page->setVisible(c.visible);
        processor->engine.simplifiedMode = c.simplified;
        page->amountKnob->onValueChange(c.position);
        EXPECT_NEAR(cell(static_cast<ModSource>(c.source), ModDest::phraseGate), c.expected, 1e-5f);
    }
    // Without a selection the knob writes nothing.
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.clearAll();
    }
    processor->engine.simplifiedMode = false;
    page->setVisible(true);
    processor->modMatrixSelection = {-1, -1};
    // The end of a drag is a second way for the knob to write, so it has to respect the missing
    // selection as well.
    page->amountKnob->onDragEnd(1.0f);
    EXPECT_FALSE(processor->engine.modMatrix.anyActive());
}

TEST_F(ModMatrixPage, RowLabelsFollowTheFilterTypeAndPanning)
{
    // Searches the rows anew at each call, so it sees the labels as they are after each parameter
    // change. An unlisted destination gives an empty text, which no check here accepts.
    const auto label = [&](ModDest dest) {
        for (const auto& row : page->grid.destRows)
            if (row.dest == dest)
                return juce::String(row.label);
        return juce::String();
    };
    EXPECT_EQ(label(ModDest::spread), "PANNING: WIDTH") << "from the start";
    EXPECT_EQ(label(ModDest::filterCutoff), "CUTOFF");
    auto* filterMode = processor->valueTreeState.getParameter("filter_mode");
    ASSERT_NE(filterMode, nullptr);
    struct Case
    {
        int type;
        const char* label;
    };
    for (const Case c : {Case{4, "VOWEL"}, Case{1, "CENTRE"}, Case{6, "TUNE"}, Case{5, "FREQUENCY"}, Case{0, "CUTOFF"}})
    {
        // The label is read right after the write with no tick between, so the page has to follow
        // this parameter at once.
        filterMode->setValueNotifyingHost(filterMode->convertTo0to1(static_cast<float>(c.type)));
        EXPECT_EQ(label(ModDest::filterCutoff), c.label) << c.type;
    }
    auto* spreadMode = processor->valueTreeState.getParameter("spread_mode");
    ASSERT_NE(spreadMode, nullptr);
    // The panning row keeps its label when the spread mode changes, unlike the cutoff row with the
    // filter type.
    spreadMode->setValueNotifyingHost(spreadMode->convertTo0to1(3.0f));
    EXPECT_EQ(label(ModDest::spread), "PANNING: WIDTH");
}

TEST_F(ModMatrixPage, TheSelectionSurvivesANewPage)
{
    page->selectCell(static_cast<int>(ModDest::phraseGate), static_cast<int>(ModSource::lfo2));
    // The old page is released first. Assigning over it would build the new page while the old one
    // still lived, with both on the same registry.
    page.reset();
    page = std::make_unique<zavrin::ui::ModMatrixPanel>(*processor, &registry);
    // The selection lives in the processor, and this refresh brings it into the new grid and knob.
    // The gate row is listed, so the pair passes the check that drops selections without a row.
    page->refreshFromProcessor();
    EXPECT_EQ(page->grid.selectedSource, static_cast<int>(ModSource::lfo2));
    EXPECT_EQ(page->grid.selectedDestination, static_cast<int>(ModDest::phraseGate));
    EXPECT_TRUE(page->amountKnob->isEnabled());
}

} // namespace
