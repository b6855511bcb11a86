#include "shell/Program.h"

#include <cstdio>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>

#include "forms/common/Forms.h"
#include "forms/common/ProgramStrings.h"
#include "platform/qt/QtMainLoop.h"
#include "shell/ShellForms.h"
#include "shell/SingleInstance.h"
#include "shell/Umain.h"
#include "ui/Dialogs.h"
#include "ui/Translation.h"

bool installerAccepted(const QString& installer)
{
    return !installer.isEmpty() && installer != "0" && QFileInfo(installer).isFile();
}

namespace {

void showException(const QString& what)
{
    ui::dialogs().Message(what, QStringLiteral("VELKORAN"), ui::mtError, ui::mbOK);
}

// A session that ends sends SIGTERM: the main window is then closed as its caption's
// button closes it, so pending changes are asked about and the threads end in order.
// The handler may only write; the main loop reads the other end.
int termPipe[2] = {-1, -1};

void onTerm(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(termPipe[1], &c, 1);
}

class CloseOnTerm {
public:
    explicit CloseOnTerm(ui::Form& window)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termPipe) != 0)
            return;
        notifier_ = new QSocketNotifier(termPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [&window] {
            char c;
            [[maybe_unused]] ssize_t n = ::read(termPipe[0], &c, 1);
            window.Close();
        });
        struct sigaction action {};
        action.sa_handler = onTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed_ = ::sigaction(SIGTERM, &action, &previous_) == 0;
    }
    ~CloseOnTerm()
    {
        if (installed_)
            ::sigaction(SIGTERM, &previous_, nullptr);
        delete notifier_;
        for (int& fd : termPipe)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    }
    CloseOnTerm(const CloseOnTerm&) = delete;
    CloseOnTerm& operator=(const CloseOnTerm&) = delete;

private:
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_ {};
    bool installed_ = false;
};

QString installedFilesFolder(const QString& programDir)
{
    return QDir::cleanPath(programDir + "/" VELKORAN_FILES_FROM_BIN);
}

} // namespace

bool programInstalled(const QString& programDir) { return QFileInfo(installedFilesFolder(programDir)).isDir(); }

QString programFilesFolder(const QString& programDir)
{
    if (programInstalled(programDir))
        return installedFilesFolder(programDir) + "/";
    return QDir::cleanPath(programDir) + "/";
}

QIcon programIcon()
{
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList({QStringLiteral("*.png")}))
        icon.addFile(file.filePath());
    return icon;
}

bool runsFromBuildFolder()
{
    return ProgramFolder == QDir::cleanPath(QCoreApplication::applicationDirPath()) + "/";
}

