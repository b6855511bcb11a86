#include "config/Settings.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "config/Configuration.h"
#include "platform/ReplacingFile.h"

using namespace manarch;

namespace {

constexpr int kModelWord = 34;
constexpr int kFallbackModel = 40;
constexpr int kNameChars = 50;

int lastWriteError = 0;
SettingsReadFault lastReadFault;
std::vector<std::string> lastLoadNotes;

// ---- section layout

// Engine map sections in the order they are written, with their slots.
struct MapSection {
    int section;
    int slot;
};
constexpr MapSection kEngineMapSections[] = {
    {kSpark1, 0},     {kSpark1 + 1, 1}, {kSpark1 + 2, 2}, {kAfr1, 6},       {kAfr1 + 1, 7},
    {kAfr1 + 2, 8},   {kVe1, 3},        {kVe1 + 1, 4},    {kVe1 + 2, 5},    {kAve1, 10},
    {kAve1 + 1, 11},  {kAt12, 12},      {kAt12 + 1, 13},  {kAt12 + 2, 14},  {kAt12 + 3, 15},
    {kAt12 + 4, 16},  {kAt12 + 5, 17},  {kAt12 + 6, 18},  {kAt12 + 7, 19},
};

// Engine slot of a map section, -1 for any other section.
int engineSlotOfSection(int section)
{
    for (const MapSection& m : kEngineMapSections)
        if (m.section == section)
            return m.slot;
    return -1;
}

// ---- writer

void appendUnsigned(std::string& out, uint32_t v)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    out.append(buf, r.ptr);
}

void appendBank(std::string& out, const int16_t* words, int count, const char* bank)
{
    for (int i = 0; i < count; ++i) {
        out += '\t';
        // The signed word widened with its sign, shown as an unsigned 32-bit number.
        appendUnsigned(out, static_cast<uint32_t>(static_cast<int32_t>(words[i])));
        out += "\t; ";
        out += bank;
        out += "_ITEM_";
        if (i < 10)
            out += '0';
        appendUnsigned(out, static_cast<uint32_t>(i));
        out += "\r\n";
    }
}

// Line j of a map section is column j of the map.
void appendMap(std::string& out, const uint8_t* cells)
{
    for (int col = 0; col < kMapSide; ++col) {
        for (int row = 0; row < kMapSide; ++row) {
            out += '\t';
            appendUnsigned(out, cells[row * kMapSide + col]);
        }
        out += "\r\n";
    }
}

void openSection(std::string& out, int section)
{
    out += "{\t";
    out += sectionNames[section];
    out += "\r\n";
}

// Closes the previous section, leaves an empty line and opens the next.
void nextSection(std::string& out, int section)
{
    out += "\r\n}\r\n\r\n";
    openSection(out, section);
}

// Writes text to path through a temporary file, so a failed save leaves the previous
// file intact.  The text is made only once the file is open.
bool replaceFile(const std::string& path, const std::function<std::string()>& makeText)
{
    platform::ReplacingFile file(path);
    const bool done = file.isOpen() && file.write(makeText()) && file.commit();
    lastWriteError = done ? 0 : file.error();
    return done;
}

// ---- reader

struct ParsedSettings {
    int16_t vcnf[kBank1Words] = {};
    int16_t vcnf2[kBank2Words] = {};
    int16_t ecnf[kBank1Words] = {};
    int16_t ecnf2[kBank2Words] = {};
    uint8_t maps[kEngineSlots][kMapCells] = {};
    uint8_t etcMap[kMapCells] = {};
    bool vcnfRead = false, vcnf2Read = false, ecnfRead = false, ecnf2Read = false, etcMapRead = false;
    bool slotRead[kEngineSlots] = {};
    // Unknown sections skipped, with their line.
    std::vector<std::string> skipped;
    bool anyRead() const
    {
        if (vcnfRead || vcnf2Read || ecnfRead || ecnf2Read || etcMapRead)
            return true;
        for (bool b : slotRead)
            if (b)
                return true;
        return false;
    }
};

