#pragma once
// The firmware-upgrade thread: it looks in the firmware folder for the firmware offered
// for one kind of device (its information file), keeps the image loaded in the platform
// table, and on request upgrades a station with it through the link's boot-loader
// conversation, reporting state, error and progress to the upgrade dialog.
//
// The thread has its own command queue; an 8 ms timer on the main loop posts its tick while
// an upgrade runs and runs the countdown that makes it read the information file about half
// a second after start-up; with neither, the timer is stopped and the thread sleeps on its
// queue.  While a step waits inside the link's operations, commands posted to the
// thread stay queued, so a cancel is also recorded in a flag that the steps test after
// every record or block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/Firmwarefiles.h"
#include "platform/CommandQueue.h"
#include "platform/MainLoop.h"

class TQxComm;

enum TUpgradeState : int {
    EReadingNewsFile = 0,
    EIdle = 1,
    EUpgradingWords = 2,
    EUpgradingBlocks = 3,
};

// Thread command codes.
enum : int {
    FUE_TIMERTICK = 1,
    FUE_TIMEOUT = 2,
    FUE_START = 3,
    FUE_CANCEL = 4,
};

// Error codes of a thread.
enum : int {
    FUE_OK = 0,
    FUE_ERROR_READ = 1,
    FUE_ERROR_NO_FIRMWARE = 2,
    FUE_ERROR_NO_LINK = 3,
    FUE_ERROR_START = 4,
    FUE_ERROR_EXCHANGE = 5,
    FUE_ERROR_CANCELLED = 6,
    FUE_ERROR_ANSWERS = 7,
};

// The information files of the four threads.
constexpr const char* kEcuNewsFile = "VKRAN.txt";
constexpr const char* kPanelNewsFile = "VELKO_CONNECT_PANEL.txt";
constexpr const char* kEtcNewsFile = "VKRANETC.txt";
constexpr const char* kGbxNewsFile = "GBOX.txt";

// The platform of a station in its boot loader (link state 3): the identity answer to a
// boot start, first in its first form, then in its second; the USB interface's from its
// information block.  0 when not identified.
int identifyBootPlatform(TQxComm& link, const firmware::PlatformTable& table, int station);

class TFirmwareUpgrade {
public:
    // Called on the main thread.  timeOutMs: delay before the information file is read.
    TFirmwareUpgrade(bool createSuspended, int timeOutMs, TQxComm* link, std::string folder,
                     std::string newsFileName,
                     firmware::PlatformTable& table = firmware::platformTable());
    ~TFirmwareUpgrade();  // ends the thread (after the step it is in) and joins it
    TFirmwareUpgrade(const TFirmwareUpgrade&) = delete;
    TFirmwareUpgrade& operator=(const TFirmwareUpgrade&) = delete;

    // Starts a thread created suspended.
    void Resume();
    void Terminate();

    // Starts an upgrade of `target` (0-3, or 255 for the USB interface): only when idle and
    // no other start is pending.  Returns whether it was started.
    bool Start(int target);
    void Cancel();
    void GetStatus(int& state, int& errorCode, int& percent);
    int GetPlatformNumber();
    // 0xFFFF until the information file was read; then the offered version, 0 for none.
    uint16_t GetAvailableVersion();
    uint32_t GetSerialNumber(int station);
    // True from an accepted Start until the upgrade has ended.
    bool Upgrading() const { return upgrading.load(); }
    void PostCommand(int code);

    // Timer event (main thread) and the countdown.
    void TimerTick();
    void SetTimeOut(int ms);

    static constexpr int kTimerIntervalMs = 8;
    static constexpr int kRecordsPerBlock = 64;
    static constexpr int kBlockTries = 40;

protected:
    void Execute();
    void ReadingNewsFile(int code);
    void Idle(int code);
    void UpgradingWords(int code);
    void UpgradingBlocks(int code);
    bool StartOk();
    int IdentifyPlatform(int station);
    bool ReadFilesNews();
    bool IsThereAnUpgradeFileToRead();
    bool ReadUpgradeFile();
    void FreeResources();
    bool CancelRequested();
    // The tick timer runs only while an upgrade or the countdown needs it.
    void KeepTicking();
    void StopTicking();

    // Ends the running upgrade with `code`; a target left in its boot loader after a
    // failure is sent back to its application.
    void Finish(int code);
    void Pause(int ms);
    void SetProgress();

private:
    static constexpr int kQuit = -1;

    firmware::PlatformTable& table;
    TQxComm* linkThread;
    std::string firmwareFolder;
    std::string newsFileName;

    platform::CommandQueue<int> queue;
    std::thread thread;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::thread::id mainThread;
    platform::MainLoop* timerLoop = nullptr;
    platform::MainLoop::TimerId tickTimer = 0;  // main thread only; 0 while stopped
    // Tells a timer start posted from another thread that the object is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    std::mutex timeOutMutex;
    int timeOutTicks = 0;  // under timeOutMutex

    std::mutex lockSection;  // guards the fields below up to cancelRequested
    int upgradeState = EReadingNewsFile;
    int errorCode = FUE_OK;
    int progressPercent = 0;
    int platformNumber = 0;
    uint16_t availableVersion = 0xFFFF;
    bool cancelRequested = false;
    bool startPending = false;
    int targetStation = 0;

    std::atomic<bool> upgrading{false};

    // Thread-only.
    std::string newsText;
    std::string imagePath;
    unsigned long newsNumber = 0;
    std::string newsComment;
    firmware::PlatformRecord platformRecord;  // holds its image while programming
    uint32_t recordsDone = 0;
    uint32_t recordCursor = 0;  // index of the next record
    uint64_t conversation = 0;  // the link's boot-conversation claim
    bool enteredBootLoader = false;
};
