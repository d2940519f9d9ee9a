/*
 * Mixes percussion hits from a fixed set of voice slots into a stereo output and, where given, a
 * second percussion-only pair. A trigger only picks a slot, draws its random variation and marks
 * it pending; the next rendered block starts the hit, so sound choices use that block's
 * parameters. Each block then runs in short chunks: the sounding hits first render into buffers of
 * their own, and these are then scaled by volume, velocity, gate and pan and added to the outputs.
 * Volume, gate, take counters, random state and decay tables are shared by the slots, and prepare
 * has to run before the first trigger.
 */
#include "engine/voices/PercussionVoicePool.h"

#include "engine/core/FloatLanes.h"
#include "engine/voices/SeedHash.h"
#include "engine/voices/SynthVoice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zavrin
{

namespace
{

// One over the square root of two: a hit with this gain on both sides keeps its power, as 0.5 +
// 0.5 = 1.
constexpr float kHalfPower = 0.70710677f;
constexpr float kLevelTrim = 0.5011872f; // -6 dB
// Handed to a one-shot that is retriggered only to end its previous hit.
constexpr PercussionVariation kSilentVariation{0.0f, 0.0f, 4000.0f};

// `from` moved towards `to` by at most `amount`, never past it.
float moveTowards(float from, float to, float amount) noexcept
{
    // The min and max stop the step at the target: from 0.9 towards 1.0 by 0.25 gives 1.0, not
    // 1.15.
    return from < to ? std::min(to, from + amount) : std::max(to, from - amount);
}

// Eight floats, for the settled mix: one register where the processor has 256-bit vectors, two
// otherwise.
using WideLanes = float __attribute__((vector_size(32)));
// Has to match the number of floats in WideLanes, 32 bytes of 4 each, since the mix loop steps by
// it.
constexpr int kWide = 8;

// Draws from 0 to 1, both ends included. The top 24 bits are kept because a float holds any 24-bit
// integer exactly, and the divisor is the largest of them, 2^24 - 1.
float uniformDraw(std::uint32_t& state) noexcept
{
    return static_cast<float>(xorshift32(state) >> 8) / 16777215.0f;
}

} // namespace

void PercussionVoicePool::prepare(double rate) noexcept
{
    // A fixed seed gives the same run of draws after every prepare. It has to be nonzero, since a
    // xorshift generator never leaves zero.
    rngState = 0x70657263u;
    sampleRate = static_cast<float>(rate);
    // 4 ms, 192 samples at 48 kHz. At least 1, because the declick fade divides by it.
    crossfadeSamples = std::max(1, static_cast<int>(0.004 * rate));
    // One-pole smoothing with a time constant of 3.33 ms: at 48 kHz each sample covers about
    // 0.0062 of the remaining distance.
    smoothingCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.0033333 * rate)));
    // Near its target a glide's step, distance times coefficient, can become too small to change a
    // float, and the gain would then stall short of it. The threshold grows as the coefficient
    // shrinks so that the snap comes first; at 48 kHz the quotient is about 0.00002 and the floor
    // of 0.0001 applies.
    snapThreshold = std::max(0.0001f, (1.0f / 8388608.0f) / smoothingCoefficient);
    // Makes the next block take its volume at once instead of gliding from a stale value.
    volumeReady = false;
    nextTake.fill(0);
    busyEnd = 0;
    decayTables.clear();
    // Percussion choices are made on the audio thread; the library is built here, off it.
    (void)percussionLibrary();
    for (int k = 0; k < kVoiceSlots; ++k)
    {
        PercussionVoice& voice = voices[static_cast<std::size_t>(k)];
        // Wipes the slot, including its decay table pointers, so those are set again below.
        voice = PercussionVoice{};
        voice.main.prepare(rate, crossfadeSamples, static_cast<std::uint32_t>(k + 1));
        // Main and pair get different noise seeds, 1 and 145 in slot 0, so a synthesised hit
        // played on both gives two different noises instead of the same one twice.
        voice.pair.prepare(rate, crossfadeSamples, static_cast<std::uint32_t>(k + 145));
        voice.main.decayTables = &decayTables;
        voice.pair.decayTables = &decayTables;
    }
}

