#pragma once
// The throttle module's live diagnosis: inputs, actuator values, the variables behind
// the throttle's rest position, supply and sensor voltages, and its state text.
//
// It edits nothing; it takes from the frame only its timer and its OK button.

#include "forms/common/ConfigForm.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

class TspSkinGEdit;
class FormLink;

// What the module's state and error words say, as the state label shows it.
QString etcDiagnosisStateText(int state, int error);

class TFETCDiagnosis : public forms::ConfigForm {
    Q_OBJECT
public:
    TFETCDiagnosis();


    static constexpr int kRows = 14;
    static constexpr int kSecond = 8;
    // One first-block row: bar and display of the same word.
    struct Row {
        ui::TiThermometer* bar = nullptr;
        TspSkinGEdit* display = nullptr;
    };
    Row Rows[kRows];                       // in the order of the rows on the form
    TspSkinGEdit* SecondBlock[kSecond] = {}; // the voltage and current displays
    ui::Label* L_EVID_ETC_STATE = nullptr;
    ui::Panel *spSkinPanel1 = nullptr, *spSkinPanel2 = nullptr, *spSkinPanel3 = nullptr, *spSkinPanel4 = nullptr;

    void ShowLiveValues() override;
    void HideLiveValues() override { ShowNotConnected(); }
    void ShowNotConnected();
    void ApplySkinColors();
};
