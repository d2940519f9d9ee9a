#pragma once

// One percussion hit: a synthesised noise (optionally through a pitch resampler) or a recording
// from the percussion bank, faded by the decay window, through the instrument's high-pass and notch
// and the vintage high shelf. A new recording on the same one-shot crossfades the old one out over
// 4 ms. Owned and driven by the percussion voice pool; nothing here allocates, locks or waits.

#include "engine/voices/PercussionLibrary.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zavrin
{

// A biquad in transposed direct form II, single precision (the instrument's high-pass and notch).
struct PercussionBiquad
{
    bool on = false;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    float process(float x) noexcept;
};

// The vintage high shelf, in double precision, in transposed direct form II. The two states, and
// the coefficients that update them, sit side by side in the two lanes of one register.
struct PercussionShelf
{
    using Pair = double __attribute__((vector_size(16)));

    bool on = false;
    double b0 = 1.0;
    Pair b{0.0, 0.0};     // b1, b2
    Pair a{0.0, 0.0};     // a1, a2
    Pair state{0.0, 0.0}; // s1, s2

    float process(float x) noexcept;
};

// The fade's gains of recent decay windows, position by position, shared by the hits of a pool:
// the hits of one recording at one decay setting follow the same window, so the first hit works
// each gain out and the later ones read it. A table only grows at its end and a few positions at
// a time, so no sample ever pays for more than a few gains; a position it cannot hold is worked
// out as before. Either way a gain is the same float.
struct PercussionDecayTables
{
    static constexpr int kTables = 4;
    static constexpr int kCapacity = 32768;
    // How far past its end a table grows for one read.
    static constexpr int kReach = 8;

    struct Table
    {
        PercussionDecayWindow window;
        std::int32_t filled = 0; // the gains of positions fadeStart + 1 .. fadeStart + filled
        std::uint32_t lastUse = 0;
        std::array<float, kCapacity> gains{};
    };

    // The table of `window`; the least recently used one is taken over for a window that has none.
    Table& find(PercussionDecayWindow window) noexcept;
    // Forgets every window.
    void clear() noexcept;

    std::array<Table, kTables> tables{};
    std::uint32_t uses = 0;
};

struct PercussionOneShot
{
    // Rate, crossfade length and noise seed, then a silent trigger.
    void prepare(double rate, int crossfade, std::uint32_t noiseSeed) noexcept;

    // Latches the hit's vintage variation, designs its shelf and resets the pitch resampler.
    void latchVintage(bool vintageOn, PercussionVariation variation) noexcept;
    // Starts a hit of library entry `soundIndex`. A sampled entry needs a bank; without one, and
    // for "none" or an index outside the library, the one-shot stays silent.
    void trigger(int soundIndex, float note, const SampleBank* bank, bool vintageOn,
                 PercussionVariation variation, int take) noexcept;
    // Starts a recording: `take` picks among the takes of an unpitched instrument. A recording
    // still playing moves into the crossfade tail.
    void triggerSampled(const PercussionLibraryEntry& entry, float note, const SampleBank& bank,
                        bool vintageOn, PercussionVariation variation, int take) noexcept;

    // Adds n samples of the hit to out; `decay` is the Percussion Decay control 0..1, applied to
    // hits that already sound.
    void renderAdd(float* out, int n, float decay) noexcept;
    void renderAddSampled(float* out, int n, float decay) noexcept;

    // The next sample of the synthesised noise, and the same through the pitch resampler.
    float raw() noexcept;
    float vintageRaw() noexcept;

    // Not finished and before the end of its decay window plus allowance, or a crossfade tail
    // still running.
    bool isSounding() const noexcept
    {
        if (crossfadeRemaining > 0)
            return true;
        if (done)
            return false;
        return (playingSample ? samplePosition : synthPosition) < endPosition();
    }

    // A sounding recording with no crossfade tail and neither the high-pass nor the notch, the
    // kind of hit renderRecordingLanes takes.
    bool rendersInLanes() const noexcept
    {
        return playingSample && !done && crossfadeRemaining <= 0 && !highpass.on && !notch.on &&
               decayTables != nullptr;
    }
    // The most hits renderRecordingLanes steps at once.
    static constexpr int kLanes = 8;
    // How many hits to hand renderRecordingLanes at once on this processor: eight where it has
    // 256-bit vectors, else four (eight lanes there would be two registers' work at every step).
    static int laneCount() noexcept;
    // renderAdd of up to kLanes hits that rendersInLanes, each adding n samples to its own buffer,
    // the hits side by side in the lanes of one register: every hit gets the same floats as from
    // its own renderAdd, and ends, or keeps its state, as there.
    static void renderRecordingLanes(PercussionOneShot* const* hits, float* const* outs, int count, int n,
                                     float decay) noexcept;

    bool vintage = false;
    float cents = 0.0f;
    float shelfDb = 0.0f;
    float cornerHz = 4000.0f;
    float pitchRatio = 1.0f;
    PercussionShelf shelf;

    // The pitch resampler of the synthesised noise.
    std::int32_t readIndex = 0;
    std::int32_t generatedIndex = -1;
    float readFraction = 0.0f;
    std::array<float, 8> history{};

    float sampleRate = 48000.0f;
    std::uint32_t noiseState = 1;
    PercussionSynthKind synthKind = PercussionSynthKind::None;
    std::int32_t synthPosition = 0;
    float envelopeSamples = 1.0f;
    std::array<float, 3> pinkState{};

    bool playingSample = false;
    const std::int16_t* data = nullptr;
    std::int32_t samplePosition = 0;
    float sampleFraction = 0.0f;
    float sampleStep = 1.0f;
    std::int32_t crossfadeSamples = 192;

    // The previous recording, fading out under a new hit of this one-shot.
    const std::int16_t* tailData = nullptr;
    std::int32_t tailLength = 0;
    PercussionDecayWindow tailWindow;
    std::int32_t tailPosition = 0;
    float tailFraction = 0.0f;
    float tailStep = 1.0f;
    float tailGain = 1.0f;
    std::int32_t crossfadeTotal = 0;
    std::int32_t crossfadeRemaining = 0;
    PercussionShelf tailShelf;
    PercussionBiquad tailHighpass;
    PercussionBiquad tailNotch;

    std::int32_t length = 0;
    std::int32_t transientEnd = 0;
    float sourceRate = 48000.0f;
    float slotGain = 1.0f;
    std::int32_t tailAllowance = 0;
    PercussionDecayWindow window;
    float windowDecay = 1.0f; // the decay control the window was worked out for
    float decayGain = 1.0f;
    PercussionBiquad highpass;
    PercussionBiquad notch;
    bool done = true;
    // Shared with the other hits of the pool; without tables every gain is worked out.
    PercussionDecayTables* decayTables = nullptr;

private:
    // The decay window for the control's value, worked out again only when the value moves.
    void followDecay(float decay) noexcept;
    int endPosition() const noexcept { return std::min(length, window.fadeEnd + tailAllowance); }
    float decayGainStep() const noexcept;
    float stepDecayGain(float target) noexcept;
    // The fade's gain at a position of the current window that its table does not hold yet:
    // added to the table when the position is close enough to the table's end.
    float growDecayTable(PercussionDecayTables::Table& table, int position) const noexcept;
    // A recording with no crossfade tail, up to `end` or n samples.
    void renderRecordingAlone(float* out, int n, int end) noexcept;
};

} // namespace zavrin
