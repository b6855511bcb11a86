// The program-update digest, the update-information parser, and the update thread
// against a scripted HTTPS server on the loopback address.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/MainLoop.h"
#include "shell/Md5.h"
#include "shell/Uinternetdownload.h"
#include "shell/Uinternetupgrade.h"
#include "test_update_server.h"

// ---- MD5

TEST(UpdateMd5, Rfc1321TestSuite)
{
    // Padding adds one byte and an eight-byte length, so 55 bytes fill a 64-byte block exactly (55
    // + 1 + 8) and 56 is the first length that needs another block.
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        // Around the padding boundary: the length then fits in the last block, or moves
        // into a block of its own (56 mod 64), once and twice over.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "EF1772B6DFF9A122358552954AD0DF65"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "3B0C8AC703F828B04C6C197006D17218"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "652B906D60AF96844EBD21B674F35E93"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "8A7BD0732ED6A28CE75F6DABC90E1613"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "5F61C0CCAD4CAC44C75FF505E1F1E537"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5::HexOf(c.text), c.digest) << c.text;
        // Fed in uneven pieces across the 64-byte blocks, the digest is the same.
        const std::string text = c.text;
        // 55 and 63 leave a partly filled block for the second call to complete, while 64 leaves
        // none. A split equal to the text's length makes the second piece empty, which must not
        // change the digest.
        for (size_t split : {size_t(1), size_t(7), size_t(55), size_t(63), size_t(64)}) {
            // A text shorter than the split cannot be cut there, and substr would throw: "abc" is
            // tried only with 1, the empty text with none.
            if (split > text.size())
                continue;
            Md5 md5;
            md5.Update(std::string_view(text).substr(0, split));
            md5.Update(std::string_view(text).substr(split));
            EXPECT_EQ(Md5::ToHex(md5.Final()), c.digest) << c.text << " split " << split;
        }
    }
}

// ---- the update information

namespace {

// Builds a well-formed answer of five lines: marker, version, installer address, size in
// hexadecimal, digest. The marker and its line end take 21 characters, which is why the table
// below uses substr(21) to swap in another first line.
std::string infoText(const std::string& version, const std::string& address = "https://h/d/Setup_1.exe",
                     const std::string& size = "1A2B", const std::string& digest = std::string(32, 'A'))
{
    return "QXTUNE_UPGRADE_INFO\r\n" + version + "\r\n" + address + "\r\n" + size + "\r\n" + digest + "\r\n";
}

} // namespace

TEST(UpdateInfoParser, VersionsMarkerLinesSizeAndFileName)
{
    const struct {
        const char* what;
        std::string text;
        bool newer;
    } cases[] = {
        {"older", infoText("1.3.99.0"), false},
        {"equal in three parts", infoText("1.4.47.9"), false},
        {"newer build", infoText("1.4.48.0"), true},
        {"newer minor", infoText("1.5.0.0"), true},
        {"comma separated", infoText("1,4,48,0"), true},
        {"marker with text after it", "QXTUNE_UPGRADE_INFO v2\n" + infoText("1.4.48.0").substr(21), true},
        {"empty lines do not count", "\r\n\r\nQXTUNE_UPGRADE_INFO\n\n\n1.4.48\r\r\nhttps://h/S.exe\n10\n" +
                                         std::string(32, 'B') + "\nmore\n",
         true},
        {"missing marker", "<html>\r\n" + infoText("1.4.48.0").substr(21), false},
        {"marker not at the start", " QXTUNE_UPGRADE_INFO\r\n" + infoText("1.4.48.0").substr(21), false},
        {"four lines", "QXTUNE_UPGRADE_INFO\r\n1.4.48.0\r\nhttps://h/S.exe\r\n1A2B\r\n", false},
        {"unreadable size", infoText("1.4.48.0", "https://h/S.exe", "size"), false},
        {"size beyond 32 bits", infoText("1.4.48.0", "https://h/S.exe", "123456789"), false},
        {"unsafe file name", infoText("1.4.48.0", "https://h/d/..", "10"), false},
        {"file name with a blank", infoText("1.4.48.0", "https://h/d/a b.exe", "10"), false},
        {"address ending in a slash", infoText("1.4.48.0", "https://h/d/", "10"), false},
        {"nothing received", "", false},
    };
    for (const auto& c : cases) {
        UpdateInfo info;
        EXPECT_EQ(ParseUpdateInfo(c.text, kUpdateOwnVersion, info), c.newer) << c.what;
    }

    UpdateInfo info;
    // The size may carry a 0x prefix and mix upper and lower case: 0x1a2B is 6699. The digest line
    // is passed on as it came, even when it is only two characters long, and the file name is what
    // follows the last slash of the address.
    ASSERT_TRUE(ParseUpdateInfo(infoText("1.4.48.0", "https://h/d/Setup_1.4.48.exe", "0x1a2B", "ab"), "1.4.47.0", info));
    EXPECT_EQ(info.VersionLine, "1.4.48.0");
    EXPECT_EQ(info.AddressLine, "https://h/d/Setup_1.4.48.exe");
    EXPECT_EQ(info.InstallerSize, 0x1A2Bu);
    EXPECT_EQ(info.DigestLine, "ab");
    EXPECT_EQ(info.FileName, "Setup_1.4.48.exe");
}

