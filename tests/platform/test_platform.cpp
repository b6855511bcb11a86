#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/CommandQueue.h"
#include "platform/Locks.h"
#include "platform/MainLoop.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/WorkerThread.h"
#include "tests/platform/LoopCases.h"

using platform::ManualLoop;

TEST(ManualLoop, WaitWhilePumpingRunsTimerThatFiresInside)
{
    ManualLoop loop;
    int fired = 0;
    loop.startTimer(30, [&] { ++fired; });
    bool done = loop.waitWhilePumping([&] { return fired >= 2; }, 100);
    EXPECT_TRUE(done);
    EXPECT_EQ(loop.nowMs(), 60);
}

TEST(ManualLoop, WaitTimesOutAndSleepDoesNotPump)
{
    ManualLoop loop;
    int fired = 0;
    loop.startTimer(10, [&] { ++fired; });
    loop.sleepMs(50);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(loop.waitWhilePumping([] { return false; }, 25));
    EXPECT_EQ(fired, 3); // overdue once at 50 (not once per missed period), then 60 and 70
    EXPECT_EQ(loop.nowMs(), 75);
}

INSTANTIATE_TYPED_TEST_SUITE_P(Manual, MainLoopCases, ManualLoop);

TEST(ManualLoop, HandlerMayStopItsOwnTimerAndPostedTasksRunOnPump)
{
    ManualLoop loop;
    int fired = 0;
    platform::MainLoop::TimerId id = 0;
    id = loop.startTimer(1, [&] {
        ++fired;
        loop.stopTimer(id);
    });
    loop.advance(10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(loop.timerCount(), 0);

    int ran = 0;
    std::thread([&] { loop.post([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 0);
    loop.pumpPending();
    EXPECT_EQ(ran, 1);
}

TEST(WorkerThread, StartedAndEndedAThousandTimesNeverDeadlocks)
{
    constexpr int kTerminate = 31;
    std::atomic<int> handled{0};
    for (int i = 0; i < 1000; ++i) {
        platform::WorkerThread worker;
        worker.start([&](int code) {
            if (code == kTerminate)
                return false;
            handled.fetch_add(1);
            return true;
        });
        worker.post(1);
        worker.post(2);
        if (i % 2)
            worker.stop(kTerminate); // the other half rely on the destructor
    }
    EXPECT_EQ(handled.load(), 2000);
}

TEST(WorkerThread, StopTwiceAndRestartAfterStop)
{
    platform::WorkerThread worker;
    std::atomic<int> seen{0};
    auto handler = [&](int code) {
        if (code == 0)
            return false;
        seen += code;
        return true;
    };
    worker.start(handler);
    worker.post(5);
    worker.stop(0);
    worker.stop(0);
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(seen.load(), 5);
}

// A worker keeping its clock on a loop moved by hand.  The handler notes the codes it
// gets; a marker posted after the clock was moved comes after everything due by then, so
// the test sees exactly what fell due without waiting for time to pass.
class WorkerClock : public ::testing::Test {
protected:
    enum : int { kTick = 1, kAlarm = 2, kMarker = 3, kBusy = 4, kEnd = 5, kPause = 6, kA = 10, kB = 11, kC = 12 };
    static constexpr int kPeriod = 35;

    void SetUp() override
    {
        worker.tickEvery(kPeriod, kTick, loop);
        worker.start([this](int code) {
            if (code == kEnd)
                return false;
            if (code == kPause) {
                worker.pause(50);
                pauseEnded = loop.nowMs();
            }
            std::unique_lock lock(mutex);
            if (code == kBusy) {
                busy = true;
                changed.notify_all();
                changed.wait(lock, [&] { return !busy; });
            }
            got.push_back(code);
            changed.notify_all();
            return true;
        });
    }
    void TearDown() override { worker.stop(kEnd); }

    // What the handler got since the last call, once everything due by now was handled.
    std::vector<int> settle()
    {
        worker.post(kMarker);
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return !got.empty() && got.back() == kMarker; }));
        std::vector<int> taken(got.begin(), got.end() - (got.empty() ? 0 : 1));
        got.clear();
        return taken;
    }
    // Keeps the handler inside a command until release().
    void hold()
    {
        worker.post(kBusy);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return busy; }));
    }
    void release()
    {
        std::lock_guard lock(mutex);
        busy = false;
        changed.notify_all();
    }

    ManualLoop loop; // outlives the worker, which watches its clock
    platform::WorkerThread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> got; // under mutex
    bool busy = false;    // under mutex
    std::atomic<int64_t> pauseEnded{-1};
};

