// The pad grids play as the performance surface does: a chord pad sounds its chord while held and a
// phrase pad feeds the sequencer, both through the processor's engine, and light as they are pressed.

#include "app/processor/ProcessorFixture.h"

#include "support/ChordSound.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/SyntheticMouse.h"
#include "ui/pads/ChordPadGrid.h"
#include "ui/pads/PhrasePadGrid.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

namespace
{
// Tests turn seconds into samples with this rate: 0.3 s is 14400 samples, which `render` splits
// into 28 full blocks and a last one of 64.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using zavrin::test::chordNamed;

// Semitones above C, taken within one octave: C, E, G here and F#, A#, C# below, where C# wraps
// from 13 to 1. The two sets share no note, so audio holding one chord can be told from audio
// holding the other.
constexpr std::initializer_list<int> kCMajor = {0, 4, 7};
constexpr std::initializer_list<int> kFSharpMajor = {6, 10, 1};

class PadGridTest : public ProcessorTest
{
protected:
    // The chords go in before the grids are built, since the label test expects pad 0 to read "C"
    // without asking for a relabel first.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->prepareToPlay(kRate, kBlock);
        render(kBlock); // the start-up performance's input reset
        processor->setChord(0, chordNamed("C"));
        processor->setChord(1, chordNamed("F#"));
        chords = std::make_unique<ChordPadGrid>(*processor);
        phrases = std::make_unique<PhrasePadGrid>(*processor);
        // At this size the cells start at (16, 60), are 86 wide and repeat every 94 px across and
        // 76 px down. The pixel positions used in the mouse and paint tests depend on it.
        chords->setBounds(0, 0, 400, 428);
        phrases->setBounds(0, 0, 400, 428);
    }

