// The datalog viewer against the simulated interface: the download in blocks, the
// interface group, the plot of a recording, navigation and the cursor.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QMenu>

#include "../../common/FormFixture.h"
#include "components/GEdit.h"
#include "components/GPlotXY.h"
#include "datalog/forms/Uregistros.h"
#include "forms/common/Opcionesavanzadas.h"
#include "link/Protocol.h"
#include "ui/FloatFormat.h"

namespace {

constexpr int32_t T0 = 1700000000;

sim::DatalogRecord record(int16_t packetType)
{
    sim::DatalogRecord r{};
    r[2] = uint8_t(packetType);
    r[3] = uint8_t(uint16_t(packetType) >> 8);
    return r;
}

// One sample is two records: the engine group, then the base record that closes it
// (a second mark every four samples).
void appendSamples(sim::Simulator& s, int samples)
{
    for (int k = 0; k < samples; ++k) {
        sim::DatalogRecord g = record(6);
        g[4] = uint8_t(1000 + k);
        g[5] = uint8_t((1000 + k) >> 8);
        s.appendDatalogRecord(g);
        sim::DatalogRecord b = record(0);
        const int16_t type = k % 4 == 0 ? 1 : -1;
        const int32_t ts = k % 4 == 0 ? T0 + k / 4 : 0;
        b[4] = uint8_t(type);
        b[5] = uint8_t(uint16_t(type) >> 8);
        std::memcpy(&b[8], &ts, 4);
        s.appendDatalogRecord(b);
    }
}

std::string readAll(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

class Registros : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        if (HasFatalFailure())
            return;
        dialogs->files.clear();
        f = open<TFRegistros>("FRegistros");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(runUntil([&] { return f->SBDownload->isEnabled(); }));
        // An empty ring, as the link sees it: its status lags behind the interface.
        sim->setDatalogCapacity(4096);
        ASSERT_TRUE(runUntil([&] { return pendingAtLink() == 0; }));
    }

    void TearDown() override
    {
        if (f) {
            f->Close();
            f->Timer1.SetEnabled(false);
        }
        sim->setInterfaceVersion(0x300);
        sim->setDatalogCapacity(4096);
        sim->freezeClock(false);
        FormFixture::TearDown();
    }

    TQxComm* comm() const { return main->Comm; }

    // What the form showed: the main window's after-connection warning may come at any
    // time after a test broke the link.
    std::vector<ui::ScriptedDialogs::Shown> ours() const
    {
        std::vector<ui::ScriptedDialogs::Shown> out;
        for (const auto& d : dialogs->shown)
            if (!d.text.contains("motor en marcha"))
                out.push_back(d);
        return out;
    }

    // After a test broke the link: the units back on line and the main window's
    // after-connection warning passed, so it does not land in a later test.
    void awaitReconnection(size_t shownBefore)
    {
        auto warned = [&] {
            for (size_t i = shownBefore; i < dialogs->shown.size(); ++i)
                if (dialogs->shown[i].text.contains("motor en marcha"))
                    return true;
            return false;
        };
        EXPECT_TRUE(runUntil(warned, 30000));
        EXPECT_TRUE(runUntil(
            [&] {
                return main->StationLinkState[0] == 2 && main->StationLinkState[2] == 2 && !main->Handshaking;
            },
            20000));
    }

    int pendingAtLink() const
    {
        uint8_t st[kRegisterStatusBytes];
        comm()->GetRegisterStatus(st);
        int32_t w[5];
        std::memcpy(w, st, sizeof w);
        int p = w[3] - w[4];
        return p < 0 ? p + w[2] : p;
    }

    bool interfaceAt(uint32_t version)
    {
        sim->setInterfaceVersion(version);
        return runUntil([&] { return comm()->GetQxConnectVersion() == int(version); }, 5000);
    }

    // The record counts of the datalog reads the link asked for.
    std::vector<int> readRequests() const
    {
        std::vector<int> out;
        for (const sim::TransferRecord& t : sim->transferLog())
            if (t.kind == sim::TransferRecord::Kind::Control && t.request == COMM_READ_REGISTERS && t.result >= 0)
                out.push_back(t.value);
        return out;
    }

