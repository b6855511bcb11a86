// The connection machines of the engine unit (station 0) and the throttle module
// (station 2), the upload display that runs before them on every Timer1 tick, and the
// access codes that open a locked device for writing.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QStandardPaths>

#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Image.h"
#include "config/Outputchannels.h"
#include "config/Settings.h"
#include "config/Sync.h"
#include "forms/common/Resources.h"
#include "forms/common/Uconfigkeyinput.h"
#include "link/Firmwarefiles.h"
#include "link/Stationcommands.h"
#include "link/Uqxcomm.h"
#include "shell/Umain.h"

namespace {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kYellow = 0x00FFFF;

constexpr int kLockedState = 2;
constexpr int kEcuLockFirmware = 0x790;
constexpr int kEtcLockFirmware = 0x121;
constexpr int kEcuMinimumFirmware = 0x500;
constexpr int kInterfaceMinimum = 16;
constexpr int kInterfaceServesEcu = 0x100;
constexpr int kMaxKey = 65535;

const char* const kKeyPromptEcu = "Ingrese la clave de 4 dígitos numéricos para poder configurar este equipo";
const char* const kKeyPromptEtc =
    "Ingrese la clave de 4 dígitos numéricos para poder configurar el RAN-180 (ETC)";

QString versionText(int version)
{
    return QString::asprintf("%x.%2.2x", unsigned((version >> 8) & 0xFF), unsigned(version & 0xFF));
}

QString platformName(int platform, bool second)
{
    const firmware::PlatformRecord r = firmware::platformTable().record(platform);
    return QString::fromStdString(second ? r.displayName2 : r.displayName1);
}

int lockState(int16_t word) { return word & 0x0F; }

// Lets the main loop run while a sequence waits for the device.
void waitPumping(int ms)
{
    platform::mainLoop().waitWhilePumping([] { return false; }, ms);
}

// Handshaking is 1 for the whole sequence and 0 on every way out of it.
class HandshakeScope {
public:
    explicit HandshakeScope(uint8_t& flag) : flag_(flag) { flag_ = 1; }
    ~HandshakeScope() { flag_ = 0; }

private:
    uint8_t& flag_;
};

// A typed key is a number the device can take: 16 bits at most.
bool validKey(const KeyEntry& e) { return e.accepted && e.numeric && e.key >= 0 && e.key <= kMaxKey; }

} // namespace

namespace {

const char* const kReadRefusedStatus = " - no se admiten cambios durante la lectura";
const char* const kReadRefusedText =
    "Mientras se leía la configuración del equipo no se admitieron cambios: los cambios hechos en ese momento no "
    "se aplicaron.\nLos controles muestran los valores leídos del equipo.";

void showDownloadProgress(const QString& text, int percent)
{
    if (!FMain)
        return;
    FMain->ShowProgress(kYellow, percent);
    FMain->StatusComm->SetCaption(text + QString::number(percent) + " %" + (readRefused() ? kReadRefusedStatus : ""));
}

} // namespace

void showEcuDownloadProgress(int percent) { showDownloadProgress("Obteniendo Configuración ECU ", percent); }

void showEtcDownloadProgress(int percent) { showDownloadProgress("Obteniendo Configuración ETC ", percent); }

// ---- progress bar

ui::TiThermometer* TFMain::ProgressBar()
{
    if (!progressBar_)
        progressBar_ = findChild<ui::TiThermometer*>("SGPROGRESS");
    return progressBar_;
}

void TFMain::ShowProgress(uint32_t color, int position)
{
    ui::TiThermometer* bar = ProgressBar();
    if (!bar)
        return;
    bar->Show();
    bar->SetIndicatorColor(color);
    bar->SetPosition(position);
}

void TFMain::HideProgress()
{
    if (ui::TiThermometer* bar = ProgressBar())
        bar->Hide();
}

// ---- recovery of unsaved changes

