#include "forms/strategies/Uconfiguracionaccion.h"

#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/Leds.h"
#include "config/Supervision.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/strategies/DragRacing.h"
#include "forms/strategies/SupervisionShared.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

const action_target_t actionTargets[kActionTargets] = {
    {0, "Avance", "[°]", 0.1, 0, 500, 10},
    {1, "Tiempo de Inyección", "[ms]", 0.001, 0, 30000, 250},
    {4, "Eficiencia Volumétrica", "[%]", 0.1, 0, 2000, 10},
    {8, "Corte Encendido/Inyeccion", "[RPM]", 1.0, 1500, 10000, 50},
};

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

int helpContext(QObject* sender) { return sender ? sender->property("HelpContext").toInt() : 0; }

// A lamp from the installation's picture, or drawn in its colour when the file is missing.
void loadLamp(ui::Image* image, const char* file, const QColor& colour)
{
    if (image->LoadFromFile(customPicturePath(file)))
        return;
    QPixmap lamp(32, 32);
    lamp.fill(Qt::transparent);
    QPainter p(&lamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(160), 2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.end();
    image->setPixmap(lamp);
}

const supervision_variable_t& variableOfCode(int code) { return supervisionVariableByCode(code); }

} // namespace

TFConfiguracionAccion::TFConfiguracionAccion() : ConfigForm("FConfiguracionAccion", frameSettings())
{
    SetCaption("Acciones");
    SetClientSize(1000, 628);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(1000, 628);
    for (int k = 0; k < 2; ++k) {
        TActionSettingUI& a = actions[k];
        const QString n = QString::number(k + 1);
        a.group = new ui::GroupBox(this, "Acción " + n);
        a.group->setObjectName("GB_Action" + n);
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
            ui::Image** lamps[4] = {&s.green, &s.red, &s.redOff, &s.yellow};
            const char* lampNames[4] = {"green", "red", "redOff", "yellow"};
            for (int i = 0; i < 4; ++i) {
                auto* im = new ui::Image(g);
                im->setObjectName("IM_Action" + n + "_signalRange" + rn + "_" + lampNames[i]);
                im->AutoSize = false;
                im->Stretch = true;
                im->setScaledContents(true);
                im->SetBounds(424, y + 30, 26, 26);
                *lamps[i] = im;
            }
        }
        a.target = new ui::RadioGroup(g, "Seleccionar el destino de la activación");
        a.target->setObjectName("RG_Action" + n + "_target");
        a.target->SetBounds(8, 342, 474, 155);
        a.valueSlider = slider(g, ("SS_Action" + n + "_value").toUtf8().constData(), 8, 518, 360, 22, 0, 16000, 25, 0);
        a.valueDisplay = display(g, ("GE_Action" + n + "_value").toUtf8().constData(), 376, 518, 104, 6, 2);
        a.valueLed = new ui::RadioGroup(g, "Acción a ejecutar en el Led del Panel",
                                        {"Parpadeo Lento", "Parpadeo Rapido", "Encendido Fijo"});
        a.valueLed->setObjectName("RG_Action" + n + "_valueLed");
        a.valueLed->SetColumns(2);
        compactRadioGroup(a.valueLed);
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
    BuildBindings();
}

void TFConfiguracionAccion::BuildBindings()
{
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    using TF = TFConfiguracionAccion;
    for (int k = 0; k < 2; ++k) {
        TActionSettingUI& a = actions[k];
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
            for (const TSupervisionDescription& d : supervisionDescriptions)
                s.combo->AddItem(QString::fromStdString(d.text));
            s.combo->SetItemIndex(0);
            s.combo->OnChange = [this](QObject* o) { CB_Action_signalRangeChange(o); };
        }
        a.operation->OnClick = [this](QObject* o) { RG_Action_operationClick(o); };
        a.type->OnClick = [this](QObject* o) { RG_Action_typeClick(o); };
        a.target->OnClick = [this](QObject* o) { RG_Action_targetClick(o); };
        a.valueSlider->OnChange = [this](QObject* o) { TF::SS_Action_valueChange(o); };
        a.valueLed->OnClick = [this](QObject* o) { RG_Action_valueLedClick(o); };
        a.valueOutput->OnClick = [this](QObject* o) { RG_Action_valueOutputClick(o); };
    }
}

void TFConfiguracionAccion::ResetEditors()
{
    if (Host)
        loadOutputAvailability(Host->StationInfo[0].Platform);
}

// ---- loading

