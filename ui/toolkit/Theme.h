#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The one colour palette every painter reads, built once on first use and never changed, and the
// two colour rules of the glowing highlight on buttons and pads.

namespace juce
{
class Component;
}

namespace zavrin::ui
{

// The palette: its name, then exactly one hundred 32-bit members in a fixed order (96 colours and,
// at positions 46 to 49, four corner radii). Painters only ever change the alpha of these colours.
struct Theme
{
    juce::String name;

    juce::Colour windowBackground;  // 0
    juce::Colour panelFill;         // 1
    juce::Colour cardFill;          // 2
    juce::Colour raisedFill;        // 3
    juce::Colour sunkenFill;        // 4
    juce::Colour scrim;             // 5
    juce::Colour scrimLight;        // 6
    juce::Colour shadow;            // 7
    juce::Colour border;            // 8
    juce::Colour borderStrong;      // 9
    juce::Colour borderBright;      // 10
    juce::Colour divider;           // 11
    juce::Colour hairline;          // 12
    juce::Colour textPrimary;       // 13
    juce::Colour textSecondary;     // 14
    juce::Colour textTertiary;      // 15
    juce::Colour textMuted;         // 16
    juce::Colour textOnAccent;      // 17
    juce::Colour accentAmber;       // 18
    juce::Colour accentAmberDeep;   // 19
    std::array<juce::Colour, 11> amberScale; // 20-30, lightest first
    juce::Colour accentTeal;        // 31
    juce::Colour accentTealDeep;    // 32
    std::array<juce::Colour, 11> tealScale; // 33-43, lightest first
    juce::Colour danger;            // 44
    juce::Colour accentRose;        // 45
    float radiusSmall = 0.0f;       // 46
    float radiusControl = 0.0f;     // 47
    float radiusPanel = 0.0f;       // 48
    float radiusCard = 0.0f;        // 49
    juce::Colour buttonFill;        // 50
    juce::Colour buttonFillOn;      // 51
    juce::Colour buttonText;        // 52
    juce::Colour buttonTextOn;      // 53
    juce::Colour indicatorOff;      // 54
    juce::Colour fieldFill;         // 55
    juce::Colour fieldBorder;       // 56
    juce::Colour fieldText;         // 57
    juce::Colour fieldCaption;      // 58
    juce::Colour glyph;             // 59
    juce::Colour checkboxTick;      // 60
    juce::Colour selectorFill;      // 61
    juce::Colour selectorBorder;    // 62
    juce::Colour selectorText;      // 63
    juce::Colour selectorCaption;   // 64
    juce::Colour selectorChevron;   // 65
    juce::Colour selectorBadgeFill; // 66
    juce::Colour selectorBadgeText; // 67
    juce::Colour knobTrack;         // 68
    juce::Colour knobTrackShadow;   // 69
    juce::Colour knobCapFar;        // 70
    juce::Colour knobCapNear;       // 71
    juce::Colour knobRimNear;       // 72
    juce::Colour knobRimFar;        // 73
    juce::Colour knobPointer;       // 74
    juce::Colour knobShadow;        // 75
    juce::Colour knobDetentDot;     // 76
    juce::Colour knobDetentShadow;  // 77
    juce::Colour meterTrack;        // 78
    juce::Colour meterLow;          // 79
    juce::Colour meterHigh;         // 80
    juce::Colour meterThumb;        // 81
    juce::Colour padFill;           // 82
    juce::Colour padFillAlt;        // 83
    juce::Colour padText;           // 84
    juce::Colour padSheen;          // 85
    juce::Colour joystickWell;      // 86
    juce::Colour joystickPuck;      // 87
    juce::Colour joystickPuckRimTop;    // 88
    juce::Colour joystickPuckRimBottom; // 89
    juce::Colour joystickArrow;     // 90
    juce::Colour tipFill;           // 91
    juce::Colour tipTitleText;      // 92
    juce::Colour tipBodyText;       // 93
    juce::Colour stepGridLine;      // 94
    juce::Colour stepOn;            // 95
    juce::Colour stepAccent;        // 96
    juce::Colour stepOutline;       // 97
    juce::Colour stepHighlight;     // 98
    juce::Colour stepGlyph;         // 99
};

static_assert(sizeof(juce::Colour) == 4 && sizeof(float) == 4);
static_assert(sizeof(Theme) == sizeof(juce::String) + 100 * 4, "the palette has exactly 100 members");

// The "Dark" palette, the only one there is.
Theme makeDarkTheme();

// The process-wide palette, built from makeDarkTheme the first time anyone asks (from any thread).
const Theme& theme();

// The colour with its alpha multiplied by the factor, taken to the nearest byte (halves to even) and
// capped at 255; a factor that is not above 0 gives full transparency. How painters dim and fade.
juce::Colour withScaledAlpha(juce::Colour colour, float factor);

// The colour made fully opaque, then its alpha scaled as withScaledAlpha does: how fields and
// selectors paint, at 45 % when disabled, whatever alpha the colour itself carries.
juce::Colour opaqueWithScaledAlpha(juce::Colour colour, float factor);

// Which corners of a rectangle are rounded.
struct RoundedCorners
{
    bool topLeft = true;
    bool topRight = true;
    bool bottomLeft = true;
    bool bottomRight = true;
};

// The deeper partner of a highlight colour: the palette's own partner for the two accents (all 32
// bits must match), otherwise the colour more saturated and darkened to 80 % brightness.
juce::Colour highlightDeepFor(juce::Colour colour);

// Paints a highlighted rectangle: four faint halo rings reaching 8 px outside the bounds, a radial
// body from the colour at the centre to its deep partner at the edge, and a 1 px outline. Intensity
// runs 0 to 1 (more is taken as 1); an empty or non-finite rectangle, or an intensity that is not above
// 0, paints nothing. A component that paints this paints unclipped (the halo leaves its bounds).
void paintHighlightFill(juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                        juce::Colour colour, float intensity, RoundedCorners corners = {});

// Asks the parent to repaint the area the halo of a highlight painted by `component` may cover, so a
// halo left outside the component is cleared once it stops painting one.
void repaintHighlightHalo(juce::Component& component);

namespace detail
{
// The area of the parent repainted for a child at `boundsInParent`: grown by 9 px on every side and
// clipped to the parent; empty when nothing of it lies within the parent.
juce::Rectangle<int> haloRepaintArea(juce::Rectangle<int> boundsInParent, juce::Rectangle<int> parentArea);
} // namespace detail

// The colours of every dialog card, bound to the palette's members.
namespace modal
{
inline const juce::Colour& kScrim = theme().scrim;
inline const juce::Colour& kCardFill = theme().cardFill;
inline const juce::Colour& kCardBorder = theme().border;
inline const juce::Colour& kTitleText = theme().textTertiary;
inline const juce::Colour& kPrimaryText = theme().textPrimary;
inline const juce::Colour& kDescriptionText = theme().textSecondary;
inline const juce::Colour& kHintText = theme().textMuted;
inline const juce::Colour& kDivider = theme().divider;
} // namespace modal

} // namespace zavrin::ui