    // A recording of samples at the given times, channel 0 = 1000 + index.
    void showTimes(const std::vector<double>& times, const std::function<void(int, vk::register_t&)>& fill = {})
    {
        f->Logger.Clear();
        for (size_t i = 0; i < times.size(); ++i) {
            vk::register_t r = emptyRegister();
            r.type = i == 0 ? 1 : -1;
            r.timeStamp = T0;
            r.seconds = times[i];
            r.channel[0] = 1000 + double(i);
            if (fill)
                fill(int(i), r);
            f->Logger.samples.push_back(r);
        }
        f->Logger.marks = {{T0, 0, int32_t(times.size())}};
        f->FillRecordingList();
        f->ShowRecording(0);
    }

    static std::vector<double> steps(double from, double to, double step)
    {
        std::vector<double> v;
        for (int i = 0; from + i * step <= to + 1e-9; ++i)
            v.push_back(from + i * step);
        return v;
    }

    TGPlotXYData* series(int c) const { return f->Plot->GetPlotXYData(c); }

    QTemporaryDir dir;
    TFRegistros* f = nullptr;
};

// ---------------------------------------------------------------------------------------
// Download

TEST_F(Registros, DownloadFetchesWhatIsPendingInBlocksAndSavesIt)
{
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t capacity;
        uint32_t start; // write = read position before the records go in
        int samples;    // two records each
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {"200 at 2.15", 0x215, 4096, 0, 100, {128, 72}},
        {"200 at 2.14", 0x214, 4096, 0, 100, {32, 32, 32, 32, 32, 32, 8}},
        {"wrapped ring", 0x300, 1000, 990, 10, {20}},
        {"nothing waiting", 0x300, 4096, 5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(interfaceAt(c.version));
        sim->setDatalogCapacity(c.capacity);
        sim->setDatalogPositions(c.start, c.start);
        appendSamples(*sim, c.samples);
        ASSERT_TRUE(runUntil([&] { return pendingAtLink() == 2 * c.samples; }));
        sim->clearTransferLog();
        const QString file = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_').replace('.', '_'));
        dialogs->chooseFile(file);
        f->SBDownload->Click();
        EXPECT_EQ(readRequests(), c.blocks);
        EXPECT_EQ(f->Logger.samples.size(), size_t(c.samples));
        // Saved under the name with ".csv" added, and the view shows what arrived.
        EXPECT_TRUE(QFile::exists(file + ".csv"));
        EXPECT_EQ(f->Caption(), "Data Logger: " + QFileInfo(file + ".csv").fileName());
        EXPECT_EQ(f->CB_CAPTURAS->Count(), f->Logger.GetRecordingCount());
        if (c.samples > 50) { // a recording holds more than 50 samples
            ASSERT_GE(f->Logger.GetRecordingCount(), 1);
            EXPECT_EQ(f->CB_CAPTURAS->ItemIndex(), f->Logger.GetRecordingCount() - 1);
            EXPECT_GT(series(0)->CantidadPuntos, 0);
        }
        EXPECT_TRUE(f->SBDownload->isEnabled());
        // The form says nothing (the main window's own warnings may come at any time).
        for (const auto& d : dialogs->shown)
            EXPECT_TRUE(d.text.contains("motor en marcha")) << d.text.toStdString();
        dialogs->shown.clear();
    }
}

TEST_F(Registros, DownloadCutShortSavesWhatArrivedAndSaysSo)
{
    ASSERT_TRUE(interfaceAt(0x214));
    // 96 base records, three blocks of 32: one recording opened by its second mark.
    for (int k = 0; k < 96; ++k) {
        sim::DatalogRecord b = record(0);
        const int16_t type = k == 0 ? 1 : -1;
        b[4] = uint8_t(type);
        b[5] = uint8_t(uint16_t(type) >> 8);
        if (k == 0)
            std::memcpy(&b[8], &T0, 4);
        sim->appendDatalogRecord(b);
    }
    ASSERT_TRUE(runUntil([&] { return pendingAtLink() == 96; }));
    sim->injectFault(COMM_READ_REGISTERS, {sim::FaultKind::FailData, 1, 1, 2});
    const QString file = dir.filePath("cut.csv");
    dialogs->chooseFile(file);
    f->SBDownload->Click();
    EXPECT_EQ(f->Logger.samples.size(), 64u); // the first two blocks
    ASSERT_TRUE(QFile::exists(file));
    LoggerT back;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_EQ(back.samples.size(), 64u);
    EXPECT_EQ(f->CB_CAPTURAS->Count(), 1);
    EXPECT_EQ(series(0)->CantidadPuntos, f->Logger.GetRecordingLength(0) - 1); // the first at 0 s
    ASSERT_GE(ours().size(), 1u);
    EXPECT_EQ(ours()[0].text, "Descarga incompleta: se recibieron 64 de 96 registros.");
    EXPECT_EQ(ours()[0].type, ui::mtError);
    awaitReconnection(1);
}

