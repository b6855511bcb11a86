/*
 * Builds the small window that sets when the datalogger records and ties its controls to
 * configuration fields. The constructor lays out three check boxes and an engine speed limit, then
 * binds each of the four to a field, so moving values between screen and configuration is left to
 * the base form's binding code. The limit is usable while either speed condition is set, and that
 * is read from the configuration, not from the boxes. FormCreate runs last, once controls and
 * bindings exist.
 */
#include "datalog/forms/Uconfiguraciondatalogger.h"

#include <QFont>

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

forms::FrameSettings settings()
{
    // Designated initialisers have to follow the order in which FrameSettings declares its
    // members; a member left out keeps its default.
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            // The user's own edit stays on screen while the form is in front.
            .refreshWhileActive = forms::RefreshWhileActive::Drop,
            // Activation loads, so the first on-line tick does not load again.
            .activation = forms::ActivationOnLine::Set};
}

constexpr int kWidth = 361;
constexpr int kHeight = 192;

ui::CheckBox* box(QWidget* parent, const char* name, const QString& caption, int y)
{
    ui::CheckBox* b = forms::checkBox(parent, name, caption, 10, y, kWidth - 20, 30);
    // The captions are long for the window: a size smaller than the form's.
    QFont f = b->font();
    f.setPointSize(7);
    b->setFont(f);
    return b;
}

} // namespace

TFDataloggerConfiguration::TFDataloggerConfiguration() : ConfigForm("FDataloggerConfiguration", settings())
{
    SetCaption("Ajustes para el Data Logger");
    SetClientSize(kWidth, kHeight);
    setFixedSize(kWidth, kHeight);

    CB_dataloggerDisableStartInLaunchMode = box(this, "CB_dataloggerDisableStartInLaunchMode",
                                                "Iniciar Registro de Datos al accionar el pulsador del Largador", 6);
    CB_dataloggerStartAlwaysOverRpmLimitLow = box(
        this, "CB_dataloggerStartAlwaysOverRpmLimitLow",
        "Iniciar Registro de Datos al superar la velocidad límite de Inicio", 34);
    CB_dataloggerLogUntilUnderRpmLimitLow = box(
        this, "CB_dataloggerLogUntilUnderRpmLimitLow",
        "Detener registro de datos cuando la velocidad del motor desciende del limite establecido", 62);
    // Taller than the 30 pixels box() gives, for two lines of text: it ends at 102, just above the
    // label that starts at 106.
    CB_dataloggerLogUntilUnderRpmLimitLow->SetBounds(10, 62, kWidth - 20, 40);
    // The long caption wraps inside the box.
    CB_dataloggerLogUntilUnderRpmLimitLow->setText(
        "Detener registro de datos cuando la velocidad del motor\ndesciende del limite establecido");
    CB_dataloggerLogUntilUnderRpmLimitLow->setToolTip(
        "Detener registro de datos cuando la velocidad del motor desciende del limite establecido");

    L_dataloggerRpmLimitLow =
        forms::label(this, "L_dataloggerRpmLimitLow",
                     "Velocidad Límite de Motor para Iniciio/Detención del registro de Datos", 10, 106, 236, 34);
    L_dataloggerRpmLimitLow->SetWordWrap(true);
    L_dataloggerRpmLimitLow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SE_dataloggerRpmLimitLow = new ui::SpinEdit(this, 0, 6000, 500);
    SE_dataloggerRpmLimitLow->setObjectName("SE_dataloggerRpmLimitLow");
    SE_dataloggerRpmLimitLow->SetIncrement(100);
    SE_dataloggerRpmLimitLow->SetBounds(254, 110, 96, 26);
    SE_dataloggerRpmLimitLow->SetCompanions({L_dataloggerRpmLimitLow});

    // Both buttons are placed from the right edge: with a width of 361, OK spans 153 to 249 and
    // Cancel 257 to 353, which leaves 8 pixels between them and 8 at the side.
    CreateButtons(btOk, kWidth - 2 * 96 - 16, kHeight - 40, 96, 28);
    CreateButtons(btCancel, kWidth - 96 - 8, kHeight - 40, 96, 28);
    SBAceptar->OnClick = [this](QObject* s) { SBAceptarClick(s); };
    SBCancelar->OnClick = [this](QObject* s) { SBCancelarClick(s); };

    using namespace fields;
    // The caption offers a start while control and field are named for suppressing it, so the two
    // stored values are spelled out here instead of taking the binding's default as the next two
    // boxes do.
    Bind(CB_dataloggerDisableStartInLaunchMode, DataloggerNoLaunchStart).OnOff(0, 1);
    Bind(CB_dataloggerStartAlwaysOverRpmLimitLow, DataloggerStartOverRpm);
    Bind(CB_dataloggerLogUntilUnderRpmLimitLow, DataloggerStopUnderRpm);
    // The limit matters only to a condition on the engine speed.
    Bind(SE_dataloggerRpmLimitLow, DataloggerRpmLimit).EnabledWhen([this] {
        return DataloggerStartOverRpm.Get(*Config) || DataloggerStopUnderRpm.Get(*Config);
    });

    FormCreate();
}

static const FormRegistration registration("FDataloggerConfiguration", &FDataloggerConfiguration,
                                           [] { return new TFDataloggerConfiguration; });
