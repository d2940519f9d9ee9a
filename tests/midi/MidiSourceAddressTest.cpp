/*
 * Checks how midiSourceSlot turns a kind, channel and number into a table index, and that
 * isValidMidiSource agrees on which addresses have one. One test goes through the borders by hand,
 * the other through every valid address.
 */
#include "midi/MidiSourceAddress.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>

namespace zavrin
{
namespace
{

// Takes the kind as an int so that cases can use values such as 5 or -1; anything other than 0
// lands in the note half.
MidiSourceAddress source(int kind, int channel, int number)
{
    return {static_cast<MidiSourceKind>(kind), channel, number};
}

TEST(MidiSourceSlot, MapsEverySourceOfAMessageIntoTheTable)
{
    struct Case
    {
        const char* name;
        MidiSourceAddress source;
        std::optional<std::size_t> slot;
    };
    // Channels count from 1 and take 128 slots each, so control change 5 on channel 2 is (2 - 1) *
    // 128 + 5 = 133. The INT_MIN rows catch a check that subtracts before it compares, which would
    // overflow.
    const Case cases[] = {
        {"first control change", source(0, 1, 0), 0u},
        {"last control change", source(0, 16, 127), 2047u},
        {"control change on channel 2", source(0, 2, 5), 133u},
        {"first note", source(1, 1, 0), 2048u},
        {"last note", source(1, 16, 127), 4095u},
        {"any non-zero kind is a note", source(5, 16, 127), 4095u},
        {"negative kind is a note", source(-1, 1, 0), 2048u},
        {"channel 0 means any channel, not a slot", source(0, 0, 0), std::nullopt},
        {"channel 17", source(1, 17, 0), std::nullopt},
        {"negative channel", source(0, -1, 5), std::nullopt},
        {"lowest channel", source(0, INT_MIN, 5), std::nullopt},
        {"number 128", source(0, 1, 128), std::nullopt},
        {"negative number", source(1, 16, -1), std::nullopt},
        {"lowest number", source(1, 16, INT_MIN), std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(midiSourceSlot(c.source), c.slot);
        EXPECT_EQ(isValidMidiSource(c.source), c.slot.has_value());
    }
}

TEST(MidiSourceSlot, GivesEachSourceItsOwnSlot)
{
    std::array<int, kMidiSourceSlotCount> uses{};
    for (int kind = 0; kind < 2; ++kind)
        for (int channel = 1; channel <= kMidiChannelCount; ++channel)
            for (int number = 0; number < kMidiNumberCount; ++number)
            {
                const auto slot = midiSourceSlot(source(kind, channel, number));
                ASSERT_TRUE(slot.has_value());
                // An assertion that ends the test, because the next line uses the slot as an array
                // index.
                ASSERT_LT(*slot, kMidiSourceSlotCount);
                ++uses[*slot];
            }
    // With 2 * 16 * 128 = 4096 addresses, a count of 1 everywhere means no slot is shared and none
    // is left unused.
    for (int n : uses)
        EXPECT_EQ(n, 1);
}

} // namespace
} // namespace zavrin
