// A key set through the lock form: the simulated units hold it from their next
// connection, and the program asks for it.

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "DemoFixture.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/common/Uconfigkeyinput.h"
#include "forms/strategies/Uconfiguracionbloqueo.h"

namespace {

// Everything the program writes to standard error and through Qt's messages meanwhile.
class LogCapture {
public:
    LogCapture()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        std::FILE* f = std::fopen(path_.c_str(), "w+");
        dup2(fileno(f), 2);
        std::fclose(f);
        lines() .clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            lines().push_back(m.toStdString());
        });
    }
    ~LogCapture() { stop(); }
    std::string stop()
    {
        if (saved_ >= 0) {
            qInstallMessageHandler(previous_);
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
            std::ifstream in(path_);
            text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            for (const std::string& l : lines())
                text_ += l + "\n";
            std::remove(path_.c_str());
        }
        return text_;
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    std::string path_ = ::testing::TempDir() + "lock_e2e_stderr.txt";
    int saved_ = -1;
    QtMessageHandler previous_ = nullptr;
    std::string text_;
};

class LockE2e : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        // Keys entered by an earlier run of this test are remembered for the process.
        main->Sessions()->ForgetKeys();
        TFConfigKeyInput* dlg = FConfigKeyInput;
        ASSERT_NE(dlg, nullptr);
        // Each prompt is answered by typing the next key and pressing Enter.
        dlg->OnShow = [this, dlg](QObject*) {
            ++prompts;
            wrongKeyToldAtPrompt.push_back(wrongKeyTold());
            const QString key = keys.empty() ? QString() : keys.front();
            if (!keys.empty())
                keys.pop_front();
            QTimer::singleShot(0, dlg, [dlg, key] {
                if (key.isEmpty()) {
                    dlg->SBCancelar->Click();
                    return;
                }
                dlg->Edit1->setFocus();
                QTest::keyClicks(dlg->Edit1, key);
                QTest::keyClick(dlg->Edit1, Qt::Key_Return);
            });
        };
    }
    void TearDown() override
    {
        FConfigKeyInput->OnShow = nullptr;
        main->Sessions()->ForgetKeys();
        DemoFixture::TearDown();
    }

    bool unitsOnLine(int ms = 30000)
    {
        return runUntil(
            [this] { return main->Sessions()->StationLinkState(0) == 2 && main->Sessions()->StationLinkState(2) == 2 && !main->Handshaking; },
            ms);
    }
    // An engine-unit edit as a form makes it; true when the unit took it.
    bool editReaches(int16_t value)
    {
        main->Config->SetVcnf(5, value);
        return runUntil([&] { return deviceVcnf(5) == value; }, 4000);
    }
    bool codeSent(int station, uint16_t key)
    {
        for (const StationCommand& c : sim->commands(station))
            if (c[0] == NFH_ACCESS_CODE && c[1] == (key >> 8) && c[2] == (key & 0xFF))
                return true;
        return false;
    }

    // Times the user was told that a key was wrong.
    int wrongKeyTold() const
    {
        return int(std::count_if(dialogs->shown.begin(), dialogs->shown.end(), [](const auto& m) {
            return m.text == "La contraseña ingresada es incorrecta" && m.caption == "Error de Ingreso";
        }));
    }

    // The units without a key again for the tests after this one.
    void removeKey(TFConfiguracionBloqueo* form, const QString& key)
    {
        keys = {key};
        clickMenu("MSecurity");
        mainTicks(2);
        form->CB_settingsKeyMode->SetItemIndex(0);
        EXPECT_FALSE(main->Config->HasSettingsKey());
        QTest::mouseClick(form->SBAceptar, Qt::LeftButton);
        ASSERT_TRUE(settle());
    }

    std::deque<QString> keys;
    int prompts = 0;
    std::vector<int> wrongKeyToldAtPrompt; // wrongKeyTold() as each prompt came up
};

