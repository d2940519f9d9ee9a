#include "engine/chords/ChordSearch.h"

#include "engine/chords/ChordLibrary.h"

#include <algorithm>
#include <cstddef>

namespace zavrin::ChordLibrary
{

namespace
{

// The names one form goes by on one root.
struct FormNames
{
    std::string name;
    std::vector<std::string> aliases;
};

// A hit while the search runs: 0 exact, 1 prefix, 2 anywhere else.
struct Scored
{
    int score = 0;
    ChordSearchResult result;
};

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Matching ignores blanks and case.
std::string normalizeForSearch(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == ' ')
            continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

FormNames namesForRoot(std::string_view rootName, const ChordFormEntry& form)
{
    FormNames names;
    names.name = std::string(rootName) + form.symbol;
    for (const std::string& alias : form.aliases)
    {
        // The symbol is the name itself, and a lone letter such as "M" or "o" reads badly after a root.
        if (alias == form.symbol || (alias.size() == 1 && isAsciiLetter(alias[0])))
            continue;
        std::string aliasName(rootName);
        if (alias.size() >= 3)
            aliasName += ' ';
        aliasName += alias;
        names.aliases.push_back(std::move(aliasName));
    }
    return names;
}

// 0 equal, 1 the name starts with the query, 2 the query occurs elsewhere, -1 no match.
int matchScore(std::string_view name, std::string_view query)
{
    const std::string normalized = normalizeForSearch(name);
    if (normalized == query)
        return 0;
    if (normalized.starts_with(query))
        return 1;
    if (normalized.find(query) != std::string::npos)
        return 2;
    return -1;
}

// "A", "A or B", "A, B, or C".
std::string joinNames(const FormNames& names)
{
    std::vector<const std::string*> all;
    all.push_back(&names.name);
    for (const std::string& alias : names.aliases)
        all.push_back(&alias);

    std::string text = *all.front();
    if (all.size() == 2)
        return text + " or " + *all.back();
    for (std::size_t i = 1; i < all.size(); ++i)
        text += (i + 1 == all.size() ? ", or " : ", ") + *all[i];
    return text;
}

std::string enharmonicsOf(int pc, const ChordFormEntry& form, ChordSpelling spelling)
{
    const auto index = static_cast<std::size_t>(pc);
    if (kSharpRootNames[index].size() != 2)
        return {};
    std::string_view other = kFlatRootNames[index];
    if (spelling == ChordSpelling::flats)
        other = kSharpRootNames[index];
    else if (pc == 10 && spelling == ChordSpelling::canonical)
        other = "A#"; // Bb is already the canonical spelling
    return joinNames(namesForRoot(other, form));
}

} // namespace

std::vector<ChordSearchResult> searchChords(std::string_view query, int limit)
{
    // A slash bass narrows nothing: search for the chord above it. Text after the slash that is
    // not a root alone (m/maj7) is part of a quality and stays.
    std::string_view text = query;
    if (const std::size_t slash = text.rfind('/'); slash != std::string_view::npos)
    {
        const auto bass = parseRoot(text.substr(slash + 1));
        if (bass && bass->rest.empty())
            text = text.substr(0, slash);
    }

    // The root is rewritten in its spelling, so c sharp m7 and c# m 7 search alike and e# finds F.
    ChordSpelling spelling = ChordSpelling::canonical;
    std::string normalizedQuery;
    if (const auto root = parseRoot(text))
    {
        spelling = root->spelling;
        const auto& roots = rootNamesFor(spelling);
        normalizedQuery = normalizeForSearch(std::string(roots[static_cast<std::size_t>(root->pitchClass)]) +
                                             std::string(root->rest));
    }
    else
    {
        normalizedQuery = normalizeForSearch(text);
    }
    if (limit <= 0 || normalizedQuery.empty())
        return {};

    const auto& roots = rootNamesFor(spelling);
    const auto& forms = formTable();
    std::vector<Scored> hits;
    for (int pc = 0; pc < 12; ++pc)
    {
        for (std::size_t formId = 0; formId < forms.size(); ++formId)
        {
            const ChordFormEntry& form = forms[formId];
            FormNames names = namesForRoot(roots[static_cast<std::size_t>(pc)], form);
            int best = matchScore(names.name, normalizedQuery);
            for (const std::string& alias : names.aliases)
            {
                const int score = matchScore(alias, normalizedQuery);
                if (score >= 0 && (best < 0 || score < best))
                    best = score;
            }
            if (best < 0)
                continue;

            Scored hit;
            hit.score = best;
            hit.result.id = ChordId{static_cast<std::int8_t>(pc), static_cast<std::int16_t>(formId)};
            hit.result.enharmonics = enharmonicsOf(pc, form, spelling);
            hit.result.name = std::move(names.name);
            hit.result.aliases = std::move(names.aliases);
            hit.result.spelling = spelling;
            hits.push_back(std::move(hit));
        }
    }

    std::sort(hits.begin(), hits.end(),
              [](const Scored& a, const Scored& b)
              {
                  if (a.score != b.score)
                      return a.score < b.score;
                  return a.result.name < b.result.name;
              });
    if (hits.size() > static_cast<std::size_t>(limit))
        hits.resize(static_cast<std::size_t>(limit));

    std::vector<ChordSearchResult> results;
    results.reserve(hits.size());
    for (Scored& hit : hits)
        results.push_back(std::move(hit.result));
    return results;
}

} // namespace zavrin::ChordLibrary