// ---- the thread against a scripted server

namespace {

const std::string kVersion = "1.4.48.0";

// Runs the real update thread against a local HTTPS server. The thread's timer hangs on the manual
// loop, so simulated time moves only when a test advances it, while the network and the thread run
// in real time; settle() is what brings the two together.
class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureUpdateTestApp();
        ASSERT_TRUE(dir.isValid());
        platform::setMainLoop(&loop);
        // 307217 bytes, which is no multiple of 1024, so the last read is a short one.
        installer = QByteArray(300 * 1024 + 17, '\0');
        // The shifted term changes every 512 bytes, so neighbouring blocks differ and a lost or
        // swapped block would show in the comparison.
        for (int i = 0; i < installer.size(); ++i)
            installer[i] = char((i * 131) ^ (i >> 9));
        folder = dir.filePath("updates");
    }
    void TearDown() override
    {
        // The thread ends before its main loop is taken away, and before the server it may be
        // talking to is destroyed.
        download.reset();
        platform::setMainLoop(nullptr);
    }

    // Both addresses lead to the local server, and its certificate is the only one handed over.
    // Tests change single fields of the returned copy before they start the thread.
    InternetDownloadSettings settings()
    {
        InternetDownloadSettings s;
        s.InfoUrl = server.Url("/info.txt");
        s.BuiltInUrl = server.Url("/builtin.txt");
        s.Folder = folder;
        s.CaCertificates = {updateTestCertificate()};
        s.SystemProxy = false;
        s.NetworkTimeoutMs = 5000;
        return s;
    }

    std::string installerAddress() const { return server.Url("/files/Setup_1.4.48.exe").toStdString(); }
    QString installerPath() const { return folder + "/Setup_1.4.48.exe"; }

    // What the server's digest is made of: the installer, lines 2 and 3, the key, ".".
    std::string digestOf(const QByteArray& bytes, const std::string& address)
    {
        // The digest is handed over unfinished, without Final, because InstallerDigest still has
        // to add the two lines and the key. Only the version and address lines are filled in, as
        // the size and the digest line are no part of it.
        Md5 md5;
        md5.Update(bytes.constData(), size_t(bytes.size()));
        UpdateInfo info;
        info.VersionLine = kVersion;
        info.AddressLine = address;
        return InstallerDigest(md5, info, kDefaultUpdateDigestKey);
    }

    // An empty digest stands for the correct one. Size and digest are worked out from the
    // installer as it is at the time of the call, so a test that changes the installer must call
    // this again. The size goes out in hexadecimal: 307217 becomes 4B011.
    void serveUpdate(const std::string& infoPath = "/info.txt", std::string digest = {})
    {
        const std::string address = installerAddress();
        if (digest.empty())
            digest = digestOf(installer, address);
        char size[16];
        std::snprintf(size, sizeof size, "%X", unsigned(installer.size()));
        server.Answer(infoPath, {200, QByteArray::fromStdString(infoText(kVersion, address, size, digest))});
        server.Answer("/files/Setup_1.4.48.exe", {200, installer});
    }

    void start(InternetDownloadSettings s)
    {
        // The new thread is built before the assignment destroys an old one, so a test that starts
        // again resets download first to keep two threads from running side by side.
        download = std::make_unique<TInternetDownload>(false, std::move(s));
    }
    void start() { start(settings()); }

    struct Status {
        int state, result, percent;
    };
    Status status()
    {
        Status s{};
        download->GetStatus(s.state, s.result, s.percent);
        return s;
    }

    // One timer tick, and the thread has handled what it was sent.
    void tick(int ms = 250)
    {
        loop.advance(ms);
        settle();
    }
    void settle()
    {
        // The limit is in real time, since the thread's work does not move the simulated clock. A
        // failed assertion here leaves only this helper; the calling test goes on with the failure
        // recorded.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (download->CommandsPending() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(download->CommandsPending());
    }
    // Ticks before it looks, so a condition that already holds still costs one tick. The usual 400
    // ticks of 250 ms make 100 simulated seconds, enough to get past the minute between automatic
    // checks.
    bool tickUntil(const std::function<bool(const Status&)>& done, int maxTicks = 400)
    {
        for (int i = 0; i < maxTicks; ++i) {
            tick();
            if (done(status()))
                return true;
        }
        return false;
    }
    bool tickUntilState(int state, int maxTicks = 400)
    {
        // The state is looked at only between ticks, so a state that comes and goes within one
        // tick is not seen; tests that wait for a passing state use answers large enough to hold
        // it.
        return tickUntil([state](const Status& s) { return s.state == state; }, maxTicks);
    }
    bool fileExists(const QString& path) const
    {
        struct stat st;
        // lstat does not follow links, so a link left at the path counts as existing even when its
        // target is gone.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    }

    // Members are built in the order they are declared, and SetUp runs only after all of them, too
    // late for the server; this one therefore has to stay above it.
    struct AppFirst {
        AppFirst() { ensureUpdateTestApp(); }
    } appFirst; // the server's thread needs the application
    platform::ManualLoop loop;
    QTemporaryDir dir;
    QString folder;
    QByteArray installer;
    TestHttpsServer server;
    std::unique_ptr<TInternetDownload> download;
};

} // namespace

