/*
 * Runs the frame of the settings dialog: its construction, opening, tab switching, sizing, drawing
 * and closing. The constructor builds each tab once; open() then fills the rows from the
 * processor's state, lays out the card, shows it and starts a one-second refresh. setActiveTab
 * moves nothing, because applyLayout gives the children of all three tabs their bounds each time.
 * The close button, Done, Escape and an outside click all end in finish(), which stops the refresh
 * and the lamp before it hides the dialog and calls onClose. cardBounds, set by applyLayout,
 * serves both the painting and the test for outside clicks.
 */
#include "ui/dialogs/SettingsModal.h"

#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/toolkit/DisplayMetrics.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <cmath>

// isPluginHosted is const and read from the processor once, so the General tab's height and its
// Host DAW row are settled for the dialog's lifetime.
SettingsModal::SettingsModal(ZavrinAudioProcessor& owner)
    : DialogFrame(zavrin::SurfaceId::ModalGlobalSettings, zavrin::ControlId::SettingsDismiss), processor(owner),
      isPluginHosted(!owner.runsStandalone.load())
{
    using zavrin::ControlId;
    using zavrin::ui::analyticsBindingFor;
    using zavrin::ui::GestureSlot;

    displaySize = []() -> std::optional<zavrin::ui::DisplaySize>
    {
        if (const auto metrics = zavrin::ui::displayMetrics())
            return zavrin::ui::DisplaySize{metrics->width, metrics->height};
        return std::nullopt;
    };

    titleLabel.setText("Global Settings", juce::dontSendNotification);
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsClose));
    closeButton.onClick = [this] { finish(zavrin::ExitKind::Close); };

    const struct
    {
        zavrin::ui::Button* button;
        ControlId control;
        Tab tab;
    } tabs[] = {{&generalTabButton, ControlId::SettingsGeneralTab, Tab::General},
                {&audioMidiTabButton, ControlId::SettingsAudioMidiTab, Tab::AudioMidi},
                {&privacyTabButton, ControlId::SettingsPrivacyTab, Tab::Privacy}};
    for (const auto& t : tabs)
    {
        t.button->bindAnalytics(GestureSlot::Main, analyticsBindingFor(t.control));
        // The tab is copied into the lambda because the tabs array is gone once the constructor
        // returns.
        t.button->onClick = [this, tab = t.tab] { setActiveTab(tab); };
        addAndMakeVisible(*t.button);
    }

    buildGeneralTab();
    buildPrivacyTab();
    buildAudioMidiTab();

    doneButton.setComponentID("settingsDoneButton");
    doneButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsDone));
    doneButton.onClick = [this] { finish(zavrin::ExitKind::Complete); };
    addAndMakeVisible(doneButton);

    // Empty until the first applyLayout, so until then no point counts as inside the card.
    cardBounds = {};
    // Has to follow the build steps, since it shows and hides the children they add.
    setActiveTab(Tab::General);
    calls.clear(); // the recorder keeps what happens after construction
}

SettingsModal::~SettingsModal()
{
    // The tick captures this and touches the rows. The timer member is declared before them and so
    // destroyed after them; stopping it here ends the ticks while the rows still exist.
    onlineServicesTimer.stopTimer();
    midiActivityLamp.stop();
}

void SettingsModal::open()
{
    // 1. Refresh the rows once a second while open.
    onlineServicesTimer.onTick = [this]
    {
        refreshOnlineServicesRows();
        refreshLiveControls();
    };
    onlineServicesTimer.startTimer(1000);
    record("onlineServicesTimer(1000)");
    // 2. The standalone application's audio device rows, once.
    createAudioDevicePanel();
    // 3.-8. Every row from the live state.
    rebuildMidiDeviceRows();
    refreshWindowScaleAutoLabel();
    record("refreshWindowScaleAutoLabel()");
    refreshLiveControls();
    record("refreshLiveControls()");
    // Not part of the one-second tick: the Restore button is judged on opening and again after a
    // Restore click.
    applyRestoreRule();
    record("restoreEnabled(" + juce::String(static_cast<int>(restoreButton.isEnabled())) + ")");
    refreshOnlineServicesRows();
    record("refreshOnlineServicesRows()");
    // The user's choice is forgotten before the selection is worked out from the devices again.
    forgetControllerMappingChoice();
    refreshControllerMappingSelectionFromDevices();
    refreshControllerMappingControls();
    // 9. Show General in front with the focus. The card may have grown for the audio-device panel.
    applyLayout();
    // Visible first, because JUCE gives keyboard focus only to a component that is showing.
    setVisible(true);
    // Also hides the audio-device panel, which createAudioDevicePanel adds as visible whichever
    // tab is in front.
    setActiveTab(Tab::General);
    toFront(true);
    grabKeyboardFocus();
    // 10. The MIDI lamp.
    midiActivityLamp.start();
    record("midiActivityLamp.start()");
    // 11.
    if (surface)
        zavrin::ui::reportSurfaceEntered(*surface, zavrin::OpenReason::UserAction);
}

void SettingsModal::setActiveTab(Tab tab)
{
    record("setActiveTab(" + juce::String(static_cast<int>(tab)) + ")");
    activeTab = tab;
    for (auto [button, own] : {std::pair{&generalTabButton, Tab::General}, std::pair{&audioMidiTabButton, Tab::AudioMidi},
                               std::pair{&privacyTabButton, Tab::Privacy}})
    {
        button->visualState = own == tab ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
        button->repaint();
    }
    showGeneralTab(tab == Tab::General);
    showPrivacyTab(tab == Tab::Privacy);
    showAudioMidiTab(tab == Tab::AudioMidi);
    // Comes after the show calls, so the mapping controls are brought up to date on top of the
    // visibility just set.
    refreshControllerMappingControls();
    repaint();
}

