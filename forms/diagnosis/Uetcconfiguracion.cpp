/*
 * Edits the throttle module's settings: the curve from pedal to throttle, the sensor sources, the
 * RPM reference and the opening speed. The constructor builds the controls, gives the curve to a
 * CurveEditor and binds the other inputs to their registers in Config. Loading first makes the RPM
 * word valid, then fills the curve and the bound inputs from Config. Live pedal and throttle
 * positions are only displayed: one as a ball on the curve, the other as a bar with a number.
 */
#include "forms/diagnosis/Uetcconfiguracion.h"

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "config/Rpmconfig.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Resources.h"
#include "forms/diagnosis/EtcMapDefaults.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"

namespace {

const FormRegistration registration("FETCConfiguracion", &FETCConfiguracion, [] { return new TFETCConfiguracion; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Etc, .liveGate = forms::LiveGate::Downloaded, .guardedDefaults = true};
}

// A point of 43.7 % is the count 437, kept as 43 in this row and 7 in the tenths row.
constexpr int kCurveRow = 1;  // whole percent
constexpr int kTenthsRow = 7; // tenths digit
constexpr uint32_t kPurple = 0x800080;

// The points are closer in the lower half, 5 % apart up to 50 and 10 % apart from there to 100,
// which makes sixteen.
forms::CurveAxis pedalAxis()
{
    forms::CurveAxis a;
    const double x[forms::kCurvePoints] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100};
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        a.x[size_t(i)] = x[i];
        // The device counts tenths of a percent, so 45 becomes 450; the points are whole numbers,
        // so the cast loses nothing.
        a.device[size_t(i)] = int16_t(x[i] * 10);
    }
    return a;
}

// Counts are tenths of a percent: the whole part in one row, the tenths digit in another.
forms::CurveStorage pedalStorage()
{
    return forms::CurveStorage::custom(
        [](const Configuration& c, forms::CurveCounts& n) {
            // The remainder keeps a stray tenths cell from spilling into the whole percent: 25 and
            // 13 give 250 + 3 = 253, not 263.
            for (int i = 0; i < forms::kCurvePoints; ++i)
                n[size_t(i)] = c.GetEtcMapCell(kCurveRow, i) * 10 + c.GetEtcMapCell(kTenthsRow, i) % 10;
        },
        [](Configuration& c, const forms::CurveCounts& n) {
            for (int i = 0; i < forms::kCurvePoints; ++i) {
                // The reverse of the read above: 437 / 10 is 43 and 437 % 10 is 7. With the curve
                // limited to 0 to 100 %, a count is at most 1000 and the whole part fits a byte.
                c.SetEtcMapCell(kCurveRow, i, uint8_t(n[size_t(i)] / 10));
                c.SetEtcMapCell(kTenthsRow, i, uint8_t(n[size_t(i)] % 10));
            }
        });
}

} // namespace