// Reads the sections of a file, refusing anything the writer would not have written
// there: a value no register or cell holds, a section with values to spare, text
// between sections.  What was wrong, and on which line, is kept for the user.
class SettingsParser {
public:
    SettingsParser(Manarch& m, ParsedSettings& p) : m_(m), p_(p) {}

    int run();
    std::string fault;

private:
    // What a section holds: bank words (with the name of their items) or map cells.
    struct Layout {
        const char* items; // nullptr for a map
        int count;
    };

    int refuse(int code, const std::string& what)
    {
        // A string is refused at the line end that ended it: it began on the line before.
        return refuseAt(code, what, code == kNewlineInString ? m_.line() - 1 : m_.line());
    }
    int refuseAt(int code, const std::string& what, int line)
    {
        fault = what + " (línea " + std::to_string(line) + ")";
        return code;
    }
    // The known section that name (and the word after it on its line) spells but for
    // case or spacing; -1 when none.  pending gets a "{" or the end that the look ahead read.
    int misspelledSection(const std::string& name, int& pending, int& readError);
    int readSection(int section, int16_t* words, uint8_t* cells, const Layout& layout);
    int readValue(const Layout& layout, int index, int64_t& value);
    int closeSection();
    std::string valueName(const Layout& layout, int index) const;

    Manarch& m_;
    ParsedSettings& p_;
    std::string section_; // the name of the section being read, with ": "
    int lastValueLine_ = 0;
};

std::string SettingsParser::valueName(const Layout& layout, int index) const
{
    if (layout.items) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_ITEM_%02d", layout.items, index);
        return name;
    }
    // Line l of a map section is column l.
    return "la celda de la fila " + std::to_string(index % kMapSide) + ", columna " +
           std::to_string(index / kMapSide);
}

// Next value of a section, truncated toward zero, or a refusal code.
int SettingsParser::readValue(const Layout& layout, int index, int64_t& value)
{
    const int t = m_.nextToken();
    switch (t) {
    case kNumber: break;
    case kReadError: return t;
    case kEndOfData: return refuse(t, section_ + "el archivo termina antes de " + valueName(layout, index));
    case kNewlineInString: return refuse(t, section_ + "una cadena sin cerrar");
    case kOpenBrace:
    case kCloseBrace:
        return refuse(t, section_ + "faltan valores: \"" + (t == kOpenBrace ? "{" : "}") + "\" en lugar de " +
                             valueName(layout, index));
    case kString: return refuse(t, section_ + "la cadena \"" + m_.token() + "\" no es un número");
    default: return refuse(t, section_ + "\"" + m_.token() + "\" no es un número");
    }
    const double v = m_.number();
    const bool register16 = layout.items != nullptr;
    // Truncation toward zero must stay inside the 64-bit range.
    bool fits = v > -9223372036854775809.0 && v < 9223372036854775808.0;
    if (fits) {
        value = static_cast<int64_t>(v);
        // A register: any 16-bit value, or the unsigned 32-bit form of a negative word,
        // which is how the writer prints one.  A cell: a byte.
        fits = register16 ? (value >= -32768 && value <= 65535) || (value >= 4294934528LL && value <= 4294967295LL)
                          : value >= 0 && value <= 255;
    }
    if (!fits)
        return refuse(kSettingsOutOfRange, section_ + "el valor " + m_.token() + " de " + valueName(layout, index) +
                                               (register16 ? " no cabe en un registro" : " no cabe en un byte"));
    return kSettingsOk;
}

// The "}" right after a section's last value.
int SettingsParser::closeSection()
{
    const int t = m_.nextToken();
    switch (t) {
    case kCloseBrace: return kSettingsOk;
    case kReadError: return t;
    case kEndOfData: return refuse(t, section_ + "el archivo termina antes de \"}\"");
    case kNewlineInString: return refuse(t, section_ + "una cadena sin cerrar");
    case kOpenBrace: return refuse(t, section_ + "falta \"}\" antes de \"{\"");
    default: return refuse(kSettingsSurplusValues, section_ + "sobran valores antes de \"}\"");
    }
}

