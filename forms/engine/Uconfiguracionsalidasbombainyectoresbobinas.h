#pragma once
// The outputs that drive the fuel-pump relay and the relay feeding the injectors and
// coils, each with its timer; only outputs the device has and no other function holds
// are offered.

#include <vector>

#include <QPixmap>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TFConfiguracionSalidasBombaInyectoresBobinas : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSalidasBombaInyectoresBobinas();

    ui::GroupBox* RG_FPUMP = nullptr;
    ui::ComboBox* CB_FPUMP_outputSignal = nullptr;
    ui::FloatSpinEdit* SS_FPUMP = nullptr;
    ui::Image* IAA1 = nullptr;
    ui::Image* IAB1 = nullptr;
    ui::GroupBox* RG_IIPOWER = nullptr;
    ui::ComboBox* CB_IIPOWER_outputSignal = nullptr;
    ui::FloatSpinEdit* SS_IIPOWER = nullptr;
    ui::Image* IAA2 = nullptr;
    ui::Image* IAB2 = nullptr;

    // Entry k is item k + 1 of its combo box; item 0 is "Sin Usar".
    std::vector<TOutputSequence> fuelPumpChoices;
    std::vector<TOutputSequence> powerChoices;

    // The relay wiring: driven by an output active at 12 V, or by one switching to ground.
    static QPixmap RelayPicture(bool twelveVolt);

    void LoadControls() override;
    void WriteDefaults() override;
    void BuildFuelPumpOutputChoices();
    void BuildPowerOutputChoices();

private:
    struct Group {
        ui::ComboBox* combo;
        ui::FloatSpinEdit* timer;
        ui::Image* twelveVolt;
        ui::Image* toGround;
        std::vector<TOutputSequence>* choices;
        const fields::NamedField* output;
        forms::ComboBinding* outputBinding;
    };
    void buildChoices(const Group& g, int kind);
    void offerGroup(const Group& g);
    void showWiring(const Group& g);
    Group fuelPump_{}, power_{};
};
