// The datalog text file: one semicolon-separated line per sample, CR LF line ends,
// numbers with the user's decimal separator.  Written and read without the process
// locale, so a file reads the same whatever the desktop's regional settings.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <QFile>

#include "datalog/Logger.h"
#include "platform/RegularFile.h"

namespace {

const char kHeader[] =
    "          ;FECHA     ;HORA    ;RPM   ;MAP   ;ADV   ;TIN A ;TIN B ;TPS ;AIRE;AGUA;T.A%;T.B%;EGO1;EGO2;AFR "
    ";F.MASS;A.MASS;SNS1;SNS2;SNS3;SNS4;SNS5;SNS6;ACCX;ACCY;ACCZ;OILP;BST.;GEAR;SYNC;NOIS;SPND;SPD ;DISND "
    ";DISD  ;TIME  ;     ;    ;     ;    ;      ;    ;    ;    ;    ;EFT1 ;EGT2 ;EGT3 ;EGT4 ;EGT5 ;EGT6 "
    ";VVTA1;VVTP1;VVTT1;VVTA2;VVTP2;VVTT2;";

const char* const kMarkers[7] = {"RESET     ", "SEGUNDO   ", "MINUTO    ", "VK-RAN ON ",
                                 "VK-RAN OFF", "OBD-II ON ", "OBD-II OFF"};

// How each channel is printed: width and precision of its "%w.pf", the factor applied
// first, whether a blank follows the number, and its blank field width.
struct ChannelFormat {
    int width;
    int precision;
    double factor;
    bool trailingBlank;
    int blankWidth;
};

constexpr ChannelFormat F(int w, int p, int blank, double factor = 1.0, bool trailing = true)
{
    return {w, p, factor, trailing, blank};
}

const ChannelFormat kFormats[64] = {
    F(5, 0, 6), F(5, 3, 6), F(5, 1, 6), F(5, 2, 6), F(5, 2, 6), F(3, 0, 4), F(3, 0, 4),          // 0-6
    F(3, 0, 4), F(3, 0, 4), F(3, 0, 4), F(3, 0, 4, 100), F(3, 0, 4, 100), F(3, 0, 4, 150),        // 7-12
    F(5, 2, 6), F(5, 2, 6),                                                                       // 13-14
    F(3, 0, 4), F(3, 0, 4), F(3, 0, 4), F(3, 0, 4), F(3, 0, 4), F(3, 0, 4),                       // 15-20
    F(3, 0, 4, 1000), F(3, 0, 4, 1000), F(3, 0, 4, 1000),                                         // 21-23
    F(3, 0, 4), F(3, 0, 4), F(3, 0, 4), F(3, 0, 4), F(3, 0, 4),                                   // 24-28
    F(3, 0, 4), F(3, 0, 4), F(5, 0, 6), F(5, 0, 6), F(5, 2, 6),                                   // 29-33
    F(2, 1, 5), F(2, 1, 4), F(2, 1, 5), F(2, 1, 4),                                               // 34-37
    F(5, 0, 6), F(3, 0, 4), F(2, 1, 4), F(3, 0, 4), F(3, 0, 4),                                   // 38-42
    F(4, 0, 5), F(4, 0, 5), F(4, 0, 5), F(4, 0, 5), F(4, 0, 5), F(4, 0, 5),                       // 43-48
    F(5, 1, 5, 1, false), F(5, 1, 5, 1, false), F(5, 1, 5, 1, false), F(5, 1, 5, 1, false),       // 49-52
    F(5, 1, 5, 1, false), F(5, 1, 5, 1, false), F(5, 1, 5, 1, false), F(5, 1, 5, 1, false),       // 53-56
    F(5, 1, 5, 1, false), F(5, 1, 5, 1, false), F(5, 1, 5, 1, false), F(5, 1, 5, 1, false),       // 57-60
    F(3, 0, 4), F(5, 3, 6), F(5, 3, 6),                                                           // 61-63
};

// "%<width>.<precision>f" with an explicit decimal separator.
void appendFixed(std::string& out, double value, int width, int precision, char separator)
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

// scanf-like "%<width>d" on a cursor: leading blanks, optional sign, digits.
bool scanInt(const char*& p, const char* end, int width, int& value)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    const char* start = p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    long v = 0;
    int digits = 0;
    while (p < end && p - start < width && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0)
        return false;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

bool scanLiteral(const char*& p, const char* end, char c)
{
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};

} // namespace

