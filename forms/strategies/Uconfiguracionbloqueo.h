#pragma once
// The configuration lock: the user's four-digit key and what it protects, kept in the
// lock record that the image mirrors to the throttle module.  The key lives only in
// that record and in the handlers' locals: it is never shown, logged or kept here.

#include <cstdint>

#include "config/RecordTypes.h"
#include "forms/common/ConfigForm.h"
#include "ui/Dialogs.h"

namespace bloqueo {
// A new key is the entry's last four digits; an entry that is no number (or negative)
// gives 0, which no key may be.
int reducedKey(int entry);
} // namespace bloqueo

class TFConfiguracionBloqueo : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionBloqueo();

    ui::GroupBox* GB_settingsKey;
    ui::ComboBox* CB_settingsKeyMode;
    ui::Button* SB_settingsKey;
    ui::RadioGroup* RG_flagConfigurationAllowedOnStartup;
    ui::RadioGroup* RG_flagAdvanceSettingsAllowedOnEngineRunning;
    // The form's own message component.
    ui::MessageBox Message;

    void LoadControls() override;

    void SBAceptarClick(QObject* sender);
    void SBCancelarClick(QObject* sender);
    void CB_settingsKeyModeChange(QObject* sender);
    void SB_settingsKeyClick(QObject* sender);

private:
    struct Entry {
        bool accepted;
        int value;
    };
    // One prompt of the key dialog; the edit is emptied again once read.
    Entry askKey(const QString& prompt);
    // Asks for the key stored in `record`; false (after telling the user when it was
    // wrong) when the dialog was cancelled or the key does not match.
    bool currentKeyConfirmed(const lock_datalogger_config_t& record);
    // Asks for a new key twice; the reduced key, or 0 when cancelled, refused or not
    // confirmed (the user is told unless cancelled).
    int askNewKey(bool& cancelled);
    void error(const QString& text);
};

// FConfiguracionBloqueo: forms/common/Forms.h.
