#include "shell/Program.h"

#include <exception>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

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

} // namespace

int programMain(const QStringList& arguments, const ProgramHooks& hooks)
{
    InstallerToRun.clear();
    SingleInstance instance(QStringLiteral("Local ") + kProgramTitle, hooks.instanceFolder);
    if (!instance.TryAcquire()) {
        instance.NotifyRunning();
        return 0;
    }
    try {
        ProgramFolder = QCoreApplication::applicationDirPath() + "/";
        StartFolder = QDir::currentPath();
        ProgramVersion = fileVersionText();
        CommandLineText = arguments.join(' ');

        // The value displays show numbers, never translated texts.
        ui::translator().IgnoreClass("TspSkinGEdit");

        QApplication::setApplicationName("VELKORAN");
        QApplication::setQuitOnLastWindowClosed(false);

        platform::QtMainLoop loop;
        platform::MainLoop* previousLoop = &platform::mainLoop();
        platform::setMainLoop(&loop);
        {
            registerShellForms();
            TFMain::StartBackgroundThreads = true;
            auto* main = new TFMain;
            instance.OnActivateRequest = [main] { main->BringToFront(); };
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

int runProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return programMain(arguments);
}
