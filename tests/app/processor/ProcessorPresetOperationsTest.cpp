/*
 * Checks how a processor loads, creates and saves performances, synth presets, chord banks and
 * phrase banks, and how it switches between the two synth modes. The live content sits in the
 * engine, and each kind of document has a baseline, the document last loaded, created or saved;
 * currentDirtyState compares the two and gives one flag for each kind. A marker file in the user
 * data folder names the performance to open at start-up, so it has to be in place before a
 * processor is built. Refused operations are checked for what they leave alone: baseline, live
 * content, marker and files.
 */
#include "ProcessorFixture.h"

#include "documents/BlankDocuments.h"
#include "documents/FileTestSupport.h"
#include "engine/chords/DefaultChordBank.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "online/registries/ControlRegistry.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using zavrin::ModDest;
using zavrin::ModSource;
using zavrin::ParamID;
using zavrin::PresetOwner;
using zavrin::PresetSaveMode;
using ModeLoad = ZavrinAudioProcessor::ModeLoad;
using namespace std::chrono_literals;

// Factory performances of either synth mode whose children equal the documents they name. (Some factory
// performances carry phrases edited after their phrase bank; those load with the phrase bank changed.)
const std::string kAdvancedPerformance = "sunday-ballad-1717024004217";
const std::string kOtherAdvancedPerformance = "late-night-changes-1717196804217";
const std::string kSimplifiedPerformance = "open-sky-1717715204217";
// One whose phrases differ from its phrase bank's.
const std::string kEditedPhrasesPerformance = "campfire-pop-1717110404217";
// A factory chord bank's name.
const char* const kFactoryChordBankName = "Cinematic A Minor";

float amount(const ZavrinAudioProcessor& processor, ModSource source, ModDest dest)
{
    return processor.engine.modMatrix.amount(source, dest);
}

// Reads where a parameter is heading, not where its glide stands, so a check made straight after a
// change needs no audio tick.
float target(const ZavrinAudioProcessor& processor, ParamID id)
{
    return processor.engine.params.targetValue(id);
}

// Counts the interactions reported while it is installed.
struct FakeRecorder final : zavrin::ui::InteractionRecorder
{
    // Registers itself for as long as it lives. The destructor installs nullptr and not the
    // recorder found before, so after it nothing is recorded until another one is installed.
    // Declared after the processor, it is also destroyed before it.
    FakeRecorder() { zavrin::ui::setInteractionRecorder(this); }
    ~FakeRecorder() override { zavrin::ui::setInteractionRecorder(nullptr); }

    void record(std::int32_t controlId, std::int32_t kind, std::int32_t origin, std::int32_t value) override
    {
        const std::lock_guard lock(mutex);
        calls.push_back({controlId, kind, origin, value});
    }

    struct Call
    {
        // The fields stand in the order of record's arguments, which push_back relies on when it
        // fills a Call from a braced list.
        std::int32_t control, kind, origin, value;
        bool operator==(const Call&) const = default;
    };
    // Guards calls. A test takes it as well while it compares the list, so that no report can
    // arrive in the middle of the comparison.
    std::mutex mutex;
    std::vector<Call> calls;
};

// Builds the report expected for one created document. In the tests below presetType is 1 for a
// chord bank, 2 for a phrase bank and 3 for a synth preset.
FakeRecorder::Call presetCreated(std::int32_t presetType)
{
    return {static_cast<std::int32_t>(zavrin::ControlId::PresetCreated),
            static_cast<std::int32_t>(zavrin::InteractionKind::Commit),
            static_cast<std::int32_t>(zavrin::ui::InputOrigin::Mouse), presetType};
}

// Starts each test without a marker, and gives paths into the user data folder so that the files a
// processor leaves there can be checked directly. The marker has to be dealt with here, before the
// test body, because a processor already reads it while it is being built.
class ProcessorPresetTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        startWithoutMarker();
    }

    fs::path userPath(const char* child) const
    {
        return fs::path(userData().getFullPathName().toStdString()) / child;
    }
    fs::path marker() const { return userPath("last-performance.json"); }
    std::string markerText() const { return zavrin::test::readBytes(marker()); }
    void writeMarker(const std::string& text) const
    {
        // A marker may be written before any processor has run, when the folder need not exist
        // yet. create_directories does nothing if it is already there.
        fs::create_directories(marker().parent_path());
        zavrin::test::writeBytes(marker(), text);
    }
    std::vector<std::string> presetFiles(const char* folder) const
    {
        std::vector<std::string> names;
        // Other entries of the folder are passed over, so the lists and counts compared in the
        // tests cover preset files alone.
        for (const std::string& name : zavrin::test::folderNames(userPath(folder)))
            if (name.ends_with(".zavrinpreset"))
                names.push_back(name);
        return names;
    }
};

// A default DirtyState has all flags down, so one comparison covers the performance and its three
// children.
void expectClean(const ZavrinAudioProcessor& processor)
{
    EXPECT_EQ(processor.currentDirtyState(), zavrin::DirtyState{});
}

// ---- Loads and unsaved changes ---------------------------------------------------------------------

