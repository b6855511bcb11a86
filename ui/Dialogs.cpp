#include "ui/Dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "ui/Form.h"

namespace ui {

namespace {
Dialogs* current = nullptr;

// "Desc (*.a) |*.a|Other|*.b" -> Qt's "Desc (*.a);;Other (*.b)".
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed().replace(';', ' ');
        if (!desc.contains('('))
            desc += " (" + patterns + ")";
        out << desc;
    }
    return out.join(";;");
}
} // namespace

Dialogs& dialogs()
{
    static QtDialogs qt;
    return current ? *current : qt;
}

void setDialogs(Dialogs* d) { current = d; }

void keepTextLinesWhole(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics fm(label->font());
    int widest = 0;
    for (const QString& line : box.text().split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // No wider than the box itself may grow, so a line longer than that still wraps.
    const QScreen* screen = box.screen() ? box.screen() : QApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() : 1024;
    const int most = room <= 1024 ? room - 100 : std::min(room - 480, 1000);
    label->setMinimumWidth(std::clamp(widest + 2, 0, std::max(most, 0)));
}

int QtDialogs::Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons)
{
    QWidget* owner = modalOwner();
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    keepTextLinesWhole(box);
    switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: break;
    }
    struct Pair {
        MsgDlgButton flag;
        QMessageBox::StandardButton qt;
        int code;
    };
    static const Pair pairs[] = {
        {mbYes, QMessageBox::Yes, 6},       {mbNo, QMessageBox::No, 7},          {mbOK, QMessageBox::Ok, 1},
        {mbCancel, QMessageBox::Cancel, 2}, {mbAbort, QMessageBox::Abort, 3},    {mbRetry, QMessageBox::Retry, 4},
        {mbIgnore, QMessageBox::Ignore, 5},
    };
    if (buttons == 0)
        buttons = mbOK;
    for (const Pair& p : pairs)
        if (buttons & p.flag)
            box.addButton(p.qt);
    box.exec();
    modalBoxClosed(owner);
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Pair& p : pairs)
        if (pressed == p.qt)
            return p.code;
    return (buttons & mbCancel) ? 2 : (buttons & mbNo) ? 7 : 1;
}

std::optional<QString> QtDialogs::File(const FileDialogRequest& r)
{
    QWidget* owner = modalOwner();
    QFileDialog dlg(owner, r.title, r.initialDir, qtFilter(r.filter));
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program asks itself before replacing a file.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (r.reportView)
        dlg.setViewMode(QFileDialog::Detail);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    const int answer = dlg.exec();
    modalBoxClosed(owner);
    if (answer != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().front();
}

ScriptedDialogs::~ScriptedDialogs()
{
    if (current == this)
        current = nullptr;
}

int ScriptedDialogs::Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons)
{
    shown.push_back({caption, text, type, buttons});
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    if (buttons & ~unsigned(mbOK)) // a box with a choice to make
        ++unscripted;
    return (buttons & mbCancel) ? 2 : (buttons & mbNo) ? 7 : 1;
}

std::optional<QString> ScriptedDialogs::File(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    if (files.empty()) {
        ++unscripted;
        return std::nullopt;
    }
    const FileAnswer f = files.front();
    files.pop_front();
    if (!f.chosen)
        return std::nullopt;
    return f.path;
}

int MessageBox::MessageDlg2(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons,
                            int)
{
    return dialogs().Message(text, caption, type, buttons);
}

bool FileDialog::Execute()
{
    FileDialogRequest r;
    r.save = save_;
    r.title = Title;
    r.filter = Filter;
    r.initialDir = InitialDir;
    r.fileName = FileName;
    r.reportView = ReportView;
    auto chosen = dialogs().File(r);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

} // namespace ui
