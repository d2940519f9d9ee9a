// The chord grid's edit buttons in edit mode: KEY, QUALITY, EXTEND, SUSPEND, TENSION and SUGGEST
// change the selected pads' chords as one undo step each, and a lone selected pad is auditioned for
// a moment. The audition's clock and timer are driven by the tests.

#include "app/processor/ProcessorFixture.h"

#include "engine/chords/ChordSuggestion.h"
#include "engine/chords/ChordTransforms.h"
#include "support/ChordSound.h"
#include "support/ControlTestSupport.h"
#include "ui/pads/ChordPadGrid.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// Presses the chord grid's edit buttons in edit mode and checks the chords left in the engine, the
// undo history, the pad label and the short audition. Each test puts known chords on pads, selects
// pads through the fixture and fires a button's onClick directly, then reads the engine back.
// Audio comes from running the processor block by block, so sound and silence are measured on real
// output. The audition reads its time from the fixture's now, and releases happen when a test
// calls releaseDue with a time of its choice. Chords set up by hand need the undo history cleared
// afterwards where steps are counted.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using zavrin::test::chordNamed;
using zavrin::ui::InputOrigin;

// What a chord sounds as: root, form and notes (the display label follows the spelling).
std::string sounded(const zavrin::Chord& chord)
{
    // The chord's name is left out, so two spellings of the same root, form and notes compare
    // equal.
    std::string out = std::to_string(chord.rootPc) + "/" + std::to_string(chord.formId) + ":";
    for (int i = 0; i < chord.count; ++i)
        out += " " + std::to_string(chord.notes[static_cast<std::size_t>(i)]);
    return out;
}

// Owns a prepared processor and a grid built on it. The grid works on the processor by reference,
// so it is made after the processor and destroyed before it.
class ChordGridEdits : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->prepareToPlay(kRate, kBlock);
        render(kBlock); // the start-up performance's input reset
        makeGrid();
    }

    // The modifier keys are a JUCE static shared by the whole process, so they are cleared here to
    // keep a held Shift out of the next test. The grid goes before the processor it refers to.
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        grid.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    void makeGrid()
    {
        grid = std::make_unique<ChordPadGrid>(*processor);
        grid->setBounds(0, 0, 400, 428);
        // The lambda reads now through the fixture at each call, so a test that raises now moves
        // the due time of later auditions.
        grid->audition.clock = [this] { return now; };
    }

    // Runs the processor for the given number of samples and returns the left channel. The last
    // block may be short: 9600 samples make 18 blocks of 512 and one of 384.
    std::vector<float> render(int samples)
    {
        std::vector<float> out;
        while (samples > 0)
        {
            const int n = std::min(samples, kBlock);
            juce::AudioBuffer<float> buffer(2, n);
            juce::MidiBuffer midi;
            processor->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
            samples -= n;
        }
        return out;
    }

    // Replaces the whole selection, since it starts from a fresh one; an empty list deselects
    // everything. The flags are written directly, so recount has to follow them before the grid is
    // told of the change. Pads run from 0 to 15.
    void select(std::initializer_list<int> pads)
    {
        zavrin::PadSelection<16> next;
        for (int pad : pads)
            next.selected[static_cast<std::size_t>(pad)] = true;
        next.recount();
        grid->selection = next;
        grid->applySelectionChanged();
    }

    std::size_t steps() const { return processor->engine.chordUndoHistory.size(); }
    const zavrin::Chord& chord(int pad) const { return processor->engine.chords[static_cast<std::size_t>(pad)]; }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ChordPadGrid> grid;
    double now = 1000.0;
};

