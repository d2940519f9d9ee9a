#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

// How a pad's label fits its text box: at most two lines, filled word by word. A label that needs a
// third line keeps two, the second ending in "…", and is then shown whole in the pad's hover tip.
struct PadLabelWrap
{
    std::vector<std::string> lines; // UTF-8, at most two
    bool truncated = false;         // words were dropped: the pad shows its whole label as a tip
};

// The width of a UTF-8 text in the label's font.
using PadLabelMeasure = std::function<float(std::string_view)>;

// Wraps a UTF-8 label into a box `width` px wide. Words are split at single spaces; empty and
// whitespace-only words are dropped. The first word of a line is never measured (a word too long for
// the box stays whole on its line, for the painter to shorten). When words are dropped, the second
// line loses code points from its end until it fits with "…" appended.
PadLabelWrap wrapPadLabel(std::string_view label, float width, const PadLabelMeasure& measure);

} // namespace zavrin
