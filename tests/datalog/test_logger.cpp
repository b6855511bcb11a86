#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <clocale>
#include <cerrno>
#include <cstring>
#include <functional>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "datalog/Logger.h"

namespace {

// Builds sample sequences: ordinary samples carry a non-zero channel so they are not empty.
struct Seq {
    std::vector<vk::register_t> s;
    Seq& second(int32_t ts, bool empty = false)
    {
        vk::register_t r = emptyRegister();
        r.type = 1;
        r.timeStamp = ts;
        if (!empty)
            r.channel[0] = 1000;
        s.push_back(r);
        return *this;
    }
    Seq& ord(int n)
    {
        for (int i = 0; i < n; ++i) {
            vk::register_t r = emptyRegister();
            r.channel[0] = 800 + i;
            s.push_back(r);
        }
        return *this;
    }
    Seq& mark(int16_t type, int32_t ts = 0)
    {
        vk::register_t r = emptyRegister();
        r.type = type;
        r.timeStamp = ts;
        r.channel[1] = 0.5;
        s.push_back(r);
        return *this;
    }
    // n seconds of `perSecond` samples, each second opened by its mark.
    Seq& seconds(int32_t from, int n, int perSecond)
    {
        for (int k = 0; k < n; ++k) {
            second(from + k);
            ord(perSecond - 1);
        }
        return *this;
    }
};

std::vector<logger_mark_t> marksOf(const Seq& q)
{
    LoggerT log;
    log.samples = q.s;
    log.createMarks();
    return log.marks;
}

const int32_t T0 = 1700000000;

// This run's own temporary folder, with a folder of its own for each test: two runs of
// the program at once never share a file.
const std::filesystem::path& runFolder()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkoran-datalog-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        return std::filesystem::path(pattern);
    }();
    return dir;
}

class RemoveRunFolder : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(runFolder(), ec);
    }
};
::testing::Environment* const removeRunFolder = ::testing::AddGlobalTestEnvironment(new RemoveRunFolder);

std::string tempPath(const char* name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = runFolder() / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(LoggerMarks, SequenceTable)
{
    struct Case {
        const char* name;
        Seq seq;
        // {firstSample, length}; the last sample taken is the end bound, not a member
        std::vector<std::pair<int, int>> expect;
    };
    std::vector<Case> cases;
    cases.push_back({"length 50 dropped", Seq().second(T0).ord(50), {}});
    cases.push_back({"length 51 kept", Seq().second(T0).ord(51), {{0, 51}}});
    cases.push_back({"marks 1 to 4 s apart go on",
                     Seq().second(T0).ord(20).second(T0 + 1).ord(20).second(T0 + 5).ord(20),
                     {{0, 62}}});
    cases.push_back({"5 s ends", Seq().second(T0).ord(60).second(T0 + 5).ord(60), {{0, 60}}});
    cases.push_back({"an earlier stamp does not end",
                     Seq().second(T0).ord(30).second(T0 - 10).ord(30), {{0, 61}}});
    cases.push_back({"empty mark with a new stamp ends",
                     Seq().second(T0).ord(60).second(T0 + 1, true).ord(60), {{0, 60}}});
    cases.push_back({"empty mark with the current stamp does not end",
                     Seq().second(T0).ord(30).second(T0, true).ord(30), {{0, 61}}});
    cases.push_back({"two marks without an ordinary sample end at the second",
                     Seq().second(T0).ord(60).second(T0 + 1).second(T0 + 2).ord(60), {{0, 61}}});
    cases.push_back({"types 3 and 4 end", Seq().second(T0).ord(60).mark(3).ord(5), {{0, 60}}});
    cases.push_back({"type 4 ends", Seq().second(T0).ord(60).mark(4).second(T0 + 9).ord(55), {{0, 60}, {62, 55}}});
    cases.push_back({"types 0, 5, 6 are taken", Seq().second(T0).ord(20).mark(0).mark(5).mark(6).ord(30), {{0, 53}}});
    // The ending second mark is skipped, so the next recording opens at the one after it.
    cases.push_back({"ending sample never opens the next",
                     Seq().second(T0).ord(60).second(T0 + 10).ord(60), {{0, 60}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto marks = marksOf(c.seq);
        ASSERT_EQ(marks.size(), c.expect.size());
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].firstSample, c.expect[i].first);
            EXPECT_EQ(marks[i].lastSample - marks[i].firstSample, c.expect[i].second);
            EXPECT_EQ(marks[i].startTime, c.seq.s[marks[i].firstSample].timeStamp);
        }
    }
}

TEST(LoggerTimes, StepsFollowTheSecondMarks)
{
    LoggerT log;
    log.samples = Seq().seconds(T0, 2, 50).second(T0 + 2).ord(24).second(T0 + 3).ord(10).second(T0 + 4, false).s;
    log.samples.back().channel[0] = 0; // close: an empty mark with a new stamp
    log.createMarks();
    ASSERT_EQ(log.marks.size(), 1u);
    log.InterpolateTimes();
    EXPECT_DOUBLE_EQ(log.samples[0].seconds, 0.0);
    EXPECT_NEAR(log.samples[1].seconds, 0.02, 1e-12);
    EXPECT_NEAR(log.samples[50].seconds, 1.0, 1e-12);
    EXPECT_NEAR(log.samples[101].seconds, 2.04, 1e-12); // 25 samples in that second
    // the tail after the last mark continues with the last step (0.04 s)
    EXPECT_NEAR(log.samples[125].seconds, 3.0, 1e-12);
    EXPECT_NEAR(log.samples[130].seconds, 3.2, 1e-9);
}

TEST(LoggerTimes, BackwardClockKeepsTheLastStep)
{
    LoggerT log;
    log.samples = Seq().seconds(T0, 2, 50).second(T0 - 100).ord(49).second(T0 - 99).ord(10).s;
    log.createMarks();
    log.InterpolateTimes();
    ASSERT_EQ(log.marks.size(), 1u);
    EXPECT_NEAR(log.samples[100].seconds, 2.0, 1e-9);
    EXPECT_NEAR(log.samples[150].seconds, 3.0, 1e-9); // not four billion seconds later
    for (size_t i = 1; i < log.samples.size() - 1; ++i)
        EXPECT_LT(log.samples[i - 1].seconds, log.samples[i].seconds);
}

