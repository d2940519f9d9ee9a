/*
 * Shows either the chosen item of a list or a plain number, and lets the user change it from a
 * dropdown, with two arrow buttons or by typing. The effective variant, worked out from the
 * requested one and the item count, drives fonts, justification, geometry and which arrows are
 * visible. A click goes from mouseDown to the typed entry for a number, or through the combo's
 * overridden showPopup to openDropdown for a list. Arrow steps, dropdown choices and typed entries
 * then change the combo's selection or the value and finish with completeGesture. After the
 * variant, items or labels change, applyVariant has to run to bring the child components into
 * line.
 */
#include "ui/toolkit/Selector.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/LabelWidth.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{

// Used by paint for a disabled selector. The step buttons dim their chevrons to match with an
// alpha of 0x73 out of 0xFF, which is also about 0.45.
constexpr float kDisabledAlpha = 0.45f;

juce::Font valueFont(float points)
{
    return sansFontPt(points, 500);
}

float fontSizeFor(SelectorVariant variant)
{
    return variant == SelectorVariant::LargeStepper ? 12.0f : 10.0f;
}

juce::Rectangle<int> toRectangle(const SelectorBox& box)
{
    return {box.x, box.y, box.width, box.height};
}

juce::MouseCursor cursorFor(bool enabled)
{
    return enabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

} // namespace

// Sizes the chevron from the box's width alone and centres it in the square at the box's top left,
// so the height has no effect. For a box 16 wide at (0, 0) the centre is (8, 8), a is 4 and b is
// 2, and Down runs from (4, 6) through (8, 10) to (12, 6).
void strokeChevron(juce::Graphics& g, juce::Rectangle<float> box, ChevronDirection direction, float thickness)
{
    const float w = box.getWidth();
    const juce::Point<float> c(box.getX() + w / 2.0f, box.getY() + w / 2.0f);
    const float a = w / 4.0f;
    const float b = w / 8.0f;
    juce::Point<float> start = c;
    juce::Point<float> apex = c;
    juce::Point<float> end = c;
    switch (direction)
    {
    case ChevronDirection::Up:
        start = {c.x - a, c.y + b};
        apex = {c.x, c.y - b};
        end = {c.x + a, c.y + b};
        break;
    case ChevronDirection::Down:
        start = {c.x - a, c.y - b};
        apex = {c.x, c.y + b};
        end = {c.x + a, c.y - b};
        break;
    case ChevronDirection::Left:
        start = {c.x + b, c.y + a};
        apex = {c.x - b, c.y};
        end = {c.x + b, c.y - a};
        break;
    case ChevronDirection::Right:
        start = {c.x - b, c.y + a};
        apex = {c.x + b, c.y};
        end = {c.x - b, c.y - a};
        break;
    }
    juce::Path path;
    path.startNewSubPath(start);
    path.lineTo(apex);
    path.lineTo(end);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::MouseCursor ComboValueLabel::getMouseCursor()
{
    return cursorFor(isEnabled());
}

Selector::PopupCombo::PopupCombo(Selector& owningSelector) : owner(owningSelector) {}

// JUCE calls this when the combo itself is clicked or opened from the keyboard, so those routes
// lead to the selector's own dropdown instead of a JUCE popup menu.
void Selector::PopupCombo::showPopup()
{
    owner.openDropdown();
}

Selector::StepButton::StepButton() : juce::Button({})
{
    setMouseCursor(cursorFor(isEnabled()));
}

Selector::StepButton::~StepButton() = default;

void Selector::StepButton::enablementChanged()
{
    setMouseCursor(cursorFor(isEnabled()));
    juce::Button::enablementChanged();
}

void Selector::StepButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const Theme& t = theme();
    if (highlighted || down)
    {
        g.setColour(t.selectorText.withAlpha(juce::uint8(down ? 0x40 : 0x1A)));
        // The highlight stays one pixel inside the button on each side; a button under 2 pixels
        // wide or high gets an empty rectangle rather than a negative one.
        g.fillRect(juce::Rectangle<float>(1.0f, 1.0f, float(std::max(0, getWidth() - 2)),
                                          float(std::max(0, getHeight() - 2))));
    }
    g.setColour(t.selectorChevron.withAlpha(juce::uint8(isEnabled() ? 0xFF : 0x73)));
    strokeChevron(g, iconBounds, direction, strokeThickness);
}

