/*
 * Wires up the synth page and keeps it in step with the processor. The constructor builds the
 * sections, binds analytics to the finished controls, fills the preset row and then starts the
 * timer. From there the timer polls parameter values and compares them with cached copies, so
 * dimming and layout change when a value does. A preset pick travels from the selector through the
 * window's callback to switchTo(), and a forced refresh then shows the result. resized() measures
 * the controls, has layoutSynthPage() compute the rectangles and applies them; simplifiedMode
 * decides which form it places.
 */
#include "ui/synth/SynthSettingsPanel.h"

#include "engine/voices/PercussionLibrary.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/PanningPattern.h"
#include "ui/synth/SynthPageLayout.h"
#include "ui/toolkit/PresetSelectorMenu.h"

#include <algorithm>
#include <cmath>

namespace
{

using zavrin::ControlId;
using zavrin::ui::GestureSlot;

// Puts the id's binding in the target's Main gesture slot. Calling it again with another id is how
// setSimplifiedMode() re-labels the two panning knobs.
void bindMain(zavrin::ui::AuditableTarget& target, ControlId id)
{
    target.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(id));
}

// The ids of a library's entries that it keeps out of the menu (choice index + 1). The libraries
// have no such entries yet; a section still hands its list to the selector.
std::vector<int> hiddenMenuIds()
{
    return {};
}

// Accepts null so that dimSection() and the timer can pass knobs a section may lack, such as
// THICKEN in Percussion.
void setOpacity(juce::Component* component, float alpha)
{
    if (component != nullptr)
        component->setAlpha(alpha);
}

} // namespace

SynthSettingsPanel::SynthSettingsPanel(ZavrinAudioProcessor& owner, zavrin::ui::ModDisplayRegistry* modRegistry)
    : processor(owner), registry(modRegistry), simplifiedBody(owner, modRegistry)
{
    effectModFrame.clear();

    buildVoiceSection(voice1Section, "Voice 1", "voice1_shape", "voice1_volume", "voice1_drift", "VINTAGE",
                      "voice1_enable", "voice1_filter", "FILTER", hiddenMenuIds(), {}, &zavrin::voice1MenuOrder());
    buildVoiceSection(voice2Section, "Voice 2", "voice2_shape", "voice2_volume", "voice2_drift", "VINTAGE",
                      "voice2_enable", "voice2_filter", "FILTER", hiddenMenuIds(), {}, nullptr);
    // Percussion passes an empty filter id and caption because it has no FILTER pill; the rest of
    // the panel recognises this by a null filterAttachment.
    buildVoiceSection(percussionSection, "Percussion", "perc_sound", "perc_volume", "perc_vintage", "VINTAGE",
                      "perc_enable", {}, {}, hiddenMenuIds(), zavrin::percussionMenuLayout(), nullptr);
    completeSoundSources();
    buildPanningKnobs();

    buildPresetRow();

    buildFilterSection();
    buildEnvelopeSection(filterEnvelope, "Filter Envelope", "filter_env_attack", "filter_env_decay",
                         "filter_env_sustain", "filter_env_release");
    buildEnvelopeSection(ampEnvelope, "Amp Envelope", "amp_env_attack", "amp_env_decay", "amp_env_sustain",
                         "amp_env_release");
    buildEffectsSection();

    // Has to follow the builders: bindAnalytics() skips section knobs that are still null, which
    // would leave them unbound, and it dereferences the two panning knobs without a check.
    bindAnalytics();

    // Added hidden, matching simplifiedMode, which starts as false; setSimplifiedMode() shows it.
    addChildComponent(simplifiedBody);
    refreshSynthPresetSelector(false);
    // Takes the current pattern as the starting point, so the first tick doesn't mistake it for a
    // change and lay the page out again.
    if (const auto* spread = processor.valueTreeState.getRawParameterValue("spread_mode"))
        panningPatternIndex = zavrin::panningPatternIndex(spread->load(std::memory_order_relaxed));
    resized();
    repaint();
    // 33 ms gives about 30 ticks a second; the preset row is checked on one tick in three, so
    // about ten times a second.
    startTimer(33);
}

