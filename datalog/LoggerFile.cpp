// The datalog text file: one semicolon-separated line per sample, CR LF line ends,
// numbers with the user's decimal separator.  Written and read without the process
// locale, so a file reads the same whatever the desktop's regional settings.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "datalog/Logger.h"
#include "platform/LargePages.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

namespace {

const char kHeader[] =
    "          ;FECHA     ;HORA    ;RPM   ;MAP   ;ADV   ;TIN A ;TIN B ;TPS ;AIRE;AGUA;T.A%;T.B%;EGO1;EGO2;AFR "
    ";F.MASS;A.MASS;SNS1;SNS2;SNS3;SNS4;SNS5;SNS6;ACCX;ACCY;ACCZ;OILP;BST.;GEAR;SYNC;NOIS;SPND;SPD ;DISND "
    ";DISD  ;TIME  ;     ;    ;     ;    ;      ;    ;    ;    ;    ;EFT1 ;EGT2 ;EGT3 ;EGT4 ;EGT5 ;EGT6 "
    ";VVTA1;VVTP1;VVTT1;VVTA2;VVTP2;VVTT2;";

const char kBlankMarkerAndDate[] = "          ;          ;        ;";

const char* const kMarkers[7] = {"RESET     ", "SEGUNDO   ", "MINUTO    ", "VK-RAN ON ",
                                 "VK-RAN OFF", "OBD-II ON ", "OBD-II OFF"};

using ChannelFormat = LoggerT::ChannelFormat;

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

// The longest a field prints as: any double in "%.3f" with its sign and separator.
constexpr size_t kMaxField = 400;
// What a field of the fast form is copied as: the longest it prints as (sign, 16 digits,
// separator, 3 decimals) rounded up.
constexpr size_t kFieldCopy = 24;
// The longest line: marker, date and time, the 64 fields with their blank and ';', CR LF.
constexpr size_t kMaxLine = 32 + 64 * (kMaxField + 2) + 2;

// "%<width>.<precision>f" with an explicit decimal separator, at p (room for kMaxField),
// by the exact conversion; returns the end.
[[gnu::noinline]] char* putFixedExact(char* p, double value, int width, int precision, char separator)
{
    char buf[kMaxField];
    auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, precision);
    const size_t len = res.ec == std::errc() ? static_cast<size_t>(res.ptr - buf) : 0;
    if (separator != '.')
        for (size_t i = 0; i < len; ++i)
            if (buf[i] == '.')
                buf[i] = separator;
    if (static_cast<int>(len) < width) {
        std::memset(p, ' ', static_cast<size_t>(width) - len);
        p += static_cast<size_t>(width) - len;
    }
    std::memcpy(p, buf, len);
    return p + len;
}

// The two digits of v (below 100) before b; returns where they start.
inline char* pairBack(char* b, uint64_t v)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    b -= 2;
    std::memcpy(b, kPairs + 2 * v, 2);
    return b;
}

// The same, the correctly rounded decimal of the value (ties to even).  For the
// precisions the file uses, the value is scaled and rounded to an integer.  Rounding the
// product is monotonic and k + 0.5 is a double below 2^52, so the scaled value never
// crosses a tie; it can only land on one, and then the product's rounding error, which
// a fused multiply-add gives exactly, tells which side of the tie the value lies on.
inline char* putFixed(char* p, double value, int width, int precision, char separator)
{
    static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    if (precision < 0 || precision > 3)
        return putFixedExact(p, value, width, precision, separator);
    const double m = std::fabs(value) * kScale[precision];
    if (!(m < 0x1p52))  // NaN and infinity too
        return putFixedExact(p, value, width, precision, separator);
    const uint64_t whole = static_cast<uint64_t>(m);  // m is not negative: its floor
    const double frac = m - static_cast<double>(whole);
    bool up = frac > 0.5;
    if (frac == 0.5) {
        const double error = std::fma(std::fabs(value), kScale[precision], -m);
        up = error > 0 || (error == 0 && (whole & 1) != 0);
    }
    const uint64_t k = whole + (up ? 1 : 0);
    uint64_t ip = k, f = 0;
    switch (precision) {  // constant divisors: no division instruction
    case 1: ip = k / 10, f = k % 10; break;
    case 2: ip = k / 100, f = k % 100; break;
    case 3: ip = k / 1000, f = k % 1000; break;
    default: break;
    }
    // Built from the last digit back in a scratch field, then copied whole: the line
    // being built has room past any field.
    char scratch[2 * kFieldCopy];
    char* const end = scratch + kFieldCopy;
    char* b = end;
    switch (precision) {
    case 1: *--b = static_cast<char>('0' + f); break;
    case 2: b = pairBack(b, f); break;
    case 3: b = pairBack(b, f % 100), *--b = static_cast<char>('0' + f / 100); break;
    default: break;
    }
    if (precision > 0)
        *--b = separator;
    while (ip >= 100) {
        const uint64_t q = ip / 100;
        b = pairBack(b, ip - 100 * q);
        ip = q;
    }
    if (ip >= 10)
        b = pairBack(b, ip);
    else
        *--b = static_cast<char>('0' + ip);
    if (std::signbit(value))
        *--b = '-';
    const int len = static_cast<int>(end - b);
    if (len < width) {
        if (width - len <= 8)
            std::memcpy(p, "        ", 8);
        else
            std::memset(p, ' ', static_cast<size_t>(width - len));
        p += width - len;
    }
    std::memcpy(p, b, kFieldCopy);
    return p + len;
}

