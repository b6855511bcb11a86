/*
 * Runs an editor for two actions whose controls are bound to the configuration, so what one
 * control offers follows from what another has stored. A new type rebuilds the target choices,
 * which reset the value slider's range, which refreshes the display; loading the form walks the
 * same chain for both actions. The slider, the panel lamp choice and the output choice edit the
 * same stored value, and the type decides which of them is on screen. Live readings rely on the
 * supervision copy that LoadRange keeps for each range. The bindings must exist before the loading
 * methods run, because these reach them through stored pointers.
 */
#include "forms/strategies/Uconfiguracionaccion.h"

#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/Leds.h"
#include "config/NamedFields.h"
#include "config/Supervision.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/strategies/DragRacing.h"
#include "forms/strategies/SupervisionShared.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

// Limits and increments are raw: 500 at scale 0.1 is 50 degrees, 30000 at 0.001 is 30 ms. The row
// order matters, since a type offers the first rows up to its count, which leaves code 8 to type
// 3. The configuration holds the code, not the row number.
const action_target_t actionTargets[kActionTargets] = {
    {0, "Avance", "[°]", 0.1, 0, 500, 10},
    {1, "Tiempo de Inyección", "[ms]", 0.001, 0, 30000, 250},
    {4, "Eficiencia Volumétrica", "[%]", 0.1, 0, 2000, 10},
    {8, "Corte Encendido/Inyeccion", "[RPM]", 1.0, 1500, 10000, 50},
};

// The position is the type number that LoadTargetChoices and valueRow test, so reordering the
// names would attach them to other behaviour.
const char* const actionTypeNames[kActionTypes] = {"Ninguna Acción",        "Activar Salida", "Encender Led en Panel",
                                                   "Limitar", "Reducir Cantidad Fija", "Fijar Valor"};

namespace accion {

int targetRowsOfType(int type) { return type == 3 ? 4 : type == 4 || type == 5 ? 3 : 0; }

int lampOfState(int state)
{
    if (state == 1)
        return 0;
    if (state == 2 || state == 4)
        return 1;
    // State 0, state 3 and unlisted values end here, as red.
    return 2;
}

} // namespace accion

namespace {

using namespace drag;

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::ModalResult,
            .hideLive = forms::HideLive::Once,
            .hideLiveOnActivation = true};
}

// A lamp from the installation's picture, or drawn in its colour when the file is missing.
void loadLamp(ui::Image* image, const char* file, const QColor& colour)
{
    if (image->LoadFromFile(customPicturePath(file)))
        return;
    QPixmap lamp(32, 32);
    // A new pixmap's pixels are undefined until filled; without this the corners around the circle
    // could show noise.
    lamp.fill(Qt::transparent);
    QPainter p(&lamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(160), 2));
    p.setBrush(colour);
    // The 2-pixel inset leaves room for the outline, which reaches 1 pixel beyond the ellipse.
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // Painting has to end before the pixmap is handed to the image.
    p.end();
    image->setPixmap(lamp);
}

const supervision_variable_t& variableOfCode(int code) { return supervisionVariableByCode(code); }

} // namespace

