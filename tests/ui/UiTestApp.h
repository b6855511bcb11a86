#pragma once
// One QApplication for the whole test executable (offscreen platform), with the common
// screen widths set well apart from the platform's own first screen, so no window
// placed on the first one reaches them.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

inline void ensureUiTestApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(R"({"screens": [
            {"name": "first", "x": 0, "y": 0, "width": 800, "height": 600},
            {"name": "w1280", "x": 4000, "y": 0, "width": 1280, "height": 1024},
            {"name": "w1600", "x": 5400, "y": 0, "width": 1600, "height": 900},
            {"name": "w1920", "x": 7100, "y": 0, "width": 1920, "height": 1080}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    } else {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    new QApplication(argc, argv);
}
