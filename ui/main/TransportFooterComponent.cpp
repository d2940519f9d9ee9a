/*
 * Connects the footer's widgets to the processor. The constructor joins the parameter-backed
 * widgets to the value tree through attachments and gives the others click handlers. Play and
 * pause reach the engine under its lock, while the sync and metronome flags are stored first and
 * saved to the global settings afterwards. State coming the other way is shown by the refresh
 * methods, which set the SYNC button without notification so that displaying a state does not run
 * the handler that writes it. The fader saves its level when a drag or key press has changed it,
 * not at every movement.
 */
#include "ui/main/TransportFooterComponent.h"

#include "ui/main/TransportFooterLayout.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <cmath>

using zavrin::ControlId;
using zavrin::ui::analyticsBindingFor;
using zavrin::ui::GestureSlot;

namespace
{

// Has to match the poll's rate: `refreshPlayPauseButton` advances the pulse by this fixed amount
// per call, so a faster or slower poll changes the speed of the glow.
constexpr float kPlayPulseStep = 1.0f / 30.0f; // one tick of the window's poll
constexpr int kTapFlashMs = 120;

void stampMidiLearnActionTarget(juce::Component& component, const char* actionId)
{
    // Uses the same property as parameter targets; the "action:" prefix marks the value as an
    // action, as in "action:transport.tap".
    component.getProperties().set("midiLearnTarget", juce::String("action:") + actionId);
}

// The readout for a fader gain. Anything at or below 0.0001, and anything that is not a number,
// reads as silence; the level is rounded to one decimal first so that a gain just under 1 reads
// "0.0 dB", not "-0.0 dB".
juce::String outputDbText(float gain)
{
    if (!(gain > 0.0001f))
        return "-inf dB";
    // A gain of 0.5 gives -60.2 tenths, rounded to -60, and reads "-6.0 dB". A gain of 0.999 gives
    // -0.087 tenths, which rounds to negative zero; adding 0.0 below turns that into plain zero
    // and so drops the minus sign.
    const double tenths = std::round(20.0 * std::log10(double(gain)) * 10.0);
    return juce::String(tenths / 10.0 + 0.0, 1) + " dB";
}

void configureSwitch(zavrin::ui::Button& button, const char* tipMarkup)
{
    button.emphasised = true;
    // The button flips its own state before `onClick` runs, so the handlers read the new state and
    // must not toggle it again.
    button.setClickingTogglesState(true);
    button.options.size = zavrin::HoverTipSize::Compact;
    button.side = zavrin::HoverTipSide::Below;
    button.markup = tipMarkup;
    button.setHoverTipEnabled(true);
}

} // namespace

// ---- OutputMeterSlider -------------------------------------------------------------------------------

TransportFooterComponent::OutputMeterSlider::OutputMeterSlider()
    : juce::Slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
}

TransportFooterComponent::OutputMeterSlider::~OutputMeterSlider() = default;

void TransportFooterComponent::OutputMeterSlider::paint(juce::Graphics& g)
{
    const auto& t = zavrin::ui::theme();
    const float w = float(getWidth());
    const float h = float(getHeight());
    const float radius = t.radiusPanel;
    // Two 8 px bars with a 2 px gap are 18 px high, so starting 9 px above the middle centres the
    // pair.
    const float y0 = h / 2.0f - 9.0f;
    const float level = meterLevel * w;

    // The gradient spans the whole width, so a bar's end colour tells how loud it is.
    const juce::ColourGradient gradient(t.meterLow, 0.0f, 0.0f, t.meterHigh, w, 0.0f, false);
    for (const float barY : {y0, y0 + 10.0f})
    {
        g.setColour(t.meterTrack);
        g.fillRoundedRectangle(0.0f, barY, w, 8.0f, radius);
        if (level > 0.0f)
        {
            g.setGradientFill(gradient);
            g.fillRoundedRectangle(0.0f, barY, level, 8.0f, radius);
        }
    }

    // The thumb's left edge travels over the width less its own 8 px, so it stays inside at both
    // ends: at width 208, a proportion of 0.5 puts it at 100 to 108. Its 31 px height is centred
    // on the bars, 6.5 px beyond them above and below.
    const float proportion = float(valueToProportionOfLength(getValue()));
    g.setColour(t.meterThumb);
    g.fillRoundedRectangle(proportion * (w - 8.0f), y0 - 6.5f, 8.0f, 31.0f, radius);
}

