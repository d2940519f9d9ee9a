#pragma once

#include "engine/phrases/Phrase.h"
#include "engine/core/PhraseRng.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace zavrin
{

// Entries with integer weights for the draws of the phrase tools. A draw takes entry i with
// probability weight / total over the positive weights; a draw without replacement moves the last
// entry into the taken one's place, so the order of later draws depends on earlier ones.
struct WeightedList
{
    static constexpr int kCapacity = kPhraseSteps;

    std::array<int, kCapacity> values{};
    std::array<int, kCapacity> weights{};
    int size = 0;

    void add(int value, int weight) noexcept
    {
        if (size >= kCapacity)
            return;
        values[static_cast<std::size_t>(size)] = value;
        weights[static_cast<std::size_t>(size)] = weight;
        ++size;
    }

    // The index of the drawn entry, or -1 without drawing when no weight is positive.
    int draw(PhraseRng& rng) const noexcept
    {
        std::int64_t total = 0;
        for (int i = 0; i < size; ++i)
            total += std::max(weights[static_cast<std::size_t>(i)], 0);
        if (total == 0)
            return -1;
        std::int64_t r = rng.nextBelow(static_cast<int>(std::min<std::int64_t>(total, INT_MAX)));
        for (int i = 0; i < size; ++i)
        {
            const int w = weights[static_cast<std::size_t>(i)];
            if (w <= 0)
                continue;
            if (w > r)
                return i;
            r -= w;
        }
        return -1;
    }

    // Draws one entry and removes it; -1 when nothing can be drawn.
    int take(PhraseRng& rng) noexcept
    {
        const int index = draw(rng);
        if (index < 0)
            return -1;
        const int value = values[static_cast<std::size_t>(index)];
        values[static_cast<std::size_t>(index)] = values[static_cast<std::size_t>(size - 1)];
        weights[static_cast<std::size_t>(index)] = weights[static_cast<std::size_t>(size - 1)];
        --size;
        return value;
    }
};

} // namespace zavrin
