#pragma once
// The USB protocol spoken between this program and the USB interface, and through the
// interface with the stations behind it.  Shared by the link (host side) and sim/ (device
// side), so both agree on every opcode, length and layout.  All multi-byte fields on the
// wire are little-endian unless a layout says otherwise.
//
// Values marked "own choice" are left open by the devices' documentation as we have it;
// they are this build's values, kept here so host and simulator never disagree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Identity of the USB interface

constexpr uint16_t kUsbVendorId = 0xFFFF;
constexpr uint16_t kUsbProductId = 0x0033;
constexpr int kUsbConfiguration = 1;
constexpr int kUsbInterfaceNumber = 0;
constexpr int kUsbAlternateSetting = 0;

// Device-interface class identifiers searched by the enumeration stage, in search order
// (the first is searched twice).
constexpr const char* kDeviceInterfaceGuid1 = "{50C76B6F-C2F4-4205-95BA-C3B5E4048CC1}";
constexpr const char* kDeviceInterfaceGuid2 = "{88BAE032-5A81-49F0-BC3D-A4FF138216D6}";
constexpr size_t kDevicePathMaxChars = 2048;  // including the terminator

// Bulk endpoints used until discovery reads the real ones from the descriptors.
constexpr uint8_t kDefaultBulkInEndpoint = 0x85;
constexpr uint8_t kDefaultBulkOutEndpoint = 0x02;

// bmRequestType of the vendor requests (device recipient).
constexpr uint8_t kRequestTypeVendorOut = 0x40;
constexpr uint8_t kRequestTypeVendorIn = 0xC0;

// ---------------------------------------------------------------------------------------
// Stations behind the interface

constexpr int kStationCount = 4;
constexpr int kStationEngine = 0;
constexpr int kStationPanel = 1;
constexpr int kStationThrottle = 2;
constexpr int kStationGearbox = 3;
constexpr int kStationUsb = 255;   // the USB interface device itself
constexpr int kStationNone = 254;  // no station awaited / polled

// ---------------------------------------------------------------------------------------
// Request opcodes (bRequest and the first word of the request block).  Per-station
// requests add the station number 0-3 to their base.

constexpr uint8_t COMM_READ_SYSTEM_VARS = 3;        // + k, in 144
constexpr uint8_t COMM_READ_TIME = 7;               // in 4
constexpr uint8_t COMM_WRITE_TIME = 8;              // out 4, length word 4
constexpr uint8_t COMM_READ_CONFIGURATION_1 = 9;    // + k, in 160
constexpr uint8_t COMM_WRITE_CONFIGURATION_1 = 13;  // + k, out 160 in one transfer
constexpr uint8_t COMM_SEND_NEW = 17;               // + k, out 8
constexpr uint8_t COMM_READ_MAP = 21;               // + k, in 256
constexpr uint8_t COMM_WRITE_MAP = 25;              // + k, out 256 in pieces of 128
constexpr uint8_t COMM_READ_QXCONNECT_STATS = 29;   // in 20
constexpr uint8_t COMM_CLOSE = 30;                  // no data
constexpr uint8_t COMM_FIRMWARE_BLOCK_SEND = 32;    // station 0; see firmwareBlockSendOpcode
constexpr uint8_t COMM_FIRMWARE_BLOCK_RECEIVE = 33; // station 0; see firmwareBlockReceiveOpcode
constexpr uint8_t COMM_QXCONNECT_READY = 37;        // device-to-host control transfer of 12
constexpr uint8_t COMM_READ_SYSTEM_VARS_2 = 45;     // + k, in 256
constexpr uint8_t COMM_READ_CONFIGURATION_2 = 49;   // + k, in 128
constexpr uint8_t COMM_WRITE_CONFIGURATION_2 = 53;  // + k, out 128 in one transfer
constexpr uint8_t COMM_READ_QXCONNECT_INFO = 57;    // in 64
constexpr uint8_t COMM_USB_BOOT_START = 58;         // out 64 (the information block)
constexpr uint8_t COMM_FIRMWARE_BLOCK_SEND_USB = 60;
constexpr uint8_t COMM_FIRMWARE_BLOCK_RECEIVE_USB = 61;
constexpr uint8_t COMM_USB_BOOT_END = 62;           // no data
constexpr uint8_t COMM_READ_REGISTER_STATUS = 70;   // in 20
constexpr uint8_t COMM_READ_REGISTERS = 71;         // in 16 per record, value = record count
constexpr uint8_t COMM_READ_BIG_BLOCK = 72;         // in 9244
constexpr uint8_t COMM_WRITE_BIG_BLOCK = 73;        // out 9244 in pieces of 128
constexpr uint8_t COMM_ERASE_REGISTERS = 75;        // no data
constexpr uint8_t COMM_USB_BOOT_START_2 = 81;       // out 64 (the information block)

