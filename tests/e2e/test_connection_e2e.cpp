// The engine unit's connection against the simulator: from no interface to a unit on
// line whose configuration is downloaded and kept in step with every edit, and the
// ways a connection stops short.
#include <algorithm>

#include <QDirIterator>
#include <QFileInfo>

#include "E2eFixture.h"
#include "config/Download.h"
#include "tests/common/TestOutput.h"

namespace {

using Connection = E2e;

// The test plugs things in one at a time and reads the window after each step: nothing, the
// interface alone, then both stations. After that come the access codes and one edit. Each stage
// starts from the state the one before it left, so the order of the blocks matters.
TEST_F(Connection, FromNoInterfaceToAnEngineUnitOnLineInStep)
{
    sim->unplugInterface();
    sim->unplugStation(0);
    sim->unplugStation(2);
    start();
    run(300);
    EXPECT_EQ(status(), "RAN100/150 Desconectado");
    EXPECT_EQ(main->Sessions()->StationLinkState(0), 0);
    EXPECT_FALSE(main->Named("MIngresodeClavedeDesbloqueo")->Enabled());

    // Interface alone: it is no engine unit itself, so the interface panel names it.
    sim->setClock(1000);
    // The clock starts at 1000, so the check for more than 1000000 further down can pass only if
    // something wrote a far later time to the interface.
    sim->plugInterface();
    ASSERT_TRUE(runUntil([&] { return main->Sessions()->StationLinkState(0) == 1; }));
    run(100);
    EXPECT_EQ(status(), "Velkoran Desconectado");
    EXPECT_EQ(main->Named<ui::Label>("SP_Connect")->Caption(), "RAN-100 V-3.00");
    EXPECT_EQ(main->Named<ui::Label>("SP_Master")->Caption(), "");
    EXPECT_GT(sim->clock(), 1000000u) << "the interface's clock is set to the PC's";

    sim->plugStation(0);
    sim->plugStation(2);
    ASSERT_TRUE(ecuOnLine());
    // Texts replaced before the window could show them are not recorded.
    const std::vector<QString> steps = {"Conectando", "Conectando.", "Conectando.."};
    // Each search starts where the last one matched, so the three texts must appear in this order,
    // though others may lie between them. A missing text leaves the iterator at the end, and the
    // searches after it then fail as well.
    auto at = statuses.begin();
    for (const QString& step : steps) {
        at = std::find(at, statuses.end(), step);
        EXPECT_NE(at, statuses.end()) << step.toStdString();
    }
    EXPECT_TRUE(sawStatusStarting("Obteniendo Configuración ECU "));
    EXPECT_EQ(main->Handshaking, 0);
    EXPECT_EQ(main->StationInfo[0].Platform, 48);
    // The high byte is the major number and the two hex digits below it are the minor, so 0x820 is
    // what the caption below shows as V 8.20.
    EXPECT_EQ(main->StationInfo[0].FirmwareVersion, 0x820);
    EXPECT_EQ(main->Named<ui::Label>("SP_Master")->Caption(), "RAN-300 (HV-24.6x) V 8.20");
    // Downloaded: the image holds what the device holds and nothing is unsaved.
    const sim::Bank1 bank = sim->configuration1(0);
    EXPECT_TRUE(std::equal(bank.begin(), bank.end(), imageVcnf));
    // A map is 16 cells wide, so index 17 is row 1, column 1. Comparing one cell inside the table
    // shows that the maps were read as well as the first bank.
    EXPECT_EQ(sim->map(0, 3)[17], imageMaps[3][17]);
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(ecuPending());
    EXPECT_TRUE(Configuration::SettingsFilePath().empty());
    // The datalogger is switched off on every station while connecting.
    const auto off = commandsWithCode(0, NFH_DATALOGGER);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(off.front()[1], 0);

    // Ten ticks later the warning, then the access codes from station 0 on.
    ASSERT_TRUE(runUntil([&] { return boxes("Ajustes de su Equipo.") == 1; }, 3000));
    EXPECT_EQ(box("Ajustes de su Equipo.")->text,
              "Velkoran no recomienda realizar cambios con el motor en marcha.\nRealizar los cambios necesarios con "
              "el vehículo en contacto.");
    ASSERT_TRUE(runUntil([&] { return !commandsWithCode(0, NFH_ACCESS_CODE).empty(); }, 2000));
    const StationCommand code = commandsWithCode(0, NFH_ACCESS_CODE).front();
    EXPECT_EQ(code[1], 0);
    EXPECT_EQ(code[2], 0);
    ASSERT_TRUE(runUntil([&] { return !commandsWithCode(2, NFH_ACCESS_CODE).empty(); }, 2000));
    ASSERT_TRUE(runUntil([&] { return status() == "On Line"; }, 3000));

    // An edit reaches the device, with the upload and storing texts on the way.
    statuses.clear();
    // The new value is taken from the image just downloaded, so it is sure to differ from what the
    // device holds.
    const int16_t edited = int16_t(imageVcnf[5] + 7);
    main->Config->SetVcnf(5, edited);
    // The device is waited for first. The status still reads "On Line" from before the edit, so
    // waiting for that text alone could pass before anything was sent. Once both waits are over,
    // the upload and storing texts must already be in the cleared list.
    ASSERT_TRUE(runUntil([&] { return sim->configuration1(0)[5] == edited; }, 5000));
    ASSERT_TRUE(runUntil([&] { return status() == "On Line"; }, 5000));
    EXPECT_TRUE(sawStatusStarting("No desconectar: Enviando Configuración "));
    EXPECT_TRUE(sawStatus("Guardando en memoria Interna"));
    EXPECT_FALSE(ecuPending());
    // Pending and modified are separate states. The edit has reached the device, so nothing is
    // pending, but it is in no settings file yet, so the image still counts as modified and the
    // title keeps its star.
    EXPECT_TRUE(isImageModified());
    EXPECT_TRUE(main->Caption().endsWith(" *"));
    EXPECT_TRUE(dialogs->shown.size() == 1) << "no other box came up";
    // For a person to look at: the window with the unit on line.
    main->show();
    testoutput::writeImage("main-window-on-line.png", main->grab().toImage());
}

// Version 0x490 reads as 4.90, just under five. The unit answers and is identified, but the
// sequence starts again each time instead of going on to the download, and the user gets no box
// about it.
TEST_F(Connection, AnEngineUnitBelowFiveIsIdentifiedOverAndOverAndNeverServed)
{
    sim->unplugStation(2);
    sim->setFirmwareVersion(0, 0x490);
    start();
    // The run has a fixed length because most of the checks are for things that must not happen.
    // It also has to be long enough for the identifying text to come up twice.
    run(6000);
    EXPECT_NE(main->Sessions()->StationLinkState(0), 2);
    EXPECT_GE(timesShown("Identificando"), 2) << statuses.size() << " " << statuses.back().toStdString() << " " << (statuses.size() > 1 ? statuses[statuses.size() - 2].toStdString() : "");
    EXPECT_FALSE(sawStatusStarting("Obteniendo"));
    EXPECT_EQ(main->Handshaking, 0);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Connection, AnInterfaceBelowOneFailsTheConnection)
{
    // The link opens no interface that old, so it turns old while the unit connects.
    sim->unplugStation(2);
    // The hook compares the whole text, so it acts at the first connecting step and not on
    // "Conectando." or "Conectando..". It is set before start() so that this short step can't pass
    // unseen. 0x0F8 lies just below 0x100, which is version 1.00.
    onEachMs = [&] {
        if (status() == "Conectando")
            sim->setInterfaceVersion(0x0F8);
    };
    start();
    ASSERT_TRUE(runUntil([&] { return sawStatus("Conexion Fallida"); }, 5000))
        << statuses.size() << " " << (statuses.empty() ? "" : statuses.back().toStdString());
    run(500);
    EXPECT_NE(main->Sessions()->StationLinkState(0), 2);
    EXPECT_EQ(main->Handshaking, 0);
    EXPECT_FALSE(sawStatus("Identificando"));
}

// Both units are locked in the same way and differ only in firmware. At 0x789 the configuration is
// still read, while at 0x790 the lock stops the download. The second case then unlocks the unit
// and expects the download to follow without a new connection.
TEST_F(Connection, ReadLockAtTheFirmwareGateAndAnUnlockThatDownloadsAgain)
{
    struct Case {
        uint16_t firmware;
        bool readLocked;
    } cases[] = {{0x789, false}, {0x790, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        // The fixture is rebuilt by hand between the cases. Otherwise the download text seen in
        // the first case would still be in the list and would fail the second, which must not show
        // it.
        TearDown();
        SetUp();
        sim->unplugStation(2);
        sim->setFirmwareVersion(0, c.firmware);
        sim::Bank1 bank = sim->configuration1(0);
        // The device's word is moved 9 away from the default, so the image shows which source it
        // was filled from: the default, or the default plus 9.
        bank[5] = int16_t(defaultVcnf[5] + 9);
        sim->setConfiguration1(0, bank);
        sim->lock(0, 4321, 2);
        start();
        ASSERT_TRUE(ecuOnLine());
        EXPECT_EQ(boxes("Lectura de Configuracion Bloqueada"), c.readLocked ? 1 : 0);
        EXPECT_EQ(sawStatusStarting("Obteniendo Configuración ECU"), !c.readLocked);
        // Read-locked: the image keeps the defaults, not what the device holds.
        EXPECT_EQ(imageVcnf[5], c.readLocked ? defaultVcnf[5] : bank[5]);
        if (!c.readLocked)
            continue;
        EXPECT_FALSE(main->Named<ui::MenuButton>("MBBasicConfiguration")->Enabled());
        EXPECT_TRUE(main->Named("MIngresodeClavedeDesbloqueo")->Enabled());
        statuses.clear();
        sim->unlock(0);
        // The link is already on line when the lock goes, so the link state and Handshaking alone
        // could be satisfied at once. The download text, looked for in a list cleared just before,
        // ties the wait to the new download.
        ASSERT_TRUE(runUntil([&] { return sawStatusStarting("Obteniendo Configuración ECU") &&
                                          main->Handshaking == 0 && main->Sessions()->StationLinkState(0) == 2; }));
        run(200);
        EXPECT_EQ(imageVcnf[5], bank[5]);
        EXPECT_TRUE(main->Named<ui::MenuButton>("MBBasicConfiguration")->Enabled());
    }
}

TEST_F(Connection, TheEngineUnitLostInTheMiddleOfTheSequence)
{
    bool pulled = false;
    onEachMs = [&] {
        // The flag allows a single pull. The status passes through "Conectando.." again when the
        // unit is plugged back in, and without the flag the hook would pull it a second time and
        // the final connection would fail.
        if (!pulled && status() == "Conectando..") {
            pulled = true;
            sim->unplugStation(0);
        }
    };
    sim->unplugStation(2);
    start();
    ASSERT_TRUE(runUntil([&] { return pulled; }));
    run(1500);
    EXPECT_EQ(main->Handshaking, 0);
    EXPECT_NE(main->Sessions()->StationLinkState(0), 2);
    EXPECT_FALSE(sawStatusStarting("Obteniendo Configuración ECU"));
    sim->plugStation(0);
    EXPECT_TRUE(ecuOnLine());
    EXPECT_EQ(main->Handshaking, 0);
}

TEST_F(Connection, InterfaceUnpluggedDuringAnUploadDropsThePendingChanges)
{
    start();
    ASSERT_TRUE(ecuOnLine());
    ASSERT_TRUE(runUntil([&] { return status() == "On Line" && main->Sessions()->ShownLinkState(0) == 2; }, 5000));
    bool pulled = false;
    onEachMs = [&] {
        if (!pulled && status().startsWith("No desconectar")) {
            pulled = true;
            sim->unplugInterface();
        }
    };
    // Three maps with 16 diagonal cells each make 48 edits, so the upload lasts long enough to be
    // interrupted. The diagonal falls on indexes 0, 17, 34 and so on up to 255. A cell holding 255
    // wraps to 0, which is still a change.
    for (int slot : {0, 3, 6})
        for (int cell = 0; cell < 16; ++cell)
            main->Config->SetMapCell(slot, cell, cell, uint8_t(imageMaps[slot][cell * 17] + 1));
    ASSERT_TRUE(runUntil([&] { return status() == "Error Enviando Configuración"; }, 8000));
    run(500);
    EXPECT_EQ(boxes(main->TitleText), 1);
    EXPECT_TRUE(box(main->TitleText)->text.startsWith(
        "Se ha perdido la comunicación con el equipo mientras se estaba enviando la configuración"));
    // Losing the link clears what was waiting to be sent, so a later connection does not resume a
    // half-sent upload.
    EXPECT_FALSE(ecuPending());
    EXPECT_EQ(averagePendingPercent(), 0);
    EXPECT_TRUE(isImageModified()) << "the edits stay in the image for the user to save";
}

// A first bank of zeros counts as unreadable. The program says so once, loads its defaults into
// the image and sends them out as ordinary pending changes.
TEST_F(Connection, ABlankFirstBankAfterTheDownloadBringsBothDefaults)
{
    sim::Bank1 blank{};
    sim->setConfiguration1(0, blank);
    start();
    ASSERT_TRUE(ecuOnLine());
    ASSERT_EQ(boxes("Error de Configuracion"), 1);
    EXPECT_EQ(box("Error de Configuracion")->text,
              "Imposible leer la configuracipn del sistema. Se cargaran los valores por defecto");
    EXPECT_TRUE(etcPending() || ecuPending());
    // The defaults reach the device.
    ASSERT_TRUE(runUntil([&] { return sim->configuration1(0)[0] == defaultVcnf[0] && !ecuPending(); }, 8000));
    EXPECT_EQ(sim->configuration1(0)[10], defaultVcnf[10]);
    EXPECT_EQ(boxes("Error de Configuracion"), 1);
}

TEST_F(Connection, UnsavedEditsGoToARecoveryFileBeforeADownloadReplacesThem)
{
    sim->unplugInterface();
    start();
    run(300);
    const int16_t edited = int16_t(imageVcnf[6] + 3);
    main->Config->SetVcnf(6, edited);
    ASSERT_TRUE(isImageModified());
    sim->plugInterface();
    ASSERT_TRUE(ecuOnLine());
    ASSERT_GE(dialogs->shown.size(), 1u);
    const QString text = dialogs->shown.front().text;
    EXPECT_TRUE(text.startsWith("La configuración tenía cambios no guardados.")) << text.toStdString();
    // The path is the last line of the message, and section with -1 takes what follows the final
    // line break.
    const QString path = text.section('\n', -1);
    EXPECT_TRUE(path.startsWith(dir.filePath("data"))) << path.toStdString();
    // It holds the settings key: the user's alone.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                            QFile::WriteUser);
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser);
    configurationResetForTests();
    Configuration reader;
    ASSERT_TRUE(reader.LoadSettingsFile(path.toUtf8().constData()));
    EXPECT_EQ(imageVcnf[6], edited);
}

// Nothing unsaved and all the units hold: pulled and plugged again while the throttle
// module stays on line, the engine unit's download puts nothing at risk, and no recovery
// file is written or announced.
TEST_F(Connection, AUnitPluggedAgainWithNothingUnsavedNeedsNoRecoveryFile)
{
    start();
    // Both images must be valid and no sequence may be running, so neither station still has a
    // download to come.
    auto bothRead = [this] { return stationImageValid0 && stationImageValid2 && !main->Handshaking; };
    ASSERT_TRUE(runUntil(bothRead, 30000));
    run(1000);
    ASSERT_FALSE(isImageModified());
    sim->unplugStation(0);
    // The drop has to be seen before the unit is plugged in again. Otherwise the next wait could
    // be met by the first connection's state, and the second download would never be tested.
    ASSERT_TRUE(runUntil([this] { return main->Sessions()->StationLinkState(0) < 2; }));
    run(500);
    sim->plugStation(0);
    ASSERT_TRUE(runUntil(bothRead, 30000));
    run(300);
    for (const auto& b : dialogs->shown)
        EXPECT_FALSE(b.text.startsWith("La configuración tenía cambios no guardados")) << b.text.toStdString();
    EXPECT_FALSE(QDirIterator(dir.filePath("data"), {"Recuperacion-*"}, QDir::Files, QDirIterator::Subdirectories)
                     .hasNext());
}

// Downloads that stop half-way (the engine unit pulled while its maps are read), then
// one that completes.
struct FailedDownloadCase {
    const char* name;
    bool edited;      // the user changed something before the interface came
    // The unit is pulled this many times, and the download after that is left to finish.
    int failures;
    int recoveryFiles; // written in all
};

class FailedDownloads : public E2e, public ::testing::WithParamInterface<FailedDownloadCase> {
protected:
    // Counts the recovery files at any depth below the data folder. A folder that does not exist
    // gives 0.
    int recoveryFiles() const
    {
        int n = 0;
        QDirIterator it(dir.filePath("data"), {"Recuperacion-*"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
};

// The hook pulls the unit when the progress text reaches a number starting with 5, and the loop
// plugs it in again. With 3 failures there are four downloads in all, yet one file is expected:
// the edit is rescued once, and what the broken downloads left in the image is not taken for the
// user's work.
TEST_P(FailedDownloads, WriteOneRecoveryFileForTheUsersOwnChangesOnly)
{
    const FailedDownloadCase& c = GetParam();
    sim->unplugInterface();
    // A throttle module's download would mark the whole image saved.
    sim->unplugStation(2);
    start();
    run(300);
    // An edit in the last map, which the download never reaches before it stops.
    if (c.edited)
        main->Config->SetMapCell(19, 0, 0, uint8_t(imageMaps[slotStorageIndex(19)][0] + 1));
    int pulled = 0;
    bool armed = true;
    onEachMs = [&] {
        // armed limits each try to one pull, since the text can stay the same for many
        // milliseconds, and it is set again only after the unit is back. The count against
        // failures lets the last download through.
        if (armed && pulled < c.failures && status().startsWith("Obteniendo Configuración ECU 5")) {
            armed = false;
            ++pulled;
            sim->unplugStation(0);
        }
    };
    sim->plugInterface();
    for (int i = 0; i < c.failures; ++i) {
        ASSERT_TRUE(runUntil([&] { return pulled == i + 1; }));
        run(300);
        EXPECT_EQ(isImageModified(), c.edited) << "what a download read is no change of the user's";
        EXPECT_EQ(main->Caption().endsWith(" *"), c.edited);
        sim->plugStation(0);
        armed = true;
    }
    ASSERT_TRUE(ecuOnLine());
    run(300);
    EXPECT_EQ(recoveryFiles(), c.recoveryFiles);
    int warned = 0;
    for (const auto& b : dialogs->shown)
        warned += b.text.startsWith("La configuración tenía cambios no guardados");
    EXPECT_EQ(warned, c.recoveryFiles);
    EXPECT_FALSE(isImageModified());
}

const FailedDownloadCase kFailedDownloadCases[] = {
    {"NoEdits", false, 2, 0},
    {"EditsBeforeTheFirstTry", true, 3, 1},
};

// The generator makes the case name the end of the test's name, as in NoEdits, so names in the
// table must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Connection, FailedDownloads, ::testing::ValuesIn(kFailedDownloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
