// The advanced synth page's Filter section: one set of controls serving ten filter types. Whenever
// "filter_mode" changes, from the knob, a preset, MIDI or the host, the type-dependent knobs take the
// type's captions, texts, marks, look and default positions, the structure pills their labels, and
// every control its tip.

#include "ui/synth/SynthSettingsPanel.h"

#include "engine/voices/FilterTypeDescriptors.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/SynthValueTexts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin::hovertips
{

// Two per filter type: 2t for structure A, 2t + 1 for structure B.
const std::array<const char*, 20> kFilterStructureTips{
    "<title>12 dB</title>Gentle slope that lets some highs through for a smoother, more open sound.",
    "<title>24 dB</title>Steeper slope that cuts highs sharply for a darker, more focused tone.",
    "<title>6 dB</title>A wide, gentle band for a broad, natural-sounding emphasis.",
    "<title>12 dB</title>A narrower, steeper band for a tighter, more focused emphasis.",
    "<title>12 dB</title>Gentle slope that trims the lows softly and keeps more body.",
    "<title>24 dB</title>Steeper slope that removes the lows sharply for a thinner, brighter tone.",
    "<title>2 Pole</title>A single notch that carves a narrow dip out of the sound.",
    "<title>4 Pole</title>Two cascaded notch sections carve out a wider band of frequencies.",
    "<title>2 Formants</title>Two vowel resonances for a simpler, more hollow vocal tone.",
    "<title>4 Formants</title>Four vowel resonances for a fuller, more realistic vocal tone.",
    "<title>Plus</title>Evenly spaced resonant peaks create a bright, metallic, hollow ring.",
    "<title>Minus</title>Shift the resonant peaks halfway between the Plus positions for a different hollow, nasal "
    "tone.",
    "<title>Open</title>Resonates at every harmonic for a full, flute-like tone.",
    "<title>Closed</title>Resonates at the odd harmonics only for a hollower, clarinet-like tone.",
    "<title>2 Modes</title>Two resonant modes for a simple, bell-like ring.",
    "<title>4 Modes</title>Four resonant modes for a richer, more complex metallic ring.",
    "<title>4 Stage</title>Four stages make two notches for a gentle, subtle sweep.",
    "<title>8 Stage</title>Eight stages make four notches for a deeper, more dramatic sweep.",
    "<title>Parallel</title>Two filters side by side, blended for a wider, smoother tone.",
    "<title>Series</title>Low-pass into high-pass, carving a band out of the sound.",
};

// Indexed directly by filter type, so the order must match the descriptors. The typographic dashes
// and apostrophes are written as raw UTF-8 bytes. A hex escape swallows every hex digit after it:
// a word like "lower" may follow one directly, but text starting with a digit or a letter from a
// to f needs the literal split in two first.
const std::array<const char*, 10> kFilterFrequencyTips{
    "<title>Cutoff</title>Apply lower values for a darker, mellower tone; higher for a brighter one.",
    "<title>Centre</title>Target the band of frequencies that passes through. Sweep it for a vocal, wah-like "
    "emphasis.",
    "<title>Cutoff</title>Apply higher values for a thinner, airier tone; lower for a fuller, bassier tone.",
    "<title>Centre</title>Target the frequency that is carved out of the sound. Sweep it for a hollow, phaser-like "
    "movement.",
    "<title>Vowel</title>Morph between the vowels A, E, I, O and U for talking, choir-like tones.",
    "<title>Frequency</title>Set the pitch of the comb\xe2\x80\x99s ringing\xe2\x80\x94lower for deep, hollow tones; "
    "higher for bright, metallic ones.",
    "<title>Tune</title>Tune the pipe up or down by as much as two octaves from the note you play.",
    "<title>Tune</title>Tune the metal\xe2\x80\x99s ring up or down by as much as two octaves from the note you play, "
    "from gongs to chimes.",
    "<title>Centre</title>Target the frequency where the phase notches sit. Sweep it for classic phaser movement.",
    "<title>Cutoff</title>Select the centre of the two filters\xe2\x80\x94lower for a darker tone; higher for a "
    "brighter one.",
};

// Same index as the frequency tips. Entry 8 describes a control that is neutral in the middle,
// which matches the two-sided look that applyFilterTypeToControls gives this knob when the
// descriptor has isPhase set.
const std::array<const char*, 10> kFilterResonanceTips{
    "<title>Resonance</title>Boost the frequencies around the cutoff for a sharper, more vocal, squelchy tone.",
    "<title>Resonance</title>Narrow the band and boost its centre for a more focused, whistling tone.",
    "<title>Resonance</title>Boost the frequencies around the cutoff for a sharper, more vocal tone.",
    "<title>Width</title>Narrow the notch for a subtle adjustment; wider carves out a broader chunk of the sound.",
    "<title>Focus</title>Narrow the vowel resonances for a clearer, more pronounced vowel. Lower is softer and "
    "breathier.",
    "<title>Feedback</title>Define how strongly the comb rings\xe2\x80\x94higher gives a longer, more pitched "
    "resonance.",
    "<title>Ring</title>Define how sharply and how long the pipe resonates, from a soft breath to a sustained tone.",
    "<title>Ring</title>Define how long the metal rings out, from a short clink to a long shimmer.",
    "<title>Feedback</title>Feed the phase effect back into itself. Centre is neutral; turn either way to deepen the "
    "notches.",
    "<title>Spread</title>Pull the two filters apart by up to two octaves each way for a wider, more complex tone.",
};

} // namespace zavrin::hovertips

