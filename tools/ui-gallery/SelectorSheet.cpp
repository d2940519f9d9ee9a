/*
 * Shows the value selector as a grid of looks against modes, with a pair of dropdown lists held
 * open to its right. The constructor creates the selectors through add(), fills their menu or
 * number range, applies the look and sets the bounds, and opens the lists last. paint() draws the
 * heading, column captions and row names. It repeats the constructor's cell arithmetic, so a
 * change to the layout has to be made in both.
 */
#include "GallerySheets.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Selector.h"
#include "ui/toolkit/Theme.h"

namespace zavrin::gallery
{
namespace
{

using ui::theme;

// Selects id 2, "Glass Pad", without a notification, so that filling the menu doesn't count as a
// user's choice.
void fillPresetMenu(ui::Selector& selector)
{
    selector.combo.addItem("Warm Keys", 1);
    selector.combo.addItem("Glass Pad", 2);
    selector.combo.addItem("Night Bass", 3);
    selector.combo.setSelectedId(2, juce::dontSendNotification);
}

// The four looks in list and number mode, with and without captions, and disabled; then two open
// lists: a long one that scrolls, and a short one with a mark, badges and an action row.
class SelectorSheet : public juce::Component
{
public:
    SelectorSheet()
    {
        // Comes to 140 + 5 * 200 + 2 * 280 + 40 = 1740 px wide: row names, grid, both list stages
        // and spare room.
        setSize(kLabelWidth + 5 * kCellWidth + 2 * kListStageWidth + 40, 500);
        const std::pair<const char*, std::optional<ui::Selector::Variant>> looks[] = {
            {"Dropdown", ui::Selector::Variant::Dropdown},
            {"LabelledDropdown", ui::Selector::Variant::LabelledDropdown},
            {"Stepper", ui::Selector::Variant::Stepper},
            {"LargeStepper", ui::Selector::Variant::LargeStepper},
        };
        for (int row = 0; row < 4; ++row)
        {
            rowNames.push_back(looks[row].first);
            for (int column = 0; column < 5; ++column)
            {
                auto& selector = add();
                selector.variant = looks[row].second;
                // Columns 2 and 3 are in number mode and the others in list mode; 1 and 3 also get
                // captions, and 4 is a list that is disabled at the end. The column captions in
                // paint() rely on this order.
                const bool number = column == 2 || column == 3;
                if (number)
                {
                    selector.minimum = 20.0;
                    selector.maximum = 300.0;
                    selector.value = 120.0;
                }
                else
                    fillPresetMenu(selector);
                if (column == 1 || column == 3)
                {
                    selector.leadingLabel = number ? "Tempo" : "Preset";
                    selector.trailingLabel = number ? "BPM" : "";
                }
                selector.applyVariant();
                // Cells are inset by 10 px, so the last row starts at 80 + 3 * 56 + 10 = 258. That
                // row is the LargeStepper, which gets 36 px of height in place of 28.
                selector.setBounds(kLabelWidth + column * kCellWidth + 10, kTop + row * kRowHeight + 10,
                                   kCellWidth - 20, row == 3 ? 36 : 28);
                selector.applyVariant();
                if (column == 4)
                    selector.setEnabled(false);
            }
        }

        // A long list that opens below and scrolls, its selection in view.
        const int stageX = kLabelWidth + 5 * kCellWidth + 20;
        auto& longList = add();
        longList.combo.addSectionHeading("Factory");
        const char* factory[] = {"Warm Keys", "Glass Pad", "Night Bass", "Soft Strings", "Pluck Garden",
                                 "Tape Choir", "Velvet Lead", "Dust Organ"};
        // One counter runs through both groups, so ids stay unique in the list: the factory names
        // take 1 to 8 and the user names 9 to 14.
        int id = 1;
        for (const char* name : factory)
            longList.combo.addItem(name, id++);
        // Id 3 is "Night Bass"; inserting a name before it would shift the disabled row to another
        // item.
        longList.combo.setItemEnabled(3, false);
        longList.combo.addSeparator();
        longList.combo.addSectionHeading("User");
        const char* user[] = {"My Sketch", "Late Night", "Rain Study", "Bright Stabs", "Slow Swell", "Old Film"};
        for (const char* name : user)
            longList.combo.addItem(name, id++);
        // Id 12 is the fourth user name, "Bright Stabs", far enough down that the list has to
        // scroll to show it.
        longList.combo.setSelectedId(12, juce::dontSendNotification);
        longList.applyVariant();
        longList.setBounds(stageX, kTop + 10, kListStageWidth - 40, 28);

        // A short list with a mark after some items, badges and an action row.
        auto& shortList = add();
        shortList.leadingLabel = "Bank";
        shortList.combo.addSectionHeading("Chord banks");
        shortList.combo.addItem("Neo Soul", 1);
        shortList.combo.addItem("Film Noir", 2);
        shortList.combo.addItem("Locked Bank", 3);
        shortList.combo.setItemEnabled(3, false);
        shortList.combo.addSeparator();
        shortList.combo.addItem("New Chord Bank", 4);
        shortList.combo.setSelectedId(2, juce::dontSendNotification);
        // Holds item ids, not row positions: 4 is "New Chord Bank", below the separator.
        shortList.actionItemIds = {4};
        // Chooses by item id and returns an empty string for rows without a badge, so the selected
        // "Film Noir" reads "EDITED" and "Locked Bank" has none.
        shortList.rowBadgeText = [](const juce::PopupMenu::Item& item) {
            return item.itemID == 1 ? juce::String("NEW") : item.itemID == 2 ? juce::String("EDITED") : juce::String();
        };
        // Matches on the item's text, unlike the badges, so renaming a bank above without changing
        // it here loses its mark.
        shortList.itemDecorationPainter = [](juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text) {
            if (text == "Neo Soul" || text == "Film Noir")
            {
                g.setColour(theme().accentTeal);
                g.fillEllipse(box.reduced(2.0f));
            }
        };
        shortList.applyVariant();
        shortList.setBounds(stageX + kListStageWidth, kTop + 10, kListStageWidth - 40, 28);

        // Both lists open after their items, selection, badges and bounds are set, so they appear
        // with the finished content. The hovered row is set after that, on the open list.
        longList.combo.showPopup();
        shortList.combo.showPopup();
        // Show the pointer's hover on the first row of the short list beside the keyboard highlight.
        shortList.dropdown.hoveredRow = 1;
    }

