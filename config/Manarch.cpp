/*
 * Splits settings text into tokens and finds its sections, each an opening brace followed by a
 * name. Bytes come from memory or a file, pass through the buffer in readChar, and are joined by
 * nextToken into words, numbers, strings and braces. nextSection runs on to the next opening brace
 * and turns the name after it into an index in the name table. Token text and number sit in
 * members that later tokens overwrite, so use them before reading on.
 */
#include "config/Manarch.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace manarch {

// A name's position is the number lookupSectionName returns, so ETC_CONF is section 17; inserting
// or reordering entries renumbers others. A missing entry would put a null pointer into the
// comparison.
const char* const sectionNames[kSectionCount] = {
    "STANDARTCONF",
    "STANDARTCONF2",
    "MAPANALISYS",
    "MAPINGCONF",
    "MAPINGCONF1",
    "MAPINGCONF2",
    "MAPINGCONF_2",
    "MAPINGCONF_3",
    "MAPINGCONF_SPARK_1",
    "MAPINGCONF_SPARK_2",
    "MAPINGCONF_SPARK_3",
    "MAPINGCONF_VE_1",
    "MAPINGCONF_VE_2",
    "MAPINGCONF_VE_3",
    "MAPINGCONF_AFR_1",
    "MAPINGCONF_AFR_2",
    "MAPINGCONF_AFR_3",
    "ETC_CONF",
    "ETC_CONF2",
    "ETC_MAPCONF",
    "MAPINGCONF_AVE_1",
    "MAPINGCONF_AVE_2",
    "MAPINGCONF_AT_12",
    "MAPINGCONF_AT_13",
    "MAPINGCONF_AT_14",
    "MAPINGCONF_AT_15",
    "MAPINGCONF_AT_16",
    "MAPINGCONF_AT_17",
    "MAPINGCONF_AT_18",
    "MAPINGCONF_AT_19",
    "GBX_CONF",
    "GBX_CONF2",
    "GBX_MAPCONF_0",
    "GBX_MAPCONF_1",
    "GBX_MAPCONF_2",
    "GBX_MAPCONF_3",
    "GBX_MAPCONF_4",
    "GBX_MAPCONF_5",
    "GBX_MAPCONF_6",
    "GBX_MAPCONF_7",
    "GBX_MAPCONF_8",
    "FUBLOCK",
    "QXLUM_V1",
    "QXLUM_V2",
    "QXLUM_V3",
    "QXLUM_V4",
    "QXLUM_V64",
    "QXLUM_V7",
    "QXLUM_V4_105",
    "QXLUM_V64_105",
    "QXLUM_V7_105",
    "QXLUM_V7_105_RC",
    "QXLUM_V79_105",
    "QXLUM_V8_105",
    "QXSLV1_103R8",
    "QXSLV1_105R8",
    "QXSLV1_107RC",
    "QXSLV1_105RC",
    "QXCNV3_105RC",
    "QXCNV3_105R8",
    "QXLUM_V8_105_DS",
    "QXLUM_V10_EXP",
    "QXLUM_V11",
    "QXLUM_V12",
    "QXLUM_TT_V0",
    "QXLUM_V16",
    "QXLUM_V16_DS",
    "QXLUM_V18_ID",
    "QXLUM_V19",
    "QXLUM_V19_ID",
    "QXFIXCAN_V5_KEA",
    "QXLUM_V18_103",
    "QXLUM_V18_105ECO",
    "QXLUM_V18_105EUPGRADE",
    "QXLUM_BGC4_V1",
    "QXLUM_DEVAN_V1",
    "QXLUM_V22",
    "QXLUM_V22_PANEL",
    "QXLUM_V22_ECO",
    "QXLUM_V22_ECO_PANEL",
    "QXLUM_V23_ID",
    "VELKO_V18_ID",
    "VELKO_V19_ID",
    "VELKO_PANEL_V1",
    "VELKO_CONNECT_V1",
    "VELKO_ETC_V1",
    "QXLUM_V21_405",
    "QXLUM_V22_405_PANEL",
    "VELKO_V21_405",
    "VELKO_V24_405",
    "QXLUM_V21_205",
    "QXLUM_V25_205",
    "QXLUM_V25_205_PANEL",
    "QXLUM_CH24_V27",
    "QXLUM_CH48_V28",
    "QXLUM_V21_GD105",
    "QXLUM_V25_GD105",
    "QXLUM_V25_GD105_PANEL",
    "QXLUM_V24_205_VB",
    "VELKO_PANEL_V5",
    "QXLUM_V30",
    "QXLUM_V30_ID",
    "QXLUM_V30_GD105",
    "VELKO_V30",
    "VELKO_V30_405",
    "VELKO_V30_205_USB",
    "VELKO_GBX_19",
    "VELKO_OLMERI_2",
    "VELKO_RAN_250_V1",
    "VELKO_OLMERI_4",
    "VELKO_RAN_190_V1",
};

int lookupSectionName(std::string_view name)
{
    for (int i = 0; i < kSectionCount; ++i)
        if (name == sectionNames[i])
            return i;
    return kUnknownSection;
}

