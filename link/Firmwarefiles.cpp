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

namespace firmware {

namespace {

struct PlatformDef {
    int record;
    const char* identifier;
    uint32_t start;  // offsets from the flash base
    uint32_t last;
    const char* name1;
    const char* name2;  // null: the same as name1
};

constexpr PlatformDef kPlatforms[] = {
    {1, "QXLUM_V1", 0x1000, 0xF3FC, "QX-LUM-4C (HV 1.0x)", "QX-LUM-6C (HV 1.0x)"},
    {2, "QXLUM_V2", 0x1000, 0xF3FC, "QX-LUM-4C (HV 2.0x)", "QX-LUM-6C (HV 2.0x)"},
    {3, "QXLUM_V3", 0x1000, 0xF3FC, "QX-LUM-4C (HV 3.0x)", "QX-LUM-6C (HV 3.0x)"},
    {4, "QXLUM_V4", 0x1000, 0xF3FC, "QX-LUM-4C (HV 4.0x 5.0x 6.0x)", "QX-LUM-6C (HV 4.0x 5.0x 6.0x)"},
    {5, "QXLUM_V64", 0x1000, 0xF3FC, "QX-LUM-4C (HV 6.40)", "QX-LUM-6C (HV 6.40)"},
    {6, "QXLUM_V7", 0x1000, 0xF3FC, "QX-LUM-4C (HV 7.0x P)", "QX-LUM-6C (HV 7.0x P)"},
    {7, "QXLUM_V4_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV 6.5x)", "QX-LUM-6C (HV 6.5x)"},
    {8, "QXLUM_V64_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV 6.90 E)", nullptr},
    {9, "QXLUM_V7_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV 7.0x)", "QX-LUM-6C (HV 7.0x)"},
    {10, "QXLUM_V7_105_RC", 0x4000, 0x3E7FC, "QX-LUM-4C (HV-7.0x-C)", "QX-LUM-6C (HV-7.0x-C)"},
    {11, "QXLUM_V79_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV-7.89)", nullptr},
    {12, "QXLUM_V8_105", 0x1000, 0xE7FC, "QX-LUM-4C (HV-8.0x)", nullptr},
    {13, "QXSLV1_103R8", 0x1000, 0xF3FC, "QXSLV1_103R8", nullptr},
    {14, "QXSLV1_105R8", 0x1000, 0xE7FC, "QXSLV1_105R8", nullptr},
    {15, "QXSLV1_107RC", 0x8000, 0x3E7FC, "QXSLV1_107RC", nullptr},
    {16, "QXSLV1_105RC", 0x8000, 0x3E7FC, "QXSLV1_105RC", nullptr},
    {17, "QXCNV3_105RC", 0x8000, 0x3E7FC, "QXCNV3_105RC", nullptr},
    {18, "QXCNV3_105R8", 0x1000, 0xE7FC, "QXCNV3_105R8", nullptr},
    {19, "QXLUM_V8_105_DS", 0x1000, 0xE7FC, "QX-LUM-4C DS (HV-9.0x)", nullptr},
    {20, "QXLUM_V10_EXP", 0x1000, 0xE7FC, "QX-LUM-4C (HV-10.x EXP)", nullptr},
    {21, "QXLUM_V11", 0x1000, 0xE7FC, "QX-LUM-4C (HV-11.x)", nullptr},
    {22, "QXLUM_V12", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-12.x)", nullptr},
    {23, "QXLUM_TT_V0", 0x10000, 0xFFFFC, "QXLUM_TT_V0", nullptr},
    {24, "QXLUM_V16", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-16.x, HV-18.x)", nullptr},
    {25, "QXLUM_V16_DS", 0x4000, 0x3E7FC, "QX-LUM-4C DS (HV-16.x HV-18.x)", nullptr},
    {26, "QXLUM_V18_ID", 0x4000, 0x3FFFC, "QX-LUM-4C ID (HV-18.x)", nullptr},
    {27, "QXLUM_V19", 0x4000, 0x3FFFC, "QX-LUM-6C OBD-II (HV-19.xx HV-24.xx)", nullptr},
    {28, "QXLUM_V19_ID", 0x4000, 0x3FFFC, "QX-LUM-6C ID (HV-19.xx)", nullptr},
    {30, "QXLUM_V18_103", 0x1000, 0xF3FC, "QX-LUM-4C (HV-18.5x)", nullptr},
    {31, "QXLUM_V18_105ECO", 0x4000, 0x3E7FC, "QX-LUM-4C (HV-18.4x)", nullptr},
    {32, "QXLUM_V18_105EUPGRADE", 0x4000, 0x3E7FC, "QX-LUM-4C (HV-18.0x)", nullptr},
    {33, "QXLUM_BGC4_V1", 0x1000, 0xF3FC, "QX-LUM-BG-4C", nullptr},
    {34, "QXLUM_DEVAN_V1", 0x1000, 0xF3FC, "QX-LUM-DEVAN 2.4", nullptr},
    {35, "QXLUM_V22", 0x4000, 0x3E7FC, "QX-48 AO (HV-25.0x)", nullptr},
    {36, "QXLUM_V22_PANEL", 0x4000, 0x3E7FC, "QX-48 O (HV-25.2x)", nullptr},
    {37, "QXLUM_V22_ECO", 0x1000, 0xF3FC, "QX-48 A (HV-25.5x)", "QX-48 (HV-25.5x)"},
    {38, "QXLUM_V22_ECO_PANEL", 0x1000, 0xF3FC, "QX-48 (HV-25.7x)", nullptr},
    {39, "QXLUM_V23_ID", 0x4000, 0x3FFFC, "QX-LUM-4C ID (HV-23.x)", nullptr},
    {40, "VELKO_V18_ID", 0x4000, 0x3FFFC, "RAN-200 (HV-21.x)", nullptr},
    {41, "VELKO_V19_ID", 0x4000, 0x3FFFC, "RAN-3x0 (HV-19.x)", nullptr},
    {42, "VELKO_PANEL_V1", 0x8000, 0x3E7FC, "RAN-150 (HV-1-4)", nullptr},
    {43, "VELKO_CONNECT_V1", 0x8000, 0x3E7FC, "RAN-100", nullptr},
    {44, "VELKO_ETC_V1", 0x4000, 0x3E7FC, "RAN-180 (ETC)", nullptr},
    {45, "QXLUM_V21_405", 0x4000, 0x3FFFC, "QX-LUM-4C OBD-II (HV-21.6x)", nullptr},
    {46, "QXLUM_V22_405_PANEL", 0x4000, 0x3FFFC, "QX-48 O (HV-25.6x)", nullptr},
    {47, "VELKO_V21_405", 0x4000, 0xFFFFC, "RAN-200 (HV-21.6x)", nullptr},
    {48, "VELKO_V24_405", 0x4000, 0xFFFFC, "RAN-300 (HV-24.6x)", nullptr},
    {49, "QXLUM_V21_205", 0x4000, 0x1FFFC, "QX-LUM-4C OBD-II (HV-21.7x)", nullptr},
    {50, "QXLUM_V25_205", 0x4000, 0x1FFFC, "QX-48 AO (HV-25.1x)", nullptr},
    {51, "QXLUM_V25_205_PANEL", 0x4000, 0x1FFFC, "QX-48 O (HV-25.3x)", nullptr},
    {52, "QXLUM_CH24_V27", 0x4000, 0x3FFFC, "QX-24 (HV-27.xx)", nullptr},
    {53, "QXLUM_CH48_V28", 0x1000, 0xF3FC, "QX-48-ECO (HV-28.xx)", nullptr},
    {54, "QXLUM_V21_GD105", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-21.8x)", nullptr},
    {55, "QXLUM_V25_GD105", 0x4000, 0x3E7FC, "QX-48 AO (HV-25.4x)", nullptr},
    {56, "QXLUM_V25_GD105_PANEL", 0x4000, 0x3E7FC, "QX-48 O (HV-25.4x)", nullptr},
    {57, "QXLUM_V24_205_VB", 0x4000, 0x1FFFC, "QX-LUM-6C OBD-II (HV-24.2x)", nullptr},
    {58, "VELKO_PANEL_V5", 0x8000, 0x3E7FC, "RAN-150 (HV-5.xx)", nullptr},
    {59, "QXLUM_V30", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-30.xx)", nullptr},
    {60, "QXLUM_V30_ID", 0x4000, 0x3FFFC, "QX-LUM-4C ID (HV-30.xx)", nullptr},
    {61, "QXLUM_V30_GD105", 0x4000, 0x3E7FC, "QX-LUM-4C OBD-II (HV-30.8x)", nullptr},
    {62, "VELKO_V30", 0x4000, 0x3FFFC, "RAN-200 (HV-30.0x)", "RAN-200 (HV-30.xx)"},
    {63, "VELKO_V30_405", 0x8000, 0xFFFFC, "RAN-200 (HV-30.4x) USB", nullptr},
    {64, "VELKO_V30_205_USB", 0x8000, 0x3FFFC, "RAN-200 (HV-30.2x) USB", nullptr},
    {65, "VELKO_GBX_19", 0x4000, 0x3FFFC, "RAN-192 (GBX)", nullptr},
    {66, "VELKO_OLMERI_2", 0x8000, 0x3E7FC, "RAN-110 USB", nullptr},
    {67, "VELKO_RAN_250_V1", 0x18000, 0xF3FFC, "RAN-250 (HV-1.xx)", nullptr},
    {68, "VELKO_OLMERI_4", 0x8000, 0x3E7FC, "RAN-110 USB V4", nullptr},
    {69, "VELKO_RAN_190_V1", 0x18000, 0xF3FFC, "RAN-190 inDASH (HV-1.xx)", nullptr},
    {70, "QXLUM_V32_ID", 0x8000, 0x3FFFC, "QX-LUM-4C ID (HV-32.xx)", nullptr},
};

constexpr int kFuBlockSection = 41;
constexpr int kFuBlockPlatform = 4;
constexpr int kFirstImageSection = 42;
constexpr int kLastImageSection = 110;
// Names in the section table that an image may not carry.
constexpr int kRefusedSections[] = {70, 94};

} // namespace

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
    for (int i = 0; i < kPlatformCount; ++i)
        records_[size_t(i)].identityAnswer = platformIdentityAnswer(i);
    for (const PlatformDef& d : kPlatforms) {
        PlatformRecord& r = records_[size_t(d.record)];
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
    for (int i = 0; i < kPlatformCount; ++i)
        if (std::equal(records_[size_t(i)].identityAnswer.begin(), records_[size_t(i)].identityAnswer.end(), answer))
            return i;
    return -1;
}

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
    static PlatformTable table;
    return table;
}

int platformOfSection(int code)
{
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
    if (!std::isfinite(number))
        return 0;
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
        const uint32_t n = table.record(platform).recordCount();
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
        const bool match = integerChecksum ? numberToWord(tokenizer.number()) == crc
                                           : tokenizer.number() == double(crc);
        if (!match)
            return kReadBadSection;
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
        const size_t room = kInfoTextBuffer - 1 - text.size();
        if (room == 0)
            break;  // a longer file is cut: only the first lines matter
        const ssize_t n = ::read(fd, piece, std::min(sizeof piece, room));
        if (n < 0) {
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
    if (p + 2 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X') && digit(s[p + 2]) >= 0)
        p += 2;
    if (p >= s.size() || digit(s[p]) < 0)
        return false;
    unsigned long v = 0;
    while (p < s.size() && digit(s[p]) >= 0)
        v = v * 16 + unsigned(digit(s[p++]));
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
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 5)
        return std::nullopt;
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
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace firmware