namespace {
std::string trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Case and "_" and blanks do not count.
std::string spelling(std::string_view s)
{
    std::string out;
    for (char ch : s)
        if (ch != '_' && ch != ' ' && ch != '\t')
            out += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return out;
}

int sectionSpelled(const std::string& spelt)
{
    for (int i = 0; i < kSectionCount; ++i)
        if (spelling(sectionNames[i]) == spelt)
            return i;
    return -1;
}
} // namespace

// The writer puts one register or sixteen cells on a line; a section with line ends
// other than those has lost or gained a value somewhere, even when its count is right,
// and every value after that point would land in the wrong place.  A section written on
// a single line has no line ends to judge and is read by its count.
int SettingsParser::readSection(int section, int16_t* words, uint8_t* cells, const Layout& layout)
{
    section_ = std::string(sectionNames[section]) + ": ";
    const int perLine = layout.items ? 1 : kMapSide;
    int lines = 0, line = 0, onLine = 0;
    int faultLine = 0;
    std::string misplaced;
    auto misplace = [&](int where, const std::string& what) {
        if (!faultLine) {
            faultLine = where;
            misplaced = section_ + what;
        }
    };
    auto endLine = [&] {
        if (onLine != perLine)
            misplace(line, "la línea lleva " + std::to_string(onLine) + (onLine == 1 ? " valor" : " valores") +
                               " en lugar de " + std::to_string(perLine));
    };
    // The comment that followed register `index` on its line, if it names an item.
    auto checkComment = [&](int index, int valueLine) {
        if (!layout.items || m_.commentLine() != valueLine)
            return;
        const std::string named = trimmed(m_.comment());
        if (named.find("_ITEM_") == std::string::npos || named.find_first_of(" \t") != std::string::npos)
            return;
        if (named != valueName(layout, index))
            misplace(valueLine, "el comentario nombra " + named + " en el lugar de " + valueName(layout, index));
    };
    for (int i = 0; i < layout.count; ++i) {
        int64_t v = 0;
        const int r = readValue(layout, i, v);
        if (r != kSettingsOk)
            return r;
        const int l = m_.line();
        if (l != line) {
            if (line)
                endLine();
            line = l;
            onLine = 0;
            ++lines;
        }
        if (i > 0)
            checkComment(i - 1, lastValueLine_);
        lastValueLine_ = l;
        ++onLine;
        // The low 16 bits of a register (4294967295 is -1); group l of 16 cells is column l.
        if (words)
            words[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
        else
            cells[(i % kMapSide) * kMapSide + i / kMapSide] = static_cast<uint8_t>(v);
    }
    const int r = closeSection();
    if (r != kSettingsOk)
        return r;
    endLine();
    checkComment(layout.count - 1, lastValueLine_);
    if (lines > 1 && faultLine)
        return refuseAt(kSettingsMisplacedValues, misplaced, faultLine);
    return kSettingsOk;
}

int SettingsParser::misspelledSection(const std::string& name, int& pending, int& readError)
{
    const std::string spelt = spelling(name);
    int known = sectionSpelled(spelt);
    if (known >= 0)
        return known;
    // "MAPINGCONF_SPARK 1": the rest of a name split by a blank.  The word looked at lies
    // inside the skipped section anyway; a "{" or the end is handed back.
    const int line = m_.line();
    const int t = m_.nextToken();
    if (t == kOpenBrace || t == kEndOfData)
        pending = t;
    else if (t == kReadError)
        readError = t;
    else if ((t == kIdentifier || t == kNumber) && m_.line() == line)
        known = sectionSpelled(spelt + spelling(m_.token()));
    return known;
}

int SettingsParser::run()
{
    // A section whose name is not in the table is skipped up to the next "{"; anything
    // else between sections means the file is damaged, reported where it first shows.
    bool skipping = false;
    std::string stray;
    int pending = 0;
    for (;;) {
        const int t = pending ? std::exchange(pending, 0) : m_.nextToken();
        if (t == kEndOfData)
            break;
        if (t == kReadError)
            return t;
        if (t != kOpenBrace) {
            if (!skipping && stray.empty()) {
                const bool name = t == kIdentifier && lookupSectionName(m_.token()) >= 0;
                const std::string text = t == kCloseBrace ? "}" : m_.token();
                refuse(kSettingsOutsideSection, name ? "falta \"{\" antes de " + text
                                                     : "\"" + text + "\" fuera de toda sección");
                stray = fault;
            }
            continue;
        }
        const int s = m_.sectionAfterBrace();
        if (s == kReadError)
            return s;
        if (s == kUnknownSection) {
            const std::string name = m_.token();
            const int line = m_.line();
            int readError = 0;
            const int known = misspelledSection(name, pending, readError);
            if (readError)
                return readError;
            if (known >= 0)
                return refuseAt(kSettingsMisspelledSection,
                                "\"" + name + "\": " + sectionNames[known] + " mal escrito", line);
            p_.skipped.push_back(name + " (línea " + std::to_string(line) + ")");
            skipping = true;
            continue;
        }
        if (!stray.empty()) {
            fault = stray;
            return kSettingsOutsideSection;
        }
        skipping = false;
        if (s == kNoSectionName)
            return refuse(s, "\"{\" sin nombre de sección");
        int r = kSettingsRefusedSection;
        const int slot = engineSlotOfSection(s);
        if (slot >= 0) {
            r = readSection(s, nullptr, p_.maps[slot], {nullptr, kMapCells});
            p_.slotRead[slot] = true;
        } else {
            switch (s) {
            case kStandartConf: r = readSection(s, p_.vcnf, nullptr, {"VCNF", kBank1Words}); p_.vcnfRead = true; break;
            case kStandartConf2: r = readSection(s, p_.vcnf2, nullptr, {"VCNF2", kBank2Words}); p_.vcnf2Read = true; break;
            case kEtcConf: r = readSection(s, p_.ecnf, nullptr, {"ECNF", kBank1Words}); p_.ecnfRead = true; break;
            case kEtcConf2: r = readSection(s, p_.ecnf2, nullptr, {"ECNF2", kBank2Words}); p_.ecnf2Read = true; break;
            case kEtcMapConf: r = readSection(s, nullptr, p_.etcMap, {nullptr, kMapCells}); p_.etcMapRead = true; break;
            default:
                return refuse(r, std::string(sectionNames[s]) + ": una sección que un archivo de configuración no lleva");
            }
        }
        if (r != kSettingsOk)
            return r;
    }
    // A file without a single settings section would otherwise zero slots 10-19.
    if (!p_.anyRead()) {
        fault = "no contiene ninguna sección de configuración";
        return kSettingsTruncated;
    }
    if (!stray.empty()) {
        fault = stray;
        return kSettingsOutsideSection;
    }
    return kSettingsOk;
}

// Parses the whole file; on a refusal, keeps why in lastReadFault (a read error with the
// source's error number).
int parseSettings(Manarch& m, ParsedSettings& p, const ManarchFileSource* file)
{
    SettingsParser parser(m, p);
    const int r = parser.run();
    lastReadFault = {};
    if (r == kReadError)
        lastReadFault.error = file && file->error() ? file->error() : EIO;
    else if (r != kSettingsOk)
        lastReadFault.what = parser.fault;
    return r;
}

template <typename T>
void loadGroup(T* image, int32_t* pending, int32_t* countdown, const T* values, int count)
{
    for (int i = 0; i < count; ++i) {
        image[i] = values[i];
        pending[i] = 1;
    }
    *countdown = kCountdownMs;
}

int notOpened(int error)
{
    lastReadFault = {error, {}};
    lastLoadNotes.clear();
    return kSettingsNotOpened;
}

// A file that exists but is no settings file is told in words, not as a system error.
int notOpened(const ManarchFileSource& source)
{
    if (source.refusal() == platform::FileRefusal::None)
        return notOpened(source.error());
    lastReadFault = {0, platform::fileRefusalText(source.refusal())};
    return kSettingsNotOpened;
}

// ---- names

std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t v = c & (0x3F >> (len - 1));
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                ok = (cc & 0xC0) == 0x80;
                v = (v << 6) | (cc & 0x3F);
            }
            static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= minimum[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}


