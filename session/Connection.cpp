/*
 * Drives the connection's periodic work: polling both station objects, showing upload progress,
 * and handling access codes. Tick updates the counters and flags in the shared status_, and
 * SlowTick acts on the flags that lead to warnings and key prompts. A code is sent only after
 * comparing the remembered or typed key with the loaded configuration. Refused or unusable entries
 * invalidate that unit's image instead.
 */
#include "session/Connection.h"

#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Image.h"
#include "protocol/StationCommands.h"

namespace session {

namespace {

// SendAccessCode narrows to uint16_t; without this bound 65536 would wrap to 0, which means no
// key.
constexpr int kMaxKey = 65535;

const char* const kKeyPromptEcu = "Ingrese la clave de 4 dígitos numéricos para poder configurar este equipo";
const char* const kKeyPromptEtc = "Ingrese la clave de 4 dígitos numéricos para poder configurar el RAN-180 (ETC)";

// A typed key is a number the device can take: 16 bits at most.
bool validKey(const KeyAnswer& e) { return e.accepted && e.numeric && e.key >= 0 && e.key <= kMaxKey; }

} // namespace

// Members are initialised in the order the class declares them, not in this list's order. Both
// stations are built from context_, which is itself built from status_ and recovery_.
Connection::Connection(Link& link, InterfaceLink& interface, Configuration& config, SessionView& view,
                       platform::MainLoop& loop, OfferedVersions offered, StationSlots ecu, StationSlots etc)
    : recovery_(view), context_{link, interface, config, view, loop, status_, offered, recovery_}, ecu_(context_, ecu),
      etc_(context_, etc)
{
}

void Connection::Tick()
{
    RefreshUploadProgress();
    ecu_.Poll();
    etc_.Poll();
    // Zero means idle, and the first test keeps the counter from going negative. Set to 3, it
    // raises the flag on the third pass here.
    if (status_.warningCountdown > 0 && --status_.warningCountdown == 0)
        status_.engineRunningWarning = true;
}

void Connection::SlowTick()
{
    if (status_.engineRunningWarning) {
        status_.engineRunningWarning = false;
        context_.view.ShowWarning(kEngineRunningCaption, kEngineRunningText);
        for (int station = 0; station < 4; ++station)
            ResendAccessCode(station);
    }
    // The request waits while bit 0 is clear. Once asked, it is dropped even if the user cancels,
    // so the prompt does not return on each slow tick.
    if ((ecu_.StatusWord(1) & 1) && status_.askEcuKey) {
        EnterEcuAccessCode();
        status_.askEcuKey = false;
    }
    if ((etc_.StatusWord(1) & 1) && status_.askEtcKey) {
        EnterEtcAccessCode();
        status_.askEtcKey = false;
    }
}

void Connection::EnterBootLoader(int station)
{
    if (!ok(station))
        return;
    // If the station is still shown as 2, this 3 counts as a loss in stationWentOffline while the
    // saving countdown runs.
    status_.linkStates[station] = 3;
    if (station == kStationEngine)
        ecu_.TakenIntoBootLoader();
    else if (station == kStationThrottle)
        etc_.TakenIntoBootLoader();
}

// ---- upload display

bool stationWentOffline(const int (&handled)[4], int (&shown)[4])
{
    // Only leaving state 2 counts: shown {2,2,0,0} against {2,0,2,0} reports station 1, not the
    // arrival of station 2.
    bool lost = false;
    for (int s = 0; s < 4; ++s)
        lost = lost || (shown[s] == 2 && handled[s] != shown[s]);
    // Taking over all four states makes one loss report once.
    if (lost)
        for (int s = 0; s < 4; ++s)
            shown[s] = handled[s];
    return lost;
}

bool Connection::StationWentOffline() { return stationWentOffline(status_.linkStates, status_.shownLinkStates); }

void Connection::RefreshUploadProgress()
{
    SessionView& view = context_.view;
    if (context_.config.TakeRefreshNeeded())
        view.ConfigurationRefreshed();
    const bool modified = isImageModified();
    if (modified != status_.shownModified) {
        status_.shownModified = modified;
        view.SetModified(modified);
    }
    const int pending = averagePendingPercent();
    // Bit 15 means a station is storing its configuration; each tick that sees it restarts the
    // countdown.
    if ((ecu_.LockWord() & 0x8000) || (etc_.LockWord() & 0x8000))
        status_.savingTextCount = timing::kStoringTextTicks;
    if (pending > 0) {
        view.ShowProgress(kRed, 100 - pending);
        view.ShowStatus("No desconectar: Enviando Configuración " + std::to_string(100 - pending) + " %");
        status_.uploadTextHold = timing::kUploadTextTicks;
        status_.savingTextCount = timing::kSavingTextTicks;
    }
    // The sending phase sets this counter too, so a loss is noticed while sending as well as
    // saving. The comparison states are those of the last idle tick.
    if (status_.savingTextCount != 0 && StationWentOffline()) {
        invalidateAllStationImages();
        view.ShowError(view.TitleText(),
                       "Se ha perdido la comunicación con el equipo mientras se estaba enviando la configuración\nSe "
                       "recomienda seguir los siguientes pasos:\n\n 1 - Guardar la configuración actual (Archivo -> "
                       "Guardar Como)\n 2 - Encender y conectar el equipo\n 3 - Cargar la configuración recién "
                       "guardada (Archivo -> Abrir)");
        status_.uploadTextHold = status_.savingTextCount = 0;
        view.HideProgress();
        view.ShowStatus("Error Enviando Configuración");
    }
    // Only one counter runs per tick. Set to 3 and 5, the setting tick uses one, two more keep the
    // upload text, five show 100 %, then the bar is hidden.
    if (status_.uploadTextHold > 0) {
        --status_.uploadTextHold;
    } else if (status_.savingTextCount > 0) {
        --status_.savingTextCount;
        view.ShowProgress(kRed, 100);
        view.ShowStatus("Guardando en memoria Interna");
    } else {
        view.HideProgress();
        for (int s = 0; s < 4; ++s)
            status_.shownLinkStates[s] = status_.linkStates[s];
    }
}

// ---- access codes

void Connection::SendAccessCode(int station, int code)
{
    if (station < 0 || station > 3 || code < 0 || code > kMaxKey)
        return;
    context_.interface.SendNew(station, makeAccessCodeCommand(uint16_t(code)));
}

void Connection::ResendAccessCode(int station)
{
    // Code 0 goes first, so an earlier code does not stand when the remembered key no longer
    // matches.
    SendAccessCode(station, 0);
    if (status_.rememberedEcuKey != 0 && context_.config.SettingsKeyMatches(status_.rememberedEcuKey))
        SendAccessCode(station, status_.rememberedEcuKey);
}

void Connection::EnterEcuAccessCode()
{
    Configuration& config = context_.config;
    int& remembered = status_.rememberedEcuKey;
    if (!config.HasSettingsKey()) {
        SendAccessCode(0, 0);
        return;
    }
    if (remembered != 0 && config.SettingsKeyMatches(remembered)) {
        SendAccessCode(0, remembered);
        return;
    }
    const KeyAnswer entry = context_.view.AskKey(kKeyPromptEcu);
    if (!entry.accepted) {
        invalidateEcuImage();
        return;
    }
    // A valid but wrong number is still remembered and sent; the next call fails the match above
    // and asks again.
    remembered = validKey(entry) ? entry.key : 0;
    if (!validKey(entry))
        invalidateEcuImage();
    SendAccessCode(0, remembered);
    // The unit stays locked: the user is told so before the next unit's key is asked for.
    if (!validKey(entry) || !config.SettingsKeyMatches(entry.key))
        context_.view.TellWrongKey();
}

void Connection::EnterEtcAccessCode()
{
    Configuration& config = context_.config;
    int& remembered = status_.rememberedEtcKey;
    if (!config.EtcHasSettingsKey()) {
        SendAccessCode(2, 0);
        return;
    }
    // An engine key that also fits here replaces the remembered one and spares the user a second
    // prompt.
    if (status_.rememberedEcuKey != 0 && config.EtcSettingsKeyMatches(status_.rememberedEcuKey))
        remembered = status_.rememberedEcuKey;
    bool wrong = false;
    if (!(remembered != 0 && config.EtcSettingsKeyMatches(remembered))) {
        const KeyAnswer entry = context_.view.AskKey(kKeyPromptEtc);
        if (!entry.accepted) {
            invalidateEtcImage();
            return;
        }
        remembered = validKey(entry) ? entry.key : 0;
        if (!validKey(entry))
            invalidateEtcImage();
        wrong = !validKey(entry) || !config.EtcSettingsKeyMatches(entry.key);
    }
    SendAccessCode(2, remembered);
    if (wrong)
        context_.view.TellWrongKey();
}

} // namespace session
