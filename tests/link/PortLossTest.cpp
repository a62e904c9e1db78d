// The adapter pulled out while the program sends: one question per loss of the port,
// whatever was sending, and No leaves the system online and quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include "ChainRig.h"
#include "document/FennickDoc.h"
#include "link/Startup.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

namespace {

const std::string RS232_QUESTION =
    "Please check connections to dongle !\nNo data transfer possible.\n\nChange to offline mode ?";
const std::string KEPT_STATUS =
    "Tarvon Dongle disconnected - changes will be sent when it is connected again.";
const std::string UNWATCHED_STATUS =
    "Tarvon Dongle disconnected - once it is connected again, go offline and online with "
    "Options > Online.";
const std::string READ_REFUSED =
    "Tarvon Dongle disconnected !\nThe controllers cannot answer until it is connected again.";

// The shell as the application reaches it: which overviews it was asked to draw anew.
struct ShellRecorder : IAppShell {
    void WakeIdle() override {}
    void UpdateAllDocuments(int hint) override { hints.push_back(hint); }
    std::vector<int> hints;
};

using Pick = std::function<bool(const CByteArray&)>;

bool IsPoll(const CByteArray& m)
{
    return m.size() == 2 && m[0] >= CMD2_BASE && m[0] < CMD2_BASE + 32 && m[1] == BEF_IS_ALIVE;
}

bool IsSysex(const CByteArray& m, uint8_t command, int n)
{
    return m.size() > 2 && m[0] == SYSEX_START && m[2] == command && (n < 0 || m[1] == n);
}

// All 32 controllers on the simulated chain, online, with a program open.
struct LossRig : ChainRig {
    LimiterCounter limiter;
    ShellRecorder shell;
    std::unique_ptr<CFennickDoc> doc;
    size_t writtenAtPull = 0;  // messages written up to the pull
    TraceCapture* trace = nullptr;  // emptied at the pull

    LossRig()
    {
        app.SetLimiterWindow(&limiter);
        app.SetShell(&shell);
        for (int n = 0; n < CONT_MAX; ++n)
            chain.SetController(n, true);
        doc = std::make_unique<CFennickDoc>(app);
        app.m_pActiveDoc = doc.get();
        EXPECT_EQ(app.Connect(1), 1);
        EXPECT_EQ(app.GetNumPresentControllers(), CONT_MAX);
        link.Clear();
        ui.Clear();
    }
    ~LossRig()
    {
        app.m_pActiveDoc = nullptr;
        app.SetShell(nullptr);
    }
    // Pulled out while idle, reported, and the question answered No by the scan step.
    void PullAndKeep()
    {
        ui.QueueAnswer(IDOK);  // the report of the lost device
        ui.QueueAnswer(IDNO);
        link.Unplug(1);
        Poll(100);
        ASSERT_TRUE(app.PortConnection().IsGone());  // kept online without a port
        ASSERT_EQ(app.IsOnline(), 1);
    }
    // Controller n's data set as the chain holds it (empty: none sent).
    SimChain::Bytes DataSet(int n) const { return chain.GetDataSet(n); }

    // The adapter is pulled out right after the message that `pick` chooses is written.
    void PullAt(Pick pick)
    {
        link.OnMessage([this, pick](const CByteArray& m) {
            if (link.IsGone() || !pick(m))
                return;
            link.Unplug(1);
            writtenAtPull = link.Messages().size();
            if (trace)
                trace->Clear();
        });
    }
    // Scan steps every 100 ms of the clock for `ms`.
    void Poll(int32_t ms)
    {
        for (int32_t t = 0; t < ms; t += 100) {
            clock.Advance(100);
            app.CheckContState();
        }
    }
    int Questions() const
    {
        const auto texts = ui.BoxTexts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), RS232_QUESTION));
    }
    // The receive thread's reports of a vanished device, as the program shows them.
    int LossReports() const
    {
        int count = 0;
        for (const auto& box : ui.Boxes())
            count += box.text == "Error code: " + std::to_string(EIO) ? 1 : 0;
        const auto captions = ui.Captions();
        EXPECT_EQ(static_cast<int>(captions.size()), count);
        for (const auto& caption : captions)
            EXPECT_EQ(caption, "Error receiving data !");
        return count;
    }
};

} // namespace

