/*
 * Shows the gearbox controller's live words and sends it manual test commands. ShowLiveValues
 * copies the words into labels, displays and check boxes, while ShowNotConnected blanks the
 * readings when there is nothing live to show. In the other direction, clicks on boxes and buttons
 * become short byte commands that all leave through send. The check boxes serve both directions,
 * so gbxSettingBoxes is raised while a refresh sets them and keeps their handlers from sending the
 * controller's own state back. The last gear and outputs words are kept in globals, so those two
 * captions are rewritten only on a change.
 */
#include "forms/diagnosis/Ugbxdiagnosis.h"

#include <QFont>

#include "components/GEdit.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"

int gbxLastSelector = -10;
// With -1 here and in gbxLastGear, the first word read, 0 included, counts as a change and is
// shown.
int gbxLastOutputs = -1;
int gbxLastGear = -1;
bool gbxSettingBoxes = false;

namespace {

const FormRegistration registration("FGBXDiagnosis", &FGBXDiagnosis, [] { return new TFGBXDiagnosis; });

constexpr int kStation = 3;
// First byte of a command: 170 leads those that carry a selector state, a gear or the arrow
// buttons' value, 159 those that carry output bits.
constexpr uint8_t kGbxTest = 170, kOutputTest = 159;

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Gbx,
            .closing = forms::ClosingStyle::Direct,
            .activation = forms::ActivationOnLine::Clear,
            // The first on-line tick behind the handshake shows the live values.
            .hideLiveOnActivation = true};
}

// A word without a case, such as 8, gives a null QString, which leaves the caption empty instead
// of keeping the previous text.
QString selectorText(int word)
{
    switch (word) {
    case 0: return "Idle";
    case 1: return "Parking";
    case 2: return "Reverse";
    case 3: return "Neutral";
    case 4: return "Direct";
    case 5: return "Sport";
    case 6: return "Manual";
    case 7: return "Test";
    case 12: return "----";
    default: return QString();
    }
}

ui::Label* stateLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                      int height)
{
    ui::Label* l = forms::label(parent, name, text, left, top, width, height, true);
    l->setAlignment(Qt::AlignCenter);
    l->SetColor(0xFFFFFF);
    return l;
}

TspSkinGEdit* display(QWidget* parent, const char* name, int precision, int digits, int left, int top)
{
    return forms::valueDisplay(
        parent, name, left, top, 68, 20,
        {.precision = precision, .digits = digits, .align = Qt::AlignRight | Qt::AlignVCenter, .takesFocus = true});
}

} // namespace

