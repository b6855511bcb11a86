/*
 * Lays out a dialog with two labels, left without text here, and two buttons whose modal results
 * tell the choice: mrCancel for monitor mode, mrOk for configuration mode.
 */
#include "shell/Uselectsettingsmode.h"

TFSelectSettingsMode* FSelectSettingsMode = nullptr;

TFSelectSettingsMode::TFSelectSettingsMode(QWidget* parent) : ui::Form("FSelectSettingsMode", parent)
{
    SetCaption("Selección del Modo de Trabajo para los Ajustes");
    SetClientSize(400, 160);
    Label1 = new ui::Label(this);
    Label1->SetBounds(10, 10, 380, 40);
    Label2 = new ui::Label(this);
    Label2->SetBounds(10, 56, 380, 40);
    SBMonitor = new ui::Button(this, "Modo Monitor", ui::mrCancel);
    SBMonitor->SetBounds(40, 116, 150, 28);
    SBConfiguracion = new ui::Button(this, "Modo Configuración", ui::mrOk);
    SBConfiguracion->SetBounds(210, 116, 150, 28);
}
