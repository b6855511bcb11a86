// Two forms open on one record or one word, as a person leaves them: the first edits
// and stays open, the second edits and is confirmed, then the first is cancelled.  The
// simulated engine unit must end with the second's edit, the first's gone, and a
// record whose check byte holds.

#include <array>
#include <functional>

#include "tests/common/FormFixture.h"
#include "config/Crc.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/engine/Uconfiguracionencedidoavanzada.h"
#include "forms/engine/Uconfiguracionencendidocompensaciones.h"
#include "forms/engine/Uconfiguracioninyeccionavanzada.h"
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"

namespace {

// The advance corrections record: slot 7 rows 4-6, 48 bytes, check byte last.
constexpr int kSlot = 7, kRow = 4, kBytes = 48;
// Its bytes: the 40 °C coolant point, the fixed cranking advance, the recovery rate.
constexpr int kCoolant40 = 4, kCranking = 32, kRate = 33;

class EditsMeet : public FormFixture {
public:
    template <typename F>
    F* open(const char* menu, const char* global)
    {
        clickMenu(menu);
        auto* f = dynamic_cast<F*>(formInstance(global));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
    std::array<uint8_t, kBytes> deviceRecord() const
    {
        std::array<uint8_t, kBytes> b{};
        for (int i = 0; i < kBytes; ++i)
            b[size_t(i)] = deviceMapCell(kSlot, kRow + i / 16, i % 16);
        return b;
    }
    void storeRecord(std::array<uint8_t, kBytes> b)
    {
        b.back() = crc8J1850(b.data(), kBytes - 1);
        for (int i = 0; i < kBytes; ++i)
            storeMapCell(kSlot, kRow + i / 16, i % 16, b[size_t(i)]);
    }
    // A click on a check or radio button's mark, as a person aims it.
    static void click(QAbstractButton* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(7, w->height() / 2));
    }