TFGBXDiagnosis::TFGBXDiagnosis() : ConfigForm("FGBXDiagnosis", frameSettings())
{
    SetCaption("Diagnóstico GBOX");
    SetClientSize(638, 610);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(638, 610);

    // ---- state and speeds
    auto* p3 = forms::panel(this, "spSkinPanel3", 6, 6, 310, 352);
    forms::label(p3, "Estado", 8, 4, 294, 20)->setAlignment(Qt::AlignCenter);
    L_EVID_ETC_STATE = stateLabel(p3, "L_EVID_ETC_STATE", "Estado", 8, 26, 190, 22);
    L_GVID_SHIFT_STATE = stateLabel(p3, "L_GVID_SHIFT_STATE", "Estado", 204, 26, 98, 22);
    // The first member is a reference to one of the form's pointers, so assigning r.display in the
    // loops below sets the form's own member, even though the row itself is const.
    struct Row {
        TspSkinGEdit*& display;
        const char* name;
        const char* caption;
        int precision, digits;
    };
    const Row left[] = {
        {GE_GVID_RPM_INPUT, "GE_GVID_RPM_INPUT", "Sensor GA1 [RPM]", 4, 2},
        {GE_GVID_RPM_OUTPUT, "GE_GVID_RPM_OUTPUT", "Sensor GA2 [RPM]", 5, 3},
        {GE_GVID_RPM_INPUT_TO_OUTPUT_RELATION, "GE_GVID_RPM_INPUT_TO_OUTPUT_RELATION", "Ralacion GA1/GA2", 5, 3},
        {GE_GVID_RPM_OUTPUT_TO_INPUT_ACCORDING_TO_GEAR, "GE_GVID_RPM_OUTPUT_TO_INPUT_ACCORDING_TO_GEAR",
         "Ralacion GA2 * Desmultiplicación [RPM]", 5, 3},
        {GE_GVID_VEHICLE_SPEED, "GE_GVID_VEHICLE_SPEED", "Velocidad", 5, 3},
        {GE_GVID_TPS, "GE_GVID_TPS", "TPS", 5, 3},
        {GE_GVID_TEMPERATURE, "GE_GVID_TEMPERATURE", "Temperatura", 5, 3},
        {GE_GVID_BRAKE, "GE_GVID_BRAKE", "Freno", 5, 3},
        {GE_GVID_TORQUE, "GE_GVID_TORQUE", "Torque", 5, 3},
    };
    int top = 54;
    for (const Row& r : left) {
        forms::label(p3, r.caption, 6, top, 246, 20);
        r.display = display(p3, r.name, r.precision, r.digits, 252, top);
        // The default width of 68 would reach 252 + 68 = 320, past the panel's width of 310; with
        // 52 the display ends at 304.
        r.display->setFixedWidth(52);
        top += 23;
    }
    // Placed relative to the rows above: nine rows of 23 from 54 leave top at 261, so this label
    // sits at 263 and the two large ones at 291. These end at 343 in a panel 352 high, which
    // leaves no room for another row.
    L_Outputs = stateLabel(p3, "L_Outputs", "Outputs", 8, top + 2, 294, 22);
    L_Gear = stateLabel(p3, "L_Gear", "Gear", 8, top + 30, 143, 52);
    L_pos = stateLabel(p3, "L_pos", "Position", 159, top + 30, 143, 52);

    // ---- voltages and currents
    auto* p1 = forms::panel(this, "spSkinPanel1", 322, 6, 310, 352);
    forms::label(p1, "Medición de Tensiones/Corrientes", 8, 4, 294, 20)->setAlignment(Qt::AlignCenter);
    forms::label(p1, "Voltage [V]", 150, 28, 72, 20)->setAlignment(Qt::AlignCenter);
    forms::label(p1, "Current [A]", 230, 28, 72, 20)->setAlignment(Qt::AlignCenter);
    forms::label(p1, "Alimentación EVs", 8, 52, 140, 20);
    GE_EVID2_V_TPS_MOTOR_POWER = display(p1, "GE_EVID2_V_TPS_MOTOR_POWER", 4, 2, 152, 52);
    GE_EVID2_I_TPS_MOTOR_POWER = display(p1, "GE_EVID2_I_TPS_MOTOR_POWER", 4, 2, 232, 52);
    const Row right[] = {
        {GE_GA3, "GE_GA3", "Sensor GA3 [V]", 4, 3},
        {GE_GA4, "GE_GA4", "Sensor GA4 [V]", 5, 3},
        {GE_NB3, "GE_NB3", "(TPS) Sensor NB3 [V]", 5, 3},
        {GE_NC3, "GE_NC3", "(Lambda) Sensor NC3 [V]", 5, 3},
        {GE_NB4, "GE_NB4", "(P.Aceite) Sensor NB4 [V]", 5, 3},
        {GE_GA6, "GE_GA6", "Sensor GA6 [V]", 5, 3},
        {GE_NB2, "GE_NB2", "(T.Motor) Sensor NB2 [V]", 5, 3},
        {GE_NA7, "GE_NA7", "(E. Nitro) Sensor NA7 [V]", 5, 3},
        {GE_EVID2_ECU_TEMPERATURE, "GE_EVID2_ECU_TEMPERATURE", "Temperatura Interna de la ECU [°C]", 4, 2},
    };
    top = 80;
    for (const Row& r : right) {
        forms::label(p1, r.caption, 8, top, 220, 20);
        r.display = display(p1, r.name, r.precision, r.digits, 232, top);
        top += 26;
    }

    // ---- outputs and gears
    auto* p2 = forms::panel(this, "spSkinPanel2", 6, 364, 626, 112);
    const int colLeft = 8, colWidth = 61;
    // Left edge of column k, shared by the output boxes, their PWM displays and the gear boxes, so
    // that they line up. Column 9 starts at 8 + 9 * 61 = 557.
    auto col = [&](int k) { return colLeft + k * colWidth; };
    CB_GC8 = forms::checkBox(p2, "CB_GC8", "GC8", col(0), 34, 58, 22);
    CB_NB8 = forms::checkBox(p2, "CB_NB8", "NB8", col(1), 34, 58, 22);
    CB_POS = forms::checkBox(p2, "CB_POS", "POS", col(2), 34, 58, 22);
    CB_PRS = forms::checkBox(p2, "CB_PRS", "PRS", col(3), 34, 58, 22);
    CB_WK = forms::checkBox(p2, "CB_WK", "WK", col(4), 34, 58, 22);
    CB_FA = forms::checkBox(p2, "CB_FA", "FA", col(5), 34, 58, 22);
    CB_FB = forms::checkBox(p2, "CB_FB", "FB", col(6), 34, 58, 22);
    CB_EC = forms::checkBox(p2, "CB_EC", "EC", col(7), 34, 58, 22);
    CB_ED = forms::checkBox(p2, "CB_ED", "ED", col(8), 34, 58, 22);
    CB_EE = forms::checkBox(p2, "CB_EE", "EE", col(9), 34, 58, 22);
    auto pwm = [&](const char* name, int k) {
        TspSkinGEdit* d = display(p2, name, 4, 1, col(k) - 4, 8);
        // Columns are 61 apart, so the default width of 68 would overlap the next display.
        d->setFixedWidth(56);
        d->SetMax(100);
        return d;
    };
    GE_GVID_PWM_POS = pwm("GE_GVID_PWM_POS", 2);
    GE_GVID_PWM_PRS = pwm("GE_GVID_PWM_PRS", 3);
    GE_GVID_PWM_WK = pwm("GE_GVID_PWM_WK", 4);
    GE_GVID_PWM_FA = pwm("GE_GVID_PWM_FA", 5);
    GE_GVID_PWM_FB = pwm("GE_GVID_PWM_FB", 6);
    GE_GVID_PWM_EC = pwm("GE_GVID_PWM_EC", 7);
    GE_GVID_PWM_ED = pwm("GE_GVID_PWM_ED", 8);
    GE_GVID_PWM_EE = pwm("GE_GVID_PWM_EE", 9);
    spSkinButton1 = forms::button(p2, "spSkinButton1", "Apagar Todo", col(0), 72, 2 * colWidth - 6, 28);
    // Gear n is stored at index n - 1 and drawn in column n + 1, because the button beside it
    // takes up columns 0 and 1. Gear 1 thus stands below POS and gear 8 below EE.
    for (int n = 1; n <= 8; ++n)
        CB_GEAR[n - 1] = forms::checkBox(p2, QString("CB_%1").arg(n), QString::number(n), col(n + 1), 76, 58, 22);

    // ---- selector
    auto* p4 = forms::panel(this, "spSkinPanel4", 6, 482, 626, 78);
    CB_P = forms::checkBox(p4, "CB_P", "P", 20, 26, 50, 22);
    CB_R = forms::checkBox(p4, "CB_R", "R", 80, 26, 50, 22);
    CB_N = forms::checkBox(p4, "CB_N", "N", 140, 26, 50, 22);
    CB_D = forms::checkBox(p4, "CB_D", "D", 200, 26, 50, 22);
    CB_M = forms::checkBox(p4, "CB_M", "M", 260, 26, 50, 22);
    spSkinButton2 = forms::button(p4, "spSkinButton2", "<<<<", 360, 22, 110, 30);
    spSkinButton3 = forms::button(p4, "spSkinButton3", ">>>>", 490, 22, 110, 30);

    CreateButtons(btOk, 251, 572);

    // ---- commands
    auto guarded = [](std::function<void()> f) {
        return [f](QObject*) {
            if (!Comm() || gbxSettingBoxes)
                return;
            f();
        };
    };
    // The first number is the selector state as selectorText numbers it, the second the gear: 0
    // for P, R and N, 1 for D and M. The handlers don't read the box, so unchecking it sends the
    // same command as checking it; the next refresh then shows the state reported.
    CB_P->OnClick = guarded([this] { sendSelector(1, 0); });
    CB_R->OnClick = guarded([this] { sendSelector(2, 0); });
    CB_N->OnClick = guarded([this] { sendSelector(3, 0); });
    CB_D->OnClick = guarded([this] { sendSelector(4, 1); });
    CB_M->OnClick = guarded([this] { sendSelector(6, 1); });
    // The gear number is captured by value, since the loop variable is gone by the time of a
    // click. SendGear makes its own checks, so guarded is not needed here.
    for (int n = 1; n <= 8; ++n)
        CB_GEAR[n - 1]->OnClick = [this, n](QObject*) { SendGear(n); };
    for (ui::CheckBox* b : {CB_POS, CB_PRS, CB_WK, CB_FA, CB_FB, CB_EC, CB_ED, CB_EE, CB_GC8, CB_NB8})
        b->OnClick = [this](QObject*) { SendOutputs(); };
    // The same bytes SendOutputs would send with its boxes unchecked. The boxes are not touched
    // here; they follow when the controller reports its outputs. A refresh never sets a button, so
    // the link check inside send is enough.
    spSkinButton1->OnClick = [this](QObject*) {
        const uint8_t c[kStationCommandBytes] = {kOutputTest, 0, 0, 0, 0, 0, 0, 0};
        send(c, 2);
    };
    // State 6 with gear 0 and a 1 in the fourth byte; the other arrow button differs only in
    // sending 2 there. Both go out once, unlike the commands that name a state, a gear or outputs,
    // which go out twice.
    spSkinButton2->OnClick = [this](QObject*) {
        const uint8_t c[kStationCommandBytes] = {kGbxTest, 6, 0, 1, 0, 0, 0, 0};
        send(c, 1);
    };
    spSkinButton3->OnClick = [this](QObject*) {
        const uint8_t c[kStationCommandBytes] = {kGbxTest, 6, 0, 2, 0, 0, 0, 0};
        send(c, 1);
    };

    // The labels must exist before SetLargeFonts, which uses L_pos and L_Gear without a null
    // check.
    FormCreate();
    SetLargeFonts();
}