SynthSettingsPanel::~SynthSettingsPanel()
{
    // Ends the ticks before the members that timerCallback() reads are destroyed.
    stopTimer();
}

void SynthSettingsPanel::buildPresetRow()
{
    // A pick by the user arrives here; the handler reads the chosen id back from the combo.
    synthPresetSelector.combo.onChange = [this] { handleSynthPresetSelectorChange(); };
    synthPresetSelector.variant = zavrin::ui::Selector::Variant::Stepper;
    synthPresetSelector.applyVariant();
    addAndMakeVisible(synthPresetSelector);

    saveButton.icon = zavrin::ui::makeSavePath();
    saveButton.hasIcon = true;
    saveButton.iconOnly = true;
    saveButton.visualState = zavrin::ButtonVisualState::Selected;
    saveButton.onClick = [this]
    {
        // The callback is looked up at the click, not when the button is built, so the window can
        // install or replace it after constructing the panel.
        if (onSavePreset)
            onSavePreset();
    };
    // Save and Delete start hidden and refreshSynthPresetSelector() decides when they show. Save
    // As is made visible at once, and the refresh changes just its emphasis.
    addChildComponent(saveButton);

    saveAsButton.onClick = [this]
    {
        if (onSavePresetAs)
            onSavePresetAs();
    };
    addAndMakeVisible(saveAsButton);

    deleteButton.icon = zavrin::ui::makeTrashPath();
    deleteButton.hasIcon = true;
    deleteButton.iconOnly = true;
    deleteButton.destructive = true;
    deleteButton.onClick = [this]
    {
        if (onDeletePreset)
            onDeletePreset();
    };
    addChildComponent(deleteButton);
}

// Sections go through a table that pairs their controls with ids, so the three share one loop; the
// envelopes, the filter and the preset row follow. Knobs that may be absent are checked for null
// first.
void SynthSettingsPanel::bindAnalytics()
{
    struct SectionIds
    {
        VoiceSection& section;
        // The initialisers below are positional, so this order has to match theirs. "extra" is the
        // octave id for the voices and the decay id for Percussion.
        ControlId enable, source, vintage, filter, extra, thicken, volume; // filter and thicken: voices only
    };
    // The empty ids in the Percussion row are placeholders: the loop doesn't reach them, since
    // that section has neither a filterAttachment nor a thickenKnob.
    const SectionIds sections[] = {
        {voice1Section, ControlId::SynthVoice1Enable, ControlId::SynthVoice1Source, ControlId::SynthVoice1Vintage,
         ControlId::SynthVoice1FilterRouting, ControlId::SynthVoice1Octave, ControlId::SynthVoice1Thicken,
         ControlId::SynthVoice1Volume},
        {voice2Section, ControlId::SynthVoice2Enable, ControlId::SynthVoice2Source, ControlId::SynthVoice2Vintage,
         ControlId::SynthVoice2FilterRouting, ControlId::SynthVoice2Octave, ControlId::SynthVoice2Thicken,
         ControlId::SynthVoice2Volume},
        {percussionSection, ControlId::SynthPercussionEnable, ControlId::SynthPercussionSource,
         ControlId::SynthPercussionVintage, {}, ControlId::SynthPercussionDecay, {},
         ControlId::SynthPercussionVolume},
    };
    for (const SectionIds& s : sections)
    {
        bindMain(s.section.enableToggle, s.enable);
        bindMain(s.section.sourceSelector, s.source);
        bindMain(s.section.vintageButton, s.vintage);
        // filterButton is a plain member and exists in Percussion too, so the attachment is what
        // tells whether the pill is in use.
        if (s.section.filterAttachment != nullptr)
            bindMain(s.section.filterButton, s.filter);
        for (const auto& [knob, id] : {std::pair{s.section.extraKnob.get(), s.extra},
                                       std::pair{s.section.thickenKnob.get(), s.thicken},
                                       std::pair{s.section.volumeKnob.get(), s.volume}})
            if (knob != nullptr)
                bindMain(knob->knob, id);
    }

    // The ids are matched to the knobs by index, so both arrays must keep the order attack, decay,
    // sustain, release.
    const std::array<ControlId, 4> filterEnvelopeIds{ControlId::SynthFilterEnvAttack, ControlId::SynthFilterEnvDecay,
                                                     ControlId::SynthFilterEnvSustain,
                                                     ControlId::SynthFilterEnvRelease};
    const std::array<ControlId, 4> ampEnvelopeIds{ControlId::SynthAmpEnvAttack, ControlId::SynthAmpEnvDecay,
                                                  ControlId::SynthAmpEnvSustain, ControlId::SynthAmpEnvRelease};
    for (std::size_t k = 0; k < 4; ++k)
    {
        if (filterEnvelope.knobs[k] != nullptr)
            bindMain(filterEnvelope.knobs[k]->knob, filterEnvelopeIds[k]);
        if (ampEnvelope.knobs[k] != nullptr)
            bindMain(ampEnvelope.knobs[k]->knob, ampEnvelopeIds[k]);
    }

    for (const auto& [knob, id] : {std::pair{filterTypeKnob.get(), ControlId::SynthFilterType},
                                   std::pair{filterCutoffKnob.get(), ControlId::SynthFilterCutoff},
                                   std::pair{filterResonanceKnob.get(), ControlId::SynthFilterResonance},
                                   std::pair{filterEnvAmountKnob.get(), ControlId::SynthFilterEnvAmount}})
        if (knob != nullptr)
            bindMain(knob->knob, id);
    bindMain(filterDriveButton, ControlId::SynthFilterDrive);
    // The structure reports which of its two pills was clicked: 0 for A, 1 for B.
    filterStructureAButton.bindAnalytics(GestureSlot::Main,
                                         zavrin::ui::analyticsBindingFor(ControlId::SynthFilterStructure, 0));
    filterStructureBButton.bindAnalytics(GestureSlot::Main,
                                         zavrin::ui::analyticsBindingFor(ControlId::SynthFilterStructure, 1));

    bindMain(synthPresetSelector, ControlId::SynthPresetSelector);
    bindMain(saveButton, ControlId::SynthPresetSave);
    bindMain(saveAsButton, ControlId::SynthPresetSaveAs);
    bindMain(deleteButton, ControlId::SynthPresetDelete);
    // Both forms share these two knobs. They start with the advanced ids because the page starts
    // in that form; setSimplifiedMode() rebinds them.
    bindMain(panningKnob->knob, ControlId::SynthAdvancedPanning);
    bindMain(panningWidthKnob->knob, ControlId::SynthAdvancedPanningWidth);
}

