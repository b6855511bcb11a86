/*
 * Edits the injection mode, the pulses per rail, the injector trims, the injection advance, and
 * peak and hold for two rails. Most controls are bound to a named field; the peak-and-hold check
 * boxes are not, since one click changes three fields, so their handler writes the fields and
 * calls LoadControls. LoadControls first clears peak and hold that the outputs cannot use, then
 * loads the bindings, then labels and enables what depends on the injector counts. Apart from
 * that, FormResize switches between a compact and an extended view, which a double click on the
 * advance group toggles.
 */
#include "forms/engine/Uconfiguracioninyeccionavanzada.h"

#include <algorithm>

#include <QTabBar>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"

namespace {

const FormRegistration registration("FConfiguracionInyeccionAvanzada", &FConfiguracionInyeccionAvanzada,
                                    [] { return new TFConfiguracionInyeccionAvanzada; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct};
}

// Firmware from this version on accepts offsets below zero; LoadControls sets the sliders' minimum
// by it.
constexpr int kFirstNegativeOffsets = 0x0846;
// The hold duty stored when peak and hold is switched on by its check box.
constexpr int kHoldOnPercent = 40;
// From this injector-output byte on the rail's drivers have no peak-and-hold.
constexpr int kFirstOutputWithoutPeakAndHold = 8;
// A request rather than the final height: FormResize turns anything up to 457 into kMinHeight.
constexpr int kCompactHeight = 420;

// Three decimals, for the time and the percentage displays alike.
const forms::DisplayLook kOffsetLook{.precision = 3, .takesFocus = true};

// Long captions in a fixed-width form.
void smallerFont(QWidget* w)
{
    // Needs a font sized in points, because Qt reports a point size of -1 for one sized in pixels.
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() - 1);
    w->setFont(f);
}

// These captions count from 1 and name rail 1; LabelInjectorColumns replaces them once the
// injector counts are known.
QString timeLabel(int k) { return QString("Iny %1 [%2]\nRampa 1").arg(k).arg(k == 1 ? "mS" : "ms"); }
QString percentLabel(int k) { return QString("Iny %1 [%]\nRampa 1").arg(k); }
QString unusedLabel(int k) { return QString("Iny %1\n sin usar").arg(k); }

// Asked before a change of pulses on either rail, despite the name.
const QString kRail2Question = "Al cambiar la cantidad de pulsos de inyección por cilindro se modificará la estrategia "
                               "de inyección establecida.\n¿Está seguro de querer proceder?";

} // namespace

// The low byte is the on share and the high byte the off share, and the result is their ratio in
// whole percent, truncated and held to 15 to 80. 0x3C28 has on 40 and off 60 and gives 40; 0x0201
// has on 1 and off 2 and gives 33. Zero is the only word whose shares add up to 0, so catching it
// first keeps the division defined.
int TFConfiguracionInyeccionAvanzada::PwmFromRegister(int16_t word)
{
    if (word == 0)
        return 15;
    const int on = uint16_t(word) & 0xFF, off = (uint16_t(word) >> 8) & 0xFF;
    return std::clamp(on * 100 / (on + off), 15, 80);
}

// Packs the off share above the on share so that they add up to 100: 40 becomes 60 * 256 + 40 =
// 15400. The clamp keeps the word between 5200 and 21775, so it fits a positive int16_t and is
// never 0, the value peakAndHoldStored reads as off.
int16_t TFConfiguracionInyeccionAvanzada::PwmToRegister(int percent)
{
    percent = std::clamp(percent, 15, 80);
    return int16_t((100 - percent) * 256 + percent);
}

// These two give the register conversions the int signatures that the hold duty's binding passes
// to Through.
int TFConfiguracionInyeccionAvanzada::holdPercent(int word) { return PwmFromRegister(int16_t(word)); }
int TFConfiguracionInyeccionAvanzada::holdWord(int percent) { return PwmToRegister(percent); }

