#pragma once

// The menu model of the four preset and bank selectors: which documents of a store are listed, under
// which headers, which one is marked as current, and the entries for an unsaved document and for
// creating a new one. The selectors load it into their widget; this part knows no widget.

#include "documents/PerformanceDoc.h"
#include "documents/PresetOwner.h"
#include "documents/SynthPresetDoc.h"
#include "presets/PresetStore.h"

#include <string>
#include <vector>

namespace zavrin
{

// Accepts the documents made in one synth mode: a synth preset by its own flag, a performance by its
// synth preset's.
struct AuthoredInMode
{
    bool simplified = false;

    bool operator()(const SynthPresetDoc& doc) const noexcept { return doc.simplified == simplified; }
    bool operator()(const PerformanceDoc& doc) const noexcept { return doc.synthPreset.data.simplified == simplified; }
};

} // namespace zavrin

namespace zavrin::ui
{

// Accepts every document.
struct ShowEveryPreset
{
    template <typename T>
    bool operator()(const T&) const noexcept
    {
        return true;
    }
};

// One entry of a selector menu. Its item id is its position + 1, whether or not it shows an item.
struct PresetMenuEntry
{
    PresetOwner owner = PresetOwner::user; // user for the unsaved and the create entry
    std::string id;                        // empty for the unsaved and the create entry
    bool isAction = false;                 // only the create entry
    std::string label;                     // an empty label shows no item
    std::string sectionHeader;             // "User", "Global" or empty, shown before the item
    bool separatorBefore = false;          // only the create entry

    bool operator==(const PresetMenuEntry& other) const = default;
};

struct PresetSelectorState
{
    std::vector<PresetMenuEntry> entries; // in display order
    int selectedItemId = 0;               // 0 selects nothing

    // Same selection and the same entries: a selector that shows this state need not be refilled.
    bool operator==(const PresetSelectorState& other) const = default;
};

// Builds the menu of a store. The current document (the family's baseline) is looked up only when
// `lookUp` is set; when it is not listed, or fails the filter, it comes first as an unsaved entry.
// Each section lists the documents that pass the filter, newest first, under its header; the current
// one gets "*" when `modified` and is selected. The create entry, "+ " and `createLabel`, comes last
// after a separator.
template <typename T, typename Filter>
PresetSelectorState buildPresetSelectorState(const PresetStore<T>& store, const std::string& currentName,
                                             const std::string& createLabel, bool modified, bool lookUp,
                                             PresetOwner currentOwner, const std::string& currentId,
                                             const Filter& filter)
{
    PresetSelectorState state;
    const std::string mark = modified ? "*" : "";

    bool listed = false;
    if (lookUp)
        if (const auto found = store.find(currentOwner, currentId))
            listed = filter(*found);

    if (!listed)
    {
        state.entries.push_back({PresetOwner::user, {}, false, currentName + mark, {}, false});
        state.selectedItemId = 1;
    }

    const auto addSection = [&](const std::vector<T>& docs, PresetOwner owner, const char* header) {
        bool first = true;
        for (const T& doc : docs)
        {
            if (!filter(doc))
                continue;
            const bool current = listed && currentOwner == owner && doc.id == currentId;
            state.entries.push_back(
                {owner, doc.id, false, doc.name + (current ? mark : std::string{}), first ? header : "", false});
            first = false;
            if (current)
                state.selectedItemId = static_cast<int>(state.entries.size());
        }
    };
    addSection(store.userDocs, PresetOwner::user, "User");
    addSection(store.globalDocs, PresetOwner::global, "Global");

    state.entries.push_back({PresetOwner::user, {}, true, "+ " + createLabel, {}, true});
    return state;
}

// What a preset row does after its menu was rebuilt: whether the new menu goes into the selector,
// and how its Save, Delete and Save As buttons show.
struct PresetRowUpdate
{
    bool pushMenu = false;         // replace the selector's items and selection
    bool saveVisible = false;      // only for a changed document of the user's own
    bool deleteVisible = false;    // only for a document of the user's own
    bool saveAsEmphasised = false; // while the live content differs from the document
};

// The rule every preset row shares. A forced refresh always pushes. Otherwise the push is skipped
// while the selector shows a pick not yet handled (a non-zero item other than the one last pushed:
// the stepper reports its steps later) and when the new menu equals the one last pushed. `ownDocument`
// is a listed document of the user's own, neither unsaved nor global.
PresetRowUpdate decidePresetRow(const PresetSelectorState& fresh, const PresetSelectorState& applied, int shownItemId,
                                bool force, bool modified, bool ownDocument);

} // namespace zavrin::ui
