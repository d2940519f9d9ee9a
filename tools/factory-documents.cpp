// factory-documents: writes the factory set the program embeds, through the program's own document
// writers, into resources/factory/<kind>/<id>.zavrinpreset in the preset file form (CR LF line
// ends, sorted keys, no final line end). A few documents are written in older forms on purpose, so
// the upgrade paths of the readers meet real files.
//
//   factory-documents <resources/factory folder>

#include "documents/BankDocs.h"
#include "documents/DocumentJson.h"
#include "documents/ParamMapJson.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"
#include "engine/chords/ChordLibrary.h"
#include "engine/voices/VoiceLibraries.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace zavrin;

namespace
{

// Prints the reason and ends the process with status 1, so a bad table entry stops the run at
// once. Being noreturn lets voicingOf end in a call to it without a return value. Documents
// written before the failure stay on disk.
[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "factory-documents: %s\n", why.c_str());
    std::exit(1);
}

void writeFile(const fs::path& folder, const std::string& id, const std::string& text)
{
    // Creates missing parent folders too and accepts a folder that already exists. Nothing here
    // deletes old files: when an id changes, the document lands under a new name and the earlier
    // file stays beside it until someone removes it.
    fs::create_directories(folder);
    // Binary mode keeps the CR LF pairs from withCrLfLineEnds as they are; in text mode Windows
    // would turn each LF into another CR LF. Truncation makes a rerun replace a file of the same
    // id instead of adding to it.
    std::ofstream file(folder / (id + ".zavrinpreset"), std::ios::binary | std::ios::trunc);
    file << withCrLfLineEnds(text);
    // A failed open is caught here as well, because inserting into a stream that did not open
    // leaves it in a failed state.
    if (!file)
        die("cannot write " + (folder / id).string());
}

// Factory ids are makeId's form: a slug and a 13-digit time in milliseconds.
std::string makeFactoryId(const std::string& slug, long long index)
{
    // The index moves the time on by 86400000 ms, one day per document: index 0 gives
    // 1714000004217 and index 1 gives 1714086404217. The time comes from the index and not from
    // the clock, so a rerun over unchanged tables yields the same ids and file names.
    return slug + "-" + std::to_string(1714000000000LL + index * 86400000LL + 4217LL);
}

// ---- synth presets ------------------------------------------------------------------------------

int voice1(const char* token)
{
    // The lookup runs each time the tool does, so a preset that names its source by token follows
    // that source when its index moves. Presets that give a plain number, such as 2.0f, do not
    // have this protection. The index is stored as a float like the other parameter values.
    const int index = voice1IndexForToken(token);
    if (index < 0)
        die(std::string("no voice 1 source ") + token);
    return index;
}

// The counterpart of voice1 for the second voice, which has its own index list; a token for one
// voice must not be looked up through the other's function.
int voice2(const char* token)
{
    const int index = voice2IndexForToken(token);
    if (index < 0)
        die(std::string("no voice 2 source ") + token);
    return index;
}

// One row of the preset tables. It holds only what differs from the registry defaults; buildPreset
// makes a full document from it.
struct PresetSpec
{
    const char* name;
    // Decides in buildPreset whether parameters whose names begin with "macro" are stored with
    // their defaults.
    bool simplified;
    const char* writerVersion;
    // Keyed by serialized parameter name. A map keeps one value per key, so a knob written twice
    // in a row of the table silently loses one of its values.
    std::map<std::string, float> values;
    std::vector<ModMatrixCellDoc> cells;
};

// Every synth parameter at its default with the preset's values over it. Advanced presets leave the
// twelve macro parameters out (the reader fills them in); simplified ones store everything.
SynthPresetDoc buildPreset(const PresetSpec& spec, const std::string& id)
{
    SynthPresetDoc doc;
    doc.id = id;
    doc.name = spec.name;
    doc.owner = PresetOwner::global;
    doc.updatedAtUnix = 1714000000;
    doc.simplified = spec.simplified;
    doc.productId = "zavrin";
    doc.writerVersion = spec.writerVersion;
    const ParamSchema* registry = paramRegistry();
    // Defaults go in first so that the spec's values can overwrite them further down. The registry
    // also holds parameters of other scopes, such as the performance ones, and these are left out
    // of a preset.
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        const ParamSchema& row = registry[i];
        if (row.scope != ParamScope::SynthPreset)
            continue;
        const std::string name = row.serializedName;
        // rfind with start position 0 can match only at the beginning, so this is a "starts with"
        // test: "macroVoice" is skipped for an advanced preset, while a name with "macro" further
        // in would be kept.
        if (!spec.simplified && name.rfind("macro", 0) == 0)
            continue;
        doc.params[name] = row.defaultValue;
    }
    for (const auto& [name, value] : spec.values)
    {
        // Writing through operator[] would accept a misspelt name and store a knob that nothing
        // reads, so the name is looked up in the registry first and the run stops if it is
        // unknown.
        if (!paramIdForSerializedName(name))
            die("unknown parameter " + name);
        doc.params[name] = value;
    }
    doc.modMatrix = spec.cells;
    return doc;
}

