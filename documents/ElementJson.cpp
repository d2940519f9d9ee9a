/*
 * Turns chords, phrases and modulation cells into JSON objects and back. Each writer builds a
 * fresh object, and table lookups or counts that could run out of range are bounded before use.
 * Each reader first resets its record to the defaults, then overwrites a field only when the JSON
 * member has a usable type, so bad input costs that field and not the whole read. Chords and
 * phrases end with a repair pass over the finished record, which therefore has to come after every
 * assignment.
 */
#include "documents/ElementJson.h"

#include "documents/DocumentJson.h"
#include "documents/ParamMapJson.h"
#include "engine/core/FixedText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace zavrin
{

namespace
{

// Bounds both writing and reading, so chord.notes must hold at least six entries.
constexpr std::size_t kMaxChordNotes = 6;

} // namespace

void to_json(Json& json, const Chord& chord)
{
    json = Json::object();
    // Clamped while still signed: a count of -1 gives 0 and 9 gives 6, whereas converting -1
    // straight to size_t would run the loop far past the array.
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(chord.count, 0, kMaxChordNotes));
    Json notes = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        notes.push_back(static_cast<int>(chord.notes[i]));

    json["formId"] = static_cast<int>(chord.formId);
    json["inversion"] = static_cast<int>(chord.inversion);
    // A basis of 0 is left out of the object, and from_json then keeps the basis of a default
    // chord.
    if (chord.inversionBasis != 0)
        json["inversionBasis"] = static_cast<int>(chord.inversionBasis);
    json["label"] = std::string(fixedTextView(chord.label));
    json["name"] = std::string(fixedTextView(chord.name));
    json["noRoot"] = chord.noRoot;
    json["notes"] = std::move(notes);
    json["rootPc"] = static_cast<int>(chord.rootPc);
    json["shape"] = static_cast<int>(chord.shape);
    // The reader compares with "captured" exactly, so any other string there means not captured.
    json["source"] = chord.captured ? "captured" : "library";
    json["spelling"] = static_cast<int>(chord.spelling);
}

void from_json(const Json& json, Chord& chord)
{
    // Resetting first keeps values of a reused chord from surviving where the JSON has no such
    // key.
    chord = Chord{};
    if (!json.is_object())
        return;

    if (const auto text = stringText(findMember(json, "name")))
        copyFixedText(chord.name, *text);
    if (const auto text = stringText(findMember(json, "label")))
        copyFixedText(chord.label, *text);

    if (const Json* notes = findMember(json, "notes"); notes != nullptr && notes->is_array())
    {
        // Notes beyond the sixth are dropped. The count is the number of positions, not of usable
        // notes: [60, "x", 200] gives count 3 with notes 60, 0 and 127.
        const std::size_t count = std::min(notes->size(), kMaxChordNotes);
        for (std::size_t i = 0; i < count; ++i)
        {
            // An element that is not an integer still counts as a note, at 0.
            if (const auto note = clampedInteger(&(*notes)[i], 0, 127))
                chord.notes[i] = static_cast<std::int8_t>(*note);
        }
        chord.count = static_cast<std::int32_t>(count);
    }

    if (const auto rootPc = clampedInteger(findMember(json, "rootPc"), -1, 11))
        chord.rootPc = static_cast<std::int8_t>(*rootPc);
    if (const auto formId = clampedInteger(findMember(json, "formId"), -1, 32767))
        chord.formId = static_cast<std::int16_t>(*formId);
    // The range is one wider on each side than the accepted values, so a stray number lands on 0
    // or 3 and is ignored. A stored 9 becomes 3 and keeps the default; clamping to 1..2 would have
    // turned it into 2.
    if (const auto spelling = clampedInteger(findMember(json, "spelling"), 0, 3);
        spelling && (*spelling == 1 || *spelling == 2))
        chord.spelling = static_cast<ChordSpelling>(*spelling);
    // Wraps instead of clamping, so 257 arrives as 1. The result may name no known shape until
    // sanitizeChord has run.
    if (const auto shape = integerLowByte(findMember(json, "shape")))
        chord.shape = static_cast<ChordVoicingShape>(*shape);
    if (const auto noRoot = booleanValue(findMember(json, "noRoot")))
        chord.noRoot = *noRoot;
    // The byte is reinterpreted as signed: 255 gives -1.
    if (const auto inversion = integerLowByte(findMember(json, "inversion")))
        chord.inversion = static_cast<std::int8_t>(*inversion);
    if (const auto source = stringText(findMember(json, "source")))
        chord.captured = *source == "captured";
    if (const auto basis = clampedInteger(findMember(json, "inversionBasis"), 0, 6))
        chord.inversionBasis = static_cast<std::uint8_t>(*basis);

    // Unknown shapes, out-of-range bases and the inversion limit of the basis or note count.
    sanitizeChord(chord);
}