// ---- The preset row ----------------------------------------------------------------------------------

void SynthSettingsPanel::refreshSynthPresetSelector(bool force)
{
    // Gathers the preset state, lets decidePresetRow() compare the resulting menu with the one
    // last applied, and then touches just the widgets that differ. That keeps the unforced calls
    // from the timer cheap.
    const bool dirty = processor.synthPresetDiffersFromBaseline();
    const zavrin::SynthPresetDoc& baseline = processor.synthPresets.baseline;
    // The same test judges the loaded preset and filters the menu, so both follow the form the
    // engine is in.
    const zavrin::AuthoredInMode fitsMode{processor.engine.simplifiedMode};
    // False for a baseline without an id, such as one not yet stored, and for one that doesn't fit
    // the current form.
    const bool ownPreset = !baseline.id.empty() && fitsMode(baseline);
    const bool globalPreset = baseline.owner == zavrin::PresetOwner::global;
    const zavrin::ui::PresetSelectorState menu = zavrin::ui::buildPresetSelectorState(
        processor.synthPresets.store, baseline.name, "Create Synth Preset", dirty, ownPreset, baseline.owner,
        baseline.id, fitsMode);

    // The last argument is true just for a baseline that has an id, fits the form and is not
    // global.
    const zavrin::ui::PresetRowUpdate row =
        zavrin::ui::decidePresetRow(menu, appliedPresetMenu, synthPresetSelector.combo.getSelectedId(), force, dirty,
                                    ownPreset && !globalPreset);
    if (row.pushMenu)
    {
        zavrin::ui::applyPresetSelectorState(synthPresetSelector, menu);
        // Must be stored together with the push: handleSynthPresetSelectorChange() uses the
        // combo's item id as an index into this copy, so the two have to describe the same list.
        appliedPresetMenu = menu;
    }

    // Read before the setVisible() calls below, which would otherwise hide the fact that a button
    // came or went.
    const bool saveWasVisible = saveButton.isVisible();
    const bool deleteWasVisible = deleteButton.isVisible();
    saveButton.setVisible(row.saveVisible);
    deleteButton.setVisible(row.deleteVisible);
    const auto saveAsState = row.saveAsEmphasised ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
    if (saveAsButton.visualState != saveAsState)
    {
        saveAsButton.visualState = saveAsState;
        saveAsButton.repaint();
    }
    // A new menu can change the selector's preferred width, and the two buttons' visibility is an
    // input to the layout, so either calls for a new layout.
    if (row.pushMenu || saveWasVisible != row.saveVisible || deleteWasVisible != row.deleteVisible)
        resized();
}

