#pragma once
// One datalog in memory: the samples downloaded from the interface or read from a
// datalog file, divided into recordings, and the file itself.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "config/Register.h"
#include "platform/Locks.h"
#include "platform/RegularFile.h"

// One recording: samples firstSample .. lastSample - 1.
struct logger_mark_t {
    int32_t startTime;
    int32_t firstSample;
    int32_t lastSample;
};

// Held by file load and save, the file-name setter and the recording edits.  Recursive,
// because the file reader lets the main loop run and a handler may come back in.
platform::RecursiveLock& datalogLock();

class LoggerT {
public:
    static constexpr int kRecordSize = 16;
    static constexpr int kHoldFlushes = 500;
    // Longest datalog line read: 67 fields of the widest numbers fit many times over.
    static constexpr size_t kMaxLineBytes = 64 * 1024;

    LoggerT();
    ~LoggerT();

    void Clear();
    void SetFileName(const QString& name); // a null name changes nothing
    bool LoadFromFile(const QString& name);
    bool Load();
    bool Save();
    void AddLivePacket(const uint8_t* record);
    void FlushSample();
    // `pace`, when given, runs every few thousand samples, for a long datalog's reader
    // to serve the main loop.
    void createMarks(const std::function<void()>& pace = {});
    void InterpolateTimes(const std::function<void()>& pace = {});

    // Whether any sample shows something in its file line: a channel value, or a
    // marker with its date and time.
    bool HoldsData() const;
    int GetRecordingCount() const;
    int GetRecordingLength(int a) const;
    vk::register_t GetSample(int a, int b) const;
    // Where sample b of recording a is in `samples`, or -1 when there is none.
    int SampleIndex(int a, int b) const;
    QString GetRecordingDateText(int a) const;
    bool Divide(int a, double x);
    bool DiscardFromStart(int a, double x);
    bool DiscardToTheEnd(int a, double x);

    // ---- the file
    int WriteFile();
    int ReadFile();
    void WriteMarkerAndDate(std::string& out, const vk::register_t& sample) const;
    void WriteBlankMarkerAndDate(std::string& out) const;
    void WriteValues(std::string& out, const vk::register_t& sample) const;
    void WriteBlankValues(std::string& out) const;
    void ParseLine(std::string_view line);
    static int ParseNumber(std::string_view field, double& channel);
    static int ParseDateTime(std::string_view date, std::string_view time);
    static int DateToSeconds(int year, int month, int day, int hour, int minute, int second);
    static bool IsLeapYear(int16_t year);

    // How channel c is written: "%<width>.<precision>f" of the channel times factor,
    // a blank after it or not, and the width of its blank field.
    struct ChannelFormat {
        int width;
        int precision;
        double factor;
        bool trailingBlank;
        int blankWidth;
    };
    static const ChannelFormat& FormatOfChannel(int c);
    static std::string DateText(int32_t timeStamp);

    // The decimal separator written into files; the user's regional setting by default.
    // Files are read with either '.' or ','.
    static char SystemDecimalSeparator();
    void SetDecimalSeparator(char separator) { decimalSeparator = separator; }

    // Whether a line of this many fields holds a sample.
    static bool AcceptedFieldCount(int fields);

    // Runs about every pumpIntervalMs while a file is read, so the user interface keeps
    // going; the program pumps its main loop here.  Nothing may hold a reference into
    // `samples` across it.
    std::function<void()> pumpHook;
    int pumpIntervalMs = 30;
    // How far the running read is, 0 to 1, for the pump to show.  A read passes over the
    // file twice: first it counts the samples, so that they take their memory once.
    double readProgress = 0.0;

    std::vector<logger_mark_t> marks;
    QString fileName;
    // 200 success, -1 the file could not be opened, read or written, -2 (a read only)
    // the file's samples would not fit in the memory on offer, and the container was
    // left as it was.
    int lastResult = 200;
    // With -1: the errno of the step that failed.
    int lastError = 0;
    // Why the last file read was refused unread (not a regular file), else None.
    platform::FileRefusal lastRefusal = platform::FileRefusal::None;
    // With -2: the bytes the samples need and the bytes on offer.
    int64_t memoryNeeded = 0;
    int64_t memoryOffered = 0;
    // After a read: the file ended inside a line, which was left out.
    bool lastLineCut = false;

private:
    // The Write parts into a line being built at p, with room for the longest line;
    // each returns the end of what it wrote.
    char* PutMarkerAndDate(char* p, const vk::register_t& sample) const;
    char* PutValues(char* p, const vk::register_t& sample) const;
    char* PutBlankValues(char* p) const;
    int findTime(int a, double x) const;
    bool validRecording(int a) const { return a >= 0 && a < static_cast<int>(marks.size()); }

    // Staging area: one slot per packet type, payload bytes 4..15 of its last record.
    struct Slot {
        bool staged = false;
        uint8_t payload[12] = {};
    };
    struct Staging {
        bool baseStaged = false;
        int16_t baseType = 0;
        int32_t baseTimeStamp = 0;
        Slot extra[9]; // packet types 6..14
        int holdCount = 0;
    } staging;

    char decimalSeparator;

public:
    std::vector<vk::register_t> samples;
};
