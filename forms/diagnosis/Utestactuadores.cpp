/*
 * Builds the form that fires injectors or coils, pulses single outputs and swaps the injector
 * rails, by packing the user's choices into fixed-size station commands. Activation fills the
 * captions from the configuration and starts the timer. Each tick then takes the current link and
 * either shows the unit's live state or greys what depends on it. The click handlers choose the
 * bytes, and send() passes them on when a link exists. The Updating flag is shared by loaders and
 * handlers, so that a control changed by the form itself is not taken for a user's click.
 */
#include "forms/diagnosis/Utestactuadores.h"

#include <algorithm>
#include <cmath>

#include "config/NamedFields.h"
#include "config/RecordTypes.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"

namespace {

// The constructor of this namespace-scope object runs during program start-up and hands over the
// form's name, the address of its global pointer and a function that creates it.
const FormRegistration registration("FTestActuadores", &FTestActuadores, [] { return new TFTestActuadores; });

// Settings not named here, such as a timer period, keep the defaults of FrameSettings.
// FormActivate() starts the timer itself and closeStopsTimer ends it.
forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::None,
            .closing = forms::ClosingStyle::Direct,
            .closeStopsTimer = true};
}

// These codes go in byte 0 of a command. The bytes after it are laid out differently for each
// code, so a code and the array built with it must change together.
constexpr uint8_t kRailExchange = 156, kInjectorTest = 157, kCoilTest = 158, kOutputTest = 159;
// Passed by LoadOutputs() through loadRow() to buildOutputSequences(), to say which function's
// output runs are wanted.
constexpr int kKindCoils = 22, kKindRail1 = 21, kKindRail2 = 20;

// The two captions of one button; showOutput() picks between them, and only the enabled one has a
// place for a name.
struct OutputButton {
    QString enabled; // "%1" is the output's short name
    QString off;
};

// Output number n (1-30) names row n - 1; 0 and damaged numbers name none.
bool validOutput(int n) { return n >= 1 && n <= kOutputChannels; }

// Sets the caption and state of one output-test button; true when enabled.
bool showOutput(ui::Button* b, int n, bool allowed, const OutputButton& text)
{
    // The range test must come first: the next line indexes outputChannels with n - 1 only when it
    // passed. Output 30 reads row 29, while output 0 takes the "off" caption and greys the button.
    const bool on = allowed && validOutput(n);
    b->SetCaption(on ? text.enabled.arg(QString::fromStdString(outputChannels[n - 1].shortName)) : text.off);
    b->SetEnabled(on);
    return on;
}

} // namespace

// At 1000 rpm and 5.0 ms the revolution lasts 60 ms and the pause is 55. At 5000 rpm and 25 ms the
// difference is 12 - 25 = -13, which becomes 0.
int TFTestActuadores::OffTime(int rpm, double injectionMs)
{
    // Without this test a speed of 0 would give an infinite quotient, and converting that to int
    // is undefined.
    if (rpm <= 0)
        return 0;
    // A pulse longer than a revolution would wrap the command's byte into a long pause.
    return std::max(0, int(std::trunc(60000.0 / rpm - injectionMs)));
}

