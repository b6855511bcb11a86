/*
 * Follows one forced update check by polling, since the update thread never calls back. Activation
 * clears the thread with cancels, requests the check and starts Timer1. Each tick then copies the
 * thread's state, result and percentage into the window, until state 2 or 6 ends the polling. The
 * Cancel button and closing the window both stop the timer and post a cancel. The thread may be
 * absent, so every handler that needs it asks download() and tests for null.
 */
#include "shell/Uinternetupgrade.h"

#include <QProgressBar>

#include "forms/common/Forms.h"
#include "platform/MainLoop.h"
#include "shell/Uinternetdownload.h"
#include "shell/Umain.h"
#include "ui/Translation.h"

namespace {

struct Text {
    int id;
    const char* text;
};

constexpr Text kTexts[] = {
    {4705, "Connecting, please wait.."},
    {4706, "Downloading the last software version ( this will take several minutes )"},
    {4707, "There's no new version available. Youï¿½re running the last software version "},
    {4708, "There's a problem with the internet connection. Please try again later"},
    {4709, "Download complete. Press OK to continue"},
    {4710, "The new version cannot be checked: no key for the update check is set. Nothing was downloaded"},
    {4711, "La búsqueda de actualizaciones está desactivada."},
    {4712, "A new application version is available. This copy was installed on the system: it is updated with "
           "the system's package manager, or with the maker's new package."},
};

// Waited after each of the three commands posted on activation, about 1.5 s in all. Posting
// returns at once, so the pause is what gives the thread time to act on one command before the
// next.
constexpr int kActivationWaitMs = 500;

} // namespace

// An id missing from the table gives a null QString, which leaves the status line blank.
QString internetUpgradeText(int id)
{
    for (const Text& t : kTexts)
        if (t.id == id)
            return ui::translator().gettext(QString::fromUtf8(t.text));
    return QString();
}

TFInternetUpgrade::TFInternetUpgrade() : ui::Form(QStringLiteral("FInternetUpgrade"))
{
    SetCaption(QStringLiteral("Check for Update"));
    SetClientSize(440, 130);
    LState = new ui::Label(this);
    LState->SetBounds(16, 14, 408, 40);
    LState->SetWordWrap(true);
    GProgress = new QProgressBar(this);
    GProgress->setGeometry(16, 60, 408, 18);
    GProgress->setRange(0, 100);
    GProgress->setValue(0);
    GProgress->setTextVisible(false);
    SBAceptar = new ui::Button(this, QStringLiteral("Ok"), ui::mrOk);
    SBAceptar->SetBounds(124, 92, 90, 26);
    SBCancelar = new ui::Button(this, QStringLiteral("Cancel"), ui::mrCancel);
    SBCancelar->SetBounds(226, 92, 90, 26);

    Timer1.OnTimer = [this](QObject* s) { Timer1Timer(s); };
    SBCancelar->OnClick = [this](QObject* s) { SBCancelarClick(s); };
    OnActivate = [this](QObject* s) { FormActivate(s); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    FormCreate(this);
}

// The main window holds the thread through a different base class, so a cross-cast is needed; it
// gives null when the object does not implement this interface.
InternetDownloadControl* TFInternetUpgrade::download()
{
    if (Download)
        return Download;
    if (FMain && FMain->Download)
        return dynamic_cast<InternetDownloadControl*>(FMain->Download);
    return nullptr;
}

void TFInternetUpgrade::FormCreate(QObject*) { ui::translator().TranslateComponent(this); }

void TFInternetUpgrade::FormActivate(QObject*)
{
    // Activation may come again while the dialog is open. The flag is set before the waits, so the
    // sequence runs once per opening; FormClose clears it.
    if (started_)
        return;
    started_ = true;
    lastPercent_ = 0;
    LState->SetCaption(internetUpgradeText(4705));
    GProgress->setValue(0);
    SBAceptar->SetEnabled(false);
    SBCancelar->SetEnabled(false);

    // Without an update thread (update checks switched off) nothing would ever answer.
    InternetDownloadControl* d = download();
    if (!d) {
        LState->SetCaption(internetUpgradeText(4711));
        SBAceptar->SetEnabled(true);
        return;
    }

    // A cancel that finds the thread about to open an address starts that step
    // instead, so the second one ends whatever the first left running.
    platform::MainLoop& loop = platform::mainLoop();
    d->Cancel();
    loop.sleepMs(kActivationWaitMs);
    d->Cancel();
    loop.sleepMs(kActivationWaitMs);
    d->ForceCheck();
    loop.sleepMs(kActivationWaitMs);
    // Polling starts last: a tick before the forced check has begun could read state 2 of an ended
    // one and report that as the outcome.
    Timer1.SetEnabled(true);
    SBCancelar->SetEnabled(true);
}

void TFInternetUpgrade::Timer1Timer(QObject*)
{
    InternetDownloadControl* d = download();
    if (d)
        d->GetStatus(lastState_, lastResult_, lastPercent_);
    QString text;
    bool ended = false;
    switch (lastState_) {
    case 0:
    case 1:
    case 3: text = internetUpgradeText(4705); break;
    case 4:
    case 5: text = internetUpgradeText(4706); break;
    // In state 2 the result decides the text. Code 0 means no newer version, 9 a missing key;
    // others are appended, so a failed digest check ends in " ( 5 ) ".
    case 2:
        if (lastResult_ == IDR_NONE)
            text = internetUpgradeText(4707) + QString::fromLatin1(kUpdateOwnVersion.data(), int(kUpdateOwnVersion.size()));
        else if (lastResult_ == IDR_NO_DIGEST_KEY)
            text = internetUpgradeText(4710);
        else
            text = internetUpgradeText(4708) + " ( " + QString::number(lastResult_) + " ) ";
        ended = true;
        break;
    case 6:
        text = internetUpgradeText(d && !d->OffersInstaller() ? 4712 : 4709);
        ended = true;
        break;
    default: break;
    }
    if (ended) {
        Timer1.SetEnabled(false);
        SBAceptar->SetEnabled(true);
        SBCancelar->SetEnabled(false);
    }
    LState->SetCaption(text);
    GProgress->setValue(lastPercent_);
}

void TFInternetUpgrade::SBCancelarClick(QObject*)
{
    Timer1.SetEnabled(false);
    if (InternetDownloadControl* d = download())
        d->Cancel();
}

// Posts a cancel even if the check has already ended or the Cancel button posted one.
void TFInternetUpgrade::FormClose(QObject*, ui::CloseAction&)
{
    Timer1.SetEnabled(false);
    if (InternetDownloadControl* d = download())
        d->Cancel();
    started_ = false;
}