void SynthSettingsPanel::handleSynthPresetSelectorChange()
{
    const int itemId = synthPresetSelector.combo.getSelectedId();
    // Item ids count from 1 and 0 means no selection. With five entries, ids 1 to 5 pass and 5
    // reads entries[4]; 0 and 6 are ignored.
    if (itemId < 1 || itemId > static_cast<int>(appliedPresetMenu.entries.size()))
        return;
    // A copy, not a reference: the forced refresh below can replace appliedPresetMenu, and the
    // entry is needed again when the switch runs, perhaps much later.
    const zavrin::ui::PresetMenuEntry chosen = appliedPresetMenu.entries[static_cast<std::size_t>(itemId - 1)];

    // The selector shows the loaded preset again until the switch has happened.
    refreshSynthPresetSelector(true);

    // The window may run the switch now, after its question or never; it runs at most once, and not
    // after the page has gone.
    auto ran = std::make_shared<bool>(false);
    // The flag is shared through a pointer because a std::function may be copied; a plain bool
    // would give each copy its own. The SafePointer turns null when the panel is deleted.
    auto run = [page = juce::Component::SafePointer<SynthSettingsPanel>(this), chosen, ran]
    {
        if (*ran || page == nullptr)
            return;
        *ran = true;
        // The flag is already set here, so a second call made during the switch returns early.
        page->switchTo(chosen);
    };
    // Without a window callback there is nobody to ask, so the switch runs at once.
    if (onPresetSelected)
        onPresetSelected(std::move(run));
    else
        run();
}

// Creates a blank preset for an action entry, otherwise loads the chosen one. Either way it ends
// in a forced refresh, so the selector shows what is really loaded.
void SynthSettingsPanel::switchTo(const zavrin::ui::PresetMenuEntry& entry)
{
    if (entry.isAction)
    {
        processor.createBlankSynthPreset(processor.engine.simplifiedMode);
    }
    else
    {
        // Another instance may have removed or replaced the preset since the menu was built.
        processor.synthPresets.store.reread();
        // On failure the refresh rebuilds the menu from the store just reread and returns the
        // selector to the current baseline. onAfterSwitch is skipped because no switch took place.
        if (entry.id.empty() || !processor.loadSynthPreset(entry.owner, entry.id))
        {
            refreshSynthPresetSelector(true);
            return;
        }
    }
    if (onAfterSwitch)
        onAfterSwitch();
    // Tested after onAfterSwitch, so a change of form made by that callback counts. Loaded presets
    // don't get these defaults.
    if (entry.isAction && simplifiedMode)
        simplifiedBody.applyDefaultModSourcesForNewPreset();
    refreshSynthPresetSelector(true);
}

// ---- The two forms -----------------------------------------------------------------------------------

