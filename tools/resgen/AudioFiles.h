#pragma once

// Writers of the embedded audio formats: 16-bit mono FLAC, 16-bit mono WAV and 24-bit stereo WAV;
// a reader of the FLAC files, for the checks of the material.

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::resgen
{

// Rounds to 16 bits, half away from zero, clipping at full scale.
std::vector<int16_t> toPcm16(const std::vector<float>& samples);

// Encodes 16-bit mono PCM as a FLAC stream; false with a message when the encoder fails.
bool encodeFlac(const std::vector<int16_t>& pcm, int sampleRate, std::vector<uint8_t>& out,
                std::string& error);

// Decodes a mono FLAC file to samples scaled by 1/32767, as the recordings are stored; false with a
// message when the file cannot be read or is not mono 16-bit.
bool decodeFlacFile(const std::string& path, std::vector<float>& samples, std::string& error);

// A canonical 44-byte-header PCM WAV file.
std::vector<uint8_t> wavMono16(const std::vector<int16_t>& pcm, int sampleRate);
std::vector<uint8_t> wavStereo24(const std::vector<float>& left, const std::vector<float>& right,
                                 int sampleRate);

// The 24-bit value a sample is stored as, and the floats a WAV reader gives back for 24-bit samples.
int32_t pcm24Value(float sample);
std::vector<float> asReadFrom24BitWav(const std::vector<float>& samples);

// A stereo WAV file of 32-bit floats, which keeps every sample exactly.
std::vector<uint8_t> wavStereoFloat(const std::vector<float>& left, const std::vector<float>& right, int sampleRate);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);

} // namespace zavrin::resgen