TEST_F(UpdateDownloadTest, ANewerVersionIsDownloadedCheckedAndOffered)
{
    serveUpdate();
    start();
    ASSERT_TRUE(tickUntilState(6));
    const Status s = status();
    EXPECT_EQ(s.result, IDR_NONE);
    EXPECT_EQ(s.percent, 100);
    EXPECT_TRUE(download->InstallerReady());
    EXPECT_EQ(download->InstallerPath(), installerPath());
    EXPECT_EQ(download->NewVersionText(), QString::fromStdString(kVersion));

    QFile file(installerPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the program's own";

    // Ready waits for the user: no automatic check follows.
    EXPECT_EQ(download->TimeOutTicks(), 0);
    // 300 ticks are 75 simulated seconds, longer than the minute after which an automatic check
    // would have come.
    const size_t requests = server.Requests().size();
    for (int i = 0; i < 300; ++i)
        tick();
    EXPECT_EQ(server.Requests().size(), requests);
    EXPECT_EQ(status().state, 6);
}

// Installed on the system, the program is updated by the package manager: the check
// announces the newer version and never fetches an installer, so none can be run.
TEST_F(UpdateDownloadTest, AnInstalledProgramIsToldOfANewerVersionAndDownloadsNothing)
{
    serveUpdate();
    InternetDownloadSettings s = settings();
    s.DownloadInstaller = false;
    start(std::move(s));
    ASSERT_TRUE(tickUntilState(6));
    EXPECT_EQ(status().result, IDR_NONE);
    EXPECT_EQ(status().percent, 0);
    // Ready here means that there is news to tell, not that a file exists: the path is empty and
    // not even the folder was made.
    EXPECT_TRUE(download->InstallerReady());
    EXPECT_FALSE(download->OffersInstaller());
    EXPECT_EQ(download->NewVersionText(), QString::fromStdString(kVersion));
    EXPECT_TRUE(download->InstallerPath().isEmpty());
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), 0);
    EXPECT_FALSE(fileExists(folder));

    // The dialog's forced check finds it again: the dialog tells it, so the main window
    // is not given it to tell a second time, and still nothing comes.
    download->ClearReady();
    download->ForceCheck();
    // The state is still 6 from the first check. Without waiting for it to change, the next wait
    // could be met by the old result.
    ASSERT_TRUE(tickUntil([](const Status& st) { return st.state != 6; }));
    ASSERT_TRUE(tickUntilState(6));
    EXPECT_EQ(status().result, IDR_NONE);
    EXPECT_FALSE(download->InstallerReady());
    EXPECT_EQ(server.RequestCount("/info.txt"), 2);
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), 0);
    EXPECT_FALSE(fileExists(folder));
}