std::vector<juce::Component*> SynthSettingsPanel::advancedControls()
{
    // setSimplifiedMode() shows and hides exactly this list. An advanced control missing from it
    // would stay visible over the simplified page.
    std::vector<juce::Component*> controls;
    const auto add = [&controls](juce::Component* c) {
        if (c != nullptr)
            controls.push_back(c);
    };
    for (VoiceSection* section : {&voice1Section, &voice2Section, &percussionSection})
    {
        add(&section->header);
        add(&section->vintageButton);
        add(&section->enableToggle);
        add(&section->sourceSelector);
        // Without this check, returning to the advanced form would make Percussion's unused pill
        // visible.
        if (section->filterAttachment != nullptr)
            add(&section->filterButton);
        add(section->extraKnob.get());
        add(section->thickenKnob.get());
        add(section->volumeKnob.get());
    }
    // The casts give the braced list one element type; the members are of different classes, so it
    // could not be deduced otherwise.
    for (juce::Component* c : {static_cast<juce::Component*>(&filterHeader), static_cast<juce::Component*>(&filterDriveButton),
                               static_cast<juce::Component*>(&filterStructureAButton),
                               static_cast<juce::Component*>(&filterStructureBButton)})
        add(c);
    for (auto* knob : {filterTypeKnob.get(), filterCutoffKnob.get(), filterResonanceKnob.get(), filterEnvAmountKnob.get()})
        add(knob);
    for (EnvelopeSection* envelope : {&filterEnvelope, &ampEnvelope})
    {
        add(&envelope->header);
        for (auto& knob : envelope->knobs)
            add(knob.get());
    }
    add(&effectsHeader);
    add(&sympathizeButton);
    for (auto& button : effectButtons)
        add(&button);
    for (auto& pill : effectEnablePills)
        add(&pill);
    for (auto* knob : {effectKnob1.get(), effectKnob2.get(), effectMixKnob.get()})
        add(knob);
    return controls;
}

// Switches the form in place: the advanced controls are hidden, not destroyed, so their
// attachments stay connected.
void SynthSettingsPanel::setSimplifiedMode(bool simplified)
{
    // Set before resized(), which reads it to choose the form to lay out.
    simplifiedMode = simplified;
    bindMain(panningKnob->knob, simplified ? ControlId::SimplifiedPanning : ControlId::SynthAdvancedPanning);
    bindMain(panningWidthKnob->knob,
             simplified ? ControlId::SimplifiedPanningWidth : ControlId::SynthAdvancedPanningWidth);
    for (juce::Component* control : advancedControls())
        control->setVisible(!simplified);
    simplifiedBody.setVisible(simplified);
    // Needed in both directions: while the simplified form shows, resized() leaves the advanced
    // controls at their old bounds, so they have to be placed again on return.
    resized();
}

// ---- Layout ----------------------------------------------------------------------------------------