namespace
{

using zavrin::HoverTipSize;

// Used only by handleFilterTypeKnobChange. The look of the knob follows isPhase in the descriptor
// instead, so both have to mean the same type; if the types are reordered, this number and the tip
// tables move with them.
constexpr int kPhaseType = 8;

const char* const kEnvAmountTip = "<title>Env Amount</title>Set the depth and direction of the Filter "
                                  "Envelope\xe2\x80\x99s movement of frequency, vowel or tuning.";
const char* const kDriveTip = "<title>Drive</title>Overdrive the signal entering the Filter for a thicker, "
                              "grittier, more aggressive tone.";

// The markup must be a valid UTF-8 string. Size, side and the enabled state are set on each call,
// the text only when it differs, so applying the same type again leaves the markup untouched.
void setSmallTip(zavrin::ui::HoverTipTarget& target, const char* markup)
{
    // Decoded explicitly because the tips contain bytes above 127, which the plain char pointer
    // constructor of juce::String does not read as UTF-8.
    const juce::String text = juce::String::fromUTF8(markup);
    target.options.size = HoverTipSize::Compact;
    target.side = zavrin::HoverTipSide::Below;
    if (target.markup != text)
        target.markup = text;
    target.setHoverTipEnabled(true);
}

// Does nothing when the label is already shown, so moving between two types that share a pill
// label costs no repaint.
void setButtonText(zavrin::ui::Button& button, const char* text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText(text);
        button.repaint();
    }
}

// A parameter's default as a knob position.
float defaultPosition(const juce::RangedAudioParameter* parameter)
{
    // Without the parameter the knob's default is its middle.
    if (parameter == nullptr)
        return 0.5f;
    // JUCE gives the default already normalised to 0..1. The finite check comes before the clamp's
    // result is used because std::clamp hands a NaN straight back.
    const float value = parameter->getDefaultValue();
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
}

// The filter type of a raw "filter_mode": rounded to the nearest whole number, not clamped; a value
// that is not a number counts as 0, and a wild one stays within int.
int roundedType(float raw)
{
    if (!std::isfinite(raw))
        return 0;
    // Clamping before the rounding keeps the cast in range: 1.0e9 becomes 1000000, while 7.6
    // becomes 8. Callers that index a table still have to limit the result themselves.
    return static_cast<int>(std::lround(std::clamp(raw, -1.0e6f, 1.0e6f)));
}

} // namespace

