#include "platform/ReplacingFile.h"

#include "platform/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kPrefix[] = ".vkran-";
constexpr char kSuffix[] = ".tmp";

// Pieces written straight to the disk: aligned as direct writes must be (a large page
// is), and large.
constexpr size_t kDirectAlign = 4096;
constexpr size_t kStageBytes = size_t{4} << 20;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process id in a name ".vkran-<pid>-<n>.tmp", or 0 when the name is not one.
pid_t pidOfTemporaryName(std::string_view name)
{
    const std::string_view prefix(kPrefix), suffix(kSuffix);
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 9)
        return 0;
    long pid = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == dash)
            continue;
        if (c < '0' || c > '9')
            return 0;
        if (i < dash)
            pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= 0x3FFFFFFF ? pid_t(pid) : 0;
}

// Removes from `folder` the temporary files of this kind whose process no longer runs;
// those of running processes, this one's included, are left alone.
void removeStaleTemporaryFiles(const std::string& folder)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    const int dfd = ::dirfd(d);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = pidOfTemporaryName(e->d_name);
        if (pid == 0 || pid == self)
            continue;
        // Only a process that is certainly gone: one of another user answers EPERM.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            (void)::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

} // namespace

int (*replacingFileFlush)(int fd) = ::fsync;
ssize_t (*replacingFileWrite)(int fd, const void* bytes, size_t n) = ::write;

ReplacingFile::ReplacingFile(const std::string& path) : path_(path)
{
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A device or a FIFO is written in place or not at all; a rename would swap the
    // node itself for a plain file.
    if (path.empty()) {
        fail(ENOENT);
        return;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return;
    }
    static std::atomic<unsigned> serial{0};
    const std::string folder = folderOf(path);
    removeStaleTemporaryFiles(folder);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = folder + "/" + kPrefix + std::to_string(::getpid()) + "-" + std::to_string(serial++) + kSuffix;
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    if (exists)
        (void)::fchmod(fd_, st.st_mode & 07777);
#ifdef O_DIRECT
    // A file system that cannot write direct refuses the flag; the file is then written
    // through the page cache.
    const int flags = ::fcntl(fd_, F_GETFL);
    direct_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
#endif
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::Free::operator()(char* p) const { std::free(p); }

void ReplacingFile::fail(int err)
{
    ok_ = false;
    if (error_ == 0)
        error_ = err != 0 ? err : EIO;
}

namespace {

// From here on the file's writes go through the page cache.
void clearDirect(int fd)
{
#ifdef O_DIRECT
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
#else
    (void)fd;
#endif
}

// Writes every byte or fails with errno; a refusal of direct writes (a short piece
// before left the offset unaligned, or the file system wants other sizes) turns them
// off and the rest goes through the cache.
int writeAll(int fd, const char* p, size_t left, bool& direct)
{
    while (left) {
        const ssize_t n = replacingFileWrite(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && direct) {
            clearDirect(fd);
            direct = false;
            continue;
        }
        if (n <= 0)
            return n < 0 && errno != 0 ? errno : ENOSPC;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

void ReplacingFile::endDirect()
{
    clearDirect(fd_);
    direct_ = false;
}

bool ReplacingFile::writeOut(const char* p, size_t left)
{
    if (!ok_ || !waitInFlight())
        return false;
    bool direct = direct_;
    const int err = writeAll(fd_, p, left, direct);
    direct_ = direct;
    if (err)
        fail(err);
    return ok_;
}

bool ReplacingFile::waitInFlight()
{
    if (inFlight_.valid()) {
        const Outcome done = inFlight_.get();
        if (done.directRefused)
            direct_ = false;
        if (done.error)
            fail(done.error);
    }
    return ok_;
}

// The staged piece out: a full one is handed over to be written while the next fills.
// The last is rarely a whole number of aligned blocks: its tail goes through the cache.
bool ReplacingFile::writeStaged(bool last)
{
    if (!last) {
        if (!waitInFlight())
            return false;
        if (!spare_)
            spare_.reset(allocateInHugePages(kStageBytes));
        if (!spare_) {
            if (!writeOut(stage_.get(), staged_))
                return false;
            staged_ = 0;
            return true;
        }
        std::swap(stage_, spare_);
        const char* piece = spare_.get();
        const size_t n = staged_;
        staged_ = 0;
        inFlight_ = std::async(std::launch::async, [fd = fd_, piece, n, direct = direct_]() mutable {
            Outcome out;
            out.error = writeAll(fd, piece, n, direct);
            out.directRefused = !direct;
            return out;
        });
        return true;
    }
    const size_t aligned = staged_ / kDirectAlign * kDirectAlign;
    if (!writeOut(stage_.get(), aligned))
        return false;
    if (aligned < staged_) {
        endDirect();
        if (!writeOut(stage_.get() + aligned, staged_ - aligned))
            return false;
    }
    staged_ = 0;
    return true;
}

bool ReplacingFile::write(std::string_view bytes)
{
    if (fd_ < 0)
        fail(EBADF);
    if (direct_ && ok_ && !stage_) {
        stage_.reset(allocateInHugePages(kStageBytes));
        if (!stage_)
            endDirect();
    }
    if (!direct_ && staged_ == 0 && !inFlight_.valid())
        return writeOut(bytes.data(), bytes.size());
    while (ok_ && !bytes.empty()) {
        const size_t n = std::min(bytes.size(), kStageBytes - staged_);
        std::memcpy(stage_.get() + staged_, bytes.data(), n);
        staged_ += n;
        bytes.remove_prefix(n);
        if (staged_ == kStageBytes && !writeStaged(false))
            return false;
    }
    return ok_;
}

bool ReplacingFile::commit()
{
    if (fd_ < 0) {
        fail(EBADF);
        return false;
    }
    if (ok_ && staged_ > 0)
        (void)writeStaged(true);
    (void)waitInFlight();
    if (ok_ && replacingFileFlush(fd_) != 0)
        fail(errno);
    if (::close(fd_) != 0)
        fail(errno);
    fd_ = -1;
    if (ok_ && ::rename(temp_.c_str(), path_.c_str()) != 0)
        fail(errno);
    if (!ok_)
        ::unlink(temp_.c_str());
    temp_.clear();
    return ok_;
}

void ReplacingFile::discard()
{
    if (inFlight_.valid())
        inFlight_.wait();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
    }
}

} // namespace platform
