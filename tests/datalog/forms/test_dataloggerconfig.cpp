// The datalogger's start and stop conditions in the lock record, byte-exact on both
// copies and on the simulated devices. What it shows and stores runs in the light world;
// what reaches the devices, against the simulated ones.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "../../common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "../../common/ModalWatch.h"
#include "config/Crc.h"
#include "config/NamedFields.h"
#include "config/RecordTypes.h"
#include "datalog/forms/Uconfiguraciondatalogger.h"
#include "forms/common/Uconfigkeyinput.h"

template <class World>
class DataloggerConfigurationWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;

    void SetUp() override
    {
        World::SetUp();
        if (this->HasFatalFailure())
            return;
        f = showForm();
        ASSERT_NE(f, nullptr);
    }
    void TearDown() override
    {
        if (f)
            f->Close();
        // A key a prompt took is kept for the run: the next lock would not ask.
        if constexpr (!light)
            this->main->Sessions()->ForgetKeys();
        World::TearDown();
    }

    // Both copies, on the devices and in the image, as a download leaves them.
    void storeRecord(const std::array<uint8_t, 16>& bytes)
    {
        for (int k = 0; k < 16; ++k) {
            this->storeMapCell(2, 12, k, bytes[size_t(k)]);
            this->storeEtcMapCell(5, k, bytes[size_t(k)]);
        }
    }
    static std::array<uint8_t, 16> valid(std::array<uint8_t, 16> b)
    {
        b[15] = crc8J1850(b.data(), 15);
        return b;
    }
    std::array<uint8_t, 16> engineCopy() const
    {
        std::array<uint8_t, 16> b{};
        for (int k = 0; k < 16; ++k)
            b[size_t(k)] = this->deviceMapCell(2, 12, k);
        return b;
    }
    std::array<uint8_t, 16> throttleCopy() const
    {
        std::array<uint8_t, 16> b{};
        for (int k = 0; k < 16; ++k)
            b[size_t(k)] = this->deviceEtcMapCell(5, k);
        return b;
    }
    void reopen()
    {
        f->Close();
        f = showForm();
    }
    TFDataloggerConfiguration* showForm()
    {
        if constexpr (light)
            return this->template open<TFDataloggerConfiguration>();
        else
            return this->template open<TFDataloggerConfiguration>("FDataloggerConfiguration");
    }

    TFDataloggerConfiguration* f = nullptr;
};

using DataloggerConfiguration = DataloggerConfigurationWorld<FormFixture>;
using DataloggerConfigurationLogic = DataloggerConfigurationWorld<LightFixture>;

TEST_F(DataloggerConfigurationLogic, RecordOfZerosShowsTheLaunchButtonOnly)
{
    storeRecord({}); // a failed checksum reads as zeros
    reopen();
    EXPECT_TRUE(f->CB_dataloggerDisableStartInLaunchMode->Checked());
    EXPECT_FALSE(f->CB_dataloggerStartAlwaysOverRpmLimitLow->Checked());
    EXPECT_FALSE(f->CB_dataloggerLogUntilUnderRpmLimitLow->Checked());
    EXPECT_FALSE(f->SE_dataloggerRpmLimitLow->isEnabled());
    EXPECT_EQ(f->SE_dataloggerRpmLimitLow->Value(), 0);
    screenshot(*f, "datalogger_configuration");
}