// Bindings and the curve editor take pointers to controls, so the controls are created first;
// FormCreate comes last, once everything is bound.
TFETCConfiguracion::TFETCConfiguracion() : ConfigForm("FETCConfiguracion", frameSettings())
{
    SetCaption("Ajustes del ETC RAN-180");
    SetClientSize(662, 438);
    setFixedSize(662, 438);

    GB_SENSORES = new ui::GroupBox(this, "Sensores");
    GB_SENSORES->SetBounds(4, 2, 430, 148);
    forms::label(GB_SENSORES, "Sensor Temperatura del Motor", 8, 20, 200, 22);
    // Created without entries; InitControls fills the list, in the order of the values bound
    // further down.
    CB_VCNF_TSTG = forms::comboBox(GB_SENSORES, "CB_VCNF_TSTG", 238, 20, 182, 22);
    forms::label(GB_SENSORES, QString::fromUtf8("Señal de Referencia de RPM"), 8, 44, 200, 22);
    CB_RPMRefernce = forms::comboBox(GB_SENSORES, "CB_RPMRefernce", 238, 44, 182, 22);
    RG_CKPEdge = new ui::RadioGroup(GB_SENSORES, QString::fromUtf8("Flanco detección CKP"), {"Negativo", "Positivo"});
    RG_CKPEdge->setObjectName("RG_CKPEdge");
    RG_CKPEdge->SetColumns(2);
    RG_CKPEdge->SetBounds(8, 64, 260, 58);
    forms::label(GB_SENSORES, QString::fromUtf8("Sensor Activación Aire Acondicionado"), 8, 122, 226, 22);
    CB_ECNF_ACCESORY_INPUT = new ui::ComboBox(GB_SENSORES, {"No conectado", "Activo Bajo", "Activo Alto"});
    CB_ECNF_ACCESORY_INPUT->setObjectName("CB_ECNF_ACCESORY_INPUT");
    CB_ECNF_ACCESORY_INPUT->SetBounds(238, 122, 182, 22);

    GB_OTROS = new ui::GroupBox(this, "Otros Ajustes");
    GB_OTROS->SetBounds(440, 2, 218, 148);
    forms::label(GB_OTROS, "Velocidad de Apertura [%/s]", 8, 20, 200, 22);
    SS_ECNF_TPS_VELOCITY = new ui::SpinEdit(GB_OTROS, 100, 1000, 400);
    SS_ECNF_TPS_VELOCITY->setObjectName("SS_ECNF_TPS_VELOCITY");
    SS_ECNF_TPS_VELOCITY->SetIncrement(100);
    SS_ECNF_TPS_VELOCITY->SetBounds(8, 44, 100, 24);

    forms::CurveChartLook look;
    look.xMin = 0;
    look.xMax = 100;
    look.xDivisions = 10;
    look.yMin = 0;
    look.yMax = 100;
    look.yDivisions = 10;
    look.xTitle = QString::fromUtf8("Posición del Pedal");
    look.seriesTitle = QString::fromUtf8("[%] Posición del TPS en Función del Pedal");
    look.seriesColor = clNavy;
    look.markPenColor = clGray;
    look.markBrushColor = clGray;
    look.spinDecimals = 1;
    const forms::CurvePanel p = forms::makeCurvePanel(this, 4, 152, 654, 204, look);
    p.into(SP_VBATCORRECTION, GC_VBATCORRECTION, UD_VBATCORRECTION, SE_VBATCORRECTION, BT_VBATCORRECTION);

    GB_TPS = new ui::GroupBox(this, QString::fromUtf8("Posición Actual del TPS"));
    GB_TPS->SetBounds(4, 358, 654, 46);
    // The range is in percent, so this bar takes the scaled live value and not the raw word.
    SG_EVID_TPS_POSITION = forms::thermometer(GB_TPS, "SG_EVID_TPS_POSITION", 8, 20, 540, 16, 0, 100);
    SG_EVID_TPS_POSITION->SetIndicatorColor(kPurple);
    // Eleven ticks, both ends included, put one at every 10 %.
    SG_EVID_TPS_POSITION->SetTickMajorCount(11);
    GE_EVID_TPS_POSITION = forms::valueDisplay(GB_TPS, "GE_EVID_TPS_POSITION", 556, 20, 90, 22,
                                               {.digits = 1, .align = Qt::AlignLeft | Qt::AlignVCenter});

    // The load, reset, activation and live methods use Curves unchecked, so it must exist before
    // any of them can run.
    Curves = std::make_unique<forms::CurveEditor>(*this);
    forms::CurveSpec s = p.spec();
    s.axis = pedalAxis();
    s.storage = pedalStorage();
    // One count is 0.1 %, so 437 is edited as 43.7. The spin step of 0.1 below is the same size,
    // so each step is one storable count.
    s.scale = forms::CurveScale::perCount(0.1);
    s.lo = 0;
    s.hi = 100;
    s.spinMin = 0;
    s.spinMax = 100;
    s.spinIncrement = 0.1;
    s.liveFactor = 10;
    // Past the last point nothing is selected, and the band and the value edit show it;
    // "Interpolar" shows the new mean.
    s.refreshPast15 = true;
    s.interpolateRefreshesMean = true;
    // The form's single curve, hence the index 0 in ShowLiveValues.
    Curves->add(s);

    // Values by list position: 127 for "Sin Conectar", 126 for the CAN entry, then 0 to 6 for the
    // seven texts from resources. The third entry thus stores 0. A sensor added in InitControls
    // needs its value here at the same place.
    Bind(CB_VCNF_TSTG, fields::EtcTemperatureSource).Choices({127, 126, 0, 1, 2, 3, 4, 5, 6});
    Bind(CB_ECNF_ACCESORY_INPUT, fields::EtcAccessoryInput).ReloadAfter();
    Bind(SS_ECNF_TPS_VELOCITY, fields::EtcTpsVelocity);
    std::vector<int> options;
    // Builds each option from an empty word by inserting mode, count and source, then takes out
    // the part the binding compares. The order follows RpmConfigs, as the names in InitControls
    // do, so position i means the same configuration in both.
    for (const rpm_config_t& r : RpmConfigs)
        options.push_back(fields::EtcRpmOption.In(fields::EtcRpmSource.Into(
            fields::EtcRpmCount.Into(fields::EtcRpmMode.Into(0, r.modeBits), r.countCode), r.sourceCode)));
    Bind(CB_RPMRefernce, fields::EtcRpmOption).Choices(std::move(options)).ReloadAfter();
    // The edge can be chosen only with an index above 0: the first configuration and an unknown
    // word (negative index) both disable it. A refused change reloads the form, so the buttons
    // return to the stored edge.
    Bind(RG_CKPEdge, fields::EtcCkpEdge)
        .OnRefused(forms::RefusedEdit::ReloadForm)
        .EnabledWhen([this] { return rpmConfigIndexOf(fields::EtcRpmReference.Get(*Config)) > 0; });

    // The position 0, 0 is provisional; the buttons must exist before the SetBounds calls below
    // can place them.
    CreateButtons(btAll, 0, 0);
    SBAceptar->SetBounds(4, 406, 120, 28);
    SBResetMapa->SetBounds(130, 406, 160, 28);
    SBRestaurar->SetBounds(296, 406, 160, 28);
    SBCancelar->SetBounds(538, 406, 120, 28);

    AddSkinnedChart(GC_VBATCORRECTION, UD_VBATCORRECTION);
    FormCreate();
}

