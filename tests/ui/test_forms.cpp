// Forms: where keys go, how a modal showing ends, when Activate fires, timers on the
// main loop, and the scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "UiTestApp.h"
#include "tests/common/ModalWatch.h"
#include "platform/MainLoop.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/Grid.h"
#include "ui/Keys.h"
#include "ui/Timer.h"

namespace {

// SetUp runs before a test's body, so the application exists by the time the body builds its first
// form; Qt does not allow a widget without one.
class Forms : public ::testing::Test {
protected:
    void SetUp() override { ensureUiTestApp(); }
};

TEST_F(Forms, KeysReachHandlersAsVirtualKeyNumbers)
{
    struct Case {
        Qt::Key qt;
        // Tells apart keys that share one Qt code: Key_5 gives 53 from the main block and 101 from
        // the keypad.
        bool keypad;
        int vk;
    } cases[] = {
        {Qt::Key_Return, false, 13}, {Qt::Key_Enter, true, 13}, {Qt::Key_Escape, false, 27},
        {Qt::Key_Left, false, 37},   {Qt::Key_Up, false, 38},   {Qt::Key_Right, false, 39},
        {Qt::Key_Down, false, 40},   {Qt::Key_F1, false, 112},  {Qt::Key_F10, false, 121},
        {Qt::Key_A, false, 65},      {Qt::Key_5, false, 53},    {Qt::Key_5, true, 101},
        {Qt::Key_Delete, false, 46}, {Qt::Key_Minus, true, 109},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::virtualKeyFromQt(c.qt, c.keypad), c.vk) << c.qt;
    EXPECT_EQ(ui::shiftState(Qt::ControlModifier | Qt::ShiftModifier), ui::ssCtrl | ui::ssShift);
}

// Handlers made from one log write to the same list, so their order across form and control can be
// compared. They hold a pointer to the log, which must therefore be alive whenever a key is sent
// to them.
struct KeyLog {
    std::vector<std::string> seen;
    ui::KeyEvent log(const std::string& who, int consume = 0)
    {
        return [this, who, consume](QObject*, int& key, ui::ShiftState) {
            // Recorded before the key is zeroed, so a consumed key still appears with its own
            // number.
            seen.push_back(who + ":" + std::to_string(key));
            if (key == consume)
                key = 0;
        };
    }
};

TEST_F(Forms, KeyPreviewSeesKeysFirstAndCanConsumeThem)
{
    ui::Form form("F");
    form.KeyPreview = true;
    ui::SpinEdit spin(&form, 0, 10, 5);
    KeyLog log;
    // Zeroing Up here keeps it from the spin box's handler as well as from its stepping, which is
    // why "spin:38" is absent from the list below. Down passes both handlers and then steps 5 to
    // 4.
    form.OnKeyDown = log.log("form", ui::VK_UP);
    spin.OnKeyDown = log.log("spin");
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 5); // consumed before the control
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 4);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"form:38", "form:40", "spin:40"}));
}

TEST_F(Forms, ControlConsumesItsKeyWithZero)
{
    ui::Form form("F");
    ui::SpinEdit spin(&form, 0, 10, 5);
    KeyLog log;
    spin.OnKeyDown = log.log("spin", ui::VK_UP);
    // Without the handler's zero the box would step to 6.
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 5);
}

TEST_F(Forms, UnhandledKeysOfChildrenNeverReachAFormWithoutKeyPreview)
{
    ui::Form form("F");
    ui::Grid grid(&form, 4, 4);
    ui::Edit edit(&form);
    KeyLog log;
    form.OnKeyDown = log.log("form");
    // Qt passes a key that a widget ignores on to its parent, so these keys would turn up in the
    // form's handler if nothing held them back.
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_F9);
    EXPECT_TRUE(log.seen.empty());
    // Its own keys it does get.
    QTest::keyClick(&form, Qt::Key_F9);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"form:120"}));
}

