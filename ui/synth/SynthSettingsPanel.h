#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/ModDisplay.h"
#include "engine/voices/VoiceLibraries.h"
#include "presets/PresetSelectorState.h"
#include "ui/synth/SimplifiedSynthBody.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/KnobWithLabel.h"
#include "ui/toolkit/ModDisplayRegistry.h"
#include "ui/toolkit/ParamAttachments.h"
#include "ui/toolkit/SectionHeader.h"
#include "ui/toolkit/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The synth page in the window's top band. One row stays in both forms: the synth preset selector
// with Save, Save As and Delete, and the PANNING and WIDTH knobs at its right end. Below it either the
// simplified page or the advanced page: Voice 1, Voice 2 and Percussion over the Filter, Filter
// Envelope and Amp Envelope sections, and the Effects column. Every control is a direct child of the
// panel; a section is only a group of members. A 33 ms timer dims switched-off sections, lays the
// page out again when the panning pattern changes and keeps the preset row up to date.
class SynthSettingsPanel : public juce::Component, private juce::Timer
{
public:
    using KnobWithLabel = zavrin::ui::KnobWithLabel;
    using KnobAttachment = zavrin::ui::KnobParamAttachment<KnobWithLabel>;
    using ButtonAttachment = zavrin::ui::ButtonParamAttachment;

    // One sound source: its header with the on/off pill, VINTAGE and FILTER pills, the source menu
    // and its knobs (OCTAVE or DECAY, THICKEN, VOLUME). Attachments are declared after the widgets
    // they drive, so they go first.
    struct VoiceSection
    {
        VoiceSection();

        zavrin::ui::SectionHeader header;
        zavrin::ui::Button vintageButton;
        zavrin::ui::Button filterButton; // not in Percussion
        zavrin::ui::Selector sourceSelector;
        std::unique_ptr<KnobWithLabel> extraKnob;   // OCTAVE in the voices, DECAY in Percussion
        std::unique_ptr<KnobWithLabel> thickenKnob; // none in Percussion
        std::unique_ptr<KnobWithLabel> volumeKnob;
        zavrin::ui::Button enableToggle;
        std::unique_ptr<ButtonAttachment> enableAttachment;
        std::atomic<float>* enableValue = nullptr; // the on/off parameter's live value, when it exists
        std::unique_ptr<zavrin::ui::ChoiceIdParamAttachment> sourceAttachment;
        std::unique_ptr<ButtonAttachment> vintageAttachment;
        std::unique_ptr<ButtonAttachment> filterAttachment; // null: the section has no FILTER pill
        std::unique_ptr<KnobAttachment> extraAttachment;
        std::unique_ptr<KnobAttachment> thickenAttachment;
        std::unique_ptr<KnobAttachment> volumeAttachment;
        bool lastEnabled = true; // whether the section is drawn as on
    };

    // A header and the ATTACK, DECAY, SUSTAIN and RELEASE knobs.
    struct EnvelopeSection
    {
        EnvelopeSection();
        ~EnvelopeSection();

        zavrin::ui::SectionHeader header;
        std::array<std::unique_ptr<KnobWithLabel>, 4> knobs;
        std::array<std::unique_ptr<KnobAttachment>, 4> attachments;
    };

    SynthSettingsPanel(ZavrinAudioProcessor& processor, zavrin::ui::ModDisplayRegistry* registry);
    ~SynthSettingsPanel() override;

    void resized() override;
    // Public so that the window's tests can step the page without waiting for the clock.
    void timerCallback() override;
    // Hands the stepping to the window's poll, which calls timerCallback() on its own tick: the
    // message thread then wakes once a tick for the whole window instead of once more per page.
    void stopOwnClock() { stopTimer(); }

    void setSimplifiedMode(bool simplified);
    // Rebuilds the preset menu; unless forced, leaves the selector alone while a pick waits to be
    // handled or the menu is unchanged. Save, Save As and Delete follow in either case.
    void refreshSynthPresetSelector(bool force);
    // The selector's change: asks the window to switch to the chosen entry.
    void handleSynthPresetSelectorChange();

