#include "shell/Uinternetdownload.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include "forms/common/Opcionesavanzadas.h"
#include "shell/Program.h"

namespace {

constexpr int kTerminateCommand = -2;
constexpr size_t kInfoReadBytes = 512;
constexpr size_t kInstallerReadBytes = 65536;
constexpr int kVerifyPiecesPerTick = 50;
constexpr int kNextCheckMs = 60000;
constexpr size_t kMaxPathChars = 511;

// Lines are separated by any run of CR and LF, so empty lines do not count.
std::vector<std::string_view> splitLines(std::string_view text, size_t maxLines)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (lines.size() < maxLines) {
        pos = text.find_first_not_of("\r\n", pos);
        if (pos == std::string_view::npos)
            break;
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// The first three numbers of a version text split at '.' and ','; missing parts
// count as 0.  Each part reads as a decimal number from its start, as atoi would.
std::array<long long, 3> versionNumbers(std::string_view text)
{
    std::array<long long, 3> numbers{0, 0, 0};
    size_t pos = 0;
    for (size_t part = 0; part < 3; ++part) {
        pos = text.find_first_not_of(".,", pos);
        if (pos == std::string_view::npos)
            break;
        const size_t end = std::min(text.find_first_of(".,", pos), text.size());
        std::string_view s = text.substr(pos, end - pos);
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negative = s[i++] == '-';
        long long n = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            n = std::min(n * 10 + (s[i] - '0'), 1LL << 40);
        numbers[part] = negative ? -n : n;
        pos = end;
    }
    return numbers;
}

// A hexadecimal size as "%lX" reads it: blanks, an optional 0x, at least one digit,
// stopping at the first other character.  A value beyond 32 bits does not read.
bool readHexSize(std::string_view s, uint32_t& value)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] | 0x20) == 'x' &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2])))
        i += 2;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
        const char c = s[i];
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v * 16 + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (!digits)
        return false;
    value = uint32_t(v);
    return true;
}

bool safeNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

} // namespace

bool ParseUpdateInfo(std::string_view text, std::string_view ownVersion, UpdateInfo& info)
{
    // The text ends at its first zero byte.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    if (text.empty())
        return false;
    const auto own = versionNumbers(ownVersion);
    const auto lines = splitLines(text, 5);

    if (lines.empty() || lines[0].substr(0, kUpdateInfoMarker.size()) != kUpdateInfoMarker)
        return false;
    if (lines.size() < 2)
        return false;
    info.VersionLine = std::string(lines[1].substr(0, 1023));
    if (lines.size() < 3)
        return false;
    info.AddressLine = std::string(lines[2].substr(0, 511));
    if (lines.size() < 4 || !readHexSize(lines[3], info.InstallerSize))
        return false;
    if (lines.size() < 5)
        return false;
    info.DigestLine = std::string(lines[4].substr(0, 511));

    const auto announced = versionNumbers(info.VersionLine);
    info.FileName = InstallerFileName(info.AddressLine);
    // An address without a usable file name is not valid information.
    if (info.FileName.empty())
        return false;
    return announced > own;
}

std::string InstallerFileName(std::string_view address)
{
    const size_t slash = address.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return {};
    if (!std::all_of(name.begin(), name.end(), safeNameChar))
        return {};
    return std::string(name);
}

std::string InstallerDigest(Md5& md5, const UpdateInfo& info, std::string_view key)
{
    md5.Update(info.VersionLine);
    md5.Update(info.AddressLine);
    md5.Update(key);
    md5.Update(".");
    return Md5::ToHex(md5.Final());
}

InternetDownloadSettings programDownloadSettings(const QString& infoUrl, const QString& programDir)
{
    InternetDownloadSettings s;
    s.DownloadInstaller = !programInstalled(programDir);
    s.InfoUrl = infoUrl;
    s.BuiltInUrl = kDefaultInsUrl;
    QSettings store(TOpcionesAvanzadas::organisationName(), TOpcionesAvanzadas::applicationName());
    s.DigestKey = store.value("ProgramUpdate/DigestKey", s.DigestKey).toString();
    s.Folder = TOpcionesAvanzadas::DataFolder() + "/updates";
    return s;
}

