/*
 * Holds the phrase editor's decisions as functions of their arguments, without widgets. Loop menu
 * ids are one-based, while the loop runs from a zero-based start to an exclusive end, and the item
 * functions convert between the two. Merging relies on the row and lane mapping of the step grid,
 * so it keeps the lanes the grid draws. The layout hands out widths from left to right and shrinks
 * rectangles to nothing when space runs out.
 */
#include "ui/pads/rules/PhraseEditorRules.h"

#include "ui/pads/rules/StepGridGeometry.h"

#include <algorithm>
#include <cstring>

namespace zavrin
{

int clampedPhrasePad(int pad) noexcept { return std::clamp(pad, 0, kPhraseBankSize - 1); }

std::string phraseEditorCaption(const Phrase& phrase, int pad)
{
    // The bounded length keeps the read inside the array when the name fills it without a NUL.
    const std::size_t length = ::strnlen(phrase.name.data(), phrase.name.size());
    if (length > 0)
        return std::string(phrase.name.data(), length);
    return "P" + std::to_string(clampedPhrasePad(pad) + 1);
}

bool loopStartItemEnabled(int itemId, int loopEnd) noexcept { return itemId - 1 < loopEnd; }
bool loopEndItemEnabled(int itemId, int loopStart) noexcept { return itemId > loopStart; }
// An item beyond the end is pulled back to leave one step: item 9 with loopEnd 4 gives start 3.
int loopStartForItem(int itemId, int loopEnd) noexcept { return std::min(itemId, loopEnd) - 1; }
int loopEndForItem(int itemId, int loopStart) noexcept { return std::max(itemId, loopStart + 1); }

Phrase mergeEditorPhrase(const Phrase& edited, const Phrase& engine, int polyphony) noexcept
{
    Phrase merged = edited;
    merged.name = engine.name;
    merged.velocityDefaultProfile = engine.velocityDefaultProfile;
    const int rows = shownRowCount(polyphony);
    // With polyphony 2 the shown lanes are 3 and 2; the other lanes are copied from the engine.
    for (int lane = 0; lane < kPhraseRows; ++lane)
        if (rowForLane(lane, rows) < 0)
            merged.rows[std::size_t(lane)] = engine.rows[std::size_t(lane)];
    return merged;
}

namespace ui
{
namespace
{
// Lays rectangles out left to right within [x, limit), each clipped to what is left.
struct Row
{
    int x;
    int limit;
    int y;
    int height;

    EditorRect take(int width)
    {
        // The inner max keeps the upper bound from going below zero, which std::clamp requires.
        const int w = std::clamp(width, 0, std::max(0, limit - x));
        const EditorRect r{x, y, w, height};
        x += w;
        return r;
    }
    void skip(int width) { x = std::min(limit, x + std::max(0, width)); }
};
} // namespace

PhraseEditorLayout layoutPhraseEditor(int width, int height, int loopWidth, int captionWidth) noexcept
{
    const int w = std::max(0, width);
    const int h = std::max(0, height);
    PhraseEditorLayout out;
    const int toolbar = std::min(h, 28);

    Row tabs{0, w, 0, toolbar};
    out.phraseTab = tabs.take(104);
    tabs.skip(10);
    out.velocityTab = tabs.take(114);
    tabs.skip(10);
    out.strumTab = tabs.take(100);

    // The loop and the three menus against the right edge, 28 high and centred on a lower row.
    const int blockWidth = std::min(w - tabs.x, std::max(0, loopWidth) + 300);
    // The 300 added to loopWidth is three gaps of 10 and three menus of 90. The tabs are served
    // first: at width 250 they use it all and the block gets zero width.
    const int blockX = w - blockWidth;
    Row block{blockX, w, (toolbar - 28) / 2, 28};
    out.loopToggle = block.take(loopWidth);
    block.skip(10);
    out.gridSelector = block.take(90);
    block.skip(10);
    out.startSelector = block.take(90);
    block.skip(10);
    out.endSelector = block.take(90);

    Row middle{tabs.x, blockX, 0, toolbar};
    middle.skip(10);
    out.editingCaption = middle.take(captionWidth + 2);
    out.phraseName = middle.take(blockX - middle.x);

    const int gap = std::min(h - toolbar, 20);
    out.stepGrid = {0, toolbar + gap, w, h - toolbar - gap};
    return out;
}

} // namespace ui

} // namespace zavrin
