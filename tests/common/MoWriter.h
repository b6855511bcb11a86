/*
 * Lays a catalogue out in memory as header, originals table, translations table and NUL-ended
 * strings, which writeMo saves in little-endian order.
 */
#pragma once
// Builds small gettext catalogues (.mo) for tests.

#include <cstdint>
#include <map>
#include <string>

#include <QDir>
#include <QFile>

inline std::string moBytes(const std::map<std::string, std::string>& entries, bool bigEndian = false)
{
    std::map<std::string, std::string> all = entries;
    // A header entry the caller passed under the empty key stays, as emplace never overwrites; the
    // map's order gives the sorted originals that gettext's binary search needs.
    all.emplace("", "Content-Type: text/plain; charset=UTF-8\n");
    const uint32_t n = uint32_t(all.size());
    std::string out;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char(bigEndian ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF));
    };
    // Seven header words take 28 bytes and each table row 8, so two entries put the translations
    // table at 44 and the first string at 60.
    const uint32_t origTable = 28, transTable = 28 + 8 * n;
    uint32_t offset = transTable + 8 * n;
    word(0x950412de);
    word(0);
    word(n);
    word(origTable);
    word(transTable);
    word(0);
    word(0);
    std::string strings;
    std::string tables[2];
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [k, v] : all) {
            const std::string& s = pass == 0 ? k : v;
            std::string entry;
            auto put = [&](uint32_t w) {
                for (int i = 0; i < 4; ++i)
                    entry.push_back(char(bigEndian ? (w >> (24 - 8 * i)) & 0xFF : (w >> (8 * i)) & 0xFF));
            };
            put(uint32_t(s.size()));
            put(offset);
            tables[pass] += entry;
            strings += s;
            strings.push_back('\0');
            // Carries on from originals to translations, as strings does; the 1 is the NUL, which
            // the stored length leaves out.
            offset += uint32_t(s.size()) + 1;
        }
    }
    return out + tables[0] + tables[1] + strings;
}

inline void writeMo(const QString& path, const std::map<std::string, std::string>& entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const std::string b = moBytes(entries);
    f.write(b.data(), qint64(b.size()));
}
