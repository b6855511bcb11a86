/*
 * Gathers interface records into samples, divides the samples into recordings and edits those
 * recordings. AddLivePacket stages records by type and FlushSample turns the staged set into one
 * sample. createMarks then finds the recordings, and InterpolateTimes gives their samples a time
 * in seconds; it needs the marks, and the edits need its times. Dividing and discarding move only
 * marks and times, so `samples` keeps its size. Marks hold indexes into `samples`, so the two must
 * change together.
 */
#include "datalog/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <QLocale>

#include "platform/Gvar.h"

LoggerT::LoggerT() : decimalSeparator(SystemDecimalSeparator())
{
    datalogLock();
}

LoggerT::~LoggerT() = default;

char LoggerT::SystemDecimalSeparator()
{
    // Anything but a comma, whatever the locale uses, becomes a point.
    QString point = QLocale::system().decimalPoint();
    return point == QStringLiteral(",") ? ',' : '.';
}

void LoggerT::Clear()
{
    samples.clear();
    marks.clear();
    staging = Staging{};
}

void LoggerT::SetFileName(const QString& name)
{
    // An empty name that is not null is stored.
    if (name.isNull())
        return;
    std::lock_guard lock(datalogLock());
    fileName = name;
}

bool LoggerT::LoadFromFile(const QString& name)
{
    if (!name.isNull())
        fileName = name;
    return Load();
}

bool LoggerT::Load()
{
    std::lock_guard lock(datalogLock());
    lastResult = ReadFile();
    return lastResult == 200;
}

bool LoggerT::Save()
{
    std::lock_guard lock(datalogLock());
    lastResult = WriteFile();
    return lastResult == 200;
}

// ---- records from the interface

namespace {

// Low byte first: 0x34, 0x12 gives 0x1234.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t s16(const uint8_t* p) { return static_cast<int16_t>(u16(p)); }
int8_t s8(const uint8_t* p) { return static_cast<int8_t>(p[0]); }

// Payload bytes are kept from record byte 4 on: record byte n is payload[n - 4].
struct Payload {
    const uint8_t* p;
    uint16_t u16at(int n) const { return u16(p + n - 4); }
    int16_t s16at(int n) const { return s16(p + n - 4); }
    uint8_t u8at(int n) const { return p[n - 4]; }
    int8_t s8at(int n) const { return s8(p + n - 4); }
};

// The raw value 255 gives 0 and not 76.5; 254 gives 76.2.
double vvtAngle(uint8_t b) { return b == 255 ? 0.0 : b * 0.3; }

} // namespace

void LoggerT::AddLivePacket(const uint8_t* record)
{
    int16_t packetType = s16(record + 2);
    // A type 0 record supplies the sample's type and time stamp and closes the sample, so the
    // groups that belong to it must have been staged before.
    if (packetType == 0) {
        staging.baseStaged = true;
        staging.baseType = s16(record + 4);
        staging.baseTimeStamp = static_cast<int32_t>(u16(record + 8) | (static_cast<uint32_t>(u16(record + 10)) << 16));
        FlushSample();
        return;
    }
    if (packetType < 6 || packetType > 14)
        return;
    Slot& slot = staging.extra[packetType - 6];
    // The flush must come before the copy below, which would otherwise overwrite the payload of
    // the sample being closed.
    if (slot.staged)
        FlushSample(); // a repeated type closes the sample being gathered
    std::memcpy(slot.payload, record + 4, sizeof(slot.payload));
    slot.staged = true;
}

