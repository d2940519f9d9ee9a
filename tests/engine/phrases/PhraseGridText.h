#pragma once

// Phrases written as text for tests: one string per row, one character per step. '.' is an off
// cell, 'X' a note of one step, and a hex digit 2..f a note of that many steps.

#include "engine/phrases/Phrase.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace zavrin::test
{

inline Phrase phraseFromGrid(std::initializer_list<const char*> rows,
                             const std::array<std::uint8_t, kPhraseSteps>& velocities)
{
    Phrase phrase;
    std::size_t r = 0;
    for (const char* row : rows)
    {
        const std::string text(row);
        for (std::size_t s = 0; s < text.size() && s < static_cast<std::size_t>(kPhraseSteps); ++s)
        {
            const char c = text[s];
            if (c == '.')
                continue;
            phrase.rows[r][s].on = true;
            phrase.rows[r][s].dur =
                c == 'X' ? 1 : static_cast<std::uint8_t>(std::stoi(std::string(1, c), nullptr, 16));
        }
        ++r;
    }
    phrase.velocities = velocities;
    return phrase;
}

inline std::vector<std::string> gridOf(const Phrase& phrase, int rowCount = kPhraseRows)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<std::string> rows;
    for (int r = 0; r < rowCount; ++r)
    {
        std::string text;
        for (const PhraseCell& cell : phrase.rows[static_cast<std::size_t>(r)])
        {
            if (!cell.on)
                text += '.';
            else if (cell.dur == 1)
                text += 'X';
            else
                text += cell.dur < 16 ? kHex[cell.dur] : '?';
        }
        rows.push_back(text);
    }
    return rows;
}

} // namespace zavrin::test