TEST_F(DataloggerConfiguration, EditsReachBothCopiesByteExact)
{
    // Bits 3-7 of byte 1 and bytes 2-14 belong to others and stay.
    const auto start = valid({20, 0xF8 | 0x2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0});
    storeRecord(start);
    reopen();
    EXPECT_TRUE(f->CB_dataloggerStartAlwaysOverRpmLimitLow->Checked());
    EXPECT_TRUE(f->SE_dataloggerRpmLimitLow->isEnabled());
    EXPECT_EQ(f->SE_dataloggerRpmLimitLow->Value(), 2000);

    struct Step {
        const char* what;
        std::function<void()> act;
        uint8_t byte0, byte1;
        bool spinEnabled;
    };
    const Step steps[] = {
        {"550 stores 5", [&] { f->SE_dataloggerRpmLimitLow->SetValue(550); }, 5, 0xFA, true},
        {"6000 stores 60", [&] { f->SE_dataloggerRpmLimitLow->SetValue(6000); }, 60, 0xFA, true},
        {"launch box off sets bit 0", [&] { f->CB_dataloggerDisableStartInLaunchMode->SetChecked(false); }, 60, 0xFB,
         true},
        {"stop below the limit", [&] { f->CB_dataloggerLogUntilUnderRpmLimitLow->SetChecked(true); }, 60, 0xFF, true},
        {"start above the limit off", [&] { f->CB_dataloggerStartAlwaysOverRpmLimitLow->SetChecked(false); }, 60, 0xFD,
         true},
        {"both speed boxes off", [&] { f->CB_dataloggerLogUntilUnderRpmLimitLow->SetChecked(false); }, 60, 0xF9,
         false},
        {"launch box on clears bit 0", [&] { f->CB_dataloggerDisableStartInLaunchMode->SetChecked(true); }, 60, 0xF8,
         false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(settle());
        std::array<uint8_t, 16> want = start;
        want[0] = s.byte0;
        want[1] = s.byte1;
        want = valid(want);
        EXPECT_EQ(engineCopy(), want);
        EXPECT_EQ(throttleCopy(), want);
        EXPECT_EQ(f->SE_dataloggerRpmLimitLow->isEnabled(), s.spinEnabled);
    }
}

TEST_F(DataloggerConfiguration, TypedLimitStaysUntilTheNextLoad)
{
    storeRecord(valid({5, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    reopen();
    ASSERT_TRUE(activate(f));
    // Digits still being typed are stored only once the typing ends, and stay as typed.
    QLineEdit* line = f->SE_dataloggerRpmLimitLow->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "550");
    EXPECT_EQ(line->text(), "550");
    EXPECT_EQ(fields::DataloggerRpmLimit.Get(*f->Config), 5);
    // A refresh while the form is active is taken and dropped.
    storeVcnf(0, deviceVcnf(0)); // flags every edit context for refresh
    mainTicks(3);
    EXPECT_EQ(line->text(), "550");
    // Nor does a load of the form's own while the box is typed in.
    f->LoadControls();
    EXPECT_EQ(line->text(), "550");
    EXPECT_EQ(fields::DataloggerRpmLimit.Get(*f->Config), 5);
    // A finished entry shows what was stored.
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "3450");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(f->SE_dataloggerRpmLimitLow->Value(), 3400);
    EXPECT_EQ(fields::DataloggerRpmLimit.Get(*f->Config), 34);
}

TEST_F(DataloggerConfiguration, ActivationOnLineLoadsOnce)
{
    storeRecord(valid({10, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    reopen();
    ASSERT_EQ(f->SE_dataloggerRpmLimitLow->Value(), 1000);
    // The user's typing is not overwritten by the on-line ticks that follow.
    {
        forms::LoadingScope loading(*f);
        f->SE_dataloggerRpmLimitLow->SetValue(3000);
    }
    run(300);
    EXPECT_EQ(f->SE_dataloggerRpmLimitLow->Value(), 3000);
    // A handshake ends the on-line period; the next one reloads once.
    main->Handshaking = 1;
    run(120);
    main->Handshaking = 0;
    EXPECT_TRUE(runUntil([&] { return f->SE_dataloggerRpmLimitLow->Value() == 1000; }, 1000));
}

TEST_F(DataloggerConfiguration, LockedEngineUnitWritesNothing)
{
    TFConfigKeyInput* dlg = FConfigKeyInput;
    ASSERT_NE(dlg, nullptr);
    dlg->OnShow = [dlg](QObject*) { QTimer::singleShot(0, dlg, [dlg] { dlg->SBCancelar->Click(); }); };
    const auto start = valid({20, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    storeRecord(start);
    reopen();
    sim->lock(0, 1234, 0);
    ASSERT_TRUE(runUntil([] { return !editAllowedStation0; }, 5000));
    f->CB_dataloggerLogUntilUnderRpmLimitLow->SetChecked(true);
    f->SE_dataloggerRpmLimitLow->SetValue(4000);
    lock_datalogger_config_t r{};
    EXPECT_TRUE(f->Config->GetLockDataloggerConfig(&r));
    EXPECT_EQ(r.dataloggerRpmLimitLow, 20);
    EXPECT_FALSE(r.dataloggerLogUntilUnderRpmLimitLow);
    EXPECT_EQ(engineCopy(), start);
    sim->unlock(0);
    EXPECT_TRUE(runUntil([] { return editAllowedStation0; }, 5000));
    dlg->OnShow = nullptr;
}

// A locked unit asks for its key when the user edits here: the prompt belongs to this
// form, so it stacks above it, and it takes the keys.
TEST_F(DataloggerConfiguration, KeyPromptOfALockedUnitBelongsToTheForm)
{
    // "Bloqueo de Escritura" with key 1234 (0x04D2) in the record, and on the unit.
    storeRecord(valid({20, 0, 0, 0, 0, 0, 0xD2, 0x04, 1 << 2, 0, 0, 0, 0, 0, 0, 0}));
    reopen();
    sim->lock(0, 1234, 0);
    ASSERT_TRUE(runUntil([] { return !editAllowedStation0; }, 5000));
    ModalWatch watch([](QWidget* box) {
        if (box == FConfigKeyInput)
            QTest::mouseClick(FConfigKeyInput->SBCancelar, Qt::LeftButton);
    });
    ASSERT_TRUE(activate(f));
    QTest::mouseClick(f->CB_dataloggerLogUntilUnderRpmLimitLow, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !watch.seen.empty() && !FConfigKeyInput->isVisible(); }, 5000));
    const ModalWatch::Seen& prompt = watch.seen.front();
    EXPECT_EQ(prompt.caption, "Ingreso de Clave");
    EXPECT_EQ(prompt.parent, f);
    EXPECT_EQ(prompt.transientFor, f->windowHandle());
    EXPECT_TRUE(prompt.active);
    EXPECT_NE(FConfigKeyInput->parentWidget(), f) << "owned for that showing only";
    sim->unlock(0);
    EXPECT_TRUE(runUntil([] { return editAllowedStation0; }, 5000));
}

// The prompt shown again after a Cancel, once the cable was pulled and put back, takes
// the key a person types to whatever holds the focus, and Enter; the key opens the unit.
TEST_F(DataloggerConfiguration, KeyPromptShownAgainTakesTheTypedKey)
{
    storeRecord(valid({20, 0, 0, 0, 0, 0, 0xD2, 0x04, 1 << 2, 0, 0, 0, 0, 0, 0, 0}));
    reopen();
    sim->lock(0, 1234, 0);
    // A prompt the reconnection itself raises is cancelled; the ticks' prompts are counted.
    bool ticking = false;
    std::vector<QWidget*> focused;
    ModalWatch watch([&ticking, &focused](QWidget* box) {
        if (box != FConfigKeyInput)
            return;
        if (!ticking) {
            QTest::mouseClick(FConfigKeyInput->SBCancelar, Qt::LeftButton);
            return;
        }
        focused.push_back(QApplication::focusWidget());
        if (focused.size() == 1) {
            QTest::mouseClick(FConfigKeyInput->SBCancelar, Qt::LeftButton);
            return;
        }
        typeToFocusAndEnter(box, "1234");
        // Should the keys have gone nowhere, the prompt goes a moment later.
        QTimer::singleShot(1000, FConfigKeyInput, [] {
            if (FConfigKeyInput->isVisible())
                FConfigKeyInput->SBCancelar->Click();
        });
    });
    ASSERT_TRUE(runUntil([] { return !editAllowedStation0; }, 5000));
    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(plugStation(0));
    ASSERT_TRUE(runUntil([] { return !editAllowedStation0 && !FConfigKeyInput->isVisible(); }, 5000));
    reopen();
    ticking = true;
    const auto before = engineCopy();
    for (int showing = 1; showing <= 2; ++showing) {
        ASSERT_TRUE(activate(f));
        QTest::mouseClick(f->CB_dataloggerLogUntilUnderRpmLimitLow, Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return int(focused.size()) == showing && !FConfigKeyInput->isVisible(); }, 5000))
            << "showing " << showing;
        EXPECT_EQ(focused.back(), FConfigKeyInput->Edit1) << "showing " << showing;
        if (showing == 1) {
            run(300);
            EXPECT_TRUE(sim->locked(0)) << "cancelled";
            EXPECT_EQ(engineCopy(), before) << "nothing stored";
        }
    }
    EXPECT_TRUE(runUntil([this] { return !sim->locked(0) && editAllowedStation0; }, 5000))
        << "the second prompt's key opened the unit";
    EXPECT_EQ(watch.seen.back().caption, "Ingreso de Clave");
}

TEST_F(DataloggerConfiguration, OpensFromItsMenuItem)
{
    f->Close();
    clickMenu("ConfiguracindelDatalogger1");
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->Timer1.Enabled());
}
