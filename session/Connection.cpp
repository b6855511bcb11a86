#include "session/Connection.h"

#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Image.h"
#include "link/Stationcommands.h"

namespace session {

namespace {

constexpr int kMaxKey = 65535;

const char* const kKeyPromptEcu = "Ingrese la clave de 4 dígitos numéricos para poder configurar este equipo";
const char* const kKeyPromptEtc = "Ingrese la clave de 4 dígitos numéricos para poder configurar el RAN-180 (ETC)";

// A typed key is a number the device can take: 16 bits at most.
bool validKey(const KeyAnswer& e) { return e.accepted && e.numeric && e.key >= 0 && e.key <= kMaxKey; }

} // namespace

Connection::Connection(Link& link, InterfaceLink& interface, Configuration& config, SessionView& view,
                       SharedSlots shared, StationSlots ecu, StationSlots etc)
    : shared_(shared), recovery_(view), context_{link, interface, config, view, shared_, recovery_},
      ecu_(context_, ecu), etc_(context_, etc), ecuSlots_(ecu), etcSlots_(etc)
{
}

void Connection::Tick()
{
    RefreshUploadProgress();
    ecu_.Poll();
    etc_.Poll();
}

// ---- upload display

bool Connection::StationWentOffline()
{
    bool lost = false;
    for (int s = 0; s < 4; ++s)
        lost = lost || (shared_.shownLinkStates[s] == 2 && shared_.linkStates[s] != shared_.shownLinkStates[s]);
    if (lost)
        for (int s = 0; s < 4; ++s)
            shared_.shownLinkStates[s] = shared_.linkStates[s];
    return lost;
}

void Connection::RefreshUploadProgress()
{
    SessionView& view = context_.view;
    if (context_.config.TakeRefreshNeeded())
        view.ConfigurationRefreshed();
    const uint8_t modified = isImageModified() ? 1 : 0;
    if (modified != shared_.shownModified) {
        shared_.shownModified = modified;
        view.SetModified(modified != 0);
    }
    const int pending = averagePendingPercent();
    if ((ecuSlots_.lockWord & 0x8000) || (etcSlots_.lockWord & 0x8000))
        shared_.savingTextCount = 10;
    if (pending > 0) {
        view.ShowProgress(kRed, 100 - pending);
        view.ShowStatus("No desconectar: Enviando Configuración " + std::to_string(100 - pending) + " %");
        shared_.uploadTextHold = 10;
        shared_.savingTextCount = 20;
    }
    if (shared_.savingTextCount != 0 && StationWentOffline()) {
        invalidateAllStationImages();
        view.ShowError(view.TitleText(),
                       "Se ha perdido la comunicación con el equipo mientras se estaba enviando la configuración\nSe "
                       "recomienda seguir los siguientes pasos:\n\n 1 - Guardar la configuración actual (Archivo -> "
                       "Guardar Como)\n 2 - Encender y conectar el equipo\n 3 - Cargar la configuración recién "
                       "guardada (Archivo -> Abrir)");
        shared_.uploadTextHold = shared_.savingTextCount = 0;
        view.HideProgress();
        view.ShowStatus("Error Enviando Configuración");
    }
    if (shared_.uploadTextHold > 0) {
        --shared_.uploadTextHold;
    } else if (shared_.savingTextCount > 0) {
        --shared_.savingTextCount;
        view.ShowProgress(kRed, 100);
        view.ShowStatus("Guardando en memoria Interna");
    } else {
        view.HideProgress();
        for (int s = 0; s < 4; ++s)
            shared_.shownLinkStates[s] = shared_.linkStates[s];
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
    SendAccessCode(station, 0);
    if (shared_.rememberedEcuKey != 0 && context_.config.SettingsKeyMatches(shared_.rememberedEcuKey))
        SendAccessCode(station, shared_.rememberedEcuKey);
}

void Connection::EnterEcuAccessCode()
{
    Configuration& config = context_.config;
    int& remembered = shared_.rememberedEcuKey;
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
    int& remembered = shared_.rememberedEtcKey;
    if (!config.EtcHasSettingsKey()) {
        SendAccessCode(2, 0);
        return;
    }
    if (shared_.rememberedEcuKey != 0 && config.EtcSettingsKeyMatches(shared_.rememberedEcuKey))
        remembered = shared_.rememberedEcuKey;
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
