/*
 * Shows how the unit's settings are locked and lets the user change the lock mode or the
 * four-digit key behind it. The two handlers that deal with the key follow one path: stop Timer1,
 * read the lock record, have the stored key confirmed where the action needs it, ask for a new one
 * if required, and write the result through the named fields. Both start Timer1 again at the end.
 * Changes are stored as they are made, so the OK and Cancel handlers just set a result and close.
 */
#include "forms/strategies/Uconfiguracionbloqueo.h"

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/Forms.h"
#include "forms/common/Uconfigkeyinput.h"


namespace bloqueo {

// The remainder keeps the last four digits: 123456 gives 3456, and 70000 gives 0, which askNewKey
// refuses. The test for a positive entry comes first because the remainder of a negative number
// would be negative.
int reducedKey(int entry) { return entry > 0 ? entry % 10000 : 0; }

} // namespace bloqueo

namespace {

const QString kPromptCurrent =
    QStringLiteral("Ingrese la clave de 4 dígitos numéricos actual para poder ingresar una nueva clave");
const QString kPromptNew = QStringLiteral(
    "Ingrese la clave de 4 dígitos numéricos que se usará para desbloquear la configuración de este equipo");
const QString kPromptConfirm = QStringLiteral("Ingrese nuevamente la clave de 4 dígitos numéricos");
// Told for two cases alike: a new key that reduces to 0, and a second entry that differs from the
// first.
const QString kInvalidKeys = QStringLiteral("Las contraseñas ingresadas son inválidas o no coinciden");

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::EcuAndEtc,
            .liveGate = forms::LiveGate::None,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            // OK and Cancel are the form's own: they close and leave the timer running.
            .closing = forms::ClosingStyle::Direct};
}

} // namespace

TFConfiguracionBloqueo::TFConfiguracionBloqueo() : ConfigForm("FConfiguracionBloqueo", settings())
{
    SetCaption("Ajustes de Acceso a la Configuración del Equipo");
    SetClientSize(480, 132);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(480, 132);

    GB_settingsKey =
        forms::groupBox(this, "GB_settingsKey", "Seleccione el modo de protección de sus ajustes", 8, 6, 464, 76);
    CB_settingsKeyMode = new ui::ComboBox(
        GB_settingsKey, {"Lectura/Escritura Habilitada", "Bloqueo de Escritura", "Bloqueo de Escritura y Lectura"});
    CB_settingsKeyMode->setObjectName("CB_settingsKeyMode");
    CB_settingsKeyMode->SetBounds(12, 32, 270, 28);
    SB_settingsKey = forms::button(GB_settingsKey, "SB_settingsKey", "Modifcar Contraseña", 294, 32, 158, 28);

    RG_flagConfigurationAllowedOnStartup = new ui::RadioGroup(
        this, "Al poner en marcha/contacto el equipo:",
        {"No se puede modificar la configuración (requiere habilitación)",
         "La configuración se puede modificar (NO RECOMENDADO)"});
    RG_flagConfigurationAllowedOnStartup->setObjectName("RG_flagConfigurationAllowedOnStartup");
    RG_flagConfigurationAllowedOnStartup->SetBounds(8, 6, 464, 76);
    // Hidden, but still bound further down, so LoadBindings goes on loading it with the rest.
    RG_flagConfigurationAllowedOnStartup->Hide();
    RG_flagAdvanceSettingsAllowedOnEngineRunning = new ui::RadioGroup(
        this, "La curva de avance del equipo",
        {"Solo se puede modificar con el vehículo en contacto (motor detenido)",
         "Se puede editar en cualquier momento ( NO RECOMENDADO )"});
    RG_flagAdvanceSettingsAllowedOnEngineRunning->setObjectName("RG_flagAdvanceSettingsAllowedOnEngineRunning");
    RG_flagAdvanceSettingsAllowedOnEngineRunning->SetBounds(8, 6, 464, 76);
    RG_flagAdvanceSettingsAllowedOnEngineRunning->Hide();

    CreateButtons(btOk, 8, 92);
    CreateButtons(btCancel, 480 - 8 - 136, 92);
    SBAceptar->OnClick = [this](QObject* s) { SBAceptarClick(s); };
    SBCancelar->OnClick = [this](QObject* s) { SBCancelarClick(s); };

    CB_settingsKeyMode->OnChange = [this](QObject* s) { CB_settingsKeyModeChange(s); };
    SB_settingsKey->OnClick = [this](QObject* s) { SB_settingsKeyClick(s); };
    // The key mode's list is offered only while the configuration is locked at start-up.
    Bind(RG_flagConfigurationAllowedOnStartup, fields::LockConfigurationAllowedOnStartup).ReloadAfter();
    Bind(RG_flagAdvanceSettingsAllowedOnEngineRunning, fields::LockAdvanceEditableWithEngineRunning);

    // Comes last, when the controls, handlers and bindings above are in place.
    FormCreate();
}

void TFConfiguracionBloqueo::LoadControls()
{
    // Lives until the method returns, so the list's SetItemIndex below also happens inside the
    // loading scope.
    forms::LoadingScope loading(*this);
    LoadBindings();
    CB_settingsKeyMode->SetEnabled(fields::LockConfigurationAllowedOnStartup.Get(*Config) == 0);
    // A key mode without a key is no lock.
    CB_settingsKeyMode->SetItemIndex(fields::LockSettingsKey.Get(*Config) != 0 ? fields::LockKeyMode.Get(*Config) : 0);
    // Follows the mode just shown, not the stored one: with no key the list stands at 0 and the
    // button is off, so a first key is entered by choosing a lock mode.
    SB_settingsKey->SetEnabled(CB_settingsKeyMode->ItemIndex() != 0);
}