TEST_F(Forms, ModalResultEndsShowModal)
{
    struct Case {
        const char* what;
        std::function<void(ui::Form&, ui::Button&, ui::Button&)> act;
        int result;
    } cases[] = {
        {"OK button", [](ui::Form&, ui::Button& ok, ui::Button&) { ok.Click(); }, ui::mrOk},
        {"Cancel button", [](ui::Form&, ui::Button&, ui::Button& cancel) { cancel.Click(); }, ui::mrCancel},
        {"window closed", [](ui::Form& f, ui::Button&, ui::Button&) { f.close(); }, ui::mrCancel},
        {"result from code", [](ui::Form& f, ui::Button&, ui::Button&) { f.SetModalResult(ui::mrYes); }, ui::mrYes},
    };
    for (const Case& c : cases) {
        ui::Form form("FModal");
        ui::Button ok(&form, "OK", ui::mrOk), cancel(&form, "Cancel", ui::mrCancel);
        // ShowModal does not return until the form is finished, so the action is queued beforehand
        // and runs inside the modal loop. The captured references stay valid because ShowModal
        // returns before this iteration's form and buttons go away.
        QTimer::singleShot(0, [&] { c.act(form, ok, cancel); });
        EXPECT_EQ(form.ShowModal(), c.result) << c.what;
        EXPECT_FALSE(form.isVisible()) << c.what;
    }
}

// A key prompt raised twice from one form, cancelled and then answered: each showing
// gives its field the keys a person types, wherever the focus was left before.
TEST(KeyPrompt, EveryShowingTakesTheKeysInItsField)
{
    ensureUiTestApp();
    ui::Form owner("FOwner");
    ui::Edit ownerField(&owner, "owner");
    owner.Show();
    // Keyboard focus belongs to the active window, so the owner must be active before its field
    // can hold the focus that the prompt has to take over.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    ownerField.setFocus();

    ui::Form prompt("FPrompt");
    ui::Label caption(&prompt, "Enter Config Key");
    ui::Edit field(&prompt, "field");
    field.SetNumbersOnly(true);
    ui::Button ok(&prompt, "OK", ui::mrOk), cancel(&prompt, "Cancel", ui::mrCancel);
    field.OnKeyDown = [&](QObject*, int& key, ui::ShiftState) {
        if (key == ui::VK_RETURN) {
            prompt.SetModalResult(ui::mrOk);
            key = 0;
        }
    };
    std::vector<QWidget*> focused;
    ModalWatch watch([&](QWidget* box) {
        // Another window reported by the watch must not be counted as a showing of the prompt.
        if (box != &prompt)
            return;
        // Noted before any click or typing, as those could move the focus themselves.
        focused.push_back(QApplication::focusWidget());
        // The first showing ends with a real click, which can leave the focus on the Cancel
        // button; the second showing must bring it back to the field.
        if (focused.size() == 1) {
            QTest::mouseClick(&cancel, Qt::LeftButton);
            return;
        }
        typeToFocusAndEnter(box, "1234");
        // Should Enter have gone nowhere, the box is closed a moment later.
        QTimer::singleShot(1000, &cancel, [&] {
            // Without this way out a lost Enter would leave ShowModal waiting for ever; with it
            // the result is mrCancel and the check below fails. The timer is tied to the Cancel
            // button, so it is dropped if the test ends first.
            if (prompt.isVisible())
                cancel.Click();
        });
    });
    field.SetText(QString());
    EXPECT_EQ(prompt.ShowModal(), ui::mrCancel);
    // Cleared again so that the "1234" found afterwards can only come from this showing.
    field.SetText(QString());
    EXPECT_EQ(prompt.ShowModal(), ui::mrOk) << "the second showing took the key";
    EXPECT_EQ(field.Text(), "1234");
    // Stops the test here if a showing was missed, since the next lines index both entries.
    ASSERT_EQ(focused.size(), 2u);
    EXPECT_EQ(focused[0], &field);
    EXPECT_EQ(focused[1], &field);
}

