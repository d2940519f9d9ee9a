// MIDI played into the processor's audio callback, headless: pads, the backlog, the rings, actions,
// holds, the host transport, the output and real-time behaviour. Sound is measured: the pitch
// classes of what plays and the onsets of phrase steps.

#include "ProcessorFixture.h"

#include "engine/chords/ChordLibrary.h"
#include "support/AllocationCounter.h"
#include "support/ChordSound.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

// At this rate a quarter note at 120 bpm lasts 0.5 s, which is the 24000 samples the onset tests
// look for.
constexpr double kRate = 48000.0;
// One block is 512 / 48000 s, about 10.7 ms. It is the size handed to prepareToPlay and the
// default of block(), so timing tolerances below are often stated in it.
constexpr int kBlock = 512;

using zavrin::test::chordNamed;

// A phrase whose lowest row plays every chord voice on the steps given (sixteenth steps).
zavrin::Phrase phraseOnSteps(std::initializer_list<int> steps)
{
    // Every row gets the same steps, so all of them sound together. The cast turns a negative step
    // into a huge index and nothing here checks the range, so callers must give steps that exist
    // in a row. Validation runs after the rows are filled.
    zavrin::Phrase phrase;
    for (const int step : steps)
        for (auto& row : phrase.rows)
            row[static_cast<std::size_t>(step)].on = true;
    zavrin::validatePhrase(phrase);
    return phrase;
}

// Binds the shared helper to this file's sample rate. A large result means the pitch classes in
// `a` dominate those in `b`.
double pitchRatio(const std::vector<float>& x, std::initializer_list<int> a, std::initializer_list<int> b)
{
    return zavrin::test::pitchRatio(x, a, b, kRate);
}

// Pitch classes count semitones from C: C, E, G here and F#, A#, C# below. The two chords share
// none, so a ratio between them shows which one is playing.
constexpr std::initializer_list<int> kCMajor = {0, 4, 7};
constexpr std::initializer_list<int> kFSharpMajor = {6, 10, 1};

// Where the sound starts out of near-silence: a 256-sample window ten times louder than the one
// before it.
std::vector<int> onsets(const std::vector<float>& x)
{
    // Positions come out as multiples of 256, so each onset is known to within one window (5.3 ms)
    // and comparisons need at least that tolerance. Samples after the last whole window are not
    // looked at.
    constexpr std::size_t kWindow = 256;
    std::vector<int> found;
    double previous = 0.0;
    for (std::size_t start = 0; start + kWindow <= x.size(); start += kWindow)
    {
        double energy = 0.0;
        for (std::size_t i = start; i < start + kWindow; ++i)
            energy += static_cast<double>(x[i]) * x[i];
        const double rms = std::sqrt(energy / kWindow);
        // Both tests must pass. After silence the floor gives 10 x 1e-4 = 0.001, so the 0.01 limit
        // decides; after a window at 0.005 the new one must exceed 0.05. A phrase step that comes
        // in over a loud tail is therefore not found.
        if (rms > 0.01 && rms > 10.0 * std::max(previous, 1e-4))
            found.push_back(static_cast<int>(start));
        // The comparison is with the direct neighbour, so a sound that swells over several
        // windows, less than tenfold from one to the next, gives no onset.
        previous = rms;
    }
    return found;
}

// Returns -1 for silence. Tests that set an upper limit also check for at least 0, since -1 would
// otherwise pass as an early start.
int firstSound(const std::vector<float>& x, float threshold = 1e-4f)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

// The largest difference between neighbouring samples: a click is a step far above the music's own.
float largestStep(const std::vector<float>& x)
{
    // Starting at index 1 keeps `i - 1` valid and makes empty or one-sample input return 0.
    float step = 0.0f;
    for (std::size_t i = 1; i < x.size(); ++i)
        step = std::max(step, std::abs(x[i] - x[i - 1]));
    return step;
}

// Takes the absolute value, so negative swings count, and returns 0 for an empty vector.
float peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (const float v : x)
        p = std::max(p, std::abs(v));
    return p;
}

juce::MidiMessage noteOn(int note, int velocity = 100, int channel = 1)
{
    // JUCE has two overloads, one with a float velocity from 0 to 1 and one with a byte from 0 to
    // 127. The cast picks the byte version; a plain int would be ambiguous between them.
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}

juce::MidiMessage noteOff(int note, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note);
}

juce::MidiMessage cc(int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, controller, value);
}

// A message and its sample offset inside the block. The offset defaults to 0, which is why many
// calls below give the message alone.
struct Timed
{
    juce::MidiMessage message;
    int offset = 0;
};

// A fake host play head.
struct FakePlayHead : juce::AudioPlayHead
{
    // Reports the public fields as they stand at the call. Time does not move by itself: a test
    // has to advance `beat` between blocks if the host is to appear to run.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(beat);
        info.setIsPlaying(playing);
        info.setTimeSignature(TimeSignature{4, 4});
        return info;
    }
    double bpm = 120.0;
    double beat = 0.0;
    bool playing = true;
};

