/*
 * Runs a firmware upgrade as a state machine on a thread of its own. Execute takes codes from the
 * queue and hands them to the step of the current upgradeState: a timeout reads the information
 * file and leads to idle, a start brings the target into its boot loader and chooses word or block
 * transfer, and each tick then moves one record or block until Finish returns to idle. The
 * main-thread calls post codes and share fields with the steps under lockSection. A start is
 * refused until the information file step has run.
 */
#include "link/Ufirmwareupgrade.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "link/Uqxcomm.h"

int identifyBootPlatform(TQxComm& link, const firmware::PlatformTable& table, int station)
{
    const uint32_t serial = link.GetSerialNumber(station);
    if (serial == 0)
        return 0;
    // Tested before the range check, which would turn the USB interface's number away.
    if (station == kStationUsb) {
        uint8_t info[kInfoBytes];
        link.GetQxConnectInfo(info);
        return getLe16(info + kInfoPlatformOffset);
    }
    if (station < 0 || station >= kStationCount)
        return 0;
    // The second form is tried both when the first gets no answer and when its answer matches no
    // platform in the table.
    for (uint8_t code : {NFH_BOOT_START, NFH_BOOT_START_2}) {
        const StationCommand query = makeBootStartCommand(code, serial);
        uint8_t answer[kBootAnswerBytes];
        if (!link.BootTxRx(station, query.data(), answer))
            continue;
        const int platform = table.platformOfIdentity(answer);
        if (platform >= 0)
            return platform;
    }
    return 0;
}

TFirmwareUpgrade::TFirmwareUpgrade(bool createSuspended, int timeOutMs, TQxComm* link,
                                   std::string folder, std::string news,
                                   firmware::PlatformTable& platforms)
    : table(platforms), linkThread(link), firmwareFolder(std::move(folder)),
      newsFileName(std::move(news))
{
    timerLoop = &platform::mainLoop();
    mainThread = std::this_thread::get_id();
    // Comes after timerLoop and mainThread are set, because KeepTicking needs both. A timeout that
    // falls due before Resume waits in the queue.
    SetTimeOut(timeOutMs);
    if (!createSuspended)
        Resume();
}

TFirmwareUpgrade::~TFirmwareUpgrade()
{
    // The thread is joined while the queue, the timer and the fields it uses still exist; after
    // that, clearing alive disarms timer starts still waiting in the main loop.
    Terminate();
    FreeResources();
}

void TFirmwareUpgrade::Resume()
{
    // A second call must not assign over a running std::thread, which would end the program.
    if (started.exchange(true))
        return;
    thread = std::thread([this] { Execute(); });
}

void TFirmwareUpgrade::Terminate()
{
    {
        // Set before kQuit is posted: a transfer step in progress sees the flag at its next test,
        // while kQuit waits behind the codes already queued.
        std::lock_guard g(lockSection);
        cancelRequested = true;
    }
    if (thread.joinable()) {
        queue.post(kQuit);
        // A step still running waits on the link, whose poll ticks come from the main
        // loop: keep it turning until the thread has ended.
        if (timerLoop && std::this_thread::get_id() == mainThread)
            while (!finished.load())
                timerLoop->waitWhilePumping([this] { return finished.load(); }, 50);
        thread.join();
    }
}

void TFirmwareUpgrade::FreeResources()
{
    *alive = false;
    StopTicking();
}

void TFirmwareUpgrade::KeepTicking()
{
    if (!timerLoop)
        return;
    // The closure holds its own reference to alive, so it can test the flag after this object is
    // gone. tickTimer itself is touched on the main thread alone.
    if (std::this_thread::get_id() != mainThread) {
        // The timer belongs to the main loop: have it started there.
        timerLoop->post([this, alive = alive] {
            if (*alive)
                KeepTicking();
        });
        return;
    }
    if (!tickTimer)
        tickTimer = timerLoop->startTimer(kTimerIntervalMs, [this] { TimerTick(); });
}

void TFirmwareUpgrade::StopTicking()
{
    if (timerLoop && tickTimer) {
        timerLoop->stopTimer(tickTimer);
        tickTimer = 0;
    }
}

// ---------------------------------------------------------------------------------------
// Main-thread side

bool TFirmwareUpgrade::Start(int target)
{
    {
        // upgradeState stays EIdle while a start is queued and while Idle prepares the target, so
        // it is not enough by itself. startPending covers the first span and upgrading both, up to
        // the last line of Finish.
        std::lock_guard g(lockSection);
        if (upgradeState != EIdle || startPending || upgrading.load())
            return false;
        targetStation = target;
        platformNumber = 0;
        startPending = true;
        // Counts as running from here, so nobody reads the end of an upgrade that has not
        // begun yet.
        upgrading = true;
    }
    PostCommand(FUE_START);
    KeepTicking();
    return true;
}

