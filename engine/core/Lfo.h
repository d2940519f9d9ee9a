#pragma once

#include <cstdint>

namespace zavrin
{

// The shapes of the LFOs, in the order of the shape parameters' choice list.
enum class LfoShape : std::int32_t
{
    sine = 0,
    triangle,
    square,
    sawUp,
    sawDown,
    random,
    expTriangle,
    expSawDown,
    expSawUp,
    step4Triangle,
    step6Triangle,
    step8Triangle,
    step4SawDown,
    step6SawDown,
    step8SawDown,
    step4SawUp,
    step6SawUp,
    step8SawUp,
    pulse2Gate,
    pulse3Gate,
    pulse4Gate,
    pulse2Pluck,
    pulse3Pluck,
    pulse4Pluck,
    pulse2Swell,
    pulse3Swell,
    pulse4Swell,
    pulse2Bump,
    pulse3Bump,
    pulse4Bump,
    bounce,
    tresillo,
};

// Note lengths of one LFO cycle, from a thirty-second note to four bars.
enum class LfoRate : std::uint8_t
{
    thirtySecond = 0,
    sixteenth,
    twelfth,
    eighth,
    sixth,
    quarter,
    half,
    bar1,
    bar2,
    bar3,
    bar4,
};

inline constexpr int kLfoShapeCount = 32;
inline constexpr int kLfoRateCount = 11;

// A cycle's length in quarter-note beats; a rate outside the table counts as one beat.
double lfoPeriodBeats(LfoRate rate, bool dotted) noexcept;

// The shape's value at a cycle phase 0..1, in -1..1. Random (whose value is held per cycle by the
// LFO itself) and unknown shapes give 0. Also draws the shape preview.
float lfoShapeValue(LfoShape shape, float phase) noexcept;

// A tempo-synchronised LFO: it counts beats, so its cycle is a note length at the current tempo.
// A new rate waits for a musically safe point instead of jumping mid-cycle.
struct Lfo
{
    double beatPosition = 0.0; // beats since the last restart
    double cycleStart = 0.0;   // beat at which the current cycle began
    double sampleRate = 48000.0;
    bool prepared = false;
    LfoRate rate = LfoRate::quarter;
    bool dotted = false;
    LfoRate pendingRate = LfoRate::quarter;
    bool pendingDotted = false;
    LfoShape shape = LfoShape::sine;
    float value = 0.0f;      // current output -1..1
    float heldRandom = 0.0f; // the Random shape's value for the current cycle
    std::uint32_t randomState = 0x9E3779B9u;

    Lfo() = default;
    explicit Lfo(std::uint32_t seed) noexcept : randomState(seed) {}

    void prepare(double newSampleRate) noexcept;
    // Takes effect at the end of the current cycle or the next line of the new rate's grid,
    // whichever comes first, or at a restart.
    void setRate(LfoRate newRate, bool newDotted) noexcept;
    void setShape(LfoShape newShape) noexcept { shape = newShape; }
    void advance(int samples, float tempo) noexcept;
    void restart() noexcept;

private:
    void stepRandom() noexcept;
};

inline constexpr std::uint32_t kLfo1Seed = 0x9E3779B9u;
inline constexpr std::uint32_t kLfo2Seed = 0x85EBCA6Bu;

// Decides, once per control tick, whether an LFO restarts and whether it runs: it runs only while
// something plays, restarts at every phrase start and at a chord press that finds it stopped (or at
// every chord press when asked to).
struct LfoRunGate
{
    struct Decision
    {
        bool restart = false;
        bool run = false;
    };

    bool running = false;
    bool lastPlaying = true; // the engine starts in the playing state
    std::uint32_t lastPhraseStarts = 0;
    std::uint32_t lastChordStrikes = 0;
    std::uint32_t lastPlayStarts = 0;

    Decision update(bool active, bool playing, std::uint32_t phraseStarts, std::uint32_t chordStrikes,
                    bool restartOnChordPress, std::uint32_t playStarts) noexcept;
};

} // namespace zavrin