    // ---- Callbacks the window installs; an empty one is skipped -------------------------------------
    std::function<void()> onSavePreset;
    std::function<void()> onSavePresetAs;
    std::function<void()> onDeletePreset;
    // Runs the switch at once or after the unsaved-changes question, at most once, or drops it.
    std::function<void(std::function<void()>)> onPresetSelected;
    // After the panel loaded a synth preset or created a blank one; not after a failed load.
    std::function<void()> onAfterSwitch;

    ZavrinAudioProcessor& processor;
    zavrin::ui::ModDisplayRegistry* const registry;

    // ---- Sound sources and panning ---------------------------------------------------------------
    VoiceSection voice1Section;
    VoiceSection voice2Section;
    VoiceSection percussionSection;
    std::unique_ptr<KnobWithLabel> panningKnob;
    std::unique_ptr<zavrin::ui::ComboParamAttachment> panningAttachment;
    std::unique_ptr<KnobWithLabel> panningWidthKnob;
    std::unique_ptr<KnobAttachment> panningWidthAttachment;
    std::int32_t panningPatternIndex = 0;

    // ---- The preset row ------------------------------------------------------------------------------
    zavrin::ui::Selector synthPresetSelector;
    zavrin::ui::PresetSelectorState appliedPresetMenu;
    zavrin::ui::Button saveButton{{}, zavrin::ButtonSize::Medium};
    zavrin::ui::Button saveAsButton{"Save As", zavrin::ButtonSize::Medium};
    zavrin::ui::Button deleteButton{{}, zavrin::ButtonSize::Medium};

    // ---- Filter -------------------------------------------------------------------------------------
    zavrin::ui::SectionHeader filterHeader{"Filter"};
    zavrin::ui::Button filterDriveButton{"DRIVE", zavrin::ButtonSize::Small};
    zavrin::ui::Button filterStructureAButton{{}, zavrin::ButtonSize::Small};
    zavrin::ui::Button filterStructureBButton{{}, zavrin::ButtonSize::Small};
    std::unique_ptr<ButtonAttachment> filterDriveAttachment;
    std::unique_ptr<zavrin::ui::SegmentedChoiceParamAttachment<2>> filterStructureAttachment;
    std::unique_ptr<juce::ParameterAttachment> filterModeAttachment;
    int currentFilterType = 0;
    std::unique_ptr<KnobWithLabel> filterTypeKnob;
    std::unique_ptr<KnobWithLabel> filterCutoffKnob;
    std::unique_ptr<KnobWithLabel> filterResonanceKnob;
    std::unique_ptr<KnobWithLabel> filterEnvAmountKnob;
    std::unique_ptr<KnobAttachment> filterTypeAttachment;
    std::unique_ptr<KnobAttachment> filterCutoffAttachment;
    std::unique_ptr<KnobAttachment> filterResonanceAttachment;
    std::unique_ptr<KnobAttachment> filterEnvAmountAttachment;
    std::function<void(float)> filterTypeKnobChange; // the attachment's writer, run by the TYPE wrapper

    // ---- Envelopes ---------------------------------------------------------------------------------
    EnvelopeSection filterEnvelope;
    EnvelopeSection ampEnvelope;

    std::int32_t presetRefreshPhase = 0;
    std::int32_t selectedEffect = 0;
    double lastDelayTempoBpm = 0.0;

