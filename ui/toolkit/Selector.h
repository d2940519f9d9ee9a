#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/SelectorDropdown.h"
#include "ui/toolkit/rules/SelectorRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one value-choosing control of every panel and dialog. With items (in the popup menu of its
// inner combo box) it chooses one of them through its own dropdown list; without items it holds a
// number within a range, changed by its arrows or typed in. It draws itself in one of four looks and
// reports each finished gesture as slot 0.

namespace zavrin::ui
{

// Strokes an open three-point chevron pointing in `direction` in a square box (only its width
// counts), with round joints and caps, in the current colour. A direction outside the four collapses
// the chevron to the box's centre.
void strokeChevron(juce::Graphics& g, juce::Rectangle<float> box, ChevronDirection direction, float thickness);

// The label of the selector's combo: the pointing hand while it and its ancestors are enabled.
class ComboValueLabel : public juce::Label
{
public:
    using juce::Label::Label;
    juce::MouseCursor getMouseCursor() override;
};

class Selector : public juce::Component, public AuditableTarget, public HoverTipTarget
{
public:
    using Variant = SelectorVariant;

    // Geometry in the selector's coordinates; rectangles a look does not use are empty.
    struct Layout
    {
        juce::Rectangle<int> value;
        juce::Rectangle<int> leadingLabel;
        juce::Rectangle<int> trailingLabel;
        juce::Rectangle<int> chevron;
        juce::Rectangle<int> stepPlusArea;
        juce::Rectangle<int> stepMinusArea;
        juce::Rectangle<int> stepPlusIcon;
        juce::Rectangle<int> stepMinusIcon;
        ChevronDirection stepPlusDirection = ChevronDirection::Up;
        ChevronDirection stepMinusDirection = ChevronDirection::Down;
    };

    // Holds the items and the selection; opens the selector's own list instead of the platform menu.
    class PopupCombo : public juce::ComboBox
    {
    public:
        explicit PopupCombo(Selector& owningSelector);
        void showPopup() override;

        Selector& owner;
    };

    class StepButton : public juce::Button
    {
    public:
        StepButton();
        ~StepButton() override;
        void enablementChanged() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        ChevronDirection direction = ChevronDirection::Up;
        juce::Rectangle<float> iconBounds;
        float strokeThickness = 1.5f;
    };

    // The combo draws no frame (the selector paints it) and shows its text in the value font.
    class ComboLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                          int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont(juce::ComboBox& box) override;
        juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
        void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

        float fontSize = 10.0f;
    };

    Selector();
    ~Selector() override;

    // Takes in changes of the variant, the ordering, the captions or the items' presence.
    void applyVariant();

    // Moves by `delta` items (list) or steps (number); see the rules in SelectorRules.h.
    void step(int delta);

    // Stores the number typed into the open editor, limited to the range.
    void commitTypedEntry();
    // Whether the typed entry is open.
    bool isTypingNumber() const { return typedEntry != nullptr && typedEntry->isVisible(); }

    Layout layout() const;
    // The width wanted for the widest item, the captions and the item marks; the argument is unused.
    int preferredWidthForContent(int availableWidth) const;

    // How many items the combo holds (sub-menus included); list mode when above 0.
    int itemCount() const;
    bool isListMode() const { return itemCount() > 0; }
    Variant effectiveVariant() const;
    // The number as shown: the formatter's text, else the value rounded to a whole number.
    juce::String numericText() const;

    void mouseDown(const juce::MouseEvent& event) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::vector<GestureSlot> auditableSlots() const override;
    std::vector<juce::Component*> internalChildren() const override;

    PopupCombo combo;
    std::function<juce::String(double)> valueFormatter;
    std::function<void(double)> onValueChange;
    ComboLookAndFeel comboLookAndFeel;
    StepButton stepPlusButton;
    StepButton stepMinusButton;
    // Exists only while a number is typed (see openTypedEntry).
    std::unique_ptr<juce::TextEditor> typedEntry;
    SelectorDropdown dropdown;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
    double stepSize = 1.0;
    juce::String leadingLabel;
    juce::String trailingLabel;
    bool ascendingItems = false;
    std::optional<Variant> variant;
    std::function<void(juce::Graphics&, juce::Rectangle<float>, const juce::String&)> itemDecorationPainter;
    std::function<juce::String(const juce::PopupMenu::Item&)> rowBadgeText;
    std::vector<int> actionItemIds;
    std::vector<int> hiddenItemIds;

private:
    void openTypedEntry();
    void closeTypedEntry();
    void openDropdown();
    SelectorContent content(Variant effective) const;
    bool isHidden(int itemId) const;
    bool isAction(int itemId) const;
};

} // namespace zavrin::ui
