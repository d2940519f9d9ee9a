/*
 * Turns each filled pad into a weighted evidence record and scores scale collections, keys and
 * harmonic roles from those records. analyzeBank builds the records and merges trusted ones that
 * share a root, which must happen before scoring because both scorers skip merged records. Each
 * scorer fills a table of rows by tonic, ranks its positive cells and keeps the ones close enough
 * to the best. The form shares are counted from the bank itself, so weights and merging do not
 * touch them. Results that find no evidence keep their default values.
 */
#include "engine/chords/BankAnalysis.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordTransforms.h"
#include "engine/chords/FormDescriptor.h"

#include <algorithm>
#include <bit>

namespace zavrin
{

namespace
{

constexpr int kPadCount = 16;
constexpr std::int32_t kFullWeight = 10000;
constexpr std::int32_t kSelectedWeight = 3500;

// What one filled pad contributes to the scores. A trusted record holds its form's intervals and
// real root; an untrusted one has root 0, so its shape is an absolute pitch-class mask and the
// same root arithmetic works for both.
struct PadEvidence
{
    std::uint16_t shape = 0; // relative to `root`
    std::int32_t root = 0;
    std::int16_t formId = -1;
    bool trusted = false;
    bool colour = false;
    std::int32_t weight = 0;
    // Set when another trusted record with the same root stands in for this one. The record stays
    // in the array, so every scoring loop has to test the flag.
    bool merged = false;
};

struct TonalScoreEntry
{
    std::uint8_t code = 0; // a ScaleCollection or a TonalMode, depending on the list
    std::int32_t tonic = 0;
    std::int64_t score = 0;
};

// A collection's weight against the others, in 1/10000. Its row number in kCollectionPriors
// becomes the `code` of its score entries.
struct CollectionPrior
{
    ScaleCollection collection;
    std::uint16_t prior;
    bool symmetric;
};

// How readily each collection is believed: the diatonic one most, the symmetric ones only on
// evidence of colour chords or of more than one root.
constexpr std::array<CollectionPrior, kScaleCollectionCount> kCollectionPriors = {{
    {ScaleCollection::Diatonic, 10000, false},
    {ScaleCollection::MelodicMinor, 7000, false},
    {ScaleCollection::HarmonicMinor, 7000, false},
    {ScaleCollection::HarmonicMajor, 7000, false},
    {ScaleCollection::Octatonic, 3000, true},
    {ScaleCollection::WholeTone, 3000, true},
    {ScaleCollection::Hexatonic, 3000, true},
}};

// Modes are rows of a seven-row ScoreTable, so kAllModes must not grow past seven entries without
// widening the tables.
constexpr int kModeCount = static_cast<int>(kAllModes.size());
// Room for every cell of a table, so ranking cannot overflow even when all 84 are positive.
constexpr int kMaxEntries = 7 * 12;

using ScoreTable = std::array<std::array<std::int64_t, 12>, 7>;

// How strongly a chord on each degree of a key speaks for that key.
std::int64_t degreeWeight(int degree, bool majorLike, FormCategory category) noexcept
{
    // Weights are in 1/10000 of the pad's weight: a full-weight tonic chord adds 500, one on the
    // second degree 150. The third and ninth semitones swap values between major-like and
    // minor-like keys, since the relative key's chord sits on a different one in each.
    switch (degree)
    {
    case 0:
        return 500;
    case 2:
        return 150;
    case 3:
        return majorLike ? 90 : 220;
    case 5:
        return 250;
    // The fifth degree speaks strongly only when its chord is of a major, major seventh or
    // dominant kind; otherwise it gets 150.
    case 7:
        return (category == FormCategory::major || category == FormCategory::majorSeventh ||
                category == FormCategory::dominant)
                   ? 350
                   : 150;
    case 9:
        return majorLike ? 220 : 90;
    case 10:
        return 140;
    case 11:
        return (category == FormCategory::halfDiminished || category == FormCategory::diminished) ? 300 : 90;
    default:
        return 90;
    }
}

// Orders by score, then row, then tonic. No two entries share both row and tonic, so the order is
// total and the unstable std::sort still gives the same ranking each time.
bool entryBefore(const TonalScoreEntry& a, const TonalScoreEntry& b) noexcept
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.code != b.code)
        return a.code < b.code;
    return a.tonic < b.tonic;
}

