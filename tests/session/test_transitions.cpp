// Each station's session from each of its states, one event at a time, against the
// simulated devices and no window: the state it comes to, what the view was told, what
// reached the unit and whether a recovery file kept the user's edits.

#include "SessionFixture.h"

#include "tests/common/SettingsKey.h"

namespace {

using session::State;

enum class From { Absent, InterfaceOnly, ReadLocked, OnLine, OnLineWriteLocked, BootLoader };

enum class Event {
    InterfacePlugged,      // the interface's cable; the station's stays out
    StationAnswers,        // the station's cable
    KeyAccepted,           // the key sent as the key menu sends it
    DownloadCutAt,         // the station's cable pulled at `percent` of the download, then plugged again
    EditDuringRead,        // an edit at `percent` of the download
    PulledDuringUpload,    // the station's cable while changes are being sent
    PulledRightAfterOk,    // an edit, the cable at once, then plugged again
    PulledRightAfterOkPluggedReadLocked,
    PulledDuringBankWrite, // an edit, the cable once its group is being sent, then plugged again
    PutBackThenPulled,     // an edit sent and read back, then the value the download read put back
                           // and the cable pulled at once, then plugged again
    PluggedAgain,          // pulled and plugged with nothing unsaved
    EditRefusedThenKey,    // an edit the write-locked unit refuses, then the key typed
    KeyedEditTakenThenPulled,  // as above, the edit typed again and taken, then the cable
                               // pulled and plugged
    LockedRefusingTheEditThenPulled,  // an edit, the unit locked before it goes out, the
                                      // cable pulled once the refusal dropped it, then plugged
    EntersBootLoader,
    UpgradeChosen,         // Tools > Firmware Upgrade takes the station into its boot loader
    LeavesBootLoader,
    InterfacePulled,       // with a change of the station's pending
    SavedThenPulled,       // an edit the unit took, File > Save As, then the cable pulled and plugged
    MapCellSavedPulledDuringUpload,  // one cell of map slot 3 typed and saved, the cable pulled
                                     // while it goes out, then plugged again
};

// What the image holds of the edited word afterwards.
enum class Holds { Unchecked, Unit, Defaults, Edit };

constexpr int kKey = 4321;
constexpr uint8_t kNoLock = 0xFF;

struct Row {
    const char* name;
    int station;
    From from;
    Event event;
    // ---- the unit
    uint16_t firmware = 0;       // 0: the simulator's
    bool firmwareZero = false;   // the unit reports firmware 0
    uint32_t interfaceVersion = 0;  // 0: the simulator's
    int offered = -1;            // the firmware offered for the station's update
    uint8_t lockState = kNoLock; // a key, with this lock state
    bool unsavedEdit = false;    // the user changed a word before the event
    int percent = 0;
    // ---- what follows
    State next = State::OnLine;
    std::vector<std::string> statuses = {};  // prefixes, shown in this order
    std::vector<std::string> boxes = {};     // the texts' beginnings, every box in order
    // A box that may come first: whether a tick sent anything before the link saw the
    // cable go is the link's timing.
    const char* mayAlsoShow = nullptr;
    const char* panel = nullptr;             // the station's panel afterwards
    uint8_t sent = 0;                        // a command that reached the unit
    int code = -1;                           // the access code it carried
    int recoveryFiles = 0;  // -1: one, unless the unit took the edit
    Holds holds = Holds::Unchecked;
    bool pendingAfter = false;
    std::vector<session::Warning> firmwareWarnings = {};  // raised, in order
    int engineRunningBoxes = -1;  // -1 unchecked
};

const std::string kConnecting[] = {"Conectando", "Conectando.", "Conectando..", "Identificando"};
const char* const kReadLocked = "Imposible leer la configuracipn del sistema:\nLa misma se encuentra bloqueada";
const char* const kUnsaved = "La configuración tenía cambios no guardados.\nAntes de leer la configuración";
const char* const kLostUpload = "Se ha perdido la comunicación con el equipo mientras se estaba enviando";
const char* const kReadRefused = "Mientras se leía la configuración del equipo no se admitieron cambios";
const char* const kEngineName = "RAN-300 (HV-24.6x) V 8.20";

const Row kRows[] = {
    // ---- the engine unit
    {.name = "AbsentInterfacePlugged", .station = 0, .from = From::Absent, .event = Event::InterfacePlugged,
     .next = State::InterfaceOnly, .statuses = {"Velkoran Desconectado"}, .panel = ""},
    {.name = "InterfaceOnlyStationAnswers", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .next = State::OnLine,
     .statuses = {"Conectando", "Conectando.", "Conectando..", "Identificando", "Obteniendo Configuración ECU ",
                  "On Line"},
     .panel = kEngineName, .sent = NFH_DATALOGGER, .holds = Holds::Unit},
    {.name = "InterfaceOnlyStationAnswersOverUnsavedEdits", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .unsavedEdit = true, .next = State::OnLine,
     .statuses = {"Identificando", "Obteniendo Configuración ECU "}, .boxes = {kUnsaved}, .recoveryFiles = 1,
     .holds = Holds::Unit},
    {.name = "InterfaceOnlyLockRefusesReading", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .lockState = 2, .next = State::ReadLocked, .statuses = {"Identificando", "On Line"},
     .boxes = {kReadLocked}, .panel = kEngineName, .holds = Holds::Defaults},
    {.name = "InterfaceOnlyLockBeforeItsFirmwareReads", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .firmware = 0x789, .lockState = 2, .next = State::OnLine,
     .statuses = {"Identificando", "Obteniendo Configuración ECU "}, .holds = Holds::Unit},
    {.name = "InterfaceOnlyUnitTooOldIsNeverServed", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .firmware = 0x490, .next = State::InterfaceOnly,
     .statuses = {"Conectando", "Identificando", "Conectando", "Identificando"}},
    {.name = "ReadLockedKeyAccepted", .station = 0, .from = From::ReadLocked, .event = Event::KeyAccepted,
     .lockState = 2, .next = State::OnLine, .statuses = {"Conectando", "Obteniendo Configuración ECU "},
     .sent = NFH_ACCESS_CODE, .code = kKey, .holds = Holds::Unit},
    {.name = "DownloadCutAtItsStart", .station = 0, .from = From::InterfaceOnly, .event = Event::DownloadCutAt,
     .percent = 5, .next = State::OnLine, .holds = Holds::Unit},
    {.name = "DownloadCutHalfWayOverUnsavedEdits", .station = 0, .from = From::InterfaceOnly,
     .event = Event::DownloadCutAt, .unsavedEdit = true, .percent = 50, .next = State::OnLine,
     .boxes = {kUnsaved}, .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "EditWhileTheUnitIsRead", .station = 0, .from = From::InterfaceOnly, .event = Event::EditDuringRead,
     .percent = 40, .next = State::OnLine,
     .statuses = {"Obteniendo Configuración ECU 4", "Obteniendo Configuración ECU 100 % - no se admiten cambios"},
     .boxes = {kReadRefused}, .holds = Holds::Unit},
    {.name = "OnLinePulledDuringUpload", .station = 0, .from = From::OnLine, .event = Event::PulledDuringUpload,
     .next = State::InterfaceOnly, .statuses = {"No desconectar: Enviando Configuración ", "Error Enviando Configuración"},
     .boxes = {kLostUpload}, .panel = "", .holds = Holds::Edit},
    {.name = "OnLinePulledRightAfterOkThenPlugged", .station = 0, .from = From::OnLine,
     .event = Event::PulledRightAfterOk, .next = State::OnLine, .boxes = {kUnsaved}, .mayAlsoShow = kLostUpload,
     .panel = kEngineName, .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "OnLinePulledRightAfterOkThenPluggedLockedAgainstReading", .station = 0, .from = From::OnLine,
     .event = Event::PulledRightAfterOkPluggedReadLocked, .next = State::ReadLocked, .boxes = {kReadLocked, kUnsaved},
     .mayAlsoShow = kLostUpload, .recoveryFiles = 1, .holds = Holds::Defaults},
    {.name = "OnLinePulledDuringTheBankWriteThenPlugged", .station = 0, .from = From::OnLine,
     .event = Event::PulledDuringBankWrite, .next = State::OnLine, .boxes = {kLostUpload}, .recoveryFiles = -1,
     .holds = Holds::Unit},
    {.name = "OnLinePutBackWhatTheDownloadReadThenPulled", .station = 0, .from = From::OnLine,
     .event = Event::PutBackThenPulled, .next = State::OnLine, .boxes = {kUnsaved}, .mayAlsoShow = kLostUpload,
     .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "OnLinePluggedAgainWithNothingUnsaved", .station = 0, .from = From::OnLine,
     .event = Event::PluggedAgain, .next = State::OnLine, .statuses = {"Conectando", "Obteniendo Configuración ECU "},
     .panel = kEngineName, .holds = Holds::Unit},
    {.name = "WriteLockedEditRefusedThenKey", .station = 0, .from = From::OnLineWriteLocked,
     .event = Event::EditRefusedThenKey, .next = State::OnLine, .sent = NFH_ACCESS_CODE, .code = kKey,
     .holds = Holds::Edit},
    // What the unit took once the key opened it is confirmed, though the refusal before
    // dropped what was pending.
    {.name = "WriteLockedKeyedEditTakenThenPulledKeepsNoFile", .station = 0, .from = From::OnLineWriteLocked,
     .event = Event::KeyedEditTakenThenPulled, .next = State::OnLine, .recoveryFiles = 0, .holds = Holds::Unit},
    // ...and what it refused is kept, though its pending mark went with the refusal.
    {.name = "OnLineLockRefusedTheEditThenPulledKeepsIt", .station = 0, .from = From::OnLine,
     .event = Event::LockedRefusingTheEditThenPulled, .next = State::OnLine, .boxes = {kUnsaved},
     .mayAlsoShow = kLostUpload,
     .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "TakenIntoItsBootLoaderByTheUpgrade", .station = 0, .from = From::OnLine,
     .event = Event::UpgradeChosen, .next = State::BootLoader},
    {.name = "OnLineEntersBootLoader", .station = 0, .from = From::OnLine, .event = Event::EntersBootLoader,
     .next = State::BootLoader, .statuses = {"Target in Boot Mode"}, .panel = "N.F."},
    {.name = "BootLoaderLeft", .station = 0, .from = From::BootLoader, .event = Event::LeavesBootLoader,
     .next = State::OnLine, .statuses = {"Conectando", "Obteniendo Configuración ECU "}, .panel = kEngineName,
     .holds = Holds::Unit},
    {.name = "OnLineInterfacePulled", .station = 0, .from = From::OnLine, .event = Event::InterfacePulled,
     .next = State::Absent, .statuses = {"RAN100/150 Desconectado"}, .panel = ""},
    // The interface's version: below 16 it is not shown at all, below 1.00 it never serves
    // the engine unit.
    {.name = "InterfaceAt15IsNotShown", .station = 0, .from = From::Absent, .event = Event::InterfacePlugged,
     .interfaceVersion = 0x1000F, .next = State::Absent},
    {.name = "InterfaceAt16IsShown", .station = 0, .from = From::Absent, .event = Event::InterfacePlugged,
     .interfaceVersion = 0x10010, .next = State::InterfaceOnly, .statuses = {"Velkoran Desconectado"}},
    {.name = "InterfaceBelow100NeverServesTheUnit", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .interfaceVersion = 0x100FF, .next = State::InterfaceOnly,
     .statuses = {"Conectando", "Conectando.", "Conexion Fallida", "Conectando", "Conexion Fallida"}},
    {.name = "InterfaceAt100ServesTheUnit", .station = 0, .from = From::InterfaceOnly, .event = Event::StationAnswers,
     .interfaceVersion = 0x10100, .next = State::OnLine, .statuses = {"Conectando.", "Identificando", "On Line"},
     .holds = Holds::Unit},
    // The unit's firmware against the one offered for update.
    {.name = "EcuFirmwareBelowTheOfferedIsWarnedOf", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .offered = 0x821, .next = State::OnLine,
     .firmwareWarnings = {session::Warning::EcuFirmware}},
    {.name = "EcuFirmwareAtTheOfferedIsNot", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .offered = 0x820, .next = State::OnLine},
    {.name = "EcuFirmwareZeroIsNeverServed", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .firmwareZero = true, .offered = 0x821, .next = State::InterfaceOnly},
    // After a connection the engine-running box comes once, and every station's code is
    // sent again after it (code 0: no key remembered).
    {.name = "EngineRunningBoxAfterTheConnection", .station = 0, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .next = State::OnLine, .sent = NFH_ACCESS_CODE, .code = 0,
     .engineRunningBoxes = 1},
    {.name = "NoEngineRunningBoxWithoutAConnection", .station = 0, .from = From::Absent,
     .event = Event::InterfacePlugged, .next = State::InterfaceOnly, .engineRunningBoxes = 0},
    // What was saved and what the unit took needs no recovery file (the other station,
    // absent, never confirms what Save As writes into its part).
    {.name = "SavedThenPulledKeepsNoFile", .station = 0, .from = From::OnLine, .event = Event::SavedThenPulled,
     .next = State::OnLine, .statuses = {"Conectando", "Obteniendo Configuración ECU "}, .recoveryFiles = 0,
     .holds = Holds::Unit},
    // A saved cell the unit never took is kept: the file matches it, the unit does not.
    {.name = "MapCellSavedPulledDuringItsUploadIsKept", .station = 0, .from = From::OnLine,
     .event = Event::MapCellSavedPulledDuringUpload, .next = State::OnLine, .boxes = {kLostUpload, kUnsaved},
     .recoveryFiles = 1},
    // ---- the throttle module
    {.name = "EtcInterfaceOnlyStationAnswers", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .next = State::OnLine,
     .statuses = {"Conectando a ETC", "Identificando ETC", "Obteniendo Configuración ETC "},
     .panel = "RAN-180 (ETC) V 1.25", .holds = Holds::Unit},
    {.name = "EtcLockRefusesReading", .station = 2, .from = From::InterfaceOnly, .event = Event::StationAnswers,
     .firmware = 0x121, .lockState = 3, .next = State::ReadLocked, .statuses = {"Identificando ETC"},
     .boxes = {"Imposible leer la configuracipn del ETC RAN-180:\nLa misma se encuentra bloqueada"},
     .panel = "RAN-180 (ETC) V 1.21", .holds = Holds::Defaults},
    {.name = "EtcLockBeforeItsFirmwareReads", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .firmware = 0x120, .lockState = 3, .next = State::OnLine,
     .statuses = {"Obteniendo Configuración ETC "}, .panel = "RAN-180 (ETC) V 1.20", .holds = Holds::Unit},
    {.name = "EtcOnLineInterfacePulled", .station = 2, .from = From::OnLine, .event = Event::InterfacePulled,
     .next = State::Absent, .statuses = {"RAN100/150 Desconectado"}, .panel = ""},
    {.name = "EtcInterfaceOnlyStationAnswersOverUnsavedEdits", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .unsavedEdit = true, .next = State::OnLine,
     .statuses = {"Identificando ETC", "Obteniendo Configuración ETC "}, .boxes = {kUnsaved}, .recoveryFiles = 1,
     .holds = Holds::Unit},
    {.name = "EtcDownloadCutHalfWayOverUnsavedEdits", .station = 2, .from = From::InterfaceOnly,
     .event = Event::DownloadCutAt, .unsavedEdit = true, .percent = 50, .next = State::OnLine, .boxes = {kUnsaved},
     .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "EtcPulledRightAfterOkThenPlugged", .station = 2, .from = From::OnLine,
     .event = Event::PulledRightAfterOk, .next = State::OnLine, .boxes = {kUnsaved}, .mayAlsoShow = kLostUpload,
     .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "EtcPluggedAgainWithNothingUnsaved", .station = 2, .from = From::OnLine, .event = Event::PluggedAgain,
     .next = State::OnLine, .statuses = {"Conectando a ETC", "Obteniendo Configuración ETC "},
     .panel = "RAN-180 (ETC) V 1.25", .holds = Holds::Unit},
    {.name = "EtcTakenIntoItsBootLoaderByTheUpgrade", .station = 2, .from = From::OnLine,
     .event = Event::UpgradeChosen, .next = State::BootLoader},
    {.name = "EtcEntersBootLoader", .station = 2, .from = From::OnLine, .event = Event::EntersBootLoader,
     .next = State::BootLoader, .statuses = {"Actualizar ETC"}, .panel = "N.F."},
    {.name = "EtcBootLoaderLeft", .station = 2, .from = From::BootLoader, .event = Event::LeavesBootLoader,
     .next = State::OnLine, .statuses = {"Conectando a ETC", "Obteniendo Configuración ETC "},
     .panel = "RAN-180 (ETC) V 1.25", .holds = Holds::Unit},
    {.name = "EtcFirmwareBelowTheOfferedIsWarnedOf", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .offered = 0x126, .next = State::OnLine,
     .firmwareWarnings = {session::Warning::EtcFirmware}},
    {.name = "EtcFirmwareAtTheOfferedIsNot", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .offered = 0x125, .next = State::OnLine},
    {.name = "EtcFirmwareZeroIsNotWarnedOf", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .firmwareZero = true, .offered = 0x126, .next = State::OnLine},
    {.name = "EtcEngineRunningBoxAfterTheConnection", .station = 2, .from = From::InterfaceOnly,
     .event = Event::StationAnswers, .next = State::OnLine, .engineRunningBoxes = 1},
    {.name = "EtcSavedThenPulledKeepsNoFile", .station = 2, .from = From::OnLine, .event = Event::SavedThenPulled,
     .next = State::OnLine, .statuses = {"Conectando a ETC", "Obteniendo Configuración ETC "}, .recoveryFiles = 0,
     .holds = Holds::Unit},
    {.name = "EtcReadLockedKeyAccepted", .station = 2, .from = From::ReadLocked, .event = Event::KeyAccepted,
     .lockState = 3, .next = State::OnLine, .statuses = {"Conectando a ETC", "Obteniendo Configuración ETC "},
     .sent = NFH_ACCESS_CODE, .code = kKey, .holds = Holds::Unit},
    {.name = "EtcDownloadCutAtItsStart", .station = 2, .from = From::InterfaceOnly, .event = Event::DownloadCutAt,
     .percent = 5, .next = State::OnLine, .holds = Holds::Unit},
    {.name = "EtcEditWhileTheUnitIsRead", .station = 2, .from = From::InterfaceOnly, .event = Event::EditDuringRead,
     .percent = 50, .next = State::OnLine,
     .statuses = {"Obteniendo Configuración ETC 0 %"},
     .boxes = {kReadRefused}, .holds = Holds::Unit},
    {.name = "EtcOnLinePulledDuringUpload", .station = 2, .from = From::OnLine, .event = Event::PulledDuringUpload,
     .next = State::InterfaceOnly, .statuses = {"No desconectar: Enviando Configuración ", "Error Enviando Configuración"},
     .boxes = {kLostUpload}, .panel = "", .holds = Holds::Edit},
    {.name = "EtcPulledRightAfterOkThenPluggedLockedAgainstReading", .station = 2, .from = From::OnLine,
     .event = Event::PulledRightAfterOkPluggedReadLocked, .next = State::ReadLocked,
     .boxes = {"Imposible leer la configuracipn del ETC RAN-180:\nLa misma se encuentra bloqueada", kUnsaved},
     .mayAlsoShow = kLostUpload, .recoveryFiles = 1, .holds = Holds::Defaults},
    {.name = "EtcPulledDuringTheBankWriteThenPlugged", .station = 2, .from = From::OnLine,
     .event = Event::PulledDuringBankWrite, .next = State::OnLine, .boxes = {kLostUpload}, .recoveryFiles = -1,
     .holds = Holds::Unit},
    {.name = "EtcOnLineLockRefusedTheEditThenPulledKeepsIt", .station = 2, .from = From::OnLine,
     .event = Event::LockedRefusingTheEditThenPulled, .next = State::OnLine, .boxes = {kUnsaved},
     .mayAlsoShow = kLostUpload, .recoveryFiles = 1, .holds = Holds::Unit},
    {.name = "EtcPutBackWhatTheDownloadReadThenPulled", .station = 2, .from = From::OnLine,
     .event = Event::PutBackThenPulled, .next = State::OnLine, .boxes = {kUnsaved}, .mayAlsoShow = kLostUpload,
     .recoveryFiles = 1, .holds = Holds::Unit},
};

class Transitions : public SessionTest, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        stopWatching();
        SessionTest::TearDown();
    }

    // Runs `step` on every millisecond of the loop, the waits inside a tick included.
    void watch(std::function<void()> step)
    {
        stopWatching();
        watcher_ = loop.startTimer(1, std::move(step));
    }
    void stopWatching()
    {
        if (watcher_)
            loop.stopTimer(watcher_);
        watcher_ = 0;
    }

    bool downloaded(int station) const { return station == 0 ? stationImageValid0 : stationImageValid2; }
    bool settled() const
    {
        return connection->UploadTextHold() == 0 && connection->SavingTextCount() == 0 &&
               connection->WarningCountdown() == 0 && !connection->EngineRunningWarningDue();
    }
    bool downloadAt(int station, int percent) const
    {
        return state(station) == State::Downloading && view->progressColour == session::kYellow &&
               view->progress >= percent;
    }
    State state(int station) const
    {
        return station == 0 ? connection->Ecu().state() : connection->Etc().state();
    }

    // The edited word of the station: its value in the image and on the unit.
    int16_t& imageWord(int station) const { return station == 0 ? imageVcnf[6] : imageEcnf[4]; }
    int16_t unitWord(int station) const
    {
        return station == 0 ? sim->configuration1(0)[6] : sim->configuration1(2)[4];
    }
    int16_t defaultWord(int station) const { return station == 0 ? defaultVcnf[6] : defaultEcnf[4]; }
    void edit(int station, int16_t value)
    {
        if (station == 0)
            cfg->SetVcnf(6, value);
        else
            cfg->SetEcnf(4, value);
    }

    void reach(const Row& r)
    {
        const int st = r.station;
        sim->unplugStation(2 - st);  // the other station stays out of the way
        if (r.firmware || r.firmwareZero)
            sim->setFirmwareVersion(st, r.firmware);
        if (r.interfaceVersion)
            sim->setInterfaceVersion(r.interfaceVersion);
        (st == 0 ? ecuOffered : etcOffered) = r.offered;
        if (r.from == From::OnLineWriteLocked) {
            storeSettingsKey(*sim, kKey);
            sim->lock(st, kKey, 0);
        } else if (r.lockState != kNoLock) {
            sim->lock(st, kKey, r.lockState);
        }
        // What the unit holds differs from the defaults and from what the user types.
        sim::Bank1 bank = sim->configuration1(st);
        bank[st == 0 ? 6 : 4] = int16_t(defaultWord(st) + 20);
        sim->setConfiguration1(st, bank);
        switch (r.from) {
        case From::Absent:
            sim->unplugInterface();
            sim->unplugStation(st);
            start();
            ASSERT_TRUE(reaches(st, State::Absent));
            break;
        case From::InterfaceOnly:
            sim->unplugStation(st);
            start();
            ASSERT_TRUE(reaches(st, State::InterfaceOnly));
            break;
        case From::ReadLocked:
            start();
            ASSERT_TRUE(reaches(st, State::ReadLocked));
            break;
        case From::OnLineWriteLocked:
            // (Its download may be refused the repairs it brings: no flag says it was read.)
            start();
            ASSERT_TRUE(reaches(st, State::OnLine));
            break;
        case From::OnLine:
            start();
            ASSERT_TRUE(runUntil([&] { return state(st) == State::OnLine && !handshaking() && downloaded(st); }, 30000))
                << session::stateName(state(st)) << " " << handshaking() << " " << downloaded(st);
            break;
        case From::BootLoader:
            start();
            ASSERT_TRUE(reaches(st, State::OnLine));
            sim->setStrayBootAnswers(st, 1 << 30);
            ASSERT_TRUE(reaches(st, State::BootLoader));
            break;
        }
        // The texts that follow a connection have been shown.
        ASSERT_TRUE(runUntil([&] { return settled(); }, 10000));
        run(200);
        // A refused write of the download asks for the key on the next slow tick.
        if (r.from == From::OnLineWriteLocked)
            run(1500);
        if (r.unsavedEdit) {
            typed_ = int16_t(imageWord(st) + 3);
            edit(st, typed_);
        }
        view->statuses.clear();
        view->boxes.clear();
        view->raised.clear();
        view->prompts.clear();
        view->engineRunningBoxes = 0;
        sim->clearCommands(st);
    }

    void happen(const Row& r)
    {
        const int st = r.station;
        switch (r.event) {
        case Event::InterfacePlugged:
            sim->plugInterface();
            break;
        case Event::StationAnswers:
            sim->plugStation(st);
            break;
        case Event::KeyAccepted:
            connection->SendAccessCode(st, kKey);
            break;
        case Event::DownloadCutAt: {
            bool pulled = false;
            watch([&] {
                if (!pulled && downloadAt(st, r.percent)) {
                    pulled = true;
                    sim->unplugStation(st);
                }
            });
            sim->plugStation(st);
            ASSERT_TRUE(runUntil([&] { return pulled && linkState(st) < 2 && !handshaking(); }));
            stopWatching();
            run(300);
            EXPECT_EQ(state(st), State::InterfaceOnly);
            EXPECT_FALSE(isImageModified()) << "what a download read is no change of the user's";
            sim->plugStation(st);
            break;
        }
        case Event::EditDuringRead: {
            bool edited = false;
            int16_t imageRightAfter = 0;
            watch([&] {
                if (!edited && downloadAt(st, r.percent)) {
                    edited = true;
                    edit(st, int16_t(imageWord(st) + 9));
                    imageRightAfter = imageWord(st);
                }
            });
            sim->plugStation(st);
            ASSERT_TRUE(reaches(st, r.next));
            stopWatching();
            ASSERT_TRUE(edited);
            EXPECT_EQ(imageRightAfter, unitWord(st)) << "the edit reached the image during the read";
            break;
        }
        case Event::PulledDuringUpload: {
            bool pulled = false;
            watch([&] {
                if (!pulled && !view->statuses.empty() && view->statuses.back().rfind("No desconectar", 0) == 0) {
                    pulled = true;
                    sim->unplugStation(st);
                }
            });
            // (The engine unit's maps make its upload long enough to be caught.)
            for (int slot : {0, 3, 6})
                for (int cell = 0; st == 0 && cell < 16; ++cell)
                    cfg->SetMapCell(slot, cell, cell, uint8_t(imageMaps[slot][cell * 17] + 1));
            typed_ = int16_t(imageWord(st) + 5);
            edit(st, typed_);
            ASSERT_TRUE(runUntil([&] { return view->saw("Error Enviando Configuración"); }, 10000));
            stopWatching();
            break;
        }
        case Event::PulledRightAfterOk:
        case Event::PulledRightAfterOkPluggedReadLocked:
        case Event::PutBackThenPulled:
            if (r.event == Event::PutBackThenPulled) {
                // The unit takes another value, sent and read back...
                const int16_t read = imageWord(st);
                edit(st, int16_t(read + 7));
                ASSERT_TRUE(runUntil([&] { return unitWord(st) == read + 7 && !pending(st) && settled(); }, 10000));
                run(300);
                // ...and the user puts back what the download read, which is what was saved.
                typed_ = read;
            } else {
                typed_ = int16_t(imageWord(st) + 7);
            }
            edit(st, typed_);
            ASSERT_TRUE(unplugStation(st));
            run(500);
            if (r.event == Event::PulledRightAfterOkPluggedReadLocked)
                sim->lock(st, kKey, 2);
            sim->plugStation(st);
            break;
        case Event::PulledDuringBankWrite: {
            typed_ = int16_t(imageWord(st) + 7);
            bool pulled = false;
            watch([&] {
                const bool sending = st == 0 ? countdownVcnf == 0 && pendingVcnf[6] != 0
                                             : countdownEcnf == 0 && pendingEcnf[4] != 0;
                if (!pulled && sending) {
                    pulled = true;
                    sim->unplugStation(st);
                }
            });
            edit(st, typed_);
            ASSERT_TRUE(runUntil([&] { return pulled && linkState(st) < 2 && !handshaking(); }, 10000));
            stopWatching();
            run(500);
            sim->plugStation(st);
            break;
        }
        case Event::PluggedAgain:
            ASSERT_TRUE(unplugStation(st));
            run(500);
            sim->plugStation(st);
            break;
        case Event::EditRefusedThenKey:
        case Event::KeyedEditTakenThenPulled: {
            ASSERT_TRUE(cfg->HasSettingsKey());
            view->keyAnswers.push_back({true, true, kKey});
            edit(st, int16_t(imageWord(st) + 5));
            // The one-second tick asks once the unit reports that it refuses writes.
            ASSERT_TRUE(runUntil([&] { return (connection->EcuStatusWord(1) & 1) || !view->prompts.empty(); }, 5000));
            EXPECT_NE(unitWord(st), imageWord(st) + 5) << "the locked unit took the edit";
            ASSERT_TRUE(runUntil([&] { return !view->prompts.empty(); }, 5000));
            EXPECT_EQ(view->prompts.size(), 1u);
            EXPECT_EQ(connection->RememberedEcuKey(), kKey);
            ASSERT_TRUE(runUntil([&] { return !sim->locked(st) && (connection->EcuStatusWord(1) & 1) == 0; }, 5000));
            EXPECT_EQ(view->prompts.size(), 1u) << "asked once";
            // Typed again, it goes through.
            typed_ = int16_t(unitWord(st) + 5);
            edit(st, typed_);
            ASSERT_TRUE(runUntil([&] { return unitWord(st) == imageWord(st) && !ecuPending(); }, 8000));
            if (r.event == Event::KeyedEditTakenThenPulled) {
                ASSERT_TRUE(runUntil([&] { return settled(); }, 10000));
                run(2000);
                ASSERT_TRUE(unplugStation(st));
                run(500);
                sim->plugStation(st);
            }
            break;
        }
        case Event::LockedRefusingTheEditThenPulled:
            typed_ = int16_t(imageWord(st) + 7);
            edit(st, typed_);
            // Ticks see it pending before its countdown runs out.
            run(150);
            sim->lock(st, kKey, 0);
            ASSERT_TRUE(runUntil([&] { return !downloaded(st); }, 5000)) << "the refusal drops the edit";
            EXPECT_NE(unitWord(st), typed_);
            run(300);
            ASSERT_TRUE(unplugStation(st));
            run(500);
            sim->plugStation(st);
            break;
        case Event::EntersBootLoader:
            sim->setStrayBootAnswers(st, 1 << 30);
            break;
        case Event::UpgradeChosen:
            connection->EnterBootLoader(st);
            break;
        case Event::LeavesBootLoader:
            sim->setStrayBootAnswers(st, 0);
            break;
        case Event::InterfacePulled:
            edit(st, int16_t(imageWord(st) + 1));
            sim->unplugInterface();
            break;
        case Event::SavedThenPulled:
            typed_ = int16_t(imageWord(st) + 7);
            edit(st, typed_);
            ASSERT_TRUE(runUntil([&] { return unitWord(st) == typed_ && !pending(st) && settled(); }, 10000));
            ASSERT_TRUE(cfg->SaveSettingsFileAs((folder + "/saved.vkran").c_str()));
            EXPECT_FALSE(isImageModified());
            // What Save As wrote into the station's part goes out too.
            ASSERT_TRUE(runUntil([&] { return !pending(st) && settled(); }, 10000));
            run(2000);
            ASSERT_TRUE(unplugStation(st));
            run(500);
            sim->plugStation(st);
            break;
        case Event::MapCellSavedPulledDuringUpload: {
            bool pulled = false;
            watch([&] {
                if (!pulled && pendingMaps[3][5] != 0 && !view->statuses.empty() &&
                    view->statuses.back().rfind("No desconectar", 0) == 0) {
                    pulled = true;
                    sim->unplugStation(st);
                }
            });
            mapCell_ = uint8_t(imageMaps[3][5] + 1);
            cfg->SetMapCell(3, 0, 5, mapCell_);
            ASSERT_TRUE(cfg->SaveSettingsFileAs((folder + "/saved.vkran").c_str()));
            ASSERT_TRUE(runUntil([&] { return pulled && linkState(st) < 2 && !handshaking(); }, 10000));
            stopWatching();
            EXPECT_NE(sim->map(st, 3)[5], mapCell_) << "the unit took the cell before the cable went";
            run(500);
            sim->plugStation(st);
            break;
        }
        }
    }

    platform::MainLoop::TimerId watcher_ = 0;
    int16_t typed_ = 0;  // the unsaved edit
    int mapCell_ = -1;   // the typed cell of map slot 3, row 0 column 5
    bool pending(int station) const { return station == 0 ? ecuPending() : etcPending(); }
};

