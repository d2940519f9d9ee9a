// The advanced synth page's sound-source sections, its PANNING and WIDTH knobs and its envelope
// sections: how each is built and bound to its parameters.

#include "ui/synth/SynthSettingsPanel.h"

#include "engine/voices/PercussionLibrary.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/PanningPattern.h"
#include "ui/synth/SynthPageLayout.h"
#include "ui/synth/SynthValueTexts.h"

#include <array>

namespace
{

using zavrin::HoverTipSide;
using zavrin::HoverTipSize;

// Assembles the controls for the voices, percussion, panning and envelopes, and ties each one to a
// parameter looked up by its string id in the processor's value tree. buildVoiceSection lays the
// common base of a sound source: header, on/off switch, buttons, source menu and volume.
// completeSoundSources then adds what differs between the voices and percussion. Most knobs come
// from makeKnob, which also fills the caller's attachment slot, and an attachment has to be
// destroyed before the knob it refers to. A missing parameter leaves its control visible but
// unbound.
const char* const kVoiceEnableTip =
    "<title>Voice On/Off</title>Fade this Voice out or back in while keeping its settings.";
const char* const kPercussionEnableTip =
    "<title>Percussion On/Off</title>Mute or unmute Percussion while keeping its settings.";
const char* const kVoiceSourceTip = "<title>Source</title>Choose the sound used by new notes. Notes already "
                                    "sounding keep their original source.";
const char* const kPercussionSourceTip = "<title>Source</title>Choose the sound used for new percussion hits.";
// The apostrophe is written as its three UTF-8 bytes. A hex escape takes in every hex digit that
// follows it, so the s after \x99 ends it, while a letter such as a or e in that place would need
// a split literal.
const char* const kVoiceVolumeTip = "<title>Volume</title>Set this Voice\xe2\x80\x99s level. When FILTER is "
                                    "enabled, its level also affects the strength of DRIVE.";
const char* const kPercussionVolumeTip =
    "<title>Volume</title>Set the percussion level independently of the melodic Voices.";
const char* const kOctaveTip = "<title>Octave</title>Shift this Voice down or up one octave without changing "
                               "the other Voice or Percussion.";
const char* const kPercussionDecayTip = "<title>Percussion Decay</title>Shape how long each hit rings, from "
                                        "short and punchy to its full natural length.";
const char* const kPercussionVintageTip = "<title>Percussion Vintage</title>Vary each new hit's pitch and "
                                          "brightness for a less mechanical performance.";
const char* const kPanningTip =
    "<title>Panning</title>Choose how chord notes are placed across the stereo field.";
const char* const kPanningWidthTip = "<title>Width</title>Set the spread of the selected PANNING pattern: "
                                     "0\xc2\xb0 centres the notes; 180\xc2\xb0 uses the full spread.";

// Holds the tips that name their voice; wording that fits both voices is kept once, in the
// constants above.
struct VoiceTips
{
    const char* vintage;
    const char* filter;
    const char* thicken;
};

// Entry 0 is Voice 1 and entry 1 is Voice 2, the same order as the voices array that
// completeSoundSources indexes alongside this one.
const std::array<VoiceTips, 2> kVoiceTips{{
    {"<title>Voice 1 Vintage</title>Add pitch drift and waveform variation to Voice 1. Either Voice\xe2\x80\x99s "
     "VINTAGE also varies the shared filter and envelopes.",
     "<title>Voice 1 Filter</title>Enable filtering of Voice 1 to shape and modulate its tone.",
     "<title>Voice 1 Thicken</title>Layer slightly detuned copies of each note for a fuller, chorused Voice 1. "
     "PAIR also spreads the copies between ears."},
    {"<title>Voice 2 Vintage</title>Add pitch drift and waveform variation to Voice 2. Either Voice\xe2\x80\x99s "
     "VINTAGE also varies the shared filter and envelopes.",
     "<title>Voice 2 Filter</title>Enable filtering of Voice 2 to shape and modulate its tone.",
     "<title>Voice 2 Thicken</title>Layer slightly detuned copies of each note for a fuller, chorused Voice 2. "
     "PAIR also spreads the copies between ears."},
}};

// The order is attack, decay, sustain, release. buildEnvelopeSection uses one index for tips,
// captions, ids and knobs, so reordering this table alone would put tips on the wrong knobs.
const std::array<const char*, 4> kAmpEnvelopeTips{
    "<title>Amp Attack</title>Set the time to rise from silence to full level. A re-attack starts from the "
    "current level and takes proportionally less time.",
    "<title>Amp Decay</title>Set the time to fall from full level to the SUSTAIN level.",
    "<title>Amp Sustain</title>Set the level held until the note is released.",
    "<title>Amp Release</title>Set the time to fade from the level reached at note-off to silence.",
};

// Keeps the order of kAmpEnvelopeTips, because buildEnvelopeSection picks one of the two tables
// and indexes either the same way.
const std::array<const char*, 4> kFilterEnvelopeTips{
    "<title>Filter Attack</title>Set the time for the Filter Envelope to rise from zero to full level. ENV "
    "AMOUNT sets the tone movement.",
    "<title>Filter Decay</title>Set the time for the Filter Envelope to fall from full level to SUSTAIN.",
    "<title>Filter Sustain</title>Set the Filter Envelope level held until note-off. ENV AMOUNT sets the tone "
    "movement.",
    "<title>Filter Release</title>Set the time for the Filter Envelope to return from its note-off level to "
    "zero.",
};

// The target is enabled last, once its text, size and side are in place.
void setTip(zavrin::ui::HoverTipTarget& target, const char* markup, HoverTipSize size,
            HoverTipSide side = HoverTipSide::Below)
{
    // Constructing a juce::String straight from char* expects ASCII, and several tips hold a UTF-8
    // apostrophe or degree sign, so the bytes are decoded explicitly.
    target.markup = juce::String::fromUTF8(markup);
    target.options.size = size;
    target.side = side;
    target.setHoverTipEnabled(true);
}

void setButtonText(zavrin::ui::Button& button, const juce::String& text)
{
    // Setting the text a button already shows does nothing, so a repeated call costs no repaint.
    if (button.getButtonText() != text)
    {
        button.setButtonText(text);
        button.repaint();
    }
}

// The choice's name at an index; empty beyond the choices.
juce::String choiceName(const juce::AudioParameterChoice& choice, int index)
{
    return index >= 0 && index < choice.choices.size() ? choice.choices[index] : juce::String();
}

// The item id is the choice index plus one, because JUCE keeps id 0 for "nothing selected". The id
// therefore depends on the choice and not on its place in the menu: choice 3 has id 4 wherever it
// is listed. An index outside the choices, or a choice with an empty name, adds no item and leaves
// the other ids unchanged.
void addChoiceItem(juce::ComboBox& combo, const juce::AudioParameterChoice& choice, int index)
{
    if (index < 0)
        return;
    const juce::String name = choiceName(choice, index);
    if (name.isNotEmpty())
        combo.addItem(name, index + 1);
}

} // namespace