// The positive cells of a table in row, then tonic order, sorted best first; returns their number.
int rankedEntries(const ScoreTable& scores, const std::array<std::array<bool, 12>, 7>* allowed,
                  std::array<TonalScoreEntry, kMaxEntries>& entries)
{
    int n = 0;
    for (int row = 0; row < 7; ++row)
        for (int t = 0; t < 12; ++t)
        {
            const std::int64_t score = scores[static_cast<std::size_t>(row)][static_cast<std::size_t>(t)];
            // Dropping zero cells means that the best entry, if there is one, is positive and can
            // be used as a divisor.
            if (score <= 0)
                continue;
            if (allowed != nullptr && !(*allowed)[static_cast<std::size_t>(row)][static_cast<std::size_t>(t)])
                continue;
            entries[static_cast<std::size_t>(n++)] = {static_cast<std::uint8_t>(row), t, score};
        }
    std::sort(entries.data(), entries.data() + n, entryBefore);
    return n;
}

// Needs `best` above zero and no smaller than `score`, which keeps the result within 0..10000 and
// inside 16 bits. The division truncates: 2 against 3 gives 6666.
std::uint16_t relativeScore(std::int64_t score, std::int64_t best) noexcept
{
    return static_cast<std::uint16_t>(score * 10000 / best);
}

// `total` must not be zero; callers check that first. 3 of 7 gives 4285.
std::uint16_t shareOf(std::int64_t count, std::int64_t total) noexcept
{
    return static_cast<std::uint16_t>(count * 10000 / total);
}

// Adds each record to every collection and tonic that can hold its shape, then keeps the
// strongest. Untrusted records count here, because only their notes matter.
void scoreCollections(const std::array<PadEvidence, kPadCount>& evidence, int evidenceCount,
                      BankAnalysis& result)
{
    bool colour = false;
    std::uint16_t roots = 0;
    for (int i = 0; i < evidenceCount; ++i)
    {
        const PadEvidence& e = evidence[static_cast<std::size_t>(i)];
        if (e.merged)
            continue;
        colour = colour || e.colour;
        // An untrusted record's root is a placeholder, so it must not count as a second root.
        if (e.trusted && e.root >= 0 && e.root <= 11)
            roots = static_cast<std::uint16_t>(roots | (1u << e.root));
    }
    // Two plain chords on C and G set two root bits and admit the symmetric collections; a single
    // plain chord on C does not.
    const bool symmetricAdmitted = colour || std::popcount(roots) >= 2;

    ScoreTable scores{};
    for (std::size_t row = 0; row < kCollectionPriors.size(); ++row)
    {
        const CollectionPrior& prior = kCollectionPriors[row];
        if (prior.symmetric && !symmetricAdmitted)
            continue;
        for (int i = 0; i < evidenceCount; ++i)
        {
            const PadEvidence& e = evidence[static_cast<std::size_t>(i)];
            if (e.merged)
                continue;
            const std::uint16_t positions = compatiblePositions(e.shape, prior.collection);
            if (positions == 0)
                continue;
            // Chords with more pitch classes say more. A four-note shape at full weight adds 4 x
            // 7000 = 28000 to a melodic minor cell; on a selected pad among unselected ones it
            // adds 4 x 2450 = 9800.
            const std::int64_t contribution = static_cast<std::int64_t>(std::popcount(e.shape)) *
                                              (static_cast<std::int64_t>(e.weight) * prior.prior / 10000);
            // Bit p means the shape fits with its root p semitones above the tonic, so the tonic
            // is root minus p. A root of 2 at position 7 gives -5, which wraps to 7. One chord can
            // add to several tonics.
            for (int p = 0; p < 12; ++p)
                if ((positions & (1u << p)) != 0)
                    scores[row][static_cast<std::size_t>(wrapPitchClass(e.root - p))] += contribution;
        }
    }

    std::array<TonalScoreEntry, kMaxEntries> entries{};
    const int n = rankedEntries(scores, nullptr, entries);
    if (n == 0)
        return;
    const std::int64_t best = entries[0].score;
    int taken = 0;
    // Keeps entries with at least 60% of the best score, compared by cross-multiplying to avoid
    // rounding. The list is sorted, so the first one below the limit ends it.
    while (taken < n && taken < static_cast<int>(result.collections.size()) &&
           10 * entries[static_cast<std::size_t>(taken)].score >= 6 * best)
    {
        const TonalScoreEntry& e = entries[static_cast<std::size_t>(taken)];
        // The code is a row of the priors table, so the collection is read back from there.
        result.collections[static_cast<std::size_t>(taken)] = {kCollectionPriors[e.code].collection,
                                                               static_cast<std::int8_t>(e.tonic),
                                                               relativeScore(e.score, best)};
        ++taken;
    }
    result.collectionCount = taken;
}

