#pragma once
// Settings files (".vkran"): the engine unit's and the throttle module's whole
// configuration as sectioned text.  The operations themselves are members of
// Configuration (LoadSettingsFile, SaveSettingsFile, ...); this header holds their
// result codes and the text writer they share with the benchmarks.

#include <cstddef>
#include <string>
#include <string_view>

#include "config/Image.h"
#include "config/Manarch.h"

// Results of the settings-file reader and writer.
constexpr int kSettingsOk = 200;
constexpr int kSettingsNotOpened = -1;           // also: the file could not be read or written
constexpr int kSettingsTruncated = manarch::kEndOfData; // also: no settings section at all
constexpr int kSettingsNewlineInString = manarch::kNewlineInString;
constexpr int kSettingsNoSectionName = manarch::kNoSectionName;
constexpr int kSettingsRefusedSection = -4;      // a known section that a settings file never holds
// A value that is no number.
constexpr int kSettingsBadNumber = manarch::kIdentifier;
// A register value that is no 16-bit word nor the 32-bit form of one, or a cell value
// outside 0-255.
constexpr int kSettingsOutOfRange = -10;
// Values of a section after its last one, before its "}".
constexpr int kSettingsSurplusValues = -11;
// Text between sections (a "{" missing, say) that is not inside a skipped unknown section.
constexpr int kSettingsOutsideSection = -12;
// A section spread over lines other than the writer's: a bank line of other than one
// value, a map line of other than sixteen, a register whose comment names another item.
constexpr int kSettingsMisplacedValues = -13;
// A section name that is a known one but for case or spacing.
constexpr int kSettingsMisspelledSection = -14;

// No settings file the program writes comes near this; a larger file is refused unread.
constexpr int64_t kSettingsFileMaxBytes = int64_t{1} << 20;

// Why the last settings-file read was refused: the system's error number when the file
// could not be opened or read, else what was wrong and where.  Both empty after a read
// that succeeded.
struct SettingsReadFault {
    int error = 0;
    std::string what;
};
const SettingsReadFault& settingsReadFault();

// What the user should know about the last settings file that loaded: the unknown
// sections it skipped and the slots and sections it did not hold.  Empty when there is
// nothing to tell, else one text "El archivo <file> se cargó, pero:" and a line each.
std::string settingsLoadNotes(std::string_view file);

class Configuration;

// The reader and writer on an explicit path or on memory; Configuration's own operations
// go through them.  c is the edit context whose setters store the name and model code.
int writeSettingsFileTo(Configuration& c, const std::string& path, bool station0, bool station2);
int readSettingsFileFrom(Configuration& c, const std::string& path);
// The system's error number of the last settings-file write that failed; 0 after one that
// succeeded.
int settingsWriteError();
// Reads settings text held in memory as if it came from a file whose base name is baseName.
int readSettingsData(Configuration& c, const void* data, size_t size, const std::string& baseName);

// The settings text of the current image, line ends CR LF.  fileName is the name shown in
// the header comment (any CR or LF in it is replaced).
std::string settingsFileText(std::string_view fileName, bool station0, bool station2);

// The devices' part of a settings file, read without touching the image (a simulated
// unit's stored configuration comes from one).
struct DeviceSettingsContents {
    int16_t vcnf[kBank1Words] = {};
    int16_t vcnf2[kBank2Words] = {};
    uint8_t maps[kEngineSlots][kMapCells] = {};
    int16_t ecnf[kBank1Words] = {};
    int16_t ecnf2[kBank2Words] = {};
    uint8_t etcMap[kMapCells] = {};
    bool vcnfRead = false, vcnf2Read = false;
    bool slotRead[kEngineSlots] = {};
    bool ecnfRead = false, ecnf2Read = false, etcMapRead = false;
};
int readDeviceSettingsContents(const std::string& path, DeviceSettingsContents& out);