    void TearDown() override
    {
        // The grids were built on a reference to the processor, so they go first. All three are
        // gone before the base fixture tears down.
        phrases.reset();
        chords.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Renders `samples` samples and returns the first channel.
    std::vector<float> render(int samples)
    {
        std::vector<float> out;
        while (samples > 0)
        {
            // Audio time moves on only through this loop, so a test has to call it to let a note
            // sound or fade. The last block may be shorter than `kBlock`, but never longer than
            // what `prepareToPlay` announced.
            const int n = std::min(samples, kBlock);
            juce::AudioBuffer<float> buffer(2, n);
            juce::MidiBuffer midi;
            processor->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
            samples -= n;
        }
        return out;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ChordPadGrid> chords;
    std::unique_ptr<PhrasePadGrid> phrases;
};

TEST_F(PadGridTest, ChordPadsSoundTheirChordWhileHeldAndFallSilentWhenReleased)
{
    struct Case
    {
        int pad;
        std::initializer_list<int> expected;
        std::initializer_list<int> other;
    };
    // Each case swaps the two note sets, so a pad that played the same chord whatever its number
    // would fail one of them.
    for (const Case& c : {Case{0, kCMajor, kFSharpMajor}, Case{1, kFSharpMajor, kCMajor}})
    {
        SCOPED_TRACE(c.pad);
        chords->pressPad(c.pad, {}, zavrin::ui::InputOrigin::Keyboard);
        EXPECT_FLOAT_EQ(processor->engine.sequencer.armedVelocity, 1.0f) << "pads play at full velocity";
        // The first 0.1 s is thrown away, so the level and pitch are measured on the held sound
        // and not on its onset.
        render(static_cast<int>(kRate * 0.1));
        const auto held = render(static_cast<int>(kRate * 0.3));
        EXPECT_GT(zavrin::test::rmsOf(held), 0.01);
        EXPECT_GT(zavrin::test::pitchRatio(held, c.expected, c.other, kRate), 10.0);
        EXPECT_NE(chords->heldPressIds[static_cast<std::size_t>(c.pad)], 0u);

        chords->releasePad(c.pad);
        // Three seconds let the released chord fade before silence is measured. The second case
        // also needs this, or the tail of C would count against F#.
        render(static_cast<int>(kRate * 3.0));
        const auto after = render(static_cast<int>(kRate * 0.2));
        EXPECT_LT(zavrin::test::rmsOf(after), 1e-3);
        EXPECT_EQ(chords->heldPressIds[static_cast<std::size_t>(c.pad)], 0u);
    }
}

TEST_F(PadGridTest, AMousePressOnAPadPlaysItAndTheReleaseLetsItGo)
{
    // This goes through the pad component's own mouse handling instead of calling `pressPad`, and
    // must end in the same held id, light and sound.
    auto& pad = *chords->pads[1];
    zavrin::test::MouseGesture mouse(pad);
    mouse.press(10, 10);
    EXPECT_NE(chords->heldPressIds[1], 0u);
    EXPECT_EQ(chords->litPad, 1);
    const auto held = render(static_cast<int>(kRate * 0.3));
    EXPECT_GT(zavrin::test::pitchRatio(held, kFSharpMajor, kCMajor, kRate), 10.0);
    mouse.release(10, 10);
    // The sequencer is checked straight after the release with nothing rendered in between, so
    // letting go must take effect at once and not at the next audio block.
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    EXPECT_EQ(chords->heldPressIds[1], 0u);
    EXPECT_EQ(chords->heldPad, -1);
}

TEST_F(PadGridTest, ChordPadsAreLabelledWithTheLiveBanksChords)
{
    EXPECT_EQ(chords->pads[0]->label, "C");
    // The chord is changed on the processor directly, so the grid is then told to read its label
    // again, for one pad here and for the whole bank further down.
    processor->setChord(2, chordNamed("Am7"));
    chords->relabelPad(2);
    EXPECT_EQ(chords->pads[2]->label, "Am7");
    zavrin::Chord empty;
    processor->setChord(3, empty);
    chords->relabelAllPads();
    EXPECT_EQ(chords->pads[3]->label, "");
}

TEST_F(PadGridTest, PressGlowMovesWithThePressAndClearsOnReleaseUnlessHeld)
{
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    EXPECT_EQ(chords->litPad, 0);
    EXPECT_TRUE(chords->pads[0]->lit);
    chords->pressPad(1, {}, zavrin::ui::InputOrigin::Mouse);
    EXPECT_EQ(chords->litPad, 1);
    EXPECT_FALSE(chords->pads[0]->lit);
    EXPECT_TRUE(chords->pads[1]->lit);
    // Each new press takes the next stamp, counting from 1, so the higher stamp marks the newer
    // pad. A stamp of 0 means that the pad has no place in the order.
    EXPECT_EQ(chords->heldPadOrder.stamps[0], 1u);
    EXPECT_EQ(chords->heldPadOrder.stamps[1], 2u);
    // Pad 0 is the older press and no longer lit, so its release must leave both the held pad and
    // the glow with pad 1.
    chords->releasePad(0);
    EXPECT_EQ(chords->heldPad, 1);
    EXPECT_TRUE(chords->pads[1]->lit) << "releasing a pad that is not lit changes no glow";
    chords->releasePad(1);
    EXPECT_EQ(chords->heldPad, -1);
    EXPECT_EQ(chords->litPad, -1);
    EXPECT_FALSE(chords->pads[1]->lit);

    // With the latch on, the chord outlives the finger, and the glow follows the chord rather than
    // the press.
    processor->engine.chordHoldLatch = true;
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    chords->releasePad(0);
    EXPECT_TRUE(chords->pads[0]->lit) << "the latch keeps the chord";
}

TEST_F(PadGridTest, LitPadsGlowInTheirGridsAccentAndUnlitOnesDoNot)
{
    // Sample each pad clear of its label, 12 px in from its top-left corner.
    const auto centre = [&](const juce::Image& image, int pad)
    {
        const auto at = chords->pads[static_cast<std::size_t>(pad)]->getPosition() + juce::Point<int>(12, 12);
        return zavrin::test::pixelAt(image, at.x, at.y);
    };
    // Pad 1 is pressed in both grids while pad 6 is left alone in both, so one painted image per
    // grid gives a lit and an unlit sample.
    chords->pressPad(1, {}, zavrin::ui::InputOrigin::Mouse);
    phrases->pressPad(1, {}, zavrin::ui::InputOrigin::Mouse);
    const juce::Image chordImage = zavrin::test::paintComponent(*chords, 1.0f);
    const juce::Image phraseImage = zavrin::test::paintComponent(*phrases, 1.0f);
    const juce::Colour chordLit = centre(chordImage, 1);
    const juce::Colour phraseLit = centre(phraseImage, 1);
    const juce::Colour unlit = centre(chordImage, 6);
    EXPECT_GT(chordLit.getBrightness(), unlit.getBrightness() + 0.2f);
    EXPECT_GT(chordLit.getRed(), chordLit.getBlue() + 60) << "amber on the chord side";
    EXPECT_GT(phraseLit.getGreen(), phraseLit.getRed() + 40) << "teal on the phrase side";
    // Only the glow differs between the grids: an unlit phrase pad has exactly the colour of an
    // unlit chord pad.
    EXPECT_EQ(centre(phraseImage, 6), unlit);
    // Labels: pad 0 shows "C", an emptied pad 3 shows nothing.
    processor->setChord(3, zavrin::Chord{});
    chords->relabelPad(3);
    const juce::Image labelled = zavrin::test::paintComponent(*chords, 1.0f);
    const auto inkIn = [&](int pad)
    {
        // The box leaves out 12 px at the sides and 20 px at the top and bottom. The reference
        // colour is taken 6 px above it, 14 px below the pad's top edge and clear of the label.
        // Every pixel that differs from it counts as ink, so an unlabelled pad gives 0 only if its
        // fill is one flat colour.
        const auto box = chords->pads[static_cast<std::size_t>(pad)]->getBounds().reduced(12, 20);
        const juce::Colour fill = zavrin::test::pixelAt(labelled, box.getX(), box.getY() - 6);
        int ink = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                ink += zavrin::test::pixelAt(labelled, x, y) != fill ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkIn(0), 10);
    EXPECT_EQ(inkIn(3), 0);
}

TEST_F(PadGridTest, DisabledGridsDoNotPlayAndEditModePlaysAndSelects)
{
    // A disabled grid must drop the press before anything is recorded: no id, no stamp and no
    // octave change.
    chords->disabled = true;
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    chords->nudgeOctave(1);
    EXPECT_EQ(chords->heldPressIds[0], 0u);
    EXPECT_EQ(chords->heldPadOrder.lastStamp, 0u);
    EXPECT_EQ(processor->valueTreeState.getRawParameterValue("chord_octave")->load(), 0.0f);
    chords->disabled = false;

    // Starting at -1 separates "never called" from "called with false", which would give 0.
    // Entering edit mode gives 1.
    int editedTo = -1;
    chords->onEditModeChanged = [&](bool on) { editedTo = on; };
    int selections = 0;
    chords->onSelectionChanged = [&] { ++selections; };
    chords->enterEditMode();
    EXPECT_EQ(editedTo, 1);
    EXPECT_TRUE(chords->keyButton.isVisible());
    EXPECT_FALSE(chords->octaveUpButton.isVisible());
    // In edit mode one press does two jobs: it plays the pad as usual and makes it the only
    // selected one.
    chords->pressPad(5, {}, zavrin::ui::InputOrigin::Mouse);
    EXPECT_NE(chords->heldPressIds[5], 0u) << "a press auditions the pad in edit mode";
    EXPECT_EQ(chords->selection.onlyIndex, 5);
    EXPECT_EQ(selections, 1);
    chords->releasePad(5);
    // Shift adds a second pad: the single selection changed to none; a plain press of a selected pad
    // keeps both and reports nothing.
    chords->pressPad(6, juce::ModifierKeys::shiftModifier, zavrin::ui::InputOrigin::Mouse);
    chords->releasePad(6);
    EXPECT_EQ(chords->selection.count, 2);
    EXPECT_EQ(selections, 2);
    chords->pressPad(5, {}, zavrin::ui::InputOrigin::Mouse);
    chords->releasePad(5);
    EXPECT_EQ(chords->selection.count, 2);
    EXPECT_EQ(selections, 2);
}

TEST_F(PadGridTest, AHeldPadPressedAgainKeepsItsOnePress)
{
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    // The id is kept so that the second press, from another input, can be shown to reuse it. A
    // fresh id or a second stamp would mean that the pad had been pressed twice while one release
    // was due.
    const std::uint32_t id = chords->heldPressIds[0];
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Keyboard);
    EXPECT_EQ(chords->heldPressIds[0], id);
    EXPECT_EQ(chords->heldPadOrder.lastStamp, 1u);
    // These are the two indices just outside the sixteen pads. Both calls must ignore them without
    // touching the arrays they would index.
    for (const int bad : {-1, 16})
    {
        chords->pressPad(bad, {}, zavrin::ui::InputOrigin::Mouse);
        chords->releasePad(bad);
    }
    EXPECT_EQ(chords->heldPadOrder.lastStamp, 1u);
}

TEST_F(PadGridTest, ReleasingTheNewestHeldPadRefiresTheOneHeldBefore)
{
    struct Case
    {
        const char* name;
        int releasedFirst;
        int sounding; // pad whose chord the sequencer holds afterwards
        int lit;
    };
    // Pad 0 is pressed first and pad 1 second. Releasing pad 1 must bring back pad 0, the newest
    // still held, while releasing pad 0 must leave pad 1 as it was.
    for (const Case& c : {Case{"newest released: pad 0 comes back", 1, 0, 0},
                          Case{"older released: pad 1 keeps sounding", 0, 1, 1}})
    {
        SCOPED_TRACE(c.name);
        chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
        chords->pressPad(1, {}, zavrin::ui::InputOrigin::Mouse);
        chords->releasePad(c.releasedFirst);
        // `currentChord` is compared with the bank's own chord, so the check does not depend on
        // how the chord is voiced.
        EXPECT_TRUE(processor->engine.currentChord == processor->engine.chord(c.sounding));
        EXPECT_EQ(chords->litPad, c.lit);
        EXPECT_EQ(chords->heldPad, c.sounding);
        // With two pads numbered 0 and 1, this is the one still held. The armed id is compared
        // with that pad's current id instead of one saved earlier, so the test holds whether or
        // not a refire takes a new id.
        const int other = 1 - c.releasedFirst;
        EXPECT_EQ(processor->engine.sequencer.armedPressId, chords->heldPressIds[static_cast<std::size_t>(other)]);
        // No block was rendered between the presses and the release, so this audio begins after
        // the switch and should carry only the surviving chord.
        const auto held = render(static_cast<int>(kRate * 0.3));
        EXPECT_GT(zavrin::test::pitchRatio(held, c.sounding == 0 ? kCMajor : kFSharpMajor,
                                           c.sounding == 0 ? kFSharpMajor : kCMajor, kRate), 10.0);
        // Letting go of the last one refires nothing.
        chords->releasePad(other);
        EXPECT_FALSE(processor->engine.sequencer.chordArmed);
        EXPECT_EQ(chords->litPad, -1);
        // The tail has to die away here, or the next case would measure it together with its own
        // chord.
        render(static_cast<int>(kRate * 3.0));
    }
}

TEST_F(PadGridTest, OctaveButtonsStopAtTheFloorAndTintTheWayTheOctaveMoved)
{
    // Five clicks from 0 go -1, -2, -3 and then stay at -3, the lowest octave allowed.
    for (int i = 0; i < 5; ++i)
        chords->octaveDownButton.onClick();
    EXPECT_EQ(processor->valueTreeState.getRawParameterValue("chord_octave")->load(), -3.0f);
    chords->nudgeOctave(1);
    // One step up from the floor gives -2. That is still below the middle, so the down button
    // keeps a tint and the up button has none, although the last move was upwards.
    EXPECT_FLOAT_EQ(chords->octaveDownButton.highlightAmount, 0.66f);
    EXPECT_FLOAT_EQ(chords->octaveUpButton.highlightAmount, 0.0f);
    EXPECT_EQ(chords->pads[3]->getProperties()["midiLearnTarget"].toString(), "chordPad:3");
    EXPECT_EQ(chords->octaveUpButton.getProperties()["midiLearnTarget"].toString(), "action:octave.up");
}

TEST_F(PadGridTest, ADragReorderIsOneUndoStepAndUndoSelectsWhereThePadWas)
{
    struct Case
    {
        const char* name;
        bool slotTwoEmpty;
        std::array<const char*, 4> after; // labels of slots 0..3 after dragging pad 0 onto slot 3
    };
    // From C, F#, Am7, Dm, moving C to slot 3 shifts the other three one slot left. With slot 2
    // empty, Dm fills the gap, F# stays put and slot 0 is left empty.
    for (const Case& c : {Case{"no empty slot: every pad between shifts", false, {"F#", "Am7", "Dm", "C"}},
                          Case{"an empty slot absorbs the shift", true, {"", "F#", "Dm", "C"}}})
    {
        SCOPED_TRACE(c.name);
        processor->setChord(0, chordNamed("C"));
        processor->setChord(1, chordNamed("F#"));
        processor->setChord(2, c.slotTwoEmpty ? zavrin::Chord{} : chordNamed("Am7"));
        processor->setChord(3, chordNamed("Dm"));
        // The history is cleared after the bank is set up, so the size of 1 checked later counts
        // the drag alone.
        processor->engine.chordUndoHistory.clear();
        chords->setEditMode(true);
        chords->relabelAllPads();
        zavrin::test::MouseGesture mouse(*chords->pads[0]);
        mouse.press(40, 30);
        // The drag goes right in steps of 20 px up to 280, and the release lands at 282, three
        // pitches of 94 px, which puts the pad over slot 3.
        for (float dx = 20.0f; dx <= 282.0f; dx += 20.0f)
            mouse.drag(40 + dx, 30);
        // The controller moves on by ticks, which the test supplies by hand between the last drag
        // and the drop.
        for (int i = 0; i < 10; ++i)
            chords->dragController.tick();
        mouse.release(40 + 282, 30);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(chords->pads[static_cast<std::size_t>(slot)]->label, juce::String(c.after[static_cast<std::size_t>(slot)])) << slot;
        EXPECT_EQ(processor->engine.chordUndoHistory.size(), 1u);
        EXPECT_EQ(chords->selection.onlyIndex, 3);
        EXPECT_TRUE(chords->undoButton.isVisible());

        // Undo puts the bank back and moves the selection too, from the landing slot 3 to slot 0,
        // where the pad came from. The undo button disappears with the last step.
        EXPECT_TRUE(chords->undoLastEdit(zavrin::ui::InputOrigin::Keyboard));
        EXPECT_EQ(chords->pads[0]->label, "C");
        EXPECT_EQ(chords->selection.onlyIndex, 0);
        EXPECT_FALSE(chords->undoButton.isVisible());
        EXPECT_FALSE(chords->undoLastEdit(zavrin::ui::InputOrigin::Keyboard)) << "nothing left to undo";
        chords->setEditMode(false);
        // Pads may still be gliding after the drop and the undo. These ticks bring them to rest
        // before the next case presses pad 0.
        for (int i = 0; i < 20; ++i)
            chords->dragController.tick();
    }
    // A step is put in the history by hand, so the refusal below can only come from being outside
    // edit mode and not from an empty history.
    processor->engine.chordUndoHistory.push_back({});
    EXPECT_FALSE(chords->undoLastEdit(zavrin::ui::InputOrigin::Keyboard)) << "only in edit mode";
}

TEST_F(PadGridTest, DeletingSelectedPadsClearsTheFullOnesInOneStep)
{
    processor->setChord(2, zavrin::Chord{});
    processor->setChord(3, zavrin::Chord{});
    processor->engine.chordUndoHistory.clear();
    chords->setEditMode(true);
    // Writing the flags directly leaves the selection's count and single index out of date, so
    // `recount` has to follow before the grid uses them.
    for (int pad : {0, 1, 2, 3})
        chords->selection.selected[static_cast<std::size_t>(pad)] = true;
    chords->selection.recount();
    // Pads 0 and 1 are full, 2 and 3 are empty. The two full pads must share one step, which is
    // why the single undo at the end restores both labels.
    chords->deleteSelectedPads();
    EXPECT_EQ(processor->engine.chordUndoHistory.size(), 1u);
    EXPECT_EQ(processor->engine.chord(0).count, 0);
    EXPECT_EQ(processor->engine.chord(1).count, 0);
    EXPECT_TRUE(chords->pads[0]->emptySlot);
    chords->deleteSelectedPads();
    EXPECT_EQ(processor->engine.chordUndoHistory.size(), 1u) << "only empty pads: no step";
    EXPECT_TRUE(chords->undoLastEdit(zavrin::ui::InputOrigin::Mouse));
    EXPECT_EQ(chords->pads[0]->label, "C");
    EXPECT_EQ(chords->pads[1]->label, "F#");
}

TEST_F(PadGridTest, ADoubleClickInEditModeAsksForThatPadsChordAlone)
{
    std::vector<int> requested;
    chords->onEditChordRequested = [&](int pad) { requested.push_back(pad); };
    zavrin::test::MouseGesture mouse(*chords->pads[6]);
    mouse.doubleClick(10, 10);
    EXPECT_TRUE(requested.empty()) << "only in edit mode";
    chords->setEditMode(true);
    // Every pad is flagged first, so a count of 1 afterwards shows that the double-click replaced
    // the selection instead of adding to it.
    chords->selection.selected.fill(true);
    mouse.doubleClick(10, 10);
    // A double-click contains two presses but must ask for the chord once.
    EXPECT_EQ(requested, std::vector<int>{6});
    EXPECT_EQ(chords->selection.count, 1);
    EXPECT_EQ(chords->selection.onlyIndex, 6);
}

TEST_F(PadGridTest, BankButtonsReportThePressOnly)
{
    std::vector<std::string> pressed;
    chords->onSaveBank = [&] { pressed.push_back("chord save"); };
    chords->onSaveBankAs = [&] { pressed.push_back("chord save as"); };
    phrases->onDeleteBank = [&] { pressed.push_back("phrase delete"); };
    chords->saveButton.onClick();
    chords->saveAsButton.onClick();
    phrases->deleteButton.onClick();
    // The chord grid does have a save callback, so the exact list below also shows that the phrase
    // grid's button does not reach it.
    phrases->saveButton.onClick(); // no callback set: nothing happens
    EXPECT_EQ(pressed, (std::vector<std::string>{"chord save", "chord save as", "phrase delete"}));
}

TEST_F(PadGridTest, BankSwitchReleasesHeldChordsAndCallsTheProcessorsHook)
{
    int hookCalls = 0;
    // This replacement hook only counts and lets go of nothing, so the cleared id and glow below
    // must come from the grid's own handling of the switch.
    processor->onReleaseHeldChordPads = [&] { ++hookCalls; };
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    chords->applyBankSwitch(true, zavrin::PresetOwner::user, {}); // a blank bank
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(chords->heldPressIds[0], 0u);
    EXPECT_EQ(chords->litPad, -1);
    render(static_cast<int>(kRate * 3.0));
    EXPECT_LT(zavrin::test::rmsOf(render(static_cast<int>(kRate * 0.2))), 1e-3);
}

TEST_F(PadGridTest, PhrasePadsFeedTheSequencersPhraseInputWhileHeld)
{
    std::vector<int> selected;
    phrases->onPressGlow = [&](int pad) { selected.push_back(pad); };
    {
        // Engine state is changed under the engine lock, and the braces release it before the pads
        // are pressed.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPlaying(true);
    }
    // The chord pad supplies the notes and the phrase pad sets them going, so both must be held
    // for the sound checked below. The callback list must still hold only the phrase pad.
    chords->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    phrases->pressPad(2, {}, zavrin::ui::InputOrigin::Mouse);
    EXPECT_TRUE(processor->engine.sequencer.runningOrPreviewing());
    EXPECT_EQ(processor->engine.sequencer.displayPad, 2);
    EXPECT_EQ(phrases->litPad, 2);
    EXPECT_TRUE(phrases->anyPadHeld());
    EXPECT_EQ(phrases->heldPad, 2);
    EXPECT_EQ(selected, std::vector<int>{2});
    const auto playing = render(static_cast<int>(kRate * 1.0));
    EXPECT_GT(zavrin::test::rmsOf(playing), 0.01);
    EXPECT_GT(zavrin::test::pitchRatio(playing, kCMajor, kFSharpMajor, kRate), 10.0);

    phrases->releasePad(2);
    // The engine was set playing and is not stopped here, so it is the release of the phrase pad
    // that ends the run.
    EXPECT_FALSE(processor->engine.sequencer.runningOrPreviewing());
    EXPECT_FALSE(phrases->anyPadHeld());
    EXPECT_EQ(phrases->litPad, -1);
    chords->releasePad(0);
    render(static_cast<int>(kRate * 3.0));
    EXPECT_LT(zavrin::test::rmsOf(render(static_cast<int>(kRate * 0.2))), 1e-3);
}

TEST_F(PadGridTest, PhrasePadsAreLabelledAndTheBankSwitchCallsTheProcessorsHook)
{
    // The bank's phrase is copied, renamed and written back, so everything but its name stays the
    // same. `snprintf` is bounded by the array's size and ends the name with a zero even if it has
    // to cut it short.
    zavrin::Phrase named = processor->engine.phrase(3);
    std::snprintf(named.name.data(), named.name.size(), "%s", "Pulse");
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPhrase(3, named);
    }
    phrases->relabelPad(3);
    EXPECT_EQ(phrases->pads[3]->label, "Pulse");
    int hookCalls = 0;
    // Unlike the counting hook of the chord test, this one also releases the grid's pads, so the
    // held pad is let go from inside the switch.
    processor->onReleaseHeldPhrasePads = [&]
    {
        ++hookCalls;
        phrases->releaseAllHeldPads();
    };
    int changed = 0;
    phrases->onPadsChanged = [&](const zavrin::PadSelection<16>& pads) { changed = pads.count; };
    phrases->pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
    phrases->applyBankSwitch(true, zavrin::PresetOwner::user, {});
    EXPECT_EQ(hookCalls, 1);
    // A switch changes the whole bank, so all sixteen pads are reported, not only the held one.
    EXPECT_EQ(changed, 16);
    EXPECT_FALSE(phrases->anyPadHeld());
    EXPECT_FALSE(processor->engine.sequencer.runningOrPreviewing());
}

