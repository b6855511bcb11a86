// Every registered form opened on the demonstration shows one thing for one stored
// value: each of its bindings loaded again, then the whole form, change no control and
// store nothing; nor does an Enter on the unchanged text of a bound box.

#include <map>
#include <set>
#include <string>
#include <variant>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "DemoFixture.h"
#include "ImageWatch.h"

#include "forms/common/ConfigForm.h"
#include "forms/common/Forms.h"
#include "ui/Grid.h"

namespace {

// Forms that show another value after a load of their own, or store on an Enter that
// changes nothing, each with what it does; a form leaves its table once each of its
// controls loads and stores one way.
const std::map<std::string, const char*> kFormsShowingAnotherValueOnReload = {
    {"FConfiguracion", "CB_VCNF_TWIN_CYLINDERS_CRANKSHAFT_ANGLE: item -1 on opening, item 0 \"360\" after its load"},
    {"FConfiguracionControles", "RG_topGear: \"Solo Primera\" unchecked on opening, checked after its load"},
    {"FConfiguracionControlesPowerShiftNitro",
     "GB_InjectionMode: \"Compensación\" unchecked on opening, checked after its load"},
    {"FConfiguracionInyeccionBombaDePique", "the slider of its fourth group: 0 on opening, 88 after its load"},
    {"FConfiguracionSeguridad", "SS_SAFETY_LAMBDA_limit_lambda: 160 on opening, 70 after its load"},
    {"FConfiguracionVVT", "SS_pwm_in_fixed_mode: 0 on opening, 50 after its load"},
};
const std::map<std::string, const char*> kFormsStoringOnEnter = {
};

// The form's path to a control: the names of its holders and its own (an unnamed one by
// its kind and place among its siblings).
std::string pathOf(const QWidget* w, const QWidget* form)
{
    std::string path;
    for (const QWidget* at = w; at && at != form; at = at->parentWidget()) {
        QString name = at->objectName();
        if (name.isEmpty()) {
            const QWidget* parent = at->parentWidget();
            const int place = parent ? int(parent->children().indexOf(const_cast<QWidget*>(at))) : 0;
            name = QString(at->metaObject()->className()) + "#" + QString::number(place);
        }
        path = name.toStdString() + (path.empty() ? "" : "/" + path);
    }
    return path;
}

// What a control shows a person: its value and text, its range and whether it is enabled.
std::string shownBy(const QWidget* w)
{
    QString s;
    if (auto* b = qobject_cast<const QSpinBox*>(w))
        s = QString("\"%1\" %2..%3").arg(b->text()).arg(b->minimum()).arg(b->maximum());
    else if (auto* d = qobject_cast<const QDoubleSpinBox*>(w))
        s = QString("\"%1\" %2 %3..%4").arg(d->text()).arg(d->value(), 0, 'g', 17).arg(d->minimum()).arg(d->maximum());
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        s = QString("item %1 \"%2\" of %3").arg(c->currentIndex()).arg(c->currentText()).arg(c->count());
    else if (auto* l = qobject_cast<const QSlider*>(w))
        s = QString("%1 %2..%3").arg(l->value()).arg(l->minimum()).arg(l->maximum());
    else if (auto* a = qobject_cast<const QAbstractButton*>(w); a && a->isCheckable())
        s = QString("\"%1\" %2").arg(a->text(), a->isChecked() ? "checked" : "unchecked");
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        s = QString("\"%1\"").arg(g->title()) + (g->isCheckable() ? g->isChecked() ? " checked" : " unchecked" : "");
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        s = QString("\"%1\"").arg(e->text());
    else if (auto* t = qobject_cast<const QLabel*>(w))
        s = QString("\"%1\"").arg(t->text());
    else if (auto* grid = dynamic_cast<const ui::Grid*>(w)) {
        QStringList cells;
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                cells << grid->Cell(c, r);
        s = "cells \"" + cells.join("|") + "\"";
    } else
        return {};
    return (s + (w->isEnabled() ? " enabled" : " disabled")).toStdString();
}

using Shown = std::map<std::string, std::string>;

Shown shownOn(const QWidget& form)
{
    Shown shown;
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        // A box's own text field and a grid's cell editor are shown with their box.
        const QWidget* holder = w->parentWidget();
        if (qobject_cast<const QLineEdit*>(w) && holder &&
            (qobject_cast<const QAbstractSpinBox*>(holder) || qobject_cast<const QComboBox*>(holder) ||
             dynamic_cast<const ui::Grid*>(holder)))
            continue;
        if (std::string s = shownBy(w); !s.empty())
            shown[pathOf(w, &form)] = s;
    }
    return shown;
}