void LoggerT::FlushSample()
{
    vk::register_t sample = emptyRegister();
    bool append = false;
    if (staging.baseStaged) {
        sample.type = staging.baseType;
        sample.timeStamp = staging.baseTimeStamp;
        append = true;
    }
    bool anyGroup = false;
    // Type 9 alone makes no sample; its values ride along with the other groups.
    for (int t = 6; t <= 14; ++t)
        if (t != 9 && staging.extra[t - 6].staged)
            anyGroup = true;
    // Groups not staged this time are still read: their slots keep the last payload received, so a
    // channel repeats its last value until a new record comes. Before the first record of a type
    // its payload is all zeros.
    if (anyGroup) {
        double* ch = sample.channel;
        Payload p6{staging.extra[0].payload}, p7{staging.extra[1].payload}, p8{staging.extra[2].payload},
            p9{staging.extra[3].payload}, p10{staging.extra[4].payload}, p11{staging.extra[5].payload},
            p12{staging.extra[6].payload}, p13{staging.extra[7].payload}, p14{staging.extra[8].payload};
        ch[0] = p6.u16at(4);
        // Raw 1000 is the zero point: 2000 gives 1.0 and 500 gives -0.5.
        ch[1] = (p6.u16at(6) - 1000) * 0.001;
        ch[2] = p6.s16at(8) * 0.1;
        ch[3] = p6.u16at(10) * 0.001;
        ch[4] = p6.u16at(12) * 0.001;
        ch[5] = p6.u8at(14);
        ch[6] = p6.s8at(15);

        ch[13] = p7.s16at(4) * 0.001;
        ch[14] = p7.s16at(6) * 0.001;
        ch[12] = p7.u8at(8) / 147.0;
        ch[7] = p7.s8at(9);
        ch[10] = p7.u8at(10) * 0.01;
        ch[11] = p7.u8at(11) * 0.01;
        ch[8] = p7.u8at(12);
        ch[9] = p7.u8at(13);

        for (int i = 0; i < 6; ++i)
            ch[15 + i] = p8.s8at(8 + i);
        // Among these signed bytes, channel 19 is unsigned: a byte read as -56 becomes 200.
        // Channel 24 below is treated alike.
        if (ch[19] < 0)
            ch[19] += 256;

        // Uses the count left by earlier flushes. A type 9 record sets it to 500 at the end of its
        // own flush, so its values appear in the 500 flushes after that and then stop unless
        // another arrives.
        if (staging.holdCount > 0) {
            ch[21] = p9.s16at(4) * 0.001;
            ch[22] = p9.s16at(6) * 0.001;
            ch[23] = p9.s16at(8) * 0.001;
            ch[61] = p9.s16at(10);
        }

        ch[25] = p10.s8at(4);
        ch[26] = p10.s8at(5);
        ch[24] = p10.s8at(6);
        if (ch[24] < 0)
            ch[24] += 256;
        ch[27] = p10.s8at(7);
        ch[28] = p10.s8at(8);
        ch[34] = p10.u8at(10) * 0.1;
        ch[36] = p10.u8at(11) * 0.1;
        ch[35] = p10.u8at(12) * 0.1;
        ch[37] = p10.u8at(13) * 0.1;

        ch[29] = p11.u16at(4);
        ch[30] = p11.u16at(6);
        ch[31] = p11.u16at(8);
        ch[32] = p11.u16at(10);
        ch[33] = p11.u16at(12);

        ch[38] = p12.u16at(4);
        ch[40] = p12.u8at(7) * 0.1;
        ch[41] = p12.s8at(8);
        ch[42] = p12.u8at(9);
        ch[62] = p12.u16at(10) * 0.1;
        ch[63] = p12.u16at(12) * 0.1;

        for (int i = 0; i < 6; ++i)
            ch[43 + i] = p13.u8at(4 + i) * 5.0;

        // Channels 49-60 lie in four groups of three. Bytes 4-7 fill the first of each group,
        // bytes 8-11 the third, and bytes 12-15 the second with a factor of 0.4 and no special
        // 255.
        ch[49] = vvtAngle(p14.u8at(4));
        ch[52] = vvtAngle(p14.u8at(5));
        ch[55] = vvtAngle(p14.u8at(6));
        ch[58] = vvtAngle(p14.u8at(7));
        ch[51] = vvtAngle(p14.u8at(8));
        ch[54] = vvtAngle(p14.u8at(9));
        ch[57] = vvtAngle(p14.u8at(10));
        ch[60] = vvtAngle(p14.u8at(11));
        ch[50] = p14.u8at(12) * 0.4;
        ch[53] = p14.u8at(13) * 0.4;
        ch[56] = p14.u8at(14) * 0.4;
        ch[59] = p14.u8at(15) * 0.4;
        append = true;
    }
    if (append)
        samples.push_back(sample);

    if (staging.extra[3].staged)
        staging.holdCount = kHoldFlushes;
    else if (staging.holdCount > 0)
        --staging.holdCount;

    // Only the flags are reset; the payloads must stay, since later samples repeat them.
    staging.baseStaged = false;
    for (Slot& s : staging.extra)
        s.staged = false;
}

