#pragma once

#include <cstdint>

namespace zavrin
{

// Whose list a stored document belongs to: the user's own, or the shared (factory) list.
enum class PresetOwner : std::int32_t
{
    user = 0,
    global = 1,
};

} // namespace zavrin
