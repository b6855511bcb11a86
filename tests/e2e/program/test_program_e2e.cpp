// The whole program as it runs: its entry, every form it registers, the simulated
// devices with the demonstration configuration and its own Qt main loop, on a screen
// of 1280 x 800.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "config/Image.h"
#include "datalog/forms/Uregistros.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "session/Connection.h"
#include "shell/Program.h"
#include "shell/Umain.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/Menus.h"

namespace {

// The process's threads, Qt's idle pool workers apart (they are not the program's).
int threadCount()
{
    int n = 0;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/comm");
        f.open(QIODevice::ReadOnly);
        n += QString::fromUtf8(f.readAll()).trimmed() != "Thread (pooled)";
    }
    return n;
}

constexpr int kScreenWidth = 1280, kScreenHeight = 800;

// Qt's offscreen platform takes its screens from a configuration file named on the
// platform's name.
void ensureSmallScreenApp()
{
    if (QApplication::instance())
        return;
    char path[] = "/tmp/velkoran-screen-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string json = "{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": " +
                             std::to_string(kScreenWidth) + ", \"height\": " + std::to_string(kScreenHeight) +
                             ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    ASSERT_EQ(::write(fd, json.data(), json.size()), ssize_t(json.size()));
    ::close(fd);
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + path);
    static int argc = 1;
    static char name[] = "test_program_e2e";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    std::remove(path);
}

// The forms the program shows modally, each for a job its caller sets up first; the
// menus show every other form.
bool shownModally(const QString& name)
{
    return name == "FConfigKeyInput" || name == "FUpgrade" || name == "FInternetUpgrade" ||
           name == "FSelectSettingsMode" || name == "FPresentacion";
}

class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureSmallScreenApp();
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        qputenv("VELKORAN_SIMULATE", "1");
        configurationResetForTests();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
    }
    void TearDown() override
    {
        dialogs.reset();
        qunsetenv("VELKORAN_SIMULATE");
        configurationResetForTests();
    }

    // Runs the program; `onLine` runs once its main window has the engine unit and
    // the throttle module on line and downloaded.  A step that never comes ends the
    // program instead.
    void run(const std::function<void()>& onLine)
    {
        ProgramHooks hooks;
        hooks.instanceFolder = dir.path();
        hooks.started = [&] {
            auto* poll = new QTimer(FMain);
            auto* giveUp = new QTimer(FMain);
            giveUp->setSingleShot(true);
            QObject::connect(giveUp, &QTimer::timeout, FMain, [] {
                ADD_FAILURE() << "the simulated units did not come on line";
                FMain->Named("Salir1")->Click();
            });
            QObject::connect(poll, &QTimer::timeout, FMain, [=] {
                if (FMain->Sessions()->StationLinkState(0) != 2 || FMain->Sessions()->StationLinkState(2) != 2 || FMain->Handshaking ||
                    !stationImageValid0 || !stationImageValid2)
                    return;
                poll->stop();
                giveUp->stop();
                // The after-connection warning has come and gone.
                QTimer::singleShot(1500, FMain, onLine);
            });
            poll->start(50);
            giveUp->start(60000);
        };
        EXPECT_EQ(programMain({}, hooks), 0);
    }

    // Every registered form but the main window, by its global.
    static std::vector<QString> registeredForms()
    {
        std::vector<QString> names;
        for (const QString& name : formCreationOrder())
            if (name != "FMain" && formInstance(name))
                names.push_back(name);
        return names;
    }

    QTemporaryDir dir;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
};

TEST_F(WholeProgram, EveryFormOpensInsideTheScreen)
{
    struct Placed {
        QString name;
        QRect frame;
        ui::FormPosition position;
    };
    std::vector<Placed> placed;
    QRect area, mainFrame;
    run([&] {
        area = FMain->screen()->availableGeometry();
        // The user has moved the main window to the top left corner.
        FMain->move(area.topLeft());
        mainFrame = FMain->frameGeometry();
        for (const QString& name : registeredForms()) {
            // These two start their job when shown (a firmware upgrade, an update check).
            if (name == "FUpgrade" || name == "FInternetUpgrade")
                continue;
            ui::Form* f = formInstance(name);
            f->Show();
            placed.push_back({name, f->frameGeometry(), f->Position});
        }
        dialogs->answer(ui::mrNo); // should the forms have changed anything
        FMain->Named("Salir1")->Click();
    });
    ASSERT_EQ(area, QRect(0, 0, kScreenWidth, kScreenHeight));
    EXPECT_GT(placed.size(), 50u);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_TRUE(area.contains(p.frame)) << p.frame.x() << "," << p.frame.y() << " " << p.frame.width() << "x"
                                            << p.frame.height();
        // Centred where it says, and moved just inside where centring would put it
        // partly off the screen.
        const QPoint centre = p.position == ui::FormPosition::ScreenCenter ? area.center() : mainFrame.center();
        const QSize size = p.frame.size();
        const QPoint expected(
            std::max(area.left(), std::min(centre.x() - size.width() / 2, area.right() + 1 - size.width())),
            std::max(area.top(), std::min(centre.y() - size.height() / 2, area.bottom() + 1 - size.height())));
        EXPECT_LE((p.frame.topLeft() - expected).manhattanLength(), 2)
            << p.frame.x() << "," << p.frame.y() << " instead of " << expected.x() << "," << expected.y();
    }
}

