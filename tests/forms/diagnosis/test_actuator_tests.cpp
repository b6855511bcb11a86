// The actuator test form: the commands it sends, byte for byte, the captions it builds
// from the output assignments, the live state and the rail-exchange compensations in
// their checksummed record. What it shows and stores runs in the light world; what
// reaches the devices, against the simulated ones.

#include <array>
#include <functional>
#include <vector>

#include <QStyleOptionSpinBox>
#include <QWheelEvent>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "config/Crc.h"
#include "config/RecordTypes.h"
#include "forms/diagnosis/Utestactuadores.h"

namespace {

using Tests = TFTestActuadores;
using Bytes = std::array<uint8_t, 8>;

template <class World>
class ActuatorTestsWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;
    using BothWorlds<World>::image;

    Tests* openTests()
    {
        Tests* f = nullptr;
        if constexpr (light) {
            f = this->template open<Tests>();
            for (int tick = 0; tick < 3 && !f->LiveShown; ++tick)
                f->Timer1.Fire();
            EXPECT_TRUE(f->Comm != nullptr && f->LiveShown);
        } else {
            this->clickMenu("MTestdeActuadores1");
            f = dynamic_cast<Tests*>(formInstance("FTestActuadores"));
            if (f) {
                EXPECT_TRUE(this->runUntil([f] { return f->Comm != nullptr && f->LiveShown; }));
            }
        }
        if (f) {
            // The form keeps its test settings for the whole run: start from its initial ones.
            for (int k = 0; k < 8; ++k)
                for (ui::CheckBox* b : {f->CB_INJECTOR_A[k], f->CB_INJECTOR_B[k], f->CB_COIL[k]})
                    b->SetChecked(false);
            f->SE_QTY->SetValue(25);
            f->spSkinSpinEdit1->SetValue(1000);
            f->spSkinSpinEdit2->SetValue(5.0);
            f->spSkinSpinEdit2->SetEnabled(true);
            if constexpr (!light)
                this->sim->clearCommands(0);
        }
        return f;
    }
    // The main window talks to the unit too; only the test and exchange commands count.
    static bool fromThisForm(uint8_t code) { return code >= 156 && code <= 159; }
    // The commands station 0 received since the last call, once `n` have arrived.
    std::vector<Bytes> received(size_t n)
    {
        std::vector<Bytes> out;
        auto collect = [&] {
            out.clear();
            for (const auto& c : this->sim->commands(0))
                if (fromThisForm(c[0]))
                    out.push_back(Bytes{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
            return out.size() >= n;
        };
        EXPECT_TRUE(this->runUntil(collect, 2000)) << "expected " << n;
        this->run(100);
        collect();
        this->sim->clearCommands(0);
        return out;
    }
    std::array<uint8_t, 16> recordRow()
    {
        std::array<uint8_t, 16> b{};
        for (int k = 0; k < 16; ++k)
            b[size_t(k)] = image().GetMapCell(2, 12, k);
        return b;
    }
};

using ActuatorTests = ActuatorTestsWorld<FormFixture>;
using ActuatorLogic = ActuatorTestsWorld<LightFixture>;

TEST_F(ActuatorTests, InjectorAndCoilTestsAsTheUnitReceivesThem)
{
    // Four rail-1 injectors on the first run the unit offers for them, so the claim
    // pass keeps them.
    main->Config->RebuildOutputAssignments();
    std::vector<TOutputSequence> runs;
    buildOutputSequences(4, runs, kOutputInjectorsRail1, 0, 23);
    ASSERT_FALSE(runs.empty());
    storeVcnf(19, int16_t((uint16_t(main->Config->GetVcnf(19)) & 0xFF00) | (runs[0].first + 1)));
    storeVcnf(9, int16_t((uint16_t(main->Config->GetVcnf(9)) & 0xFFF0) | 4));
    Tests* f = openTests();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->RailOneInjectorCount, 4);

    f->spSkinButton1->Click();
    EXPECT_TRUE(received(0).empty()) << "no box, no command";

    f->CB_INJECTOR_A[0]->SetChecked(true);
    f->CB_INJECTOR_A[1]->SetChecked(true);
    f->CB_FUELPUMP->SetChecked(true);
    f->spSkinButton1->Click();
    EXPECT_EQ(received(1), (std::vector<Bytes>{{157, 2, 3, 0, 25, 0, 50, 55}}));

    // Rail 2 continues the numbering after rail 1's four injectors.
    f->CB_INJECTOR_B[0]->SetChecked(true);
    f->CB_INJECTOR_B[1]->SetChecked(true);
    EXPECT_FALSE(f->CB_INJECTOR_A[0]->Checked());
    f->CB_FUELPUMP->SetChecked(false);
    f->spSkinSpinEdit1->SetValue(5000);
    f->spSkinSpinEdit2->SetValue(0.5);
    f->spSkinButton1->Click();
    EXPECT_EQ(received(1), (std::vector<Bytes>{{157, 0, 0x30, 0, 25, 0, 5, 11}}));

    // A coil unchecks every injector and takes the injection time away.
    f->spSkinSpinEdit1->SetValue(1000);
    f->spSkinSpinEdit2->SetValue(5.0);
    f->CB_COIL[0]->SetChecked(true);
    f->CB_COIL[2]->SetChecked(true);
    EXPECT_FALSE(f->CB_INJECTOR_B[0]->Checked());
    EXPECT_FALSE(f->spSkinSpinEdit2->Enabled());
    f->CB_IIPOWER->SetChecked(true);
    f->spSkinButton1->Click();
    EXPECT_EQ(received(1), (std::vector<Bytes>{{158, 1, 5, 0, 25, 0, 0, 55}}));
    f->CB_INJECTOR_A[3]->SetChecked(true);
    EXPECT_TRUE(f->spSkinSpinEdit2->Enabled());
    EXPECT_FALSE(f->CB_COIL[0]->Checked());
    screenshot(*f, "actuator_tests");
    f->Close();
}

TEST_F(ActuatorLogic, OffTimeIsOneRevolutionLessTheInjectionNeverNegative)
{
    struct Case {
        int rpm;
        double ms;
        int off;
    };
    for (const Case& c : {Case{1000, 5.0, 55}, Case{5000, 0.5, 11}, Case{1000, 25.0, 35}, Case{5000, 25.0, 0},
                          Case{1100, 5.0, 49}})
        EXPECT_EQ(Tests::OffTime(c.rpm, c.ms), c.off) << c.rpm << " rpm, " << c.ms << " ms";
}

TEST_F(ActuatorTests, OutputTestsAndTheRailExchange)
{
    Tests* f = openTests();
    f->SB_FPUMP->OnClick(f->SB_FPUMP);
    f->SB_VVTE1->OnClick(f->SB_VVTE1);
    f->SB_NITRO->OnClick(f->SB_NITRO);
    EXPECT_EQ(received(3), (std::vector<Bytes>{{159, 2, 0xD0, 0x07, 0, 0, 0, 0},
                                               {159, 0, 0xA0, 0x0F, 1, 0, 0, 0},
                                               {159, 0, 0xA0, 0x0F, 4, 0, 0, 0}}));

    ASSERT_TRUE(runUntil([f] { return f->RG_RAIL_CHANGE->Enabled(); }));
    f->RG_RAIL_CHANGE->SetItemIndex(1);
    EXPECT_EQ(received(1), (std::vector<Bytes>{{156, 1, 0, 0, 0, 0, 0, 0}}));
    // Until the unit reports the exchange, each tick shows "Normal" again, silently.
    EXPECT_TRUE(runUntil([f] { return f->RG_RAIL_CHANGE->ItemIndex() == 0; }));
    run(150);
    EXPECT_TRUE(received(0).empty());

    // A running engine takes the tests away.
    setLive(0, 8, 1);
    EXPECT_TRUE(runUntil([f] { return !f->GBLaunchControl->Enabled(); }));
    EXPECT_FALSE(f->RG_OUTPUTS->Enabled());
    setLive(0, 8, uint16_t(-5));
    EXPECT_TRUE(runUntil([f] { return f->GBLaunchControl->Enabled(); }));
    EXPECT_TRUE(f->RG_OUTPUTS->Enabled());
    setLive(0, 8, 0);
    f->Close();
}

TEST_F(ActuatorLogic, CaptionsFollowTheOutputAssignments)
{
    vvt_config_t intake2{};
    config->GetVvtConfig(1, &intake2);
    intake2.output = 9;
    config->SetVvtConfig(1, &intake2);
    vvt_config_t intake1{};
    config->GetVvtConfig(0, &intake1);
    intake1.output = 0;
    config->SetVvtConfig(0, &intake1);
    Tests* f = openTests();
    EXPECT_FALSE(f->SB_VVTA2->Enabled());
    EXPECT_EQ(f->SB_VVTA2->Caption(), "Salida Control VVT Admisión 2 - (nc)");
    EXPECT_EQ(f->SB_VVTA1->Caption(), "Salida Control VVT Admisión 1 - (nc)");

    // Whatever run the coils use, its first three names head the row and the rest is "nc".
    const int coils = 3;
    storeVcnf(10, coils);
    f->Close();
    f = openTests();
    ASSERT_FALSE(f->CoilSequences.empty());
    const TOutputSequence& run0 = f->CoilSequences.front();
    storeVcnf(20, int16_t((uint16_t(config->GetVcnf(20)) & 0xFF00) | (run0.first + 1)));
    f->Close();
    f = openTests();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(f->CB_COIL[k]->Enabled(), k < coils) << k;
        EXPECT_EQ(f->CB_COIL[k]->Caption(),
                  k < coils ? QString::fromStdString(outputChannels[run0.outputs[k]].shortName) : QString("nc"))
            << k;
    }
    f->Close();
}