void TFConfiguracionAccion::LoadControls()
{
    for (int s = 0; s < 3; ++s) {
        supervision_config_t cfg{};
        Config->GetSupervision(s, &cfg);
        supervision_variable_t& row = supervisionVariableByCode(int(cfg.varId));
        supervisionDescriptions[s + 1].text = "#" + std::to_string(s + 1) + ": " + row.name + " " + row.unit;
        supervisionDescriptions[s + 1].variable = &row;
    }
    for (int k = 0; k < 2; ++k) {
        Config->GetAction(k, &actions[k].action);
        LoadAction(k);
    }
}

void TFConfiguracionAccion::LoadAction(int k)
{
    TActionSettingUI& a = actions[k];
    forms::LoadingScope loading(*this);
    a.operation->SetItemIndex(a.action.operation);
    if (a.type->ItemIndex() != a.action.type)
        a.type->SetItemIndex(a.action.type);
    LoadTargetChoices(k);
    a.ranges[0].selected = a.action.supervisionA;
    a.ranges[1].selected = a.action.supervisionB;
    a.ranges[2].selected = a.action.supervisionC;
    for (int r = 0; r < 3; ++r)
        LoadRange(k, r);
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

void TFConfiguracionAccion::LoadTargetChoices(int k)
{
    TActionSettingUI& a = actions[k];
    forms::LoadingScope loading(*this);
    a.target->SetItemIndex(-1);
    a.target->SetItems({});
    const int type = a.action.type;
    const int target = a.action.target;
    QStringList items;
    int selected = -1;
    auto show = [&](bool value, bool led, bool output) {
        a.valueSlider->SetVisible(value);
        a.valueDisplay->setVisible(value);
        a.valueLed->SetVisible(led);
        a.valueOutput->SetVisible(output);
    };
    if (type == 1) {
        a.target->SetHeight(163);
        a.target->SetColumns(3);
        show(false, false, true);
        Config->RebuildOutputAssignments();
        buildOutputSequences(1, a.outputs, kOutputAction, 0, 30);
        for (size_t i = 0; i < a.outputs.size(); ++i) {
            items << QString::fromStdString(a.outputs[i].text);
            if (selected < 0 && a.outputs[i].first == target)
                selected = int(i);
        }
        a.target->SetItems(items);
        showChoices(a.target);
        a.target->SetItemIndex(selected);
        a.valueOutput->SetItemIndex(a.action.value % 2);
    } else if (type == 2) {
        a.target->SetHeight(139);
        a.target->SetColumns(2);
        show(false, true, false);
        for (const std::string& led : ledNames)
            items << QString::fromStdString(led);
        a.target->SetItems(items);
        showChoices(a.target);
        a.target->SetItemIndex(target < kLedCount ? target : -1);
        const int mode = a.action.value;
        a.valueLed->SetItemIndex(mode >= 1 && mode <= 3 ? mode - 1 : -1);
    } else if (type >= 3 && type <= 5) {
        a.target->SetHeight(155);
        a.target->SetColumns(1);
        show(true, false, false);
        for (int i = 0; i < accion::targetRowsOfType(type); ++i) {
            items << QString::fromStdString(actionTargets[i].name + " " + actionTargets[i].unit);
            if (selected < 0 && actionTargets[i].code == target)
                selected = i;
        }
        a.target->SetItems(items);
        showChoices(a.target);
        a.target->SetItemIndex(selected);
        LoadValueScale(k);
    } else {
        a.target->SetHeight(212);
        a.target->SetColumns(1);
        show(false, false, false);
    }
}

void TFConfiguracionAccion::LoadValueScale(int k)
{
    TActionSettingUI& a = actions[k];
    forms::LoadingScope loading(*this);
    const action_target_t* row = nullptr;
    for (const action_target_t& t : actionTargets)
        if (t.code == a.action.target) {
            row = &t;
            break;
        }
    if (row) {
        a.valueSlider->setRange(row->min, row->max);
        a.valueSlider->SetIncrement(row->increment);
        a.valueScale = row->scale;
        a.valueSlider->SetEnabled(true);
        a.valueSlider->SetValue(a.action.value);
        showDouble(a.valueDisplay, a.action.value * a.valueScale);
    } else {
        a.valueSlider->setRange(0, 10000);
        a.valueSlider->SetIncrement(250);
        a.valueScale = 1.0;
        a.valueSlider->SetEnabled(false);
        a.valueSlider->SetValue(0);
        a.valueDisplay->SetVariable(L"");
    }
}

void TFConfiguracionAccion::LoadRange(int k, int r)
{
    TSignalRangeUI& s = actions[k].ranges[r];
    s.supervision = {};
    if (s.selected >= 1 && s.selected <= 3)
        Config->GetSupervision(s.selected - 1, &s.supervision);
    const supervision_variable_t& row = variableOfCode(int(s.supervision.varId));
    const int maximum = supervisionRowMaximum(row, *Config);
    s.combo->Clear();
    for (const TSupervisionDescription& d : supervisionDescriptions)
        s.combo->AddItem(QString::fromStdString(d.text));
    s.combo->SetItemIndex(s.selected);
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
    if (code == 0 || !comm) {
        ClearRangeLive(k, r);
        return;
    }
    const supervision_variable_t& row = variableOfCode(code);
    // The code is the watched word of the engine unit's first block, plus one.
    const livewords::Word* word = livewords::find(kStationEngine, livewords::Block::First, code - 1);
    const int raw = word ? comm->liveRaw(word->id) : 0;
    s.gauge->SetPosition(raw * row.scale);
    showDouble(s.display, raw * row.scale);
    const int lamp = accion::lampOfState(comm->GetSupervisionState(s.selected - 1));
    s.green->SetVisible(lamp == 0);
    s.yellow->SetVisible(lamp == 1);
    s.red->SetVisible(lamp == 2);
    s.redOff->Hide();
}

void TFConfiguracionAccion::ShowLiveValues()
{
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 3; ++r)
            ShowRangeLive(k, r);
}