// Creates the controls of both actions with the same code, then binds them. The type and target
// groups start without items: BuildBindings fills the types, LoadTargetChoices the targets.
TFConfiguracionAccion::TFConfiguracionAccion() : ConfigForm("FConfiguracionAccion", frameSettings())
{
    SetCaption("Acciones");
    SetClientSize(1000, 628);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(1000, 628);
    for (int k = 0; k < 2; ++k) {
        TActionSettingUI& a = actions[k];
        const QString n = QString::number(k + 1);
        // The controls belong to their Qt parents, so the structures keep plain pointers and
        // nothing here deletes them.
        a.group = new ui::GroupBox(this, "Acción " + n);
        a.group->setObjectName("GB_Action" + n);
        // The groups start at 6 and 502 and are 490 wide, which leaves a 6-pixel gap between them.
        a.group->SetBounds(6 + k * 496, 4, 490, 580);
        QWidget* g = a.group;
        a.operation = new ui::RadioGroup(g, "Accionar cuando se active..",
                                         {"Al menos una supervisión", "Todas las supervisiones"});
        a.operation->setObjectName("RG_Action" + n + "_operation");
        a.operation->SetColumns(2);
        compactRadioGroup(a.operation);
        a.operation->SetBounds(8, 20, 474, 50);
        a.type = new ui::RadioGroup(g, "Elgir tipo de acción a ejecutar");
        a.type->setObjectName("RG_Action" + n + "_type");
        a.type->SetColumns(3);
        a.type->SetBounds(8, 74, 474, 76);
        for (int r = 0; r < 3; ++r) {
            TSignalRangeUI& s = a.ranges[r];
            const QString rn = QString::number(r + 1);
            // The rows start at 154, 216 and 278; the last gauge ends at 336, just above the
            // target group at 342.
            const int y = 154 + r * 62;
            s.label = forms::label(g, QString("Opción Supervision %1").arg(QChar('A' + r)), 8, y, 200, 20, true);
            s.combo = new ui::ComboBox(g);
            s.combo->setObjectName("CB_Action" + n + "_signalRange" + rn);
            s.combo->SetBounds(8, y + 22, 200, 24);
            s.gauge = new ui::TiThermometer(g, Qt::Horizontal);
            s.gauge->setObjectName("SG_Action" + n + "_signalRange" + rn);
            s.gauge->SetBounds(214, y, 178, 58);
            s.gauge->SetPositionMax(1000);
            s.gauge->SetTickMajorCount(3);
            s.display = display(g, ("GE_Action" + n + "_signalRange" + rn).toUtf8().constData(), 398, y + 4, 84, 6, 1);
            // The pointers and the names below run in the same order, so one loop can create and
            // name the four lamps.
            ui::Image** lamps[4] = {&s.green, &s.red, &s.redOff, &s.yellow};
            const char* lampNames[4] = {"green", "red", "redOff", "yellow"};
            for (int i = 0; i < 4; ++i) {
                auto* im = new ui::Image(g);
                im->setObjectName("IM_Action" + n + "_signalRange" + rn + "_" + lampNames[i]);
                im->AutoSize = false;
                im->Stretch = true;
                im->setScaledContents(true);
                // The four lamps share one rectangle, so the live methods must leave a single one
                // visible.
                im->SetBounds(424, y + 30, 26, 26);
                *lamps[i] = im;
            }
        }
        a.target = new ui::RadioGroup(g, "Seleccionar el destino de la activación");
        a.target->setObjectName("RG_Action" + n + "_target");
        a.target->SetBounds(8, 342, 474, 155);
        // This range and step are provisional; LoadValueScale replaces them according to the
        // stored target.
        a.valueSlider = slider(g, ("SS_Action" + n + "_value").toUtf8().constData(), 8, 518, 360, 22, 0, 16000, 25, 0);
        a.valueDisplay = display(g, ("GE_Action" + n + "_value").toUtf8().constData(), 376, 518, 104, 6, 2);
        a.valueLed = new ui::RadioGroup(g, "Acción a ejecutar en el Led del Panel",
                                        {"Parpadeo Lento", "Parpadeo Rapido", "Encendido Fijo"});
        a.valueLed->setObjectName("RG_Action" + n + "_valueLed");
        a.valueLed->SetColumns(2);
        compactRadioGroup(a.valueLed);
        // This group and the output group below cover the slider's place, which works because
        // LoadTargetChoices shows one kind of editor at a time.
        a.valueLed->SetBounds(8, 508, 474, 64);
        a.valueOutput = new ui::RadioGroup(g, "Activar salida en ", {"En Rango (Verde)", "Fuera de Rango (Rojo)"});
        a.valueOutput->setObjectName("RG_Action" + n + "_valueOutput");
        a.valueOutput->SetColumns(2);
        compactRadioGroup(a.valueOutput);
        a.valueOutput->SetBounds(8, 508, 474, 52);
    }
    CreateButtons(btOk, 8, 592, 96, 28);
    CreateButtons(btCancel, 1000 - 8 - 96, 592, 96, 28);
    FormCreate();
    // Runs last because it needs the controls created above.
    BuildBindings();
}

