/*
 * Proposes replacement or new chords for the pads of a 16-pad bank. suggestChords analyses the
 * bank once, then walks the selected pads in ascending order and writes each pick into a working
 * copy, so later pads react to earlier picks while the keys and style shares stay fixed. For each
 * pad, generateForPad tries every root and form, drops implausible or duplicate chords, sorts the
 * rest into lanes from safe to bold, and keeps the two best per lane. One draw then picks a lane
 * and a second may choose between its two entries. A wholly empty bank goes to the palette
 * generator instead.
 */
#include "engine/chords/ChordSuggestion.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordTransforms.h"
#include "engine/chords/EmptyBankPalette.h"
#include "engine/chords/FormDescriptor.h"
#include "engine/chords/ScaleCollection.h"

#include <algorithm>
#include <bit>

namespace zavrin
{

namespace
{

constexpr int kPadCount = 16;
// Must cover the longer of the two lane weight tables, because the lane number indexes an array of
// this size.
constexpr int kMaxLanes = 5;

bool validId(ChordId id)
{
    return id.rootPc >= 0 && id.rootPc <= 11 && id.formId >= 0 && id.formId < ChordLibrary::formCount();
}

bool validPad(int pad)
{
    return pad >= 0 && pad < kPadCount;
}

const Chord& padChord(const std::array<Chord, 16>& bank, int pad)
{
    return bank[static_cast<std::size_t>(pad)];
}

// The first key candidate on this tonic, or null.
const TonalCandidate* keyOnTonic(const BankAnalysis& analysis, int tonic)
{
    for (int k = 0; k < analysis.candidateCount; ++k)
        if (analysis.candidates[static_cast<std::size_t>(k)].tonic == tonic)
            return &analysis.candidates[static_cast<std::size_t>(k)];
    return nullptr;
}

// Passing 1 as firstKey skips the main key at index 0; passing 0 tests them all.
bool fitsAnyKey(ChordId id, const BankAnalysis& analysis, int firstKey)
{
    for (int k = firstKey; k < analysis.candidateCount; ++k)
        if (fitsTonalContext(id, analysis.candidates[static_cast<std::size_t>(k)]))
            return true;
    return false;
}

// The pad being filled is compared too, so a replacement never has exactly the pitch classes of
// the chord already there.
bool anyPadHasMask(const std::array<Chord, 16>& bank, std::uint16_t mask)
{
    for (const Chord& chord : bank)
        if (!isEmptyChord(chord) && chordPitchClassMask(chord) == mask)
            return true;
    return false;
}

struct LaneEntry
{
    ChordId id;
    std::int64_t score = 0;
};

// The two best-scored candidates of a lane, best first; ties keep the earlier candidate.
struct Lane
{
    std::array<LaneEntry, 2> entries{};
    int count = 0;

