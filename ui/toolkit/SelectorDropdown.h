#pragma once

#include "ui/toolkit/rules/DropdownRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The list a selector opens instead of the platform menu: a transparent overlay on the whole
// top-level component that draws a themed card of rows (section headers, separators, items with a
// tick for the selection and an optional badge, items drawn as action buttons) beside the selector.
// Pointer and keys drive it; keys it does not use go on to the selector and its ancestors, so the
// window's own key handling keeps working while a list is open. Rows commit on release only.

namespace zavrin::ui
{

class SelectorDropdown : public juce::Component
{
public:
    struct Row
    {
        juce::String text;
        int itemId = 0;          // 0 for headers and separators
        bool isHeader = false;
        bool isSeparator = false;
        bool isAction = false;   // drawn as a button
        bool isSelected = false;
        bool isEnabled = true;
        juce::String badge;      // empty for none
    };

    struct Style
    {
        juce::Font font{14.0f};
        juce::Colour background{juce::Colours::transparentBlack};
        juce::Colour text{juce::Colours::transparentBlack};
        juce::Colour headerText{juce::Colours::transparentBlack};
        juce::Colour border{juce::Colours::transparentBlack};
        juce::Colour rowHighlight{juce::Colours::transparentBlack};
        juce::Colour checkMark{juce::Colours::transparentBlack};
        juce::Colour scrollbarThumb{juce::Colours::transparentBlack};
        juce::Colour badgeFill{juce::Colours::transparentBlack};
        juce::Colour badgeText{juce::Colours::transparentBlack};
        float cornerRadius = 0.0f;
        int spacing = 8;
    };

    using DecorationPainter = std::function<void(juce::Graphics&, juce::Rectangle<float>, const juce::String&)>;

    // The list content inside the viewport; it draws the rows and takes the pointer.
    class RowsComponent : public juce::Component
    {
    public:
        explicit RowsComponent(SelectorDropdown& owningDropdown);
        ~RowsComponent() override;

        void mouseMove(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;

    private:
        void paintActionRow(juce::Graphics& g, const Row& row, int y, int h) const;
        void paintItemRow(juce::Graphics& g, const Row& row, int index, int y, int h) const;
        SelectorDropdown& dropdown;
    };

    SelectorDropdown();
    ~SelectorDropdown() override;

    // Opens the list of `newRows` for `ownerComponent` over `container` (the owner's top-level
    // component), after closing any list still open: sizes the rows, places the card beside the
    // owner, shows and focuses the overlay and brings the highlighted (selected) row into view.
    void open(juce::Component& ownerComponent, juce::Component& container, std::vector<Row> newRows,
              Style newStyle, std::function<void(int)> commit, DecorationPainter painter);

    // Closes an open list: hides the overlay, forgets the rows and callbacks, gives the keyboard focus
    // back to a still-living owner and runs onDismiss. Does nothing while closed.
    void dismiss();

    // Chooses an enabled item or action row: closes the list, then hands its id to the commit
    // callback taken before closing. Headers, separators, disabled rows and bad indices do nothing.
    void commitRow(int rowIndex);

    // Brings a row into the viewport's visible area, scrolling as little as possible.
    void scrollRowIntoView(int rowIndex);

    // Whether keys and the pointer may land on a row: an enabled row that is no header or separator.
    bool isRowSelectable(int rowIndex) const;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;

    // The width the rows need, measured in the style's font, the button font and the badge font.
    static int measureContentWidth(const std::vector<Row>& rows, const Style& style, bool hasDecoration);
    // A row's height: 9 for a separator, 44 for an action, else the font height plus the spacing above
    // and below, rounded.
    static int rowHeightFor(const Row& row, const Style& style);

    std::function<void()> onDismiss; // kept across openings
    std::vector<Row> rows;
    std::vector<int> rowTops;
    std::vector<int> rowHeights;
    int contentHeight = 0;
    juce::Component::SafePointer<juce::Component> owner;
    Style style;
    std::function<void(int)> onCommit;
    DecorationPainter rowDecorationPainter;
    juce::Rectangle<int> listBounds;
    bool scrollable = false;
    int highlightedRow = -1;
    int hoveredRow = -1;
    juce::Viewport viewport;
    RowsComponent rowsComponent;

private:
    void moveHighlight(int direction);
};

} // namespace zavrin::ui
