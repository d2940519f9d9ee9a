#pragma once

#include <memory>
#include <vector>

namespace zavrin
{

// Convolves a stereo signal with a stereo impulse response of any length, one sample at a time,
// with a latency of 64 samples. The head of the response (its first 960 samples) is convolved in
// 64-sample partitions at every 64-sample boundary; the rest in 1024-sample partitions whose
// multiply-accumulate work is spread over the samples of a block, one partition per sample, so
// that no single sample pays for the whole tail. Both segments are uniformly partitioned
// overlap-save convolutions with a frequency-domain delay line, carrying the two channels in one
// complex FFT (left real, right imaginary). A per-partition decay factor shortens the response's
// decay without touching the stored spectra.
struct ReverbConvolver
{
    static constexpr int kHeadBlock = 64;
    static constexpr int kTailBlock = 1024;
    static constexpr int kTailOffset = kTailBlock - kHeadBlock; // 960
    static constexpr int kLatency = kHeadBlock;

    struct Segment
    {
        int blockSize = 1; // N
        int fftSize = 2;   // 2N
        int bins = 2;      // N + 1
        int offset = 0;    // index of this segment's first sample in the whole response
        int partitions = 0;
        int newestSlot = 0;
        int position = 0;
        int progress = 0;
        float weightsRate = 0.0f;
        // The response's spectra, read only once made: left real, left imaginary, right real, right
        // imaginary, each `partitions * bins` long with partition p, bin k at p * bins + k. Engines
        // that prepare the same response at the same rate hold one copy.
        std::shared_ptr<const std::vector<float>> impulseSpectra;
        // The input's spectra, laid out as each of the response's above.
        std::vector<float> inputLeftRe, inputLeftIm, inputRightRe, inputRightIm;
        std::vector<float> accLeftRe, accLeftIm, accRightRe, accRightIm;
        std::vector<float> workRe, workIm;
        std::vector<float> inputL, inputR;   // the previous block, then the current one
        std::vector<float> outputL, outputR; // the output of the current block
        std::vector<float> weights;

        // Allocates; never call it while audio runs. `count` samples of each channel are read.
        void prepare(int blockSize, const float* irL, const float* irR, int count, int offset);
        void reset() noexcept;
        void process(float inL, float inR, float& outL, float& outR, float rate, bool spread) noexcept;
        void accumulate(int partition, int lag) noexcept;
        void boundary(bool spread) noexcept;

    private:
        // Splits the spectrum in the work buffers (left + j right) into the two real spectra.
        void split(float* leftRe, float* leftIm, float* rightRe, float* rightIm) noexcept;
    };

    Segment headSegment;
    Segment tailSegment;
    float decayRate = 0.0f; // nepers per sample at the convolver's rate; 0 adds no decay

    ReverbConvolver() { tailSegment.offset = kTailOffset; }

    // Splits the response into head and tail, then resets. Allocates.
    void prepare(const float* irL, const float* irR, int count);
    void reset() noexcept;
    void process(float inL, float inR, float& outL, float& outR) noexcept;
};

} // namespace zavrin