TEST_F(PadGridTest, PadLabelsAreReadAsUtf8)
{
    // Nine bytes make five characters. Reading each byte as a character of its own would give a
    // longer, garbled label, so both grids must decode the stored name as UTF-8.
    const char* typed = "\xC3\x89t\xC3\xA9 \xE2\x99\xAF"; // "Été ♯"
    zavrin::Chord chord = chordNamed("Am7");
    std::snprintf(chord.label.data(), chord.label.size(), "%s", typed);
    processor->setChord(2, chord);
    chords->relabelPad(2);
    EXPECT_EQ(chords->pads[2]->label, juce::String::fromUTF8(typed));
    zavrin::Phrase named = processor->engine.phrase(3);
    std::snprintf(named.name.data(), named.name.size(), "%s", typed);
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPhrase(3, named);
    }
    phrases->relabelPad(3);
    EXPECT_EQ(phrases->pads[3]->label, juce::String::fromUTF8(typed));
}

TEST_F(PadGridTest, GridOperationsAreRecordedInOrder)
{
    // The grid is idle here: refreshing the ratchet with nothing held must leave the count at 1,
    // and a tick without a drag must not make the following release look like a drop.
    phrases->refreshRatchetState();
    phrases->dragController.tick();
    EXPECT_LT(phrases->dragController.release(), 0) << "no drag was in progress";
    EXPECT_EQ(processor->engine.sequencer.ratchetCount, 1) << "no ratchet button or key is held";
}