// ---- the network side, living on the update thread

// One address at a time, read in pieces as the states ask for them.  Qt's network
// needs an event loop in its thread, so every wait runs a local one.
class HttpsReader {
public:
    // `stop` ends every wait at once and refuses new requests: the program is closing.
    HttpsReader(const InternetDownloadSettings& settings, const std::atomic<bool>& stop)
        : settings_(settings), stop_(stop)
    {
        manager_ = std::make_unique<QNetworkAccessManager>();
        if (settings.SystemProxy)
            manager_->setProxyFactory(new SystemProxy);
        else
            manager_->setProxy(QNetworkProxy::NoProxy);
        manager_->setAutoDeleteReplies(false);
    }
    ~HttpsReader() { Close(); }

    // Sends the request and waits until the server answers.  An answer with an error
    // status counts as opened: its page is what gets read.
    bool Open(const QString& address)
    {
        Close();
        if (stop_)
            return false;
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return false;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tarqwin"));
        request.setTransferTimeout(settings_.NetworkTimeoutMs);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!settings_.CaCertificates.isEmpty())
            ssl.setCaCertificates(settings_.CaCertificates);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);

        reply_ = manager_->get(request);
        reply_->setReadBufferSize(qint64(4 * kInstallerReadBytes));
        waitFor([this] { return reply_->bytesAvailable() > 0 || reply_->isFinished(); });
        if (reply_->bytesAvailable() > 0)
            return true;
        if (!reply_->isFinished() || failed()) {
            Close();
            return false;
        }
        return true;
    }

    // Up to `max` bytes; 0 at the end, -1 on failure.  Blocks until some data came.
    long Read(char* buffer, size_t max)
    {
        if (!reply_)
            return -1;
        waitFor([this] { return reply_->bytesAvailable() > 0 || reply_->isFinished(); });
        if (reply_->bytesAvailable() > 0)
            return long(reply_->read(buffer, qint64(max)));
        if (!reply_->isFinished() || failed())
            return -1;
        return 0;
    }

    void Close()
    {
        if (reply_) {
            reply_->abort();
            delete reply_;
            reply_ = nullptr;
        }
    }

private:
    class SystemProxy : public QNetworkProxyFactory {
    public:
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
        {
            return systemProxyForQuery(query);
        }
    };

    // The transfer broke down (network, proxy or protocol); an error status of the
    // server is no failure here.
    bool failed() const
    {
        const int e = reply_->error();
        return (e > 0 && e < 200) || (e >= 300 && e < 400);
    }

    void waitFor(const std::function<bool()>& done)
    {
        if (done())
            return;
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        guard.start(settings_.NetworkTimeoutMs * 2);
        // A silent server must not hold the program's exit until the time-out.
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &loop, &QEventLoop::quit);
        stopCheck.start(kStopCheckMs);
        while (!done() && guard.isActive() && !stop_)
            loop.exec();
        if (!done())
            reply_->abort();
    }

    static constexpr int kStopCheckMs = 50;
    const InternetDownloadSettings& settings_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;
};

// ---- the thread

TInternetDownload::TInternetDownload(bool createSuspended, InternetDownloadSettings settings)
    : settings_(std::move(settings))
{
    loop_ = &platform::mainLoop();
    timer_ = loop_->startTimer(settings_.TimerIntervalMs, [this] { TimerTick(); });
    if (!createSuspended)
        Resume();
}

TInternetDownload::~TInternetDownload() { Terminate(); }

void TInternetDownload::Resume()
{
    if (started_)
        return;
    started_ = true;
    thread_ = std::thread([this] { Execute(); });
}

