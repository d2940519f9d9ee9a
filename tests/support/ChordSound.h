#pragma once

#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace zavrin::test
{

// A library chord by its typed name, such as "C" or "F#m7".
inline Chord chordNamed(const char* name)
{
    const auto id = ChordLibrary::parseChordName(name);
    EXPECT_TRUE(id.has_value()) << name;
    return id.has_value() ? ChordLibrary::makeChord(id->rootPc, id->formId) : Chord{};
}

// Energy at the pitch class `pc` over five octaves (Goertzel at each note's frequency).
inline double pitchClassEnergy(const std::vector<float>& x, int pc, double sampleRate)
{
    double total = 0.0;
    for (int note = 36 + pc; note < 96; note += 12)
    {
        const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const double w = 2.0 * std::numbers::pi * f / sampleRate;
        const double c = 2.0 * std::cos(w);
        double s1 = 0.0;
        double s2 = 0.0;
        for (const float v : x)
        {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        total += s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    return total;
}

// How much more the pitch classes of `a` sound than those of `b`.
inline double pitchRatio(const std::vector<float>& x, std::initializer_list<int> a, std::initializer_list<int> b,
                         double sampleRate)
{
    double ea = 0.0;
    double eb = 0.0;
    for (int pc : a)
        ea += pitchClassEnergy(x, pc, sampleRate);
    for (int pc : b)
        eb += pitchClassEnergy(x, pc, sampleRate);
    return ea / std::max(eb, 1e-30);
}

inline double rmsOf(const std::vector<float>& x)
{
    double energy = 0.0;
    for (const float v : x)
        energy += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(energy / static_cast<double>(x.size()));
}

} // namespace zavrin::test