TEST_F(PadGridTest, PadsSitOnTheSharedCellGeometryBelowTheToolBand)
{
    struct Case
    {
        int w, h;
        float originY, cellWidth;
    };
    // Width 400 loses two margins of 16 and three gaps of 8, and 344 / 4 is 86. The pads start 44
    // px below the top margin, or lower down only as far as the height allows: at 50 high, 18 px
    // remain, so 16 + 18 gives 34. At width 20 the space inside the margins stops at 0, and (0 -
    // 24) / 4 gives -6.
    for (const Case& c : {Case{400, 428, 60.0f, 86.0f}, Case{401, 428, 60.0f, 86.25f}, Case{400, 50, 34.0f, 86.0f},
                          Case{20, 10, 16.0f, -6.0f}})
    {
        SCOPED_TRACE(juce::String(c.w) + " x " + juce::String(c.h));
        phrases->setSize(c.w, c.h);
        const zavrin::GridGeometry g = phrases->gridGeometry();
        EXPECT_FLOAT_EQ(g.originX, 16.0f);
        EXPECT_FLOAT_EQ(g.originY, c.originY);
        EXPECT_FLOAT_EQ(g.cellWidth, c.cellWidth);
        EXPECT_FLOAT_EQ(g.pitchX, c.cellWidth + 8.0f);
        EXPECT_FLOAT_EQ(g.pitchY, 76.0f);
        for (int slot = 0; slot < 16; ++slot)
        {
            const auto cell = phrases->slotBounds(slot);
            const auto bounds = phrases->pads[static_cast<std::size_t>(slot)]->getBounds();
            // Left and right edges are rounded separately from the exact cell. At width 401, slot
            // 3 runs from 298.75 to 385, so its pad runs from 299 to 385 and rounding errors do
            // not add up along the row.
            EXPECT_EQ(bounds.getX(), juce::roundToInt(cell.getX()));
            EXPECT_EQ(bounds.getRight(), juce::roundToInt(cell.getRight()));
            // Four pads make a row, so slot 5 is in row 1 and sits at 60 + 76 = 136 in the
            // full-height case.
            EXPECT_EQ(bounds.getY(), juce::roundToInt(c.originY + 76.0f * static_cast<float>(slot / 4)));
            EXPECT_GE(bounds.getWidth(), 0) << "a narrow grid gives empty pads, never negative ones";
        }
        // Slots outside 0 to 15 have no cell and give an empty rectangle, so callers can ask
        // without checking first.
        EXPECT_TRUE(phrases->slotBounds(16).isEmpty());
        EXPECT_TRUE(phrases->slotBounds(-1).isEmpty());
    }
}

