#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ConfigFixture.h"
#include "config/Manarch.h"
#include "config/Settings.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Everything a load may change, to show that a refused file changed nothing.
struct ImageState {
    int16_t vcnf[kBank1Words], vcnf2[kBank2Words], ecnf[kBank1Words], ecnf2[kBank2Words];
    int16_t savedVcnfCopy[kBank1Words];
    uint8_t maps[kEngineMapCount][kMapCells], savedMapsCopy[kEngineMapCount][kMapCells], etc[kMapCells];
    int32_t pVcnf[kBank1Words], pVcnf2[kBank2Words], pEcnf[kBank1Words], pEcnf2[kBank2Words];
    int32_t pMaps[kEngineMapCount][kMapCells], pEtc[kMapCells];
    int32_t countdowns[5 + kEngineMapCount];
    int32_t model;
    int32_t modified;

    static ImageState capture()
    {
        ImageState s;
        std::memset(&s, 0, sizeof(s));
        std::memcpy(s.vcnf, imageVcnf, sizeof(s.vcnf));
        std::memcpy(s.vcnf2, imageVcnf2, sizeof(s.vcnf2));
        std::memcpy(s.ecnf, imageEcnf, sizeof(s.ecnf));
        std::memcpy(s.ecnf2, imageEcnf2, sizeof(s.ecnf2));
        std::memcpy(s.savedVcnfCopy, savedVcnf, sizeof(s.savedVcnfCopy));
        std::memcpy(s.maps, imageMaps, sizeof(s.maps));
        std::memcpy(s.savedMapsCopy, savedMaps, sizeof(s.savedMapsCopy));
        std::memcpy(s.etc, imageEtcMap, sizeof(s.etc));
        std::memcpy(s.pVcnf, pendingVcnf, sizeof(s.pVcnf));
        std::memcpy(s.pVcnf2, pendingVcnf2, sizeof(s.pVcnf2));
        std::memcpy(s.pEcnf, pendingEcnf, sizeof(s.pEcnf));
        std::memcpy(s.pEcnf2, pendingEcnf2, sizeof(s.pEcnf2));
        std::memcpy(s.pMaps, pendingMaps, sizeof(s.pMaps));
        std::memcpy(s.pEtc, pendingEtcMap, sizeof(s.pEtc));
        int32_t c[] = {countdownVcnf, countdownVcnf2, countdownEcnf, countdownEcnf2, countdownEtcMap};
        std::memcpy(s.countdowns, c, sizeof(c));
        std::memcpy(s.countdowns + 5, countdownMaps, sizeof(countdownMaps));
        s.model = deviceModelCode;
        s.modified = isImageModified();
        return s;
    }
    bool operator==(const ImageState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(std::is_trivially_copyable_v<ImageState>);

uint8_t cell(int slot, int row, int col) { return imageMaps[slotStorageIndex(slot)][row * kMapSide + col]; }

class SettingsTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        dir = fs::temp_directory_path() / ("vkran-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        c = std::make_unique<Configuration>();
    }
    void TearDown() override
    {
        c.reset();
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
        ConfigTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A file with the given sections after a header comment.
    std::string file(const std::string& name, const std::string& body)
    {
        std::string p = path(name);
        writeBytes(p, ";\r\n;\t" + name + "\r\n;\r\n" + body);
        return p;
    }

    fs::path dir;
    std::unique_ptr<Configuration> c;
};

// n values "v" as the body of a section.
std::string values(int n, const std::string& v)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\t" + v + "\r\n";
    return s;
}

std::string section(const std::string& name, const std::string& body) { return "{\t" + name + "\r\n" + body + "}\r\n\r\n"; }

// 256 cells on lines of the given lengths, the rest sixteen a line.
std::string mapLines(std::vector<int> lengths)
{
    int given = 0;
    for (int n : lengths)
        given += n;
    for (; given < kMapCells; given += kMapSide)
        lengths.push_back(kMapSide);
    std::string s;
    for (int n : lengths) {
        for (int i = 0; i < n; ++i)
            s += "\t9";
        s += "\r\n";
    }
    return s;
}

// A map's cells as the writer lays them out, sixteen a line; cell `at` (in file order)
// may hold another text.
std::string mapValues(const std::string& v, int at = -1, const std::string& other = {})
{
    std::string s;
    for (int i = 0; i < kMapCells; ++i)
        s += "\t" + (i == at ? other : v) + (i % kMapSide == kMapSide - 1 ? "\r\n" : "");
    return s;
}

} // namespace

