#include "session/Recovery.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "config/Image.h"
#include "session/SessionView.h"

namespace session {

namespace {

// The parts of the image that a settings file holds, as they are now or as last saved
// (the same layout, so the two compare byte by byte): the engine unit's, then the throttle
// module's.
struct ImagePart {
    const void* bytes;
    size_t size;
};
std::array<ImagePart, 3> imageParts(int station, bool saved = false)
{
    if (station == 0)
        return {{{saved ? savedVcnf : imageVcnf, sizeof imageVcnf},
                 {saved ? savedVcnf2 : imageVcnf2, sizeof imageVcnf2},
                 {saved ? savedMaps : imageMaps, sizeof imageMaps}}};
    return {{{saved ? savedEcnf : imageEcnf, sizeof imageEcnf},
             {saved ? savedEcnf2 : imageEcnf2, sizeof imageEcnf2},
             {saved ? savedEtcMap : imageEtcMap, sizeof imageEtcMap}}};
}

std::string imageBytes(bool saved = false)
{
    std::string out;
    for (int station : {0, 2})
        for (const ImagePart& part : imageParts(station, saved))
            out.append(static_cast<const char*>(part.bytes), part.size);
    return out;
}

constexpr size_t kEnginePartBytes = sizeof imageVcnf + sizeof imageVcnf2 + sizeof imageMaps;
constexpr size_t kImageBytes = kEnginePartBytes + sizeof imageEcnf + sizeof imageEcnf2 + sizeof imageEtcMap;

bool anyPending(const int32_t* p, size_t n) { return std::any_of(p, p + n, [](int32_t v) { return v != 0; }); }

bool stationPending(int station)
{
    if (station == 0)
        return anyPending(pendingVcnf, kBank1Words) || anyPending(pendingVcnf2, kBank2Words) ||
               anyPending(&pendingMaps[0][0], size_t(kEngineMapCount) * kMapCells);
    return anyPending(pendingEcnf, kBank1Words) || anyPending(pendingEcnf2, kBank2Words) ||
           anyPending(pendingEtcMap, kMapCells);
}

} // namespace

void Recovery::KeepAsConfirmed(int station)
{
    // Called on every on-line tick: the station's parts are copied in place.
    if (asConfirmed_.size() != kImageBytes) {
        asConfirmed_ = imageBytes();
        return;
    }
    char* to = asConfirmed_.data() + (station == 0 ? 0 : kEnginePartBytes);
    for (const ImagePart& part : imageParts(station)) {
        std::memcpy(to, part.bytes, part.size);
        to += part.size;
    }
}

bool Recovery::ValuesAtRisk(int station) const
{
    const std::string now = imageBytes();
    const std::string saved = imageBytes(true);
    // Before any unit confirmed anything, nothing counts as confirmed.
    const bool known = asConfirmed_.size() == now.size();
    const std::string& kept = inRecoveryFile_;
    const size_t ownFrom = station == 0 ? 0 : kEnginePartBytes;
    const size_t ownTo = station == 0 ? kEnginePartBytes : kImageBytes;
    for (size_t i = 0; i < now.size(); ++i) {
        if ((known && now[i] == asConfirmed_[i]) || (kept.size() == now.size() && now[i] == kept[i]))
            continue;
        const bool own = i >= ownFrom && i < ownTo;
        if ((own && known) || now[i] != saved[i])
            return true;
    }
    return false;
}

void Recovery::KeepUnsavedChanges(int station)
{
    if (!ValuesAtRisk(station))
        return;
    const std::string path = view_.SaveRecoveryFile();
    if (!path.empty())
        inRecoveryFile_ = imageBytes();
    const std::string text =
        path.empty() ? "La configuración tenía cambios no guardados y no se pudieron guardar en un archivo de "
                       "recuperación.\nSe leerá la configuración del equipo."
                     : "La configuración tenía cambios no guardados.\nAntes de leer la configuración del equipo se "
                       "guardaron en el archivo:\n\n" +
                           path;
    view_.ShowWarning(view_.TitleText(), text);
}

void Recovery::NoteConfirmedImage(int station)
{
    const bool valid = station == 0 ? stationImageValid0 : stationImageValid2;
    if (valid && !stationPending(station))
        KeepAsConfirmed(station);
}

} // namespace session