TEST_F(LockE2e, AKeySetThroughTheLockFormLocksTheUnitsAtTheirNextConnectionAndOnlyItOpensThem)
{
    const QString key = "4711", wrong = "1357";
    LogCapture log;

    // The lock form: write protection, the new key and its confirmation.
    auto* form = dynamic_cast<TFConfiguracionBloqueo*>(formInstance("FConfiguracionBloqueo"));
    ASSERT_NE(form, nullptr);
    clickMenu("MSecurity");
    ASSERT_TRUE(form->isVisible());
    mainTicks(2);
    keys = {key, key};
    form->CB_settingsKeyMode->SetItemIndex(1);
    EXPECT_EQ(prompts, 2);
    ASSERT_TRUE(main->Config->HasSettingsKey());
    ASSERT_TRUE(settle()) << "the lock record reaches both units";
    QTest::mouseClick(form->SBAceptar, Qt::LeftButton);
    // Until their next connection the units stay open.
    EXPECT_FALSE(sim->locked(0));
    EXPECT_FALSE(sim->locked(2));
    EXPECT_FALSE(main->Named("MIngresodeClavedeDesbloqueo")->Enabled());
    const int16_t start = deviceVcnf(5);
    ASSERT_TRUE(editReaches(int16_t(start + 1)));

    // The interface's cable pulled and plugged again through the simulation's menu.
    clickMenu("MSIM_Interface");
    ASSERT_TRUE(runUntil([this] { return main->Sessions()->StationLinkState(0) != 2; }, 10000));
    clickMenu("MSIM_Interface");
    ASSERT_TRUE(unitsOnLine());
    EXPECT_TRUE(sim->locked(0));
    EXPECT_TRUE(sim->locked(2));
    EXPECT_TRUE(runUntil([this] { return main->Named("MIngresodeClavedeDesbloqueo")->Enabled(); }, 3000))
        << "the key entry is offered";

    // An edit is refused and the program asks for each unit's key; a wrong key opens
    // nothing, and the user is told so for each unit before the next one is asked for.
    prompts = 0;
    wrongKeyToldAtPrompt.clear();
    dialogs->shown.clear();
    keys = {wrong, wrong};
    EXPECT_FALSE(editReaches(int16_t(start + 2)));
    ASSERT_TRUE(runUntil([&] { return codeSent(0, wrong.toUShort()); }, 5000));
    ASSERT_TRUE(runUntil([&] { return prompts == 2 && codeSent(2, wrong.toUShort()); }, 5000));
    run(500);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(wrongKeyToldAtPrompt, (std::vector<int>{0, 1})) << "told before the throttle module's prompt";
    EXPECT_EQ(wrongKeyTold(), 2);
    EXPECT_TRUE(sim->locked(0));
    EXPECT_TRUE(sim->locked(2));
    EXPECT_EQ(deviceVcnf(5), start + 1);

    // The menu's key entry tells it too.
    dialogs->shown.clear();
    keys = {wrong};
    clickMenu("MIngresodeClavedeDesbloqueo");
    EXPECT_EQ(wrongKeyTold(), 1);
    EXPECT_TRUE(sim->locked(0));

    // Asked again on the next refused edit, the right key opens both units.
    prompts = 0;
    dialogs->shown.clear();
    keys = {key};
    EXPECT_FALSE(editReaches(int16_t(start + 3)));
    ASSERT_TRUE(runUntil([&] { return !sim->locked(0) && !sim->locked(2); }, 6000));
    EXPECT_EQ(prompts, 1) << "the throttle module takes the engine unit's key";
    EXPECT_EQ(wrongKeyTold(), 0);
    EXPECT_TRUE(runUntil([this] { return !main->Named("MIngresodeClavedeDesbloqueo")->Enabled(); }, 3000));
    EXPECT_TRUE(editReaches(int16_t(start + 4)));

    const std::string logged = log.stop();
    EXPECT_EQ(logged.find(key.toStdString()), std::string::npos) << logged;
    EXPECT_EQ(logged.find(wrong.toStdString()), std::string::npos) << logged;

    removeKey(form, key);
}

// Once the key opened the write-locked units, what a form then sends is confirmed by the
// engine unit: pulling its cable afterwards reads it again with no recovery box.
TEST_F(LockE2e, AnEditTheOpenedUnitTookNeedsNoRecoveryFileWhenItsCableIsPulled)
{
    const QString key = "1234";
    auto* form = dynamic_cast<TFConfiguracionBloqueo*>(formInstance("FConfiguracionBloqueo"));
    ASSERT_NE(form, nullptr);
    clickMenu("MSecurity");
    mainTicks(2);
    keys = {key, key};
    form->CB_settingsKeyMode->SetItemIndex(1);
    ASSERT_TRUE(settle()) << "the lock record reaches both units";
    QTest::mouseClick(form->SBAceptar, Qt::LeftButton);
    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(plugStation(0));
    ASSERT_TRUE(sim->locked(0));

    // A refused edit asks for the key, which opens the units.
    keys = {key};
    const int16_t start = deviceVcnf(5);
    EXPECT_FALSE(editReaches(int16_t(start + 1)));
    ASSERT_TRUE(runUntil([&] { return !sim->locked(0) && !sim->locked(2); }, 6000));

    main->Named<ui::MenuButton>("MBBasicConfiguration")->Click();
    auto* basic = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
    ASSERT_NE(basic, nullptr);
    ASSERT_TRUE(activate(basic));
    typeIntoActive(basic->SS_VCNF_ENGINE_DISPLACEMENT, "2123");
    QTest::mouseClick(basic->SBAceptar, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return deviceVcnf(5) == 2123; }, 4000));
    ASSERT_TRUE(settle());
    mainTicks(20);

    dialogs->shown.clear();
    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(plugStation(0));
    ASSERT_TRUE(settle());
    for (const auto& m : dialogs->shown)
        EXPECT_FALSE(m.text.startsWith(QString::fromUtf8("La configuración tenía cambios no guardados")))
            << m.text.toStdString();
    EXPECT_EQ(imageVcnf[5], 2123);

    ASSERT_TRUE(runUntil([&] { return !sim->locked(0) && !sim->locked(2); }, 6000)) << "the remembered key opens them";
    removeKey(form, key);
}

} // namespace