// Chooses a slot and stores what the hit needs. No sound starts here: renderBlock hands the slot
// to startHit at the beginning of its next block.
void PercussionVoicePool::trigger(float note, float gainVelocity, int lane, float random, bool pingPongSide,
                                  std::uint32_t chordSerial, std::uint32_t noteSerial, int polyphony) noexcept
{
    const int count = std::clamp(voiceCount, 1, kVoiceSlots);
    int chosen = -1;
    // Takes the lowest free slot. A slot whose hit is still pending counts as taken, so several
    // triggers before one block land in different slots.
    for (int i = 0; i < count; ++i)
    {
        const PercussionVoice& candidate = voices[static_cast<std::size_t>(i)];
        if (!candidate.pending && !isVoiceActive(candidate))
        {
            chosen = i;
            break;
        }
    }

    if (chosen >= 0)
    {
        PercussionVoice& voice = voices[static_cast<std::size_t>(chosen)];
        // A free slot has nothing to glide or fade from: its pan jumps to the new hit's gains, and
        // any leftover declick is dropped.
        voice.panReady = false;
        voice.hasOutput = false;
        voice.declickArmed = false;
        voice.declickRemaining = 0;
    }
    else
    {
        // With no slot free, the hit with the smallest noteSerial, the oldest, gives way. Its pan
        // gains are kept, so they glide to the new hit's position.
        chosen = 0;
        for (int i = 1; i < count; ++i)
        {
            if (voices[static_cast<std::size_t>(i)].noteSerial <
                voices[static_cast<std::size_t>(chosen)].noteSerial)
                chosen = i;
        }
        PercussionVoice& stolen = voices[static_cast<std::size_t>(chosen)];
        // Only a slot that has already been mixed has a last output sample to carry on from.
        if (stolen.hasOutput)
            stolen.declickArmed = true;
    }

    // The three draws are made for every hit, in this order, whether or not the vintage sound is
    // on, so switching it does not shift the random sequence.
    const float centsDraw = uniformDraw(rngState);
    const float shelfDraw = uniformDraw(rngState);
    const float cornerDraw = uniformDraw(rngState);
    // Detune from -18 to +18 cents; the shelf below lies between -12 and 0 dB.
    const float cents = (2.0f * centsDraw - 1.0f) * 18.0f;
    float shelf = 12.0f * shelfDraw - 12.0f;
    // Too many bright hits in a row sound like a fault, so every fourth one is made darker.
    if (shelf > -6.0f && brightStreak == 3)
        shelf -= 6.0f;
    // Counts consecutive hits above -6 dB and never passes 3. After draws of -2, -3 and -1 dB it
    // stands at 3; a fourth of -4 dB is lowered to -10, which resets it to 0.
    brightStreak = shelf > -6.0f ? brightStreak + 1 : 0;

    PercussionVoice& voice = voices[static_cast<std::size_t>(chosen)];
    voice.variation = {cents, shelf};
    // From 2000 to 6000. startHit turns this back into a fraction when the chosen sound has a
    // corner range of its own.
    voice.cornerPick = 4000.0f * cornerDraw + 2000.0f;
    voice.gainVelocity = gainVelocity;
    voice.lane = lane;
    voice.polyphony = polyphony;
    voice.random = random;
    voice.pingPongSide = pingPongSide;
    voice.note = note;
    voice.chordSerial = chordSerial;
    voice.noteSerial = noteSerial;
    voice.pending = true;
    // One past the highest slot that may be in use: a hit in slot 2 makes it at least 3. It only
    // grows here; renderBlock lowers it again once hits have ended.
    busyEnd = std::max(busyEnd, static_cast<std::int32_t>(chosen + 1));
}

