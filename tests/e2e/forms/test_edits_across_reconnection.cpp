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
        const QString text = main->Named<ui::Label>("StatusComm")->Caption();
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

enum class Kind { BankWord, MapCell, RecordMember };

// Each kind is edited at the start, the middle and the end of one download: every edit
// is refused as it is made, and the user is told once, when the download ends.
TEST_F(EditsAcrossReconnection, AnEditWhileTheUnitIsReadIsRefusedAtOnceAndSaidSo)
{
    struct Phase {
        const char* name;
        int from, to;  // the download's percentages it is edited within
    };
    const Phase phases[] = {{"start", 0, 20}, {"middle", 40, 60}, {"end", 90, 100}};
    for (const Kind kind : {Kind::BankWord, Kind::MapCell, Kind::RecordMember}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        // What the unit holds, and how the user edits it.
        std::function<int()> image, device, shown;
        std::function<void()> edit;
        ui::Form* form = nullptr;
        switch (kind) {
        case Kind::BankWord: {
            storeVcnf(5, 1998);
            main->Named<ui::MenuButton>("MBBasicConfiguration")->Click();
            auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
            ASSERT_NE(f, nullptr);
            form = f;
            image = [] { return int(imageVcnf[5]); };
            device = [this] { return int(deviceVcnf(5)); };
            shown = [f] { return f->SS_VCNF_ENGINE_DISPLACEMENT->Value(); };
            // Typed and left by Tab: Enter would also take the form's OK, and its menu
            // stays shut until the download ends.
            edit = [f] {
                QWidget* box = f->SS_VCNF_ENGINE_DISPLACEMENT;
                QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
                ASSERT_EQ(QApplication::focusWidget(), box);
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, "2123");
                QTest::keyClick(box, Qt::Key_Tab);
            };
            break;
        }
        case Kind::MapCell: {
            // The advance map as a table.
            storeVcnf(3, int16_t((uint16_t(imageVcnf[3]) & ~(3u << 9)) | (1u << 9)));
            storeMapCell(0, 2, 3, 100);
            clickMenu("MIAdvanceMap");
            auto* f = dynamic_cast<TFMapeo*>(formInstance("FMapeo"));
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
            form = f;
            image = [] { return int(imageMaps[0][2 * 16 + 3]); };
            device = [this] { return int(deviceMapCell(0, 2, 3)); };
            shown = image; // the grid draws the image's cells
            edit = [f] {
                const QRect cell = f->SGMapeo->CellRect(3 + 1, 2 + 1);
                QTest::mouseClick(f->SGMapeo, Qt::LeftButton, Qt::NoModifier, cell.center());
                QTest::mouseClick(f->SBMapeoMas5, Qt::LeftButton);
            };
            break;
        }
        case Kind::RecordMember: {
            clickMenu("FiltrosEntradasAnalogicasAvanzado1");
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
        struct Seen {
            bool edited = false, downloadEndedFirst = false;
            std::optional<int> shownRightAfter, imageRightAfter;
        } seen[3];
        bool saidBeforeAnEdit = false, saidInStatus = false;
        QStringList captions;
        watch([&] {
            const int p = downloadPercent();
            const QString caption = main->Named<ui::Label>("StatusComm")->Caption();
            if (captions.isEmpty() || captions.back() != caption)
                captions << caption;
            const bool said = caption.contains("no se admiten cambios durante la lectura");
            saidInStatus = saidInStatus || (said && seen[0].edited);
            saidBeforeAnEdit = saidBeforeAnEdit || (said && !seen[0].edited);
            for (int i = 0; i < 3; ++i) {
                Seen& s = seen[i];
                if (s.edited || p < phases[i].from || p > phases[i].to)
                    continue;
                s.edited = true;
                s.downloadEndedFirst = stationImageValid0;
                edit();
                s.shownRightAfter = shown();
                s.imageRightAfter = image();
            }
        });
        ASSERT_TRUE(plugStation(0));
        stopWatching();
        ASSERT_TRUE(settle());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(phases[i].name);
            ASSERT_TRUE(seen[i].edited) << "the download never showed " << phases[i].from << "-" << phases[i].to
                                        << " %: " << captions.join(" | ").toStdString();
            EXPECT_FALSE(seen[i].downloadEndedFirst);
            // Refused: the control showed the unit's value straight away.
            EXPECT_EQ(seen[i].imageRightAfter, before) << "the edit reached the image during the read";
            EXPECT_EQ(seen[i].shownRightAfter, before) << "the control kept a value the image does not hold";
        }
        EXPECT_EQ(device(), before);
        EXPECT_EQ(image(), before);
        // And the user was told, in the status line while it read and once it had read.
        int told = 0;
        for (const auto& b : dialogs->shown)
            told += b.text == kReadRefusedText;
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(saidInStatus) << "the status line said nothing of the refusal";
        EXPECT_FALSE(saidBeforeAnEdit);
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
    // The last download read the value the edit puts back; the unit took another since.
    bool putsBackWhatWasRead = false;
    // Plugged locked against reading: the image takes the defaults.
    bool comesBackReadLocked = false;
};

class CutOffEdits : public EditsAcrossReconnection, public ::testing::WithParamInterface<PullCase> {};

TEST_P(CutOffEdits, AreInARecoveryFileTheUserIsToldOfOrOnTheUnit)
{
    const PullCase& c = GetParam();
    const bool map = c.pull == Pull::DuringMapWrite;
    if (map) {
        // The advance map as a table.
        storeVcnf(3, int16_t((uint16_t(imageVcnf[3]) & ~(3u << 9)) | (1u << 9)));
        storeMapCell(0, 2, 3, 100);
    } else {
        storeVcnf(5, 1998);
    }
    ASSERT_TRUE(settle());
    // The edit, through the form, then OK.
    auto editAndOk = [&](int step) {
        if (map) {
            clickMenu("MIAdvanceMap");
            auto* f = dynamic_cast<TFMapeo*>(formInstance("FMapeo"));
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
            ASSERT_TRUE(activate(f));
            const QRect cell = f->SGMapeo->CellRect(3 + 1, 2 + 1);
            QTest::mouseClick(f->SGMapeo, Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseClick(step > 0 ? f->SBMapeoMas5 : f->SBMapeoMenos5, Qt::LeftButton);
            QTest::mouseClick(f->SBAceptar, Qt::LeftButton);
        } else {
            main->Named<ui::MenuButton>("MBBasicConfiguration")->Click();
            auto* f = dynamic_cast<TFConfiguracion*>(formInstance("FConfiguracion"));
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(activate(f));
            typeIntoActive(f->SS_VCNF_ENGINE_DISPLACEMENT, step > 0 ? "2123" : "1998");
            QTest::mouseClick(f->SBAceptar, Qt::LeftButton);
        }
    };
    auto unitValue = [&] { return map ? int(deviceMapCell(0, 2, 3)) : int(deviceVcnf(5)); };
    auto imageValue = [&] { return map ? int(imageMaps[0][2 * 16 + 3]) : int(imageVcnf[5]); };
    if (c.putsBackWhatWasRead) {
        // A download reads the whole image (the throttle module's will do)...  The
        // cable goes once the status line has done with the last save, as a person
        // would wait: pulled during it, the loss is reported for every unit.
        ASSERT_TRUE(runUntil([this] { return main->Sessions()->SavingTextCount() == 0 && main->Sessions()->UploadTextHold() == 0; }, 10000));
        ASSERT_TRUE(unplugStation(2));
        ASSERT_TRUE(plugStation(2));
        // ...then the unit takes another value, sent and read back.
        editAndOk(+1);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(settle());
        ASSERT_EQ(unitValue(), map ? 105 : 2123);
    }
    const std::set<QString> filesBefore = recoveryFiles();
    editAndOk(c.putsBackWhatWasRead ? -1 : +1);
    if (HasFatalFailure())
        return;
    const int edited = imageValue();
    ASSERT_EQ(edited, map ? (c.putsBackWhatWasRead ? 100 : 105) : (c.putsBackWhatWasRead ? 1998 : 2123));
    auto unitHolds = [&] { return unitValue() == edited; };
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
    ASSERT_TRUE(runUntil([&] { return pulled && main->Sessions()->StationLinkState(0) < 2; }, 10000));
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
        ASSERT_TRUE(runUntil([&] { return again && main->Sessions()->StationLinkState(0) < 2 && !main->Handshaking; }, 20000));
        stopWatching();
        run(500);
    }
    if (c.comesBackReadLocked) {
        sim->lock(0, 4321, 2);
        sim->plugStation(0);
        ASSERT_TRUE(runUntil([&] { return main->Sessions()->StationLinkState(0) == 2 && !main->Handshaking; }, 30000));
        ASSERT_NE(imageValue(), edited) << "the defaults did not replace the edit";
        // Unlocked, it is read again.
        sim->unlock(0);
        ASSERT_TRUE(runUntil(
            [&] { return stationImageValid0 && main->Sessions()->StationLinkState(0) == 2 && !main->Handshaking; }, 30000));
    } else {
        ASSERT_TRUE(plugStation(0));
    }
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
    {"DuringTheBankWriteThenADownload", Pull::DuringBankWrite, false, false},
    {"DuringTheBankWriteThenAFailedDownload", Pull::DuringBankWrite, true, false},
    {"DuringTheMapWriteThenADownload", Pull::DuringMapWrite, false, false},
    {"DuringTheMapWriteThenAFailedDownload", Pull::DuringMapWrite, true, false},
    {"RightAfterOkThenADownload", Pull::RightAfterOk, false, false},
    {"RightAfterOkThenAFailedDownload", Pull::RightAfterOk, true, false},
    {"RightAfterOkOnAValueTheLastDownloadRead", Pull::RightAfterOk, false, true},
    {"DuringTheMapWriteOfAValueTheLastDownloadRead", Pull::DuringMapWrite, false, true},
    {"RightAfterOkThenPluggedLockedAgainstReading", Pull::RightAfterOk, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(EditsAcrossReconnection, CutOffEdits, ::testing::ValuesIn(kPullCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

