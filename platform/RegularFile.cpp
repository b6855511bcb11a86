/*
 * Opens a path first and then inspects the resulting descriptor, so the type and size checked
 * belong to the very file that is returned, even if the path changes meanwhile. The caller owns
 * the descriptor and closes it.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const std::string& path, FileRefusal* refusal, int64_t maxBytes)
{
    if (refusal)
        *refusal = FileRefusal::None;
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // close() may overwrite errno, so the fstat error is saved and put back.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    FileRefusal why = FileRefusal::None;
    // The type is tested before the size. With maxBytes 100, a file of 100 bytes passes and one of
    // 101 is refused.
    if (!S_ISREG(st.st_mode))
        why = FileRefusal::NotRegular;
    else if (maxBytes >= 0 && static_cast<int64_t>(st.st_size) > maxBytes)
        why = FileRefusal::TooLarge;
    if (why != FileRefusal::None) {
        ::close(fd);
        if (refusal)
            *refusal = why;
        errno = why == FileRefusal::NotRegular ? EINVAL : EFBIG;
        return -1;
    }
    // Non-blocking mode served only the open; a failure to clear it is ignored.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

const char* fileRefusalText(FileRefusal refusal)
{
    switch (refusal) {
    case FileRefusal::NotRegular: return "no es un archivo común";
    case FileRefusal::TooLarge: return "demasiado grande para un archivo de configuración";
    case FileRefusal::None: break;
    }
    return "";
}

} // namespace platform
