/*
 * Answers three questions about a list of profiles: which one has a given id, in what order a menu
 * shows them, and which one fits the connected MIDI inputs. The id lookup searches the built-in
 * table, while the other two work on the list they are given. Text is lower-cased in ASCII before
 * display names are sorted or port names compared, but ids are compared exactly.
 */
#include "midi/ControllerProfileLookup.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// Only A to Z change, whatever the locale: device names are matched byte by byte.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

const ControllerProfile* controllerProfileById(const std::string& id)
{
    // The pointer leads into the built-in table, which lives until the program ends, so callers
    // may keep it.
    for (const ControllerProfile& profile : controllerProfiles())
        if (profile.id == id)
            return &profile;
    return nullptr;
}

ControllerProfileSelectorList controllerProfilesForSelector(const std::vector<ControllerProfile>& profiles)
{
    // The result holds pointers into `profiles`, so that vector must outlive it and must not
    // reallocate meanwhile.
    ControllerProfileSelectorList list;
    struct Keyed
    {
        const ControllerProfile* profile;
        std::string key;
    };
    std::vector<Keyed> vendorRows;
    for (const ControllerProfile& profile : profiles)
    {
        if (profile.vendor == kOwnControllerVendor)
            list.profiles.push_back(&profile);
        else
            vendorRows.push_back({&profile, asciiLower(profile.displayName)});
    }
    // Counted here, while the list holds nothing but the product's own conventions.
    list.genericCount = list.profiles.size();

    // std::string compares bytes as unsigned and puts a prefix first.
    std::stable_sort(vendorRows.begin(), vendorRows.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (const Keyed& row : vendorRows)
        list.profiles.push_back(row.profile);
    return list;
}

std::string preselectedProfileId(const std::vector<std::string>& inputNames,
                                 const std::vector<ControllerProfile>& profiles)
{
    for (const std::string& inputName : inputNames)
    {
        // Input names are tried in order and each is judged alone, so a later name matters only
        // when the earlier ones matched nothing or ended in a tie.
        const std::string name = asciiLower(inputName);
        const ControllerProfile* best = nullptr;
        std::size_t bestLength = 0;
        bool ambiguous = false;
        for (const ControllerProfile& profile : profiles)
        {
            for (const std::string& storedPattern : profile.portPatterns)
            {
                const std::string pattern = asciiLower(storedPattern);
                // An empty pattern would be found in every name, so it is skipped.
                if (pattern.empty() || pattern.size() > name.size() ||
                    name.find(pattern) == std::string::npos)
                    continue;
                // A longer match also clears an earlier tie. If two profiles tie at 8 characters
                // and a third matches 12, the third wins, wherever it stands in the list.
                if (pattern.size() > bestLength)
                {
                    best = &profile;
                    bestLength = pattern.size();
                    ambiguous = false;
                }
                else if (pattern.size() == bestLength && best != &profile)
                {
                    // Two equally long patterns of the same profile are no conflict, hence the
                    // comparison with `best`.
                    ambiguous = true;
                }
            }
        }
        if (best != nullptr && !ambiguous)
            return best->id;
    }
    return {};
}

} // namespace zavrin