// Firmware-block requests by target (stations 0-3, 255 the USB device); 0 for no target.
constexpr uint8_t firmwareBlockSendOpcode(int target)
{
    switch (target) {
    case 0: return 32;
    case 1: return 64;
    case 2: return 66;
    case 3: return 68;
    case kStationUsb: return COMM_FIRMWARE_BLOCK_SEND_USB;
    default: return 0;
    }
}
constexpr uint8_t firmwareBlockReceiveOpcode(int target)
{
    switch (target) {
    case 0: return 33;
    case 1: return 65;
    case 2: return 67;
    case 3: return 69;
    case kStationUsb: return COMM_FIRMWARE_BLOCK_RECEIVE_USB;
    default: return 0;
    }
}

// Time-outs of a request in milliseconds: its control transfer, and each data transfer.
struct RequestTimes {
    unsigned controlMs;
    unsigned dataMs;
};
constexpr RequestTimes requestTimes(uint8_t opcode)
{
    if (opcode >= COMM_READ_SYSTEM_VARS && opcode < COMM_READ_SYSTEM_VARS + 4) return {100, 100};
    if (opcode >= COMM_WRITE_CONFIGURATION_1 && opcode < COMM_WRITE_CONFIGURATION_1 + 4) return {5000, 100};
    if (opcode >= COMM_WRITE_CONFIGURATION_2 && opcode < COMM_WRITE_CONFIGURATION_2 + 4) return {5000, 100};
    switch (opcode) {
    case COMM_READ_TIME: return {5000, 1000};
    case COMM_READ_QXCONNECT_STATS:
    case COMM_READ_QXCONNECT_INFO:
    case COMM_READ_REGISTER_STATUS: return {100, 2000};
    case COMM_CLOSE:
    case COMM_QXCONNECT_READY:
    case COMM_USB_BOOT_END:
    case COMM_ERASE_REGISTERS: return {5000, 0};
    case 33: case 65: case 67: case 69:
    case COMM_FIRMWARE_BLOCK_RECEIVE_USB: return {1000, 100};
    case COMM_READ_REGISTERS: return {100, 2100};
    default: return {100, 100};
    }
}

// ---------------------------------------------------------------------------------------
// Sizes of the data phases

constexpr int kRequestBlockBytes = 12;
constexpr int kBulkPieceBytes = 128;          // reads ask for at most this much at a time
constexpr int kSystemVarsWords = 72;
constexpr int kSystemVarsBytes = 144;
constexpr int kSystemVars2Words = 128;
constexpr int kSystemVars2Bytes = 256;
constexpr int kConfiguration1Words = 80;
constexpr int kConfiguration1Bytes = 160;
constexpr int kConfiguration2Words = 64;
constexpr int kConfiguration2Bytes = 128;
constexpr int kMapBytes = 256;                 // 16 rows of 16
constexpr int kClockBytes = 4;
constexpr int kStationCommandBytes = 8;
constexpr int kStatsBytes = 20;
constexpr int kInfoBytes = 64;
constexpr int kRegisterStatusBytes = 20;
constexpr int kDatalogRecordBytes = 16;
constexpr int kBigBlockBytes = 9244;
constexpr int kFirmwareBlockMaxBytes = 2048;   // a multiple of 8 (one record per 8 bytes)
constexpr int kReadyReplyBytes = 12;

