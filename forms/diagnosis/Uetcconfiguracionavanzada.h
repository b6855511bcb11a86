#pragma once
// Gains of the throttle module's two PID loops: the throttle position loop and the
// idle-speed loop.  Shows nothing live; the edits are disabled while the module is
// known to be off line.

#include "forms/common/ConfigForm.h"
#include "ui/Controls.h"

class TFETCConfiguracionAvanzada : public forms::ConfigForm {
    Q_OBJECT
public:
    TFETCConfiguracionAvanzada();

    void LoadControls() override;
    void HideLiveValues() override;
    void WriteDefaults() override;

    ui::GroupBox *GB_PID, *GB_IDLE_PID;
    ui::SpinEdit *SE_ECNF_PID_P, *SE_ECNF_PID_I, *SE_ECNF_PID_D, *SE_ECNF_PID_ERROR_LIMIT;
    ui::SpinEdit *SE_ECNF_IDLE_PID_P, *SE_ECNF_IDLE_PID_I, *SE_ECNF_IDLE_PID_D;

    // The seven edits with their fields, in the order the defaults are written.
    struct Setting {
        ui::SpinEdit* edit;
        const fields::NamedField* field;
    };
    std::vector<Setting> Settings7() const;
};
