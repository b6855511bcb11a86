#pragma once
// What the main window asks of the update download when it offers a new version:
// whether an installer is ready (or, for a program the system installed, only the news
// of a newer version), where it is, which version it brings, and to forget the offer
// when the user declines.

#include <QString>

class UpdateOffer {
public:
    virtual ~UpdateOffer() = default;
    virtual bool InstallerReady() const = 0;
    virtual QString InstallerPath() const = 0;
    virtual QString NewVersionText() const = 0;
    virtual void ClearReady() = 0;
    // False: there is no installer; the offer only tells of the newer version.
    virtual bool OffersInstaller() const { return true; }
    // Asks the thread behind the offer to end and waits for it.
    virtual void Terminate() {}
};

// What the main window asks of a firmware-update thread: the version its news file
// offers (-1 not read yet, 0 read failed, else major << 8 | minor) and its end.
class FirmwareOffer {
public:
    virtual ~FirmwareOffer() = default;
    virtual int GetAvailableVersion() const = 0;
    virtual void Terminate() {}
};