void TInternetDownload::Terminate()
{
    if (timer_) {
        loop_->stopTimer(timer_);
        timer_ = 0;
    }
    if (thread_.joinable()) {
        stopping_ = true;
        queue_.post(kTerminateCommand);
        thread_.join();
    }
}

void TInternetDownload::Execute()
{
    for (;;) {
        // Ticks that piled up while a step blocked are dropped, not run in a burst.
        std::optional<int> code;
        while ((code = queue_.tryTake()) && *code == IDE_TIMERTICK)
            ++consumed_;
        if (!code)
            code = queue_.wait();
        if (*code == kTerminateCommand)
            break;
        Handle(*code);
        ++consumed_;
    }
    CloseNetwork();
    CloseFile();
}

void TInternetDownload::PostCommand(int code)
{
    if (code < IDE_TIMERTICK || code > IDE_CANCEL)
        return;
    ++posted_;
    queue_.post(code);
}

void TInternetDownload::TimerTick()
{
    // Waiting for the next check, or with the installer ready, the thread has no use for
    // the tick: it is left asleep until the countdown or a command comes.
    int state;
    {
        std::lock_guard lock(lock_);
        state = State;
    }
    std::unique_lock lock(timeOutMutex_);
    if (state != 2 && state != 6)
        PostCommand(IDE_TIMERTICK);
    if (TimeOutTicks_ > 0 && --TimeOutTicks_ == 0) {
        lock.unlock();
        PostCommand(IDE_TIMEOUT);
    }
}

int TInternetDownload::TimeOutTicks() const
{
    std::lock_guard lock(timeOutMutex_);
    return TimeOutTicks_;
}

void TInternetDownload::SetTimeOut(int ms)
{
    const int interval = settings_.TimerIntervalMs > 0 ? settings_.TimerIntervalMs : 250;
    std::lock_guard lock(timeOutMutex_);
    TimeOutTicks_ = std::max(1, ms / interval);
}

void TInternetDownload::ClearTimeOut()
{
    std::lock_guard lock(timeOutMutex_);
    TimeOutTicks_ = 0;
}

void TInternetDownload::GetStatus(int& state, int& result, int& percent)
{
    std::lock_guard lock(lock_);
    state = State;
    result = ResultCode;
    const uint64_t size = InstallerSize.load();
    percent = size ? int(std::min<uint64_t>(100, uint64_t(BytesDone.load()) * 100 / size)) : 0;
}

QString TInternetDownload::InstallerPath() const
{
    std::lock_guard lock(offerMutex_);
    return installerPath_;
}

QString TInternetDownload::NewVersionText() const
{
    std::lock_guard lock(offerMutex_);
    return newVersion_;
}

void TInternetDownload::SetStatus(int state, int result, uint32_t bytes)
{
    std::lock_guard lock(lock_);
    State = state;
    ResultCode = result;
    BytesDone = bytes;
}

int TInternetDownload::CurrentResult()
{
    std::lock_guard lock(lock_);
    return ResultCode;
}

void TInternetDownload::Handle(int code)
{
    int state;
    {
        std::lock_guard lock(lock_);
        state = State;
    }
    switch (state) {
    case 0: OpeningInfoUrl(code); break;
    case 1: ReadingInfo(code); break;
    case 2: Idle(code); break;
    case 3: OpeningInstallerUrl(code); break;
    case 4: Downloading(code); break;
    case 5: Verifying(code); break;
    case 6: Ready(code); break;
    default: Finish(IDR_BAD_STATE); break;
    }
}

void TInternetDownload::CloseFile()
{
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
}

void TInternetDownload::CloseNetwork() { net_.reset(); }

void TInternetDownload::Finish(int result)
{
    CloseNetwork();
    CloseFile();
    SetTimeOut(kNextCheckMs);
    InfoText.clear();
    Forced = false;
    SetStatus(2, result, 0);
}

