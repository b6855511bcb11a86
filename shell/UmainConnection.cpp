// The main window as the view of the stations' sessions: its status line, panels,
// progress bar, boxes and key dialog, and the delegates its timers call.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "config/Configuration.h"
#include "config/Settings.h"
#include "forms/common/Resources.h"
#include "forms/common/Uconfigkeyinput.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "session/Connection.h"
#include "shell/LinkCalls.h"
#include "shell/Umain.h"

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Carries what a session::Connection wants shown, asked or shared to the window's own controls and
// fields, converting between std::string and QString on the way. It keeps only a reference to the
// window, so it must not outlive it; the window owns it through SessionParts.
class TFMain::ConnectionView : public session::SessionView {
public:
    explicit ConnectionView(TFMain& w) : w_(w) {}

    void ShowStatus(const std::string& text) override { w_.StatusComm->SetCaption(q(text)); }
    void ShowPanel(session::Panel panel, const std::string& text) override
    {
        // Only Interface and Engine are tested; whatever else arrives is written to SP_ETC. A
        // panel added to the enumeration needs its own branch here.
        ui::Label* label = panel == session::Panel::Interface ? w_.SP_Connect
                           : panel == session::Panel::Engine  ? w_.SP_Master
                                                              : w_.SP_ETC;
        label->SetCaption(q(text));
    }
    void ShowProgress(uint32_t colour, int position) override { w_.ShowProgress(colour, position); }
    void HideProgress() override { w_.HideProgress(); }
    void ShowWarning(const std::string& caption, const std::string& text) override
    {
        w_.Message.MessageDlg2(q(text), q(caption), ui::mtWarning, ui::mbOK);
    }
    void ShowError(const std::string& caption, const std::string& text) override { w_.ShowError(q(caption), q(text)); }
    void RaiseWarning(session::Warning warning) override
    {
        switch (warning) {
        case session::Warning::InterfaceFirmware: w_.SetWarning(DeferredWarning::InterfaceFirmware, true); break;
        case session::Warning::EcuFirmware: w_.SetWarning(DeferredWarning::EcuFirmware, true); break;
        case session::Warning::EtcFirmware: w_.SetWarning(DeferredWarning::EtcFirmware, true); break;
        case session::Warning::Review: w_.SetWarning(DeferredWarning::Review, true); break;
        }
    }
    session::KeyAnswer AskKey(const std::string& prompt) override
    {
        // Without the key form nothing is asked and a default KeyAnswer goes back.
        if (!FConfigKeyInput)
            return {};
        const KeyEntry entry = askConfigKey(FConfigKeyInput, q(prompt));
        return {entry.accepted, entry.numeric, entry.key};
    }
    void TellWrongKey() override { tellWrongKey(w_.Message); }
    std::string TitleText() override { return w_.TitleText.toStdString(); }
    std::string ResourceText(int id) override { return loadResourceText(id).toStdString(); }
    std::string OnLineText() override { return w_.OnLineText.toStdString(); }
    // Taken from DisconnectedCaption, so the text changes to the missing-permission caption once
    // UsbAccessDenied is set.
    std::string OffLineText() override { return w_.DisconnectedCaption().toStdString(); }