// ---- recordings

namespace {

constexpr int kSamplesPerPace = 4096;

} // namespace

// Alternates two scans, one looking for a recording's start and one for its end. The sample count
// is taken once, so `pace` must not shrink `samples`.
void LoggerT::createMarks(const std::function<void()>& pace)
{
    marks.clear();
    const int n = static_cast<int>(samples.size());
    int i = 0;
    int32_t c = 0;
    while (i < n) {
        logger_mark_t r{0, -1, -1};
        for (; i < n; ++i) {
            if (pace && i % kSamplesPerPace == 0)
                pace();
            const vk::register_t& s = samples[i];
            // Each further type 1 sample moves the start forward until a type -1 sample follows:
            // types 1, 1, -1 start the recording at the second one.
            if (s.type == 1) {
                c = s.timeStamp;
                r = {s.timeStamp, i, i};
            } else if (s.type == -1 && r.startTime != 0) {
                break;
            }
        }
        // Counts the type -1 samples since the last accepted time stamp.
        int g = 0;
        for (; i < n; ++i) {
            if (pace && i % kSamplesPerPace == 0)
                pace();
            const vk::register_t& s = samples[i];
            bool ends = false;
            if (s.type == -1) {
                r.lastSample = i;
                ++g;
            } else if (s.type == 1 || s.type == 2) {
                // Compared as 64-bit so a stamp near the top of the range cannot overflow.
                if (s.timeStamp != c &&
                    (int64_t{c} + 4 < s.timeStamp || registerIsEmpty(s) || g == 0)) {
                    ends = true;
                } else {
                    c = s.timeStamp;
                    r.lastSample = i;
                    g = 0;
                }
            } else if (s.type == 3 || s.type == 4) {
                ends = true;
            } else {
                r.lastSample = i;
            }
            if (ends)
                break;
        }
        // Short recordings are dropped: a span of 50 is too short, 51 is kept.
        if (r.startTime != 0 && r.lastSample - r.firstSample > 50)
            marks.push_back(r);
        // Steps past the sample that ended the recording, so the next search begins after it.
        ++i;
    }
}

void LoggerT::InterpolateTimes(const std::function<void()>& pace)
{
    // Declared outside the loop, so a recording without two usable stamps takes over the step of
    // the one before it, or 0.02 at first.
    double step = 0.02;
    for (const logger_mark_t& m : marks) {
        double elapsed = 0.0;
        int previous = -1;
        int k = 0;
        auto spread = [&](int from, int count) {
            for (int l = 0; l < count; ++l)
                samples[from + l].seconds = elapsed + l * step;
        };
        for (int j = m.firstSample; j < m.lastSample; ++j) {
            if (pace && j % kSamplesPerPace == 0)
                pace();
            if (samples[j].type == 1) {
                // k counts the samples from the previous stamp up to this one. Stamps 100 and 102
                // with k = 40 give a step of 0.05: the samples get 0 to 1.95 and the next stretch
                // starts at 2.
                if (k > 0 && previous >= 0 && samples[previous].timeStamp != 0) {
                    int64_t d = int64_t{samples[j].timeStamp} - samples[previous].timeStamp;
                    // A clock that jumped back keeps the last step instead of a huge one.
                    double span = d >= 0 ? static_cast<double>(d) : k * step;
                    if (d >= 0)
                        step = span / k;
                    spread(previous, k);
                    elapsed += span;
                }
                previous = j;
                k = 0;
            }
            ++k;
        }
        // No stamp closes the last stretch, so it runs on with the last step.
        if (previous >= 0)
            spread(previous, m.lastSample - previous);
    }
}

bool LoggerT::HoldsData() const
{
    return std::any_of(samples.begin(), samples.end(), [](const vk::register_t& s) {
        return !registerIsEmpty(s) || (s.type != -1 && s.timeStamp != 0);
    });
}

