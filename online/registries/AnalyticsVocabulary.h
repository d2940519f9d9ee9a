#pragma once

#include <cstdint>
#include <string_view>

// The small enumerations that travel with every usage count, and the texts the analytics batches
// write for them. The numbers are stored and counted, so they never change.

namespace zavrin
{

// What a gesture was. Every binding of a control reports the kind of its registry entry.
enum class InteractionKind : std::int32_t
{
    Press = 0,    // buttons, dialog dismissals
    Toggle = 1,   // switches, checkboxes, on/off pills
    Drag = 2,     // knobs, sliders, joystick, drag gestures
    Select = 3,   // selectors, tabs of a choice, list selection
    Commit = 4,   // committed text edits, confirmations
    PadPress = 5, // pad presses
};

// Why a help surface opened.
enum class OpenReason : std::int32_t
{
    FirstLaunch = 0,
    HeaderHelp = 1,
    RestoredPrompt = 2,
    UserAction = 3,
};

// How a help surface closed: dialogs report Close for their close and cancel buttons, Escape for the
// Escape key, Scrim for a click outside the card and Complete for the confirming button; the crash
// course also reports Next and Back between its pages.
enum class ExitKind : std::int32_t
{
    Next = 0,
    Back = 1,
    Close = 2,
    Escape = 3,
    Scrim = 4,
    Complete = 5,
};

// What kind of help surface a surface registry row is.
enum class SurfaceKind : std::int32_t
{
    HelpStep = 0, // a page of the first-run crash course
    Modal = 1,    // a dialog
};

namespace ui
{

// How a gesture was made.
enum class InputOrigin : std::int32_t
{
    Mouse = 0,
    Keyboard = 1,
    Midi = 2,
};

} // namespace ui

// The analytics texts of the enumerations, taken by number because counts read back from older
// batches may hold any number. A number outside an enumeration gives the empty text.
std::string_view interactionKindText(std::int32_t kind) noexcept;
std::string_view inputOriginText(std::int32_t origin) noexcept;
std::string_view openReasonText(std::int32_t reason) noexcept;
std::string_view exitKindText(std::int32_t kind) noexcept;
std::string_view surfaceKindText(std::int32_t kind) noexcept;

} // namespace zavrin