// The voice and percussion volumes (the macros, for simplified presets) give every preset's held
// chord and every performance's opening one loudness, with room below the output limiter when
// played hard: render-notes --factory-report measures it, test_factory_sound holds it. Samples with
// a loud strike (kalimba, vibraphone, Rhodes) lean on a sustained wavetable and the compressor for
// their body. The panning stays wide but balanced: voices alternate sides around the centre
// (Spread (Alt)) rather than running from one side to the other, and ping-pong presets swing only
// part of the way.
std::vector<PresetSpec> advancedPresets()
{
    // A row's position matters. main numbers documents in table order and builds their ids from
    // that number, so a row inserted or moved here shifts the ids of the documents after it, in
    // the later tables too; appending to this list still shifts those tables. The names also serve
    // as keys: the performances in main refer to presets by them, so a rename has to be made in
    // both places.
    return {
        {"Warm Analog Pad", false, "0.6.4",
         {{"voice1Shape", voice1("vs_120_saw_2oct")}, {"voice1Volume", 0.349f}, {"voice1Drift", 1.0f},
          {"voice2Shape", 0.0f}, {"voice2Volume", 0.27f}, {"voice2Octave", -1.0f}, {"oscDetune", 11.0f},
          {"voice1Thicken", 0.4f}, {"filterMode", 0.0f}, {"filterCutoff", 2300.0f}, {"filterResonance", 0.18f},
          {"filterEnvAttack", 0.9f}, {"filterEnvDecay", 1.6f}, {"filterEnvSustain", 0.4f},
          {"filterEnvAmount", 0.22f}, {"ampEnvAttack", 0.65f}, {"ampEnvDecay", 1.2f}, {"ampEnvSustain", 0.85f},
          {"ampEnvRelease", 1.8f}, {"percEnable", 0.0f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f},
          {"fxReverbMix", 0.32f}, {"fxReverbCtrl1", 0.7f}, {"fxDelayMix", 0.12f}, {"fxDelayCtrl1", 0.55f}},
         {{"lfo", "filterCutoff", 0.12f}, {"joystick1y", "filterCutoff", 0.35f}}},
        {"Rhodes Ballad", false, "0.7.2",
         {{"voice1Shape", voice1("vs_052_epiano")}, {"voice1Volume", 0.4f}, {"voice2Shape", voice2("mark_ii_rhodes")},
          {"voice2Volume", 0.5f}, {"filterCutoff", 7200.0f}, {"filterResonance", 0.08f}, {"ampEnvAttack", 0.004f},
          {"ampEnvDecay", 1.6f}, {"ampEnvSustain", 0.55f}, {"ampEnvRelease", 0.7f}, {"percEnable", 0.0f},
          {"fxSatMix", 0.14f}, {"fxCompMix", 0.4f}, {"fxReverbMix", 0.2f}, {"fxDelayMix", 0.0f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"velocity", "filterCutoff", 0.3f}, {"lfo", "voice1Volume", 0.08f}}},
        {"Glass Bells", false, "0.7.0",
         {{"voice1Shape", voice1("vs_035_wmbell")}, {"voice1Volume", 0.65f}, {"voice2Shape", voice2("bells")},
          {"voice2Volume", 0.6f}, {"voice2Octave", 1.0f}, {"filterCutoff", 11000.0f}, {"ampEnvAttack", 0.002f},
          {"ampEnvDecay", 2.4f}, {"ampEnvSustain", 0.25f}, {"ampEnvRelease", 1.6f}, {"percEnable", 0.0f},
          {"spreadMode", 3.0f}, {"fxCompMix", 0.35f}, {"fxDelayMix", 0.22f}, {"fxDelayCtrl2", 0.45f}, {"fxReverbMix", 0.36f},
          {"fxReverbCtrl1", 0.75f}, {"spreadWidth", 0.35f}},
         {{"velocity", "voice2Volume", 0.2f}}},
        {"Soft Pluck", false, "0.5.8",
         {{"voice1Shape", 2.0f}, {"voice1Volume", 0.668f}, {"voice2Shape", voice2("picked_upright")},
          {"voice2Volume", 0.312f}, {"filterCutoff", 1700.0f}, {"filterResonance", 0.22f}, {"filterEnvDecay", 0.28f},
          {"filterEnvAmount", 0.55f}, {"ampEnvAttack", 0.002f}, {"ampEnvDecay", 0.55f}, {"ampEnvSustain", 0.0f},
          {"ampEnvRelease", 0.45f}, {"percEnable", 0.0f}, {"fxDelayMix", 0.18f}, {"fxDelayCtrl1", 0.4f},
          {"fxReverbMix", 0.18f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"velocity", "filterEnvAmount", 0.3f}, {"joystick1x", "filterCutoff", 0.25f}}},
        {"Choir Air", false, "0.6.1",
         {{"voice1Shape", voice1("vs_071_ahhfem")}, {"voice1Volume", 0.262f}, {"voice2Shape", voice2("choir")},
          {"voice2Volume", 0.367f}, {"filterCutoff", 6000.0f}, {"ampEnvAttack", 0.8f}, {"ampEnvDecay", 1.0f},
          {"ampEnvSustain", 0.9f}, {"ampEnvRelease", 2.2f}, {"percEnable", 0.0f}, {"spreadMode", 5.0f},
          {"fxReverbMix", 0.42f}, {"fxReverbCtrl1", 0.85f}, {"spreadWidth", 0.65f}},
         {{"lfo2", "voice1Volume", 0.1f}, {"aftertouch", "filterCutoff", 0.2f}}},
        {"Upright Keys", false, "0.7.9",
         {{"voice1Enable", 0.0f}, {"voice2Shape", voice2("upright_piano")}, {"voice2Volume", 0.649f},
          {"filterCutoff", 12000.0f}, {"ampEnvAttack", 0.002f}, {"ampEnvDecay", 2.0f}, {"ampEnvSustain", 0.5f},
          {"ampEnvRelease", 0.5f}, {"percEnable", 0.0f}, {"fxCompMix", 0.18f}, {"fxReverbMix", 0.16f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"velocity", "filterCutoff", 0.22f}}},
        {"Vibes Lounge", false, "0.6.9",
         {{"voice1Shape", 3.0f}, {"voice1Volume", 0.39f}, {"voice2Shape", voice2("vibraphone")},
          {"voice2Volume", 0.36f}, {"filterCutoff", 9000.0f}, {"ampEnvAttack", 0.003f}, {"ampEnvDecay", 2.2f},
          {"ampEnvSustain", 0.45f}, {"ampEnvRelease", 1.2f}, {"percEnable", 0.0f}, {"fxCompMix", 0.5f}, {"fxDelayMix", 0.15f},
          {"fxReverbMix", 0.26f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"lfo", "voice1Volume", 0.12f}, {"velocity", "voice2Volume", 0.15f}}},
        {"Kalimba Garden", false, "0.4.3",
         {{"voice1Shape", voice1("vs_061_tine1")}, {"voice1Volume", 0.881f}, {"voice2Shape", voice2("kalimba")},
          {"voice2Volume", 0.312f}, {"filterCutoff", 8000.0f}, {"ampEnvAttack", 0.002f}, {"ampEnvDecay", 1.6f},
          {"ampEnvSustain", 0.3f}, {"ampEnvRelease", 0.9f}, {"percSound", 11.0f}, {"percVolume", 0.142f},
          {"percDecay", 0.5f}, {"spreadMode", 3.0f}, {"fxCompMix", 0.45f}, {"fxCompCtrl1", 0.15f}, {"fxDelayMix", 0.2f}, {"fxReverbMix", 0.3f}, {"spreadWidth", 0.35f}},
         {{"joystick1y", "fxDelayMix", 0.3f}}},
        {"Wurli Soul", false, "0.7.5",
         {{"voice1Enable", 0.0f}, {"voice2Shape", voice2("wurlitzer_200a")}, {"voice2Volume", 0.615f},
          {"filterCutoff", 5200.0f}, {"filterResonance", 0.12f}, {"ampEnvAttack", 0.003f}, {"ampEnvDecay", 1.3f},
          {"ampEnvSustain", 0.6f}, {"ampEnvRelease", 0.4f}, {"percEnable", 0.0f}, {"fxSatMix", 0.25f},
          {"fxSatCtrl2", 0.4f}, {"fxCompMix", 0.3f}, {"fxReverbMix", 0.14f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"aftertouch", "filterCutoff", 0.25f}, {"lfo", "filterCutoff", 0.06f}}},
    };
}

