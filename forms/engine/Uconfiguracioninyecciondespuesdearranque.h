#pragma once
// After-start enrichment: a 4 x 4 table of injection-time corrections in percent over
// the time since the start and the engine temperature.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/GridEditor.h"

class TFConfiguracionInyeccionDespuesDeArranque : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionDespuesDeArranque();
    void FormActivate(QObject* sender) override;

    ui::Label* spSkinStdLabel2 = nullptr;
    ui::Label* spSkinStdLabel1 = nullptr;
    ui::Label* spSkinStdLabel7 = nullptr;
    ui::Grid* SGMapeo = nullptr;
    ui::FloatSpinEdit* SE_CORRECTION = nullptr;
    ui::Button* SBMapeoMas5 = nullptr;
    ui::Button* SBMapeoMas1 = nullptr;
    ui::Button* SBMapeoMenos1 = nullptr;
    ui::Button* SBMapeoMenos5 = nullptr;

    std::unique_ptr<forms::GridEditor> Editor;

    void LoadControls() override;
    void WriteDefaults() override;

    void StepSelectedCells(double n);
    void SetSelectedCells(double value);

private:
    void setStepCaptions();
};
