#pragma once
// The safety form's encodings: how a protection word, a limit or the maximum engine
// speed reads and writes, kept apart from the widgets so each rule is checked alone.

#include <cstdint>
#include <vector>

#include <QString>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

namespace seguridad {

constexpr int kMaxRpmItems = 106;
// Item 0 ("No Limit") is -1; items 1-105 are engine speeds in RPM.
int32_t maxRpmChoice(int item);
// The item that shows the stored maximum: "No Limit" while its flag is set, else the
// first speed not below the stored one (the last item above 14000).
int maxRpmItemFor(bool noMaximum, int rpm);
// The same over the speed and its flag as one field (bits 2-15 of the word), and the
// field an item writes: "No Limit" sets every bit of the speed and the flag.
int maxRpmItemOfField(int count);
int maxRpmFieldOfItem(int item);

// The battery slider never offers a position its own load would refuse.
constexpr int kBatteryMin = 142;
constexpr int kBatteryMax = 190;
constexpr int kBatteryFallback = 170;
// Both bytes equal and within 141-194, else 170 (the slider clamps further).
int batteryPositionFor(int low, int high);
// The same over the whole word, and the word a position writes (both bytes).
int batteryPositionOfWord(int word);
int batteryWordOf(int position);

// "Apagar" below 10, "No Aplicar" from 99, else the speed in RPM.
QString rpmCutText(int code);
// A protection's first word with another RPM-cut code, or another output number.
int16_t withRpmCut(int16_t word, int position);
int outputNumber(int16_t word);
int16_t withOutputNumber(int16_t word, int number);

// Limits outside these ranges switch their protection off ("Sin Supervisar").
bool oilSupervised(int lowByte);       // 1-199 units
bool turboSupervised(int16_t mbar);    // 1001-8999 mbar
bool coolantSupervised(int16_t deg);   // 1-150 and every negative value
bool lambdaSupervised(int byte);       // 70-158 (lambda x 100)
bool egtSupervised(int16_t deg);       // 96-999
// The lambda protection's thresholds, each off on its own.
bool lambdaRpmSupervised(int byte);    // 20-98 (RPM / 100)
bool lambdaMapSupervised(int byte);    // 10-78 (0.1 BAR, 10 = 0.0 BAR)
bool lambdaTpsSupervised(int byte);    // 10-98 %

// An output list shows "Sin Usar" and then one item per candidate.
int outputNumberOfItem(const std::vector<TOutputSequence>& candidates, int item);
// The item that shows a stored output number (0 when no candidate stands for it).
int itemOfOutputNumber(const std::vector<TOutputSequence>& candidates, int number);

} // namespace seguridad

