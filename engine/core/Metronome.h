#pragma once

#include <array>
#include <vector>

namespace zavrin
{

// One click due inside a block.
struct MetronomeClick
{
    int offset = 0; // sample offset in the block
    bool accent = false;
};

inline constexpr int kMaxMetronomeClicks = 8;

// The clicks due in one block, in ascending offset order; written by the phrase sequencer.
struct MetronomeClicks
{
    std::array<MetronomeClick, kMaxMetronomeClicks> entries{};
    int count = 0;
    int blockLength = 0;
};

// Plays the metronome click: a short buffer synthesised once per sample rate, started at every click
// the sequencer reports and added at -12 dB to both channels, accented clicks a fifth higher.
struct Metronome
{
    std::vector<float> click; // normalised to a peak of 1
    double position = 0.0;    // read position inside `click`
    double increment = 1.0;   // read step per output sample
    bool active = false;

    // Builds the click for the sample rate (allocates: never on the audio thread).
    void prepare(double sampleRate);
    // Adds the click into both buffers for one stretch, starting clicks at their offsets.
    void render(float* left, float* right, int numSamples, const MetronomeClicks& clicks) noexcept;
};

} // namespace zavrin
