/*
 * Edits how fast the ignition advance returns after an intervention and a separate advance offset
 * for each of eight cylinders. The constructor pairs each slider with a read-out and binds it to
 * its field, so the form has no change handlers of its own. LoadControls fills the sliders through
 * the bindings and then closes those of cylinders the engine does not have. WriteDefaults resets
 * the return rate alone.
 */
#include "forms/engine/Uconfiguracionencedidoavanzada.h"

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "config/RecordTypes.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionEncedidoAvanzada", &FConfiguracionEncedidoAvanzada,
                                    [] { return new TFConfiguracionEncedidoAvanzada; });

forms::FrameSettings frameSettings()
{
    // No refreshWhileActive is given, so this form takes the default of FrameSettings for
    // refreshes that arrive while it is active.
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct};
}

// 1.0 degree per ms, what the engine unit assumes for a stored 0.

} // namespace

TFConfiguracionEncedidoAvanzada::TFConfiguracionEncedidoAvanzada()
    : ConfigForm("FConfiguracionEncedidoAvanzada", frameSettings())
{
    SetCaption("Ajustes Avanzados para el Encendido");
    SetClientSize(760, 560);

    auto* gbRate = new ui::GroupBox(this, "Ajustes Avanzados del Encendido");
    gbRate->SetBounds(8, 8, 744, 150);
    forms::label(gbRate, QString::fromUtf8("Velocidad de recuperación del Avance luego de una Intervención [°/ms]"), 10,
                 22, 724, 18);
    SS_advance_return_to_nornal_angle_per_ms =
        forms::slider(gbRate, "SS_advance_return_to_nornal_angle_per_ms", 10, 44, 620, 26, 1, 50, 1);
    GE_advance_return_to_nornal_angle_per_ms =
        forms::valueDisplay(gbRate, "GE_advance_return_to_nornal_angle_per_ms", 640, 42, 94, 28);
    auto* lNote = new ui::Label(
        gbRate, QString::fromUtf8("Este valor se usa en DragRacing para limitar la velocidad de recuperación del "
                                  "avance original luego de una intervención del largador, burn-out,  control de "
                                  "tracción, etc. Ante la duda, utilizar el valor por defecto, 1 [°/ms]."));
    lNote->SetWordWrap(true);
    lNote->SetBounds(10, 78, 724, 64);

    auto* gbCyl = new ui::GroupBox(this, QString::fromUtf8("Compensación de Avance Individual por Cilindro"));
    gbCyl->SetBounds(8, 164, 744, 350);
    for (int k = 0; k < kCylinders; ++k) {
        // Columns are 91 pixels apart. The eighth starts at 10 + 7 * 91 = 647 and its label ends
        // at 735, just inside the 744 of the group box; a wider step would cut it off.
        const int x = 10 + k * 91;
        auto* l = new ui::Label(gbCyl, QString::fromUtf8("Cilindro %1 [°]").arg(k + 1));
        if (k == 0)
            l->setObjectName("LL_VCNF_INJECTION_OFFSET_1");
        l->SetBounds(x, 22, 88, 18);
        l->setAlignment(Qt::AlignCenter);
        SS_OFFSET[k] =
            forms::slider(gbCyl, QString("SS_OFFSET_%1").arg(k + 1), x + 30, 42, 28, 150, -50, 50, 1, Qt::Vertical);
        GE_OFFSET[k] = forms::valueDisplay(gbCyl, QString("GE_OFFSET_%1").arg(k + 1), x + 10, 196, 68, 26);
        // Ties the label and the read-out to the slider, which is the only one of the three that
        // LoadControls enables or disables.
        SS_OFFSET[k]->SetCompanions({l, GE_OFFSET[k]});
    }
    auto* lCyl = new ui::Label(
        gbCyl, QString::fromUtf8("En esta sección se puede ajustar la compensación de avance de forma individual "
                                 "para cada cilindro. Este ajuste debe realizarce con extremo cuidado. Tener en "
                                 "cuenta que solo es válido para instalaciones con bobina por cilindro o "
                                 "configuraciones de chispa perdida siempre y cuando se utilice el captor de fase."));
    lCyl->SetWordWrap(true);
    lCyl->SetBounds(10, 230, 724, 110);

    // The rate's record is not in slot 12, so its write does not reload the form; the
    // offsets' record is, and the reload shows what the image took.
    Bind(SS_advance_return_to_nornal_angle_per_ms, fields::AdvanceReturnRate)
        .Show(GE_advance_return_to_nornal_angle_per_ms, false);
    // Slider, read-out and field share the index k, so cylinder 1 is at 0 in all three.
    for (int k = 0; k < kCylinders; ++k)
        Bind(SS_OFFSET[k], fields::CylinderAdvanceOffset[k]).Show(GE_OFFSET[k], false);

    // The position 0, 0 does not matter, since each of the four buttons is placed below. The mask
    // has to include all four, because their pointers are used right away.
    CreateButtons(btAll, 0, 0);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(8, 524, 120, 28);
    SBResetMapa->SetBounds(134, 524, 160, 28);
    SBRestaurar->SetBounds(300, 524, 160, 28);
    SBCancelar->SetBounds(632, 524, 120, 28);
    // Last, once the controls and bindings that LoadControls relies on are in place.
    FormCreate();
}

void TFConfiguracionEncedidoAvanzada::LoadControls()
{
    LoadBindings();
    // With 4 cylinders, indexes 0 to 3 are open and 4 to 7 closed. Closing a slider writes
    // nothing, so a stored offset of an unused cylinder stays and is still displayed.
    const int cylinders = fields::EngineCylinders.Get(*Config);
    for (int k = 0; k < kCylinders; ++k)
        SS_OFFSET[k]->SetEnabled(cylinders >= k + 1);
}

// The cylinder offsets keep their values.
void TFConfiguracionEncedidoAvanzada::WriteDefaults()
{
    fields::AdvanceReturnRate.SetDefault(*Config);
}