void to_json(Json& json, const PhraseCell& cell)
{
    // Each inner pair starts with a string, so the JSON library makes an object of the braces, not
    // an array. A cell has no from_json; phrases read theirs through readPhraseCell.
    json = Json{{"dur", static_cast<int>(cell.dur)}, {"on", cell.on}};
}

void to_json(Json& json, const Phrase& phrase)
{
    json = Json::object();
    json["loop"] = phrase.loop;
    json["loopEnd"] = static_cast<int>(phrase.loopEnd);
    json["loopStart"] = static_cast<int>(phrase.loopStart);
    json["name"] = std::string(fixedTextView(phrase.name));

    Json rows = Json::array();
    // The outer array is indexed by row and the inner by step. Every cell is written, since
    // from_json finds a cell by position alone.
    for (const auto& row : phrase.rows)
    {
        Json cells = Json::array();
        for (const PhraseCell& cell : row)
            cells.push_back(cell);
        rows.push_back(std::move(cells));
    }
    json["rows"] = std::move(rows);

    Json strums = Json::array();
    for (const std::int8_t direction : phrase.strumDirections)
        strums.push_back(static_cast<int>(direction));
    json["strumDirections"] = std::move(strums);

    // A value outside the name table is written as the sixteenth, the same choice from_json makes
    // for a name it does not know.
    const auto subdivision = static_cast<std::size_t>(phrase.subdivision);
    json["subdivision"] = subdivision < kSubdivisionNames.size()
                              ? kSubdivisionNames[subdivision]
                              : kSubdivisionNames[static_cast<std::size_t>(Subdivision::sixteenth)];

    Json velocities = Json::array();
    for (const std::uint8_t velocity : phrase.velocities)
        velocities.push_back(static_cast<int>(velocity));
    json["velocities"] = std::move(velocities);

    const std::size_t profile = phrase.velocityDefaultProfile;
    json["velocityDefaultProfile"] = profile < kVelocityProfileNames.size() ? kVelocityProfileNames[profile]
                                                                            : kVelocityProfileNames[0];
}

namespace
{

// Each member falls back on its own, and a value that is not an object gives a default cell
// because findMember then returns null. A duration of 0 becomes 1 and 300 becomes 255.
PhraseCell readPhraseCell(const Json& json)
{
    PhraseCell cell;
    if (const auto on = booleanValue(findMember(json, "on")))
        cell.on = *on;
    if (const auto dur = clampedInteger(findMember(json, "dur"), 1, 255))
        cell.dur = static_cast<std::uint8_t>(*dur);
    return cell;
}

// Reads the first `count` elements of an array (at most the steps of a phrase) that are integers,
// clamped to lo..hi; other elements leave their step as it was.
template <typename T>
void readStepIntegers(const Json* array, std::array<T, kPhraseSteps>& steps, std::int64_t lo, std::int64_t hi)
{
    if (array == nullptr || !array->is_array())
        return;
    const std::size_t count = std::min<std::size_t>(array->size(), kPhraseSteps);
    // The bounds passed in must fit T, or the cast would change the value: callers use 0..255 for
    // unsigned bytes and -128..127 for signed ones.
    for (std::size_t i = 0; i < count; ++i)
        if (const auto value = clampedInteger(&(*array)[i], lo, hi))
            steps[i] = static_cast<T>(*value);
}

} // namespace

