/*
 * Pins the texts that five enumerations are written as, by feeding raw 32-bit numbers to each
 * conversion function. One test walks every number from 0 up through a table of expected texts and
 * then tries numbers outside it; the other ties named enumerators to their texts, so reordering an
 * enumeration shows up even when the texts stay in place.
 */
#include "online/registries/AnalyticsVocabulary.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace zavrin
{
namespace
{

TEST(AnalyticsVocabulary, EnumerationsWriteTheirTextsAndNothingOutsideThem)
{
    using TextOf = std::string_view (*)(std::int32_t) noexcept;
    struct Case
    {
        const char* name;
        TextOf textOf;
        // The position in this list is the number the text belongs to: "drag" at index 2 must come
        // from interactionKindText(2).
        std::vector<std::string_view> texts;
    };
    const Case cases[] = {
        {"interaction kind",
         interactionKindText,
         {"press", "toggle", "drag", "select", "commit", "pad_press"}},
        {"input origin", inputOriginText, {"mouse", "keyboard", "midi"}},
        {"open reason", openReasonText, {"first_launch", "header_help", "restored_prompt", "user_action"}},
        {"exit kind", exitKindText, {"next", "back", "close", "escape", "scrim", "complete"}},
        {"surface kind", surfaceKindText, {"help_step", "modal"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::size_t value = 0; value < c.texts.size(); ++value)
            EXPECT_EQ(c.textOf(static_cast<std::int32_t>(value)), c.texts[value]);
        // The list's size is the first number past the end, 3 for the input origins; the two
        // extremes would expose an index check that misses negative or huge values.
        for (const std::int32_t outside : {static_cast<std::int32_t>(c.texts.size()), -1, INT_MIN, INT_MAX})
            EXPECT_EQ(c.textOf(outside), "");
    }
}

TEST(AnalyticsVocabulary, NamedValuesMatchTheirStoredNumbers)
{
    EXPECT_EQ(interactionKindText(static_cast<std::int32_t>(InteractionKind::PadPress)), "pad_press");
    EXPECT_EQ(inputOriginText(static_cast<std::int32_t>(ui::InputOrigin::Midi)), "midi");
    EXPECT_EQ(openReasonText(static_cast<std::int32_t>(OpenReason::RestoredPrompt)), "restored_prompt");
    EXPECT_EQ(exitKindText(static_cast<std::int32_t>(ExitKind::Scrim)), "scrim");
    EXPECT_EQ(surfaceKindText(static_cast<std::int32_t>(SurfaceKind::Modal)), "modal");
}

} // namespace
} // namespace zavrin