TEST_F(ActuatorTests, CompensationsInTheirRecord)
{
    Tests* f = openTests();
    f->SE_firstRailExchangeCompensation->SetValue(12.5);
    f->SE_secondRailExchangeCompensation->SetValue(-0.1);
    lock_datalogger_config_t rec{};
    main->Config->GetLockDataloggerConfig(&rec);
    EXPECT_EQ(rec.railOneAsTwoCompensation, 125);
    EXPECT_EQ(rec.railTwoAsOneCompensation, -1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(2, 12, 2), 125);
    const std::array<uint8_t, 16> row = recordRow();
    EXPECT_EQ(row[15], crc8J1850(row.data(), 15));
    f->Close();

    // A stored value past the edit's range shows at its maximum and stays stored.
    rec.railOneAsTwoCompensation = 1500;
    main->Config->SetLockDataloggerConfig(&rec);
    f = openTests();
    EXPECT_TRUE(runUntil([f] { return f->SE_firstRailExchangeCompensation->Value() == 100.0; }));
    main->Config->GetLockDataloggerConfig(&rec);
    EXPECT_EQ(rec.railOneAsTwoCompensation, 1500);
    f->Close();

    // A record that fails its check counts as zeros.
    storeMapCell(2, 12, 0, 77);
    storeMapCell(2, 12, 15, uint8_t(main->Config->GetMapCell(2, 12, 15) ^ 0x33));
    f = openTests();
    f->SE_secondRailExchangeCompensation->SetValue(2.0);
    const std::array<uint8_t, 16> fresh = recordRow();
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(fresh[size_t(k)], k == 4 ? 20 : 0) << k;
    EXPECT_EQ(fresh[15], crc8J1850(fresh.data(), 15));
    f->Close();
}

} // namespace