// Turns a pending slot into sound: picks the takes, places the shelf corner, decides how the hit
// is spread and triggers the one-shots.
void PercussionVoicePool::startHit(PercussionVoice& voice, const VoiceParams& params) noexcept
{
    // 0 pans one hit by the spread mode, 1 plays main and pair on opposite sides, 2 plays main
    // alone in the centre.
    voice.pairMode = 0;
    // The cached pan targets belong to the slot's previous hit. renderBlock only watches the
    // spread settings, so it would not notice the new lane, note or pair mode by itself.
    voice.panTargetsKnown = false;
    const int s = params.percSound;
    const auto& library = percussionLibrary();
    int take = 0;
    // Negative means no second hit.
    int pairTake = -1;
    float corner = voice.cornerPick;
    if (s >= 0 && s < static_cast<int>(library.size()))
    {
        const PercussionLibraryEntry& entry = library[static_cast<std::size_t>(s)];
        const SampleInstrument* instrument = entry.instrument;
        // Only an unpitched instrument with several zones has takes to alternate between.
        const bool takes = instrument != nullptr && !instrument->pitched && instrument->zoneCount > 1;
        if (takes && s < kTakeCounters)
        {
            // Each sound steps through its takes in turn: with three zones its hits use 0, 1, 2,
            // 0. The counter is shared by all slots, so a repeat on another slot still moves on.
            auto& counter = nextTake[static_cast<std::size_t>(s)];
            take = counter;
            counter = static_cast<std::uint8_t>((take + 1) % instrument->zoneCount);
        }
        // The corner moves with the note of a pitched instrument: note 72 doubles it, note 48
        // halves it.
        const float pitch =
            instrument != nullptr && instrument->pitched ? std::exp2((voice.note - 60.0f) / 12.0f) : 1.0f;
        const auto [low, high] = percussionVintageCornerRange(entry.token);
        // Darker hits keep their corner in the lower third of the range.
        const float reach = voice.variation[1] <= -6.0f ? 1.0f / 3.0f : 1.0f;
        // cornerPick becomes a fraction from 0 to 1 of the sound's own range. If that range were
        // 3000 to 9000 Hz, a pick of 4000 would give 6000 Hz, or 4000 Hz for a hit at -6 dB or
        // darker; the pitch factor then scales the result.
        corner = pitch * (low + (high - low) * reach * (voice.cornerPick - 2000.0f) / 4000.0f);
        if (std::lround(params.spreadMode) == kSpreadPair)
        {
            // Synthesised noise can be paired with itself because the two one-shots run on
            // different seeds. Other sounds without several takes would only repeat the same
            // signal, so they fall to mode 2.
            pairTake = entry.noiseGroup && !entry.sampled ? 0 : -1;
            // The pair plays the take after the main one, which is also the next hit's main take:
            // with four zones the hits use 0 and 1, then 1 and 2.
            if (takes)
                pairTake = (take + 1) % instrument->zoneCount;
            voice.pairMode = pairTake >= 0 ? 1 : 2;
        }
    }

    // Main and pair share one variation, so both sides of a paired hit have the same detune and
    // tone.
    const PercussionVariation variation{voice.variation[0], voice.variation[1], corner};
    voice.main.trigger(s, voice.note, params.percussionSamples, params.percVintage, variation, take);
    // A stolen slot's pair may still be sounding from the previous hit. Without a pair this time,
    // renderHitChunks no longer steps it, so if left as it was it would keep reporting that it
    // sounds.
    if (pairTake >= 0)
        voice.pair.trigger(s, voice.note, params.percussionSamples, params.percVintage, variation, pairTake);
    else if (voice.pair.isSounding())
        voice.pair.trigger(0, 60.0f, nullptr, false, kSilentVariation, 0);
}

// Gains in the order main left, main right, pair left, pair right, the order in which mixChunk
// reads its lanes.
std::array<float, 4> PercussionVoicePool::panTargets(const PercussionVoice& voice,
                                                     const VoiceParams& params) const noexcept
{
    if (voice.pairMode == 2)
        return {kHalfPower, kHalfPower, 0.0f, 0.0f};
    if (voice.pairMode == 1)
    {
        // At width 1 the gains are 0.707 and 0, main fully left and pair fully right; at width 0
        // all four are 0.354 and both hits sit in the centre. The two gains of a hit add up to
        // 0.707 at any width.
        const float w = std::clamp(params.spreadWidth, 0.0f, 1.0f);
        const float wide = kHalfPower * (1.0f + w) * 0.5f;
        const float narrow = kHalfPower * (1.0f - w) * 0.5f;
        return {wide, narrow, narrow, wide};
    }
    const int mode = std::clamp(static_cast<int>(std::lround(params.spreadMode)), 0, 5);
    const float position =
        spreadPanPosition(mode, voice.lane, voice.polyphony, voice.pingPongSide, voice.random);
    const auto gains = spreadPanGains(position, params.spreadWidth);
    return {gains[0], gains[1], 0.0f, 0.0f};
}

