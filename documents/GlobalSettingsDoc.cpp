/*
 * Reads, writes, compares and merges the global settings document. Reading is strict where a key
 * is required and falls back where it is optional; errors are thrown as JSON library exceptions,
 * which readDocumentText turns into a false result. Merging works on the JSON form: what one side
 * changed since a common base is laid over the other side, and the result goes back through the
 * same reader. The writer's keys, the reader and the equality operator each list the members by
 * hand, so a new setting has to be added to all three.
 */
#include "documents/GlobalSettingsDoc.h"

#include "documents/DocumentJson.h"
#include "documents/ParamMapJson.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace zavrin
{

namespace
{

// Uses the JSON library's own exception type, which derives from std::exception, so the catch
// clauses around a read handle it like the library's errors. 302 is the library's id for a value
// of the wrong type.
[[noreturn]] void throwWrongType(const char* key, const char* expected, const Json& value)
{
    throw Json::type_error::create(302, std::string("\"") + key + "\" must be " + expected, &value);
}

// Where a number is asked for, any JSON number and also true and false (as 1 and 0) are accepted.
std::optional<double> numberOrBoolean(const Json& value)
{
    // The library does not count booleans as numbers, so they need their own branch.
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number())
        return value.get<double>();
    return std::nullopt;
}

// An integer JSON number that fits 32 bits, or nothing.
std::optional<std::int32_t> int32Integer(const Json* value)
{
    // The bounds are one wider than 32 bits on each side so that an overflow stays visible after
    // clamping. 3000000000 becomes 2147483648 and is refused below, where exact 32-bit bounds
    // would have passed it off as 2147483647.
    const auto whole = clampedInteger(value, std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1,
                                      std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
    if (!whole || *whole < std::numeric_limits<std::int32_t>::min() || *whole > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*whole);
}

// A number for a 32-bit member, fraction truncated toward zero. The range is checked on the double
// before converting: a value beyond the member's type fails the read instead of being converted.
std::int32_t wholeInt32(const char* key, const Json& value)
{
    const auto number = numberOrBoolean(value);
    if (!number)
        throwWrongType(key, "a number", value);
    // Integers that fit are returned directly. Booleans, fractions and oversized integers go on
    // through the double: true gives 1, -2.7 gives -2 and 3000000000 is refused.
    if (const auto whole = int32Integer(&value))
        return *whole;
    const double truncated = std::trunc(*number);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0))
        throw Json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &value);
    return static_cast<std::int32_t>(truncated);
}

std::int32_t requiredInt32(const Json& object, const char* key)
{
    // The library's at() throws when the key is missing, which is what makes the key required.
    return wholeInt32(key, object.at(key));
}

bool requiredBoolean(const Json& object, const char* key)
{
    const Json& value = object.at(key);
    // Unlike the number readers, which take true as 1, this does not take 1 as true.
    if (!value.is_boolean())
        throwWrongType(key, "true or false", value);
    return value.get<bool>();
}

// Optional keys: absent gives the reading default; present with the wrong type fails the read.
std::int32_t optionalInt32(const Json& object, const char* key, std::int32_t fallback)
{
    // A key holding JSON null counts as present, so it fails the read instead of giving the
    // fallback.
    const Json* value = findMember(object, key);
    return value == nullptr ? fallback : wholeInt32(key, *value);
}

bool optionalBoolean(const Json& object, const char* key, bool fallback)
{
    const Json* value = findMember(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_boolean())
        throwWrongType(key, "true or false", *value);
    return value->get<bool>();
}

std::string optionalString(const Json& object, const char* key, std::string fallback)
{
    const Json* value = findMember(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_string())
        throwWrongType(key, "a string", *value);
    return value->get<std::string>();
}

