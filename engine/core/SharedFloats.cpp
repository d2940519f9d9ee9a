/*
 * Keeps one copy of equal float arrays in a process-wide table of weak references. A request
 * hashes its array, then under the table's lock sweeps expired entries and returns a live array
 * with the same bits, or stores the new one. The usage count walks that table under the same lock.
 */
#include "engine/core/SharedFloats.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace zavrin
{

namespace
{

struct Pool
{
    std::mutex lock;
    // By a hash of the bits; equal hashes are told apart by comparing every bit.
    std::unordered_multimap<std::uint64_t, std::weak_ptr<const std::vector<float>>> arrays;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

std::uint64_t hashBits(const std::vector<float>& values) noexcept
{
    std::uint64_t h = 0xcbf29ce484222325ull ^ values.size();
    for (const float v : values)
    {
        std::uint32_t bits = 0;
        // Hashes bit patterns, to agree with sameBits: 0.0 and -0.0 stay separate, while NaNs with
        // identical bits match.
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
    }
    return h;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

} // namespace

std::shared_ptr<const std::vector<float>> shareFloats(std::vector<float>&& values)
{
    const std::uint64_t key = hashBits(values);
    Pool& p = pool();
    // Held from search to insertion, so two threads bringing equal arrays cannot both add one.
    const std::lock_guard<std::mutex> hold(p.lock);
    // Arrays whose last holder went are dropped on the way.
    for (auto it = p.arrays.begin(); it != p.arrays.end();)
        it = it->second.expired() ? p.arrays.erase(it) : std::next(it);
    const auto [first, last] = p.arrays.equal_range(key);
    // Holders let go without this lock, so an entry can still expire after the sweep; lock() then
    // gives null.
    for (auto it = first; it != last; ++it)
        if (auto held = it->second.lock(); held != nullptr && sameBits(*held, values))
            return held;
    auto made = std::make_shared<const std::vector<float>>(std::move(values));
    p.arrays.emplace(key, made);
    return made;
}

SharedFloatsUse sharedFloatsUse()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.lock);
    SharedFloatsUse use;
    for (const auto& [key, weak] : p.arrays)
        if (const auto held = weak.lock())
        {
            ++use.arrays;
            use.bytes += held->size() * sizeof(float);
        }
    return use;
}

} // namespace zavrin