// Creates the controls and binds them to their parameters, then lets the filter_mode attachment
// call applyFilterTypeToControls once. The captions and formatters given to CUTOFF and RES here
// are therefore only starting values, which last just when there is no filter_mode parameter.
void SynthSettingsPanel::buildFilterSection()
{
    auto& tree = processor.valueTreeState;

    filterHeader.setComponentID("filterHeader");
    addAndMakeVisible(filterHeader);

    filterTypeKnob = makeKnob("TYPE", "filter_mode", zavrin::ui::filterTypeFormatter(tree.getParameter("filter_mode")),
                              filterTypeAttachment, false);
    filterTypeKnob->setComponentID("filter_mode");
    // The stops are the ten types at k / 9, so type 8 sits at about 0.889. Here the drag does
    // catch on them, unlike the marks on the cutoff and resonance knobs.
    filterTypeKnob->knob.snapToValues = true;
    filterTypeKnob->knob.snapValues.clear();
    for (int k = 0; k <= 9; ++k)
        filterTypeKnob->knob.snapValues.push_back(static_cast<float>(k) / 9.0f);
    // The attachment's writer runs inside the wrapper, which then centres RES on a turn into PHASE.
    filterTypeKnobChange = filterTypeKnob->onValueChange;
    // The previous callback has to be saved before this assignment. Afterwards onValueChange is
    // the wrapper itself, and a copy taken then would make handleFilterTypeKnobChange call itself
    // without end.
    filterTypeKnob->onValueChange = [this](float position) { handleFilterTypeKnobChange(position); };

    filterCutoffKnob = makeKnob("CUTOFF", "filter_cutoff", zavrin::ui::hzFormatter(tree.getParameter("filter_cutoff")),
                                filterCutoffAttachment, false);
    filterResonanceKnob = makeKnob("RES", "filter_resonance",
                                   zavrin::ui::percentFormatter(tree.getParameter("filter_resonance")),
                                   filterResonanceAttachment, false);
    filterCutoffKnob->setComponentID("filter_cutoff");
    filterResonanceKnob->setComponentID("filter_resonance");
    filterEnvAmountKnob = makeKnob("ENV AMOUNT", "filter_env_amount",
                                   zavrin::ui::bipolarPercentFormatter(tree.getParameter("filter_env_amount")),
                                   filterEnvAmountAttachment, true);
    // This tip and DRIVE's are set once here, since their wording holds for each filter type;
    // applyFilterTypeToControls does not touch them.
    setSmallTip(*filterEnvAmountKnob, kEnvAmountTip);

    filterDriveButton.setComponentID("filterDrive");
    filterDriveButton.setClickingTogglesState(true);
    setSmallTip(filterDriveButton, kDriveTip);
    addAndMakeVisible(filterDriveButton);
    if (auto* parameter = tree.getParameter("filter_drive"))
        filterDriveAttachment = std::make_unique<ButtonAttachment>(*parameter, filterDriveButton);
    zavrin::ui::stampMidiLearnTarget(filterDriveButton, "filter_drive");

    filterStructureAButton.setComponentID("filterStructureA");
    filterStructureBButton.setComponentID("filterStructureB");
    // Each pill sets the corner flags the other leaves off. layoutSynthPage puts A directly
    // against the left side of B, so the two form one joined control.
    filterStructureAButton.corners = {true, false, true, false};
    filterStructureBButton.corners = {false, true, false, true};
    for (zavrin::ui::Button* pill : {&filterStructureAButton, &filterStructureBButton})
    {
        addAndMakeVisible(*pill);
        // Both pills carry the same ID because they are two halves of one parameter, not two
        // switches.
        zavrin::ui::stampMidiLearnTarget(*pill, "filter_structure");
    }
    if (auto* parameter = tree.getParameter("filter_structure"))
        filterStructureAttachment = std::make_unique<zavrin::ui::SegmentedChoiceParamAttachment<2>>(
            *parameter, std::array<zavrin::ui::Button*, 2>{&filterStructureAButton, &filterStructureBButton});

    // Last, so that its first call finds every control of the section.
    if (auto* parameter = tree.getParameter("filter_mode"))
    {
        // ParameterAttachment passes the value in the parameter's own range, not 0..1, and
        // delivers it on the message thread even when the host changes it elsewhere, so the
        // callback may touch components.
        filterModeAttachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float raw) { applyFilterTypeToControls(raw); }, nullptr);
        // Runs the callback with the current value. Without it the section would keep its starting
        // captions until the type first changed.
        filterModeAttachment->sendInitialUpdate();
    }
}

