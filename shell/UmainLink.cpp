// The main window's side of the device link: creating it, closing it at exit, and
// the few link answers its own timers need.
#include "shell/Umain.h"

#include "config/Image.h"
#include "link/Uqxcomm.h"
#include "link/UsbLibusb.h"
#include "platform/MainLoop.h"
#include "protocol/Protocol.h"
#include "shell/LinkForForms.h"
#include "shell/Program.h"
#include "shell/UmainSimulation.h"

std::function<std::unique_ptr<TQxComm>()> TFMain::LinkFactory;

void TFMain::CreateLink()
{
    if (!LinkFactory)
        seedSharedSimulatorOnce();
    if (simulationOffersGearbox())
        MB_GBOX->Show();
    if (simulationOffersCables()) {
        MB_SIM->Show();
        ShowSimulatedCables();
    }
    std::unique_ptr<TQxComm> link;
    if (LinkFactory) {
        link = LinkFactory();
    } else {
        auto discovery = std::make_unique<usb::UsbDiscovery>(programEnumerator(), usb::makeLibusbBackend());
        // Told on the link thread; the window shows its own text, with advice for how the
        // program was installed.
        discovery->setReporter([](const std::string&) {
            platform::mainLoop().post([] {
                if (FMain)
                    FMain->TellUsbAccessDenied();
            });
        });
        link = std::make_unique<TQxComm>(false, std::move(discovery));
    }
    comm_ = std::shared_ptr<TQxComm>(std::move(link));
    Comm = comm_.get();
    formLink_ = std::make_unique<LinkForForms>(*comm_);
    DeviceLink = formLink_.get();
    CreateSessions();
    // The close-time save writes through the window's own edit context.
    if (!SaveSettingsAs)
        SaveSettingsAs = [this](const QString& path) { return SaveFileAs(path); };
}

void TFMain::CloseLink()
{
    // The link thread gets its terminate command and is joined.  The object itself
    // lives on with the window: a close can arrive inside the waits of a download or an
    // upload, whose callers still hold the link and now find every station off line.
    if (comm_)
        comm_->PostTerminate();
}

QString TFMain::PendingHeldElsewhere()
{
    static const char* const names[4] = {"RAN200/300 (ECU)", nullptr, "RAN180 (ETC)", "RAN190 (G-BOX)"};
    QStringList held;
    for (int station = 0; station < 4; ++station) {
        if (syncPendingPercent[station] == 0)
            continue;
        if (!Comm || !names[station] || Comm->GetActiveHost(station) != HOST_OTHER)
            return QString();
        held << names[station];
    }
    return held.join(", ");
}

void TFMain::ShowSimulatedCables()
{
    const std::pair<ui::MenuItem*, int> cables[] = {
        {MSIM_Interface, kSimulatedInterface}, {MSIM_Ecu, kStationEngine}, {MSIM_Etc, kStationThrottle},
        {MSIM_Gbx, kStationGearbox}};
    for (const auto& [item, device] : cables)
        item->SetChecked(simulatedCablePlugged(device));
}

int TFMain::LinkState(int station) { return Comm ? Comm->GetLinkState(station) : 0; }

namespace {

const char* const kAccessDeniedCaption = "RAN100/150 sin permiso de acceso";

QString accessDeniedAdvice(bool fromBuildFolder)
{
    const QString what = QString::fromUtf8(
        "La interfaz USB (RAN100/150) está conectada, pero este usuario no tiene permiso para abrirla.\n");
    if (fromBuildFolder)
        return what + QString::fromUtf8(
                          "El programa se ejecuta desde su carpeta de compilación y la regla de dispositivo "
                          "no está instalada. Instálela una vez, desde la carpeta de las fuentes:\n"
                          "sudo install -m 644 packaging/udev/70-velkoran.rules /etc/udev/rules.d/\n"
                          "sudo udevadm control --reload-rules && sudo udevadm trigger\n"
                          "Luego desconecte la interfaz y vuelva a conectarla.");
    return what + QString::fromUtf8(
                      "La regla de dispositivo del programa está instalada: da el acceso al usuario de la "
                      "sesión local activa de este equipo. Desde una sesión remota o desde otro puesto no se "
                      "puede abrir.\nCon su sesión activa en este equipo, desconecte la interfaz y vuelva a "
                      "conectarla.");
}

} // namespace

void TFMain::TellUsbAccessDenied()
{
    UsbAccessDenied = true;
    StatusComm->SetCaption(DisconnectedCaption());
    ShowError(TitleText, accessDeniedAdvice(runsFromBuildFolder()));
}

QString TFMain::DisconnectedCaption() const
{
    return UsbAccessDenied ? QString(kAccessDeniedCaption) : QStringLiteral("RAN100/150 Desconectado");
}

void TFMain::KeepActiveHost(int station)
{
    if (Comm)
        Comm->KeepActiveHost(station);
}

int TFMain::UsbPlatform() { return Comm ? Comm->GetPlatformNumber() : 0; }
