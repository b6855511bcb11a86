// The datalog viewer: the download in blocks, the interface group, the plot of a
// recording, navigation and the cursor. What it shows and stores runs in the light world;
// what reaches the devices, against the simulated ones.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <optional>
#include <fstream>
#include <sstream>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "../../common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "tests/common/FileBytes.h"
#include "tests/common/FileFaults.h"
#include "components/GEdit.h"
#include "components/GPlotXY.h"
#include "datalog/forms/Uregistros.h"
#include "forms/common/Opcionesavanzadas.h"
#include "protocol/Protocol.h"
#include "ui/FloatFormat.h"
#include "ui/Skin.h"

namespace {

constexpr int32_t T0 = 1700000000;

sim::DatalogRecord record(int16_t packetType)
{
    sim::DatalogRecord r{};
    r[2] = uint8_t(packetType);
    r[3] = uint8_t(uint16_t(packetType) >> 8);
    return r;
}

// `count` samples, `perSecond` to a second mark on each whole second from T0, channel 0
// = 1000 + index.
void fillSeconds(LoggerT& log, int count, int perSecond)
{
    for (int k = 0; k < count; ++k) {
        vk::register_t r = emptyRegister();
        r.type = k % perSecond == 0 ? 1 : -1;
        r.timeStamp = k % perSecond == 0 ? T0 + k / perSecond : 0;
        r.channel[0] = 1000 + k;
        log.samples.push_back(r);
    }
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

// Records every text drawn, with where it was drawn.
class TextCanvas : public TCanvas {
public:
    struct Text {
        QString text;
        int x, y;
    };
    void TextOut(int x, int y, const QString& t) override
    {
        texts.push_back({t, x, y});
        TCanvas::TextOut(x, y, t);
    }
    std::vector<Text> texts;
};

// The scripted dialogs of the world with one thing done when the first error box shows.
class ErrorHookDialogs : public ui::ScriptedDialogs {
public:
    explicit ErrorHookDialogs(ui::ScriptedDialogs* world) : world_(world) {}
    ~ErrorHookDialogs() override { ui::setDialogs(world_); }
    int Message(const QString& text, const QString& caption, ui::MsgDlgType type, ui::MsgDlgButtons buttons) override
    {
        if (type == ui::mtError && onError) {
            auto hook = std::move(onError);
            onError = nullptr;
            hook();
        }
        return ScriptedDialogs::Message(text, caption, type, buttons);
    }
    std::function<void()> onError;

private:
    ui::ScriptedDialogs* world_;
};

// The process's address space limited to what it uses now and `headroom` more.
class AddressSpaceHeadroom {
public:
    explicit AddressSpaceHeadroom(rlim_t headroom)
    {
        ::getrlimit(RLIMIT_AS, &before_);
        long long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%lld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        rlimit limited = before_;
        limited.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom;
        active_ = pages > 0 && ::setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceHeadroom()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &before_);
    }
    bool active() const { return active_; }

private:
    rlimit before_{};
    bool active_ = false;
};

} // namespace