void TFGBXDiagnosis::SetLargeFonts()
{
    for (ui::Label* l : {L_pos, L_Gear}) {
        // Changing a copy of the label's current font keeps its family and style and alters only
        // the size.
        QFont f = l->font();
        f.setPointSize(30);
        l->setFont(f);
    }
}

// Skips labels that are still null, so a call before the constructor has built them does no harm.
void TFGBXDiagnosis::SkinChanged()
{
    for (ui::Label* l : {L_pos, L_Gear})
        if (l)
            l->SetFontSize(25);
}

// ---- lifecycle


void TFGBXDiagnosis::ShowNotConnected()
{
    L_EVID_ETC_STATE->SetCaption("No Conectado con el RAN-190");
    L_GVID_SHIFT_STATE->SetCaption("--");
    // Lists every numeric display of the form. A new one has to be added here as well as in
    // ShowLiveValues, or it would keep its last reading after the link is lost. The cast is there
    // because the literal is const and the pointer type is not; nothing may write through it.
    for (TspSkinGEdit* d : {GE_GA3, GE_GA4, GE_GA6, GE_NB3, GE_NC3, GE_NB4, GE_NA7, GE_NB2, GE_EVID2_V_TPS_MOTOR_POWER,
                            GE_EVID2_I_TPS_MOTOR_POWER, GE_EVID2_ECU_TEMPERATURE, GE_GVID_RPM_INPUT,
                            GE_GVID_RPM_OUTPUT, GE_GVID_RPM_INPUT_TO_OUTPUT_RELATION, GE_GVID_TEMPERATURE,
                            GE_GVID_BRAKE, GE_GVID_TPS, GE_GVID_VEHICLE_SPEED, GE_GVID_TORQUE,
                            GE_GVID_RPM_OUTPUT_TO_INPUT_ACCORDING_TO_GEAR, GE_GVID_PWM_POS, GE_GVID_PWM_PRS,
                            GE_GVID_PWM_WK, GE_GVID_PWM_EC, GE_GVID_PWM_EE, GE_GVID_PWM_FB, GE_GVID_PWM_ED,
                            GE_GVID_PWM_FA})
        d->SetVariable(TGVar(const_cast<wchar_t*>(L" ")));
    // Nothing of a lost controller reads as live; its next words are shown whatever
    // they are.
    for (ui::Label* l : {L_Gear, L_pos, L_Outputs})
        l->SetCaption("--");
    // Without this, a controller that comes back in the same gear, say 3, would match the
    // remembered word and the caption would stay at "--".
    gbxLastGear = gbxLastOutputs = -1;
}