// Fixture around one prepared processor with C major on chord pad 0 and F# major on chord pad 1. A
// test feeds MIDI through block() or run(), calls drain() to do the message thread's share, then
// reads `notes` or the engine's state. Everything runs on the test's own thread, so the order of
// these calls is the order of events.
class ProcessorMidiTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->prepareToPlay(kRate, kBlock);
        // The start-up performance asked for a reset of all performance input; the first block takes it.
        renderStartupBlock(*processor);
        // The chords are set after the start-up block, so the reset taken there cannot come after
        // them. Notes 36 and 37 play these two pads in the default layout.
        processor->setChord(0, chordNamed("C"));
        processor->setChord(1, chordNamed("F#"));
        // Both callbacks write into one list, so the order between chord and phrase notifications
        // is kept. They capture `this`, so the processor must not outlive the fixture.
        processor->onChordPadNotification = [this](int pad, bool pressed, bool quiet) {
            notes.push_back({true, pad, pressed, quiet});
        };
        processor->onPhrasePadNotification = [this](int pad, bool pressed, bool quiet) {
            notes.push_back({false, pad, pressed, quiet});
        };
    }

    void TearDown() override
    {
        // The processor goes first, before the base fixture is torn down and while the members its
        // callbacks write to still exist.
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Static with the processor as argument, so that a test can bring a second instance to the
    // same state as the fixture's own.
    static void renderStartupBlock(ZavrinAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
    }

    // One block with the messages given; returns its first channel (or the one channel).
    std::vector<float> block(std::initializer_list<Timed> messages, int samples = kBlock, int channels = 2)
    {
        juce::MidiBuffer midi;
        // MidiBuffer sorts by offset and keeps insertion order for equal offsets. A release listed
        // before a press at the same sample is therefore also handled first.
        for (const Timed& t : messages)
            midi.addEvent(t.message, t.offset);
        return block(midi, samples, channels);
    }

    std::vector<float> block(juce::MidiBuffer& midi, int samples = kBlock, int channels = 2)
    {
        // An AudioBuffer starts with undefined contents, so the samples returned are meaningful
        // because processBlock fills them.
        juce::AudioBuffer<float> buffer(channels, samples);
        processor->processBlock(buffer, midi);
        // Keeps the last channel for tests that need the right side; with one channel it is the
        // same data as the return value. The next call overwrites it, so a test that needs it
        // longer must copy it.
        lastRight.assign(buffer.getReadPointer(channels - 1), buffer.getReadPointer(channels - 1) + samples);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + samples};
    }

    // Empty blocks for `seconds`, appended.
    std::vector<float> run(double seconds)
    {
        std::vector<float> out;
        // Rounds down to whole blocks: run(0.2) is 18.75 blocks and renders 18, or 9216 samples. A
        // time shorter than one block renders nothing.
        const int blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int i = 0; i < blocks; ++i)
        {
            const std::vector<float> b = block({});
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

    // Stands in for the message thread. Notifications and queued MIDI records wait until this is
    // called, so a test decides how many blocks pass before they are delivered.
    void drain()
    {
        processor->drainMidiDispatch();
    }

    // Binds a source to a target in the controller mapping and publishes the tables.
    void bind(zavrin::MidiSourceKind kind, int number, const zavrin::MidiTarget& target,
              zavrin::MidiInputBehavior behavior = zavrin::MidiInputBehavior::trigger,
              zavrin::MidiRoutingClass routing = zavrin::MidiRoutingClass::surfaceControl)
    {
        // The source is fixed to MIDI channel 1. Bindings pile up in the list, so a test that
        // binds the same source again has to clear the list first.
        zavrin::ControllerBinding binding;
        binding.source = {kind, 1, number};
        binding.target = target;
        binding.simplifiedTarget = target;
        binding.behavior = behavior;
        binding.routingClass = routing;
        processor->controllerMapping.bindings.push_back(binding);
        // Must follow the change to the list, so that the next block works with the new binding.
        processor->rebuildSurfaceNoteMask();
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    // Pad notifications in the order they were delivered, both grids mixed. Tests clear it to
    // count from a given moment.
    std::vector<zavrin::PadNotification> notes;
    std::vector<float> lastRight;
};

// ---- Notes and events ------------------------------------------------------------------------------

TEST_F(ProcessorMidiTest, TheDefaultLayoutPlaysChordAndPhrasePadsAndNothingOutsideIt)
{
    struct Case
    {
        int note;
        bool isChord;
        int pad; // -1: no pad
    };
    // Sixteen chord pads start at note 36, so 36 + 15 = 51 is the last, and the phrase pads run on
    // from 52 to 67. Notes 35 and 68 lie one step outside; `isChord` is not looked at for them.
    const Case cases[] = {{36, true, 0}, {51, true, 15}, {52, false, 0}, {67, false, 15}, {35, true, -1}, {68, true, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.note);
        notes.clear();
        block({{noteOn(c.note, 100, 5)}}); // any channel while the filter is 0
        EXPECT_EQ(processor->midiDispatchQueue.readyCount(), 0); // pads and non-pads alike: nothing queued
        drain();
        if (c.pad < 0)
        {
            EXPECT_TRUE(notes.empty());
        }
        else
        {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].isChord, c.isChord);
            EXPECT_EQ(notes[0].pad, c.pad);
            EXPECT_TRUE(notes[0].pressed);
        }
        // The release is drained too, so the next case starts with no pad held and nothing waiting
        // to be delivered.
        block({{noteOff(c.note, 5)}});
        drain();
    }
}

TEST_F(ProcessorMidiTest, ANoteSequencePlaysAProgressionThroughAPhrase)
{
    // Pad 16 of the phrases plays every voice on each quarter note.
    processor->engineLock.lock();
    // Note 67 is 52 + 15 and so plays phrase index 15. The lock has to be free again before
    // block() is called, because a block that finds it taken plays nothing.
    processor->engine.setPhrase(15, phraseOnSteps({0, 4, 8, 12}));
    processor->engine.setPlaying(true); // the transport runs
    processor->engineLock.unlock();

    block({{noteOn(36), 0}, {noteOn(67), 10}});
    const std::vector<float> first = run(2.0);
    // Release and press share offset 0 and are handled in this order, so the old chord is already
    // let go when the new one arrives.
    block({{noteOff(36), 0}, {noteOn(37), 0}});
    const std::vector<float> second = run(2.0);

    // The first chord is C major, then F# major; each far above the other's pitch classes.
    const std::vector<float> firstTail(first.begin() + 24000, first.end());
    // Skipping the first 24000 samples (0.5 s) leaves out what still rings from the chord before,
    // which would spoil the pitch ratio.
    const std::vector<float> secondTail(second.begin() + 24000, second.end());
    EXPECT_GT(pitchRatio(firstTail, kCMajor, kFSharpMajor), 20.0);
    EXPECT_GT(pitchRatio(secondTail, kFSharpMajor, kCMajor), 20.0);

    // Onsets of the phrase steps a quarter note (24000 samples at 120 bpm) apart.
    // The first step sounds at the press; the sound comes out of silence at every quarter note.
    const std::vector<int> found = onsets(first);
    ASSERT_GE(found.size(), 4u); // 2 s at a quarter note each
    EXPECT_LT(found[0], 512);
    // The output of the pressing block was thrown away, so `first` begins up to 512 samples after
    // the press and its first onset is late by that much. This gap comes out short, hence the
    // wider tolerance of two blocks.
    EXPECT_NEAR(found[1] - found[0], 24000, 1024);
    // From here both ends of the gap are real step onsets, so one detection window of 256 samples
    // is enough.
    for (std::size_t i = 2; i < found.size(); ++i)
        EXPECT_NEAR(found[i] - found[i - 1], 24000, 256) << i;
}

TEST_F(ProcessorMidiTest, SeventeenEventsInOneBlockPlayNothingAndReleaseEverything)
{
    juce::MidiBuffer midi;
    // Sixteen chord presses, then a phrase press as the seventeenth event. That last one tips the
    // whole block over: not even the sixteen that came before it may sound.
    for (int i = 0; i < 16; ++i)
        midi.addEvent(noteOn(36 + i), i);
    midi.addEvent(noteOn(52), 20);
    const std::vector<float> out = block(midi);
    // Exactly zero, since nothing played before this block and so no tail or fade can be in it.
    EXPECT_EQ(peak(out), 0.0f);
    EXPECT_LT(peak(run(0.2)), 1e-6f);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);

    drain();
    const auto pressed = std::count_if(notes.begin(), notes.end(), [](const auto& n) { return n.pressed; });
    const auto released = std::count_if(notes.begin(), notes.end(), [](const auto& n) { return !n.pressed; });
    // The sixteen chord pads are reported as pressed and then released in pairs; the seventeenth
    // press is not reported at all. A missing release would leave a pad lit in the window.
    EXPECT_EQ(pressed, 16);
    EXPECT_EQ(released, 16);
    // Nothing is held any more: a press of the same note plays again.
    notes.clear();
    block({{noteOn(36)}});
    drain();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].pressed);
}

