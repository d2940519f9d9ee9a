/*
 * Tests how a list of physical controls becomes the bindings of a profile, and the priority rule
 * that settles which control keeps a shared target. Small helpers make valid controls, the cases
 * alter a field or two, and the result is read from its ok flag, error text and expanded bindings.
 * The tests fix these rules: profile id and revision are checked before the controls, a fault
 * leaves no bindings, one control is kept per target, and the bindings come out sorted by source.
 */
#include "midi/ControllerRoleResolution.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

using B = MidiInputBehavior;
using T = MidiValueTransform;
using S = ControllerSurfaceKind;

// Builds a bindable CC control. The id is derived from the number, which matters where ids break a
// tie, and behaviour and transform stay at their defaults so that the resolver may fill them in.
ControllerPhysicalControl ccControl(int number, const char* role, S surface = S::knob, int channel = 1)
{
    ControllerPhysicalControl c;
    c.id = "cc-" + std::to_string(number);
    c.kind = MidiSourceKind::cc;
    c.channel = channel;
    c.number = number;
    c.surface = surface;
    c.role = role;
    return c;
}

// The same for a note, with the surface fixed to a pad.
ControllerPhysicalControl noteControl(int number, const char* role, int channel = 1)
{
    ControllerPhysicalControl c;
    c.id = "note-" + std::to_string(number);
    c.kind = MidiSourceKind::note;
    c.channel = channel;
    c.number = number;
    c.surface = S::pad;
    c.role = role;
    return c;
}

// A note to be swallowed. The role can stay empty only because the disposition is consume.
ControllerPhysicalControl consumedNote(int number)
{
    ControllerPhysicalControl c = noteControl(number, "");
    c.disposition = MidiBindingDisposition::consume;
    return c;
}

// Takes the control by value, so one base such as good can serve several cases unchanged. The
// callable has to take its argument by reference, or it would alter a copy and the case would test
// nothing.
template <typename Change>
ControllerPhysicalControl changed(ControllerPhysicalControl c, Change change)
{
    change(c);
    return c;
}

// Supplies a valid profile id and revision, so a failure can only come from the controls.
ControllerRoleResolution resolve(const std::vector<ControllerPhysicalControl>& controls)
{
    return resolveControllerRoles("test-profile", 1, controls);
}

TEST(ControllerPhysicalControl, DefaultsAreAnUnboundButtonOnAnyChannel)
{
    const ControllerPhysicalControl c;
    EXPECT_TRUE(c.id.empty());
    EXPECT_EQ(c.kind, MidiSourceKind::cc);
    EXPECT_EQ(c.channel, 0);
    // Outside the MIDI range of 0 to 127, so a control whose number was never set cannot pass for
    // a real one.
    EXPECT_EQ(c.number, -1);
    EXPECT_EQ(c.surface, S::button);
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.group, 0);
    EXPECT_TRUE(c.role.empty());
    EXPECT_EQ(c.priority, 0);
    EXPECT_EQ(c.disposition, MidiBindingDisposition::bind);
    EXPECT_EQ(c.behavior, B::absolute);
    EXPECT_EQ(c.transform, T::absolute);
    EXPECT_EQ(c.routingClass, MidiRoutingClass::surfaceControl);

    // A default control lacks an id, a role and a valid number all at once. The message shows that
    // the id is tested first.
    const ControllerRoleResolution r = resolve({c});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Controller physical controls require stable ids");
}