void TFGBXDiagnosis::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    using livewords::Id;
    auto raw = [comm](Id id) { return comm->liveRaw(id); };

    // The boxes show what the controller reports on every refresh, so a clicked box
    // shows the controller's answer, not the click.
    gbxSettingBoxes = true;
    // Touches a box only when its state differs, so an unchanged word causes no needless updates
    // on each refresh.
    auto show = [](ui::CheckBox* box, bool on) {
        if (box->Checked() != on)
            box->SetChecked(on);
    };
    const int selector = raw(Id::GbxSelector);
    L_EVID_ETC_STATE->SetCaption(selectorText(selector));
    gbxLastSelector = selector;
    // States without a box of their own (0, 5, 7 and 12) clear all five boxes. A word outside this
    // set leaves them as they were, although the caption above has already gone empty.
    if ((selector >= 0 && selector <= 7) || selector == 12) {
        show(CB_P, selector == 1);
        show(CB_R, selector == 2);
        show(CB_N, selector == 3);
        show(CB_D, selector == 4);
        show(CB_M, selector == 6);
    }
    L_pos->SetCaption(QString::number(raw(Id::GbxSelectorPosition)));
    L_GVID_SHIFT_STATE->SetCaption(QString::number(raw(Id::GbxShiftState)));

    const int outputs = raw(Id::GbxOutputs);
    // The cache covers only the caption. The boxes below are compared with the word on every
    // refresh, so a clicked box is put back even when the word has not changed.
    if (outputs != gbxLastOutputs) {
        gbxLastOutputs = outputs;
        L_Outputs->SetCaption(QString::number(outputs));
    }
    // Index is the bit number in the outputs word, which is not the order on screen. A word of 5
    // has bits 0 and 2 set and so checks POS and WK. SendOutputs uses the same bit values for the
    // first eight, so the two must be changed together.
    ui::CheckBox* const bits[10] = {CB_POS, CB_PRS, CB_WK, CB_EC, CB_EE, CB_FB, CB_ED, CB_FA, CB_GC8, CB_NB8};
    for (int b = 0; b < 10; ++b)
        show(bits[b], (outputs >> b) & 1);
    const int gear = raw(Id::GbxGear);
    if (gear != gbxLastGear) {
        gbxLastGear = gear;
        L_Gear->SetCaption(QString::number(gear));
    }
    // At most one box ends up checked; a gear outside 1 to 8, such as 0, clears them all.
    for (int n = 1; n <= 8; ++n)
        show(CB_GEAR[n - 1], gear == n);
    // Reached on every path that raised the flag, as there is no return in between. An early
    // return added above would leave the flag set and silence the check boxes.
    gbxSettingBoxes = false;

    // Two ways to fill a display: scaled takes the link's liveValue, whole takes the word as it
    // comes. The choice belongs to each word, so a display moved from one to the other would show
    // a different number.
    auto scaled = [comm](TspSkinGEdit* d, Id id) { d->SetVariable(TGVar(comm->liveValue(id))); };
    auto whole = [&raw](TspSkinGEdit* d, Id id) { d->SetVariable(TGVar(raw(id))); };
    scaled(GE_EVID2_V_TPS_MOTOR_POWER, Id::GbxSupplyVolts);
    scaled(GE_EVID2_I_TPS_MOTOR_POWER, Id::GbxSupplyCurrent);
    whole(GE_EVID2_ECU_TEMPERATURE, Id::GbxOwnTemperature);
    scaled(GE_NB3, Id::GbxNb3Volts);
    scaled(GE_NC3, Id::GbxNc3Volts);
    scaled(GE_GA3, Id::GbxGa3Volts);
    scaled(GE_GA4, Id::GbxGa4Volts);
    scaled(GE_NB4, Id::GbxNb4Volts);
    scaled(GE_GA6, Id::GbxGa6Volts);
    scaled(GE_NB2, Id::GbxNb2Volts);
    scaled(GE_NA7, Id::GbxNa7Volts);
    whole(GE_GVID_RPM_INPUT, Id::GbxInputRpm);
    whole(GE_GVID_RPM_OUTPUT, Id::GbxOutputRpm);
    whole(GE_GVID_RPM_INPUT_TO_OUTPUT_RELATION, Id::GbxSpeedRatio);
    whole(GE_GVID_RPM_OUTPUT_TO_INPUT_ACCORDING_TO_GEAR, Id::GbxRatioRpm);
    whole(GE_GVID_TEMPERATURE, Id::GbxTemperature);
    whole(GE_GVID_BRAKE, Id::GbxBrake);
    whole(GE_GVID_TPS, Id::GbxTps);
    whole(GE_GVID_VEHICLE_SPEED, Id::GbxVehicleSpeed);
    whole(GE_GVID_TORQUE, Id::GbxTorque);
    // The controller's channel order: POS, PRS, WK, EC, EE, FB, ED, FA.
    TspSkinGEdit* const pwm[8] = {GE_GVID_PWM_POS, GE_GVID_PWM_PRS, GE_GVID_PWM_WK, GE_GVID_PWM_EC,
                                  GE_GVID_PWM_EE,  GE_GVID_PWM_FB,  GE_GVID_PWM_ED, GE_GVID_PWM_FA};
    // One index picks both the display and the id, so the array must keep the order of the ids. It
    // matches bits 0 to 7 of the outputs word.
    for (int k = 0; k < 8; ++k)
        scaled(pwm[k], livewords::nth(Id::GbxOutputPwm1, k));
}

