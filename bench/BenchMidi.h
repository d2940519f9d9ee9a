#pragma once

// The note events of a standard MIDI file, for the benchmark's sampler-path scene and its
// comparison with a soundfont player: read (formats 0 and 1, tempo changes honoured) and the
// benchmark's own load written.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zavrin::bench
{

struct MidiNote
{
    double seconds = 0.0;
    int note = 60;
    int velocity = 0; // 0 is a note-off
};

namespace detail
{

inline std::uint32_t readVariable(const std::vector<std::uint8_t>& b, std::size_t& at, std::size_t end)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && at < end; ++i)
    {
        const std::uint8_t byte = b[at++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0)
            break;
    }
    return value;
}

inline void writeVariable(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t bytes[4];
    int count = 0;
    do
    {
        bytes[count++] = static_cast<std::uint8_t>(value & 0x7Fu);
        value >>= 7;
    } while (value != 0 && count < 4);
    while (count > 0)
    {
        --count;
        out.push_back(static_cast<std::uint8_t>(bytes[count] | (count > 0 ? 0x80u : 0u)));
    }
}

} // namespace detail

// The note-ons and note-offs of every track, sorted by time (offs first at equal times). False on
// a file that cannot be read or is not a MIDI file with ticks per quarter note.
inline bool readMidiNotes(const std::string& path, std::vector<MidiNote>& notes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]); };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd")
        return false;
    const std::uint32_t tracks = u16(10);
    const std::uint32_t division = u16(12);
    if (division == 0 || (division & 0x8000u) != 0)
        return false;

    struct Raw
    {
        std::uint64_t tick;
        int order; // tempo first, then offs, then ons at one tick
        std::uint32_t value;
        int note;
        int velocity;
    };
    std::vector<Raw> raw;
    std::size_t at = 8 + u32(4);
    for (std::uint32_t t = 0; t < tracks && at + 8 <= b.size(); ++t)
    {
        const std::size_t length = u32(at + 4);
        const bool isTrack = std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                                         b.begin() + static_cast<std::ptrdiff_t>(at + 4)) == "MTrk";
        std::size_t p = at + 8;
        const std::size_t end = std::min(b.size(), p + length);
        at = p + length;
        if (!isTrack)
            continue;
        std::uint64_t tick = 0;
        std::uint8_t status = 0;
        while (p < end)
        {
            tick += detail::readVariable(b, p, end);
            if (p >= end)
                break;
            if (b[p] & 0x80u)
                status = b[p++];
            if (status == 0xFF)
            {
                if (p >= end)
                    break;
                const std::uint8_t type = b[p++];
                const std::uint32_t size = detail::readVariable(b, p, end);
                if (type == 0x51 && size == 3 && p + 3 <= end)
                    raw.push_back({tick, 0, static_cast<std::uint32_t>(b[p] << 16 | b[p + 1] << 8 | b[p + 2]), 0, 0});
                p += size;
                continue;
            }
            if (status == 0xF0 || status == 0xF7)
            {
                p += detail::readVariable(b, p, end);
                continue;
            }
            const int kind = status & 0xF0;
            const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (p + static_cast<std::size_t>(dataBytes) > end)
                break;
            if (kind == 0x90 || kind == 0x80)
            {
                const int velocity = kind == 0x80 ? 0 : b[p + 1];
                raw.push_back({tick, velocity == 0 ? 1 : 2, 0, b[p] & 0x7F, velocity});
            }
            p += static_cast<std::size_t>(dataBytes);
        }
    }
    std::stable_sort(raw.begin(), raw.end(),
                     [](const Raw& x, const Raw& y) { return x.tick != y.tick ? x.tick < y.tick : x.order < y.order; });

    notes.clear();
    double seconds = 0.0;
    double secondsPerTick = 0.5 / division; // 120 bpm until a tempo says otherwise
    std::uint64_t lastTick = 0;
    for (const Raw& r : raw)
    {
        seconds += static_cast<double>(r.tick - lastTick) * secondsPerTick;
        lastTick = r.tick;
        if (r.order == 0)
            secondsPerTick = r.value * 1e-6 / division;
        else
            notes.push_back({seconds, r.note, r.velocity});
    }
    return true;
}

// The sampler-path load: 6-note chords at 120 bpm re-struck every sixteenth for `seconds`, a
// strum (8 ms between notes, alternating up and down) on even bars and triplet ratchets on odd
// bars, over four chords. Written as a format 0 file at 480 ticks per quarter note.
inline bool writeSamplerLoad(const std::string& path, double seconds)
{
    constexpr int kTicksPerQuarter = 480;
    constexpr int kChords[4][6] = {{48, 55, 60, 64, 67, 72},
                                   {45, 52, 57, 60, 64, 69},
                                   {41, 48, 53, 57, 60, 65},
                                   {43, 50, 55, 59, 62, 67}};
    struct Event
    {
        std::uint32_t tick;
        int note;
        int velocity;
    };
    std::vector<Event> events;
    const auto bars = static_cast<int>(seconds / 2.0);
    for (int bar = 0; bar < bars; ++bar)
    {
        const int* chord = kChords[bar % 4];
        const bool ratchet = bar % 2 == 1;
        const int hits = ratchet ? 24 : 16; // triplet sixteenths or plain sixteenths
        const int step = 4 * kTicksPerQuarter / hits;
        for (int h = 0; h < hits; ++h)
        {
            const auto start = static_cast<std::uint32_t>(bar * 4 * kTicksPerQuarter + h * step);
            for (int n = 0; n < 6; ++n)
            {
                // 8 ms at 120 bpm is 7.68 ticks; the strum runs up, then down.
                const int order = (h % 2 == 0) ? n : 5 - n;
                const std::uint32_t offset = ratchet ? 0u : static_cast<std::uint32_t>(order * 8);
                const int velocity = 70 + (h * 7 + n * 5) % 50;
                events.push_back({start + offset, chord[n], velocity});
                events.push_back({start + static_cast<std::uint32_t>(step) - 1u, chord[n], 0});
            }
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b)
                     { return a.tick != b.tick ? a.tick < b.tick : a.velocity < b.velocity; });

    std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    std::uint32_t last = 0;
    for (const Event& e : events)
    {
        detail::writeVariable(track, e.tick - last);
        last = e.tick;
        track.push_back(e.velocity > 0 ? 0x90 : 0x80);
        track.push_back(static_cast<std::uint8_t>(e.note));
        track.push_back(static_cast<std::uint8_t>(e.velocity > 0 ? e.velocity : 64));
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kTicksPerQuarter >> 8,
                                      kTicksPerQuarter & 0xFF, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

} // namespace zavrin::bench
