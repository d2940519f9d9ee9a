#pragma once

#include <functional>
#include <utility>

namespace zavrin
{

// Stable in-place sort of a short range. The audio-thread code sorts at most a few hundred
// entries at a time, where this is fast enough, allocates nothing (std::stable_sort may take a
// temporary buffer from the heap) and sidesteps GCC's false array-bounds warnings on std::sort
// over part of a std::array.
template <typename T, typename Less = std::less<T>>
void insertionSort(T* first, T* last, Less less = Less{}) noexcept
{
    if (first == last)
        return;
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        while (j > first && less(value, *(j - 1)))
        {
            *j = std::move(*(j - 1));
            --j;
        }
        *j = std::move(value);
    }
}

} // namespace zavrin
