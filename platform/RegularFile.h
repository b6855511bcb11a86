#pragma once
// Opening a file that the program reads whole: only a regular file is taken.  A FIFO
// or a device would block the open or never end, so it is refused like a file that
// cannot be opened.

#include <string>

namespace platform {

// A read-only descriptor of the regular file at `path`, or -1 (errno set).
int openRegularFile(const std::string& path);

} // namespace platform
