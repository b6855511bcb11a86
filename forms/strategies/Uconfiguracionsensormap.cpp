/*
 * Builds a fixed-size form for the two calibration points of a custom MAP sensor and shows its
 * live readings. The constructor lays out one group, ties the four spin edits to their record
 * fields with Bind, then adds the buttons and calls FormCreate. From then on loading and saving go
 * through those bindings, so there is no separate write code here. Live values take another path,
 * from the form link straight to the two displays, and do not touch the record.
 */
#include "forms/strategies/Uconfiguracionsensormap.h"

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"

static const FormRegistration registration("FConfiguracionSensorMAP", &FConfiguracionSensorMAP,
                                           [] { return new TFConfiguracionSensorMAP; });

namespace {

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct,
            .hideLive = forms::HideLive::EveryOffLineTick,
            // Activation loads, so the first on-line tick does not load again.
            .activation = forms::ActivationOnLine::Set};
}

// The pressure words hold at most 65535 mbar; the spin edits stop there.
constexpr int kPressureMax = 65535;

// The text is a single blank, the same one ClearLiveValues writes, so a cleared display looks like
// one that has not had a value yet.
const forms::DisplayLook kLook{.digits = 3, .text = QStringLiteral(" ")};

} // namespace

TFConfiguracionSensorMAP::TFConfiguracionSensorMAP() : ConfigForm("FConfiguracionSensorMAP", settings())
{
    SetCaption(QStringLiteral("Sensor MAP Personalizado (Custom)"));
    SetClientSize(830, 144);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(830, 144);

    GB_MAP = forms::groupBox(this, "GB_MAP", QStringLiteral("Calibración del Sensor MAP"), 8, 6, 814, 94);
    forms::label(GB_MAP, QStringLiteral("Tensión a Presión Mínima [mV]"), 10, 26, 200, 24);
    SE_initial_voltage = forms::spinEdit(GB_MAP, "SE_initial_voltage", 212, 26, 90, 24, 0, 12000, 100);
    forms::label(GB_MAP, QStringLiteral("Tensión a Presión Máxima [mV]"), 10, 60, 200, 24);
    // This voltage starts at 1000 mV, while the one at minimum pressure may go down to 0.
    SE_final_voltage = forms::spinEdit(GB_MAP, "SE_final_voltage", 212, 60, 90, 24, 1000, 12000, 100);
    forms::label(GB_MAP, QStringLiteral("Presión Mínima Absoluta [mBar]"), 316, 26, 206, 24);
    SE_initial_value = forms::spinEdit(GB_MAP, "SE_initial_value", 524, 26, 90, 24, 0, kPressureMax, 10);
    forms::label(GB_MAP, QStringLiteral("Presión Máxima Absoluta [mBar]"), 316, 60, 206, 24);
    SE_final_value = forms::spinEdit(GB_MAP, "SE_final_value", 524, 60, 90, 24, 0, kPressureMax, 10);
    forms::label(GB_MAP, QStringLiteral("Tensión [V]"), 628, 26, 84, 24);
    GE_VOLTAGE = forms::valueDisplay(GB_MAP, "GE_VOLTAGE", 714, 26, 86, 24, kLook);
    forms::label(GB_MAP, QStringLiteral("MAP [B]"), 628, 60, 84, 24);
    GE_MAP = forms::valueDisplay(GB_MAP, "GE_MAP", 714, 60, 86, 24, kLook);

    // Each spin edit shows one word of the record; a change reads the record from the
    // image and writes it whole with a new check byte.
    Bind(SE_initial_value, fields::CustomMapPressureLow);
    // Each control must keep its own field: swapping two of these lines would still compile and
    // would exchange the stored calibration values.
    Bind(SE_initial_voltage, fields::CustomMapVoltageLow);
    Bind(SE_final_value, fields::CustomMapPressureHigh);
    Bind(SE_final_voltage, fields::CustomMapVoltageHigh);

    CreateButtons(btOk, 8, 108);
    CreateButtons(btCancel, 830 - 8 - 136, 108);
    FormCreate();
}

// Without a link the displays keep what they show; blanking them is left to ClearLiveValues.
void TFConfiguracionSensorMAP::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    GE_MAP->SetVariable(TGVar(comm->liveValue(livewords::Id::ManifoldPressureRelative)));
    GE_VOLTAGE->SetVariable(TGVar(comm->liveValue(livewords::Id::MapSensorVolts)));
}

void TFConfiguracionSensorMAP::ClearLiveValues()
{
    GE_MAP->SetText(QStringLiteral(" "));
    GE_VOLTAGE->SetText(QStringLiteral(" "));
}
