/*
 * Keeps the shared image of the stations' settings, its default values and the checks made before
 * an edit. The defaults are loaded once, when the first Configuration is built; after that the
 * image arrays are the working state, with pending marks and countdowns beside them. The modified
 * flag is a cached comparison of image and saved copies, so it has to be refreshed after a change.
 * Invalidating station 0 or 2 drops its marks and countdowns and flags the listed Configurations
 * for a refresh, but leaves the image values as they are.
 */
#include "config/Image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "config/Configuration.h"
#include "config/Outputchannels.h"
#include "config/Rpmconfig.h"

// ---- defaults
const int16_t defaultVcnf[kBank1Words] = {
    3750, 0, 0, 32256, 30726, 2000, 4, 440, 680, 0,
    0, 8, 9265, 0, 0, 440, 680, 1, 0, 8,
    256, 2500, 10, 2, 0, -26268, 4369, 0, 0, 0,
    0, 0, 0, 0, 40, 4369, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    400, 3, 3, 3, 3, 3, 3, 0, 0, -11,
    2500, -80, 0, 0, 0, 0, 4369, 0, 7730, 0,
};

const int16_t defaultVcnf2[kBank2Words] = {
    600, 0, 2073, 500, 0, 0, 0, 0, 0, 400, 1000, 1124,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    40, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

const int16_t defaultEcnf[kBank1Words] = {
    0, 127, 127,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    60, 100, 1000, 800, 120, 1000, 150, 400,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    44,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    4000, 5, 0, 600, 1, 500, 5,
    0, 0, 1000, 10000,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

const int16_t defaultEcnf2[kBank2Words] = {};

// Only registers 0 to 40 are listed; the language sets registers 41 to 79 to zero.
const int16_t defaultGcnf[kBank1Words] = {
    0, 0, 0, 600, 1000, 700, 1200, 100, 1000, 0,
    500, 1000, 1000, 0, 250, 250, 1000, 0, 100, 50,
    1000, 0, 250, 50, 1000, 0, 250, 50, 1000, 0,
    250, 50, 1000, 0, 65, 250, 50, 1000, 0, 250,
    50,
};

namespace {

using Row = std::array<uint8_t, kMapSide>;

constexpr Row filled(uint8_t v)
{
    Row r{};
    r.fill(v);
    return r;
}

// The member initialisers zero each cell, then the constructor fills in single rows, so a cell not
// named there defaults to 0.
struct DefaultMaps {
    uint8_t engine[kEngineMapCount][kMapCells] = {};
    uint8_t etc[kMapCells] = {};

    // Rows lie one after another, so row r starts at cell r * 16: row 3 covers cells 48 to 63. A
    // list shorter than 16 values would be padded with zeros.
    void row(uint8_t* map, int r, const Row& bytes) { std::copy(bytes.begin(), bytes.end(), map + r * kMapSide); }

    DefaultMaps()
    {
        // The result decays to a pointer to the map's first cell, so row() writes into the member
        // array, not a copy. Slot 9 has no storage and would index with -1, so it must not be
        // passed.
        auto slot = [&](int s) { return engine[slotStorageIndex(s)]; };
        row(slot(0), 1, {50, 50, 50, 60, 75, 100, 120, 140, 150, 157, 160, 160, 160, 160, 160, 160});
        row(slot(2), 3, filled(20));
        row(slot(2), 4, filled(80));
        row(slot(2), 6, {18, 15, 12, 10, 8, 6, 4, 3, 1, 0, 255, 254, 253, 252, 251, 250});
        row(slot(2), 10, {232, 3, 160, 15, 200, 0, 244, 1, 162, 254, 0, 50, 0, 0, 0, 168});
        row(slot(3), 0, {50, 52, 55, 58, 60, 63, 66, 68, 71, 74, 76, 79, 82, 84, 87, 90});
        row(slot(5), 6, {0, 40, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 115});
        Row r7{};
        r7[15] = 149;
        row(slot(5), 7, r7);
        row(slot(6), 0, {137, 137, 137, 137, 137, 137, 137, 137, 137, 137, 137, 137, 137, 135, 132, 127});
        row(etc, 0, {85, 60, 40, 30, 25, 22, 22, 22, 21, 21, 21, 21, 21, 20, 20, 20});
        row(etc, 1, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100});
        row(etc, 3, {200, 200, 200, 178, 157, 135, 114, 92, 82, 71, 60, 50, 50, 50, 50, 50});
        row(etc, 4, filled(200));
    }
};

const DefaultMaps defaultMapTables;

} // namespace

// The tables are filled by a constructor at program start, so static initialisers in other files
// cannot count on their contents.
const uint8_t (&defaultMaps)[kEngineMapCount][kMapCells] = defaultMapTables.engine;
const uint8_t (&defaultEtcMap)[kMapCells] = defaultMapTables.etc;

// ---- image
int16_t imageVcnf[kBank1Words], savedVcnf[kBank1Words];
int32_t pendingVcnf[kBank1Words], countdownVcnf;
int16_t imageVcnf2[kBank2Words], savedVcnf2[kBank2Words];
int32_t pendingVcnf2[kBank2Words], countdownVcnf2;
uint8_t imageMaps[kEngineMapCount][kMapCells], savedMaps[kEngineMapCount][kMapCells];
int32_t pendingMaps[kEngineMapCount][kMapCells], countdownMaps[kEngineMapCount];

int16_t imageEcnf[kBank1Words], savedEcnf[kBank1Words];
int32_t pendingEcnf[kBank1Words], countdownEcnf;
int16_t imageEcnf2[kBank2Words], savedEcnf2[kBank2Words];
int32_t pendingEcnf2[kBank2Words], countdownEcnf2;
uint8_t imageEtcMap[kMapCells], savedEtcMap[kMapCells];
int32_t pendingEtcMap[kMapCells], countdownEtcMap;

int16_t imageGcnf[kBank1Words];
int32_t pendingGcnf[kBank1Words], countdownGcnf;
int16_t imageGcnf2[kBank2Words];
int32_t pendingGcnf2[kBank2Words], countdownGcnf2;
uint8_t imageGbxMaps[kGbxMapCount][kMapCells];
int32_t pendingGbxMaps[kGbxMapCount][kMapCells], countdownGbxMaps[kGbxMapCount];

namespace {

// Slot numbers above 9 move down by one in storage: slot 10 uses index 9 and slot 19 uses index
// 18. Slot 9 and numbers out of range give a descriptor of null pointers, which a caller has to
// test before use.
map_slot_t engineSlot(int slot)
{
    int i = slotStorageIndex(slot);
    if (i < 0)
        return {};
    return {imageMaps[i], defaultMaps[i], pendingMaps[i], savedMaps[i], &countdownMaps[i]};
}

std::array<map_slot_t, kEngineSlots> makeSlotTable()
{
    std::array<map_slot_t, kEngineSlots> t{};
    for (int s = 0; s < kEngineSlots; ++s)
        t[s] = engineSlot(s);
    return t;
}

} // namespace

map_slot_t mapSlotTable[kEngineSlots];
map_slot_t gbxMapTable[kGbxMapCount];
map_slot_t etcMapEntry{imageEtcMap, defaultEtcMap, pendingEtcMap, savedEtcMap, &countdownEtcMap};

namespace {
// Fills both tables during static initialisation; until then their entries are null. The pointers
// refer to static arrays, so they hold for the whole run.
struct TableInit {
    TableInit()
    {
        auto t = makeSlotTable();
        std::copy(t.begin(), t.end(), mapSlotTable);
        // Gearbox maps have neither defaults nor a saved copy, so generic map code meets null in
        // those two members.
        for (int i = 0; i < kGbxMapCount; ++i)
            gbxMapTable[i] = {imageGbxMaps[i], nullptr, pendingGbxMaps[i], nullptr, &countdownGbxMaps[i]};
    }
} tableInit;
} // namespace

// ---- flags and counters
bool imageModifiedFlag = false;
bool editRefusedFlag = false;
bool stationWritable[3] = {true, true, true};
bool editAllowedStation0 = true, editAllowedStation2 = true, editAllowedStation3 = true;
bool stationImageValid0 = false, stationImageValid2 = false, stationImageValid3 = false;
uint32_t stationImageInvalidations[4] = {};
bool stationBeingRead[4] = {};
bool readRefusedFlag = false;
int32_t syncPendingPercent[4] = {};
int32_t mainMapCount = 20;
int32_t deviceModelCode = 0;
std::string settingsFilePath;
int32_t settingsFileResult = 200;
std::vector<Configuration*> configurationList;
platform::RecursiveLock imageLock, writeVerifyLock, syncLock;

namespace {
bool imageInitialised = false;

// Taking the arrays by reference keeps their size: both must match to compile, and sizeof covers
// all rows of a two-dimensional array too.
template <typename T, size_t N>
bool differs(const T (&a)[N], const T (&b)[N])
{
    return std::memcmp(a, b, sizeof(a)) != 0;
}

template <typename T, size_t N>
void zero(T (&a)[N])
{
    std::memset(a, 0, sizeof(a));
}
} // namespace

bool configurationImageInitialised() { return imageInitialised; }

// Called by the first Configuration constructed.
void initialiseImageOnce()
{
    if (imageInitialised)
        return;
    // Set before a Configuration is built below, because its constructor can come back here; the
    // early return then stops endless recursion.
    imageInitialised = true;
    Configuration::InitImageFromDefaults();
    deviceModelCode = 48;
    Configuration pass;
    pass.RebuildOutputAssignments();
    // Runs last, so loading the defaults leaves no marks or countdowns for stations 0 and 2, and
    // the modified flag is worked out afresh.
    invalidateAllStationImages();
}

bool isImageModified() { return imageModifiedFlag; }

// Compares contents, so a value changed and then set back to the saved one counts as unmodified.
// Station 3 takes no part, having no saved copy.
bool imageModified()
{
    return differs(imageVcnf, savedVcnf) || differs(imageVcnf2, savedVcnf2) || differs(imageMaps, savedMaps) ||
           differs(imageEcnf, savedEcnf) || differs(imageEcnf2, savedEcnf2) || differs(imageEtcMap, savedEtcMap);
}

void updateImageModified() { imageModifiedFlag = imageModified(); }

// Must copy each group that imageModified compares; one left out would show up as a change at the
// next comparison, though the flag was cleared here.
void markImageSaved()
{
    std::memcpy(savedVcnf, imageVcnf, sizeof(savedVcnf));
    std::memcpy(savedVcnf2, imageVcnf2, sizeof(savedVcnf2));
    std::memcpy(savedMaps, imageMaps, sizeof(savedMaps));
    std::memcpy(savedEcnf, imageEcnf, sizeof(savedEcnf));
    std::memcpy(savedEcnf2, imageEcnf2, sizeof(savedEcnf2));
    std::memcpy(savedEtcMap, imageEtcMap, sizeof(savedEtcMap));
    for (Configuration* c : configurationList)
        c->TakeSnapshot();
    imageModifiedFlag = false;
}

void notifyConfigurations()
{
    for (Configuration* c : configurationList)
        c->SetRefreshNeeded();
}

// Reads and clears in one step, so a refusal is reported once; the next call returns false unless
// another edit was refused in between.
bool takeEditRefused()
{
    bool was = editRefusedFlag;
    editRefusedFlag = false;
    return was;
}

void refuseWhileRead()
{
    readRefusedFlag = true;
    notifyConfigurations();
}

// The read check comes first and returns at once, so a station that is both being read and closed
// to edits raises only the read refusal. The range test guards the array index.
bool stationTakesEdit(int station)
{
    if (station >= 0 && station < 4 && stationBeingRead[station]) {
        refuseWhileRead();
        return false;
    }
    const bool allowed = station == 0 ? editAllowedStation0 : station == 2 ? editAllowedStation2 : editAllowedStation3;
    if (!allowed)
        editRefusedFlag = true;
    return allowed;
}

bool readRefused() { return readRefusedFlag; }

bool takeReadRefused()
{
    const bool was = readRefusedFlag;
    readRefusedFlag = false;
    return was;
}

void allowEcuEdits() { editAllowedStation0 = true; }
void allowEtcEdits() { editAllowedStation2 = true; }

// Forgets unsent edits: with countdowns at 0 no group stays armed. The counter goes up so that
// code waiting for a mark to clear can tell a dropped mark from one that was dealt with.
void invalidateEcuImage()
{
    stationImageValid0 = false;
    ++stationImageInvalidations[0];
    countdownVcnf = 0;
    countdownVcnf2 = 0;
    zero(countdownMaps);
    zero(pendingVcnf);
    zero(pendingVcnf2);
    zero(pendingMaps);
    notifyConfigurations();
}

void invalidateEtcImage()
{
    stationImageValid2 = false;
    ++stationImageInvalidations[2];
    countdownEcnf = 0;
    countdownEcnf2 = 0;
    countdownEtcMap = 0;
    zero(pendingEcnf);
    zero(pendingEcnf2);
    zero(pendingEtcMap);
    notifyConfigurations();
}

void invalidateGbxImage() { stationImageValid3 = false; }

void invalidateStationImage(int station)
{
    switch (station) {
    case 0: invalidateEcuImage(); break;
    case 2: invalidateEtcImage(); break;
    case 3: invalidateGbxImage(); break;
    default: break;
    }
}

void invalidateAllStationImages()
{
    invalidateEcuImage();
    invalidateEtcImage();
    invalidateGbxImage();
    updateImageModified();
    zero(syncPendingPercent);
}

bool isEngineModelCode(int code)
{
    return isFourOutputModelCode(code) || isSixOutputModelCode(code) || isIacModelCode(code) || isModelCodeE(code);
}

void configurationModuleInit()
{
    initRpmConfigs(rpmConfigs);
    configurationList.clear();
}

// Clearing the list drops the pointers but does not destroy the Configurations behind them.
void configurationModuleExit()
{
    configurationList.clear();
    releaseRpmConfigs(rpmConfigs);
}

// Repeats the starting values of the definitions above, such as 20 for mainMapCount, so a changed
// initialiser has to be changed here too.
void configurationResetForTests()
{
    configurationList.clear();
    // Lets the next Configuration load the defaults again through initialiseImageOnce.
    imageInitialised = false;
    zero(imageVcnf); zero(savedVcnf); zero(pendingVcnf); countdownVcnf = 0;
    zero(imageVcnf2); zero(savedVcnf2); zero(pendingVcnf2); countdownVcnf2 = 0;
    zero(imageMaps); zero(savedMaps); zero(pendingMaps); zero(countdownMaps);
    zero(imageEcnf); zero(savedEcnf); zero(pendingEcnf); countdownEcnf = 0;
    zero(imageEcnf2); zero(savedEcnf2); zero(pendingEcnf2); countdownEcnf2 = 0;
    zero(imageEtcMap); zero(savedEtcMap); zero(pendingEtcMap); countdownEtcMap = 0;
    zero(imageGcnf); zero(pendingGcnf); countdownGcnf = 0;
    zero(imageGcnf2); zero(pendingGcnf2); countdownGcnf2 = 0;
    zero(imageGbxMaps); zero(pendingGbxMaps); zero(countdownGbxMaps);
    imageModifiedFlag = false;
    editRefusedFlag = false;
    for (bool& w : stationWritable)
        w = true;
    editAllowedStation0 = editAllowedStation2 = editAllowedStation3 = true;
    stationImageValid0 = stationImageValid2 = stationImageValid3 = false;
    zero(stationBeingRead);
    readRefusedFlag = false;
    zero(syncPendingPercent);
    mainMapCount = 20;
    deviceModelCode = 0;
    settingsFilePath.clear();
    settingsFileResult = 200;
}