TEST(LoggerEdits, DiscardDivideAndInvalidIndexes)
{
    LoggerT log;
    log.samples = Seq().seconds(T0, 5, 10).second(T0 + 5).ord(5).s;
    log.createMarks();
    log.InterpolateTimes();
    ASSERT_EQ(log.GetRecordingCount(), 1);

    LoggerT empty;
    EXPECT_EQ(empty.GetRecordingCount(), 0);
    EXPECT_EQ(empty.GetRecordingLength(0), 0);
    EXPECT_EQ(empty.GetSample(0, 0).type, -1);
    EXPECT_EQ(empty.GetRecordingDateText(0), QStringLiteral("-------"));
    for (int a : {-1, 1})
        EXPECT_FALSE(log.Divide(a, 1.0) || log.DiscardFromStart(a, 1.0) || log.DiscardToTheEnd(a, 1.0));
    EXPECT_FALSE(log.Divide(0, 100.0));
    EXPECT_FALSE(log.Divide(0, std::nan("")));
    EXPECT_EQ(log.GetSample(0, log.GetRecordingLength(0)).type, -1);

    LoggerT cut = log;
    ASSERT_TRUE(cut.DiscardFromStart(0, 2.7));
    EXPECT_EQ(cut.marks[0].startTime, T0 + 2);
    EXPECT_EQ(cut.marks[0].firstSample, 27); // first sample with seconds >= 2.7
    EXPECT_NEAR(cut.GetSample(0, 0).seconds, 0.0, 1e-9);

    LoggerT split = log;
    int before = split.GetRecordingLength(0);
    ASSERT_TRUE(split.Divide(0, 0.0));
    EXPECT_EQ(split.GetRecordingLength(0), 0);
    EXPECT_EQ(split.GetRecordingLength(1), before);
    ASSERT_TRUE(split.Divide(1, 1.5));
    EXPECT_EQ(split.GetRecordingCount(), 3);
    EXPECT_EQ(split.GetRecordingLength(1) + split.GetRecordingLength(2), before);
    EXPECT_EQ(split.marks[2].startTime, T0 + 1);
    // One past a recording that another follows is the next one's first sample.
    EXPECT_EQ(split.SampleIndex(1, split.GetRecordingLength(1)), -1);
    EXPECT_EQ(split.SampleIndex(1, split.GetRecordingLength(1) - 1), split.marks[2].firstSample - 1);

    ASSERT_TRUE(log.DiscardToTheEnd(0, 3.0));
    EXPECT_EQ(log.GetRecordingLength(0), 30);
}