void TFirmwareUpgrade::Cancel()
{
    // The code wakes the thread and the flag reaches a step already running. If the code is
    // handled before the flag is set, it is ignored and the next tick ends the upgrade instead.
    PostCommand(FUE_CANCEL);
    std::lock_guard g(lockSection);
    cancelRequested = true;
}

void TFirmwareUpgrade::GetStatus(int& state, int& error, int& percent)
{
    // One lock for the three values: Finish stores error and state together, so a caller does not
    // see idle with the error of the time before.
    std::lock_guard g(lockSection);
    state = upgradeState;
    error = errorCode;
    percent = progressPercent;
}

int TFirmwareUpgrade::GetPlatformNumber()
{
    std::lock_guard g(lockSection);
    return platformNumber;
}

uint16_t TFirmwareUpgrade::GetAvailableVersion()
{
    std::lock_guard g(lockSection);
    return availableVersion;
}

uint32_t TFirmwareUpgrade::GetSerialNumber(int station)
{
    return linkThread ? linkThread->GetSerialNumber(station) : 0;
}

void TFirmwareUpgrade::PostCommand(int code)
{
    // Keeps kQuit out as well: it is -1, and Terminate puts it in the queue directly.
    if (code < FUE_TIMERTICK || code > FUE_CANCEL)
        return;
    queue.post(code);  // never fails
}

void TFirmwareUpgrade::TimerTick()
{
    // Only an upgrade has use for the ticks: an idle thread, which would drop them, is left
    // asleep, and with no countdown armed either the timer stops until the next start.
    bool expired = false;
    bool armed;
    {
        std::lock_guard g(timeOutMutex);
        if (upgrading.load())
            PostCommand(FUE_TIMERTICK);
        if (timeOutTicks > 0 && --timeOutTicks == 0)
            expired = true;
        armed = timeOutTicks > 0;
    }
    if (expired)
        PostCommand(FUE_TIMEOUT);
    // A countdown armed by another thread just before this stop is not lost: its KeepTicking is
    // posted to this loop and starts the timer again.
    if (!armed && !upgrading.load())
        StopTicking();
}

void TFirmwareUpgrade::SetTimeOut(int ms)
{
    {
        std::lock_guard g(timeOutMutex);
        // The division rounds down: 500 ms gives 62 ticks, or 496 ms. Less than 8 ms would give 0,
        // which means no countdown, hence the minimum of 1.
        timeOutTicks = std::max(1, ms / kTimerIntervalMs);
    }
    KeepTicking();
}

// ---------------------------------------------------------------------------------------
// Thread side

void TFirmwareUpgrade::Execute()
{
    for (;;) {
        int code = queue.wait();
        // Ticks queued while a step ran are not handled one after another.
        while (code == FUE_TIMERTICK) {
            // Ten waiting ticks shrink to one, and ten ticks followed by a cancel become the
            // cancel at once.
            const auto next = queue.tryTake();
            if (!next)
                break;
            code = *next;
        }
        // The state is copied so that the step runs without the lock; the steps take lockSection
        // themselves, and a std::mutex cannot be locked twice by one thread.
        int state;
        {
            std::lock_guard g(lockSection);
            state = upgradeState;
        }
        if (code == kQuit) {
            // Ended in the middle of an upgrade: as a cancel, so the target goes back.
            if (state == EUpgradingWords || state == EUpgradingBlocks)
                Finish(FUE_ERROR_CANCELLED);
            break;
        }
        switch (state) {
        case EReadingNewsFile: ReadingNewsFile(code); break;
        case EIdle: Idle(code); break;
        case EUpgradingWords: UpgradingWords(code); break;
        case EUpgradingBlocks: UpgradingBlocks(code); break;
        default: break;
        }
    }
    // An upgrade cut short by the end of the program still gives back what it holds.
    if (conversation && linkThread)
        linkThread->ReleaseBootConversation(conversation);
    conversation = 0;
    // Set last, since Terminate stops turning the main loop and goes on to join as soon as it
    // reads true.
    finished = true;
}