void TFConfiguracionAccion::BuildBindings()
{
    // Without a host the colours come from the shared skin data.
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (int k = 0; k < 2; ++k) {
        TActionSettingUI& a = actions[k];
        // Filling lists and selecting items here must not count as user edits.
        forms::LoadingScope loading(*this);
        a.valueScale = 1.0;
        for (QWidget* w : std::initializer_list<QWidget*>{a.group, a.operation, a.type, a.target, a.valueDisplay,
                                                          a.valueSlider, a.valueLed, a.valueOutput})
            w->setProperty("HelpContext", k * 65536);
        QStringList types;
        for (const char* t : actionTypeNames)
            types << t;
        a.type->SetItems(types);
        a.type->SetItemIndex(-1);
        for (int r = 0; r < 3; ++r) {
            TSignalRangeUI& s = a.ranges[r];
            s.selected = 0;
            // Packs the action and the range into one number that accion::actionOf and rangeOf
            // take apart: action 1, range 2 gives 65538, which splits into 1 and 2 again.
            s.combo->setProperty("HelpContext", k * 65536 + r);
            s.gauge->SetBackGroundColor(c.cBtnFace);
            s.gauge->SetIndicatorBackGroundColor(c.cBtnHighLight);
            s.gauge->SetTickLabelFontColor(c.cBtnText);
            s.gauge->SetTickMajorColor(c.cBtnText);
            s.gauge->SetTickMinorColor(c.cBtnText);
            s.gauge->SetIndicatorColor(0x808080);
            loadLamp(s.green, kLampPictures[0], QColor(40, 170, 40));
            loadLamp(s.red, kLampPictures[1], QColor(210, 30, 30));
            loadLamp(s.redOff, kLampPictures[2], QColor(110, 40, 40));
            loadLamp(s.yellow, kLampPictures[3], QColor(230, 190, 20));
            s.green->Hide();
            s.red->Hide();
            s.yellow->Hide();
            s.redOff->Show();
            s.combo->Clear();
            // Provisional texts; LoadRange refills the list after LoadControls has named the
            // supervisions.
            for (const TSupervisionDescription& d : supervisionDescriptions)
                s.combo->AddItem(QString::fromStdString(d.text));
            s.combo->SetItemIndex(0);
        }
    }
    using namespace fields;
    for (int k = 0; k < 2; ++k) {
        TActionSettingUI& a = actions[k];
        // The callbacks capture k and r by value, since they run after these loops have ended.
        for (int r = 0; r < 3; ++r)
            Bind(a.ranges[r].combo, actionSupervision(k, r)).After([this, k, r] { LoadRange(k, r); });
        Bind(a.operation, actionOperation(k)).Choices({0, 1});
        // A type keeps the stored target and value; its own choices follow.
        Bind(a.type, actionType(k)).After([this, k] { LoadTargetChoices(k); });
        // The pointer is kept so that LoadTargetChoices can replace the choices and reload this
        // binding alone.
        target_[k] = &Bind(a.target, actionTarget(k)).After([this, k] { LoadValueScale(k); });
        // Kept for LoadValueScale, which changes the limits. The slider is enabled while the
        // stored type and target name a row of actionTargets.
        value_[k] = &Bind(a.valueSlider, actionValue(k))
                         .EnabledWhen([this, k] { return valueRow(k) != nullptr; })
                         .RestsAt(0)
                         .After([this, k] { ShowValue(k); });
        // Items 0, 1 and 2 stand for the stored values 1, 2 and 3.
        Bind(a.valueLed, actionValue(k)).Choices({1, 2, 3});
        // The output's choice shows the value modulo 2.
        Bind(a.valueOutput, actionValue(k)).Through([](int value) { return value % 2; }, [](int item) { return item; });
    }
}

void TFConfiguracionAccion::ResetEditors()
{
    // The platform is known through the host; without one the output availability stays as it was.
    if (Host)
        loadOutputAvailability(Host->StationInfo[0].Platform);
}

// ---- loading

void TFConfiguracionAccion::LoadControls()
{
    // Supervision s goes into entry s + 1 and entry 0 is left alone, so a combo item has the same
    // number as the stored selection. This must precede LoadRange, which copies the texts into the
    // combos.
    for (int s = 0; s < 3; ++s) {
        supervision_config_t cfg{};
        Config->GetSupervision(s, &cfg);
        supervision_variable_t& row = supervisionVariableByCode(int(cfg.varId));
        supervisionDescriptions[s + 1].text = "#" + std::to_string(s + 1) + ": " + row.name + " " + row.unit;
        // Points at the variable's own row, not at a copy.
        supervisionDescriptions[s + 1].variable = &row;
    }
    forms::LoadingScope loading(*this);
    for (int k = 0; k < 2; ++k) {
        // The choices first: the bound target and ranges are shown among them.
        LoadTargetChoices(k);
        for (int r = 0; r < 3; ++r)
            LoadRange(k, r);
    }
    LoadBindings();
    // The display has no binding of its own, so it is refreshed separately once the sliders are
    // loaded.
    for (int k = 0; k < 2; ++k)
        ShowValue(k);
}

