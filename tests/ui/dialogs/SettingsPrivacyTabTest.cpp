// The settings dialog's Privacy tab: what its switch shows, which consent change each click and answer
// asks for and which outcome it hands on, the link to the privacy notice, and the whole road of a
// choice through a real headless processor.

#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"

#include "online/OnlineServicesSettingsFile.h"
#include "ui/dialogs/SettingsModal.h"
#include "ui/toolkit/ExternalLinks.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using zavrin::ConsentAction;
using zavrin::ConsentOutcome;
using zavrin::ui::OnlineServicesSettingsFile;

namespace
{

using ExpectedState = SettingsPrivacyTab::ExpectedState;

// The settings dialog as the window holds it, window-sized with its rows placed, on its Privacy tab.
struct Dialog : SettingsModal
{
    // The base class is built first, so the reference can bind to its privacyTab. Bounds are set
    // before the tab is chosen, and both are done here so that each test starts from a laid-out
    // dialog that can take mouse clicks.
    explicit Dialog(ZavrinAudioProcessor& processor) : SettingsModal(processor), tab(privacyTab)
    {
        setBounds(0, 0, 1524, 1082);
        setActiveTab(Tab::Privacy);
    }
    SettingsPrivacyTab& tab;
};

// One call of the consent change, kept with its completion so a test can answer it when it likes.
struct ConsentCall
{
    // The fields stand in the order in which wire() fills them by position. With three bools in a
    // row, a swap would still compile and the tests would compare the wrong flags.
    bool share, deleteExistingData, eraseAndKeepSharing;
    // The consent generation and installation id the user saw when asked, or empty when no
    // withdrawal question came before the call.
    ExpectedState expected;
    // Run by the test with true for success and false for failure. It may outlive the dialog that
    // passed it.
    std::function<void(bool)> done;
};

// Notes the outcomes the dialog hands its owner, as "changed N" or "failed".
void noteOutcomes(SettingsModal& dialog, std::vector<std::string>& told)
{
    // The enum's number goes into the text, so literals such as "changed 0" further down depend on
    // the order of ConsentOutcome's enumerators. Both lambdas hold the list by reference and
    // append in call order.
    dialog.onConsentChanged = [&told](ConsentOutcome o) { told.push_back("changed " + std::to_string(int(o))); };
    dialog.onConsentChangeFailed = [&told] { told.push_back("failed"); };
}

// Turns the optional pair into one comparable string: generation 7 with id "v2_first" gives "7
// v2_first", and an empty state gives "none". A failed check then prints both sides readably.
std::string describe(const ExpectedState& expected)
{
    return expected ? std::to_string(expected->first) + " " + expected->second : "none";
}

class SettingsPrivacyTabTest : public ProcessorTest
{
protected:
    // The dialog is built on a reference to the processor, so the processor comes first. The
    // settings document is filled in after the dialog exists; the clicks still find these values
    // because the dialog reads them when the question opens.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        dialog = std::make_unique<Dialog>(*processor);
        wire(*dialog);
        auto& doc = analytics().onlineServicesSettings.doc;
        doc.analyticsConsentGeneration = 7;
        doc.installationId = "v2_first";
    }
    void TearDown() override
    {
        // A test may leave a pretended change behind, as the last case of the mirror test does, so
        // it is dropped first. The dialog then goes before the processor it refers to.
        analytics().pendingConsentChange = nullptr;
        dialog.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // The tab answered by a consent change that only notes its calls, and its outcomes noted.
    void wire(Dialog& d)
    {
        // Replaces the tab's consent change with one that never completes by itself: the call is
        // stored and nothing moves until a test runs its done. All dialogs wired here share the
        // fixture's two lists.
        d.tab.changeConsent = [this](bool share, bool deleteExisting, bool erase, ExpectedState expected,
                                   std::function<void(bool)> done) {
            calls.push_back({share, deleteExisting, erase, std::move(expected), std::move(done)});
        };
        noteOutcomes(d, told);
    }

    zavrin::ui::ProcessorAnalytics& analytics() { return processor->analytics; }
    // Writes the state straight into the processor without telling the tab. Both false means not
    // sharing; paused alone means sharing is on hold. The switch keeps its old caption until a
    // refresh or a completion makes it read the state again.
    void setSharing(bool recording, bool paused)
    {
        analytics().analyticsRecorder.recording = recording;
        analytics().analyticsPaused = paused;
    }

    // Declared before the dialog, so that members destroyed in reverse order also end the dialog
    // first.
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<Dialog> dialog;
    std::vector<ConsentCall> calls;
    std::vector<std::string> told;
};

// Each row sets a sharing state, opens the question with a click on the switch, answers it, and
// compares the recorded call and outcome. One dialog serves all rows, so whatever a row leaves
// behind has to be reset at the top of the loop.
TEST_F(SettingsPrivacyTabTest, TheAnswerDecidesTheConsentCallAndTheOutcome)
{
    struct Case
    {
        const char* name;
        bool recording, paused;
        ConsentAction answer;
        bool tick;
        // When false, the columns after it are not compared.
        bool called;
        bool share, deleteExisting, erase;
        ConsentOutcome outcome;
    };
    const ConsentAction stop = ConsentAction::StopSharing;
    const ConsentAction keep = ConsentAction::KeepSharing;
    // The tick decides deletion and the button decides sharing. Stop with the tick gives share
    // false, deleteExisting true, erase false; continue with the tick sets all three. Without the
    // tick, continue makes no call while recording, since nothing would change, but when paused it
    // calls with share true to resume.
    const Case cases[] = {
        {"stop", true, false, stop, false, true, false, false, false, ConsentOutcome::StoppedDataRetained},
        {"stop and delete", true, false, stop, true, true, false, true, false, ConsentOutcome::StoppedDeletionRequested},
        {"continue and delete", true, false, keep, true, true, true, true, true, ConsentOutcome::DeletionRequestedSharingKept},
        {"continue while sharing changes nothing", true, false, keep, false, false, false, false, false, {}},
        {"paused: stop", false, true, stop, false, true, false, false, false, ConsentOutcome::StoppedDataRetained},
        {"paused: stop and delete", false, true, stop, true, true, false, true, false, ConsentOutcome::StoppedDeletionRequested},
        {"paused: continue and delete", false, true, keep, true, true, true, true, true, ConsentOutcome::DeletionRequestedSharingKept},
        {"paused: continue resumes", false, true, keep, false, true, true, false, false, ConsentOutcome::SharingKept},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        calls.clear();
        told.clear();
        // Without this, the state noted by an earlier row could satisfy the check below, as every
        // row expects the same "7 v2_first".
        dialog->tab.expectedConsentState.reset();
        setSharing(c.recording, c.paused);
        auto& withdraw = dialog->tab.withdrawConfirm;
        // Ticked beforehand so that finding it unticked after the click proves the opening cleared
        // it.
        withdraw.deleteExistingToggle.setToggleState(true, juce::dontSendNotification);
        zavrin::test::clickWithMouse(dialog->tab.usageDataToggle);
        // Nothing changes until the user answers; the tick is cleared at each opening.
        ASSERT_TRUE(withdraw.isVisible());
        EXPECT_EQ(withdraw.getBounds(), dialog->getLocalBounds());
        EXPECT_FALSE(withdraw.deleteExistingToggle.getToggleState());
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(describe(dialog->tab.expectedConsentState), "7 v2_first");

        // Has to come after the opening, which would clear the tick again.
        withdraw.deleteExistingToggle.setToggleState(c.tick, juce::dontSendNotification);
        zavrin::test::clickWithMouse(c.answer == stop ? withdraw.stopButton : withdraw.continueButton);
        EXPECT_FALSE(withdraw.isVisible());
        // An answer that changes nothing also reports nothing, and there is no recorded call to
        // index below.
        if (!c.called)
        {
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(told.empty());
            continue;
        }
        // Fatal on a mismatch, because the lines below index calls[0].
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].share, c.share);
        EXPECT_EQ(calls[0].deleteExistingData, c.deleteExisting);
        EXPECT_EQ(calls[0].eraseAndKeepSharing, c.erase);
        EXPECT_EQ(describe(calls[0].expected), "7 v2_first");
        // The outcome is handed on inside this call, so it can be compared on the next line
        // without a message loop.
        calls[0].done(true);
        EXPECT_EQ(told, std::vector<std::string>{"changed " + std::to_string(int(c.outcome))});
    }
}

