/*
 * Finds a parameter's value in a map through the registry's serialized name and rounds stored
 * values to menu indices that always fit an int.
 */
#include "documents/ParamMap.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zavrin
{

const std::string& serializedParamName(ParamID id)
{
    // Filled on the first call, in registry order, so an id must equal its row number; an id past
    // the last row throws from at().
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> all;
        for (int i = 0; i < paramRegistrySize(); ++i)
            all.emplace_back(paramRegistry()[i].serializedName);
        return all;
    }();
    return names.at(static_cast<std::size_t>(id));
}

float storedValueOrDefault(const ParamMap& params, ParamID id)
{
    const auto found = params.find(serializedParamName(id));
    return found != params.end() ? found->second : paramSchemaFor(id)->defaultValue;
}

int roundedStoredIndex(float value) noexcept
{
    if (!std::isfinite(value))
        return -1;
    // In double, so that every float beyond int's range is caught before the conversion.
    const double rounded = std::round(static_cast<double>(value));
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // 1e12 ends at int's maximum here; converting it directly would be undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}

} // namespace zavrin
