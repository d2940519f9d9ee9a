#pragma once

// Decoding of the embedded FLAC recordings straight into the 16-bit storage of the sample banks:
// libFLAC hands out each frame's integers, which become the bank's samples at once, with no float
// copy of the whole recording, no reader buffers and no zero-filled storage. The result is the
// recording the general decoder (decodeSampleAsset) and makeSampleRecording make of the same
// stream, bit for bit; a stream this path does not take (not FLAC, more than 24 bits, no length in
// its header, any decoding error, another length than its header says) gives null, and the caller
// takes the general path, which handles every case as before.

#include "engine/voices/SampleBank.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace zavrin
{

// The number of samples a FLAC stream's header declares for each channel; 0 when the bytes are not
// a FLAC stream, declare no length, or declare more than an int holds.
int flacDeclaredLength(const char* data, int size) noexcept;

// One libFLAC decoder with its recording writer, reused for every recording one thread decodes. Not
// to be shared between threads.
class FlacRecordingDecoder
{
public:
    FlacRecordingDecoder();
    ~FlacRecordingDecoder();
    FlacRecordingDecoder(const FlacRecordingDecoder&) = delete;
    FlacRecordingDecoder& operator=(const FlacRecordingDecoder&) = delete;

    // The recording of a FLAC stream's first channel with the slot gain and high-pass given, its
    // samples cut from `block` (their own memory when the block is null or full). Null when this
    // path does not take the stream (see above) or memory runs out.
    std::shared_ptr<const SampleRecording> decode(const char* data, int size, float gain, float highpassHz,
                                                  const std::shared_ptr<SampleStorageBlock>& block);

    struct State; // what libFLAC's callbacks reach

private:
    std::unique_ptr<State> state;
};

} // namespace zavrin