// ---- commands

void TFGBXDiagnosis::send(const uint8_t* command, int times)
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    for (int i = 0; i < times; ++i)
        comm->SendNew(kStation, command);
}

void TFGBXDiagnosis::sendSelector(uint8_t state, uint8_t gear)
{
    // Byte 1 is the state and byte 2 the gear. The D box, for instance, sends 170, 4, 1 and then
    // zeros.
    const uint8_t c[kStationCommandBytes] = {kGbxTest, state, gear, 0, 0, 0, 0, 0};
    send(c, 2);
}

void TFGBXDiagnosis::SendGear(int gear)
{
    // ShowLiveValues checks and unchecks the gear boxes when the gear changes, and their click
    // handlers lead here; the flag stops that from turning into a command.
    if (!Comm() || gbxSettingBoxes)
        return;
    // A gear is always sent together with state 6, the one shown as "Manual", so choosing a gear
    // also asks for that state. Gear 3 gives 170, 6, 3 and zeros; gear 1 gives the same bytes as
    // the M box.
    const uint8_t c[kStationCommandBytes] = {kGbxTest, 6, uint8_t(gear), 0, 0, 0, 0, 0};
    send(c, 2);
}

void TFGBXDiagnosis::SendOutputs()
{
    if (!Comm() || gbxSettingBoxes)
        return;
    // Sends the boxes as a set, not just the one clicked, so each command restates the others as
    // they stand on screen. Bits 0 to 5 go in byte 1.
    const uint8_t a = uint8_t((CB_POS->Checked() ? 1 : 0) | (CB_PRS->Checked() ? 2 : 0) | (CB_WK->Checked() ? 4 : 0) |
                              (CB_EC->Checked() ? 8 : 0) | (CB_EE->Checked() ? 16 : 0) | (CB_FB->Checked() ? 32 : 0));
    // Bits 6 and 7 travel in byte 4 but keep their values from the outputs word, 64 and 128. With
    // POS, WK and FA checked, a is 1 + 4 = 5 and b is 128, so the command reads 159, 5, 0, 0, 128,
    // 0, 0, 0.
    const uint8_t b = uint8_t((CB_ED->Checked() ? 64 : 0) | (CB_FA->Checked() ? 128 : 0));
    const uint8_t c[kStationCommandBytes] = {kOutputTest, a, 0, 0, b, 0, 0, 0};
    send(c, 2);
}
