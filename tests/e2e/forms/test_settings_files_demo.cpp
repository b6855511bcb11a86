// Settings files opened through File > Open with the demonstration on line: a damaged
// file reaches neither the image nor a unit and its refusal names the file and the
// reason; the program's own files load and save back byte for byte.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "DemoFixture.h"
#include "tests/common/FileBytes.h"
#include "tests/common/FileFaults.h"

namespace {

// The lines of a settings file, without their CR LF.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Line n (from 1) with its first value replaced; the tab-separated values after it stay.
void replaceValue(std::vector<std::string>& lines, int n, int valueIndex, const std::string& value)
{
    std::string& l = lines[size_t(n - 1)];
    size_t begin = 0;
    for (int i = 0; i <= valueIndex; ++i)
        begin = l.find('\t', begin) + 1;
    const size_t end = l.find('\t', begin);
    l.replace(begin, end == std::string::npos ? std::string::npos : end - begin, value);
}

// The text with the values of the throttle module's own items (3-10, 22, 23) left out.
std::string withoutUnitsOwnItems(const std::string& text)
{
    std::vector<std::string> lines = linesOf(text);
    for (std::string& l : lines)
        for (int item : {3, 4, 5, 6, 7, 8, 9, 10, 22, 23}) {
            char name[24];
            std::snprintf(name, sizeof name, "; ECNF_ITEM_%02d", item);
            if (l.size() > std::strlen(name) && l.compare(l.size() - std::strlen(name), std::string::npos, name) == 0)
                l = name;
        }
    return joined(lines);
}

// What every unit holds: both banks and every map of the engine unit, the throttle
// module and the gearbox controller.
struct UnitsState {
    std::vector<sim::Bank1> bank1;
    std::vector<sim::Bank2> bank2;
    std::vector<sim::Map> maps;
    bool operator==(const UnitsState&) const = default;
};

// Everything a load changes in the image.
struct ImageState {
    std::array<int16_t, kBank1Words> vcnf, ecnf;
    std::array<int16_t, kBank2Words> vcnf2, ecnf2;
    std::array<uint8_t, kEngineMapCount * kMapCells> maps;
    std::array<uint8_t, kMapCells> etcMap;
    int model;
    bool operator==(const ImageState&) const = default;
};

ImageState imageState()
{
    ImageState s;
    std::memcpy(s.vcnf.data(), imageVcnf, sizeof imageVcnf);
    std::memcpy(s.ecnf.data(), imageEcnf, sizeof imageEcnf);
    std::memcpy(s.vcnf2.data(), imageVcnf2, sizeof imageVcnf2);
    std::memcpy(s.ecnf2.data(), imageEcnf2, sizeof imageEcnf2);
    std::memcpy(s.maps.data(), imageMaps, sizeof imageMaps);
    std::memcpy(s.etcMap.data(), imageEtcMap, sizeof imageEtcMap);
    s.model = deviceModelCode;
    return s;
}

class SettingsFilesDemo : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        demonstration = readAll(VELKORAN_DEMO_SETTINGS);
        ASSERT_FALSE(demonstration.empty());
        modelBefore = deviceModelCode;
    }
    void TearDown() override
    {
        Configuration::SetSettingsFilePath("");
        main->SetFileName(QString());
        deviceModelCode = modelBefore;
        DemoFixture::TearDown();
    }

    UnitsState units() const
    {
        UnitsState s;
        for (int station : {0, 2, 3}) {
            s.bank1.push_back(sim->configuration1(station));
            s.bank2.push_back(sim->configuration2(station));
            for (int m = 0; m < sim->mapCount(station); ++m)
                s.maps.push_back(sim->map(station, m));
        }
        return s;
    }

    // File > Open of `path`, as the user chooses it.
    void open(const QString& path)
    {
        if (isImageModified())
            dialogs->answer(ui::mrNo);
        dialogs->chooseFile(path);
        clickMenu("Abrir1");
    }

    // What the open showed after its question about unsaved changes; the main window's
    // after-connection warning may come at any time.
    std::vector<ui::ScriptedDialogs::Shown> ours() const
    {
        std::vector<ui::ScriptedDialogs::Shown> out;
        for (const auto& d : dialogs->shown)
            if (!d.text.contains("motor en marcha") &&
                d.text != "Cambios en la configuración no guardados. ¿Desea Guardarlos?")
                out.push_back(d);
        return out;
    }

    QTemporaryDir folder;
    std::string demonstration;
    int modelBefore = 0;
};

using Lines = std::vector<std::string>;

