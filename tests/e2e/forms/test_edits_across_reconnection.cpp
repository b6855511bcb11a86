// Edits that meet a reconnection of the engine unit, on the demonstration configuration:
// one made while the unit's configuration is being read, and one whose sending the
// pulled cable cut off.  No edit may be shown and then dropped unseen.

#include <optional>
#include <set>

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "DemoFixture.h"
#include "config/Settings.h"
#include "forms/engine/Uconfiguracion.h"
#include "forms/strategies/Uconfiguracionavanzadafiltros.h"
#include "maps/Umapeo.h"

namespace {

const QString kReadRefusedText = QString::fromUtf8(
    "Mientras se leía la configuración del equipo no se admitieron cambios: los cambios hechos en ese momento no "
    "se aplicaron.\nLos controles muestran los valores leídos del equipo.");

class EditsAcrossReconnection : public DemoFixture {
protected:
    void TearDown() override
    {
        stopWatching();
        DemoFixture::TearDown();
    }

    // Runs `step` on every millisecond of the loop, waits nested inside a tick included.
    void watch(std::function<void()> step)
    {
        stopWatching();
        watcher_ = world->loop.startTimer(1, std::move(step));
    }
    void stopWatching()
    {
        if (watcher_)
            world->loop.stopTimer(watcher_);
        watcher_ = 0;
    }

    // The percentage of the engine unit's download the status line shows; -1 outside it.
    int downloadPercent() const
    {
        const QString prefix = QString::fromUtf8("Obteniendo Configuración ECU ");
        const QString text = main->StatusComm->Caption();
        if (!text.startsWith(prefix))
            return -1;
        return text.mid(prefix.size()).section(' ', 0, 0).toInt();
    }

    static std::set<QString> recoveryFiles()
    {
        std::set<QString> out;
        QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), {"Recuperacion-*"},
                        QDir::Files);
        while (it.hasNext())
            out.insert(it.next());
        return out;
    }

    platform::MainLoop::TimerId watcher_ = 0;
};

// ---- an edit while the configuration is being read

enum class Phase { Start, Middle, End };
enum class Kind { BankWord, MapCell, RecordMember };

struct ReadCase {
    Kind kind;
    Phase phase;
};

