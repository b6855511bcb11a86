// The controls report changes the way the forms were written against: also when code
// sets a value, only real changes for clamped numbers, every set for the combo box
// and the up-down selector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include "UiTestApp.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/Menus.h"
#include "ui/Skin.h"

namespace {

class Controls : public ::testing::Test {
protected:
    // The application exists before the form, whichever test runs first.
    bool appReady = (ensureUiTestApp(), true);
    ui::Form form{"FTest"};
    int events = 0;
    ui::NotifyEvent count() { return [this](QObject*) { ++events; }; }
};

TEST_F(Controls, SliderClampsAndReportsOnlyRealChanges)
{
    ui::Slider s(&form, Qt::Horizontal, 0, 100);
    s.OnChange = count();
    struct Step {
        int set;
        int value;
        int events;
    } steps[] = {{10, 10, 1}, {10, 10, 1}, {250, 100, 2}, {300, 100, 2}, {-5, 0, 3}};
    for (const Step& st : steps) {
        s.SetValue(st.set);
        EXPECT_EQ(s.Value(), st.value) << st.set;
        EXPECT_EQ(events, st.events) << st.set;
    }
}

TEST_F(Controls, SpinEditsClampAndReportArrowClicksAfterTheMove)
{
    ui::SpinEdit e(&form, 0, 10, 5);
    e.OnChange = count();
    int upAt = -1;
    e.OnUpClick = [&](QObject*) { upAt = e.Value(); };
    e.SetValue(50);
    EXPECT_EQ(e.Value(), 10);
    EXPECT_EQ(events, 1);
    e.SetValue(10);
    EXPECT_EQ(events, 1);
    e.SetValue(3);
    e.stepBy(1);
    EXPECT_EQ(upAt, 4); // the handler sees the value already moved
    EXPECT_EQ(events, 3);

    ui::FloatSpinEdit f(&form, 0.0, 1.0, 0.5, 2);
    f.OnChange = count();
    f.SetValue(7.0);
    EXPECT_DOUBLE_EQ(f.Value(), 1.0);
    EXPECT_EQ(events, 4);
}

// A form that moves the focus to a value box lets the user type over the value shown.
TEST_F(Controls, SpinEditsGivenTheFocusByCodeSelectTheirText)
{
    ui::SpinEdit whole(&form, 0, 100, 10);
    ui::FloatSpinEdit decimal(&form, 0, 100, 97.5, 2);
    struct Case {
        QAbstractSpinBox* box;
        Qt::FocusReason reason;
        bool selected;
    } cases[] = {
        {&whole, Qt::OtherFocusReason, true},     {&decimal, Qt::OtherFocusReason, true},
        {&whole, Qt::MouseFocusReason, false},    {&decimal, Qt::MouseFocusReason, false},
        {&decimal, Qt::TabFocusReason, true},     {&decimal, Qt::ActiveWindowFocusReason, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        auto* edit = c.box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->deselect();
        QFocusEvent in(QEvent::FocusIn, c.reason);
        QApplication::sendEvent(c.box, &in);
        EXPECT_EQ(edit->selectedText(), c.selected ? c.box->text() : QString());
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(c.box, &out);
    }
}

// What the user typed, applied by Enter or by leaving the box: a number beyond the
// range takes the range's end, never the digits that still fitted.
TEST_F(Controls, ATypedNumberBeyondTheRangeIsLimitedToItsEnd)
{
    struct Case {
        bool decimal;
        double lo, hi;
        const char* typed;
        Qt::Key leaveBy;
        double applied;
    } cases[] = {
        {false, -50, 50, "60", Qt::Key_Tab, 50},      {false, -50, 50, "-70", Qt::Key_Return, -50},
        {false, -50, 50, "45", Qt::Key_Tab, 45},      {false, 0, 100, "150", Qt::Key_Backtab, 100},
        {false, 0, 100, "-5", Qt::Key_Tab, 0},        {true, 0, 100, "150", Qt::Key_Return, 100},
        {true, 0, 12.5, "13", Qt::Key_Tab, 12.5},     {true, 0, 12.5, "99.99", Qt::Key_Return, 12.5},
        {true, 0, 12.5, "7.25", Qt::Key_Tab, 7.25},   {true, -6.25, 6.25, "-9", Qt::Key_Tab, -6.25},
        {true, 0.7, 1.2, "1.5", Qt::Key_Return, 1.2}, {true, 0.7, 1.2, "0.5", Qt::Key_Tab, 0.7},
    };
    form.SetClientSize(300, 100);
    ui::Button other(&form, "other");
    other.SetBounds(150, 10, 80, 24);
    form.Show();
    QApplication::setActiveWindow(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
        std::unique_ptr<QAbstractSpinBox> box;
        std::function<double()> value;
        if (c.decimal) {
            auto* f = new ui::FloatSpinEdit(&form, c.lo, c.hi, c.lo, 2);
            value = [f] { return f->Value(); };
            box.reset(f);
        } else {
            auto* i = new ui::SpinEdit(&form, int(c.lo), int(c.hi), int(c.lo));
            value = [i] { return double(i->Value()); };
            box.reset(i);
        }
        box->setGeometry(10, 10, 100, 24);
        box->show();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box.get(), c.typed);
        if (c.leaveBy == Qt::Key_Backtab)
            QTest::keyClick(box.get(), Qt::Key_Tab, Qt::ShiftModifier);
        else
            QTest::keyClick(box.get(), c.leaveBy);
        EXPECT_DOUBLE_EQ(value(), c.applied);
    }
}

// A box whose Enter applies what it shows applies a typed value on Tab, Shift+Tab and
// a click elsewhere too, once; a box left as it was shown, or whose window closes,
// reports nothing.
TEST_F(Controls, LeavingABoxWithATypedValueReportsEnter)
{
    form.SetClientSize(300, 100);
    ui::FloatSpinEdit box(&form, 0, 100, 5, 2);
    box.SetBounds(10, 10, 100, 24);
    box.EnterOnExit = true;
    ui::Button other(&form, "other");
    other.SetBounds(150, 10, 80, 24);
    std::vector<double> entered;
    box.OnKeyDown = [&](QObject*, int& key, ui::ShiftState) {
        if (key == ui::VK_RETURN) {
            entered.push_back(box.Value());
            box.SetValue(box.Value()); // what an editor does once it applied the value
        }
    };
    struct Case {
        const char* name;
        const char* typed; // null: left as shown
        std::function<void()> leave;
        std::vector<double> entered;
    } cases[] = {
        {"Tab", "12", [&] { QTest::keyClick(&box, Qt::Key_Tab); }, {12}},
        {"Shift+Tab", "13", [&] { QTest::keyClick(&box, Qt::Key_Tab, Qt::ShiftModifier); }, {13}},
        {"a click on a button", "14", [&] { QTest::mouseClick(&other, Qt::LeftButton); }, {14}},
        {"beyond the range", "140", [&] { QTest::keyClick(&box, Qt::Key_Tab); }, {100}},
        {"Enter, then Tab", "15",
         [&] {
             QTest::keyClick(&box, Qt::Key_Return);
             QTest::keyClick(&box, Qt::Key_Tab);
         },
         {15}},
        {"left as shown", nullptr, [&] { QTest::keyClick(&box, Qt::Key_Tab); }, {}},
        // The arrow applies a value of its own: the typed text is gone.
        {"typed, then Up, then Tab", "17",
         [&] {
             QTest::keyClick(&box, Qt::Key_Up);
             QTest::keyClick(&box, Qt::Key_Tab);
         },
         {}},
        {"the window closed", "16", [&] { form.Close(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.Show();
        QApplication::setActiveWindow(&form);
        box.setFocus();
        ASSERT_TRUE(box.hasFocus());
        entered.clear();
        if (c.typed) {
            box.selectAll();
            QTest::keyClicks(&box, c.typed);
        }
        c.leave();
        EXPECT_EQ(entered, c.entered);
    }
}

TEST_F(Controls, ComboBoxReportsEverySetAndOutOfRangeSelectsNothing)
{
    ui::ComboBox c(&form, {"a", "b", "c"});
    EXPECT_EQ(c.ItemIndex(), -1);
    c.OnChange = count();
    c.SetItemIndex(1);
    c.SetItemIndex(1);
    EXPECT_EQ(events, 2);
    c.SetItemIndex(7);
    EXPECT_EQ(c.ItemIndex(), -1);
    EXPECT_EQ(events, 3);
}

TEST_F(Controls, UpDownRefusesOutOfRangeAndReportsEveryAcceptedSet)
{
    ui::UpDown u(&form, 0, 15);
    u.OnChange = count();
    EXPECT_TRUE(u.SetPosition(3));
    EXPECT_TRUE(u.SetPosition(3));
    EXPECT_FALSE(u.SetPosition(16));
    EXPECT_FALSE(u.SetPosition(-1));
    EXPECT_EQ(u.Position(), 3);
    EXPECT_EQ(events, 2);
    u.SetPosition(15);
    u.ClickUp(); // at the top: stays, still a set
    EXPECT_EQ(u.Position(), 15);
    EXPECT_EQ(events, 4);
}

TEST_F(Controls, CheckedStatesReportWhenCodeChangesThem)
{
    ui::CheckBox cb(&form, "x");
    cb.OnClick = count();
    cb.SetChecked(true);
    cb.SetChecked(true);
    cb.SetChecked(false);
    EXPECT_EQ(events, 2);

    events = 0;
    ui::RadioGroup rg(&form, "g", {"one", "two", "three"});
    rg.OnClick = count();
    rg.SetItemIndex(2);
    rg.SetItemIndex(2);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(rg.button(2)->isChecked());
    rg.button(0)->click(); // the user's click
    EXPECT_EQ(rg.ItemIndex(), 0);
    EXPECT_EQ(events, 2);
    rg.SetItemIndex(9);
    EXPECT_EQ(rg.ItemIndex(), -1);
    EXPECT_FALSE(rg.button(0)->isChecked());
    EXPECT_EQ(events, 3);
}

TEST_F(Controls, EditReportsTextSetByCode)
{
    ui::Edit e(&form);
    e.OnChange = count();
    e.SetText("12");
    e.SetText("12");
    EXPECT_EQ(events, 1);
}

TEST_F(Controls, MenuItemClickHonoursEnabledButShortcutsRunTheHandler)
{
    ui::MenuItem item(&form, "MTest", "Test");
    item.OnClick = count();
    item.SetEnabled(false);
    item.Click();
    EXPECT_EQ(events, 0);
    item.RunHandler();
    EXPECT_EQ(events, 1);
    ui::MenuItem sep(&form, "N1", "-");
    EXPECT_TRUE(sep.IsSeparator());
}

TEST_F(Controls, ButtonGivesItsModalResultBeforeItsClickHandler)
{
    ui::Button b(&form, "OK", ui::mrOk);
    int seen = -1;
    b.OnClick = [&](QObject*) { seen = form.ModalResult(); };
    b.Click();
    EXPECT_EQ(seen, ui::mrOk);
}

// Forms send device commands from these events (a held START between press and
// release), so the order of a real press and release is what they rely on.
TEST_F(Controls, ButtonClickComesBetweenPressAndRelease)
{
    form.resize(200, 100);
    form.show();
    ui::Button b(&form, "START");
    b.SetBounds(10, 10, 80, 30);
    b.show();
    std::string log;
    b.OnMouseDown = [&](QObject*, ui::MouseButton, ui::ShiftState, int, int) { log += "down "; };
    b.OnClick = [&](QObject*) { log += "click "; };
    b.OnMouseUp = [&](QObject*, ui::MouseButton, ui::ShiftState, int, int) { log += "up "; };
    b.OnKeyUp = [&](QObject*, int&, ui::ShiftState) { log += "keyup "; };

    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(log, "down click up ");

    log.clear();
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(40, 15));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(150, 15)); // let go outside
    EXPECT_EQ(log, "down up ");

    log.clear();
    b.setFocus();
    QTest::keyPress(&b, Qt::Key_Space);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(&b, &repeatUp);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(&b, &repeatDown);
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_EQ(log, "click keyup ");
}

// A form that gives a tab its page relies on the control alone to show the page of the
// tab the user clicks, and no other, by the time its change handler runs.
TEST_F(Controls, TabControlShowsOnlyThePageOfTheClickedTab)
{
    form.resize(400, 200);
    form.show();
    ui::TabControl tabs(&form, {"Tiempo", "Porcentaje", "Otra"});
    tabs.SetBounds(0, 0, 400, 200);
    tabs.show();
    ui::Panel first(tabs.ClientArea(), "");
    ui::Panel second(tabs.ClientArea(), "");
    tabs.SetPage(0, &first);
    tabs.SetPage(1, &second);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible()) << "a page other than the current tab's is hidden once given";

    std::vector<std::pair<bool, bool>> seen; // what the change handler saw
    tabs.OnChange = [&](QObject*) { seen.emplace_back(first.isVisible(), second.isVisible()); };
    QTabBar* bar = tabs.tabBar();
    struct Click {
        int tab;
        bool first, second;
    } clicks[] = {{1, false, true}, {2, false, false}, {0, true, false}, {1, false, true}};
    for (const Click& c : clicks) {
        seen.clear();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(c.tab).center());
        EXPECT_EQ(tabs.TabIndex(), c.tab);
        EXPECT_EQ(first.isVisible(), c.first) << c.tab;
        EXPECT_EQ(second.isVisible(), c.second) << c.tab;
        ASSERT_EQ(seen.size(), 1u) << c.tab;
        EXPECT_EQ(seen[0], std::make_pair(c.first, c.second)) << "the handler runs after the pages changed";
    }
    // A tab chosen by code shows its page as well.
    tabs.SetTabIndex(0);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
}