// Records that decode into no value and no dated marker make no datalog: the form
// says so and writes nothing, so the file the user chose keeps what it held.
TEST_F(Registros, DownloadThatDecodesNothingSaysSoAndSavesNothing)
{
    auto ofType = [](int16_t packetType, int16_t sampleType = 0) {
        sim::DatalogRecord r = record(packetType);
        r[4] = uint8_t(sampleType);
        r[5] = uint8_t(uint16_t(sampleType) >> 8);
        return r;
    };
    struct Case {
        const char* name;
        std::vector<sim::DatalogRecord> records;
        bool saved;
    };
    std::vector<sim::DatalogRecord> ignored, undated, accelerations, oneMarker;
    for (int k = 0; k < 226; ++k)
        ignored.push_back(ofType(int16_t(k % 2 ? 3 : 15)));
    for (int k = 0; k < 100; ++k)
        undated.push_back(ofType(0, int16_t(k % 2 ? -1 : 1))); // blank samples: no value, no date
    for (int k = 0; k < 40; ++k)
        accelerations.push_back(ofType(9)); // type 9 alone closes no sample
    oneMarker = undated;
    sim::DatalogRecord dated = ofType(0, 1);
    std::memcpy(&dated[8], &T0, 4);
    oneMarker.push_back(dated);
    const Case cases[] = {
        {"ignored packet types", ignored, false},
        {"base records without a date", undated, false},
        {"accelerations alone", accelerations, false},
        {"one dated marker among them", oneMarker, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setDatalogCapacity(4096);
        for (const sim::DatalogRecord& r : c.records)
            sim->appendDatalogRecord(r);
        ASSERT_TRUE(runUntil([&] { return pendingAtLink() == int(c.records.size()); }));
        const QString file = dir.filePath("previous.csv");
        {
            std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
            out << "previous";
        }
        dialogs->shown.clear();
        dialogs->chooseFile(file);
        dialogs->answer(6); // replace it
        f->SBDownload->Click();
        EXPECT_TRUE(f->SBDownload->isEnabled());
        std::vector<ui::ScriptedDialogs::Shown> boxes = ours();
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, main->OverwriteText);
        if (c.saved) {
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_NE(readAll(file), "previous");
            EXPECT_EQ(f->Caption(), "Data Logger: previous.csv");
            continue;
        }
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, QString("Ninguno de los %1 registros descargados contiene datos: no se guardó el "
                                         "archivo.")
                                     .arg(c.records.size()));
        EXPECT_EQ(boxes[1].type, ui::mtError);
        EXPECT_EQ(readAll(file), "previous");
        EXPECT_TRUE(f->Logger.samples.empty());
        EXPECT_EQ(f->CB_CAPTURAS->Count(), 0);
        EXPECT_EQ(f->Caption(), "Data Logger");
    }
}

TEST_F(Registros, DownloadThatCannotSaveShowsTheSaveError)
{
    dialogs->chooseFile("/nonexistent-folder/x.csv");
    f->SBDownload->Click();
    ASSERT_EQ(ours().size(), 1u);
    EXPECT_EQ(ours()[0].text, main->SaveErrorText);
}

TEST_F(Registros, ExistingFileAnsweredNoLeavesFileAndView)
{
    showTimes(steps(0.1, 5, 0.1));
    const int shown = series(0)->CantidadPuntos;
    const QString file = dir.filePath("old.csv");
    {
        std::ofstream out(file.toStdString());
        out << "old";
    }
    appendSamples(*sim, 5);
    ASSERT_TRUE(runUntil([&] { return pendingAtLink() == 10; }));
    sim->clearTransferLog();
    dialogs->chooseFile(file);
    dialogs->answer(7);
    f->SBDownload->Click();
    ASSERT_EQ(ours().size(), 1u);
    EXPECT_EQ(ours()[0].text, main->OverwriteText);
    EXPECT_EQ(readAll(file), "old");
    EXPECT_EQ(series(0)->CantidadPuntos, shown);
    EXPECT_EQ(f->CB_CAPTURAS->Count(), 1);
    EXPECT_TRUE(readRequests().empty());
    EXPECT_TRUE(f->SB_LOG_LOAD->isEnabled());
}

