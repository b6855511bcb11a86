#pragma once
// Where the throttle module holds the throttle with the pedal released: the start and
// running rest positions over engine temperature and the two start settings, each
// switched on by a bit of its flag word once the module's sensors allow it.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"
#include "ui/Controls.h"

class TGGraficoXYBMP;

class TFETCConfiguracionReposo : public forms::ConfigForm {
    Q_OBJECT
public:
    TFETCConfiguracionReposo();
    void FormActivate(QObject* sender) override;

    enum Curve { cStart, cRunning };

    ui::CheckBox *RB_ECNF_MIN_FLAGS_STARTER = nullptr, *RB_ECNF_MIN_FLAGS_ENGINE_TEMPERATURE = nullptr;
    ui::FloatSpinEdit *SS_ECNF_RPM_MAX_IN_START_CONDITION = nullptr, *SS_ECNF_MIN_POSITION_STARTING_TIME = nullptr;
    ui::Label* LL_ECNF_RPM_MAX_IN_START_CONDITION = nullptr;
    TGGraficoXYBMP *GC_VBATCORRECTION = nullptr, *GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown *UD_VBATCORRECTION = nullptr, *UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit *SE_VBATCORRECTION = nullptr, *SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button *BT_VBATCORRECTION = nullptr, *BT_COOLANTTEMPERATURECORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;

private:
    void enableCurve(int c, bool on);
    // The engine speed reaches the module: taken at each load, which repairs its source.
    bool rpmKnown_ = false;
};
