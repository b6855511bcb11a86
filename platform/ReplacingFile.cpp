#include "platform/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::write(std::string_view bytes)
{
    if (fd_ < 0)
        ok_ = false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (ok_ && left) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok_ = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return ok_;
}

bool ReplacingFile::commit()
{
    if (fd_ < 0)
        return false;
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