TEST_F(Registros, EraseOnlyOnYes)
{
    const int before = sim->eraseRequests();
    dialogs->answer(7);
    f->SBClear->Click();
    run(300);
    EXPECT_EQ(sim->eraseRequests(), before);
    ASSERT_EQ(ours().size(), 1u);
    EXPECT_EQ(ours()[0].caption, "ELIMINAR INFORMACIÓN DATA-LOGGER");
    dialogs->answer(6);
    f->SBClear->Click();
    EXPECT_TRUE(runUntil([&] { return sim->eraseRequests() == before + 1; }));
}

TEST_F(Registros, SyncTimeSetsTheInterfaceClockFromThePc)
{
    sim->freezeClock(true);
    sim->setClock(1000);
    f->SBSyncTime->Click();
    EXPECT_TRUE(runUntil([&] { return std::abs(int64_t(sim->clock()) - int64_t(std::time(nullptr))) <= 2; }));
}

// ---------------------------------------------------------------------------------------
// Interface group

TEST_F(Registros, GroupFollowsTheGateAndKeepsADownloadsLock)
{
    ASSERT_TRUE(runUntil([&] { return f->GETime->isEnabled() && f->GETime->Text() != "E"; }));
    appendSamples(*sim, 3);
    ASSERT_TRUE(runUntil([&] { return f->GERegisterQueue->Text() == "6"; }));
    EXPECT_EQ(f->GERegisterCap->Text(), "4096");

    ASSERT_TRUE(interfaceAt(0x131));
    ASSERT_TRUE(runUntil([&] { return !f->GETime->isEnabled(); }));
    for (QWidget* w : std::initializer_list<QWidget*>{f->GETime, f->GERegisterQueue, f->GERegisterCap, f->SBDownload,
                                                      f->SBClear, f->SBSyncTime})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(f->GETime->Text(), "");
    // Emptied once: later ticks leave the group alone.
    f->GERegisterCap->SetText("77");
    run(200);
    EXPECT_EQ(f->GERegisterCap->Text(), "77");

    ASSERT_TRUE(interfaceAt(0x132));
    ASSERT_TRUE(runUntil([&] { return f->GETime->isEnabled(); }));
    EXPECT_TRUE(f->SBDownload->isEnabled());
    // Below 1.94 the link reports an empty status.
    EXPECT_EQ(f->GERegisterCap->Text(), "0");

    // A download's lock is not lifted by the ticks.
    f->LockControls();
    run(300);
    EXPECT_FALSE(f->SBDownload->isEnabled());
    EXPECT_FALSE(f->SB_LOG_LOAD->isEnabled());
    f->UnlockControls();
    EXPECT_TRUE(f->SBDownload->isEnabled());

    sim->unplugInterface();
    ASSERT_TRUE(runUntil([&] { return !f->GETime->isEnabled(); }));
    EXPECT_EQ(f->GERegisterQueue->Text(), "");
    const size_t shown = dialogs->shown.size();
    sim->plugInterface();
    EXPECT_TRUE(runUntil([&] { return f->GETime->isEnabled(); }, 15000));
    awaitReconnection(shown);
}

