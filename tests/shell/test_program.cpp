// The program entry: one copy at a time, a stale lock does not block, the program
// runs its timers with no device and ends without a crash or a thread left behind,
// and the installer starts only when accepted and present.
#include <cstdlib>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "ShellFixture.h"
#include "forms/common/Forms.h"
#include "protocol/Protocol.h"
#include "protocol/UsbTransport.h"
#include "shell/Program.h"
#include "shell/SingleInstance.h"
#include "shell/Uinternetdownload.h"
#include "shell/Umain.h"
#include "shell/UmainSimulation.h"
#include "shell/Upresentacion.h"

namespace {

// Tests start-up, hand-over to a running copy and shutdown at three levels: SingleInstance objects
// inside the test process, programMain run in the test process with ProgramHooks, and the built
// executable started through QProcess. The tests that take a lock place it under the temporary
// folder, by argument, hook or environment, so they don't meet a copy the user has running. Where
// programMain is run, the started hook must arrange for FMain to close, or the call would not
// return. The thread names read from /proc let one test compare the process before and after such
// a run.
QStringList threadNames()
{
    QStringList names;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/comm");
        f.open(QIODevice::ReadOnly);
        names << QString::fromUtf8(f.readAll()).trimmed();
    }
    return names;
}
// Qt's own pool keeps idle workers for a while, and its system-proxy lookup starts one
// thread the first time anything in the process asks for a proxy and keeps it to the
// end; neither is the program's.
int threadCount()
{
    const QStringList names = threadNames();
    // Linux keeps only 15 characters of a thread's name, which is why the second name stops in
    // mid-word; a longer spelling would match nothing.
    return int(names.size() - names.count("Thread (pooled)") - names.count("QLibProxyWrappe"));
}

using Program = ShellFixture;

// Also from a private folder whose path is too long for a socket's address (a TMPDIR of
// 80 characters and the folder made in it).
TEST_F(Program, SecondCopyReachesTheFirstAndDoesNotStart)
{
    QString longFolder = dir.path() + "/";
    // Pads the path to 80 characters and adds 18 more. A path of 21 characters gets 59 fillers and
    // ends at 98, which leaves 9 for a slash and a file name.
    longFolder += QString(std::max(0, 80 - int(longFolder.size())), QChar('t')) + "/velkoran-instance";
    ASSERT_TRUE(QDir().mkpath(longFolder));
    QFile::setPermissions(longFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& folder : {dir.path(), longFolder}) {
        SCOPED_TRACE(folder.toStdString());
        SingleInstance first("Local test", folder);
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_EQ(first.ListenError(), QString());
        // A Unix socket address holds 108 bytes with its closing zero, so 107 is the longest
        // usable path. It is measured in encoded bytes, not in characters.
        EXPECT_LE(QFile::encodeName(first.ServerName()).size(), 107);
        int raised = 0;
        first.OnActivateRequest = [&] { ++raised; };

        SingleInstance second("Local test", folder);
        // The second copy has to work out the same address by itself, as nothing else tells it
        // where the first one listens.
        EXPECT_EQ(second.ServerName(), first.ServerName());
        EXPECT_FALSE(second.TryAcquire());
        EXPECT_TRUE(second.NotifyRunning());
        // Both ends live in this thread, so the request arrives only while events are being
        // processed. The loop allows about a second, 200 turns of 5 ms, and stops at the first
        // request.
        for (int i = 0; i < 200 && !raised; ++i)
            QTest::qWait(5);
        EXPECT_EQ(raised, 1);

        // Once the lock is free, the same object that was refused can take it; a refusal is not
        // remembered.
        first.Release();
        EXPECT_TRUE(second.TryAcquire());
    }
}

