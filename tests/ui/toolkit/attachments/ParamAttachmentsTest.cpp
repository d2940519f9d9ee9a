/*
 * Checks the attachments that tie a plug-in parameter to a widget, driving one end and watching
 * what arrives at the other. A test either sets the parameter as a host would or plays mouse and
 * callback events into the widget, then reads the widget's state and the letters a HostLog
 * collected. A host change should log a lone 'v' and a user edit a 'b', its 'v's and an 'e', so an
 * echo or a split gesture shows up in the string. Registry entries and MIDI-learn tags are checked
 * alongside. Teardown matters as much as use: attachments are destroyed, replaced and outlived by
 * their widgets, and must neither write afterwards nor disturb a successor.
 */
#include "ui/toolkit/ParamAttachments.h"

#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zavrin::ui
{
namespace
{

using test::MouseGesture;

// What the host hears from one parameter: 'b' gesture begin, 'v' value, 'e' gesture end, in order,
// with the normalised values written.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    // Registration lasts exactly as long as the log, so the parameter has to outlive it. The tests
    // get this by declaring the log after whatever owns the parameter.
    explicit HostLog(juce::AudioProcessorParameter& watched) : parameter(watched) { parameter.addListener(this); }
    ~HostLog() override { parameter.removeListener(this); }

    // JUCE calls this on whichever thread sets the value, and nothing here locks, so a log belongs
    // on a parameter written from the test's own thread.
    void parameterValueChanged(int, float value) override
    {
        events += 'v';
        values.push_back(value);
    }
    void parameterGestureChanged(int, bool starting) override { events += starting ? 'b' : 'e'; }

    // Both records are emptied together, which keeps the number of 'v' letters equal to
    // values.size().
    void clear()
    {
        events.clear();
        values.clear();
    }

    juce::AudioProcessorParameter& parameter;
    std::string events;
    std::vector<float> values;
};

// A processor with one parameter that no registry row describes.
class StrayProcessor : public juce::AudioProcessor
{
public:
    StrayProcessor()
    {
        // The range 0 to 10 makes normalised values easy to check by eye: the default 2 is 0.2 and
        // 7.5 is 0.75. A value such as 4.4 can also stand between whole numbers, which the
        // rounding tests rely on.
        stray = new juce::AudioParameterFloat(juce::ParameterID{"not_a_registry_row", 1}, "Stray", 0.0f, 10.0f, 2.0f);
        // addParameter passes ownership to the processor; the stray member is a plain view that is
        // valid while the processor lives.
        addParameter(stray);
    }

    const juce::String getName() const override { return "Stray"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // This override would hide the base class's double-precision overload; the using-declaration
    // above keeps it visible.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioParameterFloat* stray = nullptr;
};

// Takes a 0..1 knob position and rounds to whole percent, so 0.437 reads "44 %". Tests compare the
// label with this same function.
juce::String percent(float v)
{
    return juce::String(juce::roundToInt(v * 100.0f)) + " %";
}

// A knob widget as the panels build it.
struct KnobFixture
{
    KnobWithLabel widget{"KNOB", percent, KnobSize::Small};
};

// Presses the knob, moves it up one pixel at a time and releases it.
void dragUp(KnobWithLabel& widget, int pixels)
{
    MouseGesture mouse(widget.knob);
    // y grows downwards, so going up means lowering it: 30 pixels run from y = 99 to y = 70. The
    // release repeats the last position and adds no movement, which lets a test expect one write
    // per pixel.
    mouse.press(20.0f, 100.0f);
    for (int i = 1; i <= pixels; ++i)
        mouse.drag(20.0f, 100.0f - float(i));
    mouse.release(20.0f, 100.0f - float(pixels));
}

// Sets a parameter the way a host does: a 0..1 value, with the listeners told.
void setFromHost(juce::RangedAudioParameter& parameter, float raw)
{
    // No change gesture is opened around the write, so a HostLog records it as a single 'v'
    // without 'b' or 'e'.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(raw));
}

// Reads the value back in the parameter's own units, the inverse of setFromHost, since getValue()
// returns the normalised 0..1 form.
float rawOf(const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1(parameter.getValue());
}

// Counts the filled slots over the whole registry. Checking one slot would miss an entry left
// behind, or made by mistake, under another parameter.
int registryEntries(const ModDisplayRegistry& registry)
{
    int count = 0;
    for (const ZavrinKnob* knob : registry.knobs)
        count += knob != nullptr ? 1 : 0;
    return count;
}

// A component without the property yields a void var, so isVoid() on the result means that no tag
// has been set.
juce::var midiLearnTag(const juce::Component& component)
{
    return component.getProperties()[kMidiLearnTargetProperty];
}

// The enum value of a ParamID doubles as its slot in the registry's knobs and ringMappings arrays.
std::size_t indexOf(ParamID id)
{
    return static_cast<std::size_t>(id);
}

// Gives each test its own processor, living strictly inside the base fixture's SetUp and TearDown.
// Attachments and logs are locals of the test bodies, so they are gone before TearDown destroys
// the parameters they refer to.
class ParamAttachments : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Looks up by value tree id such as "filter_cutoff", not by the serialized name
    // "filterCutoff". A wrong id throws, which GoogleTest reports as a failure of that test,
    // instead of handing out a null reference. The result is valid until TearDown.
    juce::RangedAudioParameter& parameter(const char* treeId)
    {
        auto* found = processor->valueTreeState.getParameter(treeId);
        if (found == nullptr)
            throw std::runtime_error(std::string("no parameter ") + treeId);
        return *found;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
};

// ---- Knob ---------------------------------------------------------------------------------------------

TEST_F(ParamAttachments, KnobShowsTheParameterWithoutWritingBack)
{
    auto& cutoff = parameter("filter_cutoff");
    setFromHost(cutoff, 2500.0f);
    KnobFixture k;
    // Overwrites the position beforehand, so the value checked below has to come from the
    // attachment's constructor.
    k.widget.knob.value = 0.0f;
    KnobParamAttachment<KnobWithLabel> attachment(cutoff, k.widget, nullptr);
    EXPECT_FLOAT_EQ(k.widget.knob.value, cutoff.getValue());
    EXPECT_FLOAT_EQ(k.widget.knob.defaultValue, cutoff.getDefaultValue());

    // Starts listening after the setup write of 2500, so the four 'v's expected at the end are the
    // four writes of the loop.
    HostLog log(cutoff);
    k.widget.showReadout();
    for (const float raw : {20.0f, 440.0f, 1000.0f, 9000.0f})
    {
        SCOPED_TRACE(raw);
        setFromHost(cutoff, raw);
        EXPECT_NEAR(k.widget.knob.value, cutoff.convertTo0to1(raw), 1e-5f);
        // A showing readout follows the parameter.
        EXPECT_EQ(k.widget.label.getText(), percent(cutoff.convertTo0to1(raw)));
    }
    // Only the host's own writes: nothing echoed, no gesture.
    EXPECT_EQ(log.events, "vvvv");
}

// Worked numbers for the chord octave: a pixel is 0.005 of the travel, and 0.005 times 6 octaves
// is 0.03. From 0 the rounded octave turns to 1 at pixel 17 (0.51), and the next change would need
// pixel 50 (1.5). A drag of 40 pixels therefore produces 40 knob values but a single write.
TEST_F(ParamAttachments, KnobDragIsOneHostGestureWritingOnlyStepValues)
{
    struct Case
    {
        const char* treeId;
        float start;
        int pixels;
        bool stepped;
        int expectedWrites; // -1: one per pixel
    };
    // A pixel moves the knob by 0.005. The chord octave (-3..3) changes every sixth of the travel, so
    // 40 pixels up from 0 cross one step; the tempo moves by more than one whole beat per minute.
    const Case cases[] = {
        {"filter_cutoff", 1000.0f, 30, false, -1},
        {"chord_octave", 0.0f, 40, true, 1},
        {"global_tempo", 120.0f, 30, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.treeId);
        auto& p = parameter(c.treeId);
        // Set before the attachment is built, so the knob takes this as its starting position and
        // the log created later does not contain it.
        setFromHost(p, c.start);
        KnobFixture k;
        KnobParamAttachment<KnobWithLabel> attachment(p, k.widget, nullptr);
        HostLog log(p);
        dragUp(k.widget, c.pixels);

        // Has to be an ASSERT: front() and back() below are undefined on an empty string. Three
        // letters is the shortest complete gesture, "bve".
        ASSERT_GE(log.events.size(), 3u);
        EXPECT_EQ(log.events.front(), 'b');
        EXPECT_EQ(log.events.back(), 'e');
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), 'b'), 1);
        EXPECT_EQ(std::count(log.events.begin(), log.events.end(), 'e'), 1);
        const auto writes = int(log.values.size());
        EXPECT_EQ(writes, c.expectedWrites == -1 ? c.pixels : c.expectedWrites);
        // NaN compares unequal to everything, so the first written value passes the repeat check
        // without a special case.
        float previous = std::numeric_limits<float>::quiet_NaN();
        for (const float written : log.values)
        {
            const float raw = p.convertFrom0to1(written);
            if (c.stepped)
            {
                EXPECT_FLOAT_EQ(raw, std::round(raw));
            }
            EXPECT_NE(raw, previous); // never the same value twice in a row
            previous = raw;
        }
        // A continuous parameter takes the knob's position as it is (a stepped knob may rest between
        // steps until the next change; panels give such knobs their own snap positions).
        if (!c.stepped)
        {
            EXPECT_NEAR(k.widget.knob.value, p.getValue(), 1e-5f);
        }
    }
}