// Only the sizes are fixed here. The header and buttons start without text and receive it in
// buildVoiceSection.
SynthSettingsPanel::VoiceSection::VoiceSection()
    : header({}), vintageButton({}, zavrin::ButtonSize::Small), filterButton({}, zavrin::ButtonSize::Small),
      enableToggle({}, zavrin::ButtonSize::Switch)
{
}

SynthSettingsPanel::EnvelopeSection::EnvelopeSection() : header({}) {}

// Resetting both arrays by hand makes the teardown order independent of the order in which the
// class declares them.
SynthSettingsPanel::EnvelopeSection::~EnvelopeSection()
{
    // The attachments let go of their knobs before the knobs go.
    for (auto it = attachments.rbegin(); it != attachments.rend(); ++it)
        it->reset();
    for (auto it = knobs.rbegin(); it != knobs.rend(); ++it)
        it->reset();
}

// Returns the knob to the caller, who owns it; adding it to the panel makes it a child but passes
// no ownership. The attachment refers to the knob object on the heap, so moving the returned
// pointer into a member does not disturb it. When a slot is filled a second time, the old
// attachment goes here, before the caller's assignment destroys the old knob.
std::unique_ptr<zavrin::ui::KnobWithLabel>
SynthSettingsPanel::makeKnob(const juce::String& caption, const juce::String& paramId,
                             KnobWithLabel::Formatter formatter, std::unique_ptr<KnobAttachment>& attachment,
                             bool bipolar)
{
    auto knob = std::make_unique<KnobWithLabel>(caption, std::move(formatter), zavrin::ui::KnobSize::Small);
    if (bipolar)
    {
        knob->knob.bipolar = true;
        knob->knob.repaint();
    }
    addAndMakeVisible(*knob);
    // The attachment also tags the knob for MIDI learn. A parameter the tree lacks leaves the knob
    // unbound; the page still builds.
    if (auto* parameter = processor.valueTreeState.getParameter(paramId))
        attachment = std::make_unique<KnobAttachment>(*parameter, *knob, registry);
    else
        attachment.reset();
    return knob;
}