namespace {
// Buttons made while the group is on screen appear only once the event loop shows
// them; the choices must be there at once.
void showChoices(ui::RadioGroup* group)
{
    for (QRadioButton* b : group->findChildren<QRadioButton*>())
        b->show();
}
} // namespace

// Rebuilds the target list for action k's stored type and shows the matching value editor. It
// reads the type from the configuration, so it serves both an edit and a full load.
void TFConfiguracionAccion::LoadTargetChoices(int k)
{
    TActionSettingUI& a = actions[k];
    // Emptying and refilling the group changes its selection, which must not be written back as a
    // new target.
    forms::LoadingScope loading(*this);
    a.target->SetItemIndex(-1);
    a.target->SetItems({});
    const int type = fields::actionType(k).Get(*Config);
    QStringList items;
    // Grows in step with the items: choices[i] is the target number that item i stands for.
    std::vector<int> choices;
    // The slider and its display appear together; the other two editors replace them.
    auto show = [&](bool value, bool led, bool output) {
        a.valueSlider->SetVisible(value);
        a.valueDisplay->setVisible(value);
        a.valueLed->SetVisible(led);
        a.valueOutput->SetVisible(output);
    };
    if (type == 1) {
        // The group ends at 342 + 163 = 505, just above the output choice at 508.
        a.target->SetHeight(163);
        a.target->SetColumns(3);
        show(false, false, true);
        Config->RebuildOutputAssignments();
        buildOutputSequences(1, a.outputs, kOutputAction, 0, 30);
        for (const TOutputSequence& o : a.outputs) {
            items << QString::fromStdString(o.text);
            // The target is the sequence's first output, not its place in the list.
            choices.push_back(o.first);
        }
    } else if (type == 2) {
        a.target->SetHeight(139);
        a.target->SetColumns(2);
        show(false, true, false);
        for (int i = 0; i < kLedCount; ++i) {
            items << QString::fromStdString(ledNames[size_t(i)]);
            // For a panel lamp the target is simply its index.
            choices.push_back(i);
        }
    } else if (type >= 3 && type <= 5) {
        a.target->SetHeight(155);
        a.target->SetColumns(1);
        show(true, false, false);
        // Type 4 gets three rows with codes 0, 1 and 4, so its third item stands for target 4.
        for (int i = 0; i < accion::targetRowsOfType(type); ++i) {
            items << QString::fromStdString(actionTargets[i].name + " " + actionTargets[i].unit);
            choices.push_back(actionTargets[i].code);
        }
    } else {
        // Type 0 and unknown types offer no targets. The taller empty group reaches down to 554,
        // over the place of the value editors, which are hidden here.
        a.target->SetHeight(212);
        a.target->SetColumns(1);
        show(false, false, false);
    }
    a.target->SetItems(items);
    showChoices(a.target);
    target_[k]->Choices(std::move(choices));
    // The buttons and their choices must be in place before the binding can select the stored
    // target among them.
    LoadBinding(*target_[k]);
    // A new type can change the quantity even when the target stays the same, so the value's range
    // is set again.
    LoadValueScale(k);
}

// Finds the quantity from the stored type and target rather than from the radio groups, so the
// answer holds while LoadTargetChoices is rebuilding them. It is null when the type handles no
// quantity or no row has the target's code. The result points into the constant table and can be
// kept.
const action_target_t* TFConfiguracionAccion::valueRow(int k) const
{
    const int type = fields::actionType(k).Get(*Config);
    if (type < 3 || type > 5)
        return nullptr;
    const int target = fields::actionTarget(k).Get(*Config);
    // Searched by code because codes and positions differ: code 4 is in row 2 and code 8 in row 3.
    for (const action_target_t& t : actionTargets)
        if (t.code == target)
            return &t;
    return nullptr;
}

// Fits the slider to the quantity valueRow finds. For target 1 it runs from 0 to 30000 in steps of
// 250, shown as 0 to 30 ms in steps of 0.25 ms.
void TFConfiguracionAccion::LoadValueScale(int k)
{
    TActionSettingUI& a = actions[k];
    forms::LoadingScope loading(*this);
    forms::SliderBinding& b = *value_[k];
    if (const action_target_t* row = valueRow(k)) {
        b.Limits(row->min, row->max);
        a.valueSlider->SetIncrement(row->increment);
        a.valueScale = row->scale;
    } else {
        // Without a quantity the slider rests at 0, off.
        b.Limits(0, 10000);
        a.valueSlider->SetIncrement(250);
        a.valueScale = 1.0;
    }
    // Loaded after the limits, so that the stored value is shown against the new range and not the
    // previous one.
    LoadBinding(b);
    ShowValue(k);
}

