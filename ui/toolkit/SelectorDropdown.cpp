/*
 * Lays rows out as parallel arrays of tops and heights, which painting, hit testing and scrolling
 * all read, so these arrays and the rows must change together. open() fills them, fits the card
 * into its container and only then shows the overlay, while the rows component inside the viewport
 * turns pointer positions into row indices. Hover and keyboard highlight are separate indices,
 * with -1 for none. A choice by pointer or by Return runs through commitRow(), which closes the
 * list before it reports the id. Closing goes through dismiss(), which empties the state of that
 * opening.
 */
#include "ui/toolkit/SelectorDropdown.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/rules/ButtonRules.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{

constexpr int kGap = 2;
constexpr int kSeparatorHeight = 9;
constexpr int kActionRowHeight = 44;
constexpr int kTextIndent = 18;      // room for the tick left of an item's text
constexpr int kDecorationRoom = 26;  // 8 before the 10 px mark and 8 after it
constexpr float kDisabledRowAlpha = 0.4f;

// Used for measuring as well as for painting, so the width asked for fits the text drawn.
juce::Font actionFont()
{
    return sansFontPt(resolveButtonMetrics(ButtonSize::Medium).fontPt, 600);
}

juce::Font badgeFont()
{
    return sansFontPt(9.0f, 600);
}

int ceilWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

// Action rows are left out, so they get no hover fill although they can be chosen.
bool isItemRow(const SelectorDropdown::Row& row)
{
    return !row.isHeader && !row.isSeparator && !row.isAction;
}

} // namespace

SelectorDropdown::RowsComponent::RowsComponent(SelectorDropdown& owningDropdown) : dropdown(owningDropdown) {}

SelectorDropdown::RowsComponent::~RowsComponent() = default;

void SelectorDropdown::RowsComponent::mouseMove(const juce::MouseEvent& event)
{
    const int index = rowAtY(dropdown.rowTops, dropdown.rowHeights, event.getPosition().y);
    int hovered = -1;
    if (index >= 0 && std::size_t(index) < dropdown.rows.size())
    {
        const Row& row = dropdown.rows[std::size_t(index)];
        if (isItemRow(row) && row.isEnabled)
            hovered = index;
    }
    // Moves arrive far more often than the row changes, so the rows are repainted only on a
    // change. Headers, separators, actions and disabled rows count as -1 and clear the hover.
    if (hovered != dropdown.hoveredRow)
    {
        dropdown.hoveredRow = hovered;
        repaint();
    }
}

void SelectorDropdown::RowsComponent::mouseExit(const juce::MouseEvent&)
{
    if (dropdown.hoveredRow != -1)
    {
        dropdown.hoveredRow = -1;
        repaint();
    }
}

void SelectorDropdown::RowsComponent::mouseUp(const juce::MouseEvent& event)
{
    // The rows component can be taller than the viewport, so a point inside it may still be
    // scrolled out of sight; that is why both areas are tested.
    const juce::Point<int> position = event.getPosition();
    // A press dragged off the list and released elsewhere chooses nothing.
    if (!getLocalBounds().contains(position) ||
        !dropdown.viewport.getLocalBounds().contains(dropdown.viewport.getLocalPoint(this, position)))
        return;
    const int index = rowAtY(dropdown.rowTops, dropdown.rowHeights, position.y);
    if (index < 0 || std::size_t(index) >= dropdown.rows.size())
        return;
    // An action row reacts only where its button is drawn; a release in the margin around it
    // leaves the list open.
    if (dropdown.rows[std::size_t(index)].isAction)
    {
        const DropdownBox button = dropdownActionButton(getWidth(), dropdown.rowTops[std::size_t(index)],
                                                        dropdown.rowHeights[std::size_t(index)]);
        if (!button.contains(position.x, position.y))
            return;
    }
    // Headers, separators and disabled rows are turned away by commitRow(). It also empties the
    // rows, so nothing here may read them afterwards.
    dropdown.commitRow(index);
}