// Controls come first, then the bindings that refer to them, then buttons and FormCreate. The
// final FormResize places the buttons, which are created without a useful position.
TFConfiguracionInyeccionAvanzada::TFConfiguracionInyeccionAvanzada()
    : ConfigForm("FConfiguracionInyeccionAvanzada", frameSettings())
{
    SetCaption("Configuración Avanzada de Inyección");
    SetClientSize(kWidth, kMinHeight);

    forms::label(this, "Modo de Calibración de la inyección:", 8, 10, 230, 24, true);
    // The order of the items carries meaning: the binding below maps them to the stored values 0,
    // 1 and 2.
    CB_InjectionMode = new ui::ComboBox(this, {"Eficiencia Volumétrica [%] - Modo Simple",
                                               "Tiempo de Inyección [Hasta 12.5 ms]",
                                               "Tiempo de Inyección [Hasta 25.0 ms]"});
    CB_InjectionMode->setObjectName("CB_InjectionMode");
    CB_InjectionMode->SetBounds(240, 10, 323, 24);

    // Both rails use this list, and the position of an entry is the stored value.
    const QStringList modes = {"Secuencial", "Semi", "Fullgroup"};
    RG_PULSES_PER_CYLINDER = new ui::RadioGroup(this, "Modo de Inyección Rampa Principal", modes);
    RG_PULSES_PER_CYLINDER->setObjectName("RG_PULSES_PER_CYLINDER");
    RG_PULSES_PER_CYLINDER->SetColumns(3);
    RG_PULSES_PER_CYLINDER->SetBounds(8, 40, 274, 58);
    RG_PULSES_PER_CYLINDER_2 = new ui::RadioGroup(this, "Modo de Inyección Rampa Secundaria", modes);
    RG_PULSES_PER_CYLINDER_2->setObjectName("RG_PULSES_PER_CYLINDER_2");
    RG_PULSES_PER_CYLINDER_2->SetColumns(3);
    RG_PULSES_PER_CYLINDER_2->SetBounds(289, 40, 274, 58);

    TAB_COMPENSATIONS = new ui::TabControl(
        this, {"Compensación Individual por Tiempo [ms]", "Compensación Individual en Porcentaje [%]"});
    TAB_COMPENSATIONS->setObjectName("TAB_COMPENSATIONS");
    TAB_COMPENSATIONS->SetBounds(8, 104, 555, 228);
    smallerFont(TAB_COMPENSATIONS->tabBar());
    QWidget* area = TAB_COMPENSATIONS->ClientArea();
    // Both panels occupy the same area, one per tab page.
    PanelTimes = forms::panel(area, "PanelTimes", 2, 2, 547, 196);
    PanelPercentages = forms::panel(area, "PanelPercentages", 2, 2, 547, 196);
    TAB_COMPENSATIONS->SetPage(0, PanelTimes);
    TAB_COMPENSATIONS->SetPage(1, PanelPercentages);
    // One column per injector, 68 apart and 66 wide, so the eighth runs from 484 - 4 = 480 to 546
    // and still fits the panel's 547.
    for (int k = 0; k < 8; ++k) {
        const int left = 4 + k * 68;
        LL_VCNF_INJECTION_OFFSET[k] = forms::label(PanelTimes, timeLabel(k + 1), left, 2, 66, 32, true);
        LL_VCNF_INJECTION_OFFSET[k]->setAlignment(Qt::AlignCenter);
        // The lower limit is provisional; each load sets it again according to the firmware.
        SS_VCNF_INJECTION_OFFSET[k] = forms::slider(PanelTimes, QString("SS_VCNF_INJECTION_OFFSET_%1").arg(k + 1),
                                                    left + 22, 38, 24, 126, -2000, 2000, 50, Qt::Vertical);
        GE_VCNF_INJECTION_OFFSET[k] = forms::valueDisplay(PanelTimes, QString(), left + 4, 168, 58, 22, kOffsetLook);
        LL_PERCENTAGE[k] = forms::label(PanelPercentages, percentLabel(k + 1), left, 2, 66, 32, true);
        LL_PERCENTAGE[k]->setAlignment(Qt::AlignCenter);
        SS_PERCENTAGE[k] = forms::slider(PanelPercentages, QString("SS_PERCENTAGE_%1").arg(k + 1), left + 22, 38, 24,
                                         126, -100, 100, 1, Qt::Vertical);
        GE_PERCENTAGE[k] = forms::valueDisplay(PanelPercentages, QString(), left + 4, 168, 58, 22, kOffsetLook);
        // The caption and the value display go grey together with their slider when
        // LabelInjectorColumns disables an unused column.
        SS_VCNF_INJECTION_OFFSET[k]->SetCompanions({LL_VCNF_INJECTION_OFFSET[k], GE_VCNF_INJECTION_OFFSET[k]});
        SS_PERCENTAGE[k]->SetCompanions({LL_PERCENTAGE[k], GE_PERCENTAGE[k]});
    }

    spSkinGroupBox2 = forms::groupBox(this, "spSkinGroupBox2", "Avance de Inyeccion", 8, 336, 555, 76);
    forms::label(spSkinGroupBox2, "Avance Inicial Rampa 1", 10, 20, 150, 24, true);
    SE_initial_advance_1 = new ui::SpinEdit(spSkinGroupBox2, -120, 120, 0);
    SE_initial_advance_1->setObjectName("SE_initial_advance_1");
    SE_initial_advance_1->SetBounds(160, 20, 80, 24);
    forms::label(spSkinGroupBox2, "Avance Inicial Rampa 2", 290, 20, 150, 24, true);
    SE_initial_advance_2 = new ui::SpinEdit(spSkinGroupBox2, -120, 120, 0);
    SE_initial_advance_2->setObjectName("SE_initial_advance_2");
    SE_initial_advance_2->SetBounds(440, 20, 80, 24);
    CB_rail_1_advance_injection_time = forms::checkBox(spSkinGroupBox2, "CB_rail_1_advance_injection_time",
                                                       "Avanzar inyección según tiempo de inyección", 10, 48, 400, 22);

    // Qt takes a single ampersand in these captions as a shortcut mark, so it is doubled to show
    // one.
    const char* const pahTitles[2] = {"Configuración del Peak && Hold Rampa Principal",
                                      "Configuración del Peak && Hold Rampa Secundaria"};
    const char* const pahChecks[2] = {"Habilitar Peak && Hold en Rampa Principal",
                                      "Habilitar Peak && Hold en Rampa Secudaria"};
    // Index 0 is the main rail and 1 the secondary; the offset of 281 lines the groups up under
    // the two mode groups at 8 and 289.
    for (int r = 0; r < 2; ++r) {
        auto* g = new ui::GroupBox(this, pahTitles[r]);
        g->setObjectName(QString("RG_PEAK_AND_HOLD_%1").arg(r + 1));
        // Tall enough for the two captions of two lines each, kept apart.
        g->SetBounds(8 + r * 281, 416, 274, 142);
        smallerFont(g);
        RG_PEAK_AND_HOLD[r] = g;
        RB_PEAK_AND_HOLD[r] = new ui::CheckBox(g, pahChecks[r]);
        RB_PEAK_AND_HOLD[r]->setObjectName(QString("RB_PEAK_AND_HOLD_%1").arg(r + 1));
        RB_PEAK_AND_HOLD[r]->SetBounds(8, 18, 260, 22);
        ui::Label* peakCaption = forms::label(g, "Tiempo de Pico [ms]", 8, 42, 180, 24, true);
        // The range of 0.8 to 3.0 ms is the binding's Limits(8, 30) in tenths, so the two have to
        // be changed together.
        SE_VCNF2_RAIL_PEAK[r] = new ui::FloatSpinEdit(g, 0.8, 3.0, 0.8, 1);
        SE_VCNF2_RAIL_PEAK[r]->SetIncrement(0.1);
        SE_VCNF2_RAIL_PEAK[r]->SetBounds(190, 42, 76, 24);
        ui::Label* releaseCaption =
            forms::label(g, "Tiempo apagado antes de entrar en Hold [ms]", 8, 66, 180, 28, true);
        // The field holds 8 bits of 0.1 ms: an entry past 25.5 ms would wrap, and a
        // step below 0.1 ms would never move it.
        SE_VCNF2_RAIL_RELEASE[r] = new ui::FloatSpinEdit(g, 0, 25.5, 0, 2);
        SE_VCNF2_RAIL_RELEASE[r]->SetIncrement(0.1);
        SE_VCNF2_RAIL_RELEASE[r]->SetBounds(190, 68, 76, 24);
        ui::Label* pwmCaption = forms::label(g, "Voltage de Sostenimiento (Hold) [%]", 8, 104, 180, 28, true);
        // Narrower than the 15 to 80 percent the register conversion allows.
        SE_VCNF2_RAIL_PWM[r] = new ui::SpinEdit(g, 25, 75, 25);
        SE_VCNF2_RAIL_PWM[r]->SetIncrement(5);
        SE_VCNF2_RAIL_PWM[r]->SetBounds(190, 106, 76, 24);
        SE_VCNF2_RAIL_PEAK[r]->SetCompanions({peakCaption});
        SE_VCNF2_RAIL_RELEASE[r]->SetCompanions({releaseCaption});
        SE_VCNF2_RAIL_PWM[r]->SetCompanions({pwmCaption});
        SE_VCNF2_RAIL_PEAK[r]->setObjectName(QString("SE_VCNF2_RAIL_%1_PEAK").arg(r + 1));
        SE_VCNF2_RAIL_RELEASE[r]->setObjectName(QString("SE_VCNF2_RAIL_%1_RELEASE").arg(r + 1));
        SE_VCNF2_RAIL_PWM[r]->setObjectName(QString("SE_VCNF2_RAIL_%1_PWM").arg(r + 1));
        // Not a binding: switched, the peak and off times and the hold duty take their
        // defaults or 0 together.
        RB_PEAK_AND_HOLD[r]->OnClick = [this, r](QObject*) { RB_PEAK_AND_HOLDClick(r); };
    }

    // Belongs to the extended view, and its visibility is what ExtendedShown reports.
    GB_COMPENSACION = forms::groupBox(this, "GB_COMPENSACION", "Compensación Curva de E.V.", 8, 562, 555, 50);
    forms::label(GB_COMPENSACION, "Pendiente", 10, 20, 100, 24, true);
    SE_VCNF2_FUEL_COMPENSATION_slope =
        forms::spinEdit(GB_COMPENSACION, "SE_VCNF2_FUEL_COMPENSATION_slope", 110, 20, 80, 24, 0, 100, 1);
    forms::label(GB_COMPENSACION, "Endurecimiento", 290, 20, 120, 24, true);
    SE_VCNF2_FUEL_COMPENSATION_attenuation =
        forms::spinEdit(GB_COMPENSACION, "SE_VCNF2_FUEL_COMPENSATION_attenuation", 420, 20, 80, 24, 0, 200, 1);

    CB_additional_compensation_for_rail_1_enabled =
        new ui::CheckBox(this, "Habilitar mapa de corrección avanzado adicional en rampa Principal");
    CB_additional_compensation_for_rail_1_enabled->setObjectName("CB_additional_compensation_for_rail_1_enabled");
    // Hidden from the start but still bound below, as is the check box for rail 2.
    CB_additional_compensation_for_rail_1_enabled->Hide();
    CB_additional_compensation_for_rail_2_enabled =
        new ui::CheckBox(this, "Habilitar mapa de corrección avanzado adicional en rampa Secundaria");
    CB_additional_compensation_for_rail_2_enabled->setObjectName("CB_additional_compensation_for_rail_2_enabled");
    CB_additional_compensation_for_rail_2_enabled->Hide();

    // ---- the single-field controls
    for (int k = 0; k < 8; ++k) {
        // Slider k, its display and field k belong to the same column, whichever rail that column
        // is assigned to.
        Bind(SS_VCNF_INJECTION_OFFSET[k], fields::InjectionOffset[k]).Show(GE_VCNF_INJECTION_OFFSET[k], false);
        Bind(SS_PERCENTAGE[k], fields::InjectorTrim[k]).Show(GE_PERCENTAGE[k], false);
    }
    Bind(SE_VCNF2_FUEL_COMPENSATION_slope, fields::FuelCompensationSlope);
    Bind(SE_VCNF2_FUEL_COMPENSATION_attenuation, fields::FuelCompensationAttenuation);
    // Whole degrees, shown truncated toward zero; written as value x 10.
    Bind(SE_initial_advance_1, fields::InitialAdvanceRail1).Truncated();
    Bind(SE_initial_advance_2, fields::InitialAdvanceRail2).Truncated();
    Bind(CB_rail_1_advance_injection_time, fields::Rail1AdvanceInjectionTime);
    Bind(CB_additional_compensation_for_rail_1_enabled, fields::Rail1AdditionalCompensation);
    Bind(CB_additional_compensation_for_rail_2_enabled, fields::Rail2AdditionalCompensation);
    // The question comes with the binding because a new mode makes the present injection
    // calibration unsuitable.
    Ask(Bind(CB_InjectionMode, fields::InjectionMode).Choices({0, 1, 2}),
        "Cambiar el modo de calibración de la inyección, implica que será necesario cambiar \nla "
             "calibración actual de la inyección, ya que ambos métodos difieren completamente.\n\n¿Está seguro "
        "de querer proceder?",
        "¿Realmente quiere modificar el modo de calibración de la inyección?");
    // A stored 3 selects nothing; a change reloads the form, since the second rail's mode
    // is shown from the same word.
    Ask(Bind(RG_PULSES_PER_CYLINDER, fields::RailInjectionPulses[0]).Choices({0, 1, 2}).ReloadAfter(), kRail2Question,
        "Modificar la configuración de los inyectores");
    for (int r = 0; r < 2; ++r) {
        // Peak and hold is on while a peak or off time and a hold duty are stored, and only
        // on outputs that have it; off, the boxes show their lowest values.
        auto peakAndHoldOn = [this, r] { return peakAndHoldUsable(r) && peakAndHoldStored(r); };
        // The limits are in counts of 0.1 ms. As the lowest is 8, an entry here cannot bring the
        // peak time to 0 and so switch the function off; that is left to the check box.
        Bind(SE_VCNF2_RAIL_PEAK[r], fields::RailPeakTime[r]).Limits(8, 30).EnabledWhen(peakAndHoldOn).ReloadAfter();
        Bind(SE_VCNF2_RAIL_RELEASE[r], fields::RailPeakOffTime[r])
            .Limits(0, 255)
            .EnabledWhen(peakAndHoldOn)
            .ReloadAfter();
        // The box works in percent while the field holds the packed word: 40 on screen is 15400
        // stored.
        Bind(SE_VCNF2_RAIL_PWM[r], fields::RailHoldDuty[r])
            .Through(holdPercent, holdWord)
            .EnabledWhen(peakAndHoldOn)
            .ReloadAfter();
    }

    // Rail 2 unused, its mode shows none (as a stored 3 does) and is greyed.
    Ask(Bind(RG_PULSES_PER_CYLINDER_2, fields::RailInjectionPulses[1])
            .Choices({0, 1, 2})
            .EnabledWhen([this] { return fields::Rail2Injectors.Get(*Config) != 0; })
            .RestsAt(3)
            .ReloadAfter(),
        kRail2Question, "Modificar la configuración de los inyectores");
    spSkinGroupBox2->OnDblClick = [this](QObject* s) { spSkinGroupBox2DblClick(s); };

    // Only OK and Cancel here; placeButtons gives them their real position.
    CreateButtons(btOk | btCancel, 0, 0);
    FormCreate();
    // Comes after CreateButtons because it moves both buttons, and it leaves the form in the
    // compact view.
    FormResize(kCompactHeight);
}

