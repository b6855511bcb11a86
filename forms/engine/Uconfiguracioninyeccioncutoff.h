#pragma once
// Fuel cut-off: the engine-speed window, the MAP and TPS ceilings and the fuel
// reduction, in VCNF words 59, 77 and 38.

#include "forms/common/ConfigForm.h"

class TFConfiguracionInyeccionCutoff : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionCutoff();

    ui::CheckBox* CB_ENABLE = nullptr;
    ui::SpinEdit* SE_rpmLowerLimit = nullptr;
    ui::SpinEdit* SE_rpmUpperLimit = nullptr;
    ui::FloatSpinEdit* SE_mapLimit = nullptr;
    ui::SpinEdit* SE_tpsLimit = nullptr;
    ui::SpinEdit* SE_injectionReduction = nullptr;

    void LoadControls() override;
    void CB_ENABLEClick(QObject* sender);
};