bool TransportFooterComponent::OutputMeterSlider::keyPressed(const juce::KeyPress& key)
{
    // The base class applies the key's change inside its own handler, so comparing the value
    // before and after tells whether there is anything to save. A key pressed at the end of the
    // range changes nothing and saves nothing.
    const double before = getValue();
    const bool handled = juce::Slider::keyPressed(key);
    if (getValue() != before && onValueCommitted)
        onValueCommitted();
    return handled;
}

void TransportFooterComponent::OutputMeterSlider::startedDragging()
{
    // Kept for `stoppedDragging`, which needs the value from before the drag to decide whether to
    // save.
    dragStartValue = getValue();
}

void TransportFooterComponent::OutputMeterSlider::stoppedDragging()
{
    // The gesture is reported even when the drag ends where it began; the commit below is skipped
    // in that case.
    completeGesture(GestureSlot::Main, zavrin::ui::InputOrigin::Mouse);
    if (getValue() != dragStartValue && onValueCommitted)
        onValueCommitted();
}

std::vector<GestureSlot> TransportFooterComponent::OutputMeterSlider::auditableSlots() const
{
    return {GestureSlot::Main};
}

// ---- TransportFooterComponent ----------------------------------------------------------------------

TransportFooterComponent::TransportFooterComponent(ZavrinAudioProcessor& p)
    : processor(p), hosted(p.wrapperType != juce::AudioProcessor::wrapperType_Standalone),
      tapClockMs([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    const auto& t = zavrin::ui::theme();
    auto& engine = processor.engine;

    // Bindings are made per control and slot, and the slot must be the one the control completes:
    // `outputSlider` completes `Main` in `stoppedDragging`, so it is bound to `Main` here.
    playPauseButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterPlayPause));
    syncButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterSync));
    midiLearnButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterMidiLearn));
    pianoModeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterPianoMode));
    tempoSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterTempo));
    tapButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterTapTempo));
    chordQuantizeSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterChordQuantize));
    phraseQuantizeSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterPhraseQuantize));
    outputSlider.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterOutputFader));
    metronomeToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::FooterMetronome));

    playPauseButton.onClick = [this] { transportClicked(); };
    playPauseButton.emphasised = true;
    addAndMakeVisible(playPauseButton);
    stampMidiLearnActionTarget(playPauseButton, "transport.playPause");
    // Gives the button its caption and highlight before the first poll; it was constructed with an
    // empty text.
    refreshPlayPauseButton();

    syncButton.emphasised = true;
    syncButton.setClickingTogglesState(true);
    syncButton.highlightColour = t.accentTeal;
    // Shows the engine's flag without running `syncClicked`, which would store the flag again and
    // save the settings during construction.
    syncButton.setToggleState(engine.hostSyncEnabled.load(), juce::dontSendNotification);
    syncButton.onClick = [this] { syncClicked(); };
    // In the standalone application the button is never added to the footer, though it still
    // exists and holds the flag's state.
    if (hosted)
    {
        addAndMakeVisible(syncButton);
        stampMidiLearnActionTarget(syncButton, "transport.sync");
    }

    configureSwitch(midiLearnButton, "<title>MIDI Learn</title>Map your MIDI controller to the app by clicking a "
                                     "control, then moving a knob or pressing a key on your hardware.");
    midiLearnButton.onClick = [this] {
        // The hook is looked up at click time, so the owner may set it after construction; without
        // one, the click changes just the button.
        if (onMidiLearnToggled)
            onMidiLearnToggled(midiLearnButton.getToggleState());
    };
    addAndMakeVisible(midiLearnButton);

    configureSwitch(pianoModeButton, "<title>Piano Mode</title>Play notes straight from your MIDI keyboard, exactly "
                                     "as you press them, instead of triggering chord pads.");
    pianoModeButton.setToggleState(processor.pianoMode.load(), juce::dontSendNotification);
    pianoModeButton.onClick = [this] {
        if (onPianoModeToggled)
            onPianoModeToggled(pianoModeButton.getToggleState());
    };
    addAndMakeVisible(pianoModeButton);

    outputLabel.setFont(zavrin::ui::sansFontPt(11.0f, 500));
    outputLabel.setColour(juce::Label::textColourId, t.textTertiary);
    addAndMakeVisible(outputLabel);

    tempoSelector.trailingLabel = "BPM";
    tempoSelector.variant = zavrin::ui::Selector::Variant::LabelledDropdown;
    tempoSelector.applyVariant();
    addAndMakeVisible(tempoSelector);
    // The tree is built from the whole parameter registry, so the tempo is always there.
    auto* tempoParameter = processor.valueTreeState.getParameter("global_tempo");
    jassert(tempoParameter != nullptr);
    // The formatter rounds to whole beats for display: 119.6 reads "120", while the parameter
    // keeps its own value.
    tempoAttachment = std::make_unique<zavrin::ui::SelectorParamAttachment>(
        *tempoParameter, tempoSelector, [](double bpm) { return juce::String(juce::roundToInt(bpm)); });

    tapButton.emphasised = true;
    tapButton.highlightColour = t.accentTeal;
    tapButton.onClick = [this] { tapClicked(); };
    addAndMakeVisible(tapButton);
    stampMidiLearnActionTarget(tapButton, "transport.tap");

    // The returned attachments must be kept as members, because destroying one ends the link
    // between its combo box and the parameter.
    chordQuantizeAttachment = showQuantizeSelector(chordQuantizeSelector, "CHORD QUANTIZE", "quantize");
    phraseQuantizeAttachment = showQuantizeSelector(phraseQuantizeSelector, "PHRASE QUANTIZE", "phrase_quantize");

    zavrin::ui::modal::styleCheckbox(metronomeToggle);
    metronomeToggle.setToggleState(engine.metronomeEnabled.load(), juce::dontSendNotification);
    metronomeToggle.onClick = [this] { metronomeClicked(); };
    if (!hosted)
        addAndMakeVisible(metronomeToggle);

    // Two callbacks with different timing: the readout follows every value change, also during a
    // drag, while the settings are written once the change is finished.
    outputSlider.onValueChange = [this] { refreshOutputDbLabel(); };
    outputSlider.onValueCommitted = [this] { saveMasterVolume(); };
    addAndMakeVisible(outputSlider);
    // Also gives the slider the parameter's range and current value, so it has to come before the
    // readout is written below.
    masterVolumeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        processor.valueTreeState, "master_volume", outputSlider);
    zavrin::ui::stampMidiLearnTarget(outputSlider, "master_volume");
    // If the attachment finds the slider already at the parameter's value, no change callback
    // fires, so the readout is written once explicitly.
    refreshOutputDbLabel();

    outputDbLabel.setFont(zavrin::ui::monoFontPt(11.0f).withExtraKerningFactor(0.0f));
    outputDbLabel.setColour(juce::Label::textColourId, t.textTertiary);
    // Right-aligned, the unit stays in place when the number changes length, as from "-9.9 dB" to
    // "-10.0 dB".
    outputDbLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(outputDbLabel);

    // Standalone shows no SYNC button, so there the tempo stays usable whatever the stored flag
    // says; inside a host it starts disabled when SYNC is on.
    const bool tempoUsable = !hosted || !syncButton.getToggleState();
    tempoSelector.setEnabled(tempoUsable);
    tapButton.setEnabled(tempoUsable);
}