char* put(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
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

const LoggerT::ChannelFormat& LoggerT::FormatOfChannel(int c) { return kFormats[std::clamp(c, 0, 63)]; }

char* LoggerT::PutMarkerAndDate(char* p, const vk::register_t& sample) const
{
    p = sample.type >= 0 && sample.type <= 6 ? put(p, kMarkers[sample.type]) : put(p, "          ");
    *p++ = ';';
    return put(p, DateText(sample.timeStamp));
}

char* LoggerT::PutValues(char* p, const vk::register_t& sample) const
{
    for (int c = 0; c < 64; ++c) {
        const ChannelFormat& f = kFormats[c];
        p = putFixed(p, sample.channel[c] * f.factor, f.width, f.precision, decimalSeparator);
        if (f.trailingBlank)
            *p++ = ' ';
        *p++ = ';';
    }
    return p;
}

char* LoggerT::PutBlankValues(char* p) const
{
    for (const ChannelFormat& f : kFormats) {
        std::memset(p, ' ', static_cast<size_t>(f.blankWidth));
        p += f.blankWidth;
        *p++ = ';';
    }
    return p;
}

void LoggerT::WriteMarkerAndDate(std::string& out, const vk::register_t& sample) const
{
    char line[kMaxLine];
    out.append(line, PutMarkerAndDate(line, sample));
}

void LoggerT::WriteBlankMarkerAndDate(std::string& out) const { out += kBlankMarkerAndDate; }

void LoggerT::WriteValues(std::string& out, const vk::register_t& sample) const
{
    char line[kMaxLine];
    out.append(line, PutValues(line, sample));
}

void LoggerT::WriteBlankValues(std::string& out) const
{
    char line[kMaxLine];
    out.append(line, PutBlankValues(line));
}

namespace {

// A buffer that lines are formatted straight into, grown when a line might not fit.  It
// starts at `initial` bytes, in large pages: a short save otherwise spent most of its
// time on the page faults of its fresh buffers.
struct LineBuffer {
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes;
    size_t capacity = 0, used = 0;
    // Room for n more bytes at the end.
    char* room(size_t n, size_t initial)
    {
        if (capacity - used < n) {
            const size_t grown = std::max({2 * capacity, used + n, initial});
            std::unique_ptr<char, Free> larger(platform::allocateInHugePages(grown));
            if (!larger)
                throw std::bad_alloc();
            if (used)
                std::memcpy(larger.get(), bytes.get(), used);
            bytes = std::move(larger);
            capacity = grown;
        }
        return bytes.get() + used;
    }
};

// Formats `blocks` blocks on up to `threads` threads and hands each to `write` in order,
// so that the disk gets the file's bytes as they would come from one thread; stops at
// the first write that fails.  A few blocks at most wait formatted at any time.
template <class Format, class Write>
bool formatInOrder(size_t blocks, unsigned threads, Format&& format, Write&& write)
{
    threads = static_cast<unsigned>(std::min<size_t>(threads, blocks > 1 ? blocks : 0));
    if (threads == 0) {
        LineBuffer buffer;
        for (size_t b = 0; b < blocks; ++b) {
            buffer.used = 0;
            format(b, buffer);
            if (!write(std::string_view(buffer.bytes.get(), buffer.used)))
                return false;
        }
        return true;
    }
    struct Slot {
        LineBuffer buffer;
        size_t block = SIZE_MAX;  // the block it holds, once formatted
    };
    const size_t depth = 2 * size_t{threads};
    std::vector<Slot> ring(depth);
    std::mutex m;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    bool stop = false;
    std::exception_ptr failure;  // of a thread's formatting, passed on to the caller
    auto work = [&] {
        for (;;) {
            size_t b;
            {
                std::unique_lock lock(m);
                // A block's slot is free once the block `depth` before it was written.
                changed.wait(lock, [&] { return stop || next >= blocks || written + depth > next; });
                if (stop || next >= blocks)
                    return;
                b = next++;
            }
            Slot& slot = ring[b % depth];
            slot.buffer.used = 0;
            try {
                format(b, slot.buffer);
            } catch (...) {
                {
                    std::lock_guard lock(m);
                    failure = std::current_exception();
                    stop = true;
                }
                changed.notify_all();
                return;
            }
            {
                std::lock_guard lock(m);
                slot.block = b;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads, or none: the rest is formatted here
        }
    }
    bool ok = true;
    for (size_t b = 0; b < blocks && ok; ++b) {
        Slot& slot = ring[b % depth];
        bool ready, failed;
        {
            std::unique_lock lock(m);
            if (pool.empty() && next == b) {
                ++next;
                ready = false;
            } else {
                changed.wait(lock, [&] { return slot.block == b || failure; });
                ready = true;
            }
            failed = failure != nullptr;
        }
        if (failed)
            break;
        if (!ready) {
            slot.buffer.used = 0;
            format(b, slot.buffer);
        }
        ok = write(std::string_view(slot.buffer.bytes.get(), slot.buffer.used));
        {
            std::lock_guard lock(m);
            ++written;
            stop = !ok;
        }
        changed.notify_all();
    }
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return ok;
}

} // namespace

int LoggerT::WriteFile()
{
    createMarks();
    InterpolateTimes();
    // The previous file stays whole until the new one is on the disk.
    platform::ReplacingFile file(QFile::encodeName(fileName).toStdString());
    lastError = file.error();
    if (!file.isOpen())
        return -1;
    char header[sizeof kHeader + 2];
    if (!file.write({header, size_t(put(put(header, kHeader), "\r\n") - header)})) {
        lastError = file.error();
        return -1;
    }
    // The lines go straight into the blocks' buffers; formatting, not the disk, is what
    // holds a save back, so blocks are formatted side by side.
    constexpr size_t kBlockSamples = 2048;
    constexpr unsigned kMostThreads = 4;
    const size_t blocks = (samples.size() + kBlockSamples - 1) / kBlockSamples;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    auto format = [this](size_t block, LineBuffer& out) {
        const size_t end = std::min(samples.size(), (block + 1) * kBlockSamples);
        for (size_t i = block * kBlockSamples; i < end; ++i) {
            const vk::register_t& s = samples[i];
            char* p = out.room(kMaxLine, kBlockSamples * 512);
            char* const begin = p;
            if (s.type != -1 && s.timeStamp != 0)
                p = PutMarkerAndDate(p, s);
            else
                p = put(p, kBlankMarkerAndDate);
            p = registerIsEmpty(s) ? PutBlankValues(p) : PutValues(p, s);
            p = put(p, "\r\n");
            out.used += size_t(p - begin);
        }
    };
    // A full disk or a failed flush must not pass for a saved datalog.
    const bool saved =
        formatInOrder(blocks, threads > 1 ? threads : 0, format, [&](std::string_view bytes) { return file.write(bytes); }) &&
        file.commit();
    lastError = file.error();
    return saved ? 200 : -1;
}

namespace {

// The lines of a datalog file in order, without their line ends: the first is dropped,
// whatever it holds, and one longer than LoggerT::kMaxLineBytes is passed over whole
// (no line the writer makes comes near it, and it is never kept in memory).  `block`
// runs after every block read with the bytes read so far.  A last line without its line
// end is a file cut short (the writer ends every line): it is not passed on, and `cut`
// says so.  False on a read error.
template <class Line, class Block>
bool forEachLine(std::FILE* file, std::vector<char>& buffer, Line&& line, Block&& block, bool& cut)
{
    cut = false;
    size_t held = 0;
    int64_t read = 0;
    bool first = true, eof = false, overlong = false;
    auto take = [&](std::string_view text) {
        if (overlong) {
            // The tail of a line past the bound.
            overlong = false;
            return;
        }
        if (text.size() > LoggerT::kMaxLineBytes || first) {
            first = false;
            return;
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        line(text);
    };
    while (!eof) {
        // Lines are cut out of the buffer in place; one that straddles its end moves to the front.
        const size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file);
        eof = got == 0;
        held += got;
        read += int64_t(got);
        size_t begin = 0;
        for (;;) {
            const void* nl = std::memchr(buffer.data() + begin, '\n', held - begin);
            if (!nl)
                break;
            const size_t end = static_cast<size_t>(static_cast<const char*>(nl) - buffer.data()) + 1;
            take(std::string_view(buffer.data() + begin, end - begin));
            begin = end;
        }
        if (eof && begin < held) {
            // Cut between the CR and the LF, the line itself is whole.
            if (buffer[held - 1] == '\r')
                take(std::string_view(buffer.data() + begin, held - begin));
            else if (!overlong && !first)
                cut = true;
            begin = held;
        }
        if (held - begin > LoggerT::kMaxLineBytes) {
            begin = held;
            overlong = true;
            first = false;
        }
        std::memmove(buffer.data(), buffer.data() + begin, held - begin);
        held -= begin;
        block(read);
    }
    return std::ferror(file) == 0;
}

// The fields of a line as LoggerT::ParseLine cuts them: one per ";", and the text after
// the last one when it is not empty.  Sixteen bytes are compared at a time, each lane
// counting its hits (up to 255 before they are summed): the count costs a fraction of
// reading the file.
int countFields(std::string_view line)
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const char* p = line.data();
    const char* const end = p + line.size();
    int count = 0;
    while (end - p >= 16) {
        Bytes hits = {};
        const char* const stop = p + std::min<std::ptrdiff_t>((end - p) / 16, 255) * 16;
        for (; p < stop; p += 16) {
            Bytes bytes;
            std::memcpy(&bytes, p, 16);
            hits -= reinterpret_cast<Bytes>(bytes == ';');
        }
        for (int i = 0; i < 16; ++i)
            count += hits[i];
    }
    for (; p < end; ++p)
        count += *p == ';';
    return count + (!line.empty() && line.back() != ';');
}

int64_t fromFile(const char* path, const char* format)
{
    long long value = -1;
    if (std::FILE* f = std::fopen(path, "re")) {
        char text[256];
        while (std::fgets(text, sizeof text, f))
            if (std::sscanf(text, format, &value) == 1)
                break;
        std::fclose(f);
    }
    return value;
}

// Bytes this process may still take: the machine's memory that is free or can be freed
// without swapping, within the process's limits and its control group's.
int64_t memoryOnOffer()
{
    int64_t offer = INT64_MAX;
    const int64_t available = fromFile("/proc/meminfo", "MemAvailable: %lld kB");
    if (available >= 0)
        offer = available * 1024;
    long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0; // pages
    if (std::FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%lld %lld %lld %lld %lld %lld", &size, &resident, &shared, &text, &lib, &data) != 6)
            size = data = 0;
        std::fclose(f);
    }
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    for (const auto& [resource, used] : {std::pair{RLIMIT_AS, size * page}, std::pair{RLIMIT_DATA, data * page}}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            offer = std::min<int64_t>(offer, int64_t(limit.rlim_cur) - used);
    }
    // cgroup v2: the line "0::<group>".
    char group[512] = {};
    if (std::FILE* f = std::fopen("/proc/self/cgroup", "re")) {
        char text[600];
        while (std::fgets(text, sizeof text, f))
            if (std::sscanf(text, "0::%511s", group) == 1)
                break;
        std::fclose(f);
    }
    if (group[0] == '/') {
        const std::string base = std::string("/sys/fs/cgroup") + (std::strcmp(group, "/") == 0 ? "" : group);
        const int64_t max = fromFile((base + "/memory.max").c_str(), "%lld");
        const int64_t current = fromFile((base + "/memory.current").c_str(), "%lld");
        if (max >= 0 && current >= 0)
            offer = std::min(offer, max - current);
    }
    return std::max<int64_t>(offer, 0);
}

// Runs the hook once `interval` has passed since it last ran (or since the start): the
// main loop is served by the time a read takes, whatever its lines are like.
class Pacer {
public:
    Pacer(const std::function<void()>& hook, int intervalMs) : hook_(hook), interval_(intervalMs)
    {
        next_ = std::chrono::steady_clock::now() + interval_;
    }
    void operator()()
    {
        if (!hook_ || std::chrono::steady_clock::now() < next_)
            return;
        hook_();
        next_ = std::chrono::steady_clock::now() + interval_;
    }

private:
    const std::function<void()>& hook_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point next_;
};

} // namespace

bool LoggerT::AcceptedFieldCount(int fields)
{
    switch (fields) {
    case 24: case 27: case 32: case 37: case 41: case 46: case 52: case 64: case 65: case 66: case 67:
        return true;
    default:
        return false;
    }
}

int LoggerT::ReadFile()
{
    lastLineCut = false;
    // No bound on the size: recordings run to hundreds of megabytes.
    const int fd = platform::openRegularFile(QFile::encodeName(fileName).toStdString(), &lastRefusal);
    if (fd < 0) {
        lastError = errno;
        return -1;
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        lastError = errno;
        ::close(fd);
        return -1;
    }
    struct stat st{};
    const int64_t fileSize =
        ::fstat(::fileno(file.get()), &st) == 0 ? std::max<int64_t>(static_cast<int64_t>(st.st_size), 1) : 1;
    std::vector<char> buffer(size_t{1} << 20);
    readProgress = 0.0;
    Pacer pace(pumpHook, pumpIntervalMs);

    // First the samples are counted, so that they take their memory once, exactly, and a
    // file that would not fit is refused before anything changes.  Counting is a fraction
    // of the parse's work.
    constexpr double kCountShare = 0.1;
    // And the recordings are found once the samples are in.
    constexpr double kMarkShare = 0.02;
    size_t count = 0;
    bool cut = false;
    bool ok = forEachLine(
        file.get(), buffer, [&](std::string_view line) { count += AcceptedFieldCount(countFields(line)); },
        [&](int64_t read) {
            readProgress = kCountShare * double(read) / double(fileSize);
            pace();
        },
        cut);
    if (!ok || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        lastError = errno ? errno : EIO;
        return -1;
    }
    const int64_t needed = int64_t(count) * int64_t(sizeof(vk::register_t));
    const int64_t offered = memoryOnOffer();
    // An eighth beside the samples for what the program does with them (the plot's list).
    if (needed + needed / 8 > offered) {
        memoryNeeded = needed;
        memoryOffered = offered;
        return -2;
    }

    marks.clear();
    samples.clear();
    // The memory of an earlier, longer datalog goes back first.
    if (samples.capacity() > count)
        std::vector<vk::register_t>().swap(samples);
    // (A file that grew between the passes still reads whole; its samples then move.)
    samples.reserve(count);
    platform::adviseHugePages(samples.data(), samples.capacity() * sizeof(vk::register_t));
    // The clock is read only every few lines: a line takes microseconds.
    constexpr int kLinesPerClock = 64;
    int counter = 0;
    ok = forEachLine(
        file.get(), buffer,
        [&](std::string_view line) {
            ParseLine(line);
            if (++counter == kLinesPerClock) {
                counter = 0;
                pace();
            }
        },
        [&](int64_t read) {
            readProgress =
                kCountShare + (1.0 - kCountShare - kMarkShare) * double(std::min(read, fileSize)) / double(fileSize);
        },
        cut);
    lastLineCut = cut;
    // Both pass over every sample once more: a long datalog takes seconds.
    readProgress = 1.0 - kMarkShare;
    const std::function<void()> paced = [&] { pace(); };
    createMarks(paced);
    InterpolateTimes(paced);
    readProgress = 1.0;
    if (!ok) {
        lastError = errno ? errno : EIO;
        return -1;
    }
    return 200;
}

namespace {

// The numbers the writer makes: an optional sign, at most 15 digits and one separator.
// Their value is the digits as an integer over a power of ten, both exact in a double,
// so the one rounding of the division gives the correctly rounded value, as
// std::from_chars does.  Anything else is left to it (false).
bool parsePlainDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (p < end && *p == '+')
        ++p;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
        m = m * 10 + uint64_t(*p - '0');
    if (p < end && (*p == '.' || *p == ',')) {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++decimals)
            m = m * 10 + uint64_t(*p - '0');
    }
    if (digits == 0 || digits > 15 || (p < end && (*p == 'e' || *p == 'E')))
        return false;
    const double v = double(m) / kPow10[decimals];
    value = negative ? -v : v;
    return true;
}

} // namespace

