/*
 * Declares a form whose frame roles are thin forwards: LoadControls goes to ReloadAll,
 * ShowLiveValues to ShowLive and HideLiveValues to ShowOffline. The two load charts and the
 * compensation chart are edited through one CurveEditor, held in curves_, while the idle point
 * keeps its own points, pointer and hover state here. Scale, totals and axes are stored once in
 * the private fields and exposed through read-only accessors.
 */
#pragma once
// Both fuel maps in simple mode: one load curve per injector rail on one chart
// (row 0 of slots 3 and 4), one RPM compensation curve both rails share (row 1 of
// both), the idle injection time as a spin edit and a draggable point, and the live
// total of each rail.

#include <array>
#include <memory>

#include "components/GSerie.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"
#include "maps/SimpleCurves.h"
#include "ui/Gauges.h"

// Forward declarations are enough because the header holds only pointers to these two types; code
// that uses their members needs the full definitions.
class TGGraficoXYBMP;
class TspSkinGEdit;

class TFMapeoCurvaVEDual : public forms::ConfigForm {
    Q_OBJECT
public:
    // The values run 0, 1, 2 and are not slot numbers: cRail1 is 1 while its slot is 3. That is
    // why writeRail takes the slot and the curve separately.
    enum Curve { cRpm, cRail1, cRail2 };
    static constexpr int kSlotRail1 = 3, kSlotRail2 = 4;
    static constexpr TColor kRail1Band = 4715499, kRail2Band = 33023;

    TFMapeoCurvaVEDual();
    ~TFMapeoCurvaVEDual() override;
    void FormActivate(QObject* sender) override;

    // ---- controls
    ui::Panel* SK_VS_MAP;
    // The control pointers have no default value, unlike idleTime_, so one may be read only after
    // it has been assigned.
    TGGraficoXYBMP* GC_RALENTI;
    TGGraficoXYBMP* GC_MAP;
    ui::CheckBox* RB_LOG;
    ui::FloatSpinEdit* SE_RALENTI;
    ui::FloatSpinEdit* SE_VS_MAP_RAIL_1;
    ui::Label* LL_VS_MAP_RAIL_1;
    ui::Button* BT_INTERPOLATE_MAP_1;
    ui::UpDown* UD_MAP_PREV_NEXT;
    ui::Button* BT_INTERPOLATE_MAP_2;
    ui::Label* LL_VS_MAP_RAIL_2;
    ui::FloatSpinEdit* SE_VS_MAP_RAIL_2;
    ui::Panel* SK_VS_RPM;
    TGGraficoXYBMP* GC_RPM;
    ui::FloatSpinEdit* SE_VS_RPM_RAIL_1;
    ui::Button* BT_INTERPOLATE_RPM_1;
    ui::UpDown* UD_RPM_PREV_NEXT;
    ui::GroupBox* GB_TOTAL;
    ui::TiThermometer* SG_TOTAL_RAIL1;
    ui::TiThermometer* SG_TOTAL_RAIL2;
    TspSkinGEdit* GE_TOTAL_RAIL1;
    TspSkinGEdit* GE_TOTAL_RAIL2;
    ui::Button* SB_MODE;

    // ---- handlers of the load chart and the idle time
    void GC_MAPMouseMove(int X, int Y);
    void GC_MAPMouseDown();
    void GC_MAPMouseUp();
    void GC_MAPClick();
    void UD_MAP_PREV_NEXTChange(QObject* sender);
    // One handler serves both rails, told apart by the first argument. The key comes by reference,
    // so the handler can change it for its caller.
    void SE_VS_MAP_RAILEditKeyDown(Curve rail, int& key);
    void GC_RALENTIMouseMove(int X, int Y);
    void GC_RALENTIMouseDown();
    void GC_RALENTIMouseUp();
    void GC_RALENTIClick();
    void SB_MODEClick(QObject* sender);
    void RB_LOGClick(QObject* sender);

    // ---- operations
    void SetTitlesAndScales();
    void ApplyLimits();
    void ReloadAll();
    void ReloadAxes();
    void LoadCurves();
    void LoadIdleTime();
    void ShowRail2Controls();
    void ShadeLoadChart();
    void WriteBackRail1();
    void WriteBackRail2();
    void ShowLive();
    void ShowOffline();

    // ---- frame roles
    void LoadControls() override { ReloadAll(); }
    void ResetEditors() override;
    void ShowLiveValues() override { ShowLive(); }
    void HideLiveValues() override { ShowOffline(); }
    void SkinChanged() override;

    // ---- state
    int calibrationMode() const { return mode_; }
    double scaleMul() const { return mulA_; }
    double scaleDiv() const { return divB_; }
    double total1() const { return total1_; }
    double total2() const { return total2_; }
    // Reads element 0 of the two in idlePoints_, in the units that array holds.
    double idleDrawnY() const { return idlePoints_[0].y; }
    int idleHovered() const { return idleHovered_; }
    int idleDragged() const { return idleDragged_; }
    bool idleBallOn() const;
    const maps::SimpleAxes& axes() const { return axes_; }
    // Dereferences curves_, which starts out null, so call it only once the editor exists.
    forms::CurveEditor& curves() { return *curves_; }

private:
    // The three axis reloaders share one signature and work on the caller's axis through the
    // reference.
    bool reloadRpmAxis(forms::CurveAxis& axis);
    bool reloadRail1Axis(forms::CurveAxis& axis);
    bool reloadRail2Axis(forms::CurveAxis& axis);
    void writeRail(int slot, Curve rail);
    void showIdlePoint();
    int idleHitTest(double x, double y) const;
    bool firstSelected(Curve c, int& first, int& last) const;
    void layOut(bool twoRails);

    int mode_ = 0;
    double mulA_ = 1, divB_ = 2;
    int loadHi_ = 200;
    static constexpr int kRpmLo = -100, kRpmHi = 100;
    QString loadText_, compensationText_;
    maps::SimpleAxes axes_;
    double total1_ = 0, total2_ = 0;
    // Starts at -1, which equals neither 0 nor 1, so it can be told from both a hidden and a shown
    // state.
    int rail2Shown_ = -1;
    bool mapPointerInPlot_ = false;
    std::array<TPunto, 2> idlePoints_{};
    bool idleInside_ = false;
    // Both start at -1, which is no index into idlePoints_; test for it before indexing.
    int idleHovered_ = -1, idleDragged_ = -1;
    TPunto idlePointer_;
    // Owned here and destroyed with the form, whereas idleTime_ below is a plain pointer that this
    // class does not own through its type.
    std::unique_ptr<forms::CurveEditor> curves_;
    const forms::Binding* idleTime_ = nullptr;
};