void TFConfiguracionBloqueo::SBAceptarClick(QObject*)
{
    SetModalResult(ui::mrOk);
    Close();
}

// Cancelling restores nothing: a key or mode changed while the form was open is already in the
// record.
void TFConfiguracionBloqueo::SBCancelarClick(QObject*)
{
    SetModalResult(ui::mrCancel);
    Close();
}

TFConfiguracionBloqueo::Entry TFConfiguracionBloqueo::askKey(const QString& prompt)
{
    // Without the dialog the request counts as cancelled, so callers leave the record alone.
    if (!FConfigKeyInput)
        return {false, 0};
    const KeyEntry e = askConfigKey(FConfigKeyInput, prompt);
    // The typed digits must not wait in the dialog for the next caller.
    FConfigKeyInput->Edit1->SetText(QString());
    // An accepted entry that is not a number becomes 0 and stays accepted; askNewKey then refuses
    // it with a message instead of treating it as a cancel.
    return {e.accepted, e.numeric ? e.key : 0};
}

void TFConfiguracionBloqueo::error(const QString& text)
{
    Message.MessageDlg2(text, "Error de Ingreso", ui::mtWarning, ui::mbOK);
}

bool TFConfiguracionBloqueo::currentKeyConfirmed(const lock_datalogger_config_t& record)
{
    const Entry current = askKey(kPromptCurrent);
    if (!current.accepted)
        return false;
    // The entry is compared as typed, without reducedKey: for a stored 1234, typing 51234 is a
    // wrong key.
    if (current.value != int(record.settingsKey)) {
        tellWrongKey(Message);
        return false;
    }
    return true;
}

int TFConfiguracionBloqueo::askNewKey(bool& cancelled)
{
    // Starts true so that both early returns report a cancel. It is cleared once both prompts are
    // answered, so a refused key returns 0 with cancelled false.
    cancelled = true;
    const Entry typed = askKey(kPromptNew);
    if (!typed.accepted)
        return 0;
    const int key = bloqueo::reducedKey(typed.value);
    const Entry again = askKey(kPromptConfirm);
    if (!again.accepted)
        return 0;
    cancelled = false;
    // The second entry is held against the reduced key: if the first was 51234, then 1234 confirms
    // it.
    if (key != 0 && again.value == key)
        return key;
    error(kInvalidKeys);
    return 0;
}

void TFConfiguracionBloqueo::SB_settingsKeyClick(QObject*)
{
    if (!EditAllowed())
        return;
    // Stopped while the prompts are open. From here on the handler has no early return, since the
    // last line must start the timer again.
    Timer1.SetEnabled(false);
    lock_datalogger_config_t record{};
    Config->GetLockDataloggerConfig(&record);
    bool cancelled = false;
    if (!currentKeyConfirmed(record)) {
        // askNewKey sets cancelled itself, so a 0 from a refused key skips the reload below while
        // a 0 from a cancel does not.
        cancelled = true;
    } else if (const int key = askNewKey(cancelled); key != 0) {
        fields::LockSettingsKey.Set(*Config, key);
        // The devices take the new key from the record; code 0 makes them apply it.
        if (Host) {
            Host->SendAccessCode(0, 0);
            Host->SendAccessCode(0, 0);
            Host->SendAccessCode(2, 0);
            Host->SendAccessCode(2, 0);
        }
    }
    if (cancelled)
        LoadControls();
    Timer1.SetEnabled(true);
}

void TFConfiguracionBloqueo::CB_settingsKeyModeChange(QObject*)
{
    if (!EditAllowed())
        return;
    Timer1.SetEnabled(false);
    // Read before the prompts, so the choice acted on is the one the user made in the list.
    const int item = CB_settingsKeyMode->ItemIndex();
    lock_datalogger_config_t record{};
    Config->GetLockDataloggerConfig(&record);
    // A key set must be confirmed before its mode changes; the open mode drops the key,
    // and a lock without a key asks for a new one first.
    if (item >= 0 && item <= 2 && (record.settingsKey == 0 || currentKeyConfirmed(record))) {
        if (item == 0) {
            // Key and mode go in one call, so the record is not written with a mode whose key is
            // missing.
            fields::setTogether(*Config, {{fields::LockSettingsKey, 0}, {fields::LockKeyMode, 0}});
        } else if (record.settingsKey != 0) {
            fields::LockKeyMode.Set(*Config, item);
        } else {
            bool cancelled = false;
            if (const int key = askNewKey(cancelled); key != 0)
                fields::setTogether(*Config, {{fields::LockSettingsKey, key}, {fields::LockKeyMode, item}});
        }
    }
    // Reached on each path past the first test: after a wrong key, a cancel or a refusal the list
    // returns to the stored mode.
    LoadControls();
    Timer1.SetEnabled(true);
}

// Constructed at static initialization; it ties the form's name and its global pointer to the
// function that creates the form.
static const FormRegistration registration("FConfiguracionBloqueo", &FConfiguracionBloqueo,
                                           [] { return new TFConfiguracionBloqueo; });