// The settings-file path holds at most 2000 characters; a longer one is refused rather
// than cut into another file's name.
bool pathFits(const std::string& path)
{
    size_t n = 0;
    for (char ch : path)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++n;
    return n <= kSettingsPathMaxChars;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A file of another version may lack sections; the load goes on by the format's rules,
// but the user is told what the unit now holds that the file did not give.
void noteWhatWasNotLoaded(const ParsedSettings& p)
{
    std::vector<std::string> zeroed, kept;
    bool engine = p.vcnfRead || p.vcnf2Read;
    for (bool b : p.slotRead)
        engine = engine || b;
    const bool etc = p.ecnfRead || p.ecnf2Read || p.etcMapRead;
    if (engine) {
        if (!p.vcnfRead)
            kept.push_back(sectionNames[kStandartConf]);
        if (!p.vcnf2Read)
            kept.push_back(sectionNames[kStandartConf2]);
    }
    for (const MapSection& m : kEngineMapSections) {
        if (p.slotRead[m.slot])
            continue;
        if (m.slot >= 10)
            zeroed.push_back(sectionNames[m.section]);
        else if (engine)
            kept.push_back(sectionNames[m.section]);
    }
    if (etc) {
        if (!p.ecnfRead)
            kept.push_back(sectionNames[kEtcConf]);
        if (!p.ecnf2Read)
            kept.push_back(sectionNames[kEtcConf2]);
        if (!p.etcMapRead)
            kept.push_back(sectionNames[kEtcMapConf]);
    }
    lastLoadNotes.clear();
    for (const std::string& s : p.skipped)
        lastLoadNotes.push_back("se saltó la sección desconocida " + s);
    if (!zeroed.empty())
        lastLoadNotes.push_back("quedaron en cero, por no estar en el archivo: " + joined(zeroed));
    if (!kept.empty())
        lastLoadNotes.push_back("quedaron como los tenía el equipo, por no estar en el archivo: " + joined(kept));
}

int readSettings(Configuration& c, Manarch& tokenizer, const std::string& baseName, const ManarchFileSource* file)
{
    lastLoadNotes.clear();
    std::lock_guard lock(imageLock);
    auto parsed = std::make_unique<ParsedSettings>();
    ParsedSettings& p = *parsed;
    int r = parseSettings(tokenizer, p, file);
    if (r != kSettingsOk)
        return r; // nothing applied

    if (p.vcnfRead) {
        loadGroup(imageVcnf, pendingVcnf, &countdownVcnf, p.vcnf, kBank1Words);
        int model = imageVcnf[kModelWord];
        if (model < 1 || model > 255)
            c.SetVcnf(kModelWord, static_cast<int16_t>(deviceModelCode ? deviceModelCode : kFallbackModel));
        else
            deviceModelCode = model;
        c.RebuildOutputAssignments();
        countdownVcnf = kCountdownMs;
    }
    if (p.vcnf2Read)
        loadGroup(imageVcnf2, pendingVcnf2, &countdownVcnf2, p.vcnf2, kBank2Words);
    for (int slot = 0; slot <= 8; ++slot) {
        int i = slotStorageIndex(slot);
        if (p.slotRead[slot])
            loadGroup(imageMaps[i], pendingMaps[i], &countdownMaps[i], p.maps[slot], kMapCells);
    }
    if (p.ecnfRead) {
        for (int i = 0; i < kBank1Words; ++i) {
            if (Configuration::IsEcnfFileExcluded(i))
                continue;
            imageEcnf[i] = p.ecnf[i];
            pendingEcnf[i] = 1;
        }
        countdownEcnf = kCountdownMs;
    }
    if (p.ecnf2Read)
        loadGroup(imageEcnf2, pendingEcnf2, &countdownEcnf2, p.ecnf2, kBank2Words);
    if (p.etcMapRead)
        loadGroup(imageEtcMap, pendingEtcMap, &countdownEtcMap, p.etcMap, kMapCells);
    // Slots 10-19 are sent whole after every load; a file without them (written for older
    // firmware) gives zeros.
    for (int slot = 10; slot < kEngineSlots; ++slot) {
        int i = slotStorageIndex(slot);
        loadGroup(imageMaps[i], pendingMaps[i], &countdownMaps[i], p.maps[slot], kMapCells);
    }
    if (c.GetConfigurationName() != baseName)
        c.SetConfigurationName(baseName);
    markImageSaved();
    notifyConfigurations();
    noteWhatWasNotLoaded(p);
    return kSettingsOk;
}

} // namespace

