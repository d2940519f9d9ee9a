// The advanced synth page's Effects column: five effects, each with an on/off pill and a button whose
// dot shows how much of it is mixed in, and three shared knobs re-bound to the selected effect.

#include "ui/synth/SynthSettingsPanel.h"

#include "engine/core/DelayTime.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/SynthValueTexts.h"
#include "ui/synth/rules/ReverbSpaceMapping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

using zavrin::ControlId;
using zavrin::HoverTipSize;
using zavrin::ReverbFamily;
using zavrin::ui::GestureSlot;

using Text = juce::String (*)(float);

// All that selectEffect() needs to turn the three shared knobs into one effect's controls. The
// order within ids matters: updateEffectWetDots() takes entry 2 as the mix level and entries 0 and
// 1 as the controls whose modulation moves the dot. The texts are plain function pointers and
// cannot capture the panel, so the tempo-dependent delay text is installed separately.
struct EffectSlot
{
    const char* title;
    const char* enableId;
    std::array<const char*, 3> ids;      // control 1, control 2, dry/wet
    std::array<const char*, 3> captions; // of the three knobs
    std::array<Text, 3> texts;
    std::array<const char*, 2> tips;     // of the two controls
};

// Positions in kEffectSlots. selectEffect() also tests for 0 (compression) and 1 (saturation)
// directly, so moving a row means updating all of these.
constexpr int kReverbSlot = 4;
constexpr int kDelaySlot = 3;

// The row number is also the index into the selector buttons, enable pills and dot sources, and
// the value reported to analytics.
const std::array<EffectSlot, 5> kEffectSlots{{
    {"COMPRESSION",
     "fx_comp_enable",
     {"fx_comp_ctrl1", "fx_comp_ctrl2", "fx_comp_mix"},
     {"ATTACK", "RELEASE", "REDUCTION"},
     {zavrin::ui::compAttackMsFormatter, zavrin::ui::compReleaseDivisionFormatter, zavrin::ui::percentOf01},
     {"<title>Attack</title>How quickly compression clamps down after a note starts. Short is tight; long lets "
      "the attack through.",
      "<title>Release</title>How fast the level recovers, in note divisions. Shorter bounces back sooner; longer "
      "pumps more."}},
    {"SATURATION",
     "fx_sat_enable",
     {"fx_sat_ctrl1", "fx_sat_ctrl2", "fx_sat_mix"},
     {"TIGHT", "HARMONICS", "AMOUNT"},
     {zavrin::ui::saturationTightFormatter, zavrin::ui::saturationHarmonicsFormatter, zavrin::ui::percentOf01},
     {"<title>Tight</title>Focus the saturation by thinning the low-mids. Lower keeps it full and heavy.",
      "<title>Harmonics</title>Balance the added harmonics: centre is balanced, left favors odd for a hollow edge, "
      "right favors even for warmth."}},
    {"BITCRUSHER",
     "fx_crush_enable",
     {"fx_crush_ctrl1", "fx_crush_ctrl2", "fx_crush_mix"},
     {"BITS", "RATE", "DRY / WET"},
     {zavrin::ui::crushBitsFormatter, zavrin::ui::crushRateFormatter, zavrin::ui::percentOf01},
     {"<title>Bits</title>Lower the bit depth for a grittier, more lo-fi crunch.",
      "<title>Rate</title>Lower the sample rate for an aliased, retro digital sound."}},
    {"DELAY",
     "fx_delay_enable",
     {"fx_delay_ctrl1", "fx_delay_ctrl2", "fx_delay_mix"},
     {"TIME", "REPEATS", "DRY / WET"},
     {zavrin::ui::delayTimeFormatterFallback, zavrin::ui::percentOf01, zavrin::ui::percentOf01},
     {"<title>Time</title>Set the spacing of the echoes, in note divisions that follow your tempo.",
      "<title>Repeats</title>Adjust the number of times the echoes repeat before fading away."}},
    {"REVERB",
     "fx_reverb_enable",
     {"fx_reverb_ctrl1", "fx_reverb_ctrl2", "fx_reverb_mix"},
     {"SPACE", "TONE", "DRY / WET"},
     {zavrin::ui::reverbSpaceFormatter, zavrin::ui::reverbToneFormatter, zavrin::ui::percentOf01},
     {"<title>Space</title>Pick the kind of space: Spring, Plate, or a room growing from small to a vast cloud.",
      "<title>Tone</title>Tilt the reverb from dark and warm to clear and bright."}},
}};

const char* const kEnableTip =
    "<title>Effect On/Off</title>Turn this effect on or bypass it while keeping its settings.";
const char* const kSympathizeTip = "<title>Sympathize</title>Tune Saturation, Bit Crusher, Delay and Reverb to "
                                   "the chord you're playing for a more harmonic result.";