TEST_F(ProcessorPresetTest, AfterEachLoadAllFourFlagsAreClearAndAnEditSetsThem)
{
    ZavrinAudioProcessor processor;
    for (const std::string& id : {kAdvancedPerformance, kOtherAdvancedPerformance, kSimplifiedPerformance})
    {
        SCOPED_TRACE(id);
        // followDocument lets the third id, a simplified performance, load straight after two
        // advanced ones; the processor changes its mode along with it.
        ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, id, ModeLoad::followDocument));
        EXPECT_EQ(processor.performances.baseline.id, id);
        EXPECT_FALSE(processor.chordBanks.baseline.id.empty());
        expectClean(processor);
    }

    // Moving a 0..1 knob by 0.001 is an edit of the synth preset and so of the performance.
    const float sustain = target(processor, ParamID::ampEnvSustain);
    // The step goes down from values above 0.5 and up from the others, so the result stays within
    // 0..1: 1.0 becomes 0.999 and 0.0 becomes 0.001. A step past the end would be clamped and
    // leave no edit to find.
    processor.applyParamsMap({{"ampEnvSustain", sustain > 0.5f ? sustain - 0.001f : sustain + 0.001f}});
    zavrin::DirtyState expected;
    expected.performance = true;
    expected.synthPreset = true;
    EXPECT_EQ(processor.currentDirtyState(), expected);

    // Loading again puts the baselines and the live content back in step, so the flags expected
    // next come from the chord edit alone.
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kSimplifiedPerformance, ModeLoad::followDocument));
    processor.setChord(0, zavrin::defaultChordBank()[5]);
    expected = {};
    expected.performance = true;
    expected.chordBank = true;
    EXPECT_EQ(processor.currentDirtyState(), expected);

    // Phrases stored with a performance but changed from its phrase bank show as a changed bank.
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kEditedPhrasesPerformance, ModeLoad::followDocument));
    // The performance flag stays down here: the live phrases equal those stored in the performance
    // and differ only from the phrase bank it names.
    expected = {};
    expected.phraseBank = true;
    EXPECT_EQ(processor.currentDirtyState(), expected);
}

TEST_F(ProcessorPresetTest, ValuesReadBackThroughTheParameterTreeLeaveTheBaselineClean)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
    // A stored 0.3 reads back from the host range in its last bits only.
    processor.applyParamsMap({{"ampEnvSustain", 0.3f}, {"filterCutoff", 1234.567f}});
    // The baseline first takes all live values, so nothing else can differ. Two entries then get
    // the exact numbers that were sent in, while the live side holds what came back through the
    // host's 0..1 scale. The absorb step has to bring these pairs together before the exact
    // comparison below.
    processor.synthPresets.baseline.params = processor.currentSynthPresetLiveParams();
    processor.synthPresets.baseline.params["ampEnvSustain"] = 0.3f;
    processor.synthPresets.baseline.params["filterCutoff"] = 1234.567f;
    processor.absorbBaselineParamRoundingNoise();
    EXPECT_FALSE(processor.synthPresetDiffersFromBaseline());

    // A real difference stays one, and NaN is never taken for noise.
    processor.synthPresets.baseline.params["ampEnvSustain"] = 0.301f;
    processor.absorbBaselineParamRoundingNoise();
    EXPECT_TRUE(processor.synthPresetDiffersFromBaseline());
    // NaN compares unequal to everything, itself included, so a test written as "not further apart
    // than" and one written as "closer than" can treat it differently. It has to remain a
    // difference.
    processor.synthPresets.baseline.params["ampEnvSustain"] = std::numeric_limits<float>::quiet_NaN();
    processor.absorbBaselineParamRoundingNoise();
    EXPECT_TRUE(processor.synthPresetDiffersFromBaseline());
}

TEST_F(ProcessorPresetTest, APerformanceOfTheOtherSynthModeNeedsLoadModeOne)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
    ASSERT_FALSE(processor.engine.simplifiedMode);
    // A copy, as the baseline itself is what a wrongly accepted load would overwrite.
    const zavrin::PerformanceDoc baseline = processor.performances.baseline;
    const std::string markerBefore = markerText();
    const auto chordsBefore = processor.engine.chords;

    EXPECT_FALSE(processor.loadPerformance(PresetOwner::global, kSimplifiedPerformance, ModeLoad::keepSynthMode));
    EXPECT_FALSE(processor.engine.simplifiedMode);
    EXPECT_TRUE(processor.performances.baseline == baseline);
    EXPECT_EQ(markerText(), markerBefore);
    EXPECT_TRUE(processor.engine.chords == chordsBefore);
    // The id exists, but as a factory document. The owner is part of the lookup, so asking for it
    // among the user's documents fails just like an unknown id.
    EXPECT_FALSE(processor.loadPerformance(PresetOwner::user, kAdvancedPerformance, ModeLoad::followDocument));
    EXPECT_FALSE(processor.loadPerformance(PresetOwner::global, "no-such-performance", ModeLoad::followDocument));

    // Towards simplified: the selection is cleared, the macro knobs do not glide, the matrix is canonical.
    processor.modMatrixSelection = {2, 3};
    // Grit starts from 0, so if the load let it glide towards another value, the current value
    // would still lag behind the target in the check below.
    processor.applyParamsMap({{"macroGrit", 0.0f}});
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kSimplifiedPerformance, ModeLoad::followDocument));
    EXPECT_TRUE(processor.engine.simplifiedMode);
    EXPECT_TRUE(processor.engine.modMatrix.simplified);
    EXPECT_EQ(processor.modMatrixSelection.source, -1);
    EXPECT_EQ(processor.modMatrixSelection.destination, -1);
    for (const ParamID id : {ParamID::macroVoice, ParamID::macroFilter, ParamID::macroGrit, ParamID::macroSpace})
        EXPECT_EQ(processor.engine.params.currentValue(id), target(processor, id));
    // Counts the sources with an amount for each destination. Destinations 12, 14, 15, 16 and 17
    // may have one at most; all others, 13 included, must have none.
    for (int dest = 0; dest < zavrin::kModDestCount; ++dest)
    {
        int sources = 0;
        for (int source = 0; source < zavrin::kModSourceCount; ++source)
            sources += amount(processor, static_cast<ModSource>(source), static_cast<ModDest>(dest)) != 0.0f ? 1 : 0;
        const bool macroRow = dest >= 12 && dest <= 17 && dest != 13;
        EXPECT_LE(sources, macroRow ? 1 : 0) << dest;
    }
    // The limits above would also hold for an empty matrix, so one cell that this performance
    // brings along is checked to be there.
    EXPECT_NE(amount(processor, ModSource::joystick1y, ModDest::macroSpace), 0.0f);
    EXPECT_NE(markerText().find(kSimplifiedPerformance), std::string::npos);

    // And back to advanced.
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::followDocument));
    EXPECT_FALSE(processor.engine.simplifiedMode);
    EXPECT_FALSE(processor.engine.modMatrix.simplified);
}

