// A setting a form switches off reads as off across its whole row: the slider is drawn
// otherwise than an enabled one at the same place, and its caption and value display
// are disabled with it; switched on again, all three are enabled.  On the launch,
// burnout, power-shift, cranking, supervision and lambda-protection forms, each opened
// from its menu on what the simulated engine unit holds.

#include <functional>

#include <QImage>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "config/RecordTypes.h"
#include "config/Supervision.h"
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"
#include "forms/strategies/Uconfiguracioncalentamientodegomas.h"
#include "forms/strategies/Uconfiguracioncontroles.h"
#include "forms/strategies/Uconfiguracioncontrolespowershiftnitro.h"
#include "forms/strategies/Uconfiguracionseguridad.h"
#include "forms/strategies/Uconfiguracionsupervision.h"

namespace {

// The three widgets of one setting that must be enabled and disabled together. They belong to the
// form, so a Row is only good while that form exists.
struct Row {
    ui::Slider* slider;
    QWidget* caption;
    QWidget* display;
};

// The helpers change settings through the configuration and not through the form, so each form
// meets the off or on state as stored data when it is opened.
class SwitchedOffRows : public FormFixture {
protected:
    // The label with this caption on the slider's parent.
    static QWidget* caption(ui::Slider* s, const QString& text)
    {
        // Only direct children of the slider's parent are searched, so the same caption in another
        // group of the form cannot be taken by mistake.
        for (ui::Label* l : s->parentWidget()->findChildren<ui::Label*>(QString(), Qt::FindDirectChildrenOnly))
            if (l->text() == text)
                return l;
        ADD_FAILURE() << "no caption " << text.toStdString();
        // The failure is already recorded; returning the slider instead of null lets the caller go
        // on without a crash.
        return s;
    }
    // Replaces only the bits under the mask and keeps the rest of the word. The new bits must lie
    // inside the mask, as they are not cut to it: with mask 0xFF00, the value 100 is passed as 100
    // << 8.
    void setVcnf2Bits(int word, uint16_t mask, uint16_t bits)
    {
        const auto w = uint16_t(main->Config->GetVcnf2(word));
        main->Config->SetVcnf2(word, int16_t((w & ~mask) | bits));
    }
    void setCrankingAdvance(uint8_t byte)
    {
        main->Config->SetVcnf(60, 400); // cranking settings on
        advance_corrections_config_t r{};
        // The record is read first so that writing it back changes the cranking advance alone.
        main->Config->GetAdvanceCorrections(&r);
        // The byte is stored signed: 20 stays 20, while 129 becomes -127, the value this test uses
        // for a switched-off advance.
        r.advance_at_cranking = int8_t(byte);
        main->Config->SetAdvanceCorrections(&r);
    }
    void setSupervisionVariable(int code)
    {
        supervision_config_t s{};
        main->Config->GetSupervision(0, &s);
        s.varId = uint8_t(code);
        main->Config->SetSupervision(0, &s);
    }
};

// One setting to test: store writes it on or off, openMenu opens its form, global names the form's
// instance, and row picks the three widgets out of it.
struct Case {
    const char* name;
    std::function<void(bool on)> store;
    std::function<void()> openMenu;
    const char* global;
    std::function<Row(ui::Form*)> row;
};

TEST_F(SwitchedOffRows, TheSliderCaptionAndDisplayOfASwitchedOffSettingReadAsOff)
{
    const Case cases[] = {
        {"launch limiter without its input", [this](bool on) { setVcnf2Bits(20, 0xF, on ? 2 : 0); },
         [this] { clickMenu("MenuItem3"); }, "FConfiguracionControles",
         [](ui::Form* f) {
             auto* x = dynamic_cast<TFConfiguracionControles*>(f);
             return Row{x->SS_LAUNCH_rpmLimit, caption(x->SS_LAUNCH_rpmLimit, "Activar a [RPM]"),
                        x->GE_LAUNCH_rpmLimit};
         }},
        {"burnout without its input",
         [this](bool on) {
             // Set the same way in both passes, so that word 16 alone decides whether the burnout
             // row is on. The launch case before it leaves this word to its own last pass.
             setVcnf2Bits(20, 0xF, 2);
             setVcnf2Bits(16, 0xF, on ? 4 : 0);
         },
         [this] { clickMenu("CalentamientodeGomas1"); }, "FConfiguracionCalentamientoDeGomas",
         [](ui::Form* f) {
             auto* x = dynamic_cast<TFConfiguracionCalentamientoDeGomas*>(f);
             return Row{x->SS_BURNOUT_rpmStart, caption(x->SS_BURNOUT_rpmStart, "Activar a [RPM]"),
                        x->GE_BURNOUT_rpmStart};
         }},
        {"power shift without its input", [this](bool on) { setVcnf2Bits(61, 1, on ? 1 : 0); },
         [this] { clickMenu("PowerShiftNitro1"); }, "FConfiguracionControlesPowerShiftNitro",
         [](ui::Form* f) {
             auto* x = dynamic_cast<TFConfiguracionControlesPowerShiftNitro*>(f);
             return Row{x->SS_PS_freeRPMDelta,
                        caption(x->SS_PS_freeRPMDelta, "Desactivar Powershift cuando las RPMs caen mas de [RPM]"),
                        x->GE_PS_freeRPMDelta};
         }},
        {"fixed cranking advance off", [this](bool on) { setCrankingAdvance(on ? 20 : 129); },
         [this] { clickMenu("Arranque2"); }, "FConfiguracionEnArranque",
         [](ui::Form* f) {
             auto* x = dynamic_cast<TFConfiguracionEnArranque*>(f);
             return Row{x->SS_advance_at_cranking, caption(x->SS_advance_at_cranking, "Avance Fijo en el arranque [°]"),
                        x->GE_advance_at_cranking};
         }},
        {"supervision not in use",
         [this](bool on) { setSupervisionVariable(on ? supervisionVariables[1].liveIndex + 1 : 0); },
         [this] { clickMenu("ConfigurarSupervisionesyAlarmas1"); }, "FConfiguracionSupervision",
         [](ui::Form* f) {
             // The supervision form keeps its caption label beside the slider in the settings
             // record, so no search by text is needed.
             auto& s = dynamic_cast<TFConfiguracionSupervision*>(f)->settings[0];
             return Row{s.SS_hiLimit, s.LL_hiLimit, s.GE_hiLimit};
         }},
        {"lambda protection unsupervised", [this](bool on) { setVcnf2Bits(25, 0xFF00, uint16_t((on ? 100 : 0) << 8)); },
         [this] { clickMenu("Seguridad1"); }, "FConfiguracionSeguridad",
         [](ui::Form* f) {
             auto* x = dynamic_cast<TFConfiguracionSeguridad*>(f);
             return Row{x->SS_SAFETY_LAMBDA_upper_limit_rpm,
                        caption(x->SS_SAFETY_LAMBDA_upper_limit_rpm, "Velocidad del Motor [RPM]"),
                        x->GE_SAFETY_LAMBDA_upper_limit_rpm};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Off comes first, so the second pass also proves that a row disabled earlier is enabled
        // again at the next opening.
        for (bool on : {false, true}) {
            c.store(on);
            // The stored word has to reach the device before the form opens, so that form and
            // device agree on the state being tested.
            ASSERT_TRUE(settle());
            c.openMenu();
            auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(c.global));
            ASSERT_TRUE(f && f->isVisible());
            // The rows are checked only once the form reports its station on line, so a form still
            // waiting for the link is not mistaken for a switched-off setting.
            ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
            const Row r = c.row(f);
            EXPECT_EQ(r.slider->isEnabled(), on);
            EXPECT_EQ(r.caption->isEnabled(), on) << "the caption goes with its slider";
            EXPECT_EQ(r.display->isEnabled(), on) << "the display goes with its slider";
            if (!on) {
                // The same slider at the same place, drawn enabled for comparison.
                const QImage off = r.slider->grab().toImage();
                // Enabling the widget directly changes its drawing without touching the stored
                // setting. Position, size and value stay the same, so a difference between the two
                // images comes from the enabled state.
                r.slider->setEnabled(true);
                const QImage enabled = r.slider->grab().toImage();
                // Put back before the screenshot, which is meant to show the row as the form left
                // it.
                r.slider->setEnabled(false);
                EXPECT_NE(off, enabled);
                screenshot(*f, QString("switched_off_") + f->objectName());
            }
            // Closes the form, and the settle() after it lets any writes finish before the next
            // state is stored.
            f->SBAceptar->Click();
            ASSERT_TRUE(settle());
        }
    }
}

} // namespace
