/*
 * Loads firmware images from sectioned text into a mutex-guarded platform table, and parses the
 * short text that describes an upgrade. A reader turns a section code into a platform index, sizes
 * the image from that platform's address range, checks the CRC and then publishes the image with
 * setImage. The address range must be in place before reading, since it fixes both the words
 * expected and the span the checksum covers. The mutex is held for table lookups and swaps, not
 * during parsing. The upgrade text goes from readInfoText, which limits its length, to
 * parseUpgradeInfo, which splits and checks it.
 */
#include "link/Firmwarefiles.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "config/Crc.h"
#include "config/Manarch.h"
#include "protocol/Platforms.h"

namespace firmware {

namespace {


constexpr int kFuBlockSection = 41;
constexpr int kFuBlockPlatform = 4;
constexpr int kFirstImageSection = 42;
constexpr int kLastImageSection = 110;
// Names in the section table that an image may not carry.
constexpr int kRefusedSections[] = {70, 94};

} // namespace

// Record i starts at word 4 * i, so record 2 uses words 8 to 11. The index is not checked: i must
// be below image.size() / 4, and both outputs need room for 8 bytes.
void PlatformRecord::recordBytes(const Image& image, uint32_t i, uint8_t* command, uint8_t* answer)
{
    const size_t w = size_t(i) * kWordsPerRecord;
    putLe32(command, image[w]);
    putLe32(command + 4, image[w + 1]);
    putLe32(answer, image[w + 2]);
    putLe32(answer + 4, image[w + 3]);
}

PlatformTable::PlatformTable()
{
    // Identity answers are filled in for the whole table first, so a platform without an entry in
    // kPlatforms can still be found by platformOfIdentity.
    for (int i = 0; i < kPlatformCount; ++i)
        records_[size_t(i)].identityAnswer = platformIdentityAnswer(i);
    for (const PlatformDef& d : kPlatforms) {
        PlatformRecord& r = records_[size_t(d.record)];
        // Definitions hold offsets, while the records hold absolute addresses; an offset of 0x4000
        // becomes 0x08004000.
        r.applicationStart = kFlashBase + d.start;
        r.lastAddress = kFlashBase + d.last;
        r.platformIndex = uint32_t(d.record);
        r.platformIdentifier = d.identifier;
        r.displayName1 = d.name1;
        r.displayName2 = d.name2 ? d.name2 : d.name1;
    }
}

PlatformRecord PlatformTable::record(int platform) const
{
    if (platform < 0 || platform >= kPlatformCount)
        return PlatformRecord{};
    std::lock_guard g(mutex_);
    // The copy is made under the lock and shares ownership of the image, so it stays usable after
    // another thread replaces that image.
    return records_[size_t(platform)];
}

ImagePtr PlatformTable::image(int platform) const
{
    if (platform < 0 || platform >= kPlatformCount)
        return nullptr;
    std::lock_guard g(mutex_);
    return records_[size_t(platform)].platformImage;
}

void PlatformTable::setImage(int platform, ImagePtr image)
{
    if (platform < 0 || platform >= kPlatformCount)
        return;
    // Declared before the guard, so it is destroyed after the mutex is released. If this was the
    // last owner, the old image's memory is freed without making other threads wait.
    ImagePtr old;
    std::lock_guard g(mutex_);
    old = std::move(records_[size_t(platform)].platformImage);
    records_[size_t(platform)].platformImage = std::move(image);
}

void PlatformTable::freeAllImages()
{
    std::lock_guard g(mutex_);
    for (PlatformRecord& r : records_)
        r.platformImage.reset();
}

int PlatformTable::platformOfIdentity(const uint8_t* answer) const
{
    std::lock_guard g(mutex_);
    // Compares the full identity array, so `answer` must point to at least kBootAnswerBytes
    // readable bytes. With duplicates the lowest index wins.
    for (int i = 0; i < kPlatformCount; ++i)
        if (std::equal(records_[size_t(i)].identityAnswer.begin(), records_[size_t(i)].identityAnswer.end(), answer))
            return i;
    return -1;
}

// Changes the size of image the readers will expect afterwards; an image already loaded is neither
// resized nor dropped.
void PlatformTable::setAddressRange(int platform, uint32_t applicationStart, uint32_t lastAddress)
{
    if (platform < 0 || platform >= kPlatformCount)
        return;
    std::lock_guard g(mutex_);
    records_[size_t(platform)].applicationStart = applicationStart;
    records_[size_t(platform)].lastAddress = lastAddress;
}

PlatformTable& platformTable()
{
    // Built on the first call; C++ guarantees that concurrent first calls construct it once.
    static PlatformTable table;
    return table;
}

int platformOfSection(int code)
{
    // Section 41 is the exception to the subtraction below and gives platform 4, the same as
    // section 45. The regular range runs from 42, platform 1, to 110, platform 69.
    if (code == kFuBlockSection)
        return kFuBlockPlatform;
    if (code < kFirstImageSection || code > kLastImageSection)
        return -1;
    for (int refused : kRefusedSections)
        if (code == refused)
            return -1;
    return code - kFuBlockSection;
}

uint32_t numberToWord(double number)
{
    constexpr double kTwo32 = 4294967296.0;
    // Converting NaN or an infinity to an integer is undefined in C++, so these become 0 before
    // the arithmetic.
    if (!std::isfinite(number))
        return 0;
    // fmod keeps the sign of its first argument, hence the correction below: -1 becomes
    // 4294967295, while 4294967297.5 is cut to 4294967297 and gives 1.
    double m = std::fmod(std::trunc(number), kTwo32);
    if (m < 0)
        m += kTwo32;
    return uint32_t(uint64_t(m));
}

bool isUsbUpgradePlatform(int platform)
{
    switch (platform) {
    case 17: case 42: case 43: case 58: case 63: case 64: case 66: case 67: case 68: case 69:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Image readers

int readFirmwareImages(PlatformTable& table, ManarchSource& source, bool freeAllFirst,
                       bool integerChecksum)
{
    // Clearing up front means platforms the text does not mention end up without an image;
    // otherwise their earlier images are kept.
    if (freeAllFirst)
        table.freeAllImages();
    Manarch tokenizer(source);
    int lastValueCode = 0;
    for (;;) {
        const int section = tokenizer.nextSection();
        if (section == manarch::kEndOfData)
            return kReadOk;
        const int platform = platformOfSection(section);
        if (platform < 0)
            return lastValueCode;
        // The count comes from the address range. A range spanning 0x400 bytes gives n = 256, so
        // 257 records or 1028 words are read and the checksum covers the first 256 words.
        const uint32_t n = table.record(platform).recordCount();
        // The old image goes before the new one is read, so a section that fails leaves its
        // platform without an image.
        table.freeImage(platform);
        std::shared_ptr<Image> image;
        try {
            image = std::make_shared<Image>(size_t(n + 1) * kWordsPerRecord);
        } catch (const std::bad_alloc&) {
            continue;
        }
        for (uint32_t& word : *image) {
            lastValueCode = tokenizer.nextToken();
            if (lastValueCode != manarch::kNumber)
                return kReadBadSection;
            word = numberToWord(tokenizer.number());
        }
        lastValueCode = tokenizer.nextToken();
        if (lastValueCode != manarch::kNumber)
            return kReadBadSection;
        const uint32_t crc = crc32Words(image->data(), n);
        // The integer form drops a fraction and wraps modulo 2^32, so 5.7 matches a CRC of 5. The
        // exact form rejects it; a double represents any 32-bit CRC without rounding.
        const bool match = integerChecksum ? numberToWord(tokenizer.number()) == crc
                                           : tokenizer.number() == double(crc);
        if (!match)
            return kReadBadSection;
        // Published after the checksum matched, so other threads do not see a partly filled image.
        table.setImage(platform, std::move(image));
    }
}

int readFirmwareFile(PlatformTable& table, const std::string& path)
{
    ManarchFileSource source(path);
    if (!source.isOpen())
        return kReadNotOpened;
    return readFirmwareImages(table, source, true, true);
}

bool readUpgradeFile(PlatformTable& table, const std::string& path)
{
    ManarchFileSource source(path);
    if (!source.isOpen())
        return false;
    return readFirmwareImages(table, source, false, false) == kReadOk;
}

// ---------------------------------------------------------------------------------------
// Information file

std::optional<std::string> readInfoText(const std::string& path)
{
    const int fd = platform::openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char piece[512];
    for (;;) {
        // Leaves one byte of the limit for the terminator, so at most 32767 bytes are kept.
        const size_t room = kInfoTextBuffer - 1 - text.size();
        if (room == 0)
            break;  // a longer file is cut: only the first lines matter
        const ssize_t n = ::read(fd, piece, std::min(sizeof piece, room));
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so it is simply tried again.
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(piece, size_t(n));
    }
    ::close(fd);
    // The text buffer stays zero-terminated: nothing after a zero byte is seen.
    if (const size_t z = text.find('\0'); z != std::string::npos)
        text.resize(z);
    return text;
}

namespace {

// Reads a hexadecimal number as "%lx" does: blanks, an optional sign, an optional "0x",
// at least one digit.  Advances `p` past what it read.
bool scanHex(std::string_view s, size_t& p, unsigned long& value)
{
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\v' || s[p] == '\f'))
        ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        negative = s[p++] == '-';
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The prefix is skipped when a hex digit follows it. "0x1F" gives 31, but "0x" alone reads as
    // 0 and leaves `p` on the x.
    if (p + 2 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X') && digit(s[p + 2]) >= 0)
        p += 2;
    if (p >= s.size() || digit(s[p]) < 0)
        return false;
    unsigned long v = 0;
    while (p < s.size() && digit(s[p]) >= 0)
        v = v * 16 + unsigned(digit(s[p++]));
    // A minus sign negates in unsigned arithmetic, so "-1" gives the largest unsigned long.
    value = negative ? 0ul - v : v;
    return true;
}

} // namespace

std::optional<UpgradeInfo> parseUpgradeInfo(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < 5) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        // Empty pieces are dropped, so CR LF counts as one line break and blank lines do not count
        // towards the five. Text after the fifth line is ignored.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 5)
        return std::nullopt;
    // Compares the first 19 characters, the length of the marker, so the line may continue after
    // it.
    if (lines[0].substr(0, 19) != "QXTUNE_UPGRADE_INFO")
        return std::nullopt;

    UpgradeInfo info;
    size_t p = 0;
    unsigned long major = 0, minor = 0;
    if (!scanHex(lines[1], p, major) || p >= lines[1].size() || lines[1][p] != '.')
        return std::nullopt;
    ++p;
    if (!scanHex(lines[1], p, minor))
        return std::nullopt;
    // Both parts are hexadecimal: "2.10" gives 2 * 256 + 16 = 528, or 0x0210. A minor part above
    // 255 keeps its low byte and the result is reduced to 16 bits.
    info.version = uint16_t((major * 256 + minor % 256) % 65536);

    if (lines[2].size() > kImageNameMax)
        return std::nullopt;
    info.imageName.assign(lines[2]);
    for (char& c : info.imageName)
        if (c == '\\')
            c = '/';

    p = 0;
    if (!scanHex(lines[3], p, info.number))
        return std::nullopt;
    info.text.assign(lines[4]);
    return info;
}

std::string joinFirmwarePath(const std::string& folder, const std::string& name)
{
    // Without this case an empty folder would put a slash in front of the name and turn a relative
    // path into an absolute one.
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace firmware