std::string fileName(std::string_view path)
{
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Works on the last path part, so dots in folder names do not count. Only the last extension goes:
// dir.d/a.b.txt gives a.b, while .conf gives an empty string.
std::string fileBaseName(std::string_view path)
{
    std::string name = fileName(path);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace manarch

using namespace manarch;

// Hands out at most what is left, then 0 as the end signal, so pos_ never passes size_.
long ManarchMemorySource::read(unsigned char* buffer, size_t n)
{
    size_t left = size_ - pos_;
    if (n > left)
        n = left;
    if (n)
        std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
}

namespace manarch {
// A variable, so the system call can be replaced at run time; a replacement must set errno when it
// returns a negative count.
long (*fileSourceRead)(int fd, void* buffer, size_t n) = [](int fd, void* buffer, size_t n) -> long {
    return ::read(fd, buffer, n);
};
} // namespace manarch

ManarchFileSource::ManarchFileSource(const std::string& path, int64_t maxBytes)
{
    fd_ = platform::openRegularFile(path, &refusal_, maxBytes);
    // errno is kept at once, since later library calls may change it.
    if (fd_ < 0)
        error_ = errno;
}

ManarchFileSource::~ManarchFileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long ManarchFileSource::read(unsigned char* buffer, size_t n)
{
    if (fd_ < 0)
        return -1;
    // A read interrupted by a signal is no failure, so it is repeated. A short count is passed on
    // as it is, and 0 means end of file.
    for (;;) {
        const long got = fileSourceRead(fd_, buffer, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = errno;
        return got;
    }
}

namespace {
// Character classes of the format, fixed to ASCII whatever the process locale.
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

int Manarch::readChar()
{
    // A pushed-back character goes out before the buffer and the failure check, so the character
    // that ended a word is not lost.
    if (pushback_ != -1) {
        int c = pushback_;
        pushback_ = -1;
        lineEnds_ += c == '\n';
        return c;
    }
    if (failed_)
        return kCharError;
    if (readPos_ >= bytesRead_) {
        // Emptied before the read: with the old count kept, an end or failure would leave stale
        // bytes to be delivered by the next call.
        readPos_ = 0;
        bytesRead_ = 0;
        long got = source_.read(buffer_, kBufferSize);
        if (got < 0) {
            failed_ = true;
            return kCharError;
        }
        if (got == 0)
            return kCharEnd;
        bytesRead_ = static_cast<size_t>(got);
    }
    const int c = buffer_[readPos_++];
    lineEnds_ += c == '\n';
    return c;
}

// Of the comments before a token only the first is kept, cut at kTokenMax, with its line in
// commentLine_; 0 there means none was met.
int Manarch::nextToken()
{
    commentLine_ = 0;
    for (;;) {
        int c = readChar();
        if (c == kCharEnd)
            return kEndOfData;
        if (c == kCharError)
            return kReadError;
        if (isLetter(c) || isDigit(c) || c == '-') {
            unreadChar(c);
            return readWord();
        }
        switch (c) {
        case '"':
            return readString();
        case '{':
            return kOpenBrace;
        case '}':
            return kCloseBrace;
        case ';': {
            const bool first = commentLine_ == 0;
            if (first) {
                commentLine_ = line();
                comment_.clear();
            }
            for (;;) {
                c = readChar();
                if (c == kCharEnd)
                    return kEndOfData;
                if (c == kCharError)
                    return kReadError;
                if (c == '\n')
                    break;
                if (first && comment_.size() < kTokenMax)
                    comment_.push_back(static_cast<char>(c));
            }
            break;
        }
        default:
            break; // blanks, line ends, other punctuation, bytes above 127
        }
    }
}

// A letter or underscore makes the word an identifier; until one appears, minus signs and points
// belong to it too. So AB-1 yields AB and then -1, while 1-2 is one word that reads as 1. The
// ending character is handed back, so a brace right behind becomes the next token.
int Manarch::readWord()
{
    token_.clear();
    bool numeric = true;
    bool overlong = false;
    for (;;) {
        int c = readChar();
        if (c == kCharEnd)
            return kEndOfData;
        if (c == kCharError)
            return kReadError;
        if (isLetter(c) || c == '_')
            numeric = false;
        else if (!isDigit(c) && !(numeric && (c == '-' || c == '.'))) {
            unreadChar(c);
            break;
        }
        if (token_.size() < kTokenMax)
            token_.push_back(static_cast<char>(c));
        else
            overlong = true;
    }
    lastWordNumeric_ = numeric;
    if (!numeric)
        return kIdentifier;
    // The longest prefix that reads as a decimal number counts, as with "%lf"; from_chars
    // keeps the decimal point a "." under every locale.
    double value = 0.0;
    auto [end, ec] = std::from_chars(token_.data(), token_.data() + token_.size(), value);
    (void)end;
    // A number cut at kTokenMax would have a wrong value, so it comes back as an identifier, as
    // does a lone minus sign; lastWordNumeric_ tells both from real names.
    if (overlong || ec != std::errc())
        return kIdentifier;
    number_ = value;
    return kNumber;
}

// There are no escapes: the next quote ends the string, and a line end before it is reported as
// kNewlineInString. Text past kTokenMax is dropped.
int Manarch::readString()
{
    token_.clear();
    lastWordNumeric_ = false;
    for (;;) {
        int c = readChar();
        if (c == kCharEnd)
            return kEndOfData;
        if (c == kCharError)
            return kReadError;
        if (c == '"')
            return kString;
        if (c == '\n')
            return kNewlineInString;
        if (token_.size() < kTokenMax)
            token_.push_back(static_cast<char>(c));
    }
}

// Works on tokens, so a brace inside a quoted string or a comment opens no section. Nesting is not
// tracked.
int Manarch::nextSection()
{
    for (;;) {
        int t = nextToken();
        if (t == kEndOfData || t == kReadError)
            return t;
        if (t == kOpenBrace)
            break;
    }
    return sectionAfterBrace();
}

// The opening brace must already be consumed. An empty pair of braces gives kNoSectionName, a name
// outside the table kUnknownSection.
int Manarch::sectionAfterBrace()
{
    lastWordNumeric_ = false;
    int t = nextToken();
    if (t == kReadError)
        return t;
    // A word of digits and "-" that is no number is not a name either.
    if (t != kIdentifier || lastWordNumeric_)
        return kNoSectionName;
    return lookupSectionName(token_);
}