void SynthSettingsPanel::resized()
{
    // Works in three steps: collect the preferred sizes, compute the rectangles in one call, apply
    // them. A new control therefore needs an entry in both the sizes and the bounds.
    zavrin::ui::SynthPageSizes sizes;
    sizes.width = getWidth();
    sizes.height = getHeight();
    sizes.simplified = simplifiedMode;
    sizes.selector = synthPresetSelector.preferredWidthForContent(0);
    sizes.saveVisible = saveButton.isVisible();
    sizes.deleteVisible = deleteButton.isVisible();
    sizes.panning = panningKnob->preferredWidth();
    sizes.panningWidth = panningWidthKnob->preferredWidth();
    sizes.dialDiameter = zavrin::ui::knobSizeMetrics(zavrin::ui::KnobSize::Small).diameter;
    const auto widthOf = [](const std::unique_ptr<KnobWithLabel>& knob) { return knob != nullptr ? knob->preferredWidth() : 0; };
    const std::array<VoiceSection*, 3> sections{&voice1Section, &voice2Section, &percussionSection};
    // Row c holds the knobs beneath sections[c]: Filter under Voice 1, Filter Envelope under Voice
    // 2, Amp Envelope under Percussion. lowerHeaders below has to keep the same order.
    const std::array<std::array<KnobWithLabel*, 4>, 3> lowerKnobs{{
        {filterTypeKnob.get(), filterCutoffKnob.get(), filterResonanceKnob.get(), filterEnvAmountKnob.get()},
        {filterEnvelope.knobs[0].get(), filterEnvelope.knobs[1].get(), filterEnvelope.knobs[2].get(),
         filterEnvelope.knobs[3].get()},
        {ampEnvelope.knobs[0].get(), ampEnvelope.knobs[1].get(), ampEnvelope.knobs[2].get(), ampEnvelope.knobs[3].get()},
    }};
    for (std::size_t c = 0; c < 3; ++c)
    {
        const VoiceSection& s = *sections[c];
        zavrin::ui::SynthColumnWidths& w = sizes.columns[c];
        w.vintage = s.vintageButton.preferredBounds().getWidth();
        // -1 reports a control the section doesn't have, here and for THICKEN; a missing extra or
        // volume knob reports a width of 0 instead.
        w.filter = s.filterAttachment != nullptr ? s.filterButton.preferredBounds().getWidth() : -1;
        w.extra = widthOf(s.extraKnob);
        w.thicken = s.thickenKnob != nullptr ? s.thickenKnob->preferredWidth() : -1;
        w.volume = widthOf(s.volumeKnob);
        for (std::size_t k = 0; k < 4; ++k)
            w.lowerKnobs[k] = lowerKnobs[c][k] != nullptr ? lowerKnobs[c][k]->preferredWidth() : 0;
    }
    sizes.drive = filterDriveButton.preferredBounds().getWidth();
    sizes.structureA = filterStructureAButton.preferredBounds().getWidth();
    sizes.structureB = filterStructureBButton.preferredBounds().getWidth();
    sizes.sympathize = sympathizeButton.preferredBounds().getWidth();
    for (std::size_t slot = 0; slot < effectButtons.size(); ++slot)
        sizes.effectButtons[slot] = effectButtons[slot].preferredBounds().getWidth();

    const zavrin::ui::SynthPageBounds b = zavrin::ui::layoutSynthPage(sizes);

    synthPresetSelector.setBounds(b.selector);
    saveButton.setBounds(b.save);
    saveAsButton.setBounds(b.saveAs);
    deleteButton.setBounds(b.deleteButton);
    panningKnob->setBounds(b.panning);
    panningWidthKnob->setBounds(b.panningWidth);
    // The preset row and panning knobs above belong to both forms; from here on the forms differ.
    // The hidden advanced controls needn't be placed.
    if (simplifiedMode)
    {
        simplifiedBody.setBounds(b.simplifiedBody);
        return;
    }

    // Skips null knobs, so Percussion can pass its missing THICKEN through the same loop as the
    // voices.
    const auto place = [](juce::Component* c, juce::Rectangle<int> r) {
        if (c != nullptr)
            c->setBounds(r);
    };
    const std::array<juce::Component*, 3> lowerHeaders{&filterHeader, &filterEnvelope.header, &ampEnvelope.header};
    for (std::size_t c = 0; c < 3; ++c)
    {
        VoiceSection& s = *sections[c];
        const zavrin::ui::SynthColumnBounds& r = b.columns[c];
        s.enableToggle.setBounds(r.enableToggle);
        s.header.setBounds(r.header);
        s.vintageButton.setBounds(r.vintage);
        if (s.filterAttachment != nullptr)
            s.filterButton.setBounds(r.filter);
        s.sourceSelector.setBounds(r.source);
        place(s.extraKnob.get(), r.extra);
        place(s.thickenKnob.get(), r.thicken);
        place(s.volumeKnob.get(), r.volume);
        lowerHeaders[c]->setBounds(r.lowerHeader);
        for (std::size_t k = 0; k < 4; ++k)
            place(lowerKnobs[c][k], r.lowerKnobs[k]);
    }
    filterDriveButton.setBounds(b.drive);
    filterStructureAButton.setBounds(b.structureA);
    filterStructureBButton.setBounds(b.structureB);
    effectsHeader.setBounds(b.effectsHeader);
    sympathizeButton.setBounds(b.sympathize);
    for (std::size_t slot = 0; slot < effectButtons.size(); ++slot)
    {
        effectEnablePills[slot].setBounds(b.effectPills[slot]);
        effectButtons[slot].setBounds(b.effectButtons[slot]);
    }
    place(effectKnob1.get(), b.effectKnobs[0]);
    place(effectKnob2.get(), b.effectKnobs[1]);
    place(effectMixKnob.get(), b.effectKnobs[2]);
}

// ---- The timer ------------------------------------------------------------------------------------