TEST_F(EditsAcrossReconnection, AnEditWhileTheUnitIsReadIsRefusedAtOnceAndSaidSo)
{
    const ReadCase cases[] = {
        {Kind::BankWord, Phase::Start},     {Kind::BankWord, Phase::Middle},     {Kind::BankWord, Phase::End},
        {Kind::MapCell, Phase::Start},      {Kind::MapCell, Phase::Middle},      {Kind::MapCell, Phase::End},
        {Kind::RecordMember, Phase::Start}, {Kind::RecordMember, Phase::Middle}, {Kind::RecordMember, Phase::End},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", phase " << int(c.phase));
        // What the unit holds, and how the user edits it.
        std::function<int()> image, device, shown;
        std::function<void()> edit;
        ui::Form* form = nullptr;
        switch (c.kind) {
        case Kind::BankWord: {
            storeVcnf(5, 1998);
            main->MBBasicConfiguration->Click();
            auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
            ASSERT_NE(f, nullptr);
            form = f;
            image = [] { return int(imageVcnf[5]); };
            device = [this] { return int(deviceVcnf(5)); };
            shown = [f] { return f->SS_VCNF_ENGINE_DISPLACEMENT->Value(); };
            edit = [f] { typeIntoActive(f->SS_VCNF_ENGINE_DISPLACEMENT, "2123"); };
            break;
        }
        case Kind::MapCell: {
            // The advance map as a table.
            storeVcnf(3, int16_t((uint16_t(imageVcnf[3]) & ~(3u << 9)) | (1u << 9)));
            storeMapCell(0, 2, 3, 100);
            clickMenu(main->MIAdvanceMap);
            auto* f = dynamic_cast<TFMapeo*>(formInstance("FMapeo"));
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
            form = f;
            ASSERT_TRUE(activate(f));
            const QRect cell = f->SGMapeo->CellRect(3 + 1, 2 + 1);
            QTest::mouseClick(f->SGMapeo, Qt::LeftButton, Qt::NoModifier, cell.center());
            image = [] { return int(imageMaps[0][2 * 16 + 3]); };
            device = [this] { return int(deviceMapCell(0, 2, 3)); };
            shown = image; // the grid draws the image's cells
            edit = [f] { QTest::mouseClick(f->SBMapeoMas5, Qt::LeftButton); };
            break;
        }
        case Kind::RecordMember: {
            clickMenu(main->FiltrosEntradasAnalogicasAvanzado1);
            auto* f = FConfiguracionAvanzadaFiltros;
            ASSERT_NE(f, nullptr);
            f->SE_air->SetValue(510);
            ASSERT_TRUE(settle());
            form = f;
            image = [] { return imageMaps[slotStorageIndex(5)][5 * 16 + 2] * 5; };
            device = [this] { return deviceMapCell(5, 5, 2) * 5; };
            shown = [f] { return f->SE_air->Value(); };
            edit = [f] { typeIntoActive(f->SE_air, "530"); };
            break;
        }
        }
        ASSERT_TRUE(settle());
        ASSERT_TRUE(activate(form));
        const int before = device();

        ASSERT_TRUE(unplugStation(0));
        dialogs->shown.clear();
        const int from = c.phase == Phase::Start ? 0 : c.phase == Phase::Middle ? 40 : 90;
        const int to = c.phase == Phase::Start ? 20 : c.phase == Phase::Middle ? 60 : 100;
        bool edited = false, downloadEndedFirst = false, saidInStatus = false;
        QStringList seen;
        std::optional<int> shownRightAfter, imageRightAfter;
        watch([&] {
            const int p = downloadPercent();
            if (seen.isEmpty() || seen.back() != main->StatusComm->Caption())
                seen << main->StatusComm->Caption();
            if (!edited && p >= from && p <= to) {
                edited = true;
                downloadEndedFirst = stationImageValid0;
                edit();
                shownRightAfter = shown();
                imageRightAfter = image();
            }
            if (edited && main->StatusComm->Caption().contains("no se admiten cambios durante la lectura"))
                saidInStatus = true;
        });
        ASSERT_TRUE(plugStation(0));
        stopWatching();
        ASSERT_TRUE(edited) << "the download never showed " << from << "-" << to << " %: "
                            << seen.join(" | ").toStdString();
        EXPECT_FALSE(downloadEndedFirst);
        ASSERT_TRUE(settle());
        // Refused: the control showed the unit's value straight away, and the user was told.
        EXPECT_EQ(imageRightAfter, before) << "the edit reached the image during the read";
        EXPECT_EQ(shownRightAfter, before) << "the control kept a value the image does not hold";
        EXPECT_EQ(device(), before);
        EXPECT_EQ(image(), before);
        int told = 0;
        for (const auto& b : dialogs->shown)
            told += b.text == kReadRefusedText;
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(saidInStatus) << "the status line said nothing of the refusal";
        if (auto* cf = dynamic_cast<forms::ConfigForm*>(form); cf && cf->isVisible())
            cf->SBCancelar->Click();
        ASSERT_TRUE(settle());
    }
}

// ---- an edit whose sending the cable cut off

enum class Pull { DuringBankWrite, DuringMapWrite, RightAfterOk };

struct PullCase {
    const char* name;
    Pull pull;
    bool firstDownloadFails;
};

class CutOffEdits : public EditsAcrossReconnection, public ::testing::WithParamInterface<PullCase> {};