// A reset the message thread asked for before a block comes before the block's own presses, also
// when the lock is busy for that block. A new instance starts with one pending, and a host that
// re-creates the plug-in for each start (as LV2 hosts do for a new rate) plays its first note in
// that instance's first block.
TEST_F(ProcessorMidiTest, AResetAskedForBeforeABlockKeepsTheBlocksPressWhenTheLockIsBusy)
{
    // Sends a press at offset 100 into a block that finds the lock taken, then renders a free
    // block without MIDI and returns where sound starts in it. Sound there can come from nothing
    // but the delayed press, so -1 means that the reset swallowed it.
    const auto firstPressThroughABusyLock = [](ZavrinAudioProcessor& p) {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        midi.addEvent(noteOn(36), 100);
        p.engineLock.lock();
        p.processBlock(buffer, midi);
        p.engineLock.unlock();
        // The busy block already takes the reset bits. If they stayed set until the lock was free,
        // the reset would run after the stored press and wipe it out.
        EXPECT_EQ(p.pendingResetBits.load(), 0u);
        // Without this the second block would carry a press of its own and the result would prove
        // nothing about the first.
        midi.clear();
        p.processBlock(buffer, midi);
        return firstSound({buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock});
    };

    ZavrinAudioProcessor fresh;
    fresh.prepareToPlay(kRate, kBlock);
    // Checks the premise: this instance has rendered no block yet, so its start-up reset is still
    // waiting.
    ASSERT_NE(fresh.pendingResetBits.load() & ZavrinAudioProcessor::kResetAllBit, 0u);
    const int freshStart = firstPressThroughABusyLock(fresh);
    EXPECT_GE(freshStart, 0);
    EXPECT_LT(freshStart, 64);

    // The fixture's processor took its start-up reset in SetUp, so the request is made by hand
    // here, for the chord input alone.
    processor->pendingResetBits.fetch_or(ZavrinAudioProcessor::kResetChordBit);
    const int start = firstPressThroughABusyLock(*processor);
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 64);
}

TEST_F(ProcessorMidiTest, ABusyLockDelaysTheBlocksEventsToOffsetZeroOfTheNextBlock)
{
    // The test holds the lock on the very thread that calls processBlock. The call returns because
    // the audio callback tries the lock without waiting for it; a blocking lock here would hang
    // the test.
    processor->engineLock.lock();
    const std::vector<float> busy = block({{noteOn(36), 300}});
    processor->engineLock.unlock();
    EXPECT_EQ(peak(busy), 0.0f); // nothing played before it, so its fade-out is silent
    EXPECT_EQ(processor->audioThreadStats.contendedBlocks.load(), 1u);

    const std::vector<float> next = block({});
    const int start = firstSound(next);
    ASSERT_GE(start, 0);
    // The press was at 300 in the busy block, yet it sounds at the start of this one: the wait is
    // not lengthened by the old offset. The 64 samples leave room for the attack.
    EXPECT_LT(start, 64);

    // The same note in a free block starts at its offset.
    block({{noteOff(36)}});
    // Long enough for the first chord to fade below the threshold of firstSound(), which would
    // otherwise report its tail instead of the new press.
    run(1.0);
    const std::vector<float> free = block({{noteOn(37), 300}});
    EXPECT_GE(firstSound(free), 300);
}

TEST_F(ProcessorMidiTest, ABusyLockFadesThePreviousOutputOutAndTheNextBlockFadesIn)
{
    block({{noteOn(36)}});
    std::vector<float> out = run(0.5);
    // The steepest step of the undisturbed sound is the yardstick for clicks at the end of the
    // test.
    const float musicStep = largestStep(out);
    const float before = out.back();
    ASSERT_GT(peak(out), 0.05f);

    processor->engineLock.lock();
    const std::vector<float> busy = block({});
    // Copied now, because the next block() replaces `lastRight`.
    const std::vector<float> busyRight = lastRight;
    processor->engineLock.unlock();
    const std::vector<float> next = block({});

    // The faded block joins the output before it and ends in silence; the next block starts from it.
    EXPECT_EQ(busy.front(), before);
    EXPECT_LT(std::abs(busy.back()), 0.01f * peak(out));
    EXPECT_LT(std::abs(busyRight.back()), 0.01f * peak(out));
    EXPECT_LT(std::abs(next.front()), 1e-6f);
    EXPECT_GT(peak(next), 0.05f);
    // Joined in playing order, so largestStep() also sees the two seams between the blocks, where
    // a click would sit.
    out.insert(out.end(), busy.begin(), busy.end());
    out.insert(out.end(), next.begin(), next.end());
    EXPECT_LE(largestStep(out), 2.0f * musicStep);
}

TEST_F(ProcessorMidiTest, ABacklogOverflowUnderABusyLockReleasesEveryHeldPadConsistently)
{
    // A chord pad and a phrase pad held before the lock gets busy.
    block({{noteOn(36)}, {noteOn(52), 10}});
    run(0.2);
    // Two busy blocks of ten presses each: the second does not fit beside the first in the backlog.
    processor->engineLock.lock();
    // Notes 37 to 46 are chord pads 1 to 10 and notes 53 to 62 are phrase pads 1 to 10. Neither
    // group touches the two pads already held, which are index 0 in each grid.
    for (const int first : {37, 53})
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 10; ++i)
            midi.addEvent(noteOn(first + i), i);
        // The output is ignored; what matters is that these events have to wait for the lock.
        block(midi);
    }
    processor->engineLock.unlock();
    run(0.5); // the released voices' tails
    drain();

    // Nothing plays, nothing is held, and every press the window was told of was released.
    EXPECT_LT(peak(run(0.2)), 1e-4f);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    std::map<std::pair<bool, int>, int> held;
    // A running balance for each pad: a press adds one, a release takes one away. Zero at the end
    // means the window shows no pad as held, whether its press was dropped or played and released.
    for (const auto& n : notes)
        held[{n.isChord, n.pad}] += n.pressed ? 1 : -1;
    for (const auto& [pad, count] : held)
        EXPECT_EQ(count, 0) << (pad.first ? "chord pad " : "phrase pad ") << pad.second;
    // The loop above would also pass on an empty map. This makes sure the two pads held beforehand
    // were reported at all.
    EXPECT_TRUE(held.count({true, 0}) == 1 && held.count({false, 0}) == 1);

    // The pads play again on their next press.
    notes.clear();
    block({{noteOn(36)}});
    EXPECT_GT(peak(run(0.2)), 0.01f);
    drain();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].pressed);
}