// ---- views

bool TFConfiguracionInyeccionAvanzada::ExtendedShown() const { return GB_COMPENSACION->isVisibleTo(this); }

// The three groups form the extended view and are switched as a unit, which lets ExtendedShown
// look at just one of them.
void TFConfiguracionInyeccionAvanzada::setExtendedVisible(bool on)
{
    RG_PEAK_AND_HOLD[0]->SetVisible(on);
    RG_PEAK_AND_HOLD[1]->SetVisible(on);
    GB_COMPENSACION->SetVisible(on);
}

// Buttons 28 high placed 36 above the bottom leave a margin of 8. At height 662 they start at 626,
// below the compensation group, which ends at 612. Cancel starts 288 from the right edge and OK
// 144, with 8 between them.
void TFConfiguracionInyeccionAvanzada::placeButtons(int height)
{
    const int top = height - 36;
    SBCancelar->SetBounds(kWidth - 8 - 2 * 136 - 8, top, 136, 28);
    SBAceptar->SetBounds(kWidth - 8 - 136, top, 136, 28);
}

// Works in bands: up to 457 the height becomes kMinHeight and the extended groups are hidden; 458
// to 657 keeps the height and hides them; 658 to 661 keeps it and shows them; anything above
// becomes 662. A request for 420 thus ends at kMinHeight. The last band leaves the visibility
// alone, so a caller going there must set it, as the double-click handler does.
void TFConfiguracionInyeccionAvanzada::FormResize(int height)
{
    if (height <= 457) {
        height = kMinHeight;
        setExtendedVisible(false);
    } else if (height <= 657) {
        setExtendedVisible(false);
    } else if (height <= 661) {
        setExtendedVisible(true);
    } else {
        height = 662;
    }
    resize(kWidth, height);
    placeButtons(height);
}

