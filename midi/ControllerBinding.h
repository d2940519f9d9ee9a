#pragma once

#include "midi/MidiSourceAddress.h"
#include "midi/MidiTarget.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zavrin
{

// Whether a bound source drives its targets or is swallowed so that nothing else handles it.
enum class MidiBindingDisposition : std::int32_t
{
    bind = 0,
    consume = 1,
};

// How a source's values act on its target.
enum class MidiInputBehavior : std::int32_t
{
    absolute = 0, // the value sets a level
    trigger = 1,
    toggle = 2,
    gate = 3,
};

// How a value is mapped before it is used.
enum class MidiValueTransform : std::int32_t
{
    absolute = 0,
    centered = 1,
    unipolarModWheel = 2,
};

// Whether a source is a control-surface control or, for a note, keyboard input.
enum class MidiRoutingClass : std::int32_t
{
    surfaceControl = 0,
    legacyKeyboard = 1,
};

// The words the global settings store for each value. Writing gives the word of the value, and the
// default word (bind, absolute, absolute, legacyKeyboard) for a value outside the enumeration.
// Reading is exact and case-sensitive; a word that is not listed reads as the default, except
// "pad", an older word for a note's behaviour, which reads as trigger in a note binding.
std::string_view midiBindingDispositionName(MidiBindingDisposition value);
std::string_view midiInputBehaviorName(MidiInputBehavior value);
std::string_view midiValueTransformName(MidiValueTransform value);
std::string_view midiRoutingClassName(MidiRoutingClass value);
MidiBindingDisposition midiBindingDispositionFromName(std::string_view word);
MidiInputBehavior midiInputBehaviorFromName(std::string_view word, MidiSourceKind kind);
MidiValueTransform midiValueTransformFromName(std::string_view word);
MidiRoutingClass midiRoutingClassFromName(std::string_view word);

// One MIDI source tied to a target for each synth mode, or consumed.
struct ControllerBinding
{
    MidiSourceAddress source;     // channel 0 means any channel
    MidiTarget target;            // driven in the advanced synth mode
    MidiTarget simplifiedTarget;  // driven in the simplified synth mode
    std::int32_t fromProfile = 0; // 1 placed by a controller profile, 0 learned
    MidiBindingDisposition disposition = MidiBindingDisposition::bind;
    std::string profileId;            // the profile that placed it; empty when learned
    std::int32_t profileRevision = 0; // that profile's revision; 0 when learned
    MidiInputBehavior behavior = MidiInputBehavior::absolute;
    MidiValueTransform transform = MidiValueTransform::absolute;
    MidiRoutingClass routingClass = MidiRoutingClass::legacyKeyboard;

    bool operator==(const ControllerBinding& other) const = default;
};

// The advanced-mode parameters that the simplified synth stands for by one macro each.
struct ControllerTargetPair
{
    std::string_view advanced;
    std::string_view simplified;
};

inline constexpr std::array<ControllerTargetPair, 8> kControllerTargetPairs = {{
    {"filterCutoff", "macroFilter"},
    {"filterResonance", "macroFilterShape"},
    {"ampEnvAttack", "macroAmpShape"},
    {"ampEnvRelease", "macroVoice"},
    {"fxSatMix", "macroGrit"},
    {"fxCrushMix", "macroCrush"},
    {"fxReverbMix", "macroSpace"},
    {"percVolume", "macroPercussion"},
}};

// Whether a binding may be installed: a source any message or binding can name, values inside the
// enumerations, and a behaviour and transform that suit the target (a level for a parameter, a
// centred or wheel value for a joystick axis, presses for pads and other actions). Numbers are
// tested as unsigned, so negative channels and numbers are refused.
bool isControllerBindingCompatible(const ControllerBinding& binding);

// The counterpart of a paired parameter in the other synth mode; any other target unchanged.
MidiTarget controllerTargetPair(const MidiTarget& target);

// The target for each synth mode: first the advanced, second the simplified one. A target without
// counterpart stands for both.
std::pair<MidiTarget, MidiTarget> controllerTargetAlternatives(const MidiTarget& target);

MidiInputBehavior defaultMidiInputBehavior(const MidiTarget& target);
MidiValueTransform defaultMidiValueTransform(const MidiTarget& target);
// What MIDI learn of a controller gives the target: as the default, except that the joystick's Y
// axis takes a mod wheel's range.
MidiValueTransform defaultLearnMidiValueTransform(const MidiTarget& target);

} // namespace zavrin