    // ---- Effects -----------------------------------------------------------------------------------
    zavrin::ui::SectionHeader effectsHeader{"Effects"};
    zavrin::ui::Button sympathizeButton{"SYMPATHIZE", zavrin::ButtonSize::Small};
    std::array<zavrin::ui::Button, 5> effectButtons{{{"COMPRESSION", zavrin::ButtonSize::Medium},
                                                     {"SATURATION", zavrin::ButtonSize::Medium},
                                                     {"BITCRUSHER", zavrin::ButtonSize::Medium},
                                                     {"DELAY", zavrin::ButtonSize::Medium},
                                                     {"REVERB", zavrin::ButtonSize::Medium}}};
    std::array<zavrin::ui::Button, 5> effectEnablePills{{{{}, zavrin::ButtonSize::Medium},
                                                         {{}, zavrin::ButtonSize::Medium},
                                                         {{}, zavrin::ButtonSize::Medium},
                                                         {{}, zavrin::ButtonSize::Medium},
                                                         {{}, zavrin::ButtonSize::Medium}}};
    std::array<std::unique_ptr<ButtonAttachment>, 5> effectEnableAttachments;
    std::unique_ptr<ButtonAttachment> sympathizeAttachment;
    std::array<std::atomic<float>*, 5> effectEnableValues{}; // null counts as on
    // What an effect's wet dot reads: the raw values of its two controls and its dry/wet (null when the
    // tree lacks one) and their registry ids (none outside the registry).
    struct WetDotSource
    {
        std::array<std::atomic<float>*, 3> values{};
        std::array<std::optional<zavrin::ParamID>, 3> ids{};
    };
    std::array<WetDotSource, 5> wetDotSources{};
    std::array<bool, 5> lastEffectEnabled{true, true, true, true, true};
    bool lastSelectedEffectEnabled = true;
    zavrin::ModDisplayFrame effectModFrame;
    std::unique_ptr<KnobWithLabel> effectKnob1;
    std::unique_ptr<KnobWithLabel> effectKnob2;
    std::unique_ptr<KnobWithLabel> effectMixKnob;
    std::unique_ptr<KnobAttachment> effectKnob1Attachment;
    std::unique_ptr<zavrin::ui::ComboParamAttachment> effectKnob1SpaceAttachment;
    std::unique_ptr<KnobAttachment> effectKnob2Attachment;
    std::unique_ptr<KnobAttachment> effectMixAttachment;
    zavrin::ReverbFamily reverbCaptionFamily = zavrin::ReverbFamily::room;
    bool reverbCaptionValid = false; // whether CONTROL 2 shows the reverb's caption for that family

    bool simplifiedMode = false; // which form shows
    zavrin::ui::SimplifiedSynthBody simplifiedBody;

    // ---- The Filter and Effects sections ----------------------------------------------------------
    // Re-captions the type-dependent controls for a raw "filter_mode" (rounded; tips of types outside
    // 0..9 clamped into them, texts of the LP row).
    void applyFilterTypeToControls(float filterMode);
    // The TYPE knob's change: writes the type, and a turn into PHASE centres RES as one gesture.
    void handleFilterTypeKnobChange(float position);
    // Binds the three shared knobs to an effect (slot clamped to 0..4).
    void selectEffect(int slot);
    // Keeps CONTROL 2 of REVERB captioned for the family SPACE selects ("DECAY" or "TONE").
    void refreshReverbMiddleCaption(bool force);
    // Lights each effect's dot by how much of it is mixed in and whether it is modulated.
    void updateEffectWetDots();

private:
    // Builders of the sections (SynthSoundSections.cpp).
    std::unique_ptr<KnobWithLabel> makeKnob(const juce::String& caption, const juce::String& paramId,
                                            KnobWithLabel::Formatter formatter,
                                            std::unique_ptr<KnobAttachment>& attachment, bool bipolar);
    void buildVoiceSection(VoiceSection& section, const juce::String& title, const juce::String& sourceId,
                           const juce::String& volumeId, const juce::String& vintageId,
                           const juce::String& vintageCaption, const juce::String& enableId,
                           const juce::String& filterId, const juce::String& filterCaption,
                           std::vector<int> hiddenIds, std::vector<int> menuLayout,
                           const zavrin::VoiceMenuOrder* menuOrder);
    void completeSoundSources();
    void buildPanningKnobs();
    void buildEnvelopeSection(EnvelopeSection& section, const juce::String& title, const juce::String& attackId,
                              const juce::String& decayId, const juce::String& sustainId,
                              const juce::String& releaseId);
    void bindAnalytics();
    void buildPresetRow();
    void buildFilterSection();
    void buildEffectsSection();

    // The page's controls that the simplified form hides.
    std::vector<juce::Component*> advancedControls();
    // The switch to a chosen entry, handed to the window's gate.
    void switchTo(const zavrin::ui::PresetMenuEntry& entry);
    // Dims a switched-off section's controls (not its on/off pill).
    void dimSection(VoiceSection& section, bool on);
};
