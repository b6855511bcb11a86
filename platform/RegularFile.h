#pragma once
// Opening a file that the program reads whole: only a regular file is taken.  A FIFO
// or a device would block the open or never end, and a file far larger than any the
// reader expects would hold the window while it is read, so both are refused at once.

#include <cstdint>
#include <string>

namespace platform {

// Why a file that exists was not taken.
enum class FileRefusal { None, NotRegular, TooLarge };

// A read-only descriptor of the regular file at `path`, or -1 (errno set: EINVAL for a
// file that is not regular, EFBIG for one above maxBytes when maxBytes >= 0).  refusal,
// when given, tells those two apart from a file that could not be opened.
int openRegularFile(const std::string& path, FileRefusal* refusal = nullptr, int64_t maxBytes = -1);

// The reason of a refusal in the words shown to the user; empty for None.
const char* fileRefusalText(FileRefusal refusal);

} // namespace platform