TEST_F(ChordGridEdits, EachButtonChangesTheSelectedChordAsOneStep)
{
    struct Case
    {
        const char* name;
        const char* before; // nullptr: an empty pad
        zavrin::ui::Button ChordPadGrid::*button;
        bool shift;
        zavrin::Chord expected;
    };
    // The KEY cases name their results outright: B is pitch class 11, and a semitone up wraps to
    // 0, which is C. The other cases take the expected chord from the transform functions
    // themselves, so they check that each button is wired to its transform, not the transform's
    // own rules.
    const Case cases[] = {
        {"KEY on B wraps round to C", "B", &ChordPadGrid::keyButton, false, chordNamed("C")},
        {"KEY with Shift goes a semitone down", "C", &ChordPadGrid::keyButton, true, chordNamed("B")},
        {"KEY seeds C major on an empty pad", nullptr, &ChordPadGrid::keyButton, false, chordNamed("C")},
        {"EXTEND seeds its first form on C", nullptr, &ChordPadGrid::extendButton, false,
         zavrin::seedChordForTransform(zavrin::TransformKind::extend, 0)},
        {"EXTEND steps a chord on", "C", &ChordPadGrid::extendButton, false,
         zavrin::applyTransform(chordNamed("C"), zavrin::TransformKind::extend)},
        {"SUSPEND steps a chord on", "C", &ChordPadGrid::suspendButton, false,
         zavrin::applyTransform(chordNamed("C"), zavrin::TransformKind::suspend)},
        {"TENSION steps a chord on", "Am", &ChordPadGrid::tensionButton, false,
         zavrin::applyTransform(chordNamed("Am"), zavrin::TransformKind::tension)},
    };
    grid->enterEditMode();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor->setChord(3, c.before != nullptr ? chordNamed(c.before) : zavrin::Chord{});
        // Setting up the pad must not count, or the single step expected below could not be told
        // from it.
        processor->engine.chordUndoHistory.clear();
        grid->relabelAllPads();
        select({3});
        auto& button = (*grid).*(c.button);
        ASSERT_TRUE(button.isEnabled());
        // KEY takes its direction from the global modifier state, so Shift is set just for the
        // click and cleared straight after.
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        button.onClick();
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_EQ(sounded(chord(3)), sounded(c.expected));
        EXPECT_EQ(steps(), 1u);
        EXPECT_EQ(grid->pads[3]->label, juce::String::fromUTF8(c.expected.name.data()));
        EXPECT_TRUE(grid->undoButton.isVisible());
        // Lets go of this case's audition, due 350 ms after now, so that the next case starts with
        // none pending.
        grid->audition.releaseDue(now + 1000.0);
    }
}

TEST_F(ChordGridEdits, AnEditThatChangesNothingLeavesNoStepAndItsButtonIsOff)
{
    // A chord whose family has a single quality.
    zavrin::Chord fixed;
    // Takes the first listed chord that parses, has notes and offers no other quality, so the test
    // doesn't depend on which forms the library treats as single.
    for (const char* name : {"C5", "Csus4", "Csus2", "Caug", "Cdim", "C7sus4", "Cm7b5", "Cdim7"})
    {
        const auto id = zavrin::ChordLibrary::parseChordName(name);
        if (!id)
            continue;
        const zavrin::Chord candidate = zavrin::ChordLibrary::makeChord(id->rootPc, id->formId);
        if (candidate.count > 0 && !zavrin::canTransform(candidate, zavrin::TransformKind::quality))
        {
            fixed = candidate;
            break;
        }
    }
    ASSERT_GT(fixed.count, 0) << "no chord with a single quality found";
    processor->setChord(2, fixed);
    processor->setChord(4, fixed);
    processor->engine.chordUndoHistory.clear();
    grid->enterEditMode();
    select({2, 4});
    EXPECT_FALSE(grid->qualityButton.isEnabled()) << "no selected chord can change its quality";
    // Called directly, because the disabled button would hide whether the edit itself leaves the
    // history alone.
    grid->applyTransformToSelected(zavrin::TransformKind::quality);
    EXPECT_EQ(chord(2), fixed);
    EXPECT_EQ(steps(), 0u);
    EXPECT_FALSE(grid->undoButton.isVisible());
    // One selected chord that can is enough.
    select({2, 4, 0});
    EXPECT_TRUE(grid->qualityButton.isEnabled());
    // Nothing selected: the chord buttons are off.
    select({});
    for (auto* b : {&grid->keyButton, &grid->qualityButton, &grid->extendButton, &grid->suspendButton,
                    &grid->tensionButton, &grid->suggestButton})
        EXPECT_FALSE(b->isEnabled()) << b->getName();
}