// Each case must fail with one exact message. The cases with two faults show which one is reported
// when several are present.
TEST(ControllerRoleResolution, EachFaultStopsWithItsMessageAndNoBindings)
{
    // Valid by itself. Placed before a faulty control, it shows that a correct control does not
    // leave its binding behind when a later one fails.
    const ControllerPhysicalControl good = ccControl(16, "phraseSwing");
    const ControllerPhysicalControl noId = changed(good, [](auto& c) { c.id.clear(); });
    // Has an id and a valid number, so its only fault is the unknown joystick axis.
    const ControllerPhysicalControl badRole = ccControl(17, "action:joystick.z");
    struct Case
    {
        const char* name;
        std::string profileId;
        int revision;
        std::vector<ControllerPhysicalControl> controls;
        const char* error;
    };
    const char* const kIdRequired = "Controller profile id and revision are required";
    const char* const kStableIds = "Controller physical controls require stable ids";
    const char* const kUnresolved = "Controller physical control has an unresolved role";
    const char* const kIncompatible = "Controller physical control has an incompatible role";
    // An impossible channel or number gives this message for a consumed control, but the
    // incompatible-role message for a bound one.
    const char* const kInvalid = "Controller profile has an invalid binding";
    // Limits are probed one step outside: revision 0, channel 17, and the numbers 128 and -1. The
    // text "param:" with nothing after it counts as an unresolved role, not as a parameter with an
    // empty name.
    const Case cases[] = {
        {"empty profile id, before any control", "", 1, {noId}, kIdRequired},
        {"revision 0, before any control", "p", 0, {noId}, kIdRequired},
        {"negative revision", "p", -3, {good}, kIdRequired},
        {"control without id", "p", 1, {good, noId}, kStableIds},
        {"first fault wins: missing id before bad role", "p", 1, {noId, badRole}, kStableIds},
        {"first fault wins: bad role before missing id", "p", 1, {badRole, noId}, kUnresolved},
        {"empty role on a bound control", "p", 1, {ccControl(18, "")}, kUnresolved},
        {"role of exactly param:", "p", 1, {ccControl(18, "param:")}, kUnresolved},
        {"unknown action", "p", 1, {badRole}, kUnresolved},
        {"malformed pad number", "p", 1, {noteControl(36, "chordPad:x")}, kUnresolved},
        {"note on a parameter role", "p", 1, {noteControl(36, "phraseSwing")}, kIncompatible},
        {"pad role with a centred transform",
         "p",
         1,
         {changed(noteControl(36, "chordPad:0"), [](auto& c) { c.transform = T::centered; })},
         kIncompatible},
        {"joystick role with trigger behaviour",
         "p",
         1,
         {changed(ccControl(20, "action:joystick.x"), [](auto& c) { c.behavior = B::trigger; })},
         kIncompatible},
        {"bound control on channel 17", "p", 1, {ccControl(20, "phraseGate", S::knob, 17)}, kIncompatible},
        {"bound control with number 128",
         "p",
         1,
         {changed(ccControl(20, "phraseGate"), [](auto& c) { c.number = 128; })},
         kIncompatible},
        {"consumed control with number -1",
         "p",
         1,
         {changed(consumedNote(70), [](auto& c) { c.number = -1; })},
         kInvalid},
        {"consumed control on channel 17",
         "p",
         1,
         {good, changed(consumedNote(70), [](auto& c) { c.channel = 17; })},
         kInvalid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Calls the resolver directly, because the first cases need a bad profile id or revision,
        // which resolve() does not let them choose.
        const ControllerRoleResolution r = resolveControllerRoles(c.profileId, c.revision, c.controls);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // The id and revision are passed through even on failure, including the empty id and the
        // negative revision. Only the bindings are withheld.
        EXPECT_EQ(r.expanded.profileId, c.profileId);
        EXPECT_EQ(r.expanded.revision, c.revision);
        EXPECT_TRUE(r.expanded.bindings.empty());
        EXPECT_TRUE(r.expanded.sourceDomains.empty());
    }
}

TEST(ControllerRoleResolution, BuildsBindingsWithBothTargetsAndTheControlSource)
{
    // Channel 3 and revision 7 differ from the helpers' defaults, so a value that was not carried
    // over would be noticed.
    const ControllerRoleResolution r =
        resolveControllerRoles("my-profile", 7, {ccControl(16, "param:filterCutoff", S::knob, 3)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(r.expanded.profileId, "my-profile");
    EXPECT_EQ(r.expanded.revision, 7);
    ASSERT_EQ(r.expanded.bindings.size(), 1u);
    const ControllerBinding& b = r.expanded.bindings[0];
    EXPECT_EQ(b.source, (MidiSourceAddress{MidiSourceKind::cc, 3, 16}));
    EXPECT_EQ(b.target, MidiTarget::parameter("filterCutoff"));
    // The role names only filterCutoff. Its counterpart macroFilter is added by the resolver.
    EXPECT_EQ(b.simplifiedTarget, MidiTarget::parameter("macroFilter"));
    // The single binding is not stamped with its profile: these fields stay at zero and empty
    // although the profile is "my-profile", revision 7. That identity is held by the expanded
    // result around it.
    EXPECT_EQ(b.fromProfile, 0);
    EXPECT_TRUE(b.profileId.empty());
    EXPECT_EQ(b.profileRevision, 0);
    EXPECT_EQ(b.disposition, MidiBindingDisposition::bind);
    EXPECT_EQ(b.routingClass, MidiRoutingClass::surfaceControl);

    // "param:" is only a prefix: the plain role gives the same binding.
    const ControllerRoleResolution plain =
        resolveControllerRoles("my-profile", 7, {ccControl(16, "filterCutoff", S::knob, 3)});
    EXPECT_EQ(plain.expanded, r.expanded);
    // Naming the simplified member of the pair gives the same pair.
    const ControllerRoleResolution macro =
        resolveControllerRoles("my-profile", 7, {ccControl(16, "macroFilter", S::knob, 3)});
    // The target is therefore still filterCutoff and the simplified target macroFilter, although
    // the role named the second of them.
    EXPECT_EQ(macro.expanded, r.expanded);
}

// A control has no separate mark for "not set": absolute behaviour together with absolute
// transform counts as unset. A wheel on joystick Y that asks for exactly this pair is therefore
// still given the mod wheel range.
TEST(ControllerRoleResolution, FillsBehaviourAndTransformOnlyWhenBothAreUnset)
{
    struct Case
    {
        const char* name;
        ControllerPhysicalControl control;
        B behavior;
        T transform;
    };
    // The two "given" cases show that changing one field switches off the filling of both. A wheel
    // on joystick Y with a centred transform stays centred, where the untouched wheel in the first
    // case becomes unipolarModWheel.
    const Case cases[] = {
        {"wheel on joystick Y takes the mod wheel range", ccControl(1, "action:joystick.y", S::wheel),
         B::absolute, T::unipolarModWheel},
        {"knob on joystick Y is centred", ccControl(1, "action:joystick.y", S::knob), B::absolute,
         T::centered},
        {"wheel on joystick X is centred", ccControl(1, "action:joystick.x", S::wheel), B::absolute,
         T::centered},
        {"pedal on chord hold gates", ccControl(64, "action:hold.chord", S::pedal), B::gate, T::absolute},
        {"toggle given keeps transform absolute",
         changed(ccControl(64, "action:hold.chord", S::pedal), [](auto& c) { c.behavior = B::toggle; }),
         B::toggle, T::absolute},
        {"transform given on a wheel is kept",
         changed(ccControl(1, "action:joystick.y", S::wheel), [](auto& c) { c.transform = T::centered; }),
         B::absolute, T::centered},
        {"pad note triggers", noteControl(36, "phrasePad:15"), B::trigger, T::absolute},
        {"transport button triggers", ccControl(32, "action:transport.play", S::button), B::trigger,
         T::absolute},
        {"parameter knob stays a level", ccControl(22, "chordOctave"), B::absolute, T::absolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case resolves one control alone, so no rival can remove its binding.
        const ControllerRoleResolution r = resolve({c.control});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.expanded.bindings.size(), 1u);
        EXPECT_EQ(r.expanded.bindings[0].behavior, c.behavior);
        EXPECT_EQ(r.expanded.bindings[0].transform, c.transform);
    }
}

TEST(ControllerRoleResolution, ConsumedControlsIgnoreRoleAndOwnSettings)
{
    // Every setting below would fail or change the result on a bound control. For a consumed one
    // they must have no effect.
    ControllerPhysicalControl c = consumedNote(70);
    c.role = "not a role at all";
    c.behavior = B::toggle;
    c.transform = T::centered;
    c.routingClass = MidiRoutingClass::surfaceControl;
    const ControllerRoleResolution r = resolve({c});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.expanded.bindings.size(), 1u);
    const ControllerBinding& b = r.expanded.bindings[0];
    EXPECT_EQ(b.disposition, MidiBindingDisposition::consume);
    EXPECT_EQ(b.target.type, MidiTargetType::none);
    EXPECT_EQ(b.simplifiedTarget.type, MidiTargetType::none);
    EXPECT_EQ(b.behavior, B::absolute);
    EXPECT_EQ(b.transform, T::absolute);
    // Replaces the surfaceControl class set above, so the routing class of a consumed binding does
    // not come from its control.
    EXPECT_EQ(b.routingClass, MidiRoutingClass::legacyKeyboard);
    // The source address is what survives from the control.
    EXPECT_EQ(b.source, (MidiSourceAddress{MidiSourceKind::note, 1, 70}));
}

// Which control ids keep a binding for each target when several controls compete.
TEST(ControllerRoleResolution, KeepsOneControlPerTarget)
{
    // Needed because the control helpers have no priority parameter. It works on a copy, like
    // changed().
    const auto withPriority = [](ControllerPhysicalControl c, int priority)
    {
        c.priority = priority;
        return c;
    };
    // Breaks the link between id and number, so a case can tell whether the id or the number
    // decided. Of "cc-10x" on 5 and "cc-10" on 6, the kept number is 6, so the id decided.
    const auto renamed = [](ControllerPhysicalControl c, const char* id)
    {
        c.id = id;
        return c;
    };
    struct Case
    {
        const char* name;
        std::vector<ControllerPhysicalControl> controls;
        // Shown only when a check fails. The test itself compares the source number.
        const char* keptId; // the control whose source survives
        int keptNumber;
    };
    // The higher effective priority wins, and on a tie the smaller id. A base of 300000 on a knob
    // for joystick X becomes 301000 and beats a joystick axis with 200000. On phraseGate no
    // surface earns a bonus, so "cc-16" wins against "cc-99" by its id.
    const Case cases[] = {
        {"pair members share a key: smaller id wins",
         {ccControl(17, "macroFilter"), ccControl(16, "filterCutoff")},
         "cc-16",
         16},
        {"smaller id wins in either order",
         {ccControl(16, "filterCutoff"), ccControl(17, "macroFilter")},
         "cc-16",
         16},
        {"a prefix id is the smaller",
         {renamed(ccControl(5, "phraseGate"), "cc-10x"), renamed(ccControl(6, "phraseGate"), "cc-10")},
         "cc-10",
         6},
        {"higher base priority beats a smaller id",
         {ccControl(16, "phraseGate"), withPriority(ccControl(17, "phraseGate"), 1)},
         "cc-17",
         17},
        {"joystick axis beats a knob on X whatever the ids",
         {ccControl(16, "action:joystick.x", S::knob), ccControl(90, "action:joystick.x", S::joystickAxis)},
         "cc-90",
         90},
        {"wheel beats a knob on Y",
         {ccControl(16, "action:joystick.y", S::knob), ccControl(99, "action:joystick.y", S::wheel)},
         "cc-99",
         99},
        {"knob beats a wheel on X",
         {ccControl(99, "action:joystick.x", S::wheel), ccControl(16, "action:joystick.x", S::knob)},
         "cc-16",
         16},
        {"knob beats a fader on X",
         {ccControl(10, "action:joystick.x", S::fader), ccControl(16, "action:joystick.x", S::knob)},
         "cc-16",
         16},
        {"base priority can outweigh the surface bonus",
         {withPriority(ccControl(16, "action:joystick.x", S::knob), 300000),
          ccControl(90, "action:joystick.x", S::joystickAxis)},
         "cc-16",
         16},
        {"no bonus outside the joystick",
         {ccControl(99, "phraseGate", S::joystickAxis), ccControl(16, "phraseGate", S::knob)},
         "cc-16",
         16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ControllerRoleResolution r = resolve(c.controls);
        ASSERT_TRUE(r.ok) << r.error;
        // Exactly one binding must remain. The losing control is dropped silently, and the
        // resolution still counts as ok.
        ASSERT_EQ(r.expanded.bindings.size(), 1u);
        EXPECT_EQ(r.expanded.bindings[0].source.number, c.keptNumber) << c.keptId;
    }

    // Consumed controls compete only with controls of the same id.
    const ControllerRoleResolution consumed = resolve({consumedNote(70), consumedNote(71), consumedNote(70)});
    ASSERT_TRUE(consumed.ok) << consumed.error;
    // The two entries for note 70 share an id and collapse into one, while note 71 keeps its own.
    // Having no target in common is not treated as sharing one.
    EXPECT_EQ(consumed.expanded.bindings.size(), 2u);
}

// The result order must not depend on the order in which the controls were listed.
TEST(ControllerRoleResolution, SortsBindingsBySource)
{
    // Sorting goes by kind, then channel, then number. CC 2 on channel 0 comes before CC 1 on
    // channel 1, and note 40 on channel 1 before note 36 on channel 10, so the channel outranks
    // the number both times.
    const ControllerRoleResolution r =
        resolve({noteControl(40, "chordPad:0"), ccControl(16, "phraseSwing"),
                 ccControl(1, "action:joystick.y", S::wheel), ccControl(2, "phraseGate", S::knob, 0),
                 noteControl(36, "chordPad:1", 10)});
    ASSERT_TRUE(r.ok) << r.error;
    // Only the addresses are collected, so a failure here points at the order and not at targets
    // or transforms.
    std::vector<MidiSourceAddress> sources;
    for (const ControllerBinding& b : r.expanded.bindings)
        sources.push_back(b.source);
    const std::vector<MidiSourceAddress> expected = {
        {MidiSourceKind::cc, 0, 2},    {MidiSourceKind::cc, 1, 1},     {MidiSourceKind::cc, 1, 16},
        {MidiSourceKind::note, 1, 40}, {MidiSourceKind::note, 10, 36},
    };
    EXPECT_EQ(sources, expected);
}

TEST(ControllerRoleResolution, EffectivePriorityAddsTheJoystickBonus)
{
    const MidiTarget x = MidiTarget::action("joystick.x");
    const MidiTarget y = MidiTarget::action("joystick.y");
    const MidiTarget other = MidiTarget::parameter("phraseGate");
    ControllerPhysicalControl c;
    // A base other than zero shows that the bonus is added to it and does not replace it.
    c.priority = 5;
    struct Case
    {
        S surface;
        // 64 bits wide, because a bonus on top of the largest 32-bit priority no longer fits in 32
        // bits.
        std::int64_t onX, onY, onOther;
    };
    // A joystick axis adds 200000 on both axes, a knob 1000 on both, and a wheel 100000 on Y only.
    // With base 5, a wheel gives 100005 on Y but 5 on X, which is why a knob with 1005 beats it
    // there.
    const Case cases[] = {
        {S::joystickAxis, 200005, 200005, 5},
        {S::wheel, 5, 100005, 5},
        {S::knob, 1005, 1005, 5},
        {S::fader, 5, 5, 5},
        {S::pad, 5, 5, 5},
        {S::pedal, 5, 5, 5},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(static_cast<int>(k.surface));
        // Only the surface changes from case to case, while the base priority stays at 5.
        c.surface = k.surface;
        EXPECT_EQ(effectiveRolePriority(c, x), k.onX);
        EXPECT_EQ(effectiveRolePriority(c, y), k.onY);
        EXPECT_EQ(effectiveRolePriority(c, other), k.onOther);
    }
    // The widest base priority still ranks above any bonus-free rival.
    c.priority = std::numeric_limits<std::int32_t>::max();
    c.surface = S::joystickAxis;
    // The sum is 2147483647 + 200000 = 2147683647. Computed in 32 bits it would overflow, and the
    // strongest control could lose to any other.
    EXPECT_GT(effectiveRolePriority(c, x), std::numeric_limits<std::int32_t>::max());
}

} // namespace
} // namespace zavrin