// Shading follows the base call, which loads the controls, so it works on the curve now in Config.
void TFETCConfiguracion::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shadeAll();
}

void TFETCConfiguracion::InitControls()
{
    QStringList names;
    for (const rpm_config_t& r : RpmConfigs)
        names << QString::fromStdString(r.name);
    CB_RPMRefernce->SetItems(names);
    QStringList sensors = {"Sin Conectar", "Red CAN (RAN-200/300)"};
    // The ids 4256 to 4262 give seven names; with the two fixed ones that makes nine, as many as
    // the bound values.
    for (int id = 4256; id <= 4262; ++id)
        sensors << loadResourceText(id);
    CB_VCNF_TSTG->SetItems(sensors);
    colourBar();
}

void TFETCConfiguracion::SkinChanged() { colourBar(); }

// Follows the skin for ground and ticks only; the purple indicator is set once, in the
// constructor. Called at set-up and on each skin change.
void TFETCConfiguracion::colourBar()
{
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    SG_EVID_TPS_POSITION->SetBackGroundColor(c.cBtnFace);
    SG_EVID_TPS_POSITION->SetIndicatorBackGroundColor(c.cBtnHighLight);
    SG_EVID_TPS_POSITION->SetTickMajorColor(c.cBtnText);
    SG_EVID_TPS_POSITION->SetTickMinorColor(c.cBtnText);
}

void TFETCConfiguracion::ResetEditors() { Curves->resetEditing(); }

// The RPM word is put right first, because the bindings loaded last show its option and use it to
// enable the edge choice.
void TFETCConfiguracion::LoadControls()
{
    LoadRpmReference();
    Curves->loadAll();
    LoadBindings();
}

// Loading can change Config here, not just the controls: a word with no matching configuration is
// replaced by 0, while a known one is left as it is.
void TFETCConfiguracion::LoadRpmReference()
{
    forms::LoadingScope loading(*this);
    // A word the module cannot use is cleared, as the module would take it, before the
    // choice shows it: "Sin Conectar".
    if (rpmConfigIndexOf(fields::EtcRpmReference.Get(*Config)) < 0)
        fields::EtcRpmReference.Set(*Config, 0);
    RG_CKPEdge->setVisible(true);
}

// The throttle and idle loops' gains and the idle registers go back too; the opening
// speed this form shows keeps its value.
void TFETCConfiguracion::WriteDefaults()
{
    for (const fields::NamedField* f :
         {&fields::EtcPidP, &fields::EtcPidI, &fields::EtcPidD, &fields::EtcPidErrorLimit, &fields::EtcTemperatureSource,
          &fields::EtcAccessoryInput, &fields::EtcTargetIdle, &fields::EtcTargetIdleTpsMax,
          &fields::EtcTargetIdleAccessory, &fields::EtcTargetIdleTpsMaxAccessory, &fields::EtcIdlePidP,
          &fields::EtcIdlePidI, &fields::EtcIdlePidD, &fields::EtcRpmReference})
        f->SetStationDefault(*Config);
    // Both rows go back together: a default of 40 with an old tenths digit of 7 would read as 40.7
    // %.
    restoreEtcMapRows(*Config, {kCurveRow, kTenthsRow});
}

void TFETCConfiguracion::ShowLiveValues()
{
    FormLink* link = Comm();
    if (!link)
        return;
    using livewords::Id;
    // The raw position and the scaled one are both passed for the ball of curve 0.
    Curves->placeBall(0, link->liveRaw(Id::EtcPedalPosition), link->liveValue(Id::EtcPedalPosition));
    // Shown after being placed, so a ball hidden by HideLiveValues reappears at the current pedal
    // position, not at its last one.
    Curves->showBalls();
    SG_EVID_TPS_POSITION->SetPosition(link->liveValue(Id::EtcThrottlePosition));
    GE_EVID_TPS_POSITION->SetVariable(TGVar(link->liveValue(Id::EtcThrottlePosition)));
}

void TFETCConfiguracion::HideLiveValues() { Curves->hideBalls(); }