// ---- edits

void TFConfiguracionAccion::SetRangeSupervision(int k, int r, int item)
{
    if (!EditAllowed() || item < 0 || item > 3)
        return;
    action_config_t& act = actions[k].action;
    const uint16_t v = uint16_t(item & 0xF);
    (r == 0 ? void(act.supervisionA = v) : r == 1 ? void(act.supervisionB = v) : void(act.supervisionC = v));
    write(k);
    actions[k].ranges[r].selected = item;
    forms::LoadingScope loading(*this);
    LoadRange(k, r);
}

void TFConfiguracionAccion::CB_Action_signalRangeChange(QObject* sender)
{
    const int h = helpContext(sender);
    const int k = accion::actionOf(h), r = accion::rangeOf(h);
    SetRangeSupervision(k, r, actions[k].ranges[r].combo->ItemIndex());
}

void TFConfiguracionAccion::RG_Action_operationClick(QObject* sender)
{
    const int k = accion::actionOf(helpContext(sender));
    const int item = actions[k].operation->ItemIndex();
    if (!EditAllowed() || (item != 0 && item != 1))
        return;
    actions[k].action.operation = uint16_t(item);
    write(k);
}

void TFConfiguracionAccion::RG_Action_typeClick(QObject* sender)
{
    const int k = accion::actionOf(helpContext(sender));
    const int item = actions[k].type->ItemIndex();
    if (!EditAllowed() || item < 0 || item >= kActionTypes)
        return;
    actions[k].action.type = uint16_t(item);
    write(k);
    LoadTargetChoices(k);
}

void TFConfiguracionAccion::RG_Action_targetClick(QObject* sender)
{
    const int k = accion::actionOf(helpContext(sender));
    TActionSettingUI& a = actions[k];
    const int i = a.target->ItemIndex();
    if (!EditAllowed())
        return;
    const int type = a.action.type;
    int target;
    if (type == 1) {
        target = i >= 0 && i < int(a.outputs.size()) ? a.outputs[size_t(i)].first : 0;
    } else if (type >= 3 && type <= 5) {
        // Only the offered rows: a click outside them changes nothing.
        if (i < 0 || i >= accion::targetRowsOfType(type))
            return;
        target = actionTargets[i].code;
    } else {
        if (i < 0 || i >= a.target->Items().size())
            return;
        target = i;
    }
    a.action.target = uint16_t(target & 0xFFF);
    write(k);
    if (type >= 3 && type <= 5)
        LoadValueScale(k);
}

void TFConfiguracionAccion::SetValue(int k, int value)
{
    if (!EditAllowed())
        return;
    actions[k].action.value = uint16_t(value);
    showDouble(actions[k].valueDisplay, actions[k].action.value * actions[k].valueScale);
    write(k);
}

void TFConfiguracionAccion::SS_Action_valueChange(QObject* sender)
{
    const int k = accion::actionOf(helpContext(sender));
    SetValue(k, actions[k].valueSlider->Value());
}

void TFConfiguracionAccion::RG_Action_valueLedClick(QObject* sender)
{
    const int k = accion::actionOf(helpContext(sender));
    const int item = actions[k].valueLed->ItemIndex();
    if (item >= 0)
        SetValue(k, item + 1);
}

void TFConfiguracionAccion::RG_Action_valueOutputClick(QObject* sender)
{
    const int k = accion::actionOf(helpContext(sender));
    const int item = actions[k].valueOutput->ItemIndex();
    if (item >= 0)
        SetValue(k, item);
}

static const FormRegistration registration("FConfiguracionAccion", &FConfiguracionAccion,
                                           [] { return new TFConfiguracionAccion; });
