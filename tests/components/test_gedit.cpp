/*
 * Exercises an edit widget that turns values into text and typed text back into values, with
 * checks on format and range. The fixture wires the edit's events to a log string and a change
 * counter, so a test acts on the edit and then compares its value, its text and the events raised.
 * The later tests build their own widgets and cover the read-only display, which paints its text
 * itself and passes that text to the underlying QLineEdit on a mouse press or when made editable.
 */
#include "components/GEdit.h"
#include "tests/components/QtApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <string>

namespace {
// The log keeps the events in the order they arrive, so one string comparison checks both which
// were raised and their order. Changes are counted apart, as nearly every step causes them.
class GEditTest : public ::testing::Test {
protected:
    // Qt needs the application object before a widget is built. This runs ahead of the fixture's
    // constructor, and so ahead of its member e.
    static void SetUpTestSuite() { ensureQtApp(); }
    void SetUp() override {
        // The format settings are shared by the whole process and several tests switch the
        // separators. TearDown puts the saved ones back, or the next test would inherit them.
        saved = DefaultFormatSettings();
        e.OnFormatError = [this](TObject*) { log += "format "; };
        e.OnOutOfRange = [this](TObject*) { log += "range "; };
        e.OnExitInRange = [this](TObject*) { log += "exit "; };
        e.OnChange = [this](TObject*) { ++changes; };
    }
    void TearDown() override { SetDefaultFormatSettings(saved); }
    std::string text() const { return e.Text().toStdString(); }
    TspSkinGEdit e;
    std::string log;
    int changes = 0;
    TFormatSettings saved;
};
}  // namespace

TEST_F(GEditTest, ShowsEachKindOfValue) {
    TspSkinGEdit fresh;
    EXPECT_EQ(fresh.Text().toStdString(), "E");
    e.SetVariable(42);
    EXPECT_EQ(text(), "42");
    e.SetVariable(short(-7));
    EXPECT_EQ(text(), "-7");
    // The argument's type picks the kind of value: a char is shown as the character itself, not as
    // its code 120.
    e.SetVariable('x');
    EXPECT_EQ(text(), "x");
    e.SetVariable(L"abc\u4e2d");  // a character the 8-bit code page lacks
    EXPECT_EQ(text(), "abc?");
    for (char sep : {'.', ','}) {
        SetDefaultFormatSettings({sep, sep == '.' ? ',' : '.'});
        e.SetFormato(ffFixed);
        e.SetPrecision(4);
        e.SetDigitos(2);
        // Two decimals round 12.3456 to 12.35. The edit then holds 12.35 too, so the digits
        // dropped from the text are gone from the value.
        e.SetVariable(12.3456);
        EXPECT_EQ(text(), std::string("12") + sep + "35");
        EXPECT_DOUBLE_EQ(e.Variable.GetDouble(), 12.35);  // the value of its own text
    }
}

TEST_F(GEditTest, SecondsFollowThePrecisionLayout) {
    // 90061 seconds are 1 day, 1 hour, 1 minute and 1 second. Without the day part that is 25
    // hours, without hours 1501 minutes, and the shortest layout keeps just the seconds left over,
    // 90061 % 60 = 1.
    const struct {
        int precision;
        const char* text;
    } cases[] = {{10, "01 - 01:01:01"}, {4, "01 - 01:01:01"}, {3, "25:01:01"}, {2, "1501:01"}, {1, "01"}};
    for (const auto& c : cases) {
        TspSkinGEdit d;
        d.SetPrecision(c.precision);
        d.SetVariable(TGVar::Segundos(90061));
        EXPECT_EQ(d.Text().toStdString(), c.text) << c.precision;
    }
}

TEST_F(GEditTest, SettersIgnoreValuesOutsideTheirRange) {
    e.SetPrecision(0);
    e.SetPrecision(10);
    e.SetDigitos(10);
    EXPECT_EQ(e.Precision, 10);
    EXPECT_EQ(e.Digitos, 10);
    // A maximum equal to the minimum is refused, so the limit stays at the largest 32-bit integer.
    e.SetMax(e.Minimo);
    EXPECT_EQ(e.Maximo, 2147483647.0);
    e.SetVariable(20);
    // Lowering the limit pulls the held value down at once: 20 becomes 10, the whole part of 10.7.
    // Value and text disagree from here on.
    e.SetMax(10.7);
    EXPECT_EQ(e.Variable.GetInt(), 10);
    EXPECT_EQ(text(), "20");  // the text is not rewritten
}

