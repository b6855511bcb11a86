// What a box shows is what the unit holds: a number typed into a box whose field stores
// it in coarser steps shows, once Enter applies it, as the next load would show it; and
// a box greyed out because its setting is off still shows the stored value.
#include <functional>

#include <QTest>

#include "tests/common/FormFixture.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/engine/Uconfiguracionadicional.h"
#include "forms/strategies/Uconfiguracionboostcontrol.h"
#include "forms/strategies/Uconfiguracioncontrolesnitro.h"

namespace {

class StoredValueShown : public FormFixture {
protected:
    int filterByte(int offset) const { return sim->map(0, 5)[size_t(5 * 16 + offset)]; }
    int highByte(int16_t word) const { return uint16_t(word) >> 8; }
    int lowByte(int16_t word) const { return uint16_t(word) & 0xFF; }
    // The boost record, slot 2 row 11.
    static constexpr int kBurnoutDuty = 8, kWastegatePressure = 9;
    int boostByte(int offset) const { return deviceMapCell(2, 11, offset); }
    // Boost control on the first output it is offered, in control type `type`.
    void boostOn(int type)
    {
        auto* f = dynamic_cast<TFConfiguracionBoostControl*>(formInstance("FConfiguracionBoostControl"));
        ASSERT_NE(f, nullptr);
        f->FillOutputChoices();
        ASSERT_FALSE(f->pressureOutputChoices.empty());
        storeVcnf2(40, int16_t(100 | (f->pressureOutputChoices[0].first + 1) << 10));
        storeVcnf2(41, int16_t(type));
    }
};

struct Case {
    const char* global;
    const char* box;
    const char* typed;
    double shown;
    std::function<int()> stored; // what the device holds
    int wantStored;
    std::function<void()> before = nullptr; // the setting the box needs, stored first
};

TEST_F(StoredValueShown, ABoxShowsTheRoundedValueItStoredOnceEntered)
{
    // The cut-off on (2000 - 5000 RPM), so its boxes take typing.
    storeVcnf(59, 12820);
    storeVcnf(77, 542);
    // A PID term, so the closed loop's limits take typing.
    storeVcnf(53, 200);
    auto openLoop = [this] { boostOn(0); };
    auto closedLoop = [this] { boostOn(2); };
    const Case cases[] = {
        {"FConfiguracionInyeccionCutoff", "Limite Superior [RPM]", "6250", 6200,
         [this] { return highByte(deviceVcnf(59)); }, 62},
        {"FConfiguracionInyeccionCutoff", "Limite Inferior [RPM]", "2050", 2000,
         [this] { return lowByte(deviceVcnf(59)); }, 20},
        {"FConfiguracionAvanzadaFiltros", "Filtrado señal de TPS [ms]", "11", 10, [this] { return filterByte(1); }, 5},
        {"FConfiguracionAvanzadaFiltros", "Filtrado señal de Temperatura de Aire  [ms]", "23", 20,
         [this] { return filterByte(2); }, 4},
        {"FConfiguracionAvanzadaFiltros", "Filtrado señal de Sonda Lambda  [ms]", "13", 12,
         [this] { return filterByte(4); }, 6},
        {"FConfiguracionAFR", "SE_VCNF_AFRLOOP_LIMITS_LO_RPM", "2550", 2500,
         [this] { return highByte(deviceVcnf(39)); }, 25},
        {"FConfiguracionAFR", "SE_VCNF2_AFRLOOP_LIMITS_HI_RPM", "6480", 6400,
         [this] { return highByte(deviceVcnf2(49)); }, 64},
        // Boost control in open loop: duties in 0.5 %.
        {"FConfiguracionBoostControl", "SE_LAUNCH", "37.3", 37, [this] { return highByte(deviceVcnf2(41)); }, 74,
         openLoop},
        {"FConfiguracionBoostControl", "SE_pwm_burnout_active", "12.4", 12,
         [this] { return boostByte(kBurnoutDuty); }, 24, openLoop},
        // In closed loop on boost pressure: duties and the wastegate's pressure in 0.05 bar.
        {"FConfiguracionBoostControl", "SE_pwm_burnout", "1.23", 1.2, [this] { return lowByte(deviceVcnf2(48)); }, 24,
         closedLoop},
        {"FConfiguracionBoostControl", "SE_wastegate_initial_pressure", "0.37", 0.35,
         [this] { return boostByte(kWastegatePressure); }, 7, closedLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.global) + " " + c.box);
        if (c.before)
            c.before();
        auto* f = open<forms::ConfigForm>(c.global);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
        QAbstractSpinBox* box = f->findChild<QAbstractSpinBox*>(c.box);
        // Else the nearest box right of its caption.
        for (ui::Label* l : f->findChildren<ui::Label*>())
            if (!box && l->text() == c.box)
                for (QAbstractSpinBox* s : l->parentWidget()->findChildren<QAbstractSpinBox*>()) {
                    const QRect b = s->geometry(), t = l->geometry();
                    if (b.top() < t.bottom() && b.bottom() > t.top() && b.left() >= t.right() &&
                        (!box || b.left() < box->geometry().left()))
                        box = s;
                }
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        typeInto(box, c.typed);
        ASSERT_TRUE(settle());
        EXPECT_EQ(c.stored(), c.wantStored);
        const double shown = box->text().replace(',', '.').toDouble();
        EXPECT_DOUBLE_EQ(shown, c.shown) << "typed " << c.typed;
        f->SBAceptar->Click();
    }
}