TEST_F(ProcessorMidiTest, ABlockOf9000SamplesSoundsWithItsEvents)
{
    // The block is far longer than the 512 samples prepared for, and the press lies near its end.
    // It must keep its offset within the whole block, not within some shorter piece of it.
    const std::vector<float> out = block({{noteOn(36), 8600}}, 9000);
    EXPECT_EQ(processor->audioThreadStats.oversizeBlocks.load(), 1u);
    const int start = firstSound(out);
    EXPECT_GE(start, 8600);
    // The upper limit leaves 100 samples for the attack to rise above the threshold.
    EXPECT_LT(start, 8700);
    EXPECT_GT(peak(out), 0.01f);
}

// ---- Refires and controllers -----------------------------------------------------------------------

TEST_F(ProcessorMidiTest, ReleasingTheNewerChordNoteRefiresTheOlderOneQuietly)
{
    block({{noteOn(36)}});
    run(0.3);
    block({{noteOn(37)}});
    run(0.5);
    drain();
    // Drops the two presses, so that the list holds just what the release causes.
    notes.clear();
    block({{noteOff(37)}});
    const std::vector<float> after = run(1.0);
    // Skips 0.2 s, in which F# major may still ring, before checking that C major is back.
    EXPECT_GT(pitchRatio(std::vector<float>(after.begin() + 9600, after.end()), kCMajor, kFSharpMajor), 20.0);
    drain();
    ASSERT_EQ(notes.size(), 2u);
    // The release of the newer pad is reported first, then the older pad as pressed again with the
    // quiet flag set, which tells it apart from a press by the player.
    EXPECT_FALSE(notes[0].pressed);
    EXPECT_EQ(notes[0].pad, 1);
    EXPECT_TRUE(notes[1].pressed);
    EXPECT_TRUE(notes[1].quiet);
    EXPECT_EQ(notes[1].pad, 0);

    // Releasing the last one leaves no chord armed.
    block({{noteOff(36)}});
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
}

TEST_F(ProcessorMidiTest, AControllerMappedToAChordPadPlaysAtFullVelocity)
{
    bind(zavrin::MidiSourceKind::cc, 20, zavrin::MidiTarget::chordPad(1));
    // A value of 70 counts as down and 63 below as up, so the threshold lies between them.
    // Velocity does not follow the value: 70 / 127 would be about 0.55, not 1.
    block({{cc(20, 70)}});
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
    EXPECT_FLOAT_EQ(processor->engine.sequencer.armedVelocity, 1.0f);
    // The pad was played on the audio thread, so no record is left for the message thread.
    EXPECT_EQ(processor->midiDispatchQueue.readyCount(), 0);
    block({{cc(20, 63)}});
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);

    // A note at velocity 40 plays softer: the controller's full velocity is not the default.
    block({{noteOn(36, 40)}});
    EXPECT_LT(processor->engine.sequencer.armedVelocity, 0.9f);
}

TEST_F(ProcessorMidiTest, ControllersBoundToTheFirstAndLastPadOfEachGridPlayThatPad)
{
    // The binding lanes of the two grids meet between chord pad 16 and phrase pad 1.
    struct Case
    {
        const char* name;
        zavrin::MidiTarget target;
        bool isChord;
        int pad;
    };
    const Case cases[] = {
        {"chord pad 1", zavrin::MidiTarget::chordPad(0), true, 0},
        {"chord pad 16", zavrin::MidiTarget::chordPad(15), true, 15},
        {"phrase pad 1", zavrin::MidiTarget::phrasePad(0), false, 0},
        {"phrase pad 16", zavrin::MidiTarget::phrasePad(15), false, 15},
    };
    // Bindings of earlier cases stay in place, so each case uses a controller number of its own,
    // 20 to 23.
    int controller = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bind(zavrin::MidiSourceKind::cc, controller, c.target);
        notes.clear();
        block({{cc(controller, 127)}});
        // Going back to 0 is the release; it must reach the same pad and leaves nothing held for
        // the next case.
        block({{cc(controller, 0)}});
        drain();
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].isChord, c.isChord);
        EXPECT_EQ(notes[0].pad, c.pad);
        EXPECT_TRUE(notes[0].pressed);
        EXPECT_FALSE(notes[1].pressed);
        ++controller;
    }
}

TEST_F(ProcessorMidiTest, OctaveUpAndDownFromAControllerMoveTheChordOctaveThatWay)
{
    bind(zavrin::MidiSourceKind::cc, 24, zavrin::MidiTarget::action("octave.up"));
    bind(zavrin::MidiSourceKind::cc, 25, zavrin::MidiTarget::action("octave.down"));
    // Reads the target value, which has the new setting as soon as the action has run.
    const auto octave = [this] { return processor->engine.params.targetValue(zavrin::ParamID::chordOctave); };
    // The action runs when the queue is drained. The return to 0 is needed so that the next 127
    // counts as a new press.
    const auto press = [this](int controller) {
        block({{cc(controller, 127)}});
        drain();
        block({{cc(controller, 0)}});
        drain();
    };
    const float start = octave();
    press(24);
    EXPECT_FLOAT_EQ(octave(), start + 1.0f);
    press(25);
    press(25);
    // One up and two downs: start + 1 - 2 = start - 1. A swapped pair of actions would already
    // fail at the first check.
    EXPECT_FLOAT_EQ(octave(), start - 1.0f);
}

TEST_F(ProcessorMidiTest, AMappedPadOutsideTheGridIsIgnoredRatherThanReadAsPadOne)
{
    // 16 is the first index past the grid; the others lie far outside it and below zero.
    for (const int pad : {16, 192, 200, -3})
    {
        SCOPED_TRACE(pad);
        processor->controllerMapping.bindings.clear();
        // Note 36 is chord pad 0 in the default layout, so falling back to that layout would fail
        // this test just as reading the bad index as pad one would.
        bind(zavrin::MidiSourceKind::note, 36, zavrin::MidiTarget::chordPad(pad));
        notes.clear();
        block({{noteOn(36)}});
        drain();
        EXPECT_TRUE(notes.empty());
        EXPECT_FALSE(processor->engine.sequencer.chordArmed);
        block({{noteOff(36)}});
    }
}

TEST_F(ProcessorMidiTest, SysExAndMalformedMessagesPassHarmlessly)
{
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    midi.addEvent(sysex, sizeof(sysex), 0);
    // 0x90 is a note-on for channel 1. The note number would be 0x80 = 128, outside the 0 to 127 a
    // data byte can hold.
    const juce::uint8 badData[] = {0x90, 0x80, 0x40}; // a data byte with the status bit
    midi.addEvent(badData, sizeof(badData), 1);
    // 0x24 is note 36, chord pad 0 in the default layout, but the velocity byte is missing.
    // Reading past the end of the message could make it play.
    const juce::uint8 shortNote[] = {0x90, 0x24};
    midi.addEvent(shortNote, sizeof(shortNote), 2);
    const juce::uint8 clock[] = {0xF8};
    midi.addEvent(clock, sizeof(clock), 3);
    block(midi);
    EXPECT_EQ(processor->midiDispatchQueue.readyCount(), 0);
    EXPECT_EQ(processor->padNotifications.readyCount(), 0);
    // Messages of these kinds do not even count as received.
    EXPECT_EQ(processor->midiMessagesReceived.load(), 0);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
}