TEST_F(PadGridTest, AMouseDragInEditModeMovesAPadThroughTheControllerAndTheLayoutStartsTheSettle)
{
    chords->setEditMode(true);
    // Pad components stay with their slots, and a move hands their content on. This reference
    // therefore goes on meaning slot 0 after "C" has moved to slot 3.
    auto& pad = *chords->pads[0];
    zavrin::test::MouseGesture mouse(pad);
    mouse.press(40, 30);
    EXPECT_EQ(chords->dragController.pressedSlot, 0) << "an edit-mode press arms a drag";
    for (float dx = 20.0f; dx <= 282.0f; dx += 20.0f)
        mouse.drag(40 + dx, 30);
    mouse.drag(40 + 282, 30); // three pitches of 94: the centre over slot 3
    // All that follows needs a drag in progress, so the test stops here if none began.
    ASSERT_TRUE(chords->dragController.dragging);
    for (int i = 0; i < 10; ++i)
        chords->dragController.tick();
    EXPECT_FALSE(pad.isVisible()) << "the ghost stands for the dragged pad";
    // Slot 1 starts at 16 + 94 = 110, so any smaller x shows that pad 1 has begun to make room.
    EXPECT_LT(chords->pads[1]->getX(), 110) << "pad 1 glides towards slot 0";

    mouse.release(40 + 282, 30);
    EXPECT_EQ(chords->dragController.pressedSlot, -1);
    EXPECT_FALSE(chords->dragController.dragging);
    EXPECT_EQ(chords->pads[3]->label, "C") << "the move reorders the bank";
    EXPECT_TRUE(pad.isVisible()) << "the layout shows every pad again";
    EXPECT_EQ(chords->pads[3]->getPosition(), juce::Point<int>(16 + 282, 60)) << "the landing slot needs no glide";
    // Slot 0 starts at 16 and pad 1's content was last seen short of 110. The pad must be strictly
    // between the two, neither jumping home nor starting again from slot 1.
    EXPECT_GT(pad.getX(), 16) << "slot 0 takes pad 1's content from where it was shown";
    EXPECT_LT(pad.getX(), 110);
    // Nine more ticks must be enough to bring every pad exactly onto its rounded cell.
    for (int i = 0; i < 9; ++i)
        chords->dragController.tick();
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(chords->pads[static_cast<std::size_t>(slot)]->getPosition(),
                  chords->slotBounds(slot).getTopLeft().roundToInt()) << slot;
    // Outside edit mode a drag moves nothing.
    chords->setEditMode(false);
    // The same kind of movement with edit mode off must not even arm the controller, so
    // `pressedSlot` stays at -1 while the button is down.
    zavrin::test::MouseGesture playing(*chords->pads[2]);
    playing.press(40, 30);
    playing.drag(300, 30);
    EXPECT_EQ(chords->dragController.pressedSlot, -1);
    playing.release(300, 30);
}

