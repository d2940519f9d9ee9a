#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules of the value selector, kept free of JUCE so that they are tested as tables (and in the
// sanitizer pass): which look it takes, where its parts go, how wide it would like to be, where a
// step lands in its list or range, and how typed text becomes a number. The component measures its
// texts with the embedded font and hands the widths in.

namespace zavrin
{

// Which way a chevron points.
enum class ChevronDirection : std::int32_t
{
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
};

// The four looks of a selector.
enum class SelectorVariant : std::int32_t
{
    Dropdown = 0,         // value text, captions, a down chevron at the right
    LabelledDropdown = 1, // value text, captions, stacked up and down arrows at the right
    Stepper = 2,          // value centred between left and right arrows of 16 px
    LargeStepper = 3,     // the same with 20 px arrows, wider margins and larger text
};

// The explicit look when there is one; otherwise stacked arrows for a number or an ascending list,
// and a plain dropdown for any other list.
SelectorVariant effectiveSelectorVariant(std::optional<SelectorVariant> explicitVariant, int itemCount,
                                         bool ascendingItems);

bool isStepperVariant(SelectorVariant variant);

// A rectangle in whole pixels, in the selector's coordinates; never of negative size.
struct SelectorBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const SelectorBox&) const = default;
};

struct SelectorGeometry
{
    SelectorBox value;
    SelectorBox leadingLabel;
    SelectorBox trailingLabel;
    SelectorBox chevron;
    SelectorBox stepPlusArea;
    SelectorBox stepMinusArea;
    SelectorBox stepPlusIcon;
    SelectorBox stepMinusIcon;
    ChevronDirection stepPlusDirection = ChevronDirection::Up;
    ChevronDirection stepMinusDirection = ChevronDirection::Down;

    bool operator==(const SelectorGeometry&) const = default;
};

// What the geometry depends on besides the size. The caption widths are the measured upper-case
// captions (0 for none); `decorationReserve` is the room kept after the value for an item's mark.
struct SelectorContent
{
    SelectorVariant variant = SelectorVariant::Dropdown;
    int leadingLabelWidth = 0;
    int trailingLabelWidth = 0;
    bool hasItems = false;
    bool hasDecoration = false;
};

// The room after the value text that a list with item marks keeps free; steppers keep none.
int selectorDecorationReserve(const SelectorContent& content);

// Where every part of a selector of width x height goes. Steppers ignore the captions. Sizes of 0 or
// below give empty boxes, never negative ones.
SelectorGeometry computeSelectorGeometry(int width, int height, const SelectorContent& content);

// The width a selector asks for to show its widest item (`widestItemWidth`, measured in the value
// font), its captions and marks; a number field, or any selector that would be narrower, asks for 170.
int selectorPreferredWidth(const SelectorContent& content, int itemCount, int widestItemWidth);

inline constexpr int kSelectorMinimumPreferredWidth = 170;

// Where a list step lands: from `currentIndex` (-1 for nothing selected) walk one item at a time in
// `direction` (+1 or -1) over the items whose flag in `selectable` is set, skipping the others.
// -1 when the walk leaves the list first: there is no wrap-around. A direction of 0 goes nowhere.
int nextSelectableIndex(const std::vector<bool>& selectable, int currentIndex, int direction);

// Two doubles are equal when they differ by at most the smallest normal double, or by at most the
// machine epsilon times the larger magnitude; an infinity or NaN is equal only to itself exactly.
bool approximatelyEqual(double a, double b);

// A number limited to the range: below the minimum it becomes the minimum, otherwise above the
// maximum the maximum. A minimum above the maximum is not an error; the two tests still run in that
// order. Infinities are limited like any value; NaN stays NaN (the caller ignores it).
double limitToRange(double value, double minimum, double maximum);

// Where a new number is worth storing: the candidate limited to the range, or nothing when the result
// is not finite (NaN, or an infinite limit) or is approximately the current value.
std::optional<double> acceptedNumber(double current, double candidate, double minimum, double maximum);

// The longest leading decimal number of a text (an optional sign, digits, an optional point and
// digits, an optional exponent): "12.5.3" reads 12.5, "." and any text without leading digits read 0.
// Digits beyond the range of doubles read as an infinity of their sign (or 0 when too small).
double parseLeadingDecimal(std::string_view text);

// A number shown as a whole number: rounded to the nearest integer, halves away from zero, in plain
// decimal without exponent, with a minus sign only when the rounded value is below 0.
std::string formatWholeNumber(double value);

} // namespace zavrin