TFTestActuadores::TFTestActuadores() : ConfigForm("FTestActuadores", frameSettings())
{
    SetCaption("Test de Actuadores");
    SetClientSize(760, 624);
    setFixedSize(760, 624);

    // The item order is part of the protocol: the index, 0 or 1, is sent as a command byte and is
    // also set from the live exchange flag.
    RG_RAIL_CHANGE = new ui::RadioGroup(this, "Intercambio de Rampas", {"Normal", "Intercambio Rampa 1 <-> Rampa 2"});
    RG_RAIL_CHANGE->setObjectName("RG_RAIL_CHANGE");
    RG_RAIL_CHANGE->SetColumns(2);
    RG_RAIL_CHANGE->SetBounds(8, 6, 440, 56);

    GBLaunchControl =
        forms::groupBox(this, "GBLaunchControl", "Prueba Individual de Inyectores y Bobinas", 8, 68, 744, 200);
    forms::label(GBLaunchControl, "Cantidad de Pulsos", 10, 24, 120, 24);
    SE_QTY = new ui::SpinEdit(GBLaunchControl, 5, 1000, 25);
    SE_QTY->setObjectName("SE_QTY");
    SE_QTY->SetBounds(134, 24, 80, 24);
    forms::label(GBLaunchControl, "Velocidad [RPM]", 240, 24, 110, 24);
    spSkinSpinEdit1 = forms::spinEdit(GBLaunchControl, "spSkinSpinEdit1", 354, 24, 80, 24, 1000, 5000, 100);
    forms::label(GBLaunchControl, "Tiempo de Inyección [ms]", 460, 24, 170, 24);
    // The upper limit matters to the command: the time is sent in tenths of a millisecond in one
    // byte, and 25.0 ms gives 250, just inside it.
    spSkinSpinEdit2 = new ui::FloatSpinEdit(GBLaunchControl, 0.5, 25.0, 5.0, 1);
    spSkinSpinEdit2->setObjectName("spSkinSpinEdit2");
    spSkinSpinEdit2->SetIncrement(0.1);
    spSkinSpinEdit2->SetBounds(634, 24, 80, 24);

    // rows holds pointers to the member arrays, so storing through rows[r][k] fills CB_INJECTOR_A,
    // CB_INJECTOR_B and CB_COIL. The order of rowNames, rows and prefixes must agree with the
    // tests on r in the click handler.
    const char* const rowNames[3] = {"Rampa 1", "Rampa 2", "Bobinas"};
    ui::CheckBox** rows[3] = {CB_INJECTOR_A, CB_INJECTOR_B, CB_COIL};
    const char* const prefixes[3] = {"CB_INJECTOR_A", "CB_INJECTOR_B", "CB_COIL_"};
    for (int r = 0; r < 3; ++r) {
        const int top = 60 + r * 30;
        forms::label(GBLaunchControl, rowNames[r], 10, top, 80, 24);
        for (int k = 0; k < 8; ++k) {
            auto* cb = new ui::CheckBox(GBLaunchControl, QString::number(k + 1));
            cb->setObjectName(QString(prefixes[r]) + QString::number(k + 1));
            cb->SetBounds(96 + k * 80, top, 76, 24);
            rows[r][k] = cb;
            // r is captured by value because the handler outlives the loop. A click clears the
            // other two rows whether the box went on or off, so one launch addresses a single row.
            cb->OnClick = [this, r](QObject*) {
                if (Updating)
                    return;
                if (r == 0)
                    SelectRailOneInjectors();
                else if (r == 1)
                    SelectRailTwoInjectors();
                else
                    SelectCoils();
            };
        }
    }
    CB_IIPOWER =
        forms::checkBox(GBLaunchControl, "CB_IIPOWER", "GC8 Alimentación Inyectores y Bobinas", 10, 158, 300, 24);
    CB_FUELPUMP = forms::checkBox(GBLaunchControl, "CB_FUELPUMP", "NB1 Bomba de Nafta", 320, 158, 200, 24);
    spSkinButton1 = forms::button(GBLaunchControl, "spSkinButton1", "Iniciar", 594, 156, 140, 28);
    spSkinButton1->OnClick = [this](QObject* s) { spSkinButton1Click(s); };

    // The buttons here and in the next groups start with empty captions; LoadOutputs() writes them
    // once it knows which output each function uses.
    RG_OUTPUTS = forms::groupBox(this, "RG_OUTPUTS", "Varios", 8, 274, 368, 150);
    SB_FPUMP = forms::button(RG_OUTPUTS, "SB_FPUMP", QString(), 10, 22, 348, 26);
    SB_IIPOWER = forms::button(RG_OUTPUTS, "SB_IIPOWER", QString(), 10, 52, 348, 26);
    SB_EV1 = forms::button(RG_OUTPUTS, "SB_EV1", QString(), 10, 82, 348, 26);
    SB_EV2 = forms::button(RG_OUTPUTS, "SB_EV2", QString(), 10, 112, 348, 26);

    GB_BoostControl = forms::groupBox(this, "GB_BoostControl", "Boost Control ", 384, 274, 368, 86);
    SB_BC1 = forms::button(GB_BoostControl, "SB_BC1", QString(), 10, 22, 348, 26);
    SB_BC2 = forms::button(GB_BoostControl, "SB_BC2", QString(), 10, 52, 348, 26);
    spSkinGroupBox2 = forms::groupBox(this, "spSkinGroupBox2", "Nitro", 384, 366, 368, 58);
    SB_NITRO = forms::button(spSkinGroupBox2, "SB_NITRO", QString(), 10, 22, 348, 26);

    GB_VVT = forms::groupBox(this, "GB_VVT", "VVT", 8, 430, 744, 86);
    SB_VVTA1 = forms::button(GB_VVT, "SB_VVTA1", QString(), 10, 22, 354, 26);
    SB_VVTA2 = forms::button(GB_VVT, "SB_VVTA2", QString(), 10, 52, 354, 26);
    SB_VVTE1 = forms::button(GB_VVT, "SB_VVTE1", QString(), 380, 22, 354, 26);
    SB_VVTE2 = forms::button(GB_VVT, "SB_VVTE2", QString(), 380, 52, 354, 26);

    spSkinGroupBox1 = forms::groupBox(this, "spSkinGroupBox1",
                                      "Compensación de Tiempos de Inyección al Intercambiar Rampas", 8, 522, 744, 94);
    forms::label(spSkinGroupBox1, "Compensación en Rampa 1 funcionando como Rampa 2 [%]", 10, 26, 420, 24);
    SE_firstRailExchangeCompensation = new ui::FloatSpinEdit(spSkinGroupBox1, -100, 100, 0, 1);
    SE_firstRailExchangeCompensation->setObjectName("SE_firstRailExchangeCompensation");
    SE_firstRailExchangeCompensation->SetIncrement(0.1);
    SE_firstRailExchangeCompensation->SetBounds(440, 26, 100, 24);
    forms::label(spSkinGroupBox1, "Compensación en Rampa 2 funcionando como Rampa 1 [%]", 10, 58, 420, 24);
    SE_secondRailExchangeCompensation = new ui::FloatSpinEdit(spSkinGroupBox1, -100, 100, 0, 1);
    SE_secondRailExchangeCompensation->setObjectName("SE_secondRailExchangeCompensation");
    SE_secondRailExchangeCompensation->SetIncrement(0.1);
    SE_secondRailExchangeCompensation->SetBounds(440, 58, 100, 24);

    struct Test {
        ui::Button* button;
        uint16_t mask, value;
    };
    // Each button owns one bit of a 16-bit mask. The bits from 256 upwards do not fit the low
    // byte, so SendOutputTest() sends the mask in two parts.
    const Test tests[] = {{SB_IIPOWER, 1, 2000}, {SB_FPUMP, 2, 2000},    {SB_EV1, 4, 2000},    {SB_EV2, 8, 2000},
                          {SB_BC1, 16, 4000},    {SB_BC2, 32, 4000},     {SB_VVTA1, 64, 4000}, {SB_VVTA2, 128, 4000},
                          {SB_VVTE1, 256, 4000}, {SB_VVTE2, 512, 4000},  {SB_NITRO, 1024, 4000}};
    // t is copied into the handler, since the table is a local that is gone when the constructor
    // returns.
    for (const Test& t : tests)
        t.button->OnClick = [this, t](QObject*) { SendOutputTest(t.mask, t.value); };
    RG_RAIL_CHANGE->OnClick = [this](QObject* s) { RG_RAIL_CHANGEClick(s); };
    // Shown again from the image on the next on-line tick after each write.
    for (auto [edit, field] : {std::pair{SE_firstRailExchangeCompensation, &fields::RailOneAsTwoCompensation},
                               std::pair{SE_secondRailExchangeCompensation, &fields::RailTwoAsOneCompensation}})
        Bind(edit, *field).After([this] { ReloadCompensation = true; });

    FormCreate();
}

