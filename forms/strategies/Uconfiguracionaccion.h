#pragma once
// The actions form: two actions of the engine unit, each fed by up to three
// supervisions and doing one of six things, with the live value and state of every
// supervision it watches.

#include <string>
#include <vector>

#include "config/Outputchannels.h"
#include "config/RecordTypes.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;
namespace ui {
class TiThermometer;
class Image;
} // namespace ui

// A quantity an action of type 3-5 limits, reduces or fixes.
struct action_target_t {
    int code;
    std::string name;
    std::string unit;
    double scale; // raw to shown
    int min, max; // raw
    int increment;
};
constexpr int kActionTargets = 4;
extern const action_target_t actionTargets[kActionTargets];
constexpr int kActionTypes = 6;
extern const char* const actionTypeNames[kActionTypes];

namespace accion {

// Action index and range index from a control's HelpContext.
inline int actionOf(int helpContext) { return (helpContext / 65536) % 2; }
inline int rangeOf(int helpContext) { return (helpContext % 65536) % 3; }
// The target choices a type offers from `actionTargets`: rows 0-3 for "Limitar",
// rows 0-2 for the other two, none otherwise.
int targetRowsOfType(int type);
// The lamp a reported state selects: 0 green, 1 yellow, 2 red.
int lampOfState(int state);

} // namespace accion

struct TSignalRangeUI {
    int selected = 0; // combo item: 0 none, 1-3 supervision #1-#3
    supervision_config_t supervision{};
    ui::Label* label = nullptr;
    ui::ComboBox* combo = nullptr;
    ui::TiThermometer* gauge = nullptr;
    TspSkinGEdit* display = nullptr;
    ui::Image* green = nullptr;
    ui::Image* red = nullptr;
    ui::Image* redOff = nullptr;
    ui::Image* yellow = nullptr;
};

struct TActionSettingUI {
    double valueScale = 1.0;
    ui::GroupBox* group = nullptr;
    ui::RadioGroup* operation = nullptr;
    ui::RadioGroup* type = nullptr;
    ui::RadioGroup* target = nullptr;
    TspSkinGEdit* valueDisplay = nullptr;
    ui::Slider* valueSlider = nullptr;
    ui::RadioGroup* valueLed = nullptr;
    ui::RadioGroup* valueOutput = nullptr;
    TSignalRangeUI ranges[3];
    std::vector<TOutputSequence> outputs;
};

class TFConfiguracionAccion : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionAccion();

    TActionSettingUI actions[2];

    void LoadControls() override;
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }
    void ClearLiveValues();

    void BuildBindings();
    void LoadTargetChoices(int k);
    void LoadValueScale(int k);
    void LoadRange(int k, int r);
    void ClearRangeLive(int k, int r);
    void ShowRangeLive(int k, int r);
    void ShowValue(int k);


protected:
    void ResetEditors() override;

private:
    // The quantity row of action k's stored target while its type acts on one.
    const action_target_t* valueRow(int k) const;
    forms::RadioGroupBinding* target_[2] = {};
    forms::SliderBinding* value_[2] = {};
};

// FConfiguracionAccion: forms/common/Forms.h.