// Serves both the voices and percussion. An empty filterId means the section has no filter button.
// For the source menu, menuOrder wins over menuLayout, and with neither given the choices are
// listed in the parameter's own order. Items are appended without clearing the menu, so a section
// is to be built once.
void SynthSettingsPanel::buildVoiceSection(VoiceSection& section, const juce::String& title,
                                           const juce::String& sourceId, const juce::String& volumeId,
                                           const juce::String& vintageId, const juce::String& vintageCaption,
                                           const juce::String& enableId, const juce::String& filterId,
                                           const juce::String& filterCaption, std::vector<int> hiddenIds,
                                           std::vector<int> menuLayout, const zavrin::VoiceMenuOrder* menuOrder)
{
    auto& tree = processor.valueTreeState;
    // This flag selects tip texts and nothing else; other differences come in through the
    // arguments.
    const bool percussion = sourceId == "perc_sound";

    section.header.title.setText(title, juce::dontSendNotification);
    section.header.indent = zavrin::ui::kSynthSectionTitleIndent;
    // The header and the switch add a suffix to the enable id, so the two component ids differ
    // from each other and from the parameter id.
    section.header.setComponentID(enableId + "Header");
    addAndMakeVisible(section.header);

    section.enableToggle.setClickingTogglesState(true);
    section.enableToggle.setComponentID(enableId + "Toggle");
    // The switch carries no caption, so its title gives assistive technology a name to read.
    section.enableToggle.setTitle(title + " on/off");
    addAndMakeVisible(section.enableToggle);
    if (auto* parameter = tree.getParameter(enableId))
        section.enableAttachment = std::make_unique<ButtonAttachment>(*parameter, section.enableToggle);
    // Knobs get their MIDI learn tag from their attachment. The buttons and the source selector
    // are tagged explicitly, whether or not the parameter was found.
    zavrin::ui::stampMidiLearnTarget(section.enableToggle, enableId);
    setTip(section.enableToggle, percussion ? kPercussionEnableTip : kVoiceEnableTip, HoverTipSize::Compact);
    // This points at the tree's live atomic value, which the tree owns. It is null when the tree
    // has no such parameter, so readers must check it.
    section.enableValue = tree.getRawParameterValue(enableId);

    setButtonText(section.vintageButton, vintageCaption);
    section.vintageButton.setClickingTogglesState(true);
    section.vintageButton.setComponentID(vintageId);
    addAndMakeVisible(section.vintageButton);
    if (auto* parameter = tree.getParameter(vintageId))
        section.vintageAttachment = std::make_unique<ButtonAttachment>(*parameter, section.vintageButton);
    zavrin::ui::stampMidiLearnTarget(section.vintageButton, vintageId);

    // Without a filter id the button stays uncaptioned and is never added to the panel.
    if (filterId.isNotEmpty())
    {
        setButtonText(section.filterButton, filterCaption);
        section.filterButton.setClickingTogglesState(true);
        section.filterButton.setComponentID(filterId);
        addAndMakeVisible(section.filterButton);
        if (auto* parameter = tree.getParameter(filterId))
            section.filterAttachment = std::make_unique<ButtonAttachment>(*parameter, section.filterButton);
        zavrin::ui::stampMidiLearnTarget(section.filterButton, filterId);
    }

    juce::ComboBox& combo = section.sourceSelector.combo;
    // The cast yields null both for a missing parameter and for one that is not a choice
    // parameter; either way the menu stays empty.
    if (const auto* choice = dynamic_cast<juce::AudioParameterChoice*>(tree.getParameter(sourceId)))
    {
        if (menuOrder != nullptr)
        {
            for (const int index : menuOrder->basicIndices)
                addChoiceItem(combo, *choice, index);
            // The separator is added only between two groups that both have entries, so the menu
            // neither starts nor ends with one.
            if (!menuOrder->basicIndices.empty() && !menuOrder->otherIndices.empty())
                combo.addSeparator();
            for (const int index : menuOrder->otherIndices)
                addChoiceItem(combo, *choice, index);
        }
        else if (menuLayout.empty())
        {
            for (int index = 0; index < choice->choices.size(); ++index)
                addChoiceItem(combo, *choice, index);
        }
        else
        {
            // A negative entry stands for a separator and any other is a choice index. A layout of
            // 0, 2, -1, 5 gives choices 0 and 2, a line, then choice 5, with item ids 1, 3 and 6.
            for (const int value : menuLayout)
            {
                if (value < 0)
                    combo.addSeparator();
                else
                    addChoiceItem(combo, *choice, value);
            }
        }
    }
    // The hidden list plays no part in filling the menu above: those items are added like the
    // rest, and the selector receives the list.
    section.sourceSelector.hiddenItemIds = std::move(hiddenIds);
    section.sourceSelector.setComponentID(sourceId);
    section.sourceSelector.variant = zavrin::ui::Selector::Variant::Dropdown;
    // applyVariant takes no argument, so the variant has to be set before it is called.
    section.sourceSelector.applyVariant();
    addAndMakeVisible(section.sourceSelector);
    // The attachment is made after the menu is filled, so the item for the current value already
    // exists when the two are connected.
    if (auto* parameter = tree.getParameter(sourceId))
        section.sourceAttachment = std::make_unique<zavrin::ui::ChoiceIdParamAttachment>(*parameter, combo);
    zavrin::ui::stampMidiLearnTarget(section.sourceSelector, sourceId);
    setTip(section.sourceSelector, percussion ? kPercussionSourceTip : kVoiceSourceTip, HoverTipSize::Compact);

    // The caption shows the knob position as a percentage, not the parameter's converted value, so
    // the middle reads "50%" whatever range the parameter has.
    section.volumeKnob = makeKnob("VOLUME", volumeId, zavrin::ui::visualPercentFormatter(),
                                  section.volumeAttachment, false);
    section.volumeKnob->setComponentID(volumeId);
    setTip(*section.volumeKnob, percussion ? kPercussionVolumeTip : kVoiceVolumeTip, HoverTipSize::Compact);
}

