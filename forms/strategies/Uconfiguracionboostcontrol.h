#pragma once
// Boost control: the wastegate and relief outputs, the control type, the pressure
// loop, the duty against the time of a run (one curve, or one per gear) and the
// initial duty over manifold pressure and engine speed.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "components/GSerie.h"
#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/GridEditor.h"

class TGPlotXY;

namespace boostcontrol {

// A duty value of a spin edit to its byte: 0.5 % per count, or 0.05 bar in closed loop.
int dutyByte(double value, bool closedLoop);
double dutyShown(int byte, bool closedLoop);
// The closed loop's initial PWM, 0.5 % per count whatever the loop.
int initialPwmByte(double percent);

// Control types 0-5 are loop mode x 2 + time base; the boxes' rules on them.
int typeForTimeBase(int type, int timeBase);
int typeForLoopMode(int type, int loopMode);

// The time curves: five curves of 50 points in map slot 8, cell 50 c + i.
constexpr int kCurves = 5;
constexpr int kCurvePoints = 50;
constexpr int kCurveSlot = 8;

// The duty table's absolute manifold pressures, bar.
constexpr int kTableRows = 10;
constexpr int kTableCols = 16;
extern const double kPressureRows[kTableRows];

} // namespace boostcontrol

class TFConfiguracionBoostControl : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionBoostControl();
    ~TFConfiguracionBoostControl() override;

    // ---- settings
    ui::GroupBox* spSkinGroupBox1;
    ui::ComboBox* CB_BOOSTCONTROL_output1;
    ui::SpinEdit* SE_FREQ;
    ui::ComboBox* CB_BOOSTCONTROL_output2;
    ui::GroupBox* GB_Largador;
    ui::Label* LSE_LAUNCH;
    ui::FloatSpinEdit* SE_LAUNCH;
    ui::GroupBox* spSkinGroupBox4;
    ui::SpinEdit* SE_RPM_MIN;
    ui::SpinEdit* SE_TPS_MIN;
    ui::GroupBox* GB_MODE;
    ui::SpinEdit* SE_TIME;
    ui::CheckBox* CB_BCM_TIME_FROM_LAUNCH;
    ui::CheckBox* CB_BCM_TIME_FROM_GEAR_CHANGE;
    ui::GroupBox* GB_PID;
    ui::SpinEdit* SE_PID_P;
    ui::SpinEdit* SE_PID_I;
    ui::SpinEdit* SE_PID_D;
    ui::SpinEdit* SE_PID_LIMIT;
    ui::SpinEdit* SE_initial_pwm;
    ui::GroupBox* GB_Calentamiento;
    ui::Label* LSE_pwm_burnout_active;
    ui::FloatSpinEdit* SE_pwm_burnout_active;
    ui::Label* LSE_pwm_burnout;
    ui::FloatSpinEdit* SE_pwm_burnout;
    ui::GroupBox* CB_MODE;
    ui::CheckBox* CB_BCM_OPENLOOP;
    ui::CheckBox* CB_BCM_CLOSEDLOOP_MAP;
    ui::CheckBox* CB_BCM_CLOSEDLOOP_WASTEGATE;
    ui::Label* LSE_wastegate_initial_pressure;
    ui::FloatSpinEdit* SE_wastegate_initial_pressure;

    // ---- pages
    ui::TabControl* TC_TiempoAndTable;
    ui::Panel* SP_TimeCurves;
    ui::TabControl* TC_GRAFICAS;
    TGPlotXY* Plot;
    ui::Label* LValue;
    ui::Label* L_TX;
    ui::FloatSpinEdit* SE_PWM;
    ui::Button* BT_INTERPOLATE;
    ui::Panel* SP_MAP_VS_RPM_TABLE;
    ui::Grid* SGMapeo;
    ui::Button* SBMapeoMas5;
    ui::Button* SBMapeoMas1;
    ui::FloatSpinEdit* SE_CORRECTION;
    ui::Button* SBMapeoMenos1;
    ui::Button* SBMapeoMenos5;

    std::vector<TOutputSequence> pressureOutputChoices, reliefOutputChoices;
    bool closedLoopUnits = false;
    // The duty settings' bindings, whose units follow the loop.
    std::array<forms::DecimalBinding*, 3> dutyBindings_{};
    forms::ComboBinding* pressureOutput_ = nullptr;
    forms::ComboBinding* reliefOutput_ = nullptr;

    // Time-curve editor state.
    int selectedCurve = 0;
    std::array<bool, boostcontrol::kCurvePoints> Seleccionado{};
    int PuntoSobreElCursor = -1;
    int PuntoEnEdicion = -1;
    TPunto PosicionDelMouse, PosicionAlPresionar;
    bool MouseEnLaGrafica = false;
    bool SinMover = false;
    std::array<double, boostcontrol::kCurvePoints> snapshot{};
    // The plot's unit per curve unit: 1 for a duty in %, 0.1 for a pressure in bar (the
    // unit of SE_PWM).
    double plotPerCurveUnit = 1;

    forms::GridEditor& Table() { return *table_; }

    // ---- frame roles
    void LoadControls() override;
    void ShowLiveValues() override { ShowLiveCell(); }
    void ResetEditors() override;
    void SkinChanged() override;

    // ---- settings
    void LoadSettings();
    void FillOutputChoices();

    void CB_BCM_TIME_FROM_LAUNCHClick(QObject* sender);
    void CB_BCM_TIME_FROM_GEAR_CHANGEClick(QObject* sender);
    void CB_BCM_OPENLOOPClick(QObject* sender);
    void CB_BCM_CLOSEDLOOP_MAPClick(QObject* sender);
    void CB_BCM_CLOSEDLOOP_WASTEGATEClick(QObject* sender);

    // ---- time curves
    double ReadCurvePoint(int c, int i) const;
    void WriteCurvePoint(int c, int i, double y);
    void LoadTimeCurve();
    void ShowCurveSelection();
    void ShowCurveMean();
    int HitTest(double x, double y) const;
    double PointTime(int i) const;

    void TC_TiempoAndTableChange(QObject* sender);
    void TC_GRAFICASChange(QObject* sender);
    void PlotMouseMove(int X, int Y);
    void PlotMouseDown();
    void PlotMouseUp();
    void PlotClick();
    void SE_PWMEditKeyDown(int& key);
    void SE_PWMStep(double delta);
    void BT_INTERPOLATEClick(QObject* sender);

    // ---- duty table
    void ShowLiveCell();

private:
    void setControlType(int type);
    void reloadPages();
    void afterCurveEdit();
    void focusPwm();
    bool selectionRange(int& first, int& last) const;
    void buildSettings();
    void buildPages();

    std::unique_ptr<forms::GridEditor> table_;
};

// FConfiguracionBoostControl: forms/common/Forms.h.
