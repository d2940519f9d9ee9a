/*
 * Exercises questions put to the engine outside audio rendering: how long a percussion hit lasts
 * for a given decay, which recordings the current settings use, and whether percussion is active.
 * Each test builds its own rig and looks sounds up by token, so it does not depend on their
 * positions in the libraries. Sampled sounds are tied to the banks by a first slot plus a zone
 * number, and tests that need recordings install them under that numbering before querying.
 * Parameters and the simplified mode flag are likewise set before the query whose answer depends
 * on them.
 */
#include "EngineRig.h"

#include "engine/core/ParamRegistry.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zavrin
{
namespace
{

using test::EngineRig;

TEST(EngineQueries, DecayEndOfSynthesisedPercussion)
{
    EngineRig rig;
    const Engine& engine = rig.engine;
    const int click = percussionIndexForToken("click");
    const int white = percussionIndexForToken("white_noise");
    // A negative index would get the zero answer for unknown sounds, so the test stops here
    // instead of failing later with misleading lengths.
    ASSERT_GE(click, 0);
    ASSERT_GE(white, 0);

    // Decay 1 keeps all 2880 samples of the click at 48 kHz, 2880 / 48000 = 0.06 s.
    EXPECT_FLOAT_EQ(engine.percussionDecayEndSeconds(click, 1.0f), 0.06f); // the whole click
    EXPECT_FLOAT_EQ(engine.percussionDecayEndSeconds(click, 0.0f), 0.03f); // just the 30 ms fade
    EXPECT_FLOAT_EQ(engine.percussionDecayEndSeconds(white, 1.0f), 0.15f);
    // 7200 samples at decay 0.5: the fade (1440) plus 0.35/0.85 of the remaining 5760, truncated.
    EXPECT_FLOAT_EQ(engine.percussionDecayEndSeconds(white, 0.5f), 3811.0f / 48000.0f);
    EXPECT_EQ(engine.percussionDecayEndSeconds(percussionIndexForToken("none"), 1.0f), 0.0f);
}

TEST(EngineQueries, DecayEndOfUnknownSoundsIsZero)
{
    EngineRig rig;
    const int size = static_cast<int>(percussionLibrary().size());
    // These are the index just below the range, the first one past its end, and one further out.
    for (int sound : {-1, size, size + 5})
    {
        SCOPED_TRACE(sound);
        EXPECT_EQ(rig.engine.percussionDecayEndSeconds(sound, 1.0f), 0.0f);
    }
}

TEST(EngineQueries, DecayEndOfSampledPercussionReadsItsLoudestInstalledTake)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    const int stone = percussionIndexForToken("stone");
    ASSERT_GE(stone, 0);
    const PercussionLibraryEntry& entry = percussionLibrary()[static_cast<std::size_t>(stone)];
    // The loops below read the zones through this pointer, so a sound without an instrument must
    // end the test here.
    ASSERT_NE(entry.instrument, nullptr);

    // Nothing installed yet: no length to speak of.
    EXPECT_EQ(engine.percussionDecayEndSeconds(stone, 1.0f), 0.0f);

    // The strict comparison keeps the lowest zone when gains tie. The expected length below rests
    // on that choice, because the takes differ in length.
    int loudest = 0;
    for (int zone = 1; zone < entry.instrument->zoneCount; ++zone)
        if (entry.instrument->zones[zone].gain > entry.instrument->zones[loudest].gain)
            loudest = zone;
    // Every take a different length at 44.1 kHz, each a click followed by silence.
    for (int zone = 0; zone < entry.instrument->zoneCount; ++zone)
    {
        // Zone 0 gets 4410 samples, or 0.1 s at 44.1 kHz, and zone 2 gets 13230, or 0.3 s. The
        // length therefore reveals which take was read.
        std::vector<float> take(static_cast<std::size_t>(4410 * (zone + 1)), 0.0f);
        take[0] = 0.5f;
        ASSERT_TRUE(engine.percussionSamples.installSample(
            entry.firstSampleSlot + zone, take.data(), static_cast<int>(take.size()), 44100.0f, 1.0f, 0.0f));
    }
    // At full decay the take's whole length counts, including its silence, and is converted at the
    // take's own 44.1 kHz rate.
    EXPECT_FLOAT_EQ(engine.percussionDecayEndSeconds(stone, 1.0f), 0.1f * static_cast<float>(loudest + 1));
    const float shortest = engine.percussionDecayEndSeconds(stone, 0.0f);
    // The shortest decay still leaves some sound, and raising the decay must not shorten it. Only
    // these bounds are checked, not exact lengths.
    EXPECT_GT(shortest, 0.0f);
    EXPECT_LE(shortest, engine.percussionDecayEndSeconds(stone, 0.5f));
}

// A recording of its own in every slot of the three banks, so that each slot can be told apart.
void fillEveryRecordingSlot(Engine& engine)
{
    // The content is the same in every slot; the recordings are told apart by address, not by
    // their samples.
    const std::vector<float> samples(64, 0.25f);
    for (SampleBank* bank : {&engine.voice1Samples, &engine.voice2Samples, &engine.percussionSamples})
        for (int slot = 0; slot < bank->slotCount(); ++slot)
            ASSERT_TRUE(bank->installSample(slot, samples.data(), static_cast<int>(samples.size()), 48000.0f,
                                            1.0f, 0.0f));
}

// The recordings of an instrument's zones as the bank holds them, from its first slot on.
void appendZones(const SampleBank& bank, const SampleInstrument* instrument, int firstSlot,
                 std::vector<const SampleRecording*>& out)
{
    // An entry without an instrument has no recordings, so it adds nothing to the expected list.
    if (instrument == nullptr)
        return;
    // Zone n sits in slot firstSlot + n. The raw pointers serve only as identities to compare.
    for (int zone = 0; zone < instrument->zoneCount; ++zone)
        out.push_back(bank.recording(firstSlot + zone).get());
}

TEST(EngineQueries, ChosenRecordingsAreTheZonesOfTheVoicesAndThePercussionThatTheSettingsChoose)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    fillEveryRecordingSlot(engine);
    const auto& voice2 = voice2Library();
    const auto& percussion = percussionLibrary();
    const int rhodes = voice2IndexForToken("mark_ii_rhodes");
    const int stone = percussionIndexForToken("stone");
    ASSERT_GE(rhodes, 0);
    ASSERT_GE(stone, 0);

    // In simplified mode the macros choose; their voice position must pick another sampled voice.
    rig.set(ParamID::macroVoice, 1.0f);
    rig.set(ParamID::macroPercussion, 0.5f);
    // Simplified mode is on just long enough to learn what the macros pick. The cases below set
    // the flag themselves.
    engine.simplifiedMode = true;
    const SimplifiedMacroTargets macro = engine.resolveCurrentSimplifiedMacros();
    engine.simplifiedMode = false;
    // If the macros picked the same sounds as the manual settings, the last case would pass even
    // with the mode ignored.
    ASSERT_NE(macro.voice2Shape, rhodes);
    ASSERT_EQ(voice2[static_cast<std::size_t>(macro.voice2Shape)].kind, VoiceSourceKind::Sampled);
    // The sound is used as an index two lines further down, so it must not be negative.
    ASSERT_GE(macro.percSound, 0);
    ASSERT_NE(macro.percSound, stone);
    ASSERT_TRUE(percussion[static_cast<std::size_t>(macro.percSound)].sampled);

    struct Case
    {
        const char* name;
        bool simplified;
        int voice2Shape;
        int percSound;
        int expectedVoice2; // -1: no voice 2 recordings
        int expectedPercussion;
    };
    // The last row keeps the manual settings of the first and changes only the mode, so any
    // difference in the result comes from the macros. The macro parameters stay set throughout, so
    // the first two rows also show that they have no effect outside simplified mode.
    const Case cases[] = {
        {"sampled voice and percussion", false, rhodes, stone, rhodes, stone},
        {"an oscillator and a synthesised hit", false, voice2IndexForToken("saw"),
         percussionIndexForToken("click"), -1, -1},
        {"the macros' choice", true, rhodes, stone, macro.voice2Shape, macro.percSound},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        engine.simplifiedMode = c.simplified;
        rig.set(ParamID::voice2Shape, static_cast<float>(c.voice2Shape));
        rig.set(ParamID::percSound, static_cast<float>(c.percSound));
        std::vector<const SampleRecording*> expected;
        if (c.expectedVoice2 >= 0)
        {
            const VoiceLibraryEntry& entry = voice2[static_cast<std::size_t>(c.expectedVoice2)];
            appendZones(engine.voice2Samples, entry.instrument, entry.firstSampleSlot, expected);
        }
        if (c.expectedPercussion >= 0)
        {
            const PercussionLibraryEntry& entry = percussion[static_cast<std::size_t>(c.expectedPercussion)];
            appendZones(engine.percussionSamples, entry.instrument, entry.firstSampleSlot, expected);
        }

        // Shared pointers keep the chosen recordings alive while their addresses are compared.
        std::vector<std::shared_ptr<const SampleRecording>> chosen;
        engine.appendChosenRecordings(chosen);
        std::vector<const SampleRecording*> got;
        for (const auto& recording : chosen)
            got.push_back(recording.get());
        // Sorting makes the order of the answer irrelevant, while a missing, extra or repeated
        // recording still fails the comparison.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

TEST(EngineQueries, PercussionIsActiveOnlyForARealSoundThatIsSwitchedOn)
{
    struct Case
    {
        const char* token;
        bool enabled;
        bool simplified;
        bool active;
    };
    // The "stone" row expects activity although no recording has been installed, so being active
    // depends on the choice and the switch, not on loaded samples.
    const Case cases[] = {
        {"none", true, false, false},
        {"click", true, false, true},
        {"stone", true, false, true},
        {"click", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.token << " enabled " << c.enabled << " simplified " << c.simplified);
        // A fresh rig per row keeps the state resolved for one case from reaching the next.
        EngineRig rig;
        rig.set(ParamID::percSound, static_cast<float>(percussionIndexForToken(c.token)));
        rig.set(ParamID::percEnable, c.enabled ? 1.0f : 0.0f);
        rig.engine.simplifiedMode = c.simplified;
        // The flag is read from the phrase performance state after this control step has taken up
        // the parameters set above.
        rig.engine.resolveControl(kControlTickSamples);
        EXPECT_EQ(rig.engine.phrasePerformance.percussionActive, c.active);
    }
}

} // namespace
} // namespace zavrin
