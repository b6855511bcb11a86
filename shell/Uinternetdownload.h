#pragma once
// The program-update thread: shortly after start and then about once a minute it
// fetches the update information; when it announces a newer version it downloads
// the installer into a private folder of the program and checks it with an MD5
// digest over the installer, two lines of the information and a key.  A checked
// installer raises the ready flag that the main window's Timer2 offers.
//
// The thread is driven by a 250 ms timer on the main loop that posts ticks; the
// countdown to the next automatic check runs on those ticks.  Network access is
// https only, with certificate checks always on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <QList>
#include <QSslCertificate>
#include <QString>

#include "platform/CommandQueue.h"
#include "platform/MainLoop.h"
#include "shell/Md5.h"
#include "shell/UpdateOffer.h"

// Thread commands.
enum : int {
    IDE_TIMERTICK = 1,
    IDE_TIMEOUT = 2,
    IDE_FORCE = 3,
    IDE_CANCEL = 4,
};

// Outcome of the last check (GetStatus's result).
enum : int {
    IDR_NONE = 0,            // no newer version; after a passed check: success
    IDR_OPEN_FAILED = 1,     // connection, information or installer address
    IDR_INFO_FAILED = 2,     // reading the information failed, or it is too long
    IDR_INSTALLER_FAILED = 3, // reading the installer failed
    IDR_FILE_FAILED = 4,     // creating or writing the installer file failed
    IDR_CHECK_FAILED = 5,    // the downloaded installer failed the check
    IDR_CANCELLED = 6,
    IDR_BAD_STATE = 7,
    IDR_EXISTING_FAILED = 8, // the installer already there failed; deleted
    IDR_NO_DIGEST_KEY = 9,   // no key for the check: nothing is downloaded
};

// The version the update check compares with.
inline constexpr std::string_view kUpdateOwnVersion = "1.4.47.0";
// The key mixed into the installer digest, unless the settings give another.
inline constexpr std::string_view kDefaultUpdateDigestKey = "VkTTupg";
inline constexpr std::string_view kUpdateInfoMarker = "QXTUNE_UPGRADE_INFO";
inline constexpr size_t kMaxUpdateInfoBytes = 31744;

// What the update information announces.
struct UpdateInfo {
    std::string VersionLine; // line 2, at most 1023 characters
    std::string AddressLine; // line 3, at most 511 characters
    uint32_t InstallerSize = 0;
    std::string DigestLine; // line 5, at most 511 characters
    std::string FileName;   // the installer's file name, from its address
};

// True when `text` is valid update information announcing a version newer than
// `ownVersion`; `info` takes what was read up to the point where it stopped.
bool ParseUpdateInfo(std::string_view text, std::string_view ownVersion, UpdateInfo& info);
// The base name of an installer address, when it is a safe file name (letters,
// digits, '.', '_', '-'; not "." or ".."); empty otherwise.
std::string InstallerFileName(std::string_view address);
// The 32 upper-case hexadecimal characters the check compares with line 5.
std::string InstallerDigest(Md5& installerDigest, const UpdateInfo& info, std::string_view key);

struct InternetDownloadSettings {
    QString InfoUrl;     // the InsUrl preference
    QString BuiltInUrl;  // tried when InfoUrl cannot be opened
    QString DigestKey = QString::fromLatin1(kDefaultUpdateDigestKey.data(), int(kDefaultUpdateDigestKey.size()));
    QString Folder;      // private folder of the installer
    // Certificate authorities trusted for the server; empty: the system's.
    QList<QSslCertificate> CaCertificates;
    bool SystemProxy = true;
    int TimerIntervalMs = 250;
    int NetworkTimeoutMs = 30000;
    // False: a newer version is announced to the user, and no installer is fetched.
    bool DownloadInstaller = true;
};

// The program's settings: the given information address, the built-in one, the
// digest key of the settings store and the program's own update folder.  A program
// installed on the system (`programDir` its bin folder) is updated by the system's
// package manager: it tells of a newer version and downloads nothing.
InternetDownloadSettings programDownloadSettings(const QString& infoUrl, const QString& programDir);

// What the check-for-updates dialog needs of the thread.
class InternetDownloadControl {
public:
    virtual ~InternetDownloadControl() = default;
    // State 0-6, result code, percentage of the installer received or verified.
    virtual void GetStatus(int& state, int& result, int& percent) = 0;
    virtual void ForceCheck() = 0;
    virtual void Cancel() = 0;
    // False: a check that found a newer version only tells of it.
    virtual bool OffersInstaller() const { return true; }
};

class HttpsReader;

class TInternetDownload : public UpdateOffer, public InternetDownloadControl {
public:
    TInternetDownload(bool createSuspended, InternetDownloadSettings settings);
    ~TInternetDownload() override;
    TInternetDownload(const TInternetDownload&) = delete;
    TInternetDownload& operator=(const TInternetDownload&) = delete;

    // Starts a thread created suspended.
    void Resume();

    void GetStatus(int& state, int& result, int& percent) override;
    void ForceCheck() override { PostCommand(IDE_FORCE); }
    void Cancel() override { PostCommand(IDE_CANCEL); }
    // Posts codes 1 to 4; others are ignored.
    void PostCommand(int code);

    // The offer to the main window.
    bool InstallerReady() const override { return installerReady_.load(); }
    QString InstallerPath() const override;
    QString NewVersionText() const override;
    void ClearReady() override { installerReady_ = false; }
    bool OffersInstaller() const override { return settings_.DownloadInstaller; }
    // Stops the timer, ends the thread and waits for it.
    void Terminate() override;

    // Main thread, on every timer tick.
    void TimerTick();
    int TimeOutTicks() const;
    // Whether posted commands still wait to be handled (or dropped).
    bool CommandsPending() const { return posted_.load() != consumed_.load(); }
    const InternetDownloadSettings& Settings() const { return settings_; }

private:
    void Execute();
    void Handle(int code);
    void OpeningInfoUrl(int code);
    void ReadingInfo(int code);
    void Idle(int code);
    void OpeningInstallerUrl(int code);
    void Downloading(int code);
    void Verifying(int code);
    void Ready(int code);

    void Finish(int result);
    void CancelCheck();
    void SetStatus(int state, int result, uint32_t bytes);
    int CurrentResult();
    void SetTimeOut(int ms);
    void ClearTimeOut();
    bool ParseInfo();
    bool CheckDigest();
    bool PrepareFolder();
    void CloseFile();
    void CloseNetwork();

    InternetDownloadSettings settings_;

    platform::MainLoop* loop_ = nullptr;
    platform::MainLoop::TimerId timer_ = 0;
    platform::CommandQueue<int> queue_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<long> posted_{0};
    std::atomic<long> consumed_{0};

    std::mutex lock_; // state, result and byte count as one
    int State = 0;
    int ResultCode = 0;
    std::atomic<uint32_t> BytesDone{0};
    std::atomic<uint32_t> InstallerSize{0};

    mutable std::mutex timeOutMutex_;
    int TimeOutTicks_ = 0;

    // Update thread only.
    std::string InfoText;
    UpdateInfo info_;
    std::string TempPath;
    bool Forced = false;
    int file_ = -1;
    Md5 digest_;
    std::unique_ptr<HttpsReader> net_;

    std::atomic<bool> installerReady_{false};
    // Set by Terminate: the network waits end and no new request starts.
    std::atomic<bool> stopping_{false};
    mutable std::mutex offerMutex_;
    QString installerPath_;
    QString newVersion_;
};