TEST_F(ProcessorPresetTest, ASynthPresetOfTheOtherModeIsRefusedAndOneOfTheSameModeSetsOnlyItsBaseline)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
    const zavrin::SynthPresetDoc* simplified = nullptr;
    const zavrin::SynthPresetDoc* advanced = nullptr;
    for (const zavrin::SynthPresetDoc& doc : processor.synthPresets.store.globalDocs)
    {
        // Takes the first simplified preset and the first advanced one that is not loaded already.
        // Picking the current one would prove nothing, as its id would match the baseline even if
        // the load did nothing.
        if (doc.simplified && simplified == nullptr)
            simplified = &doc;
        if (!doc.simplified && doc.id != processor.synthPresets.baseline.id && advanced == nullptr)
            advanced = &doc;
    }
    ASSERT_TRUE(simplified != nullptr && advanced != nullptr);
    const zavrin::SynthPresetDoc before = processor.synthPresets.baseline;
    const auto liveBefore = processor.currentSynthPresetLiveParams();
    EXPECT_FALSE(processor.loadSynthPreset(PresetOwner::global, simplified->id));
    EXPECT_TRUE(processor.synthPresets.baseline == before);
    EXPECT_EQ(processor.currentSynthPresetLiveParams(), liveBefore);

    // advanced points into the store's own list. The id is copied so that neither the call nor the
    // check after it depends on that list staying as it is.
    const std::string advancedId = advanced->id;
    ASSERT_TRUE(processor.loadSynthPreset(PresetOwner::global, advancedId));
    EXPECT_EQ(processor.synthPresets.baseline.id, advancedId);
    zavrin::DirtyState expected;
    expected.performance = true; // the sound no longer is the performance's
    EXPECT_EQ(processor.currentDirtyState(), expected);
}

