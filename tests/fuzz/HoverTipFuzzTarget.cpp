// Fuzzes the hover-tip markup parser and the tip layout with any bytes, and checks what must hold
// for every text: escaped text parses back to itself, no word byte is lost or invented by the
// layout, and lines only ever go down.

#include "ui/toolkit/rules/HoverTipMarkup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

bool isTipWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Fixed widths that differ by weight, so style boundaries move the line breaks.
float measure(std::string_view text, const zavrin::HoverTipRun& style)
{
    return static_cast<float>(text.size()) * (style.weight >= 600 ? 8.0f : 7.0f);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto runs = zavrin::parseHoverTipMarkup(input);
    std::string runText;
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        check(!runs[i].text.empty());
        check(i == 0 || !zavrin::sameHoverTipStyle(runs[i - 1], runs[i]));
        runText += runs[i].text;
    }
    check(runText.size() <= input.size());

    const float maxWidth = size % 2 == 0 ? 180.0f : 240.0f;
    const auto layout = zavrin::layoutHoverTip(runs, maxWidth, measure);
    std::string wordBytes;
    for (const char c : runText)
        if (!isTipWhitespace(c))
            wordBytes += c;
    std::string segmentBytes;
    int previousLine = 0;
    for (const auto& segment : layout.segments)
    {
        check(segment.line >= previousLine && segment.line < layout.lineCount);
        check(segment.style.text.empty() && !segment.text.empty());
        check(segment.x + segment.width <= layout.width);
        previousLine = segment.line;
        for (const char c : segment.text)
            if (c != ' ')
                segmentBytes += c;
    }
    check(segmentBytes == wordBytes);
    check(layout.heightInLines >= static_cast<float>(layout.lineCount));

    const auto escapedRuns = zavrin::parseHoverTipMarkup(zavrin::escapeHoverTipMarkup(input));
    check(input.empty() ? escapedRuns.empty() : (escapedRuns.size() == 1 && escapedRuns[0].text == input));
    return 0;
}