// An error page has no marker line, so it is read as "nothing newer" and ends with IDR_NONE like
// an old version does, not with a failure code.
TEST_F(UpdateDownloadTest, NoNewerVersionOrAnErrorPageEndsWithoutDownloadAndRepeatsAMinuteLater)
{
    for (const ScriptedAnswer& answer :
         {ScriptedAnswer{200, QByteArray::fromStdString(infoText("1.4.47.9"))},
          ScriptedAnswer{500, "<html>Internal error</html>"}}) {
        server.Answer("/info.txt", answer);
        start();
        ASSERT_TRUE(tickUntilState(2));
        EXPECT_EQ(status().result, IDR_NONE);
        EXPECT_FALSE(download->InstallerReady());
        // 240 ticks of 250 ms are the sixty seconds until the next check.
        EXPECT_EQ(download->TimeOutTicks(), 240);
        EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), 0);
        download->Cancel(); // nothing runs that a cancel could end
        settle();
        EXPECT_EQ(status().state, 2);
        EXPECT_EQ(download->TimeOutTicks(), 240);
        // The next automatic check comes after sixty seconds.
        const int before = server.RequestCount("/info.txt");
        for (int i = 0; i < 239; ++i)
            tick();
        EXPECT_EQ(server.RequestCount("/info.txt"), before);
        // The count is compared with its value before the wait, as the server and its counters
        // outlive each pass of the loop. A few ticks are allowed because the check first becomes
        // due and is carried out on a later tick.
        ASSERT_TRUE(tickUntil([&](const Status&) { return server.RequestCount("/info.txt") == before + 1; }, 5));
        download.reset();
    }
}

TEST_F(UpdateDownloadTest, AWrongOrLowerCaseDigestIsDeletedAndNotOffered)
{
    const std::string good = digestOf(installer, installerAddress());
    std::string lower = good;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Were the digest made of digits alone, lowering its case would change nothing and the second
    // pass would test a correct digest.
    ASSERT_NE(lower, good);
    // All zeros is simply wrong; the second is the right value in lower case, which the comparison
    // refuses as well. The second pass depends on the first having deleted its file, or it would
    // meet an existing installer and end with IDR_EXISTING_FAILED instead.
    for (const std::string& digest : {std::string(32, '0'), lower}) {
        serveUpdate("/info.txt", digest);
        start();
        ASSERT_TRUE(tickUntilState(2));
        EXPECT_EQ(status().result, IDR_CHECK_FAILED) << digest;
        EXPECT_FALSE(download->InstallerReady());
        EXPECT_FALSE(fileExists(installerPath()));
        download.reset();
    }
}

TEST_F(UpdateDownloadTest, AnInstallerAlreadyThereIsVerifiedInsteadOfDownloaded)
{
    serveUpdate();
    QDir().mkpath(folder);
    {
        // The inner scope closes the file, and so writes its content out, before the thread reads
        // it.
        QFile f(installerPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(installer);
    }
    start();
    ASSERT_TRUE(tickUntilState(6));
    EXPECT_EQ(status().result, IDR_NONE);
    EXPECT_EQ(status().percent, 100);
    EXPECT_FALSE(download->InstallerReady()) << "a verified file is not offered";
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), 0);

    // A forced check downloads it again and offers it.
    download->ForceCheck();
    // State 6 is already there from the first check, so the wait also asks for InstallerReady,
    // which only the new download sets.
    ASSERT_TRUE(tickUntil([&](const Status& s) { return s.state == 6 && download->InstallerReady(); }));
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), 1);
}

TEST_F(UpdateDownloadTest, AnInstallerAlreadyThereThatFailsIsDeletedAndDownloadedAtTheNextCheck)
{
    serveUpdate();
    QDir().mkpath(folder);
    {
        QFile f(installerPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first 1000 bytes of the right installer: a file cut short must fail its check like
        // any other wrong content.
        f.write(installer.left(1000));
    }
    start();
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_EXISTING_FAILED);
    EXPECT_FALSE(fileExists(installerPath()));
    // The failed check has deleted the file but fetches nothing itself; the wait has to span the
    // minute until the next automatic check, 240 of the 400 ticks.
    ASSERT_TRUE(tickUntilState(6, 400));
    EXPECT_TRUE(download->InstallerReady());
}

