#pragma once
// The whole main window against a simulator of its own: the real link thread, the real
// timers on a test main loop whose waits also sleep for real, scripted message boxes
// and file dialogs, and a settings store and data folder of the test's own.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/Forms.h"
#include "forms/common/ProgramStrings.h"
#include "forms/common/Uconfigkeyinput.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "session/Connection.h"
#include "shell/ShellForms.h"
#include "shell/Umain.h"
#include "shell/UmainSimulation.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

inline void ensureE2eApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

// Stand-ins for the forms the menus show: plain forms under the globals' names.
inline const std::vector<QString>& standInForms()
{
    static const std::vector<QString> names = {
        "FConfiguracion", "FDiagnosis", "FMapeo", "FMapeoCurva", "FMapeoAFR", "FMapeoCurvaAFR",
        "FMapeoVE", "FMapeoVE2", "FMapeoCurvaVEDual", "FMapeoAVE", "FMapeoAVE2",
    };
    return names;
}

inline void registerTestForms()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerShellForms();
    for (const QString& name : standInForms())
        registerFormFactory(name, [name] { return new ui::Form(name); }, [] {});
}

class E2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureE2eApp();
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        ProgramFolder = dir.filePath("program") + "/";
        StartFolder = dir.filePath("start");
        ProgramVersion = "1.4.47.0";
        CommandLineText.clear();
        configurationResetForTests();
        platform::setMainLoop(&loop);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        sim = std::make_shared<sim::Simulator>();
        seedSimulatedDevices(*sim);
        auto s = sim;
        TFMain::LinkFactory = [s] {
            return std::make_unique<TQxComm>(false,
                                             std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(s), nullptr));
        };
        registerTestForms();
    }

    void TearDown() override
    {
        if (recorder)
            loop.stopTimer(recorder);
        recorder = 0;
        statuses.clear();
        onEachMs = nullptr;
        main.reset();
        destroyRegisteredForms();
        TFMain::LinkFactory = nullptr;
        dialogs.reset();
        platform::setMainLoop(nullptr);
        configurationResetForTests();
    }

    // Creates the main window (and after it the other forms, as the program does) and
    // starts recording every status text it shows.
    void start()
    {
        // Started first, so it looks before Timer1 when both are due.
        recorder = loop.startTimer(1, [this] {
            if (!main)
                return;
            const QString text = main->Named<ui::Label>("StatusComm")->Caption();
            if (statuses.empty() || statuses.back() != text)
                statuses.push_back(text);
            if (onEachMs)
                onEachMs();
        });
        main = std::make_unique<TFMain>();
        createRegisteredForms();
    }

    bool runUntil(const std::function<bool()>& done, int ms = 20000) { return loop.waitWhilePumping(done, ms); }
    // By the clock, so time spent in waits nested inside a tick counts too.
    void run(int ms) { loop.waitWhilePumping([] { return false; }, ms); }
    bool ecuOnLine(int ms = 20000)
    {
        return runUntil([this] { return main->Sessions()->StationLinkState(0) == 2; }, ms);
    }
    bool etcOnLine(int ms = 20000)
    {
        return runUntil([this] { return main->Sessions()->StationLinkState(2) == 2; }, ms);
    }
    QString status() const { return main->Named<ui::Label>("StatusComm")->Caption(); }

    bool sawStatus(const QString& text) const
    {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    int timesShown(const QString& text) const
    {
        int n = 0;
        for (const QString& s : statuses)
            n += s == text;
        return n;
    }
    bool sawStatusStarting(const QString& prefix) const
    {
        for (const QString& s : statuses)
            if (s.startsWith(prefix))
                return true;
        return false;
    }
    // Message boxes shown with this caption.
    int boxes(const QString& caption) const
    {
        int n = 0;
        for (const auto& b : dialogs->shown)
            n += b.caption == caption;
        return n;
    }
    const ui::ScriptedDialogs::Shown* box(const QString& caption) const
    {
        for (const auto& b : dialogs->shown)
            if (b.caption == caption)
                return &b;
        return nullptr;
    }

    std::vector<StationCommand> commandsWithCode(int station, uint8_t code) const
    {
        std::vector<StationCommand> out;
        for (const auto& c : sim->commands(station))
            if (c[0] == code)
                out.push_back(c);
        return out;
    }

    static bool anyPending(const int32_t* flags, int n)
    {
        for (int i = 0; i < n; ++i)
            if (flags[i])
                return true;
        return false;
    }
    static bool ecuPending() { return anyPending(pendingVcnf, kBank1Words) || anyPending(pendingVcnf2, kBank2Words); }
    static bool etcPending() { return anyPending(pendingEcnf, kBank1Words) || anyPending(pendingEcnf2, kBank2Words); }

    // Types `key` into the key dialog and presses OK as soon as it is shown (an empty
    // key cancels instead).
    void answerKeyDialog(const QString& key)
    {
        ASSERT_NE(FConfigKeyInput, nullptr);
        TFConfigKeyInput* dlg = FConfigKeyInput;
        dlg->OnShow = [dlg, key](QObject*) {
            QTimer::singleShot(0, dlg, [dlg, key] {
                if (key.isEmpty()) {
                    dlg->SBCancelar->Click();
                } else {
                    dlg->Edit1->SetText(key);
                    dlg->SBAceptar->Click();
                }
            });
        };
    }

    QTemporaryDir dir;
    platform::ManualLoop loop{true};
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<TFMain> main;
    platform::MainLoop::TimerId recorder = 0;
    std::vector<QString> statuses;
    std::function<void()> onEachMs;
};