    void ClearDashboard() override { w_.ClearDashboard(); }
    void EnableMenus(int station) override
    {
        // Station 0 is the engine unit; every other number refreshes the ETC menus.
        if (station == 0)
            w_.EnableEcuMenus();
        else
            w_.EnableEtcMenus();
    }
    void ShareHandshaking(bool on) override { w_.Handshaking = on ? 1 : 0; }
    void ShareEcuLockWord(int16_t word) override { w_.EcuLockWord = word; }
    void UpdateDashboard() override
    {
        if (w_.OnUpdateDashboard)
            w_.OnUpdateDashboard();
    }
    void UpdateDatalogGauge() override
    {
        if (w_.OnUpdateDatalogGauge)
            w_.OnUpdateDatalogGauge();
    }
    void ForgetDashboardLayout() override { w_.DashWord17 = w_.DashWord18 = 0; }
    void ConfigurationRefreshed() override
    {
        // Both calibrations are read again before OnConfigurationRanges runs, so its handler finds
        // the new sensor values in the window.
        w_.Config->GetOilPressureSensor(&w_.OilPressureCalibration);
        w_.Config->GetFuelPressureSensor(&w_.FuelPressureCalibration);
        if (w_.OnConfigurationRanges)
            w_.OnConfigurationRanges();
        w_.UpdateTitle();
    }
    void UpdateTitle() override { w_.UpdateTitle(); }
    void SetFileName(const std::string& name) override { w_.SetFileName(q(name)); }
    void SetModified(bool modified) override { w_.SetModified(modified); }
    void StopActiveHostClaim() override { w_.Timer3.SetEnabled(false); }
    void ResumeActiveHostClaim() override
    {
        // A timer that is already running is left alone, so repeated calls do not disturb its
        // current interval.
        if (!w_.Timer3.Enabled())
            w_.Timer3.SetEnabled(true);
    }
    int TickIntervalMs() override { return w_.Timer1.Interval(); }
    // A failed save returns a null QString, which reaches the session as an empty string.
    std::string SaveRecoveryFile() override { return QDir::toNativeSeparators(w_.SaveRecoveryFile()).toStdString(); }

private:
    TFMain& w_;
};

// ---- the sessions over the window's link

struct TFMain::SessionParts {
    // Dereferences w.Comm, so the link must exist before the parts are built; CreateLink sets Comm
    // before it calls CreateSessions.
    explicit SessionParts(TFMain& w) : view(w), calls(*w.Comm) {}
    ConnectionView view;
    session::LinkCalls calls;
    // Declared last so that it is destroyed first, while the view and the link calls it was given
    // still exist.
    std::unique_ptr<session::Connection> connection;
};

// Defined here, where SessionParts is a complete type, so that the delete runs the destructors of
// its members.
void TFMain::SessionPartsDeleter::operator()(SessionParts* parts) const { delete parts; }

// Null until CreateSessions has finished, so callers test the result before use.
session::Connection* TFMain::Sessions() { return sessions_ ? sessions_->connection.get() : nullptr; }

void TFMain::CreateSessions()
{
    // Done in two steps because the Connection is given the view and the calls, which must exist
    // first. While its constructor runs, Sessions() still returns null. StationInfo is indexed by
    // station number: 0 for the engine unit, 2 for the ETC.
    sessions_.reset(new SessionParts(*this));
    sessions_->connection = std::make_unique<session::Connection>(
        *Comm, sessions_->calls, *Config, sessions_->view, platform::mainLoop(),
        session::OfferedVersions{panelOfferedVersion, ecuOfferedVersion, etcOfferedVersion},
        session::StationSlots{StationInfo[0].Platform, StationInfo[0].FirmwareVersion},
        session::StationSlots{StationInfo[2].Platform, StationInfo[2].FirmwareVersion});
}

void TFMain::SendAccessCode(int station, int code)
{
    if (session::Connection* c = Sessions())
        c->SendAccessCode(station, code);
}

// ---- progress bar

ui::TiThermometer* TFMain::ProgressBar()
{
    // The bar is looked up by object name and kept once found. A failed lookup leaves the pointer
    // null, so the next call searches again, and callers must accept null.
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
    // mkpath also succeeds for a folder that already exists, so the owner-only permissions are
    // applied again at each save. If any of these steps fails, nothing is written.
    if (folder.isEmpty() || !QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString path = QDir(folder).filePath("Recuperacion-" + stamp + ".vkran");
    int fd = -1;
    // O_EXCL refuses an existing file, so an earlier recovery is not overwritten. The first pass
    // tries the plain stamped name; if that is taken, n = 2 builds the name ending in -2, which is
    // tried in the pass with n = 3, and so on. An error other than EEXIST ends the search at once,
    // since another name would not help.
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
    // write may accept only part of the text: of 5000 bytes, a return of 4096 leaves 904 for the
    // next pass. An interrupted call is repeated; another error or a zero return leaves written
    // short, which the size check below detects.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Success also needs fsync, because a completed write may still be only in the system's cache.
    const bool ok = written == text.size() && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when ok is
    // already false. A file that may be incomplete is removed rather than left looking like a
    // usable recovery.
    if (::close(fd) != 0 || !ok) {
        QFile::remove(path);
        return QString();
    }
    return path;
}