TEST_F(UpdateDownloadTest, ALinkAtTheInstallerPathIsNeverFollowed)
{
    serveUpdate();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString victim = dir.filePath("victim");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // Writing through this link would replace the text in the other file, and reading through it
    // would check the wrong file. The first check must therefore fail on the link itself, and the
    // forced one must leave a regular file in its place.
    ASSERT_TRUE(QFile::link(victim, installerPath()));
    start();
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_EXISTING_FAILED);
    download->ForceCheck();
    ASSERT_TRUE(tickUntil([&](const Status& s) { return s.state == 6 && download->InstallerReady(); }));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
    EXPECT_EQ(QFileInfo(installerPath()).isSymLink(), false);
}

TEST_F(UpdateDownloadTest, ADownloadStopsAtTheAnnouncedSize)
{
    serveUpdate();
    // The information still announces the real size, while the server sends 5000 bytes more. The
    // digest matches only if the surplus is neither written nor counted.
    server.Answer("/files/Setup_1.4.48.exe", {200, installer + QByteArray(5000, 'X')});
    start();
    ASSERT_TRUE(tickUntilState(6));
    EXPECT_TRUE(download->InstallerReady());
    EXPECT_EQ(QFileInfo(installerPath()).size(), installer.size());
    EXPECT_EQ(status().percent, 100);
}

TEST_F(UpdateDownloadTest, CancelEndsTheCheckInReadingDownloadingAndVerifyingButStartsOpening)
{
    // A long information text and a large installer keep each state for several ticks.
    const QByteArray longInfo = QByteArray::fromStdString(
        infoText(kVersion, installerAddress(), "10", std::string(32, 'A')) + std::string(20000, '#'));
    for (int target : {1, 4, 5}) {
        SCOPED_TRACE(target);
        serveUpdate();
        // Comes after serveUpdate because it replaces the information answer set there.
        if (target == 1)
            server.Answer("/info.txt", {200, longInfo});
        // An installer left from an earlier pass would be verified instead of downloaded, and
        // state 4 would never come.
        QDir(folder).removeRecursively();
        // State 5 is reached only when a file is already there. Its content does not matter, as
        // the check is cancelled before the digest is complete; its 20 MB keep the verification
        // running over several ticks.
        if (target == 5) {
            QDir().mkpath(folder);
            QFile f(installerPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(20 * 1024 * 1024, 'v'));
        }
        start();
        ASSERT_TRUE(tickUntilState(target));
        download->Cancel();
        settle();
        // A cancelled check ends in state 6, as a finished download does; only the result and
        // InstallerReady tell the two apart.
        EXPECT_EQ(status().state, 6);
        EXPECT_EQ(status().result, IDR_CANCELLED);
        EXPECT_EQ(status().percent, 0);
        EXPECT_EQ(download->TimeOutTicks(), 0) << "no automatic check follows";
        const size_t requests = server.Requests().size();
        for (int i = 0; i < 300; ++i)
            tick();
        EXPECT_EQ(server.Requests().size(), requests);
        EXPECT_FALSE(download->InstallerReady());
        download.reset();
    }

    // A cancel that reaches the thread in state 0 starts that step instead.
    server.Answer("/info.txt", {200, longInfo});
    const int before = server.RequestCount("/info.txt");
    start();
    // No tick has passed since the start, so the thread is still in state 0 when the cancel
    // arrives. The command carries out the step that was due, which the move to state 1 and the
    // one new request show.
    download->Cancel();
    settle();
    EXPECT_EQ(status().state, 1);
    EXPECT_EQ(server.RequestCount("/info.txt"), before + 1);
    download.reset();

    // So does one that finds it about to open the installer.
    installer = QByteArray(2 * 1024 * 1024, 'i');
    serveUpdate();
    QDir(folder).removeRecursively();
    start();
    ASSERT_TRUE(tickUntilState(3));
    const int downloads = server.RequestCount("/files/Setup_1.4.48.exe");
    download->Cancel();
    settle();
    EXPECT_EQ(status().state, 4);
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), downloads + 1);
}