// Relies on the valueScale that LoadValueScale set for the current target: a raw 125 for target 0
// shows as 12.5. Without a quantity the display goes blank.
void TFConfiguracionAccion::ShowValue(int k)
{
    TActionSettingUI& a = actions[k];
    // The stored value, also one the slider's range cannot show.
    if (valueRow(k))
        showDouble(a.valueDisplay, fields::actionValue(k).Get(*Config) * a.valueScale);
    else
        a.valueDisplay->SetVariable(L"");
}

// Refreshes the range's supervision copy, its combo and its gauge scale. ShowRangeLive works from
// this copy, so a changed selection has to pass through here before live values match it.
void TFConfiguracionAccion::LoadRange(int k, int r)
{
    TSignalRangeUI& s = actions[k].ranges[r];
    forms::LoadingScope loading(*this);
    s.selected = fields::actionSupervision(k, r).Get(*Config);
    // Cleared first so that item 0, or a stored number outside 1 to 3, leaves variable code 0,
    // which ShowRangeLive takes as nothing to show.
    s.supervision = {};
    if (s.selected >= 1 && s.selected <= 3)
        Config->GetSupervision(s.selected - 1, &s.supervision);
    const supervision_variable_t& row = variableOfCode(int(s.supervision.varId));
    // Taken from the configuration at this moment, because a MAP row's maximum follows the
    // configured sensor.
    const int maximum = supervisionRowMaximum(row, *Config);
    s.combo->Clear();
    for (const TSupervisionDescription& d : supervisionDescriptions)
        s.combo->AddItem(QString::fromStdString(d.text));
    // Clearing the combo above dropped its selection, so it is set again from the stored number.
    s.combo->SetItemIndex(s.selected);
    // The gauge works in shown units, so both raw limits are multiplied by the row's scale.
    s.gauge->SetPositionMin(row.min * row.scale);
    s.gauge->SetPositionMax(maximum * row.scale);
    s.gauge->SetTickMajorCount(row.divisions);
    s.gauge->SetTickLabelPrecision(row.decimals);
}

// ---- live values

void TFConfiguracionAccion::ClearRangeLive(int k, int r)
{
    TSignalRangeUI& s = actions[k].ranges[r];
    s.green->Hide();
    s.red->Hide();
    s.yellow->Hide();
    s.redOff->Show();
    s.display->SetVariable(L"");
    // The scale need not start at 0, so an idle gauge goes to its own minimum.
    s.gauge->SetPosition(s.gauge->PositionMin());
}

void TFConfiguracionAccion::ClearLiveValues()
{
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 3; ++r)
            ClearRangeLive(k, r);
}

void TFConfiguracionAccion::ShowRangeLive(int k, int r)
{
    TSignalRangeUI& s = actions[k].ranges[r];
    const int code = int(s.supervision.varId);
    FormLink* comm = Comm();
    // Without a chosen supervision or a link, the range returns to its idle look instead of
    // keeping an old reading.
    if (code == 0 || !comm) {
        ClearRangeLive(k, r);
        return;
    }
    const supervision_variable_t& row = variableOfCode(code);
    // The code is the watched word of the engine unit's first block, plus one.
    const livewords::Word* word = livewords::find(kStationEngine, livewords::Block::First, code - 1);
    // A code with no matching live word reads as 0.
    const int raw = word ? comm->liveRaw(word->id) : 0;
    s.gauge->SetPosition(raw * row.scale);
    showDouble(s.display, raw * row.scale);
    // A code other than 0 means LoadRange accepted a selection from 1 to 3, so the index passed
    // here is 0 to 2.
    const int lamp = accion::lampOfState(comm->GetSupervisionState(s.selected - 1));
    s.green->SetVisible(lamp == 0);
    s.yellow->SetVisible(lamp == 1);
    s.red->SetVisible(lamp == 2);
    // The unlit picture stands for no live data; a live range shows one of the three lit lamps
    // instead.
    s.redOff->Hide();
}

void TFConfiguracionAccion::ShowLiveValues()
{
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 3; ++r)
            ShowRangeLive(k, r);
}

// ---- edits

static const FormRegistration registration("FConfiguracionAccion", &FConfiguracionAccion,
                                           [] { return new TFConfiguracionAccion; });