TEST_F(SettingsPrivacyTabTest, TheSwitchTurnsSharingOnAtOnceAndHandsOnTheResult)
{
    for (const bool ok : {true, false})
    {
        SCOPED_TRACE(ok);
        calls.clear();
        told.clear();
        // Neither recording nor paused: there is nothing to withdraw, so the click asks for the
        // change directly.
        setSharing(false, false);
        zavrin::test::clickWithMouse(dialog->tab.usageDataToggle);
        EXPECT_FALSE(dialog->tab.withdrawConfirm.isVisible());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].share);
        EXPECT_FALSE(calls[0].deleteExistingData);
        EXPECT_FALSE(calls[0].eraseAndKeepSharing);
        // Only the withdrawal question notes a state, so turning sharing on carries none.
        EXPECT_EQ(describe(calls[0].expected), "none");
        // The click itself never flips the switch: only the recorder does.
        EXPECT_EQ(dialog->tab.usageDataToggle.getButtonText(), "OFF");
        EXPECT_FALSE(dialog->tab.usageDataToggle.getToggleState());
        // Plays the part of the real change before its completion runs: success leaves the
        // recorder running, failure leaves sharing paused. The completion then makes the switch
        // read this state, which is why the caption is checked only after done.
        setSharing(ok, !ok);
        calls[0].done(ok);
        EXPECT_EQ(told, std::vector<std::string>{ok ? "changed 0" : "failed"});
        EXPECT_EQ(dialog->tab.usageDataToggle.getButtonText(), ok ? "ON" : "OFF");
    }
}