TEST(LoggerDates, DateTextBothWays)
{
    struct Row {
        int y, mo, d, h, mi, s;
        const char* text;
    } rows[] = {
        {1970, 1, 1, 0, 0, 0, "1970-01-01;00:00:00;"},   {1970, 1, 31, 23, 59, 59, "1970-01-31;23:59:59;"},
        {1970, 2, 1, 0, 0, 0, "1970-02-01;00:00:00;"},   {2024, 2, 29, 12, 0, 0, "2024-02-29;12:00:00;"},
        {1999, 12, 31, 23, 59, 59, "1999-12-31;23:59:59;"}, {2000, 3, 1, 0, 0, 0, "2000-03-01;00:00:00;"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int32_t t = LoggerT::DateToSeconds(r.y, r.mo, r.d, r.h, r.mi, r.s);
        EXPECT_EQ(LoggerT::DateText(t), r.text);
        std::string text = r.text;
        EXPECT_EQ(LoggerT::ParseDateTime(text.substr(0, 10), text.substr(11, 8)), t);
    }
    EXPECT_EQ(LoggerT::DateToSeconds(2024, 2, 29, 12, 0, 0), 1709208000);
    EXPECT_EQ(LoggerT::ParseDateTime("garbage", "12:00:00"), 0);
}

// ---- records from the interface

namespace {
struct Rec {
    uint8_t b[16] = {};
    explicit Rec(int16_t type) { put16(2, static_cast<uint16_t>(type)); }
    Rec& put16(int at, uint16_t v)
    {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
    Rec& put8(int at, uint8_t v)
    {
        b[at] = v;
        return *this;
    }
};
Rec base(int16_t sampleType, int32_t ts)
{
    Rec r(0);
    r.put16(4, static_cast<uint16_t>(sampleType));
    r.put16(8, static_cast<uint16_t>(ts));
    r.put16(10, static_cast<uint16_t>(static_cast<uint32_t>(ts) >> 16));
    return r;
}
} // namespace

TEST(LoggerRecords, ChannelsPerPacketType)
{
    struct Case {
        const char* name;
        Rec rec;
        int channel;
        double value;
    };
    const Case cases[] = {
        {"rpm", Rec(6).put16(4, 3000), 0, 3000},
        {"map 1000", Rec(6).put16(6, 1000), 1, 0.0},
        {"map 0", Rec(6).put16(6, 0), 1, -1.0},
        {"map 2013", Rec(6).put16(6, 2013), 1, 1.013},
        {"advance signed", Rec(6).put16(8, static_cast<uint16_t>(-55)), 2, -5.5},
        {"air temperature signed", Rec(6).put8(15, 0xC8), 6, -56},
        {"lambda 147", Rec(7).put8(8, 147), 12, 1.0},
        {"coolant signed", Rec(7).put8(9, 0xC8), 7, -56},
        {"sensor 5 as 0..255", Rec(8).put8(12, 0xC8), 19, 200},
        {"sensor 4 signed", Rec(8).put8(11, 0xC8), 18, -56},
        {"oil pressure as 0..255", Rec(10).put8(6, 0xC8), 24, 200},
        {"boost signed", Rec(10).put8(4, 0xC8), 25, -56},
        {"current NB1", Rec(10).put8(13, 25), 37, 2.5},
        {"second rpm channel", Rec(11).put16(12, 65535), 33, 65535},
        {"wastegate", Rec(12).put16(10, 1234), 62, 123.4},
        {"egt 200", Rec(13).put8(9, 200), 48, 1000},
        {"vvt angle 255", Rec(14).put8(4, 255), 49, 0.0},
        {"vvt angle 254", Rec(14).put8(7, 254), 58, 76.2},
        {"vvt target", Rec(14).put8(11, 10), 60, 3.0},
        {"vvt duty 250", Rec(14).put8(15, 250), 59, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerT log;
        log.AddLivePacket(c.rec.b);
        log.AddLivePacket(base(-1, T0).b);
        ASSERT_EQ(log.samples.size(), 1u);
        EXPECT_NEAR(log.samples[0].channel[c.channel], c.value, 1e-9);
        EXPECT_EQ(log.samples[0].timeStamp, T0);
    }
}

TEST(LoggerRecords, StagingFlushesAndHoldCount)
{
    LoggerT log;
    log.AddLivePacket(base(1, T0).b); // a base alone: an empty sample with its type and stamp
    ASSERT_EQ(log.samples.size(), 1u);
    EXPECT_TRUE(registerIsEmpty(log.samples[0]));
    EXPECT_EQ(log.samples[0].type, 1);

    log.AddLivePacket(Rec(6).put16(4, 1500).b);
    log.AddLivePacket(Rec(6).put16(4, 1600).b); // a repeated type flushes the first
    ASSERT_EQ(log.samples.size(), 2u);
    EXPECT_EQ(log.samples[1].type, -1);
    EXPECT_EQ(log.samples[1].timeStamp, 0);
    EXPECT_EQ(log.samples[1].channel[0], 1500);

    for (int16_t t : {1, 5, 15, -1}) // ignored packet types
        log.AddLivePacket(Rec(t).put16(4, 7).b);
    EXPECT_EQ(log.samples.size(), 2u);

    log.Clear();
    for (int i = 0; i < 3; ++i)
        log.AddLivePacket(Rec(9).put16(4, 250).b); // type 9 alone never makes a sample
    EXPECT_TRUE(log.samples.empty());

    log.Clear();
    log.AddLivePacket(Rec(9).put16(4, static_cast<uint16_t>(-250)).put16(10, 88).b);
    log.AddLivePacket(Rec(6).put16(4, 1000).b);
    log.AddLivePacket(base(-1, T0).b);
    ASSERT_EQ(log.samples.size(), 1u);
    EXPECT_EQ(log.samples[0].channel[21], 0.0); // first sample with a type-9 record
    for (int i = 0; i < 500; ++i) {
        log.AddLivePacket(Rec(6).put16(4, 1000).b);
        log.AddLivePacket(base(-1, T0).b);
    }
    ASSERT_EQ(log.samples.size(), 501u);
    EXPECT_DOUBLE_EQ(log.samples[1].channel[21], -0.25);
    EXPECT_DOUBLE_EQ(log.samples[1].channel[61], 88);
    EXPECT_DOUBLE_EQ(log.samples[500].channel[21], -0.25); // 500th flush after the last type 9
    log.AddLivePacket(Rec(6).put16(4, 1000).b);
    log.AddLivePacket(base(-1, T0).b);
    EXPECT_EQ(log.samples[501].channel[21], 0.0); // from the 501st on
    EXPECT_EQ(log.samples[501].channel[0], 1000);
}

// ---- the text file

namespace {
vk::register_t goldenSample()
{
    vk::register_t r = emptyRegister();
    r.type = 1;
    r.timeStamp = LoggerT::DateToSeconds(2024, 2, 29, 12, 0, 0);
    for (int c = 0; c < 64; ++c)
        r.channel[c] = c + 0.5;
    r.channel[10] = 0.98;
    r.channel[12] = 1.0;
    r.channel[21] = -0.25;
    return r;
}
} // namespace

TEST(LoggerFile, HeaderAndGoldenLineUnderBothSeparators)
{
    const std::string header =
        "          ;FECHA     ;HORA    ;RPM   ;MAP   ;ADV   ;TIN A ;TIN B ;TPS ;AIRE;AGUA;T.A%;T.B%;EGO1;EGO2;"
        "AFR ;F.MASS;A.MASS;SNS1;SNS2;SNS3;SNS4;SNS5;SNS6;ACCX;ACCY;ACCZ;OILP;BST.;GEAR;SYNC;NOIS;SPND;SPD ;"
        "DISND ;DISD  ;TIME  ;     ;    ;     ;    ;      ;    ;    ;    ;    ;EFT1 ;EGT2 ;EGT3 ;EGT4 ;EGT5 ;"
        "EGT6 ;VVTA1;VVTP1;VVTT1;VVTA2;VVTP2;VVTT2;\r\n";
    // Printed by an independent printf with the format groups of the file; channel 11 is
    // wider than its field and widens it.
    const std::string line =
        "SEGUNDO   ;2024-02-29;12:00:00;    0 ;1.500 ;  2.5 ; 3.50 ; 4.50 ;  6 ;  6 ;  8 ;  8 ; 10 ; 98 ;1150 ;"
        "150 ;13.50 ;14.50 ; 16 ; 16 ; 18 ; 18 ; 20 ; 20 ;-250 ;22500 ;23500 ; 24 ; 26 ; 26 ; 28 ; 28 ; 30 ;"
        " 30 ;   32 ;   32 ;33.50 ;34.5 ;35.5 ;36.5 ;37.5 ;   38 ; 40 ;40.5 ; 42 ; 42 ;  44 ;  44 ;  46 ;"
        "  46 ;  48 ;  48 ; 49.5; 50.5; 51.5; 52.5; 53.5; 54.5; 55.5; 56.5; 57.5; 58.5; 59.5; 60.5; 62 ;"
        "62.500 ;63.500 ;\r\n";
    for (char sep : {'.', ','}) {
        SCOPED_TRACE(sep);
        LoggerT log;
        log.SetDecimalSeparator(sep);
        log.samples.push_back(goldenSample());
        vk::register_t blank = emptyRegister();
        log.samples.push_back(blank);
        // A second mark without a time stamp has no date to show: blank leading fields.
        vk::register_t unstamped = goldenSample();
        unstamped.timeStamp = 0;
        log.samples.push_back(unstamped);
        std::string path = tempPath("golden.csv");
        log.SetFileName(QString::fromStdString(path));
        ASSERT_TRUE(log.Save());
        std::string expectLine = line;
        if (sep == ',')
            for (char& ch : expectLine)
                if (ch == '.')
                    ch = ',';
        std::string blankLine = "          ;          ;        ;";
        for (int w : {6, 6, 6, 6, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                      6, 6, 6, 5, 4, 5, 4, 6, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                      4, 6, 6})
            blankLine += std::string(static_cast<size_t>(w), ' ') + ";";
        const std::string unstampedLine = "          ;          ;        ;" + expectLine.substr(31);
        EXPECT_EQ(readAll(path), header + expectLine + blankLine + "\r\n" + unstampedLine);
        std::remove(path.c_str());
    }
}

namespace {
// A value line of `fields` fields: three leading fields, then channel c holding `value(c)`.
std::string valueLine(int fields, const std::function<std::string(int)>& value, const char* marker = "          ")
{
    std::string line = std::string(marker) + ";2024-02-29;12:00:00;";
    for (int c = 0; c < fields - 3; ++c)
        line += value(c) + ";";
    return line;
}

LoggerT readLines(const std::vector<std::string>& lines, const char* eol = "\r\n")
{
    std::string path = tempPath("lines.csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << "header line dropped whatever it holds" << eol;
        for (const std::string& l : lines)
            out << l << eol;
    }
    LoggerT log;
    EXPECT_TRUE(log.LoadFromFile(QString::fromStdString(path)));
    std::remove(path.c_str());
    return log;
}
} // namespace

TEST(LoggerFile, AcceptedFieldCountsAndReadScalings)
{
    auto ones = [](int) { return std::string("1"); };
    for (int fields = 20; fields <= 70; ++fields) {
        SCOPED_TRACE(fields);
        LoggerT log = readLines({valueLine(fields, ones)});
        bool accepted = std::set<int>{24, 27, 32, 37, 41, 46, 52, 64, 65, 66, 67}.count(fields) == 1;
        ASSERT_EQ(log.samples.size(), accepted ? 1u : 0u);
        if (!accepted)
            continue;
        const vk::register_t& s = log.samples[0];
        int channels = fields - 3;
        EXPECT_EQ(s.channel[channels - 1], channels - 1 >= 21 && channels - 1 <= 23 ? 0.001 : 1.0);
        if (channels < 64) {
            EXPECT_EQ(s.channel[channels], 0.0);
        }
        EXPECT_DOUBLE_EQ(s.channel[10], 0.01);
        EXPECT_DOUBLE_EQ(s.channel[12], 1.0 / 150.0);
        EXPECT_EQ(s.channel[33], channels > 33 ? 1.0 : 0.0); // read as written
    }

    LoggerT ego = readLines({valueLine(67, [](int c) { return std::string(c == 10 ? "-5" : "0"); })});
    EXPECT_NEAR(ego.samples[0].channel[10], 2.51, 1e-12);

    // A non-number among channels 0-20 keeps what was read, unscaled, and nothing after 20.
    LoggerT text = readLines({valueLine(67, [](int c) { return c == 2 ? std::string("abc") : std::to_string(c + 1); })});
    const vk::register_t& t = text.samples[0];
    EXPECT_EQ(t.channel[1], 2.0);
    EXPECT_EQ(t.channel[2], 0.0);
    EXPECT_EQ(t.channel[10], 11.0);
    EXPECT_EQ(t.channel[20], 21.0);
    EXPECT_EQ(t.channel[21], 0.0);
    EXPECT_EQ(t.channel[63], 0.0);

    LoggerT marker = readLines({valueLine(67, ones, "SEGUNDO   "), valueLine(67, ones, "SEGUNDO  ")});
    EXPECT_EQ(marker.samples[0].type, 1);
    EXPECT_EQ(marker.samples[0].timeStamp, 1709208000);
    EXPECT_EQ(marker.samples[1].type, -1); // compared whole, blanks included
    EXPECT_EQ(marker.samples[1].timeStamp, 0);
}

TEST(LoggerFile, EmptyFilesSeparatorsAndLineEnds)
{
    std::string path = tempPath("empty.csv");
    { std::ofstream out(path, std::ios::binary); }
    LoggerT log;
    log.samples.push_back(goldenSample());
    EXPECT_TRUE(log.LoadFromFile(QString::fromStdString(path)));
    EXPECT_TRUE(log.samples.empty());
    EXPECT_EQ(log.GetRecordingCount(), 0);
    std::remove(path.c_str());

    auto commaValue = [](int c) { return c == 1 ? std::string("1,013") : std::string("2.5"); };
    for (const char* eol : {"\r\n", "\n"}) {
        LoggerT read = readLines({valueLine(67, commaValue)}, eol);
        ASSERT_EQ(read.samples.size(), 1u);
        EXPECT_DOUBLE_EQ(read.samples[0].channel[1], 1.013);
        EXPECT_DOUBLE_EQ(read.samples[0].channel[63], 2.5);
    }
}

// The writer ends every line: a last line without its line end is where the file was cut.
// It is left out (a cut line of 24 fields would read as a sample missing most channels)
// and the reader says so; one cut between its CR and LF is whole.
TEST(LoggerFile, ALastLineWithoutItsLineEndIsACutAndIsLeftOut)
{
    auto ones = [](int) { return std::string("1"); };
    const std::string full = valueLine(67, ones);
    const std::string header = "header line dropped whatever it holds";
    struct Case {
        const char* name;
        std::string bytes;
        size_t samples;
        bool cut;
    } cases[] = {
        {"whole", header + "\r\n" + full + "\r\n" + full + "\r\n", 2, false},
        {"cut between CR and LF", header + "\r\n" + full + "\r\n" + full + "\r", 2, false},
        {"cut inside a line", header + "\r\n" + full + "\r\n" + full.substr(0, full.size() / 2), 1, true},
        {"cut after 24 fields", header + "\r\n" + full + "\r\n" + valueLine(24, ones), 1, true},
        {"only the header, cut", header, 0, false},
        // A line past the bound is passed over whole, ended or not: being cut loses
        // nothing the reader keeps.  Its tail comes in a read of its own, after the first
        // megabyte.
        {"cut inside an overlong line", header + "\r\n" + full + "\r\n" +
             std::string((size_t{1} << 20) + 1000 - header.size() - full.size() - 4, ';'), 1, false},
    };
    const std::string path = tempPath("cut.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        LoggerT log;
        log.lastLineCut = !c.cut;
        ASSERT_TRUE(log.LoadFromFile(QString::fromStdString(path)));
        EXPECT_EQ(log.samples.size(), c.samples);
        EXPECT_EQ(log.lastLineCut, c.cut);
    }
    std::remove(path.c_str());
}

TEST(LoggerFile, SpecialFilesAreNotOpenedAndOverlongLinesAreSkipped)
{
    const std::string fifo = tempPath("pipe.csv");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = tempPath("folder.csv");
    std::filesystem::create_directory(folder);
    for (const std::string& p : {fifo, folder}) {
        LoggerT log;
        log.samples.push_back(goldenSample());
        EXPECT_FALSE(log.LoadFromFile(QString::fromStdString(p))) << p;
        EXPECT_EQ(log.samples.size(), 1u) << "the container is unchanged";
    }
    std::remove(fifo.c_str());

    // Ten million separators, a valid line of 24 fields padded past any line the writer
    // makes, then a valid line: only the last one is a sample.
    auto one = [](int) { return std::string("1"); };
    std::string padded = valueLine(24, one);
    padded.insert(padded.size() - 1, LoggerT::kMaxLineBytes, ' ');
    LoggerT read = readLines({std::string(10'000'000, ';'), padded, valueLine(24, one)});
    ASSERT_EQ(read.samples.size(), 1u);
    EXPECT_EQ(read.samples[0].channel[20], 1.0);

    // 2 MiB of blanks before 24 valid fields, right after the first line: longer than a
    // block read, and its end, read on its own, would hold a sample.
    const std::string blanksFirst = std::string(size_t{2} << 20, ' ') + valueLine(24, one);
    LoggerT blanks = readLines({blanksFirst, valueLine(24, [](int) { return std::string("2"); })});
    ASSERT_EQ(blanks.samples.size(), 1u);
    EXPECT_EQ(blanks.samples[0].channel[20], 2.0);
}

TEST(LoggerFile, ReadsTheSameUnderAnyProcessLocale)
{
    auto line = valueLine(67, [](int) { return std::string("12.5"); });
    LoggerT plain = readLines({line});
    for (const char* name : {"es_ES.UTF-8", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        LoggerT localised = readLines({line});
        std::setlocale(LC_ALL, "C");
        ASSERT_EQ(localised.samples.size(), 1u);
        EXPECT_EQ(std::memcmp(localised.samples[0].channel, plain.samples[0].channel, sizeof(plain.samples[0].channel)), 0);
    }
}

namespace {

// What a field reads as: blanks skipped, either separator taken for a point, a leading
// '+' dropped, then the longest number std::from_chars takes from it.
int referenceNumber(std::string_view field, double& out)
{
    size_t i = field.find_first_not_of(" \t\v\f\r\n");
    if (i == std::string_view::npos)
        return -1;
    std::string text(field.substr(i, 127));
    std::replace(text.begin(), text.end(), ',', '.');
    const char* p = text.data();
    if (*p == '+')
        ++p;
    double v = 0;
    auto r = std::from_chars(p, text.data() + text.size(), v);
    if (r.ec == std::errc::invalid_argument)
        return 0;
    if (r.ec == std::errc::result_out_of_range)
        v = *p == '-' ? -HUGE_VAL : HUGE_VAL;
    out = v;
    return 1;
}

uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

TEST(LoggerFile, NumbersReadExactlyAsTheirDecimalText)
{
    const std::vector<std::string> fields = {
        "", "   ", "12", " 12.5", "12,5 ", "-0", "-0.000", "+7", "+-5", "-+5", "-", "+", ".", ",", ".5", "-.25",
        "5.", "5,", "1.2.3", "1,2,3", "1,,2", "0007.50", "1e3", "2.5E-2", "1.5e", "inf", "-nan", "0x1p3", "12abc",
        "999999999999999", "9999999999999999", "0.000000000000001", "123456.789012345", "1234567890123456.5",
        "4.35", "0.1", "0.3", "2.675", "1.005", "8.9999999999999995", "1.7976931348623157e308", "1e400", "-1e400",
        " \t-3.25;", "65535", "-32768.5"};
    for (const std::string& f : fields) {
        SCOPED_TRACE(f);
        double want = -123, got = -123;
        const int wantCode = referenceNumber(f, want);
        EXPECT_EQ(LoggerT::ParseNumber(f, got), wantCode);
        EXPECT_EQ(bitsOf(got), bitsOf(want)) << got << " vs " << want;
    }
    // Every shape the writer makes, at every precision it uses, with either separator.
    uint64_t seed = 12345;
    auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(next() >> 60) % 15;
        std::string text;
        if (next() >> 63)
            text += '-';
        for (int d = 0; d < digits; ++d)
            text += char('0' + (next() >> 33) % 10);
        const int decimals = int(next() >> 61) % std::min(digits, 5);
        if (decimals > 0)
            text.insert(text.size() - size_t(decimals), 1, (next() >> 63) ? ',' : '.');
        text.insert(0, size_t(next() >> 62), ' ');
        double want = 0, got = 0;
        ASSERT_EQ(LoggerT::ParseNumber(text, got), referenceNumber(text, want)) << text;
        ASSERT_EQ(bitsOf(got), bitsOf(want)) << text;
    }
}

TEST(LoggerFile, FieldsAreCutAtEverySeparatorWhereverItFalls)
{
    // The same 67 fields with ever longer values, so the separators fall at every place
    // within the words the line is searched in, and with blanks and commas around them.
    for (int width = 1; width <= 12; ++width) {
        SCOPED_TRACE(width);
        auto value = [&](int c) {
            std::string v = std::to_string(c + 1);
            return std::string(size_t(std::max(0, width - int(v.size()))), ' ') + v;
        };
        LoggerT log = readLines({valueLine(67, value)});
        ASSERT_EQ(log.samples.size(), 1u);
        const vk::register_t& s = log.samples[0];
        for (int c = 0; c < 64; ++c) {
            double want = c + 1;
            if (c == 10 || c == 11)
                want *= 0.01;
            else if (c == 12)
                want *= 1.0 / 150.0;
            else if (c >= 21 && c <= 23)
                want *= 0.001;
            EXPECT_EQ(s.channel[c], want) << c;
        }
    }
}

TEST(LoggerFile, DownloadRoundTripKeepsTypesStampsRecordingsAndSeconds)
{
    LoggerT log;
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < 30; ++i) {
            log.AddLivePacket(Rec(6).put16(4, static_cast<uint16_t>(1000 + i)).put16(6, 2013).b);
            log.AddLivePacket(Rec(7).put8(10, 98).put8(8, 150).b);
            log.AddLivePacket(Rec(11).put16(12, static_cast<uint16_t>(4321 + i)).b);
            log.AddLivePacket(Rec(14).put8(4, 254).b);
            // each second's first sample is closed by the second mark's base record
            log.AddLivePacket(i == 0 ? base(1, T0 + s).b : base(-1, 0).b);
        }
    }
    log.AddLivePacket(base(4, T0 + 4).b);
    std::string path = tempPath("roundtrip.csv");
    log.SetFileName(QString::fromStdString(path));
    log.SetDecimalSeparator(',');
    ASSERT_TRUE(log.Save());
    ASSERT_EQ(log.GetRecordingCount(), 1);

    for (char readerSetting : {'.', ','}) {
        LoggerT back;
        back.SetDecimalSeparator(readerSetting);
        ASSERT_TRUE(back.LoadFromFile(QString::fromStdString(path)));
        ASSERT_EQ(back.samples.size(), log.samples.size());
        for (size_t i = 0; i < log.samples.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back.samples[i].type, log.samples[i].type);
            EXPECT_EQ(back.samples[i].timeStamp, log.samples[i].timeStamp);
            EXPECT_NEAR(back.samples[i].seconds, log.samples[i].seconds, 1e-9);
            EXPECT_EQ(back.samples[i].channel[0], log.samples[i].channel[0]);
            EXPECT_NEAR(back.samples[i].channel[1], log.samples[i].channel[1], 5e-4);
            EXPECT_NEAR(back.samples[i].channel[10], log.samples[i].channel[10], 5e-3);
            EXPECT_EQ(back.samples[i].channel[33], log.samples[i].channel[33]);
            EXPECT_NEAR(back.samples[i].channel[58], log.samples[i].channel[58], 0.05);
        }
        ASSERT_EQ(back.GetRecordingCount(), 1);
        EXPECT_EQ(back.marks[0].firstSample, log.marks[0].firstSample);
        EXPECT_EQ(back.marks[0].lastSample, log.marks[0].lastSample);
        EXPECT_EQ(back.GetRecordingDateText(0), log.GetRecordingDateText(0));
    }
    std::remove(path.c_str());
}

TEST(LoggerFile, FailedWritesAreReportedAndMarksStillRebuilt)
{
    const std::string fifo = tempPath("pipe.csv");
    std::remove(fifo.c_str());  // an earlier repetition's
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        rlim_t sizeLimit; // the process's file size limit during the save; 0 none
        int error;
    };
    const Case cases[] = {
        {"no such folder", tempPath("missing") + "/x.csv", 0, ENOENT},
        {"not a regular file", fifo, 0, EINVAL},
        {"a full disk", tempPath("full.csv"), 4096, EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerT log;
        log.samples = Seq().seconds(T0, 3, 30).s;
        log.SetFileName(QString::fromStdString(c.path));
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit) {
            rlimit limited = before;
            limited.rlim_cur = c.sizeLimit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const bool saved = log.Save();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(saved);
        EXPECT_EQ(log.lastResult, -1);
        EXPECT_EQ(log.lastError, c.error);
        EXPECT_EQ(log.GetRecordingCount(), 1);
        EXPECT_NEAR(log.samples[30].seconds, 1.0, 1e-9);
    }
    struct stat st{};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    std::remove(fifo.c_str());
    EXPECT_FALSE(std::filesystem::exists(tempPath("full.csv")));

    LoggerT missing;
    missing.samples = Seq().ord(3).s;
    EXPECT_FALSE(missing.LoadFromFile(QString::fromStdString(tempPath("missing") + "/x.csv")));
    EXPECT_EQ(missing.samples.size(), 3u); // left as it was
}

// A save that cannot finish (here the process's file size limit stops it part-way, in
// the first block written or after several) keeps the previous datalog whole.
TEST(LoggerFile, FailedSaveLeavesThePreviousFileByteForByte)
{
    char folderTemplate[] = "/tmp/velkoran-logger-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder(folderTemplate);
    const std::string path = (folder / "run.csv").string();
    LoggerT old;
    old.samples = Seq().seconds(T0, 2, 10).s;
    old.SetFileName(QString::fromStdString(path));
    ASSERT_TRUE(old.Save());
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    const std::string previous = readAll(path);
    auto folderEntries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    };

    struct Case {
        const char* name;
        int seconds; // of 50 samples each, about 20 kB a second in the file
        rlim_t limit;
    };
    const Case cases[] = {
        {"limit within the first block", 10, 64 * 1024},
        {"limit after several blocks", 200, 2 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerT log;
        log.samples = Seq().seconds(T0 + 100, c.seconds, 50).s;
        log.SetFileName(QString::fromStdString(path));
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = c.limit;
        auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool saved = log.Save();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(saved);
        EXPECT_EQ(log.lastResult, -1);
        EXPECT_EQ(log.lastError, EFBIG);
        EXPECT_EQ(log.GetRecordingCount(), 1); // the recordings are rebuilt all the same
        EXPECT_TRUE(readAll(path) == previous) << "the previous datalog changed";
        EXPECT_EQ(folderEntries(), std::set<std::string>{"run.csv"}) << "no temporary file stays";
    }

    // Once it can be written, the new datalog takes the old one's place and permissions.
    LoggerT log;
    log.samples = Seq().seconds(T0 + 100, 3, 50).s;
    log.SetFileName(QString::fromStdString(path));
    ASSERT_TRUE(log.Save());
    LoggerT back;
    ASSERT_TRUE(back.LoadFromFile(QString::fromStdString(path)));
    EXPECT_EQ(back.samples.size(), 150u);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"run.csv"});
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove_all(folder);
}

