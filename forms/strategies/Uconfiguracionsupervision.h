#pragma once
// The supervisions form: three supervisions of the engine unit, each a live variable
// with limits, hysteresis and times, its live value and the state the unit reports.

#include <QString>

#include "config/RecordTypes.h"
#include "config/Supervision.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;
namespace ui {
class TiThermometer;
class Image;
} // namespace ui

namespace supervisionform {

constexpr uint32_t kOff = 4095; // a limit switched off ("DES"), an infinite hysteresis ("INF.")

// The record after choosing table row `row` (whose maximum is `maximum`).
void applyVariableChoice(supervision_config_t& s, const supervision_variable_t& row, int maximum);
// The record after a limit or hysteresis slider moved to `a` within [min, max].
void setLowLimit(supervision_config_t& s, int a, int min, int max);
void setHighLimit(supervision_config_t& s, int a, int min, int max);
void setHysteresis(supervision_config_t& s, int a, int max);
// The lamp a reported state selects: 0 green, 1 yellow, 2 red.
int lampOfState(int state);

} // namespace supervisionform

// One supervision's working copy and controls.
struct TSupervisionSettingUI {
    supervision_config_t setting{};
    ui::GroupBox* GB_Supervision = nullptr;
    ui::Label* LL_varId = nullptr;
    ui::ComboBox* CB_varId = nullptr;
    ui::Label* LL_hiLimit = nullptr;
    ui::Slider* SS_hiLimit = nullptr;
    TspSkinGEdit* GE_hiLimit = nullptr;
    ui::Label* LL_loLimit = nullptr;
    ui::Slider* SS_loLimit = nullptr;
    TspSkinGEdit* GE_loLimit = nullptr;
    TspSkinGEdit* GE_hysteresis = nullptr;
    ui::Slider* SS_hysteresis = nullptr;
    ui::Label* LL_hysteresis = nullptr;
    TspSkinGEdit* GE_timeDebounceOut = nullptr;
    ui::Slider* SS_timeDebounceOut = nullptr;
    ui::Label* LL_timeDebounceOut = nullptr;
    TspSkinGEdit* GE_timeDebounceIn = nullptr;
    ui::Slider* SS_timeDebounceIn = nullptr;
    ui::Label* LL_timeDebounceIn = nullptr;
    ui::TiThermometer* SG_Sensor = nullptr;
    TspSkinGEdit* GE_Sensor = nullptr;
    ui::Image* IM_green = nullptr;
    ui::Image* IM_red = nullptr;
    ui::Image* IM_redOff = nullptr;
    ui::Image* IM_yellow = nullptr;
};

class TFConfiguracionSupervision : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSupervision();

    TSupervisionSettingUI settings[3];

    void LoadControls() override { LoadSupervisions(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }

    void SetupControls();
    void LoadSupervisions();
    void ReadSupervision(int k);
    void ShowSupervision(int k);
    void ApplyVariable(int k, int row);
    void ShowSetting(int k);
    void ShowNotInUse(int k);
    static void EnableSlider(ui::Slider* slider, int minimum, int maximum);
    static void DisableSlider(ui::Slider* slider);
    void ClearLiveValues();
    void ShowLiveValue(int k);
    void ClearLiveValue(int k);

    // Lamp pictures that could not be read at creation, reported at the first showing.
    QStringList missingPictures;

protected:
    void ResetEditors() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every setting is bound; the variable's, the limits' and the hysteresis' writes
    // rewrite the record by its rules.
    void loadTimes(int k);
    forms::Binding* variable_[3] = {};
    forms::Binding* limits_[3][3] = {}; // low, high, hysteresis
    forms::Binding* times_[3][2] = {};
    // A limit slider sent to the end it already stands at (a key toward it, or let go
    // there): that end's rule, the limit off.
    void limitAtItsEnd(int k, ui::Slider* slider);
    bool reported_ = false;
};

// FConfiguracionSupervision: forms/common/Forms.h.