TEST_P(Transitions, LeadToTheStateTheViewAndTheUnitShow)
{
    const Row& r = GetParam();
    const int st = r.station;
    reach(r);
    if (HasFatalFailure())
        return;
    happen(r);
    if (HasFatalFailure())
        return;
    if (r.next == State::InterfaceOnly && r.from == From::InterfaceOnly && r.event == Event::StationAnswers) {
        // Tried over and over, never served.
        run(6000);
    }
    if (r.event == Event::InterfacePlugged && r.next == State::Absent) {
        // The link has the interface open; the session keeps it out of sight.
        ASSERT_TRUE(runUntil([&] { return comm->GetLinkState(st) == 1; }, 10000));
        run(1000);
    }
    ASSERT_TRUE(reaches(st, r.next)) << "at " << session::stateName(state(st));
    ASSERT_TRUE(runUntil([&] { return settled(); }, 10000));
    run(200);
    EXPECT_FALSE(handshaking());
    EXPECT_FALSE(view->formsHandshaking) << "the forms' copy follows";

    // Told, in this order.
    auto at = view->statuses.begin();
    for (const std::string& text : r.statuses) {
        at = std::find_if(at, view->statuses.end(), [&](const std::string& s) { return s.rfind(text, 0) == 0; });
        EXPECT_NE(at, view->statuses.end()) << "never shown (in order): " << text;
        if (at == view->statuses.end())
            break;
        ++at;
    }
    std::string shown;
    for (const auto& b : view->boxes)
        shown += b.text.substr(0, 50) + " | ";
    if (r.mayAlsoShow && !view->boxes.empty() && view->boxes.front().text.rfind(r.mayAlsoShow, 0) == 0)
        view->boxes.erase(view->boxes.begin());
    std::vector<std::string> boxes = r.boxes;
    if (r.recoveryFiles < 0 && !view->recoveryFiles.empty())
        boxes.push_back(kUnsaved);
    ASSERT_EQ(view->boxes.size(), boxes.size()) << shown;
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(view->boxes[i].text.rfind(boxes[i], 0), 0u) << view->boxes[i].text;
    if (r.panel) {
        EXPECT_EQ(view->panels[st == 0 ? int(session::Panel::Engine) : int(session::Panel::Throttle)], r.panel);
    }

    // Sent.
    if (r.sent) {
        const std::vector<StationCommand> sent = sim->commands(st);
        auto carries = [&](const StationCommand& c) { return c[0] == r.sent; };
        const auto last = std::find_if(sent.rbegin(), sent.rend(), carries);
        ASSERT_NE(last, sent.rend()) << "nothing with code " << int(r.sent) << " reached the unit";
        if (r.code >= 0) {
            // (The codes sent again after the engine-running box may follow it.)
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const StationCommand& c) {
                return carries(c) && c[1] == (r.code >> 8) && c[2] == (r.code & 0xFF);
            })) << "no code " << r.code << " reached the unit";
        } else {
            EXPECT_EQ((*std::find_if(sent.begin(), sent.end(), carries))[1], 0) << "the datalogger is switched off";
        }
    }

    // Kept.
    const bool unitTookIt = typed_ && unitWord(st) == typed_;
    EXPECT_EQ(int(view->recoveryFiles.size()), r.recoveryFiles >= 0 ? r.recoveryFiles : unitTookIt ? 0 : 1);
    if (typed_ && !view->recoveryFiles.empty()) {
        // It holds the user's edit, and the user was told where it is.
        DeviceSettingsContents kept;
        ASSERT_EQ(readDeviceSettingsContents(view->recoveryFiles.front(), kept), kSettingsOk);
        EXPECT_EQ(st == 0 ? kept.vcnf[6] : kept.ecnf[4], typed_) << "the recovery file lacks the user's edit";
        EXPECT_TRUE(std::any_of(view->boxes.begin(), view->boxes.end(), [&](const RecordingView::Box& b) {
            return b.text.find(view->recoveryFiles.front()) != std::string::npos;
        }));
    }
    if (mapCell_ >= 0) {
        ASSERT_FALSE(view->recoveryFiles.empty());
        DeviceSettingsContents kept;
        ASSERT_EQ(readDeviceSettingsContents(view->recoveryFiles.front(), kept), kSettingsOk);
        EXPECT_EQ(kept.maps[3][5], mapCell_) << "the recovery file lacks the typed cell";
    }
    std::vector<session::Warning> firmwareWarnings;
    for (session::Warning w : view->raised)
        if (w != session::Warning::Review)
            firmwareWarnings.push_back(w);
    EXPECT_EQ(firmwareWarnings, r.firmwareWarnings);
    if (r.engineRunningBoxes >= 0) {
        EXPECT_EQ(view->engineRunningBoxes, r.engineRunningBoxes);
    }
    switch (r.holds) {
    case Holds::Unchecked: break;
    case Holds::Unit: EXPECT_EQ(imageWord(st), unitWord(st)); break;
    case Holds::Defaults: EXPECT_EQ(imageWord(st), defaultWord(st)); break;
    case Holds::Edit: EXPECT_EQ(imageWord(st), typed_) << "what was typed"; break;
    }
    EXPECT_EQ(st == 0 ? ecuPending() : etcPending(), r.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Transitions, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The upload display's test of a pulled cable: a station shown on line that has another
// state now; the shown states then take the handled ones, and only then.
TEST(UploadDisplay, AStationShownOnLineThatLeftItWentOffline)
{
    const int handledA[4] = {1, 0, 2, 0};
    int shownA[4] = {2, 0, 0, 0};
    EXPECT_TRUE(session::stationWentOffline(handledA, shownA));
    EXPECT_TRUE(std::equal(handledA, handledA + 4, shownA));
    const int handledB[4] = {2, 0, 0, 0};
    int shownB[4] = {1, 0, 0, 0};
    EXPECT_FALSE(session::stationWentOffline(handledB, shownB));
    const int keptB[4] = {1, 0, 0, 0};
    EXPECT_TRUE(std::equal(keptB, keptB + 4, shownB));
}

} // namespace
