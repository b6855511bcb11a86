/*
 * Runs the firmware-upgrade dialog in one of two ways, chosen when it is activated. With a thread
 * that has a version to offer, it starts the thread, and a timer copies its state into the
 * controls until it stops. Otherwise runFile does the whole job inside the activation handler: it
 * claims the boot conversation, reads the file and calls programFile for the target and perhaps
 * the panel. In file mode the Cancel button doubles as the cancel flag: a click disables it and
 * the long steps test that, so code that enables or disables it also changes the flow.
 */
#include "link/upgrade/Uupgrade.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QProgressBar>

#include "link/Ufirmwareupgrade.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "ui/Translation.h"

namespace {

struct Text {
    int id;
    const char* text;
};

// The text itself is handed to the translator, so a changed letter also changes what is looked up.
// An id with no entry, such as 4387, makes upgradeText return an empty string.
constexpr Text kTexts[] = {
    {4384, "Firmware upgrade error: This target doesn't support firmware upgrade"},
    {4385, "Firmware upgrade error"},
    {4386, "Firmware upgrade error: Target not connected"},
    {4388, "Erasing flash memory"},
    {4389, "Error: Can't erase flash progam memory"},
    {4390, "Programning flash memory"},
    {4391, "Error: Can't program flash memory"},
    {4392, "Programming flash memory finished succesfully"},
    {4393, "Error: Programming aborted"},
    {4394, "Error: Upgrade file can't be opened"},
    {4395, "Error: Upgrade file is not valid"},
    {4396, "Reading file..."},
    {4397, "Initializing..."},
};

constexpr int kRecordsPerBlock = 64;
constexpr int kBlockTries = 120;
constexpr int kPanelFirmwareMin = 389;
constexpr int kInterfaceFirmwareForPanel = 290;

bool usable(const firmware::PlatformRecord& r) { return r.platformIndex != 0 && r.platformImage != nullptr; }

// Once programming has begun the flash holds part of the new program: the unit may not
// start it until it is programmed whole.
const char* const kConnectionLostWhileProgramming =
    "Se perdió la conexión con el equipo durante la programación. El equipo puede no arrancar su "
    "programa hasta que se repita la actualización.\nVuelva a conectarlo y repita la actualización "
    "con el mismo archivo para recuperarlo.";

QString withProgrammingAdvice(const QString& text)
{
    return text + "\n" + QString::fromUtf8(kConnectionLostWhileProgramming);
}

} // namespace

QString upgradeText(int id)
{
    for (const Text& t : kTexts)
        if (t.id == id)
            return ui::translator().gettext(QString::fromUtf8(t.text));
    return QString();
}

