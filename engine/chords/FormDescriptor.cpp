/*
 * Derives musical traits of each catalogue form from its intervals and family, and compares chords
 * by their pitch classes. The traits are computed once into a table that descriptorFor reads by
 * form id. Chords and forms are both reduced to 12-bit masks, one bit per pitch class, so octave,
 * order and doubled notes play no part in a comparison.
 */
#include "engine/chords/FormDescriptor.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordTransforms.h"
#include "engine/chords/ScaleCollection.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace zavrin
{

namespace
{

bool contains(const std::vector<int>& intervals, int interval)
{
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

FormDescriptor describeForm(std::int16_t formId)
{
    const std::vector<int>& intervals = ChordLibrary::prioritizedIntervals(formId);
    const int family = static_cast<int>(ChordLibrary::formFamily(formId));
    // Intervals are matched exactly here, whereas the mask folds octaves. For 0, 4, 7, 14 the
    // ninth flag is set by 14, yet the mask holds bit 2 and the count is 4.
    const auto has = [&](int interval) { return contains(intervals, interval); };

    FormDescriptor d;
    d.pitchClassMask = formIntervalMask(formId);
    d.pitchClassCount = std::popcount(d.pitchClassMask);
    d.seventh = has(10) || has(11);
    d.majorSeventh = has(11);
    d.sixth = has(9);
    d.suspended = (has(2) || has(5)) && !has(3) && !has(4);
    d.ninth = has(14);
    d.eleventh = has(17);
    d.thirteenth = has(21);
    // Needs d.suspended and d.seventh, so those must be set first. A second beside a third counts
    // as an added tone; without a third it makes the form suspended.
    d.addedTone = !d.suspended && !d.seventh && (has(2) || has(14) || has(17) || has(18));
    d.alteredDominant =
        family == 2 && d.seventh && (has(6) || has(8) || has(13) || has(15) || has(18) || has(20));
    d.symmetricFamily = family >= 3 && family <= 5;

    // Suspension is tested before the family, so 0, 5, 7, 10 is suspended even in the dominant
    // family, and a suspended form of two tones is not a fragment.
    if (d.suspended)
        d.category = FormCategory::suspended;
    else if (d.pitchClassCount < 3)
        d.category = FormCategory::fragment;
    else
    {
        switch (family)
        {
        case 0:
            d.category = d.seventh ? FormCategory::majorSeventh : FormCategory::major;
            break;
        case 1:
            if (has(11))
                d.category = FormCategory::minorMajorSeventh;
            else if (has(10))
                d.category = FormCategory::minorSeventh;
            else
                d.category = FormCategory::minor;
            break;
        case 2:
            d.category = FormCategory::dominant;
            break;
        case 3:
            d.category = FormCategory::halfDiminished;
            break;
        case 4:
            d.category = FormCategory::diminished;
            break;
        case 5:
            d.category = FormCategory::augmented;
            break;
        default:
            d.category = FormCategory::major;
            break;
        }
    }
    return d;
}

} // namespace

const std::array<FormDescriptor, kFormDescriptorCount>& formDescriptors()
{
    // Built on the first call, and the language guarantees that concurrent first calls build it
    // only once.
    static const std::array<FormDescriptor, kFormDescriptorCount> table = []
    {
        std::array<FormDescriptor, kFormDescriptorCount> all{};
        // If the catalogue is smaller than the table, the remaining entries keep their default
        // values; forms beyond the table get the empty descriptor from descriptorFor.
        const int described = std::min(ChordLibrary::formCount(), kFormDescriptorCount);
        for (int f = 0; f < described; ++f)
            all[static_cast<std::size_t>(f)] = describeForm(static_cast<std::int16_t>(f));
        return all;
    }();
    return table;
}

const FormDescriptor& descriptorFor(std::int16_t formId)
{
    if (formId < 0 || formId >= kFormDescriptorCount)
        return kEmptyDescriptor;
    return formDescriptors()[static_cast<std::size_t>(formId)];
}

// The category check matters as well as the count: a three-tone form with a seventh, such as 0, 4,
// 10 in the dominant family, is not a plain triad.
bool isPlainTriad(const FormDescriptor& descriptor) noexcept
{
    return descriptor.pitchClassCount == 3 &&
           (descriptor.category == FormCategory::major || descriptor.category == FormCategory::minor ||
            descriptor.category == FormCategory::diminished);
}

std::uint16_t chordPitchClassMask(const Chord& chord) noexcept
{
    // A count read from outside data may exceed the note storage; never read past it.
    const int count = std::min<int>(chord.count, static_cast<int>(chord.notes.size()));
    std::uint16_t mask = 0;
    for (int i = 0; i < count; ++i)
        mask = static_cast<std::uint16_t>(mask |
                                          (1u << wrapPitchClass(chord.notes[static_cast<std::size_t>(i)])));
    return mask;
}

std::uint16_t formIntervalMask(std::int16_t formId)
{
    std::uint16_t mask = 0;
    for (const int interval : ChordLibrary::prioritizedIntervals(formId))
        mask = static_cast<std::uint16_t>(mask | (1u << wrapPitchClass(interval)));
    return mask;
}

// Tells whether the stored root and form really describe the notes. The ranges are checked before
// the chord is rebuilt from them, and inverted or octave-shifted notes still match because only
// pitch classes are compared.
bool hasTrustedChordIdentity(const Chord& chord)
{
    if (chord.count <= 0 || chord.rootPc < 0 || chord.rootPc > 11 || chord.formId < 0 ||
        chord.formId >= ChordLibrary::formCount())
        return false;
    // The rebuild uses the chord's own noRoot and count, since a rootless or shorter voicing may
    // hold fewer pitch classes than the full form.
    const Chord rebuilt = ChordLibrary::makeChord(chord.rootPc, chord.formId, chord.noRoot, chord.count);
    return !isEmptyChord(rebuilt) && chordPitchClassMask(rebuilt) == chordPitchClassMask(chord);
}

// Empty pads are skipped, so a root and form left on a pad without notes do not block that id.
bool workingBankHasExactId(const std::array<Chord, 16>& bank, ChordId id) noexcept
{
    for (const Chord& chord : bank)
        if (!isEmptyChord(chord) && chord.rootPc == id.rootPc && chord.formId == id.formId)
            return true;
    return false;
}

} // namespace zavrin