// A form opens centred on the main window, or on the screen when it says so, and
// always inside the screen's available area: its caption stays within reach.
TEST_F(Forms, FormsOpenCentredAndInsideTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The sizes and offsets in the table need this much room; the first screen in the test
    // configuration is 800 by 600.
    ASSERT_GE(area.width(), 600);
    ASSERT_GE(area.height(), 600);
    struct Case {
        const char* what;
        QPoint mainAt;
        QSize size;
        ui::FormPosition position;
        QPoint expectedCentre; // relative to the area's centre; unused when clamped
        // Set where plain centring would leave the screen. With the 300 by 200 main window 150
        // left of and 100 above the bottom right corner, its centre falls about on that corner,
        // and a 300 by 250 form centred there would hang over by roughly 150 and 125.
        bool clamped;
    };
    const QPoint c = area.center();
    const Case cases[] = {
        {"on the main window", area.topLeft() + QPoint(20, 30), {200, 100}, ui::FormPosition::MainFormCenter,
         {}, false},
        {"on the screen", area.topLeft() + QPoint(20, 30), {200, 100}, ui::FormPosition::ScreenCenter, c, false},
        {"main window at the bottom right", area.bottomRight() - QPoint(150, 100), {300, 250},
         ui::FormPosition::MainFormCenter, {}, true},
        {"taller and wider than the screen", area.topLeft(), area.size() + QSize(100, 100),
         ui::FormPosition::ScreenCenter, {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui::Form main("FMainTest");
        main.resize(300, 200);
        ui::Form::SetMainForm(&main);
        main.Show();
        main.move(k.mainAt);
        // Lets the move of the main window take effect before the next form is placed relative to
        // it.
        QTest::qWait(1);
        ui::Form form("FPlaced");
        form.resize(k.size);
        form.Position = k.position;
        form.Show();
        const QRect frame = form.frameGeometry();
        if (k.size.width() <= area.width() && k.size.height() <= area.height()) {
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
        } else {
            // A form larger than the area cannot fit inside it, so its top left corner, where the
            // caption starts, is what must stay on the screen.
            EXPECT_EQ(frame.topLeft(), area.topLeft());
        }
        if (!k.clamped) {
            const QPoint want = k.position == ui::FormPosition::MainFormCenter ? main.frameGeometry().center()
                                                                                : k.expectedCentre;
            // QRect::center works in whole pixels, so odd and even sizes can differ slightly; 2
            // allows for that.
            EXPECT_LE((frame.center() - want).manhattanLength(), 2);
            // A form that sizes itself to what it shows stays centred.
            form.resize(k.size + QSize(40, 30));
            // Growing by 40 by 30 keeps the centre only if the top left corner moves 20 left and
            // 15 up.
            EXPECT_LE((form.frameGeometry().center() - want).manhattanLength(), 2);
        }
        // Moved by the user and shown again: it stays where it was put, also when it
        // sizes itself again.
        form.hide();
        form.move(area.topLeft() + QPoint(7, 9));
        form.Show();
        form.resize(k.size);
        if (!k.clamped) {
            EXPECT_EQ(form.frameGeometry().topLeft(), area.topLeft() + QPoint(7, 9));
        }
        EXPECT_TRUE(k.size.width() > area.width() || area.contains(form.frameGeometry()));
        // The main form is local to this iteration, so it is unregistered before it is destroyed.
        ui::Form::SetMainForm(nullptr);
    }
}

TEST_F(Forms, CloseQueryCanKeepAModalFormOpen)
{
    ui::Form form("FModal");
    int asked = 0;
    // The first question gives 1 > 1, a refusal; the second gives 2 > 1 and lets the form close.
    form.OnCloseQuery = [&](QObject*, bool& can) { can = ++asked > 1; };
    QTimer::singleShot(0, [&] {
        form.SetModalResult(ui::mrOk); // refused: stays open
        // A second zero timer gives the modal loop a turn to ask and be refused before visibility
        // is checked and the result is set again.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form.isVisible());
            form.SetModalResult(ui::mrOk);
        });
    });
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    EXPECT_EQ(asked, 2);
}