TEST_F(SettingsTest, DefaultImageSavedByteForByte)
{
    std::string target = path("Golden.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(target.c_str()));
    EXPECT_EQ(settingsFileResult, 200);
    EXPECT_EQ(readBytes(target), readBytes(fs::path(VELKORAN_TEST_DATA) / "Golden.vkran"));
    EXPECT_EQ(settingsFilePath, target);
    EXPECT_EQ(c->GetConfigurationName(), "Golden");
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(imageModified());
}

TEST_F(SettingsTest, RoundTripKeepsEveryRegisterAndCell)
{
    const int16_t edge[] = {-32768, -1, 0, 255, 32767, 3750};
    for (int i = 0; i < kBank1Words; ++i) {
        c->SetVcnf(i, edge[i % 6]);
        c->SetEcnf(i, edge[(i + 1) % 6]);
    }
    c->SetVcnf(34, 41);
    for (int i = 0; i < kBank2Words; ++i) {
        c->SetVcnf2(i, edge[(i + 2) % 6]);
        imageEcnf2[i] = edge[(i + 3) % 6]; // no setter: nothing edits the second bank
    }
    // Every cell distinct from its mirror image, so a row/column swap shows.
    for (int s = 0; s < kEngineSlots; ++s)
        for (int r = 0; r < kMapSide; ++r)
            for (int col = 0; col < kMapSide; ++col)
                if (s != kUnusedSlot && !(s == 12 && r < 8))
                    c->SetMapCell(s, r, col, static_cast<uint8_t>(r * 16 + col + s));
    for (int r = 0; r < kMapSide; ++r)
        for (int col = 0; col < kMapSide; ++col)
            c->SetEtcMapCell(r, col, static_cast<uint8_t>(255 - (r * 16 + col)));

    // The load rebuilds the output assignment, which may clear conflicting claims: start
    // from an image on which that has already run.
    c->RebuildOutputAssignments();

    std::string target = path("Round trip.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(target.c_str()));
    std::string text = readBytes(target);
    EXPECT_NE(text.find("\t4294934528\t; VCNF_ITEM_00\r\n\t4294967295\t; VCNF_ITEM_01\r\n"), std::string::npos);
    // Line 1 of the first map is column 1: rows 0..15 of it.
    EXPECT_NE(text.find("{\tMAPINGCONF_SPARK_1\r\n\t0\t16\t32\t48\t64\t80\t96\t112\t128\t144\t160\t176\t192\t208\t224\t240\r\n"
                        "\t1\t17\t33"),
              std::string::npos);
    ImageState saved = ImageState::capture();

    // A fresh image, different everywhere, then the load.
    configurationResetForTests();
    c = std::make_unique<Configuration>();
    Configuration other;
    ASSERT_TRUE(c->LoadSettingsFile(target.c_str()));
    EXPECT_EQ(settingsFileResult, 200);
    EXPECT_EQ(std::memcmp(imageVcnf, saved.vcnf, sizeof(saved.vcnf)), 0);
    EXPECT_EQ(std::memcmp(imageVcnf2, saved.vcnf2, sizeof(saved.vcnf2)), 0);
    for (int i = 0; i < kBank1Words; ++i)
        if (!Configuration::IsEcnfFileExcluded(i)) {
            EXPECT_EQ(imageEcnf[i], saved.ecnf[i]) << i;
        }
    EXPECT_EQ(std::memcmp(imageEcnf2, saved.ecnf2, sizeof(saved.ecnf2)), 0);
    EXPECT_EQ(std::memcmp(imageMaps, saved.maps, sizeof(saved.maps)), 0);
    EXPECT_EQ(std::memcmp(imageEtcMap, saved.etc, sizeof(saved.etc)), 0);
    EXPECT_EQ(deviceModelCode, 41);
    EXPECT_EQ(c->GetConfigurationName(), "Round trip");
    EXPECT_EQ(settingsFilePath, target);
    // Loaded, so saved, but everything is still to be sent.
    EXPECT_FALSE(isImageModified());
    EXPECT_TRUE(other.TakeRefreshNeeded());
    EXPECT_EQ(pendingVcnf[0], 1);
    EXPECT_EQ(pendingVcnf2[63], 1);
    EXPECT_EQ(pendingMaps[slotStorageIndex(0)][255], 1);
    EXPECT_EQ(pendingEtcMap[0], 1);
    EXPECT_EQ(pendingEcnf[2], 1);
    EXPECT_EQ(pendingEcnf[3], 0);
    for (int32_t cd : {countdownVcnf, countdownVcnf2, countdownEcnf, countdownEcnf2, countdownEtcMap, countdownMaps[0],
                       countdownMaps[18]})
        EXPECT_EQ(cd, 250);
}

// Every value the writer makes reads back; a register takes any 16-bit value or the
// unsigned 32-bit form of a negative word, a cell a byte, and a file with any other value
// is refused.
TEST_F(SettingsTest, ValuesAreTakenOnlyWhereTheyFit)
{
    constexpr int kRefused = 1 << 20;
    struct Case {
        const char* text;
        int word; // as a register
        int byte; // as a map cell
    } cases[] = {
        {"0", 0, 0},
        {"255", 255, 255},
        {"300", 300, kRefused},
        {"-1", -1, kRefused},
        {"65535", -1, kRefused},
        {"4294967295", -1, kRefused},
        {"-32768", -32768, kRefused},
        {"4294934528", -32768, kRefused},
        {"12.9", 12, 12},
        {"-12.9", -12, kRefused},
        {"-0.5", 0, 0},
        {"12-3", 12, 12},
        {"256", 256, kRefused},
        {"65536", kRefused, kRefused},
        {"-32769", kRefused, kRefused},
        {"4294934527", kRefused, kRefused},
        {"4294967296", kRefused, kRefused},
        {"999999", kRefused, kRefused},
        {"-40000", kRefused, kRefused},
        {"9223372036854774784", kRefused, kRefused},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        imageVcnf2[7] = 11;
        std::string bank = file("bank.vkran", section("STANDARTCONF2", values(kBank2Words, k.text)));
        EXPECT_EQ(c->LoadSettingsFile(bank.c_str()), k.word != kRefused);
        EXPECT_EQ(imageVcnf2[7], k.word == kRefused ? 11 : k.word);
        imageMaps[slotStorageIndex(19)][5 * kMapSide + 9] = 11;
        std::string map = file("map.vkran", section("MAPINGCONF_AT_19", mapValues(k.text)));
        EXPECT_EQ(c->LoadSettingsFile(map.c_str()), k.byte != kRefused);
        EXPECT_EQ(cell(19, 5, 9), k.byte == kRefused ? 11 : k.byte);
        if (k.byte == kRefused) {
            EXPECT_EQ(settingsFileResult, kSettingsOutOfRange);
            EXPECT_EQ(settingsReadFault().what, std::string("MAPINGCONF_AT_19: el valor ") + k.text +
                                                    " de la celda de la fila 0, columna 0 no cabe en un byte (línea 5)");
        }
    }
}

TEST_F(SettingsTest, RefusedFilesChangeNothingAndSayWhyAndWhere)
{
    // The header takes lines 1-3: a section's "{" is on line 4, its values from line 5.
    const std::string bank1 = values(kBank1Words, "7");
    const std::string good = section("STANDARTCONF", bank1); // lines 4-86
    struct Case {
        const char* name;
        std::string body;
        int code;
        const char* what; // nullptr: not looked at
    } cases[] = {
        {"early closing brace", section("STANDARTCONF", values(kBank1Words - 1, "7")), 194,
         "STANDARTCONF: faltan valores: \"}\" en lugar de VCNF_ITEM_79 (línea 84)"},
        {"last section truncated", good + "{\tETC_CONF\r\n" + values(40, "1"), -3,
         "ETC_CONF: el archivo termina antes de ECNF_ITEM_40 (línea 128)"},
        {"gearbox section", good + section("GBX_CONF", bank1), kSettingsRefusedSection,
         "GBX_CONF: una sección que un archivo de configuración no lleva (línea 87)"},
        {"firmware block", section("FUBLOCK", "1 2 3\r\n") + good, kSettingsRefusedSection,
         "FUBLOCK: una sección que un archivo de configuración no lleva (línea 4)"},
        {"old-style section", section("MAPINGCONF", mapValues("1")) + good, kSettingsRefusedSection, nullptr},
        {"newline inside a string", section("ETC_CONF2", "\t\"1\r\n2\"\r\n"), -8,
         "ETC_CONF2: una cadena sin cerrar (línea 5)"},
        {"identifier value", section("STANDARTCONF", values(10, "7") + "\tX\r\n"), 190,
         "STANDARTCONF: \"X\" no es un número (línea 15)"},
        {"string value", section("STANDARTCONF", "\t\"7\"\r\n"), 191,
         "STANDARTCONF: la cadena \"7\" no es un número (línea 5)"},
        {"opening brace value", "{\tSTANDARTCONF\r\n\t1\r\n" + section("ETC_CONF", bank1), 193,
         "STANDARTCONF: faltan valores: \"{\" en lugar de VCNF_ITEM_01 (línea 6)"},
        {"lone minus", section("STANDARTCONF", "\t-\r\n"), 190, "STANDARTCONF: \"-\" no es un número (línea 5)"},
        {"beyond 64 bits", section("STANDARTCONF", "\t9223372036854775808\r\n"), kSettingsOutOfRange,
         "STANDARTCONF: el valor 9223372036854775808 de VCNF_ITEM_00 no cabe en un registro (línea 5)"},
        // Appended, not prefixed: GCC 12 at -O3 warns falsely on a literal + temporary.
        {"far beyond a double", section("STANDARTCONF", std::string("\t").append(400, '9').append("\r\n")), 190,
         nullptr},
        {"register out of range", section("STANDARTCONF", values(5, "7") + "\t999999\r\n" + values(74, "7")),
         kSettingsOutOfRange, "STANDARTCONF: el valor 999999 de VCNF_ITEM_05 no cabe en un registro (línea 10)"},
        {"cell out of range", section("MAPINGCONF_SPARK_1", mapValues("1", 18, "300")), kSettingsOutOfRange,
         "MAPINGCONF_SPARK_1: el valor 300 de la celda de la fila 2, columna 1 no cabe en un byte (línea 6)"},
        {"surplus values", section("STANDARTCONF2", values(kBank2Words + 2, "5")), kSettingsSurplusValues,
         "STANDARTCONF2: sobran valores antes de \"}\" (línea 69)"},
        {"closing brace missing", "{\tSTANDARTCONF\r\n" + bank1 + section("ETC_CONF", bank1), 193,
         "STANDARTCONF: falta \"}\" antes de \"{\" (línea 85)"},
        {"opening brace missing", good + "\tSTANDARTCONF2\r\n" + values(kBank2Words, "1") + "}\r\n",
         kSettingsOutsideSection, "falta \"{\" antes de STANDARTCONF2 (línea 87)"},
        {"opening brace missing after an unknown section",
         section("OTHER_TOOL", "1\r\n") + good + "\tSTANDARTCONF2\r\n" + values(kBank2Words, "1") + "}\r\n",
         kSettingsOutsideSection, "falta \"{\" antes de STANDARTCONF2 (línea 91)"},
        {"the same with line feeds alone", good + "\tSTANDARTCONF2\n" + values(kBank2Words, "1") + "}\r\n",
         kSettingsOutsideSection, "falta \"{\" antes de STANDARTCONF2 (línea 87)"},
        // The counts are right; the line ends show where values went missing.
        {"map lines of 17 and 15", section("MAPINGCONF_SPARK_2", mapLines({17, 15})), kSettingsMisplacedValues,
         "MAPINGCONF_SPARK_2: la línea lleva 17 valores en lugar de 16 (línea 5)"},
        {"a map's last line short", section("MAPINGCONF_AT_19", mapLines({16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 15})),
         kSettingsMisplacedValues, "MAPINGCONF_AT_19: la línea lleva 17 valores en lugar de 16 (línea 19)"},
        {"two registers on one line", section("STANDARTCONF", values(5, "7") + "\t2000 7\t; VCNF_ITEM_05\r\n" +
                                                                values(3, "7") + "\t; VCNF_ITEM_09\r\n" +
                                                                values(70, "7")),
         kSettingsMisplacedValues, "STANDARTCONF: la línea lleva 2 valores en lugar de 1 (línea 10)"},
        {"a register under another item's name",
         section("STANDARTCONF", values(5, "7") + "\t7\t; VCNF_ITEM_06\r\n" + values(74, "7")),
         kSettingsMisplacedValues,
         "STANDARTCONF: el comentario nombra VCNF_ITEM_06 en el lugar de VCNF_ITEM_05 (línea 10)"},
        {"a bank line without its value", section("ETC_CONF2", values(3, "1") + "\t;\r\n\t1 1\r\n" + values(59, "1")),
         kSettingsMisplacedValues, "ETC_CONF2: la línea lleva 2 valores en lugar de 1 (línea 9)"},
        {"a section name in lower case", good + section("standartconf2", values(kBank2Words, "1")),
         kSettingsMisspelledSection, "\"standartconf2\": STANDARTCONF2 mal escrito (línea 87)"},
        {"a section name split by a blank", section("MAPINGCONF_SPARK 1", mapValues("1")) + good,
         kSettingsMisspelledSection, "\"MAPINGCONF_SPARK\": MAPINGCONF_SPARK_1 mal escrito (línea 4)"},
        {"a record section in lower case", good + section("mapingconf_at_14", mapValues("1")),
         kSettingsMisspelledSection, "\"mapingconf_at_14\": MAPINGCONF_AT_14 mal escrito (línea 87)"},
        {"opening brace missing before the first section", "STANDARTCONF\r\n" + bank1 + "}\r\n" + good,
         kSettingsOutsideSection, "falta \"{\" antes de STANDARTCONF (línea 4)"},
        {"values between sections", good + "\t1 2\r\n" + section("ETC_CONF", bank1), kSettingsOutsideSection,
         "\"1\" fuera de toda sección (línea 87)"},
        {"closing brace twice", good + "}\r\n", kSettingsOutsideSection, "\"}\" fuera de toda sección (línea 87)"},
        {"brace without a name", good + "{ 12 }\r\n", -6, "\"{\" sin nombre de sección (línea 87)"},
        {"empty file", "", -3, "no contiene ninguna sección de configuración"},
        {"only unknown sections", section("OTHER_TOOL", "1 2 3\r\n"), -3,
         "no contiene ninguna sección de configuración"},
    };
    std::string before = path("kept.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(before.c_str()));
    c->SetVcnf(5, 1234); // unsaved, pending
    c->SetAt19Cell(3, 3, 9);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ImageState start = ImageState::capture();
        std::string p = file("refused.vkran", k.body);
        EXPECT_FALSE(c->LoadSettingsFile(p.c_str()));
        EXPECT_EQ(settingsFileResult, k.code);
        EXPECT_EQ(settingsReadFault().error, 0);
        if (k.what) {
            EXPECT_EQ(settingsReadFault().what, k.what);
        }
        EXPECT_TRUE(ImageState::capture() == start);
        EXPECT_EQ(settingsFilePath, before); // the next Save cannot overwrite the refused file
        EXPECT_EQ(c->GetConfigurationName(), "kept");
    }
    ASSERT_TRUE(c->LoadSettingsFile(before.c_str()));
    EXPECT_EQ(settingsReadFault().what, "");
}

// What another program may put in a section of its own, and around it, is skipped.
TEST_F(SettingsTest, UnknownSectionsAreSkippedWhole)
{
    std::string p = file("skip.vkran", section("OTHER_TOOL", "1 2 \"x\" ; {\r\n") + "stray 9 }\r\n" +
                                           section("STANDARTCONF2", values(kBank2Words, "5")) +
                                           section("OTHER_TOOL", "1 2\r\n") + "} 4\r\n");
    ASSERT_TRUE(c->LoadSettingsFile(p.c_str()));
    EXPECT_EQ(imageVcnf2[0], 5);
    EXPECT_EQ(imageVcnf2[63], 5);
}

// A load that went by the rules for files of other versions tells what the file did not
// give; the program's own file tells nothing.
TEST_F(SettingsTest, WhatALoadDidNotTakeFromTheFileIsTold)
{
    const std::string own = path("own.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(own.c_str()));
    const std::string text = readBytes(own);
    auto without = [&](std::initializer_list<const char*> names) {
        std::string t = text;
        for (const char* name : names) {
            const size_t from = t.find(std::string("{\t") + name + "\r\n");
            t.erase(from, t.find("}\r\n\r\n", from) + 5 - from);
        }
        return t;
    };
    const size_t firstSection = text.find('{');
    const std::string nineSlots = section("STANDARTCONF", values(kBank1Words, "1")) +
                                  section("STANDARTCONF2", values(kBank2Words, "1")) +
                                  section("MAPINGCONF_SPARK_1", mapValues("1")) + section("MAPINGCONF_SPARK_2", mapValues("1")) +
                                  section("MAPINGCONF_SPARK_3", mapValues("1")) + section("MAPINGCONF_VE_1", mapValues("1")) +
                                  section("MAPINGCONF_VE_2", mapValues("1")) + section("MAPINGCONF_VE_3", mapValues("1")) +
                                  section("MAPINGCONF_AFR_1", mapValues("1")) + section("MAPINGCONF_AFR_2", mapValues("1")) +
                                  section("MAPINGCONF_AFR_3", mapValues("1"));
    const std::string atSlots = "MAPINGCONF_AVE_1, MAPINGCONF_AVE_2, MAPINGCONF_AT_12, MAPINGCONF_AT_13, MAPINGCONF_AT_14, "
                                "MAPINGCONF_AT_15, MAPINGCONF_AT_16, MAPINGCONF_AT_17, MAPINGCONF_AT_18, MAPINGCONF_AT_19";
    const struct {
        const char* name;
        std::string bytes;
        std::string notes; // after "se cargó, pero:"
    } cases[] = {
        {"the program's own", text, ""},
        {"a record section missing", without({"MAPINGCONF_AT_14"}),
         "\n - quedaron en cero, por no estar en el archivo: MAPINGCONF_AT_14"},
        {"a bank and a map missing", without({"MAPINGCONF_VE_2", "STANDARTCONF2"}),
         "\n - quedaron como los tenía el equipo, por no estar en el archivo: STANDARTCONF2, MAPINGCONF_VE_2"},
        {"an unknown section", text.substr(0, firstSection) + section("OTHER_TOOL", "1 2\r\n") + text.substr(firstSection),
         "\n - se saltó la sección desconocida OTHER_TOOL (línea 4)"},
        {"a misspelled map name", section("MAPINGCONF_SPARK1X", mapValues("1")) + text,
         "\n - se saltó la sección desconocida MAPINGCONF_SPARK1X (línea 1)"},
        {"nine slots", nineSlots, "\n - quedaron en cero, por no estar en el archivo: " + atSlots},
        {"the throttle module's only", section("ETC_CONF2", values(kBank2Words, "3")),
         "\n - quedaron en cero, por no estar en el archivo: " + atSlots +
             "\n - quedaron como los tenía el equipo, por no estar en el archivo: ETC_CONF, ETC_MAPCONF"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string p = path("other.vkran");
        writeBytes(p, k.bytes);
        ASSERT_TRUE(c->LoadSettingsFile(p.c_str()));
        EXPECT_EQ(settingsLoadNotes("F"), k.notes.empty() ? "" : "El archivo F se cargó, pero:" + k.notes);
    }
    EXPECT_FALSE(c->LoadSettingsFile(path("absent.vkran").c_str()));
    EXPECT_EQ(settingsLoadNotes("F"), "") << "nothing loaded, nothing to tell";
}

TEST_F(SettingsTest, ThrottleModuleOnlyFile)
{
    ImageState start = ImageState::capture();
    std::string p = file("etc.vkran", section("ETC_CONF2", values(kBank2Words, "3")) +
                                          section("ETC_MAPCONF", mapValues("4")));
    ASSERT_TRUE(c->LoadSettingsFile(p.c_str()));
    EXPECT_EQ(imageEcnf2[10], 3);
    EXPECT_EQ(pendingEcnf2[10], 1);
    EXPECT_EQ(countdownEcnf2, 250);
    EXPECT_EQ(imageEtcMap[100], 4);
    // The engine unit's banks, its slots 0-8 and the throttle module's first bank stay.
    EXPECT_EQ(std::memcmp(imageVcnf, start.vcnf, sizeof(start.vcnf)), 0);
    EXPECT_EQ(std::memcmp(imageVcnf2, start.vcnf2, sizeof(start.vcnf2)), 0);
    EXPECT_EQ(std::memcmp(imageEcnf, start.ecnf, sizeof(start.ecnf)), 0);
    EXPECT_EQ(std::memcmp(imageMaps, start.maps, 9 * kMapCells), 0);
    EXPECT_FALSE(anyPending(pendingVcnf, kBank1Words));
    EXPECT_FALSE(anyPending(pendingVcnf2, kBank2Words));
    EXPECT_FALSE(anyPending(&pendingMaps[0][0], 9 * kMapCells));
    EXPECT_EQ(countdownVcnf, 0);
    EXPECT_EQ(countdownVcnf2, 0);
    // Slots 10-19 are cleared and sent whole, except the name record the load stores.
    for (int s = 10; s < kEngineSlots; ++s) {
        SCOPED_TRACE(s);
        int i = slotStorageIndex(s);
        EXPECT_EQ(countdownMaps[i], 250);
        EXPECT_EQ(pendingMaps[i][255], 1);
        EXPECT_EQ(imageMaps[i][255], 0);
    }
    EXPECT_EQ(c->GetConfigurationName(), "etc");
}

TEST_F(SettingsTest, ThrottleModuleItemsThatBelongToTheDeviceAreKept)
{
    for (int i = 0; i < kBank1Words; ++i)
        c->SetEcnf(i, static_cast<int16_t>(1000 + i));
    std::string p = file("items.vkran", section("ETC_CONF", values(kBank1Words, "77")));
    ASSERT_TRUE(c->LoadSettingsFile(p.c_str()));
    for (int i = 0; i < kBank1Words; ++i) {
        bool kept = (i >= 3 && i <= 10) || i == 22 || i == 23;
        EXPECT_EQ(imageEcnf[i], kept ? 1000 + i : 77) << i;
    }
    EXPECT_EQ(countdownEcnf, 250);
}

TEST_F(SettingsTest, ModelCodeWordOfTheFile)
{
    struct Case {
        const char* word34;
        int modelBefore;
        int16_t stored;
        int modelAfter; // -1: left to the output assignment
    } cases[] = {
        {"0", 47, 47, 47},     // replaced by the last valid code
        {"0", 0, 40, -1},      // or by 40
        {"256", 62, 62, 62},   // out of range
        {"41", 48, 41, 41},    // a valid code becomes the model
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word34);
        deviceModelCode = k.modelBefore;
        std::string body = values(34, "1") + "\t" + k.word34 + "\r\n" + values(kBank1Words - 35, "1");
        std::string p = file("model.vkran", section("STANDARTCONF", body));
        ASSERT_TRUE(c->LoadSettingsFile(p.c_str()));
        EXPECT_EQ(imageVcnf[34], k.stored);
        if (k.modelAfter >= 0) {
            EXPECT_EQ(deviceModelCode, k.modelAfter);
        }
        EXPECT_EQ(pendingVcnf[34], 1);
    }
}

TEST_F(SettingsTest, SaveRepairsAnInvalidModelCodeBeforeWriting)
{
    c->SetVcnf(34, 0);
    deviceModelCode = 63;
    std::string p = path("m.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(p.c_str()));
    EXPECT_EQ(imageVcnf[34], 63);
    EXPECT_NE(readBytes(p).find("\t63\t; VCNF_ITEM_34\r\n"), std::string::npos);
}

TEST_F(SettingsTest, ASaveThatCannotOpenLeavesTheModelCodeUnrepaired)
{
    // A word 34 of 0 as it came, nothing pending or unsaved.
    imageVcnf[34] = 0;
    pendingVcnf[34] = 0;
    markImageSaved();
    deviceModelCode = 63;
    const std::string missingFolder = path("no-such-folder/m.vkran");
    EXPECT_FALSE(c->SaveSettingsFileAs(missingFolder.c_str()));
    EXPECT_EQ(settingsFileResult, kSettingsNotOpened);
    EXPECT_EQ(imageVcnf[34], 0);
    EXPECT_EQ(pendingVcnf[34], 0);
    EXPECT_FALSE(c->IsVcnfTouched(34)) << "nothing for Cancel to undo";
}

TEST_F(SettingsTest, FailedSaveKeepsThePreviousFileAndTheUnsavedState)
{
    std::string good = path("keep.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(good.c_str()));
    const std::string previous = readBytes(good);
    c->SetVcnf(5, 4321);

    // The target is a folder: nothing can replace it.
    fs::create_directory(path("folder.vkran"));
    EXPECT_FALSE(c->SaveSettingsFileAs(path("folder.vkran").c_str()));
    EXPECT_EQ(settingsFileResult, -1);
    // A FIFO is not replaced either.
    const std::string fifo = path("pipe.vkran");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(c->SaveSettingsFileAs(fifo.c_str()));
    EXPECT_EQ(settingsFileResult, -1);
    struct stat st{};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    // No folder at all.
    EXPECT_FALSE(c->SaveSettingsFileAs(path("missing/x.vkran").c_str()));
    EXPECT_EQ(settingsFilePath, good);
    EXPECT_TRUE(isImageModified());
    EXPECT_TRUE(fs::is_directory(path("folder.vkran")));
    EXPECT_EQ(readBytes(good), previous);
    // No temporary file is left behind.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir))
        entries += e.path().filename().string().rfind(".vkran-", 0) == 0;
    EXPECT_EQ(entries, 0);

    // A save over an existing file keeps its permission bits.
    fs::permissions(good, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    ASSERT_TRUE(c->SaveSettingsFile());
    EXPECT_EQ(fs::status(good).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(readBytes(good), previous);
    EXPECT_FALSE(isImageModified());
}

TEST_F(SettingsTest, OpeningFiles)
{
    std::string p = path("ro.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(p.c_str()));
    fs::permissions(p, fs::perms::owner_read, fs::perm_options::replace);
    settingsFilePath.clear();
    EXPECT_TRUE(c->LoadSettingsFile(p.c_str())); // a read-only file loads
    EXPECT_FALSE(c->LoadSettingsFile(path("absent.vkran").c_str()));
    EXPECT_EQ(settingsFileResult, -1);
    // A folder opens but cannot be read: a read error, not an empty file.
    EXPECT_FALSE(c->LoadSettingsFile(dir.string().c_str()));
    EXPECT_EQ(settingsFileResult, -1);
    EXPECT_FALSE(c->LoadSettingsFile(std::string(2001, 'a').c_str()));
    EXPECT_EQ(settingsFilePath, p);
    settingsFilePath.clear();
    EXPECT_FALSE(c->ReadCurrentSettingsFile());
    EXPECT_FALSE(c->SaveSettingsFile());
}

// A file keeps the name it was saved under until it is loaded under another: the image
// then takes the file's name, and is as saved, being what the file holds.
TEST_F(SettingsTest, AFileLoadedUnderAnotherNameNamesTheImageAfterIt)
{
    const std::string first = path("Primero.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(first.c_str()));
    const std::string second = path("Segundo.vkran");
    writeBytes(second, readBytes(first));
    c->SetVcnf(5, 4321);
    ASSERT_TRUE(isImageModified());

    ASSERT_TRUE(c->LoadSettingsFile(second.c_str()));
    EXPECT_EQ(c->GetConfigurationName(), "Segundo");
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(imageModified());
    EXPECT_EQ(settingsFilePath, second);
    EXPECT_EQ(pendingMaps[slotStorageIndex(12)][0], 1) << "the new name is sent";
}

// The longest path taken, 2000 characters, through nested folders.
TEST_F(SettingsTest, APathOfTheLongestLengthLoadsAndSaves)
{
    std::string longest = dir.string();
    while (longest.size() + 1 + 200 + 1 + 12 < 2000)
        longest += "/" + std::string(200, 'd');
    fs::create_directories(longest);
    const size_t rest = 2000 - longest.size() - 1 - std::string(".vkran").size();
    longest += "/" + std::string(rest, 'f') + ".vkran";
    ASSERT_EQ(longest.size(), 2000u);

    ASSERT_TRUE(c->SaveSettingsFileAs(longest.c_str()));
    EXPECT_EQ(settingsFileResult, 200);
    EXPECT_TRUE(fs::is_regular_file(longest));
    c->SetVcnf(5, 4321);
    ASSERT_TRUE(c->LoadSettingsFile(longest.c_str()));
    EXPECT_EQ(settingsFileResult, 200);
    EXPECT_EQ(settingsFilePath, longest);
    EXPECT_NE(imageVcnf[5], 4321) << "the saved value is back";
    EXPECT_EQ(c->GetConfigurationName(), std::string(rest, 'f').substr(0, 49));
}

// What cannot be a settings file is refused before it is read, in words a tuner follows.
TEST_F(SettingsTest, FilesThatCannotBeSettingsFilesAreRefusedUnread)
{
    const std::string fifo = path("pipe.vkran");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = path("folder.vkran");
    fs::create_directory(folder);
    // A sparse file: no room on the disk, seconds to read.
    const std::string huge = path("huge.vkran");
    writeBytes(huge, "");
    fs::resize_file(huge, uintmax_t{1} << 30);
    // The largest file taken: a file of the program's own padded with a comment.
    const std::string own = path("own.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(own.c_str()));
    std::string text = readBytes(own);
    text += ";" + std::string((1 << 20) - text.size() - 3, 'x') + "\r\n";
    const std::string largest = path("largest.vkran");
    writeBytes(largest, text);
    const std::string over = path("over.vkran");
    writeBytes(over, text + " ");
    const struct {
        std::string path;
        const char* what; // nullptr: loads
    } cases[] = {
        {fifo, "no es un archivo común"},
        {folder, "no es un archivo común"},
        {"/dev/zero", "no es un archivo común"},
        {huge, "demasiado grande para un archivo de configuración"},
        {over, "demasiado grande para un archivo de configuración"},
        {largest, nullptr},
    };
    c->SetVcnf(5, 4321);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        const ImageState before = ImageState::capture();
        EXPECT_EQ(c->LoadSettingsFile(k.path.c_str()), k.what == nullptr);
        if (!k.what)
            continue;
        EXPECT_EQ(settingsFileResult, kSettingsNotOpened);
        EXPECT_EQ(settingsReadFault().error, 0);
        EXPECT_EQ(settingsReadFault().what, k.what);
        EXPECT_TRUE(before == ImageState::capture());
        EXPECT_EQ(settingsFilePath, own);
    }
    EXPECT_NE(imageVcnf[5], 4321) << "the largest file was read";
}

// The system's reason of a read that failed reaches the user.
TEST_F(SettingsTest, AFailedReadKeepsTheSystemsReason)
{
    const std::string own = path("own.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(own.c_str()));
    struct Restore {
        decltype(manarch::fileSourceRead) saved = manarch::fileSourceRead;
        ~Restore() { manarch::fileSourceRead = saved; }
    } restore;
    static int failWith = 0;
    manarch::fileSourceRead = [](int, void*, size_t) -> long {
        errno = failWith;
        return -1;
    };
    for (int error : {EIO, EACCES}) {
        SCOPED_TRACE(error);
        failWith = error;
        const ImageState before = ImageState::capture();
        EXPECT_FALSE(c->LoadSettingsFile(own.c_str()));
        EXPECT_EQ(settingsFileResult, manarch::kReadError);
        EXPECT_EQ(settingsReadFault().error, error);
        EXPECT_TRUE(before == ImageState::capture());
    }
}

TEST_F(SettingsTest, LineBreaksInTheFileNameCannotAddSections)
{
    std::string p = path("x\r\n{\tFUBLOCK\r\n.vkran");
    ASSERT_TRUE(c->SaveSettingsFileAs(p.c_str()));
    std::string text = readBytes(p);
    EXPECT_EQ(text.substr(0, 25), ";\r\n;\tx__{\tFUBLOCK__.vkran");
    EXPECT_TRUE(c->LoadSettingsFile(p.c_str()));
}

TEST_F(SettingsTest, ConfigurationName)
{
    EXPECT_EQ(c->GetConfigurationName(), ""); // the default record fails its check
    c->SetConfigurationName("Coche de Núñez 🚗");
    EXPECT_EQ(c->GetConfigurationName(), "Coche de Núñez 🚗");
    EXPECT_TRUE(c->IsMapCellTouched(12, 0, 0));
    EXPECT_EQ(pendingMaps[slotStorageIndex(12)][127], 1);
    EXPECT_EQ(countdownMaps[slotStorageIndex(12)], 250);

    // Cut to 49 UTF-16 characters, never inside a surrogate pair.
    c->SetConfigurationName(std::string(60, 'n'));
    EXPECT_EQ(c->GetConfigurationName(), std::string(49, 'n'));
    c->SetConfigurationName(std::string(48, 'n') + "🚗");
    EXPECT_EQ(c->GetConfigurationName(), std::string(48, 'n'));

    // A record whose 50 characters are all set gives all 50.
    configuration_name_t full;
    for (char16_t& ch : full.name)
        ch = u'Z';
    c->SetConfigurationNameRecord(&full);
    EXPECT_EQ(c->GetConfigurationName(), std::string(50, 'Z'));

    // While edits are refused the name stays.
    editAllowedStation0 = false;
    c->SetConfigurationName("otro");
    EXPECT_EQ(c->GetConfigurationName(), std::string(50, 'Z'));
    EXPECT_TRUE(takeEditRefused());
}

namespace {

// A comma-decimal locale with dot grouping, installed even where no such named locale exists.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& loc) : previous_(std::locale::global(loc)) {}
    ~GlobalLocale()
    {
        std::locale::global(previous_);
        std::setlocale(LC_ALL, "C");
    }

private:
    std::locale previous_;
};

void expectLocaleIndependent(const std::string& dir)
{
    std::string text = "{ STANDARTCONF2 12.5 -0.75 } ";
    ManarchMemorySource source(text.data(), text.size());
    Manarch m(source);
    ASSERT_EQ(m.nextSection(), manarch::kStandartConf2);
    ASSERT_EQ(m.nextToken(), manarch::kNumber);
    EXPECT_EQ(m.number(), 12.5);
    ASSERT_EQ(m.nextToken(), manarch::kNumber);
    EXPECT_EQ(m.number(), -0.75);

    configurationResetForTests();
    Configuration fresh;
    std::string p = dir + "/Golden.vkran";
    ASSERT_TRUE(fresh.SaveSettingsFileAs(p.c_str()));
    EXPECT_EQ(readBytes(p), readBytes(fs::path(VELKORAN_TEST_DATA) / "Golden.vkran"));
    ImageState saved = ImageState::capture();
    ASSERT_TRUE(fresh.LoadSettingsFile(p.c_str()));
    EXPECT_EQ(std::memcmp(imageVcnf, saved.vcnf, sizeof(saved.vcnf)), 0);
    EXPECT_EQ(std::memcmp(imageMaps, saved.maps, sizeof(saved.maps)), 0);
}

} // namespace

TEST_F(SettingsTest, NumbersIgnoreTheProcessLocale)
{
    {
        GlobalLocale comma(std::locale(std::locale::classic(), new CommaPunct));
        std::setlocale(LC_NUMERIC, "C");
        expectLocaleIndependent(dir.string());
    }
    int named = 0;
    for (const char* name : {"es_ES.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(name);
        std::locale loc;
        try {
            loc = std::locale(name);
        } catch (const std::runtime_error&) {
            continue;
        }
        ++named;
        GlobalLocale desktop(loc); // also sets the C locale of the process
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        expectLocaleIndependent(dir.string());
    }
    if (named == 0)
        GTEST_SKIP() << "no Spanish or German locale installed; the comma locale above still ran";
}