// Scores every mode and tonic in two passes: the first decides which keys have support at all, the
// second sums the chords that fit them. The kept keys then vote on the harmonic roles.
void scoreKeys(const std::array<PadEvidence, kPadCount>& evidence, int evidenceCount, BankAnalysis& result)
{
    const auto fits = [](const PadEvidence& e, TonalMode mode, int tonic)
    { return fitsMode(e.shape, e.root, mode, tonic); };
    // Degree weights need a real root and form, so untrusted records are left out as well as
    // merged ones.
    const auto counts = [](const PadEvidence& e) { return e.trusted && !e.merged; };

    std::array<std::array<bool, 12>, 7> supported{};
    for (int m = 0; m < kModeCount; ++m)
    {
        const TonalMode mode = kAllModes[static_cast<std::size_t>(m)];
        for (int t = 0; t < 12; ++t)
        {
            // A colour mode needs a chord that uses its characteristic note, one that its plain
            // neighbour (natural minor or major on the same tonic) cannot hold.
            bool support = false;
            // One supporting chord is enough. It only opens the key; the second pass then adds all
            // chords that fit, including those that gave no support themselves.
            for (int i = 0; i < evidenceCount && !support; ++i)
            {
                const PadEvidence& e = evidence[static_cast<std::size_t>(i)];
                if (!counts(e) || !fits(e, mode, t))
                    continue;
                switch (mode)
                {
                case TonalMode::HarmonicMinor:
                case TonalMode::MelodicMinor:
                    support = !fits(e, TonalMode::Minor, t);
                    break;
                case TonalMode::HarmonicMajor:
                    support = !fits(e, TonalMode::Major, t);
                    break;
                default:
                    support = true;
                    break;
                }
            }
            supported[static_cast<std::size_t>(m)][static_cast<std::size_t>(t)] = support;
        }
    }

    ScoreTable scores{};
    for (int m = 0; m < kModeCount; ++m)
    {
        const TonalMode mode = kAllModes[static_cast<std::size_t>(m)];
        for (int t = 0; t < 12; ++t)
        {
            if (!supported[static_cast<std::size_t>(m)][static_cast<std::size_t>(t)])
                continue;
            std::int64_t sum = 0;
            for (int i = 0; i < evidenceCount; ++i)
            {
                const PadEvidence& e = evidence[static_cast<std::size_t>(i)];
                if (!counts(e) || !fits(e, mode, t))
                    continue;
                // Multiplied before dividing, so little is lost to truncation. A weight of 3500 on
                // the tonic gives 3500 x 500 / 10000 = 175.
                sum += static_cast<std::int64_t>(e.weight) *
                       degreeWeight(wrapPitchClass(e.root - t), isMajorLikeMode(mode),
                                    descriptorFor(e.formId).category) /
                       10000;
            }
            scores[static_cast<std::size_t>(m)][static_cast<std::size_t>(t)] = sum;
        }
    }

    // A dominant chord also speaks for the key it resolves to, even when it does not fit that key.
    for (int i = 0; i < evidenceCount; ++i)
    {
        const PadEvidence& e = evidence[static_cast<std::size_t>(i)];
        if (!counts(e) || descriptorFor(e.formId).category != FormCategory::dominant)
            continue;
        // The resolution lies a fourth up: a dominant on G is 7 + 5 = 12, which wraps to 0, so C
        // major and C minor both gain.
        const auto t = static_cast<std::size_t>(wrapPitchClass(e.root + 5));
        // 120 for a full-weight pad and 42 for one weighted 3500, well below what a tonic chord
        // adds.
        const std::int64_t bonus = static_cast<std::int64_t>(e.weight) * 120 / 10000;
        for (const TonalMode mode : {TonalMode::Major, TonalMode::Minor})
        {
            // Support is switched on too, or the ranking would filter out a key that has only this
            // bonus. The row here is the enum value, while the loops above use the position in
            // kAllModes, so the two orders must agree.
            supported[static_cast<std::size_t>(mode)][t] = true;
            scores[static_cast<std::size_t>(mode)][t] += bonus;
        }
    }

    std::array<TonalScoreEntry, kMaxEntries> entries{};
    const int n = rankedEntries(scores, &supported, entries);
    // With no key, the confidence and role weights stay zero along with the candidate count.
    if (n == 0)
        return;
    const std::int64_t best = entries[0].score;
    std::int64_t keptSum = 0;
    int taken = 0;
    // Keys need at least 55% of the best score: with a best of 1000, a 550 is kept and a 549 is
    // not.
    while (taken < n && taken < static_cast<int>(result.candidates.size()) &&
           100 * entries[static_cast<std::size_t>(taken)].score >= 55 * best)
    {
        const TonalScoreEntry& e = entries[static_cast<std::size_t>(taken)];
        result.candidates[static_cast<std::size_t>(taken)] = {
            static_cast<std::int8_t>(e.tonic), static_cast<TonalMode>(e.code), relativeScore(e.score, best)};
        keptSum += e.score;
        ++taken;
    }
    result.candidateCount = taken;
    // A lone key gives 10000, two equal ones 5000 each way, so a low value means the bank is
    // ambiguous.
    result.keyConfidence = relativeScore(best, keptSum);

    // Every kept key assigns roles to the chords that fit it, in proportion to its relative score.
    // One chord can therefore feed different roles under different keys. The Outside entry stays
    // zero, since chords that do not fit are skipped.
    std::array<std::int64_t, kHarmonicRoleCount> roleSums{};
    for (int k = 0; k < taken; ++k)
    {
        const TonalCandidate& key = result.candidates[static_cast<std::size_t>(k)];
        const bool majorLike = isMajorLikeMode(key.mode);
        for (int i = 0; i < evidenceCount; ++i)
        {
            const PadEvidence& e = evidence[static_cast<std::size_t>(i)];
            if (!counts(e) || !fits(e, key.mode, key.tonic))
                continue;
            const int degree = wrapPitchClass(e.root - key.tonic);
            // A full-weight chord under a key scored 6000 counts 6000; as that key's tonic it adds
            // 6000 x 500 / 10000 = 300.
            const std::int64_t weighted = static_cast<std::int64_t>(e.weight) * key.score / 10000;
            roleSums[static_cast<std::size_t>(roleOfDegree(degree, majorLike))] +=
                weighted * degreeWeight(degree, majorLike, descriptorFor(e.formId).category) / 10000;
        }
    }
    const std::int64_t largest = *std::max_element(roleSums.begin(), roleSums.end());
    // The largest sum is the divisor, so when all sums are zero the weights keep their zero
    // defaults.
    if (largest > 0)
        for (std::size_t r = 0; r < roleSums.size(); ++r)
            result.roleWeights[r] = relativeScore(roleSums[r], largest);
}

