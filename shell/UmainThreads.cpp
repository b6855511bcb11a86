// The main window's background threads: the program-update check and the four
// firmware-upgrade threads, and the firmware dialog that drives them.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "link/Ufirmwareupgrade.h"
#include "link/Uqxcomm.h"
#include "link/upgrade/Uupgrade.h"
#include "shell/Uinternetdownload.h"
#include "shell/Umain.h"

bool TFMain::StartBackgroundThreads = false;

namespace {

// A firmware thread as the main window sees it.
class FirmwareThreadOffer : public FirmwareOffer {
public:
    FirmwareThreadOffer(TQxComm* link, const QString& folder, const char* newsFile)
        : thread(false, 500, link, folder.toStdString(), newsFile)
    {
    }
    // The thread answers 0xFFFF until its information file was read.
    int GetAvailableVersion() const override
    {
        const uint16_t v = thread.GetAvailableVersion();
        return v == 0xFFFF ? -1 : v;
    }
    void Terminate() override { thread.Terminate(); }

    mutable TFirmwareUpgrade thread;
};

// VELKORAN_OFFLINE keeps a started program from asking the update server, for runs
// on machines without a network.
bool updateCheckAllowed()
{
    return !QProcessEnvironment::systemEnvironment().contains(QStringLiteral("VELKORAN_OFFLINE"));
}

} // namespace

void TFMain::CreateDownload()
{
    if (!StartBackgroundThreads || !updateCheckAllowed())
        return;
    auto download = std::make_unique<TInternetDownload>(
        false, programDownloadSettings(Options->InsUrl(), QCoreApplication::applicationDirPath()));
    Download = download.get();
    ownedDownload_ = std::move(download);
}

void TFMain::CreateFirmwareThreads()
{
    if (!StartBackgroundThreads || !Comm)
        return;
    const QString folder = Options->PathFirmware();
    auto make = [&](const char* news) {
        ownedUpgrades_.push_back(std::make_unique<FirmwareThreadOffer>(Comm, folder, news));
        return ownedUpgrades_.back().get();
    };
    EcuUpgrade = make(kEcuNewsFile);
    PanelUpgrade = make(kPanelNewsFile);
    EtcUpgrade = make(kEtcNewsFile);
    GbxUpgrade = make(kGbxNewsFile);

    if (!ShowFirmwareUpgrade)
        ShowFirmwareUpgrade = [this](int target, FirmwareOffer* offered) {
            if (!FUpgrade)
                return;
            auto* thread = dynamic_cast<FirmwareThreadOffer*>(offered);
            FUpgrade->UpgradeThread = thread ? &thread->thread : nullptr;
            FUpgrade->TargetStation = target;
            FUpgrade->Link = Comm;
            FUpgrade->FirmwareFileName = DAbrirFirmware.FileName.toStdString();
            FUpgrade->SetMainTimer1 = [this](bool on) { Timer1.SetEnabled(on); };
            FUpgrade->ShowModal();
        };
}
