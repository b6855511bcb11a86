#pragma once
// Self-learning through the closed lambda loop: its settings record, the learned
// adjustment of rail 1 (map slot 10) shown as a table coloured by the progress of each
// cell (map slot 1), and the two resets.

#include <memory>

#include "config/RecordTypes.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/GridEditor.h"

namespace ui {
class Grid;
}

class TFConfiguracionAFRLearning : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionAFRLearning();
    ~TFConfiguracionAFRLearning() override;

    ui::TabControl* TC_Main = nullptr;
    ui::Panel* P_AFRLEARNING = nullptr;
    ui::CheckBox* CB_afr_learning_enabled = nullptr;
    ui::SpinEdit* SE_afr_correction_update_time = nullptr;
    ui::FloatSpinEdit* SE_afr_correction_allowed_percentage = nullptr;
    ui::SpinEdit* SE_afr_learning_percentage_limit = nullptr;
    ui::SpinEdit* SE_afr_learning_iterations_per_cell = nullptr;
    ui::Button* SB_RESET_1 = nullptr;
    ui::Button* SB_RESET_2 = nullptr;
    ui::Grid* SGMapeo = nullptr;
    ui::Label* L_MAP_TPS = nullptr;
    ui::Label* spSkinStdLabel1 = nullptr;

    int mapSlot = 10;
    double scaleMul = 1, scaleDiv = 2;
    injection_advance_config_t AdvanceCopy{};
    afr_learning_config_t LearningCopy{};

    // Background of a cell at progress index 0..9 (TColor).
    static uint32_t ProgressColour(int index);

    void LoadControls() override;

    void TC_MainChange(QObject* sender);
    void SB_RESET_1Click(QObject* sender);
    void SB_RESET_2Click(QObject* sender);
    void SGMapeoGetCellFormat(const forms::GridCellState& cell, ui::CellFormat& format);

private:
    void applyPage();
    void buildLearningGrid();
    void fillLearningCells();

    std::unique_ptr<forms::GridEditor> grid_;
};
