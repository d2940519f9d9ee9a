#pragma once

// The names a save dialog checks a new name against: every listed document of one kind, the user's
// first and then the factory's, each list in store order. Documents a filter refuses (a synth preset
// or performance of the other synth mode) are left out, since they are not offered either.

#include "presets/PresetNames.h"
#include "presets/PresetSelectorState.h"
#include "presets/PresetStore.h"

#include <type_traits>
#include <vector>

namespace zavrin::ui
{

namespace detail
{
// The filter of a name list: the synth-mode filter takes the mode, the others take nothing.
template <typename Filter>
Filter makeNameListFilter(bool simplified)
{
    if constexpr (std::is_same_v<Filter, AuthoredInMode>)
        return AuthoredInMode{simplified};
    else
    {
        (void)simplified;
        return Filter{};
    }
}
} // namespace detail

// `simplified` is the engine's synth mode; only the AuthoredInMode lists read it.
template <typename Doc, typename Filter>
std::vector<PresetNameRef> collectPresetNames(const PresetStore<Doc>& store, bool simplified = false)
{
    const Filter accepts = detail::makeNameListFilter<Filter>(simplified);
    std::vector<PresetNameRef> names;
    names.reserve(store.userDocs.size() + store.globalDocs.size());
    const auto add = [&](const std::vector<Doc>& docs, PresetOwner owner) {
        for (const Doc& doc : docs)
            if (accepts(doc))
                names.push_back({owner, doc.id, doc.name, 0});
    };
    add(store.userDocs, PresetOwner::user);
    add(store.globalDocs, PresetOwner::global);
    return names;
}

} // namespace zavrin::ui