// Splits a request into blocks of at most kMaxBlock, since volumeBuffer is filled with one value
// per sample of a block. The percussion outputs may be null, each on its own, and a null pointer
// is not advanced.
void PercussionVoicePool::render(float* left, float* right, int numSamples, const VoiceParams& params,
                                 float* percussionLeft, float* percussionRight) noexcept
{
    while (numSamples > 0)
    {
        const int n = std::min(numSamples, kMaxBlock);
        renderBlock(left, right, n, params, percussionLeft, percussionRight);
        left += n;
        right += n;
        if (percussionLeft != nullptr)
            percussionLeft += n;
        if (percussionRight != nullptr)
            percussionRight += n;
        numSamples -= n;
    }
}

void PercussionVoicePool::renderBlock(float* left, float* right, int n, const VoiceParams& params,
                                      float* percussionLeft, float* percussionRight) noexcept
{
    const float volumeTarget = params.percVolume;
    if (!volumeReady)
    {
        smoothedVolume = volumeTarget;
        volumeReady = true;
    }
    // An exact comparison is enough because the glide below ends by landing on the target itself.
    const bool volumeMoving = smoothedVolume != volumeTarget;
    if (volumeMoving)
    {
        // The glide is worked out once a block, so all voices follow the same curve. volumeBuffer
        // holds valid values only in blocks where volumeMoving is set.
        float y = smoothedVolume;
        for (int i = 0; i < n; ++i)
        {
            y += (volumeTarget - y) * smoothingCoefficient;
            if (std::fabs(volumeTarget - y) < 0.0001f)
                y = volumeTarget;
            volumeBuffer[static_cast<std::size_t>(i)] = y;
        }
        smoothedVolume = y;
    }

    const float gateTarget = params.percEnabled ? 1.0f : 0.0f;
    // The gate opens or closes in a straight line over 5 ms, 1/240 a sample at 48 kHz. Without a
    // valid rate it gets there in one sample.
    const float gateStep = sampleRate > 0.0f ? 1.0f / (sampleRate * 0.005f) : 1.0f;
    const bool gateSteady = gateLevel == gateTarget;
    const int busy = std::clamp<int>(busyEnd, 0, kVoiceSlots);
    // The outputs are added to, not overwritten, so leaving early keeps whatever they already
    // hold.
    if (busy == 0)
    {
        // No hit pending or sounding: only the gate moves.
        gateLevel = moveTowards(gateLevel, gateTarget, static_cast<float>(n) * gateStep);
        return;
    }
    const BlockMix mix{left,         right,      percussionLeft, percussionRight, volumeTarget,
                       volumeMoving, gateSteady, gateTarget,     gateStep};

    // The pending hits start, in slot order, and the sounding voices are listed. Each voice's hits
    // render into their own chunks and the chunks are added into the outputs voice by voice in
    // slot order, so every output sample sums the voices in the same order.
    std::array<Playing, kVoiceSlots> playing;
    int playingCount = 0;
    for (int k = 0; k < busy; ++k)
    {
        PercussionVoice& voice = voices[static_cast<std::size_t>(k)];
        if (voice.pending)
        {
            startHit(voice, params);
            voice.pending = false;
        }
        if (!isVoiceActive(voice))
            continue;

        // A running hit's targets depend on nothing else that changes, so they are worked out
        // again only when one of these two settings does.
        const std::array<float, 2> spread{params.spreadMode, params.spreadWidth};
        if (!voice.panTargetsKnown ||
            std::memcmp(spread.data(), voice.panTargetSpread.data(), sizeof spread) != 0)
        {
            voice.panTargetGains = panTargets(voice, params);
            voice.panTargetSpread = spread;
            voice.panTargetsKnown = true;
        }
        // A new hit in a free slot starts at its position; a stolen slot comes here with panReady
        // still set and glides.
        if (!voice.panReady)
        {
            voice.panGains = voice.panTargetGains;
            voice.panReady = true;
        }
        // Whether the pan glides is decided for the whole block. A glide that lands partway stays
        // on the gliding path until the next block.
        playing[static_cast<std::size_t>(playingCount++)] =
            Playing{k, voice.panGains != voice.panTargetGains, voice.pairMode == 1};
    }

    for (int start = 0; start < n && playingCount > 0; start += kChunk)
    {
        const int m = std::min(kChunk, n - start);
        // All hits render the chunk before any is mixed, which lets recordings from different
        // slots share a register.
        renderHitChunks(playing.data(), playingCount, m, params.percDecay);
        for (int p = 0; p < playingCount; ++p)
        {
            // Chunks are numbered by place in the playing list, not by slot: entry p owns 2p for
            // main and 2p + 1 for its pair.
            const Playing& entry = playing[static_cast<std::size_t>(p)];
            mixChunk(voices[static_cast<std::size_t>(entry.slot)], entry, mix,
                     hitChunks[static_cast<std::size_t>(2 * p)].data(),
                     hitChunks[static_cast<std::size_t>(2 * p + 1)].data(), start, m);
        }
    }

    // The list runs in rising slot order, so the last active entry decides. If slots 0, 2 and 5
    // played and 5 has ended, busyEnd becomes 3.
    int stillBusy = 0;
    for (int p = 0; p < playingCount; ++p)
    {
        const int k = playing[static_cast<std::size_t>(p)].slot;
        PercussionVoice& voice = voices[static_cast<std::size_t>(k)];
        voice.hasOutput = true;
        if (isVoiceActive(voice))
            stillBusy = k + 1;
    }
    busyEnd = stillBusy;

    // Moved only after all voices are mixed, because mixChunk works out each sample's gate from
    // the level at the start of the block.
    gateLevel = moveTowards(gateLevel, gateTarget, static_cast<float>(n) * gateStep);
}