// The state noted at the first click must survive a failure. If the retry noted a fresh one, a
// change made elsewhere in between would be overwritten on the strength of an answer given to an
// older state.
TEST_F(SettingsPrivacyTabTest, AFailedStopIsRetriedAgainstTheStateTheUserFirstSaw)
{
    setSharing(true, false);
    auto& withdraw = dialog->tab.withdrawConfirm;
    zavrin::test::clickWithMouse(dialog->tab.usageDataToggle);
    zavrin::test::clickWithMouse(withdraw.stopButton);
    ASSERT_EQ(calls.size(), 1u);
    // The change failed: sharing is paused, and meanwhile another instance moved the consent on.
    setSharing(false, true);
    // Moves the document to generation 9 and another id, so a retry that reads it again would
    // describe itself as "9 v2_second" instead of "7 v2_first".
    auto& doc = analytics().onlineServicesSettings.doc;
    doc.analyticsConsentGeneration = 9;
    doc.installationId = "v2_second";
    calls[0].done(false);
    EXPECT_EQ(told, std::vector<std::string>{"failed"});

    // Sharing is paused now, and a paused state opens the question again just as a running one
    // does.
    zavrin::test::clickWithMouse(dialog->tab.usageDataToggle);
    ASSERT_TRUE(withdraw.isVisible());
    EXPECT_EQ(describe(dialog->tab.expectedConsentState), "7 v2_first");
    zavrin::test::clickWithMouse(withdraw.continueButton);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].share);
    EXPECT_FALSE(calls[1].deleteExistingData);
    EXPECT_EQ(describe(calls[1].expected), "7 v2_first");
    calls[1].done(true);
    // 3 is the number of SharingKept, the outcome of continuing from a pause without the tick.
    EXPECT_EQ(told, (std::vector<std::string>{"failed", "changed 3"}));

    // Once sharing runs again, a new withdrawal notes what the user sees now.
    setSharing(true, false);
    zavrin::test::clickWithMouse(dialog->tab.usageDataToggle);
    EXPECT_EQ(describe(dialog->tab.expectedConsentState), "9 v2_second");
}