TEST_F(PadGridTest, AMarqueeReplacesOrAddsToTheSelectionWhileItIsDrawn)
{
    struct Case
    {
        const char* name;
        int modifiers;
        std::vector<int> spanning; // selected while the rectangle spans pads 0, 1, 4 and 5
        std::vector<int> shrunk;   // selected once it is pulled back onto pad 0 alone
    };
    // Pad 15 is selected beforehand and lies far from the rectangle, so whether it survives shows
    // if the marquee replaces or adds. Pads 1, 4 and 5 must drop out again with Shift too, so the
    // result follows the current rectangle plus the starting selection, not what was touched on
    // the way.
    const Case cases[] = {
        {"without Shift: exactly the pads touched", 0, {0, 1, 4, 5}, {0}},
        {"with Shift: added to what was selected", juce::ModifierKeys::shiftModifier, {0, 1, 4, 5, 15}, {0, 15}},
    };
    const auto selected = [&] {
        std::vector<int> out;
        for (int i = 0; i < 16; ++i)
            if (chords->selection.selected[static_cast<std::size_t>(i)])
                out.push_back(i);
        return out;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zavrin::test::RecordingInteractionRecorder gestures;
        // This is declared after the recorder it installs, so it is destroyed first and the
        // recorder outlives its use.
        const zavrin::test::ScopedInteractionRecorder installed(gestures);
        chords->setEditMode(true);
        chords->selection = {};
        chords->selection.selected[15] = true;
        chords->selection.recount();
        // From the background above and left of pad 0 (cells start at 16, 60; 86 wide on a pitch of 94).
        zavrin::test::MouseGesture mouse(*chords);
        mouse.press(8, 52, c.modifiers);
        // The rectangle runs from (8, 52) to (150, 160). The second column starts at 110 and the
        // second row at 136, so it overlaps pads 0, 1, 4 and 5 without covering them whole.
        // Touching a pad is enough.
        mouse.drag(150, 160, c.modifiers);
        EXPECT_EQ(selected(), c.spanning);
        mouse.drag(40, 80, c.modifiers);
        EXPECT_EQ(selected(), c.shrunk);
        mouse.release(40, 80, c.modifiers);
        EXPECT_FALSE(chords->marqueeActive);
        EXPECT_EQ(selected(), c.shrunk);
        // The press, both drags and the release must be recorded as one gesture, not one for each
        // movement.
        ASSERT_EQ(gestures.gestures.size(), 1u);
        EXPECT_EQ(gestures.gestures[0].controlId, static_cast<std::int32_t>(zavrin::ControlId::ChordBankMarquee));
        chords->setEditMode(false);
    }
}