void SynthSettingsPanel::completeSoundSources()
{
    auto& tree = processor.valueTreeState;
    const std::array<VoiceSection*, 2> voices{&voice1Section, &voice2Section};

    for (std::size_t v = 0; v < voices.size(); ++v)
    {
        setTip(voices[v]->filterButton, kVoiceTips[v].filter, HoverTipSize::Compact);
        setTip(voices[v]->vintageButton, kVoiceTips[v].vintage, HoverTipSize::Standard);
    }
    // The spoken name is longer than the caption, which does not have to say which section the
    // button belongs to.
    percussionSection.vintageButton.setTitle("Percussion Vintage");
    setTip(percussionSection.vintageButton, kPercussionVintageTip, HoverTipSize::Compact);

    for (std::size_t v = 0; v < voices.size(); ++v)
    {
        // The index is zero-based while the ids count from one, so v = 0 gives "voice1_octave".
        const juce::String id = "voice" + juce::String(static_cast<int>(v) + 1) + "_octave";
        VoiceSection& section = *voices[v];
        section.extraKnob = makeKnob("OCTAVE", id, zavrin::ui::octaveFormatter(tree.getParameter(id)),
                                     section.extraAttachment, true);
        section.extraKnob->setComponentID(id);
        // The three settings -1, 0 and +1 octave.
        section.extraKnob->knob.snapToValues = true;
        // These are knob positions from 0 to 1, not octave numbers.
        section.extraKnob->knob.snapValues = {0.0f, 0.5f, 1.0f};
        section.extraKnob->knob.repaint();
        setTip(*section.extraKnob, kOctaveTip, HoverTipSize::Compact);
    }

    // A separate loop adds both OCTAVE knobs to the panel before either THICKEN knob, so the child
    // order runs by kind and not by voice.
    for (std::size_t v = 0; v < voices.size(); ++v)
    {
        const juce::String id = "voice" + juce::String(static_cast<int>(v) + 1) + "_thicken";
        VoiceSection& section = *voices[v];
        section.thickenKnob = makeKnob("THICKEN", id, zavrin::ui::percentFormatter(tree.getParameter(id)),
                                       section.thickenAttachment, false);
        section.thickenKnob->setComponentID(id);
        setTip(*section.thickenKnob, kVoiceTips[v].thicken, HoverTipSize::Standard);
    }

    // This caption depends on a second parameter, the current percussion sound, so one knob
    // position can read differently after the sound changes. The formatter keeps a reference to
    // the processor, which must outlive the knob.
    percussionSection.extraKnob =
        makeKnob("DECAY", "perc_decay", zavrin::ui::percussionDecayFormatter(processor, tree.getRawParameterValue("perc_sound")),
                 percussionSection.extraAttachment, false);
    percussionSection.extraKnob->setComponentID("perc_decay");
    setTip(*percussionSection.extraKnob, kPercussionDecayTip, HoverTipSize::Compact);
}

