#pragma once
// The firmware-upgrade dialog.  With an upgrade thread it starts that thread and follows
// it; without one it runs the whole procedure itself when activated: read the file the
// user picked, check the target, enter the boot loader, identify the platform, erase,
// program, leave the boot loader (and after the engine unit, the panel from the same file
// when the panel and the interface are recent enough).

#include <cstdint>
#include <functional>
#include <string>

#include <QString>

#include "link/Firmwarefiles.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

class QProgressBar;
class TFirmwareUpgrade;
class TQxComm;

class TFUpgrade : public ui::Form {
    Q_OBJECT
public:
    TFUpgrade();

    ui::Label* LStatus;
    ui::Label* LPlatform;
    QProgressBar* GProgress;
    ui::Button* SBCancelar;
    ui::Button* SBAceptar;
    ui::Timer Timer1{50, false};

    // Set by the main window before each showing.
    TFirmwareUpgrade* UpgradeThread = nullptr;  // null: file mode
    int TargetStation = 0;                      // 0-3, or 255 for the USB interface
    bool Activated = false;
    bool Busy = false;

    // What the main window lends the dialog.
    TQxComm* Link = nullptr;
    firmware::PlatformTable* Platforms = &firmware::platformTable();
    std::string FirmwareFileName;             // chosen in the main window's firmware-file dialog
    std::function<void(bool)> SetMainTimer1;  // stops (false) and starts (true) its Timer1

    void FormCreate(QObject* sender);
    void FormActivate(QObject* sender);
    void Timer1Timer(QObject* sender);
    void SBCancelarClick(QObject* sender);
    void SBAceptarClick(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void FormClose(QObject* sender, ui::CloseAction& action);

    // The progress shown in file mode: (done x 1000 / N) / 10 with at most one decimal.
    static QString ProgressText(uint32_t done, uint32_t n);

private:
    void followThread();
    void runFile();
    bool programFile(int target, QString& failure);
    bool cancelled() const;
    void mainTimer1(bool on);
    void ending(const QString& text, bool sendBack);
    bool pauseMs(int ms);  // false when cancelled meanwhile

    int fileTarget_ = 0;
};

// The dialog's string-table texts in the language in use.
QString upgradeText(int id);
