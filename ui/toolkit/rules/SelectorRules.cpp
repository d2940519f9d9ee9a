/*
 * Computes a selector's look, part boxes and preferred width, and handles the numbers and list
 * indexes it steps through. The variant feeds both the layout and the width calculation, which use
 * matching margins, so a change to one set of offsets needs the same change in the other. On the
 * number side, a candidate is first limited to its range and then compared with the current value.
 * The functions share no state, and each result depends on the arguments alone.
 */
#include "ui/toolkit/rules/SelectorRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace zavrin
{
namespace
{

SelectorBox box(int x, int y, int width, int height)
{
    // Only the size is clamped; x or y can still be negative when the selector is narrower than
    // its fixed parts.
    return {x, y, std::max(0, width), std::max(0, height)};
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

SelectorVariant effectiveSelectorVariant(std::optional<SelectorVariant> explicitVariant, int itemCount,
                                         bool ascendingItems)
{
    if (explicitVariant)
        return *explicitVariant;
    if (itemCount <= 0 || ascendingItems)
        return SelectorVariant::LabelledDropdown;
    return SelectorVariant::Dropdown;
}

bool isStepperVariant(SelectorVariant variant)
{
    return variant == SelectorVariant::Stepper || variant == SelectorVariant::LargeStepper;
}

int selectorDecorationReserve(const SelectorContent& content)
{
    // Used by both the layout and the preferred width, so the 18 pixels added there are the ones
    // taken off the value box here.
    return content.hasItems && content.hasDecoration && !isStepperVariant(content.variant) ? 18 : 0;
}

SelectorGeometry computeSelectorGeometry(int width, int height, const SelectorContent& content)
{
    const int w = std::max(0, width);
    const int h = std::max(0, height);
    SelectorGeometry geometry;

    if (isStepperVariant(content.variant))
    {
        const bool large = content.variant == SelectorVariant::LargeStepper;
        const int s = large ? 20 : 16;
        const int m = large ? 8 : 0;
        geometry.stepPlusDirection = ChevronDirection::Left;
        geometry.stepMinusDirection = ChevronDirection::Right;
        geometry.stepPlusArea = box(0, 0, s + 8, h);
        geometry.stepMinusArea = box(w - (s + 8), 0, s + 8, h);
        geometry.stepPlusIcon = box(8, (h - s) / 2, s, s);
        geometry.stepMinusIcon = box(w - (s + 8), (h - s) / 2, s, s);
        // The value starts past the 8 px edge, the arrow and the margin, mirrored on the right. A
        // Stepper 100 wide has x0 = 24 and a value box 52 wide; a LargeStepper has x0 = 36.
        const int x0 = s + m + 8;
        geometry.value = box(x0, 0, w - 2 * x0, h);
        return geometry;
    }

    const int leadW = std::max(0, content.leadingLabelWidth);
    const int trailW = std::max(0, content.trailingLabelWidth);
    const int reserve = selectorDecorationReserve(content);
    geometry.stepPlusDirection = ChevronDirection::Up;
    geometry.stepMinusDirection = ChevronDirection::Down;

    if (content.variant == SelectorVariant::LabelledDropdown)
    {
        geometry.stepPlusArea = box(w - 24, 0, 24, h / 2);
        // The lower half takes the odd pixel, so the two areas meet without a gap: a height of 25
        // splits into 12 and 13.
        geometry.stepMinusArea = box(w - 24, h / 2, 24, h - h / 2);
        geometry.stepPlusIcon = box(w - 21, h / 2 - 10, 10, 10);
        geometry.stepMinusIcon = box(w - 21, h / 2, 10, 10);
    }
    else
    {
        geometry.chevron = box(w - 24, (h - 16) / 2, 16, 16);
    }

    int x = 8;
    if (leadW > 0)
    {
        geometry.leadingLabel = box(8, 0, leadW, h);
        x = leadW + 16;
    }
    int right = w - 32;
    if (trailW > 0)
    {
        geometry.trailingLabel = box(w - 32 - trailW, 0, trailW, h);
        right = w - trailW - 40;
    }
    // With captions of 30 and 20, a reserve of 18 and a width of 224, x is 46 and right is 164,
    // leaving 100 for the value.
    geometry.value = box(x, 0, right - reserve - x, h);
    return geometry;
}

int selectorPreferredWidth(const SelectorContent& content, int itemCount, int widestItemWidth)
{
    if (itemCount <= 0)
        return kSelectorMinimumPreferredWidth;
    const int widest = std::max(0, widestItemWidth);
    int width = 0;
    if (content.variant == SelectorVariant::Stepper)
        width = widest + 48;
    else if (content.variant == SelectorVariant::LargeStepper)
        width = widest + 72;
    else
    {
        // The 40 is the 8 px left margin plus the 32 px kept at the right; each caption adds its
        // own width and an 8 px gap.
        width = widest + 40;
        if (content.leadingLabelWidth > 0)
            width += content.leadingLabelWidth + 8;
        if (content.trailingLabelWidth > 0)
            width += content.trailingLabelWidth + 8;
        width += selectorDecorationReserve(content);
    }
    return std::max(kSelectorMinimumPreferredWidth, width);
}

int nextSelectableIndex(const std::vector<bool>& selectable, int currentIndex, int direction)
{
    const auto count = static_cast<std::int64_t>(selectable.size());
    if (direction == 0)
        return -1;
    // At most one pass over the list: every round moves, so the walk always ends.
    std::int64_t i = currentIndex;
    for (std::int64_t round = 0; round < count; ++round)
    {
        // The 64-bit index cannot overflow when an int direction is added. Starting from -1, a
        // step of +1 tests item 0 first, while -1 leaves the list at once.
        i += direction;
        if (i < 0 || i >= count)
            return -1;
        if (selectable[static_cast<std::size_t>(i)])
            return static_cast<int>(i);
    }
    return -1;
}

bool approximatelyEqual(double a, double b)
{
    // Subtracting equal infinities would give NaN, so non-finite values are compared directly; NaN
    // then differs even from itself.
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const double difference = std::abs(a - b);
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

double limitToRange(double value, double minimum, double maximum)
{
    // With a minimum of 10 and a maximum of 5, 7 becomes 10 but 12 becomes 5. NaN fails both tests
    // and passes through.
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

std::optional<double> acceptedNumber(double current, double candidate, double minimum, double maximum)
{
    const double limited = limitToRange(candidate, minimum, maximum);
    // The limited value is compared, not the candidate: at a maximum of 10, stepping from 10 to 12
    // yields nothing to store.
    if (!std::isfinite(limited) || approximatelyEqual(limited, current))
        return std::nullopt;
    return limited;
}

double parseLeadingDecimal(std::string_view text)
{
    std::size_t pos = 0;
    bool negative = false;
    // The sign is taken off here because from_chars rejects a leading plus; it is applied again at
    // the end.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const std::size_t numberStart = pos;

    // The significant digits' decimal position: how many digits precede the point once leading
    // zeros are dropped, or minus the zeros after the point before the first other digit.
    std::int64_t magnitude = 0;
    bool seenNonZero = false;
    std::size_t digits = 0;
    while (pos < text.size() && isDigit(text[pos]))
    {
        seenNonZero = seenNonZero || text[pos] != '0';
        if (seenNonZero)
            ++magnitude;
        ++digits;
        ++pos;
    }
    if (pos < text.size() && text[pos] == '.')
    {
        ++pos;
        while (pos < text.size() && isDigit(text[pos]))
        {
            // The first non-zero digit ends the count without changing it, so "0.005" gives -2,
            // while "0012.5" got 2 from its whole part.
            if (!seenNonZero && text[pos] != '0')
                seenNonZero = true;
            else if (!seenNonZero)
                --magnitude;
            ++digits;
            ++pos;
        }
    }
    if (digits == 0)
        return 0.0;
    std::size_t numberEnd = pos;

    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))
    {
        std::size_t e = pos + 1;
        bool negativeExponent = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            negativeExponent = text[e++] == '-';
        // An exponent counts only if it has a digit; otherwise numberEnd stays after the mantissa
        // and "2e+" reads 2.
        if (e < text.size() && isDigit(text[e]))
        {
            while (e < text.size() && isDigit(text[e]))
            {
                // The cap keeps a long run of exponent digits from overflowing, and is applied
                // after every digit.
                exponent = std::min<std::int64_t>(exponent * 10 + (text[e] - '0'), 1'000'000'000);
                ++e;
            }
            if (negativeExponent)
                exponent = -exponent;
            numberEnd = e;
        }
    }

    double result = 0.0;
    const auto [end, error] = std::from_chars(text.data() + numberStart, text.data() + numberEnd, result);
    // from_chars reports overflow and underflow with the same error and leaves result untouched,
    // so the decimal position decides: "1e400" gives 1 + 400 and becomes infinity, "0.001e-400"
    // gives -2 - 400 and becomes 0.
    if (error == std::errc::result_out_of_range)
        result = seenNonZero && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc() || end != text.data() + numberEnd)
        result = 0.0;
    return negative ? -result : result;
}

std::string formatWholeNumber(double value)
{
    // Adding 0 turns a rounded -0 into 0, so no lone minus sign shows.
    const double rounded = std::round(value) + 0.0;
    // The largest double has 309 digits before the point, so it fits with a sign and the
    // terminator.
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    if (length <= 0)
        return "0";
    return std::string(buffer, static_cast<std::size_t>(std::min<int>(length, int(sizeof buffer) - 1)));
}

} // namespace zavrin