TEST_F(GEditTest, TypedTextIsParsedCheckedAndRestoredWhenRejected) {
    e.SetVariable(5);
    // An empty text counts as zero and as in range, not as a format error.
    e.SetText("");
    EXPECT_EQ(e.Variable.GetInt(), 0);
    EXPECT_TRUE(e.EnRango);
    e.SetVariable(7);
    // A text that does not parse raises the format event, and the edit goes back to the last good
    // value, 7.
    e.SetText("12a");
    EXPECT_EQ(log, "format ");
    EXPECT_EQ(text(), "7");
    EXPECT_FALSE(e.EnRango);

    log.clear();
    e.SetMax(100);
    e.SetCheqRango(true);
    e.SetVariable(50);
    e.SetText("150");  // pasted in one step
    EXPECT_EQ(log, "range ");
    EXPECT_EQ(text(), "50");
    EXPECT_FALSE(e.EnRango);
    // By now the edit shows the restored 50, so leaving it raises the exit event although the last
    // typed text was rejected.
    e.DoExit();
    EXPECT_EQ(log, "range exit ");
    // 5 and 51 are accepted on the way and 511 is over 100. The edit falls back to 51, the last
    // text it took, not to the 50 it held before typing began.
    for (const char* typed : {"5", "51", "511"}) e.SetText(typed);  // digit by digit
    EXPECT_EQ(e.Variable.GetInt(), 51);
    EXPECT_EQ(text(), "51");
}

TEST_F(GEditTest, RangeCheckHoldsBothEndsForIntegersAndReals) {
    SetDefaultFormatSettings({'.', ','});
    // Both limits belong to the range: -10 and 20 are taken, while one unit outside for integers,
    // or a fraction for reals, is refused and leaves the starting 3.
    const struct {
        bool real;
        const char* typed;
        bool taken;
        double value;  // held afterwards
    } cases[] = {
        {false, "-11", false, 3}, {false, "-10", true, -10}, {false, "20", true, 20}, {false, "21", false, 3},
        {true, "-10.5", false, 3}, {true, "-10", true, -10}, {true, "20", true, 20}, {true, "20.25", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.real ? " real" : " integer"));
        TspSkinGEdit d;
        std::string got;
        d.OnOutOfRange = [&got](TObject*) { got += "range "; };
        d.SetMin(-10);
        d.SetMax(20);
        d.SetCheqRango(true);
        if (c.real) {
            d.SetFormato(ffFixed);
            d.SetPrecision(4);
            d.SetDigitos(2);
            // Passing 3.0 rather than 3 makes the held value a real, which decides how the typed
            // text is parsed and which getter is read below.
            d.SetVariable(3.0);
        } else {
            d.SetVariable(3);
        }
        d.SetText(c.typed);
        EXPECT_EQ(got, c.taken ? "" : "range ");
        EXPECT_EQ(d.EnRango, c.taken);
        EXPECT_DOUBLE_EQ(c.real ? d.Variable.GetDouble() : double(d.Variable.GetInt()), c.value);
    }
}

TEST_F(GEditTest, ChangeFiresOncePerRealTextChangeAndNonNumbersAreRefused) {
    e.SetVariable(3);
    changes = 0;
    e.SetVariable(3);  // same text
    EXPECT_EQ(changes, 0);
    e.SetVariable(4);
    EXPECT_EQ(changes, 1);
    // A live refresh with the value shown leaves the text alone, cursor and all.
    e.SetVariable(345);
    // QLineEdit moves its caret to the end when its text is set, so a caret still at 1 shows that
    // nothing was rewritten.
    e.setCursorPosition(1);
    e.SetVariable(345);
    EXPECT_EQ(e.cursorPosition(), 1);
    e.SetFormato(ffFixed);
    e.SetPrecision(4);
    e.SetDigitos(2);
    e.SetVariable(1.0);
    changes = 0;
    // NaN and both infinities are dropped without an event, whether they come as a double or
    // already wrapped in a TGVar.
    e.SetVariable(std::nan(""));
    e.SetVariable(INFINITY);
    e.SetVariable(TGVar(-INFINITY));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e.Variable.GetDouble(), 1.0);
    e.SetText("1e999");  // reads as infinity: a format error, value kept
    EXPECT_FALSE(e.EnRango);
    EXPECT_EQ(e.Variable.GetDouble(), 1.0);
}

TEST_F(GEditTest, DecimalKeysBecomeTheSeparatorAndAssignCopiesOnlyTheValue) {
    SetDefaultFormatSettings({',', '.'});
    e.SetVariable(1.5);
    for (char k : {'.', ','}) {
        // KeyPress takes the key by reference and rewrites it, so either decimal key ends as the
        // configured comma.
        char key = k;
        e.KeyPress(key);
        EXPECT_EQ(key, ',');
    }
    TspSkinGEdit src;
    src.SetVariable(L"abc");
    src.SetPrecision(3);
    e.Assign(&src);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(e.Precision, 10);
    TGEdit plain;
    plain.SetVariable(9);
    e.Assign(&plain);  // another class: ignored
    EXPECT_EQ(text(), "abc");
}

