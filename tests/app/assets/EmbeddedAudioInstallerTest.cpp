// The two-step installation a processor runs at each preparation: decode without the engine lock,
// place under it, and never decode again what is in place or cannot be had.

#include "app/assets/EngineAudioInstall.h"
#include "engine/engine/Engine.h"
#include "engine/effects/ReverbSpring.h"
#include "engine/voices/PercussionLibrary.h"
#include "resources/ZavrinImpulsesData.h"
#include "resources/ZavrinSamplesData.h"
#include "resources/ZavrinWavetablesData.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

using namespace zavrin;

namespace
{

// The program's own resources, with some names taken away, counting every name asked for. The
// decoders run on several threads, so the record is locked.
struct ResourceRecord
{
    // Guards both containers below. Code that touches hidden directly, as the tests do, has to
    // take it too.
    std::mutex lock;
    // Counts run on for the whole process, across tests, so a test compares two readings and does
    // not expect an absolute number.
    std::map<std::string, int> asked;
    // Holds full resource names, ending included, because that is the form in which the lookups
    // receive them.
    std::set<std::string> hidden;

    // True when the name is to be found.
    bool ask(const char* name)
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Counted before the hidden check, so a lookup that fails leaves a trace as well; the
        // tests for repeated asking rest on this.
        ++asked[name];
        return hidden.count(name) == 0;
    }
    int timesAsked(const std::string& name)
    {
        const std::lock_guard<std::mutex> hold(lock);
        // A find instead of the index operator, so that reading a count does not add an entry for
        // the name.
        const auto found = asked.find(name);
        return found != asked.end() ? found->second : 0;
    }
};

// The lookups are plain function pointers without room for a context, so they reach the record
// through this one static object.
ResourceRecord& record()
{
    static ResourceRecord r;
    return r;
}

const char* recordingsWithGaps(const char* name, int& size)
{
    return record().ask(name) ? ZavrinSamplesData::getNamedResource(name, size) : nullptr;
}
const char* wavetablesWithGaps(const char* name, int& size)
{
    return record().ask(name) ? ZavrinWavetablesData::getNamedResource(name, size) : nullptr;
}
const char* impulsesWithGaps(const char* name, int& size)
{
    return record().ask(name) ? ZavrinImpulsesData::getNamedResource(name, size) : nullptr;
}

// The order matters: recordings, wavetables, impulses. The three pointers have the same type, so
// the compiler would not notice an exchange.
constexpr EmbeddedAudioSources kRecordedSources{&recordingsWithGaps, &wavetablesWithGaps, &impulsesWithGaps};

// Preparation is what gives the banks their slots, so an engine from here is ready to receive
// material but still holds none.
std::unique_ptr<Engine> preparedEngine()
{
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(48000.0, 512);
    return engine;
}

// One round as a processor runs it. The order is needed because installDecoded places just what
// decodePending has left ready. No lock is taken, as the tests call both steps from one thread.
EmbeddedAudioInstallResult installOnce(EmbeddedAudioInstaller& installer, Engine& engine)
{
    installer.decodePending(engine);
    return installer.installDecoded(engine);
}

// The first sampled instrument of voice 2, whose first zone the tests take away.
const VoiceLibraryEntry& firstVoice2Instrument()
{
    // More than one zone is required because the test also checks that the slot after the missing
    // one is filled.
    for (const VoiceLibraryEntry& entry : voice2Library())
        if (entry.kind == VoiceSourceKind::Sampled && entry.instrument != nullptr && entry.instrument->zoneCount > 1)
            return entry;
    throw std::logic_error("voice 2 has no sampled instrument");
}

int filledRecordingSlots(const SampleBank& bank)
{
    int filled = 0;
    for (int slot = 0; slot < bank.slotCount(); ++slot)
        filled += bank.recording(slot) != nullptr ? 1 : 0;
    return filled;
}

int filledTableSlots(const WavetableBank& bank)
{
    int filled = 0;
    for (int slot = 0; slot < bank.slotCount(); ++slot)
        filled += bank.table(slot) != nullptr ? 1 : 0;
    return filled;
}

// The number of slots a complete round attempts. Library entries below index 4 own no table slot,
// which is why 4 is taken off each multisample base: entry 4 is table slot 0, entry 5 is slot 1.
// The spring response is not a slot and is left out.
int totalSlots()
{
    return (voice1MultisampleBase() - 4) + (voice2MultisampleBase() - 4) + voice1SampleSlotCount() +
           voice2SampleSlotCount() + percussionSampleSlotCount();
}

} // namespace

