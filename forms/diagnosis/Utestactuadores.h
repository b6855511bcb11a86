#pragma once
// Actuator tests on the engine unit: fire the injectors of one rail or the coils,
// test one auxiliary output, exchange the two injector rails, and the injection-time
// compensations that apply while they are exchanged.
//
// Everything it sends is a station command; it reverts nothing and has no OK or
// Cancel.  It takes from the frame its edit context, its timer and its place among
// the program's forms, and follows its own tick.

#include <cstdint>
#include <vector>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class FormLink;

class TFTestActuadores : public forms::ConfigForm {
    Q_OBJECT
public:
    TFTestActuadores();

    // The main window's link, taken on every tick; null until the first one.
    FormLink* Comm = nullptr;
    bool LiveShown = true;
    bool Updating = false;
    int RailOneInjectorCount = 0;
    bool ReloadCompensation = false;
    std::vector<TOutputSequence> CoilSequences, RailOneSequences, RailTwoSequences;

    ui::RadioGroup* RG_RAIL_CHANGE = nullptr;
    ui::GroupBox* GBLaunchControl = nullptr;
    ui::SpinEdit* SE_QTY = nullptr;
    ui::SpinEdit* spSkinSpinEdit1 = nullptr;
    ui::FloatSpinEdit* spSkinSpinEdit2 = nullptr;
    ui::CheckBox* CB_INJECTOR_A[8] = {};
    ui::CheckBox* CB_INJECTOR_B[8] = {};
    ui::CheckBox* CB_COIL[8] = {};
    ui::CheckBox* CB_IIPOWER = nullptr;
    ui::CheckBox* CB_FUELPUMP = nullptr;
    ui::Button* spSkinButton1 = nullptr;
    ui::GroupBox* RG_OUTPUTS = nullptr;
    ui::Button* SB_FPUMP = nullptr;
    ui::Button* SB_IIPOWER = nullptr;
    ui::Button* SB_EV1 = nullptr;
    ui::Button* SB_EV2 = nullptr;
    ui::GroupBox* GB_BoostControl = nullptr;
    ui::Button* SB_BC1 = nullptr;
    ui::Button* SB_BC2 = nullptr;
    ui::GroupBox* GB_VVT = nullptr;
    ui::Button* SB_VVTA1 = nullptr;
    ui::Button* SB_VVTA2 = nullptr;
    ui::Button* SB_VVTE1 = nullptr;
    ui::Button* SB_VVTE2 = nullptr;
    ui::GroupBox* spSkinGroupBox2 = nullptr;
    ui::Button* SB_NITRO = nullptr;
    ui::GroupBox* spSkinGroupBox1 = nullptr;
    ui::FloatSpinEdit* SE_firstRailExchangeCompensation = nullptr;
    ui::FloatSpinEdit* SE_secondRailExchangeCompensation = nullptr;

    // Whole milliseconds between pulses: one revolution at `rpm` less the injection
    // time, never below 0.
    static int OffTime(int rpm, double injectionMs);

    void FormActivate(QObject* sender) override;
    void Timer1Timer(QObject* sender) override;
    void spSkinButton1Click(QObject* sender);
    void RG_RAIL_CHANGEClick(QObject* sender);

    void LoadOutputs();
    void ShowLiveState();
    void ShowOffLine();
    void SelectRailOneInjectors();
    void SelectRailTwoInjectors();
    void SelectCoils();
    void SendInjectorTest(uint16_t mask, int count, bool supply, bool fuelPump, int offTime, int onTime);
    void SendCoilTest(uint16_t mask, int count, bool supply, int offTime);
    void SendOutputTest(uint16_t mask, uint16_t value);

private:
    void loadRow(ui::CheckBox* const (&boxes)[8], int count, int key, int kind, std::vector<TOutputSequence>& list);
    void send(const uint8_t* command);
};
