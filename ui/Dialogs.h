#pragma once
// Message box and file dialogs behind one interface, so tests script the answers.
// Answers are the codes the forms compare with: OK 1, Cancel 2, Yes 6, No 7.

#include <deque>
#include <optional>
#include <vector>

#include <QString>

class QMessageBox;

namespace ui {

enum MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum MsgDlgButton : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
};
using MsgDlgButtons = unsigned;

struct FileDialogRequest {
    bool save = false;
    QString title;
    QString filter; // "Description (*.ext) |*.ext" pairs
    QString initialDir;
    QString fileName;
    bool reportView = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal; returns the answer code of the pressed button.
    virtual int Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons) = 0;
    // Modal; the chosen path, or nothing when cancelled.
    virtual std::optional<QString> File(const FileDialogRequest& request) = 0;
};

// The dialogs in use: the Qt ones unless a test installed its own.
Dialogs& dialogs();
// Null puts the Qt dialogs back.  The caller keeps ownership.
void setDialogs(Dialogs* d);

// Readies a message box whose text, icon and buttons are set: each line its text breaks
// itself stays one line where the screen allows, and a longer one is broken at a word
// (a word wider than the box where it must) so every line shows whole inside the box.
// The box would otherwise wrap at its own width first, a text that already holds line
// breaks then reads as broken twice, and a line it cannot fit is cut at its right edge.
void prepareMessageBox(QMessageBox& box);

class QtDialogs : public Dialogs {
public:
    int Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons) override;
    std::optional<QString> File(const FileDialogRequest& request) override;
};

// Answers from a script; records what was shown.  With nothing scripted a message
// box is answered by its safest button (Cancel, else No, else OK) and a file dialog
// is cancelled; `unscripted` counts those (a box with only OK needs no answer).
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString caption;
        QString text;
        MsgDlgType type;
        MsgDlgButtons buttons;
    };

    ScriptedDialogs() { setDialogs(this); }
    ~ScriptedDialogs() override;

    void answer(int code) { answers.push_back(code); }
    void chooseFile(const QString& path) { files.push_back({true, path}); }
    void cancelFile() { files.push_back({false, QString()}); }

    int Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons) override;
    std::optional<QString> File(const FileDialogRequest& request) override;

    std::deque<int> answers;
    struct FileAnswer {
        bool chosen;
        QString path;
    };
    std::deque<FileAnswer> files;
    std::vector<Shown> shown;
    std::vector<FileDialogRequest> fileRequests;
    int unscripted = 0;
};

// The skinned message component forms ask through.
class MessageBox {
public:
    int MessageDlg2(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons,
                    int helpContext = 0);
};

// The file dialog components: set the properties, Execute, read FileName.
class FileDialog {
public:
    explicit FileDialog(bool save) : save_(save) {}
    QString Title;
    QString Filter;
    QString InitialDir;
    QString FileName;
    bool ReportView = false;
    bool Execute();

private:
    bool save_;
};

class OpenDialog : public FileDialog {
public:
    OpenDialog() : FileDialog(false) {}
};

class SaveDialog : public FileDialog {
public:
    SaveDialog() : FileDialog(true) {}
};

} // namespace ui