TEST_F(SettingsFilesDemo, ADamagedFileIsRefusedWithItsNameAndReasonAndNothingIsSent)
{
    enum Kind { Text, Fifo, Unreadable, Huge };
    struct Case {
        const char* name;
        std::function<void(Lines&)> damage;
        const char* reason;
        Kind kind = Text;
    };
    // The demonstration: VCNF_ITEM_05 on line 10, STANDARTCONF2 opens on line 88,
    // MAPINGCONF_SPARK_1 on line 156 (its line 160 is column 3), MAPINGCONF_AT_12 on 376.
    const Case cases[] = {
        {"register 999999", [](Lines& l) { replaceValue(l, 10, 0, "999999"); },
         "STANDARTCONF: el valor 999999 de VCNF_ITEM_05 no cabe en un registro (línea 10)"},
        {"register -40000", [](Lines& l) { replaceValue(l, 10, 0, "-40000"); },
         "STANDARTCONF: el valor -40000 de VCNF_ITEM_05 no cabe en un registro (línea 10)"},
        {"register 4294967296", [](Lines& l) { replaceValue(l, 10, 0, "4294967296"); },
         "STANDARTCONF: el valor 4294967296 de VCNF_ITEM_05 no cabe en un registro (línea 10)"},
        {"map cell 300", [](Lines& l) { replaceValue(l, 160, 5, "300"); },
         "MAPINGCONF_SPARK_1: el valor 300 de la celda de la fila 5, columna 3 no cabe en un byte (línea 160)"},
        {"map cell -56", [](Lines& l) { replaceValue(l, 160, 5, "-56"); },
         "MAPINGCONF_SPARK_1: el valor -56 de la celda de la fila 5, columna 3 no cabe en un byte (línea 160)"},
        // Items 06-77 would move two places and 78-79 fall off the end.
        {"two values inserted mid-bank", [](Lines& l) { l.insert(l.begin() + 10, "\t7\t8"); },
         "STANDARTCONF: sobran valores antes de \"}\" (línea 84)"},
        {"an opening brace missing", [](Lines& l) { l[87] = "\tSTANDARTCONF2"; },
         "falta \"{\" antes de STANDARTCONF2 (línea 88)"},
        {"a record section with one value too many", [](Lines& l) { l[391] += "\t1"; },
         "MAPINGCONF_AT_12: sobran valores antes de \"}\" (línea 392)"},
        {"cut inside the second bank", [](Lines& l) { l.resize(100); },
         "STANDARTCONF2: el archivo termina antes de VCNF2_ITEM_12 (línea 101)"},
        {"empty", [](Lines& l) { l.clear(); }, "no contiene ninguna sección de configuración"},
        // Counts right, line ends wrong: the values after the fault would land a place off.
        {"a map line of 17 then one of 15", [](Lines& l) {
             const size_t cut = l[157].find('\t', 1);
             l[156] += l[157].substr(0, cut);
             l[157].erase(0, cut);
         }, "MAPINGCONF_SPARK_1: la línea lleva 17 valores en lugar de 16 (línea 157)"},
        {"two registers on one line and one without", [](Lines& l) {
             l[9] = "\t2000\t7\t; VCNF_ITEM_05";
             l[13] = "\t; VCNF_ITEM_09";
         }, "STANDARTCONF: la línea lleva 2 valores en lugar de 1 (línea 10)"},
        {"a bank name in lower case", [](Lines& l) { l[87] = "{\tstandartconf2"; },
         "\"standartconf2\": STANDARTCONF2 mal escrito (línea 88)"},
        {"a map name split by a blank", [](Lines& l) { l[155] = "{\tMAPINGCONF_SPARK 1"; },
         "\"MAPINGCONF_SPARK\": MAPINGCONF_SPARK_1 mal escrito (línea 156)"},
        {"a sparse file of 1 GiB", nullptr, "demasiado grande para un archivo de configuración", Huge},
        {"a FIFO", nullptr, "no es un archivo común", Fifo},
        {"a file the user may not read", nullptr, "Permission denied", Unreadable},
    };
    main->show();
    ASSERT_TRUE(activate(main));
    const ImageState image = imageState();
    const UnitsState before = units();
    ASSERT_TRUE(devicesMatchImage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".vkran");
        if (c.kind == Fifo) {
            ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else if (c.kind == Huge) {
            writeAll(path, demonstration);
            ASSERT_TRUE(QFile::resize(path, qint64(1) << 30));
        } else {
            Lines lines = linesOf(demonstration);
            if (c.damage)
                c.damage(lines);
            writeAll(path, joined(lines));
        }
        dialogs->shown.clear();
        {
            std::optional<ThreadWithoutOverride> asAnyone;
            if (c.kind == Unreadable) {
                ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0200), 0);
                asAnyone.emplace();
            }
            open(path);
        }
        ASSERT_EQ(ours().size(), 1u);
        EXPECT_EQ(ours()[0].type, ui::mtError);
        EXPECT_EQ(ours()[0].text.toStdString(),
                  "Can not open selected file!!\n" + path.toStdString() + ": " + c.reason);
        EXPECT_NE(main->FileName, path);
        EXPECT_TRUE(imageState() == image) << "the image changed";
        EXPECT_FALSE(anyPending()) << "something is marked to send";
        // Longer than a countdown: whatever was marked would have gone by now.
        mainTicks(8);
        EXPECT_TRUE(units() == before) << "a unit changed";
    }
    EXPECT_EQ(dialogs->unscripted, 0);
}

