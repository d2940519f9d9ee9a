/*
 * Checks how a control turns a finished gesture into a recorded interaction. A control binds a
 * slot to an id with an optional fixed value and value provider; completing the gesture looks up
 * that slot and sends id, kind, origin and value to the installed recorder. The recorder is shared
 * by the whole process, so each test installs its own and removes it again. The expected values
 * are plain numbers, which ties the tests to the numbers that are reported and not to the
 * enumerators' names.
 */
#include "ui/toolkit/AuditableTarget.h"

#include "online/registries/AnalyticsRecorderSlots.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavrin::ui
{
namespace
{

struct Recorded
{
    std::int32_t controlId;
    std::int32_t kind;
    std::int32_t origin;
    std::int32_t value;
    // The defaulted comparison lets the tests compare whole vectors of calls, so an extra, missing
    // or reordered call fails as well as a wrong field.
    bool operator==(const Recorded&) const = default;
};

struct FakeRecorder : InteractionRecorder
{
    std::vector<Recorded> calls;
    void record(std::int32_t controlId, std::int32_t kind, std::int32_t origin, std::int32_t value) override
    {
        calls.push_back({controlId, kind, origin, value});
    }
};

// Installs a recorder for one test and always removes it again.
struct ScopedInteractionRecorder
{
    // Keeps no copy: the recorder must outlive this object. Declaring it after the recorder
    // ensures that, since locals are destroyed in reverse order.
    explicit ScopedInteractionRecorder(InteractionRecorder& recorder) { setInteractionRecorder(&recorder); }
    ~ScopedInteractionRecorder() { setInteractionRecorder(nullptr); }
};

struct Control : AuditableTarget
{
    std::vector<GestureSlot> auditableSlots() const override
    {
        return {GestureSlot::Main, GestureSlot::Dismiss};
    }
};

TEST(AuditableTarget, GesturesReportTheRegistryKindAndTheValueOfProviderThenFixedValueThenNone)
{
    struct Case
    {
        const char* name;
        ControlId id;
        std::optional<std::int32_t> fixed;
        bool withProvider;
        InputOrigin origin;
        Recorded expected;
    };
    // The provider returns 7, so the first row must report 7 and not its fixed 2. With neither
    // source the value is -1. Origins are reported as 0 for mouse, 1 for keyboard and 2 for MIDI.
    // The kind is not given in the binding call but follows from the id.
    const Case cases[] = {
        {"provider wins over fixed value",
         ControlId::ChordSearchVoicingShape,
         2,
         true,
         InputOrigin::Mouse,
         {134, 3, 0, 7}},
        {"provider alone", ControlId::ChordBankPad, std::nullopt, true, InputOrigin::Midi, {13, 5, 2, 7}},
        {"fixed value", ControlId::SynthEffectEnable, 3, false, InputOrigin::Keyboard, {217, 1, 1, 3}},
        {"no value", ControlId::ChordBankSuggest, std::nullopt, false, InputOrigin::Mouse, {24, 0, 0, -1}},
        // An id without a registry entry carries kind -1 and reaches the recorder unchanged.
        {"unknown id", static_cast<ControlId>(300), 400, false, InputOrigin::Keyboard, {300, -1, 1, 400}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh recorder and control per row keep one row's calls and binding out of the next.
        FakeRecorder recorder;
        const ScopedInteractionRecorder installed(recorder);
        Control control;
        // Stays empty for rows without a provider, and an empty function must count as no provider
        // instead of being called.
        std::function<std::int32_t()> provider;
        if (c.withProvider)
            provider = [] { return 7; };
        control.bindAnalytics(GestureSlot::Main, analyticsBindingFor(c.id, c.fixed, provider));
        control.completeGesture(GestureSlot::Main, c.origin);
        EXPECT_EQ(recorder.calls, std::vector<Recorded>{c.expected});
    }
}

TEST(AuditableTarget, TheProviderIsAskedAtEachReport)
{
    FakeRecorder recorder;
    const ScopedInteractionRecorder installed(recorder);
    Control selector;
    std::int32_t shown = 1;
    // The lambda captures by reference, so a value read once at binding would report 1 twice; the
    // second report must carry 5.
    selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsWindowScale,
                                                                  std::nullopt, [&] { return shown; }));
    selector.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    shown = 5;
    selector.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    EXPECT_EQ(recorder.calls, (std::vector<Recorded>{{188, 3, 0, 1}, {188, 3, 0, 5}}));
}

TEST(AuditableTarget, RebindingASlotReplacesItWhereItStands)
{
    FakeRecorder recorder;
    const ScopedInteractionRecorder installed(recorder);
    Control dialog;
    dialog.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetSave));
    dialog.bindAnalytics(GestureSlot::Dismiss, analyticsBindingFor(ControlId::PresetScrimEscapeDismiss));
    // Slot 2 is not among those that auditableSlots lists for this control, yet binding it works
    // and it appears in boundSlots.
    dialog.bindAnalytics(GestureSlot{2}, analyticsBindingFor(ControlId::PresetCancel));
    // The second binding for Main must take over the first one's place. Appending it would move
    // Main to the end of boundSlots or list it twice.
    dialog.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetDiscard));

    EXPECT_EQ(dialog.boundSlots(),
              (std::vector<GestureSlot>{GestureSlot::Main, GestureSlot::Dismiss, GestureSlot{2}}));
    dialog.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    dialog.completeGesture(GestureSlot::Dismiss, InputOrigin::Keyboard);
    // Only 147, the id bound last to Main, is reported for that slot; the replaced binding leaves
    // no call behind.
    EXPECT_EQ(recorder.calls, (std::vector<Recorded>{{147, 0, 0, -1}, {152, 0, 1, -1}}));
}

TEST(AuditableTarget, AnUnboundSlotReportsNothing)
{
    FakeRecorder recorder;
    const ScopedInteractionRecorder installed(recorder);
    Control dialog;
    dialog.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchPlay));
    dialog.bindAnalytics(GestureSlot::Dismiss, analyticsBindingFor(ControlId::ChordSearchScrimDismiss));
    // Two other slots are bound here, so this shows that a missing slot does not fall back to one
    // of them. The second control covers having no bindings at all.
    dialog.completeGesture(GestureSlot{2}, InputOrigin::Mouse);
    Control unbound;
    unbound.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(unbound.internalChildren().empty());
}

TEST(AuditableTarget, WithoutARecorderTheValueIsWorkedOutButNothingIsReported)
{
    FakeRecorder recorder;
    // Installing first and then removing shows that the removal itself stops the reports, not
    // merely that none was ever installed.
    setInteractionRecorder(&recorder);
    setInteractionRecorder(nullptr);

    Control pad;
    int asked = 0;
    pad.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PhraseBankPad, std::nullopt,
                                                             [&]
                                                             {
                                                                 ++asked;
                                                                 return 3;
                                                             }));
    pad.completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    recordInteraction(24, 0, 0, -1);
    // The provider runs once even without a recorder, so it must be cheap and callable at any
    // time. The direct call above carries its own value and does not ask it.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(AuditableTarget, RecordInteractionForwardsItsValuesUnchanged)
{
    FakeRecorder recorder;
    const ScopedInteractionRecorder installed(recorder);
    recordInteraction(156, 4, 2, -1);
    // These numbers show that the direct path neither looks up the id nor limits the kind, origin
    // or value.
    recordInteraction(999, 17, 9, 1000);
    EXPECT_EQ(recorder.calls, (std::vector<Recorded>{{156, 4, 2, -1}, {999, 17, 9, 1000}}));
}

} // namespace
} // namespace zavrin::ui