TEST_F(ProcessorMidiTest, TheInputChannelFiltersAndAChangeReleasesHeldPads)
{
    // The filter still stands at 0 here, so channel 1 gets through and its pad is held when the
    // filter changes.
    block({{noteOn(36, 100, 1)}});
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
    processor->engineLock.lock();
    processor->engine.midiInputChannel = 2;
    processor->engineLock.unlock();
    notes.clear();
    block({}); // the new channel is taken up
    block({});
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    drain();
    ASSERT_FALSE(notes.empty());
    // The press was not drained before the list was cleared, so it can arrive together with the
    // release. The last entry is therefore the one that counts.
    EXPECT_FALSE(notes.back().pressed);

    const int before = processor->midiMessagesReceived.load();
    // A pad note and a controller on the wrong channel: neither plays, is queued or is counted.
    block({{noteOn(36, 100, 1)}, {cc(21, 100, 1)}});
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    EXPECT_EQ(processor->midiDispatchQueue.readyCount(), 0);
    EXPECT_EQ(processor->midiMessagesReceived.load(), before);
    block({{noteOn(36, 100, 2)}});
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
}

// ---- Rings -----------------------------------------------------------------------------------------

TEST_F(ProcessorMidiTest, SixtyThreeOfSixtyFourNotificationsArrive)
{
    // 64 sources (16 notes on 4 channels) press pads, 16 a block, before one drain.
    for (int channel = 1; channel <= 4; ++channel)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
            midi.addEvent(noteOn(36 + i, 100, channel), i);
        block(midi);
    }
    drain();
    // The ring is full after 63, so the last press is not reported.
    EXPECT_EQ(notes.size(), 63u);
}

TEST_F(ProcessorMidiTest, AFullQueueIsDiscardedAndRaisesTheGeneration)
{
    const std::uint64_t generation = processor->midiInputResetGeneration.load();
    juce::MidiBuffer midi;
    // Controller 1 has no binding, so every message goes to the queue. The modulo keeps the value
    // within 0 to 127.
    for (int i = 0; i < 1024; ++i)
        midi.addEvent(cc(1, i % 128), 0);
    block(midi);
    // 1023 records fit; the last one finds the queue full and raises the overflow flag.
    EXPECT_EQ(processor->midiDispatchQueue.readyCount(), 1023);
    EXPECT_TRUE(processor->midiDispatchOverflowed.load());
    EXPECT_TRUE(processor->takeMidiDispatchPending());

    const int dispatched = processor->midiEventsDispatched;
    drain();
    EXPECT_EQ(processor->midiDispatchQueue.readyCount(), 0);
    // The count does not move: after an overflow the 1023 waiting records are thrown away, not
    // played in part.
    EXPECT_EQ(processor->midiEventsDispatched, dispatched);
    // Raising the generation marks records written before the discard as outdated, even if they
    // turn up later.
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);

    // A record the same block would still have written belongs to the old generation.
    zavrin::QueuedMidiEvent late;
    late.kind = zavrin::QueuedMidiEventKind::controlChange;
    late.generation = generation;
    // Carries the old number, so it is dropped. The same record with the new number is dispatched
    // a few lines below, which shows that the generation alone decides.
    processor->dispatchMidiEvent(late);
    EXPECT_EQ(processor->midiEventsDispatched, dispatched);
    late.generation = generation + 1;
    processor->dispatchMidiEvent(late);
    EXPECT_EQ(processor->midiEventsDispatched, dispatched + 1);
}

// ---- Actions ---------------------------------------------------------------------------------------

TEST_F(ProcessorMidiTest, LearnIsRefusedForAControllerThatCameWithANote)
{
    // Learning takes two things: the armed flag and a target for the next controller to be bound
    // to.
    processor->midiLearnArmed = true;
    processor->learnTarget = zavrin::MidiTarget::parameter("filterCutoff");
    // Note and controller arrive in the same block, so the controller may just be part of playing
    // the key. It is refused, but learning stays armed.
    block({{noteOn(60)}, {cc(21, 90)}});
    drain();
    EXPECT_EQ(processor->engine.midiCcMap.target(21).type, zavrin::MidiTargetType::none);
    // The same controller alone is accepted. Once it is bound, the pending target is cleared, so a
    // further controller cannot be learned by accident.
    block({{cc(21, 91)}});
    drain();
    EXPECT_EQ(processor->engine.midiCcMap.target(21), zavrin::MidiTarget::parameter("filterCutoff"));
    EXPECT_EQ(processor->learnTarget.type, zavrin::MidiTargetType::none);
}