// Any number, compared with 1 (true counts as 1).
bool optionalGridLayout(const Json& object)
{
    const Json* value = findMember(object, "gridLayout");
    if (value == nullptr)
        return false;
    const auto number = numberOrBoolean(*value);
    if (!number)
        throwWrongType("gridLayout", "a number", *value);
    // The comparison is exact: 1, 1.0 and true give true, while 2 and 0.5 give false.
    return *number == 1.0;
}

// Any number; a whole part outside 0..7 (or one that is not finite) gives the first scale.
std::uint8_t optionalUiScale(const Json& object)
{
    const Json* value = findMember(object, "uiScale");
    if (value == nullptr)
        return 0;
    const auto number = numberOrBoolean(*value);
    if (!number)
        throwWrongType("uiScale", "a number", *value);
    // Truncated first, so 7.9 gives 7 and -0.5 gives 0, while 8 falls back to 0. The range test
    // comes before the cast because converting an out-of-range or NaN double to an integer is
    // undefined.
    const double whole = std::trunc(*number);
    return whole >= 0.0 && whole <= 7.0 ? static_cast<std::uint8_t>(whole) : 0;
}

// Only an integer JSON number counts; 5 and 6 are kept, everything else is the smallest chord size.
PolyphonyCount tolerantPolyphony(const Json& object)
{
    // The bounds lie outside the accepted 5 and 6, so a large number is not clamped into them: 20
    // becomes 7 and then reads as 4.
    const auto count = clampedInteger(findMember(object, "polyphony"), 0, 7);
    return count && (*count == 5 || *count == 6) ? static_cast<PolyphonyCount>(*count) : PolyphonyCount{4};
}

std::vector<std::string> optionalStringList(const Json& object, const char* key)
{
    std::vector<std::string> list;
    const Json* value = findMember(object, key);
    if (value == nullptr)
        return list;
    if (!value->is_array())
        throwWrongType(key, "an array", *value);
    for (const Json& element : *value)
    {
        // One element of another type fails the whole read; it is not dropped from the list.
        if (!element.is_string())
            throwWrongType(key, "an array of strings", element);
        list.push_back(element.get<std::string>());
    }
    return list;
}

// A source number or target that cannot be used is left at its default without failing the read;
// the processor refuses such bindings when it installs them.
template <typename Binding>
void readBinding(const Json& json, Binding& binding, int Binding::*number, const char* numberKey)
{
    // The fresh defaults also serve as fallbacks for the optional strings below. An element that
    // is not an object stays in the list as a default binding, so the list keeps its length.
    binding = Binding{};
    if (!json.is_object())
        return;
    // Stricter about form than wholeInt32: 7.0 or true leaves the default number in place.
    if (const auto value = int32Integer(findMember(json, numberKey)))
        binding.*number = *value;
    // Has to be read before simplifiedTarget, which takes the target as its fallback.
    if (const auto target = stringText(findMember(json, "target")))
        binding.target = std::string(*target);
    // From here on a mistyped value throws and fails the whole document, not only this binding.
    binding.channel = optionalInt32(json, "channel", 0);
    binding.simplifiedTarget = optionalString(json, "simplifiedTarget", binding.target);
    binding.behavior = optionalString(json, "behavior", binding.behavior);
    binding.transform = optionalString(json, "transform", binding.transform);
    binding.routingClass = optionalString(json, "routingClass", binding.routingClass);
    binding.disposition = optionalString(json, "disposition", binding.disposition);
    binding.learned = optionalBoolean(json, "learned", true);
    binding.profileId = optionalString(json, "profileId", "");
    binding.profileRevision = optionalInt32(json, "profileRevision", 0);
}