const char* const kDecayTip = "<title>Decay</title>Determine how long the reverb tail lasts.";

void setSmallTip(zavrin::ui::HoverTipTarget& target, const char* markup)
{
    target.markup = juce::String::fromUTF8(markup);
    target.options.size = HoverTipSize::Compact;
    target.side = zavrin::HoverTipSide::Below;
    target.setHoverTipEnabled(true);
}

void bindSlot(zavrin::ui::AuditableTarget& target, ControlId id, int slot)
{
    target.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(id, slot));
}

// The fallback stands in when the tree has no such parameter and the pointer is null.
float rawOr(const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
}

} // namespace

// Creates the selector buttons, pills and shared knobs, and looks up the values that
// updateEffectWetDots() reads, so that refreshing the dots needs no search by name. The knobs get
// their real captions, tips and bindings from selectEffect().
void SynthSettingsPanel::buildEffectsSection()
{
    auto& tree = processor.valueTreeState;

    addAndMakeVisible(effectsHeader);
    sympathizeButton.setClickingTogglesState(true);
    sympathizeButton.setComponentID("fx_sympathizeToggle");
    setSmallTip(sympathizeButton, kSympathizeTip);
    addAndMakeVisible(sympathizeButton);
    if (auto* parameter = tree.getParameter("fx_sympathize"))
        sympathizeAttachment = std::make_unique<ButtonAttachment>(*parameter, sympathizeButton);
    zavrin::ui::stampMidiLearnTarget(sympathizeButton, "fx_sympathize");

    for (std::size_t i = 0; i < kEffectSlots.size(); ++i)
    {
        const EffectSlot& slot = kEffectSlots[i];
        const int index = static_cast<int>(i);
        zavrin::ui::Button& button = effectButtons[i];
        button.setButtonText(slot.title);
        button.labelAlign = zavrin::ButtonLabelAlign::Left;
        button.showDot = true;
        button.onClick = [this, index] { selectEffect(index); };
        addAndMakeVisible(button);

        zavrin::ui::Button& pill = effectEnablePills[i];
        pill.setClickingTogglesState(true);
        pill.setComponentID(juce::String(slot.enableId) + "Toggle");
        pill.setTitle(juce::String(slot.title) + " on/off");
        setSmallTip(pill, kEnableTip);
        addAndMakeVisible(pill);
        if (auto* parameter = tree.getParameter(slot.enableId))
        {
            // Has to be created before onClick is wrapped below: the wrapper copies the handler in
            // place at that point, and replacing it without the copy would lose the parameter
            // write.
            effectEnableAttachments[i] = std::make_unique<ButtonAttachment>(*parameter, pill);
            // The attachment writes first; switching an effect on also shows it, switching it off
            // keeps whatever is selected.
            pill.onClick = [this, index, &pill, write = pill.onClick]
            {
                if (write)
                    write();
                // JUCE flips the toggle before it calls onClick, so this is already the new state.
                if (pill.getToggleState())
                    selectEffect(index);
            };
        }
        zavrin::ui::stampMidiLearnTarget(pill, slot.enableId);

        effectEnableValues[i] = tree.getRawParameterValue(slot.enableId);
        // Keeps two handles per parameter: the live value, possibly null, and the engine's id,
        // which is empty when there is no match. updateEffectWetDots() checks both.
        for (std::size_t k = 0; k < 3; ++k)
        {
            wetDotSources[i].values[k] = tree.getRawParameterValue(slot.ids[k]);
            wetDotSources[i].ids[k] = zavrin::paramIdForApvtsId(slot.ids[k]);
        }
    }

    const auto makeEffectKnob = [this](const char* caption, const char* componentId)
    {
        auto knob = std::make_unique<KnobWithLabel>(caption, zavrin::ui::percentOf01, zavrin::ui::KnobSize::Small);
        knob->setComponentID(componentId);
        addAndMakeVisible(*knob);
        return knob;
    };
    effectKnob1 = makeEffectKnob("CONTROL 1", "effectControl1");
    effectKnob2 = makeEffectKnob("CONTROL 2", "effectControl2");
    effectMixKnob = makeEffectKnob("DRY / WET", "effectDryWet");

    // Comes after the three knobs are made; any earlier, selectEffect() would return at its null
    // check and leave them unbound.
    selectEffect(0);
    updateEffectWetDots();
    for (std::size_t i = 0; i < kEffectSlots.size(); ++i)
    {
        bindSlot(effectButtons[i], ControlId::SynthEffectSelector, static_cast<int>(i));
        bindSlot(effectEnablePills[i], ControlId::SynthEffectEnable, static_cast<int>(i));
    }
    sympathizeButton.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(ControlId::SynthSympathize));
}