TEST_F(ProcessorMidiTest, SyncAndHoldsToggledFromAControllerAreKeptForTheNextStart)
{
    struct Case
    {
        const char* action;
        int controller;
        // A plain function pointer is enough, as the readers capture nothing. The engine is passed
        // in so that the same reader serves this processor and the one built afterwards.
        bool (*read)(const zavrin::Engine&);
    };
    const Case cases[] = {
        {"transport.sync", 21, [](const zavrin::Engine& e) -> bool { return e.hostSyncEnabled.load(); }},
        {"hold.chord", 22, [](const zavrin::Engine& e) { return e.chordHoldLatch; }},
        {"hold.phrase", 23, [](const zavrin::Engine& e) { return e.phraseHoldLatch; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        bind(zavrin::MidiSourceKind::cc, c.controller, zavrin::MidiTarget::action(c.action));
        // Compared with the value before and not with a fixed one, so the test does not depend on
        // the defaults.
        const bool before = c.read(processor->engine);
        block({{cc(c.controller, 127)}});
        drain();
        // The release must not toggle back; the checks come after it for that reason.
        block({{cc(c.controller, 0)}});
        drain();
        EXPECT_NE(c.read(processor->engine), before);
        // A processor started afterwards on the same user data has it.
        const ZavrinAudioProcessor next;
        EXPECT_NE(c.read(next.engine), before);
    }
}

TEST_F(ProcessorMidiTest, QuantizeCycleWrapsFromTheLastChoiceToTheFirst)
{
    bind(zavrin::MidiSourceKind::cc, 22, zavrin::MidiTarget::action("quantize.cycle"));
    auto* quantize = dynamic_cast<juce::AudioParameterChoice*>(processor->valueTreeState.getParameter("quantize"));
    ASSERT_NE(quantize, nullptr);
    // Starting one before the end lets two presses cover both cases: a normal step to the last
    // choice and the wrap to index 0.
    const int last = quantize->choices.size() - 1;
    *quantize = last - 1;
    block({{cc(22, 127)}});
    drain();
    EXPECT_EQ(quantize->getIndex(), last);
    // Without this release the next 127 would not be a new press and the choice would not move on.
    block({{cc(22, 0)}});
    block({{cc(22, 127)}});
    drain();
    EXPECT_EQ(quantize->getIndex(), 0);
}

TEST_F(ProcessorMidiTest, TapIsIgnoredWhileSyncedToTheHost)
{
    bind(zavrin::MidiSourceKind::cc, 23, zavrin::MidiTarget::action("transport.tap"));
    auto* tempo = processor->valueTreeState.getParameter("global_tempo");
    const auto tapFourTimes = [&] {
        for (int tap = 0; tap < 4; ++tap)
        {
            block({{cc(23, 127)}});
            drain();
            // (0.4 - 512 / 48000) s is 36.5 blocks, rounded down to 36. With the pressing and
            // releasing blocks a tap takes 38 blocks, 19456 samples or 0.405 s. That is 148 bpm,
            // inside the tolerance of 3 around 150.
            run(0.4 - kBlock / kRate); // taps 0.4 s apart: 150 bpm
            block({{cc(23, 0)}});
            drain();
        }
    };
    // The parameter stores a normalised value from 0 to 1; the conversion turns it into bpm.
    const float before = tempo->convertFrom0to1(tempo->getValue());
    processor->engine.hostSyncEnabled = true;
    tapFourTimes();
    EXPECT_FLOAT_EQ(tempo->convertFrom0to1(tempo->getValue()), before);

    processor->engine.hostSyncEnabled = false;
    tapFourTimes();
    EXPECT_NEAR(tempo->convertFrom0to1(tempo->getValue()), 150.0f, 3.0f);
}

// ---- Holds and transport ---------------------------------------------------------------------------

TEST_F(ProcessorMidiTest, APedalAsGateHoldsOnlyWhileDownAndAsLatchUntilPressedAgain)
{
    struct Case
    {
        const char* name;
        zavrin::MidiInputBehavior behavior;
        bool heldAfterPedalUp;
    };
    // The same action bound in two ways: a gate follows the pedal, while a trigger toggles the
    // latch on each press and ignores the release.
    const Case cases[] = {{"gate", zavrin::MidiInputBehavior::gate, false},
                          {"latch", zavrin::MidiInputBehavior::trigger, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Otherwise the gate binding of the first case would still react to the same pedal in the
        // second.
        processor->controllerMapping.bindings.clear();
        bind(zavrin::MidiSourceKind::cc, 64, zavrin::MidiTarget::action("hold.chord"), c.behavior);
        block({{noteOn(36)}});
        // The pedal goes down while the note is still held. The other way round there would be no
        // chord left to hold.
        block({{cc(64, 127)}});
        drain();
        block({{noteOff(36)}});
        EXPECT_TRUE(processor->engine.sequencer.chordArmed); // held by the pedal
        block({{cc(64, 0)}});
        drain();
        EXPECT_EQ(processor->engine.sequencer.chordArmed, c.heldAfterPedalUp);
        // Leave no hold behind.
        processor->setChordHold(false);
        // The two calls clear the two kinds of hold: the latch above and the controller gate here.
        // With neither left, the chord is let go without another block.
        processor->resetMidiActionInputs();
        EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    }
}

TEST_F(ProcessorMidiTest, ChordHoldIsTheLatchOrTheMidiGate)
{
    block({{noteOn(36)}});
    processor->setChordHold(true);
    processor->setMidiChordHold(true);
    // The MIDI gate opens and closes while the latch is on. The two are stored apart, so closing
    // one must not clear the other.
    processor->setMidiChordHold(false);
    block({{noteOff(36)}});
    EXPECT_TRUE(processor->engine.sequencer.chordArmed); // the latch still holds it
    processor->setChordHold(false);
    // No block is rendered between the call and this check: letting go of the last hold disarms a
    // chord whose pad is already up.
    EXPECT_FALSE(processor->engine.sequencer.chordArmed); // its pad is up
}

TEST_F(ProcessorMidiTest, InPianoModeKeysSoundDirectlyFromTheAudioThread)
{
    // In this mode notes no longer select pads. Note 66 would otherwise be phrase pad 15, while 70
    // and 73 would play nothing.
    processor->pianoMode = true;
    // Notes 66, 70 and 73 are pitch classes 6, 10 and 1, the F# major that the ratio below looks
    // for.
    const std::vector<float> out = block({{noteOn(66, 100)}, {noteOn(70, 100)}, {noteOn(73, 100)}});
    EXPECT_GT(peak(out), 0.01f);
    const std::vector<float> more = run(0.5);
    EXPECT_GT(pitchRatio(more, kFSharpMajor, kCMajor), 20.0);
    // The notes were played on the audio thread; their records only count on the message thread.
    ASSERT_EQ(processor->midiDispatchQueue.readyCount(), 3);
    // The flag says that the key has already sounded, so the message thread must not play it a
    // second time.
    EXPECT_TRUE(processor->midiDispatchQueue.peek(0).fedToPianoInput);
    block({{noteOff(66)}, {noteOff(70)}, {noteOff(73)}});
    run(2.0);
    EXPECT_LT(peak(run(0.1)), 1e-3f);
}

TEST_F(ProcessorMidiTest, AllNotesOffInAHostKeepsControllerGatesAndInTheStandaloneAppClearsThem)
{
    struct Case
    {
        const char* name;
        bool standalone;
        bool gateKept;
    };
    const Case cases[] = {{"host", false, true}, {"standalone", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor->runsStandalone = c.standalone;
        processor->controllerMapping.bindings.clear();
        bind(zavrin::MidiSourceKind::cc, 64, zavrin::MidiTarget::action("hold.phrase"),
             zavrin::MidiInputBehavior::gate);
        block({{cc(64, 127)}});
        drain();
        ASSERT_TRUE(processor->engine.midiPhraseHold);
        // Two chord pads are held, 37 being the newer. Releasing them one after the other could
        // refire 36, which the counts below rule out.
        block({{noteOn(36)}, {noteOn(37), 1}});
        drain();
        notes.clear();
        // Controller 123 is the MIDI message All Notes Off.
        block({{cc(123, 0)}});
        drain();
        EXPECT_EQ(processor->engine.midiPhraseHold, c.gateKept);
        EXPECT_FALSE(processor->engine.sequencer.chordArmed);
        // Both pads are released, and no older one plays again.
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const auto& n) { return n.pressed; }), 0);
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const auto& n) { return !n.pressed; }), 2);
        // Clears the gate that the host case keeps, so that the next case starts without it.
        processor->resetMidiActionInputs();
    }
}