// In lockstep the clock does not move on until the worker has handled what fell due, so
// no period is folded however fast the clock is moved; a pause lets the clock run.
TEST_F(WorkerClock, InLockstepEveryTickComesOnItsTimeAndAPauseLetsTheClockRun)
{
    loop.setLockstep(true);
    loop.advance(10 * kPeriod);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(got, std::vector<int>(10, kTick)) << "seen before advance() returned, none folded";
        got.clear();
    }
    worker.post(kPause); // at 350, taken at 350 or 351
    loop.advance(100);
    EXPECT_GE(pauseEnded.load(), 400);
    EXPECT_LE(pauseEnded.load(), 401);
    std::lock_guard lock(mutex);
    EXPECT_EQ(got, (std::vector<int>{kPause, kTick, kTick})) << "the tick at 385 after the pause, then 420";
}

TEST_F(WorkerClock, TicksFollowTheLoopClockAndABusySpellGivesOneTick)
{
    EXPECT_EQ(loop.timerCount(), 0) << "nothing runs on the main loop";
    loop.advance(kPeriod - 1);
    EXPECT_EQ(settle(), std::vector<int>{});
    for (int i = 0; i < 3; ++i) {
        loop.advance(i ? kPeriod : 1);
        EXPECT_EQ(settle(), std::vector<int>{kTick}) << i;
    }
    hold();
    loop.advance(10 * kPeriod);
    release();
    EXPECT_EQ(settle(), (std::vector<int>{kBusy, kTick})) << "ten periods missed come as one tick";
    loop.advance(kPeriod);
    EXPECT_EQ(settle(), std::vector<int>{kTick}) << "and the ticks keep their times";
}

TEST_F(WorkerClock, CommandsAndClockEventsComeInTheOrderTheyFellDue)
{
    hold();                 // at 0
    loop.advance(10);
    worker.post(kA);        // 10: before the tick
    loop.advance(25);
    worker.post(kB);        // 35: with the tick, after it, as a timer would have posted it
    worker.setAlarm(2, kAlarm); // at 105
    loop.advance(2 * kPeriod);
    worker.post(kC);        // 105: the alarm first, the ticks at 70 and 105 folded into the one at 35
    release();
    EXPECT_EQ(settle(), (std::vector<int>{kBusy, kA, kTick, kB, kAlarm, kC}));
}

// The link's timer handler posts its tick before the time-out that the same tick brings.
TEST_F(WorkerClock, AnAlarmDueWithATickComesAfterIt)
{
    loop.advance(kPeriod);
    settle();
    worker.setAlarm(2, kAlarm); // at 105, with the tick
    loop.advance(kPeriod);
    EXPECT_EQ(settle(), std::vector<int>{kTick});
    loop.advance(kPeriod);
    EXPECT_EQ(settle(), (std::vector<int>{kTick, kAlarm}));
}

TEST_F(WorkerClock, AlarmComesOnceAtItsTickAndASecondReplacesIt)
{
    auto alarms = [&] {
        const std::vector<int> seen = settle();
        return std::count(seen.begin(), seen.end(), int(kAlarm));
    };
    struct Case {
        int setAt;     // clock time of the first setAlarm
        int ticks;     // ticks ahead
        int replaceBy; // ticks of a second setAlarm right after, 0 none
        int dueAt;     // when it is given
    };
    const Case cases[] = {
        {0, 3, 0, 105},
        {20, 3, 0, 105},  // counted from the next tick, as a timer's countdown
        {35, 1, 0, 70},
        {40, 0, 0, 70},   // at least the next tick
        {0, 5, 2, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setAt);
        loop.advance(int(4 * kPeriod - loop.nowMs() % (4 * kPeriod))); // onto a tick
        settle();
        const int64_t origin = loop.nowMs();
        loop.advance(c.setAt);
        worker.setAlarm(c.ticks, kAlarm);
        if (c.replaceBy)
            worker.setAlarm(c.replaceBy, kAlarm);
        loop.advance(int(origin + c.dueAt - 1 - loop.nowMs()));
        EXPECT_EQ(alarms(), 0);
        loop.advance(1);
        EXPECT_EQ(alarms(), 1);
        loop.advance(6 * kPeriod);
        EXPECT_EQ(alarms(), 0) << "given once";
    }
}