// The knob is given leftover modulation state first, so the test can tell that attaching resets
// it: modulatedValue goes to -1, outside the 0..1 travel, and the painted flag is cleared.
TEST_F(ParamAttachments, KnobTagsTheWidgetAndEntersTheRegistry)
{
    ModDisplayRegistry registry;
    KnobFixture k;
    k.widget.knob.modulatedValue = 0.4f;
    k.widget.knob.hasLastPaintedModulation = true;
    auto attachment = std::make_unique<KnobParamAttachment<KnobWithLabel>>(parameter("global_tempo"), k.widget,
                                                                            &registry);
    // The tag goes on the widget the panels place, not on its inner knob.
    EXPECT_EQ(midiLearnTag(k.widget), juce::var("globalTempo"));
    EXPECT_TRUE(midiLearnTag(k.widget.knob).isVoid());

    EXPECT_EQ(registry.knobs[indexOf(ParamID::globalTempo)], &k.widget.knob);
    // A plain knob attachment fills the knobs slot and leaves the ring mapping of the same slot
    // null.
    EXPECT_EQ(registry.ringMappings[indexOf(ParamID::globalTempo)], nullptr);
    EXPECT_EQ(registryEntries(registry), 1);
    EXPECT_FLOAT_EQ(k.widget.knob.modulatedValue, -1.0f);
    EXPECT_FALSE(k.widget.knob.hasLastPaintedModulation);

    // Seeded again, because attaching already left -1 here; the -1 expected below can then only
    // come from the destructor.
    k.widget.knob.modulatedValue = 0.6f;
    attachment.reset();
    EXPECT_EQ(registryEntries(registry), 0);
    EXPECT_FLOAT_EQ(k.widget.knob.modulatedValue, -1.0f);
}

