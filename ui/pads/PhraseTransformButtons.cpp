// The phrase grid's edit buttons: the transforms of the selected phrases and the guarded Suggest.
#include "engine/phrases/PhraseTransforms.h"
#include "ui/pads/PhrasePadGrid.h"

#include <mutex>

std::uint64_t PhrasePadGrid::drawSeed()
{
    if (seedForClick)
        return seedForClick();
    // A fresh seed per click, so that every click gives a new result.
    auto& random = juce::Random::getSystemRandom();
    const auto high = static_cast<std::uint32_t>(random.nextInt());
    const auto low = static_cast<std::uint32_t>(random.nextInt());
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

void PhrasePadGrid::applyDensityClick()
{
    zavrin::PhraseRng rng(drawSeed());
    const int direction = densityUp ? 1 : -1;
    const zavrin::PolyphonyCount voices = chordSize();
    // One generator for the whole click, drawn from in ascending pad order.
    if (applyPhraseEdit([&](const zavrin::Phrase& p) { return zavrin::applyDensity(p, direction, rng, nullptr, voices); }))
        densityUp = !densityUp;
    refreshTransformButtons();
}

void PhrasePadGrid::applyVoicingClick()
{
    zavrin::PhraseRng rng(drawSeed());
    const zavrin::PolyphonyCount voices = chordSize();
    applyPhraseEdit([&](const zavrin::Phrase& p) { return zavrin::applyVoicing(p, rng, voices); });
}

void PhrasePadGrid::applyDurationClick()
{
    zavrin::PhraseRng rng(drawSeed());
    const zavrin::PolyphonyCount voices = chordSize();
    applyPhraseEdit([&](const zavrin::Phrase& p) { return zavrin::applyDuration(p, rng, voices); });
}

void PhrasePadGrid::applyAccentClick()
{
    zavrin::PhraseRng rng(drawSeed());
    const zavrin::PolyphonyCount voices = chordSize();
    applyPhraseEdit([&](const zavrin::Phrase& p) { return zavrin::applyAccent(p, rng, nullptr, voices); });
}

void PhrasePadGrid::applyShiftClick(bool earlier)
{
    const int direction = earlier ? -1 : 1;
    const zavrin::PolyphonyCount voices = chordSize();
    applyPhraseEdit([&](const zavrin::Phrase& p) { return zavrin::shiftPhrase(p, direction, voices); });
}

void PhrasePadGrid::applySuggestClick()
{
    if (!editMode)
        return;
    const PhraseSuggestSnapshot snapshot = processor.getPhraseSuggestSnapshot();
    if (!zavrin::canSuggestPhrases(snapshot.phrases, selection, snapshot.session))
        return;
    // Computed outside every lock, on copies.
    zavrin::PhraseRng rng(drawSeed());
    const zavrin::PhraseSuggestionResult result =
        zavrin::suggestPhrases(snapshot.phrases, selection, snapshot.session, rng, snapshot.chordSize);
    if (afterSuggestionComputed)
        afterSuggestionComputed();
    if (result.suggestions.empty())
        return;

    // A suggestion made for a bank that was switched, or a chord size that changed, meanwhile is dropped.
    const auto sameBank = [&]
    { return processor.phraseBankRevision.load() == snapshot.phraseBankRevision && chordSize() == snapshot.chordSize; };
    zavrin::PadSelection<16> changed;
    if (sameBank())
        changed = processor.applyPhraseBatch(result.suggestions);
    {
        const std::lock_guard lock(processor.suggestionMutex);
        zavrin::PadSelection<16> named;
        for (const auto& [index, phrase] : result.suggestions)
            if (zavrin::isPadIndex(index))
                named.selected[static_cast<std::size_t>(index)] = true;
        // The session goes with the bank only when the bank holds exactly what it suggested.
        if (sameBank() && changed.count > 0 && named.selected == changed.selected)
        {
            processor.phraseSuggestionSession = result.session;
            ++sessionStores;
        }
    }
    if (changed.count > 0)
        afterBankEdit(changed);
}

void PhrasePadGrid::refreshTransformButtons()
{
    const zavrin::PolyphonyCount voices = chordSize();
    const std::uint32_t revision = processor.engine.phraseBankRevision.load();
    const auto& phrases = processor.livePhrases();

    // The window asks every tick; the tests run again only when what they read moved.
    const TransformEnabling now{revision, selection, voices, densityUp, true};
    if (!transformEnabling.valid || transformEnabling.contentRevision != now.contentRevision
        || transformEnabling.selection.selected != now.selection.selected || transformEnabling.voices != voices
        || transformEnabling.densityUp != densityUp)
    {
        transformEnabling = now;
        bool density = false;
        bool voicing = false;
        bool duration = false;
        bool accent = false;
        bool shift = false;
        for (std::size_t i = 0; i < 16; ++i)
        {
            if (!selection.selected[i])
                continue;
            const zavrin::Phrase& p = phrases[i];
            density = density || zavrin::canApplyDensity(p, densityUp ? 1 : -1, voices);
            voicing = voicing || zavrin::canApplyVoicing(p, voices);
            duration = duration || zavrin::canApplyDuration(p, voices);
            accent = accent || zavrin::canApplyAccent(p, nullptr, voices);
            shift = shift || zavrin::canShiftPhrase(p, 1, voices) || zavrin::canShiftPhrase(p, -1, voices);
        }
        densityButton.setEnabled(density);
        voicingButton.setEnabled(voicing);
        durationButton.setEnabled(duration);
        accentButton.setEnabled(accent);
        shiftButton.setEnabled(shift);
    }

    // SUGGEST reads the session too; a copy is taken only when something it depends on moved.
    const std::uint64_t generation = processor.phraseBankRevision.load();
    if (suggestEnabling.valid && suggestEnabling.contentRevision == revision && suggestEnabling.generation == generation
        && suggestEnabling.selection.selected == selection.selected && suggestEnabling.sessionStores == sessionStores)
        return;
    zavrin::PhraseSuggestionSession session;
    {
        const std::lock_guard lock(processor.suggestionMutex);
        session = processor.phraseSuggestionSession;
    }
    suggestEnabling = {revision, generation, selection, sessionStores, true};
    suggestButton.setEnabled(zavrin::canSuggestPhrases(phrases, selection, session));
}