void SynthSettingsPanel::dimSection(VoiceSection& section, bool on)
{
    // Just the opacity changes here; a dimmed control is not disabled, so a section can still be
    // adjusted while it is off.
    const float alpha = on ? 1.0f : 0.4f;
    setOpacity(&section.header, alpha);
    setOpacity(&section.vintageButton, alpha);
    if (section.filterAttachment != nullptr)
        setOpacity(&section.filterButton, alpha);
    setOpacity(&section.sourceSelector, alpha);
    setOpacity(section.extraKnob.get(), alpha);
    setOpacity(section.thickenKnob.get(), alpha);
    setOpacity(section.volumeKnob.get(), alpha);
}

// One step of the page, run by its own timer or by the window's poll after stopOwnClock(). The
// cached last values keep an idle page from being redrawn or laid out on each tick.
void SynthSettingsPanel::timerCallback()
{
    refreshReverbMiddleCaption(false);

    // Slot 3 is DELAY. Its first knob's readout is refreshed when the tempo moves, say from 120 to
    // 128, even though the knob itself did not. A tempo change made while another effect was
    // selected is caught on the first tick after DELAY is selected, because the cached tempo was
    // left alone.
    if (selectedEffect == 3)
    {
        const double tempo = static_cast<double>(processor.engine.resolvedTempoBpm());
        if (tempo != lastDelayTempoBpm)
        {
            lastDelayTempoBpm = tempo;
            if (effectKnob1 != nullptr)
                effectKnob1->updateReadoutText();
        }
    }

    updateEffectWetDots();

    // A missing on/off value counts as on.
    const auto isOn = [](const std::atomic<float>* value) {
        // Relaxed order is enough, since the value stands alone and no other data is read on the
        // strength of it. Exactly 0.5 counts as on.
        return value == nullptr || value->load(std::memory_order_relaxed) >= 0.5f;
    };
    for (VoiceSection* section : {&voice1Section, &voice2Section, &percussionSection})
    {
        const bool on = isOn(section->enableValue);
        // lastEnabled starts as true, matching the controls' full opacity, so a section that is
        // off from the start gets dimmed on the first tick.
        if (on != section->lastEnabled)
        {
            section->lastEnabled = on;
            dimSection(*section, on);
        }
    }

    for (std::size_t slot = 0; slot < effectEnableValues.size(); ++slot)
    {
        const bool on = isOn(effectEnableValues[slot]);
        if (on != lastEffectEnabled[slot])
        {
            lastEffectEnabled[slot] = on;
            effectButtons[slot].setAlpha(on ? 1.0f : 0.4f);
        }
    }
    // Keeps the index inside the five slots; a selectedEffect of 7, for example, would read slot
    // 4.
    const auto selected = static_cast<std::size_t>(std::clamp(selectedEffect, 0, 4));
    const bool selectedOn = isOn(effectEnableValues[selected]);
    // The three knobs serve whichever effect is selected, so the flag records how they are drawn,
    // not the state of one effect. Moving from an effect that is on to one that is off dims them
    // even though neither was toggled.
    if (selectedOn != lastSelectedEffectEnabled)
    {
        lastSelectedEffectEnabled = selectedOn;
        for (auto* knob : {effectKnob1.get(), effectKnob2.get(), effectMixKnob.get()})
            setOpacity(knob, selectedOn ? 1.0f : 0.4f);
    }

    if (const auto* spread = processor.valueTreeState.getRawParameterValue("spread_mode"))
    {
        const int pattern = zavrin::panningPatternIndex(spread->load(std::memory_order_relaxed));
        // Compares pattern indices, not raw values, so a value that maps to the same pattern
        // causes no new layout.
        if (pattern != panningPatternIndex)
        {
            panningPatternIndex = pattern;
            resized();
            repaint();
        }
    }

    // The phase runs 0, 1, 2, 0, so the first tick and then one in three rebuild the menu state.
    // Unforced, this leaves a pick that is still waiting alone.
    if (presetRefreshPhase == 0)
        refreshSynthPresetSelector(false);
    presetRefreshPhase = (presetRefreshPhase + 1) % 3;
}