TEST(CommandQueue, WaitForTimesOutAndKeepsOrder)
{
    platform::CommandQueue<int> q;
    EXPECT_FALSE(q.waitFor(std::chrono::milliseconds(5)).has_value());
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            q.post(i);
    });
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(q.wait(), i);
    producer.join();
}

TEST(RecursiveLock, TryLockNestsOnOwnThreadAndFailsOnAnother)
{
    platform::RecursiveLock lock;
    ASSERT_TRUE(lock.tryLock());
    {
        platform::TryGuard again(lock);
        EXPECT_TRUE(again);
    }
    bool other = true;
    std::thread([&] { other = lock.tryLock(); }).join();
    EXPECT_FALSE(other);
    lock.unlock();
    std::thread([&] {
        platform::TryGuard g(lock);
        other = g.owns();
    }).join();
    EXPECT_TRUE(other);
}

TEST(RegularFile, OnlyARegularFileOpens)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velkoran-regular-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string plain = (dir / "plain.txt").string();
    std::ofstream(plain) << "text";
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir / "socket").string();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    // A socket's address holds 107 bytes and the temporary folder may be longer: the
    // socket is bound through a short name of the folder, its descriptor's.
    const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    const std::string bindPath = "/proc/self/fd/" + std::to_string(dirFd) + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(bindPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, bindPath.c_str(), bindPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dirFd);
    // A sparse file of 1 GiB takes no room but would take seconds to read.
    const std::string huge = (dir / "huge").string();
    std::filesystem::resize_file((std::ofstream(huge), huge), int64_t{1} << 30);
    using platform::FileRefusal;
    const struct {
        std::string path;
        int64_t maxBytes;
        bool opens;
        FileRefusal refusal;
    } cases[] = {
        {plain, -1, true, FileRefusal::None},
        {plain, 4, true, FileRefusal::None},
        {plain, 3, false, FileRefusal::TooLarge},
        {huge, 1 << 20, false, FileRefusal::TooLarge},
        {huge, -1, true, FileRefusal::None},
        {fifo, -1, false, FileRefusal::NotRegular},
        {socketPath, -1, false, FileRefusal::None}, // a socket does not even open
        {dir.string(), 1 << 20, false, FileRefusal::NotRegular},
        {(dir / "absent").string(), -1, false, FileRefusal::None},
        {"", -1, false, FileRefusal::None},
    };
    for (const auto& c : cases) {
        FileRefusal refusal = FileRefusal::TooLarge;
        const int fd = platform::openRegularFile(c.path, &refusal, c.maxBytes);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        EXPECT_EQ(refusal, c.refusal) << c.path;
        if (fd >= 0) {
            char buffer[8];
            EXPECT_EQ(::read(fd, buffer, sizeof buffer), c.path == plain ? 4 : 8) << "the descriptor reads as usual";
            ::close(fd);
        }
    }
    ::close(sock);
    std::filesystem::remove_all(dir);
}

