#pragma once
// The "Check for Update" dialog: it makes the update thread drop what it is doing
// and start a forced check, then follows that check with a status line and a
// progress gauge until it ends.

#include <QString>

#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Timer.h"

class QProgressBar;
class InternetDownloadControl;

class TFInternetUpgrade : public ui::Form {
    Q_OBJECT
public:
    TFInternetUpgrade();

    ui::Label* LState;
    QProgressBar* GProgress;
    ui::Button* SBAceptar;
    ui::Button* SBCancelar;
    ui::Timer Timer1{50, false};

    // The thread followed; null: the main window's.
    InternetDownloadControl* Download = nullptr;

    void FormCreate(QObject* sender);
    void FormActivate(QObject* sender);
    void Timer1Timer(QObject* sender);
    void SBCancelarClick(QObject* sender);
    void FormClose(QObject* sender, ui::CloseAction& action);

private:
    InternetDownloadControl* download();

    bool started_ = false;
    int lastState_ = 0;
    int lastResult_ = 0;
    int lastPercent_ = 0;
};

// The dialog's texts by string-table id, in the language in use.
QString internetUpgradeText(int id);
