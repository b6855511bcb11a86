#include "platform/ReplacingFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Pieces written straight to the disk: aligned as direct writes must be, and large.
constexpr size_t kDirectAlign = 4096;
constexpr size_t kStageBytes = size_t{4} << 20;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path)
{
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A device or a FIFO is written in place or not at all; a rename would swap the
    // node itself for a plain file.
    if (path.empty() || (exists && !S_ISREG(st.st_mode)))
        return;
    static std::atomic<unsigned> serial{0};
    const std::string folder = folderOf(path);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = folder + "/.vkran-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        return;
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

void ReplacingFile::endDirect()
{
#ifdef O_DIRECT
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
#endif
    direct_ = false;
}

bool ReplacingFile::writeOut(const char* p, size_t left)
{
    while (ok_ && left) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && direct_) {
            // Refused direct after all (a short piece before left the offset unaligned,
            // or the file system wants other sizes): the rest goes through the cache.
            endDirect();
            continue;
        }
        if (n <= 0) {
            ok_ = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return ok_;
}

// The staged piece out.  The last is rarely a whole number of aligned blocks: its tail
// goes through the cache.
bool ReplacingFile::writeStaged(bool last)
{
    const size_t aligned = last ? staged_ / kDirectAlign * kDirectAlign : staged_;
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
        ok_ = false;
    if (direct_ && ok_ && !stage_) {
        stage_.reset(static_cast<char*>(std::aligned_alloc(kDirectAlign, kStageBytes)));
        if (!stage_)
            endDirect();
    }
    if (!direct_ && staged_ == 0)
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
    if (fd_ < 0)
        return false;
    if (ok_ && staged_ > 0)
        (void)writeStaged(true);
    bool ok = ok_ && ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    ok = ok && ::rename(temp_.c_str(), path_.c_str()) == 0;
    if (!ok)
        ::unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

void ReplacingFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
    }
}

} // namespace platform
