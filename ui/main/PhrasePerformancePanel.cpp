/*
 * Binds six knobs to phrase parameters and lets the timing knob edit either one swing value or a
 * separate shift per beat. A long press opens the beat editor with a pending pattern that exists
 * only in this panel; the first real change writes the pattern and then switches the mode
 * parameter on. rebindSwingKnobTo moves the knob between parameters, and refresh brings the editor
 * in line with changes made elsewhere. These steps share pendingBeatEdit, the beat values read at
 * opening and the load epoch, which keeps a pattern from being written over newly loaded state.
 */
#include "ui/main/PhrasePerformancePanel.h"

#include "online/registries/ControlRegistry.h"
#include "ui/main/CompactTip.h"
#include "ui/main/PerformancePanelLayout.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

namespace
{

using zavrin::ui::KnobWithLabel;

const char* const kSwingTipMarkup =
    "<title>Swing/Lurch</title>Delay every second step with positive values, or rush "
    "it with negative values, counting from loop START.";
const char* const kLurchTipMarkup =
    "<title>Per-beat Lurch</title>Shift the selected beat later with positive "
    "values or earlier with negative values. BEAT 1 shifts the next loop's START.";
const char* const kBeatTipMarkup =
    "<title>Beat</title>Choose the beat to edit: 1-4 on straight grids or 1-3 on "
    "triplet grids. Hold the timing knob again to return to Swing.";

const juce::String kSwingId = "phrase_swing";
const juce::String kLurchModeId = "phrase_lurch_mode";

// Beats count from 1 in the ids, while the arrays of beat values count from 0: beat 2 is
// phrase_lurch_2 and index 1.
juce::String lurchBeatId(int beat)
{
    return "phrase_lurch_" + juce::String(beat);
}

// The raw value as a whole percentage, halves going to the even neighbour (12.5 reads 12).
int roundedPercent(juce::RangedAudioParameter* parameter, float normalised)
{
    // Without a parameter the normalised value stands in for the raw one, so 0.5 reads 50.
    const float raw = parameter != nullptr ? parameter->convertFrom0to1(normalised) : normalised;
    const double percent = static_cast<double>(raw) * 100.0;
    // Converting an infinite or undefined value to int has no defined result, so such a value
    // reads 0.
    if (!std::isfinite(percent))
        return 0;
    // nearbyint follows the current rounding mode, which is to nearest, ties to even, unless someone
    // changed it.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(percent);
    std::fesetround(previous);
    return static_cast<int>(rounded);
}

// The formatter keeps the raw parameter pointer, so it must not be used after the processor's
// parameters are gone.
KnobWithLabel::Formatter percentFormatter(juce::RangedAudioParameter* parameter)
{
    return [parameter](float v) { return juce::String(roundedPercent(parameter, v)) + "%"; };
}

KnobWithLabel::Formatter bipolarPercentFormatter(juce::RangedAudioParameter* parameter)
{
    return [parameter](float v)
    {
        const int percent = roundedPercent(parameter, v);
        // Zero gets a plus sign too: 0 reads +0% and -0.13 reads -13%.
        return (percent >= 0 ? "+" : "") + juce::String(percent) + "%";
    };
}

// Equal within the float epsilon relative to the larger magnitude, or within the smallest normal float.
bool approximatelyEqual(float a, float b)
{
    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

} // namespace

// The knobs are built first because the tips, the strum handler, the analytics bindings and the
// mouse listener all dereference them.
PhrasePerformancePanel::PhrasePerformancePanel(ZavrinAudioProcessor& owner,
                                               zavrin::ui::ModDisplayRegistry* registry)
    : processor(owner), modDisplayRegistry(registry), beatButton({}, zavrin::ButtonSize::Switch),
      clock([] { return juce::Time::getMillisecondCounterHiRes(); }),
      scheduleOnce([](int delayMs, std::function<void()> check)
                   { juce::Timer::callAfterDelay(delayMs, std::move(check)); })
{
    using zavrin::ControlId;
    using zavrin::ui::GestureSlot;

    makeKnob("SWING/LURCH", "phrase_swing", bipolarPercentFormatter, timingKnob, timingAttachment, true);
    makeKnob("DYNAMICS", "phrase_dynamics", percentFormatter, dynamicsKnob, dynamicsAttachment, false);
    makeKnob("IMPROV", "phrase_improv", percentFormatter, improvKnob, improvAttachment, false);
    makeKnob("GLIDE", "phrase_glide", percentFormatter, glideKnob, glideAttachment, false);
    makeKnob("GATE", "phrase_gate", percentFormatter, gateKnob, gateAttachment, false);
    makeKnob("STRUM", "phrase_strum", percentFormatter, strumKnob, strumAttachment, false);

    showCompactTipBelow(*timingKnob, kSwingTipMarkup);
    showCompactTipBelow(*dynamicsKnob,
                        "<title>Dynamics</title>Control how strongly velocity affects phrase notes and live "
                        "presses. Full keeps your accents; lower flattens them toward the loudest hit.");
    showCompactTipBelow(*improvKnob,
                        "<title>Improv</title>Let phrases vary themselves each loop. The higher you go, the "
                        "more notes and velocities change.");
    showCompactTipBelow(
        *glideKnob, "<title>Glide</title>Slide smoothly from each note into the next instead of jumping.");
    showCompactTipBelow(*gateKnob,
                        "<title>Gate</title>Control the length of phrase notes and every ratchet pulse. Full "
                        "uses their entire available step or tie span.");
    showCompactTipBelow(*strumKnob,
                        "<title>Strum</title>Spread a phrase step's notes in its Strum direction. Higher "
                        "values space the notes farther apart.");

    // The attachment begins the parameter's gesture; the owner then switches the phrase editor to
    // its strum page.
    strumKnob->onDragStart = [this, installed = strumKnob->onDragStart](float v)
    {
        // The captured handler is the one present after makeKnob attached the parameter. Wrapping
        // it keeps that work; plain replacement would drop it, and so would wrapping before the
        // attachment exists.
        if (installed)
            installed(v);
        if (onStrumDragStarted)
            onStrumDragStarted();
    };

    timingKnob->knob.bindAnalytics(GestureSlot::Main,
                                   zavrin::ui::analyticsBindingFor(ControlId::PerformanceSwingLurch));
    dynamicsKnob->knob.bindAnalytics(GestureSlot::Main,
                                     zavrin::ui::analyticsBindingFor(ControlId::PerformanceDynamics));
    improvKnob->knob.bindAnalytics(GestureSlot::Main,
                                   zavrin::ui::analyticsBindingFor(ControlId::PerformanceImprov));
    glideKnob->knob.bindAnalytics(GestureSlot::Main,
                                  zavrin::ui::analyticsBindingFor(ControlId::PerformanceGlide));
    gateKnob->knob.bindAnalytics(GestureSlot::Main,
                                 zavrin::ui::analyticsBindingFor(ControlId::PerformanceGate));
    strumKnob->knob.bindAnalytics(GestureSlot::Main,
                                  zavrin::ui::analyticsBindingFor(ControlId::PerformanceStrum));
    beatButton.bindAnalytics(GestureSlot::Main,
                             zavrin::ui::analyticsBindingFor(ControlId::PerformanceBeatSelector));

    auto& bottom = beatButton.sideLabels[static_cast<std::size_t>(zavrin::ui::Button::Side::Bottom)];
    bottom.text = "BEAT";
    bottom.visible = true;
    beatButton.visualState = zavrin::ButtonVisualState::Selected;
    beatButton.setButtonText("1");
    showCompactTipBelow(beatButton, kBeatTipMarkup);
    beatButton.onClick = [this]
    {
        // With three beats the button steps 1, 2, 3, 1. A selection above the count also returns
        // to 1.
        selectedBeat = selectedBeat >= beatCount ? 1 : selectedBeat + 1;
        showSelectedBeatCaption();
        // While a pattern is pending this only shows another beat of it; stepping through the
        // beats writes nothing.
        rebindSwingKnobTo(lurchBeatId(selectedBeat));
    };
    // Added without being shown; revealBeatEditor and refresh make it visible.
    addChildComponent(beatButton);

    // Only the inner knob's own events count, not its caption's.
    timingKnob->knob.addMouseListener(this, false);
}

PhrasePerformancePanel::~PhrasePerformancePanel()
{
    // The knob holds a plain pointer to this listener, so it is withdrawn while both still exist.
    if (timingKnob != nullptr)
        timingKnob->knob.removeMouseListener(this);
}

KnobWithLabel&
PhrasePerformancePanel::makeKnob(const juce::String& caption, const char* parameterTreeId,
                                 KnobWithLabel::Formatter (*formatterFor)(juce::RangedAudioParameter*),
                                 std::unique_ptr<KnobWithLabel>& knobSlot,
                                 std::unique_ptr<KnobAttachment>& attachmentSlot, bool bipolar)
{
    // May be null; the formatters accept that and the knob then stays without an attachment.
    auto* parameter = processor.valueTreeState.getParameter(parameterTreeId);
    knobSlot = std::make_unique<KnobWithLabel>(caption, formatterFor(parameter), zavrin::ui::KnobSize::Small);
    KnobWithLabel& knob = *knobSlot;
    knob.knob.size = zavrin::ui::KnobSize::Small;
    const int diameter = zavrin::ui::knobSizeMetrics(zavrin::ui::KnobSize::Small).diameter;
    knob.knob.setSize(diameter, diameter);
    knob.knob.bipolar = bipolar;
    addAndMakeVisible(knob);
    // A parameter the tree lacks leaves its knob unbound rather than failing the whole card.
    attachmentSlot.reset();
    if (parameter != nullptr)
        attachmentSlot = std::make_unique<KnobAttachment>(*parameter, knob, modDisplayRegistry);
    return knob;
}

// ---- Parameters --------------------------------------------------------------------------------------

namespace
{

// An empty result means the parameter does not exist, which differs from a value of 0. Callers
// decide: the mode counts as off, a beat or the swing reads 0 when the editor opens, and a commit
// leaves a missing beat out.
std::optional<float> rawValueOf(ZavrinAudioProcessor& processor, const juce::String& treeId)
{
    if (const std::atomic<float>* raw = processor.valueTreeState.getRawParameterValue(treeId))
        return raw->load();
    return std::nullopt;
}

// One complete host gesture, and only when the normalised value would change.
void writeRawAsGesture(ZavrinAudioProcessor& processor, const juce::String& treeId, float raw)
{
    auto* parameter = processor.valueTreeState.getParameter(treeId);
    if (parameter == nullptr || !std::isfinite(raw))
        return;
    const float next = parameter->convertTo0to1(raw);
    // The comparison is exact and in normalised units, so writing the value a parameter already
    // has sends the host no empty gesture.
    if (!std::isfinite(next) || next == parameter->getValue())
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(next);
    parameter->endChangeGesture();
}

} // namespace

// Used in two ways. A nonzero low half means a load is under way: 0x300000000 lets the editor
// open, 0x300000001 does not. A difference anywhere from the value kept at opening means the
// pending pattern belongs to earlier state.
std::uint64_t PhrasePerformancePanel::loadEpoch() const
{
    return processor.performanceApplyCounter.load();
}

bool PhrasePerformancePanel::perBeatModeOn() const
{
    const auto raw = rawValueOf(processor, kLurchModeId);
    // The switch is stored as a float, so 0.5 and above count as on.
    return raw.has_value() && *raw >= 0.5f;
}

void PhrasePerformancePanel::showSelectedBeatCaption()
{
    beatButton.setButtonText(juce::String(selectedBeat));
}

// ---- Layout --------------------------------------------------------------------------------------------

void PhrasePerformancePanel::resized()
{
    const zavrin::ui::KnobSizeMetrics metrics = knobSizeMetrics(timingKnob->knob.size);
    // One height serves all six knobs because makeKnob gives each the same size. Caption placement
    // 1 adds nothing to the diameter; otherwise a diameter of 40, a gap of 4 and a caption of 15
    // would give 59.
    const int knobHeight =
        metrics.diameter +
        (timingKnob->captionPlacement == 1 ? 0 : timingKnob->captionGap + timingKnob->captionHeight);
    // The order has to match the layout's order of knobs, since widths and rectangles are paired
    // by index.
    const std::array<KnobWithLabel*, 6> knobs{timingKnob.get(), dynamicsKnob.get(), improvKnob.get(),
                                              glideKnob.get(),  gateKnob.get(),     strumKnob.get()};
    std::array<int, 6> preferred{};
    for (std::size_t i = 0; i < knobs.size(); ++i)
        preferred[i] = knobs[i]->preferredWidth();
    const juce::Rectangle<int> beatSize = beatButton.preferredBounds();
    const PhrasePerformanceLayout layout = layoutPhrasePerformancePanel(
        getWidth(), getHeight(), knobHeight, preferred, {beatSize.getWidth(), beatSize.getHeight()});
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds(layout.knobs[i]);
    beatButton.setBounds(layout.beatButton);
}

// ---- Long press on the timing knob -----------------------------------------------------------------

void PhrasePerformancePanel::mouseDown(const juce::MouseEvent& event)
{
    // This override also receives presses on the panel itself, which must not start a long press.
    if (event.eventComponent != &timingKnob->knob)
        return;
    pressPosition = event.position;
    pressTimeMs = clock ? clock() : 0.0;
    pressActive = true;
    pressMoved = false;
    // Scheduled checks are not cancelled, so each press gets its own number. If press 1 is
    // released and press 2 follows quickly, the check for press 1 finds serial 2 and does nothing.
    ++pressSerial;
    if (!scheduleOnce)
        return;
    const std::int32_t serial = pressSerial;
    // The panel may be deleted during the delay; the safe pointer then reads null and the check is
    // dropped.
    scheduleOnce(static_cast<int>(longPressMs),
                 [panel = juce::Component::SafePointer<PhrasePerformancePanel>(this), serial]
                 {
                     if (panel != nullptr)
                         panel->runLongPressCheck(serial);
                 });
}

void PhrasePerformancePanel::mouseDrag(const juce::MouseEvent& event)
{
    if (event.eventComponent != &timingKnob->knob || !pressActive || pressMoved)
        return;
    // Stays set until the next press, so moving back to the starting point does not turn a drag
    // into a long press.
    if (event.position.getDistanceFrom(pressPosition) > longPressSlopPx)
        pressMoved = true;
}

void PhrasePerformancePanel::mouseUp(const juce::MouseEvent& event)
{
    if (event.eventComponent != &timingKnob->knob)
        return;
    // The scheduled check still runs after a release, and this flag is what stops it.
    pressActive = false;
}

void PhrasePerformancePanel::runLongPressCheck(std::int32_t serial)
{
    if (serial != pressSerial || !pressActive || pressMoved)
        return;
    const double now = clock ? clock() : 0.0;
    // The delay alone is not relied on: the clock has to confirm the time held. A check that fails
    // here is not repeated for the same press.
    if (!(now - pressTimeMs >= longPressMs))
        return;
    if (beatEditorVisible)
        hideBeatEditor();
    else
        revealBeatEditor();
}

// ---- The per-beat editor ---------------------------------------------------------------------------

void PhrasePerformancePanel::revealBeatEditor()
{
    if (beatEditorVisible)
        return;
    // The mode is already on but the editor is not showing yet, so there are stored beats to show
    // and nothing to hold as pending.
    if (perBeatModeOn())
    {
        // The editor follows the parameter.
        refresh(beatCount, false);
        return;
    }
    // Read before the values and compared again after them, so the four beats and the swing are
    // used only if no load changed the epoch in between.
    const std::uint64_t epoch = loadEpoch();
    if ((epoch & 0xffffffffu) != 0)
        return; // a load is under way

    std::array<float, 4> atReveal{};
    for (int beat = 1; beat <= 4; ++beat)
        atReveal[static_cast<std::size_t>(beat - 1)] =
            rawValueOf(processor, lurchBeatId(beat)).value_or(0.0f);
    const float swing = rawValueOf(processor, kSwingId).value_or(0.0f);

    if (loadEpoch() != epoch)
        return;
    epochAtReveal = epoch;
    lurchAtReveal = atReveal;
    const bool allZero = std::all_of(atReveal.begin(), atReveal.end(), [](float v) { return v == 0.0f; });
    if (allZero)
    {
        // The swing carried over: a delay of beats 2 and 4.
        pendingLurch = {0.0f, swing, 0.0f, swing};
        // Beat 2 is the first beat with a carried-over shift: a swing of 0.2 gives 0, 0.2, 0, 0.2.
        // With a single beat the selection stays at 1.
        selectedBeat = std::min(2, beatCount);
    }
    else
    {
        // Stored shifts take precedence over the swing, and the selected beat is kept.
        pendingLurch = atReveal;
    }
    beatEditorVisible = true;
    // Has to be set before the rebinding below, which looks at it to decide whether the knob shows
    // the pending value and holds back writes. No parameter has been written up to here.
    pendingBeatEdit = true;
    showSelectedBeatCaption();
    beatButton.setVisible(true);
    rebindSwingKnobTo(lurchBeatId(selectedBeat));
}

void PhrasePerformancePanel::hideBeatEditor()
{
    // Cleared first, so that neither a refresh set off by the mode write nor the rebinding below
    // treats the pattern as pending.
    pendingBeatEdit = false;
    // The beat parameters keep their values, so opening the editor again finds them. If nothing
    // was committed the mode is already 0 and the host is sent nothing.
    writeRawAsGesture(processor, kLurchModeId, 0.0f);
    beatEditorVisible = false;
    beatButton.setVisible(false);
    rebindSwingKnobTo(kSwingId);
}

// Writes the pending beats and then the mode, and returns true only when it got as far as the
// mode. skipBeat is an index from 0 for the beat the caller has already written; -1 skips none.
// Opened on a swing of 0.2 with all beats 0, then beat 2 dragged to 0.3: index 1 is skipped, beat
// 4 becomes 0.2, and beats 1 and 3 are already 0 and cause no gesture.
bool PhrasePerformancePanel::commitPendingBeatEdit(int skipBeat)
{
    if (!pendingBeatEdit || loadEpoch() != epochAtReveal || perBeatModeOn())
        return false;
    for (int index = 0; index < 4; ++index)
    {
        // Checked before each beat because every write notifies listeners and a load can begin
        // between two writes.
        if (loadEpoch() != epochAtReveal)
            return false;
        if (index == skipBeat)
            continue;
        const juce::String id = lurchBeatId(index + 1);
        const auto current = rawValueOf(processor, id);
        // A beat changed since the editor opened keeps its new value.
        if (current.has_value() && *current == lurchAtReveal[static_cast<std::size_t>(index)])
            writeRawAsGesture(processor, id, pendingLurch[static_cast<std::size_t>(index)]);
    }
    if (loadEpoch() != epochAtReveal)
        return false;
    // Cleared before the mode write, so that code reacting to that write sees a finished edit and
    // does not commit again.
    pendingBeatEdit = false;
    // Written last, so the whole pattern is in place when per-beat mode comes on.
    writeRawAsGesture(processor, kLurchModeId, 1.0f);
    return true;
}

void PhrasePerformancePanel::rebindSwingKnobTo(const juce::String& parameterTreeId)
{
    auto* parameter = processor.valueTreeState.getParameter(parameterTreeId);
    // An unknown id leaves the knob bound to its present parameter.
    if (parameter == nullptr)
        return;
    // The old attachment goes before the new one is made, so two are never connected to the knob
    // at once.
    timingAttachment.reset();
    timingAttachment = std::make_unique<KnobAttachment>(*parameter, *timingKnob, modDisplayRegistry);
    timingKnob->setCaptionAndFormatter("SWING/LURCH", bipolarPercentFormatter(parameter));
    showCompactTipBelow(*timingKnob, parameterTreeId == kSwingId ? kSwingTipMarkup : kLurchTipMarkup);

    if (!pendingBeatEdit)
        return;

    // The handler below captures this index and value instead of reading selectedBeat later;
    // choosing another beat rebinds the knob and captures new ones.
    const int beatIndex = std::clamp(selectedBeat, 1, 4) - 1;
    const float pending = pendingLurch[static_cast<std::size_t>(beatIndex)];
    // Sets the knob alone; the parameter keeps its stored value. The clamp holds the knob within
    // its 0 to 1 travel.
    timingKnob->knob.value = std::clamp(parameter->convertTo0to1(pending), 0.0f, 1.0f);
    timingKnob->knob.repaint();
    timingKnob->updateReadoutText();

    // Until the user really changes the value, the knob shows the pending pattern and writes nothing;
    // the first real change writes this beat through the attachment and then the rest of the pattern.
    timingKnob->onValueChange =
        [this, parameter, beatIndex, pending, wrapped = timingKnob->onValueChange](float v)
    {
        bool stillPending = pendingBeatEdit;
        // A load has replaced the state the pattern was made for, so the movement is dropped;
        // refresh then ends the pending edit.
        if (stillPending && loadEpoch() != epochAtReveal)
            return;
        // Something else switched per-beat mode on, so the stored beats now count and the knob
        // writes straight through.
        if (stillPending && perBeatModeOn())
        {
            pendingBeatEdit = false;
            stillPending = false;
        }
        // Compares raw values with a tolerance, because the pending value went to normalised form
        // and back and may differ in its last bits.
        if (stillPending && approximatelyEqual(parameter->convertFrom0to1(v), pending))
            return;
        if (wrapped)
            wrapped(v);
        // Follows the attachment's own write, hence the skipped index. Once the edit is no longer
        // pending this returns at once, so later movements change only the one beat.
        commitPendingBeatEdit(beatIndex);
    };
}

// Brings the editor in line with the beat count and the mode parameter. It does nothing further
// when both already agree, so it can be called repeatedly. With force a pending pattern is
// discarded unwritten.
void PhrasePerformancePanel::refresh(int count, bool force)
{
    beatCount = std::clamp(count, 1, 4);
    // A selection that no longer exists goes back to the first beat: beat 4 becomes 1 when the
    // count drops to 3.
    if (beatCount < selectedBeat)
    {
        selectedBeat = 1;
        if (beatEditorVisible)
        {
            showSelectedBeatCaption();
            rebindSwingKnobTo(lurchBeatId(1));
        }
    }

    bool mode = perBeatModeOn();
    if (pendingBeatEdit)
    {
        // In all three cases the pattern is dropped, and the code at the end shows what the mode
        // parameter says: the stored beats, or the swing with the editor closed.
        if (mode || force || loadEpoch() != epochAtReveal)
        {
            pendingBeatEdit = false;
        }
        else
        {
            bool changed = false;
            for (int index = 0; index < 4; ++index)
            {
                const auto current = rawValueOf(processor, lurchBeatId(index + 1)).value_or(0.0f);
                changed = changed || current != lurchAtReveal[static_cast<std::size_t>(index)];
            }
            // While an edit is pending the editor is open with the mode still off. Returning here
            // keeps the mismatch from closing it.
            if (!changed)
                return;
            // Host automation, MIDI or another editor wrote a beat: the pattern is committed around it.
            const bool committed = commitPendingBeatEdit(-1);
            // Read again because a successful commit has just written the mode.
            mode = perBeatModeOn();
            // A commit that broke off must not be tried again on the next refresh.
            if (!committed)
                pendingBeatEdit = false;
            // The editor is already open on the committed pattern, so the knob need not be bound
            // again.
            if (committed && mode == beatEditorVisible)
                return;
        }
    }
    else if (mode == beatEditorVisible)
    {
        return;
    }

    // Set directly from the mode, without hideBeatEditor, which would write the mode parameter
    // back to the host.
    beatEditorVisible = mode;
    beatButton.setVisible(mode);
    if (mode)
    {
        showSelectedBeatCaption();
        rebindSwingKnobTo(lurchBeatId(selectedBeat));
    }
    else
    {
        rebindSwingKnobTo(kSwingId);
    }
}