// Shares of the kinds of forms among the bank's distinct trusted chords (one per pitch-class set),
// whatever the selection.
void countForms(const std::array<Chord, 16>& bank, BankAnalysis& result)
{
    std::array<std::uint16_t, kPadCount> seen{};
    std::int64_t distinct = 0;
    std::int64_t triads = 0, sevenths = 0, extended = 0, suspended = 0, added = 0, sixths = 0;
    std::int64_t majorSevenths = 0, altered = 0, symmetric = 0, tertian = 0, minor = 0;
    for (const Chord& chord : bank)
    {
        if (!hasTrustedChordIdentity(chord))
            continue;
        const std::uint16_t mask = chordPitchClassMask(chord);
        // Searches only the part already filled, whose end also means "not found". When two chords
        // have the same pitch classes but different forms, the earlier pad decides which form is
        // counted.
        if (std::find(seen.begin(), seen.begin() + distinct, mask) != seen.begin() + distinct)
            continue;
        seen[static_cast<std::size_t>(distinct++)] = mask;

        const FormDescriptor& d = descriptorFor(chord.formId);
        // The tests overlap, so a chord with both a seventh and a ninth counts in both shares and
        // the shares need not add up to 10000.
        triads += isPlainTriad(d) ? 1 : 0;
        sevenths += d.seventh ? 1 : 0;
        extended += (d.ninth || d.eleventh || d.thirteenth) ? 1 : 0;
        suspended += d.suspended ? 1 : 0;
        added += d.addedTone ? 1 : 0;
        sixths += d.sixth ? 1 : 0;
        majorSevenths += d.majorSeventh ? 1 : 0;
        altered += d.alteredDominant ? 1 : 0;
        symmetric += d.symmetricFamily ? 1 : 0;
        const bool isTertian = d.category != FormCategory::suspended && d.category != FormCategory::fragment;
        tertian += isTertian ? 1 : 0;
        // Relies on the order of FormCategory: everything from minor to diminished is taken as
        // minor. Adding or moving a category in that range changes this share.
        minor += (d.category >= FormCategory::minor && d.category <= FormCategory::diminished) ? 1 : 0;
    }
    if (distinct == 0)
        return;
    result.triadShare = shareOf(triads, distinct);
    result.seventhShare = shareOf(sevenths, distinct);
    result.extendedShare = shareOf(extended, distinct);
    result.susShare = shareOf(suspended, distinct);
    result.addedToneShare = shareOf(added, distinct);
    result.sixthShare = shareOf(sixths, distinct);
    result.majorSeventhShare = shareOf(majorSevenths, distinct);
    result.alteredShare = shareOf(altered, distinct);
    result.symmetricShare = shareOf(symmetric, distinct);
    // With no tertian chord there is no evidence either way.
    result.minorShare = tertian > 0 ? shareOf(minor, tertian) : 5000;
}

} // namespace