// PANNING is built without makeKnob because it needs another kind of attachment, one that takes a
// pair of conversions between knob position and parameter value.
void SynthSettingsPanel::buildPanningKnobs()
{
    panningKnob = std::make_unique<KnobWithLabel>("PANNING", zavrin::ui::panningFormatter(), zavrin::ui::KnobSize::Small);
    panningKnob->setComponentID("panningKnob");
    setTip(*panningKnob, kPanningTip, HoverTipSize::Compact, HoverTipSide::Right);
    panningKnob->knob.snapToValues = true;
    // Six stops, one fifth apart, match the six pattern names in panningText.
    panningKnob->knob.snapValues = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    panningKnob->captionPlacement = 1;
    panningKnob->label.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(*panningKnob);
    // panningText uses the same panningRawFromVisual conversion, so the caption names the pattern
    // that the knob position stores. Changing the mapping in one place only would make them
    // disagree.
    if (auto* parameter = processor.valueTreeState.getParameter("spread_mode"))
        panningAttachment = std::make_unique<zavrin::ui::ComboParamAttachment>(
            *parameter, *panningKnob, zavrin::panningVisualFromRaw, zavrin::panningRawFromVisual, registry);

    panningWidthKnob = makeKnob("WIDTH", "spread_width", zavrin::ui::panWidthFormatter(), panningWidthAttachment, false);
    panningWidthKnob->setComponentID("panningWidthKnob");
    panningWidthKnob->captionPlacement = 1;
    panningWidthKnob->label.setJustificationType(juce::Justification::centredRight);
    // JUCE calls resized by itself only when the size changes. The caption placement was set after
    // makeKnob had built the knob, so the layout is run again by hand.
    panningWidthKnob->resized();
    setTip(*panningWidthKnob, kPanningWidthTip, HoverTipSize::Compact);
}

void SynthSettingsPanel::buildEnvelopeSection(EnvelopeSection& section, const juce::String& title,
                                              const juce::String& attackId, const juce::String& decayId,
                                              const juce::String& sustainId, const juce::String& releaseId)
{
    section.header.title.setText(title, juce::dontSendNotification);
    addAndMakeVisible(section.header);

    static const std::array<const char*, 4> kCaptions{"ATTACK", "DECAY", "SUSTAIN", "RELEASE"};
    const std::array<juce::String, 4> ids{attackId, decayId, sustainId, releaseId};
    // Any attack id other than "amp_env_attack" gets the filter tips, so a further envelope would
    // need its own case here.
    const auto& tips = attackId == "amp_env_attack" ? kAmpEnvelopeTips : kFilterEnvelopeTips;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const auto* parameter = processor.valueTreeState.getParameter(ids[k]);
        // Index 2 is SUSTAIN, a level shown as a percentage; the other three are times. Without a
        // parameter the position itself is formatted, so a time knob at 0.5 would read "500 ms".
        auto formatter = k == 2 ? zavrin::ui::percentFormatter(parameter) : zavrin::ui::envTimeFormatter(parameter);
        section.knobs[k] = makeKnob(kCaptions[k], ids[k], std::move(formatter), section.attachments[k], false);
        // The attack tip is the longest text in both tables and gets the Standard size.
        setTip(*section.knobs[k], tips[k], k == 0 ? HoverTipSize::Standard : HoverTipSize::Compact);
    }
}