TEST_F(SettingsPrivacyTabTest, TheSwitchMirrorsTheRecorderAndRestsWhileAChangeRuns)
{
    auto& tab = dialog->tab;
    auto& doc = analytics().onlineServicesSettings.doc;
    struct Case
    {
        const char* name;
        // Whether pendingConsentChange is set, which is what makes a change count as running.
        bool recording, paused, inFlight;
        // Matters to the identity row only while not recording: the "sharing" case has "v2_old"
        // waiting and still shows "v2_first".
        std::vector<std::string> pendingDeletions;
        const char* caption;
        bool enabled;
        const char* identityRow;
    };
    const Case cases[] = {
        {"sharing", true, false, false, {"v2_old"}, "ON", true, "v2_first"},
        {"not sharing", false, false, false, {}, "OFF", true, "Not sharing"},
        {"deletion pending", false, false, false, {"v2_old"}, "OFF", true, "Deletion pending..."},
        {"paused", false, true, false, {}, "OFF", true, "Not sharing"},
        {"a change runs while sharing", true, false, true, {}, "ON", false, "v2_first"},
        {"a change runs while not sharing", false, false, true, {}, "OFF", false, "Not sharing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        calls.clear();
        setSharing(c.recording, c.paused);
        doc.pendingDeletionIds = c.pendingDeletions;
        // A default result object is enough, since a non-null pointer marks the change as running
        // and nothing here completes it.
        analytics().pendingConsentChange =
            c.inFlight ? std::make_shared<zavrin::ui::ProcessorAnalytics::AnalyticsTransitionResult>() : nullptr;
        // The fields were written directly, so the rows have to be told to read them.
        tab.refreshOnlineServicesRows();
        EXPECT_EQ(tab.usageDataToggle.getButtonText(), c.caption);
        EXPECT_EQ(tab.usageDataToggle.getToggleState(), c.recording);
        EXPECT_EQ(tab.usageDataToggle.isEnabled(), c.enabled);
        EXPECT_EQ(tab.analyticsIdValue.getText(), c.identityRow);
        // A click while a change runs does nothing, even when it reaches the switch.
        tab.clickUsageDataToggle();
        // "not sharing" makes one call and opens no question; "sharing" and "paused" open the
        // question and make no call; the two cases with a change running do neither.
        EXPECT_EQ(calls.size(), !c.inFlight && !c.recording && !c.paused ? 1u : 0u);
        EXPECT_EQ(tab.withdrawConfirm.isVisible(), !c.inFlight && (c.recording || c.paused));
        // Closes the question for the next case, whose visibility check would otherwise see this
        // one.
        tab.withdrawConfirm.setVisible(false);
    }
    // The identity row is kept but never shown.
    EXPECT_EQ(tab.analyticsIdValue.getParentComponent(), nullptr);
    EXPECT_EQ(tab.analyticsIdCaption.getParentComponent(), nullptr);
}

TEST_F(SettingsPrivacyTabTest, ACompletionAfterTheDialogIsGoneDoesNothing)
{
    setSharing(false, false);
    zavrin::test::clickWithMouse(dialog->tab.usageDataToggle);
    ASSERT_EQ(calls.size(), 1u);
    // The recorded done stays alive in calls, while the dialog it was made for is destroyed.
    // Running it with either result must neither touch the dialog nor report an outcome.
    dialog.reset();
    calls[0].done(true);
    calls[0].done(false);
    EXPECT_TRUE(told.empty());

    // Empty callbacks and no consent change at all are skipped.
    Dialog bare(*processor);
    // onClick is called directly, and the click must end quietly when there is no function to
    // call. It adds nothing to calls.
    bare.tab.changeConsent = nullptr;
    bare.tab.usageDataToggle.onClick();
    Dialog silent(*processor);
    wire(silent);
    // Cleared after wire(), which sets them. The click still makes its call, and only the report
    // at its completion is skipped.
    silent.onConsentChanged = nullptr;
    silent.onConsentChangeFailed = nullptr;
    silent.tab.usageDataToggle.onClick();
    // One call from the first dialog and one from silent; bare made none.
    ASSERT_EQ(calls.size(), 2u);
    calls[1].done(true);
    EXPECT_TRUE(told.empty());
}

TEST_F(SettingsPrivacyTabTest, ViewOpensThePrivacyNoticeOnlyWithAWebHost)
{
    std::vector<juce::String> opened;
    // The opener is shared by the whole process and this one refers to the local list, so it is
    // removed before the test ends.
    zavrin::ui::opener() = [&](const juce::String& link) { opened.push_back(link); };
    auto& tab = dialog->tab;
    // The build names no host by default: nothing to open, and the button says so.
    EXPECT_FALSE(tab.privacyNoticeButton.isEnabled());
    tab.setWebHost("example.org");
    EXPECT_TRUE(tab.privacyNoticeButton.isEnabled());
    zavrin::test::clickWithMouse(tab.privacyNoticeButton);
    // Carries a path and a query, so it does not count as a host, and the button goes back to
    // disabled.
    tab.setWebHost("example.org/evil?");
    EXPECT_FALSE(tab.privacyNoticeButton.isEnabled());
    // Called directly because the disabled button would not pass a click on. The single link
    // compared at the end shows that this call opened nothing.
    tab.openPrivacyNotice();
    zavrin::ui::opener() = nullptr;
    EXPECT_EQ(opened, std::vector<juce::String>{"https://example.org/privacy"});
}

TEST_F(SettingsPrivacyTabTest, TheRowsStartAtTheTopOfTheTabAreaAndShowWithTheirTab)
{
    auto& tab = dialog->tab;
    // Every tab starts at the top of the tab area, where General's first header is.
    const juce::Rectangle<int> header = tab.onlineServicesHeader.getBounds();
    // Same left edge, top and width as General's first header; only the height is replaced before
    // comparing.
    EXPECT_EQ(header, dialog->interfaceHeader.getBounds().withHeight(41));
    EXPECT_EQ(header.getWidth(), 468);
    const int x0 = header.getX();
    const int x1 = header.getRight();
    const int row = header.getBottom();
    EXPECT_EQ(tab.usageDataLabel.getBounds(), juce::Rectangle<int>(x0, row, 396, 44));
    // Centred in the 44-high row: (44 - 28) / 2 = 8 above and below. The 16-high icon gets 14 in
    // the same way.
    EXPECT_EQ(tab.usageDataToggle.getBounds(), juce::Rectangle<int>(x1 - 72, row + 8, 72, 28));
    // The icon follows the end of the label's text, not the end of the label.
    const int textWidth = int(std::ceil(tab.usageDataLabel.getFont().getStringWidthFloat(tab.usageDataLabel.getText())));
    EXPECT_EQ(tab.usageDataInfo.getBounds(), juce::Rectangle<int>(x0 + textWidth + 8, row + 14, 16, 16));
    EXPECT_LT(tab.usageDataInfo.getRight(), tab.usageDataToggle.getX());
    // The second row starts one row height and a gap of 8 lower, 52 below the header's bottom.
    const int notice = row + 44 + 8;
    EXPECT_EQ(tab.privacyNoticeLabel.getBounds(), juce::Rectangle<int>(x0, notice, 396, 44));
    EXPECT_EQ(tab.privacyNoticeButton.getBounds(), juce::Rectangle<int>(x1 - 72, notice + 8, 72, 28));
    EXPECT_TRUE(dialog->cardBounds.contains(tab.privacyNoticeButton.getBounds()));
    EXPECT_EQ(tab.usageDataInfo.options.delayMs, 150);
    EXPECT_TRUE(tab.usageDataInfo.isHoverTipEnabled());

    // The question covers the whole dialog, so it has to follow a resize even while hidden.
    dialog->setBounds(0, 0, 1001, 777);
    EXPECT_EQ(tab.withdrawConfirm.getBounds(), juce::Rectangle<int>(0, 0, 1001, 777));

    for (const auto shown : {SettingsModal::Tab::Privacy, SettingsModal::Tab::General, SettingsModal::Tab::AudioMidi})
    {
        SCOPED_TRACE(int(shown));
        dialog->setActiveTab(shown);
        for (juce::Component* r : tab.rows())
            EXPECT_EQ(r->isVisible(), shown == SettingsModal::Tab::Privacy);
        EXPECT_EQ(dialog->interfaceHeader.isVisible(), shown == SettingsModal::Tab::General);
        // Showing the Privacy tab shows its rows but must not open the question, which therefore
        // cannot be one of rows().
        EXPECT_FALSE(tab.withdrawConfirm.isVisible());
    }
}

// ---- The real consent change ---------------------------------------------------------------------

class PrivacyTabEndToEnd : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // Consent changes here finish through the message loop, so without one the waits below
        // could not be met. The skip returns before the base fixture is set up.
        if (!zavrin::test::messageLoopAvailable())
            GTEST_SKIP() << "an application quit in this process";
        ProcessorTest::SetUp();
    }

    // A settings file as a user's earlier choice left it.
    void writeSettings(bool granted)
    {
        ASSERT_TRUE(userData().createDirectory());
        OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(userData()));
        // Written through a separate settings object before the processor is built, so the
        // processor finds it at its first read. A denied file gets no identity or proof.
        ASSERT_EQ(settings.tryMutateDetailed([&](zavrin::OnlineServicesSettingsDoc& doc) {
            doc.analyticsConsentStatus = granted ? zavrin::ConsentStatus::Granted : zavrin::ConsentStatus::Denied;
            doc.analyticsConsentGeneration = 1;
            if (granted)
            {
                doc.installationId = kIdentity;
                doc.installationDeletionProof = kProof;
            }
        }),
                  OnlineServicesSettingsFile::FileOpResult::Ok);
    }

    // The window's construction, then the first settings read taken by the processor's timer.
    void openWindow(ZavrinAudioProcessor& processor, bool sharing)
    {
        processor.noteEditorOpened();
        const auto result = zavrin::test::runMessageLoopUntil(
            [&] {
                const auto& a = processor.analytics;
                // Both halves are needed. For a denied file the recorder is already off before
                // anything is read, so only the Loaded state shows that the read took place.
                return a.onlineServicesSettings.state == OnlineServicesSettingsFile::LoadState::Loaded
                       && a.analyticsRecorder.recording == sharing;
            },
            15000);
        const auto& a = processor.analytics;
        ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
            << "state " << int(a.onlineServicesSettings.state) << " recording " << a.analyticsRecorder.recording;
    }

    // A member, because it uses the fixture's protected helpers; the two tests that stop sharing
    // differ only in the tick they pass.
    void stopSharing(bool tick);

    // Expected back twice in stopSharing: in the state noted when the question opens and, with the
    // tick, in the list of pending deletions.
    static constexpr const char* kIdentity = "v2_4884fdaafea47c29fea7159d0daddd9c085d6200e1359e85bb81736af6b7c837";
    static constexpr const char* kProof = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
};