void TFirmwareUpgrade::Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TFirmwareUpgrade::ReadingNewsFile(int code)
{
    if (code != FUE_TIMEOUT)
        return;
    // The order matters: the first step fills newsText, the second takes imagePath from it and the
    // third loads that image. A failure skips the rest.
    const bool ok = ReadFilesNews() && IsThereAnUpgradeFileToRead() && ReadUpgradeFile();
    std::lock_guard g(lockSection);
    errorCode = ok ? FUE_OK : FUE_ERROR_NO_FIRMWARE;
    // The version was published before the image was loaded, so it is withdrawn when the image
    // cannot be read.
    if (!ok)
        availableVersion = 0;
    upgradeState = EIdle;
}

bool TFirmwareUpgrade::ReadFilesNews()
{
    auto text = firmware::readInfoText(firmware::joinFirmwarePath(firmwareFolder, newsFileName));
    if (!text) {
        std::lock_guard g(lockSection);
        errorCode = FUE_ERROR_READ;
        return false;
    }
    newsText = std::move(*text);
    return true;
}

bool TFirmwareUpgrade::IsThereAnUpgradeFileToRead()
{
    const auto info = firmware::parseUpgradeInfo(newsText);
    if (!info)
        return false;
    imagePath = firmware::joinFirmwarePath(firmwareFolder, info->imageName);
    newsNumber = info->number;
    newsComment = info->text;
    std::lock_guard g(lockSection);
    availableVersion = info->version;
    return true;
}

bool TFirmwareUpgrade::ReadUpgradeFile() { return firmware::readUpgradeFile(table, imagePath); }

void TFirmwareUpgrade::Finish(int code)
{
    // A target left in its boot loader goes back to its application (with nothing else
    // it would stay there until it is switched off).
    if (code != FUE_OK && enteredBootLoader && linkThread)
        linkThread->ExitBootMode(targetStation);
    enteredBootLoader = false;
    if (linkThread)
        linkThread->ReleaseBootConversation(conversation);
    conversation = 0;
    platformRecord = firmware::PlatformRecord{};
    {
        std::lock_guard g(lockSection);
        errorCode = code;
        upgradeState = EIdle;
    }
    // Cleared after the result is stored: whoever sees Upgrading() turn false finds the final
    // state and error, and no new start can slip in before this line and lose its flag.
    upgrading = false;
}

void TFirmwareUpgrade::Idle(int code)
{
    if (code != FUE_START)
        return;
    int target;
    {
        // Clearing the cancel flag here keeps a cancel left from an earlier upgrade from ending
        // this one at its first record.
        std::lock_guard g(lockSection);
        startPending = false;
        progressPercent = 0;
        errorCode = FUE_OK;
        cancelRequested = false;
        target = targetStation;
    }
    upgrading = true;
    enteredBootLoader = false;
    if (!linkThread)
        return Finish(FUE_ERROR_NO_LINK);
    for (int i = 0; i < 20; ++i)
        Pause(25);
    conversation = linkThread->ClaimBootConversation();
    if (!conversation || !StartOk())
        return Finish(FUE_ERROR_START);
    const int version = linkThread->GetQxConnectVersion();
    // Interface version 259 and up takes blocks, 258 and below takes single records. An interface
    // in its own boot loader takes blocks when it is itself the target.
    const bool blocks = version > 258 || (version == int(kInterfaceBootVersion) && target == kStationUsb);
    recordsDone = 0;
    recordCursor = 0;
    std::lock_guard g(lockSection);
    upgradeState = blocks ? EUpgradingBlocks : EUpgradingWords;
}

bool TFirmwareUpgrade::StartOk()
{
    const int target = targetStation;
    const int state = linkThread->GetLinkState(target);
    if (state != 2 && state != 3)
        return false;
    auto usable = [](const firmware::PlatformRecord& r) { return r.platformIndex != 0 && r.platformImage; };
    if (target == kStationUsb) {
        uint8_t info[kInfoBytes];
        linkThread->GetQxConnectInfo(info);
        const int p = getLe16(info + kInfoPlatformOffset);
        // Checked before boot mode is requested, so an interface with no loaded image for its
        // platform is not restarted for nothing.
        if (!firmware::isUsbUpgradePlatform(p) || !usable(table.record(p)))
            return false;
    }
    uint32_t serial = 0;
    for (int i = 0; i < 25 && serial == 0; ++i)
        serial = GetSerialNumber(target);
    if (serial == 0)
        return false;
    // Set before the attempt: should it fail halfway, Finish still sends the target back to its
    // application.
    enteredBootLoader = true;
    if (!linkThread->PutInBootMode(target))
        return false;
    const int platform = IdentifyPlatform(target);
    {
        std::lock_guard g(lockSection);
        platformNumber = platform;
    }
    if (platform < 0 || platform >= firmware::kPlatformCount)
        return false;
    platformRecord = table.record(platform);
    if (!usable(platformRecord))
        return false;
    // These platforms get no erase request; the thread waits 100 times 100 ms, 10 seconds, in its
    // place.
    if (firmware::isSelfErasingPlatform(int(platformRecord.platformIndex))) {
        for (int i = 0; i < 100; ++i)
            Pause(100);
        return true;
    }
    return linkThread->FlasErase(target);
}

