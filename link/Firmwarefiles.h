#pragma once
// Firmware images and the platform table.
//
// A firmware image is a text file in the sectioned settings format whose sections, named
// after device platforms, carry 16-byte boot-loader records (bytes 0-7 the command sent,
// bytes 8-15 the answer the boot loader must give) followed by a checksum.  The platform
// table lists the 256 platforms: flash layout, names, the identity answer of the boot
// loader, and the image loaded for each.
//
// Images are shared: a reader that replaces or frees a platform's image never frees one
// that an upgrade still programs from.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Protocol.h"

class ManarchSource;

namespace firmware {

constexpr int kPlatformCount = 256;
constexpr uint32_t kFlashBase = 0x08000000;
constexpr int kWordsPerRecord = 4;
constexpr int kRecordBytes = 16;

using Image = std::vector<uint32_t>;  // 4 words per record, each stored little-endian
using ImagePtr = std::shared_ptr<const Image>;

struct PlatformRecord {
    ImagePtr platformImage;
    uint32_t flashBase = kFlashBase;
    uint32_t applicationStart = kFlashBase;
    uint32_t lastAddress = kFlashBase;
    uint32_t platformIndex = 0;
    std::string platformIdentifier = "NO_PLATFORM";
    std::string displayName1, displayName2;
    std::array<uint8_t, kBootAnswerBytes> identityAnswer{};

    // N: the image holds N + 1 records; its checksum covers the first N words.
    uint32_t recordCount() const
    {
        return lastAddress >= applicationStart ? (lastAddress - applicationStart) / 4 : 0;
    }
    // Bytes 0-7 (command) and 8-15 (expected answer) of record i of the image.
    static void recordBytes(const Image& image, uint32_t i, uint8_t* command, uint8_t* answer);
};

// The process-wide table (platformTable()) or one of a test's own.  Records are read as
// copies, so a caller keeps a consistent record (and its image) however the table changes.
class PlatformTable {
public:
    PlatformTable();  // the platforms as the devices define them, without images

    // A copy of the record; a number outside 0-255 gives an empty record.
    PlatformRecord record(int platform) const;
    ImagePtr image(int platform) const;
    void setImage(int platform, ImagePtr image);
    void freeImage(int platform) { setImage(platform, nullptr); }
    void freeAllImages();

    // The first platform whose identity answer equals `answer`; -1 when none does.
    int platformOfIdentity(const uint8_t* answer) const;

    // Lets a test give a platform a smaller flash (and so a short image).
    void setAddressRange(int platform, uint32_t applicationStart, uint32_t lastAddress);

private:
    mutable std::mutex mutex_;
    std::array<PlatformRecord, kPlatformCount> records_;
};

PlatformTable& platformTable();

// The record an image section loads (its section code from the tokenizer), -1 when the
// section is not one an image may hold.
int platformOfSection(int sectionCode);

// A decimal real of an image as a 32-bit word: its integer part, modulo 2^32.
uint32_t numberToWord(double number);

// The USB interface may be upgraded only as one of these platforms.
bool isUsbUpgradePlatform(int platform);
// Platforms that erase themselves: they get no erase command, the host waits instead.
inline bool isSelfErasingPlatform(int platform) { return platform == 63 || platform == 64; }

// ---- readers

// Results of readFirmwareFile besides the last value token's code.
constexpr int kReadOk = 200;
constexpr int kReadNotOpened = -1;
constexpr int kReadBadSection = -10;

// The reader of a file the user picks: frees every image first, then loads each section.
// kReadOk when read to its end; kReadNotOpened; kReadBadSection when a section holds
// something that is not a number or fails its checksum (its 32-bit integer part is
// compared); otherwise the code of the last value token read (192 after a complete
// section, 0 when none was read) on meeting anything but an accepted section.
int readFirmwareFile(PlatformTable& table, const std::string& path);
int readFirmwareImages(PlatformTable& table, ManarchSource& source, bool freeAllFirst,
                       bool integerChecksum);

// The reader of an upgrade thread: true when the end of the file is reached after
// complete sections (the checksum number itself must equal the checksum).  The images of
// sections read before a failure stay.
bool readUpgradeFile(PlatformTable& table, const std::string& path);

// ---- the firmware information file of an upgrade thread

constexpr size_t kInfoTextBuffer = 32768;  // the text kept, with its terminating zero
constexpr size_t kImageNameMax = 1024;

struct UpgradeInfo {
    uint16_t version = 0;   // major << 8 | minor, as devices report firmware versions
    std::string imageName;  // relative to the firmware folder, "/" separated
    unsigned long number = 0;  // fourth line, not used
    std::string text;          // fifth line, not used
};

// Reads at most kInfoTextBuffer - 1 bytes of the file (opened read-only); empty when it
// cannot be opened or read.
std::optional<std::string> readInfoText(const std::string& path);
// The five lines of an information file; empty when one is missing or malformed.
std::optional<UpgradeInfo> parseUpgradeInfo(std::string_view text);
// folder + "/" + name.
std::string joinFirmwarePath(const std::string& folder, const std::string& name);

} // namespace firmware
