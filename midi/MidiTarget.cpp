/*
 * Builds MIDI targets and converts them to and from a single id text. The factories set only the
 * fields their type uses, which keeps comparison of all fields meaningful. toId writes a prefix
 * for pads and actions and the bare name for a parameter; fromId tests the same prefixes in turn
 * and takes other non-empty text as a parameter name. Unusable pad numbers and unknown action ids
 * give a none target.
 */
#include "midi/MidiTarget.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace zavrin
{

namespace
{

constexpr std::string_view kChordPadPrefix = "chordPad:";
constexpr std::string_view kPhrasePadPrefix = "phrasePad:";
constexpr std::string_view kActionPrefix = "action:";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal integer the lenient way the standard conversion does: leading white space, an
// optional sign, then digits up to the first non-digit; whatever follows is ignored. Empty when no
// digit is found or the value does not fit 32 bits.
std::optional<std::int32_t> readLeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    std::int64_t value = 0;
    // One above the 32-bit maximum, so that the digits of -2147483648 pass the loop; the range
    // check at the end refuses the same digits without a minus.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    {
        value = value * 10 + (text[i] - '0');
        // Testing after each digit keeps the 64-bit value from overflowing however long the text
        // is: it never gets past 21474836489.
        if (value > kLimit)
            return std::nullopt;
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

MidiTarget padFromText(std::string_view rest, MidiTargetType type)
{
    const std::optional<std::int32_t> index = readLeadingInt(rest);
    // "chordPad:12abc" gives pad 12, while "chordPad:-1" and "chordPad:" give none. No upper bound
    // is applied.
    if (!index || *index < 0)
        return {};
    return type == MidiTargetType::chordPad ? MidiTarget::chordPad(*index) : MidiTarget::phrasePad(*index);
}

} // namespace

bool isKnownMidiActionId(const std::string& id)
{
    return std::find(kMidiActionIds.begin(), kMidiActionIds.end(), std::string_view(id)) !=
           kMidiActionIds.end();
}

MidiTarget MidiTarget::parameter(std::string id)
{
    MidiTarget t;
    t.type = MidiTargetType::parameter;
    t.paramId = std::move(id);
    return t;
}

MidiTarget MidiTarget::chordPad(std::int32_t index)
{
    MidiTarget t;
    t.type = MidiTargetType::chordPad;
    t.pad = index;
    return t;
}

MidiTarget MidiTarget::phrasePad(std::int32_t index)
{
    MidiTarget t;
    t.type = MidiTargetType::phrasePad;
    t.pad = index;
    return t;
}

MidiTarget MidiTarget::action(std::string id)
{
    MidiTarget t;
    t.type = MidiTargetType::action;
    t.actionId = std::move(id);
    return t;
}

std::string MidiTarget::toId() const
{
    switch (type)
    {
    case MidiTargetType::parameter:
        return paramId;
    case MidiTargetType::chordPad:
        return std::string(kChordPadPrefix) + std::to_string(pad);
    case MidiTargetType::phrasePad:
        return std::string(kPhrasePadPrefix) + std::to_string(pad);
    case MidiTargetType::action:
        return std::string(kActionPrefix) + actionId;
    case MidiTargetType::none:
        break;
    }
    return {};
}

MidiTarget MidiTarget::fromId(const std::string& id)
{
    const std::string_view text(id);
    if (text.empty())
        return {};
    if (text.starts_with(kChordPadPrefix))
        return padFromText(text.substr(kChordPadPrefix.size()), MidiTargetType::chordPad);
    if (text.starts_with(kPhrasePadPrefix))
        return padFromText(text.substr(kPhrasePadPrefix.size()), MidiTargetType::phrasePad);
    if (text.starts_with(kActionPrefix))
    {
        std::string rest(text.substr(kActionPrefix.size()));
        // The match is exact, so unlike a pad number the id allows no blanks before it and no text
        // after it.
        if (!isKnownMidiActionId(rest))
            return {};
        return action(std::move(rest));
    }
    // The name is not checked: "octave.up" without its prefix becomes a parameter of that name,
    // not an action.
    return parameter(id);
}

} // namespace zavrin
