#pragma once
// Keeps the whole configuration image as it was and puts it back when it goes: for tests
// that work on a fresh image in a test program whose form tests keep a main window and
// its simulated devices on that image between tests.
//
//   class MyTest : public ::testing::Test {
//       KeptImage kept; // built before SetUp resets the image, gone after TearDown
//   };

#include <cstring>
#include <string>
#include <vector>

#include "config/Configuration.h"
#include "config/Image.h"

class KeptImage {
public:
    KeptImage() : initialised(configurationImageInitialised()), contexts(configurationList)
    {
        copy(true);
    }
    ~KeptImage()
    {
        configurationResetForTests();
        if (initialised) {
            // Marks the image as built, so the next context does not write the defaults over it.
            Configuration once;
        }
        copy(false);
        configurationList = contexts;
    }
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;

private:
    // `save`: from the image into this; else back.
    void copy(bool save)
    {
        auto move = [save](auto& live, auto& kept) {
            static_assert(sizeof live == sizeof kept);
            if (save)
                std::memcpy(&kept, &live, sizeof live);
            else
                std::memcpy(&live, &kept, sizeof live);
        };
        auto value = [save](auto& live, auto& kept) {
            if (save)
                kept = live;
            else
                live = kept;
        };
        move(imageVcnf, k.imageVcnf), move(savedVcnf, k.savedVcnf), move(pendingVcnf, k.pendingVcnf);
        move(imageVcnf2, k.imageVcnf2), move(savedVcnf2, k.savedVcnf2), move(pendingVcnf2, k.pendingVcnf2);
        move(imageMaps, k.imageMaps), move(savedMaps, k.savedMaps), move(pendingMaps, k.pendingMaps);
        move(countdownMaps, k.countdownMaps);
        move(imageEcnf, k.imageEcnf), move(savedEcnf, k.savedEcnf), move(pendingEcnf, k.pendingEcnf);
        move(imageEcnf2, k.imageEcnf2), move(savedEcnf2, k.savedEcnf2), move(pendingEcnf2, k.pendingEcnf2);
        move(imageEtcMap, k.imageEtcMap), move(savedEtcMap, k.savedEtcMap), move(pendingEtcMap, k.pendingEtcMap);
        move(imageGcnf, k.imageGcnf), move(pendingGcnf, k.pendingGcnf);
        move(imageGcnf2, k.imageGcnf2), move(pendingGcnf2, k.pendingGcnf2);
        move(imageGbxMaps, k.imageGbxMaps), move(pendingGbxMaps, k.pendingGbxMaps);
        move(countdownGbxMaps, k.countdownGbxMaps);
        move(stationWritable, k.stationWritable), move(syncPendingPercent, k.syncPendingPercent);
        value(countdownVcnf, k.countdownVcnf), value(countdownVcnf2, k.countdownVcnf2);
        value(countdownEcnf, k.countdownEcnf), value(countdownEcnf2, k.countdownEcnf2);
        value(countdownEtcMap, k.countdownEtcMap), value(countdownGcnf, k.countdownGcnf);
        value(countdownGcnf2, k.countdownGcnf2);
        value(imageModifiedFlag, k.imageModifiedFlag), value(editRefusedFlag, k.editRefusedFlag);
        value(editAllowedStation0, k.editAllowedStation0), value(editAllowedStation2, k.editAllowedStation2);
        value(editAllowedStation3, k.editAllowedStation3);
        value(stationImageValid0, k.stationImageValid0), value(stationImageValid2, k.stationImageValid2);
        value(stationImageValid3, k.stationImageValid3);
        value(mainMapCount, k.mainMapCount), value(deviceModelCode, k.deviceModelCode);
        value(settingsFilePath, k.settingsFilePath), value(settingsFileResult, k.settingsFileResult);
    }

    struct {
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
        bool imageModifiedFlag, editRefusedFlag;
        bool stationWritable[3];
        bool editAllowedStation0, editAllowedStation2, editAllowedStation3;
        bool stationImageValid0, stationImageValid2, stationImageValid3;
        int32_t syncPendingPercent[4];
        int32_t mainMapCount, deviceModelCode;
        std::string settingsFilePath;
        int32_t settingsFileResult;
    } k{};

    bool initialised;
    std::vector<Configuration*> contexts;
};