void SelectorDropdown::RowsComponent::paint(juce::Graphics& g)
{
    const Style& style = dropdown.style;
    const int width = getWidth();
    const int s = style.spacing;
    // The shortest of the three arrays sets the limit, so each index used below is valid in all of
    // them.
    const std::size_t count = std::min({dropdown.rows.size(), dropdown.rowTops.size(), dropdown.rowHeights.size()});
    for (std::size_t i = 0; i < count; ++i)
    {
        const Row& row = dropdown.rows[i];
        const int y = dropdown.rowTops[i];
        const int h = dropdown.rowHeights[i];
        if (row.isSeparator)
        {
            const int cy = y + h / 2;
            g.setColour(style.border);
            g.drawLine(float(s), float(cy), float(width - s), float(cy), 1.0f);
        }
        else if (row.isAction)
            paintActionRow(g, row, y, h);
        else if (row.isHeader)
        {
            g.setColour(style.headerText);
            g.setFont(style.font);
            g.drawText(row.text, s, y, std::max(0, width - 2 * s), h, juce::Justification::centredLeft, true);
        }
        else
            paintItemRow(g, row, int(i), y, h);
    }
}

void SelectorDropdown::RowsComponent::paintActionRow(juce::Graphics& g, const Row& row, int y, int h) const
{
    const Theme& t = theme();
    const float alpha = row.isEnabled ? 1.0f : kDisabledRowAlpha;
    // The same rectangle that mouseUp() tests, so the visible button and the clickable area agree.
    const DropdownBox button = dropdownActionButton(getWidth(), y, h);
    const juce::Rectangle<int> area(button.x, button.y, button.width, button.height);
    g.setColour(t.buttonFillOn.withMultipliedAlpha(alpha));
    g.fillRoundedRectangle(area.toFloat(), t.radiusControl);
    g.setColour(t.buttonTextOn.withMultipliedAlpha(alpha));
    g.setFont(actionFont());
    g.drawText(row.text.toUpperCase(), area, juce::Justification::centred, true);
}