TransportFooterComponent::~TransportFooterComponent() = default;

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
TransportFooterComponent::showQuantizeSelector(zavrin::ui::Selector& selector, const char* caption, const char* treeId)
{
    // The items stand at the positions of the parameter's choices, which JUCE's attachment maps to.
    int id = 1;
    // Ids count from 1 because JUCE reserves 0 for "nothing selected". The attachment goes by
    // position, not by id or text: with eight items, a normalised value of 3/7 selects index 3,
    // "1/12". Adding, removing or reordering items therefore changes what a stored value means.
    for (const char* item : {"Free", "1/32", "1/16", "1/12", "1/8", "1/4", "1/2", "1 bar"})
        selector.combo.addItem(item, id++);
    selector.leadingLabel = caption;
    selector.variant = zavrin::ui::Selector::Variant::Dropdown;
    selector.applyVariant();
    addAndMakeVisible(selector);
    // Created after the items are in place, because its initial update selects one of them
    // straight away.
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        processor.valueTreeState, treeId, selector.combo);
    zavrin::ui::stampMidiLearnTarget(selector, treeId);
    return attachment;
}

void TransportFooterComponent::resized()
{
    // The widths that depend on a button's text are measured here and handed to the layout, which
    // returns all the rectangles at once. Widgets that were not added to the footer in this mode
    // get bounds too, which has no visible effect.
    TransportFooterLayoutInput input;
    input.width = getWidth();
    input.height = getHeight();
    input.hosted = hosted;
    input.midiLearnWidth = midiLearnButton.preferredBounds().getWidth();
    input.pianoModeWidth = pianoModeButton.preferredBounds().getWidth();
    input.metronomeWidth = zavrin::ui::modal::CheckboxLookAndFeel::preferredWidth(metronomeToggle.getButtonText());
    const TransportFooterLayout layout = layoutTransportFooter(input);

    playPauseButton.setBounds(layout.transport);
    syncButton.setBounds(layout.sync);
    midiLearnButton.setBounds(layout.midiLearn);
    pianoModeButton.setBounds(layout.pianoMode);
    tempoSelector.setBounds(layout.tempo);
    tapButton.setBounds(layout.tap);
    chordQuantizeSelector.setBounds(layout.chordQuantize);
    phraseQuantizeSelector.setBounds(layout.phraseQuantize);
    metronomeToggle.setBounds(layout.metronome);
    outputLabel.setBounds(layout.outputLabel);
    outputSlider.setBounds(layout.fader);
    outputDbLabel.setBounds(layout.dbReadout);
}