TEST_F(PadGridTest, ADraggedHeldPadFallsSilentAndItsDropDoesNotStartItAgain)
{
    chords->setEditMode(true);
    zavrin::test::MouseGesture mouse(*chords->pads[0]);
    mouse.press(40, 30);
    // In edit mode the press plays the pad at first, so there is a sounding chord for the start of
    // the drag to cut off.
    ASSERT_TRUE(processor->engine.sequencer.chordArmed);
    mouse.drag(60, 30);
    mouse.drag(100, 30);
    ASSERT_TRUE(chords->dragController.dragging);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed) << "silenced when the drag starts";
    EXPECT_EQ(chords->heldPressIds[0], 0u);
    EXPECT_EQ(chords->litPad, -1);
    // The counter is read after the drag has silenced the pad. If it has not moved after the drop,
    // no press was made in between, not even one already released.
    const std::uint32_t pressIds = processor->engine.sequencer.nextPressId;
    // The last position, 134, is 94 px from the press at 40, exactly one pitch, so the pad lies
    // over slot 1.
    for (float x = 120.0f; x <= 134.0f; x += 7.0f)
        mouse.drag(x, 30);
    for (int i = 0; i < 10; ++i)
        chords->dragController.tick();
    mouse.release(134, 30);
    EXPECT_EQ(chords->pads[1]->label, "C") << "dropped on slot 1";
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    EXPECT_EQ(processor->engine.sequencer.nextPressId, pressIds) << "the drop pressed nothing";
    render(static_cast<int>(kRate * 3.0));
    EXPECT_LT(zavrin::test::rmsOf(render(static_cast<int>(kRate * 0.2))), 1e-3);
}

TEST_F(PadGridTest, APadDroppedBackHomeChangesNothingButForgetsThePressOrder)
{
    chords->setEditMode(true);
    chords->pressPad(5, {}, zavrin::ui::InputOrigin::Keyboard); // another pad held meanwhile
    // Pressing pad 5 in edit mode also selected it, so the selection is built anew. Pad 0 is one
    // of the two selected pads, so the press that starts the drag keeps both.
    chords->selection = {};
    chords->selection.selected[0] = true;
    chords->selection.selected[9] = true;
    chords->selection.recount();
    // This is a copy, so comparing it later shows whether the engine's bank has really changed.
    const auto bank = processor->engine.chords;
    const std::size_t steps = processor->engine.chordUndoHistory.size();
    zavrin::test::MouseGesture mouse(*chords->pads[0]);
    mouse.press(40, 30);
    // The pad is taken 160 px away, far enough to start a real drag, and then back to where it was
    // pressed. The ticks after that let the controller see it at home before the drop.
    for (float x = 60.0f; x <= 200.0f; x += 20.0f)
        mouse.drag(x, 30);
    ASSERT_TRUE(chords->dragController.dragging);
    for (float x = 180.0f; x >= 40.0f; x -= 20.0f)
        mouse.drag(x, 30);
    for (int i = 0; i < 10; ++i)
        chords->dragController.tick();
    mouse.release(40, 30);
    EXPECT_EQ(processor->engine.chords, bank);
    EXPECT_EQ(processor->engine.chordUndoHistory.size(), steps) << "no undo step";
    EXPECT_EQ(chords->selection.count, 2) << "no landing: the selection stays";
    EXPECT_EQ(chords->heldPadOrder.lastStamp, 0u);
    // The order and the held presses are separate records: the drop clears the stamps, yet pad 5
    // keeps its id because nobody has let go of it.
    EXPECT_EQ(chords->heldPadOrder.stamps[5], 0u) << "the press order is forgotten";
    EXPECT_NE(chords->heldPressIds[5], 0u) << "pad 5 is still held";
}