// ---------------------------------------------------------------------------------------
// Little-endian helpers

inline uint16_t getLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t getBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putBe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// ---------------------------------------------------------------------------------------
// The request block: sent in the data stage of every request's control transfer.

struct RequestBlock {
    uint32_t opcode = 0;    // equals bRequest
    uint32_t reserved = 0;  // always 0
    uint32_t length = 0;    // bytes of the bulk phase; only the clock write, the firmware
                            // blocks and the datalog read fill it, 0 otherwise

    std::array<uint8_t, kRequestBlockBytes> bytes() const
    {
        std::array<uint8_t, kRequestBlockBytes> b{};
        putLe32(b.data(), opcode);
        putLe32(b.data() + 4, reserved);
        putLe32(b.data() + 8, length);
        return b;
    }
    static RequestBlock parse(const uint8_t* b)
    {
        return RequestBlock{getLe32(b), getLe32(b + 4), getLe32(b + 8)};
    }
};

// ---------------------------------------------------------------------------------------
// Interface replies

// `QxConnect stats` (20 bytes): firmware version, then the presence of stations 0-3.
constexpr int kStatsVersionOffset = 0;
constexpr int kStatsPresenceOffset = 4;          // + 4 * station, signed 32, 1 = present
constexpr uint32_t kInterfaceBootVersion = 27;   // the interface runs its boot loader

// `QxConnect info` (64 bytes).
constexpr int kInfoVersionOffset = 0;    // 16 bits; at least 280 before a boot start
constexpr int kInfoPlatformOffset = 2;   // 16 bits, platform number of the USB device
constexpr int kInfoSerialOffset = 4;     // 32 bits
constexpr int kInfoOpaqueOffset = 8;     // bytes 8-63: not interpreted, sent back unchanged

// Register status (20 bytes): state of the interface's datalog ring.
constexpr int kRegisterStatusCapacityOffset = 8;
constexpr int kRegisterStatusWriteOffset = 12;
constexpr int kRegisterStatusReadOffset = 16;

// A datalog record whose bytes 2-3 are 0xFFFF, delivered alone, is a placeholder that the
// host discards and reads again.
constexpr uint16_t kDatalogPlaceholderMark = 0xFFFF;

// ---------------------------------------------------------------------------------------
// Live-value blocks

// System vars (72 words).
constexpr int kVarStatusDisplay = 38;  // bits 1-4: count selecting the model's second name
constexpr int kVarStatus = 39;         // bit 0: writes refused (locked); bits 1-5: active map
constexpr uint16_t kStatusLockedBit = 0x0001;
constexpr int kStatusActiveMapShift = 1;
constexpr uint16_t kStatusActiveMapMask = 0x1F;
constexpr uint16_t kStatusDataloggerBit = 0x8000;  // the datalogger is recording

// System vars 2 (128 words).
constexpr int kVar2Supervision = 64;      // 4 bits per supervision 0-2
constexpr int kVar2ExhaustFirst = 87;     // words 87-90: eight exhaust temperature bytes
constexpr int kVar2LockWord = 117;        // low nibble lock state, bits 4-7 active host,
                                          // bit 15 storing its configuration
constexpr int kVar2Firmware = 118;        // firmware version, major << 8 | minor
constexpr int kVar2ModelId = 119;
constexpr int kVar2SerialLow = 120;
constexpr int kVar2SerialHigh = 121;
constexpr uint16_t kLockStateMask = 0x000F;
constexpr uint16_t kLockReadLocked = 2;   // lock states from 2 on forbid reading
constexpr int kActiveHostShift = 4;
constexpr uint16_t kActiveHostMask = 0x000F;
constexpr uint16_t kLockWordStoringBit = 0x8000;
constexpr uint16_t kActiveHostFirmwareMin = 0x794;  // older stations have no host bits

constexpr uint8_t HOST_OTHER = 1;                  // another program holds the station
constexpr uint8_t HOST_VELKORAN_TUNNING_TOOL = 2;  // this program