// Each activation goes back to the compact view, whatever was shown before.
void TFConfiguracionInyeccionAvanzada::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    FormResize(kCompactHeight);
    setExtendedVisible(false);
}

void TFConfiguracionInyeccionAvanzada::spSkinGroupBox2DblClick(QObject*)
{
    // Any height other than kMinHeight counts as extended, so the second double click always
    // collapses the form.
    if (Height() == kMinHeight) {
        FormResize(kMaxHeight);
        setExtendedVisible(true);
    } else {
        FormResize(kMinHeight);
        setExtendedVisible(false);
    }
}

// ---- load

void TFConfiguracionInyeccionAvanzada::LoadControls()
{
    // Covers the whole load, as control values and ranges change right down to the last call.
    forms::LoadingScope loading(*this);
    // Only the first station's version counts, and without a Host the offsets are taken as not
    // allowed below zero.
    const bool negativeOffsets = Host && Host->StationInfo[0].FirmwareVersion >= kFirstNegativeOffsets;
    // Must run before LoadBindings: it may change stored fields, and the bindings and their
    // enabling conditions read those fields.
    clearUnusablePeakAndHold(0);
    clearUnusablePeakAndHold(1);
    LoadBindings();
    // The display keeps the register's value where the slider cannot go below 0.
    for (ui::Slider* s : SS_VCNF_INJECTION_OFFSET) {
        // Set on each load, because the version may differ from the one known at the previous
        // load.
        s->SetMinValue(negativeOffsets ? -2000 : 0);
        s->SetMaxValue(2000);
    }
    RG_PULSES_PER_CYLINDER->SetItemIndex(fields::RailInjectionPulses[0].Get(*Config));
    // The injector counts decide which columns are in use and whether the second rail exists at
    // all.
    const int r1 = fields::Rail1Injectors.Get(*Config), r2 = fields::Rail2Injectors.Get(*Config);
    LabelInjectorColumns(r1, r2);
    loadPeakAndHold(0);
    loadPeakAndHold(1);
    UpdateRail2Controls(r2);
}