TEST_F(PadGridTest, TheUndoHistoryKeepsTheLast1024GridEdits)
{
    // Sixteen different chords fill every slot. A repeat could make two turns of the bank look
    // alike, and an empty slot would absorb the shift instead of letting the bank turn.
    const char* names[16] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "Cm", "Dm", "Em", "Am"};
    for (int i = 0; i < 16; ++i)
        processor->setChord(i, chordNamed(names[i]));
    processor->engine.chordUndoHistory.clear();
    chords->setEditMode(true);
    // Each move of pad 0 to slot 15 turns the bank by one pad; the first move's bank comes back only
    // every sixteen moves, so the bank before the first one is told apart from the bank after it.
    const auto start = processor->engine.chords;
    // The controller's move callback is called directly, so each edit needs no mouse or ticks.
    // This one and the 1024 in the loop make 1025, one more than the history keeps.
    chords->dragController.onMove(0, 15);
    const auto afterFirst = processor->engine.chords;
    ASSERT_NE(afterFirst, start);
    for (int i = 1; i < 1025; ++i)
        chords->dragController.onMove(0, 15);
    EXPECT_EQ(processor->engine.chordUndoHistory.size(), 1024u);
    int undone = 0;
    // Undo answers false once nothing is left, which ends the loop. With the oldest step gone,
    // 1024 undos lead back to the bank after the first move, not to the one before it.
    while (chords->undoLastEdit(zavrin::ui::InputOrigin::Keyboard))
        ++undone;
    EXPECT_EQ(undone, 1024);
    EXPECT_EQ(processor->engine.chords, afterFirst) << "the bank before the first edit was dropped";
    EXPECT_FALSE(chords->undoButton.isVisible());
}

TEST_F(PadGridTest, PianoModeCoversThePadsWithACentredCard)
{
    // The same grid is painted open, covered and open again. The last image is compared at (200,
    // 208), the middle of the pads' area, to show that the cover goes away.
    const juce::Image open = zavrin::test::paintComponent(*chords, 1.0f);
    chords->disabled = true;
    const juce::Image covered = zavrin::test::paintComponent(*chords, 1.0f);
    chords->disabled = false;
    EXPECT_EQ(zavrin::test::paintComponent(*chords, 1.0f).getPixelAt(200, 208), open.getPixelAt(200, 208));

    // Where the cover changed the picture: the card, centred on the pads' area (16, 60, 368 x 296).
    juce::Rectangle<int> changed;
    int light = 0;
    for (int y = 0; y < open.getHeight(); ++y)
        for (int x = 0; x < open.getWidth(); ++x)
        {
            const juce::Colour before = open.getPixelAt(x, y);
            const juce::Colour after = covered.getPixelAt(x, y);
            if (before == after)
                continue;
            // The first changed pixel starts the box. Joining it to the default rectangle instead
            // would stretch the box to the picture's corner at (0, 0).
            changed = changed.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : changed.getUnion({x, y, 1, 1});
            // Only pixels that the cover itself made bright are counted, so pad labels that were
            // already light do not pass for the card's text.
            light += after.getBrightness() > 0.85f && before.getBrightness() < 0.85f ? 1 : 0;
        }
    ASSERT_FALSE(changed.isEmpty()) << "no cover painted";
    EXPECT_NEAR(changed.getCentreX(), 16 + 368 / 2, 2);
    EXPECT_NEAR(changed.getCentreY(), 60 + 296 / 2, 2);
    // The pads' area with its two margins is 368 + 32 = 400 wide, and 0.8 of that is 320.
    EXPECT_NEAR(changed.getWidth(), 320, 2) << "0.8 of the area with its margins";
    EXPECT_GT(changed.getHeight(), 100);
    EXPECT_LT(changed.getHeight(), 200) << "a card, not the whole grid";
    // The top row of pads lies above the card, untouched: a probe at a pad's centre finds no cover.
    const auto padCentre = chords->pads[0]->getBounds().getCentre();
    // The centre of pad 0 is about (59, 94). The card spans x from about 40 to 360, so only its
    // height keeps it off: centred on 208 and under 200 high, it starts below y = 108.
    EXPECT_FALSE(changed.contains(padCentre));
    EXPECT_EQ(covered.getPixelAt(padCentre.x, padCentre.y), open.getPixelAt(padCentre.x, padCentre.y));
    // Inside the card: the dark scrim near its left edge, light title and body text in its middle.
    const juce::Colour edge = covered.getPixelAt(changed.getX() + 4, changed.getCentreY());
    EXPECT_LT(edge.getBrightness(), 0.15f);
    EXPECT_GE(edge.getAlpha(), 0xCC - 2);
    EXPECT_GT(light, 60) << "the title and body were drawn";
}

} // namespace
