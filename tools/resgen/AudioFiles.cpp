/*
 * Converts float samples to integer or float PCM and packs them as WAV or FLAC bytes in memory,
 * and reads mono 16-bit FLAC files back into floats. Encoders fill a byte vector that is then
 * handed to the file writer, so encoding and disk access can fail separately. The libFLAC
 * callbacks have no state of their own: they reach the caller's vectors through the context
 * pointer, which must stay valid until the codec is finished. Functions that can fail return false
 * and set the error text, which they leave alone on success.
 */
#include "tools/resgen/AudioFiles.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zavrin::resgen
{

// Scales by 32767 on both sides of zero, so 1.0 and -1.0 give 32767 and -32767. Clamping comes
// before the narrowing cast, which could not represent louder samples: -1.5 ends at -32768.
std::vector<int16_t> toPcm16(const std::vector<float>& samples)
{
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double scaled = std::round(static_cast<double>(samples[i]) * 32767.0);
        pcm[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    }
    return pcm;
}

namespace
{

// A growing byte vector with a write cursor, standing in for a file. The vector belongs to the
// caller of encodeFlac.
struct MemoryStream
{
    std::vector<uint8_t>* bytes = nullptr;
    size_t position = 0;
};

FLAC__StreamEncoderWriteStatus writeToMemory(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                             size_t count, uint32_t, uint32_t, void* context)
{
    auto& stream = *static_cast<MemoryStream*>(context);
    // Grows only when the write passes the end, so after a seek back the header bytes are replaced
    // in place and the audio behind them is kept.
    if (stream.position + count > stream.bytes->size())
        stream.bytes->resize(stream.position + count);
    std::memcpy(stream.bytes->data() + stream.position, buffer, count);
    stream.position += count;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Seeking lets the encoder rewrite the stream header at the end with the final frame sizes and MD5.
FLAC__StreamEncoderSeekStatus seekInMemory(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* context)
{
    auto& stream = *static_cast<MemoryStream*>(context);
    // Refusing offsets beyond the end means a later write can never leave a gap of unwritten
    // bytes. The end itself is allowed and means appending.
    if (offset > stream.bytes->size())
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    stream.position = static_cast<size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

// Reports the cursor, which differs from the vector's size after a seek back.
FLAC__StreamEncoderTellStatus tellInMemory(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* context)
{
    *offset = static_cast<const MemoryStream*>(context)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The flag lets decodeFlacFile tell an unsupported format from a damaged or absent file in its
// message.
struct DecodeTarget
{
    std::vector<float>* samples = nullptr;
    bool wrongFormat = false;
};

FLAC__StreamDecoderWriteStatus writeDecoded(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* context)
{
    auto& target = *static_cast<DecodeTarget*>(context);
    // Tested for each frame before its samples are touched, so buffer[0] below is the only
    // channel.
    if (frame->header.channels != 1 || frame->header.bits_per_sample != 16)
    {
        target.wrongFormat = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
        target.samples->push_back(static_cast<float>(buffer[0][i] / 32767.0));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC will not initialise a decoder without an error callback. The outcome is taken from
// return values and the decoder state instead.
void ignoreDecodeError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// Emits the lowest byte first and drops what lies above the requested width: 0x1234 in 2 bytes
// gives 34 12. Negative samples cast to unsigned keep their two's complement form, so -2 in 3
// bytes is FE FF FF.
void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds the 44 bytes that precede the samples; dataBytes must equal what the caller appends. The
// 36 counts the header after the RIFF size field. Stereo 24-bit at 48000 Hz has a block of 6 bytes
// and 288000 bytes per second.
std::vector<uint8_t> wavHeader(int channels, int sampleRate, int bitsPerSample, uint32_t dataBytes,
                               uint32_t format = 1)
{
    std::vector<uint8_t> out;
    const int blockAlign = channels * bitsPerSample / 8;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, format, 2); // 1 integer PCM, 3 IEEE floats
    putLittleEndian(out, static_cast<uint32_t>(channels), 2);
    putLittleEndian(out, static_cast<uint32_t>(sampleRate), 4);
    putLittleEndian(out, static_cast<uint32_t>(sampleRate * blockAlign), 4);
    putLittleEndian(out, static_cast<uint32_t>(blockAlign), 2);
    putLittleEndian(out, static_cast<uint32_t>(bitsPerSample), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(out, dataBytes, 4);
    return out;
}

} // namespace

// Encodes mono 16-bit only. On failure out may hold part of a stream and must not be used.
bool encodeFlac(const std::vector<int16_t>& pcm, int sampleRate, std::vector<uint8_t>& out,
                std::string& error)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
    {
        error = "cannot create a FLAC encoder";
        return false;
    }
    // The settings must precede the init call, as libFLAC rejects changes to an initialised
    // encoder.
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(sampleRate));
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, pcm.size());

    out.clear();
    MemoryStream stream{&out, 0};
    bool ok = FLAC__stream_encoder_init_stream(encoder, writeToMemory, seekInMemory, tellInMemory, nullptr,
                                               &stream) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // libFLAC takes 32-bit samples, so each block is widened here. 10000 samples go in as 4096,
    // 4096 and 1808.
    std::vector<FLAC__int32> block;
    for (size_t start = 0; ok && start < pcm.size(); start += 4096)
    {
        const size_t count = std::min<size_t>(4096, pcm.size() - start);
        block.assign(pcm.begin() + static_cast<std::ptrdiff_t>(start),
                     pcm.begin() + static_cast<std::ptrdiff_t>(start + count));
        ok = FLAC__stream_encoder_process_interleaved(encoder, block.data(), static_cast<uint32_t>(count));
    }
    // Finish stands first so that it also runs after an earlier failure. It flushes the last frame
    // and rewrites the header, so its own result counts too.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    if (!ok)
        error = std::string("FLAC encoding failed: ") +
                FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)];
    // Deleted last, because the error text above still reads the encoder's state.
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

std::vector<uint8_t> wavMono16(const std::vector<int16_t>& pcm, int sampleRate)
{
    auto out = wavHeader(1, sampleRate, 16, static_cast<uint32_t>(pcm.size() * 2));
    for (int16_t sample : pcm)
        putLittleEndian(out, static_cast<uint16_t>(sample), 2);
    return out;
}

std::vector<uint8_t> wavStereo24(const std::vector<float>& left, const std::vector<float>& right,
                                 int sampleRate)
{
    // The shorter channel sets the length. At 6 bytes a frame the data size is even, so no padding
    // byte is needed.
    const size_t frames = std::min(left.size(), right.size());
    auto out = wavHeader(2, sampleRate, 24, static_cast<uint32_t>(frames * 6));
    for (size_t i = 0; i < frames; ++i)
        for (float sample : {left[i], right[i]})
        {
            putLittleEndian(out, static_cast<uint32_t>(pcm24Value(sample)), 3);
        }
    return out;
}

bool decodeFlacFile(const std::string& path, std::vector<float>& samples, std::string& error)
{
    samples.clear();
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
    {
        error = "cannot create a FLAC decoder";
        return false;
    }
    DecodeTarget target{&samples};
    // The chain stops at the first failure, so nothing is processed after a failed init. The
    // format flag is read last because decoding sets it.
    bool ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), writeDecoded, nullptr, ignoreDecodeError,
                                             &target) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
              FLAC__stream_decoder_process_until_end_of_stream(decoder) != 0 && !target.wrongFormat;
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_ABORTED ||
        FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
        ok = false;
    FLAC__stream_decoder_delete(decoder);
    if (!ok)
        error = "cannot decode " + path + (target.wrongFormat ? " (not mono 16-bit)" : "");
    return ok;
}