// A file that lacks a section, or holds one the program does not know, loads by the
// rules for files of other versions, and the user is told what it did not give.
TEST_F(SettingsFilesDemo, SectionsSkippedOrSetToZeroAreTold)
{
    Lines lines = linesOf(demonstration);
    const auto at14 = std::find(lines.begin(), lines.end(), "{\tMAPINGCONF_AT_14");
    ASSERT_NE(at14, lines.end());
    lines.erase(at14, std::find(at14, lines.end(), "}") + 1);
    lines.insert(lines.begin() + 3, {"{\tOTRO_PROGRAMA", "\t1 2 3", "}"});
    const QString path = folder.filePath("sin_at14.vkran");
    writeAll(path, joined(lines));
    main->show();
    ASSERT_TRUE(activate(main));
    dialogs->shown.clear();
    open(path);
    ASSERT_EQ(ours().size(), 1u);
    EXPECT_EQ(ours()[0].type, ui::mtWarning);
    EXPECT_EQ(ours()[0].text.toStdString(), "El archivo " + path.toStdString() +
                                                " se cargó, pero:\n - se saltó la sección desconocida OTRO_PROGRAMA "
                                                "(línea 4)\n - quedaron en cero, por no estar en el archivo: "
                                                "MAPINGCONF_AT_14");
    EXPECT_EQ(main->FileName, path);
}

// The program's own files, negative registers among them, still load: the units then
// hold them, and saved again they come out as they went in.
TEST_F(SettingsFilesDemo, TheProgramsOwnFilesLoadAndSaveBackByteForByte)
{
    // A file the program writes with registers at the ends of their range.
    const QString negative = folder.filePath("negativos.vkran");
    for (int i = 0; i < kBank2Words; i += 4) {
        main->Config->SetVcnf2(i, -1);
        main->Config->SetVcnf2(i + 1, -32768);
        main->Config->SetVcnf2(i + 2, 32767);
    }
    ASSERT_TRUE(main->SaveFileAs(negative));
    const std::string negativeText = readAll(negative);
    ASSERT_NE(negativeText.find("\t4294967295\t; VCNF2_ITEM_00\r\n\t4294934528\t; VCNF2_ITEM_01\r\n"),
              std::string::npos);

    struct Case {
        const char* name;
        QString source;
    } cases[] = {
        {"negative registers", negative},
        {"a first-use image", VELKORAN_FIRST_USE_SETTINGS},
        {"the demonstration", VELKORAN_DEMO_SETTINGS},
    };
    main->show();
    ASSERT_TRUE(activate(main));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QFileInfo(c.source).fileName();
        const std::string bytes = readAll(c.source);
        const QString opened = folder.filePath("abiertos/" + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(opened).absolutePath()));
        writeAll(opened, bytes);
        dialogs->shown.clear();
        open(opened);
        EXPECT_TRUE(ours().empty()) << ours()[0].text.toStdString();
        ASSERT_EQ(main->FileName, opened);
        ASSERT_TRUE(runUntil([] { return !anyPending(); }, 30000)) << "the file was not sent";
        const QString saved = folder.filePath("guardados/" + name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).absolutePath()));
        ASSERT_TRUE(main->SaveFileAs(saved));
        // The throttle module keeps its own calibration (items 3-10, 22 and 23) whatever a
        // file holds: those lines hold the unit's values, every other byte is the file's.
        const std::string back = readAll(saved);
        EXPECT_TRUE(withoutUnitsOwnItems(back) == withoutUnitsOwnItems(bytes)) << "saved back differently";
        for (int item : {3, 4, 5, 6, 7, 8, 9, 10, 22, 23})
            EXPECT_EQ(imageEcnf[item], deviceEcnf(item)) << item;
    }
}

} // namespace