// The reader serves the main loop by the time it has taken, not by the lines it has
// read, and what the user interface asks meanwhile stays in bounds.
TEST(LoggerFile, ReaderPumpsByElapsedTimeAndQueriesStayInBounds)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 3003; ++i)
        lines.push_back(valueLine(67, [](int) { return std::string("1"); }));
    std::string path = tempPath("pump.csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << "header\r\n";
        for (const std::string& l : lines)
            out << l << "\r\n";
    }
    struct Case {
        const char* name;
        int intervalMs;
        bool pumps;
    };
    for (const Case& c : {Case{"no interval: pumps all along", 0, true},
                          Case{"an interval longer than the read: no pump", 3600 * 1000, false}}) {
        SCOPED_TRACE(c.name);
        LoggerT log;
        log.samples = Seq().seconds(T0, 3, 30).s;
        log.createMarks();
        log.pumpIntervalMs = c.intervalMs;
        int pumps = 0;
        log.pumpHook = [&] {
            ++pumps;
            // What the user interface may ask while the file is being read: the datalog
            // it held while the file is counted, nothing once the samples come in.
            const bool before = log.GetRecordingCount() == 1;
            if (!before) {
                EXPECT_EQ(log.GetRecordingCount(), 0);
            }
            EXPECT_EQ(log.GetRecordingLength(0), before ? 89 : 0);
            EXPECT_EQ(log.GetSample(0, 89).type, -1);
            EXPECT_EQ(log.GetSample(0, 5).type, before ? log.samples[5].type : -1);
        };
        ASSERT_TRUE(log.LoadFromFile(QString::fromStdString(path)));
        if (c.pumps)
            EXPECT_GT(pumps, 3) << "more often than every 1001 lines";
        else
            EXPECT_EQ(pumps, 0);
        EXPECT_EQ(log.samples.size(), 3003u);
    }
    std::remove(path.c_str());
}

