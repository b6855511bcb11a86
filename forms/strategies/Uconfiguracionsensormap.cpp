#include "forms/strategies/Uconfiguracionsensormap.h"

#include "components/GEdit.h"
#include "components/Gvar.h"
#include "link/Uqxcomm.h"
#include "shell/Forms.h"
#include "shell/Umain.h"

static const FormRegistration registration("FConfiguracionSensorMAP", &FConfiguracionSensorMAP,
                                           [] { return new TFConfiguracionSensorMAP; });

namespace {

forms::FrameSettings settings()
{
    forms::FrameSettings s;
    s.station = forms::FrameStation::Ecu;
    s.refreshWhileActive = forms::RefreshWhileActive::Reload;
    s.closing = forms::ClosingStyle::Direct;
    // Activation loads, so the first on-line tick does not load again.
    s.activation = forms::ActivationOnLine::Set;
    s.hideLive = forms::HideLive::EveryOffLineTick;
    return s;
}

// The pressure words hold at most 65535 mbar; the spin edits stop there.
constexpr double kPressureMax = 65.535;

ui::Label* caption(QWidget* parent, const QString& text, int x, int y, int w)
{
    auto* l = new ui::Label(parent, text);
    l->SetBounds(x, y, w, 24);
    return l;
}

ui::FloatSpinEdit* spin(QWidget* parent, const char* name, int x, int y, double min, double max, double increment)
{
    auto* s = new ui::FloatSpinEdit(parent, min, max, min, 3);
    s->setObjectName(QString::fromLatin1(name));
    s->SetBounds(x, y, 90, 24);
    s->SetIncrement(increment);
    return s;
}

TspSkinGEdit* display(QWidget* parent, const char* name, int x, int y)
{
    auto* e = new TspSkinGEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, 86, 24);
    e->SetReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->Formato = ffFixed;
    e->Precision = 4;
    e->Digitos = 3;
    e->CheqRango = false;
    e->setAlignment(Qt::AlignCenter);
    e->SetText(QStringLiteral(" "));
    return e;
}

// Word `offset / 2` of the record, shown divided by 1000.
forms::Field word(int offset)
{
    return forms::Field::record(&Configuration::GetCustomMapSensor, &Configuration::SetCustomMapSensor, offset, 2);
}

} // namespace

TFConfiguracionSensorMAP::TFConfiguracionSensorMAP() : ConfigForm("FConfiguracionSensorMAP", settings())
{
    SetCaption(QStringLiteral("Sensor MAP Personalizado (Custom)"));
    SetClientSize(830, 144);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(830, 144);

    GB_MAP = new ui::GroupBox(this, QStringLiteral("Calibración del Sensor MAP"));
    GB_MAP->setObjectName("GB_MAP");
    GB_MAP->SetBounds(8, 6, 814, 94);
    caption(GB_MAP, QStringLiteral("Tensión a Presión Mínima [mV]"), 10, 26, 200);
    SE_initial_voltage = spin(GB_MAP, "SE_initial_voltage", 212, 26, 0.0, 12.0, 0.1);
    caption(GB_MAP, QStringLiteral("Tensión a Presión Máxima [mV]"), 10, 60, 200);
    SE_final_voltage = spin(GB_MAP, "SE_final_voltage", 212, 60, 1.0, 12.0, 0.1);
    caption(GB_MAP, QStringLiteral("Presión Mínima Absoluta [mBar]"), 316, 26, 206);
    SE_initial_value = spin(GB_MAP, "SE_initial_value", 524, 26, 0.0, kPressureMax, 0.01);
    caption(GB_MAP, QStringLiteral("Presión Máxima Absoluta [mBar]"), 316, 60, 206);
    SE_final_value = spin(GB_MAP, "SE_final_value", 524, 60, 0.0, kPressureMax, 0.01);
    caption(GB_MAP, QStringLiteral("Tensión [V]"), 628, 26, 84);
    GE_VOLTAGE = display(GB_MAP, "GE_VOLTAGE", 714, 26);
    caption(GB_MAP, QStringLiteral("MAP [B]"), 628, 60, 84);
    GE_MAP = display(GB_MAP, "GE_MAP", 714, 60);

    // Each spin edit shows one word of the record as the word / 1000; a change reads the
    // record from the image and writes it whole with a new check byte.
    Bind(SE_initial_value, word(2)).Scale(1, 1000);
    Bind(SE_initial_voltage, word(0)).Scale(1, 1000);
    Bind(SE_final_value, word(6)).Scale(1, 1000);
    Bind(SE_final_voltage, word(4)).Scale(1, 1000);

    CreateButtons(btOk, 8, 108);
    CreateButtons(btCancel, 830 - 8 - 136, 108);
    FormCreate();
}

void TFConfiguracionSensorMAP::ShowLiveValues()
{
    TQxComm* comm = Comm();
    if (!comm)
        return;
    GE_MAP->SetVariable(TGVar(int16_t(comm->GetStationSystemVar(0, 9)) * 0.001 - 1.0));
    GE_VOLTAGE->SetVariable(TGVar(int16_t(comm->GetSystemVar2(12)) * 0.001));
}

void TFConfiguracionSensorMAP::ClearLiveValues()
{
    GE_MAP->SetText(QStringLiteral(" "));
    GE_VOLTAGE->SetText(QStringLiteral(" "));
}
