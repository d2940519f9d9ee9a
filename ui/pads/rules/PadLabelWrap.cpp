/*
 * Breaks a label greedily: a word joins the current line while the joined text still measures
 * within the width, otherwise that line is stored and the word starts the next one.
 */
#include "ui/pads/rules/PadLabelWrap.h"

#include <algorithm>

namespace zavrin
{
namespace
{

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool isBlank(std::string_view word)
{
    return std::all_of(word.begin(), word.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// Drops the last UTF-8 code point (its lead byte and any continuation bytes).
void dropLastCodePoint(std::string& text)
{
    while (!text.empty())
    {
        // The tested byte is already removed, so the lead byte goes too: for C3 A9, A9 is a
        // continuation byte and the loop goes on, then C3 ends it.
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0u) != 0x80u)
            return;
    }
}

} // namespace

PadLabelWrap wrapPadLabel(std::string_view label, float width, const PadLabelMeasure& measure)
{
    PadLabelWrap out;
    std::string current;
    std::size_t start = 0;
    while (start <= label.size() && !out.truncated)
    {
        const std::size_t end = std::min(label.find(' ', start), label.size());
        const std::string_view word = label.substr(start, end - start);
        // After the last word this moves past label.size(), which ends the loop.
        start = end + 1;
        if (isBlank(word))
            continue;
        if (current.empty())
        {
            current.assign(word);
            continue;
        }
        std::string candidate = current;
        candidate.append(" ").append(word);
        if (measure(candidate) <= width)
        {
            current = std::move(candidate);
            continue;
        }
        out.lines.push_back(std::move(current));
        current.assign(word);
        // A word is already waiting for a third line here, so text is certain to be lost.
        if (out.lines.size() == 2)
            out.truncated = true;
    }
    if (out.truncated)
    {
        std::string& last = out.lines.back();
        // If even the ellipsis alone is too wide, the loop stops at an empty line and the ellipsis
        // is still appended.
        while (!last.empty() && measure(last + std::string(kEllipsis)) > width)
            dropLastCodePoint(last);
        last.append(kEllipsis);
    }
    else if (!current.empty())
    {
        out.lines.push_back(std::move(current));
    }
    return out;
}

} // namespace zavrin
