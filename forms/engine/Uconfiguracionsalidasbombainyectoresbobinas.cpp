#include "forms/engine/Uconfiguracionsalidasbombainyectoresbobinas.h"

#include <QPainter>
#include <QPainterPath>

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionSalidasBombaInyectoresBobinas",
                                    &FConfiguracionSalidasBombaInyectoresBobinas,
                                    [] { return new TFConfiguracionSalidasBombaInyectoresBobinas; });

constexpr int kFirstOutput = 0, kLastOutput = 25;
// Stored output bytes (index + 1) of the two outputs active at 12 V, "GC8" and "NB1".
constexpr int kTwelveVoltLow = 25, kTwelveVoltHigh = 26;
constexpr int kPictureWidth = 220, kPictureHeight = 125;

forms::FrameSettings frameSettings()
{
    return {.refreshWhileActive = forms::RefreshWhileActive::Drop,
            // Activation loads: the first on-line tick does not load again.
            .activation = forms::ActivationOnLine::Set};
}

void terminal(QPainter& p, QPointF at, const QString& name)
{
    p.drawEllipse(at, 3, 3);
    p.drawText(QRectF(at.x() - 12, at.y() + 3, 24, 12), Qt::AlignCenter, name);
}

} // namespace

QPixmap TFConfiguracionSalidasBombaInyectoresBobinas::RelayPicture(bool twelveVolt)
{
    QPixmap pm(kPictureWidth, kPictureHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QPen(Qt::black, 1.2));

    // The relay: coil 85-86 on the left, contact 30-87 on the right.
    const QRectF relay(70, 22, 80, 60);
    p.drawRect(relay);
    const QPointF t85(85, 82), t86(85, 22), t30(135, 22), t87(135, 82);
    p.drawRect(QRectF(80, 40, 10, 24)); // coil
    p.drawLine(QPointF(85, 25), QPointF(85, 40));
    p.drawLine(QPointF(85, 64), QPointF(85, 79));
    p.drawLine(QPointF(135, 25), QPointF(135, 42));
    p.drawLine(QPointF(135, 42), QPointF(145, 60)); // open contact
    p.drawLine(QPointF(135, 64), QPointF(135, 79));
    terminal(p, t85, "85");
    terminal(p, t86, "86");
    terminal(p, t30, "30");
    terminal(p, t87, "87");

    // The battery, lower left: minus and plus.
    const QRectF battery(8, 92, 44, 22);
    p.drawRect(battery);
    p.drawText(QRectF(0, 113, 60, 12), Qt::AlignCenter, QStringLiteral("BATERÍA"));
    p.drawText(QRectF(10, 95, 12, 12), Qt::AlignCenter, QStringLiteral("+"));
    p.drawText(QRectF(38, 95, 12, 12), Qt::AlignCenter, QStringLiteral("-"));
    const QPointF plus(16, 92), minus(44, 92);

    // 30 from the battery's plus through the fuse.
    p.drawLine(plus, QPointF(16, 8));
    p.drawLine(QPointF(16, 8), QPointF(100, 8));
    p.drawRect(QRectF(100, 4, 18, 8));
    p.drawText(QRectF(150, 0, 60, 12), Qt::AlignLeft, QStringLiteral("FUSIBLE"));
    p.drawLine(QPointF(118, 8), QPointF(135, 8));
    p.drawLine(QPointF(135, 8), QPointF(135, 19));

    // 87 to the switched output.
    p.drawLine(QPointF(135, 85), QPointF(135, 100));
    p.drawLine(QPointF(135, 100), QPointF(196, 100));
    QPainterPath arrow;
    arrow.moveTo(204, 100);
    arrow.lineTo(194, 95);
    arrow.lineTo(194, 105);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::black);
    p.drawText(QRectF(162, 104, 58, 12), Qt::AlignCenter, QStringLiteral("SALIDA"));

    if (twelveVolt) {
        // 85 driven by the unit's output, 86 to the battery's minus.
        p.drawLine(QPointF(85, 85), QPointF(85, 100));
        p.drawLine(QPointF(85, 100), QPointF(110, 100));
        p.drawText(QRectF(88, 102, 50, 12), Qt::AlignLeft, QStringLiteral("NB1 / GC8"));
        p.drawLine(QPointF(85, 19), QPointF(85, 14));
        p.drawLine(QPointF(85, 14), QPointF(62, 14));
        p.drawLine(QPointF(62, 14), QPointF(62, 86));
        p.drawLine(QPointF(62, 86), QPointF(44, 86));
        p.drawLine(QPointF(44, 86), minus);
    } else {
        // 85 fed from the ignition key, 86 to the unit's output.
        p.drawLine(QPointF(85, 85), QPointF(85, 96));
        p.drawLine(QPointF(85, 96), QPointF(70, 96));
        p.drawEllipse(QPointF(64, 96), 6, 6); // the key's head
        p.drawLine(QPointF(58, 96), QPointF(52, 96));
        p.drawText(QRectF(58, 104, 40, 12), Qt::AlignCenter, QStringLiteral("LLAVE"));
        p.drawLine(QPointF(85, 19), QPointF(85, 14));
        p.drawLine(QPointF(85, 14), QPointF(66, 14));
        p.drawEllipse(QPointF(63, 14), 3, 3);
        p.drawText(QRectF(22, 20, 46, 30), Qt::AlignRight | Qt::TextWordWrap, QStringLiteral("GB, GC, NC / NA6"));
    }
    return pm;
}