// Whatever the pieces a caller hands over (the file goes to the disk in large aligned
// pieces where the file system takes them), the file holds exactly the bytes written.
TEST(ReplacingFile, HoldsEveryByteInOrderWhateverThePieces)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velkoran-replacing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "target.csv").string();
    std::ofstream(path) << "the previous file";
    const size_t mib = size_t{1} << 20;
    const struct {
        const char* name;
        std::vector<size_t> pieces;
    } cases[] = {
        {"nothing", {}},
        {"a few bytes", {7}},
        {"odd pieces past several large ones", std::vector<size_t>(10, 1000003)},
        {"one piece past two large ones", {9 * mib + 11}},
        {"whole aligned pieces", {4 * mib, 4 * mib, 4096}},
        {"small after large", {5 * mib + 1, 3, 4095, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        platform::ReplacingFile file(path);
        ASSERT_TRUE(file.isOpen());
        for (size_t size : c.pieces) {
            std::string piece(size, '\0');
            for (size_t i = 0; i < size; ++i) {
                const size_t at = expected.size() + i;
                piece[i] = static_cast<char>((at * 131 + at / 4093) & 0xFF);
            }
            ASSERT_TRUE(file.write(piece));
            expected += piece;
        }
        ASSERT_TRUE(file.commit());
        std::ifstream in(path, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    }
    std::filesystem::remove_all(dir);
}

namespace {

// A folder of this test's own, removed with everything in it.
class OwnFolder {
public:
    explicit OwnFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "velkoran-replacing-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~OwnFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.insert(e.path().filename().string());
        return out;
    }

private:
    std::filesystem::path path_;
};

std::string contentOf(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Bytes that never reached the disk are no saved file: the previous one stays as it was
// and nothing is left beside it.
TEST(ReplacingFile, AFailedFlushReportsFailureAndLeavesTheTargetUntouched)
{
    struct FailingFlush {
        FailingFlush()
        {
            platform::replacingFileFlush = [](int) {
                errno = EIO;
                return -1;
            };
        }
        ~FailingFlush() { platform::replacingFileFlush = ::fsync; }
    };
    const struct {
        const char* name;
        size_t bytes;
    } cases[] = {{"a few bytes", 5}, {"past a large piece", (size_t{5} << 20) + 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnFolder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::filesystem::path target = folder.path() / "target.csv";
        std::ofstream(target) << "the previous file";
        {
            FailingFlush failing;
            platform::ReplacingFile file(target.string());
            ASSERT_TRUE(file.isOpen());
            ASSERT_TRUE(file.write(std::string(c.bytes, 'n')));
            EXPECT_FALSE(file.commit());
            EXPECT_EQ(file.error(), EIO);
        }
        EXPECT_EQ(contentOf(target), "the previous file");
        EXPECT_EQ(folder.names(), std::set<std::string>{"target.csv"}) << "no temporary file stays";
    }
}

namespace {
// Writes of replacing files that fail with EIO at exactly one call, counted from 1 (0
// none), while every other call writes as usual; counts the calls.
struct OneFailingWrite {
    static inline std::atomic<int> calls{0}, failing{0};
    explicit OneFailingWrite(int at)
    {
        calls = 0;
        failing = at;
        platform::replacingFileWrite = [](int fd, const void* p, size_t n) -> ssize_t {
            if (++calls == failing) {
                errno = EIO;
                return -1;
            }
            return ::write(fd, p, n);
        };
    }
    ~OneFailingWrite() { platform::replacingFileWrite = ::write; }
};
} // namespace

// A piece that did not reach the file is no saved file, though every piece after it was
// written: whichever write fails, the first piece handed to the disk while the next
// fills, one in the middle or the tail, the save fails with the target untouched.
TEST(ReplacingFile, OneLostPieceAmongWrittenOnesFailsTheSave)
{
    const std::string bytes((size_t{13} << 20) + 4097, 'p');
    auto save = [&](const std::filesystem::path& target, int& error) {
        platform::ReplacingFile file(target.string());
        if (!file.isOpen())
            return false;
        // In the pieces a datalog save hands over.
        for (size_t at = 0; at < bytes.size(); at += size_t{1} << 20)
            (void)file.write(std::string_view(bytes).substr(at, size_t{1} << 20));
        const bool committed = file.commit();
        error = file.error();
        return committed;
    };
    int writes = 0;
    {
        OwnFolder folder;
        ASSERT_FALSE(folder.path().empty());
        OneFailingWrite counting(0);
        int error = 0;
        ASSERT_TRUE(save(folder.path() / "target.csv", error));
        writes = OneFailingWrite::calls;
        EXPECT_TRUE(contentOf(folder.path() / "target.csv") == bytes);
    }
    ASSERT_GE(writes, 4) << "the file goes out in several pieces";
    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE("write " + std::to_string(failing) + " of " + std::to_string(writes) + " fails");
        OwnFolder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::filesystem::path target = folder.path() / "target.csv";
        std::ofstream(target) << "the previous file";
        int error = 0;
        bool saved = true;
        {
            OneFailingWrite failingWrite(failing);
            saved = save(target, error);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, EIO);
        EXPECT_EQ(contentOf(target), "the previous file");
        EXPECT_EQ(folder.names(), std::set<std::string>{"target.csv"}) << "no temporary file stays";
    }
}

// Whether another user can reach what lies in `folder`: every folder on its way must let
// others through.
bool othersCanReach(std::filesystem::path folder)
{
    std::error_code ec;
    folder = std::filesystem::absolute(folder, ec);
    if (ec)
        return false;
    for (;; folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH))
            return false;
        if (folder == folder.root_path())
            return true;
    }
}

// A temporary file whose process runs as another user cannot be told from one of a
// running save (the process cannot be signalled): it is kept.
TEST(ReplacingFile, AnotherUsersTemporaryFileIsKept)
{
    // The other user must reach the folder: a per-user temporary folder (0700) would not let
    // it, so the folder goes where others may pass.
    std::filesystem::path parent;
    for (const std::filesystem::path& candidate : {std::filesystem::temp_directory_path(),
                                                  std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp")})
        if (othersCanReach(candidate)) {
            parent = candidate;
            break;
        }
    if (parent.empty())
        GTEST_SKIP() << "no temporary folder that another user can reach: not tried";
    OwnFolder folder(parent);
    ASSERT_FALSE(folder.path().empty());
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // To the child, once it runs as another user, this process is another user's.
    const std::string others = ".vkran-" + std::to_string(::getpid()) + "-0.tmp";
    std::ofstream(folder.path() / others) << "another user's save";
    constexpr int kCannotSwitch = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kCannotSwitch);
        platform::ReplacingFile file((folder.path() / "run.csv").string());
        ::_exit(file.isOpen() && file.write("saved") && file.commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotSwitch)
        GTEST_SKIP() << "this process cannot switch to another user (uid 65534): not tried";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's save failed";
    EXPECT_EQ(folder.names(), (std::set<std::string>{others, "run.csv"}));
    EXPECT_EQ(contentOf(folder.path() / others), "another user's save");
}

namespace {
// The id of a process that has ended.
pid_t goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return child;
}

std::string temporaryName(pid_t pid, int n)
{
    return ".vkran-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}
} // namespace

// A gone process's temporary file is swept; a link or a folder that only bears such a
// name is someone else's and stays, and so does what the link points to.
TEST(ReplacingFile, TheSweepRemovesOnlyPlainFilesOfGoneProcesses)
{
    OwnFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const pid_t gone = goneProcess();
    ASSERT_GT(gone, 0);
    std::ofstream(folder.path() / temporaryName(gone, 0)) << "a killed save";
    std::ofstream(folder.path() / "pointed.csv") << "kept";
    std::filesystem::create_symlink("pointed.csv", folder.path() / temporaryName(gone, 1));
    std::filesystem::create_directory(folder.path() / temporaryName(gone, 2));

    platform::ReplacingFile file((folder.path() / "run.csv").string());
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(file.write("saved") && file.commit());
    EXPECT_EQ(folder.names(), (std::set<std::string>{"pointed.csv", "run.csv", temporaryName(gone, 1),
                                                     temporaryName(gone, 2)}));
    EXPECT_EQ(contentOf(folder.path() / "pointed.csv"), "kept");
}

// The replaced file keeps every mode bit of the one it replaces, the special ones included.
TEST(ReplacingFile, TheReplacedFileKeepsItsModeBits)
{
    OwnFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path target = folder.path() / "target.csv";
    for (const mode_t mode : {mode_t{0640}, mode_t{04755}, mode_t{02750}, mode_t{01644}, mode_t{07700}}) {
        SCOPED_TRACE(std::to_string(mode));
        std::ofstream(target) << "the previous file";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        ASSERT_EQ(before.st_mode & 07777, mode) << "the file system keeps the bits";
        {
            platform::ReplacingFile file(target.string());
            ASSERT_TRUE(file.write("saved") && file.commit());
        }
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(contentOf(target), "saved");
    }
}

// A temporary name already taken (this process's own, so the sweep leaves it) is passed
// over for the next one.
TEST(ReplacingFile, ATakenTemporaryNameIsPassedOver)
{
    OwnFolder folder;
    ASSERT_FALSE(folder.path().empty());
    int next = -1;
    {
        platform::ReplacingFile probe((folder.path() / "probe.csv").string());
        ASSERT_TRUE(probe.isOpen());
        for (const std::string& name : folder.names())
            if (name.rfind(".vkran-", 0) == 0)
                next = std::stoi(name.substr(name.rfind('-') + 1)) + 1;
    }
    ASSERT_GE(next, 0) << "the probe's temporary file was found";
    for (int n = next; n < next + 5; ++n)
        std::ofstream(folder.path() / temporaryName(::getpid(), n)) << "taken";

    platform::ReplacingFile file((folder.path() / "run.csv").string());
    ASSERT_TRUE(file.isOpen()) << file.error();
    EXPECT_TRUE(file.write("saved") && file.commit());
    EXPECT_EQ(contentOf(folder.path() / "run.csv"), "saved");
    for (int n = next; n < next + 5; ++n)
        EXPECT_EQ(contentOf(folder.path() / temporaryName(::getpid(), n)), "taken") << n;
}