TEST_F(Forms, ActivateFiresOnlyWhenActivationMovesBetweenTheProgramsForms)
{
    ui::Form a("A"), b("B");
    std::vector<std::string> events;
    a.OnActivate = [&](QObject*) { events.push_back("A+"); };
    a.OnDeactivate = [&](QObject*) { events.push_back("A-"); };
    b.OnActivate = [&](QObject*) { events.push_back("B+"); };
    a.Activate();
    a.Activate(); // back from another application: the same form, nothing
    b.Activate();
    a.Activate();
    // The repeated activation of the first form adds nothing. Leaving it reports "A-" before "B+";
    // the last step shows no "B-" because the second form has no deactivate handler.
    EXPECT_EQ(events, (std::vector<std::string>{"A+", "A-", "B+", "A+"}));
    EXPECT_TRUE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
}

TEST_F(Forms, AHiddenFormTheWindowSystemMakesActiveRunsNoActivation)
{
    ui::Form a("A"), b("B");
    std::vector<std::string> events;
    a.OnActivate = [&](QObject*) { events.push_back("A+"); };
    b.OnActivate = [&](QObject*) { events.push_back("B+"); };
    a.Show();
    QApplication::setActiveWindow(&a);
    // As after a modal dialog closes: the window that was active before gets it back,
    // shown or not.
    QApplication::setActiveWindow(&b);
    // Activation stays with the form that is visible: the hidden one neither runs its handler nor
    // takes IsActive from the other.
    EXPECT_EQ(events, (std::vector<std::string>{"A+"}));
    EXPECT_TRUE(a.IsActive());
    // Shown later, while the window system still holds it active: its activation runs.
    b.Show();
    // The activation may still be waiting in the event queue after Show, so the queue is run
    // before checking.
    QApplication::processEvents();
    EXPECT_EQ(events.back(), "B+");
    EXPECT_TRUE(b.IsActive());
}

TEST_F(Forms, TimerRunsOnTheMainLoopAndIsNeverReentered)
{
    platform::ManualLoop loop;
    platform::setMainLoop(&loop);
    {
        // The inner block destroys the timer while the manual loop is still installed and alive;
        // the loop is uninstalled only afterwards, before it goes out of scope itself.
        ui::Timer t(66, false);
        int ticks = 0, nested = 0;
        t.OnTimer = [&](QObject*) {
            ++ticks;
            // A handler that pumps (as the connection sequences do) is not entered again.
            loop.waitWhilePumping([&] { return false; }, 200);
            // Read after the wait. The condition never comes true, so the wait lasts its full 200,
            // room for three more ticks of 66 if the handler could be entered again; a value of 1
            // shows that it was not.
            nested = ticks;
        };
        loop.advance(200);
        EXPECT_EQ(ticks, 0);
        t.SetEnabled(true);
        loop.advance(66);
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(nested, 1);
        t.SetEnabled(false);
        loop.advance(500);
        EXPECT_EQ(ticks, 1);
        t.SetInterval(10);
        t.SetEnabled(true);
        // This handler does not pump, so 30 at an interval of 10 adds exactly three ticks to the
        // one already counted.
        t.OnTimer = [&](QObject*) { ++ticks; };
        loop.advance(30);
        EXPECT_EQ(ticks, 4);
    }
    platform::setMainLoop(nullptr);
}