TEST_F(PrivacyTabEndToEnd, TheSwitchTurnsSharingOnFromADeniedFile)
{
    writeSettings(false);
    auto processor = std::make_unique<ZavrinAudioProcessor>();
    openWindow(*processor, false);
    Dialog dialog(*processor);
    std::vector<std::string> told;
    // wire() is left out on purpose here: the tab keeps its own consent change, and only the
    // outcomes are noted.
    noteOutcomes(dialog, told);
    dialog.tab.refreshOnlineServicesRows();
    EXPECT_EQ(dialog.tab.usageDataToggle.getButtonText(), "OFF");

    zavrin::test::clickWithMouse(dialog.tab.usageDataToggle);
    EXPECT_FALSE(dialog.tab.usageDataToggle.isEnabled()) << "disabled while the change runs";
    // Waits for either outcome, so a failure ends the wait at once and appears as "failed" in the
    // comparison below.
    const auto result = zavrin::test::runMessageLoopUntil([&] { return !told.empty(); }, 20000);
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    EXPECT_EQ(told, std::vector<std::string>{"changed 0"});
    EXPECT_EQ(dialog.tab.usageDataToggle.getButtonText(), "ON");
    EXPECT_TRUE(dialog.tab.usageDataToggle.isEnabled());
    EXPECT_EQ(processor->analytics.onlineServicesSettings.doc.analyticsConsentStatus, zavrin::ConsentStatus::Granted);
}

