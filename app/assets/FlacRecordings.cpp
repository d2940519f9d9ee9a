#include "app/assets/FlacRecordings.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace zavrin
{

int flacDeclaredLength(const char* data, int size) noexcept
{
    // "fLaC", then the first metadata block, which is always the stream information: a 4-byte
    // block header, then 10 bytes of block and frame sizes, 20 bits of rate, 3 of channels, 5 of
    // bits per sample and 36 of the length.
    constexpr int kLengthEnd = 4 + 4 + 18;
    if (data == nullptr || size < kLengthEnd || std::memcmp(data, "fLaC", 4) != 0 || (data[4] & 0x7f) != 0)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::uint64_t length = bytes[21] & 0x0fu;
    for (int i = 22; i < kLengthEnd; ++i)
        length = (length << 8) | bytes[i];
    return length <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(length) : 0;
}

struct FlacRecordingDecoder::State
{
    FLAC__StreamDecoder* decoder = nullptr;

    // The stream being decoded.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t read = 0;
    float gain = 1.0f;
    float highpassHz = 0.0f;
    SampleStorageBlock* block = nullptr;

    // What came out of it.
    SampleRecordingWriter writer;
    std::shared_ptr<std::int16_t[]> ownStorage;
    std::int16_t* pcm = nullptr;
    float sampleRate = 0.0f;
    bool started = false;
    bool failed = false;

    // The stream information, the first metadata: everything this path needs to start writing.
    void begin(const FLAC__StreamMetadata_StreamInfo& info)
    {
        if (started || failed)
            return;
        // The general path keeps the first channel, scaled from the header's bit depth; a stream
        // without a length in its header is left to it (it measures the stream first).
        if (info.total_samples == 0 || info.total_samples > static_cast<FLAC__uint64>(std::numeric_limits<int>::max()) ||
            info.bits_per_sample > 24 || info.sample_rate == 0 || info.channels == 0)
        {
            failed = true;
            return;
        }
        const int count = static_cast<int>(info.total_samples);
        try
        {
            pcm = block != nullptr ? block->take(static_cast<std::size_t>(count)) : nullptr;
            if (pcm == nullptr)
            {
                ownStorage.reset(new std::int16_t[static_cast<std::size_t>(count)]);
                pcm = ownStorage.get();
            }
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
            return;
        }
        // As the general decoder reports the rate: an integer, as a double, then as a float.
        sampleRate = static_cast<float>(static_cast<double>(info.sample_rate));
        started = writer.start(count, static_cast<int>(info.bits_per_sample), sampleRate, gain, highpassHz, pcm);
        failed = !started;
    }
};

namespace
{

FlacRecordingDecoder::State& stateOf(void* client)
{
    return *static_cast<FlacRecordingDecoder::State*>(client);
}

FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes,
                                        void* client)
{
    auto& state = stateOf(client);
    const std::size_t n = std::min(*bytes, state.size - state.read);
    std::memcpy(buffer, state.data + state.read, n);
    state.read += n;
    *bytes = n;
    return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus writeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client)
{
    auto& state = stateOf(client);
    // A frame before the stream information, or more samples than the header declares: the
    // general path decides what such a stream gives.
    if (!state.started || state.failed || buffer[0] == nullptr ||
        !state.writer.write(buffer[0], static_cast<int>(frame->header.blocksize)))
    {
        state.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        stateOf(client).begin(metadata->data.stream_info);
}

void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
{
    // The general path goes on past a damaged frame in its own way; leave such a stream to it.
    stateOf(client).failed = true;
}

} // namespace

FlacRecordingDecoder::FlacRecordingDecoder() : state(std::make_unique<State>())
{
    state->decoder = FLAC__stream_decoder_new();
}

FlacRecordingDecoder::~FlacRecordingDecoder()
{
    if (state->decoder != nullptr)
        FLAC__stream_decoder_delete(state->decoder);
}

std::shared_ptr<const SampleRecording> FlacRecordingDecoder::decode(const char* data, int size, float gain,
                                                                    float highpassHz,
                                                                    const std::shared_ptr<SampleStorageBlock>& block)
{
    State& s = *state;
    if (s.decoder == nullptr || flacDeclaredLength(data, size) <= 0)
        return nullptr;
    s.data = reinterpret_cast<const unsigned char*>(data);
    s.size = static_cast<std::size_t>(size);
    s.read = 0;
    s.gain = gain;
    s.highpassHz = highpassHz;
    s.block = block.get();
    s.ownStorage.reset();
    s.pcm = nullptr;
    s.started = false;
    s.failed = false;

    if (FLAC__stream_decoder_init_stream(s.decoder, &readBytes, nullptr, nullptr, nullptr, nullptr, &writeFrame,
                                         &readMetadata, &noteError, &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return nullptr;
    const bool processed = FLAC__stream_decoder_process_until_end_of_stream(s.decoder) != 0;
    FLAC__stream_decoder_finish(s.decoder);

    std::shared_ptr<const SampleRecording> made;
    if (processed && s.started && !s.failed)
    {
        try
        {
            auto recording = std::make_shared<SampleRecording>();
            if (s.writer.finish(*recording))
            {
                // Samples from the block keep the whole block; others keep their own memory.
                if (s.ownStorage != nullptr)
                    recording->storage = s.ownStorage;
                else
                    recording->storage = block;
                made = std::move(recording);
            }
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    s.ownStorage.reset();
    s.block = nullptr;
    return made;
}

} // namespace zavrin
