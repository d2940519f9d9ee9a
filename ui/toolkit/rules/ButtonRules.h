#pragma once

#include <cstdint>

// The size, layout and look rules of the themed button, kept free of JUCE so that every widget that
// must line up with buttons (the selector's dropdown rows, for one) measures with the same rules.

namespace zavrin
{

enum class ButtonSize : std::int32_t
{
    Large = 0,  // dialog actions
    Medium = 1, // most buttons
    Small = 2,  // small pills
    Switch = 3, // enable and bypass switches
    Tall = 4,   // the hold buttons of the performance panel
};

// A height or width of 0 follows from the content.
struct ButtonMetrics
{
    int height = 0;
    int width = 0;
    int inset = 0;
    int iconSize = 0;
    float fontPt = 0.0f;

    bool operator==(const ButtonMetrics&) const = default;
};

enum class ButtonVisualState : std::int32_t
{
    Normal = 0,
    Selected = 1, // set by the owner to mark the current choice
    On = 2,       // derived from the toggle state
};

enum class ButtonLabelAlign : std::int32_t
{
    Centre = 0,
    Left = 1,
};

// A rectangle in whole pixels relative to the button's body.
struct ButtonBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ButtonBox&) const = default;
};

struct ButtonContentLayout
{
    ButtonBox caption;
    bool hasDot = false;
    ButtonBox dot; // the 6 px status dot; all zero without one
};

// The metrics of a size; a value outside the enumeration gives all zeros.
ButtonMetrics resolveButtonMetrics(ButtonSize size);

// Where the caption and the status dot sit in a body of w by h. The caption area never has a negative
// width, however small the body.
ButtonContentLayout resolveButtonContentLayout(int width, int height, const ButtonMetrics& metrics,
                                               ButtonLabelAlign align, bool hasDot);

// The look a button takes: a state the owner set wins; a Normal button that is on looks On.
ButtonVisualState resolveButtonVisualState(ButtonVisualState state, bool on);

// The highlight of a shift button: the one in the direction of the shift glows brighter the further
// the shift (0.35, 0.66, then 1.0 from three steps on); the other one stays dark.
float gradedTintIntensity(int steps, bool up);

} // namespace zavrin