// Left empty because Selector::paint draws the fill and border, and the arrows come from there or
// from the step buttons.
void Selector::ComboLookAndFeel::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font Selector::ComboLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return valueFont(fontSize);
}

// The combo box takes ownership of the returned label.
juce::Label* Selector::ComboLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    return new ComboValueLabel({}, {});
}

// The label fills the combo without a border, so list text starts at the edge of the layout's
// value box, where paint also starts a left-aligned number.
void Selector::ComboLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBorderSize(juce::BorderSize<int>(0));
    label.setBounds(box.getLocalBounds());
    const juce::Font font = getComboBoxFont(box);
    if (label.getFont() != font)
    {
        label.setFont(font);
        label.repaint();
    }
}

Selector::Selector() : combo(*this)
{
    const Theme& t = theme();
    setMouseCursor(juce::MouseCursor::PointingHandCursor);

    combo.setLookAndFeel(&comboLookAndFeel);
    combo.setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    combo.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    combo.setColour(juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    combo.setColour(juce::ComboBox::textColourId, t.selectorText);
    combo.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(combo);

    // Plus means a larger number, but in a list it means the row above unless ascendingItems is
    // set; step does that mapping.
    stepPlusButton.onClick = [this] { step(1); };
    stepMinusButton.onClick = [this] { step(-1); };
    addAndMakeVisible(stepPlusButton);
    addAndMakeVisible(stepMinusButton);

}

Selector::~Selector()
{
    // No row, callback or focus hand-back may outlive the selector, and the combo must let go of its
    // look before that look is destroyed.
    dropdown.dismiss();
    combo.setLookAndFeel(nullptr);
}

int Selector::itemCount() const
{
    return combo.getNumItems();
}

// Worked out on each call, so paint and layout follow a change of items at once, while the fonts
// and justification held by the child components stay as they were until applyVariant runs.
Selector::Variant Selector::effectiveVariant() const
{
    return effectiveSelectorVariant(variant, itemCount(), ascendingItems);
}

// Gathers what the geometry depends on. Stepper variants leave both label widths at their
// defaults, so their captions claim no measured space.
SelectorContent Selector::content(Variant effective) const
{
    SelectorContent c;
    c.variant = effective;
    if (!isStepperVariant(effective))
    {
        c.leadingLabelWidth = measureLabelWidth(leadingLabel);
        c.trailingLabelWidth = measureLabelWidth(trailingLabel);
    }
    c.hasItems = isListMode();
    c.hasDecoration = bool(itemDecorationPainter);
    return c;
}

// Computed afresh from the current size and content, so paint, resized and openTypedEntry agree on
// the boxes without a cached copy that could go stale.
Selector::Layout Selector::layout() const
{
    const SelectorGeometry geometry = computeSelectorGeometry(getWidth(), getHeight(), content(effectiveVariant()));
    Layout lay;
    lay.value = toRectangle(geometry.value);
    lay.leadingLabel = toRectangle(geometry.leadingLabel);
    lay.trailingLabel = toRectangle(geometry.trailingLabel);
    lay.chevron = toRectangle(geometry.chevron);
    lay.stepPlusArea = toRectangle(geometry.stepPlusArea);
    lay.stepMinusArea = toRectangle(geometry.stepMinusArea);
    lay.stepPlusIcon = toRectangle(geometry.stepPlusIcon);
    lay.stepMinusIcon = toRectangle(geometry.stepMinusIcon);
    lay.stepPlusDirection = geometry.stepPlusDirection;
    lay.stepMinusDirection = geometry.stepMinusDirection;
    return lay;
}

// Measures the widest item and leaves the rest to selectorPreferredWidth; the available width
// plays no part.
int Selector::preferredWidthForContent(int /*availableWidth*/) const
{
    const juce::Font font = valueFont(10.0f);
    int widest = 0;
    // The true makes the iterator enter sub-menus, so their items count towards the width even
    // though openDropdown does not list them. Headings and separators have id 0 and are skipped.
    // Each width is rounded up, so 41.2 pixels counts as 42.
    for (juce::PopupMenu::MenuItemIterator items(*combo.getRootMenu(), true); items.next();)
    {
        const auto& item = items.getItem();
        if (item.itemID != 0)
            widest = std::max(widest, int(std::ceil(font.getStringWidthFloat(item.text))));
    }
    return selectorPreferredWidth(content(effectiveVariant()), itemCount(), widest);
}

// The result is both painted as the value and put into the typed entry as its starting text, so a
// formatter also decides what the user begins to edit.
juce::String Selector::numericText() const
{
    if (valueFormatter)
        return valueFormatter(value);
    return juce::String(formatWholeNumber(value));
}

void Selector::applyVariant()
{
    const Variant effective = effectiveVariant();
    const float size = fontSizeFor(effective);
    // Must be set before the call to resized below, which makes the combo lay out its label again
    // and so read this size through getComboBoxFont.
    comboLookAndFeel.fontSize = size;
    if (typedEntry != nullptr)
    {
        typedEntry->setFont(valueFont(size));
        // A text editor's setFont affects only text added later; this restyles what is already
        // there.
        typedEntry->applyFontToAllText(valueFont(size));
    }

    const juce::Justification justification =
        isStepperVariant(effective) ? juce::Justification::centred : juce::Justification::centredLeft;
    if (combo.getJustificationType() != justification)
        combo.setJustificationType(justification);
    if (typedEntry != nullptr && typedEntry->getJustificationType() != justification)
        typedEntry->setJustification(justification);

    resized();
    repaint();
}

// Hidden items stay in the combo and keep their index; step and openDropdown are what pass over
// them.
bool Selector::isHidden(int itemId) const
{
    return std::find(hiddenItemIds.begin(), hiddenItemIds.end(), itemId) != hiddenItemIds.end();
}

bool Selector::isAction(int itemId) const
{
    return std::find(actionItemIds.begin(), actionItemIds.end(), itemId) != actionItemIds.end();
}

// Moves the selection when there are items, otherwise changes the number by one stepSize. A delta
// of 1 is the plus button, -1 the minus button.
void Selector::step(int delta)
{
    const int count = itemCount();
    if (count > 0)
    {
        // One flag for each combo index. Headings and separators have no index, so the flags line
        // up with getItemId and getSelectedItemIndex, which gives -1 when nothing is selected.
        std::vector<bool> selectable(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const int id = combo.getItemId(i);
            selectable[std::size_t(i)] = combo.isItemEnabled(id) && !isHidden(id);
        }
        // A list reads from the top down, so plus normally searches towards lower indexes: from
        // index 3 with delta 1 the direction is -1. With ascendingItems the larger entries lie
        // further down and delta is used as it is.
        const int direction = ascendingItems ? delta : -delta;
        const int next = nextSelectableIndex(selectable, combo.getSelectedItemIndex(), direction);
        // With no item to move to, neither a change nor a gesture is reported.
        if (next < 0)
            return;
        // The asynchronous notification runs the combo's change callback on a later message, after
        // completeGesture below has returned.
        combo.setSelectedId(combo.getItemId(next), juce::sendNotificationAsync);
        completeGesture(GestureSlot::Main, InputOrigin::Mouse);
        return;
    }

    // With a value of 10 and a stepSize of 0.5, minus proposes 9.5. An empty result leaves the
    // value alone and reports nothing.
    const auto accepted = acceptedNumber(value, value + double(delta) * stepSize, minimum, maximum);
    if (!accepted)
        return;
    value = *accepted;
    repaint();
    if (onValueChange)
        onValueChange(value);
    completeGesture(GestureSlot::Main, InputOrigin::Mouse);
}

void Selector::commitTypedEntry()
{
    // Both the return key and a loss of focus lead here, and hiding the entry itself moves the
    // focus, so one edit can bring two calls; this check lets only the first one commit.
    if (!isTypingNumber())
        return;
    // Read before closing, because closeTypedEntry hides the entry and queues its destruction.
    const juce::String text = typedEntry->getText().trim();
    closeTypedEntry();
    // Empty text counts as a cancel: the old value stays, and neither a change nor a gesture is
    // reported.
    if (text.isEmpty())
    {
        repaint();
        return;
    }

    // A number too large for a double reads as infinite and is limited like any other; a result that
    // is still not finite never reaches the value or the owner.
    const auto accepted = acceptedNumber(value, parseLeadingDecimal(text.toStdString()), minimum, maximum);
    if (accepted)
    {
        value = *accepted;
        repaint();
        if (onValueChange)
            onValueChange(value);
    }
    // Reached even when the number was refused, unlike after empty text, Escape or disabling the
    // selector, which end typing without a gesture.
    completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
    repaint();
}

void Selector::openDropdown()
{
    // When the combo opens itself, JUCE marks its menu as active and ignores further attempts to
    // open it until hidePopup clears the mark. Without this, the list could not be reopened by
    // clicking the combo.
    dropdown.onDismiss = [this] { combo.hidePopup(); };

    std::vector<SelectorDropdown::Row> rows;
    const int selectedId = combo.getSelectedId();
    for (juce::PopupMenu::MenuItemIterator items(*combo.getRootMenu(), false); items.next();)
    {
        const auto& item = items.getItem();
        // Entries of sub-menus are not listed, and an entry that only opens one chooses nothing.
        if (item.subMenu != nullptr)
            continue;
        // Headings and separators have id 0 and are kept whatever the hidden ids hold.
        if (item.itemID != 0 && isHidden(item.itemID))
            continue;
        SelectorDropdown::Row row;
        row.text = item.text;
        row.itemId = item.itemID;
        row.isHeader = item.isSectionHeader;
        row.isSeparator = item.isSeparator;
        // Headings and separators have id 0, which is also what getSelectedId returns when nothing
        // is selected; without this test they would be marked as the selected row.
        const bool plainEntry = !row.isHeader && !row.isSeparator;
        row.isAction = plainEntry && isAction(item.itemID);
        row.isSelected = plainEntry && item.itemID == selectedId;
        row.isEnabled = item.isEnabled;
        // Asked for headings and separators too, so the callback has to cope with items whose id
        // is 0.
        if (rowBadgeText)
            row.badge = rowBadgeText(item);
        rows.push_back(std::move(row));
    }

    const Theme& t = theme();
    SelectorDropdown::Style style;
    style.font = valueFont(10.0f);
    style.background = t.selectorFill;
    style.text = t.selectorText;
    style.headerText = t.selectorCaption;
    style.border = t.selectorBorder;
    // 0x4C out of 0xFF is an alpha of about 0.3.
    style.rowHighlight = t.selectorBorder.withAlpha(juce::uint8(0x4C));
    style.checkMark = t.accentAmber;
    style.scrollbarThumb = t.selectorChevron;
    style.badgeFill = t.selectorBadgeFill;
    style.badgeText = t.selectorBadgeText;
    style.cornerRadius = t.radiusControl;
    style.spacing = 8;

    // The owner's change callback may remove this selector; the gesture is reported only if it lives.
    auto commit = [safeThis = juce::Component::SafePointer<Selector>(this)](int itemId) {
        if (safeThis == nullptr)
            return;
        // The synchronous notification lets the owner hear of the new id before the gesture is
        // reported. Choosing the row that is already selected sends no change, yet still completes
        // a gesture.
        safeThis->combo.setSelectedId(itemId, juce::sendNotificationSync);
        if (safeThis != nullptr)
            safeThis->completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    };

    // JUCE returns the selector itself when it has no parent, so the pointer is not null.
    juce::Component* container = getTopLevelComponent();
    dropdown.open(*this, *container, std::move(rows), std::move(style), std::move(commit), itemDecorationPainter);
}

// In list mode this gets the clicks that miss the combo, such as those on a caption or the
// chevron. In number mode it also gets clicks on the value, because resized makes the combo ignore
// the mouse.
void Selector::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    if (isListMode())
    {
        combo.showPopup();
        return;
    }
    openTypedEntry();
}