// Shows one effect in the shared knobs: it marks the button, swaps captions, texts and tips, then
// replaces the parameter bindings and resets stops and detents. The knob objects are reused, so
// whatever one effect sets must be undone for the others. A request outside 0..4 goes to the
// nearer end, so 7 selects the reverb.
void SynthSettingsPanel::selectEffect(int requested)
{
    const int slotIndex = std::clamp(requested, 0, 4);
    const EffectSlot& slot = kEffectSlots[static_cast<std::size_t>(slotIndex)];
    selectedEffect = slotIndex;
    for (std::size_t i = 0; i < effectButtons.size(); ++i)
    {
        const auto state = static_cast<int>(i) == slotIndex ? zavrin::ButtonVisualState::On
                                                             : zavrin::ButtonVisualState::Normal;
        // Going from slot 1 to slot 3 repaints those two buttons and leaves the other three alone.
        if (effectButtons[i].visualState != state)
        {
            effectButtons[i].visualState = state;
            effectButtons[i].repaint();
        }
    }
    // The button highlight is already updated here, even if the knobs do not exist yet.
    if (effectKnob1 == nullptr || effectKnob2 == nullptr || effectMixKnob == nullptr)
        return;

    auto& tree = processor.valueTreeState;
    std::array<juce::RangedAudioParameter*, 3> parameters{};
    for (std::size_t k = 0; k < 3; ++k)
        parameters[k] = tree.getParameter(slot.ids[k]);

    const std::array<KnobWithLabel*, 3> knobs{effectKnob1.get(), effectKnob2.get(), effectMixKnob.get()};
    const std::array<ControlId, 3> controls{ControlId::SynthEffectControl1, ControlId::SynthEffectControl2,
                                            ControlId::SynthEffectDryWet};
    for (std::size_t k = 0; k < 3; ++k)
    {
        knobs[k]->setCaptionAndFormatter(slot.captions[k], slot.texts[k]);
        // The mix knob has no entry in tips, hence the limit of two.
        if (k < 2)
            setSmallTip(*knobs[k], slot.tips[k]);
        // Bound again on each selection so that the shared knobs report the effect they now
        // control.
        bindSlot(knobs[k]->knob, controls[k], slotIndex);
    }

    // The old bindings go first: each clears its knob's ring and registry entry.
    effectKnob1Attachment.reset();
    // Knob 1 has two possible kinds of binding, depending on the effect shown before. Clearing
    // both ensures that two are never active on it at once.
    effectKnob1SpaceAttachment.reset();
    effectKnob2Attachment.reset();
    effectMixAttachment.reset();

    zavrin::ui::ZavrinKnob& knob1 = effectKnob1->knob;
    if (slotIndex == kReverbSlot)
    {
        // Spring at 0 and plate at 0.125 are single stops; the rooms sweep on from 0.25.
        knob1.snapValues = {0.0f, 0.125f};
        knob1.anchor = 0.25f;
        knob1.anchorAllowsAbove = true;
        if (parameters[0] != nullptr)
            effectKnob1SpaceAttachment = std::make_unique<zavrin::ui::ComboParamAttachment>(
                *parameters[0], *effectKnob1, zavrin::reverbVisualFromRaw, zavrin::reverbRawFromVisual, registry);
    }
    else
    {
        // Removes the reverb's stops and anchor, which would otherwise remain on the knob for the
        // next effect.
        knob1.snapValues.clear();
        knob1.anchor = -1.0f;
        knob1.anchorAllowsAbove = false;
        if (parameters[0] != nullptr)
            effectKnob1Attachment = std::make_unique<KnobAttachment>(*parameters[0], *effectKnob1, registry);
    }
    if (parameters[1] != nullptr)
        effectKnob2Attachment = std::make_unique<KnobAttachment>(*parameters[1], *effectKnob2, registry);
    if (parameters[2] != nullptr)
        effectMixAttachment = std::make_unique<KnobAttachment>(*parameters[2], *effectMixKnob, registry);

    zavrin::ui::ZavrinKnob& knob2 = effectKnob2->knob;
    // Compression's RELEASE has six equally spaced stops, 0.2 apart; the other effects turn this
    // knob freely.
    knob2.snapToValues = slotIndex == 0;
    knob2.snapValues = slotIndex == 0 ? std::vector<float>{0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f} : std::vector<float>{};
    // HARMONICS rests at balanced; no dot marks it.
    knob2.detents = slotIndex == 1 ? std::vector<float>{0.5f} : std::vector<float>{};
    knob2.detentDeadZone = 0.02f;
    knob2.showDetentDots = false;
    knob2.repaint();
    // Forced because the loop above has just put the table's TONE caption back. Selecting the
    // reverb again while it shows a spring would otherwise find the family unchanged and leave the
    // wrong caption. For the other effects the call merely drops the remembered family.
    refreshReverbMiddleCaption(true);

    knob1.snapToValues = false;
    if (slotIndex == kDelaySlot)
    {
        // Replaces the stops of the previous effect with the note divisions; the else branch
        // clears them again.
        knob1.detents.assign(zavrin::kDelayDivisionPositions.begin(), zavrin::kDelayDivisionPositions.end());
        knob1.detentDeadZone = 0.015f;
        knob1.showDetentDots = true;
        knob1.fineDragEnabled = true;
        // The time follows the tempo: each text reads the tempo of the moment.
        effectKnob1->setCaptionAndFormatter("TIME", [this](float value) {
            const double bpm = static_cast<double>(processor.engine.resolvedTempoBpm());
            return zavrin::ui::formatDelayTime(zavrin::delayTimeTargetFor(value, bpm));
        });
        // Records the tempo in force when the delay was selected.
        lastDelayTempoBpm = static_cast<double>(processor.engine.resolvedTempoBpm());
    }
    else
    {
        knob1.detents.clear();
        knob1.showDetentDots = false;
        knob1.fineDragEnabled = false;
    }
    knob1.repaint();

    updateEffectWetDots();
}