TEST_F(ChordGridEdits, SuggestFillsAnEmptyBankInOneStepAndNeedsASelectionOtherwise)
{
    grid->enterEditMode();
    select({});
    EXPECT_FALSE(grid->suggestButton.isEnabled()) << "a bank with chords and nothing selected";
    processor->createBlankChordBank();
    // The bank was emptied behind the grid's back, so its labels and button states are refreshed
    // by hand.
    grid->relabelAllPads();
    grid->refreshTransformButtons();
    EXPECT_TRUE(grid->suggestButton.isEnabled()) << "an empty bank takes a palette";
    grid->suggestButton.onClick();
    int filled = 0;
    for (int pad = 0; pad < 16; ++pad)
        filled += chord(pad).count > 0 ? 1 : 0;
    EXPECT_GT(filled, 3);
    // However many pads were filled, one undo takes them all back.
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(grid->audition.pendingCount(), 0u) << "nothing selected: nothing auditioned";

    // Selected pads are replaced; the rest of the bank stays.
    const auto bank = processor->engine.chords;
    select({5});
    ASSERT_TRUE(grid->suggestButton.isEnabled());
    grid->applySuggestToSelected();
    for (int pad = 0; pad < 16; ++pad)
    {
        if (pad != 5)
        {
            EXPECT_EQ(chord(pad), bank[static_cast<std::size_t>(pad)]) << pad;
        }
    }
    // The fill is the first step. The suggestion for pad 5 may equal the chord already there, and
    // then no second step is added.
    EXPECT_LE(steps(), 2u);
    EXPECT_EQ(steps() == 2u, !(chord(5) == bank[5])) << "a step exactly when the chord changed";
}

TEST_F(ChordGridEdits, ALoneSelectedPadSoundsForAMomentAndStops)
{
    processor->setChord(3, chordNamed("C"));
    grid->enterEditMode();
    select({3});
    const std::uint32_t before = processor->engine.sequencer.nextPressId;
    grid->keyButton.onClick();
    ASSERT_EQ(grid->audition.pendingCount(), 1u);
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
    EXPECT_EQ(sounded(processor->engine.currentChord), sounded(chordNamed("C#")));
    EXPECT_GT(zavrin::test::rmsOf(render(static_cast<int>(kRate * 0.2))), 0.01);
    grid->audition.releaseDue(now + 349.0);
    EXPECT_TRUE(processor->engine.sequencer.chordArmed) << "not before its time";
    // The release is due at 1000 + 350 = 1350, and that exact moment already counts as due.
    grid->audition.releaseDue(now + 350.0);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    EXPECT_EQ(grid->audition.pendingCount(), 0u);
    // Three seconds let the release tail die away before the silence is measured.
    render(static_cast<int>(kRate * 3.0));
    EXPECT_LT(zavrin::test::rmsOf(render(static_cast<int>(kRate * 0.2))), 1e-3);

    // Two selected pads change silently.
    select({3, 4});
    const std::uint32_t presses = processor->engine.sequencer.nextPressId;
    // The audition did take a press id, so the unchanged id below really means that no press was
    // made.
    EXPECT_NE(presses, before);
    grid->keyButton.onClick();
    EXPECT_EQ(grid->audition.pendingCount(), 0u);
    EXPECT_EQ(processor->engine.sequencer.nextPressId, presses);
}

TEST_F(ChordGridEdits, AnAuditionLetsGoOnlyOfItsOwnPress)
{
    processor->setChord(3, chordNamed("C"));
    grid->enterEditMode();
    select({3});
    grid->keyButton.onClick(); // due at 1350
    now += 200.0;
    grid->keyButton.onClick(); // the second replaces the first, due at 1550
    // The replaced press stays queued until its own time; it is matched by press id when it comes
    // due, so it cannot stop the newer one.
    ASSERT_EQ(grid->audition.pendingCount(), 2u);
    grid->audition.releaseDue(1350.0);
    EXPECT_TRUE(processor->engine.sequencer.chordArmed) << "the first release finds the second sounding";
    grid->audition.releaseDue(1550.0);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);

    // A pad the player holds when a late release comes is not cut short.
    grid->keyButton.onClick();
    grid->setEditMode(false);
    grid->pressPad(7, {}, InputOrigin::Mouse);
    grid->audition.releaseDue(now + 1000.0);
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
    // The armed press is still the player's own, although the audition's release, due at 1550, has
    // been run by then.
    EXPECT_EQ(processor->engine.sequencer.armedPressId, grid->heldPressIds[7]);
    grid->releasePad(7);
}

TEST_F(ChordGridEdits, AGridClosedMidAuditionLeavesNothingSounding)
{
    processor->setChord(3, chordNamed("C"));
    grid->enterEditMode();
    select({3});
    grid->keyButton.onClick();
    ASSERT_TRUE(processor->engine.sequencer.chordArmed);
    // The clock has not moved, so the release can only come from the grid's destruction.
    grid.reset();
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    render(static_cast<int>(kRate * 3.0));
    EXPECT_LT(zavrin::test::rmsOf(render(static_cast<int>(kRate * 0.2))), 1e-3);
}

} // namespace