    // Offers of 300, 500 and 400 end as 500 and 400: the second offer swaps to the front, and the
    // third beats 300 but not 500. The strict comparisons are what let the earlier candidate win a
    // tie.
    void offer(ChordId id, std::int64_t score)
    {
        if (count < 2)
        {
            entries[static_cast<std::size_t>(count++)] = {id, score};
            if (count == 2 && entries[0].score < entries[1].score)
                std::swap(entries[0], entries[1]);
            return;
        }
        if (score <= entries[1].score)
            return;
        entries[1] = {id, score};
        if (score > entries[0].score)
            std::swap(entries[0], entries[1]);
    }
};

// The bank's share when the candidate has the trait, its complement when it has not.
std::int64_t styleTerm(bool hasTrait, std::uint16_t share)
{
    // Shares are in ten-thousandths: with a share of 7000, a candidate with the trait gets 7000
    // and one without it gets 3000.
    return hasTrait ? share : 10000 - static_cast<std::int64_t>(share);
}

// What scoring needs to know about the pad's present chord. For an empty pad the defaults stand,
// and the reference mask is not read.
struct PadContext
{
    bool padEmpty = true;
    int currentRoot = -1; // -1 when the pad's chord has no trusted identity
    HarmonicRole currentRole = HarmonicRole::Outside;
    std::uint16_t referenceMask = 0;
};

// Adds up integer terms for key fit, role, grammar, shared notes and style, then subtracts
// penalties for colours the bank rarely uses. Scores are only compared within one lane, so they
// never move a candidate to another lane.
std::int64_t scoreCandidate(ChordId id, std::uint16_t candidateMask, HarmonicRole role, bool licensed,
                            const PadContext& context, const BankAnalysis& analysis)
{
    const FormDescriptor& d = descriptorFor(id.formId);
    std::int64_t score = 0;

    int fitCount = 0;
    std::int64_t fitScores = 0;
    for (int k = 0; k < analysis.candidateCount; ++k)
    {
        const TonalCandidate& key = analysis.candidates[static_cast<std::size_t>(k)];
        if (!fitsTonalContext(id, key))
            continue;
        ++fitCount;
        fitScores += key.score;
    }
    // Key scores summing to 25000 add 250, and sums from 40000 upwards stop at 400.
    score += std::min<std::int64_t>(fitScores / 100, 400);

    // A role weight of 2500 earns an empty pad 7500 * 300 / 10000 = 225, while a filled pad gets a
    // flat 350 for an unchanged role. Outside earns nothing, even when the present chord is
    // Outside as well.
    if (analysis.candidateCount > 0 && role != HarmonicRole::Outside)
    {
        // An empty pad leans towards the roles the bank lacks; a filled pad towards keeping its role.
        if (context.padEmpty)
            score +=
                (10000 - static_cast<std::int64_t>(analysis.roleWeights[static_cast<std::size_t>(role)])) *
                300 / 10000;
        else if (role == context.currentRole)
            score += 350;
    }

    if (licensed)
        score += 300;

    if (!context.padEmpty)
        score += 50 * std::popcount(static_cast<std::uint16_t>(candidateMask & context.referenceMask));

    // The first fitting key is not counted here: two keys add 50, three or more add 100. The inner
    // max keeps a chord that fits no key from losing 50.
    score += 50 * std::min(std::max(fitCount, 1) - 1, 2);

    // With every share at zero the complements would reward chords merely for lacking traits, so
    // the style term is then skipped.
    const std::int64_t shareSum = static_cast<std::int64_t>(analysis.triadShare) + analysis.seventhShare +
                                  analysis.extendedShare + analysis.susShare + analysis.addedToneShare +
                                  analysis.sixthShare + analysis.majorSeventhShare + analysis.alteredShare +
                                  analysis.symmetricShare;
    if (shareSum > 0)
    {
        std::int64_t likeness = 0;
        likeness += styleTerm(isPlainTriad(d), analysis.triadShare);
        likeness += styleTerm(d.seventh, analysis.seventhShare);
        likeness += styleTerm(d.ninth || d.eleventh || d.thirteenth, analysis.extendedShare);
        likeness += styleTerm(d.suspended, analysis.susShare);
        likeness += styleTerm(d.addedTone, analysis.addedToneShare);
        likeness += styleTerm(d.sixth, analysis.sixthShare);
        likeness += styleTerm(d.majorSeventh, analysis.majorSeventhShare);
        likeness += styleTerm(d.alteredDominant, analysis.alteredShare);
        likeness += styleTerm(d.symmetricFamily, analysis.symmetricShare);
        // Suspended and fragment forms take a neutral 5000 instead of being compared with the
        // minor share. The other branch tests a range of categories, so it depends on the
        // declaration order of FormCategory.
        if (d.category == FormCategory::suspended || d.category == FormCategory::fragment)
            likeness += 5000;
        else
            likeness += styleTerm(d.category >= FormCategory::minor && d.category <= FormCategory::diminished,
                                  analysis.minorShare);
        // Ten terms of at most 10000 each give 100000 / 625 = 160, so the cap equals a perfect
        // likeness.
        score += std::min<std::int64_t>(likeness / 625, 160);
    }

    // An altered share of 2000 costs an unlicensed altered dominant 8000 * 150 / 10000 = 120; a
    // licensed one pays nothing.
    if (d.alteredDominant && !licensed)
        score -= (10000 - static_cast<std::int64_t>(analysis.alteredShare)) * 150 / 10000;
    if (d.thirteenth && analysis.extendedShare < 3000)
        score -= 100;
    // The floor matters because suggestPickWeights squares the score, and a negative one would
    // turn into a large weight.
    return std::max<std::int64_t>(score, 0);
}

} // namespace

bool canSuggest(const std::array<Chord, 16>& bank, const PadSelection<16>& selection)
{
    if (selection.count != 0)
        return true;
    // With nothing selected, only an empty bank qualifies, matching suggestChords, which then
    // fills all pads itself.
    return std::all_of(bank.begin(), bank.end(), [](const Chord& chord) { return isEmptyChord(chord); });
}

std::vector<std::pair<int, Chord>> suggestChords(const std::array<Chord, 16>& bank,
                                                 const PadSelection<16>& selection, PhraseRng& rng)
{
    if (std::all_of(bank.begin(), bank.end(), [](const Chord& chord) { return isEmptyChord(chord); }))
    {
        if (selection.count != 0)
            return generateEmptyBankPalette(selection, rng);
        PadSelection<16> everyPad;
        everyPad.selected.fill(true);
        // The flags were filled directly, so the count has to be brought in line with them before
        // the palette is generated.
        everyPad.recount();
        return generateEmptyBankPalette(everyPad, rng);
    }
    if (selection.count == 0)
        return {};

    std::vector<std::pair<int, Chord>> pairs;
    pairs.reserve(static_cast<std::size_t>(std::clamp(selection.count, 0, kPadCount)));
    const BankAnalysis analysis = analyzeBank(bank, selection);
    std::array<Chord, 16> working = bank;
    // One bold pick per four selected pads, rounded up.
    const int boldBudget = (selection.count + 3) / 4;
    // Counts only picks that really came from the bold lane. One selected pad allows one, five
    // allow (5 + 3) / 4 = 2, and sixteen allow four.
    int boldCount = 0;
    for (int pad = 0; pad < kPadCount; ++pad)
    {
        if (!selection.selected[static_cast<std::size_t>(pad)])
            continue;
        const std::optional<PadSuggestion> suggestion =
            generateForPad(pad, working, analysis, boldCount < boldBudget, rng);
        if (!suggestion)
            continue;
        pairs.emplace_back(pad, suggestion->chord);
        // Later pads must see this chord, both to avoid repeating it and to be licensed by its
        // root.
        working[static_cast<std::size_t>(pad)] = suggestion->chord;
        if (suggestion->lastLane)
            ++boldCount;
    }
    return pairs;
}

std::optional<PadSuggestion> generateForPad(int pad, const std::array<Chord, 16>& bank,
                                            const BankAnalysis& analysis, bool allowLastLane, PhraseRng& rng)
{
    if (!validPad(pad))
        return std::nullopt;
    const Chord& current = padChord(bank, pad);
    const bool hasKeys = analysis.candidateCount > 0;

    PadContext context;
    context.padEmpty = isEmptyChord(current);
    if (hasTrustedChordIdentity(current))
        context.currentRoot = current.rootPc;
    if (!context.padEmpty)
    {
        context.referenceMask = suggestionReferenceMask(current);
        if (hasKeys)
        {
            // Without a trusted root the id is deliberately invalid, which makes the role Outside.
            const ChordId currentId =
                context.currentRoot >= 0 ? ChordId{current.rootPc, current.formId} : ChordId{-1, -1};
            context.currentRole = roleOfCandidateUnderContext(currentId, analysis.candidates[0]);
        }
    }
    const auto* weights = context.padEmpty ? kEmptyLaneWeights.data() : kAssignedLaneWeights.data();
    const int boldLane = context.padEmpty ? static_cast<int>(kEmptyLaneWeights.size()) - 1
                                          : static_cast<int>(kAssignedLaneWeights.size()) - 1;
    std::array<Lane, kMaxLanes> lanes{};

    // Roots and then forms are tried in ascending order; since ties keep the earlier candidate,
    // this order affects the result.
    for (int r = 0; r < 12; ++r)
    {
        for (short f = 0; f < ChordLibrary::formCount(); ++f)
        {
            const ChordId id{static_cast<std::int8_t>(r), f};
            if (workingBankHasExactId(bank, id) || !isPlausibleInContext(id, pad, bank, analysis))
                continue;
            Chord candidate = ChordLibrary::makeChord(r, f);
            // The pad's fields go in before the mask is taken, because a rootless pad changes
            // which notes the candidate has.
            carryPadFields(candidate, current);
            const std::uint16_t mask = chordPitchClassMask(candidate);
            if (anyPadHasMask(bank, mask))
                continue;

            // Without any key each candidate counts as fitting the main one, so an empty pad uses
            // lane 0 alone and a filled pad lanes 0 and 1.
            const bool fitsMain = !hasKeys || fitsTonalContext(id, analysis.candidates[0]);
            const bool fitsOther = fitsAnyKey(id, analysis, 1);
            const bool licensed = licensedByGrammar(id, bank, analysis, pad);
            const HarmonicRole role =
                hasKeys ? roleOfCandidateUnderContext(id, analysis.candidates[0]) : HarmonicRole::Outside;
            const FormDescriptor& d = descriptorFor(f);

            int lane = 0;
            if (context.padEmpty)
            {
                const bool inBankStyle = (d.seventh && analysis.seventhShare > 5000) ||
                                         (d.suspended && analysis.susShare > 3333) ||
                                         (d.addedTone && analysis.addedToneShare > 3333);
                lane = fitsMain ? 0 : (inBankStyle ? 2 : 3);
                // A role other than Outside implies that the chord fits the main key, so this only
                // moves chords from lane 0 to lane 1.
                if (role != HarmonicRole::Outside &&
                    analysis.roleWeights[static_cast<std::size_t>(role)] < 5000)
                    lane = 1;
            }
            else if (r == context.currentRoot)
                lane = 0;
            else if (fitsMain)
                lane = 1;
            else if (fitsOther)
                lane = 2;
            else
                lane = licensed ? 3 : 4;

            // Once the bold budget is spent these chords are dropped, not moved to a safer lane.
            if (lane == boldLane && !allowLastLane)
                continue;
            lanes[static_cast<std::size_t>(lane)].offer(
                id, scoreCandidate(id, mask, role, licensed, context, analysis));
        }
    }

    // Empty lanes give up their weight to the others. If an empty pad has candidates only in lanes
    // 0 and 2, the total is 55 + 15 = 70; a draw of 60 passes lane 0, leaves 5, and lands in lane
    // 2.
    std::int64_t total = 0;
    for (int lane = 0; lane <= boldLane; ++lane)
        if (lanes[static_cast<std::size_t>(lane)].count > 0)
            total += weights[lane];
    if (total <= 0)
        return std::nullopt;
    std::int64_t n = rng.nextBelow(static_cast<int>(total));
    int chosen = -1;
    for (int lane = 0; lane <= boldLane; ++lane)
    {
        if (lanes[static_cast<std::size_t>(lane)].count == 0)
            continue;
        if (weights[lane] > n)
        {
            chosen = lane;
            break;
        }
        n -= weights[lane];
    }
    if (chosen < 0)
        return std::nullopt;

    const Lane& lane = lanes[static_cast<std::size_t>(chosen)];
    ChordId pick = lane.entries[0].id;
    // Scores of 600 and 300 weigh 360000 and 90000, giving the runner-up one chance in five, or
    // one in nine when halved. If both scores are zero, the first entry stands without a draw.
    if (lane.count == 2)
    {
        const PickWeights w = suggestPickWeights(lane.entries[0].id, lane.entries[0].score,
                                                 lane.entries[1].id, lane.entries[1].score);
        // A score stays below 2000 (the sum of every bonus), so both squares fit the int draw.
        if (w.first + w.second > 0 && rng.nextBelow(static_cast<int>(w.first + w.second)) >= w.first)
            pick = lane.entries[1].id;
    }

    PadSuggestion result;
    result.chord = ChordLibrary::makeChord(pick.rootPc, pick.formId);
    carryPadFields(result.chord, current);
    result.lastLane = chosen == boldLane;
    return result;
}

std::uint16_t suggestionReferenceMask(const Chord& chord)
{
    // A captured chord skips this branch even if it has a root and form, so its recorded notes are
    // what count.
    if (!chord.captured && chord.rootPc >= 0 && chord.formId >= 0)
    {
        const Chord built = ChordLibrary::makeChord(chord.rootPc, chord.formId, chord.noRoot);
        if (!isEmptyChord(built))
            return chordPitchClassMask(built);
    }
    const int count = std::clamp<int>(chord.count, 0, static_cast<int>(chord.notes.size()));
    // Sorting works on a copy and only on the first count entries, so the pad's chord keeps its
    // order and unused slots cannot pass for low notes.
    std::array<std::int8_t, 6> notes = chord.notes;
    std::sort(notes.data(), notes.data() + count);
    Chord lowest;
    lowest.notes = notes;
    lowest.count = std::min(count, 4);
    return chordPitchClassMask(lowest);
}

bool isPlausibleInContext(ChordId id, int pad, const std::array<Chord, 16>& bank,
                          const BankAnalysis& analysis)
{
    // A root or form outside the catalogue is no chord to propose.
    if (!validId(id))
        return false;
    // This count comes from the analysis made before any picks, so it stays zero while the working
    // bank fills up.
    if (analysis.filledPadCount == 0)
        return true;
    if (analysis.candidateCount > 0)
    {
        if (fitsAnyKey(id, analysis, 0))
            return true;
        if (licensedByGrammar(id, bank, analysis, pad))
            return true;
        if (!validPad(pad) || isEmptyChord(padChord(bank, pad)))
            return false;
        const Chord& current = padChord(bank, pad);
        // A chord on the same root that fits no key and has no licence is refused here, before
        // shared notes could let it through.
        if (hasTrustedChordIdentity(current) && current.rootPc == id.rootPc)
            return false;
        // Outside every key, a replacement still has to keep a note of the chord it replaces.
        const Chord built = ChordLibrary::makeChord(id.rootPc, id.formId, current.noRoot);
        return (chordPitchClassMask(built) & suggestionReferenceMask(current)) != 0;
    }
    // With no key found, the scale collections decide instead; if there are none either, nothing
    // is plausible.
    const std::uint16_t shape = formIntervalMask(id.formId);
    for (int c = 0; c < analysis.collectionCount; ++c)
    {
        const CollectionCandidate& collection = analysis.collections[static_cast<std::size_t>(c)];
        if (fitsCollection(shape, id.rootPc, collection.collection, collection.tonic))
            return true;
    }
    return false;
}

bool fitsTonalContext(ChordId id, const TonalCandidate& key)
{
    // Without a form there is no shape to test, and an empty shape would fit every key.
    if (!validId(id))
        return false;
    return fitsMode(formIntervalMask(id.formId), id.rootPc, key.mode, key.tonic);
}

HarmonicRole roleOfCandidateUnderContext(ChordId id, const TonalCandidate& key)
{
    if (!fitsTonalContext(id, key))
        return HarmonicRole::Outside;
    return roleOfDegree(wrapPitchClass(id.rootPc - key.tonic), isMajorLikeMode(key.mode));
}

// The form goes straight to descriptorFor, so the id must already be valid; isPlausibleInContext
// checks that first. The pad itself is left out because its chord is about to be replaced.
bool licensedByGrammar(ChordId id, const std::array<Chord, 16>& bank, const BankAnalysis& analysis, int pad)
{
    const int r = id.rootPc;
    const auto inBank = [&](int pitchClass) { return workingBankHasRoot(bank, pitchClass, pad); };
    // Two things are required: the tonic belongs to a key candidate, and another pad holds a
    // trusted chord on it.
    const auto keyTonicInBank = [&](int tonic)
    {
        const TonalCandidate* key = keyOnTonic(analysis, tonic);
        return key != nullptr && inBank(key->tonic);
    };
    switch (descriptorFor(id.formId).category)
    {
    case FormCategory::halfDiminished:
    case FormCategory::diminished:
        // Root 11 looks for a chord on (11 + 1) wrapped to 0, so a B diminished chord is licensed
        // by a C chord.
        return inBank(wrapPitchClass(r + 1));
    case FormCategory::dominant:
        // A fifth down: root 7 gives 12, wrapped to 0, so G7 is licensed by any trusted C chord,
        // key tonic or not.
        if (inBank(wrapPitchClass(r + 5)))
            return true;
        if (analysis.candidateCount == 0)
            return false;
        // Adding 11 is a step down by a semitone, so root 1 approaches tonic 0 from above; adding
        // 2 lets root 10 approach it from below.
        return keyTonicInBank(wrapPitchClass(r + 11)) || keyTonicInBank(wrapPitchClass(r + 2));
    case FormCategory::major:
    case FormCategory::majorSeventh:
        return keyTonicInBank(wrapPitchClass(r + 11));
    default:
        return false;
    }
}

// An excludedPad outside 0 to 15 excludes nothing.
bool workingBankHasRoot(const std::array<Chord, 16>& bank, int pitchClass, int excludedPad)
{
    for (int pad = 0; pad < kPadCount; ++pad)
    {
        const Chord& chord = padChord(bank, pad);
        if (pad != excludedPad && chord.rootPc == pitchClass && hasTrustedChordIdentity(chord))
            return true;
    }
    return false;
}

// The order of arguments matters: only b can be halved, so the better entry must come first.
PickWeights suggestPickWeights(ChordId a, std::int64_t scoreA, ChordId b, std::int64_t scoreB)
{
    PickWeights weights;
    weights.first = scoreA * scoreA;
    weights.second = scoreB * scoreB;
    if (a.rootPc == b.rootPc && descriptorFor(a.formId).category == descriptorFor(b.formId).category)
    {
        weights.halved = true;
        weights.second /= 2;
    }
    return weights;
}

} // namespace zavrin