// Columns are dealt out in order: the first r1 to rail 1, the next r2 to rail 2, the rest unused.
// With r1 = 4 and r2 = 2, columns 5 and 6 read as injectors 1 and 2 of rail 2, and 7 and 8 are
// unused. Both tabs get the same treatment, and a total above 8 simply ends at the eighth column.
void TFConfiguracionInyeccionAvanzada::LabelInjectorColumns(int r1, int r2)
{
    for (int k = 1; k <= 8; ++k) {
        const int i = k - 1;
        const bool used = k <= r1 + r2;
        if (k <= r1) {
            LL_VCNF_INJECTION_OFFSET[i]->SetCaption(timeLabel(k));
            LL_PERCENTAGE[i]->SetCaption(percentLabel(k));
        } else if (used) {
            // Numbering starts again at 1 on the second rail: column 5 after four injectors gives
            // 1.
            const int j = k - r1;
            LL_VCNF_INJECTION_OFFSET[i]->SetCaption("Iny " + QString::number(j) + " [ms]\nRampa 2");
            LL_PERCENTAGE[i]->SetCaption("Iny " + QString::number(j) + " [%]\nRampa 2");
        } else {
            LL_VCNF_INJECTION_OFFSET[i]->SetCaption(unusedLabel(k));
            LL_PERCENTAGE[i]->SetCaption(unusedLabel(k));
        }
        // Unused columns are greyed, but their stored values are left alone.
        SS_VCNF_INJECTION_OFFSET[i]->SetEnabled(used);
        SS_PERCENTAGE[i]->SetEnabled(used);
    }
}

