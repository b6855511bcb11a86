#pragma once
// The engine unit's live diagnosis: what station 0 reports about its drive stages,
// sensors and inputs, read-only.  The one thing sent from here is the choice of the
// cam sensor whose analysis the unit reports.
//
// It is no configuration form: it edits nothing, has no buttons and follows its own
// tick (the displays are cleared once per transition, also when a handshake starts).
// It takes from the frame only its edit context, its timer and its place among the
// program's forms.

#include <cstdint>
#include <vector>

#include "forms/common/ConfigForm.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

class TspSkinGEdit;
class FormLink;

class TFDiagnosis : public forms::ConfigForm {
    Q_OBJECT
public:
    TFDiagnosis();

    // The displays hold live values of station 0 and must be cleared when they stop.
    bool online = true;
    // The main window's link, taken on every tick; null until the first one.
    FormLink* Comm = nullptr;
    // The model code the general-input captions were last set for.
    int16_t captionModelCode = 0;

    void FormCreate();
    void FormActivate(QObject* sender) override;
    void FormClose(QObject* sender, ui::CloseAction& action) override;
    void FormKeyDown(QObject* sender, int& key, ui::ShiftState shift) override;
    void Timer1Timer(QObject* sender) override;
    void spSkinPanel4DblClick(QObject* sender);
    void CB_cmp_idChange(QObject* sender);
    void ClearLiveValues();
    void ShowLiveValues() override;
    void LoadControls() override {}
    void SkinChanged() override;

    // ---- controls
    ui::Panel *spSkinPanel1, *spSkinPanel2, *spSkinPanel3, *spSkinPanel4, *spSkinPanel5, *spSkinPanel6,
        *spSkinPanel7, *SP_IAC, *spSkinPanel8, *spSkinPanel9, *spSkinPanel10;

    TspSkinGEdit* GE_VCID_ACOIL[8];
    ui::TiThermometer* SG_VCID_ACOIL[8];
    TspSkinGEdit* GEVIG_OFF[8];
    TspSkinGEdit* GEVIG_ON[8];
    TspSkinGEdit* GEVIG_FREE[8];

    TspSkinGEdit* GEAIN[8];
    ui::TiThermometer* SGAIN[8];
    ui::TiThermometer* SGTIN[8];
    TspSkinGEdit* GETIN[8];

    TspSkinGEdit *GE12VPOSINY, *GE_I_12VPOSINY, *GE12VELECTRO, *GE_I_12VELECTRO;
    TspSkinGEdit *GEVTEMP1, *GEVTEMP2, *GEVMAP1, *GEVMAP2, *GEVLAMBDA1, *GEVLAMBDA2, *GEVMANOMETRO, *GETMPA;

    ui::Label* LL_Sensor[8];
    ui::TiThermometer* SG_Sensor[8];
    TspSkinGEdit* GE_Sensor[8];

    TspSkinGEdit *GE_CKP_ERROR_SYNC, *GE_CKP_ERROR_NOISE, *GE_CMPEngaged;
    TspSkinGEdit* GE_VCID2_RPM_CYLINDER[8];
    TspSkinGEdit *GE_VCID2_IAC_POSITION, *GE_VCID2_IAC_POSITION_IDLE, *GE_VCID2_IAC_POSITION_TEMPERATURE,
        *GE_VCID2_IAC_POSITION_STARTING;
    TspSkinGEdit *GE_adc_VMAPMin_0_360, *GE_adc_VMAPMax_0_360, *GE_adc_VMAPMin_360_0, *GE_adc_VMAPMax_360_0;
    ui::ComboBox* CB_cmp_id;
    TspSkinGEdit *GE_cmp_state, *GE_cmp_crest_qty;
    TspSkinGEdit* GE_cmp_angles[5];
    TspSkinGEdit* GE_cmp_sizes[5];
    TspSkinGEdit *GE_accelerometer_data_x, *GE_accelerometer_data_y, *GE_accelerometer_data_z;

    // Every value display and every bar, for clearing.
    const std::vector<TspSkinGEdit*>& Displays() const { return displays_; }
    const std::vector<ui::TiThermometer*>& Bars() const { return bars_; }

private:
    void captionsForModel();
    TspSkinGEdit* display(QWidget* parent, const char* name, int x, int y, int w, int decimals, bool centred,
                          bool ownFont = false);
    ui::TiThermometer* bar(QWidget* parent, const char* name, int x, int y, int w, int h, double max,
                           uint32_t colour, bool ticks = false);

    std::vector<TspSkinGEdit*> displays_;
    std::vector<ui::TiThermometer*> bars_;
    std::vector<TspSkinGEdit*> ownFontDisplays_;
};