void LoggerT::WriteMarkerAndDate(std::string& out, const vk::register_t& sample) const
{
    if (sample.type >= 0 && sample.type <= 6)
        out += kMarkers[sample.type];
    else
        out.append(10, ' ');
    out += ';';
    out += DateText(sample.timeStamp);
}

void LoggerT::WriteBlankMarkerAndDate(std::string& out) const { out += "          ;          ;        ;"; }

void LoggerT::WriteValues(std::string& out, const vk::register_t& sample) const
{
    for (int c = 0; c < 64; ++c) {
        const ChannelFormat& f = kFormats[c];
        appendFixed(out, sample.channel[c] * f.factor, f.width, f.precision, decimalSeparator);
        if (f.trailingBlank)
            out += ' ';
        out += ';';
    }
}

void LoggerT::WriteBlankValues(std::string& out) const
{
    for (const ChannelFormat& f : kFormats) {
        out.append(static_cast<size_t>(f.blankWidth), ' ');
        out += ';';
    }
}

int LoggerT::WriteFile()
{
    createMarks();
    InterpolateTimes();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(fileName).constData(), "wb"));
    if (!file)
        return -1;
    std::string buffer;
    buffer.reserve(1 << 20);
    buffer += kHeader;
    buffer += "\r\n";
    bool ok = true;
    for (const vk::register_t& s : samples) {
        if (s.type != -1 && s.timeStamp != 0)
            WriteMarkerAndDate(buffer, s);
        else
            WriteBlankMarkerAndDate(buffer);
        if (registerIsEmpty(s))
            WriteBlankValues(buffer);
        else
            WriteValues(buffer, s);
        buffer += "\r\n";
        if (buffer.size() > (1 << 20) - 2048) {
            ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), file.get()) == buffer.size();
            buffer.clear();
        }
    }
    ok = ok && std::fwrite(buffer.data(), 1, buffer.size(), file.get()) == buffer.size();
    ok = std::fflush(file.get()) == 0 && ok;
    ok = std::fclose(file.release()) == 0 && ok;
    // A full disk or a failed close must not pass for a saved datalog.
    return ok ? 200 : -1;
}

int LoggerT::ReadFile()
{
    const int fd = platform::openRegularFile(QFile::encodeName(fileName).toStdString());
    if (fd < 0)
        return -1;
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return -1;
    }
    marks.clear();
    samples.clear();
    bool first = true;
    int counter = 0;
    std::string line;
    bool overlong = false;
    char piece[4096];
    auto endOfLine = [&] {
        size_t len = line.size();
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            --len;
        line.resize(len);
        if (first)
            first = false;
        else if (!overlong)
            ParseLine(line);
        line.clear();
        overlong = false;
        if (++counter > 1000) {
            counter = 0;
            if (pumpHook)
                pumpHook();
        }
    };
    bool pendingText = false;
    while (std::fgets(piece, sizeof piece, file.get())) {
        const size_t n = std::strlen(piece);
        pendingText = true;
        // No line the writer makes comes near the bound: a longer one is no sample and
        // is not kept in memory.
        if (!overlong && line.size() + n <= kMaxLineBytes)
            line.append(piece, n);
        else
            overlong = true;
        if (n > 0 && piece[n - 1] == '\n') {
            endOfLine();
            pendingText = false;
        }
    }
    if (pendingText)
        endOfLine();
    bool readError = std::ferror(file.get()) != 0;
    createMarks();
    InterpolateTimes();
    return readError ? -1 : 200;
}

std::vector<std::string> LoggerT::SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t semi = line.find(';', start);
        if (semi == std::string::npos) {
            if (start < line.size())
                fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, semi - start));
        start = semi + 1;
    }
    return fields;
}