// Changes only how the controls look and read; it writes no parameter, so the values of a loaded
// preset survive a change of type. It can run at any time after the controls exist, and repeating
// it with the same type gives the same result.
void SynthSettingsPanel::applyFilterTypeToControls(float rawType)
{
    namespace tips = zavrin::hovertips;
    const int t = roundedType(rawType);
    const zavrin::FilterTypeDescriptor& d = zavrin::filterTypeDescriptor(t);
    // A limited copy for the tip tables, which have no bounds check: a type of -3 reads entry 0
    // and 42 reads entry 9. The descriptor lookup gets the unlimited t.
    const auto i = static_cast<std::size_t>(std::clamp(t, 0, 9));

    setButtonText(filterStructureAButton, d.structureALabel);
    // Type 8 reads entries 16 and 17, the 4 Stage and 8 Stage tips.
    setSmallTip(filterStructureAButton, tips::kFilterStructureTips[2 * i]);
    setButtonText(filterStructureBButton, d.structureBLabel);
    setSmallTip(filterStructureBButton, tips::kFilterStructureTips[2 * i + 1]);

    auto& tree = processor.valueTreeState;
    if (filterCutoffKnob != nullptr)
    {
        KnobWithLabel& cutoff = *filterCutoffKnob;
        setSmallTip(cutoff, tips::kFilterFrequencyTips[i]);
        const auto* parameter = tree.getParameter("filter_cutoff");
        // The same filter_cutoff parameter is shown as a vowel for kind 1, as a tuning offset for
        // kind 2 and in Hz for any other kind.
        KnobWithLabel::Formatter formatter = d.specialKind == 1   ? zavrin::ui::filterVowelFormatter()
                                             : d.specialKind == 2 ? zavrin::ui::filterTuneFormatter()
                                                                  : zavrin::ui::hzFormatter(parameter);
        cutoff.setCaptionAndFormatter(d.knob1Label, std::move(formatter));
        const bool tuned = d.specialKind == 2;
        // Marks at -24, -12, 0, +12 and +24 semitones; drawn only, the drag is not caught.
        cutoff.knob.snapToValues = false;
        // Position p stands for 48p - 24 semitones, so 0.75 is +12. Other types get an empty list,
        // which clears marks left by a tuned type.
        cutoff.knob.snapValues = tuned ? std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f} : std::vector<float>{};
        cutoff.knob.bipolar = tuned;
        // The parameter's own default is meant as a cutoff frequency, so it serves only the Hz
        // types. A vowel defaults to the left end and a tuning to the middle, which is no shift.
        cutoff.knob.defaultValue = d.specialKind == 1 ? 0.0f : (tuned ? 0.5f : defaultPosition(parameter));
        // The fields above are assigned directly, so the redraw is requested here.
        cutoff.knob.repaint();
    }
    if (filterResonanceKnob != nullptr)
    {
        KnobWithLabel& resonance = *filterResonanceKnob;
        setSmallTip(resonance, tips::kFilterResonanceTips[i]);
        const auto* parameter = tree.getParameter("filter_resonance");
        resonance.setCaptionAndFormatter(d.knob2Label, d.isPhase ? zavrin::ui::phaseFeedbackFormatter(parameter)
                                                                 : zavrin::ui::percentFormatter(parameter));
        resonance.knob.snapToValues = false;
        // A single mark in the middle, where phase feedback is zero; leaving the phase type
        // removes it.
        resonance.knob.snapValues = d.isPhase ? std::vector<float>{0.5f} : std::vector<float>{};
        resonance.knob.bipolar = d.isPhase;
        resonance.knob.defaultValue = d.isPhase ? 0.5f : defaultPosition(parameter);
        resonance.knob.repaint();
    }

    // Recorded for every source of change, so the next turn of the type knob compares with the
    // type really in force, even if a preset or the host set it.
    currentFilterType = t;
    // New captions and pill labels can change the widths the layout gives out.
    if (getWidth() > 0 && getHeight() > 0)
        resized();
}

// Wraps the attachment's own writer: it notes the old type, lets the writer store the new one,
// then decides whether RES must be centred. Going from type 7 to 8 centres it; further movement
// within 8 leaves the user's feedback alone.
void SynthSettingsPanel::handleFilterTypeKnobChange(float position)
{
    // Has to be read before the writer runs: storing filter_mode can call
    // applyFilterTypeToControls at once, which overwrites currentFilterType and would hide the
    // change of type.
    const int previous = currentFilterType;
    if (filterTypeKnobChange)
        filterTypeKnobChange(position);

    auto& tree = processor.valueTreeState;
    auto* mode = tree.getParameter("filter_mode");
    auto* resonance = tree.getParameter("filter_resonance");
    if (mode == nullptr || resonance == nullptr)
        return;
    // Worked out from the knob position, so it does not depend on the attachment's callback having
    // run yet. A position that is not a number counts as 0.
    const int t = roundedType(mode->convertFrom0to1(std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f)));
    currentFilterType = t;
    // Only a turn of this knob into PHASE starts its feedback at +0%; a preset or MIDI keeps it.
    if (previous != kPhaseType && t == kPhaseType)
    {
        // The gesture pair lets the host record this as one complete edit; each begin needs its
        // end.
        resonance->beginChangeGesture();
        resonance->setValueNotifyingHost(0.5f);
        resonance->endChangeGesture();
    }
}