TFConfiguracionSalidasBombaInyectoresBobinas::TFConfiguracionSalidasBombaInyectoresBobinas()
    : ConfigForm("FConfiguracionSalidasBombaInyectoresBobinas", frameSettings())
{
    SetCaption("Salidas Control Alimentación Bomba de Nafta y Bobinas/Inyectores");
    SetClientSize(562, 303);
    Position = ui::FormPosition::ScreenCenter;

    auto group = [this](const QString& caption, int left, ui::ComboBox*& combo, ui::FloatSpinEdit*& spin,
                        ui::Image*& twelve, ui::Image*& ground) {
        auto* g = new ui::GroupBox(this, caption);
        g->SetBounds(left, 5, 273, 255);
        forms::label(g, "Salida", 12, 28, 110, 24);
        combo = new ui::ComboBox(g);
        combo->SetBounds(130, 28, 130, 24);
        forms::label(g, "Temporizado [s]", 12, 62, 110, 24);
        spin = new ui::FloatSpinEdit(g, 0.2, 5.0, 0.2, 1);
        spin->SetIncrement(0.1);
        spin->SetEditorEnabled(true);
        spin->SetBounds(130, 62, 130, 24);
        for (ui::Image** img : {&twelve, &ground}) {
            *img = new ui::Image(g);
            (*img)->AutoSize = false;
            (*img)->SetBounds(26, 108, kPictureWidth, kPictureHeight);
        }
        twelve->setPixmap(RelayPicture(true));
        ground->setPixmap(RelayPicture(false));
        return g;
    };
    RG_FPUMP = group("Bomba de Nafta", 5, CB_FPUMP_outputSignal, SS_FPUMP, IAA1, IAB1);
    RG_IIPOWER = group("Positivo Inyectores y Bobinas", 284, CB_IIPOWER_outputSignal, SS_IIPOWER, IAA2, IAB2);

    using namespace fields;
    fuelPump_ = {CB_FPUMP_outputSignal, SS_FPUMP, IAA1, IAB1, &fuelPumpChoices, &FuelPumpOutput, nullptr};
    power_ = {CB_IIPOWER_outputSignal, SS_IIPOWER, IAA2, IAB2, &powerChoices, &PowerOutput, nullptr};
    // A choice reloads the form: the output it takes leaves the other group's list and
    // the one it gives up returns there.
    fuelPump_.outputBinding = &Bind(CB_FPUMP_outputSignal, FuelPumpOutput).ReloadAfter().OnRefused(forms::RefusedEdit::ReloadForm);
    power_.outputBinding = &Bind(CB_IIPOWER_outputSignal, PowerOutput).ReloadAfter().OnRefused(forms::RefusedEdit::ReloadForm);
    // Greyed without an output, the timer shows what the record holds.
    Bind(SS_FPUMP, FuelPumpTimer)
        .EnabledWhen([this] { return FuelPumpOutput.Get(*Config) != 0; })
        .OnRefused(forms::RefusedEdit::ReloadForm);
    Bind(SS_IIPOWER, PowerTimer)
        .EnabledWhen([this] { return PowerOutput.Get(*Config) != 0; })
        .OnRefused(forms::RefusedEdit::ReloadForm);

    CreateButtons(btAll, 0, 268);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 268, 120, 28);
    SBResetMapa->SetBounds(130, 268, 150, 28);
    SBRestaurar->SetBounds(285, 268, 150, 28);
    SBCancelar->SetBounds(437, 268, 120, 28);
    FormCreate();
}

// ---- lists

void TFConfiguracionSalidasBombaInyectoresBobinas::buildChoices(const Group& g, int kind)
{
    // Every claim again from the image, so what other forms took is not offered.
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, *g.choices, kind, kFirstOutput, kLastOutput);
    g.combo->Clear();
    g.combo->AddItem("Sin Usar");
    for (const TOutputSequence& s : *g.choices)
        g.combo->AddItem(QString::fromStdString(s.text));
}

void TFConfiguracionSalidasBombaInyectoresBobinas::BuildFuelPumpOutputChoices() { buildChoices(fuelPump_, kOutputFuelPump); }

void TFConfiguracionSalidasBombaInyectoresBobinas::BuildPowerOutputChoices() { buildChoices(power_, kOutputPower); }

// ---- load

// A stored output no longer offered (another function holds it, or the model lacks it)
// is cleared and the record stored.
void TFConfiguracionSalidasBombaInyectoresBobinas::offerGroup(const Group& g)
{
    g.outputBinding->Runs(*g.choices);
    const int out = g.output->Get(*Config);
    if (out == 0)
        return;
    for (const TOutputSequence& s : *g.choices)
        if (s.first == out - 1)
            return;
    g.output->Set(*Config, 0);
}

void TFConfiguracionSalidasBombaInyectoresBobinas::showWiring(const Group& g)
{
    const int out = g.output->Get(*Config);
    const bool twelveVolt = out == kTwelveVoltLow || out == kTwelveVoltHigh;
    g.twelveVolt->SetVisible(out != 0 && twelveVolt);
    g.toGround->SetVisible(out != 0 && !twelveVolt);
}

void TFConfiguracionSalidasBombaInyectoresBobinas::LoadControls()
{
    forms::LoadingScope loading(*this);
    BuildFuelPumpOutputChoices();
    BuildPowerOutputChoices();
    offerGroup(fuelPump_);
    offerGroup(power_);
    LoadBindings();
    showWiring(fuelPump_);
    showWiring(power_);
}

void TFConfiguracionSalidasBombaInyectoresBobinas::WriteDefaults()
{
    // "NB1" for the pump, "GC8" for the power, 2.5 s each.
    const power_outputs_config_t rec{26, 25, 25, 25};
    Config->SetPowerOutputs(&rec);
}
