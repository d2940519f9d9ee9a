/*
 * Writes a known phrase to one pad, opens it in the phrase editor on the scene's tab, and holds it
 * there with a timer. Each tick compares the processor with the scene and stages again when they
 * differ. The window picks up the playing state later through its own poll, so
 * phraseEditorSceneShows() should hold before the picture is checked. The checks place their
 * sample points with the grid's own geometry and rely on the exact notes, loop and velocities
 * written here.
 */
#include "PhraseEditorScenes.h"

#include "ui/main/PluginEditor.h"
#include "ui/toolkit/Theme.h"

#include <cstdio>
#include <cstring>

namespace
{

// Counted from 0; the printed check calls it pad 3.
constexpr int kPad = 2;

// A phrase with long and short notes in every row, a loop of steps 4..13 and varied velocities.
zavrin::Phrase scenePhrase()
{
    zavrin::Phrase p;
    // Eleven characters, without the terminating zero. The editor shows the name in capitals,
    // which is what the checks compare with.
    std::memcpy(p.name.data(), "Night Drive", 11);
    p.rows[0][0] = {true, 2};
    p.rows[0][8] = {true, 4};
    p.rows[1][2] = {true, 1};
    p.rows[1][6] = {true, 3};
    // Starts at index 1 and lasts 6 steps, so it covers indices 1 to 6 and crosses the loop start
    // at 3. The check reads this one note twice: dimmed at 1 and in full colour at 6.
    p.rows[2][1] = {true, 6};
    p.rows[2][12] = {true, 2};
    p.rows[3][0] = {true, 1};
    p.rows[3][4] = {true, 1};
    p.rows[3][10] = {true, 3};
    p.rows[4][3] = {true, 2};
    p.rows[4][11] = {true, 1};
    // The start is included and the end is not: indices 3 to 12 are steps 4 to 13 on screen.
    p.loopStart = 3;
    p.loopEnd = 13;
    // The velocity check depends on index 3 being 39 and index 4 being 127.
    const int velocities[16] = {127, 69, 98, 39, 127, 69, 98, 69, 127, 39, 98, 69, 110, 50, 98, 69};
    for (int s = 0; s < 16; ++s)
        p.velocities[std::size_t(s)] = std::uint8_t(velocities[s]);
    return p;
}

// The variant the sequencer improvised: one note added (a ghost) and one dropped.
zavrin::Phrase improvisedVariant(zavrin::Phrase p)
{
    // The note before it in this row starts at 6 and lasts 3 steps, so index 9 is free in the
    // written phrase and shows as a ghost.
    p.rows[1][9] = {true, 1};
    p.rows[3][4] = {false, 1};
    return p;
}

// Truncates to the pixel that holds the point: 100.6 at scale 1.5 is 150.9 and reads pixel 150.
juce::Point<int> shotPoint(ZavrinAudioProcessorEditor& editor, juce::Point<float> inGrid, float scale)
{
    const juce::Point<float> p = editor.getLocalPoint(&editor.phraseEditor.stepGrid, inGrid);
    return {int(p.x * scale), int(p.y * scale)};
}

juce::Point<float> cellCentre(const zavrin::StepGridGeometry& g, int row, int step)
{
    return {g.stepX[std::size_t(step)] + g.cellWidth / 2, g.rowTop(row) + g.rowHeight() / 2};
}

// The three channel differences together must stay below 30.
bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue())
           < 30;
}

} // namespace

bool isPhraseEditorScene(const juce::String& scene)
{
    return scene == "phrase-editor" || scene == "phrase-velocity" || scene == "phrase-strum";
}

namespace
{

void stage(ZavrinAudioProcessor& processor, ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    const zavrin::Phrase phrase = scenePhrase();
    auto& seq = processor.engine.sequencer;
    {
        // Held for the engine and sequencer writes, so they change together, and released before
        // the editor is touched.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.setPhrase(kPad, phrase);
        if (scene == "phrase-editor")
        {
            seq.livePhrase = improvisedVariant(phrase);
            seq.improvised = true;
            // Raised after the variant is in place, so the new revision number stands for the new
            // notes.
            seq.livePhraseRevision.fetch_add(1);
            seq.displayPad = kPad;
            seq.displayStep = 6;
        }
    }
    if (scene == "phrase-velocity")
        processor.polyphony.store(5);
    // Comes after the engine has the phrase, since the editor is to show what the pad holds now.
    // No tab is chosen for phrase-editor, which relies on the editor standing on the steps tab.
    editor.phraseEditor.setEditedPhrase(kPad);
    if (scene == "phrase-velocity")
        editor.phraseEditor.selectTab(StepGridComponent::Mode::Velocity);
    else if (scene == "phrase-strum")
        editor.phraseEditor.selectTab(StepGridComponent::Mode::Strum);
}

// Mirrors what stage() writes. Each "scene != name ||" term is true for the other scenes, so
// playing state and chord size count just where they were staged.
bool staged(ZavrinAudioProcessor& processor, const juce::String& scene)
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    const auto& seq = processor.engine.sequencer;
    return processor.engine.phrase(kPad) == scenePhrase()
           && (scene != "phrase-editor" || (seq.improvised && seq.displayPad.load() == kPad && seq.displayStep.load() == 6))
           && (scene != "phrase-velocity" || processor.polyphony.load() == 5);
}