// One simplified preset for each macro family; the macros drive the sound.
std::vector<PresetSpec> simplifiedPresets()
{
    // These rows set only macros and the two spread parameters and leave the other parameters at
    // their registry defaults, so a changed default alters their stored values too. Where a row
    // has modulation cells, they also aim at a macro and not at a knob behind it.
    return {
        {"Voice Glow", true, "0.7.1",
         {{"macroVoice", 0.35f}, {"macroFilter", 0.2f}, {"macroAmpShape", 0.7f}, {"macroSpace", 0.35f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {}},
        {"Percussive Keys", true, "0.7.3",
         {{"macroVoice", 0.6f}, {"macroPercussion", 0.4f}, {"macroAmpShape", 0.3f}, {"macroSpace", 0.2f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"velocity", "macroFilter", 0.2f}}},
        {"Filter Sweep", true, "0.7.4",
         {{"macroVoice", 0.15f}, {"macroFilter", 0.35f}, {"macroFilterShape", 0.6f}, {"macroSpace", 0.25f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.65f}},
         {{"lfo", "macroFilter", 0.25f}}},
        {"Tape Grit", true, "0.7.6",
         {{"macroVoice", 0.65f}, {"macroFilter", 0.4f}, {"macroGrit", 0.45f}, {"macroCrush", 0.15f}, {"macroSpace", 0.2f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.4f}},
         {{"joystick1x", "macroGrit", 0.3f}}},
        {"Wide Space", true, "0.7.8",
         {{"macroVoice", 0.0f}, {"macroFilter", 0.16f}, {"macroAmpShape", 0.7f}, {"macroSpace", 0.6f}, {"spreadMode", 5.0f}, {"spreadWidth", 0.5f}},
         {{"joystick1y", "macroSpace", 0.25f}}},
    };
}

// Two presets in forms of older versions, written by hand the way those versions stored them, so
// the upgrade ladder runs on factory files.
std::string oldPresetText(const std::string& id, const char* name, int version, const char* writerVersion,
                          const std::map<std::string, float>& values, const Json& cells)
{
    // The JSON is put together field by field, without SynthPresetDoc and its writer, because the
    // schema version and the set of stored knobs have to be those of an older form. The callers
    // pass versions 3 and 17.
    Json json = Json::object();
    json["schemaVersion"] = version;
    json["id"] = id;
    json["kind"] = "synthPreset";
    json["name"] = name;
    json["owner"] = "global";
    json["updatedAtUnix"] = 1714000000;
    json["productId"] = "zavrin";
    json["writerVersion"] = writerVersion;
    json["simplified"] = false;
    // Those versions stored every knob they had: the current ones less the macros and the knobs
    // added since.
    ParamMap params;
    // The knob list is taken from today's registry and then cut down, so current defaults appear
    // in these old forms where the caller gives no value.
    const ParamSchema* registry = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        const std::string knob = registry[i].serializedName;
        // When a synth preset knob is added to the registry, its name has to be added to this list
        // as well. Otherwise the new knob would appear in files that claim an older version, and
        // the readers would no longer be exercised on a document that lacks it.
        if (registry[i].scope == ParamScope::SynthPreset && knob.rfind("macro", 0) != 0 && knob != "spreadWidth" &&
            knob != "voice1Thicken" && knob != "voice2Thicken" && knob != "fxSympathize" && knob != "filterDrive")
            params[knob] = registry[i].defaultValue;
    }
    // Unlike buildPreset, this does not look the names up in the registry, so a knob is stored
    // exactly as the caller spells it, whether or not the registry has such a row. A typing error
    // would therefore go into the file unnoticed.
    for (const auto& [knob, value] : values)
        params[knob] = value;
    json["params"] = paramMapJson(params);
    json["modMatrix"] = cells;
    return writeDocumentText(json);
}

// ---- chord banks --------------------------------------------------------------------------------

Chord namedChord(const char* name)
{
    // The written name is parsed into a root and a form, and the library builds the notes from
    // these two. A changed voicing in the library therefore changes the notes of the factory banks
    // on the next run. A name the parser does not know stops the tool.
    const auto id = ChordLibrary::parseChordName(name);
    if (!id)
        die(std::string("cannot read the chord ") + name);
    Chord chord = ChordLibrary::makeChord(id->rootPc, id->formId);
    // The spelling from the table replaces whatever name and label makeChord gave, so a pad reads
    // "Bb7sus4" just as it is written in the bank.
    copyFixedText(chord.name, name);
    copyFixedText(chord.label, name);
    return chord;
}

// One row of the chord bank tables, used for the current banks and for those in the old form.
struct BankSpec
{
    const char* name;
    // main reads entries 0 to 15 by index for the current banks, so the list must hold at least
    // 16. The old form writes as many as are listed.
    std::vector<const char*> chords; // 16, "" for an empty pad
};

// The bank names are looked up by the performances in main, and the order of the rows feeds the
// document ids, as with the presets. Each list is in pad order.
std::vector<BankSpec> chordBanks()
{
    return {
        {"Pop Anthem in C", {"C", "G", "Am", "F", "C", "Em", "F", "G", "Am", "F", "C", "G", "Dm7", "G7", "Fmaj7", "Csus2"}},
        {"Soul Sevenths in Eb", {"Ebmaj7", "Cm7", "Fm7", "Bb7", "Abmaj7", "Gm7", "Cm9", "Bb7sus4", "Ebmaj7", "Ab6",
                                 "Fm9", "Bb9", "Gm7", "C7", "Fm7", "Bb13"}},
        {"Jazz ii-V-I in Bb", {"Cm7", "F7", "Bbmaj7", "Ebmaj7", "Am7b5", "D7", "Gm7", "G7", "Cm9", "F13", "Bbmaj9",
                               "Bb6", "Dm7", "Gm7", "Cm7", "F7sus4"}},
        {"Dorian Drift in D", {"Dm7", "G", "Dm9", "Em7", "Cmaj7", "G6", "Am7", "Dm7", "Fmaj7", "C", "Dm", "Em7",
                               "Gsus2", "Am9", "Cadd9", "Dsus4"}},
        {"Cinematic A Minor", {"Am", "F", "C", "G", "Am", "Dm", "E", "Am", "Fmaj7", "G", "Em", "Am", "Dm7", "Esus4",
                               "E7", "Asus2"}},
        {"Neo Soul in F", {"Fmaj9", "Em7", "Am9", "Dm9", "Gm9", "C13", "Fmaj7", "Bbmaj7", "Am7", "Dm7", "Gm7", "C7sus4",
                           "Ebmaj7", "Dm9", "Gm9", "C9"}},
        {"Lofi Evenings in G", {"Gmaj7", "Em9", "Am7", "D9", "Cmaj7", "Bm7", "Em7", "A7", "Am9", "D7sus4", "Gmaj9",
                                "G6", "Cm6", "Bm7", "Am7", "D9"}},
    };
}

// Schema version 1 stored a chord with its name, notes and identity only.
Json oldChordJson(const char* name)
{
    // An empty pad is written as an entry of its own with -1 for root and form and no notes.
    // Leaving it out would move the later chords to the wrong pads.
    if (*name == 0)
        return Json{{"formId", -1}, {"name", ""}, {"notes", Json::array()}, {"rootPc", -1}};
    const Chord chord = namedChord(name);
    Json notes = Json::array();
    // Only the first chord.count places of the notes array belong to the chord, so the loop stops
    // there and does not write the unused places.
    for (int i = 0; i < chord.count; ++i)
        notes.push_back(static_cast<int>(chord.notes[static_cast<std::size_t>(i)]));
    return Json{{"formId", chord.formId}, {"name", name}, {"notes", notes}, {"rootPc", chord.rootPc}};
}

// Builds a version 1 bank by hand for the same reason as oldPresetText: the normal document route
// would not give this form. The id is passed in because main also needs it for the file name.
std::string oldChordBankText(const std::string& id, const BankSpec& spec)
{
    Json json = Json::object();
    json["schemaVersion"] = 1;
    json["id"] = id;
    json["kind"] = "chordBank";
    json["name"] = spec.name;
    json["owner"] = "global";
    json["updatedAtUnix"] = 1714000000;
    Json chords = Json::array();
    // The array position is the pad number, so the chords are appended in table order.
    for (const char* name : spec.chords)
        chords.push_back(oldChordJson(name));
    json["chords"] = chords;
    return writeDocumentText(json);
}

// These banks are written to disk but not entered in main's map of banks, so a performance that
// named one of them would stop the run as having a missing child.
std::vector<BankSpec> oldChordBanks()
{
    return {
        {"Folk Road in D", {"D", "A", "Bm", "G", "D", "G", "A", "D", "Em", "G", "A7", "D", "Bm", "F#m", "G", "Asus4"}},
        {"Gospel Sunday in Ab", {"Ab", "Db", "Eb7", "Fm7", "Bbm7", "Eb9", "Ab6", "Cm7", "Dbmaj7", "Dbm6", "Ab",
                                 "F7", "Bbm9", "Eb13", "Abmaj9", "Ab"}},
    };
}

// ---- phrase banks -------------------------------------------------------------------------------

// Phrases are written as text, one character per step of the loop (the text's length is the loop's):
//
//   . nothing starts      - the notes started last in this layer hold one step longer
//   A a g   every voice, strong (108), medium (84) or ghosted (44)
//   U u h   the voices above the bass, strong, medium or ghosted
//   B b     the bass voice          L l   the two lowest voices
//   M m     the two middle voices   T t   the highest of four voices
//   1..6    one voice counted from the bass, its velocity set by where the step falls in the beat
//
// Layers separated by '|' run together (a held bass under chops); a step's velocity is the
// highest of the layers that start notes there. Rows are chord voices from the top: row 3 is the
// bass of four voices, row 0 the highest; rows 4 and 5 are the fifth and sixth voices, which the
// full chords and the upper voices include so that larger chords keep their notes.
enum class Strums
{
    hand, // down on the beat and up off it, as a hand does
    down,
    up,
    none, // every note of a step at once
};

// What one step symbol stands for: the chord rows it starts and the velocity it asks for. phrase
// keeps the rows to know what a following '-' prolongs.
struct Voicing
{
    std::vector<int> rows;
    int velocity;
};

constexpr int kStrong = 108;
constexpr int kMedium = 84;
constexpr int kGhost = 44;

// A grid of 16 steps to the whole note gives 4 steps per beat, and an eighth triplet grid of 12
// gives 3. A half-note grid has fewer than 4 steps to the whole note, so the division yields 0; it
// is raised to 1 because the callers compute step % beat.
int stepsPerBeat(Subdivision grid)
{
    return std::max(1, kSubdivisionStepsPerWhole[static_cast<std::size_t>(grid)] / 4);
}

// Turns one symbol into rows and a velocity. '.', '-' and '|' do not arrive here, as phrase deals
// with them itself. Step and grid matter only for the digits; the letters carry their own
// strength.
Voicing voicingOf(char symbol, int step, Subdivision grid, const std::string& name)
{
    const std::vector<int> all{0, 1, 2, 3, 4, 5};
    // Row 3, the bass of four voices, is left out, so that "U" and "B" together cover the same
    // rows as "A".
    const std::vector<int> upper{0, 1, 2, 4, 5};
    switch (symbol)
    {
    case 'A': return {all, kStrong};
    case 'a': return {all, kMedium};
    case 'g': return {all, kGhost};
    case 'U': return {upper, kStrong - 4};
    case 'u': return {upper, kMedium - 4};
    case 'h': return {upper, kGhost};
    // Partial voicings sit a little under the full chord: "B" plays at 104 and "L", "M" and "T" at
    // 100, against 108 for "A". The medium ones come out at 80 for "b" and 78 for "l", "m" and
    // "t".
    case 'B': return {{3}, kStrong - 4};
    case 'b': return {{3}, kMedium - 4};
    case 'L': return {{2, 3}, kStrong - 8};
    case 'l': return {{2, 3}, kMedium - 6};
    case 'M': return {{1, 2}, kStrong - 8};
    case 'm': return {{1, 2}, kMedium - 6};
    case 'T': return {{0}, kStrong - 8};
    case 't': return {{0}, kMedium - 6};
    default: break;
    }
    if (symbol >= '1' && symbol <= '6')
    {
        const int voice = symbol - '1';
        // Digits count up from the bass while rows 0 to 3 count down from the top, so the first
        // four are mirrored: '1' gives voice 0 and row 3, '4' gives voice 3 and row 0. The fifth
        // and sixth voices keep their numbers, so '5' is row 4 and '6' is row 5.
        const int row = voice < 4 ? 3 - voice : voice;
        const int beat = stepsPerBeat(grid);
        // With 4 steps per beat, steps 0 and 4 get 96, steps 2 and 6 get 82 for the half beat, and
        // the odd steps get 70. With 3 steps there is no half beat, so the steps off the beat get
        // 70. The test for an even beat comes first because a beat of 1 would make beat / 2 zero
        // and the remainder undefined; with 1 step per beat each step is on the beat anyway.
        const int velocity = step % beat == 0 ? 96 : (beat % 2 == 0 && step % (beat / 2) == 0 ? 82 : 70);
        return {{row}, velocity};
    }
    die("phrase \"" + name + "\": unknown step symbol '" + std::string(1, symbol) + "'");
}

// Compiles one line of step text into a Phrase: it splits the layers, writes a cell for each note
// start, lengthens cells for holds, then fills in velocities and strum directions. Text that
// breaks the notation stops the tool with the phrase's name, so an error in the tables shows up
// when the set is generated.
Phrase phrase(const char* name, Subdivision grid, const std::string& text, Strums strums)
{
    std::vector<std::string> layers;
    // The loop ends after the piece that has no '|' behind it. Text without a bar gives one layer,
    // and empty text gives one empty layer, which the length check below rejects.
    for (std::size_t start = 0;;)
    {
        const std::size_t bar = text.find('|', start);
        layers.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // The first layer sets the loop length, and the others are compared with it as they are read.
    const std::size_t length = layers.front().size();
    if (length == 0 || length > static_cast<std::size_t>(kPhraseSteps))
        die(std::string("phrase \"") + name + "\" has no loop of 1 to 16 steps");

    Phrase p;
    p.subdivision = grid;
    p.loopEnd = static_cast<std::uint8_t>(length);
    // Steps where no note starts keep this value, since only steps with an onset are overwritten
    // further down.
    p.velocities.fill(72);
    // Kept apart from the phrase until the layers have all been read, because a step has a single
    // velocity for its rows and the layers compete for it. Zero means that nothing starts there.
    std::vector<int> onsetVelocity(length, 0);
    for (const std::string& layer : layers)
    {
        if (layer.size() != length)
            die(std::string("phrase \"") + name + "\": its layers differ in length");
        // Hold state belongs to one layer, so a rest in the chop layer does not cut a bass held in
        // another. It also starts empty, so a layer cannot begin with '-', and a hold does not
        // carry over from the loop's end to its start.
        std::vector<int> sounding; // rows started last in this layer
        int onset = -1;
        for (std::size_t step = 0; step < length; ++step)
        {
            const char symbol = layer[step];
            if (symbol == '.')
            {
                // After a rest there is nothing left to prolong, so "A.-" is an error, while "A-."
                // is a chord of two steps followed by silence.
                sounding.clear();
                continue;
            }
            if (symbol == '-')
            {
                if (sounding.empty())
                    die(std::string("phrase \"") + name + "\": a hold with nothing to hold");
                // The length is added to the cell where the note started, not to the current step.
                // In "A--a", the two holds raise the cells at step 0 from 1 to 3, and steps 1 and
                // 2 stay without a cell of their own.
                for (const int row : sounding)
                    ++p.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(onset)].dur;
                continue;
            }
            const Voicing voicing = voicingOf(symbol, static_cast<int>(step), grid, name);
            sounding = voicing.rows;
            onset = static_cast<int>(step);
            // A new symbol replaces the layer's sounding rows and starts each with length 1. If
            // two layers start the same row at the same step, the later one resets the cell, so
            // layers that run together should use different rows, as a held bass under upper
            // voices does.
            for (const int row : sounding)
                p.rows[static_cast<std::size_t>(row)][step] = PhraseCell{true, 1};
            // In "Suspended", step 0 has "M" at 100 in one layer and "B" at 104 in the other, so
            // the step plays at 104.
            onsetVelocity[step] = std::max(onsetVelocity[step], voicing.velocity);
        }
    }
    for (std::size_t step = 0; step < length; ++step)
        if (onsetVelocity[step] > 0)
            p.velocities[step] = static_cast<std::uint8_t>(onsetVelocity[step]);
    const int beat = stepsPerBeat(grid);
    // Directions are filled for the whole width of the phrase and not only up to the loop's end,
    // so the steps beyond a short loop also hold a defined value.
    for (int s = 0; s < kPhraseSteps; ++s)
    {
        std::int8_t direction = 0;
        switch (strums)
        {
        // Down is -1 and up is 1. On a sixteenth grid steps 0, 4, 8 and 12 go down and the others
        // up; on a quarter grid each step is a beat, so they all go down.
        case Strums::hand: direction = s % beat == 0 ? -1 : 1; break;
        case Strums::down: direction = -1; break;
        case Strums::up: direction = 1; break;
        case Strums::none: direction = 0; break;
        }
        p.strumDirections[static_cast<std::size_t>(s)] = direction;
    }
    copyFixedText(p.name, name);
    // Called last, once cells, velocities, directions, loop end and name are all in place.
    validatePhrase(p);
    return p;
}

using S = Subdivision;

// One pad of a phrase bank as written in the tables, before phrase compiles it.
struct PhraseLine
{
    const char* name;
    Subdivision grid;
    const char* text;
};

// One row of the phrase bank table. The strum style is shared by the bank, so buildPhraseBank
// passes the same one for its 16 lines.
struct PhraseBankSpec
{
    const char* name;
    Strums strums; // how the bank's chords are strummed when the performance strums
    std::vector<PhraseLine> phrases; // 16
};

// The grid gives the text its length in time: 16 steps last one whole note in sixteenths and two
// in eighths, which is why "Whole Bar" and "Two Bars Tied" share the same text. The waltzes get
// their three beats from the number of steps, such as 6 eighths or 12 sixteenths. Names must be
// unique within a bank, and bank names are what the performances in main look up.
std::vector<PhraseBankSpec> phraseBanks()
{
    return {
        {"Pop Strums", Strums::hand,
         {{"Quarter Strum", S::sixteenth, "A---a---A---a---"},
          {"Down Up", S::sixteenth, "A-a-A-a-A-a-A-a-"},
          {"Island Strum", S::sixteenth, "A--a--A-..a-A-a-"},
          {"Half Notes", S::sixteenth, "A-------a-------"},
          {"Staccato Eighths", S::sixteenth, "A.a.A.a.A.a.A.a."},
          {"Three Three Two", S::sixteenth, "A--a--a-A--a--a-"},
          {"Push Strum", S::sixteenth, "A---a-.A--a-a-.A"},
          {"Anthem Stomp", S::sixteenth, "A---u-u-A---u-u-"},
          {"Folk Gallop", S::sixteenth, "A-aaA-aaA-aaA-aa"},
          {"Muted Sixteenths", S::sixteenth, "AgagagagAgagagag"},
          {"Half-Time Strum", S::eighth, "A---a-a-A---a---"},
          {"Ratchet Build", S::thirtySecond, "a-a-a-a-aaaaAAAA"},
          {"Triplet Strum", S::eighthTriplet, "A-aA-aA-aA-a"},
          {"Bass and Strum", S::sixteenth, "B-u-U-u-B-u-U-u-"},
          {"Stop Time", S::sixteenth, "A.......A.A....."},
          {"Let It Ring", S::sixteenth, "A---------------"}}},
        {"Ballad Arpeggios", Strums::none,
         {{"Chord and Arp", S::sixteenth, "L-------l-------|..3.4.3...4.3.4."},
          {"Bass Under Arp", S::sixteenth, "1-------1-------|..2.3.4...2.3.4."},
          {"Broken Sixteenths", S::sixteenth, "1324132413241324"},
          {"Rising Eighths", S::eighth, "12341234"},
          {"Rise and Fall", S::eighth, "12343212"},
          {"Falling Triplets", S::eighthTriplet, "432432432432"},
          {"Falling Eighths", S::eighth, "43214321"},
          {"Rolling Sixteenths", S::sixteenth, "1234432112344321"},
          {"Alberti", S::sixteenth, "1323132313231323"},
          {"Waterfall", S::sixteenthTriplet, "432143214321"},
          {"Cascade Up", S::sixteenthTriplet, "123412341234"},
          {"Half-Time Arp", S::eighth, "1-3-4-2-1-3-4-2-"},
          {"Pedal Point", S::eighth, "1---------------|..3.4.3...2.3.4."},
          {"Sparse Pad", S::quarter, "A---a---"},
          {"Lullaby Triplets", S::eighthTriplet, "134324134324"},
          {"Thumb and Pinky", S::sixteenth, "1.4.2.4.1.4.3.4."}}},
        {"Offbeat Skank", Strums::none,
         {{"Offbeat Eighths", S::sixteenth, "..U...u...U...u."},
          {"Bass and Chop", S::sixteenth, "B--.U...B--.U..."},
          {"Double Chop", S::sixteenth, "..Uh......Uh...."},
          {"One Drop", S::sixteenth, "..u...u.B-u...u."},
          {"Steppers", S::sixteenth, "B.u.B.u.B.u.B.u."},
          {"Skank Sixteenths", S::sixteenth, "..Uu..Uu..Uu..Uu"},
          {"Rockers", S::sixteenth, "B-.UB..UB-.UB..U"},
          {"Organ Bubble", S::sixteenth, "hU.hhU.hhU.hhU.h"},
          {"Ska Upstrokes", S::eighth, ".U.u.U.u"},
          {"Half-Time Skank", S::eighth, "..U...u...U...u."},
          {"Lovers Skank", S::sixteenth, "..U-..u-..U-..u-"},
          {"Dub Echo", S::sixteenth, "..U.........u..."},
          {"Triplet Skank", S::eighthTriplet, ".Uu.Uu.Uu.Uu"},
          {"Push Skank", S::sixteenth, "..U...U...U..U.U"},
          {"Chop Fill", S::thirtySecond, "..U...U...UhUhUU"},
          {"Bass Walk", S::sixteenth, "B..U..B.b.U...U."}}},
        {"Syncopated Funk", Strums::none,
         {{"Sixteenth Stabs", S::sixteenth, "A..a..A...aa..A."},
          {"Push Beat", S::sixteenth, "A-.....A-.a.A--."},
          {"Ghost Notes", S::sixteenth, "A.h.Ah...A..A-.h"},
          {"Chicken Scratch", S::sixteenth, "hUhhhUhUhhhUhhUh"},
          {"Clav Comp", S::sixteenth, "A.a..aA..a.aA..a"},
          {"Upbeat Stabs", S::sixteenth, ".A.a.A.a.A.a.A.a"},
          {"Anticipation", S::sixteenth, "A..a..a.A..a...A"},
          {"Sixteenth Drive", S::sixteenth, "AuhuAuhuAuhuAuhu"},
          {"Horn Hits", S::sixteenth, "A--.A--.A-......"},
          {"Breakdown", S::sixteenth, "A...........a.a."},
          {"Ratchet Fill", S::thirtySecond, "A.a.A.a.AaAaAAAA"},
          {"Bass Pocket", S::sixteenth, "B..b..B...b.B..b|....U.......U..."},
          {"Half-Time Funk", S::eighth, "A.a..a..A..a..a."},
          {"Triplet Funk", S::eighthTriplet, "A.aA.a.aAa.a"},
          {"Single Stab", S::sixteenth, "A..............."},
          {"Slap and Pop", S::sixteenth, "B..T.B..T..B.T.."}}},
        {"Bossa Comping", Strums::up,
         {{"Bossa Clave", S::sixteenth, "B-.U-.U-B-U-.U-."},
          {"Samba Lift", S::sixteenth, "B.uU..U-B..U-..."},
          {"Partido Alto", S::sixteenth, ".U.U..U.B.UU..U."},
          {"Bossa Basic", S::sixteenth, "B-..U-U-B-..U-.."},
          {"Bossa Anticipation", S::sixteenth, "B-U-.U-.B-U-.U-U"},
          {"Slow Bossa", S::eighth, "B.UU.U..B.U..U.U"},
          {"Samba Drive", S::sixteenth, "BhUhBhUhBhUhBhUh"},
          {"Baiao", S::sixteenth, "B--B..U.B--B..U."},
          {"Bass and Brush", S::sixteenth, "B---b---B---b---|..h...h...h...h."},
          {"Bossa Arp", S::sixteenth, "1.3.42.31.3.42.3"},
          {"Bossa Ballad", S::sixteenth, "B--.U-------...."},
          {"Shuffled Sixteenths", S::sixteenth, "B.hUh.UhB.hUh.Uh"},
          {"Triplet Bossa", S::eighthTriplet, "B.UU.UB.UU.U"},
          {"Bossa Push", S::sixteenth, "B-.U..U.B-.U..UU"},
          {"Bossa Roll", S::thirtySecond, "B.U.U.U.B.UUUUUU"},
          {"Warm Holds", S::sixteenth, "B-U-----B-U-----"}}},
        {"Waltz and Sway", Strums::hand,
         {{"Oom Pah Pah", S::eighth, "B-U-u-"},
          {"Waltz Arpeggio", S::eighth, "134234"},
          {"Sway", S::eighthTriplet, "A--a-.A--a-."},
          {"Viennese", S::sixteenth, "B---.U--u---"},
          {"Bass and Two", S::quarter, "BUu"},
          {"Rising Waltz", S::eighth, "1234341234-."},
          {"Falling Waltz", S::eighth, "432321"},
          {"Rolling Waltz", S::sixteenth, "123432123432"},
          {"Lilting", S::eighth, "A-.aa."},
          {"Hemiola", S::eighth, "A-a-A-a-A-a-"},
          {"Music Box", S::sixteenth, "4.3.4.2.4.3."},
          {"Slow Waltz", S::quarter, "A--a--"},
          {"Waltz Stabs", S::eighth, "A.u.u."},
          {"Waltz Ripple", S::sixteenthTriplet, "123443211234"},
          {"Barcarolle", S::eighth, "B-4-3-"},
          {"Sway Holds", S::quarter, "A--u--"}}},
        {"Cinematic Pulses", Strums::none,
         {{"Eighth Pulse", S::sixteenth, "A-a-a-a-A-a-a-a-"},
          {"Heartbeat", S::sixteenth, "A-.a-...A-----.."},
          {"Swell", S::quarter, "A---"},
          {"Ostinato", S::sixteenth, "1424341424341424"},
          {"Sixteenth Pulse", S::sixteenth, "AaaaAaaaAaaaAaaa"},
          {"Gallop", S::sixteenth, "A.aaA.aaA.aaA.aa"},
          {"Low Pulse", S::sixteenth, "B.b.B.b.B.b.B.b."},
          {"Tension Ratchet", S::thirtySecond, "A.a.A.a.A.a.AaAa"},
          {"Triplet Pulse", S::eighthTriplet, "AaaAaaAaaAaa"},
          {"Half-Time Hits", S::eighth, "A-------a---a---"},
          {"Climbing Ostinato", S::sixteenth, "1213141312131413"},
          {"Falling Ostinato", S::sixteenth, "4342414342414341"},
          {"Stop Hits", S::sixteenth, "A..A..A........."},
          {"Countdown", S::eighth, "A.......a...a.aa"},
          {"Dotted Pulse", S::sixteenth, "A--a--a--a--a--a"},
          {"Drone", S::half, "A---"}}},
        {"Lofi Swing", Strums::hand,
         {{"Swing Eighths", S::eighthTriplet, "A.aA.aA.aA.a"},
          {"Late Stab", S::sixteenth, "B--U-....A--..U-"},
          {"Lazy Pair", S::eighthTriplet, "A-a...A-a..."},
          {"Dusty Arp", S::eighthTriplet, "123432123432"},
          {"Lazy Stabs", S::sixteenth, "A-...a.....a-..."},
          {"Drunk Push", S::sixteenth, ".A-...a..A-...a."},
          {"Sleepy Holds", S::eighth, "A-----a-A-------"},
          {"Triplet Roll", S::eighthTriplet, "A..A..AaaA.."},
          {"Crate Chops", S::sixteenth, "A.a...a.A...a.a."},
          {"Bass and Keys", S::sixteenth, "B-..U-.uB-..U-.."},
          {"Half-Time Lofi", S::eighth, "A-..a-....a-...."},
          {"Ghost Keys", S::sixteenth, "A.h.a.h.A.h.a.hh"},
          {"Rainy Arp", S::eighth, "1342.431"},
          {"Late Night Hits", S::sixteenth, "..A-......a-...."},
          {"Broken Swing", S::eighthTriplet, "A..a.AA..a.."},
          {"Tape Stutter", S::thirtySecond, "A...A...AaAa...."}}},
        {"Gospel Stabs", Strums::none,
         {{"Shout", S::sixteenth, "A-..a.A-..a.A---"},
          {"Backbeat Chords", S::sixteenth, "....A-......A-.u"},
          {"Church Pulse", S::sixteenth, "A---a-a-A---a-a-"},
          {"Hallelujah Hits", S::sixteenth, "A-.A-.A-....A---"},
          {"Organ Shuffle", S::eighthTriplet, "A-uA-uA-uA-u"},
          {"Call and Response", S::sixteenth, "A-.A-...u.u.U-.."},
          {"Praise Break", S::sixteenth, "AuAuAuAuAuAuAuAu"},
          {"Walk Up", S::sixteenth, "1.2.3.4.A---a---"},
          {"Amen Holds", S::quarter, "A---a---"},
          {"Gospel Triplets", S::eighthTriplet, "AuuAuuAuuAAA"},
          {"Choir Stabs", S::sixteenth, "U-.U-.U-U-.U-.U-"},
          {"Sunday Swing", S::eighthTriplet, "A.a..aA.a..a"},
          {"Push Shout", S::sixteenth, "A-..a.A-..a.A-.A"},
          {"Ratchet Shout", S::thirtySecond, "A-a-A-a-AaAaAAAA"},
          {"Slow Hymn", S::quarter, "A-a-A---"},
          {"Bass and Stabs", S::sixteenth, "B...A-..B.b.A-.."}}},
        {"Minimal Holds", Strums::down,
         {{"Whole Bar", S::sixteenth, "A---------------"},
          {"Two Bars Tied", S::eighth, "A---------------"},
          {"Bass First", S::sixteenth, "B---------------|....U-----------"},
          {"Half Bar Holds", S::sixteenth, "A-------a-------"},
          {"Dotted Holds", S::sixteenth, "A-----a-----a---"},
          {"Upper Pad", S::sixteenth, "U---------------"},
          {"Bass Pedal", S::eighth, "B---------------|U-------u-------"},
          {"Slow Swell", S::quarter, "A---------------"},
          {"Breath", S::eighth, "A-----------...."},
          {"Top Line", S::quarter, "B-------|T-t-T-t-"},
          {"Soft Pulse", S::sixteenth, "a---a---a---a---"},
          {"Fading Steps", S::quarter, "A-a-u-h-"},
          {"Suspended", S::sixteenth, "M---------------|B-------b-------"},
          {"Quarter Holds", S::sixteenth, "A---a---A---a---"},
          {"Late Entry", S::sixteenth, "....A-----------"},
          {"Long and Short", S::sixteenth, "A-----------a.a."}}},
    };
}

// Compiles a bank's 16 lines into a document. The checks here are about the bank as a whole;
// faults in a single line are caught by phrase.
PhraseBankDoc buildPhraseBank(const PhraseBankSpec& spec, const std::string& id)
{
    PhraseBankDoc doc;
    doc.id = id;
    doc.name = spec.name;
    doc.owner = PresetOwner::global;
    doc.updatedAtUnix = 1714000000;
    // The count has to match exactly: a longer list would be written past the document's pads, and
    // a shorter one would leave pads empty.
    if (spec.phrases.size() != doc.phrases.size())
        die(std::string("the phrase bank ") + spec.name + " does not fill its 16 pads");
    for (std::size_t i = 0; i < spec.phrases.size(); ++i)
    {
        const PhraseLine& line = spec.phrases[i];
        doc.phrases[i] = phrase(line.name, line.grid, line.text, spec.strums);
        // Compares each new phrase with the pads before it, so each pair is checked once. Equal
        // content or an equal name is enough to stop the run, which catches a line that was copied
        // and not changed.
        for (std::size_t j = 0; j < i; ++j)
            if (doc.phrases[j] == doc.phrases[i] || std::string(line.name) == spec.phrases[j].name)
                die(std::string("two phrases of ") + spec.name + " are the same");
    }
    return doc;
}

// Makes the readable part of an id from a display name: "Jazz ii-V-I in Bb" becomes
// "jazz-ii-v-i-in-bb". Letters are matched by plain ASCII ranges, so the result does not depend on
// the locale. A changed display name therefore also changes the id and the file name.
std::string slugOf(const char* name)
{
    std::string slug;
    for (const char* c = name; *c != 0; ++c)
    {
        const char ch = *c;
        // Whatever is not an ASCII letter or digit acts as a separator. A run of separators gives
        // one hyphen, and separators at the start give none, because the last branch asks for a
        // slug that is not empty and does not already end in a hyphen.
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            slug += ch;
        else if (ch >= 'A' && ch <= 'Z')
            slug += static_cast<char>(ch - 'A' + 'a');
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    // A name that ends in a separator leaves a hyphen behind, which would double up with the one
    // makeFactoryId puts before the time.
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

// ---- performances -------------------------------------------------------------------------------

ParamMap performanceParams(float tempo, float swing, float strum, float gate, float quantize)
{
    // Starts from the registry defaults of the performance scope and then sets the five values
    // that the table varies. The five arguments are all floats, so swapping two of them still
    // compiles; the order is tempo, swing, strum, gate, quantize.
    ParamMap params;
    const ParamSchema* registry = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        if (registry[i].scope == ParamScope::Performance)
            params[registry[i].serializedName] = registry[i].defaultValue;
    // These keys are written without a registry lookup, so they must match the serialized names
    // exactly. A renamed parameter would otherwise be stored twice, as the new name's default and
    // as the old name's value.
    params["globalTempo"] = tempo;
    params["phraseSwing"] = swing;
    params["phraseStrum"] = strum;
    params["phraseGate"] = gate;
    params["quantize"] = quantize;
    return params;
}

// Wraps a copy of a finished document for embedding in a performance. The document is taken by
// value, so the changes made here do not reach the one in main's map, which other performances may
// embed as well.
template <typename Doc>
LoadedChild<Doc> childOf(Doc doc, bool dirty)
{
    LoadedChild<Doc> child;
    // The id is copied before doc is moved from below. It links the embedded copy to the document
    // that was written as a file of its own.
    child.sourceId = doc.id;
    child.dirty = dirty;
    // The embedded copy carries 0 as its update time, while the separately written document keeps
    // its own.
    doc.updatedAtUnix = 0;
    child.data = std::move(doc);
    return child;
}

} // namespace

// Children are generated before the performances, because a performance embeds whole copies of its
// preset, chord bank and phrase bank, taken from the maps filled on the way.
int main(int argc, char** argv)
{
    if (argc != 2)
        die("usage: factory-documents <resources/factory folder>");
    const fs::path root = argv[1];
    // One counter runs through all document kinds, so no two documents share a time in their ids.
    // It goes up once per document and so serves as the total in the closing message. Reordering
    // the blocks below would renumber the documents.
    long long serial = 0;

    std::map<std::string, SynthPresetDoc> presets; // by name
    // The nine advanced presets take serials 0 to 8 and the five simplified ones 9 to 13.
    for (const auto& list : {advancedPresets(), simplifiedPresets()})
        for (const PresetSpec& spec : list)
        {
            SynthPresetDoc doc = buildPreset(spec, makeFactoryId(slugOf(spec.name), serial++));
            writeFile(root / "synth-presets", doc.id, toJsonString(doc));
            // The move comes last because the lines above still need the document's id and
            // contents. The map key is the display name, which is how the performance table refers
            // to it.
            presets[spec.name] = std::move(doc);
        }
    {
        // The two old-form presets are written as text and not added to the presets map, so
        // performances cannot embed them. Each id is kept in a variable because it goes into both
        // the file name and the JSON, and the two have to agree.
        const std::string strings = makeFactoryId("vintage-strings", serial++);
        writeFile(root / "synth-presets", strings,
                  oldPresetText(strings, "Vintage Strings", 3, "0.1.0",
                                {{"voice1Shape", 0.0f}, {"voice1Volume", 0.25f}, {"voice1Drift", 1.0f}, {"voice2Shape", 0.0f},
                                 {"voice2Volume", 0.188f}, {"oscDetune", 14.0f}, {"filterCutoff", 3200.0f},
                                 {"filterResonance", 0.1f}, {"ampEnvAttack", 0.45f}, {"ampEnvDecay", 1.0f},
                                 {"ampEnvSustain", 0.8f}, {"ampEnvRelease", 1.4f}, {"spreadMode", 2.0f}, {"sidesWidth", 0.3f},
                                 {"percEnable", 0.0f}, {"fxReverbMix", 0.3f}},
                                Json::array({Json{{"amount", 0.15}, {"dest", "filterCutoff"}, {"source", "lfo"}}})));
        const std::string tape = makeFactoryId("tape-keys", serial++);
        writeFile(root / "synth-presets", tape,
                  oldPresetText(tape, "Tape Keys", 17, "0.5.2",
                                {{"voice1Shape", 3.0f}, {"voice1Volume", 0.414f}, {"voice2Shape", 1.0f}, {"voice2Volume", 0.311f},
                                 {"voice2Octave", -1.0f}, {"filterCutoff", 4200.0f}, {"ampEnvAttack", 0.003f},
                                 {"ampEnvDecay", 1.1f}, {"ampEnvSustain", 0.4f}, {"ampEnvRelease", 0.5f},
                                 {"spreadMode", 2.25f}, {"sidesWidth", 0.45f}, {"percEnable", 0.0f}, {"fxSatMix", 0.3f},
                                 {"fxReverbMix", 0.2f}, {"fxChorusMix", 0.3f}},
                                Json::array({Json{{"amount", 0.2}, {"dest", "filterCutoff"}, {"source", "velocity"}},
                                             Json{{"amount", 0.1}, {"dest", "fxChorusMix"}, {"source", "lfo"}}})));
    }

    // Keyed by display name like the presets, so a second bank of the same name would replace the
    // first for the performances, though both files would be written.
    std::map<std::string, ChordBankDoc> banks;
    for (const BankSpec& spec : chordBanks())
    {
        ChordBankDoc doc;
        doc.id = makeFactoryId(slugOf(spec.name), serial++);
        doc.name = spec.name;
        doc.owner = PresetOwner::global;
        doc.updatedAtUnix = 1714000000;
        // An empty string leaves a default Chord on the pad and does not go to namedChord, where a
        // name that cannot be parsed would end the run.
        for (std::size_t i = 0; i < 16; ++i)
            doc.chords[i] = *spec.chords[i] == 0 ? Chord{} : namedChord(spec.chords[i]);
        writeFile(root / "chord-banks", doc.id, toJsonString(doc));
        banks[spec.name] = std::move(doc);
    }
    for (const BankSpec& spec : oldChordBanks())
    {
        const std::string id = makeFactoryId(slugOf(spec.name), serial++);
        writeFile(root / "chord-banks", id, oldChordBankText(id, spec));
    }

    std::map<std::string, PhraseBankDoc> phraseDocs;
    for (const PhraseBankSpec& spec : phraseBanks())
    {
        // buildPhraseBank stops the tool on a faulty line, so a bank reaches the disk only after
        // its 16 phrases have been compiled and compared.
        PhraseBankDoc doc = buildPhraseBank(spec, makeFactoryId(slugOf(spec.name), serial++));
        writeFile(root / "phrase-banks", doc.id, toJsonString(doc));
        phraseDocs[spec.name] = std::move(doc);
    }

    // One row of the performance table. The preset, chords and phrases fields are display names
    // that must match keys of the three maps exactly, including capitals and spaces.
    struct PerformanceSpec
    {
        const char* name;
        const char* preset;
        const char* chords;
        const char* phrases;
        // Sets the phrase bank's dirty flag and also makes the embedded copy differ from its
        // source, so that flag and data agree.
        bool phrasesEdited;
        ParamMap params;
    };
    // Several rows may share a child: "Dorian Drift in D" and "Cinematic A Minor" are each used
    // twice, and each performance gets its own copy.
    const std::vector<PerformanceSpec> performances = {
        {"Sunday Ballad", "Rhodes Ballad", "Soul Sevenths in Eb", "Ballad Arpeggios", false,
         performanceParams(72.0f, 0.0f, 0.15f, 1.0f, 5.0f)},
        {"Campfire Pop", "Soft Pluck", "Pop Anthem in C", "Pop Strums", true, performanceParams(104.0f, 0.0f, 0.35f, 0.85f, 5.0f)},
        {"Late Night Changes", "Vibes Lounge", "Jazz ii-V-I in Bb", "Bossa Comping", false,
         performanceParams(128.0f, 0.2f, 0.1f, 0.8f, 4.0f)},
        {"Film Opening", "Warm Analog Pad", "Cinematic A Minor", "Cinematic Pulses", true,
         performanceParams(90.0f, 0.0f, 0.0f, 1.0f, 6.0f)},
        {"Island Morning", "Kalimba Garden", "Dorian Drift in D", "Offbeat Skank", false,
         performanceParams(96.0f, 0.1f, 0.0f, 0.6f, 5.0f)},
        {"Neon Groove", "Filter Sweep", "Neo Soul in F", "Syncopated Funk", true, performanceParams(100.0f, 0.15f, 0.05f, 0.7f, 4.0f)},
        {"First Light", "Voice Glow", "Dorian Drift in D", "Minimal Holds", false, performanceParams(80.0f, 0.0f, 0.2f, 1.0f, 6.0f)},
        {"Dusty Tape", "Tape Grit", "Lofi Evenings in G", "Lofi Swing", true, performanceParams(82.0f, 0.3f, 0.1f, 1.0f, 4.0f)},
        {"Open Sky", "Wide Space", "Cinematic A Minor", "Waltz and Sway", false, performanceParams(84.0f, 0.0f, 0.25f, 0.95f, 5.0f)},
    };
    for (const PerformanceSpec& spec : performances)
    {
        PerformanceDoc doc;
        doc.id = makeFactoryId(slugOf(spec.name), serial++);
        doc.name = spec.name;
        doc.owner = PresetOwner::global;
        doc.updatedAtUnix = 1714000000;
        // Needed before the lookups below, because operator[] on a map creates an empty entry for
        // an unknown key, and a misspelt name would then embed a blank document without any error.
        if (!presets.count(spec.preset) || !banks.count(spec.chords) || !phraseDocs.count(spec.phrases))
            die(std::string("a child of ") + spec.name + " is missing");
        doc.synthPreset = childOf(presets[spec.preset], false);
        doc.chordBank = childOf(banks[spec.chords], false);
        // Only the phrase bank can be marked as edited; the preset and the chord bank go in as
        // unchanged copies of their sources.
        doc.phraseBank = childOf(phraseDocs[spec.phrases], spec.phrasesEdited);
        if (spec.phrasesEdited)
        {
            // The player reworked the first phrase: a softer, shorter opening.
            Phrase& first = doc.phraseBank.data.phrases[0];
            // Velocities of 20 or less stay as they are, so the subtraction cannot reach zero or
            // wrap below it. A strong step goes from 108 to 100, a medium one from 84 to 76, and
            // steps without an onset from 72 to 64. Only velocities change, in the embedded copy
            // alone; the cells and their lengths stay the same, and so does the bank's own file.
            for (auto& velocity : first.velocities)
                velocity = static_cast<std::uint8_t>(velocity > 20 ? velocity - 8 : velocity);
        }
        doc.params = spec.params;
        writeFile(root / "performances", doc.id, toJsonString(doc));
    }
    // serial was raised once for each document, so it now equals their number, 44 with the tables
    // as they stand.
    std::printf("factory-documents: wrote %lld documents\n", serial);
    return 0;
}