TEST_F(ProcessorPresetTest, ModulationCellsReplaceTheWholeMatrix)
{
    ZavrinAudioProcessor processor;
    // Two cells are put in first so that the opening case, an empty list, has something to clear.
    // Each later case likewise starts from the cells of the one before, and any cell left over
    // would show up in its result.
    processor.applyModMatrixCells({{"velocity", "filterCutoff", 0.5f}, {"lfo", "spreadMode", -0.25f}});
    struct Case
    {
        const char* name;
        std::vector<zavrin::ModMatrixCellDoc> cells;
        std::vector<zavrin::ModMatrixCellDoc> expected;
    };
    const Case cases[] = {
        {"empty clears every cell", {}, {}},
        {"a later cell for the same place wins",
         {{"lfo2", "fxSatMix", 0.2f}, {"lfo2", "fxSatMix", -0.6f}},
         {{"lfo2", "fxSatMix", -0.6f}}},
        {"unknown sources and destinations are skipped",
         {{"wheel", "filterCutoff", 0.5f}, {"velocity", "masterVolume", 0.5f}, {"aftertouch", "ampEnvDecay", 0.3f}},
         {{"aftertouch", "ampEnvDecay", 0.3f}}},
        {"amounts are limited", {{"velocity", "phraseGate", 3.0f}}, {{"velocity", "phraseGate", 1.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor.applyModMatrixCells(c.cells);
        EXPECT_EQ(processor.currentModMatrixCells(), c.expected);
        // Installed cells take effect at once.
        EXPECT_EQ(processor.engine.modMatrix.smoothed, processor.engine.modMatrix.amounts);
    }
}

TEST_F(ProcessorPresetTest, LiveContentIsReadUnderTheEngineLock)
{
    // MIDI changes parameter targets and cells on the audio thread under the engine lock; a reader must
    // see the state before or after such a change, never half of it.
    ZavrinAudioProcessor processor;
    struct Case
    {
        const char* name;
        // Returns true only if the reader saw the change made while the lock was held. A
        // captureless lambda converts to this plain function pointer.
        bool (*sawChange)(const ZavrinAudioProcessor&);
    };
    const Case cases[] = {
        {"cells", [](const ZavrinAudioProcessor& p) { return !p.currentModMatrixCells().empty(); }},
        {"parameters", [](const ZavrinAudioProcessor& p) { return p.currentSynthPresetLiveParams().at("ampEnvSustain") == 0.125f; }},
        {"unsaved changes", [](const ZavrinAudioProcessor& p) { return p.currentDirtyState().synthPreset; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case begins with a blank preset, a baseline equal to the live values and no
        // baseline cells, so that a true result cannot come from the change made in the case
        // before.
        processor.createBlankSynthPreset(false);
        processor.synthPresets.baseline.params = processor.currentSynthPresetLiveParams();
        processor.synthPresets.baseline.modMatrix.clear();
        processor.engineLock.lock();
        auto reading = std::async(std::launch::async, [&] { return c.sawChange(processor); });
        // A reader that takes the lock cannot finish while this thread holds it, so the wait has
        // to time out. One that read without the lock would normally be done well within 100 ms
        // and make waited false.
        const bool waited = reading.wait_for(100ms) == std::future_status::timeout;
        processor.engine.params.setTarget(ParamID::ampEnvSustain, 0.125f);
        processor.engine.modMatrix.setCell(ModSource::lfo, ModDest::filterCutoff, 0.5f);
        // The lock has to be released before reading.get(): the reader waits for the lock and get
        // waits for the reader, so the other order would hang. For the same reason no ASSERT may
        // leave the loop earlier, as the future from std::async waits for its thread when
        // destroyed.
        processor.engineLock.unlock();
        EXPECT_TRUE(waited);
        EXPECT_TRUE(reading.get());
    }
}

// ---- New documents -----------------------------------------------------------------------------------

TEST_F(ProcessorPresetTest, ANewPerformanceIsAnUntouchedBlankInEitherModeAndWithAnyChordSize)
{
    ZavrinAudioProcessor processor;
    for (const bool simplified : {false, true})
        for (const zavrin::PolyphonyCount size : {4, 5, 6})
        {
            SCOPED_TRACE(std::to_string(size) + (simplified ? " simplified" : " advanced"));
            // Does nothing when the processor is in that mode already, so the mode really changes
            // just once in these six rounds, at the first simplified one. The marker is read after
            // the switch because a switch may delete it.
            processor.switchSynthModeConvertingLiveContent(simplified);
            processor.polyphony = size;
            const std::string markerBefore = markerText();
            processor.createBlankPerformance();
            // The marker still names what was there before.
            EXPECT_EQ(markerText(), markerBefore);
            EXPECT_EQ(processor.engine.simplifiedMode, simplified);
            // Untouched and changed are separate answers: a new blank has never been saved, so all
            // four flags are up, while isPerformanceUntouchedBlank tells that nothing in it would
            // be lost.
            EXPECT_TRUE(processor.isPerformanceUntouchedBlank());
            const zavrin::DirtyState state = processor.currentDirtyState();
            EXPECT_TRUE(state.performance && state.synthPreset && state.chordBank && state.phraseBank);
            EXPECT_EQ(processor.performances.baseline.name, "New Performance");
            EXPECT_EQ(processor.synthPresets.baseline.name, "New Synth Preset");
            EXPECT_EQ(processor.synthPresets.baseline.simplified, simplified);
            EXPECT_EQ(processor.chordBanks.baseline.name, "New Chord Bank");
            EXPECT_EQ(processor.phraseBanks.baseline.name, "New Phrase Bank");
            EXPECT_TRUE(processor.engine.chordUndoHistory.empty());
        }
    // Three separate ways to stop being an untouched blank follow: a chord, a parameter and a
    // save. Each starts from a new blank, so that one cannot hide behind another.
    processor.createBlankPerformance();
    processor.setChord(0, zavrin::defaultChordBank()[0]);
    EXPECT_FALSE(processor.isPerformanceUntouchedBlank());
    processor.createBlankPerformance();
    processor.applyParamsMap({{"ampEnvSustain", 0.2f}});
    EXPECT_FALSE(processor.isPerformanceUntouchedBlank());
    processor.createBlankPerformance();
    ASSERT_TRUE(processor.savePerformance("Sketch", false, PresetSaveMode::saveAsNew));
    EXPECT_FALSE(processor.isPerformanceUntouchedBlank());
}

TEST_F(ProcessorPresetTest, EachNewDocumentSetsOnlyItsOwnFlag)
{
    ZavrinAudioProcessor processor;
    struct Case
    {
        const char* name;
        void (*create)(ZavrinAudioProcessor&);
        zavrin::DirtyState expected;
    };
    // The flags stand in the order performance, synth preset, chord bank, phrase bank. The
    // performance flag is up in each row, because replacing a child also changes the performance
    // that holds it.
    const Case cases[] = {
        {"chord bank", [](auto& p) { p.createBlankChordBank(); }, {true, false, true, false}},
        {"phrase bank", [](auto& p) { p.createBlankPhraseBank(); }, {true, false, false, true}},
        {"synth preset", [](auto& p) { p.createBlankSynthPreset(false); }, {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
        processor.setChord(3, zavrin::defaultChordBank()[1]);
        // The second load discards the chord edit, so the flags checked below come from create
        // alone.
        ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
        int released = 0;
        // Each hook sets its own bit, so a failure message shows which ones ran. The check accepts
        // any of them: it asks that held pads are released, not by which hook.
        processor.onReleaseAllHeldPads = [&released] { released |= 1; };
        processor.onReleaseHeldChordPads = [&released] { released |= 2; };
        processor.onReleaseHeldPhrasePads = [&released] { released |= 4; };
        c.create(processor);
        EXPECT_EQ(processor.currentDirtyState(), c.expected);
        EXPECT_NE(released, 0);
        // The hooks refer to released, which ends with this round of the loop. They have to be
        // taken off first, or a later release would write to a variable that is gone.
        processor.onReleaseAllHeldPads = nullptr;
        processor.onReleaseHeldChordPads = nullptr;
        processor.onReleaseHeldPhrasePads = nullptr;
    }
    // A blank chord bank holds empty pads and no undo history, and the flag clears once it is saved.
    processor.createBlankChordBank();
    EXPECT_TRUE(processor.engine.chordUndoHistory.empty());
    EXPECT_TRUE(processor.engine.chords == zavrin::blankChordBankDoc().chords);
    // replaceCurrent also works for a bank that has no file yet, as here with the new blank. It is
    // refused when the current bank is a factory one.
    ASSERT_TRUE(processor.saveChordBank("Empty Pads", false, PresetSaveMode::replaceCurrent));
    EXPECT_FALSE(processor.currentDirtyState().chordBank);
}

// ---- The start-up performance ------------------------------------------------------------------------

TEST_F(ProcessorPresetTest, StartUpFollowsAMarkerIntoTheOtherSynthMode)
{
    writeMarker(R"({"id": ")" + kSimplifiedPerformance + R"(", "owner": "global"})");
    // The constructor alone does the work: the processor is const, and no load is called before
    // the checks.
    const ZavrinAudioProcessor processor;
    EXPECT_TRUE(processor.engine.simplifiedMode);
    EXPECT_EQ(processor.performances.baseline.id, kSimplifiedPerformance);
    expectClean(processor);
}

TEST_F(ProcessorPresetTest, StartUpWithoutAUsableMarkerTakesTheNewestFactoryPerformanceOfTheMode)
{
    const std::string cases[] = {
        "",                                   // no marker at all
        R"([{"id": "campfire"}])",            // an array root
        R"({"id": 12, "owner": "global"})",   // a number id
        R"({"id": "gone", "owner": "global"})", // a performance that no longer exists
        R"({"id": "../../../etc/passwd"})",   // an id that would leave the folder is only a key
    };
    for (const std::string& text : cases)
    {
        SCOPED_TRACE(text);
        // The processor of the round before has written a valid marker. Left in place, it would
        // serve the first case and any other without text, so it is removed each time.
        fs::remove(marker());
        if (!text.empty())
            writeMarker(text);
        const ZavrinAudioProcessor processor;
        EXPECT_FALSE(processor.engine.simplifiedMode);
        ASSERT_FALSE(processor.performances.store.globalDocs.empty());
        std::string first;
        // Works out the expected id apart from the processor: the first entry of the factory list
        // that is not simplified. This holds only while the list has the newest performance first.
        for (const zavrin::PerformanceDoc& doc : processor.performances.store.globalDocs)
            if (!doc.synthPreset.data.simplified)
            {
                first = doc.id;
                break;
            }
        EXPECT_EQ(processor.performances.baseline.id, first);
        EXPECT_EQ(processor.performances.baseline.owner, PresetOwner::global);
        // The marker now names it.
        EXPECT_EQ(markerText(), "{\r\n  \"id\": \"" + first + "\",\r\n  \"owner\": \"global\"\r\n}");
        EXPECT_FALSE(processor.currentDirtyState().performance);
    }
}

// ---- Saves -------------------------------------------------------------------------------------------

TEST_F(ProcessorPresetTest, SavingANewBankThenReplacingItKeepsItsIdAndReportsOnlyTheCreation)
{
    ZavrinAudioProcessor processor;
    // After the processor, which installs its own recorder as it is built.
    FakeRecorder recorder;
    processor.setChord(2, zavrin::defaultChordBank()[2]);
    ASSERT_FALSE(processor.engine.chordUndoHistory.empty());

    // The spaces around the name are trimmed before it is stored, so "  My Changes " becomes "My
    // Changes".
    ASSERT_TRUE(processor.saveChordBank("  My Changes ", false, PresetSaveMode::saveAsNew));
    const zavrin::ChordBankDoc saved = processor.chordBanks.baseline;
    EXPECT_EQ(saved.name, "My Changes");
    EXPECT_EQ(saved.owner, PresetOwner::user);
    EXPECT_TRUE(saved.chords == processor.engine.chords);
    // Saving empties the chord undo history, which the ASSERT above showed to hold an entry, so
    // undo cannot go back past the saved state.
    EXPECT_TRUE(processor.engine.chordUndoHistory.empty());
    EXPECT_FALSE(processor.currentDirtyState().chordBank);
    EXPECT_EQ(presetFiles("user-chord-banks"), std::vector<std::string>{saved.id + ".zavrinpreset"});
    ASSERT_EQ(processor.chordBanks.store.userDocs.size(), 1u);

    processor.setChord(4, zavrin::defaultChordBank()[4]);
    ASSERT_TRUE(processor.saveChordBank("My Changes", false, PresetSaveMode::replaceCurrent));
    EXPECT_EQ(processor.chordBanks.baseline.id, saved.id);
    EXPECT_EQ(presetFiles("user-chord-banks"), std::vector<std::string>{saved.id + ".zavrinpreset"});
    zavrin::ChordBankDoc onDisk;
    // Reads the file again instead of trusting the baseline, as an in-place save that updated
    // memory alone would pass the checks above.
    ASSERT_TRUE(zavrin::fromJsonString(
        zavrin::test::readBytes(userPath("user-chord-banks") / (saved.id + ".zavrinpreset")), onDisk));
    EXPECT_TRUE(onDisk.chords[4] == zavrin::defaultChordBank()[4]);

    processor.setPhraseFromEditor(1, zavrin::blankPhraseBankDoc(6).phrases[1], true);
    ASSERT_TRUE(processor.savePhraseBank("Grooves", false, PresetSaveMode::saveAsNew));
    EXPECT_TRUE(processor.engine.phraseUndoHistory.empty());

    // Creations only: the chord bank once, the phrase bank once.
    const std::lock_guard lock(recorder.mutex);
    // Three saves succeeded, but the second replaced an existing bank, so it must be absent from
    // the list.
    EXPECT_EQ(recorder.calls, (std::vector<FakeRecorder::Call>{presetCreated(1), presetCreated(2)}));
}

TEST_F(ProcessorPresetTest, RefusedSavesLeaveTheBaselineAndTheFolderAsTheyWere)
{
    ZavrinAudioProcessor processor;
    // After the processor, which installs its own recorder as it is built.
    FakeRecorder recorder;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
    // The last case of the table depends on this: replaceCurrent is refused there because the
    // current bank is a factory one.
    ASSERT_EQ(processor.chordBanks.baseline.owner, PresetOwner::global);

    struct Case
    {
        const char* name;
        const char* bankName;
        bool shared;
        PresetSaveMode mode;
    };
    const Case cases[] = {
        {"empty name", "", false, PresetSaveMode::saveAsNew},
        {"only spaces", "   ", false, PresetSaveMode::saveAsNew},
        {"the modified mark", "Mine*", false, PresetSaveMode::saveAsNew},
        {"a factory bank's name", kFactoryChordBankName, false, PresetSaveMode::saveAsNew},
        {"shared with every user", "Mine", true, PresetSaveMode::saveAsNew},
        {"a factory bank in place", "Mine", false, PresetSaveMode::replaceCurrent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const zavrin::ChordBankDoc before = processor.chordBanks.baseline;
        EXPECT_FALSE(processor.saveChordBank(c.bankName, c.shared, c.mode));
        EXPECT_TRUE(processor.chordBanks.baseline == before);
        EXPECT_TRUE(presetFiles("user-chord-banks").empty());
    }

    // A folder where the replaced document's file would go.
    ASSERT_TRUE(processor.saveChordBank("Mine", false, PresetSaveMode::saveAsNew));
    const std::string mine = processor.chordBanks.baseline.id;
    const fs::path file = userPath("user-chord-banks") / (mine + ".zavrinpreset");
    fs::remove(file);
    // A directory under the file's own name makes the write fail after the name and owner have
    // been accepted, so this reaches a later stage than the table above.
    fs::create_directory(file);
    const zavrin::ChordBankDoc before = processor.chordBanks.baseline;
    EXPECT_FALSE(processor.saveChordBank("Mine", false, PresetSaveMode::replaceCurrent));
    EXPECT_TRUE(processor.chordBanks.baseline == before);
    EXPECT_TRUE(fs::is_directory(file));

    // A synth preset saved in place from the other synth mode is refused.
    ASSERT_TRUE(processor.saveSynthPreset("Warm", false, PresetSaveMode::saveAsNew));
    // Warm was saved as an advanced preset. The switch changes the live content to simplified, so
    // saving in place would put content of the other mode under the same id.
    processor.switchSynthModeConvertingLiveContent(true);
    const zavrin::SynthPresetDoc synthBefore = processor.synthPresets.baseline;
    EXPECT_FALSE(processor.saveSynthPreset("Warm", false, PresetSaveMode::replaceCurrent));
    EXPECT_TRUE(processor.synthPresets.baseline == synthBefore);

    const std::lock_guard lock(recorder.mutex);
    // Of ten save attempts just two succeeded, the chord bank Mine and the synth preset Warm. The
    // eight refused ones must report nothing.
    EXPECT_EQ(recorder.calls, (std::vector<FakeRecorder::Call>{presetCreated(1), presetCreated(3)}));
}

TEST_F(ProcessorPresetTest, SavingAPerformanceWritesTheMarkerAndKeepsTheChildBaselines)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
    const zavrin::ChordBankDoc chordBaseline = processor.chordBanks.baseline;
    processor.setChord(1, zavrin::defaultChordBank()[9]);

    ASSERT_TRUE(processor.savePerformance("Campfire Variation", false, PresetSaveMode::saveAsNew));
    const zavrin::PerformanceDoc saved = processor.performances.baseline;
    EXPECT_EQ(saved.owner, PresetOwner::user);
    // The performance stores the edited chords itself, marks them as changed and keeps the id of
    // the bank they came from. The bank's baseline stays as it was, so the edit still counts as
    // unsaved there.
    EXPECT_TRUE(saved.chordBank.dirty);
    EXPECT_EQ(saved.chordBank.sourceId, std::optional<std::string>(chordBaseline.id));
    EXPECT_TRUE(processor.chordBanks.baseline == chordBaseline);
    EXPECT_EQ(markerText(), "{\r\n  \"id\": \"" + saved.id + "\",\r\n  \"owner\": \"user\"\r\n}");
    EXPECT_FALSE(processor.currentDirtyState().performance);

    // It loads back as it was saved.
    processor.createBlankPerformance();
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::user, saved.id, ModeLoad::keepSynthMode));
    EXPECT_TRUE(processor.engine.chord(1) == zavrin::defaultChordBank()[9]);
    EXPECT_FALSE(processor.currentDirtyState().performance);
}

TEST_F(ProcessorPresetTest, APerformanceWhoseSynthPresetIsGoneLoadsWithTheSynthAndPerformanceChanged)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kAdvancedPerformance, ModeLoad::keepSynthMode));
    ASSERT_TRUE(processor.saveSynthPreset("Short Lived", false, PresetSaveMode::saveAsNew));
    const std::string synthId = processor.synthPresets.baseline.id;
    ASSERT_TRUE(processor.savePerformance("Uses Short Lived", false, PresetSaveMode::saveAsNew));
    const std::string performanceId = processor.performances.baseline.id;
    ASSERT_EQ(processor.performances.baseline.synthPreset.sourceId, std::optional<std::string>(synthId));

    ASSERT_TRUE(fs::remove(userPath("user-synth-presets") / (synthId + ".zavrinpreset")));
    {
        // rescanUnlocked takes no lock itself, so the caller has to hold the guard around it. The
        // inner block ends the guard before the performance is loaded.
        const zavrin::ui::PresetStore<zavrin::SynthPresetDoc>::WriteGuard guard(processor.synthPresets.store);
        processor.synthPresets.store.rescanUnlocked();
    }
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::user, performanceId, ModeLoad::keepSynthMode));
    // With its source gone, the synth preset's baseline is an empty document. The live sound
    // differs from that, which raises the synth flag and with it the performance flag.
    EXPECT_TRUE(processor.synthPresets.baseline.name.empty());
    EXPECT_TRUE(processor.synthPresets.baseline.params.empty());
    zavrin::DirtyState expected;
    expected.performance = true;
    expected.synthPreset = true;
    EXPECT_EQ(processor.currentDirtyState(), expected);
}