// The samples take their memory once and exactly, whatever else the file holds and
// whatever the container held before; the progress runs from 0 to 1.
TEST(LoggerFile, ReadTakesTheSamplesMemoryOnceAndExactly)
{
    auto one = [](int) { return std::string("1"); };
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) {
        lines.push_back(valueLine(i % 3 ? 67 : 24, one));
        lines.push_back(i % 2 ? std::string(300, ';') : std::string("text;without;samples")); // not samples
        lines.push_back("");
    }
    // A last field without its ';' is a field all the same: 24 and 52 fields make samples,
    // 68 none.
    for (int i = 0; i < 500; ++i) {
        for (int fields : {24, 52}) {
            std::string unterminated = valueLine(fields, one);
            unterminated.pop_back();
            lines.push_back(unterminated);
        }
        lines.push_back(valueLine(67, one) + "7");
    }
    // Thousands of separators before a sample's own: no sample, however they are counted.
    for (int i = 0; i < 50; ++i)
        lines.push_back(std::string(4096, ';') + valueLine(24, one));
    const std::string path = tempPath("lines.csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << "header\r\n";
        for (const std::string& l : lines)
            out << l << "\r\n";
    }
    struct Case {
        const char* name;
        size_t before; // samples the container holds before
    };
    for (const Case& c : {Case{"empty container", 0}, Case{"a longer datalog before", 20000},
                          Case{"a shorter datalog before", 10}}) {
        SCOPED_TRACE(c.name);
        LoggerT log;
        log.samples.assign(c.before, goldenSample());
        std::vector<double> progress;
        log.pumpIntervalMs = 0;
        log.pumpHook = [&] { progress.push_back(log.readProgress); };
        ASSERT_TRUE(log.LoadFromFile(QString::fromStdString(path)));
        EXPECT_EQ(log.samples.size(), 6000u);
        EXPECT_EQ(log.samples.capacity(), 6000u);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_GT(progress.front(), 0.0);
        EXPECT_LT(progress.back(), 1.0);
        EXPECT_EQ(log.readProgress, 1.0);
    }
}