TEST(EmbeddedAudioInstaller, FillsEverySlotOnceAndAfterwardsDecodesNothing)
{
    auto engine = preparedEngine();
    EmbeddedAudioInstaller installer;
    const EmbeddedAudioInstallResult first = installOnce(installer, *engine);
    EXPECT_TRUE(installer.complete());
    EXPECT_TRUE(first.failures.empty());
    EXPECT_EQ(installer.slotsAttempted(), totalSlots());
    EXPECT_TRUE(first.springImpulseInstalled);
    EXPECT_EQ(filledRecordingSlots(engine->voice2Samples), engine->voice2Samples.slotCount());
    EXPECT_EQ(filledRecordingSlots(engine->percussionSamples), engine->percussionSamples.slotCount());
    EXPECT_EQ(filledTableSlots(engine->voice1Wavetables), engine->voice1Wavetables.slotCount());

    // Preparing again for another rate keeps the material; the next round finds nothing to do.
    const auto* piano = engine->voice2Samples.recording(0).get();
    engine->prepare(44100.0, 256);
    // The installer's counters are running totals, so equal values before and after the second
    // round mean that it decoded nothing.
    const int decodedBefore = installer.piecesDecoded();
    const EmbeddedAudioInstallResult second = installOnce(installer, *engine);
    EXPECT_EQ(installer.slotsAttempted(), totalSlots());
    EXPECT_EQ(installer.piecesDecoded(), decodedBefore);
    // Installed speaks of this round, present of the engine's state: the second round places no
    // response, yet the first one is still there.
    EXPECT_FALSE(second.springImpulseInstalled);
    EXPECT_TRUE(second.springImpulsePresent);
    EXPECT_TRUE(installer.complete());
    // Comparing addresses shows that the same object stayed in its slot, where comparing samples
    // would also accept a fresh copy.
    EXPECT_EQ(engine->voice2Samples.recording(0).get(), piano);
}

TEST(EmbeddedAudioInstaller, AMissingResourceLeavesOnlyItsSlotSilentOnceLoggedAndNeverAskedForAgain)
{
    const VoiceLibraryEntry& instrument = firstVoice2Instrument();
    const std::string missingRecording = instrument.instrument->zones[0].sampleName;
    const std::string missingTable = voice1Library()[4].assetName;
    {
        // The lock is held just for the assignment and released at the end of the block, before
        // the decoders start asking.
        const std::lock_guard<std::mutex> hold(record().lock);
        // The recording must vanish under both endings, because the decoder turns to the wave name
        // when the FLAC is absent. Tables are looked up as wave alone.
        record().hidden = {missingRecording + "_flac", missingRecording + "_wav", missingTable + "_wav"};
    }

    auto engine = preparedEngine();
    EmbeddedAudioInstaller installer(kRecordedSources);
    const EmbeddedAudioInstallResult first = installOnce(installer, *engine);
    // A slot that was given up keeps the installer incomplete for good; the last line of this test
    // checks that this still holds after two more rounds.
    EXPECT_FALSE(installer.complete());
    EXPECT_EQ(installer.slotsGivenUp(), 2);
    EXPECT_EQ(first.recordingsFailed, 1);
    EXPECT_EQ(first.wavetablesFailed, 1);

    // Only those two slots stay empty.
    EXPECT_EQ(engine->voice2Samples.recording(instrument.firstSampleSlot), nullptr);
    // The next zone of the same instrument is there, so one gap does not cost the whole
    // instrument.
    EXPECT_NE(engine->voice2Samples.recording(instrument.firstSampleSlot + 1), nullptr);
    EXPECT_EQ(filledRecordingSlots(engine->voice2Samples), engine->voice2Samples.slotCount() - 1);
    // The table taken away belongs to library entry 4, which is the first table slot.
    EXPECT_EQ(engine->voice1Wavetables.table(0), nullptr);
    EXPECT_EQ(filledTableSlots(engine->voice1Wavetables), engine->voice1Wavetables.slotCount() - 1);
    EXPECT_EQ(filledRecordingSlots(engine->percussionSamples), engine->percussionSamples.slotCount());

    // One line for each, naming the slot and the resource.
    ASSERT_EQ(first.failures.size(), 2u);
    // Counting matching lines, not indexing them, leaves the order of the two messages open.
    int namedRecording = 0;
    int namedTable = 0;
    for (const std::string& line : first.failures)
    {
        namedRecording += line.find("voice 2 recording slot " + std::to_string(instrument.firstSampleSlot)) !=
                                      std::string::npos &&
                                  line.find(missingRecording) != std::string::npos &&
                                  line.find("is missing") != std::string::npos
                              ? 1
                              : 0;
        namedTable += line.find("voice 1 wavetable slot 0") != std::string::npos &&
                              line.find(missingTable) != std::string::npos
                          ? 1
                          : 0;
    }
    EXPECT_EQ(namedRecording, 1);
    EXPECT_EQ(namedTable, 1);

    // The next preparations neither decode nor look for anything again, and say nothing again.
    const int askedForRecording = record().timesAsked(missingRecording + "_flac");
    const int askedForTable = record().timesAsked(missingTable + "_wav");
    // Without this the later comparisons could pass as 0 equals 0, with the lookups not reaching
    // the record at all.
    EXPECT_GT(askedForRecording, 0);
    const int attempted = installer.slotsAttempted();
    for (int round = 0; round < 2; ++round)
    {
        engine->prepare(round == 0 ? 44100.0 : 96000.0, 512);
        const EmbeddedAudioInstallResult again = installOnce(installer, *engine);
        EXPECT_TRUE(again.failures.empty());
    }
    EXPECT_EQ(installer.slotsAttempted(), attempted);
    EXPECT_EQ(record().timesAsked(missingRecording + "_flac"), askedForRecording);
    EXPECT_EQ(record().timesAsked(missingTable + "_wav"), askedForTable);
    EXPECT_FALSE(installer.complete());
}