// ---------------------------------------------------------------------------------------
// Boot answers: a system-vars reply that carries an 8-byte answer of the station instead of
// live values.  Bytes 0-7 the answer, 8-11 the serial number W (big-endian), 12-15 the
// CRC-32/MPEG-2 of W (big-endian).

constexpr int kBootAnswerBytes = 8;
constexpr int kBootAnswerSerialOffset = 8;
constexpr int kBootAnswerCrcOffset = 12;

// CRC-32/MPEG-2 of one 32-bit word fed from bit 31 down.
constexpr uint32_t crc32Mpeg2Word(uint32_t word, uint32_t crc = 0xFFFFFFFFu)
{
    crc ^= word;
    for (int i = 0; i < 32; ++i)
        crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    return crc;
}

inline bool isBootAnswer(const uint8_t* reply)
{
    const uint32_t w = getBe32(reply + kBootAnswerSerialOffset);
    const uint32_t c = getBe32(reply + kBootAnswerCrcOffset);
    return c == crc32Mpeg2Word(w) || (w == 0xFFFFFFFFu && c == 0xFFFFFFFFu);
}

// Fills the first 16 bytes of a system-vars reply with a boot answer.
inline void makeBootAnswer(uint8_t* reply, const uint8_t* answer8, uint32_t serial)
{
    std::memcpy(reply, answer8, kBootAnswerBytes);
    putBe32(reply + kBootAnswerSerialOffset, serial);
    putBe32(reply + kBootAnswerCrcOffset, crc32Mpeg2Word(serial));
}

// ---------------------------------------------------------------------------------------
// The configuration lock as a station keeps it: a 16-byte record in one row of its maps,
// closed by a CRC-8/SAE-J1850 of the bytes before it.  A station takes its key from it
// when it comes on line.

constexpr int kLockRecordBytes = 16;
constexpr int kEngineLockRecordSlot = 2;
constexpr int kEngineLockRecordRow = 12;
constexpr int kThrottleLockRecordRow = 5;  // of the throttle module's only map
constexpr int kLockRecordKeyOffset = 6;    // uint16, 0 = no key
constexpr int kLockRecordFlagsOffset = 8;  // bit 0 open at power-up, bits 2-5 key mode
constexpr uint8_t kLockOpenAtPowerUp = 0x01;
constexpr int kLockKeyModeShift = 2;

// CRC-8/SAE-J1850 (polynomial 0x1D, initial and final XOR 0xFF).
constexpr uint8_t crc8J1850Bits(const uint8_t* bytes, size_t count)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < count; ++i) {
        crc = uint8_t(crc ^ bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x1D) : uint8_t(crc << 1);
    }
    return uint8_t(crc ^ 0xFF);
}

// ---------------------------------------------------------------------------------------
// Station commands (8 bytes through a station's mailbox; byte 0 the code, unlisted bytes 0)

constexpr uint8_t NFH_STOP = 0;
constexpr uint8_t NFH_SET_SYSTEM_MAP_END = 1;
constexpr uint8_t NFH_BOOT_START = 5;
constexpr uint8_t NFH_GET_SERIAL_NUMBER = 12;
constexpr uint8_t NFH_WIZARD_END = 17;
constexpr uint8_t NFH_ACCESS_CODE = 21;
constexpr uint8_t NFH_FACTORY_RESET = 32;
constexpr uint8_t NFH_FIXED_ADVANCE = 33;
constexpr uint8_t NFH_DATALOGGER = 34;
constexpr uint8_t NFH_SET_SYSTEM_MAP_NUMBER = 154;
constexpr uint8_t NFH_RAIL_EXCHANGE = 156;
constexpr uint8_t NFH_INJECTOR_TEST = 157;
constexpr uint8_t NFH_COIL_TEST = 158;
constexpr uint8_t NFH_OUTPUT_TEST = 159;
constexpr uint8_t NFH_BOOT_START_2 = 164;
constexpr uint8_t NFH_START = 165;
constexpr uint8_t NFH_ETC_CALIBRATE = 167;
constexpr uint8_t NFH_CMP_SELECT = 168;
constexpr uint8_t NFH_SET_ACTIVE_HOST = 169;
constexpr uint8_t NFH_GBX_TEST = 170;
constexpr uint8_t NFH_FLASH_ERASE = 227;
constexpr uint8_t NFH_BOOT_END = 247;