void TransportFooterComponent::refreshPlayPauseButton()
{
    const auto& t = zavrin::ui::theme();
    // Relaxed order is enough, as the flag just picks a caption and colour and no other data is
    // read on the strength of it.
    const bool playing = processor.engine.playing.load(std::memory_order_relaxed);
    const juce::String caption = playing ? "PAUSE" : "PAUSED";
    bool changed = false;
    if (playPauseButton.getButtonText() != caption)
    {
        playPauseButton.setButtonText(caption);
        changed = true;
    }

    const juce::Colour colour = playing ? t.accentAmber : t.accentTeal;
    // Playing keeps the amount at 0 and resets the animator, so the next stop starts the pulse
    // afresh. While stopped, a call from outside the poll, such as the one after a click, moves
    // the pulse on by one extra step.
    float amount = 0.0f;
    if (playing)
        playHighlight.reset();
    else
        // The stopped transport glows teal, swelling and fading once a period, as the poll steps it.
        amount = playHighlight.update(kPlayPulseStep);
    // Has to compare before the two assignments below; after them the values would be equal and a
    // colour or pulse change would go undrawn.
    changed = changed || playPauseButton.highlightColour != colour || playPauseButton.highlightAmount != amount;
    playPauseButton.highlightColour = colour;
    playPauseButton.highlightAmount = amount;
    // A playing transport shows a still button: drawn again only when something about it changed.
    if (changed)
        playPauseButton.repaint();
}