// ---- lifecycle

void TFTestActuadores::FormActivate(QObject*)
{
    // The form starts in its off-line look and waits for a tick to find the unit. The
    // compensations are only requested here; ShowLiveState() loads them on the first on-line tick.
    Timer1.SetEnabled(true);
    LiveShown = false;
    ShowOffLine();
    LoadOutputs();
    ReloadCompensation = true;
}

void TFTestActuadores::Timer1Timer(QObject*)
{
    // Taken again on each tick, so a link that appears, changes or goes away is followed without
    // reopening the form.
    Comm = Host ? Host->DeviceLink : nullptr;
    if (Config->TakeRefreshNeeded())
        LoadOutputs();
    // No link counts as state 0. Below 2 the off-line look is applied once, on the change, with
    // LiveShown remembering it. State 2 refreshes the live view, and a state above 2 leaves the
    // display as it is.
    const int state = Comm ? Comm->GetLinkState(0) : 0;
    if (state < 2) {
        if (LiveShown) {
            ShowOffLine();
            LiveShown = false;
        }
    } else if (state == 2) {
        LiveShown = true;
        ShowLiveState();
    }
}

void TFTestActuadores::ShowLiveState()
{
    if (!Comm)
        return;
    // Setting the radio group below must not send an exchange command back to the unit;
    // RG_RAIL_CHANGEClick() returns while this flag is set.
    Updating = true;
    RG_RAIL_CHANGE->SetEnabled(true);
    RG_RAIL_CHANGE->SetItemIndex(Comm->liveRaw(livewords::Id::RailsExchanged) ? 1 : 0);
    // The launch controls and the RG_OUTPUTS group are offered only with the engine at rest, and
    // are greyed again on the next tick that reads a positive speed.
    const bool stopped = Comm->liveRaw(livewords::Id::Rpm) <= 0;
    GBLaunchControl->SetEnabled(stopped);
    RG_OUTPUTS->SetEnabled(stopped);
    // Loaded on request rather than on each tick, which would keep overwriting a value the user is
    // still entering.
    if (ReloadCompensation) {
        LoadBindings();
        ReloadCompensation = false;
    }
    Updating = false;
}

