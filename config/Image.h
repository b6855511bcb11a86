#pragma once
// The configuration image: the process-wide copy of every device's configuration.
// Each value of the engine unit (station 0) and the throttle module (station 2) is held
// four ways: current, saved copy, pending flag and default.  The gearbox controller
// (station 3) has no saved copy.  Each register bank and each 16 x 16 map is one group
// with its own countdown (milliseconds until it is sent; 0 = not armed).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Locks.h"

class Configuration;

constexpr int kBank1Words = 80;
constexpr int kBank2Words = 64;
constexpr int kMapCells = 256;
constexpr int kMapSide = 16;
constexpr int kEngineSlots = 20;     // slot numbers 0..19
constexpr int kEngineMapCount = 19;  // slot 9 does not exist
constexpr int kUnusedSlot = 9;
constexpr int kGbxMapCount = 9;
constexpr int kCountdownMs = 250;
constexpr int kGbxCountdownMs = 1000;
constexpr size_t kSettingsPathMaxChars = 2000;

// Storage index of an engine map slot (slots are stored without the gap at 9); -1 for none.
constexpr int slotStorageIndex(int slot)
{
    if (slot < 0 || slot >= kEngineSlots || slot == kUnusedSlot)
        return -1;
    return slot < kUnusedSlot ? slot : slot - 1;
}

// Descriptor of one map of the image, for the routines that handle maps generically.
struct map_slot_t {
    uint8_t* current;
    const uint8_t* defaults;
    int32_t* pending;
    uint8_t* saved;
    int32_t* countdown;
};

// ---- station 0: engine unit
extern int16_t imageVcnf[kBank1Words], savedVcnf[kBank1Words];
extern int32_t pendingVcnf[kBank1Words], countdownVcnf;
extern const int16_t defaultVcnf[kBank1Words];
extern int16_t imageVcnf2[kBank2Words], savedVcnf2[kBank2Words];
extern int32_t pendingVcnf2[kBank2Words], countdownVcnf2;
extern const int16_t defaultVcnf2[kBank2Words];
extern uint8_t imageMaps[kEngineMapCount][kMapCells], savedMaps[kEngineMapCount][kMapCells];
extern int32_t pendingMaps[kEngineMapCount][kMapCells], countdownMaps[kEngineMapCount];
extern const uint8_t (&defaultMaps)[kEngineMapCount][kMapCells];

// ---- station 2: throttle module
extern int16_t imageEcnf[kBank1Words], savedEcnf[kBank1Words];
extern int32_t pendingEcnf[kBank1Words], countdownEcnf;
extern const int16_t defaultEcnf[kBank1Words];
extern int16_t imageEcnf2[kBank2Words], savedEcnf2[kBank2Words];
extern int32_t pendingEcnf2[kBank2Words], countdownEcnf2;
extern const int16_t defaultEcnf2[kBank2Words];
extern uint8_t imageEtcMap[kMapCells], savedEtcMap[kMapCells];
extern int32_t pendingEtcMap[kMapCells], countdownEtcMap;
extern const uint8_t (&defaultEtcMap)[kMapCells];

// ---- station 3: gearbox controller
extern int16_t imageGcnf[kBank1Words];
extern int32_t pendingGcnf[kBank1Words], countdownGcnf;
extern const int16_t defaultGcnf[kBank1Words];
extern int16_t imageGcnf2[kBank2Words];
extern int32_t pendingGcnf2[kBank2Words], countdownGcnf2;
extern uint8_t imageGbxMaps[kGbxMapCount][kMapCells];
extern int32_t pendingGbxMaps[kGbxMapCount][kMapCells], countdownGbxMaps[kGbxMapCount];

extern map_slot_t mapSlotTable[kEngineSlots]; // entry 9 all null
extern map_slot_t gbxMapTable[kGbxMapCount];
extern map_slot_t etcMapEntry;

// ---- flags and counters
extern bool imageModifiedFlag;
extern bool editRefusedFlag;
extern bool stationWritable[3]; // stations 0, 2, 3
extern bool editAllowedStation0, editAllowedStation2, editAllowedStation3;
extern bool stationImageValid0, stationImageValid2, stationImageValid3;
// Times each station's image was invalidated (stations 0-3): its pending marks were
// dropped then, so a mark that cleared meanwhile says nothing of what the unit took.
extern uint32_t stationImageInvalidations[4];
// Set while a station's whole configuration is being read from the device (stations
// 0-3): the read would replace an edit of its values unseen, so none is taken.
extern bool stationBeingRead[4];
extern bool readRefusedFlag; // an edit was refused because its station was being read
extern int32_t syncPendingPercent[4];
extern int32_t mainMapCount;
extern int32_t deviceModelCode;
extern std::string settingsFilePath; // UTF-8; empty = no file name yet
extern int32_t settingsFileResult;
extern std::vector<Configuration*> configurationList;
extern platform::RecursiveLock imageLock, writeVerifyLock, syncLock;

// ---- module operations
bool isImageModified();
bool imageModified();
void updateImageModified();
void markImageSaved();
void notifyConfigurations();
bool takeEditRefused();
// The write guard of a station's values: false, with the matching refusal flag raised,
// while the station is being read or refuses edits.
bool stationTakesEdit(int station);
// Refuses an edit made during a read: every edit context is flagged so its form shows
// the image's value again.
void refuseWhileRead();
bool readRefused();
bool takeReadRefused();
void allowEcuEdits();
void allowEtcEdits();
void invalidateEcuImage();
void invalidateEtcImage();
void invalidateGbxImage();
void invalidateStationImage(int station);
void invalidateAllStationImages();
void configurationModuleInit();
void configurationModuleExit();

// Engine-unit model codes (the union of the model predicates of the output tables).
bool isEngineModelCode(int code);

// Puts the whole module back to its state before the first Configuration was built,
// so each test starts from a fresh image.  Configurations still alive stay valid but
// are no longer listed.
void configurationResetForTests();
bool configurationImageInitialised();
