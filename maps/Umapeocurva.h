#pragma once
// A map kept in simple mode, edited as two curves: one over RPM (row 1 of the slot)
// and one over load (row 0).  Two instances: the advance map and the AFR or lambda
// target, told apart by their global.  Every edit rewrites the whole slot in the
// simple-mode layout (rows 2-15 zero).

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"
#include "maps/SimpleCurves.h"
#include "ui/Gauges.h"

class TGGraficoXYBMP;
class TspSkinGEdit;

class TFMapeoCurva : public forms::ConfigForm {
    Q_OBJECT
public:
    enum class Instance { Advance, Afr };
    enum Curve { cRpm, cLoad };

    explicit TFMapeoCurva(const QString& globalName);
    ~TFMapeoCurva() override;
    void FormActivate(QObject* sender) override;

    // ---- controls
    ui::Panel* SK_VS_RPM;
    TGGraficoXYBMP* GC_RPM;
    ui::UpDown* UD_RPM_PREV_NEXT;
    ui::FloatSpinEdit* SE_VS_RPM;
    ui::Button* BT_INTERPOLATE_RPM;
    ui::Panel* SK_VS_MAP;
    TGGraficoXYBMP* GC_MAP;
    ui::UpDown* UD_MAP_PREV_NEXT;
    ui::FloatSpinEdit* SE_VS_MAP;
    ui::Button* BT_INTERPOLATE_MAP;
    ui::CheckBox* RB_LOG;
    ui::GroupBox* GB_TOTAL;
    TspSkinGEdit* GE_TOTAL;
    ui::TiThermometer* SG_TOTAL;
    ui::Button* SB_MODE;

    // ---- handlers
    void SB_MODEClick(QObject* sender);
    void RB_LOGClick(QObject* sender);

    // ---- operations
    void ConfigureInstance();
    void ApplyLimits();
    void ReloadAll();
    void ReloadAxes();
    void WriteBack();
    void ShowLive();
    void ShowOffline();

    // ---- frame roles
    void LoadControls() override { ReloadAll(); }
    void ResetEditors() override;
    void ShowLiveValues() override { ShowLive(); }
    void HideLiveValues() override { ShowOffline(); }
    void SkinChanged() override;

    // ---- state
    Instance instance() const { return instance_; }
    int mapSlot() const { return mapSlot_; }
    double scaleMul() const { return mulA_; }
    double scaleDiv() const { return divB_; }
    bool lambdaShown() const { return lambda_; }
    double total() const { return total_; }
    const maps::SimpleAxes& axes() const { return axes_; }
    forms::CurveEditor& curves() { return *curves_; }

private:
    void buildLoadChartTitles();
    bool reloadRpmAxis(forms::CurveAxis& axis);
    bool reloadLoadAxis(forms::CurveAxis& axis);

    Instance instance_;
    int mapSlot_ = 0;
    double mulA_ = 1, divB_ = 5;
    int rpmLo_ = 0, rpmHi_ = 250, loadLo_ = -125, loadHi_ = 125, gaugeLo_ = 0, gaugeHi_ = 250;
    bool baseRowIsLoad_ = false; // row 0 read unsigned (the AFR instance)
    bool baseTitleOnLoad_ = false;
    bool lambda_ = false;
    QString baseTitle_, compensationTitle_;
    maps::SimpleAxes axes_;
    double total_ = 0;
    std::unique_ptr<forms::CurveEditor> curves_;
};