void from_json(const Json& json, Phrase& phrase)
{
    phrase = Phrase{};
    if (!json.is_object())
        return;

    if (const auto name = stringText(findMember(json, "subdivision")))
    {
        // Set before the search, so an unknown name ends as sixteenth, while an absent or mistyped
        // key keeps the default subdivision.
        phrase.subdivision = Subdivision::sixteenth;
        for (std::size_t i = 0; i < kSubdivisionNames.size(); ++i)
            if (*name == kSubdivisionNames[i])
                phrase.subdivision = static_cast<Subdivision>(i);
    }
    if (const auto loopStart = clampedInteger(findMember(json, "loopStart"), 0, 255))
        phrase.loopStart = static_cast<std::uint8_t>(*loopStart);
    if (const auto loopEnd = clampedInteger(findMember(json, "loopEnd"), 0, 255))
        phrase.loopEnd = static_cast<std::uint8_t>(*loopEnd);

    // The profile's pattern fills every step first; stored velocities then override the steps they
    // cover.
    if (const auto name = stringText(findMember(json, "velocityDefaultProfile")))
    {
        // Profile 0 is the fallback for unknown names, which is why the search starts at 1.
        phrase.velocityDefaultProfile = 0;
        for (std::size_t i = 1; i < kVelocityProfileNames.size(); ++i)
            if (*name == kVelocityProfileNames[i])
                phrase.velocityDefaultProfile = static_cast<std::uint8_t>(i);
        for (int s = 0; s < kPhraseSteps; ++s)
            phrase.velocities[static_cast<std::size_t>(s)] = profileDefaultVelocity(phrase.velocityDefaultProfile, s);
    }
    // Must follow the profile fill: a stored list of 4 values replaces steps 0 to 3 and the later
    // steps keep the pattern.
    readStepIntegers(findMember(json, "velocities"), phrase.velocities, 0, 255);
    readStepIntegers(findMember(json, "strumDirections"), phrase.strumDirections, -128, 127);

    if (const Json* rows = findMember(json, "rows"); rows != nullptr && rows->is_array())
    {
        const std::size_t rowCount = std::min<std::size_t>(rows->size(), kPhraseRows);
        for (std::size_t r = 0; r < rowCount; ++r)
        {
            const Json& row = (*rows)[r];
            // A malformed row is skipped but keeps its index, so the rows after it do not shift.
            if (!row.is_array())
                continue;
            const std::size_t stepCount = std::min<std::size_t>(row.size(), kPhraseSteps);
            for (std::size_t s = 0; s < stepCount; ++s)
                phrase.rows[r][s] = readPhraseCell(row[s]);
        }
    }

    if (const auto name = stringText(findMember(json, "name")))
        copyFixedText(phrase.name, *name);
    if (const auto loop = booleanValue(findMember(json, "loop")))
        phrase.loop = *loop;

    // Stays last, as a field assigned after it would escape validation.
    validatePhrase(phrase);
}

void to_json(Json& json, const ModMatrixCellDoc& cell)
{
    json = Json{{"amount", floatNumber(cell.amount)}, {"dest", cell.dest}, {"source", cell.source}};
}

void from_json(const Json& json, ModMatrixCellDoc& cell)
{
    cell = ModMatrixCellDoc{};
    if (!json.is_object())
        return;
    // Any text is accepted as source or dest; the names are not checked here.
    if (const auto source = stringText(findMember(json, "source")))
        cell.source = std::string(*source);
    if (const auto dest = stringText(findMember(json, "dest")))
        cell.dest = std::string(*dest);
    if (const Json* amount = findMember(json, "amount"); amount != nullptr && amount->is_number())
    {
        // Clamped as a double first: narrowing a value beyond the float range is undefined.
        const double value = amount->get<double>();
        // std::clamp returns a NaN unchanged, so it is filtered out and the default amount stays;
        // 1e300 passes and becomes 1.
        if (!std::isnan(value))
            cell.amount = static_cast<float>(std::clamp(value, -1.0, 1.0));
    }
}

} // namespace zavrin