TEST_F(Registros, ClockTextInThePcsTimeZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    struct Case {
        const char* tz;
        uint32_t clock;
        const char* text;
    };
    const Case cases[] = {
        {"<-03>3", 1675218600, "2023-01-31 23:30:00"}, // 1 February 02:30 UTC
        {"<-03>3", 0, "1969-12-31 21:00:00"},
        {"UTC0", 1675218600, "2023-02-01 02:30:00"},
    };
    sim->freezeClock(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qputenv("TZ", c.tz);
        tzset();
        sim->setClock(c.clock);
        EXPECT_TRUE(runUntil([&] { return f->GETime->Text() == c.text; })) << f->GETime->Text().toStdString();
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// ---------------------------------------------------------------------------------------
// Viewer

TEST_F(Registros, AxesAndScalesFollowTheSettings)
{
    struct Case {
        bool afr;
        int fuelUnit, oilUnit;
        double lambdaShown, lambdaMin, lambdaMax;
        double fuelShown, fuelMax;
        double oilMax;
    };
    const Case cases[] = {
        {true, 2, 1, 14.7, 9, 19, 3.5, 10, 150},
        {false, 1, 2, 1.0, 0.5, 1.5, 35, 150, 10},
        {false, 0, 0, 1.0, 0.5, 1.5, 35, 200, 200},
    };
    const bool afrBefore = main->Options->GetUsaAFR();
    pressure_sensor_config_t oilBefore{}, fuelBefore{};
    main->Config->GetOilPressureSensor(&oilBefore);
    main->Config->GetFuelPressureSensor(&fuelBefore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuelUnit);
        main->Options->SetUsaAFR(c.afr);
        pressure_sensor_config_t oil = oilBefore, fuel = fuelBefore;
        oil.unit = uint16_t(c.oilUnit);
        fuel.unit = uint16_t(c.fuelUnit);
        main->Config->SetOilPressureSensor(&oil);
        main->Config->SetFuelPressureSensor(&fuel);
        showTimes({0.5, 1.0}, [](int, vk::register_t& r) {
            r.channel[10] = 1.0;
            r.channel[19] = 35;
            r.channel[24] = 35;
        });
        // Coming back to the window sets the channels up again.
        f->FormActivate(nullptr);
        EXPECT_EQ(f->AfrShown, c.afr);
        EXPECT_DOUBLE_EQ(series(10)->LeerPunto(0).y, c.lambdaShown);
        EXPECT_DOUBLE_EQ(series(10)->EjeYOrigen, c.lambdaMin);
        EXPECT_DOUBLE_EQ(series(10)->EjeYFin, c.lambdaMax);
        EXPECT_DOUBLE_EQ(series(19)->LeerPunto(0).y, c.fuelShown);
        EXPECT_DOUBLE_EQ(series(19)->EjeYFin, c.fuelMax);
        EXPECT_DOUBLE_EQ(series(24)->LeerPunto(0).y, 35); // oil is never rescaled
        EXPECT_DOUBLE_EQ(series(24)->EjeYFin, c.oilMax);
    }
    main->Options->SetUsaAFR(afrBefore);
    main->Config->SetOilPressureSensor(&oilBefore);
    main->Config->SetFuelPressureSensor(&fuelBefore);
    f->FormActivate(nullptr);
}

TEST_F(Registros, OnlyPositiveTimesArePlottedAndTheRecordingIsFitted)
{
    struct Case {
        std::vector<double> times;
        int points;
        int zoom;
    };
    const Case cases[] = {
        {{-1, 0, 0.5, 9.5}, 2, 3},     // 10 s window
        {{0.5, 5, 10}, 3, 4},          // exactly 10 s: 20 s window
        {{0, -2}, 0, 4},               // nothing to plot: 20 s window
        {{1, 4999.9}, 2, 11},          // widest
        {{1, 6000}, 2, 11},            // widest also beyond it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times.back());
        showTimes(c.times);
        for (int ch = 0; ch < kDatalogChannels; ++ch)
            ASSERT_EQ(series(ch)->CantidadPuntos, c.points);
        EXPECT_EQ(f->ZoomIndex, c.zoom);
        EXPECT_DOUBLE_EQ(f->Plot->EjeXOrigen, 0);
        EXPECT_DOUBLE_EQ(f->Plot->EjeXFin, zoomWidths[c.zoom]);
    }
}

TEST_F(Registros, AxisScalesOfHiddenAndSharedChannels)
{
    f->SetupChannels();
    EXPECT_TRUE(series(6)->HabilitaRotulo);
    EXPECT_TRUE(series(7)->HabilitaRotulo);
    EXPECT_FALSE(series(33)->HabilitaRotulo);
    f->CB_CURVE[33]->SetChecked(true);
    EXPECT_TRUE(series(33)->Habilitada);
    EXPECT_FALSE(series(33)->HabilitaRotulo);
    EXPECT_FALSE(series(33)->HabilitaTitulo);
    f->CB_CURVE[6]->SetChecked(true);
    f->CB_CURVE[7]->SetChecked(true);
    EXPECT_TRUE(series(6)->HabilitaRotulo && series(7)->HabilitaRotulo);
    f->SetupChannels(); // back to the defaults
    EXPECT_FALSE(f->CB_CURVE[33]->Checked());
    EXPECT_FALSE(series(33)->Habilitada);
}

TEST_F(Registros, FailedLoadShowsTheOpenErrorAndKeepsTheList)
{
    showTimes(steps(0.1, 2, 0.1));
    dialogs->chooseFile(dir.filePath("missing.csv"));
    f->SB_LOG_LOAD->Click();
    ASSERT_EQ(ours().size(), 1u);
    EXPECT_EQ(ours()[0].text, main->OpenErrorText);
    EXPECT_EQ(f->CB_CAPTURAS->Count(), 1);
    EXPECT_EQ(series(0)->CantidadPuntos, 0);
    EXPECT_FALSE(f->SBLoadRegisters->isEnabled());
    EXPECT_TRUE(f->SB_LOG_LOAD->isEnabled());
}

TEST_F(Registros, LoadedFileIsListedAndShown)
{
    showTimes(steps(0.1, 8, 0.1));
    const QString file = dir.filePath("saved.csv");
    f->Logger.SetFileName(file);
    ASSERT_TRUE(f->Logger.Save());
    f->Logger.Clear();
    dialogs->chooseFile(file);
    f->SB_LOG_LOAD->Click();
    EXPECT_TRUE(ours().empty());
    EXPECT_EQ(f->Caption(), "Data Logger: saved.csv");
    ASSERT_EQ(f->CB_CAPTURAS->Count(), 1);
    EXPECT_EQ(series(0)->CantidadPuntos, f->Logger.GetRecordingLength(0) - 1); // the first at 0 s
    EXPECT_GT(series(0)->CantidadPuntos, 50);
    EXPECT_EQ(main->Options->PathEntrada(), dir.path());
}

TEST_F(Registros, ListChangeWhilePlottingStartsNoSecondPlot)
{
    // Two recordings; while the longer one is plotted, the list asks for the other.
    f->Logger.Clear();
    for (int i = 0; i < 3000; ++i) {
        vk::register_t r = emptyRegister();
        r.seconds = 0.01 * (i % 1500 + 1);
        r.channel[0] = i;
        f->Logger.samples.push_back(r);
    }
    f->Logger.marks = {{T0, 0, 500}, {T0 + 10, 500, 3000}};
    f->FillRecordingList();
    bool posted = false;
    platform::mainLoop().post([&] {
        posted = true;
        f->CB_CAPTURAS->SetItemIndex(0);
    });
    f->ShowRecording(1);
    EXPECT_TRUE(posted);
    EXPECT_EQ(series(0)->CantidadPuntos, 2500);
    EXPECT_DOUBLE_EQ(series(0)->LeerPunto(0).y, 500);
    EXPECT_FALSE(RecordingListBusy);
}

// ---------------------------------------------------------------------------------------
// Navigation and cursor

TEST_F(Registros, PanAndZoomSteps)
{
    struct Case {
        const char* button;
        double start;
        double end; // of the recording
        int presses;
        double newStart;
        int newZoom;
    };
    const Case cases[] = {
        {"<", 5, 100, 1, 3, 3},
        {">", 3, 100, 1, 4, 3},
        {">>", 4, 12, 1, 12, 3},
        {"<<", 3, 100, 1, 0, 3},
        {"> <", 0, 100, 11, 0, 11},
        {"< >", 0, 100, 11, 4.5, 0}, // each step centred on the window's middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        showTimes(steps(0.5, c.end, 0.5));
        f->ZoomIndex = 3;
        f->ViewStart = c.start;
        f->Plot->SetEjes(1, c.start + 10);
        f->Plot->SetEjes(0, c.start);
        ui::Button* b = QString(c.button) == "<"     ? f->B_LEFT
                        : QString(c.button) == ">"   ? f->B_RIGHT
                        : QString(c.button) == ">>"  ? f->B_RIGHTX10
                        : QString(c.button) == "<<"  ? f->B_LEFTX10
                        : QString(c.button) == "> <" ? f->B_ZOUT
                                                     : f->B_ZIN;
        for (int i = 0; i < c.presses; ++i)
            b->Click();
        EXPECT_EQ(f->ZoomIndex, c.newZoom);
        EXPECT_DOUBLE_EQ(f->ViewStart, c.newStart);
        EXPECT_DOUBLE_EQ(f->Plot->EjeXOrigen, c.newStart);
        EXPECT_DOUBLE_EQ(f->Plot->EjeXFin, c.newStart + zoomWidths[c.newZoom]);
    }
}

TEST_F(Registros, CursorZoomKeepsItInViewAndRecentresAtTheEdges)
{
    showTimes(steps(0.1, 100, 0.1));
    // Zooming in with the cursor at 42.3 s.
    f->CursorIndex = 422;
    f->UpdateCursor();
    ASSERT_NEAR(f->CursorTime, 42.3, 1e-9);
    f->ZoomIndex = 4;
    f->B_ZIN->Click();
    EXPECT_DOUBLE_EQ(f->Plot->EjeXOrigen, 37);
    EXPECT_DOUBLE_EQ(f->Plot->EjeXFin, 47);

    // Within the outer 2 % of [37, 47]: re-centred on the cursor.
    f->CursorIndex = 468; // 46.9 s
    f->UpdateCursor();
    EXPECT_DOUBLE_EQ(f->Plot->EjeXOrigen, 41);
    f->CursorIndex = 440; // 44.1 s, well inside
    f->UpdateCursor();
    EXPECT_DOUBLE_EQ(f->Plot->EjeXOrigen, 41);

    // The last sample (at the recording's end, in the outer 2 %) leaves the window
    // where it is.
    showTimes(steps(0.5, 20, 0.5));
    f->ZoomIndex = 3;
    f->ViewStart = 10;
    f->Plot->SetEjes(1, 20);
    f->Plot->SetEjes(0, 10);
    f->CursorIndex = series(0)->CantidadPuntos - 1;
    f->UpdateCursor();
    EXPECT_DOUBLE_EQ(f->CursorTime, f->RecordingEnd);
    EXPECT_DOUBLE_EQ(f->Plot->EjeXOrigen, 10);
    EXPECT_DOUBLE_EQ(f->Plot->EjeXFin, 20);
}

TEST_F(Registros, CursorCaptionsReadEveryChannel)
{
    struct Case {
        int channel;
        double value;
        QString caption;
    };
    SetDefaultFormatSettings({'.', ','});
    const Case cases[] = {
        {38, 2050, "Errores/Protecciones CKP, Sobre Voltaje"},
        {38, 1, "Errores/Protecciones "},
        {38, 0x7FE, "Errores/Protecciones CKP, Alim.Inyectores/Bobinas, Alim.Bomba de Nafta, Control Bobinas, "
                    "Presión de Aceite, Presión de Turbo, Temperatura de Motor, Mezcla Pobre, Corte Inyección, "
                    "Temperatura de Escape"},
        {42, 30, "PowerL. 70"},
        {0, 3456, "RPM    3456"},
        {1, 0.25, "MAP    0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        showTimes({1, 2, 3}, [&](int, vk::register_t& r) { r.channel[c.channel] = c.value; });
        f->CursorIndex = 1;
        f->UpdateCursor();
        EXPECT_EQ(f->CB_CURVE[c.channel]->Caption(), c.caption);
        EXPECT_TRUE(series(c.channel)->MuestraMarcaMaximo);
        EXPECT_EQ(series(c.channel)->PuntoMarcaMaximo, 1);
        EXPECT_TRUE(f->SE_TiempoEnMarca->isEnabled());
        EXPECT_DOUBLE_EQ(f->SE_TiempoEnMarca->Value(), 2);
    }
    // A new recording removes the cursor's display but keeps its index.
    showTimes({1, 2, 3});
    EXPECT_EQ(f->CB_CURVE[0]->Caption(), "RPM    ");
    EXPECT_FALSE(series(0)->MuestraMarcaMaximo);
    EXPECT_EQ(f->CursorIndex, 1);
}

TEST_F(Registros, CursorFromClicksArrowsAndTypedTimes)
{
    showTimes(steps(0.1, 5, 0.1));
    f->resize(1060, 600);
    // A pixel inside the plot at time t, found through the plot's own mapping.
    auto pixelAt = [&](double t) {
        for (int x = 0; x < f->Plot->Width(); ++x) {
            TPunto p;
            if (f->Plot->ObtenerPuntoClick(x, f->Plot->Height() / 2, &p) && p.x >= t)
                return x;
        }
        return -1;
    };
    const int x = pixelAt(2.0);
    ASSERT_GE(x, 0);
    f->PlotMouseMove(nullptr, 0, x, f->Plot->Height() / 2);
    ASSERT_TRUE(f->MouseInPlot);
    f->PlotClick(nullptr);
    EXPECT_GT(f->CursorTime, 2.0 - 1e-9);
    EXPECT_LT(f->CursorTime, 2.2);

    // Right of the last sample: the menu does not open and a click clears the cursor.
    const int right = pixelAt(7.0);
    ASSERT_GE(right, 0);
    f->PlotMouseMove(nullptr, 0, right, f->Plot->Height() / 2);
    EXPECT_EQ(f->MouseSample, -1);
    const TPunto menuBefore = f->MenuPoint;
    f->PlotMouseDown(nullptr, TMouseButton::Right, 0, right, f->Plot->Height() / 2);
    EXPECT_FALSE(f->M_Plot->menu()->isVisible());
    EXPECT_DOUBLE_EQ(f->MenuPoint.x, menuBefore.x);
    f->PlotClick(nullptr);
    EXPECT_DOUBLE_EQ(f->CursorTime, -1);
    EXPECT_FALSE(f->SE_TiempoEnMarca->isEnabled());

    // Typed time and Enter; arrows; past either end clears.
    struct Key {
        double typed; // < -999: do not type
        int key;
        double cursor; // -1: cleared
    };
    const Key keys[] = {
        {12.34, 13, 5.0},  // the recording ends before: last sample
        {1.234, 13, 1.3},  // first sample after 1.234
        {-1000, 39, 1.4},
        {-1000, 37, 1.3},
        {0.0, 10, 0.1},
        {-1000, 37, -1},   // before the first sample
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.cursor);
        if (k.typed > -999)
            f->SE_TiempoEnMarca->SetValue(k.typed);
        int key = k.key;
        f->SE_TiempoEnMarcaEditKeyDown(f->SE_TiempoEnMarca, key, 0);
        if (k.key == 37 || k.key == 39) {
            EXPECT_EQ(key, 0);
        }
        if (k.cursor < 0)
            EXPECT_DOUBLE_EQ(f->CursorTime, -1);
        else
            EXPECT_NEAR(f->CursorTime, k.cursor, 1e-9);
    }
    // The Right arrow on the last sample clears it too.
    f->CursorIndex = series(0)->CantidadPuntos - 1;
    f->UpdateCursor();
    int key = 39;
    f->SE_TiempoEnMarcaEditKeyDown(f->SE_TiempoEnMarca, key, 0);
    EXPECT_DOUBLE_EQ(f->CursorTime, -1);
}

TEST_F(Registros, CursorBeyondTheSpinEditsRange)
{
    showTimes(steps(990, 1010, 0.5));
    f->CursorIndex = 30; // 1005 s
    f->UpdateCursor();
    EXPECT_DOUBLE_EQ(f->CursorTime, 1005);
    EXPECT_DOUBLE_EQ(f->SE_TiempoEnMarca->Value(), 1000);
    int key = 13;
    f->SE_TiempoEnMarcaEditKeyDown(f->SE_TiempoEnMarca, key, 0);
    EXPECT_DOUBLE_EQ(f->CursorTime, 1000.5);
    // The arrow buttons step the cursor, not the time.
    f->SE_TiempoEnMarca->stepBy(-1);
    EXPECT_DOUBLE_EQ(f->CursorTime, 1000);
}

TEST_F(Registros, PlotMenuSplitsAndTrimsTheSelectedRecording)
{
    showTimes(steps(0.1, 10, 0.1));
    f->MenuPoint = {5.0, 0};
    f->Dividir1->Click();
    EXPECT_EQ(f->CB_CAPTURAS->Count(), 2);
    EXPECT_EQ(f->CB_CAPTURAS->ItemIndex(), 0);
    const int first = series(0)->CantidadPuntos;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);
    // A refused edit changes nothing.
    f->MenuPoint = {500.0, 0};
    f->EliminarInformacinaDerecha1->Click();
    EXPECT_EQ(f->CB_CAPTURAS->Count(), 2);
    EXPECT_EQ(series(0)->CantidadPuntos, first);
    f->MenuPoint = {2.0, 0};
    f->EliminarInformacinaIzquierda1->Click();
    EXPECT_EQ(f->CB_CAPTURAS->ItemIndex(), 0);
    EXPECT_LT(series(0)->CantidadPuntos, first);
}

TEST_F(Registros, OpensFromItsMenuItemsWithItsOwnContainer)
{
    showTimes(steps(0.1, 20, 0.1));
    f->CursorIndex = 55;
    f->UpdateCursor();
    f->CB_CURVE[6]->SetChecked(true);
    run(200);
    screenshot(*f, "registros");
    f->SetupChannels();

    clickMenu(main->DataLogger21);
    auto* second = dynamic_cast<TFRegistros*>(formInstance("FRegistros2"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, f);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->Timer1.Enabled());
    EXPECT_EQ(second->Logger.GetRecordingCount(), 0);
    EXPECT_TRUE(runUntil([&] { return second->GERegisterCap->Text() == "4096"; }));
    second->Close();
    EXPECT_FALSE(second->Timer1.Enabled());
}