// Never returns Outside, because it sees only the degree; callers test the fit first.
HarmonicRole roleOfDegree(int degree, bool majorLike) noexcept
{
    switch (wrapPitchClass(degree))
    {
    case 0:
        return HarmonicRole::Tonic;
    case 2:
    case 5:
        return HarmonicRole::Predominant;
    case 7:
    case 11:
        return HarmonicRole::Dominant;
    case 9:
        return majorLike ? HarmonicRole::TonicRelative : HarmonicRole::Other;
    case 3:
        return majorLike ? HarmonicRole::Other : HarmonicRole::TonicRelative;
    default:
        return HarmonicRole::Other;
    }
}

BankAnalysis analyzeBank(const std::array<Chord, 16>& bank, const PadSelection<16>& selection)
{
    BankAnalysis result;

    // Needs a full pass of its own, because the weight of the first pad already depends on whether
    // any filled pad is unselected.
    bool allFilledSelected = true;
    for (int pad = 0; pad < kPadCount; ++pad)
    {
        if (isEmptyChord(bank[static_cast<std::size_t>(pad)]))
            continue;
        ++result.filledPadCount;
        allFilledSelected = allFilledSelected && selection.selected[static_cast<std::size_t>(pad)];
    }

    std::array<PadEvidence, kPadCount> evidence{};
    int evidenceCount = 0;
    for (int pad = 0; pad < kPadCount; ++pad)
    {
        const Chord& chord = bank[static_cast<std::size_t>(pad)];
        if (isEmptyChord(chord))
            continue;
        PadEvidence& e = evidence[static_cast<std::size_t>(evidenceCount++)];
        // Pads about to be replaced say little about the bank, unless nothing else is left.
        e.weight = selection.selected[static_cast<std::size_t>(pad)] && !allFilledSelected ? kSelectedWeight
                                                                                           : kFullWeight;
        e.trusted = hasTrustedChordIdentity(chord);
        if (e.trusted)
        {
            const FormDescriptor& d = descriptorFor(chord.formId);
            // Comes from the form alone, so inversion and voicing shape do not affect a trusted
            // chord's evidence.
            e.shape = formIntervalMask(chord.formId);
            e.root = chord.rootPc;
            e.formId = chord.formId;
            e.colour = d.symmetricFamily || d.alteredDominant;
        }
        else
        {
            // Without a form the notes are taken as they are, from C.
            e.shape = chordPitchClassMask(chord);
            e.root = 0;
        }
    }

    // One trusted chord per root: the heaviest, then the one with most pitch classes, then the earliest.
    for (int i = 0; i < evidenceCount; ++i)
    {
        if (!evidence[static_cast<std::size_t>(i)].trusted || evidence[static_cast<std::size_t>(i)].merged)
            continue;
        // The survivor can change during the scan. With weights 3500, 10000 and 3500 on one root,
        // the second replaces the first and then absorbs the third. On a full tie the earlier
        // record stays.
        int survivor = i;
        for (int j = i + 1; j < evidenceCount; ++j)
        {
            PadEvidence& other = evidence[static_cast<std::size_t>(j)];
            PadEvidence& current = evidence[static_cast<std::size_t>(survivor)];
            if (!other.trusted || other.merged || other.root != current.root)
                continue;
            if (other.weight > current.weight ||
                (other.weight == current.weight && std::popcount(other.shape) > std::popcount(current.shape)))
            {
                current.merged = true;
                survivor = j;
            }
            else
                other.merged = true;
        }
    }

    scoreCollections(evidence, evidenceCount, result);
    scoreKeys(evidence, evidenceCount, result);
    countForms(bank, result);
    return result;
}

} // namespace zavrin
