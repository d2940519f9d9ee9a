/*
 * Looks up the fixed dialog texts of a document kind in a table whose row order is the target
 * numbering, so moving a row changes what a target means.
 */
#include "ui/main/rules/DocumentKindTexts.h"

#include <array>

namespace zavrin::ui
{

namespace
{

constexpr std::array<DocumentKindTexts, 4> kDocumentKindTexts{{
    {"Synth Preset", "Save Synth Preset", "Could not save Synth Preset. Please try again."},
    {"Chord Bank", "Save Chord Bank", "Could not save Chord Bank. Please try again."},
    {"Phrase Bank", "Save Phrase Bank", "Could not save Phrase Bank. Please try again."},
    {"Performance", "Save Performance", "Could not save Performance. Please try again."},
}};

} // namespace

bool documentKindTexts(int target, DocumentKindTexts& texts) noexcept
{
    // Tested before the cast below, which would turn a negative target into a huge index.
    if (target < 0 || target >= static_cast<int>(kDocumentKindTexts.size()))
        return false;
    texts = kDocumentKindTexts[static_cast<std::size_t>(target)];
    return true;
}

} // namespace zavrin::ui
