#pragma once

#include "engine/phrases/Phrase.h"

#include <string>

// The phrase editor's rules apart from its widgets: which pad it may show, what its caption says,
// how its toolbar's loop menus stay non-empty, what of an edit reaches the engine, and where its
// children sit.

namespace zavrin
{

int clampedPhrasePad(int pad) noexcept;

// The phrase's name, or "P1".."P16" for an unnamed one; the caller upper-cases it as UTF-8.
std::string phraseEditorCaption(const Phrase& phrase, int pad);

// START and END menu items (ids 1..16): which are offered, and the loop bound a choice gives, so
// that neither menu can empty the loop.
bool loopStartItemEnabled(int itemId, int loopEnd) noexcept;
bool loopEndItemEnabled(int itemId, int loopStart) noexcept;
int loopStartForItem(int itemId, int loopEnd) noexcept;
int loopEndForItem(int itemId, int loopStart) noexcept;

// The phrase to store for an edit: what the editor shows taken from the edited phrase (the rows of
// the shown voices, velocities, loop, grid and strums), and what it does not show taken from the
// engine's phrase as it is now (the name, the velocity profile and the rows of voices not shown), so
// that an edit never overwrites a change made elsewhere to those.
Phrase mergeEditorPhrase(const Phrase& edited, const Phrase& engine, int polyphony) noexcept;

namespace ui
{

struct EditorRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const EditorRect&) const = default;
};

struct PhraseEditorLayout
{
    EditorRect phraseTab, velocityTab, strumTab;
    EditorRect editingCaption, phraseName;
    EditorRect loopToggle, gridSelector, startSelector, endSelector;
    EditorRect stepGrid;
};

// `loopWidth` is the checkbox's preferred width for its caption, `captionWidth` the width of
// "EDITING:" with a trailing space in the caption's font, rounded up.
PhraseEditorLayout layoutPhraseEditor(int width, int height, int loopWidth, int captionWidth) noexcept;

} // namespace ui

} // namespace zavrin