// The member pointer and key name are the only things that differ between the two kinds of
// binding. Keys written here must match those in readBinding, or a value is lost on the way back.
template <typename Binding>
void writeBinding(Json& json, const Binding& binding, int Binding::*number, const char* numberKey)
{
    json = Json::object();
    json["behavior"] = binding.behavior;
    json[numberKey] = binding.*number;
    json["channel"] = binding.channel;
    json["disposition"] = binding.disposition;
    json["learned"] = binding.learned;
    json["profileId"] = binding.profileId;
    json["profileRevision"] = binding.profileRevision;
    json["routingClass"] = binding.routingClass;
    json["simplifiedTarget"] = binding.simplifiedTarget;
    json["target"] = binding.target;
    json["transform"] = binding.transform;
}

// Keeps the stored order and any duplicates. Each element is converted by the from_json of its
// binding type, so a throw there ends the whole list.
template <typename Binding>
std::vector<Binding> requiredBindingList(const Json& object, const char* key)
{
    const Json& array = object.at(key);
    if (!array.is_array())
        throwWrongType(key, "an array", array);
    std::vector<Binding> list;
    list.reserve(array.size());
    for (const Json& element : array)
        list.push_back(element.get<Binding>());
    return list;
}

bool isInteger(const Json& value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

// Numbers compare by value across integer and floating kinds; a NaN never counts as different.
bool jsonEqual(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number())
    {
        if (isInteger(a) && isInteger(b))
        {
            // The parser stores non-negative integers as unsigned, while a signed C++ member gives
            // a signed one, so equal values can differ in kind. Checking the sign first keeps -1
            // apart from 18446744073709551615, which would match after a plain cast.
            if (a.is_number_unsigned() != b.is_number_unsigned())
            {
                const Json& u = a.is_number_unsigned() ? a : b;
                const Json& s = a.is_number_unsigned() ? b : a;
                const auto signedValue = s.get<std::int64_t>();
                return signedValue >= 0 && static_cast<std::uint64_t>(signedValue) == u.get<std::uint64_t>();
            }
            return a == b;
        }
        // With a floating value on at least one side both are compared as doubles, so 1 equals
        // 1.0, and integers beyond 2 to the 53rd may match a near neighbour.
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::isnan(x) || std::isnan(y) || x == y;
    }
    // Comes after the number case, so integer and floating kinds are not rejected here, while 1
    // and true do differ.
    if (a.type() != b.type())
        return false;
    if (a.is_array())
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!jsonEqual(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object())
    {
        // With equal sizes it is enough to look up every key of a in b: an extra key in b would
        // mean one of a's is missing there.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it)
        {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    return a == b;
}

// Present in one and absent from the other, or present in both with unequal values.
bool differOn(const Json& a, const Json& b, const std::string& key)
{
    const Json* x = findMember(a, key.c_str());
    const Json* y = findMember(b, key.c_str());
    if (x == nullptr || y == nullptr)
        return (x == nullptr) != (y == nullptr);
    return !jsonEqual(*x, *y);
}

// Carries a removal across as well as a value: a key missing from the source disappears from the
// target. The target must already be an object, since the library throws on keyed access to most
// other kinds.
void copyOrErase(const Json& from, Json& to, const std::string& key)
{
    if (const Json* value = findMember(from, key.c_str()))
        to[key] = *value;
    else
        to.erase(key);
}

// Gives an empty set for a value that is not an object, so callers need no check of their own.
std::set<std::string> keysOf(const Json& object)
{
    std::set<std::string> keys;
    if (object.is_object())
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.insert(it.key());
    return keys;
}

} // namespace

// Ties references to the members and compares them in order, without copying. schemaVersion takes
// no part, so documents differing only there compare equal.
bool GlobalSettingsDoc::operator==(const GlobalSettingsDoc& other) const
{
    const auto rest = [](const GlobalSettingsDoc& doc)
    {
        return std::tie(doc.productId, doc.writerVersion, doc.params, doc.tempoSyncEnabled, doc.hostTransportEnabled,
                        doc.midiInputChannel, doc.midiCcMap, doc.midiNoteMap, doc.lastAppliedControllerId,
                        doc.lastAppliedControllerRevision, doc.showUnsavedChangesPrompts, doc.simplifiedSynthMode,
                        doc.showModAmountsInMatrix, doc.gridLayout, doc.uiScale, doc.hasCompletedOrientation,
                        doc.usesMidiController, doc.controllerQuestionAnswered, doc.hasSeenChordBankOrientation,
                        doc.hasSeenPhraseBankOrientation, doc.chordHoldLatch, doc.phraseHoldLatch,
                        doc.disabledMidiInputs, doc.showModMatrixClearAllPrompts,
                        doc.showControllerMappingApplyPrompts, doc.polyphony, doc.metronomeEnabled);
    };
    return rest(*this) == rest(other);
}

// Starts from the member defaults and adds one entry for each registered parameter of global
// scope. A plain GlobalSettingsDoc does not go through this registry pass.
GlobalSettingsDoc blankGlobalSettingsDoc()
{
    GlobalSettingsDoc doc;
    const ParamSchema* registry = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        if (registry[i].scope == ParamScope::GlobalSettings)
            doc.params.emplace(registry[i].serializedName, registry[i].defaultValue);
    return doc;
}

void to_json(Json& json, const MidiCcBindingDoc& binding)
{
    writeBinding(json, binding, &MidiCcBindingDoc::cc, "cc");
}

void from_json(const Json& json, MidiCcBindingDoc& binding)
{
    readBinding(json, binding, &MidiCcBindingDoc::cc, "cc");
}

void to_json(Json& json, const MidiNoteBindingDoc& binding)
{
    writeBinding(json, binding, &MidiNoteBindingDoc::note, "note");
}

void from_json(const Json& json, MidiNoteBindingDoc& binding)
{
    readBinding(json, binding, &MidiNoteBindingDoc::note, "note");
}

// Every key is written unconditionally, with no omission of default values; globalSettingsKeys
// depends on this to list them all.
void to_json(Json& json, const GlobalSettingsDoc& doc)
{
    json = Json::object();
    json["chordHoldLatch"] = doc.chordHoldLatch;
    json["controllerQuestionAnswered"] = doc.controllerQuestionAnswered;
    json["disabledMidiInputs"] = doc.disabledMidiInputs;
    // Stored as a number because the reader compares a number with 1.
    json["gridLayout"] = doc.gridLayout ? 1 : 0;
    json["hasCompletedOrientation"] = doc.hasCompletedOrientation;
    json["hasSeenChordBankOrientation"] = doc.hasSeenChordBankOrientation;
    json["hasSeenPhraseBankOrientation"] = doc.hasSeenPhraseBankOrientation;
    json["hostTransportEnabled"] = doc.hostTransportEnabled;
    json["lastAppliedControllerId"] = doc.lastAppliedControllerId;
    json["lastAppliedControllerRevision"] = doc.lastAppliedControllerRevision;
    json["metronomeEnabled"] = doc.metronomeEnabled;
    // The vector converts element by element through the to_json of its binding type.
    json["midiCcMap"] = doc.midiCcMap;
    json["midiInputChannel"] = doc.midiInputChannel;
    json["midiNoteMap"] = doc.midiNoteMap;
    json["params"] = paramMapJson(doc.params);
    json["phraseHoldLatch"] = doc.phraseHoldLatch;
    json["polyphony"] = static_cast<int>(doc.polyphony);
    json["productId"] = doc.productId;
    json["schemaVersion"] = doc.schemaVersion;
    json["showControllerMappingApplyPrompts"] = doc.showControllerMappingApplyPrompts;
    json["showModAmountsInMatrix"] = doc.showModAmountsInMatrix;
    json["showModMatrixClearAllPrompts"] = doc.showModMatrixClearAllPrompts;
    json["showUnsavedChangesPrompts"] = doc.showUnsavedChangesPrompts;
    json["simplifiedSynthMode"] = doc.simplifiedSynthMode;
    json["tempoSyncEnabled"] = doc.tempoSyncEnabled;
    json["uiScale"] = static_cast<int>(doc.uiScale);
    json["usesMidiController"] = doc.usesMidiController;
    json["writerVersion"] = doc.writerVersion;
}

// Throws on a missing required key or a value the readers above refuse.
void from_json(const Json& json, GlobalSettingsDoc& doc)
{
    if (!json.is_object())
        throwWrongType("the settings", "an object", json);
    // Everything is read into a local document, so a throw halfway leaves the caller's document as
    // it was.
    GlobalSettingsDoc read;
    read.schemaVersion = requiredInt32(json, "schemaVersion");
    read.params = requiredParamMap(json, "params", /*booleansAsNumbers*/ true);
    read.tempoSyncEnabled = requiredBoolean(json, "tempoSyncEnabled");
    read.hostTransportEnabled = requiredBoolean(json, "hostTransportEnabled");
    read.midiInputChannel = requiredInt32(json, "midiInputChannel");
    read.midiCcMap = requiredBindingList<MidiCcBindingDoc>(json, "midiCcMap");
    read.midiNoteMap = requiredBindingList<MidiNoteBindingDoc>(json, "midiNoteMap");
    read.lastAppliedControllerId = optionalString(json, "lastAppliedControllerId", "");
    read.lastAppliedControllerRevision = optionalInt32(json, "lastAppliedControllerRevision", 0);
    read.showUnsavedChangesPrompts = optionalBoolean(json, "showUnsavedChangesPrompts", true);
    read.simplifiedSynthMode = optionalBoolean(json, "simplifiedSynthMode", false);
    // A file without the key predates the amounts being shown by default.
    read.showModAmountsInMatrix = optionalBoolean(json, "showModAmountsInMatrix", false);
    read.gridLayout = optionalGridLayout(json);
    read.uiScale = optionalUiScale(json);
    read.hasCompletedOrientation = optionalBoolean(json, "hasCompletedOrientation", false);
    // Must be read before controllerQuestionAnswered, which falls back on it. Without that key, a
    // stored true counts as answered, and a stored false as not yet answered.
    read.usesMidiController = optionalBoolean(json, "usesMidiController", false);
    // Older files recorded only the answer itself; having one means the question was answered.
    read.controllerQuestionAnswered =
        optionalBoolean(json, "controllerQuestionAnswered", read.usesMidiController);
    read.productId = optionalString(json, "productId", "zavrin");
    read.writerVersion = optionalString(json, "writerVersion", "");
    read.hasSeenChordBankOrientation = optionalBoolean(json, "hasSeenChordBankOrientation", false);
    read.hasSeenPhraseBankOrientation = optionalBoolean(json, "hasSeenPhraseBankOrientation", false);
    read.chordHoldLatch = optionalBoolean(json, "chordHoldLatch", false);
    read.phraseHoldLatch = optionalBoolean(json, "phraseHoldLatch", false);
    read.disabledMidiInputs = optionalStringList(json, "disabledMidiInputs");
    read.showModMatrixClearAllPrompts = optionalBoolean(json, "showModMatrixClearAllPrompts", true);
    read.showControllerMappingApplyPrompts = optionalBoolean(json, "showControllerMappingApplyPrompts", true);
    // This and metronomeEnabled tolerate any type: a mistyped value gives the fallback where the
    // other optional readers would throw.
    read.polyphony = tolerantPolyphony(json);
    const auto metronome = booleanValue(findMember(json, "metronomeEnabled"));
    read.metronomeEnabled = metronome.value_or(false);
    doc = std::move(read);
}

// The indent argument has no effect; the layout is fixed by writeDocumentText.
std::string toJsonString(const GlobalSettingsDoc& doc, int /*indent*/)
{
    return writeDocumentText(Json(doc));
}

// On false the document passed in is unchanged, so the caller can go on using it.
bool fromJsonString(std::string_view text, GlobalSettingsDoc& doc) noexcept
{
    return readDocumentText(text, doc);
}

// Three-way merge into theirs. A key that mine changed, added or removed since base is applied; a
// key mine left alone keeps the value in theirs. When both sides changed the same key, mine wins:
// base 1, mine 2, theirs 3 gives 2, while base 1, mine 1, theirs 3 gives 3.
void mergeGlobalSettingsJson(const Json& base, const Json& mine, Json& theirs)
{
    if (!theirs.is_object())
        theirs = Json::object();
    static const char* const kIdentityKeys[] = {"schemaVersion", "productId", "writerVersion"};
    // Identity keys come from mine even when it did not change them, so they always describe the
    // side doing the merge.
    for (const char* key : kIdentityKeys)
        copyOrErase(mine, theirs, key);

    // Keys found only in theirs are not in this union, so they survive untouched, including ones
    // this program does not know.
    std::set<std::string> keys = keysOf(base);
    keys.merge(keysOf(mine));
    for (const std::string& key : keys)
    {
        if (std::find(std::begin(kIdentityKeys), std::end(kIdentityKeys), key) != std::end(kIdentityKeys))
            continue;
        if (key != "params")
        {
            // A setting other than params is replaced as a whole: one changed binding in mine
            // carries its entire list over the list in theirs.
            if (differOn(base, mine, key))
                copyOrErase(mine, theirs, key);
            continue;
        }
        // Parameters are merged name by name, so changes to different parameters on the two sides
        // are both kept.
        const Json* baseParams = findMember(base, "params");
        const Json* mineParams = findMember(mine, "params");
        // Stands in for a missing or malformed params object and has to outlive the two references
        // below that may bind to it.
        const Json empty = Json::object();
        const Json& pb = baseParams != nullptr && baseParams->is_object() ? *baseParams : empty;
        const Json& pm = mineParams != nullptr && mineParams->is_object() ? *mineParams : empty;
        // Indexing inserts a null when the key is absent, which the next check turns into an
        // object so that entries can be set and erased.
        Json& pt = theirs["params"];
        if (!pt.is_object())
            pt = Json::object();
        std::set<std::string> names = keysOf(pb);
        names.merge(keysOf(pm));
        // With base a=1, b=2, mine a=5 and theirs a=3, b=2, c=4, the result is a=5, c=4: a was
        // changed, b removed, and c belongs to theirs alone.
        for (const std::string& name : names)
            if (differOn(pb, pm, name))
                copyOrErase(pm, pt, name);
    }
}

// Leaves its three arguments unchanged; the merge runs on a JSON copy of theirs.
GlobalSettingsDoc mergeGlobalSettings(const GlobalSettingsDoc& base, const GlobalSettingsDoc& mine,
                                      const GlobalSettingsDoc& theirs)
{
    Json merged = theirs;
    mergeGlobalSettingsJson(Json(base), Json(mine), merged);
    try
    {
        // Goes through the strict reader, so the merged result meets the same rules as a document
        // read from text.
        return merged.get<GlobalSettingsDoc>();
    }
    catch (const std::exception&)
    {
        // Only a value no file could hold (a parameter beyond the float range) fails here; the
        // caller's own document is then the safest result.
        return mine;
    }
}

// Lists the top-level keys only, in the sorted order of a JSON object; names inside params are not
// included.
const std::vector<std::string>& globalSettingsKeys()
{
    // Built on the first call and then shared, so the returned reference stays valid and the
    // initialisation is thread-safe.
    static const std::vector<std::string> keys = []
    {
        std::vector<std::string> all;
        // Taken from a default document as the writer produces it, so a key added to to_json
        // appears here without a second list to maintain.
        const Json written = GlobalSettingsDoc{};
        for (auto it = written.begin(); it != written.end(); ++it)
            all.push_back(it.key());
        return all;
    }();
    return keys;
}

} // namespace zavrin
