/*
 * Writes a parameter map as a JSON object and reads one back strictly: a single bad member throws,
 * so the caller gets a whole map or none.
 */
#include "documents/ParamMapJson.h"

#include <cmath>
#include <limits>
#include <string>

namespace zavrin
{

Json floatNumber(float value)
{
    return static_cast<double>(value);
}

Json paramMapJson(const ParamMap& params)
{
    // Made an object up front so that an empty map is written as {} and not as null.
    Json object = Json::object();
    for (const auto& [name, value] : params)
        object[name] = floatNumber(value);
    return object;
}

ParamMap requiredParamMap(const Json& object, const char* key, bool booleansAsNumbers)
{
    // Throws when the key is missing, before the type check below.
    const Json& members = object.at(key);
    if (!members.is_object())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an object", &members);
    ParamMap params;
    for (auto it = members.begin(); it != members.end(); ++it)
    {
        const Json& value = it.value();
        double number = 0.0;
        if (value.is_number())
            number = value.get<double>();
        else if (booleansAsNumbers && value.is_boolean())
            number = value.get<bool>() ? 1.0 : 0.0;
        else
            throw Json::type_error::create(302, "\"" + it.key() + "\" must be a number", &value);
        // Narrowing a double beyond the float range is undefined and gives no value a file can hold.
        if (!(std::abs(number) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw Json::out_of_range::create(406, "\"" + it.key() + "\" is out of range", &value);
        // The negated comparison above also refuses NaN, so the value narrowed here is finite.
        params[it.key()] = static_cast<float>(number);
    }
    return params;
}

} // namespace zavrin
