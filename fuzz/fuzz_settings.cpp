// Settings-file reader over arbitrary bytes.  Besides the sanitizers, two properties:
// a refused file leaves the image exactly as it was, and an accepted one, written out
// again and read back, gives the same image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/Configuration.h"
#include "config/Settings.h"

namespace {

struct Image {
    int16_t vcnf[kBank1Words], vcnf2[kBank2Words], ecnf[kBank1Words], ecnf2[kBank2Words];
    uint8_t maps[kEngineMapCount][kMapCells], etc[kMapCells];
    int32_t pendingMapsCopy[kEngineMapCount][kMapCells];
    int32_t pendingVcnfCopy[kBank1Words], pendingEcnfCopy[kBank1Words];
    int32_t countdowns[5 + kEngineMapCount];
    int32_t model;

    static std::unique_ptr<Image> capture()
    {
        auto s = std::make_unique<Image>();
        std::memset(s.get(), 0, sizeof(Image));
        std::memcpy(s->vcnf, imageVcnf, sizeof(s->vcnf));
        std::memcpy(s->vcnf2, imageVcnf2, sizeof(s->vcnf2));
        std::memcpy(s->ecnf, imageEcnf, sizeof(s->ecnf));
        std::memcpy(s->ecnf2, imageEcnf2, sizeof(s->ecnf2));
        std::memcpy(s->maps, imageMaps, sizeof(s->maps));
        std::memcpy(s->etc, imageEtcMap, sizeof(s->etc));
        std::memcpy(s->pendingMapsCopy, pendingMaps, sizeof(s->pendingMapsCopy));
        std::memcpy(s->pendingVcnfCopy, pendingVcnf, sizeof(s->pendingVcnfCopy));
        std::memcpy(s->pendingEcnfCopy, pendingEcnf, sizeof(s->pendingEcnfCopy));
        int32_t c[] = {countdownVcnf, countdownVcnf2, countdownEcnf, countdownEcnf2, countdownEtcMap};
        std::memcpy(s->countdowns, c, sizeof(c));
        std::memcpy(s->countdowns + 5, countdownMaps, sizeof(countdownMaps));
        s->model = deviceModelCode;
        return s;
    }
    bool sameValues(const Image& o) const
    {
        return std::memcmp(vcnf, o.vcnf, sizeof(vcnf)) == 0 && std::memcmp(vcnf2, o.vcnf2, sizeof(vcnf2)) == 0 &&
               std::memcmp(ecnf, o.ecnf, sizeof(ecnf)) == 0 && std::memcmp(ecnf2, o.ecnf2, sizeof(ecnf2)) == 0 &&
               std::memcmp(maps, o.maps, sizeof(maps)) == 0 && std::memcmp(etc, o.etc, sizeof(etc)) == 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    configurationResetForTests();
    auto c = std::make_unique<Configuration>();
    auto before = Image::capture();
    int r = readSettingsData(*c, data, size, "fuzz");
    if (r != kSettingsOk) {
        if (std::memcmp(before.get(), Image::capture().get(), sizeof(Image)) != 0)
            std::abort(); // a refused file changed the image
        return 0;
    }
    auto loaded = Image::capture();
    std::string text = settingsFileText("fuzz.vkran", true, true);
    if (readSettingsData(*c, text.data(), text.size(), "fuzz") != kSettingsOk)
        std::abort(); // the program cannot read its own file
    if (!loaded->sameValues(*Image::capture()))
        std::abort(); // writing and reading back changed a value
    return 0;
}