void TInternetDownload::CancelCheck()
{
    Finish(IDR_CANCELLED);
    SetStatus(6, IDR_CANCELLED, 0);
    ClearTimeOut();
}

void TInternetDownload::OpeningInfoUrl(int)
{
    installerReady_ = false;
    InfoText.clear();
    net_ = std::make_unique<HttpsReader>(settings_, stopping_);
    if (!net_->Open(settings_.InfoUrl) && !net_->Open(settings_.BuiltInUrl)) {
        Finish(IDR_OPEN_FAILED);
        return;
    }
    SetStatus(1, IDR_NONE, 0);
}

void TInternetDownload::ReadingInfo(int code)
{
    if (code == IDE_CANCEL) {
        CancelCheck();
        return;
    }
    if (code != IDE_TIMERTICK)
        return;
    char buffer[kInfoReadBytes];
    const long n = net_ ? net_->Read(buffer, sizeof buffer) : -1;
    if (n < 0 || InfoText.size() + size_t(n) > kMaxUpdateInfoBytes) {
        Finish(IDR_INFO_FAILED);
        return;
    }
    if (n > 0) {
        InfoText.append(buffer, size_t(n));
        return;
    }
    CloseNetwork();
    SetStatus(1, IDR_NONE, BytesDone);
    if (!ParseInfo()) {
        Finish(IDR_NONE);
        return;
    }
    // A copy the system installed is updated by its package manager: the user hears of
    // the newer version, nothing is fetched, and the check rests as after a download.
    // A check the dialog forced is told by the dialog; the main window tells only of
    // what a check of its own found, so the news comes once.
    if (!settings_.DownloadInstaller) {
        installerReady_ = !Forced;
        SetStatus(6, IDR_NONE, 0);
        return;
    }
    // Without a key the installer cannot be checked, and an unchecked one is never
    // offered: nothing is downloaded.
    if (settings_.DigestKey.isEmpty()) {
        Finish(IDR_NO_DIGEST_KEY);
        return;
    }
    if (!PrepareFolder()) {
        Finish(IDR_FILE_FAILED);
        return;
    }
    struct stat st;
    if (Forced || ::lstat(TempPath.c_str(), &st) != 0) {
        SetStatus(3, IDR_NONE, 0);
        return;
    }
    digest_.Init();
    file_ = ::open(TempPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file_ >= 0 && (::fstat(file_, &st) != 0 || !S_ISREG(st.st_mode)))
        CloseFile();
    SetStatus(5, IDR_NONE, 0);
}

bool TInternetDownload::ParseInfo()
{
    UpdateInfo info;
    const bool newer = ParseUpdateInfo(InfoText, kUpdateOwnVersion, info);
    InstallerSize = info.InstallerSize;
    info_ = info;
    {
        std::lock_guard lock(offerMutex_);
        newVersion_ = QString::fromLatin1(info.VersionLine.data(), int(info.VersionLine.size()));
    }
    if (!newer)
        return false;
    const std::string folder = QFile::encodeName(settings_.Folder).toStdString();
    TempPath = folder + "/" + info.FileName;
    return !folder.empty() && TempPath.size() <= kMaxPathChars;
}

// The folder is the program's own: created for this user alone, and never a link
// that could send the installer elsewhere.
bool TInternetDownload::PrepareFolder()
{
    const QByteArray folder = QFile::encodeName(settings_.Folder);
    QDir().mkpath(QFileInfo(settings_.Folder).absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) && ::chmod(folder.constData(), 0700) != 0)
        return false;
    return true;
}

bool TInternetDownload::CheckDigest()
{
    const QByteArray key = settings_.DigestKey.toLatin1();
    const std::string hex = InstallerDigest(digest_, info_, std::string_view(key.constData(), size_t(key.size())));
    return info_.DigestLine.size() >= 32 && info_.DigestLine.compare(0, 32, hex) == 0;
}