// A read-only display without focus draws its text itself: it must look as the line edit
// it stands in for, and hand over what it shows whenever it becomes one.
TEST(GEditDisplay, DrawsAsTheLineEditItStandsFor) {
    ensureQtApp();
    struct Case {
        Qt::Alignment align;
        int width, points;
        QString text;
        bool enabled;
    } cases[] = {
        {Qt::AlignCenter, 120, 22, "1631", true},
        {Qt::AlignCenter, 64, 12, "13.76", true},
        {Qt::AlignCenter, 120, 22, "13.76", true},  // a text shaped before, in another size
        {Qt::AlignLeft | Qt::AlignVCenter, 68, 9, "-0.84", true},
        {Qt::AlignRight | Qt::AlignVCenter, 70, 11, "7.28", false},
        {Qt::AlignCenter, 68, 9, " ", true},
        {Qt::AlignLeft | Qt::AlignVCenter, 200, 12, "2026-12-17 01:38:03 AVATAR", true},  // kerned pairs
        {Qt::AlignLeft | Qt::AlignVCenter, 40, 12, "12345678901", true},  // longer than the box
        {Qt::AlignCenter, 40, 12, "12345678901", true},
        {Qt::AlignCenter, 90, 12, QString::fromUtf8("ÉÑ gj|"), true},  // ink past the digits'
        {Qt::AlignLeft | Qt::AlignTop, 90, 12, QString::fromUtf8("Ω≈"), true},
    };
    for (const Case& c : cases) {
        TspSkinGEdit display;
        QLineEdit twin;
        // Both widgets get the same set-up through the base class, so a difference between the two
        // images can come only from how the text is set and painted.
        for (QLineEdit* e : {static_cast<QLineEdit*>(&display), &twin}) {
            e->setReadOnly(true);
            e->setAlignment(c.align);
            QFont f = e->font();
            f.setPointSize(c.points);
            e->setFont(f);
            e->resize(c.width, 26 + c.points / 2);
            e->setEnabled(c.enabled);
        }
        display.SetText(c.text);
        twin.setText(c.text);
        EXPECT_EQ(display.grab().toImage(), twin.grab().toImage()) << c.text.toStdString() << " in " << c.width;
        EXPECT_EQ(display.Text(), c.text);
    }
}

namespace {
// A read-only display of values with two decimals, as the live values show.
void showTwoDecimals(TspSkinGEdit& e) {
    e.SetReadOnly(true);
    e.SetFormato(ffFixed);
    e.SetPrecision(4);
    e.SetDigitos(2);
}
}  // namespace

TEST(GEditDisplay, HandsWhatItShowsToTheLineEditWhenPressedOrMadeEditable) {
    ensureQtApp();
    TspSkinGEdit e;
    showTwoDecimals(e);
    int changes = 0;
    e.OnChange = [&](TObject*) { ++changes; };
    e.SetVariable(13.81);
    e.SetVariable(13.82);
    e.SetVariable(13.82);
    EXPECT_EQ(changes, 2) << "each change of the shown text is reported once";
    EXPECT_EQ(e.Text(), "13.82");
    EXPECT_DOUBLE_EQ(e.Variable.GetDouble(), 13.82) << "the shown text read back gives the value";

    // Focus alone hands nothing over; a press, as a user selecting to copy, does.
    e.setFocus();
    EXPECT_EQ(e.Text(), "13.82");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&e, &press);
    // Selection works on the text of the QLineEdit itself, so this finds 13.82 only if the press
    // has handed it over. The handover is not reported as a change.
    e.selectAll();
    EXPECT_EQ(e.selectedText(), "13.82") << "a user selecting to copy gets what is shown";
    EXPECT_EQ(changes, 2);
    e.SetVariable(14.0);
    // The third change is the one from 13.82 to 14.00. Passing that text on to the line edit must
    // not add a fourth.
    e.SetReadOnly(false);
    EXPECT_EQ(e.text(), "14.00");
    EXPECT_EQ(e.Text(), "14.00");
    EXPECT_EQ(changes, 3);
    e.SetVariable(15.0);
    EXPECT_EQ(e.text(), "15.00") << "an editable edit is a plain line edit";
}

// Made editable by the program with no press first: the line edit takes the text shown,
// and its caret and selection work on it.
TEST(GEditDisplay, MadeEditableWithNoPressEditsWhatItShows) {
    ensureQtApp();
    TspSkinGEdit e;
    showTwoDecimals(e);
    e.SetVariable(13.82);
    (void)e.grab();  // painted by the display itself
    ASSERT_EQ(e.Text(), "13.82");
    e.SetReadOnly(false);
    EXPECT_EQ(e.text(), "13.82");
    EXPECT_EQ(e.cursorPosition(), 5) << "the caret at the end, as after a set text";
    QTest::keyClick(&e, Qt::Key_Home);
    QTest::keyClick(&e, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(e.selectedText(), "13.82");
    // End drops the selection first. Otherwise Backspace would delete all of 13.82 instead of its
    // last digit.
    QTest::keyClick(&e, Qt::Key_End);
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClicks(&e, "5");
    EXPECT_EQ(e.text(), "13.85");
    EXPECT_EQ(e.Text(), "13.85");
}