// "Stop sharing data" from a sharing processor, with or without the tick: sharing ends, and the old
// identity waits for its deletion only when the user asked for it.
void PrivacyTabEndToEnd::stopSharing(bool tick)
{
    writeSettings(true);
    auto processor = std::make_unique<ZavrinAudioProcessor>();
    openWindow(*processor, true);
    Dialog dialog(*processor);
    std::vector<std::string> told;
    noteOutcomes(dialog, told);
    dialog.tab.refreshOnlineServicesRows();
    EXPECT_EQ(dialog.tab.usageDataToggle.getButtonText(), "ON");

    zavrin::test::clickWithMouse(dialog.tab.usageDataToggle);
    ASSERT_TRUE(dialog.tab.withdrawConfirm.isVisible());
    // Generation 1 and the identity are the values writeSettings put in the file, so they came
    // through the processor's own read.
    EXPECT_EQ(describe(dialog.tab.expectedConsentState), std::string("1 ") + kIdentity);
    dialog.tab.withdrawConfirm.deleteExistingToggle.setToggleState(tick, juce::dontSendNotification);
    zavrin::test::clickWithMouse(dialog.tab.withdrawConfirm.stopButton);
    const auto result = zavrin::test::runMessageLoopUntil([&] { return !told.empty(); }, 20000);
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    // 1 is StoppedDeletionRequested and 4 is StoppedDataRetained.
    EXPECT_EQ(told, std::vector<std::string>{tick ? "changed 1" : "changed 4"});
    EXPECT_EQ(dialog.tab.usageDataToggle.getButtonText(), "OFF");
    const auto& doc = processor->analytics.onlineServicesSettings.doc;
    EXPECT_EQ(doc.analyticsConsentStatus, zavrin::ConsentStatus::Denied);
    EXPECT_EQ(doc.pendingDeletionIds, tick ? std::vector<std::string>{kIdentity} : std::vector<std::string>{});
}