void TFTestActuadores::ShowOffLine()
{
    Updating = true;
    // The rail choice needs the unit's own state, so it stays greyed until ShowLiveState() enables
    // it. The two supply boxes are cleared, so a new connection starts with both unticked.
    RG_RAIL_CHANGE->SetEnabled(false);
    CB_IIPOWER->SetChecked(false);
    CB_FUELPUMP->SetChecked(false);
    Updating = false;
}

// ---- captions from the output assignments

void TFTestActuadores::loadRow(ui::CheckBox* const (&boxes)[8], int count, int key, int kind,
                               std::vector<TOutputSequence>& list)
{
    // Labels one row of boxes with the outputs of the stored run. key is the stored output number
    // less 1, to match the zero-based first output of a sequence; a count of 0 or a run that is
    // not found greys the whole row.
    Updating = true;
    auto disable = [&] {
        for (ui::CheckBox* b : boxes)
            b->SetEnabled(false);
    };
    if (count == 0) {
        disable();
        Updating = false;
        return;
    }
    // The runs offered depend on which function holds each output, so the claims are brought up to
    // date before the list is built.
    Config->RebuildOutputAssignments();
    list.clear();
    buildOutputSequences(count, list, kind, 0, 23);
    // Points into list, so list must not change again before the loop over the boxes ends.
    const TOutputSequence* chosen = nullptr;
    for (const TOutputSequence& s : list)
        if (s.first == key) {
            chosen = &s;
            break;
        }
    if (!chosen) {
        disable();
        Updating = false;
        return;
    }
    for (int k = 1; k <= 8; ++k) {
        ui::CheckBox* b = boxes[k - 1];
        // Box k shows the k-th output of the run, and -1 stands for a box past its end. With a run
        // of four, boxes 1 to 4 get output names and boxes 5 to 8 show "nc".
        const int output = k <= chosen->count ? chosen->outputs[k - 1] : -1;
        if (k <= count && output >= 0 && output < kOutputChannels) {
            b->SetEnabled(true);
            b->SetCaption(QString::fromStdString(outputChannels[output].shortName));
        } else {
            b->SetEnabled(false);
            b->SetCaption("nc");
        }
    }
    Updating = false;
}

