#pragma once
// Keeps the whole configuration image as it was and puts it back when it goes: for tests
// that work on a fresh image in a test program whose form tests keep a main window and
// its simulated devices on that image between tests.
//
//   class MyTest : public ::testing::Test {
//       KeptImage kept; // built before SetUp resets the image, gone after TearDown
//   };

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/Configuration.h"
#include "config/Image.h"

class KeptImage {
public:
    KeptImage()
        : initialised(configurationImageInitialised()), contexts(configurationList), filePath(settingsFilePath)
    {
        for (Held& h : held)
            h.bytes.assign(static_cast<const uint8_t*>(h.at), static_cast<const uint8_t*>(h.at) + h.size);
    }
    ~KeptImage()
    {
        configurationResetForTests();
        if (initialised) {
            // Marks the image as built, so the next context does not write the defaults over it.
            Configuration once;
        }
        for (const Held& h : held)
            std::memcpy(h.at, h.bytes.data(), h.size);
        settingsFilePath = filePath;
        configurationList = contexts;
    }
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;

private:
    struct Held {
        void* at;
        size_t size;
        std::vector<uint8_t> bytes;
    };
    template <typename T>
    static Held hold(T& v)
    {
        return {&v, sizeof v, {}};
    }

    bool initialised;
    std::vector<Configuration*> contexts;
    std::string filePath;
    // Everything configurationResetForTests() clears but the list and the file name.
    std::vector<Held> held{
        hold(imageVcnf),         hold(savedVcnf),          hold(pendingVcnf),       hold(countdownVcnf),
        hold(imageVcnf2),        hold(savedVcnf2),         hold(pendingVcnf2),      hold(countdownVcnf2),
        hold(imageMaps),         hold(savedMaps),          hold(pendingMaps),       hold(countdownMaps),
        hold(imageEcnf),         hold(savedEcnf),          hold(pendingEcnf),       hold(countdownEcnf),
        hold(imageEcnf2),        hold(savedEcnf2),         hold(pendingEcnf2),      hold(countdownEcnf2),
        hold(imageEtcMap),       hold(savedEtcMap),        hold(pendingEtcMap),     hold(countdownEtcMap),
        hold(imageGcnf),         hold(pendingGcnf),        hold(countdownGcnf),     hold(imageGcnf2),
        hold(pendingGcnf2),      hold(countdownGcnf2),     hold(imageGbxMaps),      hold(pendingGbxMaps),
        hold(countdownGbxMaps),  hold(imageModifiedFlag),  hold(editRefusedFlag),   hold(stationWritable),
        hold(editAllowedStation0), hold(editAllowedStation2), hold(editAllowedStation3),
        hold(stationImageValid0),  hold(stationImageValid2),  hold(stationImageValid3),
        hold(syncPendingPercent),  hold(mainMapCount),        hold(deviceModelCode),     hold(settingsFileResult),
    };
};