void SelectorDropdown::RowsComponent::paintItemRow(juce::Graphics& g, const Row& row, int index, int y, int h) const
{
    const Style& style = dropdown.style;
    const int width = getWidth();
    const int s = style.spacing;
    const int cy = y + h / 2;
    const float alpha = row.isEnabled ? 1.0f : kDisabledRowAlpha;

    // The pointer and the keys can light two different rows at once. The enabled test matters for
    // the highlight too, because open() puts it on the first selected row even when that row is
    // disabled.
    if (row.isEnabled && (index == dropdown.hoveredRow || index == dropdown.highlightedRow))
    {
        g.setColour(style.rowHighlight);
        g.fillRect(0, y, width, h);
    }

    const int tx = s + kTextIndent;
    const int textWidth = std::max(0, width - tx - s);

    // The tick is 8 wide around its centre: with a spacing of 8 it runs from 11 to 19, clear of
    // the text that starts at 26.
    if (row.isSelected)
    {
        const float c = float(s + 7);
        const float fy = float(cy);
        juce::Path tick;
        tick.startNewSubPath(c - 4.0f, fy);
        tick.lineTo(c - 1.0f, fy + 2.8f);
        tick.lineTo(c + 4.0f, fy - 2.4f);
        g.setColour(style.checkMark.withMultipliedAlpha(alpha));
        g.strokePath(tick, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour(style.text.withMultipliedAlpha(alpha));
    g.setFont(style.font);
    g.drawText(row.text, tx, y, textWidth, h, juce::Justification::centredLeft, true);

    // The mark and the badge sit side by side after the text, the mark first, as the width the list
    // asks for leaves room for both.
    const float tw = style.font.getStringWidthFloat(row.text);
    // With a spacing of 8 and a text 50 wide, the text starts at 26 and the mark at 84. The mark
    // takes 10 and the gap after it 8, so a badge then starts at 102; without a mark it starts at
    // 84.
    float after = float(tx) + tw + 8.0f;
    if (dropdown.rowDecorationPainter)
    {
        dropdown.rowDecorationPainter(g, {after, float(cy - 5), 10.0f, 10.0f}, row.text);
        after += float(kDecorationRoom - 8);
    }
    if (row.badge.isNotEmpty())
    {
        const Theme& t = theme();
        const juce::Font font = badgeFont();
        const int chipHeight = juce::roundToInt(font.getHeight()) + 4;
        // The 12 added to the text width leaves 6 on either side of the centred badge text.
        const juce::Rectangle<float> chip(after, float(cy - chipHeight / 2), float(ceilWidth(font, row.badge) + 12),
                                          float(chipHeight));
        g.setColour(style.badgeFill);
        g.fillRoundedRectangle(chip, t.radiusControl);
        g.setColour(style.badgeText);
        g.setFont(font);
        g.drawText(row.badge, chip, juce::Justification::centred, true);
    }
}

SelectorDropdown::SelectorDropdown() : rowsComponent(*this)
{
    setWantsKeyboardFocus(true);
    // The false keeps the viewport from owning the rows component, which is a member here and
    // would otherwise be deleted twice.
    viewport.setViewedComponent(&rowsComponent, false);
    viewport.setScrollBarsShown(false, false, false, false);
    addAndMakeVisible(viewport);
}

// Closing here, while the members still exist, takes an open list off its parent and runs
// onDismiss as usual.
SelectorDropdown::~SelectorDropdown()
{
    dismiss();
}

int SelectorDropdown::rowHeightFor(const Row& row, const Style& style)
{
    if (row.isSeparator)
        return kSeparatorHeight;
    if (row.isAction)
        return kActionRowHeight;
    // The sum is rounded, not its parts: a font height of 14.4 with a spacing of 8 gives 30.4, so
    // 30.
    return juce::roundToInt(style.font.getHeight() + 2.0f * float(style.spacing));
}

int SelectorDropdown::measureContentWidth(const std::vector<Row>& rows, const Style& style, bool hasDecoration)
{
    const ButtonMetrics medium = resolveButtonMetrics(ButtonSize::Medium);
    int widest = 0;
    for (const Row& row : rows)
    {
        if (row.isSeparator)
            continue;
        int width = 0;
        // Measured in capitals because paintActionRow() draws the text that way.
        if (row.isAction)
            width = ceilWidth(actionFont(), row.text.toUpperCase()) + 2 * medium.inset + 16;
        else
        {
            // With a spacing of 8, a text 50 wide asks for 50 + 16 + 18 = 84, a mark raises that
            // to 110, and a badge text 30 wide to 160. Headers are measured the same way, though
            // they are drawn without the tick's indent.
            width = ceilWidth(style.font, row.text) + 2 * style.spacing + kTextIndent;
            if (hasDecoration)
                width += kDecorationRoom;
            if (row.badge.isNotEmpty())
                width += ceilWidth(badgeFont(), row.badge) + 20;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

void SelectorDropdown::open(juce::Component& ownerComponent, juce::Component& container, std::vector<Row> newRows,
                            Style newStyle, std::function<void(int)> commit, DecorationPainter painter)
{
    // Must come before the new state is stored: it clears the rows and callbacks, and it gives the
    // focus back to the previous owner and runs onDismiss for the previous list.
    dismiss();

    owner = &ownerComponent;
    rows = std::move(newRows);
    style = std::move(newStyle);
    onCommit = std::move(commit);
    rowDecorationPainter = std::move(painter);
    hoveredRow = -1;
    highlightedRow = -1;
    // The first selected row wins if several are marked; with none, the highlight stays at -1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].isSelected)
        {
            highlightedRow = int(i);
            break;
        }

    // Heights of 30, 9 and 30 give tops of 0, 30 and 39 and a content height of 69.
    rowTops.clear();
    rowHeights.clear();
    contentHeight = 0;
    for (const Row& row : rows)
    {
        rowTops.push_back(contentHeight);
        rowHeights.push_back(rowHeightFor(row, style));
        contentHeight += rowHeights.back();
    }

    // The list lives on the top-level component, outside any scale the window between them applies
    // (a host's or the player's window scale), so it takes that scale itself and lays out in the
    // selector's units.
    const float ownerScale = juce::Component::getApproximateScaleFactorForComponent(&ownerComponent);
    const float containerScale = juce::Component::getApproximateScaleFactorForComponent(&container);
    // An owner drawn at 1.5 in a container at 1.0 gives 1.5. A scale that is not positive falls
    // back to 1, which also avoids dividing by zero below.
    const float scale = (containerScale > 0.0f && ownerScale > 0.0f) ? ownerScale / containerScale : 1.0f;
    const bool scaled = std::abs(scale - 1.0f) > 1.0e-4f;
    setTransform(scaled ? juce::AffineTransform::scale(scale) : juce::AffineTransform());
    // The transform multiplies this component's coordinates by the scale, so container coordinates
    // are divided by it first. Rounding goes outwards, so the overlay still covers the whole
    // container: 1000 at a scale of 1.5 becomes 667, not 666.
    const auto inOwnUnits = [scale, scaled](juce::Rectangle<int> r) {
        return scaled ? r.toFloat().transformedBy(juce::AffineTransform::scale(1.0f / scale)).getSmallestIntegerContainer()
                      : r;
    };
    const juce::Rectangle<int> anchor =
        inOwnUnits(container.getLocalArea(&ownerComponent, ownerComponent.getLocalBounds()));
    const juce::Rectangle<int> containerArea = inOwnUnits(container.getLocalBounds());
    DropdownLayoutInput input;
    input.anchorX = anchor.getX();
    input.anchorTop = anchor.getY();
    input.anchorBottom = anchor.getBottom();
    input.anchorWidth = anchor.getWidth();
    input.containerWidth = containerArea.getWidth();
    input.containerHeight = containerArea.getHeight();
    input.contentWidth = measureContentWidth(rows, style, bool(rowDecorationPainter));
    input.contentHeight = contentHeight;
    input.gap = kGap;
    // Equals the height of four item rows: with a spacing of 8 and a font height of 14 it is 64 +
    // 56 = 120, and one row is 30.
    input.minSpaceBelow = 8 * style.spacing + 4 * juce::roundToInt(style.font.getHeight());

    DropdownLayout result = computeDropdownLayout(input);
    if (result.scrollable)
    {
        // The scroll bar takes its room beside the rows, before the width limits apply.
        input.contentWidth += viewport.getScrollBarThickness();
        result = computeDropdownLayout(input);
    }
    listBounds = {result.x, result.y, result.width, result.height};
    scrollable = result.scrollable;
    viewport.setScrollBarsShown(scrollable, false);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, style.scrollbarThumb);

    setVisible(true);
    // The overlay has to be in the container before it asks for the keyboard focus further down,
    // as JUCE gives focus only to components that are showing.
    container.addAndMakeVisible(this);
    setBounds(containerArea);
    // setBounds() calls resized() only when the size changes. Without this direct call, a second
    // opening in a window of the same size would keep the previous list's viewport and row sizes.
    resized();
    // The viewport remembers where the previous list was scrolled to.
    viewport.setViewPosition(0, 0);
    toFront(false);
    grabKeyboardFocus();

    scrollRowIntoView(highlightedRow);
    repaint();
}

void SelectorDropdown::dismiss()
{
    // Visibility serves as the open flag. Since the overlay is hidden first, a nested dismiss() or
    // a focusLost() caused by the steps below returns at once.
    if (!isVisible())
        return;
    setVisible(false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);

    rows.clear();
    rowTops.clear();
    rowHeights.clear();
    contentHeight = 0;
    onCommit = nullptr;
    rowDecorationPainter = nullptr;
    highlightedRow = -1;
    hoveredRow = -1;

    // The safe pointer reads null if the owner was deleted while its list was open.
    if (auto* living = owner.getComponent())
        living->grabKeyboardFocus();
    owner = nullptr;

    if (onDismiss)
    {
        // Runs last, with the list already emptied, so the callback may open it again. Calling a
        // copy keeps the function alive even if it replaces onDismiss while running.
        const auto callback = onDismiss;
        callback();
    }
}

bool SelectorDropdown::isRowSelectable(int rowIndex) const
{
    if (rowIndex < 0 || std::size_t(rowIndex) >= rows.size())
        return false;
    const Row& row = rows[std::size_t(rowIndex)];
    return !row.isHeader && !row.isSeparator && row.isEnabled;
}

void SelectorDropdown::commitRow(int rowIndex)
{
    if (!isRowSelectable(rowIndex))
        return;
    // The id and the callback are taken out first because dismiss() clears both the rows and
    // onCommit.
    const int itemId = rows[std::size_t(rowIndex)].itemId;
    const auto commit = std::move(onCommit);
    // A moved-from std::function has no specified content, so it is emptied explicitly.
    onCommit = nullptr;
    dismiss();
    // Only local values are used from here on, so the callback may open a new list without
    // disturbing this call.
    if (commit)
        commit(itemId);
}

void SelectorDropdown::scrollRowIntoView(int rowIndex)
{
    // The highlight may be -1, in which case the view stays where it is.
    if (rowIndex < 0 || std::size_t(rowIndex) >= rows.size())
        return;
    const int top = scrollTopShowingRow(rowTops, rowHeights, rowIndex, viewport.getViewPositionY(),
                                        viewport.getViewHeight());
    viewport.setViewPosition(viewport.getViewPositionX(), top);
}

void SelectorDropdown::moveHighlight(int direction)
{
    // The flags follow the same rule as commitRow(), so the keys land only on rows that Return can
    // choose.
    std::vector<bool> selectable(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        selectable[i] = isRowSelectable(int(i));
    const int next = nearestSelectableRow(selectable, highlightedRow, direction);
    // A negative result means there is no row to go to, and the highlight stays put.
    if (next >= 0)
        highlightedRow = next;
    rowsComponent.repaint();
    scrollRowIntoView(highlightedRow);
}

void SelectorDropdown::mouseDown(const juce::MouseEvent& event)
{
    // Presses on the rows go to the rows component, so one that arrives here inside the card, as
    // on its frame, leaves the list open. A press outside only closes the list, as the overlay
    // keeps it from the components beneath.
    if (!listBounds.contains(event.getPosition()))
        dismiss();
}

void SelectorDropdown::paint(juce::Graphics& g)
{
    const juce::Rectangle<float> card = listBounds.toFloat();
    g.setColour(style.background);
    g.fillRoundedRectangle(card, style.cornerRadius);
    // The half-pixel inset keeps the one-pixel stroke inside the card's edge.
    g.setColour(style.border);
    g.drawRoundedRectangle({card.getX() + 0.5f, card.getY() + 0.5f, std::max(0.0f, card.getWidth() - 1.0f),
                            std::max(0.0f, card.getHeight() - 1.0f)},
                           style.cornerRadius, 1.0f);
}

bool SelectorDropdown::keyPressed(const juce::KeyPress& key)
{
    const juce::ModifierKeys modifiers = key.getModifiers();
    // A key with a modifier, such as Shift+Down, skips the list's own handling and is offered to
    // the owner.
    const bool plain = !modifiers.isShiftDown() && !modifiers.isCtrlDown() && !modifiers.isAltDown() &&
                       !modifiers.isCommandDown();
    if (plain)
    {
        const int code = key.getKeyCode();
        if (code == juce::KeyPress::returnKey)
        {
            // Return is used up even when the highlight is -1 or on a disabled row, so it does not
            // reach the window behind the list.
            commitRow(highlightedRow);
            return true;
        }
        if (code == juce::KeyPress::escapeKey)
        {
            dismiss();
            return true;
        }
        if (code == juce::KeyPress::upKey)
        {
            if (highlightedRow > 0)
                moveHighlight(-1);
            return true;
        }
        if (code == juce::KeyPress::downKey)
        {
            if (highlightedRow >= -1)
                moveHighlight(1);
            return true;
        }
    }
    // Keys the list does not use go on to the selector and the window around it.
    for (auto* target = owner.getComponent(); target != nullptr; target = target->getParentComponent())
        if (target->keyPressed(key))
            return true;
    return false;
}

// The overlay is a child of the container and not of the owner, so JUCE's usual passing of keys
// from child to parent would miss the owner; it is walked by hand, as in keyPressed().
bool SelectorDropdown::keyStateChanged(bool isKeyDown)
{
    for (auto* target = owner.getComponent(); target != nullptr; target = target->getParentComponent())
        if (target->keyStateChanged(isKeyDown))
            return true;
    return false;
}

void SelectorDropdown::focusLost(FocusChangeType cause)
{
    if (!isVisible())
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus that moved to a component inside the list has not left it.
    if (focused == this || isParentOf(focused))
        return;
    // The owner's ancestors are told by hand, since the overlay that lost the focus need not be
    // below them. The list itself stays open.
    for (auto* target = owner.getComponent(); target != nullptr; target = target->getParentComponent())
        target->focusOfChildComponentChanged(cause);
}

// Reads listBounds, scrollable and contentHeight, so open() sets them first. The inset of 1 leaves
// the card's frame visible: a card 200 wide gives a viewport of 198, and a scroll bar 8 thick
// would leave 190 for the rows.
void SelectorDropdown::resized()
{
    viewport.setBounds(listBounds.getX() + 1, listBounds.getY() + 1, std::max(0, listBounds.getWidth() - 2),
                       std::max(0, listBounds.getHeight() - 2));
    const int scrollBar = scrollable ? viewport.getScrollBarThickness() : 0;
    rowsComponent.setSize(std::max(0, viewport.getWidth() - scrollBar), contentHeight);
}

} // namespace zavrin::ui