int LoggerT::ParseNumber(const std::string& field, double& channel)
{
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r' || *p == '\n'))
        ++p;
    if (p == end)
        return -1;
    // Either separator reads, so files move between desktops with different settings.
    char buf[128];
    size_t n = std::min(static_cast<size_t>(end - p), sizeof(buf) - 1);
    std::memcpy(buf, p, n);
    for (size_t i = 0; i < n; ++i)
        if (buf[i] == ',')
            buf[i] = '.';
    const char* q = buf;
    const char* qend = buf + n;
    if (q < qend && *q == '+')
        ++q;
    double value = 0.0;
    auto res = std::from_chars(q, qend, value, std::chars_format::general);
    if (res.ec == std::errc::invalid_argument)
        return 0;
    if (res.ec == std::errc::result_out_of_range)
        value = (*q == '-') ? -HUGE_VAL : HUGE_VAL;
    channel = value;
    return 1;
}

bool LoggerT::IsLeapYear(int16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int LoggerT::DateToSeconds(int year, int month, int day, int hour, int minute, int second)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t days = 0;
    for (int y = 1970; y < year; ++y)
        days += IsLeapYear(static_cast<int16_t>(y)) ? 366 : 365;
    for (int m = 1; m < month && m <= 12; ++m)
        days += kDays[m - 1];
    if (month > 2 && IsLeapYear(static_cast<int16_t>(year)))
        days += 1;
    days += day - 1;
    int64_t total = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
    return static_cast<int32_t>(static_cast<uint32_t>(total));
}

int LoggerT::ParseDateTime(const std::string& date, const std::string& time)
{
    std::string joined = date + ";" + time;
    const char* p = joined.data();
    const char* end = p + joined.size();
    int v[6];
    bool ok = scanInt(p, end, 4, v[0]) && scanLiteral(p, end, '-') && scanInt(p, end, 2, v[1]) &&
              scanLiteral(p, end, '-') && scanInt(p, end, 2, v[2]) && scanLiteral(p, end, ';') &&
              scanInt(p, end, 2, v[3]) && scanLiteral(p, end, ':') && scanInt(p, end, 2, v[4]) &&
              scanLiteral(p, end, ':') && scanInt(p, end, 2, v[5]);
    if (!ok)
        return DateToSeconds(1970, 1, 1, 0, 0, 0);
    return DateToSeconds(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void LoggerT::ParseLine(const std::string& line)
{
    vk::register_t sample = emptyRegister();
    // Counted before the fields are built, so a line of nothing but separators costs
    // no list of empty fields.
    const size_t last = line.rfind(';');
    const size_t separators = size_t(std::count(line.begin(), line.end(), ';'));
    const size_t fieldCount = separators + (last == std::string::npos ? !line.empty() : last + 1 < line.size());
    const int count = fieldCount > 67 ? 0 : static_cast<int>(fieldCount);
    switch (count) {
    case 24: case 27: case 32: case 37: case 41: case 46: case 52: case 64: case 65: case 66: case 67:
        break;
    default:
        return;
    }
    std::vector<std::string> fields = SplitFields(line);
    for (int t = 0; t < 7; ++t) {
        if (fields[0] == kMarkers[t]) {
            sample.type = static_cast<int16_t>(t);
            sample.timeStamp = ParseDateTime(fields[1], fields[2]);
            break;
        }
    }
    double* ch = sample.channel;
    auto read = [&](int from, int to) {
        int sum = 0;
        for (int c = from; c <= to; ++c)
            sum += ParseNumber(fields[c + 3], ch[c]);
        return sum;
    };
    int sum = read(0, 20);
    if (sum != 21) {
        samples.push_back(sample);
        return;
    }
    ch[10] *= 0.01;
    ch[11] *= 0.01;
    ch[12] *= 1.0 / 150.0;
    if (ch[10] < 0)
        ch[10] += 2.56;
    if (ch[11] < 0)
        ch[11] += 2.56;
    if (count >= 27) {
        sum += read(21, 23);
        if (sum == 24)
            for (int c = 21; c <= 23; ++c)
                ch[c] *= 0.001;
    }
    // Column 33 is read as written: the writer prints it unscaled.
    const struct {
        int threshold, from, to;
    } groups[] = {{32, 24, 28}, {37, 29, 33}, {41, 34, 37}, {46, 38, 42}, {52, 43, 48},
                  {64, 49, 60}, {65, 61, 61}, {66, 62, 62}, {67, 63, 63}};
    for (const auto& g : groups)
        if (count >= g.threshold)
            read(g.from, g.to);
    if (ch[24] < 0)
        ch[24] += 256;
    if (ch[19] < 0)
        ch[19] += 256;
    samples.push_back(sample);
}