// The darkest grey level of a widget's rendering: its text, on these light faces.
int darkestGrey(QWidget& w)
{
    const QImage img = w.grab().toImage();
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            darkest = std::min(darkest, qGray(img.pixel(x, y)));
    return darkest;
}

TEST_F(Controls, SkinKeepsDisabledTextGreyed)
{
    ui::skinData().Apply();
    const QPalette p = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        SCOPED_TRACE(int(role));
        EXPECT_NE(p.color(QPalette::Disabled, role), p.color(QPalette::Active, role));
        EXPECT_GT(qGray(p.color(QPalette::Disabled, role).rgb()), qGray(p.color(QPalette::Active, role).rgb()));
    }
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Button), p.color(QPalette::Active, QPalette::Button));

    form.resize(200, 100);
    ui::Button on(&form, "Aceptar"), off(&form, "Aceptar");
    ui::Label onLabel(&form, "Sonda 1"), offLabel(&form, "Sonda 1");
    off.SetEnabled(false);
    offLabel.SetEnabled(false);
    EXPECT_GT(darkestGrey(off), darkestGrey(on) + 40);
    EXPECT_GT(darkestGrey(offLabel), darkestGrey(onLabel) + 40);
}

// Every kind of control looks disabled when it is, whatever the platform's palette says
// of disabled controls (here it says nothing: its disabled colours are its enabled ones).
TEST_F(Controls, SkinGreysEveryKindOfDisabledControl)
{
    const QPalette before = QApplication::palette();
    QPalette platform = before;
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = QPalette::ColorRole(r);
        platform.setColor(QPalette::Disabled, role, platform.color(QPalette::Active, role));
    }
    QApplication::setPalette(platform);
    ui::skinData().Apply();
    form.resize(400, 400);

    struct Kind {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Kind kinds[] = {
        {"slider", [&] {
             auto* s = new ui::Slider(&form, Qt::Horizontal, 0, 100);
             s->resize(150, 25);
             s->SetValue(60);
             return s;
         }},
        {"track bar", [&] {
             auto* s = new ui::Slider(&form, Qt::Vertical, 0, 100);
             s->resize(25, 150);
             s->SetValue(30);
             return s;
         }},
        {"spin edit", [&] {
             auto* e = new ui::SpinEdit(&form, 0, 100, 42);
             e->resize(80, 25);
             return e;
         }},
        {"decimal spin edit", [&] {
             auto* e = new ui::FloatSpinEdit(&form, 0, 10, 2.5, 2);
             e->resize(80, 25);
             return e;
         }},
        {"combo box", [&] {
             auto* c = new ui::ComboBox(&form, {"Uno", "Dos"});
             c->resize(100, 25);
             c->SetItemIndex(1);
             return c;
         }},
        {"radio group", [&] {
             auto* g = new ui::RadioGroup(&form, "Modo", {"Uno", "Dos"});
             g->resize(120, 80);
             g->SetItemIndex(1);
             return g;
         }},
        {"check box", [&] {
             auto* b = new ui::CheckBox(&form, "Activo");
             b->resize(100, 25);
             b->SetChecked(true);
             return b;
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<QWidget> on(k.make()), off(k.make());
        off->setEnabled(false);
        EXPECT_NE(on->grab().toImage(), off->grab().toImage());
        // Drawn in the skin's greys: nothing as dark as the enabled control's darkest.
        EXPECT_GT(darkestGrey(*off), darkestGrey(*on) + 40);
    }
    QApplication::setPalette(before);
    ui::skinData().Apply();
}

// A separator row looks like the style's own separator: no caption drawn in it.
TEST_F(Controls, PopupMenuSeparatorsDrawNoCaption)
{
    ui::PopupMenu ours(&form, "MTest");
    ui::MenuItem a(&form, "A", "Abrir"), sep(&form, "N1", "-"), b(&form, "B", "Salir");
    for (ui::MenuItem* i : {&a, &sep, &b})
        ours.Add(i);
    QMenu plain;
    plain.addAction("Abrir");
    QAction* plainSep = plain.addSeparator();
    plain.addAction("Salir");
    for (QMenu* m : {ours.menu(), &plain}) {
        m->popup(QPoint(0, 0));
        QTest::qWait(1);
    }
    const QRect rows = ours.menu()->actionGeometry(sep.action());
    ASSERT_EQ(rows, plain.actionGeometry(plainSep));
    const QImage mine = ours.menu()->grab(rows).toImage();
    const QImage theirs = plain.grab(rows).toImage();
    EXPECT_EQ(mine, theirs);
    for (QMenu* m : {ours.menu(), &plain})
        m->hide();
}

TEST_F(Controls, ImageThatCannotBeReadStaysEmpty)
{
    ui::Image img(&form);
    EXPECT_FALSE(img.LoadFromFile("/nonexistent/custom/x.png"));
    EXPECT_TRUE(img.Empty());
}

// A group box keeps its frame as a picture: drawn as Qt's own box draws, after any
// change of what it shows.
TEST_F(Controls, GroupBoxDrawsAsQtsOwnAfterEveryChange)
{
    const struct {
        const char* name;
        std::function<void(QGroupBox&)> change;
    } changes[] = {
        {"as made", [](QGroupBox&) {}},
        {"title", [](QGroupBox& g) { g.setTitle(QStringLiteral("Grupo 2 de Inyectores")); }},
        {"size", [](QGroupBox& g) { g.resize(260, 90); }},
        {"disabled", [](QGroupBox& g) { g.setEnabled(false); }},
        {"font", [](QGroupBox& g) {
             QFont f = g.font();
             f.setPointSize(f.pointSize() + 3);
             g.setFont(f);
         }},
        {"palette", [](QGroupBox& g) {
             QPalette p = g.palette();
             p.setColor(QPalette::WindowText, Qt::red);
             g.setPalette(p);
         }},
        {"flat", [](QGroupBox& g) { g.setFlat(true); }},
        {"alignment", [](QGroupBox& g) { g.setAlignment(Qt::AlignRight); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ui::GroupBox kept(nullptr, QStringLiteral("Grupo 1 de Inyectores"));
        QGroupBox plain(QStringLiteral("Grupo 1 de Inyectores"));
        for (QGroupBox* g : {static_cast<QGroupBox*>(&kept), &plain})
            g->resize(220, 120);
        kept.grab();  // drawn once: the picture is kept
        c.change(kept);
        c.change(plain);
        const QImage a = kept.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(a.size(), b.size());
        // Drawn into a picture and laid over the background: alike to a step of colour.
        int off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                off += std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                       std::abs(qBlue(p) - qBlue(q)) > 2;
            }
        EXPECT_EQ(off, 0);
    }
}

// A panel made without a caption shows one given later, and loses it again with it.
TEST_F(Controls, PanelShowsTheCaptionItIsGiven)
{
    ui::Panel panel(&form);
    panel.resize(200, 60);
    const QImage bare = panel.grab().toImage();
    panel.SetCaption(QStringLiteral("Sin Conexión"));
    EXPECT_NE(panel.grab().toImage(), bare);
    panel.SetCaption(QString());
    EXPECT_EQ(panel.grab().toImage(), bare);
    ui::Panel captioned(&form, QStringLiteral("Sin Conexión"));
    captioned.resize(200, 60);
    EXPECT_NE(captioned.grab().toImage(), bare);
}

// A live value inside the dashboard's panel repaints only its own place; what the panel
// then draws there must be what a whole repaint leaves, inside the frame and across it.
TEST_F(Controls, PanelRepaintedInPartsDrawsAsWhole)
{
    ui::Panel panel(nullptr);
    QFrame plain;
    plain.setFrameShape(QFrame::StyledPanel);
    for (QFrame* f : {static_cast<QFrame*>(&panel), &plain})
        f->resize(300, 160);
    QImage whole(panel.size(), QImage::Format_ARGB32);
    whole.fill(Qt::magenta);
    plain.render(&whole);
    const QRect inside = panel.contentsRect();
    const struct {
        const char* name;
        QRect part;
    } parts[] = {
        {"inside", QRect(120, 60, 40, 20)},
        {"touching the frame from inside", QRect(inside.topLeft(), QSize(30, 12))},
        {"across the left edge", QRect(-5, 70, 20, 20)},
        {"across the bottom right corner", QRect(280, 140, 30, 30)},
        {"one line of the frame", QRect(100, inside.bottom() + 1, 60, 1)},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.name);
        QImage painted(panel.size(), QImage::Format_ARGB32);
        painted.fill(Qt::magenta);
        const QRect r = p.part & panel.rect();
        panel.render(&painted, r.topLeft(), QRegion(r));
        int off = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                off += painted.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(off, 0);
    }
}

} // namespace