TEST(PortLoss, OneQuestionPerLossWhateverIsSending)
{
    struct Case {
        const char* name;
        std::function<void(LossRig&)> prepare;  // before the pull is armed
        std::function<Pick(LossRig&)> pullAt;
        std::function<void(LossRig&)> run;
    };
    int counted = 0;
    const Case cases[] = {
        {"idle polling of 32 controllers for 150 s", nullptr,
         [](LossRig&) -> Pick { return IsPoll; }, [](LossRig& r) { r.Poll(150000); }},
        {"Load Controller Values", nullptr,
         [&](LossRig&) -> Pick {
             counted = 0;
             return [&](const CByteArray& m) {
                 return m.size() == 2 && m[1] == BEF_LD_SETUP && ++counted == 2;
             };
         },
         [](LossRig& r) { r.doc->ControllerAuslesen(); }},
        {"the sub configuration update in Expert Sub",
         [](LossRig& r) {
             for (int n = 0; n < CONT_MAX; ++n)
                 r.doc->m_Cont[n].expertSub = 1;
         },
         [&](LossRig&) -> Pick {
             counted = 0;
             return [&](const CByteArray&) { return ++counted == 2; };
         },
         [](LossRig& r) { r.app.UpdateSubConfig(); }},
        {"going online's send loop",
         [](LossRig& r) {
             r.app.GoOnline();  // offline
             r.app.m_bConfigCurrent = 0;  // as after Rescan Dongle: the update runs first
             r.ui.Clear();
         },
         [](LossRig& r) -> Pick {
             return [&r](const CByteArray&) { return r.app.m_bConfigCurrent == 1; };
         },
         [](LossRig& r) { r.app.GoOnline(); }},
        {"the configuration update",
         nullptr, [](LossRig&) -> Pick {
             return [](const CByteArray& m) { return IsSysex(m, IS_ALIVE_ADVANCED, 10); };
         },
         [](LossRig& r) { r.app.ContKonfigAktual(); }},
        {"a reload", nullptr,
         [](LossRig&) -> Pick {
             return [](const CByteArray& m) { return m.size() == 3 && m[1] == BEF_LD_BLK_FILT; };
         },
         [](LossRig& r) { r.app.ReloadBlk(0, 7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LossRig r;
        if (c.prepare)
            c.prepare(r);
        TraceCapture trace;
        r.trace = &trace;
        r.PullAt(c.pullAt(r));
        c.run(r);
        ASSERT_TRUE(r.link.IsGone());

        // One report of the lost device, then one question, answered No: online, nothing
        // written since, no line test.
        EXPECT_EQ(r.LossReports(), 1);
        EXPECT_EQ(r.ui.BoxTexts().at(0), "Error code: " + std::to_string(EIO));
        EXPECT_EQ(r.Questions(), 1);
        EXPECT_EQ(r.app.IsOnline(), 1);
        EXPECT_EQ(r.link.Messages().size(), r.writtenAtPull);
        EXPECT_FALSE(trace.Contains("CApp::CheckMidi"));

        // Whatever sends next asks nothing more about this loss.
        r.Poll(150000);
        r.doc->ControllerAuslesen();
        r.app.UpdateSubConfig();
        r.app.ContKonfigAktual();
        EXPECT_EQ(r.Questions(), 1);
        EXPECT_EQ(r.LossReports(), 1);
        EXPECT_EQ(r.link.Messages().size(), r.writtenAtPull);

        // Plugged in again, offline, online again: the port is opened anew, and its next
        // loss is asked about.
        r.trace = nullptr;
        r.link.OnMessage(nullptr);  // the first pull is over: going online again is not cut
        r.link.Plug(1);
        r.app.GoOnline();
        r.app.GoOnline();
        ASSERT_EQ(r.app.IsOnline(), 1);
        r.PullAt([](const CByteArray& m) { return IsSysex(m, IS_ALIVE_ADVANCED, 3); });
        r.app.ContKonfigAktual();
        EXPECT_EQ(r.Questions(), 2);
        EXPECT_EQ(r.LossReports(), 2);
    }
}

TEST(PortLoss, ADongleBackUnderItsNameIsTakenBackAfterNoAndLeftAloneAfterYes)
{
    const std::string kept =
        "Tarvon Dongle disconnected - changes will be sent when it is connected again.";
    struct Case {
        const char* name;
        int answer;
        bool adapter;  // what comes back is the adapter
    };
    const Case cases[] = {
        {"No, the dongle comes back", IDNO, true},
        {"No, another device comes back", IDNO, false},
        {"Yes, the dongle comes back", IDYES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LossRig r;
        r.app.m_bLimiterWindow = 1;
        r.app.m_bShowPresentOnly = 0;  // Show all controllers
        r.app.SetLimiterState(3, 0x24);
        r.ui.QueueAnswer(IDOK);  // the report of the lost device
        r.ui.QueueAnswer(c.answer);
        r.Feed({SYSEX_START, 5, DAT_RELOAD});  // an answer the pull cuts short
        r.link.Unplug(1);
        r.Poll(100);  // the scan step asks
        EXPECT_EQ(r.Questions(), 1);
        // Nothing stale is shown, and a change made meanwhile goes nowhere yet.
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ(r.app.GetPeak(3, band) + r.app.GetTemp(3, band), 0);
        r.doc->m_Cont[5].masterLevel = -20;
        r.doc->SendContGrund(5);
        EXPECT_TRUE(r.link.Messages().empty());
        EXPECT_EQ(r.app.IsOnline(), c.answer == IDNO ? 1 : 0);
        EXPECT_EQ(r.link.IsWatching(), c.answer == IDNO);
        if (c.answer == IDNO) {
            EXPECT_EQ(r.ui.StatusTexts().back(), kept);
        }

        r.chain.SetAdapterPresent(c.adapter);
        r.shell.hints.clear();
        r.limiter.hidden = 0;
        r.link.Plug(1);
        r.app.PortConnection().TakeBack();  // the idle turn that the return asks for

        EXPECT_EQ(r.Questions(), 1);
        if (c.answer == IDYES) {
            EXPECT_TRUE(r.link.Messages().empty());
            EXPECT_EQ(r.app.IsOnline(), 0);
            continue;
        }
        EXPECT_EQ(r.ui.StatusTexts().back(), "Ready.");
        if (!c.adapter) {
            // The probe fails: offline, with the edit mode's message, the port closed.
            EXPECT_EQ(r.app.IsOnline(), 0);
            EXPECT_EQ(r.ui.WaitBoxes().back(), "Could not locate Tarvon Dongle.\n\nRunnig in Edit mode.");
            EXPECT_EQ(r.link.IsOpen(), 0);
            // As every way offline: every overview drawn anew listing all 32 controllers, no
            // limiter window.
            EXPECT_EQ(r.shell.hints, std::vector<int>{HINT_LAYOUT});
            EXPECT_EQ(r.limiter.hidden, 1);
            EXPECT_EQ(r.app.GetNumControllers(), CONT_MAX);
            continue;
        }
        // Probed, checked and updated: every controller present again and sent the program,
        // the change made while the dongle was away included.
        EXPECT_EQ(r.app.IsOnline(), 1);
        EXPECT_EQ(r.app.GetNumPresentControllers(), CONT_MAX);
        EXPECT_EQ(r.ui.WaitBoxes().back(), "Updating current configuration.\n\nThis can take a few minutes.");
        const SimChain::Bytes sent = r.DataSet(5);
        ASSERT_GE(sent.size(), 4u) << "no data set reached controller 6";
        EXPECT_EQ(sent[3], -20 + LEVEL_WIRE_OFFSET);
        EXPECT_EQ(r.app.PortConnection().State(), PortState::OPEN);
    }
}

TEST(PortLoss, CommandsThatReadTheControllersAreRefusedWhileThePortIsGone)
{
    LossRig r;
    r.doc->m_Cont[5].masterLevel = -20;
    r.doc->m_bAssoc[5][2] = 1;
    r.doc->SetModifiedFlag(false);
    r.PullAndKeep();
    r.ui.Clear();

    struct Case {
        const char* name;
        std::function<void(LossRig&)> run;
    };
    const Case cases[] = {
        {"Load Controller Values to PC", [](LossRig& r) { r.doc->OnLoadControllerValues(); }},
        {"the read itself", [](LossRig& r) { EXPECT_EQ(r.doc->ControllerAuslesen(), 0); }},
        {"Auto Setup", [](LossRig& r) { r.app.OnAutoSetup(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.ui.Clear();
        c.run(r);
        // Refused with its reason, asked nothing, and the program as it was.
        EXPECT_EQ(r.ui.BoxTexts(), std::vector<std::string>{READ_REFUSED});
        EXPECT_EQ(r.doc->m_Cont[5].masterLevel, -20);
        EXPECT_EQ(r.doc->m_bAssoc[5][2], 1);
        EXPECT_FALSE(r.doc->IsModified());
        EXPECT_EQ(r.app.PortConnection().State(), PortState::KEPT);
        EXPECT_TRUE(r.link.Messages().empty());
    }

    // Taken back, the controllers get the program's values, not the defaults.
    r.link.Plug(1);
    r.app.PortConnection().TakeBack();
    ASSERT_EQ(r.app.IsOnline(), 1);
    const SimChain::Bytes sent = r.DataSet(5);
    ASSERT_GE(sent.size(), 4u) << "no data set reached controller 6";
    EXPECT_EQ(sent[3], -20 + LEVEL_WIRE_OFFSET);

    // Offline the read is the reset it always was.
    r.app.GoOffline();
    r.ui.Clear();
    EXPECT_EQ(r.doc->ControllerAuslesen(), 1);
    EXPECT_EQ(r.doc->m_Cont[5].masterLevel, ContValues().masterLevel);
    EXPECT_TRUE(r.ui.BoxTexts().empty());
}

TEST(PortLoss, AReturnThatCannotBeWatchedIsSaidAndOptionsOnlineStillWorks)
{
    struct Case {
        const char* name;
        bool refusedAtStart;  // else the watch stops later
    };
    for (const Case c : {Case{"no watch starts", true}, Case{"the watch stops", false}}) {
        SCOPED_TRACE(c.name);
        LossRig r;
        if (c.refusedAtStart)
            r.link.SetWatchRefused("inotify: Too many open files (errno 24)");
        TraceCapture trace;
        r.PullAndKeep();
        if (!c.refusedAtStart) {
            EXPECT_EQ(r.ui.StatusTexts().back(), KEPT_STATUS);
            r.link.FailWatch("/dev/serial/by-id/: Permission denied (errno 13)");
        }
        EXPECT_EQ(r.app.PortConnection().State(), PortState::UNWATCHED);
        EXPECT_EQ(r.ui.StatusTexts().back(), UNWATCHED_STATUS);
        EXPECT_TRUE(trace.Contains(c.refusedAtStart ? "errno 24" : "errno 13"));
        // The promise is not made again, and the return tells nothing.
        r.link.Plug(1);
        EXPECT_FALSE(r.app.PortConnection().TakeBackDue());
        r.app.SetStatusText(61222);
        EXPECT_EQ(r.ui.StatusTexts().back(), UNWATCHED_STATUS);

        // Options > Online: offline, then online again on the dongle that is back.
        r.app.GoOnline();
        EXPECT_EQ(r.app.IsOnline(), 0);
        EXPECT_EQ(r.ui.StatusTexts().back(), LoadStringId(61222));
        r.app.GoOnline();
        EXPECT_EQ(r.app.IsOnline(), 1);
        EXPECT_EQ(r.app.PortConnection().State(), PortState::OPEN);
        EXPECT_EQ(r.app.IsDongleFound(), 1);
    }
}

TEST(PortLoss, TheProgramsEndCutsATakeBackAndKeepsTheStoredLinkSettings)
{
    struct Case {
        const char* name;
        // Arms the end at its moment of the take-back.
        std::function<void(LossRig&)> arm;
    };
    auto endAt = [](uint8_t first) {
        return [first](LossRig& r) {
            r.link.OnMessage([&r, first](const CByteArray& m) {
                if (!m.empty() && (m[0] == first || first == 0))
                    r.app.SetEnding();
            });
        };
    };
    const Case cases[] = {
        {"right after the lost port is closed",
         [](LossRig& r) {
             r.ui.OnStatus([&r](const std::string&) {
                 if (!r.app.IsOnline())
                     r.app.SetEnding();
             });
         }},
        {"at the adapter's probe", endAt(0)},
        {"in the line check", endAt(TEST_RS232)},
        {"in the configuration update", endAt(SYSEX_START)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LossRig r;
        r.settings.SetInt(SETTINGS_SECTION, "Online", 1);
        r.settings.SetInt(SETTINGS_SECTION, "View", 1);
        r.app.m_bShowPresentOnly = 1;
        r.PullAndKeep();
        r.link.Plug(1);
        c.arm(r);
        r.app.PortConnection().TakeBack();
        r.ui.OnStatus(nullptr);
        r.link.OnMessage(nullptr);
        ASSERT_EQ(r.app.IsEnding(), 1);
        ShutdownLink(r.app, nullptr);
        EXPECT_EQ(r.settings.GetInt(SETTINGS_SECTION, "Online", -1), 1);
        EXPECT_EQ(r.settings.GetInt(SETTINGS_SECTION, "View", -1), 1);
    }
}
