/*
 * Sums two partitioned FFT convolutions, short blocks for the start of a response and long blocks
 * for the rest. In each segment process() stores the input and plays the block finished at the
 * last boundary; once a block is full, boundary() transforms it, multiplies it by the response
 * spectra through accumulate() and transforms the sum back. prepare() builds those spectra and
 * sizes the buffers; until it has run with a response, a segment has no partitions and returns
 * silence.
 */
#include "engine/effects/ReverbConvolver.h"

#include "engine/core/Fft.h"
#include "engine/core/SharedFloats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zavrin
{

namespace
{

std::size_t at(int i) noexcept
{
    return static_cast<std::size_t>(i);
}

} // namespace

// The partition count rounds up: 960 samples in blocks of 64 give 15 partitions, 1040 in blocks of
// 1024 give 2, the last padded with zeros. Each partition fills only the first half of its
// transform; the zero half keeps the second half of each product free of wraparound, and that half
// is what boundary() outputs.
void ReverbConvolver::Segment::prepare(int newBlockSize, const float* irL, const float* irR, int count,
                                       int newOffset)
{
    blockSize = std::max(1, newBlockSize);
    fftSize = 2 * blockSize;
    bins = blockSize + 1;
    offset = newOffset;
    partitions = count < 1 ? 0 : (count + blockSize - 1) / blockSize;

    const std::size_t spectrum = at(partitions * bins);
    for (auto* v : {&inputLeftRe, &inputLeftIm, &inputRightRe, &inputRightIm})
        v->assign(spectrum, 0.0f);
    std::vector<float> impulse(4 * spectrum, 0.0f);
    for (auto* v : {&accLeftRe, &accLeftIm, &accRightRe, &accRightIm})
        v->assign(at(bins), 0.0f);
    for (auto* v : {&workRe, &workIm, &inputL, &inputR})
        v->assign(at(fftSize), 0.0f);
    outputL.assign(at(blockSize), 0.0f);
    outputR.assign(at(blockSize), 0.0f);
    weights.assign(at(std::max(1, partitions)), 1.0f);

    for (int p = 0; p < partitions; ++p)
    {
        std::fill(workRe.begin(), workRe.end(), 0.0f);
        std::fill(workIm.begin(), workIm.end(), 0.0f);
        for (int i = 0; i < blockSize && p * blockSize + i < count; ++i)
        {
            workRe[at(i)] = irL[p * blockSize + i];
            workIm[at(i)] = irR[p * blockSize + i];
        }
        fftForward(workRe.data(), workIm.data(), fftSize);
        const std::size_t base = at(p * bins);
        float* spectra = impulse.data() + base;
        split(spectra, spectra + spectrum, spectra + 2 * spectrum, spectra + 3 * spectrum);
    }
    impulseSpectra = shareFloats(std::move(impulse));
    reset();
}

// With Z = L + jR and both channels real, L[k] is (Z[k] + conj Z[2N - k]) / 2 and R[k] is (Z[k] -
// conj Z[2N - k]) / 2j. Bin 0 would need index 2N, past the end, hence its own lines; bin N is its
// own partner.
void ReverbConvolver::Segment::split(float* leftRe, float* leftIm, float* rightRe, float* rightIm) noexcept
{
    leftRe[0] = workRe[0];
    leftIm[0] = 0.0f;
    rightRe[0] = workIm[0];
    rightIm[0] = 0.0f;
    for (int k = 1; k <= blockSize; ++k)
    {
        const float zr = workRe[at(k)];
        const float zi = workIm[at(k)];
        const float cr = workRe[at(fftSize - k)];
        const float ci = workIm[at(fftSize - k)];
        leftRe[k] = (zr + cr) * 0.5f;
        leftIm[k] = (zi - ci) * 0.5f;
        rightRe[k] = (zi + ci) * 0.5f;
        rightIm[k] = -(zr - cr) * 0.5f;
    }
}

void ReverbConvolver::Segment::reset() noexcept
{
    for (auto* v : {&inputLeftRe, &inputLeftIm, &inputRightRe, &inputRightIm, &accLeftRe, &accLeftIm,
                    &accRightRe, &accRightIm, &inputL, &inputR, &outputL, &outputR})
        std::fill(v->begin(), v->end(), 0.0f);
    std::fill(weights.begin(), weights.end(), 1.0f);
    weightsRate = 0.0f;
    newestSlot = 0;
    position = 0;
    progress = partitions;
}

void ReverbConvolver::Segment::accumulate(int partition, int lag) noexcept
{
    // The slots form a ring in which lag 0 is the newest block. Adding partitions keeps the
    // dividend from going negative: with 4 partitions, newest slot 1 and lag 3, (1 + 4 - 3) % 4
    // gives slot 2.
    const int slot = (newestSlot + partitions - lag) % partitions;
    const float w = weights[at(partition)];
    const std::size_t h = at(partition * bins);
    const std::size_t x = at(slot * bins);
    const std::size_t spectrum = at(partitions * bins);
    const float* hLr = impulseSpectra->data() + h;
    const float* hLi = hLr + spectrum;
    const float* hRr = hLi + spectrum;
    const float* hRi = hRr + spectrum;
    const float* xLr = inputLeftRe.data() + x;
    const float* xLi = inputLeftIm.data() + x;
    const float* xRr = inputRightRe.data() + x;
    const float* xRi = inputRightIm.data() + x;
    for (int k = 0; k < bins; ++k)
    {
        accLeftRe[at(k)] += w * (hLr[k] * xLr[k] - hLi[k] * xLi[k]);
        accLeftIm[at(k)] += w * (hLr[k] * xLi[k] + hLi[k] * xLr[k]);
        accRightRe[at(k)] += w * (hRr[k] * xRr[k] - hRi[k] * xRi[k]);
        accRightIm[at(k)] += w * (hRr[k] * xRi[k] + hRi[k] * xRr[k]);
    }
}

void ReverbConvolver::Segment::boundary(bool spread) noexcept
{
    // Finishes the partitions that the samples of the block did not reach, which takes more than
    // 1025 partitions at 1024 samples a block. It must run before newestSlot moves, because its
    // lags count from the old newest block.
    if (spread)
        for (; progress < partitions; ++progress)
            accumulate(progress, progress - 1);

    std::copy(inputL.begin(), inputL.end(), workRe.begin());
    std::copy(inputR.begin(), inputR.end(), workIm.begin());
    fftForward(workRe.data(), workIm.data(), fftSize);
    newestSlot = (newestSlot + 1) % partitions;
    const std::size_t base = at(newestSlot * bins);
    split(inputLeftRe.data() + base, inputLeftIm.data() + base, inputRightRe.data() + base,
          inputRightIm.data() + base);

    if (spread)
        accumulate(0, 0);
    else
        for (int p = 0; p < partitions; ++p)
            accumulate(p, p);

    // Packs the two products as L + jR, with the upper bins built from the conjugates, so that one
    // inverse transform returns left as the real part and right as the imaginary part.
    for (int k = 0; k <= blockSize; ++k)
    {
        const float lr = accLeftRe[at(k)];
        const float li = accLeftIm[at(k)];
        const float rr = accRightRe[at(k)];
        const float ri = accRightIm[at(k)];
        workRe[at(k)] = lr - ri;
        workIm[at(k)] = li + rr;
        if (k > 0 && k < blockSize)
        {
            workRe[at(fftSize - k)] = lr + ri;
            workIm[at(fftSize - k)] = rr - li;
        }
    }
    fftInverse(workRe.data(), workIm.data(), fftSize);
    std::copy(workRe.begin() + blockSize, workRe.end(), outputL.begin());
    std::copy(workIm.begin() + blockSize, workIm.end(), outputR.begin());

    std::copy(inputL.begin() + blockSize, inputL.end(), inputL.begin());
    std::copy(inputR.begin() + blockSize, inputR.end(), inputR.begin());
    for (auto* v : {&accLeftRe, &accLeftIm, &accRightRe, &accRightIm})
        std::fill(v->begin(), v->end(), 0.0f);
    progress = spread ? 1 : partitions;
}

void ReverbConvolver::Segment::process(float inL, float inR, float& outL, float& outR, float rate,
                                       bool spread) noexcept
{
    if (partitions == 0)
    {
        outL = 0.0f;
        outR = 0.0f;
        return;
    }
    // Weights change only at the start of a block and ahead of this sample's accumulate(), so one
    // output block is summed at one rate. Each weight is the decay at the middle of its partition:
    // 512 + 960 = 1472 samples for the tail's first.
    if (position == 0 && rate != weightsRate)
    {
        for (int p = 0; p < partitions; ++p)
            weights[at(p)] = std::exp(-(static_cast<float>(blockSize / 2 + offset + p * blockSize)) * rate);
        weightsRate = rate;
    }
    inputL[at(blockSize + position)] = inL;
    inputR[at(blockSize + position)] = inR;
    outL = outputL[at(position)];
    outR = outputR[at(position)];
    if (spread && progress < partitions)
    {
        // Partition p needs the block p before the one now being filled, which is p - 1 behind the
        // newest finished one. Partition 0 needs the unfinished block itself, so boundary() adds
        // it.
        accumulate(progress, progress - 1);
        ++progress;
    }
    if (++position == blockSize)
    {
        position = 0;
        boundary(spread);
    }
}

void ReverbConvolver::prepare(const float* irL, const float* irR, int count)
{
    const int headCount = std::clamp(count, 0, kTailOffset);
    headSegment.prepare(kHeadBlock, irL, irR, headCount, 0);
    const int tailCount = std::max(0, count - kTailOffset);
    // Response sample 960 becomes the tail's sample 0 and comes out after the tail's own delay of
    // 1024, which is 960 plus the head's 64, so both parts line up. A response of 1000 samples
    // gives 960 to the head and 40 to the tail.
    tailSegment.prepare(kTailBlock, tailCount > 0 ? irL + kTailOffset : irL,
                        tailCount > 0 ? irR + kTailOffset : irR, tailCount, kTailOffset);
    decayRate = 0.0f;
    reset();
}

void ReverbConvolver::reset() noexcept
{
    headSegment.reset();
    tailSegment.reset();
}

void ReverbConvolver::process(float inL, float inR, float& outL, float& outR) noexcept
{
    float headL = 0.0f;
    float headR = 0.0f;
    float tailL = 0.0f;
    float tailR = 0.0f;
    headSegment.process(inL, inR, headL, headR, decayRate, false);
    tailSegment.process(inL, inR, tailL, tailR, decayRate, true);
    outL = headL + tailL;
    outR = tailR + headR;
}

} // namespace zavrin
