#pragma once
// The expert-mode editor of one 16 x 16 calibration map: a grid of load rows by RPM
// columns whose selected cells the user steps, sets or resets, with a cursor on the
// engine's operating point that records the lambda measured in every cell it visits.
// One class serves every map; each instance is bound at every activation to the map
// its global stands for.

#include <cstdint>
#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/GridEditor.h"
#include "ui/Controls.h"
#include "ui/Grid.h"

class TFMapeo : public forms::ConfigForm {
    Q_OBJECT
public:
    // The maps an instance can stand for, told apart by the instance's global.
    enum class Instance { Advance, Afr, Fuel1, Fuel2, Extra1, Extra2, Learning, Unbound };

    explicit TFMapeo(const QString& globalName);
    ~TFMapeo() override;

    // ---- controls
    ui::Grid* SGMapeo;
    ui::Label* L_MAP_TPS;
    ui::Label* spSkinStdLabel1;
    ui::Button* SBMapeoMenos5;
    ui::Button* SBMapeoMenos1;
    ui::Button* SBMapeoMas1;
    ui::Button* SBMapeoMas5;
    ui::CheckBox* RBGradual;
    ui::FloatSpinEdit* SE_MAPEO;
    ui::Button* SBBorrarInfoLambda;
    ui::Button* SB_RESET;
    ui::Button* SB_MODE;
    ui::CheckBox* RBSumarLoAPrendido;

    // ---- handlers
    void FormActivate(QObject* sender) override;
    void FormDeactivate(QObject* sender);
    void FormClose(QObject* sender, ui::CloseAction& action) override;
    void FormKeyDown(QObject* sender, int& key, ui::ShiftState shift) override;
    void Timer1Timer(QObject* sender) override;
    void SBRestaurarClick(QObject* sender);
    void SB_RESETClick(QObject* sender);
    void SBBorrarInfoLambdaClick(QObject* sender);
    void RBSumarLoAPrendidoClick(QObject* sender);
    void SB_MODEClick(QObject* sender);
    void SGMapeoGetCellFormat(const forms::GridCellState& cell, ui::CellFormat& format);

    // ---- operations
    void configureInstance();
    void reloadEditor();
    void applyStep(int n) { editor_->Step(n); }
    void setSelectedCells(double shown) { editor_->SetSelectedCells(shown); }
    void showSelectionMean() { editor_->ShowSelectionMean(); }
    // Moves the cursor to the operating point and records the lambda measured there.
    void trackLiveCell();
    void clearLambdaInfo();

    // ---- what the instance is bound to, and the cursor's record
    Instance instance() const { return instance_; }
    int mapSlot() const { return mapSlot_; }
    double scaleMul() const { return scaleMul_; }
    double scaleDiv() const { return scaleDiv_; }
    double minStored() const { return minStored_; }
    double maxStored() const { return maxStored_; }
    bool cursorEnabled() const { return cursorEnabled_; }
    int cursorRow() const { return editor_->LiveRow(); }
    int cursorCol() const { return editor_->LiveCol(); }
    int liveLambda() const { return liveLambda_; }
    uint8_t lambdaInfo(int row, int col) const { return lambdaInfo_[row][col]; }
    bool timerWork() const { return timerWork_; }
    forms::GridEditor& editor() { return *editor_; }

    // The LoadControls of the frame: the grid rebuilt from the image.
    void LoadControls() override { reloadEditor(); }
    // Every activation binds the instance again before the grid is rebuilt.
    void ResetEditors() override { configureInstance(); }

private:
    void setEditingEnabled(bool on);
    bool addsLearned() const;

    Instance instance_;
    int mapSlot_ = 0;
    double scaleMul_ = 1, scaleDiv_ = 1;
    double minStored_ = 0, maxStored_ = 250;
    bool cursorEnabled_ = true;
    int liveLambda_ = 0;
    uint8_t lambdaInfo_[16][16] = {};
    bool timerWork_ = false;
    bool formActive_ = false;
    std::unique_ptr<forms::GridEditor> editor_;
};