void SettingsModal::refreshLiveControls()
{
    refreshGeneralControls();
    refreshAudioMidiControls();
}

// ---- Layout and painting ---------------------------------------------------------------------------

int SettingsModal::generalContentHeight() const
{
    return isPluginHosted ? zavrin::ui::kSettingsGeneralHostedHeight : zavrin::ui::kSettingsGeneralHeight;
}

void SettingsModal::resized()
{
    applyLayout();
}

// Measures the buttons and tabs, asks layoutSettingsFrame for the rectangles and applies them.
// Besides resized(), open() and the Audio & MIDI tab's onLayoutNeeded call it, since the content
// height can change while the window's size does not: a new audio-device panel adds 189 + 28 =
// 217.
void SettingsModal::applyLayout()
{
    zavrin::ui::SettingsFrameInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.tabRowHeight = generalTabButton.preferredBounds().getHeight();
    in.tabWidths = {generalTabButton.preferredBounds().getWidth(), audioMidiTabButton.preferredBounds().getWidth(),
                    privacyTabButton.preferredBounds().getWidth()};
    in.doneWidth = doneButton.preferredBounds().getWidth();
    in.generalHeight = generalContentHeight();
    in.audioMidiHeight = audioMidiContentHeight();
    const zavrin::ui::SettingsFrameLayout frame = zavrin::ui::layoutSettingsFrame(in);

    cardBounds = frame.card;
    titleLabel.setBounds(frame.title);
    closeButton.setBounds(frame.close);
    generalTabButton.setBounds(frame.tabs[0]);
    audioMidiTabButton.setBounds(frame.tabs[1]);
    privacyTabButton.setBounds(frame.tabs[2]);
    doneButton.setBounds(frame.done);
    // Every tab's children always have their bounds, so switching tabs never moves anything.
    layoutGeneralTab(frame.tabArea);
    layoutAudioMidiTab(frame.tabArea);
    layoutPrivacyTab(frame.tabArea);
}

void SettingsModal::paint(juce::Graphics& g)
{
    // The base paints the card, so the dividers must come after it or they would be covered.
    DialogFrame::paint(g); // backdrop, shadow, card and its border
    g.setColour(zavrin::ui::modal::kDivider);
    for (const auto& line : zavrin::ui::settingsDividers(cardBounds))
        g.fillRect(line);
}

void SettingsModal::layoutToggleRow(juce::Label& label, juce::Component& toggle, juce::Rectangle<int> row,
                                    zavrin::ui::InfoIconButton* icon)
{
    std::optional<int> textWidth;
    // Measured in the label's own font, so styleRowLabel must have run. Rounding up keeps the icon
    // off the last glyph: a text 171.2 wide counts as 172. Without an icon the width stays empty.
    if (icon != nullptr)
        textWidth = static_cast<int>(std::ceil(label.getFont().getStringWidthFloat(label.getText())));
    const zavrin::ui::SettingsToggleRow placed = zavrin::ui::layoutSettingsToggleRow(row, textWidth);
    label.setBounds(placed.label);
    toggle.setBounds(placed.toggle);
    if (icon != nullptr)
        icon->setBounds(placed.icon);
}

void SettingsModal::layoutOptionRow(juce::Label& label, zavrin::ui::Button& first, zavrin::ui::Button& second,
                                    juce::Rectangle<int> row)
{
    const zavrin::ui::SettingsOptionRow placed = zavrin::ui::layoutSettingsOptionRow(
        row, first.preferredBounds().getWidth(), second.preferredBounds().getWidth());
    label.setBounds(placed.label);
    first.setBounds(placed.buttons[0]);
    second.setBounds(placed.buttons[1]);
}

void SettingsModal::styleRowLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(zavrin::ui::sansFontPt(13.0f, 500));
    label.setColour(juce::Label::textColourId, juce::Colour(0xFFB5B3B0));
    // A scale of 1 stops JUCE from squeezing a long text, so the drawn text keeps the width that
    // layoutToggleRow measures.
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centredLeft);
}

// ---- Closing ---------------------------------------------------------------------------------------

void SettingsModal::mouseDown(const juce::MouseEvent& event)
{
    // Presses on the card's children never arrive here; one on its background does nothing.
    if (cardBounds.contains(event.getPosition()))
        return;
    completeGesture(zavrin::ui::GestureSlot::Dismiss, zavrin::ui::InputOrigin::Mouse);
    finish(zavrin::ExitKind::Scrim);
}

bool SettingsModal::keyPressed(const juce::KeyPress& key)
{
    // Only a plain Escape closes. Returning false lets JUCE offer any other key, or Escape with a
    // modifier, to the parent components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    completeGesture(zavrin::ui::GestureSlot::Dismiss, zavrin::ui::InputOrigin::Keyboard);
    finish(zavrin::ExitKind::Escape);
    return true;
}

// The shared end of every way of closing; kind only tells the report how it happened. onClose
// comes last, so the owner is told when the dialog is already stopped and hidden.
void SettingsModal::finish(zavrin::ExitKind kind)
{
    // Nothing is saved here: every row saved when it changed.
    onlineServicesTimer.stopTimer();
    if (surface)
        zavrin::ui::reportSurfaceExited(kind);
    midiActivityLamp.stop();
    setVisible(false);
    if (onClose)
        onClose();
}