TEST_F(ProcessorMidiTest, AHostRestartWithinTheResumeWindowResumesAndFartherAwayStartsOver)
{
    FakePlayHead head;
    // The processor is given a pointer to a local object, so the test sets it back to null before
    // `head` goes out of scope.
    processor->setPlayHead(&head);
    processor->engine.hostSyncEnabled = true;
    processor->engineLock.lock();
    processor->engine.setPhrase(0, phraseOnSteps({0, 2, 4, 6, 8, 10, 12, 14}));
    processor->engineLock.unlock();

    struct Case
    {
        const char* name;
        double jump; // beats between the stop and the restart
        bool resumes;
    };
    const Case cases[] = {{"within", 0.0, true}, {"far away", 8.0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Moves the host on by one block: 512 / 48000 s at 120 bpm is about 0.0213 beats. The
        // factor 2 and the division by 2 cancel out.
        const auto advance = [&] { head.beat += 2.0 * kBlock / kRate * head.bpm / 60.0 / 2.0; };
        head.playing = true;
        block({{noteOn(36)}, {noteOn(52)}});
        advance();
        // With the pressing block this makes 41 blocks, about 0.87 beats, so the phrase is well
        // under way when the host stops.
        for (int i = 0; i < 40; ++i)
        {
            block({});
            advance();
        }
        ASSERT_TRUE(processor->engine.sequencer.phraseRunning());
        head.playing = false;
        block({});
        EXPECT_FALSE(processor->engine.playing);
        // Read after the stop, so that a change in the count can come from nothing but the
        // restart.
        const std::uint32_t restarts = processor->engine.sequencer.phraseRestartCount;
        // Eight beats are two bars of 4/4, far from the stop. With a jump of 0 the host goes on
        // exactly where it stopped.
        head.beat += c.jump;
        head.playing = true;
        block({});
        EXPECT_TRUE(processor->engine.playing);
        EXPECT_EQ(processor->engine.sequencer.phraseRestartCount == restarts, c.resumes);
        block({{noteOff(36)}, {noteOff(52)}});
        run(0.2);
    }
    processor->setPlayHead(nullptr);
}

TEST_F(ProcessorMidiTest, TheStandaloneAppNeverFollowsTheHostTransport)
{
    FakePlayHead head;
    head.playing = false;
    processor->setPlayHead(&head);
    processor->runsStandalone = true;
    block({});
    // The play head says stopped, yet the transport keeps running. Once the flag is cleared below,
    // the same head stops it, which shows that the head was being reported all along.
    EXPECT_TRUE(processor->engine.playing);
    processor->runsStandalone = false;
    block({});
    EXPECT_FALSE(processor->engine.playing);
    processor->setPlayHead(nullptr);
}

// A new player in the standalone app: both holds on, a chord and a phrase latched in the first block
// after preparation, nothing done to the transport. The phrase steps on its grid from the press, and
// the metronome clicks on every beat (measured as what switching it on adds: the engine renders the
// same input to the same samples).
TEST_F(ProcessorMidiTest, TheStandaloneAppPlaysLatchedPhrasesAndClicksFromTheStart)
{
    const auto render = [this](bool metronome) {
        processor.reset();
        // The wrapper type is read when a processor is constructed, so it has to be set before
        // make_unique. It is put back right after, so that processors built later are not taken
        // for standalone ones.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<ZavrinAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_TRUE(processor->runsStandalone.load());
        // The transport the footer shows as running is the sequencer's.
        EXPECT_TRUE(processor->engine.playing.load());
        EXPECT_TRUE(processor->engine.sequencer.playing);
        // No start-up block is rendered here, unlike in SetUp. The reset asked for at start-up is
        // thus still pending when the first press arrives, as it is for a new player.
        processor->prepareToPlay(kRate, kBlock);
        processor->engine.metronomeEnabled = metronome;
        processor->setChord(0, chordNamed("C"));
        processor->engineLock.lock();
        processor->engine.setPhrase(0, phraseOnSteps({0, 4, 8, 12}));
        processor->engineLock.unlock();
        // Both holds go on before the press, so the releases in the second block leave chord and
        // phrase playing.
        processor->setChordHold(true);
        processor->setPhraseHold(true);
        std::vector<float> out = block({{noteOn(36)}, {noteOn(52)}});
        const std::vector<float> released = block({{noteOff(36)}, {noteOff(52)}});
        out.insert(out.end(), released.begin(), released.end());
        const std::vector<float> rest = run(2.2);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_TRUE(processor->engine.sequencer.phraseRunning());
        return out;
    };
    const std::vector<float> quiet = render(false);
    const std::vector<float> clicking = render(true);
    ASSERT_EQ(quiet.size(), clicking.size());
    std::vector<float> clicks(quiet.size());
    // With identical input the music cancels out sample by sample, and what remains is the
    // metronome alone.
    for (std::size_t i = 0; i < quiet.size(); ++i)
        clicks[i] = clicking[i] - quiet[i];

    // At 120 bpm a beat, and each step of this phrase, is 24000 samples apart, the first at the press.
    const std::pair<const char*, const std::vector<float>*> sounds[] = {{"phrase", &quiet}, {"metronome", &clicks}};
    for (const auto& [name, sound] : sounds)
    {
        SCOPED_TRACE(name);
        const std::vector<int> found = onsets(*sound);
        ASSERT_GE(found.size(), 4u);
        // The first two blocks carry the presses and releases, so the first sound must fall within
        // them. About 2.2 s of audio then holds five beats, of which four are required.
        EXPECT_LT(found[0], 2 * kBlock);
        for (std::size_t i = 1; i < found.size(); ++i)
            EXPECT_NEAR(found[i] - found[i - 1], 24000, 512) << i;
    }
}

// ---- Surface pads, holds and joystick on the message thread ----------------------------------------

TEST_F(ProcessorMidiTest, ASecondNoteOnOfASurfaceChordPadReleasesTheOlderPress)
{
    // A phrase plays, so chord presses wait for the chord-quantize line: the first press gets armed,
    // the second waits in the queue.
    processor->engineLock.lock();
    processor->engine.setPhrase(0, phraseOnSteps({0, 4, 8, 12}));
    processor->engine.setPlaying(true);
    processor->engineLock.unlock();
    block({{noteOn(52)}});
    run(0.3);
    ASSERT_TRUE(processor->engine.sequencer.phraseRunning());

    processor->pianoMode = true; // pad mapping off: the message thread plays surface pads
    bind(zavrin::MidiSourceKind::note, 70, zavrin::MidiTarget::chordPad(0));
    block({{noteOn(70)}});
    // With pad mapping off, the press takes effect in drain(). The blocks after it give the armed
    // chord time to reach its quantize line.
    drain();
    run(0.3);
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
    // The same note again without a release in between, as happens when a note-off gets lost.
    block({{noteOn(70)}});
    drain();
    run(0.01);
    block({{noteOff(70)}});
    drain();
    run(0.3);
    // A single note-off must leave nothing behind, neither the armed chord from the first press
    // nor the queued one from the second.
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    EXPECT_FALSE(processor->engine.sequencer.queuedChordPending);
}

TEST_F(ProcessorMidiTest, TheMidiJoystickClampsAndKeepsTheOtherAxis)
{
    processor->setMidiJoystickAxis(false, -0.25f);
    // `true` selects x and `false` y. 1.7 is clamped to 1, and y keeps the -0.25 set before.
    processor->setMidiJoystickAxis(true, 1.7f);
    EXPECT_EQ(processor->joystickAxes.x.load(), 1.0f);
    EXPECT_EQ(processor->joystickAxes.xSource.load(), 3);
    EXPECT_EQ(processor->joystickAxes.y.load(), -0.25f);
    // The clamped value must also reach the modulation matrix, not just the stored axes.
    EXPECT_EQ(processor->engine.modMatrix.sources[static_cast<std::size_t>(zavrin::ModSource::joystick1x)].load(), 1.0f);
    // A NaN compares false with both limits, so it can slip through an ordinary clamp. It has to
    // come out as the centre, 0.
    processor->setMidiJoystickAxis(true, std::nanf(""));
    EXPECT_EQ(processor->joystickAxes.x.load(), 0.0f);
}

TEST_F(ProcessorMidiTest, ResettingMidiActionInputsKeepsTheScreenRatchetFactor)
{
    struct Case
    {
        int screenFactor;
        int expected;
    };
    for (const Case c : {Case{3, 3}, Case{1, 1}})
    {
        SCOPED_TRACE(c.screenFactor);
        int factor = 1;
        // Records the factor chosen on screen and hands back in `factor` the one to apply, which
        // then goes to the engine.
        processor->midiActionInputs.setUiRatchetFactor(c.screenFactor, factor);
        processor->engine.setRatchets(factor);
        bind(zavrin::MidiSourceKind::cc, 30, zavrin::MidiTarget::action("ratchet.duplet"),
             zavrin::MidiInputBehavior::gate);
        block({{cc(30, 127)}});
        drain();
        // The controller is still down at this point. The reset must drop its duplet and return to
        // the screen's factor: 3 stays 3, and 1 stays 1.
        processor->resetMidiActionInputs();
        EXPECT_EQ(processor->engine.sequencer.ratchetCount, c.expected);
        processor->controllerMapping.bindings.clear();
    }
}

// ---- Output and real time --------------------------------------------------------------------------

TEST_F(ProcessorMidiTest, OneOutputChannelCarriesTheAverageOfLeftAndRight)
{
    ZavrinAudioProcessor mono;
    mono.prepareToPlay(kRate, kBlock);
    // The second processor goes through the same steps as the fixture's, so both render the same
    // music and differ in channel count alone.
    renderStartupBlock(mono);
    mono.setChord(0, chordNamed("C"));
    juce::MidiBuffer midi;
    midi.addEvent(noteOn(36), 0);
    juce::AudioBuffer<float> one(1, kBlock);
    // A separate copy, because processBlock takes its MIDI buffer by non-const reference and each
    // processor needs the press.
    juce::MidiBuffer monoMidi = midi;
    float loudest = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        const std::vector<float> left = block(midi, kBlock, 2);
        const std::vector<float> right = lastRight;
        mono.processBlock(one, monoMidi);
        // Both buffers are emptied after the first round, so the press happens once and the
        // remaining blocks let the chord ring.
        midi.clear();
        monoMidi.clear();
        for (int s = 0; s < kBlock; ++s)
            ASSERT_NEAR(one.getSample(0, s), 0.5f * (left[static_cast<std::size_t>(s)] + right[static_cast<std::size_t>(s)]), 1e-6f);
        loudest = std::max(loudest, peak(left));
    }
    // Two silent outputs would also agree, so the comparison counts only if something was heard.
    EXPECT_GT(loudest, 0.01f);
}

