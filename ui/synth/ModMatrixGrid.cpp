#include "ui/synth/ModMatrixGrid.h"

#include "ui/synth/rules/ModCellNumber.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin::ui
{

namespace
{

const std::array<const char*, kModSourceCount> kModSourceLabels{"Velocity",   "Aftertouch", "Joystick X",
                                                                "Joystick Y", "LFO 1",      "LFO 2"};

const juce::Colour kLabelColour{0xFF9C9A96};
const juce::Colour kLabelLit{0xFFF3F2F2};
const juce::Colour kInactiveButton{0xFF4F4D4A};
const juce::Colour kActiveGray{0xFF83807C};
const juce::Colour kInactiveDot{0xFF4F4D4A};
const juce::Colour kGridLine{0xFF4F4D4A};
const juce::Colour kOrange{0xFFFFA933};
const juce::Colour kTeal{0xFF5DD5BB};
const juce::Colour kHoverTint{0xFFF3F2F2};
const juce::Colour kPressedCap = juce::Colour(0xFF4F4D4A).interpolatedWith(juce::Colour(0xFF0D0D0C), 0.18f);
constexpr float kCapRadius = 3.0f;
constexpr float kMaxRowHeight = 22.0f;

const juce::Font& sourceLabelFont()
{
    static const juce::Font font = sansFontPt(8.5f, 500);
    return font;
}

const juce::Font& destLabelFont()
{
    static const juce::Font font = sansFontPt(9.0f, 500);
    return font;
}

const juce::Font& selectedAmountFont()
{
    static const juce::Font font = sansFontPt(11.0f, 500);
    return font;
}

int ceilWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

// What the rotated column labels need: the widest label plus 2.
int sourceLabelTextHeight()
{
    static const int height = [] {
        int widest = 0;
        for (const char* label : kModSourceLabels)
            widest = std::max(widest, ceilWidth(sourceLabelFont(), juce::String(label).toUpperCase()));
        return widest + 2;
    }();
    return height;
}

float columnCentre(const ModMatrixGrid::Geometry& g, int column)
{
    return g.gridLeft + (static_cast<float>(column) + 0.5f) * g.columnWidth;
}

float rowCentre(const ModMatrixGrid::Geometry& g, int row)
{
    return g.headerHeight + (static_cast<float>(row) + 0.5f) * g.rowHeight;
}

juce::Colour capColour(const ModMatrixGrid::EndCap& cap, bool selected, const ModMatrixGrid::EndCap& active,
                       const ModMatrixGrid::EndCap& hover)
{
    if (cap == active)
        return kPressedCap;
    const juce::Colour base = selected ? kActiveGray : kInactiveButton;
    return cap == hover ? base.interpolatedWith(kHoverTint, 0.12f) : base;
}

} // namespace

ModMatrixGrid::ModMatrixGrid() = default;
ModMatrixGrid::~ModMatrixGrid() = default;

std::vector<GestureSlot> ModMatrixGrid::auditableSlots() const
{
    return {kCellSelectSlot, kDestinationSelectSlot, kAmountDragSlot, kAmountResetSlot};
}

void ModMatrixGrid::setDestinations(std::vector<DestRow> newRows)
{
    destRows = std::move(newRows);
    int widest = 0;
    for (const DestRow& row : destRows)
        widest = std::max(widest, ceilWidth(destLabelFont(), juce::String(row.label != nullptr ? row.label : "")));
    labelWidth = widest + 2;
    repaint();
}

void ModMatrixGrid::setRowLabel(ModDest dest, const char* label)
{
    std::vector<DestRow> copy = destRows;
    for (DestRow& row : copy)
        if (row.dest == dest)
            row.label = label;
    setDestinations(std::move(copy));
}

bool ModMatrixGrid::listsDestination(ModDest dest) const
{
    return std::any_of(destRows.begin(), destRows.end(), [dest](const DestRow& row) { return row.dest == dest; });
}

ModMatrixGrid::Geometry ModMatrixGrid::computeGeometry() const
{
    Geometry g;
    g.labelColumnWidth = labelWidth + 24;
    g.gridLeft = static_cast<float>(g.labelColumnWidth);
    g.headerHeight = static_cast<float>(sourceLabelTextHeight() + 16);
    g.columnWidth = (static_cast<float>(getWidth()) - g.gridLeft) / static_cast<float>(kModSourceCount);
    const auto rows = static_cast<float>(destRows.size());
    g.rowHeight = destRows.empty() ? 0.0f : std::min((static_cast<float>(getHeight()) - g.headerHeight) / rows, kMaxRowHeight);
    g.gridBottom = rows * g.rowHeight + g.headerHeight;
    return g;
}

ModMatrixGrid::EndCap ModMatrixGrid::endCapAt(juce::Point<float> p) const
{
    const Geometry g = computeGeometry();
    if (g.headerHeight - 15.0f <= p.y && p.y < g.headerHeight + 3.0f)
    {
        for (int i = 0; i < kModSourceCount; ++i)
        {
            const float c = columnCentre(g, i);
            if (c - 10.0f <= p.x && p.x < c + 10.0f)
                return {1, i};
        }
    }
    else if (!destRows.empty() && g.gridLeft - 23.0f <= p.x && p.x < g.gridLeft + 3.0f)
    {
        for (int r = 0; r < static_cast<int>(destRows.size()); ++r)
        {
            const float c = rowCentre(g, r);
            if (c - 6.0f <= p.y && p.y < c + 6.0f)
                return {2, r};
        }
    }
    return {};
}

std::pair<int, int> ModMatrixGrid::cellAt(juce::Point<float> p) const
{
    const Geometry g = computeGeometry();
    if (destRows.empty() || g.columnWidth <= 0.0f || g.rowHeight <= 0.0f)
        return {-1, -1};
    // Cells are centred on the lines' crossings; a point on a boundary belongs to the right or lower cell.
    const float column = std::floor((p.x - g.gridLeft) / g.columnWidth);
    const float row = std::floor((p.y - g.headerHeight) / g.rowHeight);
    if (!(column >= 0.0f && column < static_cast<float>(kModSourceCount) && row >= 0.0f
          && row < static_cast<float>(destRows.size())))
        return {-1, -1};
    return {static_cast<int>(row), static_cast<int>(column)};
}

void ModMatrixGrid::report(GestureSlot slot, int cell)
{
    reportedCell = cell;
    completeGesture(slot, InputOrigin::Mouse);
}

// ---- Mouse ------------------------------------------------------------------------------------------

void ModMatrixGrid::mouseMove(const juce::MouseEvent& event)
{
    const EndCap cap = endCapAt(event.position);
    setMouseCursor(cap.kind != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (!(cap == hoverCap))
    {
        hoverCap = cap;
        repaint();
    }
}

void ModMatrixGrid::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
    if (!(hoverCap == EndCap{}))
    {
        hoverCap = {};
        repaint();
    }
}

void ModMatrixGrid::mouseDown(const juce::MouseEvent& event)
{
    const EndCap cap = endCapAt(event.position);
    if (cap.kind == 1)
    {
        activeCap = cap;
        pressed = false;
        const int dest = std::max(selectedDestination, 0);
        if (selectedDestination < 0 || selectedSource != cap.index)
        {
            selectedDestination = dest;
            selectedSource = cap.index;
            repaint();
            report(kDestinationSelectSlot, modCellNumber(cap.index, dest));
        }
        if (onSelectionChanged)
            onSelectionChanged(dest, cap.index);
        repaint();
        return;
    }
    if (cap.kind == 2)
    {
        activeCap = cap;
        pressed = false;
        const int dest = static_cast<int>(destRows[static_cast<std::size_t>(cap.index)].dest);
        const int source = std::max(selectedSource, 0);
        if (selectedDestination != dest || selectedSource < 0)
        {
            selectedDestination = dest;
            selectedSource = source;
            repaint();
            report(kDestinationSelectSlot, modCellNumber(source, dest));
        }
        if (onSelectionChanged)
            onSelectionChanged(dest, source);
        repaint();
        return;
    }
    const auto [row, column] = cellAt(event.position);
    if (row < 0)
        return;
    const int dest = static_cast<int>(destRows[static_cast<std::size_t>(row)].dest);
    if (dest != selectedDestination || column != selectedSource)
    {
        selectedDestination = dest;
        selectedSource = column;
        repaint();
        report(kCellSelectSlot, modCellNumber(column, dest));
    }
    if (onSelectionChanged)
        onSelectionChanged(dest, column);
    pressed = true;
    dragged = false;
    dragStartY = event.position.y;
    if (onCellPressed)
        onCellPressed();
}

void ModMatrixGrid::mouseDrag(const juce::MouseEvent& event)
{
    if (!pressed)
        return;
    dragged = true;
    if (onCellDrag)
        onCellDrag(dragStartY - event.position.y);
}

void ModMatrixGrid::mouseUp(const juce::MouseEvent&)
{
    if (pressed)
    {
        if (dragged)
            report(kAmountDragSlot, modCellNumber(selectedSource, selectedDestination));
        if (onCellReleased)
            onCellReleased();
    }
    pressed = false;
    dragged = false;
    if (!(activeCap == EndCap{}))
    {
        activeCap = {};
        repaint();
    }
}

void ModMatrixGrid::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (!showAmounts || !onResetCell || endCapAt(event.position).kind != 0)
        return;
    const auto [row, column] = cellAt(event.position);
    if (row < 0)
        return;
    if (onResetCell())
        report(kAmountResetSlot, modCellNumber(column, static_cast<int>(destRows[static_cast<std::size_t>(row)].dest)));
}