TEST_F(ProcessorPresetTest, AReadOnlyFolderFailsTheSaveWithTheBaselineUnchanged)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.saveChordBank("Kept", false, PresetSaveMode::saveAsNew));
    const zavrin::ChordBankDoc saved = processor.chordBanks.baseline;
    const fs::path folder = userPath("user-chord-banks");
    const fs::path file = folder / (saved.id + ".zavrinpreset");
    const std::string before = zavrin::test::readBytes(file);
    processor.setChord(6, zavrin::defaultChordBank()[6]);

    // Hands over each folder from the bank folder upwards, stopping before configHome, which
    // follows on its own. The loop needs the bank folder to lie below configHome: the parent of
    // the root is the root again, so it would not end otherwise.
    for (fs::path path = folder; path != configHome.getFullPathName().toStdString(); path = path.parent_path())
        zavrin::test::giveToUnprivilegedUser(path);
    zavrin::test::giveToUnprivilegedUser(configHome.getFullPathName().toStdString());
    zavrin::test::giveToUnprivilegedUser(file);
    zavrin::test::giveToUnprivilegedUser(processor.chordBanks.store.lockFile());
    // Without the write permission no entry can be created, renamed or removed in the folder,
    // while the files in it can still be opened. This is why ownership is handed over first:
    // permission bits do not hold back root.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    // The steps report by number: 1 and 3 mean that a save went through, 2 that the baseline
    // changed, and 0 that all went as expected.
    const int failed = zavrin::test::runWithoutRootPrivileges([&] {
        if (processor.saveChordBank("Kept", false, PresetSaveMode::replaceCurrent))
            return 1;
        if (!(processor.chordBanks.baseline == saved))
            return 2;
        if (processor.saveChordBank("Another", false, PresetSaveMode::saveAsNew))
            return 3;
        return 0;
    });
    // The permission is given back before the checks, because files in a folder without it could
    // not be deleted afterwards.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(zavrin::test::readBytes(file), before);
    // One file means that the refused save of Another left no preset file behind.
    EXPECT_EQ(presetFiles("user-chord-banks").size(), 1u);
}

