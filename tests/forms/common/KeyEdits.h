#pragma once
// The controls of a form a person edits with one key, the key, and what each shows; and
// both units locked for real, so every edit the forms try is refused.

#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "forms/common/Forms.h"
#include "forms/common/Uconfigkeyinput.h"
#include "tests/common/FormFixture.h"
#include "ui/Controls.h"
#include "ui/Grid.h"

namespace keyedits {

// Controls a key changes that edit nothing a unit could refuse (form.control, form.* for
// all of a form's), and why.
inline const std::map<std::string, const char*>& notRefusable()
{
    static const char* const spreading = "how a step spreads to the neighbouring cells: the editor's choice";
    static const std::map<std::string, const char*> m = {
        {"FGBXDiagnosis.*", "test commands to the gearbox controller"},
        {"FTestActuadores.*", "actuator tests and their parameters, sent as commands"},
        {"FDiagnosis.CB_cmp_id", "which live word the chart compares"},
        {"FConfiguracionEncendido.SS_FIXED_ADVANCE", "a fixed advance sent to the running unit"},
        {"FMapeo.RBGradual", spreading},
        {"FMapeoAFR.RBGradual", spreading},
        {"FMapeoAFRLearning.RBGradual", spreading},
        {"FMapeoAVE.RBGradual", spreading},
        {"FMapeoAVE2.RBGradual", spreading},
        {"FMapeoVE.RBGradual", spreading},
        {"FMapeoVE2.RBGradual", spreading},
    };
    return m;
}

// A key that changes what the control shows; none (0) when no key can.
inline Qt::Key changingKey(QWidget* w)
{
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->minimum() == s->maximum() ? Qt::Key(0) : s->value() < s->maximum() ? Qt::Key_Up : Qt::Key_Down;
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        return s->minimum() == s->maximum() ? Qt::Key(0) : s->value() < s->maximum() ? Qt::Key_Up : Qt::Key_Down;
    if (auto* s = qobject_cast<QSlider*>(w))
        return s->minimum() == s->maximum() ? Qt::Key(0) : s->value() < s->maximum() ? Qt::Key_Up : Qt::Key_Down;
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->count() < 2 ? Qt::Key(0) : c->currentIndex() < c->count() - 1 ? Qt::Key_Down : Qt::Key_Up;
    if (qobject_cast<QCheckBox*>(w))
        return Qt::Key_Space;
    // A checked radio button already shows the choice Space would make.
    if (auto* r = qobject_cast<QRadioButton*>(w))
        return r->isChecked() ? Qt::Key(0) : Qt::Key_Space;
    return Qt::Key(0);
}

// What the control shows a person.
inline QString shown(QWidget* w)
{
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        return s->text();
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return QString::number(s->value());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return QString::number(c->currentIndex()) + " " + c->currentText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked() ? "checked" : "unchecked";
    return {};
}

// form.control; an unnamed control by its class and its nearest named parent.
inline std::string nameOf(const QWidget* form, const QWidget* w)
{
    QString control = w->objectName();
    if (control.isEmpty()) {
        const QWidget* p = w->parentWidget();
        while (p && p != form && p->objectName().isEmpty())
            p = p->parentWidget();
        control = QString(w->metaObject()->className()) + " in " + (p ? p->objectName() : QString());
    }
    return form->objectName().toStdString() + "." + control.toStdString();
}

// A person reaches it: on screen, enabled, taking the keyboard focus, and a key changes it.
inline bool reachable(QWidget* w)
{
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && changingKey(w) != 0;
}

// The controls of `form` a key edits, in the order they were made; a control named in
// `skipped` (form.control) is left out for the reason given there.  (A scroll bar is a
// grid's own.)
inline std::vector<QWidget*> keyEditable(QWidget& form, const std::map<std::string, const char*>& skipped)
{
    std::vector<QWidget*> out;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        const bool editor = qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QSlider*>(w) ||
                            qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) ||
                            qobject_cast<QRadioButton*>(w);
        if (editor && !skipped.count(nameOf(&form, w)) && !skipped.count(form.objectName().toStdString() + ".*"))
            out.push_back(w);
    }
    return out;
}

// The control takes the focus as a click or Tab gives it, then the key goes to whatever
// holds the focus; false when the control took none.
inline bool pressKey(QWidget* w, Qt::Key key)
{
    w->setFocus(Qt::TabFocusReason);
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != w && !w->isAncestorOf(focused) && focused->focusProxy() != w))
        return false;
    QTest::keyClick(focused, key);
    return true;
}

// A curve's point or a table's first cell chosen with the mouse, as a person does before
// editing it: the curve's point selector stepped once, a press and release on the grid.
// The value boxes beside them take keys from then on.
inline void chooseWhatToEdit(QWidget& form)
{
    for (ui::UpDown* sel : form.findChildren<ui::UpDown*>())
        if (sel->isVisible() && sel->isEnabled())
            for (QToolButton* b : sel->findChildren<QToolButton*>())
                QTest::mouseClick(b, Qt::LeftButton);
    for (ui::Grid* g : form.findChildren<ui::Grid*>())
        if (g->isVisible() && g->isEnabled()) {
            const QPoint p = g->CellRect(g->FixedCols(), g->FixedRows()).center();
            QTest::mousePress(g, Qt::LeftButton, {}, p);
            QTest::mouseRelease(g, Qt::LeftButton, {}, p);
        }
}

// The tables edited in place by typing, of `form`.
inline std::vector<ui::Grid*> typedTables(QWidget& form)
{
    std::vector<ui::Grid*> out;
    for (ui::Grid* g : form.findChildren<ui::Grid*>())
        if (g->Editing() && g->isVisible() && g->isEnabled())
            out.push_back(g);
    return out;
}

// A cell chosen with the mouse, `text` typed and Enter, each key to whatever holds the
// focus (the first key opens the cell's editor).
inline void typeIntoCell(ui::Grid& grid, int col, int row, const QString& text)
{
    const QPoint p = grid.CellRect(col, row).center();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, p);
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace keyedits

// Both units locked for real: the main window sees them refuse edits; a key prompt,
// should one come, is cancelled.  Unlocked again at the end.
class LockedUnits : public FormFixture {
protected:
    void lockBoth()
    {
        TFConfigKeyInput* dlg = FConfigKeyInput;
        ASSERT_NE(dlg, nullptr);
        dlg->OnShow = [dlg](QObject*) { QTimer::singleShot(0, dlg, [dlg] { dlg->SBCancelar->Click(); }); };
        // Below 2: unlocking needs no new download.
        sim->lock(0, 1234, 0);
        sim->lock(2, 1234, 0);
        ASSERT_TRUE(runUntil([] { return !editAllowedStation0 && !editAllowedStation2; }, 5000));
    }
    void TearDown() override
    {
        sim->unlock(0);
        sim->unlock(2);
        EXPECT_TRUE(runUntil([] { return editAllowedStation0 && editAllowedStation2; }, 5000));
        // What the unlock sends, before the next test restores its start values.
        EXPECT_TRUE(settle());
        if (FConfigKeyInput)
            FConfigKeyInput->OnShow = nullptr;
        FormFixture::TearDown();
    }
};
