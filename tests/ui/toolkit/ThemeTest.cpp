/*
 * Guards the theme's memory layout, its colour values and the colours derived from it. The stored
 * members are read as raw 32-bit words by their number, so a member added, dropped or moved shows
 * up even when the names still compile. Further tests tie the named members, the colour ramps and
 * the dialog constants to the same theme object, and check how a highlight colour gets its darker
 * partner.
 */
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zavrin::ui
{
namespace
{

// The hundred members as stored, read in declaration order after the name.
std::uint32_t memberBits(const Theme& t, int index)
{
    // Every member after the name takes 4 bytes, so number 12 starts 48 bytes after the string.
    // memcpy reads a colour or a float as plain bits without breaking the aliasing rules.
    std::uint32_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&t) + sizeof(juce::String) + 4 * index, 4);
    return bits;
}

std::uint32_t floatBits(float value)
{
    // Lets the float members share one table with the colours, compared bit for bit.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(Theme, HundredMembersInOrderEveryOneWritten)
{
    const Theme& t = theme();
    EXPECT_EQ(t.name, "Dark");
    // Each call returns the same object, which the address comparisons further down depend on.
    EXPECT_EQ(&t, &theme());

    struct Spot
    {
        int index;
        std::uint32_t bits;
    };
    // The picks include the first and last member and both sides of the float block, 45 | 46 and
    // 49 | 50, so a shift by one place is noticed.
    const Spot spots[] = {
        {0, 0xFF0D0D0C},  {1, 0xA61A1A19},  {12, 0x14F3F2F2}, {18, 0xFFFFA933},  {19, 0xFFCC7600},
        {20, 0xFFFFF4E5}, {30, 0xFF1A0F00}, {31, 0xFF5DD5BB}, {43, 0xFF051411},  {44, 0xFFDC2626},
        {45, 0xFFD6455F}, {46, floatBits(2.0f)}, {47, floatBits(3.0f)}, {48, floatBits(5.0f)},
        {49, floatBits(9.0f)}, {50, 0xFF4F4D4A}, {55, 0xFFFFFFFF}, {65, 0xFFE6E6E5}, {79, 0xFF8CFF3A},
        {80, 0xFFFFFF38}, {83, 0xFF696763}, {98, 0xFF5AC8FA}, {99, 0xFFF3F2F2},
    };
    for (const Spot& spot : spots)
        EXPECT_EQ(memberBits(t, spot.index), spot.bits) << "member " << spot.index;

    // Every colour has some alpha, so a member left at zero would show here.
    for (int index = 0; index < 100; ++index)
    {
        // Numbers 46 to 49 are floats, whose top byte is not an alpha.
        if (index < 46 || index > 49)
        {
            EXPECT_NE(memberBits(t, index) >> 24, 0u) << "member " << index;
        }
    }

    // Named members sit where their numbers say.
    EXPECT_EQ(t.hairline.getARGB(), memberBits(t, 12));
    EXPECT_EQ(t.stepHighlight.getARGB(), memberBits(t, 98));
    EXPECT_EQ(t.padFillAlt.getARGB(), memberBits(t, 83));
}

TEST(Theme, RampsHoldTheAccentsAtFourAndSix)
{
    const Theme& t = theme();
    EXPECT_EQ(t.amberScale[4], t.accentAmber);
    EXPECT_EQ(t.amberScale[6], t.accentAmberDeep);
    EXPECT_EQ(t.tealScale[4], t.accentTeal);
    EXPECT_EQ(t.tealScale[6], t.accentTealDeep);
    EXPECT_EQ(t.tealScale[0].getARGB(), 0xFFEBFAF6u);
}

TEST(Theme, DialogColoursAreTheThemesOwnMembers)
{
    const Theme& t = theme();
    // Compares addresses, not values: the dialog constants have to be references to the theme's
    // members, and a copy of the same colour would fail.
    const std::pair<const juce::Colour*, const juce::Colour*> bindings[] = {
        {&modal::kScrim, &t.scrim},
        {&modal::kCardFill, &t.cardFill},
        {&modal::kCardBorder, &t.border},
        {&modal::kTitleText, &t.textTertiary},
        {&modal::kPrimaryText, &t.textPrimary},
        {&modal::kDescriptionText, &t.textSecondary},
        {&modal::kHintText, &t.textMuted},
        {&modal::kDivider, &t.divider},
    };
    for (const auto& [constant, member] : bindings)
        EXPECT_EQ(constant, member);
    EXPECT_EQ(modal::kScrim.getARGB(), 0xCC0D0D0Cu);
}

TEST(Theme, DeepPartnerOfHighlightColours)
{
    struct Case
    {
        const char* name;
        std::uint32_t colour;
        std::uint32_t deep;
    };
    // Outside the accents, saturation grows by a quarter up to 1 and brightness falls to 80 %. The
    // step highlight has saturation 0.64 and a top channel of 250: 0.64 × 1.25 = 0.8, 250 × 0.8 =
    // 200 (0xC8), and the lowest channel is 200 × 0.2 = 40 (0x28). Greys have no saturation to
    // raise and only darken, 128 to 102. The teal accent doesn't follow this rule: 80 % of 213
    // would be 170, but its partner has 162.
    const Case cases[] = {
        {"amber accent", 0xFFFFA933, 0xFFCC7600},
        {"teal accent", 0xFF5DD5BB, 0xFF2AA288},
        // The accent at another alpha is not the accent: saturated to 1, then 80 % brightness.
        {"half-transparent amber", 0x80FFA933, 0x80CC7600},
        {"transparent black", 0x40000000, 0x40000000},
        {"black", 0xFF000000, 0xFF000000},
        {"white", 0xFFFFFFFF, 0xFFCCCCCC},
        {"grey", 0xFF808080, 0xFF666666},
        {"blue", 0xFF0000FF, 0xFF0000CC},
        {"step highlight", 0xFF5AC8FA, 0xFF2896C8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::Colour deep = highlightDeepFor(juce::Colour(static_cast<juce::uint32>(c.colour)));
        const juce::Colour expected(static_cast<juce::uint32>(c.deep));
        // Alpha passes through unchanged, while the channels may be off by one from rounding on
        // the way through hue and brightness.
        EXPECT_EQ(deep.getAlpha(), expected.getAlpha());
        EXPECT_NEAR(deep.getRed(), expected.getRed(), 1);
        EXPECT_NEAR(deep.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR(deep.getBlue(), expected.getBlue(), 1);
    }
    // The accents give their partners bit for bit.
    EXPECT_EQ(highlightDeepFor(theme().accentAmber).getARGB(), 0xFFCC7600u);
    EXPECT_EQ(highlightDeepFor(theme().accentTeal).getARGB(), 0xFF2AA288u);
}

} // namespace
} // namespace zavrin::ui