void TFTestActuadores::LoadOutputs()
{
    using namespace fields;
    loadRow(CB_COIL, IgnitionCoils.Get(*Config), IgnitionOutputs.Get(*Config) - 1, kKindCoils, CoilSequences);
    // Kept for spSkinButton1Click(), which places the second rail's bits directly after those of
    // the first.
    RailOneInjectorCount = Rail1Injectors.Get(*Config);
    loadRow(CB_INJECTOR_A, RailOneInjectorCount, Rail1Outputs.Get(*Config) - 1, kKindRail1, RailOneSequences);
    loadRow(CB_INJECTOR_B, Rail2Injectors.Get(*Config), Rail2Outputs.Get(*Config) - 1, kKindRail2, RailTwoSequences);

    // The records start zeroed, and showOutput() treats an output number of 0 as not connected.
    boost_config_t boost{};
    Config->GetBoostControl(&boost);
    nitro_config_t nitro{};
    Config->GetNitroConfig(&nitro);
    // The result gates the button after it: the relief output can be tested only if the pressure
    // output is assigned. The two VVT pairs below follow the same rule.
    const bool bc1 = showOutput(SB_BC1, BoostPressureOutput.Get(*Config), true,
                                {"Salida de Control de Presión - %1", "Salida de Control de Presión - (nc)"});
    showOutput(SB_BC2, boost.reliefOutput, bc1,
               {"Salida de Control de Alivio - %1", "Salida de Control de Alivio - (nc)"});
    showOutput(SB_NITRO, nitro.nitro_output, true, {"Salida de Control Nitro - %1", "Salida de Control Nitro (nc)"});

    showOutput(SB_EV1, FanOutput[0].Get(*Config), true,
               {"Probar Electro-Ventilador 1 (%1)", "Probar Electro-Ventilador 1 (nc)"});
    showOutput(SB_EV2, FanOutput[1].Get(*Config), true,
               {"Probar Electro-Ventilador 2 (%1)", "Probar Electro-Ventilador 2 (nc)"});

    // Entries 0 and 1 are the intake outputs, 2 and 3 the exhaust ones; the captions below rely on
    // this order.
    vvt_config_t vvt[4]{};
    for (int c = 0; c < 4; ++c)
        Config->GetVvtConfig(c, &vvt[c]);
    const bool a1 = showOutput(SB_VVTA1, vvt[0].output, true,
                               {"Salida Control VVT Admisión 1 - %1", "Salida Control VVT Admisión 1 - (nc)"});
    showOutput(SB_VVTA2, vvt[1].output, a1,
               {"Salida Control VVT Admisión 2 - %1", "Salida Control VVT Admisión 2 - (nc)"});
    const bool e1 = showOutput(SB_VVTE1, vvt[2].output, true,
                               {"Salida Control VVT Escape 1 - %1", "Salida Control VVT Escape 1 - (nc)"});
    showOutput(SB_VVTE2, vvt[3].output, e1, {"Salida Control VVT Escape 2 - %1", "Salida Control VVT Escape 2 (nc)"});

    power_outputs_config_t power{};
    Config->GetPowerOutputs(&power);
    showOutput(SB_FPUMP, power.fuelPumpOutput, true, {"Probar Bomba de Nafta (%1)", "Probar Bomba de Nafta (nc)"});
    showOutput(SB_IIPOWER, power.injectorCoilPowerOutput, true,
               {"Probar Positivo Inyectores/Bobinas (%1)", "Probar Positivo Inyectores/Bobinas (nc)"});
}

// ---- one row at a time

void TFTestActuadores::SelectRailOneInjectors()
{
    // Leaves row A as clicked and clears the other rows under Updating, so their handlers do not
    // answer. The injection time is enabled because the injector command carries it.
    Updating = true;
    for (int k = 0; k < 8; ++k) {
        CB_INJECTOR_B[k]->SetChecked(false);
        CB_COIL[k]->SetChecked(false);
    }
    spSkinSpinEdit2->SetEnabled(true);
    Updating = false;
}

void TFTestActuadores::SelectRailTwoInjectors()
{
    Updating = true;
    for (int k = 0; k < 8; ++k) {
        CB_INJECTOR_A[k]->SetChecked(false);
        CB_COIL[k]->SetChecked(false);
    }
    spSkinSpinEdit2->SetEnabled(true);
    Updating = false;
}