// Fills the chunks of all playing hits. Recordings that can run side by side are collected and
// rendered in groups; the others render at once on their own.
void PercussionVoicePool::renderHitChunks(const Playing* playing, int count, int m, float decay) noexcept
{
    std::array<PercussionOneShot*, PercussionOneShot::kLanes> laneHits{};
    std::array<float*, PercussionOneShot::kLanes> laneOuts{};
    int lanes = 0;
    const int width = std::clamp(PercussionOneShot::laneCount(), 1, PercussionOneShot::kLanes);
    const auto render = [&](PercussionOneShot& hit, float* out) noexcept
    {
        // The chunk was cleared beforehand, so a hit that has ended contributes silence.
        if (!hit.isSounding())
            return;
        if (!hitLanes || !hit.rendersInLanes())
        {
            hit.renderAdd(out, m, decay);
            return;
        }
        laneHits[static_cast<std::size_t>(lanes)] = &hit;
        laneOuts[static_cast<std::size_t>(lanes)] = out;
        // A full group is rendered straight away and the lanes are reused. Each hit writes to a
        // chunk of its own, so waiting in a group does not affect the others.
        if (++lanes == width)
        {
            PercussionOneShot::renderRecordingLanes(laneHits.data(), laneOuts.data(), lanes, m, decay);
            lanes = 0;
        }
    };
    // A chunk is cleared in a few vector stores: a string store's start-up costs more than the
    // whole clearing.
    const auto clear = [](float* chunk) noexcept
    {
#pragma GCC unroll 16
        // Clears the whole chunk even when m is smaller; kChunk has to be a multiple of four or
        // the last store would run past the end.
        for (int i = 0; i < kChunk; i += 4)
            storeLanes(chunk + i, splatLanes(0.0f));
    };
    for (int p = 0; p < count; ++p)
    {
        PercussionVoice& voice = voices[static_cast<std::size_t>(playing[p].slot)];
        float* const mainChunk = hitChunks[static_cast<std::size_t>(2 * p)].data();
        // Clearing has to come before render, which adds to the chunk, possibly only when its
        // group fills up.
        clear(mainChunk);
        render(voice.main, mainChunk);
        // Without a pair the second chunk keeps old samples; mixChunk does not read it in that
        // case.
        if (playing[p].withPair)
        {
            float* const pairChunk = hitChunks[static_cast<std::size_t>(2 * p + 1)].data();
            clear(pairChunk);
            render(voice.pair, pairChunk);
        }
    }
    // Renders what is left in a group that never filled. With a width of four and nine such hits,
    // two groups have already run and the ninth goes through renderAdd.
    if (lanes == 1)
        laneHits[0]->renderAdd(laneOuts[0], m, decay);
    else if (lanes > 1)
        PercussionOneShot::renderRecordingLanes(laneHits.data(), laneOuts.data(), lanes, m, decay);
}