// The file a second start names reaches the first whole, whatever its name holds.
TEST_F(Program, ASecondCopyHandsItsFileToTheFirst)
{
    SingleInstance first("Local handover", dir.path());
    ASSERT_TRUE(first.TryAcquire());
    QStringList opened;
    int raised = 0;
    first.OnActivateRequest = [&] { ++raised; };
    first.OnOpenRequest = [&](const QString& file) { opened << file; };
    // The second name holds a line break, quotes, an accented letter and "%41", which would be
    // split or altered if the message were read by lines or percent-decoded.
    const QString files[] = {dir.filePath("ajustes.vkran"), dir.filePath("dos\nlíneas %41 \"x\".vkran")};
    // Counts from 1 because n is also the number of files that must have arrived before the next
    // copy starts.
    for (qsizetype n = 1; n <= 2; ++n) {
        SingleInstance second("Local handover", dir.path());
        ASSERT_FALSE(second.TryAcquire());
        EXPECT_TRUE(second.NotifyRunning(files[n - 1]));
        for (int i = 0; i < 200 && opened.size() < n; ++i)
            QTest::qWait(5);
    }
    EXPECT_EQ(opened, QStringList(std::begin(files), std::end(files)));
    EXPECT_EQ(raised, 2) << "and the window comes to the front";
}

TEST_F(Program, WithoutARuntimeFolderTheLockIsInAFolderOfTheUsersOwn)
{
    // Both runtime folders Qt would take are open to everybody, so it offers none.
    const QByteArray saved[3] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("TMPDIR"), qgetenv("XDG_CACHE_HOME")};
    const QString shared = dir.filePath("shared");
    const QString tmp = dir.filePath("tmp");
    QDir().mkpath(shared);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    // Where Qt falls back to when XDG_RUNTIME_DIR is no use: runtime-<user> in the temporary
    // folder. Making it beforehand with open permissions spoils that choice too.
    const QString runtime = tmp + "/runtime-" + QString::fromLocal8Bit(user->pw_name);
    QDir().mkpath(runtime);
    // Four hex digits for owner, user, group and others, each 4 + 2 + 1 for read, write and
    // execute.
    const QFileDevice::Permissions everybody = QFileDevice::Permissions(0x7777);
    QFile::setPermissions(shared, everybody);
    QFile::setPermissions(runtime, everybody);
    qputenv("XDG_RUNTIME_DIR", shared.toUtf8());
    qputenv("TMPDIR", tmp.toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    // Asked while the changed environment is in force and kept for later. The same goes for the
    // path and the result below.
    const bool noRuntime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty();
    SingleInstance instance("Local no runtime");
    const QString lock = instance.LockPath();
    const bool acquired = instance.TryAcquire();
    instance.Release();
    const char* names[3] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};
    // Restored before any check on the results, since the skip below leaves the test early. A null
    // value means the variable was not set, so it is unset again and not left empty.
    for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    // Whether Qt turns down an open folder is Qt's decision; if it accepted one, the situation
    // this test needs has not come about.
    if (!noRuntime)
        GTEST_SKIP() << "Qt took one of the open folders as runtime folder";

    EXPECT_TRUE(lock.startsWith(dir.filePath("cache") + "/")) << lock.toStdString();
    EXPECT_FALSE(lock.startsWith(tmp)) << lock.toStdString();
    // Looks at the folder that holds the lock. Qt reports the owner's rights a second time as
    // those of the current user, so both sets are expected, and any right for group or others
    // fails.
    EXPECT_EQ(QFileInfo(QFileInfo(lock).absolutePath()).permissions() & everybody,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser);
    EXPECT_TRUE(acquired);
}

TEST_F(Program, AStaleLockFromACrashDoesNotBlockStartUp)
{
    // Built before the fork, so parent and child agree on the lock's path.
    SingleInstance probe("Local crash", dir.path());
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(probe.LockPath());
        lock.tryLock(0);
        // Leaving by _exit skips the destructor of the QLockFile, which would have removed the
        // lock file.
        _exit(lock.isLocked() ? 0 : 1); // dies holding the lock, as a crash would
    }
    int status = 0;
    // Also reaps the child, so its id no longer names a process and the lock can be recognised as
    // stale.
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(probe.LockPath()));
    // Opening for writing creates an empty file at the socket's path. Binding a socket to a path
    // that exists fails on Linux until the old file is removed.
    QFile(probe.ServerName()).open(QIODevice::WriteOnly); // and its socket file
    EXPECT_TRUE(probe.TryAcquire());
}

