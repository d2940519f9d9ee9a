#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The platform-free side of hover tips: the small markup language tip texts are written in, the
// metrics of the two tip sizes, where a tip goes beside its control, and how its text wraps into
// lines. Nothing here keeps state, and every function accepts any bytes at all: pad labels typed by
// the player reach tips (escaped), so a hostile or broken text must never crash or stall a tip.

namespace zavrin
{

// One styled run of text, entities already decoded.
struct HoverTipRun
{
    std::string text;
    std::int32_t weight = 400; // 400 regular, 500 medium, 600 semibold, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool title = false; // the run belongs to the tip's title line
};

// Two runs share a style when weight and all four flags are equal; their texts do not matter.
bool sameHoverTipStyle(const HoverTipRun& a, const HoverTipRun& b);

// The size class of a tip.
enum class HoverTipSize : std::int32_t
{
    Compact = 0,
    Standard = 1,
};

// The metrics of a size class.
struct HoverTipSizeSpec
{
    std::int32_t insetX = 0;
    std::int32_t insetY = 0;
    float fontPt = 0.0f;
    std::int32_t cornerStyle = 0; // 1: the theme's larger corner radius, else the smaller one
    std::int32_t maxTextWidth = 0;
    float lineHeightFactor = 1.0f;
    std::int32_t anchorGap = 0;
};

// Where a tip goes relative to its anchor.
enum class HoverTipSide : std::int32_t
{
    Left = 0,
    Above = 1,
    Right = 2,
    Below = 3,
};

// Whole pixels in the area's own coordinates, origin at its top-left corner.
struct HoverTipPlacementInput
{
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
    std::int32_t anchorWidth = 0;
    std::int32_t anchorHeight = 0;
    std::int32_t areaWidth = 0;
    std::int32_t areaHeight = 0;
    std::int32_t tipWidth = 0;
    std::int32_t tipHeight = 0;
    std::int32_t gap = 0;
    std::int32_t margin = 0;
    HoverTipSide side = HoverTipSide::Below;
};

struct HoverTipPosition
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct HoverTipPlacement
{
    HoverTipPosition position; // the card's top-left corner
    HoverTipSide side = HoverTipSide::Below; // the side actually used
};

// One run of equal style on one line.
struct HoverTipSegment
{
    std::string text;  // spaces between words included
    HoverTipRun style; // its own text is always empty
    float x = 0.0f;    // left edge from the start of the line
    float width = 0.0f;
    std::int32_t line = 0;
    float lineOffset = 0.0f; // vertical position in lines; half a line more below a title
};

struct HoverTipLayout
{
    std::vector<HoverTipSegment> segments; // in reading order
    std::int32_t lineCount = 0;
    float heightInLines = 0.0f;
    float width = 0.0f;
};

// The width in pixels of a text drawn in a run's style (the run's own text is not looked at).
using HoverTipMeasure = std::function<float(std::string_view, const HoverTipRun&)>;

// Turns tip markup into styled runs. Never fails: anything that is not a recognised tag or entity
// stays literal text.
std::vector<HoverTipRun> parseHoverTipMarkup(std::string_view markup);

// Makes plain text safe to embed in tip markup ("&", "<" and ">" become entities).
std::string escapeHoverTipMarkup(std::string_view text);

HoverTipSizeSpec hoverTipSizeSpec(HoverTipSize size);

// Puts a tip beside its anchor, on the preferred side unless only the opposite side has room.
HoverTipPlacement computeHoverTipPlacement(const HoverTipPlacementInput& input);

// Wraps runs into positioned line segments no wider than maxWidth, never breaking a word.
HoverTipLayout layoutHoverTip(const std::vector<HoverTipRun>& runs, float maxWidth, const HoverTipMeasure& measure);

} // namespace zavrin
