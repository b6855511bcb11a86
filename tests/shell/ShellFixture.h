/*
 * Points process-wide state at members of the fixture before each test and lets go of it
 * afterwards. SetUp needs the application first, then sends QSettings and the program folder
 * globals into the temporary directory, clears leftovers of the previous test and installs the
 * manual loop. TearDown withdraws that loop while the member behind it still exists. A derived
 * fixture that overrides SetUp or TearDown must call these, or state leaks from one test into the
 * next.
 */
#pragma once
// A fresh world for each shell test: its own settings store and program folders, a
// fresh configuration image, a deterministic main loop and scripted dialogs.

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "config/Image.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/ProgramStrings.h"
#include "platform/MainLoop.h"
#include "ui/Dialogs.h"
#include "ui/Translation.h"

inline void ensureShellTestApp()
{
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv for its whole life, hence the statics. The
    // object is left alive on purpose, to serve later tests in the process.
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureShellTestApp();
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        ProgramFolder = dir.filePath("program") + "/";
        StartFolder = dir.filePath("start");
        ProgramVersion = "1.4.47.0";
        CommandLineText.clear();
        InstallerToRun.clear();
        configurationResetForTests();
        ui::translator().UseLanguage(QString());
        platform::setMainLoop(&loop);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
    }
    void TearDown() override
    {
        dialogs.reset();
        platform::setMainLoop(nullptr);
        configurationResetForTests();
    }

    // The preferences group as the store holds it.
    std::unique_ptr<QSettings> store()
    {
        auto s = std::make_unique<QSettings>(TOpcionesAvanzadas::organisationName(),
                                             TOpcionesAvanzadas::applicationName());
        s->beginGroup(TOpcionesAvanzadas::groupName());
        return s;
    }

    QTemporaryDir dir;
    platform::ManualLoop loop;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
};
