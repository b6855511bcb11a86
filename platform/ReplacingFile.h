#pragma once
// Writing a file that replaces another: the bytes go to a temporary file in the same
// folder, which is flushed to the disk and renamed over the target only once complete,
// so a save that fails part-way (a full disk, a size limit) leaves the previous file
// as it was.  A target that exists and is not a regular file is never replaced.
//
// The temporary files are named ".vkran-<pid>-<n>.tmp".  One left by a process that was
// killed during its save is removed by the next save into that folder.
//
// Where the file system takes them, the bytes go to the disk straight from a buffer of
// large aligned pieces rather than through the page cache: no copy into the cache, and
// the flush has only the last piece left to wait for.  A full piece is written while the
// next one fills, so the caller's work and the disk's overlap.

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The flush of a committed file to the disk (fsync); replaceable, so that a flush that
// fails can be tried.
extern int (*replacingFileFlush)(int fd);
// The write of a piece of the file (write(2)); replaceable, so that a failure of one piece
// among others that succeed can be tried.
extern ssize_t (*replacingFileWrite)(int fd, const void* bytes, size_t n);

class ReplacingFile {
public:
    // Opens the temporary file beside `path`, after removing the temporary files of
    // processes that are gone.
    explicit ReplacingFile(const std::string& path);
    // A file that was not committed is removed; the target stays untouched.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Appends bytes; false once any write failed (later writes are not tried).
    bool write(std::string_view bytes);
    // Flushes to the disk, closes and renames over the target; false, with the target
    // untouched, when anything on the way failed.
    bool commit();
    // The errno of the first step that failed (opening, a write, the flush, the rename);
    // 0 while none has.
    int error() const { return error_; }

private:
    void fail(int err);
    void discard();
    bool writeOut(const char* p, size_t n);
    bool writeStaged(bool last);
    bool waitInFlight();
    void endDirect();
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool ok_ = true;
    int error_ = 0;
    bool direct_ = false;
    struct Free {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Free> stage_;  // the piece being filled, when writing direct
    std::unique_ptr<char, Free> spare_;  // the piece being written meanwhile
    size_t staged_ = 0;
    // The write of the spare piece: the errno it ended with (0 when whole) and whether
    // the file system refused direct writes on the way.
    struct Outcome {
        int error = 0;
        bool directRefused = false;
    };
    std::future<Outcome> inFlight_;
};

} // namespace platform
