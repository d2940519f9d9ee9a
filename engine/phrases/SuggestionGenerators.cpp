/*
 * Builds phrases for a pad bank: complete palettes from recipes, wildcard arpeggios, and
 * single-pad suggestions that start fresh or vary what the pad holds. Fresh phrases and palette
 * slots share one path, in which a phrase function sets the onset count, a weighted draw turns it
 * into a skeleton of steps, and the skeleton is realized as notes that the phrase transforms then
 * finish. A variation of an authored phrase uses the same skeleton draw but keeps part of the old
 * onsets and fills in notes itself. The generator passed by reference is the one piece of state
 * that runs through it all, so the order and number of draws decide what a seed yields.
 */
#include "engine/phrases/SuggestionGenerators.h"

#include "engine/phrases/PhraseNaming.h"
#include "engine/phrases/PhraseTerms.h"
#include "engine/phrases/WeightedDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace zavrin
{

namespace
{

// Frame of palette slots, and of a fresh phrase when the bank analysis has no cluster to borrow a
// frame from.
constexpr FrameKey kDefaultFrame{};

// Indexes without a range check, so callers must have tested the step and taken the row from the
// phrase's own range.
PhraseCell& cellAt(Phrase& phrase, int row, int step) noexcept
{
    return phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
}

bool isStep(int step) noexcept
{
    return step >= 0 && step < kPhraseSteps;
}

// Rounds halves away from zero, so 2.5 becomes 3; the level and count formulas below depend on
// this for their middle values.
int roundToInt(double x) noexcept
{
    return static_cast<int>(std::lround(x));
}

// Even steps strum one way and odd steps the other, counted from the start of the grid and not
// from the loop start.
int strumForStep(int step) noexcept
{
    return step % 2 == 0 ? 1 : -1;
}

// A default phrase that plays in the key's frame.
Phrase phraseInFrame(const FrameKey& key) noexcept
{
    // Fields other than the frame stay at their defaults, so callers still have to supply notes,
    // velocities and strum directions.
    Phrase phrase;
    phrase.subdivision = static_cast<Subdivision>(key.subdivision);
    phrase.loopStart = key.loopStart;
    phrase.loopEnd = key.loopEnd;
    return phrase;
}

// Turns on, with a length of one step, the cells of the voices in `mask` at `step`.
void placeVoices(Phrase& phrase, int step, std::uint8_t mask, PolyphonyCount voices) noexcept
{
    // A step outside the grid is ignored, which keeps the unchecked cell access below in range.
    if (!isStep(step))
        return;
    const int n = phraseVoiceCount(voices);
    for (int bit = 0; bit < n; ++bit)
        if ((mask >> bit) & 1u)
            cellAt(phrase, maskBitRow(bit, voices), step) = PhraseCell{true, 1};
}

// A rhythm value beyond the table falls back to the first band instead of reading past the end.
DensityBand bandFor(RhythmFunction rhythm) noexcept
{
    const auto index = static_cast<std::size_t>(rhythm);
    return index < kBands.size() ? kBands[index] : kBands[0];
}

// Motions a texture may draw. drawMotion picks by index, so reordering or resizing a table changes
// the phrases that a given seed produces.
constexpr PhraseMotion kBlockMotions[] = {PhraseMotion::Static, PhraseMotion::Thickening,
                                          PhraseMotion::Thinning};
constexpr PhraseMotion kShiftingMotions[] = {PhraseMotion::Static, PhraseMotion::Rising,
                                             PhraseMotion::Falling, PhraseMotion::Oscillating,
                                             PhraseMotion::Roaming};
constexpr PhraseMotion kAlternatingMotions[] = {PhraseMotion::Static, PhraseMotion::Oscillating,
                                                PhraseMotion::Roaming};
constexpr PhraseMotion kPedalMotions[] = {PhraseMotion::Static, PhraseMotion::Oscillating};
constexpr PhraseMotion kMelodicMotions[] = {PhraseMotion::Rising, PhraseMotion::Falling,
                                            PhraseMotion::Oscillating, PhraseMotion::Roaming};

constexpr DynamicShape kShapes[] = {DynamicShape::Flat, DynamicShape::Building, DynamicShape::Fading,
                                    DynamicShape::Swelling, DynamicShape::Terminal};
constexpr DynamicShape kFillShapes[] = {DynamicShape::Building, DynamicShape::Terminal};

// A texture value outside the enum yields an empty span, which drawMotion answers with Static and
// motionFits with false.
std::span<const PhraseMotion> motionsOf(PhraseTexture texture) noexcept
{
    switch (texture)
    {
    case PhraseTexture::BlockChords:
        return kBlockMotions;
    case PhraseTexture::Shifting:
        return kShiftingMotions;
    case PhraseTexture::Alternating:
        return kAlternatingMotions;
    case PhraseTexture::BassPedal:
    case PhraseTexture::TopPedal:
        return kPedalMotions;
    case PhraseTexture::Melodic:
        return kMelodicMotions;
    }
    return {};
}

bool motionFits(PhraseTexture texture, PhraseMotion motion) noexcept
{
    const std::span<const PhraseMotion> motions = motionsOf(texture);
    return std::find(motions.begin(), motions.end(), motion) != motions.end();
}

// A fill rushes somewhere, so it has no motion of its own to choose.
PhraseMotion drawMotion(RhythmFunction rhythm, PhraseTexture texture, PhraseRng& rng) noexcept
{
    // Returns before any draw, so a fill uses up one random number fewer than other rhythms do
    // here.
    if (rhythm == RhythmFunction::Fill)
        return PhraseMotion::Static;
    const std::span<const PhraseMotion> motions = motionsOf(texture);
    if (motions.empty())
        return PhraseMotion::Static;
    return motions[static_cast<std::size_t>(rng.nextBelow(static_cast<int>(motions.size())))];
}

// Draws a shape only for a motion the texture lists. A melodic fill shows the other case: its
// motion is Static, which is not among the melodic motions, so it gets Flat and no number is
// drawn. Fills of the other textures choose between Building and Terminal.
DynamicShape drawShape(RhythmFunction rhythm, PhraseTexture texture, PhraseMotion motion,
                       PhraseRng& rng) noexcept
{
    if (!motionFits(texture, motion))
        return DynamicShape::Flat;
    const std::span<const DynamicShape> shapes =
        rhythm == RhythmFunction::Fill ? std::span<const DynamicShape>(kFillShapes) : kShapes;
    return shapes[static_cast<std::size_t>(rng.nextBelow(static_cast<int>(shapes.size())))];
}

// Beat weights of the skeleton draw: how much a rhythm wants an onset on a quarter beat or off it.
int skeletonWeight(RhythmFunction rhythm, bool onQuarter, int step) noexcept
{
    // The weights are relative. A steady rhythm favours a quarter beat over another step by 1005
    // to 105, yet no weight here is zero, so off-beat steps remain possible. Cluster weights are
    // added on top by buildOnsetSkeleton.
    switch (rhythm)
    {
    case RhythmFunction::Steady:
    case RhythmFunction::Drive:
        return onQuarter ? 1005 : 105;
    case RhythmFunction::Offbeat:
    case RhythmFunction::CounterRhythm:
        return onQuarter ? 105 : 1005;
    case RhythmFunction::Anticipating:
        return onQuarter ? 205 : 905;
    case RhythmFunction::Stabs:
    case RhythmFunction::Sparse:
        return onQuarter ? 805 : 305;
    case RhythmFunction::Fill:
        return 10 * step + 5; // a fill leans towards the end of the loop
    }
    return 505;
}

// Insertion sort over the first `count` entries. Realization numbers the onsets in this order, so
// the texture pattern follows time and not the order of the draw.
void sortSteps(OnsetSkeleton& skeleton) noexcept
{
    for (int i = 1; i < skeleton.count; ++i)
    {
        const std::int32_t value = skeleton.steps[static_cast<std::size_t>(i)];
        int j = i - 1;
        while (j >= 0 && skeleton.steps[static_cast<std::size_t>(j)] > value)
        {
            skeleton.steps[static_cast<std::size_t>(j + 1)] = skeleton.steps[static_cast<std::size_t>(j)];
            --j;
        }
        skeleton.steps[static_cast<std::size_t>(j + 1)] = value;
    }
}

// Tells whether the bank's phrases have an onset at this loop offset. It must hold before
// levelWeight is divided by onsetWeight, since a zero weight would be the divisor. A null cluster
// simply answers false.
bool hasClusterOnset(const FrameCluster* cluster, int offset) noexcept
{
    return cluster != nullptr && offset >= 0 && offset < kPhraseSteps && offset < cluster->length &&
           cluster->onsetWeight[static_cast<std::size_t>(offset)] > 0;
}

// The voice level the cluster's phrases play at an offset, within 0..n.
int clusterLevel(const FrameCluster& cluster, int offset, int n) noexcept
{
    const auto o = static_cast<std::size_t>(offset);
    const double level = static_cast<double>(cluster.levelWeight[o]) * n / cluster.onsetWeight[o];
    return std::clamp(roundToInt(level), 0, n);
}

// The strum direction of the cluster's onsets at an offset, or the alternating step rule.
int strumFor(const FrameCluster* cluster, int offset, int step) noexcept
{
    if (cluster != nullptr && offset >= 0 && offset < kPhraseSteps)
    {
        // Only the sign of the sum counts. Zero means the directions cancel out or none was
        // recorded, and then the step rule decides.
        const std::int32_t sum = cluster->strumSum[static_cast<std::size_t>(offset)];
        if (sum != 0)
            return sum > 0 ? 1 : -1;
    }
    return strumForStep(step);
}

// The level of new onset k of n skeleton onsets for a dynamic shape.
int shapeLevel(DynamicShape shape, int k, int count, int n) noexcept
{
    switch (shape)
    {
    case DynamicShape::Flat:
        return roundToInt(0.75 * n);
    case DynamicShape::Fading:
        // A lone onset would make the divisor below zero, so it takes the full level; Swelling and
        // Building guard the same case.
        if (count <= 1)
            return n;
        return roundToInt(static_cast<double>(count - 1 - k) * n / (count - 1));
    case DynamicShape::Swelling:
    {
        const double centre = (count - 1) / 2.0;
        if (centre == 0.0)
            return n;
        return roundToInt((1.0 - std::fabs(k - centre) / centre) * n);
    }
    case DynamicShape::Terminal:
        return k == count - 1 ? n : roundToInt(n / 2.0);
    // Building leaves the switch and is computed at the end, where an unlisted shape value lands
    // as well.
    case DynamicShape::Building:
        break;
    }
    if (count <= 1)
        return n;
    return roundToInt(static_cast<double>(k) * n / (count - 1));
}

// How many of a phrase's onsets a variation keeps: one of one or two, two of three, and about two
// thirds to four fifths of more.
int anchorCount(int onsetCount, PhraseRng& rng) noexcept
{
    if (onsetCount <= 0)
        return 0;
    if (onsetCount <= 2)
        return 1;
    if (onsetCount == 3)
        return 2;
    // The lower bound is 65 percent rounded up, the upper 80 percent rounded down. Ten onsets give
    // 7 and 8, so one of them is drawn; five give 4 and 4, and the result is fixed without using a
    // random number.
    const int least = std::max((65 * onsetCount + 99) / 100, 1);
    const int most = 4 * onsetCount / 5;
    return least < most ? least + rng.nextBelow(most - least + 1) : least;
}

// Turns off a note and the cells it covers, but never the note of a kept onset it runs into.
void clearNote(Phrase& phrase, int row, int step, const std::array<bool, kPhraseSteps>& kept) noexcept
{
    // A stored length of 0 still clears the onset cell, and a length that reaches past the grid is
    // cut at its end.
    const int end = std::min(step + std::max<int>(cellAt(phrase, row, step).dur, 1), kPhraseSteps);
    for (int k = step; k < end; ++k)
    {
        if (k > step && kept[static_cast<std::size_t>(k)] && cellAt(phrase, row, k).on)
            break;
        cellAt(phrase, row, k) = PhraseCell{};
    }
}

// A new phrase of an under-represented function in a frame, at the bank's median level.
Phrase freshPhraseInFrame(const FrameKey& key, const FrameCluster* cluster,
                          const PhraseBankAnalysis& analysis, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    const int n = phraseVoiceCount(voices);
    const PhraseFunction function = pickUnderrepresentedFunction(analysis, rng);
    const int length = static_cast<int>(key.loopEnd) - static_cast<int>(key.loopStart);
    const int count = onsetCountForRhythm(function.rhythm, length, rng);
    const OnsetSkeleton skeleton =
        buildOnsetSkeleton(function.rhythm, key.loopStart, length, static_cast<Subdivision>(key.subdivision),
                           cluster, count, rng, OnsetSkeleton{}, nullptr);
    // -1 asks realizePhraseFromSkeleton for its own default level, since a bank without onsets has
    // no median. Otherwise medianLevel is read in ten-thousandths of the full level: 5000 with n =
    // 4 gives 2.
    int level = -1;
    if (analysis.phrasesWithOnsets >= 1)
        level = std::clamp(roundToInt(static_cast<double>(n) * analysis.medianLevel / 10000.0), 0, n);
    return realizePhraseFromSkeleton(skeleton, key, function, cluster, level, rng, voices);
}

} // namespace

FrameKey phraseFrame(const Phrase& phrase) noexcept
{
    return FrameKey{static_cast<std::uint8_t>(phrase.subdivision), phrase.loopStart, phrase.loopEnd};
}

// Equal confidences keep the earlier cluster. The pointer refers into `analysis` and is valid only
// as long as that object; it is null when there are no clusters.
const FrameCluster* mostConfidentCluster(const PhraseBankAnalysis& analysis) noexcept
{
    const int count = std::clamp(analysis.clusterCount, 0, kPhraseBankSize);
    const FrameCluster* best = nullptr;
    for (int c = 0; c < count; ++c)
    {
        const FrameCluster& cluster = analysis.clusters[static_cast<std::size_t>(c)];
        if (best == nullptr || cluster.confidence > best->confidence)
            best = &cluster;
    }
    return best;
}

// Returns the first cluster whose frame equals the key exactly, or null. The pointer refers into
// `analysis`, as with mostConfidentCluster.
const FrameCluster* clusterForFrame(const PhraseBankAnalysis& analysis, const FrameKey& key) noexcept
{
    const int count = std::clamp(analysis.clusterCount, 0, kPhraseBankSize);
    for (int c = 0; c < count; ++c)
        if (analysis.clusters[static_cast<std::size_t>(c)].key == key)
            return &analysis.clusters[static_cast<std::size_t>(c)];
    return nullptr;
}

// Looks for a divisor other than 1 and the length itself, so 12 and 16 pass while 7 and 13 fail.
// It must stay in step with the stride search in generateWildcardArpeggio, which returns a default
// phrase for lengths that fail here.
bool hasArpeggioStride(int loopLength) noexcept
{
    for (int d = 2; d <= loopLength - 1; ++d)
        if (loopLength % d == 0)
            return true;
    return false;
}

// Refers to a shared constant table. A character value outside the enum gets the grounded recipe.
const PaletteRecipe& paletteRecipe(PaletteCharacter character) noexcept
{
    switch (character)
    {
    case PaletteCharacter::Syncopated:
        return kSyncopatedRecipe;
    case PaletteCharacter::Arpeggiated:
        return kArpeggiatedRecipe;
    case PaletteCharacter::Dynamic:
        return kDynamicRecipe;
    case PaletteCharacter::Hybrid:
        return kHybridRecipe;
    case PaletteCharacter::Grounded:
        break;
    }
    return kGroundedRecipe;
}

// Reduces a texture and motion to one onset pattern. Several motions share a pattern, for example
// Rising and Falling in a Shifting texture, so the motion cannot be recovered from the mode.
PhraseTextureMode textureModeFor(PhraseTexture texture, PhraseMotion motion) noexcept
{
    switch (texture)
    {
    case PhraseTexture::BlockChords:
        if (motion == PhraseMotion::Thickening)
            return PhraseTextureMode::BuildUp;
        if (motion == PhraseMotion::Thinning)
            return PhraseTextureMode::BuildDown;
        return PhraseTextureMode::Full;
    case PhraseTexture::Shifting:
        if (motion == PhraseMotion::Rising || motion == PhraseMotion::Falling)
            return PhraseTextureMode::AlternatingPairs;
        if (motion == PhraseMotion::Roaming)
            return PhraseTextureMode::ChordAndPairs;
        return PhraseTextureMode::PairWalk;
    case PhraseTexture::Alternating:
        if (motion == PhraseMotion::Oscillating)
            return PhraseTextureMode::ChordAndPairs;
        if (motion == PhraseMotion::Roaming)
            return PhraseTextureMode::DropOne;
        return PhraseTextureMode::PairWalk;
    case PhraseTexture::BassPedal:
        // Motions other than Oscillating leave just the pedal voice, with no walk above it.
        return motion == PhraseMotion::Oscillating ? PhraseTextureMode::BassPedalWalk
                                                   : PhraseTextureMode::BassOnly;
    case PhraseTexture::TopPedal:
        return motion == PhraseMotion::Oscillating ? PhraseTextureMode::TopPedalWalk
                                                   : PhraseTextureMode::TopOnly;
    case PhraseTexture::Melodic:
        switch (motion)
        {
        case PhraseMotion::Rising:
            return PhraseTextureMode::WalkUp;
        case PhraseMotion::Falling:
            return PhraseTextureMode::WalkDown;
        case PhraseMotion::Oscillating:
            return PhraseTextureMode::WalkUpDown;
        // Takes Roaming, and also the Static motion that drawMotion gives to melodic fills.
        default:
            return PhraseTextureMode::Zigzag;
        }
    }
    return PhraseTextureMode::Full;
}

// Draws a share of the loop between the band's low and high ends. A band of 0.25 to 0.5 over 16
// steps with u = 0.5 gives 6 onsets. The result is at least 1, even for a loop length of zero or
// less.
int onsetCountForRhythm(RhythmFunction rhythm, int loopLength, PhraseRng& rng) noexcept
{
    const DensityBand band = bandFor(rhythm);
    const double u = rng.nextFloat01();
    const int count = roundToInt(loopLength * (band.low + u * (band.high - band.low)));
    return std::clamp(count, 1, std::max(loopLength, 1));
}

PhraseFunction pickUnderrepresentedFunction(const PhraseBankAnalysis& analysis, PhraseRng& rng) noexcept
{
    PhraseFunction function;
    // Strict comparison keeps the first of equally light rhythms, so a bank whose weights are all
    // equal gets the rhythm with value 0.
    int least = 0;
    for (int r = 1; r < kRhythmFunctionCount; ++r)
        if (analysis.functionWeight[static_cast<std::size_t>(r)] <
            analysis.functionWeight[static_cast<std::size_t>(least)])
            least = r;
    function.rhythm = static_cast<RhythmFunction>(least);
    // The bound has to match the number of PhraseTexture values, which are cast straight from the
    // draw.
    function.texture = static_cast<PhraseTexture>(rng.nextBelow(6));
    function.motion = drawMotion(function.rhythm, function.texture, rng);
    function.shape = drawShape(function.rhythm, function.texture, function.motion, rng);
    return function;
}

// Extends the anchors to `targetCount` onsets by weighted draws among the free steps of the loop.
// Anchors and result hold grid steps, while `blocked` is indexed by offset from the loop start.
// Anchors are not removed, even when they outnumber the target.
OnsetSkeleton buildOnsetSkeleton(RhythmFunction rhythm, int loopStart, int loopLength,
                                 Subdivision subdivision, const FrameCluster* cluster, int targetCount,
                                 PhraseRng& rng, const OnsetSkeleton& anchors,
                                 const std::array<bool, kPhraseSteps>* blocked) noexcept
{
    OnsetSkeleton skeleton = anchors;
    skeleton.count = std::clamp(skeleton.count, 0, kPhraseSteps);

    std::array<bool, kPhraseSteps> taken{};
    // Blocked offsets are closed to new onsets without becoming onsets themselves, unlike the
    // anchors marked next.
    if (blocked != nullptr)
        taken = *blocked;
    for (int i = 0; i < skeleton.count; ++i)
    {
        const int offset = skeleton.steps[static_cast<std::size_t>(i)] - loopStart;
        if (isStep(offset))
            taken[static_cast<std::size_t>(offset)] = true;
    }

    const int perWhole = stepsPerWhole(subdivision);
    WeightedList candidates;
    for (int j = 0; j < loopLength && j < kPhraseSteps; ++j)
    {
        const int step = loopStart + j;
        if (!isStep(step) || taken[static_cast<std::size_t>(j)])
            continue;
        // Measures the offset in 96ths of a whole note, of which a quarter has 24. With 16 steps
        // per whole, offset 4 gives 24 and is on the beat, while offset 3 gives 18 and is not.
        // Beats count from the loop start, not from the grid start.
        const bool onQuarter = (j * 96 / perWhole) % 24 == 0;
        int weight = skeletonWeight(rhythm, onQuarter, step);
        // Steps the bank's phrases already use become likelier, but the rhythm's own weight keeps
        // the others in play.
        if (cluster != nullptr && j < cluster->length)
            weight += cluster->onsetWeight[static_cast<std::size_t>(j)];
        candidates.add(step, weight);
    }

    if (targetCount >= skeleton.count)
    {
        // Capping at the loop length keeps a large target from asking for more onsets than there
        // are steps.
        const int draws = std::min(loopLength, targetCount) - skeleton.count;
        for (int i = 0; i < draws && skeleton.count < kPhraseSteps; ++i)
        {
            const int step = candidates.take(rng);
            // A negative step means nothing is left to draw, so the skeleton may end up with fewer
            // onsets than the target.
            if (step < 0)
                break;
            skeleton.steps[static_cast<std::size_t>(skeleton.count++)] = step;
        }
    }
    sortSteps(skeleton);
    return skeleton;
}

// Turns a sorted skeleton into a playable phrase. Notes are first placed one step long with a
// velocity and strum direction per onset, then the transforms reshape them. A negative
// `voiceLevel` selects three quarters of the full level, and function.shape is not consulted.
Phrase realizePhraseFromSkeleton(const OnsetSkeleton& skeleton, const FrameKey& key,
                                 const PhraseFunction& function, const FrameCluster* cluster, int voiceLevel,
                                 PhraseRng& rng, PolyphonyCount voices) noexcept
{
    const int n = phraseVoiceCount(voices);
    Phrase phrase = phraseInFrame(key);
    const PhraseTextureMode mode = textureModeFor(function.texture, function.motion);
    const int baseLevel = voiceLevel >= 0 ? voiceLevel : roundToInt(0.75 * n);

    const int count = std::clamp(skeleton.count, 0, kPhraseSteps);
    for (int k = 0; k < count; ++k)
    {
        const int step = skeleton.steps[static_cast<std::size_t>(k)];
        if (!isStep(step))
            continue;
        // The position k in the skeleton, not the step, selects the band mask, so walks and pairs
        // advance once per onset however far apart the onsets lie.
        placeVoices(phrase, step, textureMaskForOnset(mode, k, voices), voices);

        const int offset = step - key.loopStart;
        int level = baseLevel;
        if (hasClusterOnset(cluster, offset))
        {
            const auto o = static_cast<std::size_t>(offset);
            // The bank's average level at this offset replaces the base level and is not blended
            // with it.
            level = std::min(
                roundToInt(static_cast<double>(cluster->levelWeight[o]) * n / cluster->onsetWeight[o]), n);
        }
        // These velocities are not final: applyAccent writes a new pattern around their mean tier,
        // so what survives of them is mainly the overall loudness.
        phrase.velocities[static_cast<std::size_t>(step)] = phraseLevelVelocity(level, n);
        phrase.strumDirections[static_cast<std::size_t>(step)] =
            static_cast<std::int8_t>(strumFor(cluster, offset, step));
    }

    // Voicing comes before durations because changing which voices sound changes the room each
    // note has. About half of the phrases are revoiced, and the number is drawn either way.
    if (rng.nextFloat01() < 0.5f)
        phrase = applyVoicing(phrase, rng, voices);
    phrase = applyDuration(phrase, rng, voices);
    return applyAccent(phrase, rng, nullptr, voices);
}

Phrase generatePaletteSlot(const PaletteSlotRecipe& recipe, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    PhraseFunction function;
    function.rhythm = recipe.rhythm;
    function.texture = recipe.texture;
    function.motion = drawMotion(recipe.rhythm, recipe.texture, rng);
    // The shape plays no part in a palette phrase, but it is drawn so that palettes keep their seeds.
    function.shape = drawShape(recipe.rhythm, recipe.texture, function.motion, rng);

    // onsetScale counts in thousandths and the division truncates: 5 onsets at 500 give 2500 and
    // thus 2. The 64-bit product cannot overflow, and the target ends up between 1 and the grid
    // size.
    const std::int64_t scaled =
        static_cast<std::int64_t>(onsetCountForRhythm(recipe.rhythm, kPhraseSteps, rng)) * recipe.onsetScale;
    const int target =
        scaled < 1000 ? 1 : static_cast<int>(std::min<std::int64_t>(scaled / 1000, kPhraseSteps));

    const OnsetSkeleton skeleton = buildOnsetSkeleton(recipe.rhythm, 0, kPhraseSteps, Subdivision::sixteenth,
                                                      nullptr, target, rng, OnsetSkeleton{}, nullptr);
    // Palettes are made without a bank, hence no cluster and -1 for the default level.
    return realizePhraseFromSkeleton(skeleton, kDefaultFrame, function, nullptr, -1, rng, voices);
}

// Depends on the order of phrases, rows and cells, so the same phrases in other slots hash
// differently as a rule. Names and loop flags are left out, which makes the hash independent of
// the naming pass. Adding or reordering a mixed field changes the hash of existing palettes.
std::uint64_t paletteHash(const std::array<Phrase, kPhraseBankSize>& phrases) noexcept
{
    std::uint64_t h = 0x14650fb0739d0383ULL;
    auto mix = [&h](std::uint64_t value) { h = (h ^ value) * 0x100000001b3ULL; };
    for (const Phrase& phrase : phrases)
    {
        // The casts to unsigned types keep negative values from being sign-extended to 64 bits; a
        // strum direction of -1 is mixed as 255.
        mix(static_cast<std::uint8_t>(phrase.subdivision));
        mix(phrase.loopStart);
        mix(phrase.loopEnd);
        for (const auto& row : phrase.rows)
            for (const PhraseCell& cell : row)
                mix(static_cast<std::uint16_t>((cell.on ? 256u : 0u) + cell.dur));
        for (const std::uint8_t velocity : phrase.velocities)
            mix(velocity);
        for (const std::int8_t direction : phrase.strumDirections)
            mix(static_cast<std::uint8_t>(direction));
    }
    return h;
}

// Fills the slots in order, then names them, then hashes the result. Each slot draws from the same
// generator, so a retry in one slot also changes the slots after it.
GeneratedPalette generateFullPalette(PaletteCharacter character, PhraseRng& rng,
                                     PolyphonyCount voices) noexcept
{
    constexpr int kRetries = 4;
    GeneratedPalette palette;
    palette.character = static_cast<std::uint8_t>(character);
    const PaletteRecipe& recipe = paletteRecipe(character);

    for (int slot = 0; slot < kPhraseBankSize; ++slot)
    {
        // Compares with the finished slots before this one. Names are still at their defaults
        // here, so they cannot make two equal phrases look different.
        auto repeats = [&](const Phrase& phrase)
        {
            for (int other = 0; other < slot; ++other)
                if (palette.phrases[static_cast<std::size_t>(other)] == phrase)
                    return true;
            return false;
        };
        Phrase phrase = generatePaletteSlot(recipe[static_cast<std::size_t>(slot)], rng, voices);
        // A slot gets at most five attempts, the first and four retries. If the last one still
        // repeats an earlier phrase it is kept, so distinct slots are likely but not guaranteed.
        for (int retry = 0; retry < kRetries && repeats(phrase); ++retry)
            phrase = generatePaletteSlot(recipe[static_cast<std::size_t>(slot)], rng, voices);
        palette.phrases[static_cast<std::size_t>(slot)] = phrase;
    }

    // Later slots are still unnamed, so each name only has to differ from the ones before it.
    for (int slot = 0; slot < kPhraseBankSize; ++slot)
    {
        Phrase& phrase = palette.phrases[static_cast<std::size_t>(slot)];
        // The profile is taken from the finished phrase, so the name reflects the notes that came
        // out and not the recipe that asked for them.
        const PhraseProfile profile = profilePhrase(phrase, nullptr, voices);
        const std::array<char, 32> name = generatePhraseName(inferPhraseFunction(profile, nullptr), profile);
        phrase.name = makeUniquePhraseName(palette.phrases, name, slot);
    }

    palette.hash = paletteHash(palette.phrases);
    return palette;
}

// Places onsets at equal distances through the frame's loop. The stride divides the loop length,
// so the gap across the loop seam equals the others: length 16 with stride 4 gives offsets 0, 4, 8
// and 12.
Phrase generateWildcardArpeggio(const FrameKey& key, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    const int length = static_cast<int>(key.loopEnd) - static_cast<int>(key.loopStart);
    std::array<int, kPhraseSteps> strides{};
    int strideCount = 0;
    for (int d = 2; d <= length - 1 && strideCount < kPhraseSteps; ++d)
        if (length % d == 0)
            strides[static_cast<std::size_t>(strideCount++)] = d;
    // No even stride exists, for instance at length 7. The result is a default phrase that does
    // not carry the key's frame.
    if (strideCount == 0)
        return Phrase{};

    const int stride = strides[static_cast<std::size_t>(rng.nextBelow(strideCount))];
    // The bound must not exceed the number of entries in kArpModes.
    const PhraseTextureMode mode = kArpModes[static_cast<std::size_t>(rng.nextBelow(4))];

    Phrase phrase = phraseInFrame(key);
    int k = 0;
    for (int step = key.loopStart; step < key.loopEnd && isStep(step); step += stride, ++k)
    {
        placeVoices(phrase, step, textureMaskForOnset(mode, k, voices), voices);
        phrase.strumDirections[static_cast<std::size_t>(step)] = static_cast<std::int8_t>(strumForStep(step));
    }

    // Legato: every note holds until the next note of its row or the loop end.
    const PhraseLoop loop = phraseLoop(phrase);
    for (int row = 0; row < kPhraseRows; ++row)
    {
        if (!isVoiceRow(row, voices))
            continue;
        for (int step = loop.start; step < loop.end; ++step)
        {
            PhraseCell& cell = cellAt(phrase, row, step);
            // The lower limit of 1 keeps a sounding note from getting a length of zero.
            if (cell.on)
                cell.dur = static_cast<std::uint8_t>(std::max(onsetRoom(phrase, row, step), 1));
        }
    }

    // applyDuration redraws only some of the notes, so the legato lengths set above remain on the
    // rest.
    phrase = applyDuration(phrase, rng, voices);
    return applyAccent(phrase, rng, nullptr, voices);
}

// Varies a phrase by keeping its loudest onsets and moving the others to steps that had none. Kept
// onsets retain their voices, velocity and strum direction, though a new note may shorten them.
// New onsets take texture and shape from the function inferred from the target. The caller sends
// targets without onsets elsewhere, as there would be nothing to move.
Phrase generateForAuthoredTarget(const Phrase& target, const PhraseBankAnalysis& analysis, PhraseRng& rng,
                                 PolyphonyCount voices) noexcept
{
    const int n = phraseVoiceCount(voices);
    const PhraseFunction function = inferPhraseFunction(profilePhrase(target, nullptr, voices), nullptr);
    const FrameCluster* cluster = clusterForFrame(analysis, phraseFrame(target));
    const PhraseLoop loop = phraseLoop(target);
    const OnsetSteps onsets = onsetSteps(target, voices);
    const int onsetCount = onsets.count;
    const int keptCount = anchorCount(onsetCount, rng);

    // Loudest onsets first, the earlier of equal levels first.
    std::array<int, kPhraseSteps> byLevel{};
    for (int i = 0; i < onsetCount; ++i)
        byLevel[static_cast<std::size_t>(i)] = onsets[i];
    // The divisor-like voice count is held at 1 or more before it is passed on.
    auto levelAt = [&](int step)
    { return phraseVoiceLevel(target.velocities[static_cast<std::size_t>(step)], std::max(n, 1)); };
    for (int i = 1; i < onsetCount; ++i)
    {
        const int step = byLevel[static_cast<std::size_t>(i)];
        int j = i - 1;
        while (j >= 0 && levelAt(byLevel[static_cast<std::size_t>(j)]) < levelAt(step))
        {
            byLevel[static_cast<std::size_t>(j + 1)] = byLevel[static_cast<std::size_t>(j)];
            --j;
        }
        byLevel[static_cast<std::size_t>(j + 1)] = step;
    }

    // Anchors are collected by loudness and not by time; buildOnsetSkeleton sorts them together
    // with the new onsets.
    OnsetSkeleton anchors;
    // Indexed by grid step, whereas `blocked` below is indexed by loop offset. Mixing them up goes
    // unnoticed while the loop starts at step 0.
    std::array<bool, kPhraseSteps> isAnchor{};
    for (int i = 0; i < keptCount; ++i)
    {
        const int step = byLevel[static_cast<std::size_t>(i)];
        anchors.steps[static_cast<std::size_t>(anchors.count++)] = step;
        isAnchor[static_cast<std::size_t>(step)] = true;
    }
    // Blocks dropped onsets as well as kept ones, so a replacement cannot return to the step just
    // vacated. A dense loop may therefore thin out: with 14 onsets in 16 steps, 10 or 11 are kept
    // and just two steps are free.
    std::array<bool, kPhraseSteps> blocked{};
    for (int i = 0; i < onsetCount; ++i)
        blocked[static_cast<std::size_t>(onsets[i] - loop.start)] = true;

    // A single onset is kept as the anchor, so a target of 1 would add nothing and return the same
    // phrase. Asking for 2 adds one new onset beside it.
    const OnsetSkeleton skeleton =
        buildOnsetSkeleton(function.rhythm, loop.start, loop.length(), target.subdivision, cluster,
                           onsetCount == 1 ? 2 : onsetCount, rng, anchors, &blocked);

    // Starting from a copy carries over the name, the loop flag, the frame and the rows these
    // voices do not play.
    Phrase candidate = target;
    for (int i = 0; i < onsetCount; ++i)
    {
        const int step = onsets[i];
        if (isAnchor[static_cast<std::size_t>(step)])
            continue;
        // The dropped notes go before new ones are placed, so their tails neither sound on nor
        // take up room. A tail that reaches a kept note in the same row stops there.
        for (int row = 0; row < kPhraseRows; ++row)
            if (isVoiceRow(row, voices) && cellAt(candidate, row, step).on)
                clearNote(candidate, row, step, isAnchor);
    }

    const PhraseTextureMode mode = textureModeFor(function.texture, function.motion);
    const int count = skeleton.count;
    for (int k = 0; k < count; ++k)
    {
        const int step = skeleton.steps[static_cast<std::size_t>(k)];
        // Anchors are skipped but still counted by k, so new onsets get the texture band and
        // dynamic level of their place in the whole phrase.
        if (!isStep(step) || isAnchor[static_cast<std::size_t>(step)])
            continue;
        const int offset = step - loop.start;
        const std::uint8_t mask = textureMaskForOnset(mode, k, voices);
        placeVoices(candidate, step, mask, voices);

        int level = shapeLevel(function.shape, k, count, n);
        // Averages the shape's level with the bank's, rounding halves up: levels 1 and 4 give (1 +
        // 4 + 1) / 2 = 3.
        if (hasClusterOnset(cluster, offset))
            level = (level + clusterLevel(*cluster, offset, n) + 1) / 2;
        candidate.velocities[static_cast<std::size_t>(step)] =
            phraseLevelVelocity(std::clamp(level, 0, n), n);

        // Notes hold for the share of their room the bank's phrases hold at this offset, or half of it.
        int sustain = 5000;
        if (cluster != nullptr && isStep(offset) &&
            cluster->sustainCount[static_cast<std::size_t>(offset)] > 0)
            sustain = cluster->sustainSum[static_cast<std::size_t>(offset)] /
                      cluster->sustainCount[static_cast<std::size_t>(offset)];
        // Sustain is in ten-thousandths of the room. A room of 4 steps at 5000 gives a length of
        // 2, and the clamp below keeps it between 1 and the room.
        sustain = std::clamp(sustain, 0, 10000);
        for (int bit = 0; bit < n; ++bit)
        {
            if (((mask >> bit) & 1u) == 0)
                continue;
            const int row = maskBitRow(bit, voices);
            // Onsets are placed in time order, so later new ones are not yet in the row. The room
            // can be too large here, and the last pass over the rows corrects it.
            const int room = std::max(onsetRoom(candidate, row, step), 1);
            cellAt(candidate, row, step).dur =
                static_cast<std::uint8_t>(std::clamp(roundToInt(room * sustain / 10000.0), 1, room));
        }

        candidate.strumDirections[static_cast<std::size_t>(step)] =
            static_cast<std::int8_t>(strumFor(cluster, offset, step));
    }

    // New onsets may have landed inside longer notes placed before them.
    for (int row = 0; row < kPhraseRows; ++row)
    {
        if (!isVoiceRow(row, voices))
            continue;
        for (int step = loop.start; step < loop.end; ++step)
        {
            PhraseCell& cell = cellAt(candidate, row, step);
            const int room = onsetRoom(candidate, row, step);
            // Shortens kept notes too, where a new onset now cuts into them, but does not lengthen
            // a note.
            if (cell.on && cell.dur > room)
                cell.dur = static_cast<std::uint8_t>(std::max(room, 1));
        }
    }
    return candidate;
}

// Chooses among four sources: a wildcard arpeggio, a fresh phrase for an empty pad, a fresh phrase
// in the pad's own frame, or a variation of the target. `key` is used by the wildcard alone; the
// other branches take their frame from a cluster, the pad or the target.
SuggestionCandidate generateSuggestionCandidate(const Phrase& current, const PadSuggestionRecord& record,
                                                const FrameKey& key, bool wildcard,
                                                const PhraseBankAnalysis& analysis, PhraseRng& rng,
                                                PolyphonyCount voices) noexcept
{
    const bool empty = isPhraseEmpty(current);
    // The phrase is not empty, yet it has no onset for this voice count.
    const bool playsNothing = !empty && onsetSteps(current, voices).empty();
    // True while the pad still holds exactly the last suggestion and nothing was authored. Any
    // edit that breaks the equality makes the pad's content a target to vary.
    const bool ownSuggestion =
        record.hasLastSuggested && !record.hasAuthored && record.lastSuggested == current;

    SuggestionCandidate result;
    Phrase& candidate = result.phrase;
    // Tested first, so a wildcard request wins even on an empty pad.
    if (wildcard)
    {
        candidate = generateWildcardArpeggio(key, rng, voices);
        if (playsNothing)
            candidate.name = current.name;
        candidate.loop = current.loop;
    }
    else if (empty)
    {
        // An empty pad has no frame worth keeping, so it adopts that of the bank's strongest
        // cluster, or the default frame when there is none.
        const FrameCluster* cluster = mostConfidentCluster(analysis);
        candidate = freshPhraseInFrame(cluster != nullptr ? cluster->key : kDefaultFrame, cluster, analysis,
                                       rng, voices);
    }
    else
    {
        // The authored phrase takes precedence over what the pad plays now, so repeated
        // suggestions vary the original and do not drift away through variations of variations.
        const Phrase& target = record.hasAuthored ? record.authored : current;
        // An authored phrase without notes has nothing to vary: like a blank pad that plays nothing,
        // its pad gets fresh phrases in its frame under its name on every press.
        const bool nothingToVary = !ownSuggestion && onsetSteps(target, voices).empty();
        if (playsNothing || ownSuggestion || nothingToVary)
        {
            // The frame comes from the pad's current phrase even when the name comes from an
            // authored target.
            const FrameKey frame = phraseFrame(current);
            candidate = freshPhraseInFrame(frame, clusterForFrame(analysis, frame), analysis, rng, voices);
            // A pad that held only a suggestion gets a new name later; an authored name stays.
            if (!ownSuggestion)
                candidate.name = target.name;
            candidate.loop = current.loop;
        }
        else
        {
            candidate = generateForAuthoredTarget(target, analysis, rng, voices);
        }
    }

    // Rows the chord size does not play belong to the user; a suggestion leaves them as they were.
    for (int row = 0; row < kPhraseRows; ++row)
        if (!isVoiceRow(row, voices))
            candidate.rows[static_cast<std::size_t>(row)] = current.rows[static_cast<std::size_t>(row)];

    // Inferred anew from the finished candidate, since voicing, durations and accents may have
    // moved it away from the function it was built for.
    result.function = inferPhraseFunction(profilePhrase(candidate, nullptr, voices), nullptr);
    return result;
}

} // namespace zavrin
