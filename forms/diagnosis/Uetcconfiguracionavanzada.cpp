/*
 * Puts seven registers of the throttle module's configuration into spin edits and back, in one
 * group for the position loop and one for the idle loop. Settings7 pairs each edit with its field;
 * binding, enabling, disabling and restoring defaults all walk that one table, so a new gain needs
 * an edit built in the constructor and an entry there. The edits must exist before the first walk.
 * Loading switches them on, HideLiveValues switches them off.
 */
#include "forms/diagnosis/Uetcconfiguracionavanzada.h"

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FETCConfiguracionAvanzada", &FETCConfiguracionAvanzada,
                                    [] { return new TFETCConfiguracionAvanzada; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Etc, .liveGate = forms::LiveGate::Downloaded, .guardedDefaults = true};
}

// A caption and its spin edit on one row.
ui::SpinEdit* edit(QWidget* parent, const char* name, const QString& caption, int y, int max, int step, int editX)
{
    // The label stops 2 pixels short of the edit: with editX 146 it starts at 8, is 136 wide and
    // ends at 144.
    forms::label(parent, caption, 8, y, editX - 10, 24);
    return forms::spinEdit(parent, name, editX, y, 80, 24, 0, max, step);
}

} // namespace

TFETCConfiguracionAvanzada::TFETCConfiguracionAvanzada() : ConfigForm("FETCConfiguracionAvanzada", frameSettings())
{
    SetCaption(QString::fromUtf8("Configuración Avanzada del RAN-180 ETC"));
    SetClientSize(445, 201);
    setFixedSize(445, 201);

    GB_PID = forms::groupBox(this, "GB_PID", "Lazo de Control del TPS", 6, 4, 236, 150);
    SE_ECNF_PID_P = edit(GB_PID, "SE_ECNF_PID_P", "PID P", 22, 10000, 20, 146);
    SE_ECNF_PID_I = edit(GB_PID, "SE_ECNF_PID_I", "PID I", 52, 100, 1, 146);
    SE_ECNF_PID_D = edit(GB_PID, "SE_ECNF_PID_D", "PID D", 82, 20000, 10, 146);
    SE_ECNF_PID_ERROR_LIMIT =
        edit(GB_PID, "SE_ECNF_PID_ERROR_LIMIT", QString::fromUtf8("Límite de Corrección"), 112, 1000, 10, 146);

    GB_IDLE_PID = forms::groupBox(this, "GB_IDLE_PID", "Control del Ralenti", 248, 4, 191, 150);
    // The edits end inside the group's frame.
    SE_ECNF_IDLE_PID_P = edit(GB_IDLE_PID, "SE_ECNF_IDLE_PID_P", "PID P", 22, 10000, 20, 100);
    SE_ECNF_IDLE_PID_I = edit(GB_IDLE_PID, "SE_ECNF_IDLE_PID_I", "PID I", 52, 100, 1, 100);
    SE_ECNF_IDLE_PID_D = edit(GB_IDLE_PID, "SE_ECNF_IDLE_PID_D", "PID D", 82, 20000, 10, 100);

    // No stored limits: a register beyond its edit's range keeps its value until edited.
    for (const Setting& s : Settings7())
        Bind(s.edit, *s.field);

    // The zero position is only a start; the four SetBounds calls below lay the buttons out.
    CreateButtons(btAll, 0, 0);
    SBAceptar->SetBounds(6, 164, 80, 28);
    SBResetMapa->SetBounds(92, 164, 130, 28);
    SBRestaurar->SetBounds(228, 164, 125, 28);
    SBCancelar->SetBounds(359, 164, 80, 28);
    FormCreate();
}

std::vector<TFETCConfiguracionAvanzada::Setting> TFETCConfiguracionAvanzada::Settings7() const
{
    // Reads the edit pointers at the moment of the call, so a walk made before the constructor has
    // built them would hand out unset pointers.
    return {{SE_ECNF_PID_P, &fields::EtcPidP},           {SE_ECNF_PID_I, &fields::EtcPidI},
            {SE_ECNF_PID_D, &fields::EtcPidD},           {SE_ECNF_PID_ERROR_LIMIT, &fields::EtcPidErrorLimit},
            {SE_ECNF_IDLE_PID_P, &fields::EtcIdlePidP}, {SE_ECNF_IDLE_PID_I, &fields::EtcIdlePidI},
            {SE_ECNF_IDLE_PID_D, &fields::EtcIdlePidD}};
}

void TFETCConfiguracionAvanzada::LoadControls()
{
    // Enabling after the load undoes an earlier HideLiveValues.
    LoadBindings();
    for (const Setting& s : Settings7())
        s.edit->SetEnabled(true);
}

void TFETCConfiguracionAvanzada::HideLiveValues()
{
    forms::LoadingScope loading(*this);
    for (const Setting& s : Settings7())
        s.edit->SetEnabled(false);
}

void TFETCConfiguracionAvanzada::WriteDefaults()
{
    // Changes Config only; the edits show the defaults once they are loaded again.
    for (const Setting& s : Settings7())
        s.field->SetStationDefault(*Config);
}