TEST_F(ProcessorMidiTest, ProcessBlockAllocatesNothingWithMidiAfterWarmUp)
{
    bind(zavrin::MidiSourceKind::cc, 20, zavrin::MidiTarget::chordPad(1));
    // Pads, a mapped controller, a queued controller, channel pressure, and every fifth block with
    // the engine lock busy (the backlog).
    juce::MidiBuffer midi;
    // Both buffers are created outside the measured part and reused, so their own memory does not
    // count.
    juce::AudioBuffer<float> buffer(2, kBlock);
    // Seven events a round with changing pads. The round number drives everything: the mapped
    // controller goes down on even rounds and up on odd ones, and rounds 4, 9, 14 and so on find
    // the lock busy.
    const auto play = [&](int round) {
        midi.clear();
        midi.addEvent(noteOn(36 + round % 4), 0);
        midi.addEvent(noteOn(52 + round % 3), 10);
        midi.addEvent(cc(20, round % 2 == 0 ? 127 : 0), 20);
        midi.addEvent(cc(7, round % 128), 30);
        midi.addEvent(juce::MidiMessage::channelPressureChange(1, 64), 40);
        midi.addEvent(noteOff(36 + round % 4), 100);
        midi.addEvent(noteOff(52 + round % 3), 200);
        const bool busy = round % 5 == 4;
        if (busy)
            processor->engineLock.lock();
        processor->processBlock(buffer, midi);
        if (busy)
            processor->engineLock.unlock();
    };
    // Ten rounds of warm-up include two busy ones, 4 and 9, so the path through the backlog has
    // also run once before counting starts.
    for (int round = 0; round < 10; ++round)
        play(round);
    // Emptied before the measurement, because the message thread's side may allocate and is not
    // under test.
    drain();
    long allocations = 0;
    {
        const zavrin::test::AllocationScope scope;
        for (int round = 10; round < 60; ++round)
            play(round);
        // Read while the scope is still open; the checks follow after it has closed, so that their
        // own allocations are not counted.
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(processor->midiDispatchQueue.readyCount(), 0); // the controller was queued
    // Together with the line above this proves that the queue and the busy path were really used,
    // so zero allocations is not the result of skipping them.
    EXPECT_GT(processor->audioThreadStats.contendedBlocks.load(), 0u);
}

TEST_F(ProcessorMidiTest, TheSameMidiRendersBitIdenticallyTwice)
{
    const auto render = [](ZavrinAudioProcessor& p) {
        p.prepareToPlay(kRate, kBlock);
        p.setChord(0, chordNamed("C"));
        p.setChord(1, chordNamed("F#"));
        std::vector<float> out;
        // 200 blocks are about 2.1 s. Block 0 carries no MIDI and takes the start-up reset; the
        // events follow at uneven offsets, so that their position inside a block matters too.
        for (int i = 0; i < 200; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 1)
                midi.addEvent(noteOn(36, 90), 100);
            if (i == 3)
                midi.addEvent(noteOn(60), 7);
            if (i == 90)
            {
                midi.addEvent(noteOff(36), 0);
                midi.addEvent(noteOn(37, 70), 311);
            }
            juce::AudioBuffer<float> buffer(2, kBlock);
            p.processBlock(buffer, midi);
            // Both channels are appended block by block, so a difference on either side fails the
            // comparison.
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            out.insert(out.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);
        }
        return out;
    };
    ZavrinAudioProcessor a;
    ZavrinAudioProcessor b;
    const std::vector<float> first = render(a);
    const std::vector<float> second = render(b);
    EXPECT_GT(peak(first), 0.01f);
    // Every sample must be equal, with no tolerance. State left uninitialised or shared between
    // the two instances would show up here.
    EXPECT_TRUE(first == second);
}

} // namespace
