#include "shell/Program.h"

#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtMainLoop.h"

int runProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("VELKORAN");
    platform::QtMainLoop loop;
    platform::setMainLoop(&loop);

    QMainWindow window;
    window.setWindowTitle("Herramienta de Calibración - Velkoran Tunning Tool");
    window.resize(1024, 700);
    window.show();
    int rc = app.exec();
    platform::setMainLoop(nullptr);
    return rc;
}