namespace {
// A file of `lines` of the shortest sample line (a multiple of 10,000), after a header.
std::string shortestLinesFile(const char* name, int lines)
{
    const std::string path = tempPath(name);
    std::ofstream out(path, std::ios::binary);
    out << "header\r\n";
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += ";;;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\n";
    for (int i = 0; i < lines / 10000; ++i)
        out << many;
    return path;
}
} // namespace

// A file whose samples would not fit in the memory the process may still take is refused
// before anything changes.
TEST(LoggerFile, FileBeyondTheMemoryOnOfferIsRefused)
{
    // 400,000 of the shortest sample lines: 19 MB of file, some 200 MB of samples.
    const std::string path = shortestLinesFile("huge.csv", 400000);
    LoggerT log;
    log.samples = Seq().seconds(T0, 3, 30).s;
    log.createMarks();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    long long pages = 0;
    {
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
    }
    ASSERT_GT(pages, 0);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
    const bool read = log.LoadFromFile(QString::fromStdString(path));
    ::setrlimit(RLIMIT_AS, &before);
    EXPECT_FALSE(read);
    EXPECT_EQ(log.lastResult, -2);
    EXPECT_EQ(log.memoryNeeded, int64_t(400000 * sizeof(vk::register_t)));
    EXPECT_LE(log.memoryOffered, int64_t(64u << 20));
    EXPECT_EQ(log.samples.size(), 90u) << "the container is unchanged";
    EXPECT_EQ(log.GetRecordingCount(), 1);
}