TEST_F(Program, InstallerStartsOnlyWhenAcceptedAndPresent)
{
    const QString present = dir.filePath("setup.run");
    QFile(present).open(QIODevice::WriteOnly);
    struct Case {
        QString path;
        bool starts;
    } cases[] = {{"", false}, {"0", false}, {dir.filePath("missing.run"), false}, {dir.path(), false}, {present, true}};
    // Existing is not enough: dir.path() exists but is a folder, and is refused like the missing
    // file, the empty path and "0".
    for (const Case& c : cases)
        EXPECT_EQ(installerAccepted(c.path), c.starts) << c.path.toStdString();
}

TEST_F(Program, StartsRunsItsTimersWithNoDeviceAndEndsCleanly)
{
    const QString installer = dir.filePath("setup.run");
    QFile(installer).open(QIODevice::WriteOnly);
    // Taken before the program runs, as the baseline for the check at the end.
    const int threadsBefore = threadCount();
    int ticks = 0;
    QStringList launched;
    ProgramHooks hooks;
    hooks.instanceFolder = dir.path();
    // Stands in for really starting the installer: it notes the path and reports success.
    hooks.launch = [&](const QString& path) {
        launched << path;
        return true;
    };
    hooks.started = [&] {
        EXPECT_TRUE(FMain);
        EXPECT_TRUE(FPresentacion);
        EXPECT_TRUE(FConfigKeyInput);
        EXPECT_EQ(FMapeo, nullptr);
        // The capture copies the program's own handler before the assignment replaces it. Calling
        // the copy keeps the real work of each tick running while the ticks are counted.
        FMain->Timer1.OnTimer = [&, real = FMain->Timer1.OnTimer](QObject* s) {
            ++ticks;
            real(s);
        };
        QTimer::singleShot(1500, [&] {
            // Set just before closing, because the installer is launched as the program ends and
            // not while the window is open.
            InstallerToRun = installer;
            FMain->Close();
        });
    };
    EXPECT_EQ(programMain({}, hooks), 0);
    // About 22 ticks fit into 1500 ms; asking for more than 10 leaves room for a slow machine.
    EXPECT_GT(ticks, 10); // 66 ms ticks for 1.5 s
    EXPECT_EQ(FMain, nullptr);
    EXPECT_EQ(FPresentacion, nullptr);
    EXPECT_EQ(createdFormCount(), 0);
    EXPECT_EQ(launched, QStringList{installer});
    // Fewer is fine, since a thread counted before the run may have ended in the meantime.
    EXPECT_LE(threadCount(), threadsBefore) << threadNames().join(',').toStdString();
    EXPECT_EQ(dialogs->shown.size(), 0u);
}