namespace {

// A typed compensation reaches the engine unit's record only: the copy of the record in
// the throttle module's map (row 5) stays as it was; an Enter on a box's unchanged text
// stores nothing.
TEST_F(ActuatorTests, TypedCompensationLeavesTheModuleCopy)
{
    lock_datalogger_config_t rec{};
    main->Config->GetLockDataloggerConfig(&rec);
    rec.railOneAsTwoCompensation = 125;
    rec.railTwoAsOneCompensation = -37;
    main->Config->SetLockDataloggerConfig(&rec);
    ASSERT_TRUE(settle());
    std::array<uint8_t, 16> moduleCopy{};
    for (int k = 0; k < 16; ++k)
        moduleCopy[size_t(k)] = imageEtcMap[5 * 16 + k];

    Tests* f = openTests();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(runUntil([f] { return f->SE_secondRailExchangeCompensation->Value() == -3.7; }));
    EXPECT_EQ(f->SE_firstRailExchangeCompensation->Value(), 12.5);

    ASSERT_TRUE(settle());
    ASSERT_TRUE(activate(f));
    for (ui::FloatSpinEdit* e : {f->SE_firstRailExchangeCompensation, f->SE_secondRailExchangeCompensation}) {
        QWidget* text = e->findChild<QLineEdit*>();
        QTest::mouseClick(text, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_FALSE(anyPending());

    typeInto(f->SE_secondRailExchangeCompensation, "4.5");
    main->Config->GetLockDataloggerConfig(&rec);
    EXPECT_EQ(rec.railOneAsTwoCompensation, 125);
    EXPECT_EQ(rec.railTwoAsOneCompensation, 45);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(2, 12, 4), 45);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(imageEtcMap[5 * 16 + k], moduleCopy[size_t(k)]) << k;
    EXPECT_DOUBLE_EQ(f->SE_secondRailExchangeCompensation->Value(), 4.5);
    f->Close();
}

// The form loads its boxes on the next on-line tick after every write: a number typed a
// key at a time reaches the unit only once the typing ends, as typed, never a number on
// its way (7 of 7.3).
TEST_F(ActuatorTests, CompensationTypedSlowlyIsStoredAsTyped)
{
    Tests* f = openTests();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(activate(f));
    // Slot 2 row 12, bytes 2-3, low byte first.
    auto device = [this] { return int16_t(deviceMapCell(2, 12, 2) | deviceMapCell(2, 12, 3) << 8); };
    auto clickElsewhere = [f] { QTest::mouseClick(f->SE_secondRailExchangeCompensation->findChild<QLineEdit*>(), Qt::LeftButton); };
    const struct {
        const char* typed;
        int16_t stored; // 0.1 %
        Qt::Key end;    // Key_unknown: a click into the other box
    } cases[] = {{"12.5", 125, Qt::Key_Tab},
                 {"7.3", 73, Qt::Key_Tab},
                 {"-4.6", -46, Qt::Key_Return},
                 {"3.9", 39, Qt::Key_unknown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int16_t before = device();
        typeSlowly(f->SE_firstRailExchangeCompensation, c.typed, c.end, 150, [&] {
            EXPECT_FALSE(anyPending()) << "stored while typing";
            EXPECT_EQ(device(), before);
        });
        if (c.end == Qt::Key_unknown)
            clickElsewhere();
        ASSERT_TRUE(settle());
        EXPECT_EQ(device(), c.stored);
        EXPECT_EQ(f->SE_firstRailExchangeCompensation->text(), QString::number(c.stored / 10.0, 'f', 1));
    }
    f->Close();
}

// A step is no typing: the arrow keys, PageUp, the wheel and the box's own arrow store
// the value at once, also over a number half typed.
TEST_F(ActuatorTests, CompensationStepsAreStoredAtOnce)
{
    Tests* f = openTests();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(activate(f));
    ui::FloatSpinEdit* box = f->SE_firstRailExchangeCompensation;
    QLineEdit* text = box->findChild<QLineEdit*>();
    auto stored = [this] {
        lock_datalogger_config_t rec{};
        main->Config->GetLockDataloggerConfig(&rec);
        return int(rec.railOneAsTwoCompensation);
    };
    auto wheelUp = [box] {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
    };
    auto upArrow = [box] {
        QStyleOptionSpinBox o;
        o.initFrom(box);
        o.subControls = QStyle::SC_SpinBoxUp;
        o.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect r = box->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxUp, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
    };
    const struct {
        const char* name;
        const char* typed; // before the step, not ended
        std::function<void()> step;
        int stored; // 0.1 %
    } cases[] = {
        {"up key", "", [box] { QTest::keyClick(box, Qt::Key_Up); }, 51},
        {"down key over a number typed", "7", [box] { QTest::keyClick(box, Qt::Key_Down); }, 69},
        {"page up", "", [box] { QTest::keyClick(box, Qt::Key_PageUp); }, 60},
        {"wheel", "", wheelUp, 51},
        {"arrow button", "", upArrow, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(text, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, "5");
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_EQ(stored(), 50);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(stored(), 50);
        c.step();
        EXPECT_EQ(stored(), c.stored);
        ASSERT_TRUE(settle());
        EXPECT_EQ(int16_t(deviceMapCell(2, 12, 2) | deviceMapCell(2, 12, 3) << 8), c.stored);
    }
    f->Close();
}

} // namespace