int programMain(const QStringList& arguments, const ProgramHooks& hooks)
{
    InstallerToRun.clear();
    SingleInstance instance(QStringLiteral("Local ") + kProgramTitle, hooks.instanceFolder);
    if (!instance.TryAcquire()) {
        // A file named on the command line (the desktop's "open with") goes to the
        // running copy, which opens it as File > Open does.
        const QString named = TFMain::StripQuotes(arguments.join(' '));
        const QString file = named.isEmpty() ? QString() : QFileInfo(named).absoluteFilePath();
        if (!instance.NotifyRunning(file)) {
            const QString notAnswered = QString::fromUtf8("el programa ya está en marcha y no respondió.");
            showException(file.isEmpty() ? QString::fromUtf8("El ") + notAnswered
                                         : "No se abrió el archivo " + QDir::toNativeSeparators(file) + ": " +
                                               notAnswered);
        }
        return 0;
    }
    if (!instance.ListenError().isEmpty())
        std::fprintf(stderr, "A second start cannot reach this copy: %s\n", qUtf8Printable(instance.ListenError()));
    try {
        ProgramFolder = programFilesFolder(QCoreApplication::applicationDirPath());
        StartFolder = QDir::currentPath();
        ProgramVersion = fileVersionText();
        CommandLineText = arguments.join(' ');

        // The value displays show numbers, never translated texts.
        ui::translator().IgnoreClass("TspSkinGEdit");

        QApplication::setApplicationName("VELKORAN");
        // The desktop finds the window's entry, and with it the name and icon a task bar
        // shows, by this name; the icon is also the window's own.
        QGuiApplication::setDesktopFileName(QStringLiteral(VELKORAN_APP_ID));
        QApplication::setWindowIcon(programIcon());
        QApplication::setQuitOnLastWindowClosed(false);

        platform::QtMainLoop loop;
        platform::MainLoop* previousLoop = &platform::mainLoop();
        platform::setMainLoop(&loop);
        {
            registerShellForms();
            TFMain::StartBackgroundThreads = true;
            auto* main = new TFMain;
            instance.OnActivateRequest = [main] { main->BringToFront(); };
            instance.OnOpenRequest = [main](const QString& file) { main->OpenHandedOverFile(file); };
            CloseOnTerm closeOnTerm(*main);
            createRegisteredForms();
            // The loop ends with the main window.  Not quit(): that first asks every
            // window to close, and one that does not (a form keeps its own rules for
            // closing) would keep the program running.
            QObject::connect(main, &ui::Form::closed, qApp, [] { QCoreApplication::exit(0); });
            main->Show();
            if (hooks.started)
                hooks.started();
            QApplication::exec();
            instance.OnActivateRequest = nullptr;
            instance.OnOpenRequest = nullptr;
            destroyRegisteredForms();
            delete main;
        }
        platform::setMainLoop(previousLoop == &loop ? nullptr : previousLoop);
        instance.Release();

        if (installerAccepted(InstallerToRun)) {
            if (hooks.launch)
                hooks.launch(InstallerToRun);
            else
                QProcess::startDetached(InstallerToRun, {}); // no shell: the path is the program
        }
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QString());
    }
    return 0;
}

namespace {

constexpr const char* kUsageLine = "Usage: velkoran [--help | --version | FILE]\n";

constexpr const char* kHelp =
    "Usage: velkoran [FILE]\n"
    "Calibration and tuning tool for engine control units.\n"
    "\n"
    "  FILE        a settings file (.vkran) to load at start; the whole command\n"
    "              line is taken as one file name\n"
    "  --help      show this text and end\n"
    "  --version   show the program's version and end\n"
    "\n"
    "Environment:\n"
    "  VELKORAN_SIMULATE     set, and neither empty nor 0: speak to simulated devices\n"
    "                        instead of the USB interface\n"
    "  VELKORAN_SIM_DEVICES  which simulated devices start, of ecu,etc,gbx,panel\n"
    "                        (unset: ecu,etc,gbx)\n"
    "  VELKORAN_OFFLINE      set: do not ask the update server for a newer version\n"
    "\n"
    "The manual page velkoran(1) tells more.\n";

// --help and --version answered on `out` (0), another argument starting with "-" refused
// on `err` (2); -1: the arguments are the program's to run with.
int answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-')
            continue;
        if (std::strcmp(a, "--help") == 0) {
            std::fputs(kHelp, out);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::fprintf(out, "velkoran %s\n", qPrintable(fileVersionText()));
            return 0;
        }
        // Not a file name: a mistyped option would otherwise be opened as one.
        std::fprintf(err, "velkoran: unknown option '%s'\n%s", a, kUsageLine);
        return 2;
    }
    return -1;
}

} // namespace

int runProgram(int argc, char** argv)
{
    // Answered before any window or display is needed.
    if (const int answered = answerCommandLine(argc, argv, stdout, stderr); answered >= 0)
        return answered;
    // At rest the windows repaint a few small places many times a second.  Through X's
    // shared memory each such repaint first waits for the server to be done with the last
    // one: a round trip that wakes two threads.  Sent with the request it costs less, and
    // the process at rest takes a fifth less of a core.  A user's own setting stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return programMain(arguments);
}