int LoggerT::ParseNumber(std::string_view field, double& channel)
{
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r' || *p == '\n'))
        ++p;
    if (p == end)
        return -1;
    if (parsePlainDecimal(p, end, channel))
        return 1;
    // Either separator reads, so files move between desktops with different settings.
    // Only a field with a comma is copied; the rest parse where they stand.
    char buf[128];
    const size_t n = std::min(static_cast<size_t>(end - p), sizeof(buf) - 1);
    const char* q = p;
    const char* qend = p + n;
    bool comma = false;
    for (size_t i = 0; i < n && !comma; ++i)
        comma = p[i] == ',';
    if (comma) {
        std::memcpy(buf, p, n);
        for (size_t i = 0; i < n; ++i)
            if (buf[i] == ',')
                buf[i] = '.';
        q = buf;
        qend = buf + n;
    }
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

int LoggerT::ParseDateTime(std::string_view date, std::string_view time)
{
    // Read as one text "date;time", so a field that runs short or long fails as it did.
    char small[64];
    std::string large;
    const char* p;
    const size_t total = date.size() + 1 + time.size();
    if (total <= sizeof(small)) {
        std::memcpy(small, date.data(), date.size());
        small[date.size()] = ';';
        std::memcpy(small + date.size() + 1, time.data(), time.size());
        p = small;
    } else {
        large.append(date).append(1, ';').append(time);
        p = large.data();
    }
    const char* end = p + total;
    int v[6];
    bool ok = scanInt(p, end, 4, v[0]) && scanLiteral(p, end, '-') && scanInt(p, end, 2, v[1]) &&
              scanLiteral(p, end, '-') && scanInt(p, end, 2, v[2]) && scanLiteral(p, end, ';') &&
              scanInt(p, end, 2, v[3]) && scanLiteral(p, end, ':') && scanInt(p, end, 2, v[4]) &&
              scanLiteral(p, end, ':') && scanInt(p, end, 2, v[5]);
    if (!ok)
        return DateToSeconds(1970, 1, 1, 0, 0, 0);
    return DateToSeconds(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void LoggerT::ParseLine(std::string_view line)
{
    // Fields between semicolons, the last one only when it is not empty.  No accepted
    // line has more than 67, so only those are kept; the rest are only counted.
    constexpr int kKept = 68;
    std::string_view fields[kKept];
    int count = 0;
    // Fields are a few bytes long: the separators are found eight bytes at a time rather
    // than by a search per field.
    const char* start = line.data();
    const char* const end = start + line.size();
    auto cut = [&](const char* semi) {
        if (count < kKept)
            fields[count] = std::string_view(start, size_t(semi - start));
        ++count;
        start = semi + 1;
    };
    const char* p = start;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // The high bit of each byte that equals ';', exactly (no carry between bytes).
        const uint64_t x = word ^ 0x3B3B3B3B3B3B3B3Bull;
        uint64_t hits = ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
        for (; hits; hits &= hits - 1) {
            const int byte = std::endian::native == std::endian::little ? __builtin_ctzll(hits) / 8
                                                                         : 7 - __builtin_clzll(hits) / 8;
            cut(p + byte);
        }
    }
    for (; p < end; ++p)
        if (*p == ';')
            cut(p);
    if (start < end) {
        if (count < kKept)
            fields[count] = std::string_view(start, size_t(end - start));
        ++count;
    }
    if (!AcceptedFieldCount(count))
        return;
    // Every accepted line is a sample; it is filled where it is kept, from a copy of the
    // empty sample made once (making one for each line costs a few per cent of the read).
    static const vk::register_t kEmpty = emptyRegister();
    vk::register_t& sample = samples.emplace_back(kEmpty);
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
    if (sum != 21)
        return;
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
}