std::string settingsFileText(std::string_view name, bool station0, bool station2)
{
    std::string out;
    out.reserve(40000);
    out += ";\r\n;\t";
    // A line break in the name would end the comment and start values of its own.
    for (char c : name)
        out += (c == '\r' || c == '\n') ? '_' : c;
    out += "\r\n;\r\n";
    if (station0) {
        openSection(out, kStandartConf);
        appendBank(out, imageVcnf, kBank1Words, "VCNF");
        nextSection(out, kStandartConf2);
        appendBank(out, imageVcnf2, kBank2Words, "VCNF2");
        for (const MapSection& m : kEngineMapSections) {
            nextSection(out, m.section);
            appendMap(out, imageMaps[slotStorageIndex(m.slot)]);
        }
        out += "\r\n}\r\n\r\n";
    }
    if (station2) {
        openSection(out, kEtcConf);
        appendBank(out, imageEcnf, kBank1Words, "ECNF");
        nextSection(out, kEtcConf2);
        appendBank(out, imageEcnf2, kBank2Words, "ECNF2");
        nextSection(out, kEtcMapConf);
        appendMap(out, imageEtcMap);
        out += "\r\n}\r\n\r\n";
    }
    return out;
}

// ---- Configuration operations

std::string Configuration::GetConfigurationName() const
{
    configuration_name_t record{};
    GetConfigurationNameRecord(&record);
    size_t n = 0;
    while (n < kNameChars && record.name[n] != 0)
        ++n;
    return utf16ToUtf8(record.name, n);
}