// Stages in its constructor, so the scene is in place as soon as the object exists. It keeps
// references to the processor and the editor and must be destroyed before either of them.
class SceneKeeper : public juce::Timer
{
public:
    SceneKeeper(ZavrinAudioProcessor& p, ZavrinAudioProcessorEditor& e, const juce::String& s)
        : processor(p), editor(e), scene(s)
    {
        stage(processor, editor, scene);
        startTimer(50);
    }
    ~SceneKeeper() override { stopTimer(); }

    void timerCallback() override
    {
        // Staging on each tick regardless would raise the live revision and choose the tab again
        // 20 times a second.
        if (!staged(processor, scene))
            stage(processor, editor, scene);
    }

private:
    ZavrinAudioProcessor& processor;
    ZavrinAudioProcessorEditor& editor;
    juce::String scene;
};

} // namespace

std::unique_ptr<juce::Timer> stagePhraseEditorScene(ZavrinAudioProcessor& processor, ZavrinAudioProcessorEditor& editor,
                                                    const juce::String& scene)
{
    return std::make_unique<SceneKeeper>(processor, editor, scene);
}

// Reads what the editor itself holds, not the engine, so it can be false for a while after staging
// and is meant to be asked again.
bool phraseEditorSceneShows(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    const StepGridComponent& grid = editor.phraseEditor.stepGrid;
    if (editor.phraseEditor.editedPad != kPad || editor.phraseEditor.phraseNameLabel.getText() != "NIGHT DRIVE")
        return false;
    if (scene == "phrase-editor")
        return grid.mode == StepGridComponent::Mode::Steps && grid.hasLivePhrase && grid.playheadStep == 6;
    if (scene == "phrase-velocity")
        return grid.mode == StepGridComponent::Mode::Velocity && grid.geometry().rows == 5;
    return grid.mode == StepGridComponent::Mode::Strum;
}

int checkPhraseEditorPicture(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, float scale,
                             const juce::String& scene)
{
    int failed = 0;
    // Counts failures instead of returning at the first, so one run prints the result of each
    // check in the scene.
    const auto expect = [&](bool ok, const juce::String& what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.toRawUTF8());
        failed += ok ? 0 : 1;
    };
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    StepGridComponent& grid = editor.phraseEditor.stepGrid;
    const zavrin::StepGridGeometry g = grid.geometry();
    const auto shown = [&](juce::Point<float> p) {
        const juce::Point<int> q = shotPoint(editor, p, scale);
        return shot.getPixelAt(q.x, q.y);
    };
    expect(editor.phraseEditor.editedPad == kPad, "the editor shows pad " + juce::String(kPad + 1));
    expect(editor.phraseEditor.phraseNameLabel.getText() == "NIGHT DRIVE", "caption NIGHT DRIVE");

    if (scene == "phrase-editor")
    {
        expect(grid.mode == StepGridComponent::Mode::Steps && grid.hasLivePhrase && grid.playheadStep == 6,
               "steps tab, overlay and playhead from the poll");
        // Rows follow the chord size the performance sets; phrase rows are placed by the voice map.
        const int row1 = zavrin::rowForLane(1, g.rows);
        const int row2 = zavrin::rowForLane(2, g.rows);
        // The expected ghost colour lies 55% of the way from the note colour to the outline: a
        // channel of 0 and one of 100 give 55.
        const juce::Colour ghost = t.stepOn.interpolatedWith(t.stepOutline, 0.55f);
        expect(near(shown(cellCentre(g, row1, 9)), ghost),
               "ghost cell at step 10, " + shown(cellCentre(g, row1, 9)).toDisplayString(false));
        expect(near(shown(cellCentre(g, row2, 6)), t.stepOn), "a written note inside the loop is teal");
        // Sampled 1 px in from the step's left edge and a little above row 1, away from the cell
        // centres where notes are read.
        expect(near(shown({g.stepX[6] + 1.0f, g.rowTop(1) - 3.0f * g.scale}), t.stepOutline), "the playhead outlines step 7");
        expect(!near(shown(cellCentre(g, row2, 1)), t.stepOn), "outside the loop notes are dimmed");
    }
    else if (scene == "phrase-velocity")
    {
        expect(grid.mode == StepGridComponent::Mode::Velocity && g.rows == 5, "velocity tab with five rows");
        // Step 4 at 127 is lit to the top row; step 3 at 39 lights only the bottom row of five.
        expect(near(shown(cellCentre(g, 0, 4)), t.stepAccent), "full bar at step 5");
        // Grid rows count from the top, so row 4 is the lowest of five. The middle row must stay
        // unlit; row 3 is left untested.
        expect(near(shown(cellCentre(g, 4, 3)), t.stepAccent) && !near(shown(cellCentre(g, 2, 3)), t.stepAccent),
               "short bar at step 4");
    }
    else
    {
        expect(grid.mode == StepGridComponent::Mode::Strum, "strum tab");
        const zavrin::StrumTriangle up = zavrin::strumTriangle(g, 0, +1);
        const zavrin::StrumTriangle down = zavrin::strumTriangle(g, 1, -1);
        // Halfway between tip and base on the tip's own x lies inside the triangle whichever way
        // it points: tip 10 and base 20 give 15.
        expect(near(shown({up.tipX, (up.tipY + up.baseY) / 2}), t.stepGlyph), "an up arrow at step 1");
        expect(near(shown({down.tipX, (down.tipY + down.baseY) / 2}), t.stepGlyph), "a down arrow at step 2");
    }
    return failed == 0 ? 0 : 1;
}