constexpr uint8_t kFixedAdvanceRelease = 128;  // NFH_FIXED_ADVANCE byte 1 that releases

using StationCommand = std::array<uint8_t, kStationCommandBytes>;

// Own choice: the guard bytes of the guarded commands and the fixed answer to the erase.
constexpr uint8_t kBootStartGuard = 0x5A;    // byte 1 of NFH_BOOT_START
constexpr uint8_t kBootStart2Guard = 0xA7;   // byte 1 of NFH_BOOT_START_2
constexpr std::array<uint8_t, 7> kFactoryResetGuard{0x46, 0x52, 0x45, 0x53, 0x45, 0x54, 0x21};
constexpr std::array<uint8_t, 7> kFlashEraseGuard{0x45, 0x52, 0x41, 0x53, 0x45, 0x3F, 0x7E};
constexpr std::array<uint8_t, 7> kBootEndGuard{0x52, 0x55, 0x4E, 0x41, 0x50, 0x50, 0x2E};
constexpr std::array<uint8_t, 8> kFlashEraseAnswer{NFH_FLASH_ERASE, 0x45, 0x52, 0x41, 0x53,
                                                   0x45, 0x44, 0x00};
// Own choice: bytes 0-7 of the boot answer with which an application answers
// NFH_GET_SERIAL_NUMBER.
constexpr std::array<uint8_t, 8> kSerialNumberAnswer{NFH_GET_SERIAL_NUMBER, 0, 0, 0, 0, 0, 0, 0};

// NFH_BOOT_START / NFH_BOOT_START_2: byte 1 the guard, bytes 2-3 the serial number's bits
// 15-8 and 7-0, bytes 4-7 the CRC-32/MPEG-2 of bytes 0-3 taken as one little-endian word.
inline StationCommand makeBootStartCommand(uint8_t code, uint32_t serial)
{
    StationCommand c{};
    c[0] = code;
    c[1] = code == NFH_BOOT_START_2 ? kBootStart2Guard : kBootStartGuard;
    c[2] = uint8_t(serial >> 8);
    c[3] = uint8_t(serial);
    putLe32(c.data() + 4, crc32Mpeg2Word(getLe32(c.data())));
    return c;
}
// True when the command is a well-formed boot start for this serial number.
inline bool isBootStartFor(const uint8_t* cmd, uint32_t serial)
{
    if (cmd[0] != NFH_BOOT_START && cmd[0] != NFH_BOOT_START_2)
        return false;
    const StationCommand expected = makeBootStartCommand(cmd[0], serial);
    return std::memcmp(cmd, expected.data(), kStationCommandBytes) == 0;
}

inline StationCommand makeGuardedCommand(uint8_t code, const std::array<uint8_t, 7>& guard)
{
    StationCommand c{};
    c[0] = code;
    std::memcpy(c.data() + 1, guard.data(), guard.size());
    return c;
}
inline StationCommand makeFactoryResetCommand() { return makeGuardedCommand(NFH_FACTORY_RESET, kFactoryResetGuard); }
inline StationCommand makeFlashEraseCommand() { return makeGuardedCommand(NFH_FLASH_ERASE, kFlashEraseGuard); }
inline StationCommand makeBootEndCommand() { return makeGuardedCommand(NFH_BOOT_END, kBootEndGuard); }

// Own choice: the 8-byte answer with which the boot loader of platform 0-255 makes itself
// known to the identity query (a boot start sent while it runs).  One per platform.
inline std::array<uint8_t, kBootAnswerBytes> platformIdentityAnswer(int platform)
{
    const uint8_t p = uint8_t(platform);
    return {0x49, 0x44, p, uint8_t(p ^ 0xA5), 0x42, 0x4C, 0x21, uint8_t(0x5A + p)};
}
