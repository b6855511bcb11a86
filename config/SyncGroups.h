#pragma once
// The image's groups seen per station, for the transfer and read-back routines.
// Internal to the synchronisation and download code.

#include <cstdint>

#include "config/Image.h"
#include "config/Link.h"

namespace syncgroups {

struct Bank {
    int16_t* image = nullptr;
    int32_t* pending = nullptr;
    int32_t* countdown = nullptr;
    int words = 0;
    explicit operator bool() const { return image != nullptr; }
};

inline Bank firstBank(int station)
{
    switch (station) {
    case 0: return {imageVcnf, pendingVcnf, &countdownVcnf, kBank1Words};
    case 2: return {imageEcnf, pendingEcnf, &countdownEcnf, kBank1Words};
    case 3: return {imageGcnf, pendingGcnf, &countdownGcnf, kBank1Words};
    default: return {};
    }
}

inline Bank secondBank(int station)
{
    switch (station) {
    case 0: return {imageVcnf2, pendingVcnf2, &countdownVcnf2, kBank2Words};
    case 2: return {imageEcnf2, pendingEcnf2, &countdownEcnf2, kBank2Words};
    case 3: return {imageGcnf2, pendingGcnf2, &countdownGcnf2, kBank2Words};
    default: return {};
    }
}

// The descriptor of a station's map by its number, without any firmware check;
// a null `current` for a number the station never has.
inline map_slot_t mapOf(int station, int map)
{
    switch (station) {
    case 0: return map >= 0 && map < kEngineSlots ? mapSlotTable[map] : map_slot_t{};
    case 2: return map == 0 ? etcMapEntry : map_slot_t{};
    case 3: return map >= 0 && map < kGbxMapCount ? gbxMapTable[map] : map_slot_t{};
    default: return {};
    }
}

// Station 0's firmware 8.20 (2080) and later has slots 10-19.
constexpr int kFirmwareWithAllSlots = 2080;
constexpr int kStatusWord = 39;
constexpr int kFirmwareWord = 118;
constexpr int kModelWord = 119;
constexpr int kOnLine = 2;

inline int engineMapCount(Link& link)
{
    return link.GetStationSystemVar2(0, kFirmwareWord) >= kFirmwareWithAllSlots ? kEngineSlots : kUnusedSlot;
}

// Bits 1-5 of the status word: the map the station has selected.
inline int selectedMap(Link& link, int station) { return (link.GetStationSystemVar(station, kStatusWord) >> 1) & 0x1F; }

inline bool configurationLocked(Link& link, int station) { return link.GetStationSystemVar(station, kStatusWord) & 1; }

// Index of a station in stationWritable; -1 for station 1 and others.
inline int writableIndex(int station)
{
    switch (station) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

// The countdown a setter arms for the station's groups.
inline int armedCountdownMs(int station) { return station == 3 ? kGbxCountdownMs : kCountdownMs; }

} // namespace syncgroups