// Each control that shows another thing: "path: before -> after; ".
std::string changes(const Shown& before, const Shown& after)
{
    std::string found;
    for (const auto& [path, was] : before) {
        auto it = after.find(path);
        const std::string now = it == after.end() ? "(gone)" : it->second;
        if (now != was)
            found += path + ": " + was + " -> " + now + "; ";
    }
    return found;
}

QWidget* boundBox(const forms::Binding& b)
{
    if (auto* const* s = std::get_if<ui::SpinEdit*>(&b.control))
        return *s;
    if (auto* const* s = std::get_if<ui::FloatSpinEdit*>(&b.control))
        return *s;
    return nullptr;
}

std::vector<std::string> walkedForms()
{
    std::vector<std::string> names;
    for (const QString& name : formCreationOrder())
        if (name != "FMain")
            names.push_back(name.toStdString());
    return names;
}

class EveryFormLoad : public DemoFixture, public ::testing::WithParamInterface<std::string> {
protected:
    // The form shown as its menu item shows it, loaded and on line; null when the form
    // is not built on the frame (or not built at all).
    forms::ConfigForm* openForm(const std::map<std::string, const char*>& known)
    {
        const QString name = QString::fromStdString(GetParam());
        if (auto it = known.find(GetParam()); it != known.end()) {
            skipped = it->second;
            return nullptr;
        }
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(name));
        if (!f) {
            skipped = "not a frame form";
            return nullptr;
        }
        // The main window's own sends after the connection are not the form's.
        EXPECT_TRUE(settle());
        TFMain::ShowFormNamed(name);
        run(700);
        EXPECT_TRUE(f->isVisible());
        return f;
    }
    void watch()
    {
        image = ImageCopy::take();
        pending = PendingCopy::take();
        sim->clearTransferLog();
        for (int k = 0; k < kStationCount; ++k)
            sim->clearCommands(k);
    }
    // Nothing stored since `watch`: not in the image, not waiting, not sent.
    void expectNothingStored(const std::string& after)
    {
        EXPECT_EQ(ImageCopy::take().changedFrom(image), "") << "the image changed after " << after;
        EXPECT_TRUE(PendingCopy::take() == pending) << "a write is waiting after " << after;
        EXPECT_EQ(writesSent(*sim), "") << "after " << after;
    }

    const char* skipped = nullptr;
    ImageCopy image;
    PendingCopy pending;
};

TEST_P(EveryFormLoad, AnyLoadShowsTheSameAndStoresNothing)
{
    forms::ConfigForm* f = openForm(kFormsShowingAnotherValueOnReload);
    if (!f)
        GTEST_SKIP() << skipped;
    // Only loads from here on: no tick reloads between them.
    f->Timer1.SetEnabled(false);
    const Shown opened = shownOn(*f);
    watch();
    // Each change told once, at the load that made it.
    Shown before = opened;
    for (const forms::Binding& b : f->Bindings()) {
        f->LoadBinding(b);
        const std::string bound = std::visit([f](auto* c) { return pathOf(c, f); }, b.control);
        const Shown after = shownOn(*f);
        EXPECT_EQ(changes(before, after), "") << "after LoadBinding of " << bound;
        before = after;
    }
    expectNothingStored("LoadBinding");
    f->LoadControls();
    EXPECT_EQ(changes(opened, shownOn(*f)), "") << "after LoadControls";
    expectNothingStored("LoadControls");
    f->Close();
}

// As a person confirms what a box shows: a click into it, then Enter.
TEST_P(EveryFormLoad, EnterOnTheUnchangedTextOfABoundBoxStoresNothing)
{
    forms::ConfigForm* f = openForm(kFormsStoringOnEnter);
    if (!f)
        GTEST_SKIP() << skipped;
    ASSERT_TRUE(activate(f));
    watch();
    int confirmed = 0;
    for (const forms::Binding& b : f->Bindings()) {
        QWidget* box = boundBox(b);
        if (!box)
            continue;
        // A form whose Enter is its OK closed on the last one.
        if (!f->isVisible()) {
            TFMain::ShowFormNamed(QString::fromStdString(GetParam()));
            run(300);
            ASSERT_TRUE(activate(f));
        }
        if (!box->isVisible() || !box->isEnabled())
            continue;
        const std::string path = pathOf(box, f);
        const std::string before = shownBy(box);
        auto* field = box->findChild<QLineEdit*>();
        QTest::mouseClick(field, Qt::LeftButton);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == box || focused == field) << path << " took no focus";
        QTest::keyClick(focused, Qt::Key_Return);
        ++confirmed;
        EXPECT_EQ(shownBy(box), before) << path;
        expectNothingStored("Enter on " + path);
        watch();
    }
    RecordProperty("confirmed", confirmed);
    f->Close();
}

INSTANTIATE_TEST_SUITE_P(Walk, EveryFormLoad, ::testing::ValuesIn(walkedForms()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
