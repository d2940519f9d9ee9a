#pragma once

// Writes a stereo WAV file of 32-bit floats, so that a render keeps its true level even above full
// scale. Shared by the developer tools; plain standard C++.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace zavrin
{

namespace detail
{
inline void writeLittleEndian(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
}
} // namespace detail

// False when the file cannot be written, the channels differ in length or the data would not fit
// a WAV file's 32-bit sizes.
inline bool writeFloatWav(const std::string& path, const std::vector<float>& left,
                          const std::vector<float>& right, std::uint32_t rate)
{
    if (left.size() != right.size() || left.size() > (0xFFFFFFFFu - 64u) / 8u)
        return false;
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    const auto frames = static_cast<std::uint32_t>(left.size());
    const std::uint32_t dataBytes = frames * 2u * 4u;
    out.write("RIFF", 4);
    detail::writeLittleEndian(out, 4u + 26u + 12u + 8u + dataBytes, 4);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    detail::writeLittleEndian(out, 18, 4);
    detail::writeLittleEndian(out, 3, 2); // IEEE float
    detail::writeLittleEndian(out, 2, 2);
    detail::writeLittleEndian(out, rate, 4);
    detail::writeLittleEndian(out, rate * 8u, 4);
    detail::writeLittleEndian(out, 8, 2);
    detail::writeLittleEndian(out, 32, 2);
    detail::writeLittleEndian(out, 0, 2);
    out.write("fact", 4);
    detail::writeLittleEndian(out, 4, 4);
    detail::writeLittleEndian(out, frames, 4);
    out.write("data", 4);
    detail::writeLittleEndian(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        for (float sample : {left[i], right[i]})
        {
            std::uint32_t bits = 0;
            static_assert(sizeof(bits) == sizeof(sample));
            std::memcpy(&bits, &sample, sizeof(bits));
            detail::writeLittleEndian(out, bits, 4);
        }
    }
    out.flush();
    return static_cast<bool>(out);
}

} // namespace zavrin