QString TFMain::SaveRecoveryFile()
{
    // The file holds the whole image, the settings key among it: only the user reads it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString path = QDir(folder).filePath("Recuperacion-" + stamp + ".vkran");
    int fd = -1;
    for (int n = 2; n < 1000; ++n) {
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
        path = QDir(folder).filePath(QString("Recuperacion-%1-%2.vkran").arg(stamp).arg(n));
    }
    if (fd < 0)
        return QString();
    // Only the text: the image keeps its name, its file name and its unsaved state.
    const std::string text = settingsFileText(QFileInfo(path).fileName().toStdString(), true, true);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const bool ok = written == text.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

namespace {

// The parts of the image that a settings file holds, as they are now or as last saved
// (the same layout, so the two compare byte by byte): the engine unit's, then the throttle
// module's.
struct ImagePart {
    const void* bytes;
    size_t size;
};
std::array<ImagePart, 3> imageParts(int station, bool saved = false)
{
    if (station == 0)
        return {{{saved ? savedVcnf : imageVcnf, sizeof imageVcnf},
                 {saved ? savedVcnf2 : imageVcnf2, sizeof imageVcnf2},
                 {saved ? savedMaps : imageMaps, sizeof imageMaps}}};
    return {{{saved ? savedEcnf : imageEcnf, sizeof imageEcnf},
             {saved ? savedEcnf2 : imageEcnf2, sizeof imageEcnf2},
             {saved ? savedEtcMap : imageEtcMap, sizeof imageEtcMap}}};
}

std::string imageBytes(bool saved = false)
{
    std::string out;
    for (int station : {0, 2})
        for (const ImagePart& part : imageParts(station, saved))
            out.append(static_cast<const char*>(part.bytes), part.size);
    return out;
}

constexpr size_t kEnginePartBytes = sizeof imageVcnf + sizeof imageVcnf2 + sizeof imageMaps;
constexpr size_t kImageBytes = kEnginePartBytes + sizeof imageEcnf + sizeof imageEcnf2 + sizeof imageEtcMap;

bool anyPending(const int32_t* p, size_t n) { return std::any_of(p, p + n, [](int32_t v) { return v != 0; }); }

bool stationPending(int station)
{
    if (station == 0)
        return anyPending(pendingVcnf, kBank1Words) || anyPending(pendingVcnf2, kBank2Words) ||
               anyPending(&pendingMaps[0][0], size_t(kEngineMapCount) * kMapCells);
    return anyPending(pendingEcnf, kBank1Words) || anyPending(pendingEcnf2, kBank2Words) ||
           anyPending(pendingEtcMap, kMapCells);
}

// The station's parts of the image are what the unit holds: read by a complete download,
// or every change sent and read back.
void keepAsConfirmed(TFMain& w, int station)
{
    // Called on every on-line tick: the station's parts are copied in place.
    std::string& confirmed = w.ImageAsConfirmed;
    if (confirmed.size() != kImageBytes) {
        confirmed = imageBytes();
        return;
    }
    char* to = confirmed.data() + (station == 0 ? 0 : kEnginePartBytes);
    for (const ImagePart& part : imageParts(station)) {
        std::memcpy(to, part.bytes, part.size);
        to += part.size;
    }
}

// Values a download would lose that no recovery file holds yet: unsaved ones, and ones
// the unit never confirmed (an edit whose sending the link cut off may equal the saved
// value, when the unit took another since).
bool valuesAtRisk(const TFMain& w)
{
    const std::string now = imageBytes();
    const std::string saved = imageBytes(true);
    const std::string& confirmed = w.ImageAsConfirmed.size() == now.size() ? w.ImageAsConfirmed : now;
    const std::string& kept = w.ImageInRecoveryFile;
    for (size_t i = 0; i < now.size(); ++i)
        if ((now[i] != saved[i] || now[i] != confirmed[i]) && (kept.size() != now.size() || now[i] != kept[i]))
            return true;
    return false;
}

// The image is about to be replaced by a unit's: values it would lose go to a recovery
// file first, once for each set of them.
void keepUnsavedChanges(TFMain& w)
{
    if (!valuesAtRisk(w))
        return;
    const QString path = w.SaveRecoveryFile();
    if (!path.isEmpty())
        w.ImageInRecoveryFile = imageBytes();
    const QString text =
        path.isEmpty()
            ? QStringLiteral("La configuración tenía cambios no guardados y no se pudieron guardar en un archivo "
                             "de recuperación.\nSe leerá la configuración del equipo.")
            : QStringLiteral("La configuración tenía cambios no guardados.\nAntes de leer la configuración del "
                             "equipo se guardaron en el archivo:\n\n") +
                  QDir::toNativeSeparators(path);
    w.Message.MessageDlg2(text, w.TitleText, ui::mtWarning, ui::mbOK);
}

bool downloadStation(TFMain& w, int station, const std::function<void(int)>& progress)
{
    keepUnsavedChanges(w);
    (void)takeReadRefused();
    const bool done = GetCompleteSystemConfigurationFromTarget(*w.Config, w.Comm, station, progress);
    // Only a complete download makes the image the unit's; after a failed one the edits
    // the unit never confirmed are still the user's.
    if (done) {
        keepAsConfirmed(w, station);
        w.ImageInRecoveryFile.clear();
    }
    if (takeReadRefused())
        w.Message.MessageDlg2(kReadRefusedText, w.TitleText, ui::mtWarning, ui::mbOK);
    return done;
}

// A unit that cannot be read gives the image its defaults instead; they are nobody's
// edit, so nothing of them needs keeping later.
void takeDefaults(TFMain& w, int station, const std::function<void()>& restore)
{
    keepUnsavedChanges(w);
    restore();
    keepAsConfirmed(w, station);
}

// Called on a station's on-line tick once its changes of this tick went out.
void noteConfirmedImage(TFMain& w, int station)
{
    const bool valid = station == 0 ? stationImageValid0 : stationImageValid2;
    if (valid && !stationPending(station))
        keepAsConfirmed(w, station);
}

} // namespace

// ---- engine unit

void TFMain::PollEcuConnection()
{
    const int state = LinkState(0);
    if (state == 1) {
        const int version = Comm->GetQxConnectVersion();
        const int usb = Comm->GetPlatformNumber();
        EcuStatusWords[0] = EcuStatusWords[1] = 0;
        EcuLockWord = 0;
        if (usb == 0 || version < kInterfaceMinimum)
            return;
        ClearDashboard();
        EnableEcuMenus();
        if (StationLinkState[0] != 1) {
            const QString text = platformName(usb, false) + " V-" + versionText(version);
            if (isKnownModelCode(usb)) {
                StatusComm->SetCaption("En Comunicación");
                SP_Connect->SetCaption(QString());
                SP_Master->SetCaption(text);
            } else {
                StatusComm->SetCaption("Velkoran Desconectado");
                SP_Connect->SetCaption(text);
                SP_Master->SetCaption(QString());
                if (version < panelOfferedVersion)
                    WarnInterfaceFirmware = 1;
            }
            Comm->SetTime(uint32_t(std::time(nullptr)));
            invalidateStationImage(0);
        }
        StationLinkState[0] = 1;
        StationInfo[0].Platform = StationInfo[0].FirmwareVersion = 0;
        EcuUnlocked = 0;
        allowEcuEdits();
        return;
    }
    if (state == 2) {
        if (StationLinkState[0] != 2 || EcuUnlocked) {
            if (!EcuConnectionSequence())
                return;
        }
        EcuOnLineTick();
        return;
    }
    if (state == 3) {
        if (StationLinkState[0] != 3) {
            invalidateStationImage(0);
            allowEcuEdits();
            StatusComm->SetCaption(loadResourceText(4387));
            SP_Connect->SetCaption("RAN100/150 V-" + versionText(Comm->GetQxConnectVersion()));
            SP_Master->SetCaption("N.F.");
            ClearDashboard();
            EnableEcuMenus();
        }
        StationLinkState[0] = 3;
        EcuStatusWords[0] = EcuStatusWords[1] = 0;
        EcuLockWord = 0;
        EcuUnlocked = 0;
        return;
    }
    if (StationLinkState[0] != 0)
        invalidateStationImage(0);
    allowEcuEdits();
    StatusComm->SetCaption(DisconnectedCaption());
    SP_Connect->SetCaption(QString());
    SP_Master->SetCaption(QString());
    ClearDashboard();
    EnableEcuMenus();
    StationLinkState[0] = 0;
    StationInfo[0].Platform = StationInfo[0].FirmwareVersion = 0;
    EcuStatusWords[0] = EcuStatusWords[1] = 0;
    EcuLockWord = 0;
    EcuUnlocked = 0;
}

bool TFMain::EcuConnectionSequence()
{
    Comm->SetTime(uint32_t(std::time(nullptr)));
    int version = Comm->GetQxConnectVersion();
    const int usb = Comm->GetPlatformNumber();
    Timer3.SetEnabled(false);
    if (usb == 0 || version < kInterfaceMinimum)
        return false;

    StatusComm->SetCaption("Conectando");
    HandshakeScope handshake(Handshaking);
    DashWord17 = DashWord18 = 0;
    auto onLine = [this] { return LinkState(0) == 2; };
    for (int i = 0; i < 20; ++i) {
        waitPumping(10);
        if (!onLine()) {
            version = 0;
            break;
        }
        version = Comm->GetQxConnectVersion();
    }
    StatusComm->SetCaption("Conectando.");
    if (version < kInterfaceServesEcu) {
        StatusComm->SetCaption("Conexion Fallida");
        return false;
    }
    SP_Connect->SetCaption(isKnownModelCode(usb) ? QString() : platformName(usb, false) + " V-" + versionText(version));

    StationInfo_t& info = StationInfo[0];
    info.Platform = info.FirmwareVersion = 0;
    for (int i = 0; i < 20; ++i) {
        waitPumping(100);
        if (!onLine())
            break;
        info.Platform = int16_t(Comm->GetStationSystemVar2(kStationEngine, kVar2ModelId));
        if (isKnownModelCode(info.Platform)) {
            info.FirmwareVersion = int16_t(Comm->GetStationSystemVar2(kStationEngine, kVar2Firmware));
            break;
        }
    }
    StatusComm->SetCaption("Conectando..");
    for (int i = 0; i < 5; ++i) {
        waitPumping(25);
        if (!onLine())
            break;
        StopDataloggers();
    }
    if (!onLine())
        return false;
    StatusComm->SetCaption("Identificando");
    if (info.FirmwareVersion < kEcuMinimumFirmware || !isKnownModelCode(info.Platform))
        return false;

    EcuStatusWords[0] = int16_t(Comm->GetStationSystemVar(kStationEngine, kVarStatusDisplay));
    EcuStatusWords[1] = int16_t(Comm->GetStationSystemVar(kStationEngine, kVarStatus));
    EcuLockWord = int16_t(Comm->GetStationSystemVar2(kStationEngine, kVar2LockWord));
    if (info.FirmwareVersion >= kEcuLockFirmware && lockState(EcuLockWord) >= kLockedState) {
        Message.MessageDlg2("Imposible leer la configuracipn del sistema:\nLa misma se encuentra bloqueada para su "
                            "lectura.",
                            "Lectura de Configuracion Bloqueada", ui::mtWarning, ui::mbOK);
        takeDefaults(*this, 0, [] { Configuration::RestoreEcuDefaultsKeepModel(); });
    } else {
        StatusComm->SetCaption("Obteniendo Configuración   0 %");
        ShowProgress(kYellow, 0);
        if (!downloadStation(*this, 0, showEcuDownloadProgress))
            return false;
        Configuration::SetSettingsFilePath("");
        SetFileName(QString());
        if (isVcnfBlank()) {
            Message.MessageDlg2("Imposible leer la configuracipn del sistema. Se cargaran los valores por defecto",
                                "Error de Configuracion", ui::mtWarning, ui::mbOK);
            Configuration::RestoreDefaults();
        }
        uploadTextHold = 20;
    }

    const bool secondName = ((EcuStatusWords[0] >> 1) & 0x0F) > 4;
    SP_Master->SetCaption(platformName(info.Platform, secondName) + " " + loadResourceText(1033) + " " +
                          versionText(info.FirmwareVersion));
    if (uploadTextHold == 0 && savingTextCount == 0)
        StatusComm->SetCaption(loadResourceText(1029));
    if (info.FirmwareVersion > 0 && info.FirmwareVersion < ecuOfferedVersion)
        WarnEcuFirmware = 1;
    if (Config->RepairCorrectionCurves())
        WarnReview = 1;
    UpdateTitle();
    AskEcuKey = 0;
    warningCountdown = 10;
    return true;
}

void TFMain::EcuOnLineTick()
{
    if (uploadTextHold == 0 && savingTextCount == 0)
        StatusComm->SetCaption(OnLineText);
    EcuStatusWords[0] = int16_t(Comm->GetStationSystemVar(kStationEngine, kVarStatusDisplay));
    EcuStatusWords[1] = int16_t(Comm->GetStationSystemVar(kStationEngine, kVarStatus));
    EcuUnlocked = 0;
    if (StationInfo[0].FirmwareVersion >= kEcuLockFirmware) {
        const int16_t word = int16_t(Comm->GetStationSystemVar2(kStationEngine, kVar2LockWord));
        if (lockState(word) < kLockedState && lockState(EcuLockWord) >= kLockedState)
            EcuUnlocked = 1;
        EcuLockWord = word;
    } else {
        EcuLockWord = 0;
    }
    if (OnUpdateDashboard)
        OnUpdateDashboard();
    EnableEcuMenus();
    if (OnUpdateDatalogGauge)
        OnUpdateDatalogGauge();
    syncStation(Comm, 0, Timer1.Interval());
    noteConfirmedImage(*this, 0);
    if (takeEditRefused()) {
        AskEcuKey = AskEtcKey = AskGbxKey = 1;
        notifyConfigurations();
    }
    StationLinkState[0] = 2;
    if (!Timer3.Enabled())
        Timer3.SetEnabled(true);
}

// ---- throttle module

void TFMain::PollEtcConnection()
{
    const int state = LinkState(2);
    if (state == 1) {
        if (StationLinkState[2] != 1) {
            SP_ETC->SetCaption(QString());
            invalidateStationImage(2);
        }
        StationLinkState[2] = 1;
        StationInfo[2].Platform = StationInfo[2].FirmwareVersion = 0;
        EtcStatusWords[0] = EtcStatusWords[1] = 0;
        EtcLockWord = 0;
        EtcUnlocked = 0;
        if (Comm->GetPlatformNumber() != 0) {
            EnableEtcMenus();
            allowEtcEdits();
        }
        return;
    }
    if (state == 2) {
        if (StationLinkState[2] != 2 || EtcUnlocked) {
            if (!EtcConnectionSequence())
                return;
        }
        EtcOnLineTick();
        return;
    }
    if (state == 3) {
        EtcStatusWords[0] = EtcStatusWords[1] = 0;
        EtcLockWord = 0;
        EtcUnlocked = 0;
        if (StationLinkState[2] != 3) {
            invalidateStationImage(2);
            allowEtcEdits();
            StatusComm->SetCaption("Actualizar ETC");
            SP_Connect->SetCaption("RAN100/150 V-" + versionText(Comm->GetQxConnectVersion()));
            SP_ETC->SetCaption("N.F.");
            EnableEtcMenus();
        }
        StationLinkState[2] = 3;
        return;
    }
    if (StationLinkState[2] != 0)
        invalidateStationImage(2);
    StationLinkState[2] = 0;
    StationInfo[2].Platform = StationInfo[2].FirmwareVersion = 0;
    EtcStatusWords[0] = EtcStatusWords[1] = 0;
    EtcLockWord = 0;
    EtcUnlocked = 0;
    allowEtcEdits();
    StatusComm->SetCaption(DisconnectedCaption());
    SP_Connect->SetCaption(QString());
    SP_ETC->SetCaption(QString());
    EnableEtcMenus();
}

bool TFMain::EtcConnectionSequence()
{
    StatusComm->SetCaption("Conectando a ETC");
    HandshakeScope handshake(Handshaking);
    AskEtcKey = 0;
    StationInfo_t& info = StationInfo[2];
    info.Platform = info.FirmwareVersion = 0;
    for (int i = 0; i < 20; ++i) {
        waitPumping(100);
        info.Platform = int16_t(Comm->GetStationSystemVar2(kStationThrottle, kVar2ModelId));
        if (isKnownModelCode(info.Platform)) {
            info.FirmwareVersion = int16_t(Comm->GetStationSystemVar2(kStationThrottle, kVar2Firmware));
            break;
        }
    }
    StatusComm->SetCaption("Identificando ETC");
    if (!isKnownModelCode(info.Platform))
        return false;

    EtcStatusWords[0] = int16_t(Comm->GetStationSystemVar(kStationThrottle, kVarStatusDisplay));
    EtcStatusWords[1] = int16_t(Comm->GetStationSystemVar(kStationThrottle, kVarStatus));
    EtcLockWord = int16_t(Comm->GetStationSystemVar2(kStationThrottle, kVar2LockWord));
    if (info.FirmwareVersion >= kEtcLockFirmware && lockState(EtcLockWord) >= kLockedState) {
        Message.MessageDlg2("Imposible leer la configuracipn del ETC RAN-180:\nLa misma se encuentra bloqueada para "
                            "su lectura.",
                            "Lectura de Configuracion Bloqueada", ui::mtWarning, ui::mbOK);
        takeDefaults(*this, 2, [] { Configuration::RestoreEtcDefaults(); });
    } else {
        StatusComm->SetCaption("Obteniendo Conf. ETC");
        ShowProgress(kYellow, 0);
        if (!downloadStation(*this, 2, showEtcDownloadProgress))
            return false;
        Configuration::SetSettingsFilePath("");
        SetFileName(QString());
        // The throttle module is judged by its own first registers, and only its own
        // defaults replace them.
        if (isEcnfBlank()) {
            Message.MessageDlg2("Imposible leer la configuracipn del ETC.", "Error de Configuracion", ui::mtWarning,
                                ui::mbOK);
            Configuration::RestoreEtcDefaults();
        }
        if (info.FirmwareVersion > 0 && info.FirmwareVersion < etcOfferedVersion)
            WarnEtcFirmware = 1;
        uploadTextHold = 20;
    }
    SP_ETC->SetCaption(platformName(info.Platform, false) + " " + loadResourceText(1033) + " " +
                       versionText(info.FirmwareVersion));
    warningCountdown = 10;
    return true;
}

void TFMain::EtcOnLineTick()
{
    EtcStatusWords[0] = int16_t(Comm->GetStationSystemVar(kStationThrottle, kVarStatusDisplay));
    EtcStatusWords[1] = int16_t(Comm->GetStationSystemVar(kStationThrottle, kVarStatus));
    EtcUnlocked = 0;
    if (StationInfo[2].FirmwareVersion >= kEtcLockFirmware) {
        const int16_t word = int16_t(Comm->GetStationSystemVar2(kStationThrottle, kVar2LockWord));
        if (lockState(word) < kLockedState && lockState(EtcLockWord) >= kLockedState)
            EtcUnlocked = 1;
        EtcLockWord = word;
    } else {
        EtcLockWord = 0;
    }
    if (uploadTextHold == 0 && savingTextCount == 0)
        StatusComm->SetCaption(OnLineText);
    EnableEtcMenus();
    if (takeEditRefused()) {
        AskEcuKey = AskEtcKey = 1;
        notifyConfigurations();
    }
    syncStation(Comm, 2, Timer1.Interval());
    noteConfirmedImage(*this, 2);
    StationLinkState[2] = 2;
}

// ---- upload display

bool TFMain::StationWentOffline()
{
    bool lost = false;
    for (int s = 0; s < 4; ++s)
        lost = lost || (ShownLinkState[s] == 2 && StationLinkState[s] != ShownLinkState[s]);
    if (lost)
        for (int s = 0; s < 4; ++s)
            ShownLinkState[s] = StationLinkState[s];
    return lost;
}

void TFMain::RefreshUploadProgress()
{
    if (Config->TakeRefreshNeeded()) {
        Config->GetOilPressureSensor(&OilPressureCalibration);
        Config->GetFuelPressureSensor(&FuelPressureCalibration);
        if (OnConfigurationRanges)
            OnConfigurationRanges();
        UpdateTitle();
    }
    const uint8_t modified = isImageModified() ? 1 : 0;
    if (modified != ShownModified) {
        ShownModified = modified;
        SetModified(modified != 0);
    }
    const int pending = averagePendingPercent();
    if ((EcuLockWord & 0x8000) || (EtcLockWord & 0x8000))
        savingTextCount = 10;
    if (pending > 0) {
        ShowProgress(kRed, 100 - pending);
        StatusComm->SetCaption("No desconectar: Enviando Configuración " + QString::number(100 - pending) + " %");
        uploadTextHold = 10;
        savingTextCount = 20;
    }
    if (savingTextCount != 0 && StationWentOffline()) {
        invalidateAllStationImages();
        ShowError(TitleText,
                  "Se ha perdido la comunicación con el equipo mientras se estaba enviando la configuración\nSe "
                  "recomienda seguir los siguientes pasos:\n\n 1 - Guardar la configuración actual (Archivo -> "
                  "Guardar Como)\n 2 - Encender y conectar el equipo\n 3 - Cargar la configuración recién guardada "
                  "(Archivo -> Abrir)");
        uploadTextHold = savingTextCount = 0;
        HideProgress();
        StatusComm->SetCaption("Error Enviando Configuración");
    }
    if (uploadTextHold > 0) {
        --uploadTextHold;
    } else if (savingTextCount > 0) {
        --savingTextCount;
        ShowProgress(kRed, 100);
        StatusComm->SetCaption("Guardando en memoria Interna");
    } else {
        HideProgress();
        for (int s = 0; s < 4; ++s)
            ShownLinkState[s] = StationLinkState[s];
    }
}

// ---- access codes

void TFMain::SendAccessCode(int station, int code)
{
    // A code the device cannot take is not sent cut to 16 bits.
    if (!Comm || station < 0 || station > 3 || code < 0 || code > kMaxKey)
        return;
    Comm->SendNew(station, makeAccessCodeCommand(uint16_t(code)));
}

void TFMain::ResendAccessCode(int station)
{
    SendAccessCode(station, 0);
    if (rememberedEcuKey != 0 && Config->SettingsKeyMatches(rememberedEcuKey))
        SendAccessCode(station, rememberedEcuKey);
}

void TFMain::EnterEcuAccessCode()
{
    if (!Config->HasSettingsKey()) {
        SendAccessCode(0, 0);
        return;
    }
    if (rememberedEcuKey != 0 && Config->SettingsKeyMatches(rememberedEcuKey)) {
        SendAccessCode(0, rememberedEcuKey);
        return;
    }
    if (!FConfigKeyInput) {
        invalidateEcuImage();
        return;
    }
    const KeyEntry entry = askConfigKey(FConfigKeyInput, kKeyPromptEcu);
    if (!entry.accepted) {
        invalidateEcuImage();
        return;
    }
    rememberedEcuKey = validKey(entry) ? entry.key : 0;
    if (!validKey(entry))
        invalidateEcuImage();
    SendAccessCode(0, rememberedEcuKey);
    // The unit stays locked: the user is told so before the next unit's key is asked for.
    if (!validKey(entry) || !Config->SettingsKeyMatches(entry.key))
        tellWrongKey(Message);
}

void TFMain::EnterEtcAccessCode()
{
    if (!Config->EtcHasSettingsKey()) {
        SendAccessCode(2, 0);
        return;
    }
    if (rememberedEcuKey != 0 && Config->EtcSettingsKeyMatches(rememberedEcuKey))
        rememberedEtcKey = rememberedEcuKey;
    bool wrong = false;
    if (!(rememberedEtcKey != 0 && Config->EtcSettingsKeyMatches(rememberedEtcKey))) {
        if (!FConfigKeyInput) {
            invalidateEtcImage();
            return;
        }
        const KeyEntry entry = askConfigKey(FConfigKeyInput, kKeyPromptEtc);
        if (!entry.accepted) {
            invalidateEtcImage();
            return;
        }
        rememberedEtcKey = validKey(entry) ? entry.key : 0;
        if (!validKey(entry))
            invalidateEtcImage();
        wrong = !validKey(entry) || !Config->EtcSettingsKeyMatches(entry.key);
    }
    SendAccessCode(2, rememberedEtcKey);
    if (wrong)
        tellWrongKey(Message);
}