TEST_P(CutOffEdits, AreInARecoveryFileTheUserIsToldOfOrOnTheUnit)
{
    const PullCase& c = GetParam();
    const std::set<QString> filesBefore = recoveryFiles();
    const bool map = c.pull == Pull::DuringMapWrite;
    int edited = 0;
    if (map) {
        storeVcnf(3, int16_t((uint16_t(imageVcnf[3]) & ~(3u << 9)) | (1u << 9)));
        storeMapCell(0, 2, 3, 100);
        ASSERT_TRUE(settle());
        clickMenu(main->MIAdvanceMap);
        auto* f = dynamic_cast<TFMapeo*>(formInstance("FMapeo"));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
        ASSERT_TRUE(activate(f));
        const QRect cell = f->SGMapeo->CellRect(3 + 1, 2 + 1);
        QTest::mouseClick(f->SGMapeo, Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseClick(f->SBMapeoMas5, Qt::LeftButton);
        edited = imageMaps[0][2 * 16 + 3];
        ASSERT_NE(edited, 100);
        QTest::mouseClick(f->SBAceptar, Qt::LeftButton);
    } else {
        storeVcnf(5, 1998);
        ASSERT_TRUE(settle());
        main->MBBasicConfiguration->Click();
        auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(activate(f));
        f->SS_VCNF_ENGINE_DISPLACEMENT->SetValue(2123);
        edited = 2123;
        QTest::mouseClick(f->SBAceptar, Qt::LeftButton);
    }
    auto unitHolds = [&] { return map ? deviceMapCell(0, 2, 3) == edited : deviceVcnf(5) == edited; };
    ASSERT_FALSE(unitHolds());

    // The cable goes: at once, or once the group's transfer has begun.
    bool pulled = false;
    if (c.pull == Pull::RightAfterOk) {
        sim->unplugStation(0);
        pulled = true;
    } else {
        watch([&] {
            const bool sending = map ? countdownMaps[0] == 0 && pendingMaps[0][2 * 16 + 3] != 0
                                     : countdownVcnf == 0 && pendingVcnf[5] != 0;
            if (!pulled && sending) {
                pulled = true;
                sim->unplugStation(0);
            }
        });
    }
    ASSERT_TRUE(runUntil([&] { return pulled && main->StationLinkState[0] < 2; }, 10000));
    stopWatching();
    run(500);

    if (c.firstDownloadFails) {
        // Plugged, and pulled again half-way through the first download.
        bool again = false;
        watch([&] {
            if (!again && downloadPercent() >= 50) {
                again = true;
                sim->unplugStation(0);
            }
        });
        sim->plugStation(0);
        ASSERT_TRUE(runUntil([&] { return again && main->StationLinkState[0] < 2 && !main->Handshaking; }, 20000));
        stopWatching();
        run(500);
    }
    ASSERT_TRUE(plugStation(0));
    ASSERT_TRUE(settle());

    // Kept somewhere the user knows of, or on the unit.
    bool inAFileTold = false;
    for (const QString& path : recoveryFiles()) {
        if (filesBefore.count(path))
            continue;
        DeviceSettingsContents kept;
        ASSERT_EQ(readDeviceSettingsContents(path.toStdString(), kept), kSettingsOk) << path.toStdString();
        const bool holds = map ? kept.maps[0][2 * 16 + 3] == edited : kept.vcnf[5] == edited;
        bool told = false;
        for (const auto& b : dialogs->shown)
            told = told || b.text.endsWith(path);
        inAFileTold = inAFileTold || (holds && told);
    }
    EXPECT_TRUE(inAFileTold || unitHolds()) << "the edit is neither on the unit nor in a recovery file shown";
}

const PullCase kPullCases[] = {
    {"DuringTheBankWriteThenADownload", Pull::DuringBankWrite, false},
    {"DuringTheBankWriteThenAFailedDownload", Pull::DuringBankWrite, true},
    {"DuringTheMapWriteThenADownload", Pull::DuringMapWrite, false},
    {"DuringTheMapWriteThenAFailedDownload", Pull::DuringMapWrite, true},
    {"RightAfterOkThenADownload", Pull::RightAfterOk, false},
    {"RightAfterOkThenAFailedDownload", Pull::RightAfterOk, true},
};

INSTANTIATE_TEST_SUITE_P(EditsAcrossReconnection, CutOffEdits, ::testing::ValuesIn(kPullCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
