/*
 * Routes message boxes and file choices through one current Dialogs object, so the same calling
 * code runs against Qt windows or a queue of prepared answers. MessageBox and FileDialog look that
 * object up at the moment of the call and pass its reply back. The Qt side picks an owner window,
 * runs the box modally, then hands the owner to modalBoxClosed so a following box can fall back on
 * it. Message text is measured and broken into lines once icon and buttons are in place, because
 * both affect the room left for it.
 */
#include "ui/Dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "ui/Form.h"

namespace ui {

namespace {
// Not owned; null means dialogs() falls back to its own QtDialogs.
Dialogs* current = nullptr;

// "Desc (*.a) |*.a|Other|*.b" -> Qt's "Desc (*.a);;Other (*.b)".
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    // Takes parts in pairs; a last part without a partner is dropped, and an empty filter gives an
    // empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        // Qt separates patterns inside the parentheses with spaces, so "*.a;*.b" becomes "*.a
        // *.b".
        const QString patterns = parts[i + 1].trimmed().replace(';', ' ');
        // Qt filters by what stands in the parentheses, so a description that already has them is
        // kept and its pattern part goes unused.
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

namespace {

// Lines of at most `room` pixels, broken at spaces; a word wider than that alone is cut.
QString wrapToWidth(const QString& text, const QFontMetrics& fm, int room)
{
    QStringList out;
    for (const QString& line : text.split('\n')) {
        if (fm.horizontalAdvance(line) <= room) {
            out << line;
            continue;
        }
        // Hides the file-level pointer of the same name; here it is the line being filled.
        QString current;
        for (QString word : line.split(' ')) {
            // The line in progress is flushed first to keep the order, then the longest prefix
            // that fits becomes a line of its own. The remainder goes round again and, once it
            // fits, starts the next line.
            while (fm.horizontalAdvance(word) > room) {
                if (!current.isEmpty())
                    out << current;
                current.clear();
                qsizetype n = word.size() - 1;
                while (n > 1 && fm.horizontalAdvance(word.left(n)) > room)
                    --n;
                out << word.left(n);
                word = word.mid(n);
            }
            const QString joined = current.isEmpty() ? word : current + ' ' + word;
            // With room for five equal characters, "aa bb cc" gives "aa bb" and then "cc": the
            // joined "aa bb cc" is too wide, so the line is closed and the word opens a new one.
            if (!current.isEmpty() && fm.horizontalAdvance(joined) > room) {
                out << current;
                current = word;
            } else {
                current = joined;
            }
        }
        out << current;
    }
    return out.join('\n');
}

// Widths the box's layout gives to everything on the text's row but the text itself.
int besideTheText(QMessageBox& box, QLabel& label)
{
    // A negative indent is QLabel's way of saying none was set, so it must not reduce the sum.
    int beside = label.contentsMargins().left() + label.contentsMargins().right() + 2 * label.margin() +
                 std::max(label.indent(), 0);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid the columns cannot be measured, and a flat 80 pixels stands in for them.
    if (!grid)
        return beside + 80;
    const QMargins m = grid->contentsMargins();
    beside += m.left() + m.right();
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(&label), &row, &column, &rowSpan, &columnSpan);
    const int spacing = std::max(grid->horizontalSpacing(), box.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    // Adds up the columns left of the label, taking the widest single-column item that covers the
    // label's row. Items spanning several columns are left out, as their width belongs to no one
    // column.
    for (int c = 0; c < column; ++c) {
        int widest = 0;
        for (int i = 0; i < grid->count(); ++i) {
            int r = 0, col = 0, rs = 0, cs = 0;
            grid->getItemPosition(i, &r, &col, &rs, &cs);
            QLayoutItem* item = grid->itemAt(i);
            // A spacer item reports itself empty, so it needs the second branch to be counted.
            if (col == c && cs == 1 && r <= row && row < r + rs && !item->isEmpty())
                widest = std::max(widest, item->sizeHint().width());
            else if (col == c && cs == 1 && r <= row && row < r + rs && item->spacerItem())
                widest = std::max(widest, item->spacerItem()->sizeHint().width());
        }
        beside += widest + std::max(spacing, 0);
    }
    return beside;
}

} // namespace

void prepareMessageBox(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // The label is found by the object name Qt gives it; without it the box is left as it was.
    if (!label)
        return;
    // The box never grows wider than this (the message box's own limit for the screen).
    const QScreen* screen = box.screen() ? box.screen() : QApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // A 1024 pixel screen allows 924, a 1280 one 800, and a 1920 one stops at 1000.
    const int most = screenWidth <= 1024 ? screenWidth - 100 : std::min(screenWidth - 480, 1000);
    // A few pixels spare for rounding in the layout's sums.
    const int room = std::max(most - besideTheText(box, *label) - 4, 40);
    const QFontMetrics fm(label->font());
    // Plain: the lines are laid out here, and a '<' in a reason is no markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(wrapToWidth(box.text(), fm, room));
    int widest = 0;
    for (const QString& line : box.text().split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // Holds the label as wide as its longest laid-out line, so the box does not wrap those lines
    // again; the cap keeps the two spare pixels from exceeding the room.
    label->setMinimumWidth(std::min(widest + 2, room));
}

int QtDialogs::Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons)
{
    QWidget* owner = modalOwner();
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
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
    // Links flag, Qt button and answer code; the table serves both to add the buttons and to
    // translate the pressed one back.
    static const Pair pairs[] = {
        {mbYes, QMessageBox::Yes, 6},       {mbNo, QMessageBox::No, 7},          {mbOK, QMessageBox::Ok, 1},
        {mbCancel, QMessageBox::Cancel, 2}, {mbAbort, QMessageBox::Abort, 3},    {mbRetry, QMessageBox::Retry, 4},
        {mbIgnore, QMessageBox::Ignore, 5},
    };
    // A box asked for without buttons gets OK.
    if (buttons == 0)
        buttons = mbOK;
    for (const Pair& p : pairs)
        if (buttons & p.flag)
            box.addButton(p.qt);
    // Must follow the icon and buttons and precede exec(), since it measures the layout they
    // produce.
    prepareMessageBox(box);
    box.exec();
    modalBoxClosed(owner);
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Pair& p : pairs)
        if (pressed == p.qt)
            return p.code;
    // Reached when the press matches no table entry: Cancel if offered, else No, else OK.
    // ScriptedDialogs::Message uses the same order.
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
    // Recorded before the answer is looked at, so a cancelled dialog also leaves its owner for the
    // next one.
    modalBoxClosed(owner);
    if (answer != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().front();
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Only the installed object clears the pointer; if another has been installed since, that one
    // stays in use.
    if (current == this)
        current = nullptr;
}

int ScriptedDialogs::Message(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons)
{
    // Recorded before an answer is sought, so scripted and unscripted boxes both appear in the
    // list.
    shown.push_back({caption, text, type, buttons});
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Yes with No and no script returns 7 and is counted; OK alone, or no buttons at all, returns
    // 1 uncounted.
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
    // A scripted cancel looks the same to the caller as an empty queue, but does not raise the
    // count.
    if (!f.chosen)
        return std::nullopt;
    return f.path;
}

int MessageBox::MessageDlg2(const QString& text, const QString& caption, MsgDlgType type, MsgDlgButtons buttons,
                            int)
{
    // The help context argument is ignored.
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
    // Written only on success: after a cancel FileName keeps its earlier value, which also
    // preselects the file in the next Execute.
    FileName = *chosen;
    return true;
}

} // namespace ui
