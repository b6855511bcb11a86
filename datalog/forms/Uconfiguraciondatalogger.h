#pragma once
// When the interface's datalogger records: the launch-control button, and an engine
// speed limit above which a recording starts and below which it stops.  All of it
// lives in the first two bytes of the lock record; the rest of the record is left as
// it was read.

#include "forms/common/ConfigForm.h"
#include "ui/Controls.h"

class TFDataloggerConfiguration : public forms::ConfigForm {
    Q_OBJECT
public:
    TFDataloggerConfiguration();

    ui::CheckBox* CB_dataloggerDisableStartInLaunchMode;
    ui::CheckBox* CB_dataloggerStartAlwaysOverRpmLimitLow;
    ui::CheckBox* CB_dataloggerLogUntilUnderRpmLimitLow;
    ui::Label* L_dataloggerRpmLimitLow;
    ui::SpinEdit* SE_dataloggerRpmLimitLow;

};

// FDataloggerConfiguration: forms/common/Forms.h.
