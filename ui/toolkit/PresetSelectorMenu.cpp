/*
 * Rebuilds a selector's combo box and its list of action ids from a menu model, turning the
 * model's UTF-8 text into JUCE strings.
 */
#include "ui/toolkit/PresetSelectorMenu.h"

#include "ui/toolkit/Selector.h"

namespace zavrin::ui
{
namespace
{

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace

void applyPresetSelectorState(Selector& selector, const PresetSelectorState& state)
{
    selector.combo.clear(juce::dontSendNotification);
    selector.actionItemIds.clear();
    for (std::size_t i = 0; i < state.entries.size(); ++i)
    {
        const PresetMenuEntry& entry = state.entries[i];
        // The id comes from the entry's position, so an entry without a label still uses one up:
        // with labels only at positions 0 and 2, the items get ids 1 and 3.
        const int itemId = static_cast<int>(i) + 1;
        if (entry.separatorBefore)
            selector.combo.addSeparator();
        if (!entry.sectionHeader.empty())
            selector.combo.addSectionHeading(fromUtf8(entry.sectionHeader));
        if (!entry.label.empty())
            selector.combo.addItem(fromUtf8(entry.label), itemId);
        if (entry.isAction)
            selector.actionItemIds.push_back(itemId);
    }
    // Must follow the loop, since the combo can only select an id it already holds.
    selector.combo.setSelectedId(state.selectedItemId, juce::dontSendNotification);
}

} // namespace zavrin::ui