// Called after loadPeakAndHold(1), so its setting of the group is the one that lasts: without
// injectors on rail 2 the group is grey whatever its outputs are.
void TFConfiguracionInyeccionAvanzada::UpdateRail2Controls(int r2)
{
    const bool on = r2 != 0;
    RG_PEAK_AND_HOLD[1]->SetEnabled(on);
}

// Decided by the rail's output byte alone: 7 can have peak and hold, 8 cannot.
bool TFConfiguracionInyeccionAvanzada::peakAndHoldUsable(int rail) const
{
    return (rail == 0 ? fields::Rail1Outputs : fields::Rail2Outputs).Get(*Config) < kFirstOutputWithoutPeakAndHold;
}

bool TFConfiguracionInyeccionAvanzada::peakAndHoldStored(int rail) const
{
    using namespace fields;
    // One of the two times is enough, but the duty is required: a release time of 5 with a peak of
    // 0 and a duty word of 15400 counts as on, and the same times with a duty of 0 count as off.
    return (RailPeakTime[rail].Get(*Config) != 0 || RailPeakOffTime[rail].Get(*Config) != 0) &&
           RailHoldDuty[rail].Get(*Config) != 0;
}

// Outputs without peak and hold keep none stored.
void TFConfiguracionInyeccionAvanzada::clearUnusablePeakAndHold(int rail)
{
    using namespace fields;
    // Returns when there is nothing to clear, so an ordinary load writes nothing to the
    // configuration.
    if (peakAndHoldUsable(rail) ||
        (RailPeakTime[rail].Get(*Config) == 0 && RailPeakOffTime[rail].Get(*Config) == 0 &&
         RailHoldDuty[rail].Get(*Config) == 0))
        return;
    // The two times go in one call and the duty in its own, the same split as in the check box
    // handler.
    setTogether(*Config, {{RailPeakTime[rail], 0}, {RailPeakOffTime[rail], 0}});
    RailHoldDuty[rail].Set(*Config, 0);
}