int TFirmwareUpgrade::IdentifyPlatform(int station)
{
    for (int i = 0; i < 20; ++i)
        Pause(10);
    return identifyBootPlatform(*linkThread, table, station);
}

void TFirmwareUpgrade::SetProgress()
{
    // The image has records 0 to n. With n = 50 the last one gives 51 * 100 / 50 = 102, cut to
    // 100; the 64-bit product keeps large counts from overflowing.
    const uint32_t n = platformRecord.recordCount();
    std::lock_guard g(lockSection);
    // The last record is number N + 1: the percent stops at 100.
    progressPercent = n ? int(std::min<uint64_t>(uint64_t(recordsDone) * 100 / n, 100)) : 100;
}

bool TFirmwareUpgrade::CancelRequested()
{
    std::lock_guard g(lockSection);
    return cancelRequested;
}

void TFirmwareUpgrade::UpgradingWords(int code)
{
    bool cancel = CancelRequested();
    if (code == FUE_CANCEL) {
        if (cancel)
            Finish(FUE_ERROR_CANCELLED);
        return;
    }
    if (code != FUE_TIMERTICK)
        return;
    const uint32_t n = platformRecord.recordCount();
    uint8_t command[8], answer[8];
    firmware::PlatformRecord::recordBytes(*platformRecord.platformImage, recordCursor, command, answer);
    if (!linkThread->SendFirmwareUpgradeWord(targetStation, command, answer))
        return Finish(FUE_ERROR_EXCHANGE);
    ++recordsDone;
    ++recordCursor;
    SetProgress();
    cancel = CancelRequested();
    // Record n has been answered. The target leaves its boot loader here because Finish sends it
    // back only after a failure, and clearing the flag stops Finish from doing it twice when a
    // cancel came in.
    if (recordsDone > n) {
        linkThread->ExitBootMode(targetStation);
        enteredBootLoader = false;
        return Finish(cancel ? FUE_ERROR_CANCELLED : FUE_OK);
    }
    if (cancel)
        Finish(FUE_ERROR_CANCELLED);
}

void TFirmwareUpgrade::UpgradingBlocks(int code)
{
    bool cancel = CancelRequested();
    if (code == FUE_CANCEL) {
        if (cancel)
            Finish(FUE_ERROR_CANCELLED);
        return;
    }
    if (code != FUE_TIMERTICK)
        return;
    const uint32_t n = platformRecord.recordCount();
    uint8_t send[kRecordsPerBlock * 8], expected[kRecordsPerBlock * 8], answers[kRecordsPerBlock * 8];
    int count = 0;
    // With n = 100 the first block carries 64 records and the second 37, which brings recordsDone
    // to 101 and ends the upgrade.
    while (count < kRecordsPerBlock && recordsDone <= n) {
        firmware::PlatformRecord::recordBytes(*platformRecord.platformImage, recordCursor, send + 8 * count,
                                              expected + 8 * count);
        ++recordCursor;
        ++recordsDone;
        ++count;
    }
    bool matched = false;
    // Wrong answers make the same block go out again, up to 40 times with 50 ms between; a failed
    // exchange ends the upgrade at once.
    for (int attempt = 0; attempt < kBlockTries && !matched; ++attempt) {
        if (!linkThread->SendReceiveFirmwareUpgradeBlock(targetStation, send, count, answers))
            return Finish(FUE_ERROR_EXCHANGE);
        matched = std::memcmp(answers, expected, size_t(8 * count)) == 0;
        if (!matched)
            Pause(50);
    }
    if (!matched)
        return Finish(FUE_ERROR_ANSWERS);
    // recordsDone was raised while the block was filled, but the percent moves only now that its
    // answers have matched.
    SetProgress();
    cancel = CancelRequested();
    if (recordsDone > n) {
        linkThread->ExitBootMode(targetStation);
        enteredBootLoader = false;
        return Finish(cancel ? FUE_ERROR_CANCELLED : FUE_OK);
    }
    if (cancel)
        Finish(FUE_ERROR_CANCELLED);
}
