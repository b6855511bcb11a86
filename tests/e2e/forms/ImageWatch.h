/*
 * Snapshots of the global configuration image and of the marks for writes still pending, plus a
 * text of the writes a simulator has recorded. Take an ImageCopy before the action and another
 * after it, then compare them with == or ask the later one for changedFrom(earlier). PendingCopy
 * works the same way and can also be written back over the live marks. Both flatten several global
 * arrays into one vector, so the order of the arrays is what gives an index its meaning.
 */
#pragma once
// What the forms may have stored: the image as a whole, and the writes the devices got.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/Image.h"
#include "protocol/Protocol.h"
#include "sim/Simulator.h"

struct ImageCopy {
    std::vector<int16_t> words;
    std::vector<uint8_t> cells;
    static ImageCopy take()
    {
        ImageCopy c;
        // This order and these lengths must match the banks table in changedFrom, which finds the
        // bank from the position alone.
        c.words.insert(c.words.end(), imageVcnf, imageVcnf + kBank1Words);
        c.words.insert(c.words.end(), imageVcnf2, imageVcnf2 + kBank2Words);
        c.words.insert(c.words.end(), imageEcnf, imageEcnf + kBank1Words);
        c.words.insert(c.words.end(), imageEcnf2, imageEcnf2 + kBank2Words);
        c.words.insert(c.words.end(), imageGcnf, imageGcnf + kBank1Words);
        c.cells.insert(c.cells.end(), &imageMaps[0][0], &imageMaps[0][0] + kEngineMapCount * kMapCells);
        c.cells.insert(c.cells.end(), imageEtcMap, imageEtcMap + kMapCells);
        return c;
    }
    bool operator==(const ImageCopy&) const = default;
    // The words and cells that differ from `before`: "VCNF2 41: 5 -> 6; ".
    std::string changedFrom(const ImageCopy& before) const
    {
        static const std::pair<const char*, int> banks[] = {
            {"VCNF", kBank1Words}, {"VCNF2", kBank2Words}, {"ECNF", kBank1Words}, {"ECNF2", kBank2Words},
            {"GCNF", kBank1Words}};
        std::string found;
        size_t at = 0;
        // `at` runs on across the banks while i restarts in each, so VCNF2 word 41 is
        // words[kBank1Words + 41].
        for (const auto& [bank, n] : banks)
            for (int i = 0; i < n; ++i, ++at)
                if (at < words.size() && at < before.words.size() && words[at] != before.words[at])
                    found += std::string(bank) + " " + std::to_string(i) + ": " + std::to_string(before.words[at]) +
                             " -> " + std::to_string(words[at]) + "; ";
        // Cells are numbered straight through: kMapCells + 3 is cell 3 of the second engine map,
        // and numbers from kEngineMapCount * kMapCells on belong to imageEtcMap.
        for (size_t k = 0; k < cells.size() && k < before.cells.size(); ++k)
            if (cells[k] != before.cells[k])
                found += "map cell " + std::to_string(k) + ": " + std::to_string(before.cells[k]) + " -> " +
                         std::to_string(cells[k]) + "; ";
        return found;
    }
};

// The writes still waiting for the devices.
struct PendingCopy {
    std::vector<int32_t> marks;
    static PendingCopy take()
    {
        PendingCopy c;
        for (const auto& [p, n] : banks())
            c.marks.insert(c.marks.end(), p, p + n);
        return c;
    }
    // The marks put back as they were taken.
    void put() const
    {
        // Needs a copy filled by take(): each memcpy reads a whole bank without checking the size
        // of marks.
        const int32_t* at = marks.data();
        for (const auto& [p, n] : banks()) {
            std::memcpy(p, at, sizeof(int32_t) * size_t(n));
            at += n;
        }
    }
    bool operator==(const PendingCopy&) const = default;

private:
    static std::vector<std::pair<int32_t*, int>> banks()
    {
        // Pointers to the live arrays with their element counts; take and put both walk this list,
        // so their order agrees.
        return {{pendingVcnf, kBank1Words},
                {pendingVcnf2, kBank2Words},
                {pendingEcnf, kBank1Words},
                {pendingEcnf2, kBank2Words},
                {pendingGcnf, kBank1Words},
                {pendingGcnf2, kBank2Words},
                {&pendingMaps[0][0], kEngineMapCount * kMapCells},
                {pendingEtcMap, kMapCells},
                {&pendingGbxMaps[0][0], kGbxMapCount * kMapCells}};
    }
};

// Writes to the devices: register banks, maps and station commands other than the main
// window's own claim of the active host.
inline std::string writesSent(const sim::Simulator& s)
{
    std::string sent;
    for (const sim::TransferRecord& r : s.transferLog()) {
        if (r.kind != sim::TransferRecord::Kind::Control)
            continue;
        // Each base covers kStationCount consecutive request numbers, from base + 0 up to base +
        // kStationCount - 1.
        for (uint8_t base : {COMM_WRITE_CONFIGURATION_1, COMM_WRITE_CONFIGURATION_2, COMM_WRITE_MAP})
            if (r.request >= base && r.request < base + kStationCount)
                sent += "request " + std::to_string(r.request) + "; ";
    }
    for (int k = 0; k < kStationCount; ++k)
        for (const StationCommand& c : s.commands(k))
            if (c[0] != NFH_SET_ACTIVE_HOST)
                sent += "station " + std::to_string(k) + " command " + std::to_string(c[0]) + "; ";
    // Empty when nothing counted as a write.
    return sent;
}
