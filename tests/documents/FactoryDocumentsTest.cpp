// The committed factory documents, read from the source tree: each parses with the reader of its
// kind, is stored in the preset file form, and the set has the counts and links the program
// relies on.

#include "documents/BankDocs.h"
#include "documents/DocumentJson.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"
#include "engine/voices/VoiceLibraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

namespace fs = std::filesystem;

// Pairs a document's file name with its raw content, because the tests check both: the stem has to
// equal the id stored inside, and the text has to match the written form byte for byte.
struct FactoryFile
{
    // File name without folder and extension; it serves as the key of the maps that readAll
    // returns.
    std::string stem;
    std::string text;
};

// Loads each entry of one kind's folder below ZAVRIN_FACTORY_DIR. There is no filter on extension,
// so a stray file there is taken for a document and also upsets the expected count.
std::vector<FactoryFile> factoryFiles(const char* kind)
{
    std::vector<FactoryFile> files;
    for (const auto& entry : fs::directory_iterator(fs::path(ZAVRIN_FACTORY_DIR) / kind))
    {
        // Binary mode keeps CR LF as stored on platforms where text mode would translate it;
        // expectFileForm compares those bytes.
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().stem().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    // Directory iteration has no specified order, so sorting makes the order of checks and failure
    // messages repeatable.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.stem < b.stem; });
    return files;
}

// A lower-case hyphenated slug, "-" and 13 digits of milliseconds.
bool isMakeIdForm(const std::string& id)
{
    // The last hyphen is the separator, since the slug may hold hyphens too: in
    // "warm-pad-1714000004217" it is at index 8 of 22 characters, which leaves 22 - 8 - 1 = 13
    // digits.
    const auto dash = id.rfind('-');
    // Refusing a hyphen at index 0 also guarantees a non-empty slug, which front() and back()
    // below need.
    if (dash == std::string::npos || dash == 0 || id.size() - dash - 1 != 13)
        return false;
    if (!std::all_of(id.begin() + static_cast<long>(dash) + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string slug = id.substr(0, dash);
    if (slug.front() == '-' || slug.back() == '-' || slug.find("--") != std::string::npos)
        return false;
    return std::all_of(slug.begin(), slug.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Each refused id breaks one rule: a capital letter, 12 digits instead of 13, a double hyphen, an
// empty slug, an underscore.
TEST(FactoryDocuments, IdsHaveTheMakeIdForm)
{
    EXPECT_TRUE(isMakeIdForm("warm-pad-1714000004217"));
    for (const char* bad : {"Warm-pad-1714000004217", "warm-pad-171400000421", "warm--pad-1714000004217",
                            "-1714000004217", "warm_pad-1714000004217"})
        EXPECT_FALSE(isMakeIdForm(bad)) << bad;
}

// The preset file form and the identity every factory document shares.
void expectFileForm(const FactoryFile& file, Json& json)
{
    SCOPED_TRACE(file.stem);
    // ASSERT can only be used in a function returning void, hence the result by reference. A
    // failure leaves just this function; readAll still goes on to the typed reader and the next
    // file.
    ASSERT_TRUE(parseDocumentText(file.text, json));
    // Writing the parsed value again must give back the exact file, so a difference in key order,
    // indentation, number spelling or line ends fails here.
    EXPECT_EQ(withCrLfLineEnds(writeDocumentText(json)), file.text) << "keys sorted, indent 2, CR LF, no final line end";
    EXPECT_TRUE(isMakeIdForm(file.stem));
    EXPECT_EQ(json.at("id"), file.stem);
    EXPECT_EQ(json.at("owner"), "global");
}

// Checks and reads all documents of one kind, keyed by file stem. It uses EXPECT throughout, so
// one bad file doesn't hide the others; a document that failed to read is still put in the map.
template <typename Doc>
std::map<std::string, Doc> readAll(const char* kind, std::size_t expectedCount)
{
    std::map<std::string, Doc> docs;
    const auto files = factoryFiles(kind);
    EXPECT_EQ(files.size(), expectedCount) << kind;
    for (const FactoryFile& file : files)
    {
        Json json;
        expectFileForm(file, json);
        Doc doc;
        EXPECT_TRUE(fromJsonString(file.text, doc)) << file.stem;
        docs[file.stem] = doc;
    }
    return docs;
}

// Looks at each preset twice: as raw JSON for what is stored, and through the reader for what the
// program gets. Only the raw form shows the original version and parameter count.
TEST(FactoryDocuments, SynthPresetsHaveTheirModesSizesAndCells)
{
    const auto docs = readAll<SynthPresetDoc>("synth-presets", 16);
    int simplified = 0;
    int withCells = 0;
    std::set<int> versions;
    for (const FactoryFile& file : factoryFiles("synth-presets"))
    {
        SCOPED_TRACE(file.stem);
        const Json json = Json::parse(file.text);
        EXPECT_GE(json.at("params").size(), 52u);
        EXPECT_LE(json.at("params").size(), 74u);
        EXPECT_EQ(json.at("productId"), "zavrin");
        const std::string writer = json.at("writerVersion");
        // This compares text character by character, which matches version order as long as each
        // part has a single digit.
        EXPECT_TRUE(writer >= "0.1.0" && writer <= "0.7.9") << writer;
        versions.insert(json.at("schemaVersion").get<int>());

        const SynthPresetDoc& doc = docs.at(file.stem);
        simplified += doc.simplified ? 1 : 0;
        withCells += doc.modMatrix.empty() ? 0 : 1;
        // The stored files hold between 52 and 74 parameters, yet the reader always has to deliver
        // 70 here, whatever the age of the file.
        EXPECT_EQ(doc.params.size(), 70u);
        // Every source names an entry of its voice's library and the voices are not too loud.
        EXPECT_LT(roundedStoredIndex(doc.params.at("voice1Shape")), static_cast<int>(voice1Library().size()));
        EXPECT_LT(roundedStoredIndex(doc.params.at("voice2Shape")), static_cast<int>(voice2Library().size()));
        // A voice that is switched off counts as 0 whatever its volume. Two enabled voices at 0.8
        // sum to 1.6 and fail the limit of 1.5, while one of them alone passes.
        const auto level = [&doc](const char* voice)
        {
            const std::string prefix = voice;
            return doc.params.at(prefix + "Enable") >= 0.5f ? doc.params.at(prefix + "Volume") : 0.0f;
        };
        EXPECT_LE(level("voice1") + level("voice2"), 1.5f);
        EXPECT_GT(level("voice1") + level("voice2"), 0.3f);
        for (const ModMatrixCellDoc& cell : doc.modMatrix)
            EXPECT_TRUE(paramIdForSerializedName(cell.dest).has_value()) << cell.dest;
    }
    EXPECT_EQ(simplified, 5);
    EXPECT_EQ(withCells, 15);
    // The set is ordered, so its first and last elements are the oldest and newest stored
    // versions; the files must span 3 to 25.
    EXPECT_EQ(*versions.begin(), 3);
    EXPECT_EQ(*versions.rbegin(), 25);
}

TEST(FactoryDocuments, BanksHoldMusic)
{
    const auto chordBanks = readAll<ChordBankDoc>("chord-banks", 9);
    for (const auto& [id, bank] : chordBanks)
    {
        SCOPED_TRACE(id);
        for (const Chord& chord : bank.chords)
        {
            EXPECT_GE(chord.count, 3);
            EXPECT_GE(chord.rootPc, 0);
            EXPECT_GE(chord.formId, 0);
        }
    }
    // Every pad of every phrase bank holds a named phrase that plays, none the same as another of
    // its bank, and each bank mixes step grids and loop lengths.
    const auto phraseBanks = readAll<PhraseBankDoc>("phrase-banks", 10);
    for (const auto& [id, bank] : phraseBanks)
    {
        SCOPED_TRACE(id);
        std::set<std::string> names;
        // Pairs of subdivision and loop length; two different pairs in a bank are enough for the
        // check after the pad loop.
        std::set<std::pair<int, int>> gridsAndLoops;
        for (std::size_t pad = 0; pad < bank.phrases.size(); ++pad)
        {
            const Phrase& phrase = bank.phrases[pad];
            SCOPED_TRACE(pad);
            EXPECT_FALSE(isPhraseEmpty(phrase));
            // The second part of insert's result is false when the name was already there, so this
            // records the name and detects a repeat in one step.
            EXPECT_TRUE(names.insert(phrase.name.data()).second) << "a name repeats: " << phrase.name.data();
            EXPECT_GT(std::strlen(phrase.name.data()), 2u);
            // Comparing with earlier pads only covers each pair once.
            for (std::size_t other = 0; other < pad; ++other)
                EXPECT_FALSE(bank.phrases[other] == phrase) << "pad " << other + 1 << " plays the same";
            gridsAndLoops.insert({static_cast<int>(phrase.subdivision), phrase.loopEnd - phrase.loopStart});
            int onsets = 0;
            // loopEnd is exclusive, and steps outside the loop are left out because notes there
            // wouldn't make the phrase audible.
            for (int s = phrase.loopStart; s < phrase.loopEnd; ++s)
            {
                const int velocity = phrase.velocities[static_cast<std::size_t>(s)];
                EXPECT_LE(velocity, 112);
                // A row that is on counts as an onset only if the step's velocity yields a level
                // above 0, so a phrase full of notes at silent steps still fails.
                const bool sounds = phraseVoiceLevel(velocity, 4) > 0;
                for (const auto& row : phrase.rows)
                    onsets += sounds && row[static_cast<std::size_t>(s)].on ? 1 : 0;
            }
            EXPECT_GT(onsets, 0) << "pad " << pad + 1 << " is silent";
        }
        EXPECT_GE(gridsAndLoops.size(), 2u);
    }
}

// Loads the three child kinds first, so that the source ids in each performance can be looked up
// in their maps.
TEST(FactoryDocuments, PerformancesNameFactoryChildren)
{
    const auto presets = readAll<SynthPresetDoc>("synth-presets", 16);
    const auto chordBanks = readAll<ChordBankDoc>("chord-banks", 9);
    const auto phraseBanks = readAll<PhraseBankDoc>("phrase-banks", 10);
    const auto performances = readAll<PerformanceDoc>("performances", 9);
    int simplified = 0;
    int dirtyPhrases = 0;
    for (const auto& [id, doc] : performances)
    {
        SCOPED_TRACE(id);
        // Has to be an ASSERT: the lines below dereference all three source ids.
        ASSERT_TRUE(doc.synthPreset.sourceId && doc.chordBank.sourceId && doc.phraseBank.sourceId);
        EXPECT_TRUE(presets.count(*doc.synthPreset.sourceId));
        EXPECT_TRUE(chordBanks.count(*doc.chordBank.sourceId));
        EXPECT_TRUE(phraseBanks.count(*doc.phraseBank.sourceId));
        // The embedded copy keeps the id of the document it was taken from, even when it was
        // edited afterwards.
        EXPECT_EQ(doc.synthPreset.data.id, *doc.synthPreset.sourceId);
        EXPECT_EQ(doc.chordBank.data.id, *doc.chordBank.sourceId);
        EXPECT_EQ(doc.phraseBank.data.id, *doc.phraseBank.sourceId);
        EXPECT_EQ(doc.synthPreset.data.updatedAtUnix, 0);
        EXPECT_EQ(doc.chordBank.data.owner, PresetOwner::global);
        EXPECT_EQ(doc.params.size(), 21u);
        for (const auto& [name, value] : doc.params)
        {
            const auto param = paramIdForSerializedName(name);
            // Stops the test before the next line dereferences an unknown parameter.
            ASSERT_TRUE(param.has_value()) << name;
            EXPECT_EQ(paramSchemaFor(*param)->scope, ParamScope::Performance) << name;
        }
        simplified += doc.synthPreset.data.simplified ? 1 : 0;
        dirtyPhrases += doc.phraseBank.dirty ? 1 : 0;
        for (const Phrase& phrase : doc.phraseBank.data.phrases)
            EXPECT_FALSE(isPhraseEmpty(phrase)) << "every phrase pad of a performance plays";
        // A dirty child differs from its source, a clean one equals it but for the save time.
        PhraseBankDoc source = phraseBanks.at(*doc.phraseBank.sourceId);
        source.updatedAtUnix = 0;
        // Checks both directions: a dirty flag on an unchanged copy fails just as an edited copy
        // without the flag does.
        EXPECT_EQ(samePhraseBank(source, doc.phraseBank.data), !doc.phraseBank.dirty);
    }
    EXPECT_EQ(simplified, 4);
    EXPECT_EQ(dirtyPhrases, 4);
}

TEST(FactoryDocuments, OldFormsReadAsTheCurrentOnes)
{
    const auto presets = readAll<SynthPresetDoc>("synth-presets", 16);
    // Version 17: the retired chorus knob and its cell are gone, the panning mode in between two
    // modes is snapped and then read as a mode, and the percussion now follows the amp envelope.
    const SynthPresetDoc& tape = presets.at("tape-keys-1715296004217");
    EXPECT_EQ(tape.schemaVersion, 25);
    EXPECT_EQ(tape.params.count("fxChorusMix"), 0u);
    EXPECT_EQ(tape.params.size(), 70u);
    // Guards the index below; a second cell would mean that the retired one survived the reading.
    ASSERT_EQ(tape.modMatrix.size(), 1u);
    EXPECT_EQ(tape.modMatrix[0].source, "velocity");
    EXPECT_FLOAT_EQ(tape.params.at("spreadMode"), 1.0f);
    EXPECT_FLOAT_EQ(tape.params.at("percIgnoreAmpEnv"), 1.0f);
    EXPECT_FLOAT_EQ(tape.params.at("filterCutoff"), 4200.0f);

    const SynthPresetDoc& strings = presets.at("vintage-strings-1715209604217");
    EXPECT_EQ(strings.schemaVersion, 25);
    EXPECT_EQ(strings.params.size(), 70u);
    ASSERT_EQ(strings.modMatrix.size(), 1u);
    EXPECT_EQ(strings.modMatrix[0].dest, "filterCutoff");
    EXPECT_FLOAT_EQ(strings.params.at("ampEnvRelease"), 1.4f);

    // Version 1 chord banks store name, notes and identity only; they read with empty labels.
    const auto banks = readAll<ChordBankDoc>("chord-banks", 9);
    const ChordBankDoc& folk = banks.at("folk-road-in-d-1715987204217");
    // Unlike the synth presets above, which read as version 25, a chord bank keeps its stored
    // version number.
    EXPECT_EQ(folk.schemaVersion, 1);
    EXPECT_STREQ(folk.chords[0].name.data(), "D");
    // Pitch classes count semitones up from C as 0, so D is 2.
    EXPECT_EQ(folk.chords[0].rootPc, 2);
    EXPECT_EQ(folk.chords[0].count, 3);
    EXPECT_EQ(folk.chords[0].label[0], '\0');
    EXPECT_FALSE(folk.chords[0].captured);
}

} // namespace
} // namespace zavrin