// ---- Painting ----------------------------------------------------------------------------------------

void ModMatrixGrid::paint(juce::Graphics& g)
{
    const Geometry geo = computeGeometry();
    const int rowCount = static_cast<int>(destRows.size());

    g.setColour(kGridLine);
    if (rowCount > 0)
    {
        const float lastRow = rowCentre(geo, rowCount - 1);
        const float lastColumn = columnCentre(geo, kModSourceCount - 1);
        for (int i = 0; i < kModSourceCount; ++i)
            g.fillRect(juce::Rectangle<float>(std::floor(columnCentre(geo, i)), geo.headerHeight, 1.0f,
                                              std::max(0.0f, lastRow - geo.headerHeight)));
        for (int r = 0; r < rowCount; ++r)
            g.fillRect(juce::Rectangle<float>(geo.gridLeft, std::floor(rowCentre(geo, r)),
                                              std::max(0.0f, lastColumn - geo.gridLeft), 1.0f));
    }

    const int labelHeight = sourceLabelTextHeight();
    g.setFont(sourceLabelFont());
    for (int i = 0; i < kModSourceCount; ++i)
    {
        const float c = columnCentre(geo, i);
        {
            const juce::Graphics::ScopedSaveState saved(g);
            g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi, c, 0.0f));
            g.setColour(i == selectedSource ? kLabelLit : kLabelColour);
            // Rotated a quarter turn clockwise about (c, 0): the label reads downwards and ends just
            // above the caps.
            g.drawText(juce::String(kModSourceLabels[static_cast<std::size_t>(i)]).toUpperCase(),
                       juce::Rectangle<float>(c, -6.0f, static_cast<float>(labelHeight), 12.0f),
                       juce::Justification::centredRight, false);
        }
        g.setColour(capColour({1, i}, i == selectedSource, activeCap, hoverCap));
        g.fillRoundedRectangle(c - 10.0f, geo.headerHeight - 12.0f, 20.0f, 12.0f, kCapRadius);
    }

    g.setFont(destLabelFont());
    for (int r = 0; r < rowCount; ++r)
    {
        const DestRow& row = destRows[static_cast<std::size_t>(r)];
        const float c = rowCentre(geo, r);
        const bool selected = static_cast<int>(row.dest) == selectedDestination;
        g.setColour(selected ? kLabelLit : kLabelColour);
        g.drawText(row.label != nullptr ? row.label : "",
                   juce::Rectangle<float>(0.0f, c - 8.0f, static_cast<float>(geo.labelColumnWidth - 24), 16.0f),
                   juce::Justification::centredRight, true);
        g.setColour(capColour({2, r}, selected, activeCap, hoverCap));
        g.fillRoundedRectangle(geo.gridLeft - 20.0f, c - 6.0f, 20.0f, 12.0f, kCapRadius);
    }

    struct QueuedText
    {
        juce::String text;
        juce::Point<float> centre;
        juce::Colour colour;
    };
    std::vector<QueuedText> texts;
    std::vector<QueuedText> selectedTexts;
    for (int r = 0; r < rowCount; ++r)
    {
        const DestRow& row = destRows[static_cast<std::size_t>(r)];
        const int dest = static_cast<int>(row.dest);
        const juce::Colour accent = row.tealAccent ? kTeal : kOrange;
        for (int i = 0; i < kModSourceCount; ++i)
        {
            const float amount = cellAmount ? cellAmount(i, dest) : 0.0f;
            const float magnitude = std::isfinite(amount) ? std::min(std::abs(amount), 1.0f) : 0.0f;
            const bool selected = dest == selectedDestination && i == selectedSource;
            const juce::Point<float> centre(columnCentre(geo, i), rowCentre(geo, r));
            if (showAmounts && cellText && std::nearbyint(magnitude * 100.0f) != 0.0f)
            {
                (selected ? selectedTexts : texts).push_back({cellText(i, dest), centre, accent});
                continue;
            }
            const float diameter = selected ? 12.0f : 6.0f;
            g.setColour(kInactiveDot.interpolatedWith(accent, magnitude));
            g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
        }
    }

    const auto drawAmountText = [&](const QueuedText& t, const juce::Font& font) {
        g.setFont(font);
        g.setColour(t.colour);
        const float width = std::max(static_cast<float>(ceilWidth(font, t.text) + 4), geo.columnWidth);
        const float height = font.getHeight();
        g.drawText(t.text, juce::Rectangle<float>(t.centre.x - width / 2.0f, t.centre.y - height / 2.0f, width, height),
                   juce::Justification::centred, false);
    };
    for (const QueuedText& t : texts)
        drawAmountText(t, sourceLabelFont());
    for (const QueuedText& t : selectedTexts)
        drawAmountText(t, selectedAmountFont());
}

} // namespace zavrin::ui