// Names the reverb's second knob after the kind of space: TONE for rooms, DECAY for the other
// families. Without force it returns early while the family is unchanged, so repeated calls do not
// keep resetting the caption.
void SynthSettingsPanel::refreshReverbMiddleCaption(bool force)
{
    if (selectedEffect != kReverbSlot)
    {
        reverbCaptionValid = false;
        return;
    }
    const float space = rawOr(wetDotSources[kReverbSlot].values[0], 0.5f);
    const ReverbFamily family = zavrin::reverbFamilyForSpace(space);
    if (!force && reverbCaptionValid && family == reverbCaptionFamily)
        return;
    reverbCaptionFamily = family;
    reverbCaptionValid = true;
    if (effectKnob2 == nullptr)
        return;
    const bool room = family == ReverbFamily::room;
    // The family is captured by value, so a move from one non-room family to another must install
    // a new function even though the caption stays DECAY.
    effectKnob2->setCaptionAndFormatter(room ? "TONE" : "DECAY", [family](float value) {
        return zavrin::ui::reverbMiddleText(family, value);
    });
    setSmallTip(*effectKnob2, room ? kEffectSlots[kReverbSlot].tips[1] : kDecayTip);
}

// Sets each dot from the effect's mix level, including its modulation, and the strongest
// modulation of its two controls. Whether the effect is switched on plays no part. All five dots
// are computed from one copy of the matrix state, so they agree with each other.
void SynthSettingsPanel::updateEffectWetDots()
{
    if (registry != nullptr && registry->frameShared)
    {
        effectModFrame = registry->frame;
    }
    else
    {
        // Without a window to share its copy, the page takes its own under the lock.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        // The guard ends with this block; the loop below works on the copy without holding the
        // engine lock.
        effectModFrame.capture(processor.engine.modMatrix);
    }

    for (std::size_t i = 0; i < wetDotSources.size(); ++i)
    {
        const WetDotSource& source = wetDotSources[i];
        // With no mix parameter there is no level to show, and the dot keeps its last state.
        if (source.values[2] == nullptr)
            continue;
        float base = source.values[2]->load(std::memory_order_relaxed);
        bool modulated = false;
        if (const auto mixId = source.ids[2])
        {
            modulated = effectModFrame.isModulated(*mixId);
            // The mix level's own modulation goes into the base, while that of the two controls is
            // gathered separately below.
            base = effectModFrame.normalizedFor(*mixId, base);
        }
        float deviation = 0.0f;
        for (std::size_t k = 0; k < 2; ++k)
        {
            const auto id = source.ids[k];
            if (!id || source.values[k] == nullptr || !effectModFrame.isModulated(*id))
                continue;
            modulated = true;
            const float d = effectModFrame.signedDeviationFor(*id, source.values[k]->load(std::memory_order_relaxed));
            // Keeps the larger swing with its sign: +0.10 and -0.25 give -0.25. On a tie the first
            // control wins.
            if (std::abs(d) > std::abs(deviation))
                deviation = d;
        }
        float level = zavrin::modIndicatorLevel(base, deviation, modulated);
        // Needed before the clamp, which would let NaN through to the rounding below.
        if (!std::isfinite(level))
            level = 0.0f;
        zavrin::ui::Button& button = effectButtons[i];
        const float shown = std::clamp(level, 0.0f, 1.0f);
        // Compares in 255 steps and repaints when the step changes: from 0.600 (153), 0.601 is
        // still 153 and does nothing, while 0.604 gives 154. dotLevel keeps the last painted
        // value, so a slow drift adds up until it crosses a step.
        if (juce::roundToInt(255.0f * shown) != juce::roundToInt(255.0f * button.dotLevel))
        {
            button.dotLevel = shown;
            button.repaint();
        }
    }
}
