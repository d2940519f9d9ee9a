#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/effects/SympatheticFilterBanks.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zavrin
{

// A chain of bells and notches in series on a left and a right channel, like SvfSeriesPipe, run in
// four quarters at once in the eight lanes of one vector: lanes 0 and 1 take sample t through the
// chain's first quarter while lanes 2 and 3 take sample t - 1 through the second, lanes 4 and 5
// sample t - 2 through the third and lanes 6 and 7 sample t - 3 through the last. A sample's path
// through the chain is a quarter as long, and on a unit with 256-bit vectors each step is one
// instruction. Every band does the arithmetic of its bank's process() on the same values in the
// same order (a notch takes mix * bp away, which is adding -(mix * bp)), so outputs and states are
// the banks' own bit for bit.
template <std::size_t MaxBands>
struct SvfQuarterPipe
{
    using Lanes = float __attribute__((vector_size(32)));
    using Mask = std::int32_t __attribute__((vector_size(32)));
    static constexpr std::size_t kSteps = (MaxBands + 3) / 4;

    std::size_t bands = 0; // in the chain

    void clear() noexcept { bands = 0; }

    // Adds the bands that are on in `lanes` (ready, with the channels in lanes 0 and 1) to the end
    // of the chain.
    template <SvfLaneMode M, std::size_t N>
    void append(SvfBankLanes<N>& lanes) noexcept
    {
        static_assert(M == SvfLaneMode::bells || M == SvfLaneMode::notches);
        for (std::size_t k = 0; k < lanes.count && bands < MaxBands; ++k)
        {
            const std::size_t j = bands++;
            staged[j] = {lanes.a1[k], lanes.a2[k], lanes.a3[k],
                         M == SvfLaneMode::notches ? -lanes.mix[k] : lanes.mix[k]};
            home1[j] = &lanes.s1[k];
            home2[j] = &lanes.s2[k];
        }
    }

    // left[i] and right[i] through the whole chain, in place, for i < n; the states move on as n
    // samples through the banks would move them.
    ZAVRIN_WIDE_CLONES void run(float* left, float* right, int n) noexcept
    {
        if (n <= 0 || bands == 0)
            return;
        load();
        // Iteration t feeds sample t in and takes sample t - 3 out; quarter q works on sample t - q,
        // which exists for 0 <= t - q < n.
        Lanes y{};
        const int last = n + 2;
        for (int t = 0; t <= last; ++t)
        {
            const float inL = t < n ? left[t] : 0.0f;
            const float inR = t < n ? right[t] : 0.0f;
            shift(y, inL, inR);
            if (t >= 3 && t < n)
                pass<false>(y, Mask{-1, -1, -1, -1, -1, -1, -1, -1});
            else if (n >= 3)
            {
                // Filling: quarters 0 .. t hold samples; draining: quarters t - n + 1 .. 3.
                static constexpr std::array<Mask, 6> kEdges = {
                    Mask{-1, -1, 0, 0, 0, 0, 0, 0},     Mask{-1, -1, -1, -1, 0, 0, 0, 0},
                    Mask{-1, -1, -1, -1, -1, -1, 0, 0}, Mask{0, 0, -1, -1, -1, -1, -1, -1},
                    Mask{0, 0, 0, 0, -1, -1, -1, -1},   Mask{0, 0, 0, 0, 0, 0, -1, -1},
                };
                pass<true>(y, kEdges[static_cast<std::size_t>(t < 3 ? t : t - n + 3)]);
            }
            else
            {
                Mask live{};
                for (int q = 0; q < 4; ++q)
                {
                    const int sample = t - q;
                    const std::int32_t on = sample >= 0 && sample < n ? -1 : 0;
                    live[2 * q] = on;
                    live[2 * q + 1] = on;
                }
                pass<true>(y, live);
            }
            if (t >= 3)
            {
                left[t - 3] = y[6];
                right[t - 3] = y[7];
            }
        }
        store();
    }

private:
    struct Staged
    {
        FloatLanes a1;
        FloatLanes a2;
        FloatLanes a3;
        FloatLanes mix;
    };
    std::array<Staged, MaxBands> staged{};
    // Where each band of the chain keeps its states between pieces (lanes 0 and 1).
    std::array<FloatLanes*, MaxBands> home1{};
    std::array<FloatLanes*, MaxBands> home2{};
    std::size_t steps = 0;
    // Lane pair q of step j: the chain's band q * steps + j, where there is one (bandLive).
    std::array<Lanes, kSteps> a1{};
    std::array<Lanes, kSteps> a2{};
    std::array<Lanes, kSteps> a3{};
    std::array<Lanes, kSteps> mix{};
    std::array<Lanes, kSteps> s1{};
    std::array<Lanes, kSteps> s2{};
    std::array<Mask, kSteps> bandLive{};
    std::size_t fullSteps = 0; // the steps before the first with a lane pair empty

    // The helpers below take and give eight-lane vectors by reference: passed by value they would
    // depend on whether the caller's unit has 256-bit registers.

    // Lanes moved up by a pair; the new sample comes in at lanes 0 and 1.
    [[gnu::always_inline]] static void shift(Lanes& y, float inL, float inR) noexcept
    {
        y = __builtin_shuffle(y, Lanes{inL, inR, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                              Mask{8, 9, 0, 1, 2, 3, 4, 5});
    }

    // a where keep is set, else b, into `into`.
    [[gnu::always_inline]] static void select(Lanes& into, const Mask& keep, const Lanes& a, const Lanes& b) noexcept
    {
        into = reinterpret_cast<Lanes>((reinterpret_cast<Mask>(a) & keep) | (reinterpret_cast<Mask>(b) & ~keep));
    }

    [[gnu::always_inline]] static void flushTiny(Lanes& v) noexcept
    {
        const Mask bits = reinterpret_cast<Mask>(v);
        const Mask tiny = reinterpret_cast<Lanes>(bits & 0x7fffffff) < sympathetic::kStateFloor;
        v = reinterpret_cast<Lanes>(bits & ~tiny);
    }

    // Lane pair q of an eight-lane vector from lanes 0 and 1 of each of four.
    [[gnu::always_inline]] static void gather(Lanes& into, const std::array<FloatLanes, 4>& q) noexcept
    {
        into = Lanes{q[0][0], q[0][1], q[1][0], q[1][1], q[2][0], q[2][1], q[3][0], q[3][1]};
    }

    void load() noexcept
    {
        steps = (bands + 3) / 4;
        fullSteps = steps;
        const FloatLanes none{0.0f, 0.0f, 0.0f, 0.0f};
        for (std::size_t j = 0; j < steps; ++j)
        {
            std::array<FloatLanes, 4> c1{};
            std::array<FloatLanes, 4> c2{};
            std::array<FloatLanes, 4> c3{};
            std::array<FloatLanes, 4> m{};
            std::array<FloatLanes, 4> v1{};
            std::array<FloatLanes, 4> v2{};
            Mask live{};
            for (std::size_t q = 0; q < 4; ++q)
            {
                const std::size_t band = q * steps + j;
                const bool real = band < bands;
                const Staged& s = staged[real ? band : 0];
                c1[q] = real ? s.a1 : none;
                c2[q] = real ? s.a2 : none;
                c3[q] = real ? s.a3 : none;
                m[q] = real ? s.mix : none;
                v1[q] = real ? *home1[band] : none;
                v2[q] = real ? *home2[band] : none;
                live[2 * q] = real ? -1 : 0;
                live[2 * q + 1] = real ? -1 : 0;
                if (!real && fullSteps == steps)
                    fullSteps = j;
            }
            gather(a1[j], c1);
            gather(a2[j], c2);
            gather(a3[j], c3);
            gather(mix[j], m);
            gather(s1[j], v1);
            gather(s2[j], v2);
            bandLive[j] = live;
        }
    }

    // Lanes 2 and 3 of the homes are left as they were.
    void store() noexcept
    {
        for (std::size_t j = 0; j < steps; ++j)
            for (std::size_t q = 0; q < 4; ++q)
            {
                const std::size_t band = q * steps + j;
                if (band >= bands)
                    continue;
                (*home1[band])[0] = s1[j][2 * q];
                (*home1[band])[1] = s1[j][2 * q + 1];
                (*home2[band])[0] = s2[j][2 * q];
                (*home2[band])[1] = s2[j][2 * q + 1];
            }
    }

    // One band step of every lane; lanes outside `live` keep their value and states.
    template <bool Masked>
    [[gnu::always_inline]] void step(std::size_t j, Lanes& y, const Mask& live) noexcept
    {
        const Lanes v1 = s1[j];
        const Lanes v2 = s2[j];
        const Lanes d = y - v2;
        const Lanes bp = a1[j] * v1 + a2[j] * d;
        const Lanes lp = v2 + a2[j] * v1 + a3[j] * d;
        const Lanes out = y + mix[j] * bp;
        Lanes n1 = 2.0f * bp - v1;
        Lanes n2 = 2.0f * lp - v2;
        flushTiny(n1);
        flushTiny(n2);
        if constexpr (Masked)
        {
            select(s1[j], live, n1, v1);
            select(s2[j], live, n2, v2);
            select(y, live, out, y);
        }
        else
        {
            s1[j] = n1;
            s2[j] = n2;
            y = out;
        }
    }

    // Every step on y; steps with an empty lane pair (a chain not a multiple of four long) leave
    // that pair as it is.
    template <bool Masked>
    [[gnu::always_inline]] void pass(Lanes& y, const Mask& live) noexcept
    {
        for (std::size_t j = 0; j < fullSteps; ++j)
            step<Masked>(j, y, live);
        for (std::size_t j = fullSteps; j < steps; ++j)
        {
            const Mask both = live & bandLive[j];
            step<true>(j, y, both);
        }
    }
};

} // namespace zavrin
