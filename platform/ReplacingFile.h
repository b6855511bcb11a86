#pragma once
// Writing a file that replaces another: the bytes go to a temporary file in the same
// folder, which is flushed to the disk and renamed over the target only once complete,
// so a save that fails part-way (a full disk, a size limit) leaves the previous file
// as it was.  A target that exists and is not a regular file is never replaced.

#include <string>
#include <string_view>

namespace platform {

class ReplacingFile {
public:
    // Opens the temporary file beside `path`.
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

private:
    void discard();
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool ok_ = true;
};

} // namespace platform