TEST_F(ParamAttachments, RebindingKeepsOneEntryAndATakenOverEntrySurvives)
{
    // The registry and the widgets are declared ahead of the attachments so that they are
    // destroyed after them. An attachment's destructor still clears its registry slot and resets
    // its knob.
    ModDisplayRegistry registry;
    KnobFixture first;
    KnobFixture second;
    auto& cutoff = parameter("filter_cutoff");
    const auto slot = indexOf(ParamID::filterCutoff);

    // Assigning a new attachment builds it before the old one goes.
    auto attachment = std::make_unique<KnobParamAttachment<KnobWithLabel>>(cutoff, first.widget, &registry);
    // At this point both attachments exist for the same knob. When the old one is destroyed, the
    // slot holds the address of its own knob, yet the entry now belongs to the new attachment. A
    // destructor that compared nothing but the knob's address would wipe it and leave the count at
    // 0.
    attachment = std::make_unique<KnobParamAttachment<KnobWithLabel>>(cutoff, first.widget, &registry);
    EXPECT_EQ(registryEntries(registry), 1);
    EXPECT_EQ(registry.knobs[slot], &first.widget.knob);
    // And the old one's destruction first, as when an owner resets before it assigns.
    attachment.reset();
    attachment = std::make_unique<KnobParamAttachment<KnobWithLabel>>(cutoff, first.widget, &registry);
    EXPECT_EQ(registryEntries(registry), 1);
    EXPECT_EQ(registry.knobs[slot], &first.widget.knob);

    // Another knob takes the entry over; the older attachment leaves it alone when it goes.
    auto other = std::make_unique<KnobParamAttachment<KnobWithLabel>>(cutoff, second.widget, &registry);
    attachment.reset();
    EXPECT_EQ(registry.knobs[slot], &second.widget.knob);

    // Rebinding a knob to another parameter moves its entry.
    other = std::make_unique<KnobParamAttachment<KnobWithLabel>>(parameter("phrase_gate"), second.widget, &registry);
    EXPECT_EQ(registry.knobs[slot], nullptr);
    EXPECT_EQ(registry.knobs[indexOf(ParamID::phraseGate)], &second.widget.knob);
    EXPECT_EQ(registryEntries(registry), 1);
    EXPECT_EQ(midiLearnTag(second.widget), juce::var("phraseGate"));
}

