/*
 * Reads a plug-in state from JSON text, lifts older ones to the current form and writes snapshots
 * back as text. Reading overlays the members present on a default snapshot, then runs the upgrade
 * steps the stored version still needs. The caller's snapshot is replaced only once all of this
 * has succeeded. Some unusable values just leave the default in place, while a bad version,
 * product id or binding element refuses the whole state. Writing stamps the current version, so
 * the content must already be upgraded.
 */
#include "documents/PluginState.h"

#include "documents/DocumentJson.h"
#include "documents/ElementJson.h"
#include "documents/GlobalSettingsDoc.h"
#include "documents/KnobMigrations.h"
#include "documents/LegacySourceMenus.h"
#include "documents/SynthPresetMigrations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zavrin
{

namespace
{

// Thrown inside the reader for a value the state cannot be read with; never leaves this file.
struct RefusedState : std::exception
{
};

// Dest renames of the modulation cells.
void renameCellDest(std::vector<ModMatrixCellDoc>& cells, const std::string& from, const std::string& to)
{
    for (ModMatrixCellDoc& cell : cells)
        if (cell.dest == from)
            cell.dest = to;
}

// The oldest states named the first voice's shape after a single oscillator.
void moveOscShapeToVoice1(ParamMap& params)
{
    const auto old = params.find("oscShape");
    if (old == params.end())
        return;
    // Replaces any value already stored under the new name. Inserting into a map keeps iterators
    // valid, so the old entry can still be read while the new one is made.
    params[serializedParamName(ParamID::voice1Shape)] = old->second;
    params.erase("oscShape");
}

// The chorus rate was once stored as a linear 0..1 over 0.1 to 5 Hz; later as its logarithmic
// position (3.912023 is ln 50).
void chorusRateToLogPosition(ParamMap& params)
{
    const auto rate = params.find("fxChorusCtrl1");
    if (rate == params.end())
        return;
    // Checked before the clamp, because std::clamp passes NaN through.
    const float v = std::isfinite(rate->second) ? rate->second : 0.0f;
    const float hz = std::clamp(std::clamp(v, 0.0f, 1.0f) * 4.9f + 0.1f, 0.1f, 5.0f);
    // Turns 0.5 into 2.55 Hz and then ln(25.5) / 3.912023, about 0.828; the ends stay 0 and 1.
    rate->second = std::clamp(std::log(hz / 0.1f) / 3.912023f, 0.0f, 1.0f);
}

// One rung of the ladder. Table order matters as much as the version: the percussion index passes
// through the version 23 menu (step 14), the version 28 menu (step 23) and the current one (step
// 29), and each step reads the index by the menu the previous one left.
struct StateStep
{
    std::int64_t lastVersion; // the step runs for states of this version or older
    void (*run)(EngineSnapshot&);
};

// In the order the changes were made; each step sees the result of the ones before it.
const std::array<StateStep, 20> kStateLadder = {{
    {2, [](EngineSnapshot& s) { moveOscShapeToVoice1(s.params); }},
    {10, [](EngineSnapshot& s) { resetPanningMode(s.params); }},
    {24, [](EngineSnapshot& s) { snapPanningMode(s.params); }},
    {25, [](EngineSnapshot& s) { quantisePanningMode(s.params); }},
    {12, [](EngineSnapshot& s) { renameCellDest(s.modMatrix, "fxChorusCtrl2", "fxChorusCtrl1"); }},
    {14, [](EngineSnapshot& s) { migrateLegacySourceMenus(s.params, s.modMatrix); }},
    {15, [](EngineSnapshot& s) { migrateFilterEnvAmountToCeilingFloor(s.params); }},
    {16, [](EngineSnapshot& s) { chorusRateToLogPosition(s.params); }},
    {17, [](EngineSnapshot& s) { migrateSaturationLegacyKnobs(s.params); }},
    {18, [](EngineSnapshot& s) { migrateReverbLegacyKnobs(s.params, s.modMatrix); }},
    {19, [](EngineSnapshot& s) { migrateDelayTimeAndRepeats(s.params); }},
    {20, [](EngineSnapshot& s) { moveAmpAttackCellsToDecay(s.modMatrix); }},
    {21,
     [](EngineSnapshot& s)
     {
         for (Chord& chord : s.chords)
             sanitizeChord(chord);
         for (Phrase& phrase : s.phrases)
             validatePhrase(phrase);
     }},
    // Before the switch existed the percussion did not follow the amp envelope.
    {22, [](EngineSnapshot& s) { s.params[serializedParamName(ParamID::percIgnoreAmpEnv)] = 1.0f; }},
    {23, [](EngineSnapshot& s) { migratePercussionMenuV24(s.params); }},
    {26, [](EngineSnapshot& s) { dropCompAttackModCells(s.modMatrix); }},
    {27,
     [](EngineSnapshot& s)
     {
         dropRetiredChorusModCells(s.modMatrix);
         eraseRetiredChorusKeys(s.params);
     }},
    {28, [](EngineSnapshot& s) { migrateVoice1MenuV29(s.params); }},
    {29, [](EngineSnapshot& s) { migratePercussionMenuV30(s.params); }},
    {30, [](EngineSnapshot& s) { migratePanningWidthV31(s.params); }},
}};

// "schemaVersion": any number, a fraction cut off, a boolean as 0 or 1. The value is checked as a
// double before it becomes an integer: anything above the current version (33.5 included) or not
// finite refuses the state; below 0 reads as 0 (every step runs either way).
std::int64_t readSchemaVersion(const Json& value)
{
    double number = 0.0;
    if (value.is_boolean())
        number = value.get<bool>() ? 1.0 : 0.0;
    else if (value.is_number_unsigned())
    {
        // Compared while still unsigned, and ahead of the signed branch, since the library counts
        // unsigned numbers as integers too: a huge value read as signed could turn negative and
        // pass for version 0.
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(kPluginStateSchemaVersion))
            throw RefusedState{};
        number = static_cast<double>(value.get<std::uint64_t>());
    }
    else if (value.is_number_integer())
    {
        const std::int64_t whole = value.get<std::int64_t>();
        if (whole > kPluginStateSchemaVersion)
            throw RefusedState{};
        return std::max<std::int64_t>(whole, 0);
    }
    else if (value.is_number_float())
        number = value.get<double>();
    else
        throw RefusedState{};
    if (!std::isfinite(number) || number > static_cast<double>(kPluginStateSchemaVersion))
        throw RefusedState{};
    // Finite and no greater than the current version by now, so the cast is defined. 27.9 becomes
    // 27, and the step for version 27 still runs.
    return std::max<std::int64_t>(static_cast<std::int64_t>(std::trunc(std::max(number, 0.0))), 0);
}

// "productId" and "writerVersion" take any string; anything else refuses the state.
std::string readAnyString(const Json& value)
{
    if (!value.is_string())
        throw RefusedState{};
    return value.get<std::string>();
}

// Numeric members only; a number beyond the range of float is skipped rather than converted.
void readParams(const Json& value, ParamMap& params)
{
    if (!value.is_object())
        return;
    for (const auto& [name, number] : value.items())
    {
        // A string is skipped alone here, where requiredParamMap would fail the whole read.
        if (!number.is_number())
            continue;
        const double d = number.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            continue;
        // Names unknown to the registry must be kept, because the upgrade steps look for retired
        // keys such as oscShape.
        params[name] = static_cast<float>(d);
    }
}

// Elements 0..15 replace the defaults; later elements are ignored.
template <typename Record, std::size_t N>
void readPads(const Json& value, std::array<Record, N>& pads)
{
    if (!value.is_array())
        return;
    // A list of three sets pads 0 to 2 and leaves the rest at their defaults.
    for (std::size_t i = 0; i < N && i < value.size(); ++i)
    {
        // A fresh record each time, so nothing of the default pad shows through where from_json
        // leaves a field alone. If it throws, the whole state is refused.
        Record record{};
        from_json(value[i], record);
        pads[i] = std::move(record);
    }
}

// Every element must be an object whose binding keys have the types their reader expects.
template <typename Binding>
void readLegacyBindings(const Json& value, std::vector<Binding>& bindings)
{
    if (!value.is_array())
        return;
    for (const Json& element : value)
    {
        if (!element.is_object())
            throw RefusedState{};
        Binding binding{};
        from_json(element, binding);
        bindings.push_back(std::move(binding));
    }
}

template <typename Assign>
void ifPresent(const Json& object, const char* key, Assign&& assign)
{
    if (const Json* value = findMember(object, key))
        assign(*value);
}

// -1 (nothing selected) is kept; any other integer is clamped to the menu.
std::int32_t selectionIndex(const Json& value, std::int32_t current, std::int32_t last)
{
    // Read over the whole 32-bit range first, since clamping to the menu at once would turn -1
    // into 0. With last at 24, 30 gives 24, -5 gives 0 and -1 stays.
    const auto index = clampedInteger(&value, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
    if (!index)
        return current;
    if (*index == -1)
        return -1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*index, 0, last));
}