template <class World>
class RegistrosWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;

    void SetUp() override
    {
        World::SetUp();
        if (this->HasFatalFailure())
            return;
        this->dialogs->files.clear();
        ASSERT_TRUE(dir.isValid());
        if constexpr (light) {
            f = this->template open<TFRegistros>(QStringLiteral("FRegistros"));
        } else {
            f = this->template open<TFRegistros>("FRegistros");
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(this->runUntil([&] { return f->SBDownload->isEnabled(); }));
            // An empty ring, as the link sees it: its status lags behind the interface.
            this->sim->setDatalogCapacity(4096);
            ASSERT_TRUE(this->runUntil([&] { return pendingAtLink() == 0; }));
        }
    }
    void TearDown() override
    {
        if (f) {
            f->Close();
            f->Timer1.SetEnabled(false);
        }
        if constexpr (!light) {
            this->sim->setInterfaceVersion(0x300);
            this->sim->setDatalogCapacity(4096);
            this->sim->freezeClock(false);
        }
        World::TearDown();
    }

    TQxComm* comm() const { return this->main->Comm; }

    // What the form showed: the main window's after-connection warning may come at any
    // time after a test broke the link.
    std::vector<ui::ScriptedDialogs::Shown> ours() const
    {
        std::vector<ui::ScriptedDialogs::Shown> out;
        for (const auto& d : this->dialogs->shown)
            if (!d.text.contains("motor en marcha"))
                out.push_back(d);
        return out;
    }

    // After a test broke the link: the units back on line and the main window's
    // after-connection warning passed, so it does not land in a later test.
    void awaitReconnection(size_t shownBefore)
    {
        auto warned = [&] {
            for (size_t i = shownBefore; i < this->dialogs->shown.size(); ++i)
                if (this->dialogs->shown[i].text.contains("motor en marcha"))
                    return true;
            return false;
        };
        EXPECT_TRUE(this->runUntil(warned, 30000));
        EXPECT_TRUE(this->runUntil(
            [&] {
                return this->main->Sessions()->StationLinkState(0) == 2 &&
                       this->main->Sessions()->StationLinkState(2) == 2 && !this->main->Handshaking;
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
        this->sim->setInterfaceVersion(version);
        return this->runUntil([&] { return comm()->GetQxConnectVersion() == int(version); }, 5000);
    }

    // The record counts of the datalog reads the link asked for.
    std::vector<int> readRequests() const
    {
        std::vector<int> out;
        for (const sim::TransferRecord& t : this->sim->transferLog())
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

    // A pixel column of the plot at time t or just after it, through the plot's own
    // mapping after a paint; -1 when there is none.
    int pixelAt(double t) const
    {
        for (int x = 0; x < f->Plot->Width(); ++x) {
            TPunto p;
            if (f->Plot->ObtenerPuntoClick(x, f->Plot->Height() / 2, &p) && p.x >= t)
                return x;
        }
        return -1;
    }

    // The texts the plot draws, on a canvas of its size.
    std::vector<TextCanvas::Text> plotTexts() const
    {
        TextCanvas canvas;
        canvas.SetSize(f->Plot->Width(), f->Plot->Height());
        f->Plot->Imprimir(&canvas, Rect(0, 0, f->Plot->Width(), f->Plot->Height()), false, 1.0, 1.0);
        return canvas.texts;
    }

    // The labels of the time axis as drawn, left to right: the lowest row of texts above
    // the axis title.
    std::vector<QString> timeLabels() const
    {
        const std::vector<TextCanvas::Text> texts = plotTexts();
        int titleY = INT32_MAX, row = -1;
        for (const TextCanvas::Text& t : texts)
            if (t.text == "Tiempo [s]")
                titleY = t.y;
        for (const TextCanvas::Text& t : texts)
            if (t.y < titleY && t.y > row)
                row = t.y;
        std::vector<TextCanvas::Text> labels;
        for (const TextCanvas::Text& t : texts)
            if (t.y == row)
                labels.push_back(t);
        std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        std::vector<QString> out;
        for (const TextCanvas::Text& t : labels)
            out.push_back(t.text);
        return out;
    }

    // What the viewer shows, to compare before and after something that must keep it.
    struct View {
        QString caption;
        int recordings, points, cursorIndex;
        double cursorTime, boxValue;
        bool boxEnabled;
        bool operator==(const View&) const = default;
    };
    View view() const
    {
        return {f->Caption(), f->CB_CAPTURAS->Count(), series(0)->CantidadPuntos, f->CursorIndex, f->CursorTime,
                f->SE_TiempoEnMarca->Value(), f->SE_TiempoEnMarca->isEnabled()};
    }

    QTemporaryDir dir;
    TFRegistros* f = nullptr;
};

using Registros = RegistrosWorld<FormFixture>;
using RegistrosLogic = RegistrosWorld<LightFixture>;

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
    EXPECT_EQ(ours()[0].text.toStdString(),
              ("Descarga incompleta: se recibieron 64 de 96 registros.\nEl archivo " + file +
               " guarda ahora solo lo recibido; los registros que faltan siguen en el VELKO-CONNECT y pueden "
               "descargarse de nuevo.")
                  .toStdString());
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

// With nothing to fetch no datalog is made: the user is told before any file is asked
// for, and a file chosen to be replaced keeps every byte.
TEST_F(Registros, NothingToDownloadWritesNothing)
{
    const QString nothing = "No hay registros en el VELKO-CONNECT para descargar.";
    struct Case {
        const char* name;
        uint32_t version;
        int samples;       // recorded into the ring
        bool refuseFirst;  // the first block's read fails
        bool asksForFile;
        QString message;
    };
    const Case cases[] = {
        {"ring empty", 0x300, 0, false, false, nothing},
        {"interface below 1.94", 0x193, 40, false, false, nothing},
        {"first block refused", 0x300, 40, true, true, ""},
    };
    const QString file = dir.filePath("good.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(interfaceAt(c.version));
        sim->setDatalogCapacity(4096);
        appendSamples(*sim, c.samples);
        const int records = 2 * c.samples;
        if (c.version >= 0x194) {
            ASSERT_TRUE(runUntil([&] { return pendingAtLink() == records; }));
        }
        std::string before(34 * 1024, 'x');
        for (size_t i = 0; i < before.size(); i += 97)
            before[i] = '\n';
        writeAll(file, before);
        dialogs->files.clear();
        dialogs->shown.clear();
        dialogs->chooseFile(file);
        dialogs->answer(6); // replace it, should it be asked
        const size_t requests = dialogs->fileRequests.size();
        if (c.refuseFirst)
            sim->injectFault(COMM_READ_REGISTERS, {sim::FaultKind::FailData, 1, 1, 0});
        f->SBDownload->Click();
        EXPECT_EQ(readAll(file), before) << "the file changed";
        EXPECT_EQ(dialogs->fileRequests.size() - requests, c.asksForFile ? 1u : 0u);
        const auto boxes = ours();
        ASSERT_FALSE(boxes.empty());
        if (c.refuseFirst) {
            EXPECT_EQ(boxes.back().text, QString("Descarga incompleta: se recibieron 0 de %1 registros.").arg(records));
            EXPECT_EQ(f->Caption(), "Data Logger");
            awaitReconnection(0);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].buttons, ui::mbOK);
        }
        EXPECT_TRUE(f->SBDownload->isEnabled());
    }
}

// A save that fails keeps the download, which the interface no longer holds: the user
// is told which file and why, and asked for another file until the records are saved or
// given up; the caption names a file only when it holds what is shown.
TEST_F(Registros, FailedSaveKeepsTheDownloadUntilSavedOrGivenUp)
{
    enum class Fault { FullDisk, ReadOnlyFolder };
    struct Case {
        const char* name;
        Fault fault;
        // 1 choose the good file, 2 one in a folder that does not exist, 0 cancel the
        // dialog, 6 / 7 answer the question
        std::vector<int> retry;
        bool saved;
    };
    const Case cases[] = {
        {"full disk, saved elsewhere", Fault::FullDisk, {1}, true},
        {"full disk, the second file fails too, then saved elsewhere", Fault::FullDisk, {2, 1}, true},
        {"read-only folder, cancelled, then saved elsewhere", Fault::ReadOnlyFolder, {0, 7, 1}, true},
        {"full disk, given up", Fault::FullDisk, {0, 7, 0, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setDatalogCapacity(4096);
        appendSamples(*sim, 300);
        const int records = 600;
        ASSERT_TRUE(runUntil([&] { return pendingAtLink() == records; }));

        const QString folder = dir.filePath(QString("folder-%1").arg(int(&c - cases)));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString bad = folder + "/run.csv";
        const QString good = dir.filePath(QString("elsewhere-%1.csv").arg(int(&c - cases)));
        const QString missing = dir.filePath(QString("missing-%1/run.csv").arg(int(&c - cases)));
        ErrorHookDialogs scripted(dialogs);
        scripted.chooseFile(bad);
        scripted.answer(1); // the error box
        for (int step : c.retry) {
            if (step == 1) {
                scripted.chooseFile(good);
            } else if (step == 2) {
                scripted.chooseFile(missing);
                scripted.answer(1); // its error box
            } else if (step == 0) {
                scripted.cancelFile();
            } else {
                scripted.answer(step);
            }
        }
        std::optional<FileSizeLimit> limit;
        std::optional<ThreadWithoutOverride> asAnyone;
        if (c.fault == Fault::FullDisk) {
            limit.emplace(16 * 1024);
        } else {
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            asAnyone.emplace();
        }
        // The fault lasts until the user has been told.
        scripted.onError = [&] {
            limit.reset();
            asAnyone.reset();
        };
        f->SBDownload->Click();
        limit.reset();
        asAnyone.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        EXPECT_TRUE(runUntil([&] { return pendingAtLink() == 0; })) << "the interface still holds the records";
        std::vector<ui::ScriptedDialogs::Shown> boxes;
        for (const auto& d : scripted.shown)
            if (!d.text.contains("motor en marcha"))
                boxes.push_back(d);
        ASSERT_GE(boxes.size(), 1u);
        const int err = c.fault == Fault::FullDisk ? EFBIG : EACCES;
        EXPECT_EQ(boxes[0].text, main->SaveErrorText + "\n" + bad + ": " + QString::fromLocal8Bit(std::strerror(err)));
        EXPECT_EQ(boxes[0].type, ui::mtError);
        std::vector<std::string> errors;
        for (const auto& b : boxes)
            if (b.type == ui::mtError)
                errors.push_back(b.text.toStdString());
        std::vector<std::string> expectedErrors = {boxes[0].text.toStdString()};
        if (std::count(c.retry.begin(), c.retry.end(), 2))
            expectedErrors.push_back((main->SaveErrorText + "\n" + missing + ": " +
                                      QString::fromLocal8Bit(std::strerror(ENOENT)))
                                         .toStdString());
        EXPECT_EQ(errors, expectedErrors);
        int questions = 0;
        for (const auto& b : boxes)
            questions += b.text.contains("ya no están en el VELKO-CONNECT");
        EXPECT_EQ(questions, int(std::count(c.retry.begin(), c.retry.end(), 0)));
        EXPECT_EQ(scripted.unscripted, 0);
        EXPECT_FALSE(QFile::exists(bad));

        // The records stay in the viewer either way.
        ASSERT_EQ(f->Logger.samples.size(), size_t(records / 2));
        EXPECT_EQ(f->CB_CAPTURAS->Count(), 1);
        EXPECT_GT(series(0)->CantidadPuntos, 250);
        if (!c.saved) {
            EXPECT_FALSE(QFile::exists(good));
            EXPECT_EQ(f->Caption(), "Data Logger");
            continue;
        }
        EXPECT_EQ(f->Caption(), "Data Logger: " + QFileInfo(good).fileName());
        LoggerT back;
        ASSERT_TRUE(back.LoadFromFile(good));
        ASSERT_EQ(back.samples.size(), f->Logger.samples.size());
        for (size_t i = 0; i < back.samples.size(); ++i) {
            ASSERT_EQ(back.samples[i].type, f->Logger.samples[i].type) << i;
            ASSERT_EQ(back.samples[i].timeStamp, f->Logger.samples[i].timeStamp) << i;
            ASSERT_EQ(back.samples[i].channel[0], std::round(f->Logger.samples[i].channel[0])) << i;
        }
    }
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

TEST_F(RegistrosLogic, OnlyPositiveTimesArePlottedAndTheRecordingIsFitted)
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

TEST_F(RegistrosLogic, AxisScalesOfHiddenAndSharedChannels)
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

// A file that gives no recording leaves the viewer as it was, and the user is told why.
TEST_F(Registros, FileWithoutARecordingKeepsTheViewerAndSaysSo)
{
    // A datalog of two recordings, saved by the container.
    LoggerT source;
    fillSeconds(source, 240, 20);
    const QString datalog = dir.filePath("source.csv");
    source.SetFileName(datalog);
    ASSERT_TRUE(source.Save());
    const std::string text = readAll(datalog);

    std::string binary;
    for (int i = 0; i < 64 * 1024; ++i)
        binary.push_back(char((i * 7919 + i / 13) & 0xFF));
    std::string settings = ";\r\n;\tcliente.vkran\r\n;\r\n{\tSTANDARTCONF\r\n";
    for (int i = 0; i < 80; ++i)
        settings += "\t" + std::to_string(i * 37) + "\t; VCNF_ITEM_" + (i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    settings += "\r\n}\r\n";
    size_t cut = 0;
    for (int lines = 0; lines < 14; ++lines) // the header and 13 samples
        cut = text.find('\n', cut) + 1;
    const std::string longLine((2u << 20) + 1, '7');

    enum Kind { Bytes, Missing, Fifo };
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind = Bytes;
        const char* reason = nullptr; // of a file that does not open
    };
    const Case cases[] = {
        {"binary file", binary},
        {"settings file", settings},
        {"a line of 2 MB without a line end", longLine},
        {"datalog cut after 13 samples", text.substr(0, cut)},
        {"no such file", "", Missing, "No such file or directory"},
        {"a FIFO", "", Fifo, "no es un archivo común"},
    };
    showTimes(steps(0.1, 8, 0.1));
    f->SetCaption("Data Logger: kept.csv");
    f->CursorIndex = 30;
    f->UpdateCursor();
    const View before = view();
    ASSERT_EQ(before.recordings, 1);
    ASSERT_NEAR(before.cursorTime, 3.1, 1e-9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_') + ".csv");
        if (c.kind == Bytes) {
            writeAll(file, c.bytes);
        } else if (c.kind == Fifo) {
            ASSERT_EQ(::mkfifo(file.toLocal8Bit().constData(), 0600), 0);
        }
        dialogs->shown.clear();
        dialogs->chooseFile(file);
        f->SB_LOG_LOAD->Click();
        EXPECT_TRUE(view() == before) << view().caption.toStdString() << " " << view().points;
        EXPECT_EQ(f->Logger.samples.size(), 80u);
        ASSERT_EQ(ours().size(), 1u);
        EXPECT_EQ(ours()[0].type, ui::mtError);
        EXPECT_EQ(ours()[0].text.toStdString(),
                  (c.reason ? "Can not open selected file!!\n" + file + ": " + c.reason
                            : "El archivo " + file + " no contiene ningún registro del Data Logger.")
                      .toStdString());
        EXPECT_TRUE(f->SB_LOG_LOAD->isEnabled());
    }
    // The whole datalog does load.
    dialogs->shown.clear();
    dialogs->chooseFile(datalog);
    f->SB_LOG_LOAD->Click();
    EXPECT_TRUE(ours().empty());
    EXPECT_EQ(f->CB_CAPTURAS->Count(), source.GetRecordingCount());
    EXPECT_EQ(f->Caption(), "Data Logger: source.csv");
}

// A datalog cut in the middle of a line shows what came before the cut and says that the
// file ends early, up to which time it was read; its last, partial line is not taken.
TEST_F(RegistrosLogic, ADatalogCutInsideALineShowsWhatCameBeforeAndSaysSo)
{
    // 45 s at ten samples a second.
    LoggerT source;
    fillSeconds(source, 450, 10);
    const QString whole = dir.filePath("entero.csv");
    source.SetFileName(whole);
    ASSERT_TRUE(source.Save());
    const std::string text = readAll(whole);
    // Into the middle of the line of sample 220, the header and 220 samples before it.
    size_t cut = 0;
    for (int lines = 0; lines < 221; ++lines)
        cut = text.find('\n', cut) + 1;
    cut += 20;
    const QString file = dir.filePath("cortado.csv");
    writeAll(file, text.substr(0, cut));

    SetDefaultFormatSettings({',', '.'});
    dialogs->shown.clear();
    dialogs->chooseFile(file);
    f->SB_LOG_LOAD->Click();
    EXPECT_EQ(f->Logger.samples.size(), 220u) << "the partial line was taken";
    ASSERT_EQ(f->CB_CAPTURAS->Count(), 1);
    EXPECT_EQ(f->Caption(), "Data Logger: cortado.csv");
    const int points = series(0)->CantidadPuntos;
    ASSERT_GT(points, 200);
    EXPECT_DOUBLE_EQ(series(0)->LeerPunto(points - 1).y, 1000 + 218) << "the last whole sample of the recording";
    EXPECT_NEAR(series(0)->LeerPunto(points - 1).x, 21.8, 1e-9);
    ASSERT_EQ(ours().size(), 1u);
    EXPECT_EQ(ours()[0].type, ui::mtWarning);
    EXPECT_EQ(ours()[0].text.toStdString(),
              ("El archivo " + file +
               " termina antes de completar su última línea: se muestra lo leído, hasta 21,8 s de la última captura.")
                  .toStdString());
    SetDefaultFormatSettings({'.', ','});

    // The whole file says nothing.
    dialogs->shown.clear();
    dialogs->chooseFile(whole);
    f->SB_LOG_LOAD->Click();
    EXPECT_TRUE(ours().empty());
}

// A file whose samples would not fit in the memory the process may still take is refused
// before it is read, and the viewer keeps what it shows.
TEST_F(Registros, FileTooLargeForTheMemoryIsRefused)
{
    // 900,000 of the shortest sample lines: 43 MB of file, some 480 MB of samples.
    const QString file = dir.filePath("huge.csv");
    {
        std::string block = "header\r\n";
        const std::string line = ";;;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\n";
        std::ofstream out(file.toStdString(), std::ios::binary);
        out << block;
        std::string many;
        for (int i = 0; i < 10000; ++i)
            many += line;
        for (int i = 0; i < 90; ++i)
            out << many;
    }
    showTimes(steps(0.1, 8, 0.1));
    f->SetCaption("Data Logger: kept.csv");
    const View before = view();
    dialogs->chooseFile(file);
    {
        AddressSpaceHeadroom limit(256u << 20);
        ASSERT_TRUE(limit.active());
        f->SB_LOG_LOAD->Click();
    }
    EXPECT_TRUE(view() == before);
    ASSERT_EQ(ours().size(), 1u);
    const QString needs = QString("El archivo %1 necesita %2 MB de memoria").arg(file).arg((900000 * sizeof(vk::register_t)) >> 20);
    EXPECT_TRUE(ours()[0].text.startsWith(needs)) << ours()[0].text.toStdString();
    EXPECT_TRUE(ours()[0].text.endsWith("MB: no se leyó.")) << ours()[0].text.toStdString();
}

TEST_F(RegistrosLogic, ListChangeWhilePlottingStartsNoSecondPlot)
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
    // The main loop served at every chance, however fast the plotting goes.
    const int interval = std::exchange(f->Logger.pumpIntervalMs, 0);
    bool posted = false;
    platform::mainLoop().post([&] {
        posted = true;
        f->CB_CAPTURAS->SetItemIndex(0);
    });
    f->ShowRecording(1);
    EXPECT_TRUE(posted);
    EXPECT_EQ(series(0)->CantidadPuntos, 2500);
    // Every point its own sample, on either side of the pumps.
    for (int k : {0, 1023, 1024, 1500, 2499})
        EXPECT_DOUBLE_EQ(series(0)->LeerPunto(k).y, 500 + k) << "point " << k;
    EXPECT_FALSE(RecordingListBusy);
    f->Logger.pumpIntervalMs = interval;
}

// ---------------------------------------------------------------------------------------
// Navigation and cursor

TEST_F(RegistrosLogic, PanAndZoomSteps)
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
        {"<", 5, 100, 1, 4, 3},
        {">", 3, 100, 1, 4, 3},
        {">>", 4, 12, 1, 12, 3},
        {">", 12, 12, 1, 12, 3},   // at the end already: stays
        {">", 11.5, 12, 1, 12, 3}, // half a step short: stops at the end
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

TEST_F(RegistrosLogic, PanStepsForthAndBackAreEqualAndOpposite)
{
    // Starts that are multiples of a tenth of the window but not exact in binary.
    struct Case {
        int zoom;
        double start;
    };
    const Case cases[] = {{0, 19.3}, {0, 0.7}, {3, 19}, {7, 380}};
    showTimes(steps(0.5, 2000, 0.5));
    ASSERT_TRUE(activate(f));
    for (const Case& c : cases) {
        const double w = zoomWidths[c.zoom];
        SCOPED_TRACE(w);
        auto expectWindow = [&](double start, const char* after) {
            EXPECT_NEAR(f->ViewStart, start, 1e-9) << after;
            EXPECT_NEAR(f->Plot->EjeXOrigen, start, 1e-9) << after;
            EXPECT_NEAR(f->Plot->EjeXFin, start + w, 1e-9) << after;
        };
        for (bool rightFirst : {true, false}) {
            f->ZoomIndex = c.zoom;
            f->ViewStart = c.start;
            f->Plot->SetEjes(1, c.start + w);
            f->Plot->SetEjes(0, c.start);
            QTest::mouseClick(rightFirst ? f->B_RIGHT : f->B_LEFT, Qt::LeftButton);
            expectWindow(c.start + (rightFirst ? w : -w) / 10, rightFirst ? ">" : "<");
            QTest::mouseClick(rightFirst ? f->B_LEFT : f->B_RIGHT, Qt::LeftButton);
            expectWindow(c.start, rightFirst ? "> <" : "< >");
        }
    }
}

TEST_F(RegistrosLogic, CursorZoomKeepsItInViewAndRecentresAtTheEdges)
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

TEST_F(RegistrosLogic, CursorCaptionsReadEveryChannel)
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

// A trace drawn grey would give its box a grey caption that reads as disabled: the
// caption stays black and the colour shows as a swatch beside it; coloured traces keep
// their caption in their colour.
TEST_F(RegistrosLogic, GreyTracesShowTheirColourAsASwatchBesideABlackCaption)
{
    struct Case {
        int channel;
        const char* caption;
        QColor trace;
        bool swatch;
    };
    const Case cases[] = {
        {10, "Sonda 1 ", QColor(128, 128, 128), true},
        {11, "Sonda 2 ", QColor(160, 160, 164), true},
        {19, "Combus. ", QColor(128, 128, 128), true},
        {1, "MAP    ", QColor(255, 0, 0), false},
        {5, "TPS    ", QColor(128, 0, 128), false},
    };
    showTimes({1, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ui::CheckBox* box = f->CB_CURVE[c.channel];
        EXPECT_EQ(box->Caption(), c.caption);
        EXPECT_TRUE(box->isEnabled());
        const QColor text = box->palette().color(QPalette::WindowText);
        if (c.swatch) {
            const ui::SkinData& skin = ui::skinData();
            EXPECT_EQ(text, ui::toQColor(skin.Resolve(skin.SkinColors.cBtnText))) << "the caption in the text colour";
            ASSERT_FALSE(box->icon().isNull()) << "no swatch";
            const QImage swatch = box->icon().pixmap(box->iconSize()).toImage();
            EXPECT_EQ(QColor(swatch.pixel(swatch.width() / 2, swatch.height() / 2)), c.trace);
        } else {
            EXPECT_EQ(text, c.trace);
            EXPECT_TRUE(box->icon().isNull());
        }
    }
    screenshot(*f, "registros_trace_captions");
}

TEST_F(RegistrosLogic, CursorFromClicksArrowsAndTypedTimes)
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

// A click places the cursor where it is; a right click moves the cursor there and the
// menu's edit acts at that point, whatever was clicked or dragged over before.
TEST_F(Registros, ClicksPlaceTheCursorAndTheMenuActsWhereRightClicked)
{
    struct Case {
        const char* item;
        int recordings;
        int firstKept;  // index of the first sample left in recording 0
        int lastKept;   // and of its last
    };
    // 50 samples, 0.1 s apart from 0.1 s; the clicks between samples, A at 3.45 s, C at
    // 2.55 s and B at 1.55 s, so each lands on the sample after it (3.5, 2.6, 1.6 s).
    const Case cases[] = {
        {"Eliminar Información a &Izquierda", 1, 15, 49},
        {"Eliminar Información a Derecha", 1, 0, 14},
        {"Dividir", 2, 0, 14},
    };
    f->resize(1060, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    ASSERT_TRUE(runUntil([&] { return f->Plot->Width() == 1052; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        showTimes(steps(0.1, 5, 0.1));
        // The plot maps pixels as it last drew itself: drawn now, as the screen will show it.
        f->Plot->Paint();
        ASSERT_GT(f->Plot->MargenIzquierdoReal, 16) << "the plot has not drawn its scales";
        const int y = f->Plot->Height() / 2;
        const int xA = pixelAt(3.45), xB = pixelAt(1.55);
        ASSERT_GE(xA, 0);
        ASSERT_GE(xB, 0);
        // A drag over A, then a plain click at C with no move before it: the press is
        // where it lands.
        const int xC = pixelAt(2.55);
        QTest::mousePress(f->Plot, Qt::LeftButton, {}, QPoint(xA + 20, y));
        QTest::mouseMove(f->Plot, QPoint(xA, y));
        QTest::mouseRelease(f->Plot, Qt::LeftButton, {}, QPoint(xA, y));
        EXPECT_NEAR(f->CursorTime, 3.5, 1e-9);
        QTest::mouseClick(f->Plot, Qt::LeftButton, {}, QPoint(xC, y));
        EXPECT_NEAR(f->CursorTime, 2.6, 1e-9);
        EXPECT_TRUE(f->SE_TiempoEnMarca->isEnabled());

        // To B and the right button there.
        QTest::mouseMove(f->Plot, QPoint(xB, y));
        QTest::mouseClick(f->Plot, Qt::RightButton, {}, QPoint(xB, y));
        EXPECT_NEAR(f->CursorTime, 1.6, 1e-9);
        QMenu* menu = f->M_Plot->menu();
        ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }, 2000));
        QAction* action = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QString(c.item))
                action = a;
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        ASSERT_TRUE(runUntil([&] { return !menu->isVisible(); }, 2000));

        ASSERT_EQ(f->Logger.GetRecordingCount(), c.recordings);
        const int length = f->Logger.GetRecordingLength(0);
        ASSERT_EQ(length, c.lastKept - c.firstKept + 1);
        EXPECT_EQ(f->Logger.GetSample(0, 0).channel[0], 1000 + c.firstKept);
        EXPECT_EQ(f->Logger.GetSample(0, length - 1).channel[0], 1000 + c.lastKept);
    }
}

// Late in a long recording every division of the time axis is labelled apart, and the
// time box shows the cursor sample's own time.
TEST_F(RegistrosLogic, LateTimesAreLabelledApartAndShownInTheTimeBox)
{
    SetDefaultFormatSettings({'.', ','});
    f->resize(1060, 600);
    showTimes(steps(0.5, 20000, 0.5));
    ASSERT_DOUBLE_EQ(f->RecordingEnd, 20000);
    for (double start : {0.0, 999.0, 12400.0}) {
        for (int zoom = 0; zoom < kZoomSteps; ++zoom) {
            const double w = zoomWidths[zoom];
            SCOPED_TRACE(testing::Message() << "window " << w << " s from " << start << " s");
            f->ZoomIndex = zoom;
            f->Plot->Lock();
            f->Plot->SetEjes(1, start + w);
            f->Plot->SetEjes(0, start);
            f->Plot->Unlock();
            const std::vector<QString> labels = timeLabels();
            ASSERT_GE(labels.size(), 5u);
            double previous = -1;
            for (const QString& l : labels) {
                bool ok = false;
                const double v = l.toDouble(&ok);
                ASSERT_TRUE(ok) << l.toStdString();
                EXPECT_GT(v, previous) << l.toStdString();
                previous = v;
            }
            EXPECT_DOUBLE_EQ(labels.front().toDouble(), start);
        }
    }
    for (double t : {2.5, 999.0, 1005.0, 12400.0, 19999.5}) {
        SCOPED_TRACE(t);
        f->CursorIndex = int(t / 0.5) - 1;
        f->UpdateCursor();
        ASSERT_DOUBLE_EQ(f->CursorTime, t);
        EXPECT_DOUBLE_EQ(f->SE_TiempoEnMarca->Value(), t);
        // Enter on the box's own time keeps the cursor on the sample after it.
        int key = 13;
        f->SE_TiempoEnMarcaEditKeyDown(f->SE_TiempoEnMarca, key, 0);
        EXPECT_DOUBLE_EQ(f->CursorTime, std::min(t + 0.5, 20000.0));
    }
}

// The time box is off and at 0 while no cursor is placed, from the window's start and
// after every load; the time axis carries its title.
TEST_F(RegistrosLogic, TimeBoxWaitsForACursorAndTheTimeAxisHasItsTitle)
{
    TFRegistros fresh("FRegistrosFresh");
    EXPECT_FALSE(fresh.SE_TiempoEnMarca->isEnabled());
    EXPECT_DOUBLE_EQ(fresh.SE_TiempoEnMarca->Value(), 0);
    EXPECT_TRUE(fresh.Plot->EjeXTituloHabilitado);
    EXPECT_EQ(fresh.Plot->EjeXTitulo, "Tiempo [s]");

    showTimes(steps(0.1, 8, 0.1));
    f->CursorIndex = 20;
    f->UpdateCursor();
    ASSERT_TRUE(f->SE_TiempoEnMarca->isEnabled());
    const QString file = dir.filePath("again.csv");
    f->Logger.SetFileName(file);
    ASSERT_TRUE(f->Logger.Save());
    dialogs->chooseFile(file);
    f->SB_LOG_LOAD->Click();
    ASSERT_EQ(f->Caption(), "Data Logger: again.csv");
    EXPECT_FALSE(f->SE_TiempoEnMarca->isEnabled());
    EXPECT_DOUBLE_EQ(f->SE_TiempoEnMarca->Value(), 0);
    EXPECT_DOUBLE_EQ(f->CursorTime, -1);
    int titles = 0;
    for (const TextCanvas::Text& t : plotTexts())
        titles += t.text == "Tiempo [s]";
    EXPECT_EQ(titles, 1);
}

TEST_F(RegistrosLogic, PlotMenuSplitsAndTrimsTheSelectedRecording)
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

    clickMenu("DataLogger21");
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
