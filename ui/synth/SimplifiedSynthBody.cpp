/*
 * Builds the macro page's controls, lays them out in six tiles and keeps five source-and-depth
 * pairs in step with the engine's modulation matrix. Macro knobs and bypass pills reach their
 * parameters through attachments, while the pairs write matrix cells directly under the engine
 * lock. Matrix values reach the screen through refreshModPairFromLive and showPair, which raise no
 * change callbacks, so showing a row does not write it back; edits go out through
 * handleSourceChange and writeDepth. A pair's position in modPairs fixes its destination, default
 * source and tile. A timer reads the enable values and dims bypassed groups.
 */
#include "ui/synth/SimplifiedSynthBody.h"

#include "engine/core/ModDisplay.h"
#include "engine/voices/SimplifiedMacros.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/SynthValueTexts.h"
#include "ui/synth/rules/ModCellNumber.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zavrin::ui
{

namespace
{

// resized() also holds sums of these as plain numbers: 40 is five tile gaps, 32 is two paddings,
// and 72 is two paddings plus a knob gap. Change them together.
constexpr int kTileGap = 8;
constexpr int kPadding = 16;
constexpr int kKnobGap = 40;
constexpr float kTileRadius = 5.0f;
constexpr float kBypassedAlpha = 0.4f;
const juce::Colour kTileColour{0xFF0D0D0C};
const juce::Colour kDividerColour{0xFF353331};
const juce::Colour kCaptionColour{0xFF9C9A96};

const char* const kSourceTip = "<title>Modulation Source</title>Choose what moves this control. Choosing a "
                               "different source clears its current modulation depth.";
const char* const kAmountTip = "<title>Amount</title>Set modulation depth. Velocity, Aftertouch and LFO Amounts "
                               "range from -100% to +100%; negative values reverse direction. Joystick Amounts "
                               "range from 0% to 100%.";
const char* const kBypassTip = "<title>Bypass</title>Light this pill to bypass the effect while keeping its settings.";

struct MacroTip
{
    const char* paramId;
    const char* tip;
};

// makeMacroKnob searches this by parameter id, comparing the text; a knob whose id has no row here
// gets no tip.
const std::array<MacroTip, 8> kMacroTips{{
    {"macro_voice", "<title>Voice</title>Choose the combined sound of Voice 1 and Voice 2."},
    {"macro_percussion", "<title>Percussion</title>Choose the percussion sound that accompanies the voices."},
    {"macro_filter",
     "<title>Filter</title>Move from a dark low-pass tone through an open tone to a bright high-pass tone."},
    {"macro_filter_shape", "<title>Shape</title>Choose how the filter moves at the start of a note."},
    {"macro_amp_shape", "<title>Amp. Shape</title>Choose how each note starts, sustains and fades."},
    {"macro_grit", "<title>Grit</title>Blend compression and saturation for more weight and edge."},
    {"macro_crush", "<title>Bit Crusher</title>Add digital grit by reducing bit depth and sample rate."},
    {"macro_space", "<title>Space</title>Blend delay and reverb, from a small space to a long ambient tail."},
}};

// The menu items: id = source + 1.
const std::array<const char*, kModSourceCount> kSourceNames{"Velocity",   "Aftertouch", "Joystick X",
                                                            "Joystick Y", "LFO 1",      "LFO 2"};
// In tile order: entry i belongs to modPairs[i], which resized() puts in tile i + 1.
// timerCallback() also picks pairs by these positions, so reordering the list would dim the wrong
// pair.
constexpr std::array<ModDest, 5> kPairDests{ModDest::macroFilter, ModDest::macroAmpShape, ModDest::macroGrit,
                                            ModDest::macroCrush, ModDest::macroSpace};
// Parallel to kPairDests: a new preset shows the first source on the filter pair, the second on
// the amp shape pair, and so on.
constexpr std::array<ModSource, 5> kNewPresetSources{ModSource::lfo, ModSource::aftertouch, ModSource::velocity,
                                                     ModSource::joystick1x, ModSource::joystick1y};

void setTip(HoverTipTarget& target, const char* markup, HoverTipSize size)
{
    target.markup = juce::String::fromUTF8(markup);
    target.options.size = size;
    target.side = HoverTipSide::Below;
    target.setHoverTipEnabled(true);
}

juce::String nameOrEmpty(const char* name)
{
    return name != nullptr ? juce::String(name) : juce::String();
}

// Must run before std::clamp, which hands NaN back unchanged because both of its comparisons are
// false.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

int knobHeight(KnobSize size)
{
    const KnobSizeMetrics m = knobSizeMetrics(size);
    return m.diameter + m.captionGap + m.captionHeight;
}

// The timer calls this about 30 times a second, so an unchanged alpha is left alone. JUCE stores
// alpha in 255 steps; 0.4 falls exactly on step 102, so getAlpha() gives back the same value and
// the test settles after one change.
void setAlphaIfChanged(juce::Component* component, float alpha)
{
    if (component != nullptr && component->getAlpha() != alpha)
        component->setAlpha(alpha);
}

} // namespace

// Order matters here: the knobs and pairs must exist before bindAnalytics() and the first
// timerCallback() dereference them, and the pairs need their destinations before they can be read
// from the matrix.
SimplifiedSynthBody::SimplifiedSynthBody(ZavrinAudioProcessor& owner, ModDisplayRegistry* registry)
    : processor(owner), modDisplayRegistry(registry)
{
    std::vector<float> voiceSnaps;
    // Nine stops including both ends: 0, 0.125, 0.25 and so on up to 1.
    for (int i = 0; i <= 8; ++i)
        voiceSnaps.push_back(static_cast<float>(i) / 8.0f);
    voiceKnob = makeMacroKnob("VOICE", "macro_voice", KnobSize::Medium,
                              [](float v) { return nameOrEmpty(simplifiedVoiceName(finiteOr(v, 0.0f))); },
                              voiceAttachment);
    voiceKnob->knob.snapToValues = true;
    voiceKnob->knob.snapValues = voiceSnaps;

    percussionKnob = makeMacroKnob("PERCUSSION", "macro_percussion", KnobSize::Small,
                                   [](float v) { return nameOrEmpty(simplifiedPercussionName(finiteOr(v, 0.0f))); },
                                   percussionAttachment);
    const int detents = simplifiedPercussionDetentCount();
    std::vector<float> percussionSnaps;
    // Spreads the stops evenly over 0..1: five detents give 0, 0.25, 0.5, 0.75 and 1. A single
    // detent sits at 0, which avoids dividing by zero.
    for (int i = 0; i < detents; ++i)
        percussionSnaps.push_back(detents > 1 ? std::clamp(static_cast<float>(i) / static_cast<float>(detents - 1), 0.0f, 1.0f)
                                              : 0.0f);
    std::sort(percussionSnaps.begin(), percussionSnaps.end());
    percussionKnob->knob.snapToValues = true;
    percussionKnob->knob.snapValues = percussionSnaps;

    filterKnob = makeMacroKnob("FILTER", "macro_filter", KnobSize::Medium, percentText, filterAttachment);
    filterShapeKnob = makeMacroKnob("SHAPE", "macro_filter_shape", KnobSize::Small,
                                    [](float v) { return nameOrEmpty(simplifiedFilterShapeName(finiteOr(v, 0.0f))); },
                                    filterShapeAttachment);
    buildBypassPill(filterBypassPill, "simplifiedFilterEnable", "macro_filter_enable", filterBypassAttachment,
                    filterEnableValue);
    ampShapeKnob = makeMacroKnob("AMP. SHAPE", "macro_amp_shape", KnobSize::Medium,
                                 [](float v) { return nameOrEmpty(simplifiedAmpShapeName(finiteOr(v, 0.0f))); },
                                 ampShapeAttachment);
    gritKnob = makeMacroKnob("GRIT", "macro_grit", KnobSize::Medium, percentText, gritAttachment);
    crushKnob = makeMacroKnob("BIT CRUSHER", "macro_crush", KnobSize::Medium, percentText, crushAttachment);
    spaceKnob = makeMacroKnob("SPACE", "macro_space", KnobSize::Medium, percentText, spaceAttachment);
    buildBypassPill(gritBypassPill, "simplifiedGritEnable", "macro_grit_enable", gritBypassAttachment, gritEnableValue);
    buildBypassPill(crushBypassPill, "simplifiedCrushEnable", "macro_crush_enable", crushBypassAttachment,
                    crushEnableValue);
    buildBypassPill(spaceBypassPill, "simplifiedSpaceEnable", "macro_space_enable", spaceBypassAttachment,
                    spaceEnableValue);

    for (std::size_t i = 0; i < modPairs.size(); ++i)
        buildModPair(modPairs[i], kPairDests[i], static_cast<int>(i));

    bindAnalytics();

    for (int i = 0; i < static_cast<int>(modPairs.size()); ++i)
        refreshModPairFromLive(i);
    // Run once by hand so that a group already bypassed is dimmed before the first tick.
    timerCallback();
    startTimer(33);
}

SimplifiedSynthBody::~SimplifiedSynthBody()
{
    // Stops the callbacks before the knobs and pairs they touch are destroyed; the Timer base
    // itself goes only after those members.
    stopTimer();
}

// Creates the knob, gives it the tip found by id and ties it to its parameter. The attachment
// refers to the heap object, so returning the unique_ptr leaves that reference valid. If the tree
// has no such parameter, the attachment stays null and the knob is shown unbound.
std::unique_ptr<KnobWithLabel> SimplifiedSynthBody::makeMacroKnob(const juce::String& caption,
                                                                  const juce::String& paramId, KnobSize size,
                                                                  KnobWithLabel::Formatter formatter,
                                                                  std::unique_ptr<KnobAttachment>& attachment)
{
    auto knob = std::make_unique<KnobWithLabel>(caption, std::move(formatter), size);
    for (const MacroTip& entry : kMacroTips)
        if (paramId == entry.paramId)
            setTip(*knob, entry.tip, HoverTipSize::Compact);
    addAndMakeVisible(*knob);
    attachment.reset();
    if (auto* parameter = processor.valueTreeState.getParameter(paramId))
        attachment = std::make_unique<KnobAttachment>(*parameter, *knob, modDisplayRegistry);
    return knob;
}

// Besides binding the pill, this fetches the parameter's live value for timerCallback(). The tree
// owns that atomic; the pointer is null when the id is unknown, which the timer treats as
// bypassed.
void SimplifiedSynthBody::buildBypassPill(Button& pill, const char* componentId, const char* paramId,
                                          std::unique_ptr<ButtonParamAttachment>& attachment,
                                          std::atomic<float>*& enableValue)
{
    pill.setComponentID(componentId);
    setTip(pill, kBypassTip, HoverTipSize::Compact);
    pill.setClickingTogglesState(true);
    pill.sideLabels[static_cast<std::size_t>(Button::Side::Right)] = {"BYPASS", true, false};
    // The pill lights while its effect is off: dark means the effect plays.
    pill.invertToggle = true;
    addAndMakeVisible(pill);
    if (auto* parameter = processor.valueTreeState.getParameter(paramId))
        attachment = std::make_unique<ButtonParamAttachment>(*parameter, pill);
    stampMidiLearnTarget(pill, paramId);
    enableValue = processor.valueTreeState.getRawParameterValue(paramId);
}

// Wires one pair. The callbacks hold a reference to the pair itself, which works because modPairs
// is a fixed array whose elements stay in place for the life of the component.
void SimplifiedSynthBody::buildModPair(ModPair& pair, ModDest dest, int index)
{
    pair.dest = dest;

    pair.source = std::make_unique<Selector>();
    Selector& menu = *pair.source;
    setTip(menu, kSourceTip, HoverTipSize::Compact);
    menu.setComponentID("simplifiedModSource_" + juce::String(index));
    // Ids start at 1 because a JUCE combo box uses 0 for no selection. Joystick X, source 2,
    // therefore has id 3.
    for (int s = 0; s < kModSourceCount; ++s)
        menu.combo.addItem(juce::String(kSourceNames[static_cast<std::size_t>(s)]).toUpperCase(), s + 1);
    menu.combo.setSelectedId(1, juce::dontSendNotification);
    menu.variant = Selector::Variant::Dropdown;
    menu.applyVariant();
    addAndMakeVisible(menu);

    pair.amount = std::make_unique<ZavrinKnob>();
    ZavrinKnob& knob = *pair.amount;
    knob.setComponentID("simplifiedModAmount_" + juce::String(index));
    setTip(knob, kAmountTip, HoverTipSize::Standard);
    knob.size = KnobSize::Small;
    knob.bipolar = true;
    knob.defaultValue = 0.5f;
    addAndMakeVisible(knob);

    menu.combo.onChange = [this, &pair] { handleSourceChange(pair); };
    knob.onValueChange = [this, &pair](float) { writeDepth(pair); };
    knob.onDragEnd = [this, &pair](float) { writeDepth(pair); };
}

// The three effect pills share one control id and are told apart by the values 0 to 2, while the
// filter pill has an id of its own. The pairs pass functions instead of fixed values, because
// their matrix cell changes with the chosen source.
void SimplifiedSynthBody::bindAnalytics()
{
    const auto bind = [](AuditableTarget& target, ControlId id, std::optional<std::int32_t> value = std::nullopt) {
        target.bindAnalytics(GestureSlot::Main, analyticsBindingFor(id, value));
    };
    bind(voiceKnob->knob, ControlId::SimplifiedVoice);
    bind(percussionKnob->knob, ControlId::SimplifiedPercussion);
    bind(filterKnob->knob, ControlId::SimplifiedFilter);
    bind(filterShapeKnob->knob, ControlId::SimplifiedFilterShape);
    bind(ampShapeKnob->knob, ControlId::SimplifiedAmpShape);
    bind(gritKnob->knob, ControlId::SimplifiedGrit);
    bind(crushKnob->knob, ControlId::SimplifiedCrush);
    bind(spaceKnob->knob, ControlId::SimplifiedSpace);
    bind(filterBypassPill, ControlId::SimplifiedFilterEnable);
    bind(gritBypassPill, ControlId::SimplifiedEffectBypass, 0);
    bind(crushBypassPill, ControlId::SimplifiedEffectBypass, 1);
    bind(spaceBypassPill, ControlId::SimplifiedEffectBypass, 2);

    for (ModPair& pair : modPairs)
    {
        const int dest = static_cast<int>(pair.dest);
        Selector* menu = pair.source.get();
        menu->bindAnalytics(GestureSlot::Main,
                            analyticsBindingFor(ControlId::SimplifiedModSourceSelect, std::nullopt, [menu, dest] {
                                // Read when the function is called, so the number names the source
                                // selected at that moment; -1 stands for no valid selection.
                                const int id = menu->combo.getSelectedId();
                                return id >= 1 && id <= kModSourceCount ? modCellNumber(id - 1, dest) : -1;
                            }));
        // Points at the pair rather than copying its source, so a later showPair() is reflected in
        // the reported cell.
        const ModPair* shown = &pair;
        pair.amount->bindAnalytics(GestureSlot::Main,
                                   analyticsBindingFor(ControlId::SimplifiedModAmount, std::nullopt, [shown, dest] {
                                       return modCellNumber(shown->sourceIndex, dest);
                                   }));
    }
}

// ---- The pairs ----------------------------------------------------------------------------------

void SimplifiedSynthBody::showPair(ModPair& pair, int source, float position)
{
    // Index, knob polarity and position are set together because writeDepth() later turns the
    // position into an amount using this index. Assigning value directly, and selecting without
    // notification, keeps the edit callbacks from running. A position that is not finite falls
    // back to zero depth.
    pair.sourceIndex = source;
    pair.amount->bipolar = isBipolarModSource(source);
    pair.amount->value = std::clamp(finiteOr(position, zeroDepthPosition(source)), 0.0f, 1.0f);
    pair.amount->repaint();
    pair.source->combo.setSelectedId(source + 1, juce::dontSendNotification);
}

// Clears the whole row, not just the old source's cell, since a loaded matrix may hold several
// sources for this destination and the pair shows one. Choosing LFO 1 gives id 5, so source 4 is
// shown after all six cells are zeroed.
void SimplifiedSynthBody::handleSourceChange(ModPair& pair)
{
    const int id = pair.source->combo.getSelectedId();
    if (id < 1 || id > kModSourceCount)
        return;
    {
        // The guard has its own block so that the lock is released before writeDepth() takes it
        // again.
        const EngineLockGuard guard(processor.engineLock);
        for (int s = 0; s < kModSourceCount; ++s)
            processor.engine.modMatrix.setCell(static_cast<ModSource>(s), pair.dest, 0.0f);
    }
    const int source = id - 1;
    showPair(pair, source, zeroDepthPosition(source));
    writeDepth(pair);
}

// Converts the knob position to a matrix amount according to the source's polarity, then stores a
// single cell. Both indices are checked before they address the matrix.
void SimplifiedSynthBody::writeDepth(ModPair& pair)
{
    const int source = pair.sourceIndex;
    const int dest = static_cast<int>(pair.dest);
    if (source < 0 || source >= kModSourceCount || dest < 0 || dest >= kModDestCount)
        return;
    // Worked out before locking, so the engine lock is held for no more than the store.
    const float amount = modAmountFromNormalized(std::clamp(finiteOr(pair.amount->value, 0.0f), 0.0f, 1.0f),
                                                 isBipolarModSource(source));
    const EngineLockGuard guard(processor.engineLock);
    processor.engine.modMatrix.setCell(static_cast<ModSource>(source), pair.dest, amount);
}

// Copies the row under the lock, then picks the source and updates the widgets after releasing it.
// Further sources in the row are not shown but stay in the matrix: moving the knob changes just
// the shown cell, and the others go when the source is changed.
void SimplifiedSynthBody::refreshModPairFromLive(int index)
{
    if (index < 0 || index >= static_cast<int>(modPairs.size()))
        return;
    ModPair& pair = modPairs[static_cast<std::size_t>(index)];
    // A host restoring the state writes the cells on its own thread, under the lock.
    std::array<float, kModSourceCount> row{};
    {
        const EngineLockGuard guard(processor.engineLock);
        for (int s = 0; s < kModSourceCount; ++s)
            row[static_cast<std::size_t>(s)] = processor.engine.modMatrix.amount(static_cast<ModSource>(s), pair.dest);
    }
    const auto [source, amount] = resolveSimplifiedModSlot(row);
    showPair(pair, source, modNormalizedFromAmount(amount, isBipolarModSource(source)));
}

// Call this after any refreshModPairFromLive(), not before: a refresh of an empty row would
// replace these sources with Velocity. The matrix gets its first value when the user moves a depth
// knob or changes a source.
void SimplifiedSynthBody::applyDefaultModSourcesForNewPreset()
{
    for (std::size_t i = 0; i < modPairs.size(); ++i)
    {
        const int source = static_cast<int>(kNewPresetSources[i]);
        showPair(modPairs[i], source, zeroDepthPosition(source));
    }
}

// ---- Layout, painting, dimming --------------------------------------------------------------------

void SimplifiedSynthBody::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Integer division can leave up to five pixels, which the last tile takes: a width of 1003
    // gives five tiles of 160 and a last one of 163.
    const int tileW = (width - 40) / 6;
    for (int i = 0; i < 6; ++i)
    {
        const int x = i * (tileW + kTileGap);
        tileBounds[static_cast<std::size_t>(i)] = {x, 0, i == 5 ? width - 5 * (tileW + kTileGap) : tileW, height};
    }
    const int fontH = static_cast<int>(std::ceil(sansFontPt(9.5f, 600).getHeight()));
    const int pillH = filterBypassPill.preferredBounds().getHeight();
    // One padding above the pill and one below it. The amp shape tile has no pill but uses the
    // same row, so its knob lines up with its neighbours.
    const int rowTop = pillH + 32;
    const int small = knobSizeMetrics(KnobSize::Small).diameter;
    const int medium = knobSizeMetrics(KnobSize::Medium).diameter;
    const int smallH = knobHeight(KnobSize::Small);
    const int mediumH = knobHeight(KnobSize::Medium);

    // Tile 0: VOICE and PERCUSSION side by side, bottom-aligned, the taller one centred.
    {
        const int x = (tileW - medium - small - kKnobGap) / 2;
        // The centred block ends at half the sum of both heights: a 100 px knob in a 300 px tile
        // ends at 200 and starts at 100.
        const int bottom = (std::max(mediumH, smallH) + height) / 2;
        voiceKnob->setBounds(x, bottom - mediumH, medium, mediumH);
        percussionKnob->setBounds(x + medium + kKnobGap, bottom - smallH, small, smallH);
        dividerBounds[0] = {};
        captionBounds[0] = {};
    }

    const std::array<Button*, 6> pills{nullptr, &filterBypassPill, nullptr, &gritBypassPill, &crushBypassPill,
                                       &spaceBypassPill};
    const std::array<KnobWithLabel*, 6> single{nullptr, nullptr, ampShapeKnob.get(), gritKnob.get(), crushKnob.get(),
                                               spaceKnob.get()};
    // Starts at 1 because tile 0 has no pill, divider or pair. Entry 1 of single is null too, and
    // the filter branch below keeps it from being dereferenced.
    for (std::size_t i = 1; i < 6; ++i)
    {
        const int tileX = tileBounds[i].getX();
        const int left = tileX + kPadding;
        const int inner = tileW - 2 * kPadding;
        if (pills[i] != nullptr)
        {
            const auto preferred = pills[i]->preferredBounds();
            pills[i]->setBounds(tileX + kPadding, kPadding, preferred.getWidth(), preferred.getHeight());
        }
        int bottom = 0;
        if (i == 1)
        {
            // Centres the two knobs and their gap between the paddings.
            const int x = left + (tileW - medium - small - 72) / 2;
            bottom = rowTop + std::max(mediumH, smallH);
            filterKnob->setBounds(x, bottom - mediumH, medium, mediumH);
            filterShapeKnob->setBounds(x + medium + kKnobGap, bottom - smallH, small, smallH);
        }
        else
        {
            single[i]->setBounds(left + (inner - medium) / 2, rowTop, medium, mediumH);
            bottom = rowTop + mediumH;
        }
        dividerBounds[i] = {left, bottom + 16, inner, 1};
        // From here down everything hangs off the knob row's bottom edge: the divider, the
        // caption, then the menu 8 px below the caption.
        captionBounds[i] = {left, bottom + 29, inner, fontH};
        ModPair& pair = modPairs[i - 1];
        const int y = bottom + fontH + 37;
        pair.source->setBounds(left, y, inner - small - 8, 28);
        pair.amount->setBounds(left + inner - small, y - 7, small, small);
    }
}

