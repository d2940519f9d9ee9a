/*
 * Three random draws fix a tonic, a flavour and a colour level, and from these each selected pad
 * gets one chord. Pads are walked in ascending order and take the slots of a fixed plan in turn,
 * so a pad's degree depends on how many selected pads precede it, not on its own number. For each
 * slot the form search runs first within the scale and then, if that finds nothing, over the whole
 * catalogue. Each chord is stored in a working palette at once, because later searches reject
 * whatever is already there.
 */
#include "engine/chords/EmptyBankPalette.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordTransforms.h"
#include "engine/chords/FormDescriptor.h"
#include "engine/chords/ScaleCollection.h"

#include <algorithm>
#include <array>

namespace zavrin
{

namespace
{

// The enumerator order picks the row of kFlavourDegrees, so both must be reordered together.
enum class PaletteFlavour
{
    major,
    minor,
    dorian,
    mixolydian,
};

struct PaletteSlot
{
    std::int32_t degree = 0; // semitones above the tonic
    bool dominantOnly = false;
    bool majorOnly = false;
    std::int32_t requiredSlot = -1; // used only when that earlier slot produced a chord
};

constexpr int kSlotCount = 16;

// The degrees that differ between the flavours: the chord on the relative degree (slots 2 and
// 9) and the two remaining degrees of the key (slots 5 and 6).
constexpr std::array<std::array<int, 3>, 4> kFlavourDegrees = {{
    {9, 4, 11}, // major
    {3, 8, 10}, // minor
    {3, 9, 10}, // dorian
    {9, 4, 10}, // mixolydian
}};

// Slots 7 to 11 repeat the degrees of slots 0 to 4. They still get different chords, since
// chooseForm refuses a root and form already in the palette.
std::array<PaletteSlot, kSlotCount> slotPlan(PaletteFlavour flavour)
{
    const auto& own = kFlavourDegrees[static_cast<std::size_t>(flavour)];
    const std::array<int, 12> degrees = {0, 7, own[0], 5, 2, own[1], own[2], 0, 7, own[0], 5, 2};
    std::array<PaletteSlot, kSlotCount> plan{};
    for (std::size_t i = 0; i < degrees.size(); ++i)
        plan[i].degree = degrees[i];
    // Colour: the flat seventh degree, a secondary dominant on the second degree, and the major
    // chord and the dominant a semitone above the tonic.
    plan[12] = {10, false, false, 0};
    // Each requiredSlot is lower than the slot's own index, so its outcome is already known when
    // the generator reads it.
    plan[13] = {2, true, false, 1};
    plan[14] = {1, false, true, 0};
    plan[15] = {1, true, false, 0};
    return plan;
}

// The tonic of the major scale with the same notes as the flavour's scale. A minor has tonic 9,
// and 9 + 3 wraps to 0, so it is tested against C major.
int referenceTonic(PaletteFlavour flavour, int tonic)
{
    switch (flavour)
    {
    case PaletteFlavour::minor:
        return wrapPitchClass(tonic + 3);
    case PaletteFlavour::dorian:
        return wrapPitchClass(tonic + 10);
    case PaletteFlavour::mixolydian:
        return wrapPitchClass(tonic + 5);
    case PaletteFlavour::major:
        break;
    }
    return wrapPitchClass(tonic);
}

bool colourQualifies(const FormDescriptor& d, int colourLevel)
{
    switch (colourLevel)
    {
    case 0:
        return isPlainTriad(d);
    case 1:
        return d.seventh;
    default:
        return d.suspended || d.addedTone;
    }
}

// The rank only steers the fallback choice in chooseForm; a form that qualifies for the colour
// level wins whatever its rank.
int rankOf(const FormDescriptor& d, int colourLevel)
{
    // Plain palettes keep suspended chords, fragments and augmented chords back.
    if (colourLevel == 0 && (d.suspended || d.pitchClassCount < 3 || d.category == FormCategory::augmented))
        return 1;
    return 0;
}

// Catches chords that differ in root and form but sound the same tones, such as C6 and Am7, which
// both hold C, E, G and A.
bool sharesPitchClassesWithAny(const std::array<Chord, 16>& bank, std::uint16_t mask)
{
    for (const Chord& chord : bank)
        if (!isEmptyChord(chord) && chordPitchClassMask(chord) == mask)
            return true;
    return false;
}

// The form chosen for one slot in one pass, or -1.
short chooseForm(const std::array<Chord, 16>& bank, const PaletteSlot& slot, int root, int reference,
                 int colourLevel, bool diatonicOnly)
{
    short best = -1;
    int bestRank = 0;
    short colourPick = -1;
    for (short f = 0; f < ChordLibrary::formCount(); ++f)
    {
        const FormDescriptor& d = descriptorFor(f);
        if (diatonicOnly)
        {
            // The bit tested is the root's distance above the reference tonic. In D dorian the
            // reference is 0, so the chord on A tests bit 9.
            const std::uint16_t positions = positionsWithinMask(formIntervalMask(f), kDiatonicTemplate);
            if ((positions & (1u << wrapPitchClass(root - reference))) == 0)
                continue;
        }
        if (slot.dominantOnly && d.category != FormCategory::dominant)
            continue;
        // This comparison depends on the order in which FormCategory is declared: categories after
        // majorSeventh are rejected.
        if (slot.majorOnly && d.category > FormCategory::majorSeventh)
            continue;
        if (workingBankHasExactId(bank, ChordId{static_cast<std::int8_t>(root), f}))
            continue;
        if (sharesPitchClassesWithAny(bank, chordPitchClassMask(ChordLibrary::makeChord(root, f))))
            continue;

        const int rank = rankOf(d, colourLevel);
        // The strict comparison keeps the lowest form id among equal ranks, so the catalogue order
        // settles ties.
        if (best < 0 || rank < bestRank)
        {
            best = f;
            bestRank = rank;
        }
        if (colourPick < 0 && colourQualifies(d, colourLevel))
            colourPick = f;
    }
    // At colour level 0 a dominant-only slot never has a colour pick, because isPlainTriad
    // excludes the dominant category, and so it takes the best-ranked form.
    return colourPick >= 0 ? colourPick : best;
}

} // namespace

std::vector<std::pair<int, Chord>> generateEmptyBankPalette(const PadSelection<16>& selection, PhraseRng& rng)
{
    // The order of the draws matters: swapping them would give another palette for the same
    // generator state.
    const int tonic = rng.nextBelow(12);
    const int flavourDraw = rng.nextBelow(100);
    const int colourDraw = rng.nextBelow(100);
    const PaletteFlavour flavour = flavourDraw < 45   ? PaletteFlavour::major
                                   : flavourDraw < 75 ? PaletteFlavour::minor
                                   : flavourDraw < 90 ? PaletteFlavour::dorian
                                                      : PaletteFlavour::mixolydian;
    const int colourLevel = colourDraw < 50 ? 0 : colourDraw < 75 ? 1 : 2;
    const int reference = referenceTonic(flavour, tonic);
    const std::array<PaletteSlot, kSlotCount> plan = slotPlan(flavour);

    std::vector<std::pair<int, Chord>> pairs;
    // The count only sizes the reservation, and a negative one would turn into a huge size without
    // the clamp. The selected flags decide which pads are filled.
    pairs.reserve(static_cast<std::size_t>(std::clamp(selection.count, 0, 16)));
    std::array<Chord, 16> palette{};
    std::array<bool, kSlotCount> filled{};
    int slotIndex = 0;
    for (int pad = 0; pad < 16; ++pad)
    {
        if (!selection.selected[static_cast<std::size_t>(pad)])
            continue;
        // The slot is used up even if no chord comes of it, so the following pads keep their
        // planned degrees.
        const int s = slotIndex++;
        if (s >= kSlotCount)
            continue;
        const PaletteSlot& slot = plan[static_cast<std::size_t>(s)];
        if (slot.requiredSlot >= 0 && !filled[static_cast<std::size_t>(slot.requiredSlot)])
            continue;

        const int root = wrapPitchClass(tonic + slot.degree);
        short form = chooseForm(palette, slot, root, reference, colourLevel, true);
        if (form < 0)
            form = chooseForm(palette, slot, root, reference, colourLevel, false);
        if (form < 0)
            continue;

        Chord chord = ChordLibrary::makeChord(root, form);
        carryPadFields(chord, Chord{});
        // The palette is indexed by pad but filled by slot: with pads 3 and 7 selected, slot 1
        // lands in palette[7] and filled[1].
        palette[static_cast<std::size_t>(pad)] = chord;
        filled[static_cast<std::size_t>(s)] = true;
        pairs.emplace_back(pad, chord);
    }
    return pairs;
}

} // namespace zavrin