void TFTestActuadores::SelectCoils()
{
    // The coil command has no byte for an on time, so the injection time is greyed while coils are
    // chosen.
    Updating = true;
    for (int k = 0; k < 8; ++k) {
        CB_INJECTOR_A[k]->SetChecked(false);
        CB_INJECTOR_B[k]->SetChecked(false);
    }
    spSkinSpinEdit2->SetEnabled(false);
    Updating = false;
}

// ---- commands

void TFTestActuadores::send(const uint8_t* command)
{
    // Without a link the command is dropped and nothing is queued. The pointer refers to a local
    // array of the calling method, so it is valid only during this call.
    if (Comm)
        Comm->SendNew(0, command);
}

void TFTestActuadores::spSkinButton1Click(QObject*)
{
    // Turns the ticked boxes into bit masks. The second rail starts at the first rail's injector
    // count: with four injectors there, box 1 of row B sets bit 4, mask 0x0010.
    unsigned injectors = 0, coils = 0;
    for (int k = 0; k < 8; ++k) {
        if (CB_INJECTOR_A[k]->Checked())
            injectors |= 1u << k;
        const int bit = RailOneInjectorCount + k;
        // The mask travels as 16 bits, so a position above 15 is left out.
        if (CB_INJECTOR_B[k]->Checked() && bit <= 15)
            injectors |= 1u << bit;
        if (CB_COIL[k]->Checked())
            coils |= 1u << k;
    }
    const double injection = spSkinSpinEdit2->Value();
    // The on time is sent in tenths, so 5.0 ms becomes 50. The pause is in whole milliseconds, and
    // the coil test uses the same one, injection time subtracted.
    const int onTime = forms::toStoredCount(injection * 10);
    const int offTime = OffTime(spSkinSpinEdit1->Value(), injection);
    const int count = SE_QTY->Value();
    // An empty mask sends nothing, so a launch with no box ticked has no effect.
    if (injectors != 0)
        SendInjectorTest(uint16_t(injectors), count, CB_IIPOWER->Checked(), CB_FUELPUMP->Checked(), offTime, onTime);
    if (coils != 0)
        SendCoilTest(uint16_t(coils), count, CB_IIPOWER->Checked(), offTime);
}

void TFTestActuadores::SendInjectorTest(uint16_t mask, int count, bool supply, bool fuelPump, int offTime,
                                        int onTime)
{
    // Bit 0 of the flags is the supply and bit 1 the fuel pump, so both together give 3. Mask and
    // count go low byte first: 1000 pulses are sent as 232, 3.
    const uint8_t c[kStationCommandBytes] = {kInjectorTest,
                                            uint8_t((supply ? 1 : 0) | (fuelPump ? 2 : 0)),
                                            uint8_t(mask),
                                            uint8_t(mask >> 8),
                                            uint8_t(count),
                                            uint8_t(count >> 8),
                                            uint8_t(onTime),
                                            uint8_t(offTime)};
    send(c);
}

void TFTestActuadores::SendCoilTest(uint16_t mask, int count, bool supply, int offTime)
{
    // Eight coils fit one mask byte, so the byte that holds the high half for injectors stays 0,
    // as does the on time. The fuel pump has no flag in this command.
    const uint8_t c[kStationCommandBytes] = {
        kCoilTest, uint8_t(supply ? 1 : 0), uint8_t(mask), 0, uint8_t(count), uint8_t(count >> 8), 0, uint8_t(offTime)};
    send(c);
}

void TFTestActuadores::SendOutputTest(uint16_t mask, uint16_t value)
{
    // The mask is split around the value: its low half is byte 1 and its high half byte 4.
    // SB_NITRO, mask 1024 with value 4000, gives 0 and 4 for the mask and 160, 15 for the value.
    const uint8_t c[kStationCommandBytes] = {
        kOutputTest, uint8_t(mask), uint8_t(value), uint8_t(value >> 8), uint8_t(mask >> 8), 0, 0, 0};
    send(c);
}

void TFTestActuadores::RG_RAIL_CHANGEClick(QObject*)
{
    if (Updating)
        return;
    // An index of -1 means that no item is chosen; cast to a byte it would be sent as 255.
    const int item = RG_RAIL_CHANGE->ItemIndex();
    if (item < 0)
        return;
    const uint8_t c[kStationCommandBytes] = {kRailExchange, uint8_t(item), 0, 0, 0, 0, 0, 0};
    send(c);
}
