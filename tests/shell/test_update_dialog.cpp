// The check-for-updates dialog against a scripted update thread.

#include <gtest/gtest.h>

#include <QProgressBar>

#include "platform/MainLoop.h"
#include "shell/Uinternetdownload.h"
#include "shell/Uinternetupgrade.h"
#include "test_update_server.h"

namespace {

// Stands in for the update thread: GetStatus hands out whatever the test has put into the public
// fields, and each command is logged with the simulated time, so one comparison checks both the
// order of the commands and the waits between them.
class ScriptedDownload : public InternetDownloadControl {
public:
    void GetStatus(int& s, int& r, int& p) override
    {
        s = state;
        r = result;
        p = percent;
    }
    void ForceCheck() override { calls.push_back("force@" + std::to_string(loop->nowMs())); }
    void Cancel() override { calls.push_back("cancel@" + std::to_string(loop->nowMs())); }
    bool OffersInstaller() const override { return offersInstaller; }

    // Must be set before the first command, since ForceCheck and Cancel read the clock through it
    // without a check; SetUp does so.
    platform::MainLoop* loop = nullptr;
    bool offersInstaller = true;
    int state = 0, result = 0, percent = 0;
    std::vector<std::string> calls;
};

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureUpdateTestApp();
        platform::setMainLoop(&loop);
        fake.loop = &loop;
        form = std::make_unique<TFInternetUpgrade>();
        form->Download = &fake;
    }
    void TearDown() override
    {
        // The form goes while the main loop is still installed, so its timer is never left without
        // one.
        form.reset();
        platform::setMainLoop(nullptr);
    }

    platform::ManualLoop loop;
    ScriptedDownload fake;
    std::unique_ptr<TFInternetUpgrade> form;
};

} // namespace

TEST_F(UpdateDialogTest, ActivationCancelsTwiceThenForcesOncePerShowing)
{
    form->FormActivate(form.get());
    // The waits block the main thread: half a second between the commands.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"cancel@0", "cancel@500", "force@1000"}));
    // Each of the three commands is followed by its own wait: 3 x 500 ms, so activation returns at
    // 1500.
    EXPECT_EQ(loop.nowMs(), 1500);
    EXPECT_EQ(form->LState->Caption(), "Connecting, please wait..");
    EXPECT_EQ(form->GProgress->value(), 0);
    EXPECT_FALSE(form->SBAceptar->Enabled());
    EXPECT_TRUE(form->SBCancelar->Enabled());
    EXPECT_TRUE(form->Timer1.Enabled());

    // Coming back to the dialog in the same showing starts nothing again.
    form->FormActivate(form.get());
    EXPECT_EQ(fake.calls.size(), 3u);

    // Closing cancels; the next showing starts over.
    ui::CloseAction action = ui::CloseAction::caHide;
    form->FormClose(form.get(), action);
    EXPECT_FALSE(form->Timer1.Enabled());
    // The three commands of the opening plus one cancel from closing; the next showing adds its
    // own three, which makes seven.
    EXPECT_EQ(fake.calls.size(), 4u);
    form->FormActivate(form.get());
    EXPECT_EQ(fake.calls.size(), 7u);
}

// Update checks switched off (VELKORAN_OFFLINE): no update thread exists to answer.
TEST_F(UpdateDialogTest, WithoutAnUpdateThreadItSaysSoAtOnce)
{
    form->Download = nullptr;
    form->FormActivate(form.get());
    // A null Download sends no command and so has no waits: the clock has not moved.
    EXPECT_EQ(loop.nowMs(), 0);
    EXPECT_EQ(form->LState->Caption(), QString::fromUtf8("La búsqueda de actualizaciones está desactivada."));
    EXPECT_TRUE(form->SBAceptar->Enabled());
    EXPECT_FALSE(form->SBCancelar->Enabled());
    EXPECT_FALSE(form->Timer1.Enabled());
}

TEST_F(UpdateDialogTest, TheStatusLineFollowsTheThread)
{
    const QString noNew =
        QString::fromUtf8("There's no new version available. Youï¿½re running the last software version 1.4.47.0");
    const QString problem = "There's a problem with the internet connection. Please try again later";
    const struct {
        int state, result, percent;
        QString text;
        // Tells whether this status ends the polling: the timer then stops, OK becomes available
        // and Cancel does not.
        bool ended;
        bool offersInstaller = true;
    } cases[] = {
        {0, 0, 0, "Connecting, please wait..", false},
        {1, 0, 0, "Connecting, please wait..", false},
        {3, 0, 0, "Connecting, please wait..", false},
        {4, 0, 40, "Downloading the last software version ( this will take several minutes )", false},
        {5, 0, 70, "Downloading the last software version ( this will take several minutes )", false},
        {2, 0, 0, noNew, true},
        {2, 1, 0, problem + " ( 1 ) ", true},
        {2, 5, 0, problem + " ( 5 ) ", true},
        {2, 8, 0, problem + " ( 8 ) ", true},
        {2, 9, 0, internetUpgradeText(4710), true},
        {6, 0, 100, "Download complete. Press OK to continue", true},
        // A copy the system installed downloads nothing.
        {6, 0, 0,
         "A new application version is available. This copy was installed on the system: it is updated with the "
         "system's package manager, or with the maker's new package.",
         true, false},
        {7, 0, 0, "", false},
    };
    // A row that ended the polling would leave the dialog deaf to the next one, so every pass
    // closes and reopens it. The thread reports state 0 while the dialog opens, and the row's
    // status is set only afterwards, so that the timer is what brings it to the screen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ui::CloseAction action = ui::CloseAction::caHide;
        form->FormClose(form.get(), action);
        fake.state = 0;
        form->FormActivate(form.get());
        fake.state = c.state, fake.result = c.result, fake.percent = c.percent;
        fake.offersInstaller = c.offersInstaller;
        loop.advance(50);
        EXPECT_EQ(form->LState->Caption(), c.text);
        EXPECT_EQ(form->GProgress->value(), c.percent);
        EXPECT_EQ(form->Timer1.Enabled(), !c.ended);
        EXPECT_EQ(form->SBAceptar->Enabled(), c.ended);
        EXPECT_EQ(form->SBCancelar->Enabled(), !c.ended);
    }
    // The row for result 9 takes its expected text from this same function; without this check an
    // empty text on both sides would pass.
    EXPECT_FALSE(internetUpgradeText(4710).isEmpty());
}

TEST_F(UpdateDialogTest, CancelStopsPollingAndCancelsTheCheck)
{
    form->FormActivate(form.get());
    fake.state = 4;
    loop.advance(50);
    // Drops the three commands of the opening, so that the list below holds only what the button
    // sends.
    fake.calls.clear();
    form->SBCancelar->Click();
    EXPECT_FALSE(form->Timer1.Enabled());
    // Activation ends at 1500 and the one poll adds 50. The single entry also shows that the
    // button cancels once.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"cancel@1550"}));
    EXPECT_EQ(form->ModalResult(), ui::mrCancel);
}