    // "Compensaciones Adicionales": the 40 °C coolant point typed as 2 °, Enter.
    void coolantPointTo2()
    {
        auto* f = open<TFConfiguracionEncendidoCompensaciones>("Compensaciones1",
                                                                "FConfiguracionEncendidoCompensaciones");
        ASSERT_NE(f, nullptr);
        f->UD_COOLANTTEMPERATURECORRECTION->SetPosition(kCoolant40);
        typeInto(f->SE_COOLANTTEMPERATURECORRECTION, "2");
        ASSERT_EQ(main->Config->GetMapCell(kSlot, kRow, kCoolant40), 10);
        current = f;
    }
    // "Ajustes Avanzados": the recovery rate a step up with the arrow key, 1.50 to 1.60.
    void rateUp()
    {
        auto* f = open<TFConfiguracionEncedidoAvanzada>("AjustesAvanzados1", "FConfiguracionEncedidoAvanzada");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(activate(f));
        QSlider* s = f->SS_advance_return_to_nornal_angle_per_ms;
        QTest::mouseClick(s, Qt::LeftButton, {}, sliderHandleCentre(s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        ASSERT_EQ(main->Config->GetMapCell(kSlot, kRow + 2, 1), 16);
        current = f;
    }
    // "Ajustes para el arranque del motor.": the fixed cranking advance ticked on.
    void crankingAdvanceOn()
    {
        auto* f = open<TFConfiguracionEnArranque>("Arranque2", "FConfiguracionEnArranque");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(activate(f));
        click(f->CB_advance_at_cranking);
        ASSERT_EQ(main->Config->GetMapCell(kSlot, kRow + 2, 0), 0);
        current = f;
    }
    // Inyección > "Avanzados": "Semi" for rail 1, Yes.
    void rail1Semi()
    {
        auto* f = open<TFConfiguracionInyeccionAvanzada>("Avanzados2", "FConfiguracionInyeccionAvanzada");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(activate(f));
        dialogs->answer(ui::mrYes);
        click(f->RG_PULSES_PER_CYLINDER->button(1));
        ASSERT_EQ(uint16_t(main->Config->GetVcnf(9)) >> 8 & 3, 1);
        current = f;
    }
    // "Configuración Inicial": "2" under "Cant. Inyectores Rampa Principal", Yes.
    void twoInjectors()
    {
        main->Named<ui::MenuButton>("MBBasicConfiguration")->Click();
        auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
        run(120);
        ASSERT_TRUE(activate(f));
        dialogs->answer(ui::mrYes);
        click(f->RB_VCNF_INJECTOR_QTY[2]);
        ASSERT_EQ(main->Config->GetVcnf(9) & 0xF, 2);
        current = f;
    }
    forms::ConfigForm* current = nullptr;
};

TEST_F(EditsMeet, CancelKeepsTheOtherFormsConfirmedEditAndTheChecksum)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        void (EditsMeet::*editA)();
        void (EditsMeet::*editB)();
        std::function<void()> check; // on the device, once A is cancelled
    };
    std::array<uint8_t, kBytes> start{};
    start[kCranking] = 129; // no fixed advance
    start[kRate] = 15;      // 1.50 °/ms
    const Case cases[] = {
        {"coolant point, then the recovery rate",
         [&] { storeRecord(start); }, &EditsMeet::coolantPointTo2, &EditsMeet::rateUp,
         [&] {
             const auto b = deviceRecord();
             EXPECT_EQ(b[kCoolant40], 0);
             EXPECT_EQ(b[kRate], 16);
             EXPECT_EQ(b[kBytes - 1], crc8J1850(b.data(), kBytes - 1));
         }},
        {"fixed cranking advance, then a coolant point",
         [&] {
             storeRecord(start);
             storeVcnf(60, 400); // cranking on, so its advance can be
         }, &EditsMeet::crankingAdvanceOn, &EditsMeet::coolantPointTo2,
         [&] {
             const auto b = deviceRecord();
             EXPECT_EQ(b[kCranking], 129);
             EXPECT_EQ(b[kCoolant40], 10);
             EXPECT_EQ(b[kBytes - 1], crc8J1850(b.data(), kBytes - 1));
         }},
        {"fixed cranking advance, then the recovery rate",
         [&] {
             storeRecord(start);
             storeVcnf(60, 400);
         },
         &EditsMeet::crankingAdvanceOn, &EditsMeet::rateUp,
         [&] {
             const auto b = deviceRecord();
             EXPECT_EQ(b[kCranking], 129);
             EXPECT_EQ(b[kRate], 16);
             EXPECT_EQ(b[kBytes - 1], crc8J1850(b.data(), kBytes - 1));
         }},
        {"rail 1 mode, then the rail 1 injector count",
         // Four sequential injectors on no chosen outputs, so no claim clears the count.
         [&] {
             storeRecord(start);
             storeVcnf(9, 0x0004);
         },
         &EditsMeet::rail1Semi, &EditsMeet::twoInjectors,
         [&] {
             EXPECT_EQ(uint16_t(deviceVcnf(9)) >> 8 & 3, 0);
             EXPECT_EQ(deviceVcnf(9) & 0xF, 2);
         }},
    };
    // A left open meets B; or A, opened and cancelled once before, is opened again after
    // B's edit was confirmed, so its Cancel must not return to what it saw the first time.
    for (const bool reopened : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(reopened ? "A opened again after B's OK" : "A left open");
        c.setup();
        // As a download leaves them: every form's Cancel comes back to what was stored.
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Config->TakeSnapshot();
        ASSERT_TRUE(settle());
        (this->*c.editA)();
        forms::ConfigForm* a = current;
        ASSERT_NE(a, nullptr);
        if (reopened) {
            a->SBCancelar->Click();
            ASSERT_TRUE(settle());
        }
        (this->*c.editB)();
        forms::ConfigForm* b = current;
        ASSERT_NE(b, nullptr);
        b->SBAceptar->Click();
        if (reopened) {
            ASSERT_TRUE(settle());
            (this->*c.editA)();
            ASSERT_EQ(current, a);
        }
        a->SBCancelar->Click();
        ASSERT_TRUE(settle());
        c.check();
        // What every form reads after a reconnection: the record as stored.
        advance_corrections_config_t r{};
        main->Config->GetAdvanceCorrections(&r);
        EXPECT_EQ(uint8_t(r.advance_return_to_nornal_angle_per_ms), deviceRecord()[kRate]);
    }
}

} // namespace