EngineSnapshot readState(const Json& root, std::int64_t& version)
{
    EngineSnapshot s = defaultPluginStateSnapshot();
    // A state with no version counts as current, so no upgrade step runs on it.
    version = kPluginStateSchemaVersion;
    ifPresent(root, "schemaVersion", [&](const Json& v) { version = readSchemaVersion(v); });
    // Keeps the stored number for the caller: the ladder upgrades the content but leaves this
    // field alone. The cast cannot wrap, as the version lies between 0 and the current one.
    s.schemaVersion = static_cast<std::uint32_t>(version);
    ifPresent(root, "productId", [&](const Json& v) { s.productId = readAnyString(v); });
    ifPresent(root, "writerVersion", [&](const Json& v) { s.writerVersion = readAnyString(v); });
    ifPresent(root, "params", [&](const Json& v) { readParams(v, s.params); });
    ifPresent(root, "phrases", [&](const Json& v) { readPads(v, s.phrases); });
    ifPresent(root, "modMatrix",
              [&](const Json& v)
              {
                  if (!v.is_array())
                      return;
                  for (const Json& element : v)
                  {
                      ModMatrixCellDoc cell;
                      from_json(element, cell);
                      s.modMatrix.push_back(std::move(cell));
                  }
              });
    ifPresent(root, "chords", [&](const Json& v) { readPads(v, s.chords); });
    ifPresent(root, "midiCcMap", [&](const Json& v) { readLegacyBindings(v, s.midiCcMap); });
    ifPresent(root, "midiInputChannel",
              [&](const Json& v)
              {
                  if (const auto channel = clampedInteger(&v, 0, 16))
                      s.midiInputChannel = static_cast<std::int32_t>(*channel);
              });
    ifPresent(root, "midiNoteMap", [&](const Json& v) { readLegacyBindings(v, s.midiNoteMap); });
    // A value that cannot be read as a boolean keeps the field as it is; the text helper below
    // treats non-strings alike.
    const auto flag = [&](const char* key, bool& field)
    { ifPresent(root, key, [&](const Json& v) { field = booleanValue(&v).value_or(field); }); };
    const auto text = [&](const char* key, std::string& field)
    {
        ifPresent(root, key,
                  [&](const Json& v)
                  {
                      if (const auto value = stringText(&v))
                          field = std::string(*value);
                  });
    };
    flag("tempoSyncEnabled", s.tempoSyncEnabled);
    flag("hostTransportEnabled", s.hostTransportEnabled);
    text("activePerformanceId", s.activePerformanceId);
    text("synthPresetSourceId", s.synthPresetSourceId);
    text("chordBankSourceId", s.chordBankSourceId);
    text("phraseBankSourceId", s.phraseBankSourceId);
    flag("chordHoldLatch", s.chordHoldLatch);
    flag("phraseHoldLatch", s.phraseHoldLatch);
    ifPresent(root, "modMatrixSelectedSource",
              [&](const Json& v) { s.modMatrixSelectedSource = selectionIndex(v, s.modMatrixSelectedSource, 5); });
    ifPresent(root, "modMatrixSelectedDest",
              [&](const Json& v) { s.modMatrixSelectedDest = selectionIndex(v, s.modMatrixSelectedDest, 24); });
    ifPresent(root, "lfoPanelSelectedLfo",
              [&](const Json& v)
              {
                  // Taken over the full 64-bit range and then reduced to its sign: 7 selects 1,
                  // while 0 and -2 select 0.
                  if (const auto lfo = clampedInteger(&v, std::numeric_limits<std::int64_t>::min(),
                                                      std::numeric_limits<std::int64_t>::max()))
                      s.lfoPanelSelectedLfo = *lfo > 0 ? 1 : 0;
              });
    flag("simplified", s.simplified);
    flag("pianoMode", s.pianoMode);
    return s;
}

} // namespace

