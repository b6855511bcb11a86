#include "forms/engine/Uconfiguracioninyeccioncutoff.h"

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionInyeccionCutoff", &FConfiguracionInyeccionCutoff,
                                    [] { return new TFConfiguracionInyeccionCutoff; });


forms::FrameSettings frameSettings() { return {.refreshWhileActive = forms::RefreshWhileActive::Drop}; }

template <class S>
S* labelledSpin(QWidget* parent, const QString& caption, int top, S* spin)
{
    ui::Label* label = forms::label(parent, caption, 10, top, 200, 24);
    spin->SetBounds(215, top, 104, 24);
    spin->SetEditorEnabled(true);
    spin->SetCompanions({label});
    return spin;
}

} // namespace

TFConfiguracionInyeccionCutoff::TFConfiguracionInyeccionCutoff()
    : ConfigForm("FConfiguracionInyeccionCutoff", frameSettings())
{
    SetCaption("Cut-off");
    SetClientSize(329, 245);
    Position = ui::FormPosition::ScreenCenter;

    CB_ENABLE = new ui::CheckBox(this, "Habilitar Cut-off");
    CB_ENABLE->SetBounds(10, 8, 300, 24);
    // The limits are kept in hundreds of RPM: a finer step would never move them.
    SE_rpmLowerLimit = labelledSpin(this, "Limite Inferior [RPM]", 40, new ui::SpinEdit(this, 0, 10000));
    SE_rpmLowerLimit->SetIncrement(100);
    SE_rpmUpperLimit = labelledSpin(this, "Limite Superior [RPM]", 72, new ui::SpinEdit(this, 0, 10000));
    SE_rpmUpperLimit->SetIncrement(100);
    SE_mapLimit = labelledSpin(this, "Limite Superior de MAP [b]", 104, new ui::FloatSpinEdit(this, -1.0, 0.0, 0, 2));
    SE_mapLimit->SetIncrement(0.01);
    SE_tpsLimit = labelledSpin(this, "Limite Superior de TPS [%]", 136, new ui::SpinEdit(this, 0, 100));
    SE_tpsLimit->SetIncrement(2);
    SE_injectionReduction =
        labelledSpin(this, "Reducción de combustible [%]", 168, new ui::SpinEdit(this, 0, 100));
    SE_injectionReduction->SetIncrement(10);

    // Whole hundreds of RPM; the MAP limit as gauge pressure in bar.
    Bind(SE_rpmLowerLimit, fields::CutoffRpmLow).OnRefused(forms::RefusedEdit::ReloadForm);
    Bind(SE_rpmUpperLimit, fields::CutoffRpmHigh).OnRefused(forms::RefusedEdit::ReloadForm);
    Bind(SE_mapLimit, fields::CutoffMapLimit).OnRefused(forms::RefusedEdit::ReloadForm);
    Bind(SE_tpsLimit, fields::CutoffTpsLimit).OnRefused(forms::RefusedEdit::ReloadForm);
    Bind(SE_injectionReduction, fields::CutoffInjectionReduction).OnRefused(forms::RefusedEdit::ReloadForm);
    // Not a binding: on while any of four limits in two words is set, and switched, all
    // four take their defaults or 0.
    CB_ENABLE->OnClick = [this](QObject* s) { CB_ENABLEClick(s); };

    CreateButtons(btOk | btCancel, 0, 210);
    SBAceptar->SetBounds(10, 210, 136, 28);
    SBCancelar->SetBounds(183, 210, 136, 28);
    FormCreate();
}

void TFConfiguracionInyeccionCutoff::LoadControls()
{
    forms::LoadingScope loading(*this);
    using namespace fields;
    const bool on = CutoffRpmLow.Get(*Config) != 0 || CutoffRpmHigh.Get(*Config) != 0 ||
                    CutoffMapLimit.Get(*Config) != 0 || CutoffTpsLimit.Get(*Config) != 0;
    CB_ENABLE->SetChecked(on);
    for (QWidget* w : std::initializer_list<QWidget*>{SE_rpmLowerLimit, SE_rpmUpperLimit, SE_mapLimit, SE_tpsLimit,
                                                      SE_injectionReduction})
        w->setEnabled(on);
    // Switched off too, the greyed boxes show what the image holds, not what an
    // earlier configuration left in them.
    LoadBindings();
}

// The injection reduction belongs to its own spin edit.
void TFConfiguracionInyeccionCutoff::CB_ENABLEClick(QObject*)
{
    if (!EditAllowed())
        return;
    const bool on = CB_ENABLE->Checked();
    using namespace fields;
    auto value = [on](const NamedField& f) { return on ? f.defaultValue : 0; };
    setTogether(*Config, {{CutoffRpmLow, value(CutoffRpmLow)}, {CutoffRpmHigh, value(CutoffRpmHigh)}});
    setTogether(*Config, {{CutoffMapLimit, value(CutoffMapLimit)}, {CutoffTpsLimit, value(CutoffTpsLimit)}});
    LoadControls();
}