    void paint(juce::Graphics& g) override
    {
        const ui::Theme& t = theme();
        g.fillAll(t.windowBackground);
        sheetHeading(g, "Value selector: four looks, and its dropdown list");
        const char* columns[] = {"list", "list, captions", "number", "number, captions", "disabled"};
        for (int column = 0; column < 5; ++column)
            caption(g, columns[column], {kLabelWidth + column * kCellWidth, kTop - 20, kCellWidth, 16},
                  juce::Justification::centred);
        for (size_t row = 0; row < rowNames.size(); ++row)
            caption(g, rowNames[row], {20, kTop + int(row) * kRowHeight + 10, kLabelWidth - 24, 28});
        // The same sum as in the constructor, 140 + 1000 + 20 = 1160; if the two differ, these
        // captions no longer line up with the lists.
        const int stageX = kLabelWidth + 5 * kCellWidth + 20;
        caption(g, "open: headers, separator, disabled item, scrolling", {stageX, kTop - 20, kListStageWidth, 16});
        caption(g, "open: marks, badges, an action row", {stageX + kListStageWidth, kTop - 20, kListStageWidth, 16});
    }

private:
    // The returned reference stays valid as more selectors are added, because the vector holds
    // pointers and growing it doesn't move the selectors. The constructor depends on this: it
    // still uses longList after adding shortList.
    ui::Selector& add()
    {
        selectors.push_back(std::make_unique<ui::Selector>());
        addAndMakeVisible(*selectors.back());
        return *selectors.back();
    }

    static constexpr int kTop = 80;
    static constexpr int kLabelWidth = 140;
    static constexpr int kCellWidth = 200;
    static constexpr int kRowHeight = 56;
    static constexpr int kListStageWidth = 280;
    std::vector<std::unique_ptr<ui::Selector>> selectors;
    // Filled from the table of looks as the grid is built, so paint() names the rows in the order
    // they were made.
    std::vector<juce::String> rowNames;
};

} // namespace

std::unique_ptr<juce::Component> makeSelectorSheet()
{
    return std::make_unique<SelectorSheet>();
}

} // namespace zavrin::gallery