TEST_F(UpdateDownloadTest, TheBuiltInAddressServesWhenTheInformationAddressCannotBeOpened)
{
    // Only the built-in address gets the information, so a finished download proves that the check
    // fell back to it.
    serveUpdate("/builtin.txt");
    const struct {
        const char* what;
        QString infoUrl;
    } cases[] = {
        {"unreachable", QStringLiteral("https://127.0.0.1:1/info.txt")},
        {"plain http", server.Url("/info.txt").replace("https:", "http:")},
        {"not an address", QStringLiteral("nothing")},
    };
    for (const auto& c : cases) {
        // With the installer of the previous case still in place, the check would only verify it
        // and not offer it, and InstallerReady would stay false.
        QDir(folder).removeRecursively();
        InternetDownloadSettings s = settings();
        s.InfoUrl = c.infoUrl;
        start(s);
        ASSERT_TRUE(tickUntilState(6)) << c.what;
        EXPECT_TRUE(download->InstallerReady()) << c.what;
        download.reset();
    }
}

TEST_F(UpdateDownloadTest, OnlyTrustedHttpsIsUsed)
{
    // The installer address redirects to plain http.
    serveUpdate();
    const std::string plain = server.Url("/files/Setup_1.4.48.exe").replace("https:", "http:").toStdString();
    // Only the redirect is wrong here: the information is valid and the address it names is HTTPS,
    // so the refusal comes from following the answer.
    server.Answer("/files/Setup_1.4.48.exe", {302, "", -1, QByteArray("Location: ") + plain.c_str() + "\r\n"});
    start();
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_OPEN_FAILED);
    download.reset();

    // A server whose certificate nobody trusts is never read.
    serveUpdate();
    // Both addresses have a valid answer, so the certificate is the only reason left for the check
    // to fail, and the fallback is held to the same rule.
    serveUpdate("/builtin.txt");
    InternetDownloadSettings s = settings();
    s.CaCertificates = {updateTestCertificate("other-cert.pem")};
    start(s);
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_OPEN_FAILED);
    download.reset();

    // An installer address on plain http is not opened.
    char size[16];
    std::snprintf(size, sizeof size, "%X", unsigned(installer.size()));
    // The digest is worked out for the plain address, so the information is consistent in itself
    // and only the scheme of the address can stop the download.
    server.Answer("/info.txt", {200, QByteArray::fromStdString(infoText(kVersion, plain, size, digestOf(installer, plain)))});
    start();
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_OPEN_FAILED);
    EXPECT_FALSE(fileExists(installerPath()));
}

TEST_F(UpdateDownloadTest, FailuresEndWithTheirCodes)
{
    // Information of 31745 bytes.
    const std::string head = infoText(kVersion, installerAddress(), "10");
    // The five lines at the head are in order and the filler follows the digest line, where
    // further text is otherwise ignored; it is the length alone that ends the check with
    // IDR_INFO_FAILED.
    server.Answer("/info.txt", {200, QByteArray::fromStdString(head + std::string(31745 - head.size(), '#'))});
    start();
    ASSERT_TRUE(tickUntilState(2, 100));
    EXPECT_EQ(status().result, IDR_INFO_FAILED);
    download.reset();

    // The installer connection drops before its end.
    serveUpdate();
    // The server announces all 307217 bytes and drops the connection after 100000, which must end
    // as a failed transfer and not as a short but complete file.
    server.Answer("/files/Setup_1.4.48.exe", {200, installer.left(100000), installer.size()});
    start();
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_INSTALLER_FAILED);
    EXPECT_FALSE(download->InstallerReady());
    download.reset();

    // No key for the check: nothing is downloaded.
    QDir(folder).removeRecursively();
    serveUpdate();
    // The server has already counted the requests of the earlier parts, so the test compares with
    // this value instead of zero.
    const int downloads = server.RequestCount("/files/Setup_1.4.48.exe");
    InternetDownloadSettings s = settings();
    s.DigestKey.clear();
    start(s);
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_NO_DIGEST_KEY);
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), downloads);
    EXPECT_FALSE(fileExists(installerPath()));
    download.reset();

    // The server is gone: both addresses fail, and the checks go on once a minute.
    server.Stop();
    start();
    ASSERT_TRUE(tickUntilState(2));
    EXPECT_EQ(status().result, IDR_OPEN_FAILED);
    EXPECT_EQ(download->TimeOutTicks(), 240);
    for (int i = 0; i < 240; ++i)
        tick();
    // The 240th tick only makes the check due. The tick after it tries both addresses, fails and
    // sets the full minute again, so a lasting failure repeats at a steady pace.
    EXPECT_EQ(status().state, 0) << "the next check is due";
    tick();
    EXPECT_EQ(status().state, 2);
    EXPECT_EQ(status().result, IDR_OPEN_FAILED);
    EXPECT_EQ(download->TimeOutTicks(), 240);
}

