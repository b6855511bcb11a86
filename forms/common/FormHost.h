#pragma once
// What a form may ask of the window that hosts it, and nothing more: the narrow device
// link (FormLink), the preferences, the skin, the shared message box and its texts, the
// identity of the stations, the handshake flag, and the few commands and routines forms
// hand back to it.  The main window is the host of the program; a test may put in a
// host of its own, so a form runs without a whole main window.

#include <cstdint>
#include <functional>

#include <QString>

#include "forms/common/FormLink.h"
#include "ui/Dialogs.h"
#include "ui/Keys.h"

class QObject;
class Configuration;
class TOpcionesAvanzadas;

namespace ui {
class SkinData;
}

struct StationInfo_t {
    int32_t Serial = 0;
    int32_t Platform = 0;        // model id
    int32_t FirmwareVersion = 0; // major << 8 | minor
};

class FormHost {
public:
    // ---- what the host owns; null until it exists (the skin: the program's own)
    FormLink* DeviceLink = nullptr;
    TOpcionesAvanzadas* Options = nullptr;
    ui::SkinData* spSkinData1;
    ui::MessageBox Message;

    // ---- the texts of the shared questions and errors
    QString TitleText;
    QString OpenErrorText;
    QString SaveErrorText;
    QString OverwriteText;
    // An error about one file: `first`, then a line with the file and the reason, the
    // system's text for `error` when it is not 0, else `what`.
    QString FileErrorFor(const QString& first, const QString& file, int error, const QString& what = {}) const;
    // The save error for one file: SaveErrorText, then the file and the system's reason.
    QString SaveErrorFor(const QString& file, int error) const { return FileErrorFor(SaveErrorText, file, error); }
    // The open error for one file: OpenErrorText, then the file and the reason.
    QString OpenErrorFor(const QString& file, int error, const QString& what = {}) const
    {
        return FileErrorFor(OpenErrorText, file, error, what);
    }

    // ---- what the connection machines found
    StationInfo_t StationInfo[4];
    // Set while a station is being identified and downloaded: forms show no live values.
    uint8_t Handshaking = 0;
    int16_t EcuLockWord = 0;

    // Refills the engine set-up form's choice lists after a language switch; set by
    // that form.
    std::function<void()> FillChoiceLists;

    // ---- services
    // The shared message box as an error with OK; the answer.
    virtual int ShowError(const QString& caption, const QString& text) = 0;
    // A key a form does not handle itself.
    virtual void FormKeyDown(QObject* sender, int& key, ui::ShiftState shift) = 0;
    // The form created for a global; nothing when it was not created.
    virtual void ShowForm(const QString& global) = 0;
    // The access code command to a station (0 takes the lock back).
    virtual void SendAccessCode(int station, int code) = 0;
    // The engine unit's stop command.
    virtual void SendStop() = 0;
    // The default firing order of a cylinder count, written through `target`.
    virtual void ApplyDefaultFiringOrder(int cylinders, Configuration& target) = 0;

protected:
    FormHost();
    FormHost(const FormHost&) = delete;
    FormHost& operator=(const FormHost&) = delete;
    virtual ~FormHost() = default;
};

// The host of every form: the main window from its creation to its end.
extern FormHost* Host;

// The form created for a global, shown through the host; nothing without one.
inline void showForm(const QString& global)
{
    if (Host)
        Host->ShowForm(global);
}
