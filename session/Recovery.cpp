#include "session/Recovery.h"

#include <array>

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

std::string stationBytes(int station, bool saved = false)
{
    std::string out;
    for (const ImagePart& part : imageParts(station, saved))
        out.append(static_cast<const char*>(part.bytes), part.size);
    return out;
}

std::string imageBytes(bool saved = false) { return stationBytes(0, saved) + stationBytes(2, saved); }

constexpr size_t kEnginePartBytes = sizeof imageVcnf + sizeof imageVcnf2 + sizeof imageMaps;
constexpr size_t kImageBytes = kEnginePartBytes + sizeof imageEcnf + sizeof imageEcnf2 + sizeof imageEtcMap;

// The pending marks of the station's part, one for each byte of it (a word's mark for
// both its bytes).
std::string pendingBytes(int station)
{
    std::string out;
    auto add = [&out](const int32_t* marks, size_t n, size_t bytesEach) {
        for (size_t i = 0; i < n; ++i)
            out.append(bytesEach, marks[i] != 0 ? 1 : 0);
    };
    if (station == 0) {
        add(pendingVcnf, kBank1Words, sizeof imageVcnf[0]);
        add(pendingVcnf2, kBank2Words, sizeof imageVcnf2[0]);
        add(&pendingMaps[0][0], size_t(kEngineMapCount) * kMapCells, 1);
    } else {
        add(pendingEcnf, kBank1Words, sizeof imageEcnf[0]);
        add(pendingEcnf2, kBank2Words, sizeof imageEcnf2[0]);
        add(pendingEtcMap, kMapCells, 1);
    }
    return out;
}

} // namespace

void Recovery::KeepAsConfirmed(int station)
{
    // Called on every on-line tick: the station's parts are copied in place.
    if (asConfirmed_.size() != kImageBytes) {
        asConfirmed_ = imageBytes();
        return;
    }
    const std::string now = stationBytes(station);
    asConfirmed_.replace(station == 0 ? 0 : kEnginePartBytes, now.size(), now);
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
    LastTick& last = lastTick_[station == 0 ? 0 : 1];
    LastTick now{stationBytes(station), pendingBytes(station), stationImageInvalidations[station]};
    if (valid && now.pending.find('\1') == std::string::npos) {
        KeepAsConfirmed(station);
    } else if (asConfirmed_.size() == kImageBytes && last.invalidations == now.invalidations &&
               last.bytes.size() == now.bytes.size()) {
        // An image once invalidated stays so until the next download, yet the unit goes on
        // taking what is sent: a byte changed or pending since the last tick whose mark
        // cleared with no invalidation between was read back from the unit.
        char* confirmed = asConfirmed_.data() + (station == 0 ? 0 : kEnginePartBytes);
        for (size_t i = 0; i < now.bytes.size(); ++i)
            if (!now.pending[i] && (now.bytes[i] != last.bytes[i] || last.pending[i]))
                confirmed[i] = now.bytes[i];
    }
    last = std::move(now);
}

} // namespace session