void Configuration::SetConfigurationName(const std::string& name)
{
    std::u16string text = utf8ToUtf16(name);
    if (text.size() > kNameChars - 1) {
        text.resize(kNameChars - 1);
        // Never keep half of a surrogate pair.
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
    }
    configuration_name_t record{};
    std::copy(text.begin(), text.end(), record.name);
    SetConfigurationNameRecord(&record);
}

int settingsWriteError() { return lastWriteError; }

const SettingsReadFault& settingsReadFault() { return lastReadFault; }

std::string settingsLoadNotes(std::string_view file)
{
    if (lastLoadNotes.empty())
        return {};
    std::string text = "El archivo " + std::string(file) + " se cargó, pero:";
    for (const std::string& n : lastLoadNotes)
        text += "\n - " + n;
    return text;
}

int writeSettingsFileTo(Configuration& c, const std::string& path, bool station0, bool station2)
{
    if (path.empty()) {
        lastWriteError = ENOENT;
        return kSettingsNotOpened;
    }
    std::lock_guard lock(imageLock);
    const std::string base = fileBaseName(path);
    if (c.GetConfigurationName() != base)
        c.SetConfigurationName(base);
    // The model code is repaired only in a file that opened: a save that could not even
    // open leaves the image as it was.
    auto text = [&] {
        if (imageVcnf[kModelWord] < 1 || imageVcnf[kModelWord] > 255)
            c.SetVcnf(kModelWord, static_cast<int16_t>(deviceModelCode ? deviceModelCode : kFallbackModel));
        return settingsFileText(fileName(path), station0, station2);
    };
    if (!replaceFile(path, text))
        return kSettingsNotOpened;
    markImageSaved();
    return kSettingsOk;
}

