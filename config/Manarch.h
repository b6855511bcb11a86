#pragma once
// Tokenizer of the sectioned text format shared by settings files and firmware images:
// a file is a sequence of sections "{ NAME values... }", ";" comments to the end of the
// line, double-quoted strings, decimal numbers that may carry "-" and ".".
//
// All state lives in one Manarch object per read, so readers on different threads never
// share a buffer and need no lock between them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RegularFile.h"

namespace manarch {

// Token codes of Manarch::nextToken.
constexpr int kIdentifier = 190;
constexpr int kString = 191;
constexpr int kNumber = 192;
constexpr int kOpenBrace = 193;
constexpr int kCloseBrace = 194;
constexpr int kEndOfData = -3;
constexpr int kNewlineInString = -8;
// The source reported a read error (never confused with the end of the data).
constexpr int kReadError = -1;

// Codes of Manarch::nextSection besides 0..kSectionCount-1, kEndOfData and kReadError.
constexpr int kUnknownSection = -7;
constexpr int kNoSectionName = -6;

// Results of Manarch::readChar besides 0..255.
constexpr int kCharEnd = -1;
constexpr int kCharError = -2;

constexpr int kSectionCount = 111;
extern const char* const sectionNames[kSectionCount];

// Indexes of the section names that the settings files use.
enum SectionIndex : int {
    kStandartConf = 0,
    kStandartConf2 = 1,
    kMapAnalisys = 2,
    kMapingConf = 3,
    kMapingConf1 = 4,
    kMapingConf2 = 5,
    kMapingConf_2 = 6,
    kMapingConf_3 = 7,
    kSpark1 = 8, // ..kSpark1 + 2
    kVe1 = 11,   // ..kVe1 + 2
    kAfr1 = 14,  // ..kAfr1 + 2
    kEtcConf = 17,
    kEtcConf2 = 18,
    kEtcMapConf = 19,
    kAve1 = 20, // and kAve1 + 1
    kAt12 = 22, // ..kAt12 + 7 for slots 12..19
    kGbxConf = 30,
    kGbxConf2 = 31,
    kGbxMapConf0 = 32, // ..kGbxMapConf0 + 8
    kFuBlock = 41,
    kFirstModelSection = 42, // device-model identifiers of firmware image blocks
};

// Index of the first entry equal to name (case-sensitive), kUnknownSection when none.
int lookupSectionName(std::string_view name);

// The file's name without its folder and without its extension.
std::string fileBaseName(std::string_view path);
// The file's name without its folder, extension kept.
std::string fileName(std::string_view path);

} // namespace manarch

// Where the tokenizer's bytes come from.  read() returns the number of bytes stored
// (at most n), 0 at the end of the data, or a negative number on a read error.
class ManarchSource {
public:
    virtual ~ManarchSource() = default;
    virtual long read(unsigned char* buffer, size_t n) = 0;
};

// Bytes of a memory block (not copied; the block must outlive the source).
class ManarchMemorySource : public ManarchSource {
public:
    ManarchMemorySource(const void* data, size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size)
    {
    }
    long read(unsigned char* buffer, size_t n) override;

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

namespace manarch {
// The read of every file source; a test puts a failing one in its place.
extern long (*fileSourceRead)(int fd, void* buffer, size_t n);
} // namespace manarch

// A regular file opened read-only; isOpen() tells whether the open succeeded.  A file
// above maxBytes (when >= 0) is not opened.
class ManarchFileSource : public ManarchSource {
public:
    explicit ManarchFileSource(const std::string& path, int64_t maxBytes = -1);
    ~ManarchFileSource() override;
    ManarchFileSource(const ManarchFileSource&) = delete;
    ManarchFileSource& operator=(const ManarchFileSource&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    long read(unsigned char* buffer, size_t n) override;
    // The errno of the open or read that failed; 0 while none has.
    int error() const { return error_; }
    // Why a file that exists was not opened (not regular, too large), else None.
    platform::FileRefusal refusal() const { return refusal_; }

private:
    int fd_ = -1;
    int error_ = 0;
    platform::FileRefusal refusal_ = platform::FileRefusal::None;
};

class Manarch {
public:
    static constexpr size_t kBufferSize = 10000;
    // Longest token text kept; a longer string is cut, a longer number is not read.
    static constexpr size_t kTokenMax = 1999;

    explicit Manarch(ManarchSource& source) : source_(source) {}

    // Next byte 0..255, manarch::kCharEnd at the end, manarch::kCharError on a read error.
    int readChar();
    // The next readChar returns c (one character of push-back).
    void unreadChar(int c)
    {
        pushback_ = c;
        if (c == '\n')
            --lineEnds_;
    }

    // Next token code; token() holds its text and, after kNumber, number() its value.
    // A word made of digits, "-" and "." whose text is not a number (a lone "-") or is
    // out of the range of a double is given as kIdentifier, not as a number.
    int nextToken();
    // Skips to the next "{" and looks up the section name after it: 0..110, kUnknownSection,
    // kNoSectionName (the brace is followed by anything but a name), kEndOfData, kReadError.
    int nextSection();
    // The section name after a "{" just read, looked up as nextSection does.
    int sectionAfterBrace();

    // The line of the last character read, counted from 1.
    int line() const { return lineEnds_ + 1; }

    // The first ";" comment that the last nextToken skipped (its text after the ";",
    // bounded) and its line; line 0 when it skipped none.
    const std::string& comment() const { return comment_; }
    int commentLine() const { return commentLine_; }

    const std::string& token() const { return token_; }
    double number() const { return number_; }

private:
    int readWord();
    int readString();

    ManarchSource& source_;
    int pushback_ = -1;
    unsigned char buffer_[kBufferSize];
    size_t bytesRead_ = 0;
    size_t readPos_ = 0;
    bool failed_ = false;
    bool lastWordNumeric_ = false;
    int lineEnds_ = 0;
    std::string comment_;
    int commentLine_ = 0;
    std::string token_;
    double number_ = 0.0;
};