// The margin beside the samples: a file is refused with less than about an eighth more
// than its samples need, and read with a third more.  Each row runs in a process of its
// own, so that its address space limit ends with it.
TEST(LoggerFile, MemoryOfferNeedsAMarginBesideTheSamples)
{
    constexpr int kLines = 200000;
    const std::string path = shortestLinesFile("many.csv", kLines);
    const int64_t needed = int64_t(kLines) * int64_t(sizeof(vk::register_t));
    struct Case {
        const char* name;
        double limit; // the address space beyond what the process uses, in samples' sizes
        int result;
        int64_t samples;
    };
    const Case cases[] = {{"5 % more", 1.05, -2, 90}, {"30 % more", 1.3, 200, kLines}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            LoggerT log;
            log.samples = Seq().seconds(T0, 3, 30).s;
            long long pages = 0;
            if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%lld", &pages) != 1)
                    pages = 0;
                std::fclose(f);
            }
            rlimit limited{};
            ::getrlimit(RLIMIT_AS, &limited);
            limited.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(double(needed) * c.limit);
            int64_t report[3] = {0, -1, -1};
            if (pages > 0 && ::setrlimit(RLIMIT_AS, &limited) == 0) {
                log.LoadFromFile(QString::fromStdString(path));
                report[0] = log.lastResult;
                report[1] = log.memoryNeeded;
                report[2] = int64_t(log.samples.size());
            }
            (void)!::write(fds[1], report, sizeof report);
            ::_exit(0);
        }
        ::close(fds[1]);
        int64_t report[3] = {};
        const ssize_t got = ::read(fds[0], report, sizeof report);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(got, ssize_t(sizeof report));
        EXPECT_EQ(report[0], c.result);
        if (c.result == -2) {
            EXPECT_EQ(report[1], needed);
        }
        EXPECT_EQ(report[2], c.samples) << "samples held after the read";
    }
}

// A save removes the temporary files that saves killed part-way left in its folder, and
// only those: a running process's stay.
TEST(LoggerFile, SaveRemovesTheTemporaryFilesOfKilledSaves)
{
    const std::filesystem::path folder = std::filesystem::path(tempPath("x")).parent_path();
    // A process that is gone, and one that runs until the test ends.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        char c;
        ::close(pipeFds[1]);
        // Runs until the test closes its end; what the read returns does not matter.
        [[maybe_unused]] const ssize_t n = ::read(pipeFds[0], &c, 1);
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    const std::string stale = ".vkran-" + std::to_string(gone) + "-0.tmp";
    const std::string live = ".vkran-" + std::to_string(running) + "-3.tmp";
    const std::vector<std::string> others = {".vkran-" + std::to_string(gone) + "-x.tmp", // not one of ours
                                             "vkran-" + std::to_string(gone) + "-0.tmp",
                                             ".vkran-" + std::to_string(gone) + "-0.tmp.csv", "kept.csv"};
    for (const std::string& name : others)
        std::ofstream(folder / name) << "x";
    std::ofstream(folder / stale) << std::string(4096, 'x');
    std::ofstream(folder / live) << "x";
    std::filesystem::create_directory(folder / (".vkran-" + std::to_string(gone) + "-1.tmp")); // a folder stays

    LoggerT log;
    log.samples = Seq().seconds(T0, 2, 30).s;
    log.SetFileName(QString::fromStdString((folder / "run.csv").string()));
    ASSERT_TRUE(log.Save());
    ::close(pipeFds[1]);
    ::waitpid(running, nullptr, 0);

    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names.count(stale), 0u) << "the killed save's file stays";
    EXPECT_EQ(names.count(live), 1u);
    for (const std::string& name : others)
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count(".vkran-" + std::to_string(gone) + "-1.tmp"), 1u);
    EXPECT_EQ(names.count("run.csv"), 1u);
}