// JUCE's text editor listens to every mouse event of the desktop, and while any such listener lives
// the desktop polls the pointer ten times a second; a window holds dozens of selectors. So the editor
// is made when typing begins and destroyed after it ends.
void Selector::openTypedEntry()
{
    if (typedEntry == nullptr)
    {
        const Theme& t = theme();
        typedEntry = std::make_unique<juce::TextEditor>();
        auto& entry = *typedEntry;
        entry.setMultiLine(false);
        entry.setReturnKeyStartsNewLine(false);
        // Digits and the point only: no minus sign, no exponent, no letters can be typed.
        entry.setInputRestrictions(0, "0123456789.");
        entry.setColour(juce::TextEditor::backgroundColourId, t.selectorFill);
        entry.setColour(juce::TextEditor::textColourId, t.selectorText);
        entry.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        entry.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        entry.onReturnKey = [this] { commitTypedEntry(); };
        entry.onFocusLost = [this] { commitTypedEntry(); };
        // Closes without reading the text, so the old value stays.
        entry.onEscapeKey = [this] {
            closeTypedEntry();
            repaint();
        };
        addChildComponent(entry);
    }
    // The entry may be one that was closed but not yet destroyed, so its font, justification, text
    // and bounds are all set again.
    const Variant effective = effectiveVariant();
    auto& entry = *typedEntry;
    entry.setFont(valueFont(fontSizeFor(effective)));
    entry.setJustification(isStepperVariant(effective) ? juce::Justification::centred
                                                       : juce::Justification::centredLeft);
    // The false keeps the editor from announcing this text as a change.
    entry.setText(numericText(), false);
    entry.setBounds(layout().value);
    entry.setVisible(true);
    entry.toFront(false);
    // The entry has to be visible by now, as JUCE gives no keyboard focus to a component that is
    // not showing.
    entry.grabKeyboardFocus();
    // With everything selected, the first digit typed replaces the old number.
    entry.selectAll();
}