class TFConfiguracionSeguridad : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSeguridad();

    // "Supervisión General"
    ui::GroupBox* spSkinGroupBox1;
    ui::ComboBox* SGRPMMaxima;
    ui::ComboBox* spSkinComboBox1;
    // turbo
    ui::GroupBox* GB_SAFETY_TURBO;
    ui::Slider* SS_SAFETY_TURBO_upperLimitAtMAP;
    TspSkinGEdit* GE_SAFETY_TURBO_upperLimitAtMAP;
    ui::Slider* SS_SAFETY_TURBO_rpmCut;
    TspSkinGEdit* GE_SAFETY_TURBO_rpmCut;
    ui::ComboBox* CB_SAFETY_TURBO_outputSignal;
    // oil
    ui::GroupBox* GB_SAFETY_OIL;
    ui::Slider* SS_SAFETY_OIL_lowerLimit;
    TspSkinGEdit* GE_SAFETY_OIL_lowerLimit;
    ui::Label* L_SU_NONE;
    ui::Label* L_SU_BAR;
    ui::Label* L_SU_PSI;
    ui::Slider* SS_SAFETY_OIL_rpmSupervision;
    TspSkinGEdit* GE_SAFETY_OIL_rpmSupervision;
    ui::Slider* SS_SAFETY_OIL_rpmCut;
    TspSkinGEdit* GE_SAFETY_OIL_rpmCut;
    ui::ComboBox* CB_SAFETY_OIL_outputSignal;
    // battery
    ui::GroupBox* spSkinGroupBox2;
    ui::Slider* SS_VBATMAX;
    TspSkinGEdit* GE_VBATMAX;
    // coolant
    ui::GroupBox* GB_SAFETY_TEMPERATURE;
    ui::Slider* SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature;
    TspSkinGEdit* GE_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature;
    ui::Slider* SS_SAFETY_TEMPERATURE_rpmCut;
    TspSkinGEdit* GE_SAFETY_TEMPERATURE_rpmCut;
    ui::ComboBox* CB_SAFETY_TEMPERATURE_outputSignal;
    // lambda
    ui::GroupBox* GB_SAFETY_LAMBDA;
    ui::Label* LL_SAFETY_LAMBDA_limit_lambda;
    ui::Label* LL_SAFETY_LAMBDA_limit_AFR;
    ui::Slider* SS_SAFETY_LAMBDA_limit_lambda;
    TspSkinGEdit* GE_SAFETY_LAMBDA_limit_lambda;
    ui::Slider* SS_SAFETY_LAMBDA_upper_limit_rpm;
    TspSkinGEdit* GE_SAFETY_LAMBDA_upper_limit_rpm;
    ui::Slider* SS_SAFETY_LAMBDA_upper_limit_tps;
    TspSkinGEdit* GE_SAFETY_LAMBDA_upper_limit_tps;
    ui::Slider* SS_SAFETY_LAMBDA_upper_limit_map;
    TspSkinGEdit* GE_SAFETY_LAMBDA_upper_limit_map;
    ui::Slider* SS_SAFETY_LAMBDA_rpmCut;
    TspSkinGEdit* GE_SAFETY_LAMBDA_rpmCut;
    ui::ComboBox* CB_SAFETY_LAMBDA_outputSignal;
    // exhaust temperature
    ui::GroupBox* SG_SAFETY_EGT;
    ui::Slider* SS_SAFETY_EGT_upperLimitAtEGT;
    TspSkinGEdit* GE_SAFETY_EGT_upperLimitAtEGT;
    ui::Slider* SS_SAFETY_EGT_rpmCut;
    TspSkinGEdit* GE_SAFETY_EGT_rpmCut;
    ui::ComboBox* CB_SAFETY_EGT_outputSignal;

    // The candidates behind each output list, as its last fill left them.
    std::vector<TOutputSequence> OilOutputs, TurboOutputs, LambdaOutputs, CoolantOutputs, EgtOutputs;

    void LoadControls() override { LoadAll(); }
    void LoadAll();
    void LoadGeneral();
    void LoadOilProtection();
    void LoadTurboProtection();
    void LoadCoolantProtection();
    void LoadLambdaProtection();
    void LoadEgtProtection();

protected:
    void InitControls() override { FillMaxRpmList(); }

private:
    void buildLeftColumn();
    void buildRightColumn();
    void bindSettings();
    void FillMaxRpmList();

    // The five protections, each described once: its controls, its output candidates,
    // its fields and its load.
    enum Guard { kOil, kTurbo, kCoolant, kLambda, kEgt };
    struct ProtectionRow {
        ui::Slider* TFConfiguracionSeguridad::*limit;
        TspSkinGEdit* TFConfiguracionSeguridad::*limitDisplay;
        ui::Slider* TFConfiguracionSeguridad::*rpmCut;
        TspSkinGEdit* TFConfiguracionSeguridad::*rpmCutDisplay;
        ui::ComboBox* TFConfiguracionSeguridad::*output;
        std::vector<TOutputSequence> TFConfiguracionSeguridad::*candidates;
        const fields::NamedField* limitField;
        const fields::NamedField* rpmCutField;
        const fields::NamedField* outputField;
        void (TFConfiguracionSeguridad::*load)();
    };
    static const ProtectionRow& row(Guard g);
    // The protection's stored limit asks for supervision.
    bool supervised(Guard g) const;

    // A protection's limit, RPM cut and output as its load shows them.
    struct Protection {
        ui::Slider* limit;
        TspSkinGEdit* limitDisplay;
        ui::Slider* rpmCut;
        TspSkinGEdit* rpmCutDisplay;
        ui::ComboBox* output;
        std::vector<TOutputSequence>* candidates;
    };
    Protection protection(Guard g);
    // The protection's output list: "Sin Usar", then its candidates.
    void fillOutputList(Guard g);
    void showUnsupervised(const Protection& p);
    void showCutAndOutput(Guard g);

    // Every control is bound; the loads show each through its binding, by the rules of
    // its protection's supervision.
    forms::ComboBinding* outputs_[5] = {};
    forms::Binding* maxRpm_ = nullptr;
    forms::Binding* cutType_ = nullptr;
    forms::Binding* battery_ = nullptr;
};

// FConfiguracionSeguridad: forms/common/Forms.h.
