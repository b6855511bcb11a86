#pragma once
// The TPS end-stop dialog: watches the live TPS voltage while the user presses and
// releases the pedal, keeps the lowest and highest readings and packs them into the
// TPS ranges word on OK.

#include <cstdint>
#include <functional>

#include "forms/common/ConfigForm.h"
#include "ui/Gauges.h"

class TspSkinGEdit;

namespace tps {

// Readings are learned within these bounds, so both bytes of the word fit.
constexpr int kLowestMv = 25;
constexpr int kHighestMv = 4750;
// OK needs a learned span above this.
constexpr int kMinimumSpanMv = 500;

// The end-stop word (fields::TpsEndStops) of a learned range.
uint16_t rangesWord(int lowestMv, int highestMv, bool inverted);

} // namespace tps

class TFConfiguracionTPS : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionTPS();

    ui::Label* spSkinStdLabel2 = nullptr;
    ui::TiThermometer* SG_VCID2_V_TPS = nullptr;
    TspSkinGEdit* GE_VCNF_TPS_RANGES_LOWER_LIMIT = nullptr;
    TspSkinGEdit* GE_VCNF_TPS_RANGES_UPPER_LIMIT = nullptr;
    ui::Button* SB_Invertir = nullptr;

    int currentMv = 0;
    int lowestMv = 5000;
    int highestMv = 0;
    bool inverted = false;
    bool online = false;

    // The wait after writing the word; blocks the main thread. Tests replace it.
    std::function<void(int ms)> BlockingWait;

    void LoadControls() override {}
    // Learning starts from nothing on every activation.
    void ResetEditors() override
    {
        ResetLearning();
        inverted = false;
    }

    void ApplySkinColors();
    void ResetLearning();
    void ShowLimits();
    void Timer1Timer(QObject* sender) override;
    void SBAceptarClick();
    void SBCancelarClick();
    void SB_InvertirClick();
};

// FConfiguracionTPS: forms/common/Forms.h.