// File > Exit with every form open: the main loop ends, no window is left on the
// screen when it does, and no thread of the program stays behind.
TEST_F(WholeProgram, ExitWithEveryFormOpenEndsTheLoopAndLeavesNoWindow)
{
    std::vector<QString> opened;
    QStringList visibleAtTheEnd;
    bool exitClicked = false;
    const auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                visibleAtTheEnd << (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
    });
    const int threadsBefore = threadCount();
    // An exit that never ends is reported rather than left hanging.
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 3000 && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!ended) {
            std::fprintf(stderr, "the program's main loop did not end after File > Exit\n");
            std::abort();
        }
    });
    run([&] {
        for (const QString& name : registeredForms()) {
            if (shownModally(name))
                continue;
            TFMain::ShowFormNamed(name);
            opened.push_back(name);
        }
        // Their timers run with the units on line for a while, then the user leaves.
        QTimer::singleShot(2000, FMain, [&] {
            dialogs->answer(ui::mrNo); // should the forms have changed anything
            exitClicked = true;
            FMain->Named("Salir1")->Click();
        });
    });
    ended = true;
    watchdog.join();
    const int threadsAfter = threadCount();
    QObject::disconnect(connection);
    EXPECT_TRUE(exitClicked);
    EXPECT_GT(opened.size(), 50u);
    EXPECT_TRUE(visibleAtTheEnd.isEmpty()) << visibleAtTheEnd.join(", ").toStdString();
    EXPECT_EQ(FMain, nullptr);
    EXPECT_EQ(createdFormCount(), 0);
    EXPECT_LE(threadsAfter, threadsBefore);
}

// A first run in a fresh home folder: the settings-file and datalog dialogs start in
// the user's documents, then in the folder last used, which the preferences keep; the
// firmware dialog starts in the program's own folder under the user's data folder,
// made when first needed; nothing lands in the working directory.
TEST_F(WholeProgram, AFreshHomeGetsTheDialogsAndFoldersAndTheWorkingDirectoryNothing)
{
    const QString home = dir.filePath("home"), work = dir.filePath("work");
    ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME"),
                     oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldWork = QDir::currentPath();
    qputenv("HOME", home.toUtf8());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir::setCurrent(work));
    const QString firmware = home + "/.local/share/VELKORAN/VELKORAN Tunning Tool/Firmware";
    std::vector<ui::FileDialogRequest> requests;
    bool firmwareFolderBefore = true;
    QString keptFolder;
    run([&] {
        // File, Open (cancelled); Save As into a folder of the user's; Save As again.
        dialogs->cancelFile();
        FMain->Named("Abrir1")->Click();
        dialogs->chooseFile(home + "/motores/uno.vkran");
        QDir().mkpath(home + "/motores");
        FMain->Named("GuardarComo2")->Click();
        dialogs->cancelFile();
        FMain->Named("GuardarComo2")->Click();
        keptFolder = TOpcionesAvanzadas().PathEntrada();
        // A datalog file to load (cancelled).
        TFMain::ShowFormNamed("FRegistros");
        auto* viewer = dynamic_cast<TFRegistros*>(formInstance("FRegistros"));
        dialogs->cancelFile();
        QTest::mouseClick(viewer->SB_LOG_LOAD, Qt::LeftButton);
        viewer->Close();
        // A firmware file for the engine unit (cancelled).
        firmwareFolderBefore = QFileInfo::exists(firmware);
        dialogs->cancelFile();
        FMain->Named("SM_UPDATE_QXLUM")->Click();
        requests = dialogs->fileRequests;
        dialogs->answer(ui::mrNo); // should anything be unsaved
        FMain->Named("Salir1")->Click();
    });
    const QStringList leftInWork = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QDir::setCurrent(oldWork);
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);

    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].initialDir.toStdString(), (home + "/Documents").toStdString()) << "Open";
    EXPECT_EQ(requests[1].initialDir.toStdString(), (home + "/Documents").toStdString()) << "the first Save As";
    EXPECT_TRUE(QFileInfo(home + "/motores/uno.vkran").isFile());
    EXPECT_EQ(requests[2].initialDir.toStdString(), (home + "/motores").toStdString()) << "the folder last used";
    EXPECT_EQ(keptFolder.toStdString(), (home + "/motores").toStdString()) << "kept in the preferences";
    EXPECT_EQ(requests[3].initialDir.toStdString(), (home + "/motores").toStdString()) << "the datalog viewer";
    EXPECT_FALSE(firmwareFolderBefore) << "made only when first needed";
    EXPECT_EQ(requests[4].initialDir.toStdString(), firmware.toStdString());
    EXPECT_TRUE(QFileInfo(firmware).isDir());
    EXPECT_TRUE(leftInWork.isEmpty()) << leftInWork.join(", ").toStdString();
}

} // namespace