struct GreyedCase {
    const char* name;
    const char* global;
    std::function<void()> store;
    std::function<QAbstractSpinBox*(ui::Form*)> box;
    double shown;
};

TEST_F(StoredValueShown, AGreyedBoxShowsWhatTheUnitHolds)
{
    auto setRail2 = [this](int injectors, int16_t flow) {
        storeVcnf(9, int16_t((uint16_t(main->Config->GetVcnf(9)) & ~0xF0u) | unsigned(injectors << 4)));
        storeVcnf(15, flow);
    };
    const GreyedCase cases[] = {
        {"no second rail", "FConfiguracion", [&] { setRail2(0, 440); },
         [](ui::Form* f) { return dynamic_cast<TFConfiguracion*>(f)->SE_VCNF_INJECTOR_FLOW_2; }, 440},
        {"starter release speed, no starter output", "FConfiguracionAdicional",
         [this] {
             cranking_config_t c{0, 40, 50};
             main->Config->SetCrankingConfig(&c);
         },
         [](ui::Form* f) { return dynamic_cast<TFConfiguracionAdicional*>(f)->SE_cranking_rpm_limit; }, 400},
        {"starter time, no starter output", "FConfiguracionAdicional",
         [this] {
             cranking_config_t c{0, 40, 50};
             main->Config->SetCrankingConfig(&c);
         },
         [](ui::Form* f) { return dynamic_cast<TFConfiguracionAdicional*>(f)->SS_cranking_time_limit; }, 5},
        {"nitro off, its speed window", "FConfiguracionControlesNitro",
         [this] {
             nitro_config_t r{};
             r.nitro_rpm_lo = 30;
             r.nitro_rpm_hi = 60;
             main->Config->SetNitroConfig(&r);
             main->Config->SetVcnf2(26, int16_t(uint16_t(main->Config->GetVcnf2(26)) & ~0xFu));
         },
         [](ui::Form* f) { return dynamic_cast<TFConfiguracionControlesNitro*>(f)->SE_nitro_rpm_hi; }, 6000},
    };
    for (const GreyedCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        ui::Form* form = formInstance(c.global);
        ASSERT_NE(form, nullptr);
        QAbstractSpinBox* box = c.box(form);
        // Whatever an earlier showing left in the box.
        auto* cf = dynamic_cast<forms::ConfigForm*>(form);
        {
            forms::LoadingScope loading(*cf);
            box->setProperty("value", 2);
        }
        auto* f = open<forms::ConfigForm>(c.global);
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
        EXPECT_FALSE(box->isEnabled());
        EXPECT_DOUBLE_EQ(box->text().replace(',', '.').toDouble(), c.shown);
        f->SBCancelar->Click();
        ASSERT_TRUE(settle());
    }
}

} // namespace