void TransportFooterComponent::refreshSyncState(bool on)
{
    // Without notification, so a state coming from elsewhere is not stored and saved again through
    // `syncClicked`.
    syncButton.setToggleState(on, juce::dontSendNotification);
    tempoSelector.setEnabled(!on);
    tapButton.setEnabled(!on);
    // Turning SYNC on leaves the displayed tempo alone; the parameter's value is brought back when
    // it goes off.
    if (on)
        return;
    if (auto* tempo = processor.valueTreeState.getParameter("global_tempo"))
    {
        // The parameter reports a value from 0 to 1, so it is converted to BPM first and then
        // limited to what the selector can show.
        const double shown = juce::jlimit(tempoSelector.minimum, tempoSelector.maximum,
                                          double(tempo->convertFrom0to1(tempo->getValue())));
        if (!juce::approximatelyEqual(shown, tempoSelector.value))
            tempoSelector.value = shown;
        tempoSelector.repaint();
    }
}

void TransportFooterComponent::refreshOutputDbLabel()
{
    outputDbLabel.setText(outputDbText(float(outputSlider.getValue())), juce::dontSendNotification);
}

void TransportFooterComponent::flashTapButton()
{
    tapButton.visualState = zavrin::ButtonVisualState::On;
    tapButton.repaint();
    // The count tells overlapping flashes apart. With taps at 0 and 80 ms, the first timer fires
    // at 120 ms, finds the count has moved on and does nothing; the second turns the light off at
    // 200 ms.
    const std::int32_t generation = ++flashGeneration;
    juce::Timer::callAfterDelay(kTapFlashMs, [footer = juce::Component::SafePointer(this), generation] {
        // A footer gone, or a later tap that now owns the flash, leaves TAP as it is.
        if (footer == nullptr || footer->flashGeneration != generation)
            return;
        footer->tapButton.visualState = zavrin::ButtonVisualState::Normal;
        footer->tapButton.repaint();
    });
}

void TransportFooterComponent::transportClicked()
{
    {
        // The flag is read and flipped under one lock, so no other holder of the lock can change
        // it in between. The inner block releases the lock before the button is redrawn.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.setPlaying(!processor.engine.playing.load());
    }
    refreshPlayPauseButton();
}

void TransportFooterComponent::syncClicked()
{
    const bool on = syncButton.getToggleState();
    // Stored before saving, because the save captures the engine's live settings and would
    // otherwise write the old state.
    processor.engine.hostSyncEnabled.store(on);
    saveSwitches();
    refreshSyncState(on);
}

void TransportFooterComponent::tapClicked()
{
    // Flashes first, so a tap that gives no tempo still gets a visible response.
    flashTapButton();
    // The result is empty when the estimator has no tempo to offer, and the parameter then keeps
    // its value.
    const auto bpm = tapTempo.tap(tapClockMs());
    if (!bpm)
        return;
    if (auto* tempo = processor.valueTreeState.getParameter("global_tempo"))
    {
        // The begin and end calls let the host record the tap as one complete automation edit. The
        // value in between must be normalised to 0 to 1, hence the conversion from BPM.
        tempo->beginChangeGesture();
        tempo->setValueNotifyingHost(tempo->convertTo0to1(*bpm));
        tempo->endChangeGesture();
    }
}

void TransportFooterComponent::metronomeClicked()
{
    // Like SYNC, the flag is stored before the save that captures it.
    processor.engine.metronomeEnabled.store(metronomeToggle.getToggleState());
    saveSwitches();
}

void TransportFooterComponent::saveSwitches()
{
    // Captures the live settings and saves them, keeping the file's chord size and output level. A
    // failed save leaves the switch as the user set it; the next save writes it again.
    processor.saveGlobalSettings();
}

void TransportFooterComponent::saveMasterVolume()
{
    // Starts from a capture of the current settings and overwrites the level with the parameter's
    // value, converted from 0 to 1 back to a gain. If the parameter is not found, the captured
    // level stays.
    zavrin::GlobalSettingsDoc doc = processor.captureGlobalSettings();
    if (auto* volume = processor.valueTreeState.getParameter("master_volume"))
        doc.params["masterVolume"] = volume->convertFrom0to1(volume->getValue());
    // The chord size comes from the file on disk; the output level is this fader's. A failed save
    // leaves the fader where the user put it.
    [[maybe_unused]] const auto result = processor.globalSettingsFile.saveCarrying(std::move(doc), true, false);
}