TEST_F(Forms, ScriptedDialogsAnswerAndRecord)
{
    // The script is not handed to any dialog: being alive is enough for it to answer them.
    ui::ScriptedDialogs script;
    ui::MessageBox box;
    // Answers one question only; the boxes after the first find nothing scripted and fall back to
    // Cancel, then No, then OK, according to the buttons they offer.
    script.answer(ui::mrYes);
    EXPECT_EQ(box.MessageDlg2("text", "caption", ui::mtWarning, ui::mbYes | ui::mbNo), 6);
    // Unscripted: the safest answer.
    EXPECT_EQ(box.MessageDlg2("t", "c", ui::mtWarning, ui::mbYes | ui::mbNo | ui::mbCancel), 2);
    EXPECT_EQ(box.MessageDlg2("t", "c", ui::mtWarning, ui::mbYes | ui::mbNo), 7);
    EXPECT_EQ(box.MessageDlg2("t", "c", ui::mtError, ui::mbOK), 1);
    // Three boxes went without a scripted answer but the count is two, which fits the two that
    // offered a choice of buttons.
    EXPECT_EQ(script.unscripted, 2);
    ASSERT_EQ(script.shown.size(), 4u);
    EXPECT_EQ(script.shown[0].caption, "caption");
    EXPECT_EQ(script.shown[0].text, "text");

    ui::SaveDialog save;
    save.FileName = "proposed.vkran";
    // With no file chosen by the script, Execute reports false as if the user had cancelled. The
    // request is recorded all the same, with the name proposed at that moment, and is the first
    // entry checked below.
    EXPECT_FALSE(save.Execute());
    script.chooseFile("/tmp/x.vkran");
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, "/tmp/x.vkran");
    EXPECT_EQ(script.fileRequests[0].fileName, "proposed.vkran");
    EXPECT_TRUE(script.fileRequests[0].save);
}

TEST_F(Forms, GridSelectionGrowsFromItsAnchorAndMouseToCellIsDefinedOutside)
{
    ui::Form form("F");
    ui::Grid g(&form, 17, 17);
    g.SetDefaultColWidth(30);
    g.SetDefaultRowHeight(20);
    int c, r;
    // A cell takes one pixel more than its set size, hence steps of 31 and 21: x 67 lies in column
    // 2, which starts at 62, and y 65 in row 3, which starts at 63.
    g.MouseToCell(31 * 2 + 5, 21 * 3 + 2, c, r);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 3);
    g.MouseToCell(-4, 100000, c, r);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, -1);

    g.SelectCell(5, 5);
    g.SelectCell(3, 8, true);
    // The rectangle reads left, top, right, bottom. The anchor stays at (5, 5) while the other
    // corner goes to (3, 8), so the sides are put in order.
    EXPECT_EQ(g.Selection(), (ui::GridRect{3, 5, 5, 8}));
    EXPECT_EQ(g.AnchorCol(), 5);
    QTest::keyClick(&g, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&g, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&g, Qt::Key_Right, Qt::ShiftModifier);
    // The moving corner went from column 3 to 6 and crossed the anchor at 5, which has now become
    // the left side.
    EXPECT_EQ(g.Selection(), (ui::GridRect{5, 5, 6, 8}));
    // Fixed cells are never selected.
    g.SelectCell(0, 0);
    EXPECT_EQ(g.Selection(), (ui::GridRect{1, 1, 1, 1}));

    // A press, a drag past the edge and a release reach the form's handlers.
    std::vector<std::string> mouse;
    g.OnMouseDown = [&](QObject*, ui::MouseButton, ui::ShiftState, int, int) { mouse.push_back("down"); };
    g.OnMouseUp = [&](QObject*, ui::MouseButton, ui::ShiftState, int, int) { mouse.push_back("up"); };
    const QRect cell = g.CellRect(2, 2);
    QTest::mousePress(&g, Qt::LeftButton, {}, cell.center());
    // Built by hand so that it carries the left button as held, which makes it a drag; no button
    // is named as its cause because a move has none.
    QMouseEvent move(QEvent::MouseMove, QPointF(5000, 5000), QPointF(5000, 5000), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&g, &move);
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(5000, 5000));
    // Unlike MouseToCell, which answers -1 outside the grid, a drag past the edge stops at the
    // last cell, 16 in a grid of 17.
    EXPECT_EQ(g.Selection(), (ui::GridRect{2, 2, 16, 16}));
    EXPECT_EQ(mouse, (std::vector<std::string>{"down", "up"}));
}

} // namespace
