#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/LoudnessMatch.h"
#include "engine/effects/SympatheticFilterBanks.h"
#include "engine/effects/TickRamp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zavrin
{

// The spectral imprint's settings for one control tick.
struct SpectralImprintSettings
{
    bool on = false;
    float depth = 0.5f;      // how strongly level differences become gains
    float memory = 0.5f;     // time constant of the trailing spectrum: 20 ms at 0 to 2 s at 1
    float mix = 0.5f;        // wet amount
    bool tuned = false;      // remember the chords' spectra and favour the chord's bands
    float chordFocus = 0.5f; // strength of the tuned restrictions
    float recall = 0.5f;     // weight of each older remembered chord against the next newer one
    float gainDb = 0.0f;     // output gain
};

// Centres of the twenty analysis and equaliser bands, 80 Hz to 12 kHz in equal ratios, and the
// edges between them (each inner edge the geometric mean of its neighbouring centres).
inline constexpr std::array<float, 20> kImprintBandCentres = {
    80.0f,       104.140847f, 135.56645f,  176.475062f, 229.728281f, 299.051222f, 389.293095f,
    506.766408f, 659.688538f, 858.756539f, 1117.89542f, 1455.2322f,  1894.36392f, 2466.00829f,
    3210.15241f, 4178.84989f, 5439.86209f, 7081.39807f, 9218.28492f, 12000.0f};
inline constexpr std::array<float, 21> kImprintBandEdges = {
    70.1171778f, 91.2757786f, 118.819211f, 154.674166f, 201.348734f, 262.107846f, 341.201664f,
    444.162879f, 578.193731f, 752.669812f, 979.795897f, 1275.45968f, 1660.34315f, 2161.36927f,
    2813.58534f, 3662.61451f, 4767.84721f, 6206.59559f, 8079.50153f, 10517.5767f, 13691.3668f};

// Presses the spectral shape of the recent past onto the present: the input's envelope is measured
// in twenty bands every quarter frame, compared with a trailing envelope, and twenty bells per
// channel equalise the difference. Tuned, it also remembers the spectrum heard just after each of
// the last eight chord changes and blends that memory in, lets boosts through only in bands that
// hold the chord's notes and partials, and leaves the bass below the chord's lowest note flat.
struct SpectralImprintFx
{
    static constexpr int kBands = 20;
    static constexpr int kMemorySlots = 8;
    using Spectrum = std::array<float, kBands>; // dB relative to the frame's mean

    struct Smoothed
    {
        float depth = 0.5f;
        float memory = 0.5f;
        float chordFocus = 0.5f;
        float recall = 0.5f;
    };

    double sampleRate = 48000.0;
    int tickLength = 32;
    int fftSize = 1024;
    int hopSize = 256;
    std::vector<float> ring; // mono input
    std::vector<float> re;
    std::vector<float> im;
    std::vector<float> window;
    int ringIndex = 0;
    int ringFilled = 0;
    int hopCounter = 0;
    int silentRun = 0; // how many of the latest ring samples are zero, up to the frame size
    // Silence costs little: a frame of zeros is not transformed (its band powers are known), and
    // the equalisers are not run on zero input while their states are zero (they would give zero).
    // Either shortcut gives exactly what the full work gives; tests switch them off to compare.
    bool skipSilence = true;
    bool eqResting = false;                // every equaliser state was zero at the last hop
    std::array<float, kBands> bandLogHz{}; // natural logarithms of the equalisers' centres
    std::array<int, kBands> binLow{};
    std::array<int, kBands> binHigh{};

    bool active = false;      // the rack runs processSample only while this holds
    HarmonyAnalysis analysis; // the last valid analysis
    Spectrum emphasis{};      // per band, the largest weight of a chord note or partial in it
    bool emphasisValid = false;

    Spectrum level{}; // 30 ms
    Spectrum trail{}; // 20 ms .. 2 s
    Spectrum memoryBlend{};
    Spectrum memoryTarget{};
    bool analysed = false;
    bool blendReady = false;

    std::array<Spectrum, kMemorySlots> snapshots{};
    int memorySlot = 0; // next to write
    int memoryCount = 0;
    // The memory's blend depends only on the snapshots and the recall: a tick that finds neither
    // moved since the blend was worked out keeps it (what working it out again would give). Tests
    // switch it off to compare.
    bool keepUnchangedMemoryTarget = true;
    bool memoryTargetCurrent = false; // worked out from the snapshots as they are, with memoryTargetRecall
    float memoryTargetRecall = 0.0f;
    int captureCountdown = -1; // samples, -1 when idle
    int sinceCapture = 0;      // samples
    std::int32_t lastChange = 0;
    std::uint32_t lastOnset = 0;

    Spectrum shaped{};    // dB
    Spectrum finalGain{}; // dB, -12..12

    float fadeStep = 32.0f / 48000.0f / 0.02f;
    float settingsCoef = 0.0f;
    float levelCoef = 0.0f;
    float hopSeconds = 256.0f / 48000.0f;
    float tunedFade = 0.0f;
    Smoothed smoothed;

    TickRamp onFade;
    TickRamp mixRamp;
    TickRamp gainRamp{1.0f, 1.0f, 0.0f};
    SvfBellBank<kBands> eqLeft;
    SvfBellBank<kBands> eqRight;
    // Both equalisers in two lanes of one vector (the same result bit for bit); taken after every
    // tick of the banks. Tests switch the lanes off to compare.
    bool useLanes = true;
    SvfBankLanes<kBands> eqLanes;
    // Pieces of processBlock run the equalisers' chain in halves; tests switch it off to compare.
    bool usePipe = true;
    SvfSeriesPipe<kBands> eqPipe;
    // A tick that finds the equalisers settled where they are aimed leaves them and the lanes as
    // they are (what aiming and ticking them would give). Tests switch it off to compare.
    bool skipSettledTicks = true;
    LoudnessMatch loudness; // -3 .. +3 dB

    SpectralImprintFx() { prepare(48000.0, 32); }

    // Chooses the frame (2048 above 50 kHz, else 1024), sizes the buffers (the only allocation)
    // and leaves the stage inactive with fresh analysis state.
    void prepare(double newSampleRate, int newTickLength);

    // Once per control tick, at its start.
    void setTick(const SpectralImprintSettings& settings, const HarmonyFrame& frame,
                 const HarmonyAnalysis& passed) noexcept;

    // One stereo sample in place; called only while `active`.
    void processSample(float& left, float& right) noexcept;

    // `count` samples in place, the same result and state as processSample on each, bit for bit;
    // does nothing while inactive. Between two hops, with the equalisers in lanes and not resting,
    // a piece is run in passes, the equalisers' chain in two halves at once (SvfSeriesPipe).
    void processBlock(float* left, float* right, int count) noexcept;

    // `count` samples in place whose every value is +0 on both channels; the same result and state
    // as processSample on each, bit for bit. While the equalisers and the loudness tracking rest,
    // the samples between two hops only move the clocks and leave +0 in place.
    void processSilence(float* left, float* right, int count) noexcept;

    // Measures one frame and moves the band gains.
    void analyseHop() noexcept;

    // Notes chord changes and re-struck chords and captures the spectrum 40 ms after them.
    void trackChords(const HarmonyFrame& frame) noexcept;

    // The band holding `hz` (edge[b] <= hz < edge[b + 1]), or -1 outside the bands.
    static int bandOf(float hz) noexcept;

private:
    void clearAnalysis() noexcept;
    bool restsBetweenHops() const noexcept;
    bool eqSettledAtAim() const noexcept;
};

} // namespace zavrin
