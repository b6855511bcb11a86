#pragma once
// The work-mode dialog; created at start-up and never shown.

#include "ui/Controls.h"
#include "ui/Form.h"

class TFSelectSettingsMode : public ui::Form {
    Q_OBJECT
public:
    explicit TFSelectSettingsMode(QWidget* parent = nullptr);

    ui::Label* Label1;
    ui::Label* Label2;
    ui::Button* SBMonitor;
    ui::Button* SBConfiguracion;
};

extern TFSelectSettingsMode* FSelectSettingsMode;