void TInternetDownload::Idle(int code)
{
    if (code == IDE_FORCE)
        Forced = true;
    else if (code != IDE_TIMEOUT)
        return;
    SetStatus(0, IDR_NONE, 0);
}

void TInternetDownload::OpeningInstallerUrl(int)
{
    net_ = std::make_unique<HttpsReader>(settings_, stopping_);
    if (!net_->Open(QString::fromLatin1(info_.AddressLine.data(), int(info_.AddressLine.size())))) {
        Finish(IDR_OPEN_FAILED);
        return;
    }
    // A fresh file: whatever stood at the path goes first, and the new one is made
    // exclusively, so a link planted there is never followed.
    CloseFile();
    ::unlink(TempPath.c_str());
    file_ = ::open(TempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (file_ < 0) {
        Finish(IDR_FILE_FAILED);
        return;
    }
    digest_.Init();
    SetStatus(4, CurrentResult(), 0);
}

void TInternetDownload::Downloading(int code)
{
    if (code == IDE_CANCEL) {
        CancelCheck();
        return;
    }
    if (code != IDE_TIMERTICK)
        return;
    // The download stops at the announced size, whatever the server sends beyond.
    const uint32_t done = BytesDone;
    const size_t remaining = InstallerSize > done ? size_t(InstallerSize - done) : 0;
    long n = 0;
    std::vector<char> buffer;
    if (remaining) {
        buffer.resize(std::min(kInstallerReadBytes, remaining));
        n = net_ ? net_->Read(buffer.data(), buffer.size()) : -1;
        if (n < 0) {
            Finish(IDR_INSTALLER_FAILED);
            return;
        }
    }
    if (n > 0) {
        BytesDone += uint32_t(n);
        digest_.Update(buffer.data(), size_t(n));
        for (long written = 0; written < n;) {
            const ssize_t w = ::write(file_, buffer.data() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                Finish(IDR_FILE_FAILED);
                return;
            }
            written += long(w);
        }
        return;
    }
    CloseNetwork();
    const bool flushed = ::fsync(file_) == 0;
    CloseFile();
    SetStatus(4, IDR_NONE, BytesDone);
    if (!flushed || !CheckDigest()) {
        // A file that failed its check is of no use and must never be run.
        ::unlink(TempPath.c_str());
        Finish(IDR_CHECK_FAILED);
        return;
    }
    {
        std::lock_guard lock(offerMutex_);
        installerPath_ = QFile::decodeName(QByteArray::fromStdString(TempPath));
    }
    installerReady_ = true;
    SetStatus(6, IDR_NONE, BytesDone);
}

void TInternetDownload::Verifying(int code)
{
    if (code == IDE_CANCEL) {
        CancelCheck();
        return;
    }
    if (code != IDE_TIMERTICK)
        return;
    std::vector<char> buffer(kInstallerReadBytes);
    for (int piece = 0; piece < kVerifyPiecesPerTick; ++piece) {
        ssize_t n = -1;
        if (file_ >= 0)
            n = ::read(file_, buffer.data(), buffer.size());
        else
            errno = EBADF;
        if (n < 0 && errno == EINTR) {
            --piece;
            continue;
        }
        if (n < 0) {
            CloseFile();
            ::unlink(TempPath.c_str());
            Finish(IDR_EXISTING_FAILED);
            return;
        }
        if (n == 0) {
            CloseFile();
            if (!CheckDigest()) {
                ::unlink(TempPath.c_str());
                Finish(IDR_EXISTING_FAILED);
                return;
            }
            SetStatus(6, CurrentResult(), BytesDone);
            return;
        }
        BytesDone += uint32_t(n);
        digest_.Update(buffer.data(), size_t(n));
    }
}

void TInternetDownload::Ready(int code)
{
    if (code != IDE_FORCE)
        return;
    Forced = true;
    SetStatus(0, IDR_NONE, 0);
}
