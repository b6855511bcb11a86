#pragma once
// One QApplication for the whole test executable (offscreen platform).

#include <QApplication>

inline void ensureUiTestApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}
