/*
 * Turns the numbers of the small enumerations into texts, with one constant array per enumeration
 * and one shared bounds-checked lookup.
 */
#include "online/registries/AnalyticsVocabulary.h"

#include <array>
#include <cstddef>

namespace zavrin
{
namespace
{

// The position is the enumeration's number, so kind 5 gives "pad_press". The texts must stay in
// numeric order without gaps, and a new enumerator needs a larger array size as well.
constexpr std::array<std::string_view, 6> kInteractionKindTexts = {"press",  "toggle", "drag",
                                                                   "select", "commit", "pad_press"};
constexpr std::array<std::string_view, 3> kInputOriginTexts = {"mouse", "keyboard", "midi"};
constexpr std::array<std::string_view, 4> kOpenReasonTexts = {"first_launch", "header_help",
                                                              "restored_prompt", "user_action"};
constexpr std::array<std::string_view, 6> kExitKindTexts = {"next",   "back",  "close",
                                                            "escape", "scrim", "complete"};
constexpr std::array<std::string_view, 2> kSurfaceKindTexts = {"help_step", "modal"};

// N is deduced from the array, so the limit follows its size.
template <std::size_t N>
std::string_view textAt(const std::array<std::string_view, N>& texts, std::int32_t value) noexcept
{
    // Negative numbers turn into huge unsigned ones and fall outside with the rest.
    const auto index = static_cast<std::uint32_t>(value);
    // Kind 6 lies outside the six kind texts and gives an empty view. Its data pointer is null, so
    // go by its size.
    return index < N ? texts[index] : std::string_view{};
}

} // namespace

std::string_view interactionKindText(std::int32_t kind) noexcept
{
    return textAt(kInteractionKindTexts, kind);
}

std::string_view inputOriginText(std::int32_t origin) noexcept
{
    return textAt(kInputOriginTexts, origin);
}

std::string_view openReasonText(std::int32_t reason) noexcept
{
    return textAt(kOpenReasonTexts, reason);
}

std::string_view exitKindText(std::int32_t kind) noexcept
{
    return textAt(kExitKindTexts, kind);
}

std::string_view surfaceKindText(std::int32_t kind) noexcept
{
    return textAt(kSurfaceKindTexts, kind);
}

} // namespace zavrin