// Whether a drag is reported depends on two things: the parameter must map to a ModDest and the
// attachment must have a registry. The destination need not share the parameter's name, as
// spread_width reports ModDest::spread, while phrase_swing has none and stays silent.
TEST_F(ParamAttachments, GestureBeginIsReportedOncePerDragForModulationDestinationsOnly)
{
    struct Case
    {
        const char* treeId;
        bool withRegistry;
        std::vector<ModDest> expected;
    };
    const Case cases[] = {
        {"filter_cutoff", true, {ModDest::filterCutoff, ModDest::filterCutoff}},
        {"spread_width", true, {ModDest::spread, ModDest::spread}},
        {"phrase_swing", true, {}},
        {"filter_cutoff", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.treeId) + (c.withRegistry ? " with registry" : " without registry"));
        ModDisplayRegistry registry;
        std::vector<ModDest> begun;
        registry.onGestureBegin = [&](ModDest d) { begun.push_back(d); };
        KnobFixture k;
        KnobParamAttachment<KnobWithLabel> attachment(parameter(c.treeId), k.widget,
                                                      c.withRegistry ? &registry : nullptr);
        for (int drag = 0; drag < 2; ++drag)
        {
            MouseGesture mouse(k.widget.knob);
            mouse.press(20.0f, 100.0f);
            // Checked after the press and before any movement, so the report has to come from the
            // start of the drag and not from its first value. The count is 1 in the first drag and
            // 2 in the second.
            EXPECT_EQ(begun.size(), c.expected.empty() ? 0u : std::size_t(drag + 1)); // at the start
            // Nineteen moves follow, from y = 99 to y = 81. If one of them were reported as well,
            // the final comparison of the whole list would fail.
            for (int y = 99; y > 80; --y)
                mouse.drag(20.0f, float(y));
            mouse.release(20.0f, 80.0f);
        }
        EXPECT_EQ(begun, c.expected);
    }
}

// A missing registry row costs the knob its tag, its registry entry and the modulation report, but
// showing and writing the parameter must work as usual.
TEST_F(ParamAttachments, KnobOnAParameterOutsideTheRegistryBindsWithoutTagOrEntry)
{
    StrayProcessor strayProcessor;
    auto& stray = *strayProcessor.stray;
    ModDisplayRegistry registry;
    int begun = 0;
    registry.onGestureBegin = [&](ModDest) { ++begun; };
    KnobFixture k;
    KnobParamAttachment<KnobWithLabel> attachment(stray, k.widget, &registry);
    EXPECT_FLOAT_EQ(k.widget.knob.value, 0.2f);
    EXPECT_TRUE(midiLearnTag(k.widget).isVoid());
    EXPECT_EQ(registryEntries(registry), 0);

    setFromHost(stray, 7.5f);
    EXPECT_FLOAT_EQ(k.widget.knob.value, 0.75f);
    HostLog log(stray);
    // Ten pixels of 0.005 take the knob from 0.75 to 0.80, which is 8.0 in the range 0 to 10, with
    // one write for each pixel.
    dragUp(k.widget, 10);
    EXPECT_EQ(log.events, "bvvvvvvvvvve");
    EXPECT_NEAR(stray.get(), 8.0f, 1e-4f);
    EXPECT_EQ(begun, 0);
}

// The widget can outlive its attachment and keeps the callbacks that the attachment installed, so
// those callbacks must notice that their attachment is gone instead of reaching into it.
TEST_F(ParamAttachments, LeftoverKnobCallbacksOfADestroyedAttachmentDoNothing)
{
    auto& cutoff = parameter("filter_cutoff");
    ModDisplayRegistry registry;
    int begun = 0;
    registry.onGestureBegin = [&](ModDest) { ++begun; };
    KnobFixture k;
    HostLog log(cutoff);

    // Destroyed while the user drags: the host's gesture is closed at once.
    auto attachment = std::make_unique<KnobParamAttachment<KnobWithLabel>>(cutoff, k.widget, &registry);
    MouseGesture mouse(k.widget.knob);
    mouse.press(20.0f, 100.0f);
    mouse.drag(20.0f, 95.0f);
    // The closing 'e' has to come from the destructor. Without it the host would be left with an
    // open gesture, as the later release can no longer reach it through this attachment.
    attachment.reset();
    EXPECT_EQ(log.events, "bve");
    mouse.drag(20.0f, 90.0f);
    mouse.release(20.0f, 90.0f);

    // The callbacks are still installed in the widget, yet a whole drag and a double-click write nothing.
    ASSERT_TRUE(k.widget.onDragStart && k.widget.onValueChange && k.widget.onDragEnd);
    log.clear();
    dragUp(k.widget, 20);
    mouse.doubleClick(20.0f, 80.0f);
    EXPECT_EQ(log.events, "");
    // The one report belongs to the press made while the attachment was alive; the press inside
    // dragUp adds none.
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(registryEntries(registry), 0);

    // A new attachment takes the widget over and writes again.
    attachment = std::make_unique<KnobParamAttachment<KnobWithLabel>>(cutoff, k.widget, &registry);
    dragUp(k.widget, 3);
    EXPECT_EQ(log.events, "bvvve");
}

