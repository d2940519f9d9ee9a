/*
 * Pins down the rules for a single controller binding: which combinations of source, target,
 * behaviour and transform are valid, which defaults a target gets, and which words are stored for
 * each setting. Most tests are tables of cases run through one loop, with a trace naming the
 * failing row. The builders start from a binding that is in range and change one thing, so a
 * failing case points at one rule. The defaults are tied back to the validity rule by a test that
 * walks the list of action ids and checks that the two agree. Nothing is shared between tests
 * except constants, so their order does not matter.
 */
#include "midi/ControllerBinding.h"

#include <gtest/gtest.h>

#include <string>

namespace zavrin
{
namespace
{

using B = MidiInputBehavior;
using T = MidiValueTransform;

// A default-constructed target means "no target". It is what a consume binding must carry in both
// modes, and what a bind must not have.
const MidiTarget kNone{};

MidiTarget param(const char* id)
{
    return MidiTarget::parameter(id);
}

MidiTarget action(const char* id)
{
    return MidiTarget::action(id);
}

// The source is fixed at channel 1, number 20, which is always in range, so only the kind,
// targets, behaviour and transform decide the result. Without a simplified target the same target
// serves both modes, which satisfies the rule that the two must be of one type. The pointer is
// read only during the call.
ControllerBinding bound(MidiSourceKind kind, const MidiTarget& target, B behavior, T transform,
                        const MidiTarget* simplified = nullptr)
{
    ControllerBinding b;
    b.source = {kind, 1, 20};
    b.target = target;
    b.simplifiedTarget = simplified ? *simplified : target;
    b.behavior = behavior;
    b.transform = transform;
    return b;
}

// Targets, behaviour and transform stay at their defaults because a consume binding is valid only
// with those; the cases below break them one at a time.
ControllerBinding consumed(MidiSourceKind kind, int channel, int number)
{
    ControllerBinding b;
    b.source = {kind, channel, number};
    b.disposition = MidiBindingDisposition::consume;
    return b;
}

// Takes the binding by value and returns the altered copy, so a shared base such as cutoffCc stays
// valid for the rows that follow.
template <typename Change>
ControllerBinding changed(ControllerBinding b, Change change)
{
    change(b);
    return b;
}

TEST(ControllerBinding, DefaultsToAnEmptyLearnedKeyboardBinding)
{
    // These defaults do not make a usable binding: the disposition is bind but there is no target,
    // which the validity test refuses as "bind to nothing". A caller has to set a target or switch
    // to consume.
    const ControllerBinding b;
    EXPECT_EQ(b.source, (MidiSourceAddress{MidiSourceKind::cc, 0, 0}));
    EXPECT_EQ(b.target, kNone);
    EXPECT_EQ(b.simplifiedTarget, kNone);
    EXPECT_EQ(b.fromProfile, 0);
    EXPECT_EQ(b.disposition, MidiBindingDisposition::bind);
    EXPECT_EQ(b.profileId, "");
    EXPECT_EQ(b.profileRevision, 0);
    EXPECT_EQ(b.behavior, B::absolute);
    EXPECT_EQ(b.transform, T::absolute);
    EXPECT_EQ(b.routingClass, MidiRoutingClass::legacyKeyboard);
}

TEST(ControllerBinding, JudgesValidity)
{
    const auto cc = MidiSourceKind::cc;
    const auto note = MidiSourceKind::note;
    const MidiTarget cutoff = param("filterCutoff");
    // A second parameter, different from the cutoff, shows that the two modes may differ as long
    // as both targets have the same type.
    const MidiTarget phraseGate = param("phraseGate");
    const MidiTarget pad = MidiTarget::chordPad(3);
    const MidiTarget joyX = action("joystick.x");
    const MidiTarget joyY = action("joystick.y");
    // The valid base for most range cases; each of them changes one field, so that field alone
    // explains a refusal.
    const ControllerBinding cutoffCc = bound(cc, cutoff, B::absolute, T::absolute);

    struct Case
    {
        const char* name;
        ControllerBinding binding;
        bool valid;
    };
    // Accepted ranges run from zero: channel 0 to 16 with 0 for any channel, number 0 to 127,
    // behaviour 0 to 3, transform 0 to 2 and routing class 0 to 1. As unsigned values, negatives
    // become very large, so one upper bound refuses both ends: channel -1 fails the same test as
    // channel 17. The disposition has no such range, and a value that is not consume follows the
    // bind rules. The later groups go by target type, because that type decides which behaviours
    // and transforms fit.
    const Case cases[] = {
        // Source and value ranges, tested as unsigned.
        {"parameter on a control change", cutoffCc, true},
        {"any channel", changed(cutoffCc, [](auto& b) { b.source.channel = 0; }), true},
        {"channel 16, number 127",
         changed(cutoffCc,
                 [](auto& b) {
                     // Both upper limits are taken at once; the next two rows go one past each of
                     // them and must fail.
                     b.source = {MidiSourceKind::cc, 16, 127};
                 }),
         true},
        {"channel 17", changed(cutoffCc, [](auto& b) { b.source.channel = 17; }), false},
        {"number 128", changed(cutoffCc, [](auto& b) { b.source.number = 128; }), false},
        {"negative channel", changed(cutoffCc, [](auto& b) { b.source.channel = -1; }), false},
        {"negative number", changed(cutoffCc, [](auto& b) { b.source.number = -1; }), false},
        {"behavior 4", changed(bound(cc, pad, B::trigger, T::absolute), [](auto& b) { b.behavior = B{4}; }),
         false},
        {"negative behavior",
         changed(bound(cc, pad, B::trigger, T::absolute), [](auto& b) { b.behavior = B{-1}; }), false},
        {"transform 3",
         changed(bound(cc, joyX, B::absolute, T::centered), [](auto& b) { b.transform = T{3}; }), false},
        {"routing class 2", changed(cutoffCc, [](auto& b) { b.routingClass = MidiRoutingClass{2}; }), false},
        {"surface control",
         changed(cutoffCc, [](auto& b) { b.routingClass = MidiRoutingClass::surfaceControl; }), true},
        // Consume.
        {"consume on a control change", consumed(cc, 0, 0), true},
        {"consume on a note, channel 16", consumed(note, 16, 127), true},
        {"consume with a trigger", changed(consumed(note, 1, 40), [](auto& b) { b.behavior = B::trigger; }),
         false},
        {"consume with centered", changed(consumed(cc, 1, 40), [](auto& b) { b.transform = T::centered; }),
         false},
        {"consume with a target", changed(consumed(cc, 1, 40), [&](auto& b) { b.target = cutoff; }), false},
        {"consume with a simplified target",
         changed(consumed(cc, 1, 40), [&](auto& b) { b.simplifiedTarget = pad; }), false},
        {"consume on channel 17", consumed(cc, 17, 0), false},
        // Bind: targets of one type.
        {"bind to nothing", bound(cc, kNone, B::absolute, T::absolute), false},
        {"parameter with a pad in simplified mode", bound(cc, cutoff, B::absolute, T::absolute, &pad), false},
        {"two different parameters", bound(cc, cutoff, B::absolute, T::absolute, &phraseGate), true},
        {"disposition 5 counts as bind",
         changed(cutoffCc, [](auto& b) { b.disposition = MidiBindingDisposition{5}; }), true},
        // Parameters: a level from a control change only.
        {"parameter on a note", bound(note, cutoff, B::absolute, T::absolute), false},
        {"parameter on kind 5", bound(MidiSourceKind{5}, cutoff, B::absolute, T::absolute), false},
        {"parameter centered", bound(cc, cutoff, B::absolute, T::centered), false},
        {"parameter as a trigger", bound(cc, cutoff, B::trigger, T::absolute), false},
        // Joystick axes: a level with a centred or wheel transform, from any source.
        {"joystick y absolute", bound(cc, joyY, B::absolute, T::absolute), false},
        {"joystick y mod wheel", bound(cc, joyY, B::absolute, T::unipolarModWheel), true},
        {"joystick y centered on a note", bound(note, joyY, B::absolute, T::centered), true},
        {"joystick x centered", bound(cc, joyX, B::absolute, T::centered), true},
        {"joystick x as a trigger", bound(cc, joyX, B::trigger, T::centered), false},
        // Pads and other actions: presses with the plain transform.
        {"pad absolute", bound(note, pad, B::absolute, T::absolute), false},
        {"pad toggle", bound(note, pad, B::toggle, T::absolute), true},
        {"pad trigger on a control change", bound(cc, pad, B::trigger, T::absolute), true},
        {"pad centered", bound(note, pad, B::trigger, T::centered), false},
        {"phrase pad with a chord pad in simplified mode",
         bound(note, MidiTarget::phrasePad(1), B::trigger, T::absolute, &pad), false},
        {"hold as a gate", bound(cc, action("hold.chord"), B::gate, T::absolute), true},
        {"hold absolute", bound(cc, action("hold.chord"), B::absolute, T::absolute), false},
        {"tap as a trigger on a note", bound(note, action("transport.tap"), B::trigger, T::absolute), true},
        {"tap with a mod wheel", bound(note, action("transport.tap"), B::trigger, T::unipolarModWheel),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The result is compared with the expected flag, so a rule that becomes too strict fails
        // here as surely as one that becomes too loose.
        EXPECT_EQ(isControllerBindingCompatible(c.binding), c.valid);
    }
}

TEST(ControllerTargetPairs, PairEachSoundParameterWithItsMacro)
{
    // The pair is the target's counterpart in the other mode, so it depends on which side is
    // asked. The advanced and simplified fields do not: they are the same whichever of the two is
    // given.
    struct Case
    {
        MidiTarget target;
        MidiTarget pair;
        MidiTarget advanced;
        MidiTarget simplified;
    };
    // Starting from filterCutoff the pair is macroFilter, and starting from macroFilter it is
    // filterCutoff, but both rows expect the alternatives filterCutoff and macroFilter in that
    // order. Rows that start from a macro name therefore test the reverse lookup. The lookup is
    // exact, so "MacroFilter" with a capital letter finds no counterpart and is returned
    // unchanged.
    const Case cases[] = {
        {param("filterCutoff"), param("macroFilter"), param("filterCutoff"), param("macroFilter")},
        {param("macroFilter"), param("filterCutoff"), param("filterCutoff"), param("macroFilter")},
        {param("filterResonance"), param("macroFilterShape"), param("filterResonance"),
         param("macroFilterShape")},
        {param("ampEnvAttack"), param("macroAmpShape"), param("ampEnvAttack"), param("macroAmpShape")},
        {param("macroVoice"), param("ampEnvRelease"), param("ampEnvRelease"), param("macroVoice")},
        {param("fxSatMix"), param("macroGrit"), param("fxSatMix"), param("macroGrit")},
        {param("macroCrush"), param("fxCrushMix"), param("fxCrushMix"), param("macroCrush")},
        {param("fxReverbMix"), param("macroSpace"), param("fxReverbMix"), param("macroSpace")},
        {param("percVolume"), param("macroPercussion"), param("percVolume"), param("macroPercussion")},
        // Without a counterpart a target stands for both modes.
        {param("phraseSwing"), param("phraseSwing"), param("phraseSwing"), param("phraseSwing")},
        {param("MacroFilter"), param("MacroFilter"), param("MacroFilter"), param("MacroFilter")},
        {MidiTarget::chordPad(3), MidiTarget::chordPad(3), MidiTarget::chordPad(3), MidiTarget::chordPad(3)},
        {action("joystick.x"), action("joystick.x"), action("joystick.x"), action("joystick.x")},
        {kNone, kNone, kNone, kNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target.toId());
        EXPECT_EQ(controllerTargetPair(c.target), c.pair);
        // The order of the result matters: the advanced target comes first and the simplified one
        // second, even when the simplified one was passed in.
        const auto [advanced, simplified] = controllerTargetAlternatives(c.target);
        EXPECT_EQ(advanced, c.advanced);
        EXPECT_EQ(simplified, c.simplified);
    }

    // An action whose id happens to be a paired name is no parameter and has no counterpart.
    EXPECT_EQ(controllerTargetPair(action("filterCutoff")), action("filterCutoff"));
}

TEST(ControllerBindingDefaults, FollowTheTarget)
{
    // Two transforms are kept because a target's general default and the one used for learning can
    // differ.
    struct Case
    {
        MidiTarget target;
        B behavior;
        T transform;
        T learnTransform;
    };
    // Levels, meaning parameters and the joystick axes, default to absolute. Holds and ratchets
    // act while pressed and default to gate, and the remaining rows, even the empty target, to
    // trigger. The two transform columns differ for joystick.y only: centered in general, but
    // unipolarModWheel when learned. The last two rows show that the target's type is looked at
    // before its id.
    const Case cases[] = {
        {param("filterCutoff"), B::absolute, T::absolute, T::absolute},
        {action("joystick.x"), B::absolute, T::centered, T::centered},
        {action("joystick.y"), B::absolute, T::centered, T::unipolarModWheel},
        {action("hold.chord"), B::gate, T::absolute, T::absolute},
        {action("hold.phrase"), B::gate, T::absolute, T::absolute},
        {action("ratchet.duplet"), B::gate, T::absolute, T::absolute},
        {action("ratchet.triplet"), B::gate, T::absolute, T::absolute},
        {action("octave.up"), B::trigger, T::absolute, T::absolute},
        {action("transport.playPause"), B::trigger, T::absolute, T::absolute},
        {action("quantize.cycle"), B::trigger, T::absolute, T::absolute},
        {MidiTarget::chordPad(0), B::trigger, T::absolute, T::absolute},
        {MidiTarget::phrasePad(15), B::trigger, T::absolute, T::absolute},
        {kNone, B::trigger, T::absolute, T::absolute},
        // Parameters named like actions are still parameters.
        {param("joystick.y"), B::absolute, T::absolute, T::absolute},
        {param("hold.chord"), B::absolute, T::absolute, T::absolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target.toId());
        // No source is passed, so a hold is a gate here whatever control it will sit on.
        EXPECT_EQ(defaultMidiInputBehavior(c.target), c.behavior);
        EXPECT_EQ(defaultMidiValueTransform(c.target), c.transform);
        EXPECT_EQ(defaultLearnMidiValueTransform(c.target), c.learnTransform);
    }
}

TEST(ControllerBindingDefaults, GiveEveryActionAValidBinding)
{
    // A binding made with a target's defaults is one the mapping accepts, from a controller; a
    // parameter from a note is the one pairing the mapping never accepts.
    for (std::string_view id : kMidiActionIds)
    {
        // The ids come from the action list itself, so a newly added action is tested without a
        // change here, and the trace names the one that fails.
        SCOPED_TRACE(id);
        const MidiTarget target = MidiTarget::action(std::string(id));
        // The control change uses the general transform and the note uses the learning one, so
        // both defaults are covered. For joystick.y this means centered on the control change and
        // unipolarModWheel on the note; both are valid because an axis accepts either transform
        // from any source.
        EXPECT_TRUE(
            isControllerBindingCompatible(bound(MidiSourceKind::cc, target, defaultMidiInputBehavior(target),
                                                defaultMidiValueTransform(target))));
        EXPECT_TRUE(isControllerBindingCompatible(bound(MidiSourceKind::note, target,
                                                        defaultMidiInputBehavior(target),
                                                        defaultLearnMidiValueTransform(target))));
    }
}

TEST(ControllerBindingNames, WriteAndReadTheStoredWords)
{
    struct BehaviorCase
    {
        B value;
        const char* word;
    };
    // Each value is written to its word and read back for both source kinds, since the reader
    // takes the kind into account. Stored mappings depend on these spellings, so changing a word
    // here would make existing ones fall back to the default.
    for (const BehaviorCase& c : {BehaviorCase{B::absolute, "absolute"}, BehaviorCase{B::trigger, "trigger"},
                                  BehaviorCase{B::toggle, "toggle"}, BehaviorCase{B::gate, "gate"}})
    {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(midiInputBehaviorName(c.value), c.word);
        EXPECT_EQ(midiInputBehaviorFromName(c.word, MidiSourceKind::cc), c.value);
        EXPECT_EQ(midiInputBehaviorFromName(c.word, MidiSourceKind::note), c.value);
    }
    struct TransformCase
    {
        T value;
        const char* word;
    };
    // Transform words are read without a source kind, so one check in each direction is enough.
    for (const TransformCase& c :
         {TransformCase{T::absolute, "absolute"}, TransformCase{T::centered, "centered"},
          TransformCase{T::unipolarModWheel, "unipolarModWheel"}})
    {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(midiValueTransformName(c.value), c.word);
        EXPECT_EQ(midiValueTransformFromName(c.word), c.value);
    }
    // The routing class and the disposition have two values each, so both directions are written
    // out without a table.
    EXPECT_EQ(midiRoutingClassName(MidiRoutingClass::surfaceControl), "surfaceControl");
    EXPECT_EQ(midiRoutingClassName(MidiRoutingClass::legacyKeyboard), "legacyKeyboard");
    EXPECT_EQ(midiRoutingClassFromName("surfaceControl"), MidiRoutingClass::surfaceControl);
    EXPECT_EQ(midiRoutingClassFromName("legacyKeyboard"), MidiRoutingClass::legacyKeyboard);
    EXPECT_EQ(midiBindingDispositionName(MidiBindingDisposition::bind), "bind");
    EXPECT_EQ(midiBindingDispositionName(MidiBindingDisposition::consume), "consume");
    EXPECT_EQ(midiBindingDispositionFromName("bind"), MidiBindingDisposition::bind);
    EXPECT_EQ(midiBindingDispositionFromName("consume"), MidiBindingDisposition::consume);
}

TEST(ControllerBindingNames, FallBackToTheDefaultWord)
{
    // Values outside an enumeration are written as its default word.
    EXPECT_EQ(midiInputBehaviorName(B{4}), "absolute");
    // Values just past the last one and below zero are both tried, because a check of the upper
    // end alone on a signed value would let -1 through.
    EXPECT_EQ(midiInputBehaviorName(B{-1}), "absolute");
    EXPECT_EQ(midiValueTransformName(T{3}), "absolute");
    EXPECT_EQ(midiRoutingClassName(MidiRoutingClass{2}), "legacyKeyboard");
    EXPECT_EQ(midiRoutingClassName(MidiRoutingClass{-1}), "legacyKeyboard");
    // An unknown disposition is written as "bind", which matches the validity rule, where
    // disposition 5 is also treated as a bind.
    EXPECT_EQ(midiBindingDispositionName(MidiBindingDisposition{2}), "bind");

    // Unknown words, and words in another case, read as the default.
    for (const char* word : {"", "Trigger", "GATE", "centred", "pads", "consume "})
    {
        // The list holds near misses: another case, another spelling, a plural and a trailing
        // space. Reading neither trims nor folds case, so "consume " is read as bind and not as
        // consume.
        SCOPED_TRACE(word);
        EXPECT_EQ(midiInputBehaviorFromName(word, MidiSourceKind::note), B::absolute);
        EXPECT_EQ(midiValueTransformFromName(word), T::absolute);
        EXPECT_EQ(midiRoutingClassFromName(word), MidiRoutingClass::legacyKeyboard);
        EXPECT_EQ(midiBindingDispositionFromName(word), MidiBindingDisposition::bind);
    }

    // The older word "pad" is a trigger for a note only.
    EXPECT_EQ(midiInputBehaviorFromName("pad", MidiSourceKind::note), B::trigger);
    // For a control change the same word is unknown and takes the default, so a reader that
    // ignored the source kind would fail one of these two checks.
    EXPECT_EQ(midiInputBehaviorFromName("pad", MidiSourceKind::cc), B::absolute);
}

} // namespace
} // namespace zavrin