// The desktop finds the window's entry by its name, and shows the icon the window carries.
TEST_F(Program, TheWindowCarriesTheProgramsIconAndTheNameOfItsDesktopEntry)
{
    ProgramHooks hooks;
    hooks.instanceFolder = dir.path();
    QList<QSize> sizes;
    hooks.started = [&] {
        EXPECT_EQ(QGuiApplication::desktopFileName(), "com.velkoran.TunningTool");
        // Copied out here because FMain no longer exists once programMain has returned.
        sizes = FMain->windowIcon().availableSizes();
        // A zero timer fires when the event loop runs, so the window closes after start-up and not
        // in the middle of it.
        QTimer::singleShot(0, [] { FMain->Close(); });
    };
    EXPECT_EQ(programMain({}, hooks), 0);
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

// Installed, the program's files are in <prefix>/share/velkoran and the system's
// package manager updates it; from the build folder they are beside it and the update
// check downloads the installer.
TEST_F(Program, InstalledOrInTheBuildFolderByWhereItsFilesAre)
{
    // Installed means that share/velkoran exists next to bin: usr/bin leads to
    // usr/share/velkoran/. For build/shell there is no build/share/velkoran, so its own folder is
    // the answer.
    const QString installedBin = dir.filePath("usr/bin");
    const QString buildBin = dir.filePath("build/shell");
    ASSERT_TRUE(QDir().mkpath(installedBin) && QDir().mkpath(dir.filePath("usr/share/velkoran")) &&
                QDir().mkpath(buildBin));
    const struct {
        QString bin;
        QString files;
        bool installed;
    } cases[] = {{installedBin, dir.filePath("usr/share/velkoran/"), true}, {buildBin, buildBin + "/", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin.toStdString());
        EXPECT_EQ(programInstalled(c.bin), c.installed);
        EXPECT_EQ(programFilesFolder(c.bin), c.files);
        EXPECT_EQ(programDownloadSettings(QString(), c.bin).DownloadInstaller, !c.installed);
    }
}

TEST_F(Program, TheLinkFindsTheSimulatedInterfaceOnlyWhenAskedFor)
{
    const char* was = std::getenv("VELKORAN_SIMULATE");
    // Copied into a string because the setenv and unsetenv calls below may invalidate the pointer
    // that getenv returned.
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    const struct {
        const char* value; // null: unset
        size_t listed;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"yes", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv("VELKORAN_SIMULATE", c.value, 1);
        else
            ::unsetenv("VELKORAN_SIMULATE");
        // Asked again after each change. Unset, empty and "0" list nothing, while "1" and "yes"
        // each list one interface.
        const auto present = programEnumerator()->presentInterfaces(kDeviceInterfaceGuid1);
        ASSERT_TRUE(present);
        EXPECT_EQ(present->size(), c.listed);
        // The simulation's menus start from the same answer.
        EXPECT_EQ(simulationRequested(), c.listed == 1);
    }
    if (saved)
        ::setenv("VELKORAN_SIMULATE", saved->c_str(), 1);
    else
        ::unsetenv("VELKORAN_SIMULATE");
}

// Without a display: an answer that needed a window would not come.  Nothing is locked,
// so a program already running is not disturbed either.
TEST_F(Program, TheCommandLineAnswersHelpAndVersionAndRefusesOtherOptions)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    // A folder of its own that starts empty, so a lock taken by the program would show up in it
    // after the run.
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("HOME", dir.filePath("home"));
    QDir().mkpath(dir.filePath("run"));
    const struct {
        QStringList arguments;
        int exitCode;
        QStringList out; // each in standard output
        QString err;     // standard error starts with it
    } cases[] = {
        {{"--help"},
         0,
         {"Usage: velkoran [FILE]\n", "--version", "VELKORAN_SIMULATE", "VELKORAN_SIM_DEVICES", "VELKORAN_OFFLINE"},
         ""},
        {{"--version"}, 0, {"velkoran 1.4.47.0\n"}, ""},
        {{"some", "file.vkran", "--version"}, 0, {"velkoran 1.4.47.0\n"}, ""},
        {{"-h"}, 2, {}, "velkoran: unknown option '-h'\nUsage: velkoran [--help | --version | FILE]\n"},
        {{"--helpx"}, 2, {}, "velkoran: unknown option '--helpx'\n"},
        {{"-"}, 2, {}, "velkoran: unknown option '-'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(VELKORAN_EXE, c.arguments);
        // A run that went on to open the program instead of answering would not end by itself, and
        // fails here after ten seconds.
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (c.out.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        for (const QString& part : c.out)
            EXPECT_TRUE(out.contains(part)) << part.toStdString() << " not in\n" << out.toStdString();
        // Needs its own branch: every text starts with an empty one, so startsWith alone would let
        // unexpected error output pass.
        if (c.err.isEmpty()) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
        }
        EXPECT_TRUE(QDir(dir.filePath("run")).isEmpty()) << "the program took its lock";
    }
}

TEST_F(Program, TheProgramFileStartsOnceAndASecondStartEnds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELKORAN_OFFLINE", "1"); // no update check from a test
    // One folder for all three processes, so they compete for the same lock, but apart from the
    // user's real one.
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    QDir().mkpath(dir.filePath("run"));
    // Qt accepts a runtime folder only when it is open to its owner alone.
    QFile::setPermissions(dir.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(VELKORAN_EXE, {});
    ASSERT_TRUE(first.waitForStarted());
    // waitForStarted says only that the process exists; this wait gives it time to take the lock
    // before the second one tries.
    QTest::qWait(1500);
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELKORAN_EXE, {});
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill(); // a crash: its lock stays behind
    // Waits until the killed process is gone and reaped, so the third start finds a lock whose
    // owner no longer exists.
    first.waitForFinished();
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(VELKORAN_EXE, {});
    ASSERT_TRUE(third.waitForStarted());
    // False means the wait timed out: 1.5 seconds on, the third copy is still running and the
    // leftover lock has not turned it away.
    EXPECT_FALSE(third.waitForFinished(1500)); // it runs
    third.kill();
    third.waitForFinished();
}

} // namespace