TEST(EmbeddedAudioInstaller, AMissingSpringResponseSilencesOnlyTheSpringAndDoesNotCount)
{
    {
        const std::lock_guard<std::mutex> hold(record().lock);
        // The assignment replaces the whole set, so names hidden by another test are visible again
        // here.
        record().hidden = {"Spring_verb_wav"};
    }
    auto engine = preparedEngine();
    EmbeddedAudioInstaller installer(kRecordedSources);
    const EmbeddedAudioInstallResult first = installOnce(installer, *engine);
    // Complete speaks of slots alone, so it is true although the spring has no response.
    EXPECT_TRUE(installer.complete());
    EXPECT_FALSE(first.springImpulsePresent);
    ASSERT_EQ(first.failures.size(), 1u);
    EXPECT_NE(first.failures[0].find("Spring_verb_wav"), std::string::npos);

    // Read after the first round, so that the second one must not add to it.
    const int asked = record().timesAsked("Spring_verb_wav");
    const EmbeddedAudioInstallResult second = installOnce(installer, *engine);
    EXPECT_TRUE(second.failures.empty());
    EXPECT_EQ(record().timesAsked("Spring_verb_wav"), asked);
}

TEST(EmbeddedAudioInstaller, SlotsOfBanksThatWereNotSizedAreTriedAgainAtTheNextPreparation)
{
    // An engine that was never prepared has no slots: nothing lands, one line says why, and once the
    // engine is prepared the next round fills everything.
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    EmbeddedAudioInstaller installer;
    const EmbeddedAudioInstallResult unsized = installOnce(installer, *engine);
    EXPECT_FALSE(installer.complete());
    // Unsized banks are a passing state: no slot is given up, which is what lets the next round
    // try them again.
    EXPECT_EQ(installer.slotsGivenUp(), 0);
    // A single line for the whole round, not one for each slot that could not be filled.
    ASSERT_EQ(unsized.failures.size(), 1u);
    EXPECT_NE(unsized.failures[0].find("not sized"), std::string::npos);

    engine->prepare(48000.0, 512);
    const EmbeddedAudioInstallResult sized = installOnce(installer, *engine);
    EXPECT_TRUE(installer.complete());
    EXPECT_TRUE(sized.failures.empty());
    EXPECT_EQ(filledRecordingSlots(engine->voice1Samples), engine->voice1Samples.slotCount());
}

TEST(EmbeddedAudioInstaller, PlacingWithoutDecodingFirstChangesNothing)
{
    auto engine = preparedEngine();
    EmbeddedAudioInstaller installer;
    // With decodePending left out there is nothing to place; the call reports zero and leaves the
    // installer open for a proper round.
    const EmbeddedAudioInstallResult result = installer.installDecoded(*engine);
    EXPECT_EQ(result.recordingsInstalled, 0);
    EXPECT_EQ(filledRecordingSlots(engine->voice2Samples), 0);
    EXPECT_FALSE(installer.complete());
}
