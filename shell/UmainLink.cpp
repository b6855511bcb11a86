// The main window's side of the device link: creating it, closing it at exit, and
// the few link answers its own timers need.
#include "shell/Umain.h"

#include "config/Image.h"
#include "link/Uqxcomm.h"
#include "link/UsbLibusb.h"
#include "protocol/Protocol.h"
#include "shell/LinkForForms.h"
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
    std::unique_ptr<TQxComm> link =
        LinkFactory ? LinkFactory()
                    : std::make_unique<TQxComm>(
                          false, std::make_unique<usb::UsbDiscovery>(programEnumerator(), usb::makeLibusbBackend()));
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

void TFMain::KeepActiveHost(int station)
{
    if (Comm)
        Comm->KeepActiveHost(station);
}

int TFMain::UsbPlatform() { return Comm ? Comm->GetPlatformNumber() : 0; }