// ---- The synth-mode switch ---------------------------------------------------------------------------

TEST_F(ProcessorPresetTest, TowardsSimplifiedTheMacrosResetAndEachMacroRowKeepsOneSource)
{
    ZavrinAudioProcessor processor;
    ASSERT_FALSE(processor.engine.simplifiedMode);
    processor.applyParamsMap({{"macroGrit", 0.9f}, {"macroFilter", 0.1f}, {"ampEnvSustain", 0.42f}});
    // For macroSpace the sign does not count: -0.7 outweighs 0.5, so aftertouch stays. For
    // macroGrit 0.4 and -0.4 are equally large, and velocity stays. The last two cells go
    // altogether, since neither destination keeps a source in simplified mode.
    processor.applyModMatrixCells({{"velocity", "macroGrit", 0.4f},
                                   {"lfo", "macroGrit", -0.4f},
                                   {"aftertouch", "macroSpace", -0.7f},
                                   {"lfo2", "macroSpace", 0.5f},
                                   {"velocity", "filterCutoff", 0.8f},
                                   {"lfo", "macroFilterShape", 0.3f}});
    processor.modMatrixSelection = {1, 1};

    // The same mode changes nothing, not even the marker.
    const std::string markerBefore = markerText();
    const auto cellsBefore = processor.currentModMatrixCells();
    processor.switchSynthModeConvertingLiveContent(false);
    EXPECT_EQ(processor.currentModMatrixCells(), cellsBefore);
    EXPECT_EQ(markerText(), markerBefore);

    processor.switchSynthModeConvertingLiveContent(true);
    EXPECT_TRUE(processor.engine.simplifiedMode);
    EXPECT_TRUE(processor.engine.modMatrix.simplified);
    EXPECT_EQ(processor.modMatrixSelection.source, -1);
    const std::vector<zavrin::ModMatrixCellDoc> expected{{"velocity", "macroGrit", 0.4f},
                                                         {"aftertouch", "macroSpace", -0.7f}};
    EXPECT_EQ(processor.currentModMatrixCells(), expected);
    EXPECT_EQ(target(processor, ParamID::macroGrit), 0.0f);
    // The resting value is not the same for each macro: grit goes from 0.9 to 0, but filter from
    // 0.1 to 0.5. Other parameters keep their values; the small tolerance for ampEnvSustain allows
    // for the trip through the host's scale.
    EXPECT_EQ(target(processor, ParamID::macroFilter), 0.5f);
    EXPECT_EQ(processor.engine.params.currentValue(ParamID::macroGrit), 0.0f);
    EXPECT_NEAR(target(processor, ParamID::ampEnvSustain), 0.42f, 1e-6f);
}