TFUpgrade::TFUpgrade() : ui::Form(QStringLiteral("FUpgrade"))
{
    SetCaption(QStringLiteral("Firmware Upgrade"));
    // The status has room for what an interrupted upgrade must say.
    SetClientSize(420, 214);
    LStatus = new ui::Label(this);
    LStatus->SetBounds(16, 12, 388, 100);
    LStatus->SetWordWrap(true);
    LPlatform = new ui::Label(this);
    LPlatform->SetBounds(16, 116, 388, 18);
    GProgress = new QProgressBar(this);
    GProgress->setGeometry(16, 140, 388, 18);
    GProgress->setRange(0, 100);
    GProgress->setValue(0);
    GProgress->setTextVisible(false);
    SBAceptar = new ui::Button(this, QStringLiteral("Ok"));
    SBAceptar->SetBounds(112, 174, 90, 26);
    SBCancelar = new ui::Button(this, QStringLiteral("Cancel"));
    SBCancelar->SetBounds(218, 174, 90, 26);

    Timer1.OnTimer = [this](QObject* s) { Timer1Timer(s); };
    SBCancelar->OnClick = [this](QObject* s) { SBCancelarClick(s); };
    SBAceptar->OnClick = [this](QObject* s) { SBAceptarClick(s); };
    OnActivate = [this](QObject* s) { FormActivate(s); };
    OnCloseQuery = [this](QObject* s, bool& can) { FormCloseQuery(s, can); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    // Comes last because it translates the controls made above. It also sets UpgradeThread to
    // null, so the owner has to set the thread after construction.
    FormCreate(this);
}

void TFUpgrade::FormCreate(QObject*)
{
    ui::translator().TranslateComponent(this);
    Activated = false;
    Busy = false;
    Timer1.SetEnabled(false);
    UpgradeThread = nullptr;
}

void TFUpgrade::SBCancelarClick(QObject*)
{
    // In thread mode the request goes to the thread, and the buttons stay as they are until
    // Timer1Timer sees it stop. In file mode disabling Cancel is the request itself; Busy stays
    // set, so the dialog won't close until runFile has unwound.
    if (UpgradeThread) {
        UpgradeThread->Cancel();
        return;
    }
    SBAceptar->SetEnabled(true);
    SBCancelar->SetEnabled(false);
}

void TFUpgrade::SBAceptarClick(QObject*) { Close(); }

// File mode runs in this object's own methods, so closing is refused while Busy; in thread mode
// the dialog may close while the thread works.
void TFUpgrade::FormCloseQuery(QObject*, bool& canClose) { canClose = UpgradeThread || !Busy; }

void TFUpgrade::FormClose(QObject*, ui::CloseAction&) { Activated = false; }

void TFUpgrade::mainTimer1(bool on)
{
    if (SetMainTimer1)
        SetMainTimer1(on);
}

bool TFUpgrade::cancelled() const { return !SBCancelar->Enabled(); }

bool TFUpgrade::pauseMs(int ms)
{
    platform::mainLoop().waitWhilePumping([this] { return cancelled(); }, ms);
    return !cancelled();
}

// Works in whole tenths of a percent, cut rather than rounded: 2 of 3 gives 666, shown as 66.6,
// and 500 of 1000 gives 500, shown as 50. The product is made in 64 bits because done x 1000 would
// overflow 32 bits once done passes 4294967. With n = 0 the text is 100.
QString TFUpgrade::ProgressText(uint32_t done, uint32_t n)
{
    // The last record is number N + 1: the text stops at 100.
    const uint64_t tenths = n ? std::min<uint64_t>(uint64_t(done) * 1000 / n, 1000) : 1000;
    const uint64_t whole = tenths / 10, fraction = tenths % 10;
    // (done x 1000 / N) / 10 as a real number, shown with at most one decimal.
    if (fraction == 0)
        return QString::number(qulonglong(whole));
    return QString::number(qulonglong(whole)) + QLatin1Char('.') + QString::number(qulonglong(fraction));
}

void TFUpgrade::FormActivate(QObject*)
{
    // A form can be activated again while it is open; the flag keeps that from starting a second
    // run, and FormClose clears it for the next showing.
    if (Activated)
        return;
    if (UpgradeThread && UpgradeThread->GetAvailableVersion() != 0)
        followThread();
    else
        runFile();
}

// ---------------------------------------------------------------------------------------
// Thread mode

void TFUpgrade::followThread()
{
    LStatus->SetCaption(upgradeText(4397));
    LPlatform->SetCaption(QString());
    Activated = true;
    Busy = true;
    GProgress->setRange(0, 100);
    GProgress->setValue(0);
    SBAceptar->SetEnabled(false);
    SBCancelar->SetEnabled(true);
    mainTimer1(false);

    TFirmwareUpgrade* thread = UpgradeThread;
    // Gives the thread up to five seconds to become idle. Running out of time isn't checked here:
    // Start decides whether the upgrade goes ahead.
    platform::mainLoop().waitWhilePumping([thread] {
        int state, error, percent;
        thread->GetStatus(state, error, percent);
        return state == EIdle;
    }, 1000 * 5);
    if (!thread->Start(TargetStation)) {
        // Nothing runs, so nothing may read as finished.
        LStatus->SetCaption(upgradeText(4385));
        SBAceptar->SetEnabled(true);
        SBCancelar->SetEnabled(false);
        Busy = false;
        return;
    }
    Timer1.SetInterval(1000);
    Timer1.SetEnabled(true);
}

void TFUpgrade::Timer1Timer(QObject*)
{
    TFirmwareUpgrade* thread = UpgradeThread;
    if (!thread)
        return;
    if (Timer1.Interval() != 100)
        Timer1.SetInterval(100);
    int state, error, percent;
    thread->GetStatus(state, error, percent);
    const int platform = thread->GetPlatformNumber();
    GProgress->setValue(percent);
    if (platform >= 1 && platform <= 255)
        LPlatform->SetCaption(QString::fromStdString(Platforms->record(platform).displayName1));
    if (thread->Upgrading()) {
        Busy = true;
        LStatus->SetCaption(upgradeText(4390));
        return;
    }
    Timer1.SetEnabled(false);
    SBAceptar->SetEnabled(true);
    SBCancelar->SetEnabled(false);
    Busy = false;
    int text;
    switch (error) {
    case FUE_OK: text = 4392; break;
    case FUE_ERROR_READ:
    case FUE_ERROR_NO_FIRMWARE: text = 4384; break;
    case FUE_ERROR_NO_LINK: text = 4386; break;
    case FUE_ERROR_CANCELLED: text = 4393; break;
    default: text = 4391; break;
    }
    LStatus->SetCaption(upgradeText(text));
}

// ---------------------------------------------------------------------------------------
// File mode

void TFUpgrade::ending(const QString& text, bool sendBack)
{
    // Common end of the failing paths in runFile. It works on fileTarget_, so once the panel's
    // turn has come, the panel is what gets sent back. Callers ask for sendBack as soon as they
    // hold the claim, even if the boot loader was not entered yet.
    LStatus->SetCaption(text);
    // A target left in its boot loader is sent back to its application.
    if (sendBack && Link)
        Link->ExitBootMode(fileTarget_);
    mainTimer1(true);
    SBAceptar->SetEnabled(true);
    SBCancelar->SetEnabled(false);
    Busy = false;
}

void TFUpgrade::runFile()
{
    Activated = true;
    Busy = true;
    LStatus->SetCaption(upgradeText(4396));
    LPlatform->SetCaption(QString());
    GProgress->setRange(0, 100);
    GProgress->setValue(0);
    SBAceptar->SetEnabled(false);
    SBCancelar->SetEnabled(true);
    mainTimer1(false);
    platform::mainLoop().pumpPending();
    fileTarget_ = TargetStation;

    if (!Link)
        return ending(upgradeText(4386), false);
    // One boot-loader conversation at a time: an upgrade thread may hold it.
    const uint64_t claim = Link->ClaimBootConversation();
    if (!claim)
        return ending(upgradeText(4385), false);
    struct Release {
        TQxComm* link;
        uint64_t claim;
        // Runs on each way out of runFile once the claim is held. The call in a return statement
        // finishes first, so ending still holds the claim while it sends ExitBootMode.
        ~Release() { link->ReleaseBootConversation(claim); }
    } release{Link, claim};

    const int read = firmware::readFirmwareFile(*Platforms, FirmwareFileName);
    if (read != firmware::kReadOk) {
        const bool invalid = read == -10 || read == -5 || read == -4 || read == -3 || read == 194;
        return ending(upgradeText(invalid ? 4395 : 4394), true);
    }
    if (cancelled())
        return ending(upgradeText(4393), true);

    // Runs at most twice: after the engine unit, fileTarget_ becomes the panel, which fails the
    // first test of panelToo. The cast to int16_t makes a firmware value of 0xFFFF read as -1,
    // below the minimum.
    for (;;) {
        QString failure;
        if (!programFile(fileTarget_, failure))
            return ending(failure, true);
        // After the engine unit, a recent panel behind a recent interface is programmed
        // from the same file.
        const bool panelToo = fileTarget_ == kStationEngine && Link->GetLinkState(kStationPanel) != 1 &&
                              int16_t(Link->GetPanelSystemVar2(kVar2Firmware)) >= kPanelFirmwareMin &&
                              Link->GetQxConnectVersion() >= kInterfaceFirmwareForPanel;
        if (!panelToo)
            break;
        fileTarget_ = kStationPanel;
        TargetStation = kStationPanel;
    }
    mainTimer1(true);
    LStatus->SetCaption(upgradeText(4392));
    SBAceptar->SetEnabled(true);
    SBCancelar->SetEnabled(false);
    Busy = false;
}

// Takes one target through check, boot mode, identification, erase, records and exit. On failure
// it fills in the text and returns false; sending the target back is left to the caller, through
// ending.
bool TFUpgrade::programFile(int target, QString& failure)
{
    auto fail = [&](int id) {
        failure = upgradeText(id);
        return false;
    };
    const int state = Link->GetLinkState(target);
    if (state != 2 && state != 3)
        return fail(4386);
    LStatus->SetCaption(upgradeText(4397));
    // For the USB interface the platform comes from its info block, so a file with no image for it
    // is refused before boot mode is entered.
    if (target == kStationUsb) {
        uint8_t info[kInfoBytes];
        Link->GetQxConnectInfo(info);
        const int p = getLe16(info + kInfoPlatformOffset);
        if (!firmware::isUsbUpgradePlatform(p) || !usable(Platforms->record(p)))
            return fail(4385);
    }
    if (cancelled())
        return fail(4393);
    // The number serves only as proof that the target answers: zero counts as no answer, and after
    // five of them the upgrade stops before boot mode.
    uint32_t serial = 0;
    for (int i = 0; i < 5 && serial == 0; ++i)
        serial = Link->GetSerialNumber(target);
    if (serial == 0)
        return fail(4384);
    if (cancelled())
        return fail(4393);
    if (!Link->PutInBootMode(target))
        return fail(4385);
    if (cancelled())
        return fail(4393);
    const int platform = identifyBootPlatform(*Link, *Platforms, target);
    const firmware::PlatformRecord record = Platforms->record(platform);  // holds its image
    if (platform < 0 || platform > 255 || !usable(record))
        return fail(4385);
    LPlatform->SetCaption(QString::fromStdString(record.displayName1));
    LStatus->SetCaption(upgradeText(4388));

    // These platforms get no erase command. The code waits 100 x 100 ms, 10 seconds, in short
    // steps so that Cancel takes effect quickly.
    if (firmware::isSelfErasingPlatform(int(record.platformIndex))) {
        for (int i = 0; i < 100; ++i)
            if (!pauseMs(100))
                return fail(4393);
    } else if (!Link->FlasErase(target)) {
        return fail(4389);
    }
    if (cancelled())
        return fail(4393);

    // From here on the flash holds part of the new program whatever made the programming
    // stop: a cable plugged back before the error shows leaves the unit as unable to start.
    auto interrupted = [&](const QString& text) {
        failure = withProgrammingAdvice(text);
        return false;
    };
    const uint32_t n = record.recordCount();
    const firmware::Image& image = *record.platformImage;
    LStatus->SetCaption(upgradeText(4390));
    GProgress->setRange(0, int(n));
    const int version = Link->GetQxConnectVersion();
    // Block transfer depends on the interface's version: 259 or later, or the boot version when
    // the interface itself is the target. Otherwise records go singly.
    const bool blocks = version >= 259 || (version == int(kInterfaceBootVersion) && target == kStationUsb);
    uint32_t done = 0;
    if (blocks) {
        std::vector<uint8_t> send(kRecordsPerBlock * 8), expected(kRecordsPerBlock * 8), answers(kRecordsPerBlock * 8);
        // Records run from 0 to n inclusive, n + 1 in all. With n = 100 the first block carries 64
        // and the second 37, leaving done at 101, which ends the loop.
        while (done <= n) {
            int count = 0;
            while (count < kRecordsPerBlock && done + uint32_t(count) <= n) {
                firmware::PlatformRecord::recordBytes(image, done + uint32_t(count), &send[size_t(8 * count)],
                                                      &expected[size_t(8 * count)]);
                ++count;
            }
            bool matched = false;
            // A block whose answers differ is sent whole again, up to 120 tries with 10 ms between
            // them, about 1.2 seconds of pauses in all; a failed exchange ends the upgrade at
            // once. Since done moves on only after a match, no record is skipped.
            for (int attempt = 0; attempt < kBlockTries && !matched; ++attempt) {
                if (!Link->SendReceiveFirmwareUpgradeBlock(target, send.data(), count, answers.data()))
                    return interrupted(upgradeText(4391) + " " + ProgressText(done, n) + "%: Error: " +
                                       QString::number(Link->GetLastError()));
                // Only the first 8 x count bytes are compared: in a short last block the rest of
                // the buffers can still hold the block before.
                matched = std::memcmp(answers.data(), expected.data(), size_t(8 * count)) == 0;
                if (!matched) {
                    platform::mainLoop().pumpPending();
                    pauseMs(10);
                }
                if (cancelled())
                    return fail(4393);
            }
            if (!matched)
                return interrupted(QString::fromUtf8("Error en la programación: ") + " " + ProgressText(done, n) +
                                   "%: Error: " + QString::number(Link->GetLastError()));
            done += uint32_t(count);
            LStatus->SetCaption(upgradeText(4390) + " " + ProgressText(done, n) + "%");
            GProgress->setValue(int(done));
        }
    } else {
        uint8_t command[8], answer[8];
        for (uint32_t r = 0; r <= n; ++r) {
            LStatus->SetCaption(upgradeText(4390) + " " + ProgressText(done, n) + "%");
            firmware::PlatformRecord::recordBytes(image, r, command, answer);
            // The expected answer goes along with the command. A false result ends the programming
            // here, as this loop has no retry of its own.
            if (!Link->SendFirmwareUpgradeWord(target, command, answer))
                return interrupted(upgradeText(4391) + " " + ProgressText(done, n) + "%");
            ++done;
            GProgress->setValue(int(done));
            if (cancelled())
                return fail(4393);
        }
    }
    // Reached once the last record has been accepted. If leaving fails, ending sends ExitBootMode
    // once more on the way out of runFile.
    if (!Link->ExitBootMode(target)) {
        failure = QString::fromUtf8("Error al finalizar la actualización.\nIntente nuevamente");
        return false;
    }
    return true;
}