void Selector::closeTypedEntry()
{
    if (typedEntry == nullptr)
        return;
    typedEntry->setVisible(false);
    // The editor may be running the very callback that closed it: it is destroyed on a later message,
    // unless typing began again meanwhile.
    juce::MessageManager::callAsync([safeThis = juce::Component::SafePointer<Selector>(this)] {
        if (safeThis != nullptr && safeThis->typedEntry != nullptr && !safeThis->typedEntry->isVisible())
            safeThis->typedEntry.reset();
    });
}

void Selector::enablementChanged()
{
    const bool enabled = isEnabled();
    combo.setEnabled(enabled);
    stepPlusButton.setEnabled(enabled);
    stepMinusButton.setEnabled(enabled);
    setMouseCursor(cursorFor(enabled));
    // Disabling the selector in the middle of typing discards the text instead of committing it.
    if (!enabled && isTypingNumber())
        closeTypedEntry();
    repaint();
}

void Selector::paint(juce::Graphics& g)
{
    const Theme& t = theme();
    const float alpha = isEnabled() ? 1.0f : kDisabledAlpha;
    const int w = getWidth();
    const int h = getHeight();
    const float radius = t.radiusControl;
    const Variant effective = effectiveVariant();
    const bool stepper = isStepperVariant(effective);
    const Layout lay = layout();

    g.setColour(opaqueWithScaledAlpha(t.selectorFill, alpha));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), radius);
    g.setColour(opaqueWithScaledAlpha(t.selectorBorder, alpha));
    // A one-pixel line is centred on its path, so the half-pixel inset makes it cover exactly the
    // outermost pixels.
    g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(0, w - 1)), float(std::max(0, h - 1)), radius, 1.0f);

    // Only numbers are drawn here; in list mode the combo's own label shows the text.
    if (!isListMode())
    {
        g.setColour(opaqueWithScaledAlpha(t.selectorText, alpha));
        g.setFont(valueFont(fontSizeFor(effective)));
        g.drawText(numericText(), lay.value,
                   stepper ? juce::Justification::centred : juce::Justification::centredLeft, true);
    }
    else if (itemDecorationPainter)
    {
        const juce::String text = combo.getText();
        // The box is 10 by 10, starts 8 pixels after the text and is centred vertically in the
        // value box. With the value box at x 12, y 4 and height 18, and text 40 wide, it lands at
        // x 60, y 8. A stepper hands the painter an empty box.
        juce::Rectangle<float> box;
        if (!stepper)
            box = {float(lay.value.getX()) + valueFont(10.0f).getStringWidthFloat(text) + 8.0f,
                   float(lay.value.getY()) + float(lay.value.getHeight() - 10) / 2.0f, 10.0f, 10.0f};
        itemDecorationPainter(g, box, text);
    }

    // The other variants show step buttons, which stroke their own chevrons.
    if (effective == Variant::Dropdown)
    {
        g.setColour(opaqueWithScaledAlpha(t.selectorChevron, alpha));
        strokeChevron(g, lay.chevron.toFloat(), ChevronDirection::Down, 2.0f);
    }

    g.setColour(opaqueWithScaledAlpha(t.selectorCaption, alpha));
    g.setFont(valueFont(10.0f));
    if (leadingLabel.isNotEmpty() && !lay.leadingLabel.isEmpty())
        g.drawText(leadingLabel.toUpperCase(), lay.leadingLabel, juce::Justification::centredLeft, true);
    if (trailingLabel.isNotEmpty() && !lay.trailingLabel.isEmpty())
        g.drawText(trailingLabel.toUpperCase(), lay.trailingLabel, juce::Justification::centredLeft, true);
}