EngineSnapshot defaultPluginStateSnapshot()
{
    EngineSnapshot snapshot;
    snapshot.schemaVersion = static_cast<std::uint32_t>(kPluginStateSchemaVersion);
    snapshot.productId = kPluginStateProductId;
    return snapshot;
}

void upgradePluginState(std::int64_t storedVersion, EngineSnapshot& snapshot)
{
    // Tests all steps instead of starting at the first match, because the versions in the table do
    // not rise steadily. Version 13 skips the steps for 2, 10 and 12 but runs those for 24 and 25,
    // which stand ahead of 12, and then everything from 14 on.
    for (const StateStep& step : kStateLadder)
        if (storedVersion <= step.lastVersion)
            step.run(snapshot);
}

bool fromJsonString(std::string_view text, EngineSnapshot& snapshot) noexcept
{
    // Size and nesting are capped before the value is built.
    Json root;
    if (!parseDocumentText(text, root) || !root.is_object())
        return false;
    // RefusedState, JSON library errors and failed allocations all derive from std::exception;
    // catching them here matters because an exception leaving a noexcept function ends the
    // program.
    try
    {
        std::int64_t version = kPluginStateSchemaVersion;
        EngineSnapshot fresh = readState(root, version);
        upgradePluginState(version, fresh);
        snapshot = std::move(fresh);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::string toJsonString(const EngineSnapshot& snapshot, int)
{
    Json params = Json::object();
    for (const auto& [name, value] : snapshot.params)
    {
        const auto id = paramIdForSerializedName(name);
        const ParamSchema* schema = id ? paramSchemaFor(*id) : nullptr;
        // Global settings stay out of a saved state. A name the registry does not know has no
        // schema and is written as it is.
        if (schema != nullptr && schema->scope == ParamScope::GlobalSettings)
            continue;
        params[name] = static_cast<double>(value);
    }

    // The MIDI maps, the input channel and the tempo sync and host transport flags are read from
    // states that hold them, but get no member here.
    Json root = Json::object();
    root["activePerformanceId"] = snapshot.activePerformanceId;
    root["chordBankSourceId"] = snapshot.chordBankSourceId;
    root["chords"] = snapshot.chords;
    root["lfoPanelSelectedLfo"] = snapshot.lfoPanelSelectedLfo > 0 ? 1 : 0;
    root["modMatrix"] = snapshot.modMatrix;
    root["modMatrixSelectedDest"] = snapshot.modMatrixSelectedDest;
    root["modMatrixSelectedSource"] = snapshot.modMatrixSelectedSource;
    root["params"] = std::move(params);
    root["phraseBankSourceId"] = snapshot.phraseBankSourceId;
    root["phrases"] = snapshot.phrases;
    root["pianoMode"] = snapshot.pianoMode;
    // The product id, version and writer come from constants, not from the snapshot, whose
    // schemaVersion may still be the number it was loaded with. Content not yet upgraded would be
    // marked current here and then skip its steps on the next read.
    root["productId"] = kPluginStateProductId;
    root["schemaVersion"] = kPluginStateSchemaVersion;
    root["simplified"] = snapshot.simplified;
    root["synthPresetSourceId"] = snapshot.synthPresetSourceId;
    root["writerVersion"] = kPluginStateWriterVersion;
    return writeDocumentText(root);
}

} // namespace zavrin