TEST_F(PrivacyTabEndToEnd, StopSharingWithTheTickQueuesTheOldIdentityForDeletion) { stopSharing(true); }
TEST_F(PrivacyTabEndToEnd, StopSharingWithoutTheTickDeletesNothing) { stopSharing(false); }

TEST_F(PrivacyTabEndToEnd, TheChangeCompletesInTheProcessorAfterTheDialogIsGone)
{
    writeSettings(false);
    auto processor = std::make_unique<ZavrinAudioProcessor>();
    openWindow(*processor, false);
    // Lives outside the dialog's scope because both callbacks refer to it; either one running
    // would raise it.
    int told = 0;
    {
        Dialog dialog(*processor);
        dialog.onConsentChanged = [&](ConsentOutcome) { ++told; };
        dialog.onConsentChangeFailed = [&] { ++told; };
        zavrin::test::clickWithMouse(dialog.tab.usageDataToggle);
        // Proves that a change is under way before the dialog goes. Without it, a click that did
        // nothing would also leave the count at 0.
        ASSERT_NE(processor->analytics.pendingConsentChange, nullptr);
    }
    // The dialog can no longer report, so the processor is watched instead: the pending change
    // must be cleared and the recorder must be running.
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] { return processor->analytics.pendingConsentChange == nullptr && processor->analytics.analyticsRecorder.recording; },
        20000);
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    EXPECT_EQ(told, 0);
}

} // namespace