// The 24-bit counterpart of toPcm16: 1.0 gives 8388607 and anything below the range stops at
// -8388608.
int32_t pcm24Value(float sample)
{
    return static_cast<int32_t>(std::clamp(std::round(static_cast<double>(sample) * 8388607.0), -8388608.0, 8388607.0));
}

// Gives samples the rounding and clamping of a trip through a 24-bit WAV without writing one. Full
// scale 1.0 comes back as 8388607 / 8388608, because the divisor rounds to 2^31 as a float.
std::vector<float> asReadFrom24BitWav(const std::vector<float>& samples)
{
    // A reader widens each 24-bit value to the top of 32 bits and scales by 1 / (2^31 - 1).
    constexpr float kScale = 1.0f / static_cast<float>(0x7fffffff);
    std::vector<float> out(samples.size());
    // The product fits 32 bits at both ends: 8388607 * 256 is 2147483392 and -8388608 * 256 is
    // -2147483648.
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<float>(pcm24Value(samples[i]) * 256) * kScale;
    return out;
}

// Copies the bit pattern of each float without clamping, so peaks above 1.0 survive. A frame takes
// 8 bytes.
std::vector<uint8_t> wavStereoFloat(const std::vector<float>& left, const std::vector<float>& right, int sampleRate)
{
    const size_t frames = std::min(left.size(), right.size());
    auto out = wavHeader(2, sampleRate, 32, static_cast<uint32_t>(frames * 8), 3);
    for (size_t i = 0; i < frames; ++i)
        for (float sample : {left[i], right[i]})
            putLittleEndian(out, std::bit_cast<uint32_t>(sample), 4);
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok)
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data, so a full disk may show only here. The close stands first so
    // that it also happens after a failed write.
    if (file != nullptr)
        ok = std::fclose(file) == 0 && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

bool writeTextFile(const std::string& path, const std::string& text, std::string& error)
{
    // The bytes go out in binary mode, so line endings stay as they are in the text.
    return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

} // namespace zavrin::resgen