// The press opens the gesture, the double-click writes the default value inside it and the release
// closes it. A double-click that opened a second gesture would read "bbvee".
TEST_F(ParamAttachments, DoubleClickInsideAPressIsOneHostGesture)
{
    auto& cutoff = parameter("filter_cutoff");
    setFromHost(cutoff, 300.0f);
    KnobFixture k;
    KnobParamAttachment<KnobWithLabel> attachment(cutoff, k.widget, nullptr);
    HostLog log(cutoff);
    // The second press of a double-click: press, the double-click itself, release.
    MouseGesture mouse(k.widget.knob);
    mouse.press(20.0f, 100.0f);
    mouse.doubleClick(20.0f, 100.0f);
    mouse.release(20.0f, 100.0f);
    EXPECT_EQ(log.events, "bve");
    EXPECT_FLOAT_EQ(cutoff.getValue(), cutoff.getDefaultValue());

    // A move reported without a press still reaches the host inside a gesture of its own.
    log.clear();
    // Calls the callback directly, with no drag start before it, so the attachment has to supply
    // both the begin and the end around this single write.
    k.widget.onValueChange(0.25f);
    EXPECT_EQ(log.events, "bve");
    EXPECT_NEAR(cutoff.getValue(), 0.25f, 1e-5f);
}

// ---- Combo knob ---------------------------------------------------------------------------------------

// The panning choices 0..5 drawn from the right end of the knob to the left.
float panToKnob(float raw)
{
    // Choice 0 sits at 1.0, choice 3 at 0.4 and choice 5 at 0.0.
    return 1.0f - raw / 5.0f;
}
float knobToPan(float position)
{
    // Inverse of panToKnob, rounded to the nearest choice because the knob can rest between them:
    // 0.6 gives 0.4 * 5 = 2.
    return std::round((1.0f - position) * 5.0f);
}

// The knob's position is not the parameter's normalised value here, so the default, the host's
// changes and the user's drags all have to pass through the two mapping functions.
TEST_F(ParamAttachments, ComboKnobMapsThroughItsOwnFunctions)
{
    auto& panning = parameter("spread_mode");
    setFromHost(panning, 0.0f);
    ModDisplayRegistry registry;
    std::vector<ModDest> begun;
    registry.onGestureBegin = [&](ModDest d) { begun.push_back(d); };
    KnobFixture k;
    auto attachment = std::make_unique<ComboParamAttachment>(panning, k.widget, panToKnob, knobToPan, &registry);
    EXPECT_FLOAT_EQ(k.widget.knob.defaultValue, 1.0f); // choice 0
    EXPECT_FLOAT_EQ(k.widget.knob.value, 1.0f);
    EXPECT_EQ(midiLearnTag(k.widget), juce::var("spreadMode"));
    EXPECT_EQ(registry.knobs[indexOf(ParamID::spreadMode)], &k.widget.knob);

    HostLog log(panning);
    setFromHost(panning, 3.0f);
    EXPECT_FLOAT_EQ(k.widget.knob.value, 0.4f);
    EXPECT_EQ(log.events, "v");

    // 40 pixels up: 0.4 + 0.2 = 0.6, which is choice 2; the positions in between write nothing new.
    log.clear();
    // Starting from choice 3 at 0.4, the rounded choice changes to 2 near the halfway position 0.5
    // and would reach 1 near 0.7. The drag ends at 0.6, hence one write for 40 knob values.
    dragUp(k.widget, 40);
    EXPECT_EQ(log.events, "bve");
    EXPECT_FLOAT_EQ(rawOf(panning), 2.0f);
    EXPECT_EQ(begun, std::vector<ModDest>{ModDest::spread});

    attachment.reset();
    EXPECT_EQ(registryEntries(registry), 0);
    log.clear();
    dragUp(k.widget, 40);
    EXPECT_EQ(log.events, "");

    // A mapping that rounds: a host value between its whole numbers moves the knob and is not written
    // back rounded.
    StrayProcessor strayProcessor;
    auto& stray = *strayProcessor.stray;
    KnobFixture wholes;
    // Mapping 4.4 to the knob and back gives round(4.4) = 4. If showing a host value also
    // triggered the write path, the parameter would jump to 4 and the log would hold a second 'v'.
    ComboParamAttachment strayAttachment(
        stray, wholes.widget, [](float raw) { return raw / 10.0f; },
        [](float position) { return std::round(position * 10.0f); }, nullptr);
    HostLog strayLog(stray);
    setFromHost(stray, 4.4f);
    EXPECT_FLOAT_EQ(wholes.widget.knob.value, 0.44f);
    EXPECT_EQ(strayLog.events, "v");
    EXPECT_NEAR(stray.get(), 4.4f, 1e-5f);
}

// ---- Button, segmented pair and combo box ------------------------------------------------------------