void TFConfiguracionInyeccionAvanzada::loadPeakAndHold(int rail)
{
    const bool usable = peakAndHoldUsable(rail);
    // Nothing to drive: the check box shows it rather than offer a write the next load
    // takes back, and the group's caption reads as off too.
    RB_PEAK_AND_HOLD[rail]->SetChecked(usable && peakAndHoldStored(rail));
    // Enabling depends on the outputs, not on the stored state, so a rail that has peak and hold
    // switched off can still be switched on.
    RB_PEAK_AND_HOLD[rail]->SetEnabled(usable);
    RG_PEAK_AND_HOLD[rail]->SetEnabled(usable);
}

// ---- handlers beyond one field

// The second rail's mode shows nothing while the rail has no injectors, so it is not
// a plain binding; not behind the edit guard before the question: the setter refuses on
// its own, and the reload then shows the stored mode.
void TFConfiguracionInyeccionAvanzada::RB_PEAK_AND_HOLDClick(int rail)
{
    // Stops before any of the three fields is touched when editing is not allowed.
    if (!EditAllowed())
        return;
    using namespace fields;
    // Read once, so the times and the duty follow the same state of the box.
    const bool on = RB_PEAK_AND_HOLD[rail]->Checked();
    // Switching on starts from the fields' defaults rather than from earlier values, which
    // switching off has overwritten with 0.
    setTogether(*Config, {{RailPeakTime[rail], on ? RailPeakTime[rail].defaultValue : 0},
                          {RailPeakOffTime[rail], on ? RailPeakOffTime[rail].defaultValue : 0}});
    // Stores 15400 for the 40 percent duty, or 0 for off; without a duty other than 0,
    // peakAndHoldStored would still report the function as off.
    RailHoldDuty[rail].Set(*Config, on ? PwmToRegister(kHoldOnPercent) : 0);
    // No binding reloads the form after this click, so it is done here; the three spin boxes then
    // take their new values and enabled state.
    LoadControls();
}
