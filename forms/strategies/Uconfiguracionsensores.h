#pragma once
// The general inputs form: the function each of the eight general inputs has on the
// engine unit, its one or two parameters, and its live value.

#include <cstdint>

#include <QString>

#include "forms/common/ConfigForm.h"
#include "ui/Gauges.h"

class TspSkinGEdit;

namespace sensores {

constexpr int kInputs = 8;
constexpr int kFunctions = 16;

// Sixteen names by function code and an empty entry that is never offered.
extern const QString inputFunctionNames[kFunctions + 1];

// A general-input word: function in bits 0-3, low field 4-9, high field 10-15.
inline int functionOf(uint16_t w) { return w & 0x0F; }
inline int lowOf(uint16_t w) { return (w >> 4) & 0x3F; }
inline int highOf(uint16_t w) { return (w >> 10) & 0x3F; }
// Counts use both fields as one 12-bit number.
inline int countOf(uint16_t w) { return (w >> 4) & 0x0FFF; }
uint16_t makeWord(int function, int low, int high);

// What a change of function makes of a word.
uint16_t withFunction(uint16_t word, int code);

// The live gauge's indicator colour for a function code.
uint32_t liveColour(int code);

} // namespace sensores

// One input's controls and the form's copy of its word.
struct TSensorSettingUI {
    uint16_t word = 0;
    ui::GroupBox* groupBox = nullptr;
    ui::ComboBox* typeCombo = nullptr;
    ui::Label* typeLabel = nullptr;
    ui::Slider* minSlider = nullptr;
    TspSkinGEdit* minDisplay = nullptr;
    ui::Label* minLabel = nullptr;
    TspSkinGEdit* maxDisplay = nullptr;
    ui::Label* maxLabel = nullptr;
    ui::Slider* maxSlider = nullptr;
    TspSkinGEdit* liveDisplay = nullptr;
    ui::TiThermometer* liveGauge = nullptr;
};

class TFConfiguracionSensores : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSensores();

    ui::GroupBox* GB_Sensor[sensores::kInputs];
    ui::Label* LL_Sensor_type[sensores::kInputs];
    ui::ComboBox* CB_Sensor_type[sensores::kInputs];
    ui::Label* LL_Sensor_minRange[sensores::kInputs];
    ui::Slider* SS_Sensor_minRange[sensores::kInputs];
    TspSkinGEdit* GE_Sensor_minRange[sensores::kInputs];
    ui::Label* LL_Sensor_maxRange[sensores::kInputs];
    ui::Slider* SS_Sensor_maxRange[sensores::kInputs];
    TspSkinGEdit* GE_Sensor_maxRange[sensores::kInputs];
    ui::TiThermometer* SG_Sensor[sensores::kInputs];
    TspSkinGEdit* GE_Sensor[sensores::kInputs];

    TSensorSettingUI inputs[sensores::kInputs];
    // The same flag as the frame's: station 0 seen on line behind the handshake.
    bool online() const { return StationOnLine; }

    void LoadControls() override { LoadInputs(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }

    void SetupInputs();
    void LoadInputs();
    void SetInputWord(int index, uint16_t word);
    void UpdateInputControls(int index);
    void ClearLiveValues();
    void ShowLiveValue(int index);
    void ClearLiveValue(int index);

protected:
    void InitControls() override { SetupInputs(); }

private:
    // After a bound parameter slider's write (`upper`: the max slider's).
    void parameterWritten(int index, bool upper);
    bool fullPinOut() const;
    void showParameter(ui::Label* label, ui::Slider* slider, TspSkinGEdit* display, bool shown);
    // The type lists' bindings: a choice writes the whole word.
    forms::Binding* typeBinding_[sensores::kInputs] = {};
    // The parameter sliders' bindings; their field and positions follow the function.
    forms::SliderBinding* minBinding_[sensores::kInputs] = {};
    forms::SliderBinding* maxBinding_[sensores::kInputs] = {};
};

// FConfiguracionSensores: forms/common/Forms.h.