namespace {
// The writer's fields as they were first written: std::to_chars of every value.
void oracleFixed(std::string& out, double value, int width, int precision, char separator)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, precision);
    size_t len = res.ec == std::errc() ? static_cast<size_t>(res.ptr - buf) : 0;
    if (separator != '.')
        for (size_t i = 0; i < len; ++i)
            if (buf[i] == '.')
                buf[i] = separator;
    if (static_cast<int>(len) < width)
        out.append(static_cast<size_t>(width) - len, ' ');
    out.append(buf, len);
}

std::string oracleLine(const LoggerT& log, const vk::register_t& s, char separator)
{
    std::string out;
    if (s.type != -1 && s.timeStamp != 0)
        log.WriteMarkerAndDate(out, s);
    else
        log.WriteBlankMarkerAndDate(out);
    for (int c = 0; c < 64; ++c) {
        const LoggerT::ChannelFormat& f = LoggerT::FormatOfChannel(c);
        oracleFixed(out, s.channel[c] * f.factor, f.width, f.precision, separator);
        if (f.trailingBlank)
            out += ' ';
        out += ';';
    }
    return out + "\r\n";
}

// A value on, or just beside, a rounding tie of a channel's format, before its factor.
double nearTie(int i, int c)
{
    const LoggerT::ChannelFormat& f = LoggerT::FormatOfChannel(c);
    const double unit = std::pow(10.0, -f.precision);
    const int k = (i * 7 + c * 13) % 40001 - 20000;
    const double tie = (k + 0.5) * unit;
    double v;
    switch ((i / 3 + c) % 14) {
    case 0: v = tie; break;
    case 1: v = std::nextafter(tie, HUGE_VAL); break;
    case 2: v = std::nextafter(tie, -HUGE_VAL); break;
    case 3: v = tie + 4e-4 * unit; break;
    case 4: v = tie - 4e-4 * unit; break;
    case 5: v = tie + 2e-3 * unit; break;
    case 6: v = tie - 2e-3 * unit; break;
    case 7: v = k * unit; break;                            // on a whole step
    case 8: v = (k % 64) / 64.0 + 0.5 / 64; break;          // ties that binary holds exactly
    case 9: v = -0.4 * unit; break;                          // rounds to a negative zero
    case 10: v = std::ldexp(1.0, 40) + tie; break;           // beyond the scaled range
    case 11: v = (i % 5 == 0) ? HUGE_VAL : (i % 5 == 1) ? -HUGE_VAL : std::nan(""); break;
    case 12: v = 1e15 + tie; break;
    default: v = tie * 1e3 + 0.5 * unit; break;
    }
    return v / f.factor;
}
} // namespace

TEST(LoggerFile, WriterIsByteIdenticalToTheExactConversionNearEveryTie)
{
    constexpr int kSamples = 100000;
    for (char sep : {'.', ','}) {
        SCOPED_TRACE(sep);
        LoggerT log;
        log.SetDecimalSeparator(sep);
        log.samples.reserve(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            vk::register_t r = emptyRegister();
            if (i % 50 == 0) {
                r.type = 1;
                r.timeStamp = 1700000000 + i / 50;
            }
            for (int c = 0; c < 64; ++c)
                r.channel[c] = nearTie(i, c);
            log.samples.push_back(r);
        }
        const std::string path = tempPath("ties.csv");
        log.SetFileName(QString::fromStdString(path));
        ASSERT_TRUE(log.Save());
        const std::string written = readAll(path);
        std::remove(path.c_str());
        const size_t headerEnd = written.find("\r\n") + 2;
        std::string expected;
        expected.reserve(written.size());
        for (const vk::register_t& s : log.samples)
            expected += oracleLine(log, s, sep);
        ASSERT_EQ(written.size() - headerEnd, expected.size());
        // The first line that differs, rather than two files of 40 MB.
        size_t at = 0;
        while (at < expected.size() && written[headerEnd + at] == expected[at])
            ++at;
        if (at < expected.size()) {
            const size_t from = expected.rfind('\n', at) + 1;
            ADD_FAILURE() << "line " << std::count(expected.begin(), expected.begin() + long(at), '\n') << ":\n"
                          << written.substr(headerEnd + from, 450) << "\n"
                          << expected.substr(from, 450);
        }
    }
}

// Lines of some 20 kB (every number 301 digits and more), so that the lines cross the
// end of the writer's buffer; short lines before them move where the long ones fall,
// so that in one row or another a long line starts in any few kB before the buffer ends.
TEST(LoggerFile, LongLinesAcrossTheWritersBufferAreWrittenExactly)
{
    for (int shortLines : {0, 10, 20, 30, 40, 50, 60}) {
        SCOPED_TRACE(shortLines);
        LoggerT log;
        log.SetDecimalSeparator('.');
        for (int i = 0; i < shortLines + 300; ++i) {
            vk::register_t r = emptyRegister();
            if (i % 50 == 0) {
                r.type = 1;
                r.timeStamp = T0 + i / 50;
            }
            for (double& c : r.channel)
                c = i < shortLines ? 1.0 : 1e300;
            log.samples.push_back(r);
        }
        const std::string path = tempPath("long.csv");
        log.SetFileName(QString::fromStdString(path));
        ASSERT_TRUE(log.Save());
        const std::string written = readAll(path);
        const size_t headerEnd = written.find("\r\n") + 2;
        std::string expected;
        for (const vk::register_t& s : log.samples)
            expected += oracleLine(log, s, '.');
        ASSERT_GT(expected.size(), size_t{4} << 20);
        ASSERT_EQ(written.size() - headerEnd, expected.size());
        EXPECT_TRUE(written.compare(headerEnd, std::string::npos, expected) == 0);
    }
}
