// A datalog of the simulated engine, recorded by the simulated interface, downloaded
// through the viewer, saved and loaded again.

#include <QFile>

#include "../../common/FormFixture.h"
#include "datalog/forms/Uregistros.h"
#include "protocol/Protocol.h"

namespace {

class RegistrosEngine : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        if (HasFatalFailure())
            return;
        dialogs->files.clear();
        sim->setDatalogCapacity(4096);
        f = open<TFRegistros>("FRegistros");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(runUntil([&] { return f->SBDownload->isEnabled(); }));
    }

    void TearDown() override
    {
        if (f) {
            f->Close();
            f->Timer1.SetEnabled(false);
        }
        sim->setPedal(0);
        sim->setLiveEngine(false);
        sim->resetLiveWords();
        sim->setDatalogCapacity(4096);
        FormFixture::TearDown();
    }

    uint32_t pendingAtLink() const
    {
        uint8_t st[kRegisterStatusBytes];
        main->Comm->GetRegisterStatus(st);
        const uint32_t capacity = getLe32(st + kRegisterStatusCapacityOffset);
        const uint32_t write = getLe32(st + kRegisterStatusWriteOffset), read = getLe32(st + kRegisterStatusReadOffset);
        return capacity ? (write + capacity - read) % capacity : 0;
    }

    QTemporaryDir dir;
    TFRegistros* f = nullptr;
};

TEST_F(RegistrosEngine, DownloadedSavedAndLoadedSamplesAreTheEnginesOwn)
{
    sim->setLiveEngine(true);
    sim->setPedalSweep(true);
    // Fifteen seconds of the interface's clock: idle, then the pedal to the floor and back.
    const std::vector<sim::DatalogSample> taken = sim->recordDatalog(300);
    const uint32_t records = sim->datalogWaiting();
    ASSERT_GT(records, 0u);
    ASSERT_TRUE(runUntil([&] { return pendingAtLink() == records; })) << "the link sees the records waiting";

    const QString file = dir.filePath("engine.csv");
    dialogs->chooseFile(file);
    f->SBDownload->Click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(f->Logger.samples.size(), taken.size());
    EXPECT_GE(f->Logger.GetRecordingCount(), 1);

    f->Logger.Clear();
    dialogs->chooseFile(file);
    f->SB_LOG_LOAD->Click();
    EXPECT_EQ(f->Caption(), "Data Logger: engine.csv");
    const std::vector<vk::register_t>& loaded = f->Logger.samples;
    ASSERT_EQ(loaded.size(), taken.size());
    ASSERT_EQ(taken[0].type, sim::kSampleSecondMark);
    EXPECT_GE(std::count_if(taken.begin(), taken.end(), [](const auto& s) { return s.type == sim::kSampleSecondMark; }),
              14);
    double lowRpm = 1e9, highRpm = 0, highThrottle = 0;
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "sample " << i);
        EXPECT_EQ(loaded[i].type, taken[i].type);
        // The file dates the second marks; the samples between them take their times from
        // the marks around them.
        if (taken[i].type == sim::kSampleSecondMark) {
            EXPECT_EQ(uint32_t(loaded[i].timeStamp), taken[i].timeStamp);
            // Seconds count from the opening mark of the sample's recording (a recording
            // started just before a second turns over opens a lone-sample one, dropped).
            const auto in = std::find_if(f->Logger.marks.begin(), f->Logger.marks.end(), [&](const auto& m) {
                return int(i) >= m.firstSample && int(i) < m.lastSample;
            });
            if (in != f->Logger.marks.end()) {
                EXPECT_DOUBLE_EQ(loaded[i].seconds, double(taken[i].timeStamp - taken[size_t(in->firstSample)].timeStamp));
            }
        }
        EXPECT_EQ(loaded[i].channel[0], std::round(taken[i].rpm)) << "engine speed";
        EXPECT_EQ(loaded[i].channel[5], std::floor(taken[i].throttle + 1e-6)) << "throttle, whole per cent";
        lowRpm = std::min(lowRpm, loaded[i].channel[0]);
        highRpm = std::max(highRpm, loaded[i].channel[0]);
        highThrottle = std::max(highThrottle, loaded[i].channel[5]);
    }
    // The load change is in the datalog, from the idle to the pedal on the floor.
    EXPECT_LT(lowRpm, 1000);
    EXPECT_GT(highRpm, 4000);
    EXPECT_GT(highThrottle, 90);
    EXPECT_GT(f->CB_CAPTURAS->Count(), 0);
}

} // namespace