TEST_F(ParamAttachments, ButtonIsLitFromHalfAndAClickWritesTheOtherStateInOneGesture)
{
    // The continuous master_volume probes the threshold from both sides, and shows that a click
    // writes an end of the range, not the mirrored value: 0.49 becomes 1, not 0.51.
    struct Case
    {
        const char* treeId;
        float start;
        bool lit;
        float afterClick;
    };
    const Case cases[] = {
        {"master_volume", 0.5f, true, 0.0f},
        {"master_volume", 0.49f, false, 1.0f},
        {"fx_reverb_enable", 1.0f, true, 0.0f},
        {"fx_reverb_enable", 0.0f, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.treeId) + " at " + std::to_string(c.start));
        auto& p = parameter(c.treeId);
        setFromHost(p, c.start);
        Button button("ON", ButtonSize::Switch);
        button.setBounds(0, 0, 40, 20);
        button.setVisible(true);
        auto attachment = std::make_unique<ButtonParamAttachment>(p, button);
        EXPECT_EQ(button.getToggleState(), c.lit);
        // Unlike the knob and selector attachments, this one leaves the widget without a
        // MIDI-learn tag.
        EXPECT_TRUE(midiLearnTag(button).isVoid());

        HostLog log(p);
        test::clickWithMouse(button);
        EXPECT_EQ(log.events, "bve");
        EXPECT_FLOAT_EQ(rawOf(p), c.afterClick);
        EXPECT_EQ(button.getToggleState(), c.afterClick >= 0.5f);

        // The host moves it back: shown, not echoed.
        log.clear();
        setFromHost(p, c.start);
        EXPECT_EQ(button.getToggleState(), c.lit);
        EXPECT_EQ(log.events, "v");

        // The click handler stays installed after the attachment goes, and writes nothing.
        attachment.reset();
        // Without an installed handler the click below would be silent for the wrong reason. The
        // parameter was just put back to its start value, so finding it unchanged confirms that
        // nothing was written.
        ASSERT_TRUE(button.onClick != nullptr);
        log.clear();
        test::clickWithMouse(button);
        EXPECT_EQ(log.events, "");
        EXPECT_FLOAT_EQ(rawOf(p), c.start);
    }
}

TEST_F(ParamAttachments, SegmentedPairWritesOnlyTheOtherIndex)
{
    auto& structure = parameter("filter_structure");
    setFromHost(structure, 0.0f);
    Button a("A", ButtonSize::Small);
    Button b("B", ButtonSize::Small);
    for (Button* button : {&a, &b})
    {
        button->setBounds(0, 0, 30, 20);
        button->setVisible(true);
    }
    // A button's place in the array is the choice it stands for, so a selects 0 and b selects 1.
    // The selection shows in visualState.
    auto attachment = std::make_unique<SegmentedChoiceParamAttachment<2>>(structure, std::array<Button*, 2>{&a, &b});
    EXPECT_EQ(a.visualState, ButtonVisualState::On);
    EXPECT_EQ(b.visualState, ButtonVisualState::Normal);
    EXPECT_TRUE(midiLearnTag(a).isVoid() && midiLearnTag(b).isVoid());

    HostLog log(structure);
    test::clickWithMouse(a); // already selected
    EXPECT_EQ(log.events, "");
    test::clickWithMouse(b);
    EXPECT_EQ(log.events, "bve");
    EXPECT_FLOAT_EQ(rawOf(structure), 1.0f);
    EXPECT_EQ(a.visualState, ButtonVisualState::Normal);
    EXPECT_EQ(b.visualState, ButtonVisualState::On);

    log.clear();
    setFromHost(structure, 0.0f);
    EXPECT_EQ(log.events, "v");
    EXPECT_EQ(a.visualState, ButtonVisualState::On);

    // Rebinding by assignment keeps the new attachment's handlers; destroying it empties them.
    attachment = std::make_unique<SegmentedChoiceParamAttachment<2>>(structure, std::array<Button*, 2>{&a, &b});
    log.clear();
    // The parameter is back at 0, so b is the unselected half and this click must write. Silence
    // would mean that the old attachment's destructor had emptied the handlers the new one had
    // just installed.
    test::clickWithMouse(b);
    EXPECT_EQ(log.events, "bve");
    attachment.reset();
    EXPECT_TRUE(a.onClick == nullptr && b.onClick == nullptr);
}