void SimplifiedSynthBody::paint(juce::Graphics& g)
{
    g.setColour(kTileColour);
    // Empty rectangles are skipped, which covers a paint before the first layout and, further
    // down, tile 0's missing divider and caption.
    for (const auto& tile : tileBounds)
        if (!tile.isEmpty())
            g.fillRoundedRectangle(tile.toFloat(), kTileRadius);
    g.setColour(kDividerColour);
    for (const auto& divider : dividerBounds)
        if (!divider.isEmpty())
            g.fillRect(divider);
    g.setColour(kCaptionColour);
    g.setFont(sansFontPt(9.5f, 600));
    for (const auto& caption : captionBounds)
        if (!caption.isEmpty())
            g.drawText("MODULATE WITH", caption, juce::Justification::centredLeft, false);
}

// Dims a macro's knobs along with its pair. Pills are left out, so the control that ends the
// bypass stays at full strength, and pair 1 is absent because the amp shape has no bypass.
void SimplifiedSynthBody::timerCallback()
{
    // A missing value dims its group as if bypassed.
    const auto alphaOf = [](const std::atomic<float>* value) {
        // Relaxed order is enough, as the value stands alone and no other data is read on the
        // strength of it.
        return value != nullptr && value->load(std::memory_order_relaxed) >= 0.5f ? 1.0f : kBypassedAlpha;
    };
    const auto dim = [](float alpha, std::initializer_list<juce::Component*> group) {
        for (juce::Component* c : group)
            setAlphaIfChanged(c, alpha);
    };
    dim(alphaOf(filterEnableValue), {filterKnob.get(), filterShapeKnob.get(), modPairs[0].source.get(),
                                     modPairs[0].amount.get()});
    dim(alphaOf(gritEnableValue), {gritKnob.get(), modPairs[2].source.get(), modPairs[2].amount.get()});
    dim(alphaOf(crushEnableValue), {crushKnob.get(), modPairs[3].source.get(), modPairs[3].amount.get()});
    dim(alphaOf(spaceEnableValue), {spaceKnob.get(), modPairs[4].source.get(), modPairs[4].amount.get()});
}

} // namespace zavrin::ui