void Selector::resized()
{
    const Layout lay = layout();
    combo.setBounds(lay.value);
    // In number mode the combo lets clicks through to mouseDown, which opens the typed entry; in
    // list mode it takes them itself.
    combo.setInterceptsMouseClicks(isListMode(), false);
    // Lays the combo's label out again for a font that may have changed at the same size.
    combo.resized();
    if (typedEntry != nullptr)
        typedEntry->setBounds(lay.value);

    const Variant effective = effectiveVariant();
    const bool arrows = effective != Variant::Dropdown;
    stepPlusButton.setVisible(arrows);
    stepMinusButton.setVisible(arrows);
    if (!arrows)
        return;

    const float thickness = effective == Variant::LabelledDropdown ? 1.5f : 2.0f;
    const auto place = [thickness](StepButton& button, juce::Rectangle<int> area, juce::Rectangle<int> icon,
                                   ChevronDirection direction) {
        button.setBounds(area);
        button.direction = direction;
        // The layout is in the selector's coordinates but a button paints in its own: with the
        // area at x 80 and the icon at x 84, the icon is drawn at x 4.
        button.iconBounds = icon.translated(-area.getX(), -area.getY()).toFloat();
        button.strokeThickness = thickness;
        button.repaint();
    };
    place(stepPlusButton, lay.stepPlusArea, lay.stepPlusIcon, lay.stepPlusDirection);
    place(stepMinusButton, lay.stepMinusArea, lay.stepMinusIcon, lay.stepMinusDirection);
}

// One slot is enough because list, arrow and typing gestures all complete under Main.
std::vector<GestureSlot> Selector::auditableSlots() const
{
    return {GestureSlot::Main};
}

// The typed entry appears only while it exists and is destroyed soon after typing ends, so callers
// must not keep the returned pointers.
std::vector<juce::Component*> Selector::internalChildren() const
{
    auto* self = const_cast<Selector*>(this);
    std::vector<juce::Component*> children{&self->combo, &self->stepPlusButton, &self->stepMinusButton};
    if (typedEntry != nullptr)
        children.push_back(typedEntry.get());
    return children;
}

} // namespace zavrin::ui