// Item ids are the choice index plus one, because JUCE reserves id 0 for "nothing selected".
// Choice 0 is therefore id 1 and choice 2 is id 3.
TEST_F(ParamAttachments, ComboBoxFollowsWithoutEchoAndNeverWritesWithNothingSelected)
{
    auto& shape = parameter("voice1_shape");
    setFromHost(shape, 0.0f);
    juce::ComboBox box;
    const auto& choices = dynamic_cast<juce::AudioParameterChoice&>(shape).choices;
    for (int i = 0; i < choices.size(); ++i)
        box.addItem(choices[i], i + 1);
    auto attachment = std::make_unique<ChoiceIdParamAttachment>(shape, box);
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_TRUE(midiLearnTag(box).isVoid());

    HostLog log(shape);
    setFromHost(shape, 2.0f);
    EXPECT_EQ(box.getSelectedId(), 3);
    EXPECT_EQ(log.events, "v"); // the host's write only
    EXPECT_FALSE(attachment->updating);

    log.clear();
    // The synchronous notification runs onChange before the call returns, so the log can be read
    // on the next line.
    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(log.events, "bve");
    EXPECT_FLOAT_EQ(rawOf(shape), 1.0f);

    log.clear();
    // With nothing selected the id is 0, which would translate to choice -1. The parameter has to
    // keep its last choice, 1, both when the selection is removed and when the whole list is
    // cleared.
    box.setSelectedId(0, juce::sendNotificationSync);
    box.clear(juce::sendNotificationSync);
    EXPECT_EQ(log.events, "");
    EXPECT_FLOAT_EQ(rawOf(shape), 1.0f);

    attachment.reset();
    EXPECT_TRUE(box.onChange == nullptr);

    // On a parameter between whole values the shown item differs from the value; it still is not
    // written back.
    StrayProcessor strayProcessor;
    auto& stray = *strayProcessor.stray;
    juce::ComboBox numbers;
    for (int i = 0; i <= 10; ++i)
        numbers.addItem(juce::String(i), i + 1);
    ChoiceIdParamAttachment strayAttachment(stray, numbers);
    HostLog strayLog(stray);
    setFromHost(stray, 4.4f);
    // 4.4 is shown as the nearest item, 4, which has id 5. Writing that item back would change the
    // parameter from 4.4 to 4.
    EXPECT_EQ(numbers.getSelectedId(), 5);
    EXPECT_EQ(strayLog.events, "v");
    EXPECT_NEAR(stray.get(), 4.4f, 1e-5f);
}

// ---- Selector -------------------------------------------------------------------------------------------