TEST_F(ProcessorPresetTest, TowardsAdvancedTheMacroSoundIsWrittenOutAndMacroCellsRemoved)
{
    ZavrinAudioProcessor processor;
    processor.switchSynthModeConvertingLiveContent(true);
    // Resonance 0.8 and mode 2 are set as leftovers that must not survive: with the macro filter
    // off, the switch has to overwrite both with 0 instead of letting them become audible.
    processor.applyParamsMap({{"macroFilterEnable", 0.0f}, {"filterResonance", 0.8f}, {"filterMode", 2.0f}});
    processor.applyModMatrixCells({{"lfo", "macroFilter", 0.5f}, {"velocity", "macroSpace", 0.25f},
                                   {"joystick1x", "fxDelayMix", 0.6f}});

    processor.switchSynthModeConvertingLiveContent(false);
    EXPECT_FALSE(processor.engine.simplifiedMode);
    EXPECT_FALSE(processor.engine.modMatrix.simplified);
    EXPECT_EQ(processor.currentModMatrixCells(),
              (std::vector<zavrin::ModMatrixCellDoc>{{"joystick1x", "fxDelayMix", 0.6f}}));
    // The simplified filter was off: the advanced one is a wide-open low-pass.
    EXPECT_EQ(target(processor, ParamID::filterMode), 0.0f);
    EXPECT_EQ(target(processor, ParamID::filterCutoff), zavrin::paramSchemaFor(ParamID::filterCutoff)->maxValue);
    EXPECT_EQ(target(processor, ParamID::filterResonance), 0.0f);
    EXPECT_EQ(target(processor, ParamID::filterStructure), 0.0f);
}

TEST_F(ProcessorPresetTest, TheSwitchDeletesAMarkerOfTheModeLeftBehind)
{
    ZavrinAudioProcessor processor;
    ASSERT_TRUE(processor.loadPerformance(PresetOwner::global, kSimplifiedPerformance, ModeLoad::followDocument));
    ASSERT_TRUE(fs::exists(marker()));
    processor.switchSynthModeConvertingLiveContent(false);
    EXPECT_FALSE(fs::exists(marker()));
    // Switching back does not bring the marker back; a switch may delete one but does not write
    // one.
    processor.switchSynthModeConvertingLiveContent(true);
    EXPECT_FALSE(fs::exists(marker()));

    // A marker of the new mode stays; one naming a performance that no longer exists goes.
    writeMarker(R"({"id": ")" + kAdvancedPerformance + R"(", "owner": "global"})");
    // The processor is in simplified mode here and the marker names an advanced performance, so it
    // fits the mode being entered and is kept.
    processor.switchSynthModeConvertingLiveContent(false);
    EXPECT_TRUE(fs::exists(marker()));
    writeMarker(R"({"id": "gone"})");
    processor.switchSynthModeConvertingLiveContent(true);
    EXPECT_FALSE(fs::exists(marker()));
}

} // namespace