// The settled mix's loops run eight samples to a register where the processor has 256-bit
// vectors: the same products and sums.
ZAVRIN_WIDE_CLONES
void PercussionVoicePool::mixChunk(PercussionVoice& voice, const Playing& playing, const BlockMix& mix,
                                   const float* mainChunk, const float* pairChunk, int start, int m) noexcept
{
    // Three loops cover the cases from fully settled to general, and the first that fits is used.
    // Each leaves the voice's final sample in lastOutput, which a later declick starts from.
    float* const left = mix.left;
    float* const right = mix.right;
    float* const percussionLeft = mix.percussionLeft;
    float* const percussionRight = mix.percussionRight;
    const float volumeTarget = mix.volumeTarget;
    const bool volumeMoving = mix.volumeMoving;
    const bool gateSteady = mix.gateSteady;
    const float gateTarget = mix.gateTarget;
    const float gateStep = mix.gateStep;
    const bool panGliding = playing.panGliding;
    const bool withPair = playing.withPair;
    const std::array<float, 4> targets = voice.panTargetGains;

    // Settled gains, no gate or volume movement and no declick: the same products as the
    // general loop below, without its per-sample decisions.
    if (!panGliding && !volumeMoving && gateSteady && !voice.declickArmed && voice.declickRemaining <= 0 &&
        m > 0)
    {
        // The factors are multiplied in the same order as in the general loop, since another order
        // could round differently and make a small step when a voice changes path.
        const float a = volumeTarget * voice.gainVelocity * kLevelTrim * gateTarget;
        const float mainLeft = voice.panGains[0];
        const float mainRight = voice.panGains[1];
        const float pairLeft = voice.panGains[2];
        const float pairRight = voice.panGains[3];
        float* const outLeft = left + start;
        float* const outRight = right + start;
        float* const outPercussionLeft = percussionLeft != nullptr ? percussionLeft + start : nullptr;
        float* const outPercussionRight = percussionRight != nullptr ? percussionRight + start : nullptr;
        float l = 0.0f;
        float r = 0.0f;
        // Eight samples at a time, the chunk's two sides worked out and added into every output
        // in one pass: each sample gets the same products and sums, each output the same adds
        // in the same order.
        const auto add = [](float* to, int at, const WideLanes& value) noexcept
        {
            WideLanes sum;
            // Copied through memcpy because the output position need not be aligned for a 32-byte
            // register.
            std::memcpy(&sum, to + at, sizeof sum);
            sum += value;
            std::memcpy(to + at, &sum, sizeof sum);
        };
        WideLanes wideLeft{};
        WideLanes wideRight{};
        int i = 0;
        // Whole groups of eight only: a chunk of 20 samples takes two passes here and leaves four
        // to the loop below.
        for (; i + kWide <= m; i += kWide)
        {
            WideLanes x;
            std::memcpy(&x, mainChunk + i, sizeof x);
            wideLeft = x * a * mainLeft;
            wideRight = x * a * mainRight;
            if (withPair)
            {
                WideLanes y;
                std::memcpy(&y, pairChunk + i, sizeof y);
                wideLeft += y * a * pairLeft;
                wideRight += y * a * pairRight;
            }
            add(outLeft, i, wideLeft);
            add(outRight, i, wideRight);
            if (outPercussionLeft != nullptr)
                add(outPercussionLeft, i, wideLeft);
            if (outPercussionRight != nullptr)
                add(outPercussionRight, i, wideRight);
        }
        // The last lane is the latest sample so far; if samples are left over, the loop below
        // replaces it.
        if (i > 0)
        {
            l = wideLeft[kWide - 1];
            r = wideRight[kWide - 1];
        }
        for (; i < m; ++i)
        {
            l = mainChunk[i] * a * mainLeft;
            r = mainChunk[i] * a * mainRight;
            if (withPair)
            {
                l += pairChunk[i] * a * pairLeft;
                r += pairChunk[i] * a * pairRight;
            }
            outLeft[i] += l;
            outRight[i] += r;
            if (outPercussionLeft != nullptr)
                outPercussionLeft[i] += l;
            if (outPercussionRight != nullptr)
                outPercussionRight[i] += r;
        }
        voice.lastOutput = {l, r};
        return;
    }

    // The four pan gains glide side by side in one register, lane for lane the arithmetic of
    // one gain.
    FloatLanes pan = loadLanes(voice.panGains.data());
    const FloatLanes panTarget = loadLanes(targets.data());
    const FloatLanes coefficient = splatLanes(smoothingCoefficient);
    const FloatLanes snap = splatLanes(snapThreshold);
    // Only the pan gains moving: the same steps as the general loop below, without its
    // per-sample decisions.
    if (panGliding && !volumeMoving && gateSteady && !voice.declickArmed && voice.declickRemaining <= 0)
    {
        const float a = volumeTarget * voice.gainVelocity * kLevelTrim * gateTarget;
        // The gains' glide first, one step a sample; then four samples at a time, their gains
        // turned so that a register holds one gain of four samples, the same products and sums.
        std::array<FloatLanes, kChunk> glide;
        for (int i = 0; i < m; ++i)
        {
            pan += (panTarget - pan) * coefficient;
            // Masking off the sign bit of each lane gives the absolute distance to the target.
            const IntLanes distance = std::bit_cast<IntLanes>(panTarget - pan) & 0x7fffffff;
            // Chooses lane by lane, so a gain that has arrived rests exactly on its target while
            // the others still move. At 48 kHz a glide from 0 to 0.707 takes about 1420 samples,
            // 30 ms.
            pan = std::bit_cast<FloatLanes>(distance) < snap ? panTarget : pan;
            glide[static_cast<std::size_t>(i)] = pan;
        }
        const auto add = [](float* to, int at, FloatLanes value) noexcept
        { storeLanes(to + at, loadLanes(to + at) + value); };
        float l = 0.0f;
        float r = 0.0f;
        FloatLanes quadLeft = splatLanes(0.0f);
        FloatLanes quadRight = splatLanes(0.0f);
        int i = 0;
        for (; i + 4 <= m; i += 4)
        {
            const auto k = static_cast<std::size_t>(i);
            // Turns four samples of four gains on their side. low01 holds main left of samples 0
            // and 1, then main right of the same two; joined with low23 it gives main left for all
            // four samples, then main right. The high pair does the same for the pair's gains.
            const FloatLanes low01 = shuffleLanes<0, 4, 1, 5>(glide[k], glide[k + 1]);
            const FloatLanes low23 = shuffleLanes<0, 4, 1, 5>(glide[k + 2], glide[k + 3]);
            const FloatLanes high01 = shuffleLanes<2, 6, 3, 7>(glide[k], glide[k + 1]);
            const FloatLanes high23 = shuffleLanes<2, 6, 3, 7>(glide[k + 2], glide[k + 3]);
            const FloatLanes x = loadLanes(mainChunk + i) * a;
            quadLeft = x * shuffleLanes<0, 1, 4, 5>(low01, low23);
            quadRight = x * shuffleLanes<2, 3, 6, 7>(low01, low23);
            if (withPair)
            {
                const FloatLanes y = loadLanes(pairChunk + i) * a;
                quadLeft += y * shuffleLanes<0, 1, 4, 5>(high01, high23);
                quadRight += y * shuffleLanes<2, 3, 6, 7>(high01, high23);
            }
            add(left, start + i, quadLeft);
            add(right, start + i, quadRight);
            if (percussionLeft != nullptr)
                add(percussionLeft, start + i, quadLeft);
            if (percussionRight != nullptr)
                add(percussionRight, start + i, quadRight);
        }
        if (i > 0)
        {
            l = quadLeft[3];
            r = quadRight[3];
        }
        // The last one to three samples read their gains directly from the glide, lane by lane.
        for (; i < m; ++i)
        {
            const FloatLanes& gains = glide[static_cast<std::size_t>(i)];
            l = mainChunk[i] * a * gains[0];
            r = mainChunk[i] * a * gains[1];
            if (withPair)
            {
                l += pairChunk[i] * a * gains[2];
                r += pairChunk[i] * a * gains[3];
            }
            const int index = start + i;
            left[index] += l;
            right[index] += r;
            if (percussionLeft != nullptr)
                percussionLeft[index] += l;
            if (percussionRight != nullptr)
                percussionRight[index] += r;
        }
        voice.lastOutput = {l, r};
        // The next chunk carries the glide on from here.
        storeLanes(voice.panGains.data(), pan);
        return;
    }

    for (int i = 0; i < m; ++i)
    {
        // Volume and gate follow the position in the block, while the hit chunks count from their
        // own start.
        const int index = start + i;
        if (panGliding)
        {
            pan += (panTarget - pan) * coefficient;
            const IntLanes distance = std::bit_cast<IntLanes>(panTarget - pan) & 0x7fffffff;
            pan = std::bit_cast<FloatLanes>(distance) < snap ? panTarget : pan;
        }
        const float volume = volumeMoving ? volumeBuffer[static_cast<std::size_t>(index)] : volumeTarget;
        // Worked out from the block's start instead of accumulated, so every voice sees the same
        // gate: opening from 0 at 48 kHz, index 119 gives 120/240 = 0.5.
        const float gate = gateSteady
                               ? gateTarget
                               : moveTowards(gateLevel, gateTarget, static_cast<float>(index + 1) * gateStep);
        const float a = volume * voice.gainVelocity * kLevelTrim * gate;
        float l = mainChunk[i] * a * pan[0];
        float r = mainChunk[i] * a * pan[1];
        if (withPair)
        {
            l += pairChunk[i] * a * pan[2];
            r += pairChunk[i] * a * pan[3];
        }

        // A stolen voice carries on from its last sample and fades the step away.
        if (voice.declickArmed)
        {
            // The first sample repeats the old output exactly, and its distance from the new
            // signal is then faded out. With a last output of 0.3 and a new sample of 0.1 the
            // offset is 0.2; at 48 kHz the next sample gets 191/192 of it and the last one 1/192.
            voice.declickOffset = {voice.lastOutput[0] - l, voice.lastOutput[1] - r};
            voice.declickRemaining = crossfadeSamples - 1;
            voice.declickArmed = false;
            l = voice.lastOutput[0];
            r = voice.lastOutput[1];
        }
        else if (voice.declickRemaining > 0)
        {
            const float fade =
                static_cast<float>(voice.declickRemaining) / static_cast<float>(crossfadeSamples);
            l += voice.declickOffset[0] * fade;
            r += voice.declickOffset[1] * fade;
            --voice.declickRemaining;
        }

        // Stored with the declick included, so a slot stolen again during a fade carries on from
        // the level it really put out.
        voice.lastOutput = {l, r};
        left[index] += l;
        right[index] += r;
        if (percussionLeft != nullptr)
            percussionLeft[index] += l;
        if (percussionRight != nullptr)
            percussionRight[index] += r;
    }
    storeLanes(voice.panGains.data(), pan);
}

} // namespace zavrin