int Configuration::WriteSettingsFile(bool station0, bool station2)
{
    std::lock_guard lock(imageLock);
    return writeSettingsFileTo(*this, settingsFilePath, station0, station2);
}

bool Configuration::SaveSettingsFile()
{
    std::lock_guard lock(imageLock);
    settingsFileResult = WriteSettingsFile(true, true);
    return settingsFileResult == kSettingsOk;
}

bool Configuration::SaveSettingsFileAs(const char* path)
{
    if (!path)
        return SaveSettingsFile();
    std::lock_guard lock(imageLock);
    std::string target = path;
    if (!pathFits(target)) {
        settingsFileResult = kSettingsNotOpened;
        lastWriteError = ENAMETOOLONG;
        return false;
    }
    settingsFileResult = writeSettingsFileTo(*this, target, true, true);
    if (settingsFileResult != kSettingsOk)
        return false;
    settingsFilePath = target;
    return true;
}

int readSettingsData(Configuration& c, const void* data, size_t size, const std::string& baseName)
{
    ManarchMemorySource source(data, size);
    Manarch tokenizer(source);
    return readSettings(c, tokenizer, baseName, nullptr);
}

int readSettingsFileFrom(Configuration& c, const std::string& path)
{
    ManarchFileSource source(path, kSettingsFileMaxBytes);
    if (!source.isOpen())
        return notOpened(source);
    Manarch tokenizer(source);
    return readSettings(c, tokenizer, fileBaseName(path), &source);
}

int Configuration::ReadSettingsFile() { return readSettingsFileFrom(*this, settingsFilePath); }

bool Configuration::ReadCurrentSettingsFile()
{
    std::lock_guard lock(imageLock);
    settingsFileResult = ReadSettingsFile();
    return settingsFileResult == kSettingsOk;
}

bool Configuration::LoadSettingsFile(const char* path)
{
    if (!path)
        return ReadCurrentSettingsFile();
    std::lock_guard lock(imageLock);
    std::string source = path;
    if (!pathFits(source)) {
        settingsFileResult = notOpened(ENAMETOOLONG);
        return false;
    }
    // The path becomes current only once the file is in, so a later Save never
    // overwrites a file that was refused.
    settingsFileResult = readSettingsFileFrom(*this, source);
    if (settingsFileResult != kSettingsOk)
        return false;
    settingsFilePath = source;
    return true;
}

int readDeviceSettingsContents(const std::string& path, DeviceSettingsContents& out)
{
    ManarchFileSource source(path, kSettingsFileMaxBytes);
    if (!source.isOpen())
        return notOpened(source);
    Manarch tokenizer(source);
    auto parsed = std::make_unique<ParsedSettings>();
    const int r = parseSettings(tokenizer, *parsed, &source);
    if (r != kSettingsOk)
        return r;
    std::copy(std::begin(parsed->vcnf), std::end(parsed->vcnf), out.vcnf);
    std::copy(std::begin(parsed->vcnf2), std::end(parsed->vcnf2), out.vcnf2);
    std::memcpy(out.maps, parsed->maps, sizeof(out.maps));
    out.vcnfRead = parsed->vcnfRead;
    out.vcnf2Read = parsed->vcnf2Read;
    std::copy(std::begin(parsed->slotRead), std::end(parsed->slotRead), out.slotRead);
    std::copy(std::begin(parsed->ecnf), std::end(parsed->ecnf), out.ecnf);
    std::copy(std::begin(parsed->ecnf2), std::end(parsed->ecnf2), out.ecnf2);
    std::memcpy(out.etcMap, parsed->etcMap, sizeof(out.etcMap));
    out.ecnfRead = parsed->ecnfRead;
    out.ecnf2Read = parsed->ecnf2Read;
    out.etcMapRead = parsed->etcMapRead;
    return kSettingsOk;
}
