/*
 * Tests CFennickApp's settings and per-controller state, using a fake clock, an in-memory settings
 * store and fake UI services. Each test reads and writes settings through the app and checks the
 * member values. Defaults must come from InitDefaults before ReadSettings. ResetContData clears
 * controller, block and limiter state and stamps the last poll with the clock's time.
 */
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"

namespace {
// app is declared last so that clock, settings and ui are already built when its constructor takes
// references to them.
struct AppFixture : ::testing::Test {
    FakeClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickApp app{clock, settings, ui};
};
} // namespace

TEST_F(AppFixture, FirstStartSettings)
{
    app.InitDefaults();
    app.ReadSettings();
    app.ReadOnlineSetting();
    EXPECT_EQ(app.m_bAutoSend, 1);
    EXPECT_EQ(app.m_bGroupLock, 0);
    EXPECT_EQ(app.m_nDelayMode, 0);
    EXPECT_EQ(app.m_bLimiterWindow, 1);
    EXPECT_EQ(app.m_bLimiterOnTop, 1);
    EXPECT_EQ(app.m_nWallpaper, 162);
    EXPECT_EQ(app.m_bOnline, 1);
    ASSERT_GE(app.m_strProgramsFolder.size(), 9u);
    EXPECT_EQ(app.m_strProgramsFolder.substr(app.m_strProgramsFolder.size() - 9), "/Programs");
}

TEST_F(AppFixture, WallpaperValidation)
{
    // Any stored value outside 162, 163, 161, 142 and 159 falls back to 162, so both 100 and 0
    // read back as 162.
    for (int stored : {100, 162, 163, 161, 142, 159, 0}) {
        settings.SetInt("Settings", "Wallpaper", stored);
        app.ReadSettings();
        bool known = stored == 162 || stored == 163 || stored == 161 || stored == 142 || stored == 159;
        EXPECT_EQ(app.m_nWallpaper, known ? stored : 162) << stored;
    }
}

TEST_F(AppFixture, SettingsRoundTrip)
{
    app.InitDefaults();
    app.ReadSettings();
    app.m_bAutoSend = 0;
    app.m_nDelayMode = 1;
    app.m_nWallpaper = 159;
    app.m_bOnline = 0;
    app.m_strProgramsFolder = "/shows/2026";
    app.WriteSettings();
    // A second app over the same settings store reads back only what the first wrote.
    CFennickApp again(clock, settings, ui);
    again.ReadSettings();
    again.ReadOnlineSetting();
    EXPECT_EQ(again.m_bAutoSend, 0);
    EXPECT_EQ(again.m_nDelayMode, 1);
    EXPECT_EQ(again.m_nWallpaper, 159);
    EXPECT_EQ(again.m_bOnline, 0);
    EXPECT_EQ(again.m_strProgramsFolder, "/shows/2026");
}

TEST_F(AppFixture, DefaultsAndReset)
{
    app.InitDefaults();
    EXPECT_EQ(app.m_nMaxRetries, 2);
    EXPECT_EQ(app.m_nPollCycle, 16);
    EXPECT_FLOAT_EQ(app.m_fSpeedOfSound, 340.0f);
    EXPECT_FLOAT_EQ(app.m_fSubShift[5], 0.96f);
    app.m_bWaitAck[3] = 1;
    app.m_aLastCommand[3] = {0xC3, 0x14};
    app.m_bPresent[4] = 1;
    app.ResetContData();
    for (int n = 0; n < CONT_MAX; ++n) {
        // Filter names are 18 characters wide: slot 0 holds the padded "No Speaker" text and slot
        // 120 is blank.
        EXPECT_EQ(app.m_strContFilter[n][0], "No Speaker        ");
        EXPECT_EQ(app.m_strContFilter[n][120], std::string(18, ' '));
        EXPECT_EQ(app.m_bWaitAck[n], 0);
        EXPECT_TRUE(app.m_aLastCommand[n].empty());
        EXPECT_EQ(app.m_bPresent[n], 0);
    }
    for (int i = 0; i < BLK_SLOTS; ++i) {
        EXPECT_EQ(app.m_strBlkName[i], std::string(16, ' '));
        EXPECT_EQ(app.m_bBlkLoaded[i], 0);
    }
    EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
    EXPECT_EQ(app.m_LimTemp.m_bRun, 0);
    EXPECT_EQ(app.m_bLimiterWindow, 1);
    EXPECT_EQ(app.m_nLastPoll, clock.Now());
}

TEST_F(AppFixture, NumControllersFollowsView)
{
    app.InitDefaults();
    app.ResetContData();
    app.m_bShowPresentOnly = 0;
    // With present-only view off the count is all 32; with it on, only present controllers are
    // counted, here 2 and 9, giving 2.
    EXPECT_EQ(app.GetNumControllers(), 32);
    app.m_bShowPresentOnly = 1;
    app.m_bPresent[2] = 1;
    app.m_bPresent[9] = 1;
    EXPECT_EQ(app.GetNumControllers(), 2);
    EXPECT_EQ(app.IsShowAllControllers(), 0);
}