TEST_F(ParamAttachments, SelectorTakesRangeStepAndFormatterAndWritesEachStep)
{
    // The selector starts with a step and a value that fit none of the cases, so each property
    // checked below must have been set by the attachment.
    struct Case
    {
        const char* treeId;
        double minimum, maximum, step;
    };
    const Case cases[] = {
        {"global_tempo", 30.0, 300.0, 1.0},
        {"master_volume", 0.0, 1.0, 1.0}, // continuous: a step of 1
        {"chord_octave", -3.0, 3.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.treeId);
        auto& p = parameter(c.treeId);
        Selector selector;
        selector.stepSize = 0.25;
        selector.value = 1.0e9; // far outside every range
        SelectorParamAttachment attachment(p, selector, [](double v) { return juce::String(v, 1) + " BPM"; });
        EXPECT_DOUBLE_EQ(selector.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(selector.maximum, c.maximum);
        EXPECT_DOUBLE_EQ(selector.stepSize, c.step);
        EXPECT_DOUBLE_EQ(selector.value, double(rawOf(p)));
        EXPECT_EQ(selector.numericText(), juce::String(double(rawOf(p)), 1) + " BPM");
        // The expected tag is looked up in the parameter schema, since the tag carries the
        // serialized name while the table lists tree ids.
        EXPECT_EQ(midiLearnTag(selector), juce::var(paramSchemaFor(*paramIdForApvtsId(c.treeId))->serializedName));

        HostLog log(p);
        // Places both ends at the minimum, leaving room for a step upwards, and then drops the
        // setup write from the log. One step gives 31 for the tempo, 1 for the volume and -2 for
        // the octave.
        selector.value = c.minimum;
        setFromHost(p, float(c.minimum));
        log.clear();
        selector.step(1);
        EXPECT_EQ(log.events, "bve");
        EXPECT_FLOAT_EQ(rawOf(p), float(std::min(c.maximum, c.minimum + c.step)));
    }
}

TEST_F(ParamAttachments, SelectorShowsOutOfRangeValuesAtTheNearestEndAndKeepsAFormatterWhenGivenNone)
{
    auto& tempo = parameter("global_tempo");
    Selector selector;
    int formatted = 0;
    selector.valueFormatter = [&](double v) {
        ++formatted;
        return juce::String(v);
    };
    // An empty formatter means "keep what the selector has". The count of exactly 1 after
    // numericText() also shows that attaching did not call the formatter itself.
    SelectorParamAttachment attachment(tempo, selector, {});
    ASSERT_TRUE(selector.valueFormatter != nullptr);
    selector.numericText();
    EXPECT_EQ(formatted, 1);

    // An owner narrows what the selector offers; host values beyond it show at its ends.
    selector.minimum = 60.0;
    selector.maximum = 200.0;
    const struct
    {
        float host;
        double shown;
    } cases[] = {{250.0f, 200.0}, {40.0f, 60.0}, {123.0f, 123.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        setFromHost(tempo, c.host);
        EXPECT_DOUBLE_EQ(selector.value, c.shown);
    }
}

// ---- Every kind -----------------------------------------------------------------------------------------

TEST_F(ParamAttachments, NonFiniteHostValuesNeverReachAWidget)
{
    auto& cutoff = parameter("filter_cutoff");
    auto& volume = parameter("master_volume");
    auto& tempo = parameter("global_tempo");
    auto& panning = parameter("spread_width");
    setFromHost(cutoff, 500.0f);
    // At 0.7 the button is lit, which is the telling state: a comparison such as NaN >= 0.5 is
    // false, so a NaN that got through would switch it off.
    setFromHost(volume, 0.7f);
    setFromHost(tempo, 140.0f);
    setFromHost(panning, 0.3f);

    KnobFixture knob;
    KnobParamAttachment<KnobWithLabel> knobAttachment(cutoff, knob.widget, nullptr);
    Button button("ON", ButtonSize::Switch);
    ButtonParamAttachment buttonAttachment(volume, button);
    Selector selector;
    SelectorParamAttachment selectorAttachment(tempo, selector, {});
    KnobFixture combo;
    // Identity mappings, so nothing in the conversion could filter out a NaN before the
    // attachment's own check.
    ComboParamAttachment comboAttachment(
        panning, combo.widget, [](float raw) { return raw; }, [](float v) { return v; }, nullptr);

    const float knobBefore = knob.widget.knob.value;
    const float comboBefore = combo.widget.knob.value;
    // JUCE clamps an infinite host value into the range, but passes a NaN through to its listeners.
    for (auto* p : {&cutoff, &volume, &tempo, &panning})
        p->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(knob.widget.knob.value, knobBefore);
    EXPECT_TRUE(button.getToggleState());
    EXPECT_DOUBLE_EQ(selector.value, 140.0);
    EXPECT_FLOAT_EQ(combo.widget.knob.value, comboBefore);
}

TEST_F(ParamAttachments, ChangesFromAnotherThreadArriveOnTheMessageThread)
{
    // The loop can be run once per process, so the test is skipped when another one has already
    // used it.
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";
    auto& cutoff = parameter("filter_cutoff");
    auto& tempo = parameter("global_tempo");
    KnobFixture k;
    KnobParamAttachment<KnobWithLabel> knobAttachment(cutoff, k.widget, nullptr);
    Selector selector;
    SelectorParamAttachment selectorAttachment(tempo, selector, {});
    const float knobBefore = k.widget.knob.value;
    const double tempoBefore = selector.value;

    // Automation on the audio thread: several values, of which the widget shows the newest.
    std::thread automation([&] {
        for (const float raw : {100.0f, 5000.0f, 700.0f})
            setFromHost(cutoff, raw);
        setFromHost(tempo, 96.0f);
    });
    // Joining first guarantees that all the writes are done. This thread has not dispatched any
    // messages yet, so the widgets must still show their old values; an attachment that touched
    // them from the automation thread would fail the next two checks.
    automation.join();
    EXPECT_FLOAT_EQ(k.widget.knob.value, knobBefore);
    EXPECT_DOUBLE_EQ(selector.value, tempoBefore);

    // Dispatches messages until both widgets show the newest values, 700 and 96, or the limit is
    // reached. The earlier 100 and 5000 need not ever appear on the knob.
    const auto result = test::runMessageLoopUntil(
        [&] {
            return std::abs(k.widget.knob.value - cutoff.convertTo0to1(700.0f)) < 1e-5f && selector.value == 96.0;
        },
        2000);
    EXPECT_EQ(result, test::MessageLoopResult::ConditionMet);
    EXPECT_NEAR(k.widget.knob.value, cutoff.convertTo0to1(700.0f), 1e-5f);
    EXPECT_DOUBLE_EQ(selector.value, 96.0);
}

// Covers both overloads, const char* and juce::String, which have to agree on what counts as a
// known id.
TEST_F(ParamAttachments, StampMidiLearnTargetTagsRegistryParametersOnly)
{
    juce::Component component;
    stampMidiLearnTarget(component, juce::String("quantize"));
    EXPECT_EQ(midiLearnTag(component), juce::var("quantize"));
    stampMidiLearnTarget(component, "master_volume"); // replaces the earlier tag
    EXPECT_EQ(midiLearnTag(component), juce::var("masterVolume"));
    stampMidiLearnTarget(component, juce::String("phrase_quantize"));
    EXPECT_EQ(midiLearnTag(component), juce::var("phraseQuantize"));

    // Ids outside the registry, a serialized name instead of a tree id, a near miss: nothing changes.
    for (const char* unknown : {"not_a_parameter", "globalTempo", "global_tempo ", ""})
    {
        SCOPED_TRACE(unknown);
        // A failed lookup keeps the earlier tag instead of clearing it. Matching is exact: a
        // trailing space is enough to miss.
        stampMidiLearnTarget(component, unknown);
        stampMidiLearnTarget(component, juce::String(unknown));
        EXPECT_EQ(midiLearnTag(component), juce::var("phraseQuantize"));
    }
    // The cast selects the const char* overload; a null id is treated like an unknown one.
    stampMidiLearnTarget(component, static_cast<const char*>(nullptr));
    EXPECT_EQ(midiLearnTag(component), juce::var("phraseQuantize"));
}

} // namespace
} // namespace zavrin::ui