int LoggerT::GetRecordingCount() const { return static_cast<int>(marks.size()); }

int LoggerT::GetRecordingLength(int a) const
{
    return validRecording(a) ? marks[a].lastSample - marks[a].firstSample : 0;
}

vk::register_t LoggerT::GetSample(int a, int b) const
{
    const int index = SampleIndex(a, b);
    return index >= 0 ? samples[size_t(index)] : emptyRegister();
}

int LoggerT::SampleIndex(int a, int b) const
{
    if (!validRecording(a) || b < 0 || b >= marks[a].lastSample - marks[a].firstSample)
        return -1;
    // The sum is checked against `samples` as well, since a mark can reach past the end if the
    // vector was changed without it; 64 bits keep the sum from overflowing.
    const int64_t index = int64_t{marks[a].firstSample} + b;
    return index >= 0 && index < static_cast<int64_t>(samples.size()) ? static_cast<int>(index) : -1;
}

std::string LoggerT::DateText(int32_t timeStamp)
{
    TGVar calendar;
    int32_t t = timeStamp;
    // The year counts from 1900 and the day from 0, hence the corrections; the month is used as
    // returned.
    int year = calendar.ObtenerAnio(t) + 1900;
    int month = calendar.ObtenerMes(t);
    int day = calendar.ObtenerDias(t) + 1;
    int hour = calendar.ObtenerHoras(t);
    int minute = calendar.ObtenerMinutos(t);
    int second = calendar.ObtenerSegundos(t);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d;%02d:%02d:%02d;", year, month, day, hour, minute, second);
    return text;
}

QString LoggerT::GetRecordingDateText(int a) const
{
    if (!validRecording(a))
        return QStringLiteral("-------");
    return QString::fromStdString(DateText(marks[a].startTime));
}

int LoggerT::findTime(int a, double x) const
{
    if (!validRecording(a))
        return -1;
    // Gives an index into `samples`, not one relative to the recording. Without InterpolateTimes
    // the times mean nothing here; an x past the end, or NaN, finds no sample.
    for (int j = marks[a].firstSample; j < marks[a].lastSample && j < static_cast<int>(samples.size()); ++j)
        if (samples[j].seconds >= x)
            return j;
    return -1;
}

namespace {
int32_t wholeSeconds(double x)
{
    // Written so that NaN fails too; converting such values to int32_t would be undefined.
    // Otherwise 12.7 gives 12 and -2.9 gives -2.
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return 0;
    return static_cast<int32_t>(std::trunc(x));
}
} // namespace

bool LoggerT::Divide(int a, double x)
{
    std::lock_guard lock(datalogLock());
    int j = findTime(a, x);
    if (j < 0)
        return false;
    // The tail must take over lastSample before the next line shortens the first part. With a
    // start time of 1000 and x = 12.7 the tail starts at 1012, and its sample at 12.72 moves to
    // 0.02.
    logger_mark_t tail{static_cast<int32_t>(int64_t{marks[a].startTime} + wholeSeconds(x)), j, marks[a].lastSample};
    marks[a].lastSample = j;
    for (int s = j; s < tail.lastSample; ++s)
        samples[s].seconds -= x;
    // Recordings after a move up by one, so numbers held by a caller are out of date.
    marks.insert(marks.begin() + a + 1, tail);
    return true;
}

bool LoggerT::DiscardFromStart(int a, double x)
{
    std::lock_guard lock(datalogLock());
    int j = findTime(a, x);
    if (j < 0)
        return false;
    // The samples before j stay in memory outside the recording; the rest are shifted so that time
    // again counts from the cut.
    marks[a].firstSample = j;
    marks[a].startTime = static_cast<int32_t>(int64_t{marks[a].startTime} + wholeSeconds(x));
    for (int s = j; s < marks[a].lastSample; ++s)
        samples[s].seconds -= x;
    return true;
}

bool LoggerT::DiscardToTheEnd(int a, double x)
{
    std::lock_guard lock(datalogLock());
    int j = findTime(a, x);
    if (j < 0)
        return false;
    // The start does not move, so times and start time stay valid.
    marks[a].lastSample = j;
    return true;
}