TEST_F(UpdateDownloadTest, TheDialogRestartsARunningDownloadAsAForcedCheck)
{
    serveUpdate();
    installer = QByteArray(2 * 1024 * 1024, 'i'); // several ticks of downloading
    // Size and digest must be announced again for the new installer, or the download would stop at
    // the old size and fail its check.
    serveUpdate();
    start();
    ASSERT_TRUE(tickUntilState(4));
    TFInternetUpgrade dialog;
    dialog.Download = download.get();
    dialog.FormActivate(&dialog);
    settle();
    EXPECT_EQ(status().state, 0) << "cancelled, then forced";
    // The dialog learns of the end only by polling, and a tick runs the timers before it waits for
    // the thread, so the dialog can lag behind the state. The wait therefore asks for both.
    ASSERT_TRUE(tickUntil([&](const Status& s) { return s.state == 6 && !dialog.Timer1.Enabled(); }));
    EXPECT_EQ(dialog.LState->Caption(), "Download complete. Press OK to continue");
    EXPECT_TRUE(dialog.SBAceptar->Enabled());
    EXPECT_TRUE(download->InstallerReady());
    // One request from the download that was interrupted, one from the forced check that started
    // it over.
    EXPECT_EQ(server.RequestCount("/files/Setup_1.4.48.exe"), 2);

    // Closing after the end leaves the thread as it is.
    ui::CloseAction action = ui::CloseAction::caHide;
    dialog.FormClose(&dialog, action);
    settle();
    EXPECT_EQ(status().state, 6);
    EXPECT_TRUE(download->InstallerReady());
}

// A server that takes the connection and never answers holds the check in its wait;
// ending the thread (the program closing) must not wait for the network's time-out.
TEST_F(UpdateDownloadTest, TerminateEndsAWaitOnASilentServerAtOnce)
{
    // Non-blocking, so that accept4 in the loop below returns at once while no connection is
    // there, and the loop can go on ticking.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    // The address was bound with port 0, which lets the system choose a free port; getsockname
    // tells which one it was.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString silent = QStringLiteral("https://127.0.0.1:%1/info.txt").arg(ntohs(address.sin_port));

    InternetDownloadSettings s = settings();
    // Both addresses are silent, so falling back to the built-in one cannot end the wait either.
    s.InfoUrl = s.BuiltInUrl = silent;
    // Ten minutes, far beyond the watchdog's twenty seconds: the network's own time-out cannot end
    // the wait and make the test pass by accident.
    s.NetworkTimeoutMs = 10 * 60 * 1000;
    start(s);
    // Ticks until the check opens the information address.
    int connection = -1;
    for (int i = 0; i < 2000 && connection < 0; ++i) {
        // Advances the loop directly instead of calling tick(), whose settle() would wait for a
        // command that cannot finish while the server is silent.
        loop.advance(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Stands before the watchdog is started: leaving the test early with a running, unjoined
    // std::thread would end the whole program. Up to the join, no assertion that returns may be
    // used.
    ASSERT_GE(connection, 0) << "the check never reached the server";

    // Should Terminate wait for the server after all, the server goes away after a
    // while, which ends the wait, and the test fails instead of hanging.
    std::atomic<bool> ended{false}, serverDropped{false};
    std::thread watchdog([&] {
        // 2000 waits of 10 ms give Terminate about twenty seconds of real time.
        for (int i = 0; i < 2000 && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended)
            return;
        // Set before the sockets are closed, so that the flag is already true when the close
        // releases a waiting Terminate.
        serverDropped = true;
        ::close(connection);
        ::close(listener);
    });
    download->Terminate();
    ended = true;
    // Only after the join is it settled who closes the sockets: the watchdog if it stepped in,
    // otherwise the test below, so each descriptor is closed once.
    watchdog.join();
    EXPECT_FALSE(serverDropped) << "ending the thread waited for the silent server";
    if (!serverDropped) {
        ::close(connection);
        ::close(listener);
    }
}
